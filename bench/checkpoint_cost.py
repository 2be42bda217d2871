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
import select
import statistics
import struct
import subprocess
import tempfile
import threading
import time

IN_MOVED_TO = 0x00000080
DEFAULT_PERIOD = 20.0
ENV = dict(os.environ, OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1")


class Renames:
    """Counts the renames onto one name in a folder, as inotify reports them, read as they come
    (inotify folds an event into one still unread that is the same)."""

    def __init__(self, folder, name):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.descriptor = self.libc.inotify_init1(os.O_NONBLOCK)
        if self.descriptor < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        if self.libc.inotify_add_watch(self.descriptor, folder.encode(), IN_MOVED_TO) < 0:
            raise OSError(ctypes.get_errno(), "inotify_add_watch")
        self.name = name.encode()
        self.found = 0
        self.done = threading.Event()
        self.reader = threading.Thread(target=self.read)
        self.reader.start()

    def read(self):
        while True:
            ready, _, _ = select.select([self.descriptor], [], [], 0.05)
            if not ready:
                if self.done.is_set():
                    return
                continue
            events = os.read(self.descriptor, 65536)
            at = 0
            while at < len(events):
                _, _, _, length = struct.unpack_from("iIII", events, at)
                name = events[at + 16:at + 16 + length].rstrip(b"\0")
                self.found += name == self.name
                at += 16 + length

    def count(self):
        """The renames seen, once the writes are over."""
        self.done.set()
        self.reader.join()
        return self.found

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
    job = subprocess.Popen(command, stdout=subprocess.DEVNULL, env=ENV)
    writer_ns = 0
    while job.poll() is None:
        writer_ns = max(writer_ns, writer_thread_ns(job.pid))
        time.sleep(0.05)
    took = time.monotonic() - began
    if job.returncode != 0:
        raise SystemExit(f"queens-cluster ended with status {job.returncode}")
    writes = renames.count()
    renames.close()
    return took, writes, writer_ns


def writer_thread_ns(launcher):
    """The processor time so far of rank 0's checkpoint writer, its thread named ckpt-writer, in
    nanoseconds (0 when not found)."""
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/environ", "rb") as file:
                if b"OMPI_COMM_WORLD_RANK=0\0" not in file.read() + b"\0":
                    continue
            for task in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{task}/comm", encoding="utf-8") as file:
                    if file.read().strip() != "ckpt-writer":
                        continue
                with open(f"/proc/{pid}/task/{task}/schedstat", encoding="utf-8") as file:
                    return int(file.read().split()[0])
        except OSError:
            continue
    return 0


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
        times = sorted(took for took, _, _ in results)
        writes = statistics.median(count for _, count, _ in results)
        medians[every] = (statistics.median(times), writes)
        label = f"{DEFAULT_PERIOD:g} s (the default)" if every is None else f"{every:g} s"
        shown = ", ".join(f"{took:.2f}" for took in times)
        print(f"| {label} | {shown} | {medians[every][0]:.2f} | {writes:g} |")
    extra_time = medians[options.every][0] - medians[None][0]
    extra_writes = medians[options.every][1] - medians[None][1]
    per_write = extra_time / extra_writes
    # The writer's own processor time, taken from the counting threads: the writes of the runs
    # that made many, over their number.
    cpu = sum(ns for _, _, ns in runs[options.every]) / sum(n for _, n, _ in runs[options.every])
    print(f"A write took rank 0's writer thread {cpu / 1e3:.0f} us of processor time; the job's "
          f"time grew by {per_write * 1e3:.2f} ms a write (the difference of the medians), "
          f"{per_write / DEFAULT_PERIOD:.1e} of it at the default period.")


if __name__ == "__main__":
    main()
