#!/usr/bin/env python3
"""The estimate of a count's work holds what the counts found: for each of three seeds, its 95 %
interval at the default probes holds the exact row visits (from the table's moves and first
solution, docs/answers/record.json) of at least 19 of every 20 of N = 20 to 43. Run on every core
this process may use: the estimate is the same for any number of threads.
Usage: estimate_coverage.py ROOT BUILD"""
import json
import os
import subprocess
import sys

SEEDS = [1, 2, 3]
SIZES = range(20, 44)
SHARE = 19 / 20


def exact_visits(entry, n):
    backtracks, left = divmod(int(entry["moves"]) - sum(map(int, entry["columns"].split())),
                              n + 1)
    assert left == 0, f"N = {n}: moves and columns don't fit together"
    return backtracks + n - 1


def estimate(tool, n, columns, seed):
    done = subprocess.run([tool, str(n), columns, "--seed", str(seed), "--threads",
                           str(len(os.sched_getaffinity(0)))],
                          capture_output=True, text=True, check=True, timeout=600)
    words = done.stdout.splitlines()[0].split()
    return dict(zip(words[0::2], map(int, words[1::2]), strict=True))


def main():
    root, build = sys.argv[1], sys.argv[2]
    tool = os.path.join(build, "tools", "queens_estimate")
    with open(os.path.join(root, "docs", "answers", "record.json"), encoding="utf-8") as file:
        record = json.load(file)
    failed = False
    for seed in SEEDS:
        held = 0
        for n in SIZES:
            entry = record[str(n)]
            visits = exact_visits(entry, n)
            found = estimate(tool, n, entry["columns"], seed)
            inside = found["low95"] <= visits <= found["high95"]
            held += inside
            error = (found["visits"] - visits) / visits
            spread = found["se"] / visits
            print(f"seed {seed} N = {n}: {'held' if inside else 'MISSED'}, estimate "
                  f"{error:+.3%} off the count, standard error {spread:.3%}", flush=True)
        enough = held >= SHARE * len(SIZES)
        failed |= not enough
        print(f"{'PASS' if enough else 'FAIL'}: seed {seed}: the 95 % interval held {held} of "
              f"{len(SIZES)}", flush=True)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
