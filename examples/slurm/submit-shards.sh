#!/bin/bash
# Submits the shards of mydata and their merge, from the folder that holds
# mydata.marr and mydata_UI.txt (permutations: 1000).
set -euo pipefail
here=$(dirname "$0")
ARRAY_JOB_ID=$(sbatch --parsable "$here/shards.sbatch")
ARRAY_JOB_ID=${ARRAY_JOB_ID%%;*}  # "id;cluster" on a site of several clusters
# afterany: the merge runs once every shard has ended, and names those that
# are missing. With afterok instead, add --kill-on-invalid-dep=yes, or a
# failed shard leaves the merge pending for ever.
MERGE_JOB_ID=$(sbatch --parsable --dependency=afterany:"$ARRAY_JOB_ID" "$here/merge.sbatch")
MERGE_JOB_ID=${MERGE_JOB_ID%%;*}
echo "shards: job $ARRAY_JOB_ID; merge: job $MERGE_JOB_ID"
