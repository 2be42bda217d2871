#!/usr/bin/env python3
"""The time left that queens-cluster's progress line says, against the time that really
remained: one count of N (40 by default) given its first solution (from the answers table's
record), its progress line every second; at the first lines that say 25 %, 50 % and 75 % of the
work, the time they said was left and the time the count then took to its end, and their
ratio.

    python3 bench/time_left.py BUILD [--n 40] [--cpus 5-9] [--every 1]

The count runs pinned to the cores given (taskset; by default those this process may use), with
its checkpoint in a temporary folder. Start it on cores nothing else uses: the time left is
told at the rate of the run so far, which other work on the cores would change. Not run by the
tests: it takes the whole count (some minutes for N = 40 on a few cores)."""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
RECORD = os.path.join(HERE, "..", "docs", "answers", "record.json")
SHARE = re.compile(r", ([0-9]+\.[0-9]) % \u00b1 ([0-9]+\.[0-9]), ([0-9.]+) "
                   r"(s|min|h|days|years) left")
UNITS = {"s": 1, "min": 60, "h": 3600, "days": 86400, "years": 31557600}
TARGETS = [25, 50, 75]


def first_solution(n):
    with open(RECORD, encoding="utf-8") as file:
        entry = json.load(file).get(str(n), {})
    if "columns" not in entry:
        sys.exit(f"time_left.py: N = {n} is not finished in {RECORD}: no first solution to give")
    return entry["columns"]


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--n", type=int, default=40)
    parser.add_argument("--cpus")
    parser.add_argument("--every", type=float, default=1)
    arguments = parser.parse_args()
    program = os.path.join(arguments.build, "queens-cluster")
    pin = ["taskset", "-c", arguments.cpus] if arguments.cpus else []
    with tempfile.TemporaryDirectory() as folder:
        command = pin + [program, str(arguments.n), "--first-solution",
                         first_solution(arguments.n), "--checkpoint",
                         os.path.join(folder, "count.checkpoint"), "--progress-every",
                         str(arguments.every)]
        began = time.monotonic()
        job = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               text=True)
        said = []  # (seconds since the start, share, seconds said to be left)
        for line in job.stderr:
            found = SHARE.search(line)
            if found:
                left = float(found.group(3)) * UNITS[found.group(4)]
                said.append((time.monotonic() - began, float(found.group(1)), left))
        job.wait()
        ended = time.monotonic() - began
    if job.returncode != 0:
        sys.exit(f"time_left.py: queens-cluster ended with status {job.returncode}")
    print(f"N = {arguments.n}: the count took {ended:.1f} s")
    print("| share said | at (s) | time left said (s) | time really left (s) | said / real |")
    print("|---|---|---|---|---|")
    for target in TARGETS:
        line = next((entry for entry in said if entry[1] >= target), None)
        if line is None:
            print(f"| {target} % | no line said it | | | |")
            continue
        at, share, left = line
        real = ended - at
        print(f"| {share:.1f} % | {at:.1f} | {left:.0f} | {real:.1f} | {left / real:.3f} |")


if __name__ == "__main__":
    main()
