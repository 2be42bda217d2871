#!/usr/bin/env python3
"""The job script as installed (job_script.py) on a three-node Slurm over simulated hosts
(hosts.py, slurm_cluster.py), one rank a node, when a machine is lost part-way through a run:
rank 0's (where the script and srun run) cut off for a minute, and a worker's cut off until the
run has ended. The run ends within the bound the cluster guide states, the job requeues itself
and its next run resumes to the report of queens, and the log tells each run. A rank lost once
more than QUEENS_MAX_REQUEUES allows ends the job FAILED with the script's line; and a run that
finds no checkpoint where the run before left it (a folder each machine has of its own) ends the
job FAILED before it counts anything afresh.
Usage: slurm_job_across_hosts.py CMAKE BUILD QUEENS [unittest arguments]"""
import os
import re
import signal
import sys
import time
import unittest

from cluster_support import MPI
from job_script import JobScriptTest, script_lines
from queens_report import report_of_queens
from slurm_cluster import SRUN_MPI, wait_until

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from lasting_search import lasting_search

CMAKE, BUILD, QUEENS = sys.argv[1:4]
# Some twenty seconds of counting on the nodes' processors (which the nodes share): a run cut
# short a second in has most of it left to resume.
SEARCH = lasting_search(QUEENS, 20)
SEARCH.confine()
N = SEARCH.n
LIMIT = 5  # the silence limit, in seconds
KILL_WAIT = 5  # Slurm's: how long a step's processes have between SIGTERM and SIGKILL
# From the loss to the end of each, as the cluster guide states it: rank 0 leaves within the
# silence limit and 10 s of a silent rank (and ends the job: srun follows it within KillWait and
# 2 s); the others within half as long again; and the script ends srun 10 s (and a look of up
# to a second) after rank 0's end, if srun has not ended by then.
RANK_ZERO_ENDS = LIMIT + 10
RANKS_END = 1.5 * LIMIT + 10
RUN_ENDS = RANK_ZERO_ENDS + 11
SLACK = 15  # a loaded machine's delays
CUT = 60  # how long rank 0's machine is cut off
# How long the job script may take to requeue the job once its machine reaches Slurm's
# controller again: a try every 5 s, each waiting up to MessageTimeout (10 s) for an answer.
REQUEUE_AFTER_RESTORE = 5 + 10
# How a run stopped by a loss ends: rank 0's machine cut off leaves srun waiting for the other
# ranks' ends, which never reach it, until the script ends it; a worker's cut off, srun ends the
# step itself.
WATCHER_ENDED_SRUN = "rank 0 ended, and srun had not 10 s later (a machine out of reach?)"
WORKER_CUT_ENDS = re.compile(r"srun ended with status \d+")
# Open MPI's jobs are tried every way; MPICH's, a worker's machine cut off (each way passed
# once: the cluster guide has the figures).
OPEN_MPI_ONLY = unittest.skipUnless(MPI == "openmpi", f"tried with Open MPI, not {MPI}")


class JobAcrossHosts(JobScriptTest):
    HOSTS = 3
    # The nodes have the processors the searches count with (SEARCH).
    SLURM = {"config": f"KillWait={KILL_WAIT}\n"}
    JOB_OPTIONS = ["--ntasks-per-node=1", f"--cpus-per-task={len(SEARCH.processors)}"]

    def submit(self, nodes=3, env=None):
        """Submits the job script for N, checkpointing often, on the given number of nodes."""
        return super().submit([N, "--checkpoint-every", "0.1", "--silence-limit", str(LIMIT)],
                              [f"--nodes={nodes}"], env)

    def ranks(self):
        return [pid for host in self.hosts.names
                for pid in self.hosts.processes(host, "queens-cluster")]

    def until(self, what, check, began, bound):
        """Waits for check() to hold, and says how long after `began` it held; it must within
        bound (and SLACK) seconds."""
        wait_until(what, check, bound + SLACK - (time.time() - began))
        took = time.time() - began
        print(f"{what}: {took:.1f} s", flush=True)
        return took

    def resumes_to_the_report(self, job_id):
        """Starts a job requeued once again, which must resume to the report of queens."""
        self.start_requeued(job_id)
        self.assertEqual(self.wait_for_end(job_id, 300), "COMPLETED", self.explain(job_id))
        self.assertEqual(self.restarts(job_id), 1, self.explain(job_id))
        self.assertEqual(self.output(), report_of_queens(QUEENS, N), self.explain(job_id))
        self.assertEqual(os.listdir(os.path.dirname(self.checkpoint)), ["q.checkpoint"])

    @OPEN_MPI_ONLY
    def test_rank_zero_machine_cut_off_for_a_minute(self):
        job_id = self.submit()
        wait_until("a checkpoint part-way through the search", self.part_way, 120)
        first = self.hosts.names[0]
        self.hosts.cut(first)
        try:
            cut = time.time()
            self.until("every rank to end", lambda: not self.ranks(), cut, RANKS_END)
            # The script says so as it has ended srun. (srun's shepherd, which cancels the step
            # of an srun killed, is left waiting for Slurm's controller meanwhile.)
            self.until("the run to end", lambda: f"run 1 of job {job_id} on node[1-3]: stopped"
                       in self.log(), cut, RUN_ENDS)
            time.sleep(max(0.0, cut + CUT - time.time()))
        finally:
            self.hosts.restore(first)
        restored = time.time()
        self.until("the job's requeue", lambda: self.restarts(job_id) == 1, restored,
                   REQUEUE_AFTER_RESTORE)
        self.resumes_to_the_report(job_id)
        self.check_runs(job_id, "node[1-3]", [
            f"stopped for a requeue: {WATCHER_ENDED_SRUN}; requeue 1 of at most 3 after a loss",
            "finished"])

    def test_a_worker_machine_cut_off(self):
        job_id = self.submit()
        wait_until("a checkpoint part-way through the search", self.part_way, 120)
        worker = self.hosts.names[1]
        self.hosts.cut(worker)
        try:
            cut = time.time()
            self.until("the job's requeue", lambda: self.restarts(job_id) == 1, cut, RUN_ENDS)
        finally:
            self.hosts.restore(worker)
        self.resumes_to_the_report(job_id)
        self.check_runs(job_id, "node[1-3]", [
            re.compile(f"stopped for a requeue: {WORKER_CUT_ENDS.pattern}; requeue 1 of at most 3 "
                       f"after a loss"),
            "finished"])

    @OPEN_MPI_ONLY
    def test_a_rank_lost_once_more_than_the_requeues_allow_fails_the_job(self):
        job_id = self.submit(env={"QUEENS_MAX_REQUEUES": "1"})
        for run in [1, 2]:
            # Each run counts a while (past the checkpoint the run before left), then loses a
            # rank: killed, as by a machine's out-of-memory killer.
            before = self.checkpoint_text()
            wait_until("a checkpoint part-way through the search",
                       lambda before=before: self.part_way() and self.checkpoint_text() != before,
                       120)
            for rank in self.hosts.processes(self.hosts.names[1], "queens-cluster"):
                os.kill(rank, signal.SIGKILL)
            if run == 1:
                self.wait_for_requeue(job_id, 1, RUN_ENDS + SLACK)
                self.start_requeued(job_id)
        self.assertEqual(self.wait_for_end(job_id, RUN_ENDS + SLACK), "FAILED")
        self.assertEqual(self.restarts(job_id), 1)
        lost = r"srun ended with status \d+"
        self.check_runs(job_id, "node[1-3]", [
            re.compile(f"stopped for a requeue: {lost}; requeue 1 of at most 1 after a loss"),
            re.compile(f"failed: {lost}; requeued after a loss 1 times already, as many as "
                       f"QUEENS_MAX_REQUEUES=1 allows")])

    @OPEN_MPI_ONLY
    def test_a_checkpoint_each_machine_has_of_its_own_fails_the_next_run(self):
        # The job runs on node1 and node2, the checkpoint in a folder of each node's own; its
        # second run, on node2 and node3, finds none.
        own = self.slurm.own_folders(os.path.join(self.folder, "scratch"))
        checkpoint = os.path.join(self.folder, "scratch", "q.checkpoint")
        on_first = os.path.join(own["node1"], "q.checkpoint")
        job_id = self.submit(2, {"CHECKPOINT": checkpoint})
        wait_until("a checkpoint part-way through the search", lambda: self.part_way(on_first),
                   120)
        self.slurm.run(["scontrol", "requeue", job_id])
        self.wait_for_requeue(job_id, 1, 60)
        self.slurm.run(["scontrol", "update", f"JobId={job_id}", "ExcNodeList=node1"])
        self.start_requeued(job_id)
        self.assertEqual(self.wait_for_end(job_id, 60), "FAILED")
        # Nothing counted afresh: node1 keeps what run 1 left, and no other node has a file.
        left = re.search(r"^visits (\d+)$", self.checkpoint_text(on_first), re.MULTILINE).group(1)
        self.check_runs(job_id, ["node[1-2]"], ["stopped: requeued by Slurm or by hand"],
                        checkpoint, [
                            f"queens.sbatch: run 2 of job {job_id} on node[2-3]: failed: "
                            f"checkpoint {checkpoint} is not there, though run 1 left it at {left} "
                            f"row visits: its folder must be one that every machine of the job "
                            f"sees"])
        self.assertEqual([os.listdir(own[host]) for host in ["node2", "node3"]], [[], []])


@OPEN_MPI_ONLY
class FirstMachineLostForGood(JobScriptTest):
    """The job's first machine, where rank 0 and the script run, lost for good: cut off, and all
    its processes killed. Slurm takes it for down once it has not answered for SlurmdTimeout
    (300 s by default, 10 s here) and requeues the job itself; the next run, on other machines,
    says that the run before ended without the script's last line, and resumes."""
    HOSTS = 3
    SLURM = {"config": f"KillWait={KILL_WAIT}\nSlurmdTimeout=10\n"}
    JOB_OPTIONS = JobAcrossHosts.JOB_OPTIONS

    def test_the_first_machine_lost_for_good(self):
        job_id = self.submit(
            [N, "--checkpoint-every", "0.1", "--silence-limit", str(LIMIT)], ["--nodes=2"])
        wait_until("a checkpoint part-way through the search", self.part_way, 120)
        first = self.hosts.names[0]
        self.hosts.cut(first)
        for pid in self.hosts.processes(first):
            os.kill(pid, signal.SIGKILL)
        self.wait_for_requeue(job_id, 1, 120)
        self.start_requeued(job_id)
        self.assertEqual(self.wait_for_end(job_id, 300), "COMPLETED", self.explain(job_id))
        self.assertEqual(self.output(), report_of_queens(QUEENS, N), self.explain(job_id))
        self.assertEqual(os.listdir(os.path.dirname(self.checkpoint)), ["q.checkpoint"])
        lines = script_lines(self.log())
        self.assertEqual(lines[:3], [
            f"queens.sbatch: job {job_id} runs {self.prefix}/bin/queens-cluster under srun "
            f"{SRUN_MPI}",
            f"queens.sbatch: run 1 of job {job_id} on node[1-2]: starting {self.checkpoint} "
            f"afresh",
            f"queens.sbatch: run 1 of job {job_id} ended without this script's last line (its "
            f"first machine lost?): requeue 1 of at most 3 after a loss"], self.explain(job_id))
        head = f"queens.sbatch: run 2 of job {job_id} on node[2-3]: "
        self.assertRegex(lines[3], f"^{re.escape(head)}resuming {re.escape(self.checkpoint)} at "
                                   f"[1-9][0-9]* row visits$")
        self.assertEqual(lines[4:], [f"{head}finished: {self.checkpoint} holds the answer"])


if __name__ == "__main__":
    JobScriptTest.CMAKE, JobScriptTest.BUILD = CMAKE, BUILD
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=2)
