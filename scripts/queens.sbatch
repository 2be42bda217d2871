#!/bin/bash
#SBATCH --job-name=queens
#SBATCH --nodes=16
#SBATCH --ntasks-per-node=1
#SBATCH --cpus-per-task=64
#SBATCH --time=24:00:00
#SBATCH --signal=B:USR1@120
#SBATCH --requeue
#SBATCH --open-mode=append
# queens-cluster as a Slurm job that outlasts its time limit: sbatch queens.sbatch N [OPTION...],
# the options for queens-cluster after N. One rank per machine, counting with its 64 cores. Each
# run resumes from the checkpoint, $CHECKPOINT (by default queens-N.checkpoint in the folder the
# job was submitted from), which must be on storage that every machine of the job can reach.
# --open-mode=append keeps the output of every run.
#
# Before the time limit Slurm sends USR1 to this script alone (B:): 120 s before it, or up to a
# minute earlier, since Slurm looks at its jobs' times every half minute or so (and --time counts
# whole minutes). The script then stops the ranks, which write their checkpoint, and puts the job
# back in the queue. A preemption sends SIGTERM to the ranks alone, which write their checkpoint
# and stop; the script then puts the job back in the queue too, since Slurm requeues a preempted
# job (PreemptMode=REQUEUE) only if it still runs when its grace time is over. Anything else ends
# the job: `scancel JOBID` sends SIGTERM to the ranks and to this script, and the job ends
# CANCELLED. It ends COMPLETED only once the checkpoint holds the answer.
N=$1
shift
CHECKPOINT=${CHECKPOINT:-$SLURM_SUBMIT_DIR/queens-$N.checkpoint}

warned=0
# SIGTERM goes to the ranks themselves (the job's steps, not this script): srun would answer it
# by killing them at once, before rank 0 writes its checkpoint.
trap 'warned=1; scancel --signal=TERM "$SLURM_JOB_ID"' USR1
# A cancel: the ranks have their SIGTERM from Slurm too, and this script waits for them to end.
trap : TERM
# The launcher runs in the background, so that this shell can take a signal while it waits; a
# rank that crashes ends the others at once (--kill-on-bad-exit), rather than by their silence.
srun --mpi=pmix --kill-on-bad-exit=1 queens-cluster "$N" --checkpoint "$CHECKPOINT" "$@" &
launcher=$!
wait "$launcher"
status=$?
while kill -0 "$launcher" 2>/dev/null; do  # wait returns early when a trap runs
  wait "$launcher"
  status=$?
done
preempted() {
  scontrol show job --oneliner "$SLURM_JOB_ID" | grep -q 'JobState=RUNNING .*PreemptTime=[0-9]'
}
# srun ends with status 0 when its step could not start at all (its tasks launch failed): the
# search has finished only when its checkpoint holds the answer.
if [ "$status" = 0 ] && ! grep -q '^solution ' "$CHECKPOINT" 2>/dev/null; then
  echo "queens.sbatch: srun ended with status 0, but the search did not finish" \
    "(no answer in $CHECKPOINT)" >&2
  status=1
fi
if [ "$status" != 0 ] && { [ "$warned" = 1 ] || preempted; }; then
  scontrol requeue "$SLURM_JOB_ID"  # resumes from the checkpoint when it runs again
fi
exit "$status"
