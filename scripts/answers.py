#!/usr/bin/env python3
"""Every answer the programs know, in one table: for each N from 4 to 50 the first solution's
columns and the exact number of moves as queens prints them, the time it took and the build it
was measured on; for an N not yet finished, an exact lower bound of its moves and where its
search stands, from a queens-cluster checkpoint, and the machine time spent on it so far.

    python3 scripts/answers.py run BUILD [--seconds S] [--sizes N ...]
        Counts each N (all by default) that is not finished yet with BUILD/queens-cluster on this
        machine, for at most S seconds (default 600) at a time, resuming from its checkpoint in
        docs/answers/; records what it found in docs/answers/record.json and writes
        docs/answers.md from it.
    python3 scripts/answers.py check BUILD [--within S]
        Runs BUILD/queens for every finished N that took at most S seconds (default 10) and
        compares its answer, columns and moves, with the table (not its time); exits 1 on any
        difference.
    python3 scripts/answers.py table
        Writes docs/answers.md again from the record."""
import argparse
import json
import os
import platform
import re
import signal
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FOLDER = os.path.join(ROOT, "docs", "answers")
RECORD = os.path.join(FOLDER, "record.json")
TABLE = os.path.join(ROOT, "docs", "answers.md")
SIZES = range(4, 51)


def load():
    try:
        with open(RECORD, encoding="utf-8") as file:
            return {int(n): entry for n, entry in json.load(file).items()}
    except FileNotFoundError:
        return {}


def save(record):
    os.makedirs(FOLDER, exist_ok=True)
    with open(RECORD, "w", encoding="utf-8") as file:
        json.dump({str(n): record[n] for n in sorted(record)}, file, indent=1)
        file.write("\n")


def checkpoint_path(n):
    return os.path.join(FOLDER, f"{n}.checkpoint")


def read_checkpoint(n):
    """The lines of N's checkpoint as a dictionary of key to value."""
    with open(checkpoint_path(n), encoding="ascii") as file:
        return dict(line.split(" ", 1) if " " in line else (line, "")
                    for line in file.read().splitlines())


def build_name(build):
    """The source the build was made from, as git names it, and the processor it ran on."""
    described = subprocess.run(["git", "-C", ROOT, "describe", "--always"],
                               capture_output=True, text=True, check=False).stdout.strip()
    # The table and its record change as it runs: only a change elsewhere makes the build dirty.
    changed = subprocess.run(["git", "-C", ROOT, "diff", "--quiet", "HEAD", "--", ".",
                              ":!docs/answers.md", ":!docs/answers"], check=False).returncode
    return f"{described or 'unknown'}{'-dirty' if changed else ''} ({machine()})"


def machine():
    model = platform.processor() or "unknown processor"
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as file:
            found = re.search(r"^model name\s*:\s*(.+)$", file.read(), re.M)
            model = found.group(1).strip() if found else model
    except OSError:
        pass
    cores = len(os.sched_getaffinity(0))  # those it may run on (taskset), of the machine's
    return f"{cores} core{'s' if cores != 1 else ''} of {model}"


def count(build, n, seconds):
    """Runs queens-cluster on N for at most `seconds`, from its checkpoint; returns the wall time
    it ran and whether it finished."""
    os.makedirs(FOLDER, exist_ok=True)
    began = time.monotonic()
    job = subprocess.Popen([os.path.join(build, "queens-cluster"), str(n), "--checkpoint",
                            checkpoint_path(n), "--checkpoint-every", "60"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        _, err = job.communicate(timeout=seconds)
    except subprocess.TimeoutExpired:
        job.send_signal(signal.SIGTERM)  # it writes its checkpoint, then ends
        _, err = job.communicate()
    took = time.monotonic() - began
    if job.returncode not in (0, -signal.SIGTERM):
        sys.exit(f"queens-cluster {n} failed ({job.returncode}): {err.decode(errors='replace')}")
    return took, "solution" in read_checkpoint(n)


def run(arguments):
    record = load()
    for n in arguments.sizes or SIZES:
        entry = record.get(n, {"seconds": 0.0})
        if "moves" in entry:
            continue
        took, finished = count(arguments.build, n, arguments.seconds)
        entry["seconds"] = round(entry["seconds"] + took, 1)
        entry["build"] = build_name(arguments.build)
        lines = read_checkpoint(n)
        if finished:
            entry = {"columns": lines["solution"], "moves": lines["moves"],
                     "seconds": entry["seconds"], "build": entry["build"]}
            os.remove(checkpoint_path(n))
        else:
            entry.update(visits=lines["visits"], position=lines["position"])
        record[n] = entry
        save(record)
        print(f"N = {n}: {'finished' if finished else 'not finished'} after {took:.1f} s",
              flush=True)
    write_table(record)


def lower_bound(n, visits):
    """Every row visit counted before the first solution ends in a backtrack, N + 1 moves, but
    those on the solution's way (at most N - 1 of them), and more visits follow."""
    return (n + 1) * max(int(visits) - (n - 1), 0)


def write_table(record):
    lines = ["# Every answer", "",
             "For each N, the first solution of the row-by-row search (the column of the queen in "
             "each row, from row 1 up, as `queens` prints them in its coordinate list) and its "
             "exact number of moves, with the wall time the search took and the build and machine "
             "it was measured on. Produced by `python3 scripts/answers.py run build`, never typed "
             "in; `python3 scripts/answers.py check build` compares a build's answers with it. "
             "A time is that of whole runs of `queens-cluster` (MPI's start among it, some half a "
             "second), on the cores the build column names, of a machine other work shared: "
             "[the performance page](performance.md) has the measured speeds.",
             "",
             "An N not yet finished shows where its search stands: the moves are more than an "
             "exact lower bound, N + 1 for each row visit counted so far but those on the way to "
             "the solution, and the position is the columns of the part of the tree last counted "
             "in search order (everything before it is counted). Its checkpoint "
             "(`docs/answers/N.checkpoint`) resumes it: `python3 scripts/answers.py run build "
             "--seconds 3600 --sizes N`.", "",
             "| N | first solution (columns of rows 1 to N) | moves | time (s) | build |",
             "|---|---|---|---|---|"]
    for n in SIZES:
        entry = record.get(n)
        if entry is None:
            lines.append(f"| {n} | not counted yet | | | |")
        elif "moves" in entry:
            lines.append(f"| {n} | {entry['columns']} | {entry['moves']} | {entry['seconds']} | "
                         f"{entry['build']} |")
        else:
            bound = lower_bound(n, entry["visits"])
            lines.append(f"| {n} | not finished: counted up to position {entry['position']} "
                         f"({entry['visits']} row visits) | more than {bound} | "
                         f"{entry['seconds']} so far | {entry['build']} |")
    with open(TABLE, "w", encoding="utf-8") as file:
        file.write("\n".join(lines) + "\n")


def queens_answer(build, n):
    """The columns (1-based, row 1 first) and the moves of queens N's report."""
    out = subprocess.run([os.path.join(build, "queens"), str(n)], capture_output=True,
                         check=False).stdout.decode()
    coordinates = re.findall(r"\((\d+),(\d+)\); ", out.split("\n")[6])
    moves = re.search(r"^The number of moves is (\d+)$", out, re.M)
    columns = " ".join(column for _, column in sorted(coordinates, key=lambda c: int(c[0])))
    return columns, moves.group(1) if moves else None


def check(arguments):
    differences = 0
    for n, entry in sorted(load().items()):
        if "moves" not in entry or entry["seconds"] > arguments.within:
            continue
        columns, moves = queens_answer(arguments.build, n)
        same = (columns, moves) == (entry["columns"], entry["moves"])
        differences += not same
        print(f"N = {n}: {'same' if same else f'differs: {columns}, {moves} moves'}", flush=True)
    return 1 if differences else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    counting = commands.add_parser("run")
    counting.add_argument("build")
    counting.add_argument("--seconds", type=float, default=600)
    counting.add_argument("--sizes", nargs="+", type=int, metavar="N")
    checking = commands.add_parser("check")
    checking.add_argument("build")
    checking.add_argument("--within", type=float, default=10)
    commands.add_parser("table")
    arguments = parser.parse_args()
    if arguments.command == "run":
        run(arguments)
    elif arguments.command == "check":
        return check(arguments)
    else:
        write_table(load())
    return 0


if __name__ == "__main__":
    sys.exit(main())
