#!/usr/bin/env python3
"""Turns the benchmark's JSON output into the README's table of times and ratios."""
import json
import sys
from collections import defaultdict


def main(path):
    with open(path) as file:
        runs = json.load(file)["benchmarks"]
    times = defaultdict(dict)  # n -> engine -> milliseconds
    moves = {}
    for run in runs:
        engine, n = run["name"].split("/")[:2]
        n = int(n)
        times[n][engine] = run["real_time"]  # all runs are reported in milliseconds
        moves[n] = int(run["moves"])

    print("| N | moves | engine | time (ms) | backtrack steps/s | speed-up |")
    print("|---|---|---|---|---|---|")
    for n in sorted(times):
        engines = times[n]
        reference = "StepByStep" if "StepByStep" in engines else "PlainBitmask"
        steps = next(r["backtrack_steps"] for r in runs if r["name"].split("/")[1] == str(n))
        for engine, ms in engines.items():
            ratio = engines[reference] / ms
            print(f"| {n} | {moves[n]} | {engine} | {ms:.3f} | {steps / ms * 1e3:.3e} | "
                  f"{ratio:.2f}x vs {reference} |")


if __name__ == "__main__":
    main(sys.argv[1])
