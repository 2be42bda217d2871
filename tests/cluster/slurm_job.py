#!/usr/bin/env python3
"""The job script, scripts/queens.sbatch, run as it is on a one-node Slurm of its own (a host
of hosts.py, slurm_cluster.py): the time limit's warning stops the job part-way and requeues it,
and its next run finishes the search with the report of queens; `scancel JOBID` ends it
CANCELLED, not requeued; a job of a higher partition preempts it, Slurm requeues it, and it
finishes; and a run whose step could not start ends FAILED, though srun says 0. Options on
sbatch's command line override the script's #SBATCH lines.
Usage: slurm_job.py QUEENS_CLUSTER QUEENS JOB_SCRIPT [unittest arguments]"""
import os
import re
import socket
import sys
import time
import unittest

from queens_report import report_of_queens
from slurm_cluster import OnHostsWithSlurm, wait_until

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from lasting_search import lasting_search  # noqa: E402

CLUSTER, QUEENS, JOB_SCRIPT = sys.argv[1:4]
# Some seconds of counting, by two ranks on the node's processors: time to stop it part-way,
# little to wait for.
SEARCH = lasting_search(QUEENS, 10, fewest=2)
SEARCH.confine()
N = SEARCH.n
# Long enough to outlast the time limit's warning, which comes up to 6 s after the start.
WARNED_N = lasting_search(QUEENS, 15, fewest=len(SEARCH.processors),
                          most=len(SEARCH.processors)).n
# A job of the high partition takes the processors of one of the low, which is requeued.
PREEMPTION = "PreemptType=preempt/partition_prio\nPreemptMode=REQUEUE\n"
PARTITIONS = """PartitionName=low Nodes=node1 Default=YES PriorityTier=1 PreemptMode=REQUEUE \
GraceTime=30 MaxTime=INFINITE State=UP
PartitionName=high Nodes=node1 PriorityTier=2 PreemptMode=OFF MaxTime=INFINITE State=UP
"""
ENDED = ("COMPLETED", "FAILED", "CANCELLED", "TIMEOUT")
# The node: both ranks on it, and all of its processors, so that any other job must preempt.
ONE_NODE = ["--nodes=1", "--ntasks-per-node=2", "--cpus-per-task=1", "--exclusive"]


class JobScript(OnHostsWithSlurm):
    HOSTS = 1
    # The node has the processors the searches count with (SEARCH).
    SLURM = {"config": PREEMPTION, "partitions": PARTITIONS}

    def setUp(self):
        self.folder = os.path.join(self.hosts.folder, self._testMethodName)
        os.mkdir(self.folder)
        self.checkpoint = os.path.join(self.folder, "run", "q.checkpoint")
        os.mkdir(os.path.dirname(self.checkpoint))
        self.slurm.wait_until_idle()

    def submit(self, n, options=()):
        """Submits the job script from the head for N = n, with sbatch options before it."""
        env = self.slurm.mpi_env()
        env["PATH"] = os.path.dirname(CLUSTER) + ":" + env["PATH"]
        env["CHECKPOINT"] = self.checkpoint
        command = ["sbatch", "--parsable", *ONE_NODE, f"--output={self.folder}/job.out",
                   f"--error={self.folder}/job.err", *options, JOB_SCRIPT, n,
                   "--checkpoint-every", "0.1"]
        result = self.slurm.run(command, env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.strip()

    def checkpoint_text(self):
        try:
            with open(self.checkpoint, encoding="utf-8") as file:
                return file.read()
        except FileNotFoundError:
            return ""

    def job_errors(self):
        """What the job's runs wrote on standard error, for a failure's message."""
        with open(os.path.join(self.folder, "job.err"), encoding="utf-8",
                  errors="replace") as file:
            return "the job's standard error:\n" + file.read()

    def part_way(self):
        return re.search(r"^position \d", self.checkpoint_text(), re.M)

    def state(self, job_id):
        return self.slurm.job(job_id, "JobState")

    def requeued_once(self, job_id):
        """Waits for the job's first run to end: it must have been stopped part-way and the job
        put back in the queue."""
        wait_until("the first run to end", lambda: self.state(job_id) in ENDED or (
            self.state(job_id) == "PENDING" and self.slurm.job(job_id, "Restarts") == "1"), 120)
        self.assertEqual(self.state(job_id), "PENDING", self.checkpoint_text())
        self.assertTrue(self.part_way(), "the first run finished before it was stopped:\n" +
                        self.checkpoint_text())

    def finishes_after_one_requeue(self, job_id, n):
        """Waits for a job requeued once to finish; it must end with the report of queens, the
        answer in its checkpoint, and nothing left beside it."""
        self.requeued_once(job_id)
        # Slurm holds a requeued job back a while, by which time the first run has left the
        # node; a run started sooner may find its step's PMIx socket still there, and fail to
        # start (test_a_step_that_cannot_start_fails_the_job).
        wait_until("the first run to leave the node",
                   lambda: not self.hosts.processes(self.hosts.names[0], "slurmstepd"), 60)
        self.slurm.run(["scontrol", "update", f"JobId={job_id}", "StartTime=now"])
        wait_until("the second run to end", lambda: self.state(job_id) in ENDED, 420)
        self.assertEqual(self.state(job_id), "COMPLETED")
        self.assertEqual(self.slurm.job(job_id, "Restarts"), "1")
        with open(os.path.join(self.folder, "job.out"), "rb") as file:
            self.assertEqual(file.read(), report_of_queens(QUEENS, n), self.job_errors())
        self.assertIn("\nsolution ", self.checkpoint_text())
        self.assertEqual(os.listdir(os.path.dirname(self.checkpoint)), ["q.checkpoint"])

    def test_the_time_limit_warning_requeues_and_the_next_run_finishes(self):
        # The warning comes when Slurm next looks at the jobs' times (every 30 s) and finds the
        # job within the warning's lead of its end: with a lead of the whole one-minute limit,
        # at the first look after it starts. The job starts a few seconds before a look, so
        # that the warning stops it part-way through its search.
        n = WARNED_N
        lead = 5
        wait_until("Slurm to look at the jobs' times", self.slurm.time_checks, 40)
        look = self.slurm.time_checks()[-1]
        while look - lead < time.time() + 1:
            look += 30
        time.sleep(look - lead - time.time())
        job_id = self.submit(n, ["--time=1", "--signal=B:USR1@60"])
        self.requeued_once(job_id)
        # The next run under the same limit would be warned at once again.
        self.slurm.run(["scontrol", "update", f"JobId={job_id}", "TimeLimit=10"])
        self.finishes_after_one_requeue(job_id, n)

    def test_a_cancel_ends_the_job_without_a_requeue(self):
        job_id = self.submit(N)
        wait_until("a checkpoint part-way through the search", self.part_way, 300)
        self.slurm.run(["scancel", job_id])
        wait_until("the job to end", lambda: self.state(job_id) in ENDED, 120)
        self.slurm.wait_until_idle()
        self.assertEqual(self.state(job_id), "CANCELLED")
        self.assertEqual(self.slurm.job(job_id, "Restarts"), "0")
        self.assertTrue(self.part_way(), self.checkpoint_text())
        self.assertEqual(os.listdir(os.path.dirname(self.checkpoint)), ["q.checkpoint"])

    def test_a_preempted_job_is_requeued_and_finishes(self):
        job_id = self.submit(N)
        wait_until("a checkpoint part-way through the search", self.part_way, 300)
        urgent = self.slurm.run(["sbatch", "--parsable", "--partition=high", "--ntasks=1",
                                 f"--output={self.folder}/urgent.out", "--wrap=true"])
        self.assertEqual(urgent.returncode, 0, urgent.stderr)
        urgent_id = urgent.stdout.strip()
        wait_until("the urgent job to run and end",
                   lambda: self.state(urgent_id) == "COMPLETED", 120)
        self.finishes_after_one_requeue(job_id, N)

    def test_a_step_that_cannot_start_fails_the_job(self):
        # srun ends with status 0 when its step's tasks could not start, here as when a run
        # starts while the step of the job's run before is still torn down on the node: the
        # step's PMIx socket (named by the job and step) is taken.
        job_id = self.submit(N, ["--hold"])
        taken = socket.socket(socket.AF_UNIX)
        self.addCleanup(taken.close)
        taken.bind(os.path.join(self.slurm.folder, self.hosts.names[0], "spool",
                                f"stepd.slurm.pmix.{job_id}.0"))
        self.slurm.run(["scontrol", "release", job_id])
        wait_until("the job to end", lambda: self.state(job_id) in ENDED, 120)
        self.assertEqual(self.state(job_id), "FAILED")
        self.assertEqual(self.slurm.job(job_id, "Restarts"), "0")
        self.assertIn(f"queens.sbatch: srun ended with status 0, but the search did not finish "
                      f"(no answer in {self.checkpoint})\n", self.job_errors())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=2)
