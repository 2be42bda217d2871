#!/usr/bin/env python3
"""queens-cluster where long jobs live, on one machine: storage whose every sync stalls for
longer than the silence limit, ranks frozen (SIGSTOP) for less and for more than the limit, a
rank frozen as the job ends, and a checkpoint on storage the job may only read. A healthy job
must finish with the report of queens; a lost one must end by itself, leaving a checkpoint that
resumes to the same report.
Usage: storage_and_silence.py QUEENS_CLUSTER QUEENS SLOW_SYNC_FS [unittest arguments]"""
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

from cluster_support import (MPIRUN, RANK_VARIABLE, alive, rank_process, read_checkpoint, run,
                             start, wait_for_end, wait_for_position)
from queens_report import report_of_queens

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from lasting_search import lasting_search

CLUSTER, QUEENS, SLOW_SYNC_FS = sys.argv[1:4]
# Some ten seconds of counting: a rank frozen once the first parts are added up still holds parts
# of its own, without which the job cannot finish. (Three ranks counting for a second or two can
# finish within a second of their first checkpoint, so a rank frozen then may find the job
# already done.)
SEARCH = lasting_search(QUEENS, 10)
SEARCH.confine()
N = SEARCH.n
# How long a rank takes to leave once MPI's ending hangs, with room for a loaded machine.
LEAVE_WITHIN = 10 + 5


def report(n=N):
    return report_of_queens(QUEENS, n)


class Folder(unittest.TestCase):
    def setUp(self):
        self.fresh_folder()

    def fresh_folder(self):
        """A folder of the case's own, so that a case that failed leaves nothing to the next."""
        self.folder = tempfile.mkdtemp()
        self.path = os.path.join(self.folder, "q.ckpt")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.folder], check=True)

    def assert_finished_alone(self):
        self.assertIn(b"\nsolution ", read_checkpoint(self.path))
        self.assertEqual(os.listdir(self.folder), ["q.ckpt"])

    def resume_to_the_end(self):
        result = run(MPIRUN + ["-n", "2", CLUSTER, N, "--checkpoint", self.path])
        self.assertEqual(result.stdout, report())
        self.assertEqual(result.returncode, 0)
        self.assert_finished_alone()


def unmount_fuse(mount, fs):
    """Unmounts the slow file system and waits for its process to end. The unmount is refused
    (busy) while a rank that outlives the launcher by a moment still holds a file there, or a
    sync of 3 s is under way: it is tried again until then, and lazily at last."""
    deadline = time.time() + 30
    while subprocess.run(["fusermount3", "-u", mount], stderr=subprocess.DEVNULL,
                         check=False).returncode != 0:
        if time.time() > deadline:
            subprocess.run(["fusermount3", "-u", "-z", mount], check=False)
            break
        time.sleep(0.5)
    fs.wait(timeout=30)


@unittest.skipUnless(os.geteuid() == 0, "mounting needs root")
class SlowStorage(Folder):
    def test_syncs_slower_than_the_silence_limit_never_end_a_healthy_job(self):
        mount = os.path.join(self.folder, "mount")
        backing = os.path.join(self.folder, "backing")
        os.mkdir(mount)
        os.mkdir(backing)
        # Each checkpoint syncs its file and its folder: 6 s a write, against a limit of 2 s.
        fs = subprocess.Popen([SLOW_SYNC_FS, backing, mount, "3"], stderr=subprocess.DEVNULL)
        try:
            deadline = time.time() + 10
            while not os.path.ismount(mount):
                self.assertLess(time.time(), deadline, "the slow file system did not mount")
                time.sleep(0.02)
            # The checkpoints as the search starts and as it ends take their 6 s each.
            result = run(MPIRUN + ["-n", "2", CLUSTER, "31", "--checkpoint",
                                   os.path.join(mount, "q.ckpt"), "--checkpoint-every", "0.1",
                                   "--silence-limit", "2"])
            self.assertEqual(result.stderr, b"")
            self.assertEqual(result.stdout, report("31"))
            self.assertEqual(result.returncode, 0)
            self.assertIn(b"\nsolution ", read_checkpoint(os.path.join(backing, "q.ckpt")))
            self.assertEqual(os.listdir(backing), ["q.ckpt"])
        finally:
            unmount_fuse(mount, fs)

    def test_a_finished_checkpoint_on_read_only_storage_gives_its_answer(self):
        self.assertEqual(run([CLUSTER, "12", "--checkpoint", self.path]).returncode, 0)
        unfinished = b"queens-cluster checkpoint 1\nn 8\nvisits 0\nposition\n"
        with open(os.path.join(self.folder, "eight"), "wb") as file:
            file.write(unfinished + b"crc32 %08x\n" % zlib.crc32(unfinished))
        shown = tempfile.mkdtemp()
        subprocess.run(["mount", "--bind", "-o", "ro", self.folder, shown], check=True)
        try:
            finished = run([CLUSTER, "12", "--checkpoint", os.path.join(shown, "q.ckpt")])
            self.assertEqual(finished.stdout, report("12"))
            self.assertEqual(finished.returncode, 0)
            # One still to count needs its lock, which storage that takes no file can't hold.
            eight = os.path.join(shown, "eight")
            refused = run([CLUSTER, "8", "--checkpoint", eight])
            self.assertEqual(refused.stderr.decode(), f"queens-cluster: can't lock checkpoint "
                                                      f"{eight}: Read-only file system\n")
            self.assertEqual(refused.returncode, 2)
        finally:
            subprocess.run(["umount", shown], check=True)
            os.rmdir(shown)


@unittest.skipUnless(os.geteuid() == 0, "mounting needs root")
class FullStorage(Folder):
    """A checkpoint on a small file system of its own (tmpfs) that fills up."""

    def setUp(self):
        super().setUp()
        self.mount = os.path.join(self.folder, "small")
        os.mkdir(self.mount)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", self.mount], check=True)
        self.addCleanup(subprocess.run, ["umount", "-l", self.mount], check=True)
        self.path = os.path.join(self.mount, "q.ckpt")
        self.filler = os.path.join(self.mount, "filler")

    def fill(self):
        """Takes every byte left: room for an empty file, none for a checkpoint."""
        descriptor = os.open(self.filler, os.O_WRONLY | os.O_CREAT | os.O_APPEND)
        try:
            while os.write(descriptor, b"\0" * 4096) > 0:
                pass
        except OSError:
            pass
        finally:
            os.close(descriptor)

    def part_way(self):
        """A checkpoint part-way through the search, and its text."""
        job = start([CLUSTER, N, "--checkpoint", self.path, "--checkpoint-every", "0.05"])
        wait_for_position(self.path)
        job.send_signal(signal.SIGTERM)
        job.communicate(timeout=30)
        return read_checkpoint(self.path)

    def test_a_resumed_job_proves_at_its_start_that_the_checkpoint_fits(self):
        text = self.part_way()
        self.fill()
        result = run([CLUSTER, N, "--checkpoint", self.path])
        self.assertEqual(result.stderr.decode(), f"queens-cluster: could not write checkpoint "
                                                 f"{self.path}: No space left on device\n")
        self.assertEqual(result.returncode, 2)
        self.assertEqual(read_checkpoint(self.path), text)
        self.assertEqual(sorted(os.listdir(self.mount)), ["filler", "q.ckpt"])

    def test_a_disk_that_fills_during_the_run_is_said_once_and_the_job_counts_on(self):
        errors = os.path.join(self.folder, "errors")
        with open(errors, "wb") as err:
            job = subprocess.Popen([CLUSTER, N, "--checkpoint", self.path, "--checkpoint-every",
                                    "0.05"], stdout=subprocess.PIPE, stderr=err)
            wait_for_position(self.path)
            self.fill()
            time.sleep(1)  # some twenty writes, each failing
            kept = read_checkpoint(self.path)
            self.assertIn(b"\nposition ", kept)
            os.remove(self.filler)
            out, _ = job.communicate(timeout=300)
        self.assertEqual(out, report())
        self.assertEqual(job.returncode, 0)
        with open(errors, "rb") as file:
            self.assertEqual(file.read().decode(),
                             f"queens-cluster: could not write checkpoint {self.path}: No space "
                             f"left on device; the checkpoint written before stays, and the job "
                             f"counts on and tries again every 0.05 s\n")
        self.assertIn(b"\nsolution ", read_checkpoint(self.path))
        self.assertEqual(os.listdir(self.mount), ["q.ckpt"])

    def test_a_stop_that_cannot_write_says_so_and_keeps_the_last_checkpoint(self):
        job = start([CLUSTER, N, "--checkpoint", self.path, "--checkpoint-every", "1000"])
        while read_checkpoint(self.path) == b"":  # written as the search starts
            time.sleep(0.01)
        time.sleep(1)  # counted since, and not written
        kept = read_checkpoint(self.path)
        self.fill()
        job.send_signal(signal.SIGTERM)
        out, err = job.communicate(timeout=30)
        self.assertEqual(out, b"")
        self.assertEqual(err.decode(), f"queens-cluster: stopped by SIGTERM; {self.path} could not "
                                       f"be written: No space left on device\n")
        self.assertEqual(job.returncode, 2)
        self.assertEqual(read_checkpoint(self.path), kept)
        self.assertEqual(sorted(os.listdir(self.mount)), ["filler", "q.ckpt"])


class Silence(Folder):
    """Ranks frozen part-way through a job with a silence limit of LIMIT seconds."""
    LIMIT = 3

    def start_job(self, ranks=3, errors=None):
        """With `errors`, a folder, each rank writes its standard error to a file of its own
        there: a launcher that ends a job at once may drop what the ranks wrote just before."""
        program = [CLUSTER, N, "--checkpoint", self.path, "--checkpoint-every", "0.1",
                   "--silence-limit", str(self.LIMIT)]
        if errors:
            program = ["sh", "-c", f'exec "$0" "$@" 2>"{errors}/rank.${RANK_VARIABLE}"'] + program
        job = start(MPIRUN + ["-n", str(ranks)] + program)
        self.addCleanup(end_job, job)
        wait_for_position(self.path)
        return job

    def test_a_rank_frozen_for_half_the_limit_is_waited_for(self):
        for rank in [0, 1]:
            with self.subTest(rank=rank):
                self.fresh_folder()
                job = self.start_job()
                pid = rank_process(job.pid, rank)
                os.kill(pid, signal.SIGSTOP)
                time.sleep(self.LIMIT / 2)
                os.kill(pid, signal.SIGCONT)
                out, err = job.communicate(timeout=300)
                self.assertEqual(err, b"")
                self.assertEqual(out, report())
                self.assertEqual(job.returncode, 0)
                self.assert_finished_alone()

    def test_a_rank_frozen_past_the_limit_ends_the_job_which_resumes(self):
        # Rank 0 says which rank it lost; the others give rank 0 half as long again, so that
        # rank 0 decides first when it is merely slow. Open MPI, ending the job, may drop the
        # line on its way, so the ranks' own standard error is read.
        for rank, line in [(1, b"queens-cluster: rank 1 has not been heard from for 3 s; "
                               b"ending the job\n"),
                           (0, b"queens-cluster: rank 0 has not been heard from for 4.5 s; "
                               b"ending the job\n")]:
            with self.subTest(rank=rank):
                self.fresh_folder()
                errors = tempfile.mkdtemp()
                self.addCleanup(subprocess.run, ["rm", "-rf", errors], check=True)
                job = self.start_job(errors=errors)
                pid = rank_process(job.pid, rank)
                os.kill(pid, signal.SIGSTOP)
                frozen = time.time()
                try:
                    # The others leave by themselves; the launcher ends the frozen one.
                    job.communicate(timeout=1.5 * self.LIMIT + LEAVE_WITHIN + 30)
                    self.assertLess(time.time() - frozen, 1.5 * self.LIMIT + LEAVE_WITHIN + 10)
                finally:
                    if alive(pid):
                        os.kill(pid, signal.SIGCONT)
                self.assertNotEqual(job.returncode, 0)
                self.assertTrue(wait_for_end(pid, LEAVE_WITHIN))
                self.assertIn(line, b"".join(read_checkpoint(os.path.join(errors, name))
                                             for name in sorted(os.listdir(errors))))
                self.resume_to_the_end()

    def test_a_rank_frozen_as_the_job_ends_does_not_hold_rank_0(self):
        job = self.start_job(ranks=2)
        zero, one = rank_process(job.pid, 0), rank_process(job.pid, 1)
        # The report's first line: rank 0 has told every rank to stop, and is leaving.
        job.stdout.readline()
        os.kill(one, signal.SIGSTOP)
        try:
            self.assertTrue(wait_for_end(zero, LEAVE_WITHIN), "rank 0 waited for the frozen rank")
        finally:
            os.kill(one, signal.SIGCONT)
        job.communicate(timeout=LEAVE_WITHIN + 30)
        self.assert_finished_alone()


def end_job(job):
    """Ends what a failed case left running."""
    if job.poll() is None:
        job.kill()
    job.communicate()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=2)
