#!/usr/bin/env python3
"""Two builds of queens side by side: interleaved pairs of runs of the same search, medians, and
the ratio of the new build's median to the old one's.

    python3 bench/compare_builds.py OLD_BUILD NEW_BUILD [--n 36 41] [--pairs 7]
        [--modes one-core all-threads] [--max-isa avx2] [--cpu 1]

A build is a folder holding the queens executable (or the executable itself). Each pair runs
both builds once, the one that goes first alternating from pair to pair, so that a machine that
slows down or speeds up during the run weighs on both alike. Two modes:
- one-core: pinned to one core (--cpu, core 1 by default, so that the script can run beside
  other work on other cores), where the search runs one thread; the time is
  the CPU time the process used, which on a shared machine counts only what the core gave it;
- all-threads: on every core this process may use, pinned there; the time is wall time.
Both builds must print the same answer, or the script stops. A ratio below 1 is a faster new
build."""
import argparse
import os
import resource
import statistics
import subprocess
import sys
import time

ANSWERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts", "answers.py")


def program(build):
    path = os.path.join(build, "queens") if os.path.isdir(build) else build
    if not os.access(path, os.X_OK):
        sys.exit(f"compare_builds: no queens executable at {path}")
    return os.path.realpath(path)


def run_once(executable, n, cores, env):
    """Runs one search, and returns its output, its CPU time and its wall time, in seconds."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run(["taskset", "-c", cores, executable, str(n)], env=env,
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, check=False)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        sys.exit(f"compare_builds: {executable} {n} ended with status {done.returncode}:\n"
                 f"{done.stderr}")
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return done.stdout, cpu, wall


def all_cores():
    return ",".join(str(core) for core in sorted(os.sched_getaffinity(0)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--n", type=int, nargs="+", default=[36, 41])
    parser.add_argument("--pairs", type=int, default=7)
    parser.add_argument("--modes", nargs="+", choices=["one-core", "all-threads"],
                        default=["one-core", "all-threads"])
    parser.add_argument("--max-isa", help="QUEENS_MAX_ISA for both builds")
    parser.add_argument("--cpu", type=int, default=1, help="the core of the one-core mode")
    args = parser.parse_args()
    if args.pairs < 1:
        sys.exit("compare_builds: --pairs must be 1 or more")
    if "one-core" in args.modes and args.cpu not in os.sched_getaffinity(0):
        sys.exit(f"compare_builds: this process may not run on CPU {args.cpu}")

    # Whole runs are timed: say so when a background count of the last boards shares the
    # machine.
    subprocess.run([sys.executable, ANSWERS, "background", "notice"], stdout=sys.stderr,
                   check=False)
    builds = {"old": program(args.old), "new": program(args.new)}
    env = dict(os.environ)
    env.pop("QUEENS_MAX_ISA", None)
    if args.max_isa:
        env["QUEENS_MAX_ISA"] = args.max_isa
    print(f"old: {builds['old']}\nnew: {builds['new']}\n"
          f"{args.pairs} interleaved pairs each, QUEENS_MAX_ISA={args.max_isa or '(unset)'}\n")
    print("| mode | N | old: times (s), fastest to slowest | new: times (s), fastest to slowest "
          "| new median / old median |")
    print("|---|---|---|---|---|")
    for mode in args.modes:
        cores = str(args.cpu) if mode == "one-core" else all_cores()
        for n in args.n:
            times = {"old": [], "new": []}
            answer = None
            for pair in range(args.pairs):
                order = ["old", "new"] if pair % 2 == 0 else ["new", "old"]
                for name in order:
                    output, cpu, wall = run_once(builds[name], n, cores, env)
                    if answer is None:
                        answer = output
                    elif output != answer:
                        sys.exit(f"compare_builds: the builds answer N = {n} differently")
                    times[name].append(cpu if mode == "one-core" else wall)
            medians = {name: statistics.median(values) for name, values in times.items()}
            spreads = {name: ", ".join(f"{value:.3f}" for value in sorted(values))
                       for name, values in times.items()}
            clock = "CPU" if mode == "one-core" else "wall"
            print(f"| {mode} ({clock}) | {n} | {spreads['old']} | {spreads['new']} | "
                  f"{medians['new'] / medians['old']:.3f} |", flush=True)


if __name__ == "__main__":
    main()
