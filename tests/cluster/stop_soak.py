#!/usr/bin/env python3
"""queens-cluster stopped again and again under its MPI's launcher (cluster_support.py), with the
default options, as a scheduler or a user stops it:

- two signals to the launcher GAP seconds apart (a second Ctrl-C, or a scheduler that signals
  twice; Open MPI's mpirun kills the ranks at once on the second): the checkpoint must lose no
  more than 30 s of counting, nothing may stay beside it once the next job has run, and that
  job must resume to the report of queens;
- single signals, each job resuming the last one's checkpoint: nothing may stay beside the
  checkpoint after any of them.

It prints what it saw, a line per signal and gap and one for the single stops: the worst loss
(the time the job had counted when the first signal came, less the counting time its checkpoint
keeps; the launcher's own start counts as lost), how many jobs left something beside the
checkpoint for the next job to remove, and the launcher's statuses. It fails on any breach.
Usage: stop_soak.py QUEENS_CLUSTER QUEENS [--gaps S ...] [--signals TERM INT] [--times K]
                    [--singles K] [--ranks R] [--seed S]"""
import argparse
import collections
import os
import random
import shutil
import signal
import sys
import tempfile
import time

from cluster_support import MPI, MPIRUN, rank_process, read_checkpoint, run, start, wait_for_end
from queens_report import report_of_queens

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from lasting_search import lasting_search

MOST_LOST = 30  # seconds of counting a stop may lose, with the default options
NAME = "q.ckpt"


def arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("cluster")
    parser.add_argument("queens")
    parser.add_argument("--gaps", type=float, nargs="*", default=[0.01, 0.1, 0.3, 0.6, 1])
    parser.add_argument("--signals", nargs="*", default=["TERM", "INT"])
    parser.add_argument("--times", type=int, default=5, help="runs of each signal and gap")
    parser.add_argument("--singles", type=int, default=40, help="single stops, one after another")
    parser.add_argument("--ranks", type=int, default=2)
    parser.add_argument("--seed", type=int, default=1)
    return parser.parse_args()


class Soak:
    def __init__(self, options):
        self.options = options
        self.random = random.Random(options.seed)
        # Some eight seconds of counting: time to stop it part-way, and little to wait for.
        search = lasting_search(options.queens, 8)
        search.confine()
        self.n = search.n
        self.report = report_of_queens(options.queens, self.n)
        self.failures = []
        self.outlived = 0.0  # the longest a job's ranks outlived its launcher, in seconds
        self.folder = tempfile.mkdtemp()
        self.path = os.path.join(self.folder, NAME)

    def job(self):
        return MPIRUN + ["-n", str(self.options.ranks), self.options.cluster, self.n,
                         "--checkpoint", self.path]

    def left_beside(self):
        return sorted(set(os.listdir(self.folder)) - {NAME})

    def fail(self, what):
        print(f"FAIL: {what}", flush=True)
        self.failures.append(what)

    def resume_to_the_end(self, case):
        result = run(self.job(), timeout=600)
        if result.stdout != self.report or result.returncode != 0:
            self.fail(f"{case}: the next job ended with status {result.returncode} and "
                      f"{'the' if result.stdout == self.report else 'not the'} report: "
                      f"{result.stderr.decode(errors='replace')[-300:]}")
        if self.left_beside():
            self.fail(f"{case}: still beside the checkpoint after the next job: "
                      f"{self.left_beside()}")

    def stop(self, signals, gap):
        """Starts a job from the checkpoint there is, stops it part-way with the signals gap
        seconds apart, and returns its ending: status, the seconds it lost, what it left beside
        the checkpoint, and whether it finished first."""
        before = read_checkpoint(self.path)
        counted_before = counted_seconds(before)
        began = time.monotonic()
        job = start(self.job())
        ranks = [rank_process(job.pid, rank, timeout=30) for rank in range(self.options.ranks)]
        time.sleep(self.random.uniform(1, 4))
        signalled = time.monotonic()
        for index, number in enumerate(signals):
            if index > 0:
                time.sleep(gap)
            if job.poll() is None:
                job.send_signal(number)
        job.communicate(timeout=120)
        # Open MPI's mpirun, killing its ranks on a second signal, ends before they do: the next
        # job would find the checkpoint still locked for a moment.
        ended = time.monotonic()
        for pid in ranks:
            if not wait_for_end(pid, 30):
                self.fail(f"rank process {pid} outlived its launcher by 30 s")
        self.outlived = max(self.outlived, time.monotonic() - ended)
        text = read_checkpoint(self.path)
        finished = b"\nsolution " in text
        lost = None if finished else counted_before + signalled - began - counted_seconds(text)
        return job.returncode, lost, self.left_beside(), finished

    def twice(self):
        seen = collections.defaultdict(list)
        for name in self.options.signals:
            number = getattr(signal, "SIG" + name)
            for gap in self.options.gaps:
                for time_ in range(self.options.times):
                    case = f"SIG{name} twice, {gap} s apart, run {time_ + 1}"
                    if os.path.exists(self.path):
                        os.remove(self.path)
                    status, lost, left, finished = self.stop([number, number], gap)
                    seen[name, gap].append((status, lost, left, finished))
                    if lost is not None and lost > MOST_LOST:
                        self.fail(f"{case}: {lost:.1f} s of counting lost")
                    self.resume_to_the_end(case)
        return seen

    def singles(self):
        endings = []
        for index in range(self.options.singles):
            name = "TERM" if index % 2 == 0 else "INT"
            case = f"single SIG{name}, stop {index + 1}"
            status, lost, left, finished = self.stop([getattr(signal, "SIG" + name)], 0)
            endings.append((status, lost, left, finished))
            if left:
                self.fail(f"{case}: left beside the checkpoint: {left}")
                for leftover in left:
                    os.remove(os.path.join(self.folder, leftover))
            if finished:
                os.remove(self.path)  # the search ended first: the next one starts afresh
        if os.path.exists(self.path):
            self.resume_to_the_end("the single stops")
        return endings

    def close(self):
        shutil.rmtree(self.folder, ignore_errors=True)


def counted_seconds(text):
    for line in text.split(b"\n"):
        if line.startswith(b"seconds "):
            return float(line.split()[1])
    return 0.0


def summary(label, endings):
    stopped = [ending for ending in endings if not ending[3]]
    losses = [ending[1] for ending in stopped]
    statuses = collections.Counter(ending[0] for ending in endings)
    worst = f"{max(losses):.2f} s" if losses else "-"
    left = sum(1 for ending in stopped if ending[2])
    shown = ", ".join(f"{status} ({count})" for status, count in sorted(statuses.items()))
    return (f"| {label} | {len(endings)} | {len(endings) - len(stopped)} | {worst} | {left} | "
            f"{shown} |")


def main():
    options = arguments()
    soak = Soak(options)
    try:
        print(f"{MPI}, {options.ranks} ranks, N = {soak.n}", flush=True)
        print("| stops | jobs | finished first | worst loss | left something beside | "
              "launcher's statuses |")
        print("|---|---|---|---|---|---|")
        for (name, gap), endings in sorted(soak.twice().items()):
            print(summary(f"SIG{name} twice, {gap} s apart", endings), flush=True)
        if options.singles:
            print(summary("a single SIGTERM or SIGINT", soak.singles()), flush=True)
        print(f"The ranks outlived their launcher by {soak.outlived:.2f} s at most.", flush=True)
    finally:
        soak.close()
    if soak.failures:
        sys.exit(f"{len(soak.failures)} failures")


if __name__ == "__main__":
    main()
