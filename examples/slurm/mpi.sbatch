#!/bin/bash
# One analysis of mydata over the ranks of an MPI job (orvex-mpi): three
# ranks, each on the CPUs of its task. srun starts the ranks through PMIx
# (`srun --mpi=list` names the plugins of a site); srun does not take
# --cpus-per-task from the job, so it is given again. Stopped, it keeps
# mydata_checkpoint as one process does: `sbatch mpi.sbatch --resume`.
#SBATCH --job-name=orvex-mpi
#SBATCH --ntasks=3
#SBATCH --cpus-per-task=8
#SBATCH --time=12:00:00
#SBATCH --output=orvex-mpi-%j.out
#SBATCH --error=orvex-mpi-%j.err
srun --mpi=pmix --cpus-per-task="$SLURM_CPUS_PER_TASK" \
  orvex-mpi --streams per-task -t "$SLURM_CPUS_PER_TASK" "$@" mydata
