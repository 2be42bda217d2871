#!/usr/bin/env python3
"""queens-cluster run as a user runs it, alone and under mpirun: the report of queens for any
number of ranks, each mistake refused with one line before anything is searched or written,
and searches stopped (SIGTERM, SIGINT, one rank killed) and resumed from their checkpoint giving
the answer of the search never stopped.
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

CLUSTER, QUEENS = sys.argv[1], sys.argv[2]
# Open MPI refuses to run as root unless told it may; the tests run as whoever runs them.
ENV = dict(os.environ, OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1",
           OMPI_MCA_rmaps_base_oversubscribe="1")
MPIRUN = ["mpirun", "--oversubscribe"]
LONG_N = "34"  # seconds of counting: long enough to stop it part-way, several times


def report_of_queens(n):
    return queens_report.report_of_queens(QUEENS, n)


def sealed(body):
    """A checkpoint as a hand might edit it, with its checksum made anew."""
    return body + b"crc32 %08x\n" % zlib.crc32(body)


def run(command, timeout=300):
    return subprocess.run(command, capture_output=True, env=ENV, timeout=timeout, check=False)


def start(command):
    return subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=ENV)


def wait_for_position(path, after=None, timeout=120):
    """Waits until the checkpoint at path stands part-way through the search (and elsewhere than
    `after`); returns its text."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        try:
            with open(path, "rb") as file:
                text = file.read()
        except FileNotFoundError:
            text = b""
        position = [line for line in text.split(b"\n") if line.startswith(b"position ")]
        if position and text != after:
            return text
        time.sleep(0.02)
    raise AssertionError(f"no checkpoint part-way through the search in {timeout} s")


def rank_process(launcher_pid, rank):
    """The process of the given rank among the launcher's descendants."""
    for _ in range(500):
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open(f"/proc/{pid}/environ", "rb") as file:
                    environ = file.read().split(b"\0")
                with open(f"/proc/{pid}/cmdline", "rb") as file:
                    command = file.read()
            except OSError:
                continue
            if f"OMPI_COMM_WORLD_RANK={rank}".encode() in environ and b"queens-cluster" in \
                    command and ancestor_is(int(pid), launcher_pid):
                return int(pid)
        time.sleep(0.01)
    raise AssertionError(f"rank {rank} not found")


def ancestor_is(pid, ancestor):
    while pid > 1:
        if pid == ancestor:
            return True
        try:
            with open(f"/proc/{pid}/stat", "rb") as file:
                pid = int(file.read().rsplit(b")", 1)[1].split()[1])
        except OSError:
            return False
    return False


class Answers(unittest.TestCase):
    def test_any_number_of_ranks_gives_the_report_of_queens(self):
        for n in ["4", "5", "8", "13", "27", "31", "0000000008"]:
            for ranks in [None, 1, 2, 3, 4]:
                command = [CLUSTER, n] if ranks is None else MPIRUN + ["-n", str(ranks), CLUSTER, n]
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
        if launcher:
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
            (b"queens-cluster checkpoint 1\r\nn 8\r\n", "is in format version \"1\\x0D\", and "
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

    def test_one_rank_killed_ends_the_job_and_the_checkpoint_resumes(self):
        launcher = MPIRUN + ["-n", "2"]
        job = start(launcher + [CLUSTER, LONG_N, "--checkpoint", self.path,
                                "--checkpoint-every", "0.05"])
        wait_for_position(self.path)
        os.kill(rank_process(job.pid, 1), signal.SIGKILL)
        job.communicate(timeout=30)  # within seconds, never a hang
        self.assertNotEqual(job.returncode, 0)
        self.resume_to_the_end(launcher)

    def test_stopped_under_mpirun_and_resumed_with_other_ranks(self):
        job = start(MPIRUN + ["-n", "3", CLUSTER, LONG_N, "--checkpoint", self.path,
                              "--checkpoint-every", "0.05"])
        wait_for_position(self.path)
        job.send_signal(signal.SIGTERM)
        job.communicate(timeout=30)
        self.resume_to_the_end(MPIRUN + ["-n", "2"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
