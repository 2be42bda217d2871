#!/usr/bin/env python3
"""The estimate of a count's work against the counts themselves: for each finished N of the
answers table (docs/answers/record.json), the time BUILD/tools/queens_estimate takes on one
core at the default probes (or those given), and how far its estimate of the row visits lies
from the exact visits, in all and in standard errors.

    python3 bench/estimate_time.py BUILD [--sizes 30 31 ...] [--seeds 1 2 3] [--probes P]
        [--cpu 1]

Each estimate runs one thread pinned to the core (--cpu, core 1 by default, so that the script
can run beside other work on other cores); its time is the CPU time the process used, which on
a shared machine counts only what the core gave it. Prints a table, then the largest time and
the mean of the relative errors' sizes. The sizes default to every finished N from 30 up."""
import argparse
import json
import os
import resource
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ANSWERS = os.path.join(HERE, "..", "scripts", "answers.py")
RECORD = os.path.join(HERE, "..", "docs", "answers", "record.json")


def exact_visits(n, entry):
    backtracks = (int(entry["moves"]) - sum(map(int, entry["columns"].split()))) // (n + 1)
    return backtracks + n - 1


def estimate(tool, n, columns, seed, probes, cpu):
    """The estimate's visits and standard error, and the CPU seconds it took."""
    command = ["taskset", "-c", str(cpu), tool, str(n), columns, "--seed", str(seed),
               "--threads", "1"] + (["--probes", str(probes)] if probes else [])
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    done = subprocess.run(command, capture_output=True, text=True, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    words = done.stdout.splitlines()[0].split()
    found = dict(zip(words[0::2], map(int, words[1::2]), strict=True))
    cpu_seconds = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return found["visits"], found["se"], cpu_seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--sizes", nargs="+", type=int)
    parser.add_argument("--seeds", nargs="+", type=int, default=[1])
    parser.add_argument("--probes", type=int)
    parser.add_argument("--cpu", type=int, default=1)
    arguments = parser.parse_args()
    tool = os.path.join(arguments.build, "tools", "queens_estimate")
    with open(RECORD, encoding="utf-8") as file:
        record = {int(n): entry for n, entry in json.load(file).items() if "moves" in entry}
    sizes = arguments.sizes or [n for n in sorted(record) if n >= 30]
    subprocess.run([sys.executable, ANSWERS, "background", "notice"], stdout=sys.stderr,
                   check=False)
    print("| N | seed | row visits counted | estimate | off by | standard error | off by, in "
          "standard errors | CPU seconds |")
    print("|---|---|---|---|---|---|---|---|")
    errors, times = [], []
    for n in sizes:
        visits = exact_visits(n, record[n])
        for seed in arguments.seeds:
            found, error, seconds = estimate(tool, n, record[n]["columns"], seed,
                                             arguments.probes, arguments.cpu)
            off = (found - visits) / visits
            errors.append(abs(off))
            times.append(seconds)
            standard = f"{(found - visits) / error:+.2f}" if error else "(counted)"
            print(f"| {n} | {seed} | {visits} | {found} | {off:+.3%} | {error / visits:.3%} | "
                  f"{standard} | {seconds:.2f} |", flush=True)
    print(f"\nlargest time {max(times):.2f} s; mean relative error {statistics.mean(errors):.3%}")


if __name__ == "__main__":
    main()
