#!/usr/bin/env python3
"""queens-cluster run as a user runs it, alone and under its MPI's launcher (Open MPI's mpirun or
MPICH's mpiexec, cluster_support.py): the report of queens for any number of ranks, each mistake
refused with one line before anything is searched or written, and searches stopped (SIGTERM,
SIGINT, one rank killed) and resumed from their checkpoint giving the answer of the search never
stopped.
Usage: cluster_end_to_end.py QUEENS_CLUSTER QUEENS [unittest arguments]"""
import os
import re
import shutil
import signal
import sys
import time
import unittest
import zlib

import queens_report
from cluster_support import (
    MPIRUN,
    Refusals,
    TemporaryFolder,
    per_mpi,
    rank_process,
    run,
    start,
    wait_for_position,
)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from lasting_search import lasting_search

CLUSTER, QUEENS = sys.argv[1], sys.argv[2]
# Seconds of counting: long enough to stop it part-way, several times.
# The processors the tests were given, before the long searches take some of them.
GIVEN = sorted(os.sched_getaffinity(0))
LONG = lasting_search(QUEENS, 5)
LONG.confine()
LONG_N = LONG.n
# About a second of counting with those processors, for runs that only show their threads.
SHORT_N = lasting_search(QUEENS, 1).n
# How each launcher ends a job, where the MPIs differ: the endings it may give, each its status
# and whether it writes a notice of its own on standard output (MPICH's mpiexec does, framed in
# "=" lines, when a rank ends by a signal or is killed). Open MPI's mpirun says why on standard
# error. MPICH's mpiexec, stopped by SIGTERM, now and then ends with status 0 and no word at all,
# whatever it runs (`mpiexec -n 3 sleep 5` too: 7 of 60 times here); and once one rank has ended
# by the signal it kills those still leaving, and may then give their status 9.
ONE_RANK_KILLED = per_mpi({"openmpi": [{"status": 137, "notice": False}],
                           "mpich": [{"status": 9, "notice": True}]})
STOP_TO_THE_LAUNCHER = {
    "openmpi": {signal.SIGTERM: [{"status": 1, "notice": False}],
                signal.SIGINT: [{"status": 1, "notice": False}]},
    "mpich": {signal.SIGTERM: [{"status": 15, "notice": True}, {"status": 9, "notice": True},
                               {"status": 0, "notice": False}],
              # mpiexec's status is the OR of its ranks': 11 is rank 0's SIGINT (2) and a rank
              # killed as it left (9), though its notice then names signal 11.
              signal.SIGINT: [{"status": 2, "notice": True}, {"status": 9, "notice": True},
                              {"status": 11, "notice": True}, {"status": 0, "notice": False}]},
}
# Open MPI's mpirun passes SIGINT on to the ranks as SIGTERM; MPICH's mpiexec passes each on.
STOP_SEEN_BY_THE_RANKS = per_mpi({"openmpi": {signal.SIGINT: signal.SIGTERM}, "mpich": {}})
MPICH_NOTICE = b"=   BAD TERMINATION OF ONE OF YOUR APPLICATION PROCESSES\n"
# MPICH's mpiexec, given SIGINT, says on standard output that it passes it on ("[mpiexec@HOST]
# Sending Ctrl-C to processes as requested", "... Press Ctrl-C again to force abort"): whatever
# the status, and with no notice when it ends with status 0.
MPIEXEC_OWN_LINE = re.compile(rb"^\[mpiexec@[^\]\n]*\] [^\n]*\n", re.MULTILINE)


HERE = os.path.dirname(os.path.abspath(__file__))
# Checkpoints as earlier builds wrote them (version 1): the answers table's, part-way, and
# finished ones of boards no test can count.
ANSWERS = os.path.join(HERE, "..", "..", "docs", "answers")
FINISHED = os.path.join(HERE, "checkpoints")


def report_of_queens(n):
    return queens_report.report_of_queens(QUEENS, n)


def sealed(body):
    """A checkpoint as a hand might edit it, with its checksum made anew."""
    return body + b"crc32 %08x\n" % zlib.crc32(body)


def fields(text):
    """A checkpoint's lines, key to value (bytes to str)."""
    return dict((line.decode() + " ").split(" ", 1) for line in text.splitlines())


def standing(text):
    """Where a checkpoint stands, as the stop and resume lines say it."""
    lines = fields(text)
    columns = lines["position"].strip()
    return f"{lines['visits'].strip()} row visits, at {columns or 'the start'}"


def as_version_1(text):
    """A checkpoint as the first version wrote it: the same, without its counting time."""
    body = b"".join(line + b"\n" for line in text.splitlines()
                    if not line.startswith((b"seconds ", b"crc32 ")))
    return sealed(body.replace(b"queens-cluster checkpoint 2\n", b"queens-cluster checkpoint 1\n"))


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

    def test_n_is_read_as_queens_reads_it(self):
        # White space around the number, and one plus sign: both programs give the report.
        for n in [" 8", "8 ", "\t+8\n", "\r\n\v\f 0008 \t"]:
            with self.subTest(n=n):
                result = run([CLUSTER, n])
                self.assertEqual(result.stdout, report_of_queens("8"))
                self.assertEqual(result.returncode, 0)
                self.assertEqual(report_of_queens(n), report_of_queens("8"))

    def test_help_is_the_usage_on_standard_output(self):
        result = run([CLUSTER, "--help"])
        self.assertTrue(result.stdout.startswith(b"Usage: queens-cluster N [--checkpoint FILE]"))
        self.assertEqual(result.returncode, 0)


class BadInput(TemporaryFolder, Refusals, unittest.TestCase):
    CLUSTER = CLUSTER

    def setUp(self):
        super().setUp()
        result = run([CLUSTER, "8", "--checkpoint", self.path])
        self.assertEqual(result.returncode, 0)
        with open(self.path, "rb") as file:
            self.finished = file.read()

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
                                                "reads versions 1, 2 and 3"),
            (b"queens-cluster checkpoint 2\r\nn 8\r\n", "is in format version \"2\\x0d\", and "
                                                        "this program reads versions 1, 2 and 3"),
            (sealed(b"queens-cluster checkpoint 2\nn 8\nvisits 0\nseconds 0.000\nposition \n"),
             "is not a complete checkpoint: its position is not plain decimal columns separated "
             "by single spaces"),
            (sealed(b"queens-cluster checkpoint 2\nn 8\nvisits 112\nseconds 0.000\n"
                    b"solution 1 5 8 6 3 7 2 4\nmoves 0981\n"),
             "is not a complete checkpoint: its count of moves is not a plain decimal number"),
            (b"\x7fELF\x02\x01", "is not a queens-cluster checkpoint"),
            # Edited by hand, the checksum made anew.
            (sealed(b"queens-cluster checkpoint 1\nn 1001\nvisits 0\nposition\n"),
             "is for N = 1001, not 8"),
            (sealed(b"queens-cluster checkpoint 1\nn 8\nvisits %d\nposition\n" % (2**128 - 1)),
             "is not a complete checkpoint: its row visits, times N + 1, pass 128 bits: too many "
             "to count moves for"),
        ]
        self.assertEqual(other_n.returncode, 0)
        for contents, what in cases:
            for launcher in [(), tuple(MPIRUN + ["-n", "2"])]:
                with self.subTest(what=what, launcher=launcher):
                    self.refused(["8", "--checkpoint", self.path], contents, name + what, launcher)

    def test_checkpoints_that_cannot_be_true_resume_and_then_end(self):
        # Past the last solution: the search after it finds none, and the file is to blame. Only
        # the search can tell, so the job resumes first; the file is as it was.
        for body, where in [(b"visits 0\nseconds 0.000\nposition 8\n", "0 row visits, at 8"),
                            (b"visits 900\nseconds 0.000\nposition 8 4 1 3 6\n",
                             "900 row visits, at 8 4 1 3 6")]:
            contents = sealed(b"queens-cluster checkpoint 2\nn 8\n" + body)
            for launcher in [(), tuple(MPIRUN + ["-n", "2"])]:
                with self.subTest(where=where, launcher=launcher):
                    self.refused(["8", "--checkpoint", self.path], contents,
                                 f"queens-cluster: resuming {self.path} at {where}\n"
                                 f"queens-cluster: checkpoint {self.path} cannot be true: the "
                                 f"search after its position ends without a solution", launcher)

    def test_row_visits_that_pass_128_bits_of_moves_end_the_run(self):
        # The most visits whose moves fit: the first part counted takes them past.
        most = (2**128 - 1) // 9
        contents = sealed(b"queens-cluster checkpoint 2\nn 8\nvisits %d\nseconds 0.000\n"
                          b"position\n" % most)
        for launcher in [(), tuple(MPIRUN + ["-n", "2"])]:
            with self.subTest(launcher=launcher):
                self.refused(["8", "--checkpoint", self.path], contents,
                             f"queens-cluster: resuming {self.path} at {most} row visits, at the "
                             f"start\n"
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
            (["8x"], "N must be a whole number from 4 to 50, not \"8x\""),
            (["-8"], "N must be a whole number from 4 to 50, not \"-8\""),
            (["8", "--fast"], "unknown option \"--fast\""),
            (["8", "--threads", "0"], "--threads takes a whole number from 1 up, not \"0\""),
            (["8", "--threads", "two"], "--threads takes a whole number from 1 up, not \"two\""),
            (["8", "--threads"], "--threads needs a value"),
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
        # What a job killed as it wrote left beside it goes too.
        for left in [".q.ckpt.writing", ".q.ckpt.stopping", ".q.ckpt.lock"]:
            with open(os.path.join(self.folder, left), "wb") as file:
                file.write(b"left\n")
        result = run([CLUSTER, "8", "--checkpoint", self.path])
        self.assertEqual(result.stdout, report_of_queens("8"))
        self.assertEqual(result.returncode, 0)
        with open(self.path, "rb") as file:
            self.assertEqual(file.read(), self.finished)
        self.assertEqual(os.listdir(self.folder), ["q.ckpt"])


class StopAndResume(TemporaryFolder, unittest.TestCase):
    def resume_to_the_end(self, launcher=(), n=LONG_N, path=None):
        path = path or self.path
        with open(path, "rb") as file:
            before = file.read()
        result = run(list(launcher) + [CLUSTER, n, "--checkpoint", path])
        self.assertEqual(result.stdout, report_of_queens(n))
        self.assertEqual(result.returncode, 0)
        self.assertEqual(os.listdir(os.path.dirname(path)), [os.path.basename(path)])
        if b"\nposition" in before and not launcher:
            self.assertEqual(result.stderr.decode(),
                             f"queens-cluster: resuming {path} at {standing(before)}\n")

    def stopped_line(self, stop, path=None):
        """The line of a job stopped by the signal, as the checkpoint on disk stands."""
        path = path or self.path
        with open(path, "rb") as file:
            where = standing(file.read())
        return f"queens-cluster: stopped by {stop.name}; {path} holds {where}\n"

    def test_stopped_by_sigterm_or_sigint_at_several_points(self):
        for stop, status in [(signal.SIGTERM, -signal.SIGTERM), (signal.SIGINT, -signal.SIGINT)]:
            with self.subTest(stop=stop):
                seen = None
                for _ in range(3):  # stopped three times, each time further on
                    job = start([CLUSTER, LONG_N, "--checkpoint", self.path,
                                 "--checkpoint-every", "0.05"])
                    resumed = seen
                    seen = wait_for_position(self.path, after=seen)
                    job.send_signal(stop)
                    out, err = job.communicate(timeout=10)
                    if job.returncode == 0:
                        break  # it finished first
                    self.assertEqual(job.returncode, status)
                    self.assertEqual(out, b"")
                    with open(self.path, "rb") as file:
                        seen = file.read()
                    said = f"queens-cluster: resuming {self.path} at {standing(resumed)}\n" \
                        if resumed else ""
                    self.assertEqual(err.decode(), said + self.stopped_line(stop))
                    self.assertEqual(os.listdir(self.folder), ["q.ckpt"])
                self.resume_to_the_end()
                os.remove(self.path)

    def test_the_counting_time_goes_on_over_the_runs(self):
        job = start([CLUSTER, LONG_N, "--checkpoint", self.path, "--checkpoint-every", "0.05"])
        time.sleep(2.5)
        job.send_signal(signal.SIGTERM)
        job.communicate(timeout=10)
        with open(self.path, "rb") as file:
            counted = float(fields(file.read())["seconds"])
        self.assertGreater(counted, 1.5)
        # The resumed run's progress goes on from the time kept: 0:02 or more at its first line.
        job = start([CLUSTER, LONG_N, "--checkpoint", self.path, "--progress-every", "0.1"])
        first = job.stderr.readline()
        second = job.stderr.readline()
        job.send_signal(signal.SIGTERM)
        job.communicate(timeout=10)
        self.assertTrue(first.startswith(b"queens-cluster: resuming "), first)
        shown = re.search(rb"moves, (\d+):(\d\d), ", second)
        self.assertTrue(shown, second)
        self.assertGreaterEqual(int(shown.group(1)) * 60 + int(shown.group(2)), int(counted))
        with open(self.path, "rb") as file:
            self.assertGreater(float(fields(file.read())["seconds"]), counted)

    def test_a_checkpoint_of_the_first_version_resumes_to_the_same_answer(self):
        job = start([CLUSTER, LONG_N, "--checkpoint", self.path, "--checkpoint-every", "0.05"])
        wait_for_position(self.path)
        job.send_signal(signal.SIGTERM)
        job.communicate(timeout=10)
        with open(self.path, "rb") as file:
            old = as_version_1(file.read())
        with open(self.path, "wb") as file:
            file.write(old)
        self.resume_to_the_end()
        with open(self.path, "rb") as file:
            self.assertTrue(file.read().startswith(b"queens-cluster checkpoint 2\n"))

    def test_finished_checkpoints_of_the_first_version_give_their_answers(self):
        for name in sorted(os.listdir(FINISHED)):
            with open(os.path.join(FINISHED, name), "rb") as file:
                text = file.read()
            lines = fields(text)
            if "solution" not in lines:
                continue
            with self.subTest(name=name):
                shutil.copy(os.path.join(FINISHED, name), self.path)
                result = run([CLUSTER, lines["n"].strip(), "--checkpoint", self.path])
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr, b"")
                columns = lines["solution"].split()
                coordinates = "; ".join(f"({row},{column})"
                                        for row, column in enumerate(columns, start=1))
                self.assertIn(f"\n{coordinates}; \n".encode(), result.stdout)
                self.assertIn(f"\nThe number of moves is {lines['moves'].strip()}\n".encode(),
                              result.stdout)
                with open(self.path, "rb") as file:
                    self.assertEqual(file.read(), text)

    def test_the_answers_tables_checkpoints_resume_where_they_stand(self):
        # Boards no test can count to the end: each resumes at its position, counts on, and
        # keeps what it counted in this version.
        for name in sorted(os.listdir(ANSWERS)):
            if not name.endswith(".checkpoint"):
                continue
            with open(os.path.join(ANSWERS, name), "rb") as file:
                text = file.read()
            if b"\nposition" not in text:
                continue
            with self.subTest(name=name):
                shutil.copy(os.path.join(ANSWERS, name), self.path)
                job = start([CLUSTER, name.split(".")[0], "--checkpoint", self.path,
                             "--checkpoint-every", "0.05"])
                line = job.stderr.readline().decode()
                wait_for_position(self.path, after=text)
                job.send_signal(signal.SIGTERM)
                _, err = job.communicate(timeout=10)
                self.assertEqual(line,
                                 f"queens-cluster: resuming {self.path} at {standing(text)}\n")
                self.assertEqual(err.decode(), self.stopped_line(signal.SIGTERM))
                with open(self.path, "rb") as file:
                    now = fields(file.read())
                self.assertGreaterEqual(int(now["visits"]), int(fields(text)["visits"]))
                self.assertEqual(now["n"], fields(text)["n"])
                self.assertIn("seconds", now)

    def test_a_killed_jobs_leftovers_are_removed_by_the_next(self):
        job = start([CLUSTER, LONG_N, "--checkpoint", self.path, "--checkpoint-every", "0.05"])
        wait_for_position(self.path)
        job.kill()
        job.communicate(timeout=10)
        self.assertIn(".q.ckpt.lock", os.listdir(self.folder))
        for left in [".q.ckpt.writing", ".q.ckpt.stopping"]:
            with open(os.path.join(self.folder, left), "wb") as file:
                file.write(b"left\n")
        self.resume_to_the_end()

    def test_a_folder_moved_under_the_job_is_said_and_written_on(self):
        run_folder = os.path.join(self.folder, "run")
        os.mkdir(run_folder)
        path = os.path.join(run_folder, "q.ckpt")
        job = start([CLUSTER, LONG_N, "--checkpoint", path, "--checkpoint-every", "0.05"])
        wait_for_position(path)
        moved = os.path.join(self.folder, "moved")
        os.rename(run_folder, moved)
        out, err = job.communicate(timeout=120)
        self.assertEqual(out, report_of_queens(LONG_N))
        self.assertEqual(job.returncode, 0)
        self.assertEqual(err.decode(), f"queens-cluster: checkpoint {path} no longer names the "
                                       f"file this job writes: its folder was moved while the job "
                                       f"ran; the job writes on in it, now {moved}/q.ckpt\n")
        self.assertEqual(os.listdir(self.folder), ["moved"])
        self.assertEqual(os.listdir(moved), ["q.ckpt"])
        with open(os.path.join(moved, "q.ckpt"), "rb") as file:
            self.assertIn(b"\nsolution ", file.read())

    def test_a_folder_removed_under_the_job_ends_it(self):
        run_folder = os.path.join(self.folder, "run")
        os.mkdir(run_folder)
        path = os.path.join(run_folder, "q.ckpt")
        job = start([CLUSTER, LONG_N, "--checkpoint", path, "--checkpoint-every", "0.05"])
        wait_for_position(path)
        shutil.rmtree(run_folder)
        out, err = job.communicate(timeout=30)
        self.assertEqual(out, b"")
        self.assertEqual(job.returncode, 2)
        self.assertRegex(err.decode(),
                         f"^queens-cluster: could not write checkpoint {re.escape(path)}: "
                         r"No such file or directory; its folder was removed, and the "
                         r"0:0\d of counting since its last write are lost\n$")
        self.assertEqual(os.listdir(self.folder), [])

    def test_a_stop_that_cannot_write_says_so(self):
        run_folder = os.path.join(self.folder, "run")
        os.mkdir(run_folder)
        path = os.path.join(run_folder, "q.ckpt")
        job = start([CLUSTER, LONG_N, "--checkpoint", path, "--checkpoint-every", "0.05"])
        wait_for_position(path)
        shutil.rmtree(run_folder)
        job.send_signal(signal.SIGTERM)
        out, err = job.communicate(timeout=30)
        self.assertEqual(out, b"")
        self.assertEqual(job.returncode, 2)
        self.assertEqual(err.decode(), f"queens-cluster: stopped by SIGTERM; {path} could not be "
                                       f"written: No such file or directory\n")

    def assert_ended_as(self, job, endings):
        """One of the launcher's endings: its status, and its notice on standard output or
        none. Returns what it wrote on standard error."""
        out, err = job.communicate(timeout=30)  # within seconds, never a hang
        self.assertIn({"status": job.returncode, "notice": MPICH_NOTICE in out}, endings,
                      err.decode(errors="replace"))
        if MPICH_NOTICE not in out:
            self.assertEqual(MPIEXEC_OWN_LINE.sub(b"", out), b"")
        return err

    def test_one_rank_killed_ends_the_job_and_the_checkpoint_resumes(self):
        launcher = MPIRUN + ["-n", "2"]
        job = start(launcher + [CLUSTER, LONG_N, "--checkpoint", self.path,
                                "--checkpoint-every", "0.05"])
        wait_for_position(self.path)
        os.kill(rank_process(job.pid, 1), signal.SIGKILL)
        self.assert_ended_as(job, ONE_RANK_KILLED)
        self.resume_to_the_end(launcher)

    def test_stopped_under_the_launcher_and_resumed_with_other_ranks(self):
        for stop in [signal.SIGTERM, signal.SIGINT]:
            with self.subTest(stop=stop):
                job = start(MPIRUN + ["-n", "3", CLUSTER, LONG_N, "--checkpoint", self.path,
                                      "--checkpoint-every", "0.05"])
                wait_for_position(self.path)
                job.send_signal(stop)
                err = self.assert_ended_as(job, per_mpi(STOP_TO_THE_LAUNCHER)[stop])
                # A single signal leaves nothing beside the checkpoint, and the ranks' stop says
                # so (Open MPI's mpirun passes either signal on as SIGTERM).
                self.assertEqual(os.listdir(self.folder), ["q.ckpt"])
                if job.returncode != 0:
                    self.assertIn(self.stopped_line(STOP_SEEN_BY_THE_RANKS.get(stop, stop)),
                                  err.decode())
                self.resume_to_the_end(MPIRUN + ["-n", "2"])
                os.remove(self.path)

    def test_a_rank_stopped_alone_stops_the_job(self):
        # A signal to one rank but rank 0 (a machine shutting down, say): rank 0 writes the
        # checkpoint and the whole job stops.
        job = start(MPIRUN + ["-n", "2", CLUSTER, LONG_N, "--checkpoint", self.path,
                              "--checkpoint-every", "0.05"])
        wait_for_position(self.path)
        os.kill(rank_process(job.pid, 1), signal.SIGTERM)
        _, err = job.communicate(timeout=30)
        self.assertNotEqual(job.returncode, 0)
        self.assertIn(self.stopped_line(signal.SIGTERM), err.decode())
        self.assertEqual(os.listdir(self.folder), ["q.ckpt"])
        self.resume_to_the_end(MPIRUN + ["-n", "2"])


class Threads(unittest.TestCase):
    """The ranks of one machine share its processors: here, the processors the test runs on."""

    def progress(self, launcher, options=()):
        """The last progress line of a run to its end, which must give the report of queens."""
        result = run(launcher + [CLUSTER, SHORT_N, "--progress-every", "0.05", *options])
        self.assertEqual(result.stdout, report_of_queens(SHORT_N))
        self.assertEqual(result.returncode, 0)
        lines = result.stderr.decode().splitlines()
        self.assertTrue(lines, "no progress line")
        return lines

    def test_ranks_together_count_with_as_many_threads_as_processors(self):
        processors = len(os.sched_getaffinity(0))
        for ranks in [1, 2, 4]:
            with self.subTest(ranks=ranks):
                lines = self.progress(MPIRUN + ["-n", str(ranks)])
                # One thread at least for each rank, more ranks than processors as they may be.
                threads = max(processors, ranks)
                self.assertIn(f" {ranks} rank{'s' if ranks > 1 else ''}, {threads} thread"
                              f"{'s' if threads > 1 else ''}", lines[-1])
                self.assertFalse([line for line in lines if "bound" in line])

    def test_threads_chosen_by_the_user(self):
        lines = self.progress(MPIRUN + ["-n", "2"], ["--threads", "3"])
        self.assertIn(" 2 ranks, 6 threads", lines[-1])

    def test_ranks_bound_to_fewer_processors_are_said_once(self):
        if len(GIVEN) < 3:
            self.skipTest("two ranks bound to a processor each use every processor here")
        # Open MPI binds two ranks to a processor each by default; MPICH only when told to. The
        # launcher may use every processor the tests were given.
        launcher = ["taskset", "--cpu-list", ",".join(map(str, GIVEN))] + per_mpi(
            {"openmpi": ["mpirun.openmpi", "-n", "2"],
             "mpich": ["mpiexec.mpich", "-bind-to", "core", "-n", "2"]})
        lines = self.progress(launcher)
        bound = [line for line in lines if "bound" in line]
        self.assertEqual(len(bound), 1, lines)
        self.assertRegex(bound[0], r"^queens-cluster: the ranks on \S+ are bound to 2 of the "
                                   r"\d+ processors the job may use there; --bind-to none lets "
                                   r"them count with all \d+$")
        self.assertIn(" 2 ranks, 2 threads", lines[-1])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
