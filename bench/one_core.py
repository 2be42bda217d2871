#!/usr/bin/env python3
"""The one-core table of docs/performance.md: every kernel on one thread and the plain bitmask
search, all pinned to one core, interleaved repetitions of each, medians against the plain
bitmask search, and ticks per row visit.

    python3 bench/one_core.py build-bench/bench/queens_bench [N] [REPETITIONS] [--cpu CPU]

N is 34 and REPETITIONS 5 unless given; CPU, the core every run is pinned to, is 1 unless given,
so that the script can run beside other work on other cores. Times are the CPU time of the one
thread, which on a shared machine counts only the time the core gave it; ticks are that time at
the processor's nominal clock (its time-stamp counter's ticks per second of wall time)."""
import argparse
import json
import os
import statistics
import subprocess
import sys

ROWS = [("PlainBitmask", "plain bitmask search"),
        ("EngineOneThread", "fastest kernel here"),
        ("EngineOneThreadAvx2", "QUEENS_MAX_ISA=avx2"),
        ("EngineOneThreadNoVector", "QUEENS_MAX_ISA=none"),
        ("EngineOneThreadAvx512ByTable", "AVX-512 counting by table, called directly")]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("binary")
    parser.add_argument("n", nargs="?", type=int, default=34)
    parser.add_argument("repetitions", nargs="?", type=int, default=5)
    parser.add_argument("--cpu", type=int, default=1, help="the core every run is pinned to")
    args = parser.parse_args()
    if args.repetitions < 1:
        sys.exit("one_core: REPETITIONS must be 1 or more")
    if args.cpu not in os.sched_getaffinity(0):
        sys.exit(f"one_core: this process may not run on CPU {args.cpu}")
    names = "|".join(name for name, _ in ROWS)
    output = subprocess.run(
        ["taskset", "-c", str(args.cpu), args.binary,
         f"--benchmark_filter=^({names})/{args.n}/",
         f"--benchmark_repetitions={args.repetitions}",
         "--benchmark_enable_random_interleaving=true", "--benchmark_format=json"],
        check=True, capture_output=True, text=True).stdout
    runs = [run for run in json.loads(output)["benchmarks"]
            if run["run_type"] == "iteration" and not run.get("error_occurred")]
    times, ticks = {}, {}
    for run in runs:
        name = run["name"].split("/")[0]
        times.setdefault(name, []).append(run["cpu_time"])
        # Ticks per visit over wall time, scaled to the CPU time: ticks the thread itself used.
        ticks.setdefault(name, []).append(
            run["cycles_per_visit"] * run["cpu_time"] / run["real_time"])
    base = statistics.median(times["PlainBitmask"])
    print(f"N = {args.n}, {args.repetitions} interleaved repetitions, pinned to CPU {args.cpu}\n")
    print("| engine | kernel | CPU times (ms), fastest to slowest | median against PlainBitmask "
          "| ticks per row visit |")
    print("|---|---|---|---|---|")
    for name, kernel in ROWS:
        if name not in times:
            continue
        spread = ", ".join(f"{time:.0f}" for time in sorted(times[name]))
        ratio = base / statistics.median(times[name])
        print(f"| {name} | {kernel} | {spread} | {ratio:.2f}x | "
              f"{statistics.median(ticks[name]):.2f} |")


if __name__ == "__main__":
    main()
