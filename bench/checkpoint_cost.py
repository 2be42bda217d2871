#!/usr/bin/env python3
"""What a checkpoint write costs a job of many ranks oversubscribed on this machine.

The same search of queens-cluster, RANKS ranks (64 by default) under Open MPI's mpirun on the
processors given (--cpus, 0-3 by default), with its checkpoint written at the default period
(20 s: at its start and end only, in a search of seconds) and every EVERY seconds (0.05 by
default), in interleaved repetitions. The writes are counted as they land (the renames over the
checkpoint, seen by inotify). Prints the medians, and the time a write cost the job: the
difference of the medians over the difference of the writes; and what that is at the default
period. Start it on an otherwise idle machine.
Usage: bench/checkpoint_cost.py BUILD [--n N] [--ranks R] [--repetitions K] [--cpus LIST]
                                      [--every SECONDS]"""
import argparse
import ctypes
import os
import statistics
import struct
import subprocess
import tempfile
import time

IN_MOVED_TO = 0x00000080
DEFAULT_PERIOD = 20.0
ENV = dict(os.environ, OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1")


class Renames:
    """Counts the renames onto one name in a folder, as inotify reports them."""

    def __init__(self, folder, name):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.descriptor = self.libc.inotify_init1(os.O_NONBLOCK)
        if self.descriptor < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        if self.libc.inotify_add_watch(self.descriptor, folder.encode(), IN_MOVED_TO) < 0:
            raise OSError(ctypes.get_errno(), "inotify_add_watch")
        self.name = name.encode()

    def count(self):
        """The renames since the last call."""
        found = 0
        while True:
            try:
                events = os.read(self.descriptor, 65536)
            except BlockingIOError:
                return found
            at = 0
            while at < len(events):
                _, _, _, length = struct.unpack_from("iIII", events, at)
                name = events[at + 16:at + 16 + length].rstrip(b"\0")
                found += name == self.name
                at += 16 + length

    def close(self):
        os.close(self.descriptor)


def one_run(options, folder, every):
    path = os.path.join(folder, "q.checkpoint")
    if os.path.exists(path):
        os.remove(path)
    renames = Renames(folder, "q.checkpoint")
    command = ["taskset", "--cpu-list", options.cpus, "mpirun.openmpi", "--oversubscribe",
               "--bind-to", "none", "-n", str(options.ranks),
               os.path.join(options.build, "queens-cluster"), options.n, "--checkpoint", path]
    if every is not None:
        command += ["--checkpoint-every", str(every)]
    began = time.monotonic()
    subprocess.run(command, stdout=subprocess.DEVNULL, check=True, env=ENV)
    took = time.monotonic() - began
    writes = renames.count()
    renames.close()
    return took, writes


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build")
    parser.add_argument("--n", default="36")
    parser.add_argument("--ranks", type=int, default=64)
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--cpus", default="0-3")
    parser.add_argument("--every", type=float, default=0.05)
    options = parser.parse_args()
    runs = {None: [], options.every: []}
    with tempfile.TemporaryDirectory() as folder:
        for repetition in range(options.repetitions):
            order = [None, options.every] if repetition % 2 == 0 else [options.every, None]
            for every in order:
                runs[every].append(one_run(options, folder, every))
    print(f"N = {options.n}, {options.ranks} ranks on processors {options.cpus}, "
          f"{options.repetitions} repetitions")
    print("| checkpoint every | times (s) | median (s) | writes (median) |")
    print("|---|---|---|---|")
    medians = {}
    for every, results in runs.items():
        times = sorted(took for took, _ in results)
        writes = statistics.median(count for _, count in results)
        medians[every] = (statistics.median(times), writes)
        label = f"{DEFAULT_PERIOD:g} s (the default)" if every is None else f"{every:g} s"
        shown = ", ".join(f"{took:.2f}" for took in times)
        print(f"| {label} | {shown} | {medians[every][0]:.2f} | {writes:g} |")
    extra_time = medians[options.every][0] - medians[None][0]
    extra_writes = medians[options.every][1] - medians[None][1]
    per_write = extra_time / extra_writes
    print(f"A write cost the job {per_write * 1e3:.2f} ms of its time, "
          f"{per_write / DEFAULT_PERIOD:.2e} of it at the default period.")


if __name__ == "__main__":
    main()
