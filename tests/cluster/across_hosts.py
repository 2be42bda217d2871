#!/usr/bin/env python3
"""queens-cluster across three hosts simulated on this machine (network namespaces joined by a
bridge, hosts.py), its ranks talking over TCP alone: the report of queens under the MPI's own
launcher (Open MPI's mpirun or MPICH's mpiexec, as cluster_support.py chooses) and under srun of a
three-node Slurm (slurm_cluster.py). And the hosts themselves: each fault they can suffer does
what it says, and a run cleans up after itself and after a killed one (as root).
Usage: across_hosts.py QUEENS_CLUSTER QUEENS [unittest arguments]"""
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from cluster_support import MPI, per_mpi
from hosts import HEAD, Hosts, problem_with_finish
from queens_report import report_of_queens
from slurm_cluster import OnHostsWithSlurm

CLUSTER, QUEENS = sys.argv[1], sys.argv[2]
# Jobs of 3 and 6 ranks, from a board with fewer parts than ranks to one of some seconds of
# counting. MPICH's jobs across hosts mostly end only by the ranks' watchdog, 10 s on (FINISHED in
# hosts.py): a few of them are tried.
JOBS = per_mpi({
    "openmpi": [(ranks, n) for ranks in [3, 6] for n in ["4", "13", "30"]],
    "mpich": [(3, "4"), (6, "30")],
})


class Answers(OnHostsWithSlurm):
    maxDiff = None

    def check(self, result, n):
        self.assertEqual(result.stdout, report_of_queens(QUEENS, n))
        self.assertIsNone(problem_with_finish(result))

    def test_under_the_launcher_in_the_first_host(self):
        for ranks, n in JOBS:
            with self.subTest(ranks=ranks, n=n):
                command = self.hosts.launch(ranks, [CLUSTER, n])
                self.check(self.hosts.run(self.hosts.names[0], command), n)

    def test_under_srun_from_the_head(self):
        for ranks, n in JOBS:
            with self.subTest(ranks=ranks, n=n):
                command = self.slurm.srun(ranks, [CLUSTER, n], ["--kill-on-bad-exit=1"])
                self.check(self.srun(command), n)

    def srun(self, command):
        self.slurm.wait_until_idle()  # else srun says it waits for processors
        return self.hosts.run(HEAD, command, env=self.slurm.mpi_env())

    def test_the_ranks_are_spread_over_the_hosts(self):
        # As the jobs here are started: by the launcher's command line and by srun's.
        shown = [self.hosts.run(self.hosts.names[0], self.hosts.launch(6, ["hostname"])),
                 self.srun(self.slurm.srun(6, ["hostname"]))]
        for result in shown:
            self.assertEqual(sorted(result.stdout.split()), [b"node1", b"node1", b"node2",
                                                             b"node2", b"node3", b"node3"])


def reaches(hosts, source, target):
    """Whether a TCP connection from source reaches target (refused there: no one listens)."""
    probe = ("import socket, sys\ntry:\n    socket.create_connection((sys.argv[1], 9), 1)\n"
             "except ConnectionRefusedError:\n    sys.exit(0)\nsys.exit(1)\n")
    return hosts.run(source, [sys.executable, "-c", probe, target]).returncode == 0


def states(pids):
    """The state letters of the given processes (T: stopped)."""
    letters = set()
    for pid in pids:
        with open(f"/proc/{pid}/stat", "rb") as file:
            letters.add(file.read().rsplit(b")", 1)[1].split()[0].decode())
    return letters


@unittest.skipUnless(MPI == "openmpi", "the hosts are tried once, in the run with Open MPI")
class TheHosts(unittest.TestCase):
    def test_each_fault_and_its_end(self):
        with Hosts(3) as hosts:
            for host in hosts.names + [HEAD]:
                with self.subTest(host=host):
                    self.assertEqual(hosts.run(host, ["hostname"]).stdout, host.encode() + b"\n")
            self.assertTrue(reaches(hosts, "node1", "node2"))
            for fault, end in [(hosts.cut, hosts.restore), (hosts.drop, hosts.undrop)]:
                with self.subTest(fault=fault.__name__):
                    fault("node2")
                    self.assertFalse(reaches(hosts, "node1", "node2"))
                    self.assertFalse(reaches(hosts, "node2", "node3"))
                    self.assertTrue(reaches(hosts, "node1", "node3"))
                    end("node2")
                    self.assertTrue(reaches(hosts, "node1", "node2"))
                    self.assertTrue(reaches(hosts, "node2", "node3"))
            sleeper = hosts.popen("node3", ["sh", "-c", "sleep 60 & sleep 60"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            while len(hosts.processes("node3", "sleep")) < 2:
                time.sleep(0.01)
            sleepers = hosts.processes("node3", "sleep")
            frozen = hosts.freeze("node3")
            self.assertEqual(sorted(hosts.processes("node3")), frozen)
            self.assertEqual(states(sleepers), {"T"})
            hosts.thaw("node3")
            self.assertNotIn("T", states(sleepers))
            self.assertEqual(hosts.processes("node1"), [])
            folder = hosts.folder
        self.assertEqual(sleeper.wait(timeout=10), -signal.SIGKILL)
        self.assertFalse(os.path.exists(folder))
        self.assertFalse([name for name in os.listdir("/run/netns")
                          if name.startswith(f"queens-{os.getpid()}-")])

    def test_what_a_killed_run_left_is_swept_away(self):
        gone = subprocess.Popen(["true"])
        gone.wait()
        netns = f"queens-{gone.pid}-node1"
        subprocess.run(["ip", "netns", "add", netns], check=True)
        left = subprocess.Popen(["nsenter", f"--net=/run/netns/{netns}", "sleep", "60"])
        while os.stat(f"/proc/{left.pid}/ns/net") != os.stat(f"/run/netns/{netns}"):
            time.sleep(0.01)  # nsenter enters it after it starts
        folder = tempfile.mkdtemp(prefix=f"queens-hosts-{gone.pid}-")
        try:
            with Hosts(1):
                self.assertFalse(os.path.exists(f"/run/netns/{netns}"))
                self.assertFalse(os.path.exists(folder))
                self.assertEqual(left.wait(timeout=10), -signal.SIGKILL)
        finally:
            left.kill()
            subprocess.run(["ip", "netns", "delete", netns], capture_output=True, check=False)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
