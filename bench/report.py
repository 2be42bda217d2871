#!/usr/bin/env python3
"""Turns the benchmark's JSON output into the performance page's tables: times and ratios of the
engines, the cost of a live reader of the search's count, and the rate across board sizes."""
import json
import sys


def main(path):
    with open(path) as file:
        runs = json.load(file)["benchmarks"]
    pair = ("NoReader", "LiveReader")
    across = [run for run in runs if run["name"].startswith("RateAcrossBoards")]
    speed = [run for run in runs
             if not run["name"].startswith(pair) and run not in across]
    reader = {run["name"].split("/")[0]: run for run in runs
              if run["name"].startswith(pair) and run.get("aggregate_name") == "median"}

    times = {}  # (n, engine) -> milliseconds; every run reports milliseconds
    for run in speed:
        engine, n = run["name"].split("/")[:2]
        times[(int(n), engine)] = run

    print("| N | moves | engine | time (ms) | backtrack steps/s | speed-up |")
    print("|---|---|---|---|---|---|")
    # Rows in the order of the engines as listed, whatever order the runs were interleaved in.
    order = ["StepByStep", "PlainBitmask", "EngineOneThread", "EngineOneThreadAvx2",
             "EngineOneThreadNoVector", "EngineAllThreads"]
    rank = {engine: place for place, engine in enumerate(order)}
    for (n, engine), run in sorted(times.items(),
                                   key=lambda item: (item[0][0], rank.get(item[0][1], len(order)))):
        reference = "StepByStep" if (n, "StepByStep") in times else "PlainBitmask"
        ratio = times[(n, reference)]["real_time"] / run["real_time"]
        print(f"| {n} | {int(run['moves'])} | {engine} | {run['real_time']:.3f} | "
              f"{run['steps_per_s']:.3e} | {ratio:.2f}x vs {reference} |")

    if len(reader) == 2:
        without, live = reader["NoReader"], reader["LiveReader"]
        change = (live["real_time"] / without["real_time"] - 1) * 100
        print()
        print("| N | without a reader, median of 5 (ms) | with a live reader (ms) | difference |")
        print("|---|---|---|---|")
        n = without["name"].split("/")[1]
        print(f"| {n} | {without['real_time']:.1f} | {live['real_time']:.1f} | {change:+.2f} % |")

    if across:
        rates = {int(run["name"].split("/")[1]): run for run in across}
        print()
        print("| N | moves | time (ms), all threads | row visits/s | against N = 36 |")
        print("|---|---|---|---|---|")
        for n, run in sorted(rates.items()):
            against = (f"{run['visits_per_s'] / rates[36]['visits_per_s']:.2f}"
                       if 36 in rates else "-")
            print(f"| {n} | {int(run['moves'])} | {run['real_time']:.0f} | "
                  f"{run['visits_per_s']:.3e} | {against} |")


if __name__ == "__main__":
    main(sys.argv[1])
