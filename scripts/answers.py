#!/usr/bin/env python3
"""Every answer the programs know, in one table: for each N from 4 to 50 the first solution's
columns and the exact number of moves as queens prints them, the time it took and the builds and
machines that counted it; for an N not yet finished, an exact lower bound of its moves and where
its search stands, from a queens-cluster checkpoint, and the machine time spent on it so far.

    python3 scripts/answers.py run BUILD [--seconds S] [--sizes N ...]
        Counts each N (all by default) that is not finished yet with BUILD/queens-cluster on this
        machine, for at most S seconds (default 600) at a time, resuming from its checkpoint in
        docs/answers/; records what it found in docs/answers/record.json and writes
        docs/answers.md from it.
    python3 scripts/answers.py check BUILD [--within S] [--probes P]
        For every finished N, one line: what BUILD/queens says, for an N that took at most S
        seconds (default 10), against the table's answer, columns and moves (not its time); the
        tentative queen placements that follow from them against the published ones, where
        docs/answers/A140450.txt has them; and the row visits that follow from them against the
        99.9 % interval of the estimate of the count's work given that solution, by
        BUILD/tools/queens_estimate with P probes (its default when not given) and seed 1, on
        every core this process may use. Exits 1 on a difference of answer or placements; visits
        outside the interval (which a right count does one time in a thousand) it says, and
        leaves the status as it is.
    python3 scripts/answers.py take-in BUILD [--sizes N ...] [--probes P]
        Takes in every finished count handed to the project in ../shared/answers/ (beside the
        tree: N.checkpoint and its note N.md) of an N whose row is not finished yet, or of each N
        given: checks its CRC-32, its solution, that its moves follow from its row visits, and
        that those lie in the 99.9 % interval of the estimate (as check does), then puts it in
        docs/answers/N.checkpoint and writes its row with the runs its note tells of
        (scripts/answers_take.py).
    python3 scripts/answers.py estimate BUILD N --first-solution "C1 ... CN" [--ranks R]
                                                                       [--threads T]
        Estimates the work of N, a row not finished, from its first solution (1-based columns,
        row 1 first) with BUILD/queens-cluster --estimate and seed 1: its moves with their 95 %
        interval, and the time its count takes on this machine and on R machines of T cores
        each (100 and 64 by default); keeps them in the row's "estimate" and writes the table,
        whose last column shows them ("needs a first solution" for a row without one).
    python3 scripts/answers.py table
        Writes docs/answers.md and its picture, docs/answers/moves.png, again from the record;
        the picture needs Debian's matplotlib (python3-matplotlib), and every command that writes
        the table draws it too where it is there.
    python3 scripts/answers.py background start BUILD [--sizes N ...] [--cores LIST]
        Counts the first N of the list (48 and 50 by default) not finished yet, then the next,
        with BUILD/queens-cluster and its checkpoint in docs/answers/N.checkpoint (written every
        5 minutes), at the lowest priority (nice 19), on the cores of LIST (such as 0-3,8; by
        default every core this process may use), detached from the terminal. Its process id,
        its log and what it is counting are in background-count/ at the tree's top, which git
        ignores. A finished N's row is written, and its checkpoint kept, as the next N begins.
        Before it starts, a checkpoint of one of the N in ../shared/answers/ (beside the tree)
        that has counted further than docs/answers/'s replaces it, and the runs its note N.md
        tells of join the record (scripts/answers_shared.py).
    python3 scripts/answers.py background status
        One line: which N, where its search stands, its rate, and the time counted in all runs.
    python3 scripts/answers.py background pause | resume
        Stops the count (SIGSTOP) for a benchmark that needs the cores, and lets it go on.
    python3 scripts/answers.py background stop
        Stops the count (SIGTERM), waits at most a minute for its checkpoint, and records it.
    python3 scripts/answers.py background notice
        One line when a count of any tree runs on this machine and is not paused, nothing
        otherwise: the benchmark scripts that time whole processes say so with it.
A mistake (a BUILD without queens-cluster, an N outside 4..50 or finished already, cores this
process may not run on, a damaged checkpoint, a second count, a finished count that fails its
checks) gets one line and status 2, with nothing started or changed; stop, pause, resume or
status with no count running, one line and status 0.

The record, docs/answers/record.json, holds a row for each N counted, under its decimal N:
    finished: {"columns": "2 4 1 3", "moves": "30", "runs": [RUN, ...]}
    not finished: {"visits": "12921045832", "position": "1 3 5 2 4 9", "runs": [RUN, ...]}
where each RUN that counted part of it is
    {"build": "e9ac154", "machine": "AMD EPYC (family 26 model 2)", "cores": 13,
     "date": "2027-01-03", "seconds": 900.0}
the build as `git describe --always` named its source ("-dirty" when it differed outside the
table), the machine as /proc/cpuinfo names its processor (model name, cpu family and model),
the cores it counted with, the day it began (null where the record did not keep it) and the wall
time it counted. A row's time is the sum of its runs; an added run never relabels it. Moves and
visits are decimal strings, exact whatever their size. A row of the record's earlier shape, one
"build" such as "d02f442 (1 core of AMD EPYC)" and its "seconds", reads as one undated run."""
import argparse
import os
import re
import signal
import subprocess
import sys
import time

import answers_background as background
from answers_estimate import estimate
from answers_planned import CLUSTER_RANKS, CLUSTER_THREADS, planned
from answers_published import published_placements
from answers_record import (
    FOLDER,
    SIZES,
    Refusal,
    add_runs,
    checkpoint_path,
    described_build,
    draw_picture,
    estimate_text,
    finished_visits,
    load,
    new_run,
    placements,
    read_checkpoint,
    save,
    total_seconds,
    write_table,
)
from answers_take import take_in_finished


def count(build, n, seconds):
    """Runs queens-cluster on N for at most `seconds`, from its checkpoint; returns the wall time
    it ran."""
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
    if job.returncode not in (0, -signal.SIGTERM):
        sys.exit(f"queens-cluster {n} failed ({job.returncode}): {err.decode(errors='replace')}")
    return time.monotonic() - began


def run(arguments):
    record = load()
    build_name = described_build()
    cores = len(os.sched_getaffinity(0))  # those it may run on (taskset), of the machine's
    for n in arguments.sizes or SIZES:
        if "moves" in record.get(n, {}):
            continue
        began = time.time()
        took = count(arguments.build, n, arguments.seconds)
        checkpoint = read_checkpoint(checkpoint_path(n), n)
        add_runs(record, n, [new_run(build_name, cores, began, took)], checkpoint)
        finished = "moves" in checkpoint
        if finished:
            os.remove(checkpoint_path(n))
        save(record)
        print(f"N = {n}: {'finished' if finished else 'not finished'} after {took:.1f} s",
              flush=True)
    write_table(record)


def queens_answer(build, n):
    """The columns (1-based, row 1 first) and the moves of queens N's report."""
    out = subprocess.run([os.path.join(build, "queens"), str(n)], capture_output=True,
                         check=False).stdout.decode()
    coordinates = re.findall(r"\((\d+),(\d+)\); ", out.split("\n")[6])
    moves = re.search(r"^The number of moves is (\d+)$", out, re.MULTILINE)
    columns = " ".join(column for _, column in sorted(coordinates, key=lambda c: int(c[0])))
    return columns, moves.group(1) if moves else None


def against_queens(build, n, entry):
    """What queens says of N against the row: (the words, whether they differ)."""
    columns, moves = queens_answer(build, n)
    same = (columns, moves) == (entry["columns"], entry["moves"])
    return ("same", False) if same else (f"differs: {columns}, {moves} moves", True)


def against_published(n, entry, published):
    counted = placements(n, entry["moves"], entry["columns"])
    if n not in published:
        return f"placements {counted}", False
    if counted == published[n]:
        return f"placements {counted}, as A140450", False
    return f"placements {counted}, A140450 says {published[n]}", True


def against_estimate(build, n, entry, probes):
    """The row's visits against the estimate's 99.9 % interval; only moves that no visits make
    with its columns, or a solution the estimate refuses, are a difference."""
    visits = finished_visits(n, entry["moves"], entry["columns"])
    if visits is None:
        return "moves that no row visits make with this solution", True
    try:
        interval = estimate(build, n, entry["columns"], probes)
    except Refusal as refusal:
        return f"the estimate refuses it: {refusal}", True
    inside = interval["low999"] <= visits <= interval["high999"]
    return (f"visits {visits} {'within' if inside else 'outside'} the estimate's 99.9 % interval, "
            f"{interval['low999']} to {interval['high999']}"), False


def check(arguments):
    published = published_placements()
    differences = 0
    for n, entry in sorted(load().items()):
        if "moves" not in entry:
            continue
        found = []
        if total_seconds(entry) <= arguments.within:
            found.append(against_queens(arguments.build, n, entry))
        found.append(against_published(n, entry, published))
        found.append(against_estimate(arguments.build, n, entry, arguments.probes))
        differences += any(differs for _, differs in found)
        print(f"N = {n}: {'; '.join(words for words, _ in found)}", flush=True)
    return 1 if differences else 0


def estimate_row(arguments):
    record = load()
    n = arguments.n
    if n not in record:
        raise Refusal(f"N = {n} has no row yet: count some of it first")
    if "moves" in record[n]:
        raise Refusal(f"N = {n} is finished: its moves are known")
    record[n]["estimate"] = planned(arguments.build, n, arguments.first_solution,
                                    arguments.ranks, arguments.threads)
    save(record)
    write_table(record)
    print(f"N = {n}: {estimate_text(record[n])}", flush=True)


def from_one(text):
    """A whole number from 1 up: ranks, threads."""
    if not text.isdigit() or int(text) < 1:
        raise argparse.ArgumentTypeError(f"must be a whole number from 1 up, not '{text}'")
    return int(text)


def probes(text):
    """A number of probes: a whole number from 1 up."""
    if not text.isdigit() or int(text) < 1:
        raise argparse.ArgumentTypeError(f"probes must be a whole number from 1 up, not '{text}'")
    return int(text)


class Parser(argparse.ArgumentParser):
    """A mistake on the command line is one line, as every other one is."""

    def error(self, message):
        print(f"answers.py: {message} (see answers.py --help)", file=sys.stderr)
        sys.exit(2)


def parse(argv):
    parser = Parser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    counting = commands.add_parser("run")
    counting.add_argument("build")
    counting.add_argument("--seconds", type=float, default=600)
    counting.add_argument("--sizes", nargs="+", type=int, metavar="N")
    checking = commands.add_parser("check")
    checking.add_argument("build")
    checking.add_argument("--within", type=float, default=10)
    checking.add_argument("--probes", type=probes)
    taking = commands.add_parser("take-in")
    taking.add_argument("build")
    taking.add_argument("--sizes", nargs="+", type=int, metavar="N")
    taking.add_argument("--probes", type=probes)
    estimating = commands.add_parser("estimate")
    estimating.add_argument("build")
    estimating.add_argument("n", type=int, choices=SIZES, metavar="N")
    estimating.add_argument("--first-solution", required=True, metavar="COLUMNS")
    estimating.add_argument("--ranks", type=from_one, default=CLUSTER_RANKS)
    estimating.add_argument("--threads", type=from_one, default=CLUSTER_THREADS)
    commands.add_parser("table")
    in_background = commands.add_parser("background").add_subparsers(dest="action",
                                                                        required=True)
    starting = in_background.add_parser("start")
    starting.add_argument("build")
    starting.add_argument("--sizes", nargs="+", type=int, metavar="N")
    starting.add_argument("--cores", metavar="LIST")
    for action in ["status", "pause", "resume", "stop", "notice", "supervise"]:
        in_background.add_parser(action)
    return parser.parse_args(argv)


def main(argv):
    arguments = parse(argv)
    try:
        if arguments.command == "run":
            run(arguments)
        elif arguments.command == "check":
            return check(arguments)
        elif arguments.command == "take-in":
            return take_in_finished(arguments.build, arguments.sizes, arguments.probes)
        elif arguments.command == "estimate":
            estimate_row(arguments)
        elif arguments.command == "table":
            record = load()
            draw_picture(record)
            write_table(record)
        elif arguments.action == "start":
            return background.start(arguments.build, arguments.sizes, arguments.cores)
        else:
            return getattr(background, arguments.action)()
    except Refusal as refusal:
        print(f"answers.py: {refusal}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
