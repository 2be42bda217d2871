#!/usr/bin/env python3
"""queens-cluster run as a user runs it, alone and under its MPI's launcher (Open MPI's mpirun or
MPICH's mpiexec, cluster_support.py): the report of queens for any number of ranks, each mistake
refused with one line before anything is searched or written, and searches stopped (SIGTERM,
SIGINT, one rank killed) and resumed from their checkpoint giving the answer of the search never
stopped.
Usage: cluster_end_to_end.py QUEENS_CLUSTER QUEENS [unittest arguments]"""
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

import queens_report
from cluster_support import MPIRUN, per_mpi, rank_process, run, start, wait_for_position

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from lasting_search import lasting_search  # noqa: E402

CLUSTER, QUEENS = sys.argv[1], sys.argv[2]
# Seconds of counting: long enough to stop it part-way, several times.
LONG = lasting_search(QUEENS, 5)
LONG.confine()
LONG_N = LONG.n
# How each launcher ends a job, where the MPIs differ: the endings it may give, each its status
# and whether it writes a notice of its own on standard output (MPICH's mpiexec does, framed in
# "=" lines, when a rank ends by a signal or is killed). Open MPI's mpirun says why on standard
# error. MPICH's mpiexec, stopped by SIGTERM, now and then ends with status 0 and no word at all,
# whatever it runs (`mpiexec -n 3 sleep 5` too: 7 of 60 times here); and once one rank has ended
# by the signal it kills those still leaving, and may then give their status 9.
ONE_RANK_KILLED = per_mpi({"openmpi": [{"status": 137, "notice": False}],
                           "mpich": [{"status": 9, "notice": True}]})
SIGTERM_TO_THE_LAUNCHER = per_mpi({"openmpi": [{"status": 1, "notice": False}],
                                   "mpich": [{"status": 15, "notice": True},
                                             {"status": 9, "notice": True},
                                             {"status": 0, "notice": False}]})
MPICH_NOTICE = b"=   BAD TERMINATION OF ONE OF YOUR APPLICATION PROCESSES\n"
# A refusal under the launcher: Open MPI's mpirun adds lines of its own on standard error (and
# says which rank ended with which status); MPICH's mpiexec passes on rank 0's line and status 2
# as they are.
REFUSAL_UNDER_THE_LAUNCHER_IS_THE_LINE_ALONE = per_mpi({"openmpi": False, "mpich": True})


def report_of_queens(n):
    return queens_report.report_of_queens(QUEENS, n)


def sealed(body):
    """A checkpoint as a hand might edit it, with its checksum made anew."""
    return body + b"crc32 %08x\n" % zlib.crc32(body)


class Answers(unittest.TestCase):
    def test_any_number_of_ranks_gives_the_report_of_queens(self):
        for n in ["4", "5", "8", "13", "27", "31", "0000000008"]:
            for ranks in [None, 1, 2, 3, 4]:
                command = [CLUSTER, n] if ranks is None else MPIRUN + ["-n", str(ranks), CLUSTER,
                                                                       n]
                with self.subTest(n=n, ranks=ranks):
                    result = run(command)
                    self.assertEqual(result.stdout, report_of_queens(n))
                    self.assertEqual(result.stderr, b"")
                    self.assertEqual(result.returncode, 0)

    def test_help_is_the_usage_on_standard_output(self):
        result = run([CLUSTER, "--help"])
        self.assertTrue(result.stdout.startswith(b"Usage: queens-cluster N [--checkpoint FILE]"))
        self.assertEqual(result.returncode, 0)


class BadInput(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.path = os.path.join(self.folder, "q.ckpt")
        result = run([CLUSTER, "8", "--checkpoint", self.path])
        self.assertEqual(result.returncode, 0)
        with open(self.path, "rb") as file:
            self.finished = file.read()

    def tearDown(self):
        subprocess.run(["rm", "-rf", self.folder], check=True)

    def refused(self, arguments, contents, line, launcher=()):
        """Runs with the checkpoint holding contents (None: no file); the run must write line
        alone on standard error and nothing on standard output, end with status 2, and leave
        the folder as it was."""
        if contents is not None:
            with open(self.path, "wb") as file:
                file.write(contents)
        before = sorted(os.listdir(self.folder))
        result = run(list(launcher) + [CLUSTER] + arguments)
        if launcher and not REFUSAL_UNDER_THE_LAUNCHER_IS_THE_LINE_ALONE:
            self.assertNotEqual(result.returncode, 0)
        else:
            self.assertEqual(result.stderr.decode(), line + "\n")
            self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(sorted(os.listdir(self.folder)), before)
        if contents is not None:
            with open(self.path, "rb") as file:
                self.assertEqual(file.read(), contents)

    def test_checkpoints_that_are_not_a_complete_one_of_this_search(self):
        name = f"queens-cluster: checkpoint {self.path} "
        altered = bytearray(self.finished)
        altered[len(altered) // 2] ^= 1
        other_n = run([CLUSTER, "9", "--checkpoint", os.path.join(self.folder, "nine")])
        with open(os.path.join(self.folder, "nine"), "rb") as file:
            nine = file.read()
        os.remove(os.path.join(self.folder, "nine"))
        cases = [
            (b"", "is empty"),
            (self.finished[:-5], "is cut short"),
            (self.finished[:20], "is cut short"),
            (bytes(altered), "does not match its checksum: it was changed or damaged"),
            (self.finished + b"\n", "has bytes after its checksum"),
            (nine, "is for N = 9, not 8"),
            (b"queens-cluster checkpoint 7\n", "is in format version \"7\", and this program "
                                                "reads version 1"),
            (b"queens-cluster checkpoint 1\r\nn 8\r\n", "is in format version \"1\\x0d\", and "
                                                        "this program reads version 1"),
            (b"\x7fELF\x02\x01", "is not a queens-cluster checkpoint"),
            # Edited by hand, the checksum made anew.
            (sealed(b"queens-cluster checkpoint 1\nn 1001\nvisits 0\nposition\n"),
             "is for N = 1001, not 8"),
            (sealed(b"queens-cluster checkpoint 1\nn 8\nvisits %d\nposition\n" % (2**128 - 1)),
             "is not a complete checkpoint: its row visits, times N + 1, pass 128 bits: too many "
             "to count moves for"),
            # Past the last solution: the search after it finds none, and the file is to blame.
            (sealed(b"queens-cluster checkpoint 1\nn 8\nvisits 0\nposition 8\n"),
             "cannot be true: the search after its position ends without a solution"),
            (sealed(b"queens-cluster checkpoint 1\nn 8\nvisits 900\nposition 8 4 1 3 6\n"),
             "cannot be true: the search after its position ends without a solution"),
        ]
        self.assertEqual(other_n.returncode, 0)
        for contents, what in cases:
            for launcher in [(), tuple(MPIRUN + ["-n", "2"])]:
                with self.subTest(what=what, launcher=launcher):
                    self.refused(["8", "--checkpoint", self.path], contents, name + what, launcher)

    def test_row_visits_that_pass_128_bits_of_moves_end_the_run(self):
        # The most visits whose moves fit: the first part counted takes them past.
        most = (2**128 - 1) // 9
        contents = sealed(b"queens-cluster checkpoint 1\nn 8\nvisits %d\nposition\n" % most)
        for launcher in [(), tuple(MPIRUN + ["-n", "2"])]:
            with self.subTest(launcher=launcher):
                self.refused(["8", "--checkpoint", self.path], contents,
                             "queens-cluster: the row visits for N = 8, times N + 1, passed 128 "
                             "bits: too many to count moves for", launcher)

    def test_places_that_cannot_hold_a_checkpoint(self):
        os.remove(self.path)
        os.mkdir(self.path)
        missing = os.path.join(self.folder, "missing", "q")
        cases = [
            ([self.path], f"queens-cluster: checkpoint {self.path} is a folder, not a file"),
            ([missing], f"queens-cluster: can't keep a checkpoint in {self.folder}/missing/: No "
                        f"such file or directory"),
        ]
        for path, line in cases:
            with self.subTest(line=line):
                self.refused(["8", "--checkpoint"] + path, None, line)

    def test_usage_errors(self):
        cases = [
            ([], "N is missing"),
            (["3"], "N must be a whole number from 4 to 50, not \"3\""),
            (["51"], "N must be a whole number from 4 to 50, not \"51\""),
            (["x8"], "N must be a whole number from 4 to 50, not \"x8\""),
            (["8", "--threads", "2"], "unknown option \"--threads\""),
            (["8", "--checkpoint-every", "0"],
             "--checkpoint-every must be at least 0.01 seconds; \"0\" is too small"),
            (["8", "--checkpoint-every", "0." + "0" * 399 + "1"],
             "--checkpoint-every must be at least 0.01 seconds; \"0." + "0" * 399 + "1\" is too "
             "small"),
            (["8", "--silence-limit", "0.5"],
             "--silence-limit must be at least 1 second; \"0.5\" is too small"),
            (["8", "--progress-every", "soon"],
             "--progress-every takes seconds as plain decimal digits, such as 60 or 0.5, not "
             "\"soon\""),
            (["8", "--checkpoint"], "--checkpoint needs a value"),
        ]
        for arguments, reason in cases:
            line = f"queens-cluster: {reason} (see queens-cluster --help)"
            for launcher in [(), tuple(MPIRUN + ["-n", "2"])]:
                with self.subTest(arguments=arguments, launcher=launcher):
                    self.refused(arguments, None, line, launcher)

    def test_a_second_job_on_the_same_checkpoint_is_refused(self):
        os.remove(self.path)
        first = start([CLUSTER, LONG_N, "--checkpoint", self.path])
        try:
            while not os.path.exists(self.path):  # written as the search starts
                time.sleep(0.01)
            self.refused([LONG_N, "--checkpoint", self.path], None,
                         f"queens-cluster: another job is running with checkpoint {self.path}; "
                         f"one job at a time may use a checkpoint")
        finally:
            first.send_signal(signal.SIGTERM)
            first.communicate(timeout=60)

    def test_a_finished_checkpoint_gives_the_answer_at_once(self):
        result = run([CLUSTER, "8", "--checkpoint", self.path])
        self.assertEqual(result.stdout, report_of_queens("8"))
        self.assertEqual(result.returncode, 0)
        with open(self.path, "rb") as file:
            self.assertEqual(file.read(), self.finished)
        self.assertEqual(os.listdir(self.folder), ["q.ckpt"])


class StopAndResume(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.path = os.path.join(self.folder, "q.ckpt")

    def tearDown(self):
        subprocess.run(["rm", "-rf", self.folder], check=True)

    def resume_to_the_end(self, launcher=()):
        result = run(list(launcher) + [CLUSTER, LONG_N, "--checkpoint", self.path])
        self.assertEqual(result.stdout, report_of_queens(LONG_N))
        self.assertEqual(result.returncode, 0)
        self.assertEqual(os.listdir(self.folder), ["q.ckpt"])

    def test_stopped_by_sigterm_or_sigint_at_several_points(self):
        for stop, status in [(signal.SIGTERM, -signal.SIGTERM), (signal.SIGINT, -signal.SIGINT)]:
            with self.subTest(stop=stop):
                seen = None
                for _ in range(3):  # stopped three times, each time further on
                    job = start([CLUSTER, LONG_N, "--checkpoint", self.path,
                                 "--checkpoint-every", "0.05"])
                    seen = wait_for_position(self.path, after=seen)
                    job.send_signal(stop)
                    out, _ = job.communicate(timeout=10)
                    if job.returncode == 0:
                        break  # it finished first
                    self.assertEqual(job.returncode, status)
                    self.assertEqual(out, b"")
                    with open(self.path, "rb") as file:
                        seen = file.read()
                    self.assertEqual(os.listdir(self.folder), ["q.ckpt"])
                self.resume_to_the_end()
                os.remove(self.path)

    def assert_ended_as(self, job, endings):
        """One of the launcher's endings: its status, and its notice on standard output or
        none."""
        out, err = job.communicate(timeout=30)  # within seconds, never a hang
        self.assertIn({"status": job.returncode, "notice": MPICH_NOTICE in out}, endings,
                      err.decode(errors="replace"))
        if MPICH_NOTICE not in out:
            self.assertEqual(out, b"")

    def test_one_rank_killed_ends_the_job_and_the_checkpoint_resumes(self):
        launcher = MPIRUN + ["-n", "2"]
        job = start(launcher + [CLUSTER, LONG_N, "--checkpoint", self.path,
                                "--checkpoint-every", "0.05"])
        wait_for_position(self.path)
        os.kill(rank_process(job.pid, 1), signal.SIGKILL)
        self.assert_ended_as(job, ONE_RANK_KILLED)
        self.resume_to_the_end(launcher)

    def test_stopped_under_the_launcher_and_resumed_with_other_ranks(self):
        job = start(MPIRUN + ["-n", "3", CLUSTER, LONG_N, "--checkpoint", self.path,
                              "--checkpoint-every", "0.05"])
        wait_for_position(self.path)
        job.send_signal(signal.SIGTERM)
        self.assert_ended_as(job, SIGTERM_TO_THE_LAUNCHER)
        self.resume_to_the_end(MPIRUN + ["-n", "2"])

if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
