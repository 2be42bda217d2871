#!/usr/bin/env python3
"""The job script as installed (job_script.py) on a one-node Slurm of its own (a host of
hosts.py, slurm_cluster.py): the time limit's warning stops the job part-way and requeues it,
and its next run finishes the search with the report of queens; `scontrol requeue` by hand
stops a run, and the next resumes; `scancel JOBID` ends it CANCELLED, not requeued; a job of a
higher partition preempts it, and it is requeued and finishes; a run whose step could not
start ends FAILED, though srun says 0; and a bad setting of the script ends the job FAILED at
once, with one line. The script's log tells each run. Options on sbatch's command line override
the script's #SBATCH lines.
Usage: slurm_job.py CMAKE BUILD QUEENS [unittest arguments]"""
import os
import socket
import stat
import sys
import time
import unittest

from job_script import JobScriptTest, script_lines
from queens_report import report_of_queens
from slurm_cluster import wait_until

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from lasting_search import lasting_search

CMAKE, BUILD, QUEENS = sys.argv[1:4]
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


class JobScript(JobScriptTest):
    HOSTS = 1
    # The node has the processors the searches count with (SEARCH).
    SLURM = {"config": PREEMPTION, "partitions": PARTITIONS}
    # The node: both ranks on it, and all of its processors, so that any other job must preempt.
    JOB_OPTIONS = ["--nodes=1", "--ntasks-per-node=2", "--cpus-per-task=1", "--exclusive"]

    def submit(self, n, options=(), env=None):
        """Submits the job script for N = n, checkpointing often."""
        return super().submit([n, "--checkpoint-every", "0.1"], options, env)

    def requeued_once(self, job_id):
        """Waits for the job's first run to end: it must have been stopped part-way and the job
        put back in the queue."""
        self.wait_for_requeue(job_id, 1, 120)
        self.assertTrue(self.part_way(), "the first run finished before it was stopped:\n" +
                        self.checkpoint_text())

    def finishes_after_one_requeue(self, job_id, n, stop):
        """Starts a job requeued once again, and waits for it to finish; it must end with the
        report of queens, the answer in its checkpoint, nothing left beside it, and the log's
        lines of each run, the first stopped as `stop` says."""
        self.requeued_once(job_id)
        self.start_requeued(job_id)
        self.assertEqual(self.wait_for_end(job_id, 420), "COMPLETED", self.explain(job_id))
        self.assertEqual(self.restarts(job_id), 1)
        self.assertEqual(self.output(), report_of_queens(QUEENS, n), self.log())
        self.assertIn("\nsolution ", self.checkpoint_text())
        self.assertEqual(os.listdir(os.path.dirname(self.checkpoint)), ["q.checkpoint"])
        self.check_runs(job_id, "node1", [stop, "finished"])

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
        self.finishes_after_one_requeue(job_id, n, "stopped for a requeue: the time limit is near")

    def test_a_requeue_by_hand_stops_the_run_and_the_next_resumes(self):
        job_id = self.submit(N)
        wait_until("a checkpoint part-way through the search", self.part_way, 300)
        self.slurm.run(["scontrol", "requeue", job_id])
        self.finishes_after_one_requeue(job_id, N, "stopped: requeued by Slurm or by hand")

    def test_a_cancel_ends_the_job_without_a_requeue(self):
        job_id = self.submit(N)
        wait_until("a checkpoint part-way through the search", self.part_way, 300)
        self.slurm.run(["scancel", job_id])
        self.assertEqual(self.wait_for_end(job_id, 120), "CANCELLED")
        self.slurm.wait_until_idle()
        self.assertEqual(self.restarts(job_id), 0)
        self.assertTrue(self.part_way(), self.checkpoint_text())
        self.assertEqual(os.listdir(os.path.dirname(self.checkpoint)), ["q.checkpoint"])
        self.check_runs(job_id, "node1", ["stopped: cancelled"])

    def test_a_preempted_job_is_requeued_and_finishes(self):
        job_id = self.submit(N)
        wait_until("a checkpoint part-way through the search", self.part_way, 300)
        urgent = self.slurm.run(["sbatch", "--parsable", "--partition=high", "--ntasks=1",
                                 f"--output={self.folder}/urgent.out", "--wrap=true"])
        self.assertEqual(urgent.returncode, 0, urgent.stderr)
        urgent_id = urgent.stdout.strip()
        wait_until("the urgent job to run and end",
                   lambda: self.state(urgent_id) == "COMPLETED", 120)
        self.finishes_after_one_requeue(job_id, N, "stopped for a requeue: preempted")

    def test_a_step_that_cannot_start_fails_the_job_which_a_requeue_by_hand_runs_again(self):
        # srun ends with status 0 when its step's tasks could not start, here as when a run
        # starts while the step of the job's run before is still torn down on the node: the
        # step's PMIx socket (named by the job and step) is taken.
        job_id = self.submit(N, ["--hold"])
        taken = socket.socket(socket.AF_UNIX)
        self.addCleanup(taken.close)
        socket_path = os.path.join(self.slurm.folder, self.hosts.names[0], "spool",
                                   f"stepd.slurm.pmix.{job_id}.0")
        taken.bind(socket_path)
        self.slurm.run(["scontrol", "release", job_id])
        self.assertEqual(self.wait_for_end(job_id, 120), "FAILED")
        self.assertEqual(self.restarts(job_id), 0)
        failed = (f"queens.sbatch: run 1 of job {job_id} on node1: failed: srun ended with status "
                  f"0, but the search did not finish (no answer in {self.checkpoint})")
        self.assertEqual(script_lines(self.log())[-1], failed)
        # As the cluster guide says of a job that ended FAILED: requeued by hand, it runs again.
        taken.close()
        os.remove(socket_path)
        self.slurm.run(["scontrol", "requeue", job_id])
        self.start_requeued(job_id)
        self.assertEqual(self.wait_for_end(job_id, 420), "COMPLETED", self.explain(job_id))
        self.assertEqual(self.output(), report_of_queens(QUEENS, N), self.log())
        head = f"queens.sbatch: run 2 of job {job_id} on node1: "
        self.assertEqual(script_lines(self.log())[-3:],
                         [failed, f"{head}starting {self.checkpoint} afresh",
                          f"{head}finished: {self.checkpoint} holds the answer"])

    def test_a_bad_setting_fails_the_job_at_once_with_one_line(self):
        not_executable = os.path.join(self.folder, "not-executable")
        with open(not_executable, "w", encoding="utf-8") as file:
            file.write("#!/bin/sh\n")
        os.chmod(not_executable, stat.S_IRUSR | stat.S_IWUSR)
        missing_folder = os.path.join(self.folder, "missing", "q.checkpoint")
        cases = [({"QUEENS_MAX_REQUEUES": value},
                  f'QUEENS_MAX_REQUEUES must be a whole number, not "{value}"')
                 for value in ["two", "-1", "1.5", " 2"]]
        cases += [({"QUEENS_CLUSTER": path}, f"QUEENS_CLUSTER={path} is not an executable file")
                  for path in ["/nowhere/queens-cluster", self.folder, not_executable]]
        cases += [({"CHECKPOINT": missing_folder},
                   f"the folder of checkpoint {missing_folder} does not exist")]
        # The jobs are submitted together, each with a log of its own, and as many at a time
        # on the node as it has processors.
        jobs = []
        for index, (env, line) in enumerate(cases):
            log = os.path.join(self.folder, f"job{index}.err")
            options = [f"--error={log}", "--oversubscribe", "--ntasks-per-node=1"]
            jobs.append((self.submit(N, options, env), log, env, line))
        for job_id, log, env, line in jobs:
            with self.subTest(env=env):
                self.assertEqual(self.wait_for_end(job_id, 120), "FAILED")
                self.assertEqual(self.restarts(job_id), 0)
                with open(log, encoding="utf-8") as file:
                    self.assertEqual(file.read(), f"queens.sbatch: run 1 of job {job_id} on "
                                                  f"node1: failed: {line}\n")
        self.assertEqual(os.listdir(os.path.dirname(self.checkpoint)), [])


if __name__ == "__main__":
    JobScriptTest.CMAKE, JobScriptTest.BUILD = CMAKE, BUILD
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=2)
