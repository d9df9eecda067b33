#!/bin/bash
# The reports of mydata from its ten shards, byte for byte those of one
# `orvex --streams per-task` run. submit-shards.sh submits it to start once
# every shard has ended, however it ended. When a shard is missing the merge
# names the permutations in no shard, writes nothing and fails (status 1):
# run that shard again (shards.sbatch says how), then this merge.
#SBATCH --job-name=orvex-merge
#SBATCH --output=orvex-merge-%j.out
orvex merge mydata mydata_tasks_*.tsv
