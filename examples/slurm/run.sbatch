#!/bin/bash
# One whole analysis of mydata on the CPUs of one task. A time limit or
# scancel stops it after its last committed permutation, which
# mydata_checkpoint holds (status 143); a second job with --resume goes on
# from there, and its standard output follows the first one's:
#   JOB_ID=$(sbatch --parsable run.sbatch)
#   sbatch --dependency=afternotok:"${JOB_ID%%;*}" run.sbatch --resume
#SBATCH --job-name=orvex
#SBATCH --cpus-per-task=8
#SBATCH --time=12:00:00
#SBATCH --output=orvex-%j.out
#SBATCH --error=orvex-%j.err
orvex --streams per-task -t "$SLURM_CPUS_PER_TASK" "$@" mydata
