#!/bin/bash
# The analysis of mydata as ten shards of 100 permutations, one per array
# task, each on the CPUs of its task. mydata_UI.txt must say
# `permutations: 1000` (ten shards of 100): with fewer, the last shards are
# refused; with more, the merge names the permutations that no shard ran.
# A shard writes mydata_tasks_FIRST-LAST.tsv and nothing else. One that is
# stopped (scancel, its time limit) or fails writes nothing (a shard keeps
# no checkpoint) and is run again whole, by its index:
#   sbatch --array=3 shards.sbatch
#SBATCH --job-name=orvex-shards
#SBATCH --array=0-9
#SBATCH --cpus-per-task=8
#SBATCH --output=orvex-shards-%A_%a.out
first=$((SLURM_ARRAY_TASK_ID * 100 + 1))
last=$((first + 99))
orvex --streams per-task -t "$SLURM_CPUS_PER_TASK" --tasks "$first-$last" mydata
