#!/usr/bin/env python3
"""The one-core table of docs/performance.md: every kernel on one thread and the plain bitmask
search, all pinned to one core, interleaved repetitions of each, medians against the plain
bitmask search, and cycles per row visit.

    python3 bench/one_core.py build-bench/bench/queens_bench [N] [REPETITIONS]

Times are the CPU time of the one thread, which on a shared machine counts only the time the
core gave it; cycles are that time at the processor's nominal clock (its time-stamp counter's
ticks per second of wall time)."""
import json
import statistics
import subprocess
import sys

ROWS = [("PlainBitmask", "plain bitmask search"),
        ("EngineOneThread", "fastest kernel here"),
        ("EngineOneThreadAvx2", "QUEENS_MAX_ISA=avx2"),
        ("EngineOneThreadNoVector", "QUEENS_MAX_ISA=none")]


def main(binary, n="34", repetitions="5"):
    names = "|".join(name for name, _ in ROWS)
    output = subprocess.run(
        ["taskset", "-c", "1", binary, f"--benchmark_filter=^({names})/{n}/",
         f"--benchmark_repetitions={repetitions}", "--benchmark_enable_random_interleaving=true",
         "--benchmark_format=json"], check=True, capture_output=True, text=True).stdout
    runs = [run for run in json.loads(output)["benchmarks"] if run["run_type"] == "iteration"]
    times, cycles = {}, {}
    for run in runs:
        name = run["name"].split("/")[0]
        times.setdefault(name, []).append(run["cpu_time"])
        # Ticks per visit over wall time, scaled to the CPU time: cycles the thread itself used.
        cycles.setdefault(name, []).append(
            run["cycles_per_visit"] * run["cpu_time"] / run["real_time"])
    base = statistics.median(times["PlainBitmask"])
    print("| engine | kernel | CPU times (ms), fastest to slowest | median against PlainBitmask "
          "| cycles per row visit |")
    print("|---|---|---|---|---|")
    for name, kernel in ROWS:
        if name not in times:
            continue
        spread = ", ".join(f"{time:.0f}" for time in sorted(times[name]))
        ratio = base / statistics.median(times[name])
        print(f"| {name} | {kernel} | {spread} | {ratio:.2f}x | "
              f"{statistics.median(cycles[name]):.2f} |")


if __name__ == "__main__":
    main(*sys.argv[1:])
