#!/usr/bin/env python3
"""queens-cluster across three hosts simulated on this machine (hosts.py) when one of them is
lost part-way through a job: its link cut; all of its processes frozen, and thawed once the rest
of the job has ended; its traffic dropped for less than the silence limit (the job finishes) and
for more (it ends as for a cut). The host lost is the first one, which runs rank 0 (and the
MPI's launcher), or a worker's, under the launcher (Open MPI's mpirun, or MPICH's mpiexec, as
cluster_support.py chooses) and under srun. Every job must end by itself within its launcher's
bound, leave a complete checkpoint, and a new job on the hosts must resume from it to the report
of queens.
Usage: lost_host.py QUEENS_CLUSTER QUEENS [unittest arguments]"""
import os
import re
import sys
import time
import unittest

from cluster_support import MPI, per_mpi, read_checkpoint, wait_for_position
from hosts import HEAD, problem_with_finish
from queens_report import report_of_queens
from slurm_cluster import SRUN_MPI, OnHostsWithSlurm

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from lasting_search import lasting_search

CLUSTER, QUEENS = sys.argv[1], sys.argv[2]
# Some ten seconds of counting. A host lost as soon as the first parts are added up still holds
# parts of its own, without which the job cannot finish. (A job of a second or two can end
# within a second of its first checkpoint part-way, before the fault.)
SEARCH = lasting_search(QUEENS, 10)
SEARCH.confine()
N = SEARCH.n
LIMIT = 2  # the silence limit of the jobs, in seconds
# Traffic lost for a while comes through late, as TCP resends it with growing waits: a loss of D
# seconds can hold a message back for some 2 D more. So the job whose traffic is lost for less
# than its silence limit has a limit well above that, and loses 1 s of it.
SHORT_DROP, SHORT_DROP_LIMIT = 1, 8
# mpirun waits for the daemon of a host cut off until TCP gives up on their connection: the
# hosts give up after 3 retransmissions (some 3 s) rather than Linux's 15 (some 15 minutes),
# and Open MPI probes its idle connections after 2 s.
TCP_RETRIES = 3
LAUNCHER_OPTIONS = {
    "mpirun": ["--mca", "oob_tcp_keepalive_time", "2", "--mca", "oob_tcp_keepalive_intvl", "1",
               "--mca", "oob_tcp_keepalive_probes", "3"],
    "mpiexec": [],
}
# srun ends a step it cancels within Slurm's KillWait of the cancel.
KILL_WAIT = 5
# Seconds from the fault (or the thaw) to the end of the whole job, launcher included, as the
# cluster guide states them: the silence limit (half as long again for rank 0's), the 10 s a rank
# may take to leave, and the launcher's own.
BOUND = {"mpirun": 1.5 * LIMIT + 10 + 5, "mpiexec": 1.5 * LIMIT + 10 + 5,
         "srun": 1.5 * LIMIT + 10 + KILL_WAIT + 2}
SLACK = 15  # a loaded machine's delays
FAULTS = ["cut", "freeze", "short drop", "long drop"]
# The launchers tried, and for each the hosts lost and how: Open MPI's every way, under mpirun
# and srun; MPICH's one way, under mpiexec, a worker's host cut off (tried every way once, each
# ended within its bound: the cluster guide has the figures).
CASES = per_mpi({
    "openmpi": {launcher: [(host, fault) for host in ["node1", "node2"] for fault in FAULTS]
                for launcher in ["mpirun", "srun"]},
    "mpich": {"mpiexec": [("node2", "cut")]},
})


class LostHost(OnHostsWithSlurm):
    SLURM = {"config": f"KillWait={KILL_WAIT}\n"} if "srun" in CASES else None

    @classmethod
    def prepare_hosts(cls, hosts):
        for host in hosts.names + [HEAD]:
            hosts.run(host, ["sysctl", "-q", "-w", f"net.ipv4.tcp_retries2={TCP_RETRIES}"])

    def start(self, launcher, path, limit):
        """A job of three ranks, one a host, rank 0 on the first."""
        arguments = [CLUSTER, N, "--checkpoint", path, "--checkpoint-every", "0.1",
                     "--silence-limit", str(limit)]
        if launcher != "srun":
            return self.hosts.popen(self.hosts.names[0],
                                    self.hosts.launch(3, arguments, LAUNCHER_OPTIONS[launcher]))
        self.slurm.wait_until_idle()
        return self.hosts.popen(HEAD, ["srun", SRUN_MPI, "--nodes=3", "--ntasks=3",
                                       "--distribution=cyclic"] + arguments,
                                env=self.hosts.mpi_env(self.slurm.env))

    def ranks_left(self, hosts):
        return [pid for host in hosts for pid in self.hosts.processes(host)
                if os.path.basename(command_line(pid).split(b"\0")[0]) == b"queens-cluster"]

    def wait(self, what, check, timeout):
        deadline = time.time() + timeout
        while not check():
            self.assertLess(time.time(), deadline, f"{what} after {timeout} s")
            time.sleep(0.05)

    def lose(self, launcher, host, fault):
        path = os.path.join(self.hosts.folder, f"{launcher}-{host}-{fault}.checkpoint")
        job = self.start(launcher, path, SHORT_DROP_LIMIT if fault == "short drop" else LIMIT)
        try:
            out, err, took = self.fault(job, path, host, fault)
        finally:
            self.hosts.restore(host)
            self.hosts.undrop(host)
            self.hosts.thaw(host)
            if job.poll() is None:
                job.kill()
                job.communicate()
        print(f"{launcher}, {host} {fault}: the job ended {took:.1f} s after, status "
              f"{job.returncode}", flush=True)
        self.wait("ranks left on the hosts", lambda: not self.ranks_left(self.hosts.names),
                  10 + SLACK)
        if fault == "short drop":
            # Open MPI may say it lost a connection for a while; the job says nothing.
            self.assertNotIn(b"queens-cluster:", err)
            self.assertEqual(out, report_of_queens(QUEENS, N))
            self.assertEqual(job.returncode, 0)
            return
        self.assertLess(took, BOUND[launcher] + SLACK)
        self.assertNotEqual(job.returncode, 0, err)
        self.assertIn(b"position ", read_checkpoint(path))
        resumed = self.hosts.run(self.hosts.names[0], self.hosts.launch(3, [CLUSTER, N,
                                                                           "--checkpoint", path]))
        self.assertEqual(resumed.stdout, report_of_queens(QUEENS, N))
        # The job says it resumes, and then nothing but what a job that finishes says.
        said = re.search(rb"^queens-cluster: resuming .* at \d+ row visits, at [\d ]+\n",
                         resumed.stderr, re.MULTILINE)
        self.assertTrue(said, resumed.stderr)
        resumed.stderr = resumed.stderr.replace(said.group(0), b"", 1)
        self.assertIsNone(problem_with_finish(resumed))

    def fault(self, job, path, host, fault):
        """Loses the host part-way through the job, and waits for the job's end; returns its
        output and the seconds from the fault (or the thaw) to its end."""
        wait_for_position(path)
        began = time.time()
        others = [name for name in self.hosts.names if name != host]
        if fault == "cut":
            self.hosts.cut(host)
        elif fault == "freeze":
            self.hosts.freeze(host)
            # The ranks of the other hosts leave by themselves; the launcher may wait for the
            # frozen host, which ends its part once thawed.
            self.wait("ranks running beside the frozen host", lambda: not self.ranks_left(others),
                      1.5 * LIMIT + 10 + SLACK)
            self.hosts.thaw(host)
            began = time.time()
        else:
            self.hosts.drop(host)
            time.sleep(SHORT_DROP if fault == "short drop" else 2 * LIMIT)
            self.hosts.undrop(host)
        out, err = job.communicate(timeout=max(BOUND.values()) * 2 + SLACK)
        return out, err, time.time() - began

    def check_launcher(self, launcher):
        for host, fault in CASES[launcher]:
            with self.subTest(host=host, fault=fault):
                self.lose(launcher, host, fault)

    def test_under_the_mpi_launcher(self):
        self.check_launcher(per_mpi({"openmpi": "mpirun", "mpich": "mpiexec"}))

    @unittest.skipUnless("srun" in CASES, f"srun is tried with Open MPI, not {MPI}")
    def test_under_srun(self):
        self.check_launcher("srun")


def command_line(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as file:
            return file.read()
    except OSError:
        return b""


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
