"""Finished counts handed to the project in the shared folder (../shared/answers/, as
scripts/answers_shared.py reads it) taken into the table: `python3 scripts/answers.py take-in
BUILD [--sizes N ...]`. A finished checkpoint of an N whose row is not finished is checked as
nothing in the count itself can check it: its CRC-32, that its solution is a solution of N, that
its moves follow from its row visits and that solution, and that those visits lie in the
99.9 % interval of the estimate of the count's work given that solution (BUILD's
tools/queens_estimate). Then it replaces docs/answers/N.checkpoint and N's row is written, with
the runs its note tells of. Every checkpoint is checked before anything is written: one that
fails is refused, with one line and status 2, and nothing changed."""
import os

from answers_estimate import estimate
from answers_record import (
    SIZES,
    Refusal,
    add_runs,
    checkpoint_path,
    finished,
    finished_visits,
    load,
    read_checkpoint,
    replace_file,
    save,
    shown,
)
from answers_shared import SHARED, runs_taken


def is_solution(n, columns):
    """Whether 1-based columns place N queens, one a row, none attacking another."""
    try:
        placed = [int(column) for column in columns.split()]
    except ValueError:
        return False
    if len(placed) != n or sorted(placed) != list(range(1, n + 1)):
        return False
    return len({row + column for row, column in enumerate(placed)}) == n and \
        len({row - column for row, column in enumerate(placed)}) == n


def checked(build, n, path, probes):
    """The finished checkpoint at path, checked; what is wrong with it is refused."""
    checkpoint = read_checkpoint(path, n)
    columns, moves = checkpoint["solution"], checkpoint["moves"]
    if not is_solution(n, columns):
        raise Refusal(f"checkpoint {shown(path)}: {columns} is not a solution of N = {n}")
    visits = int(checkpoint["visits"])
    if finished_visits(n, moves, columns) != visits:
        raise Refusal(f"checkpoint {shown(path)}: {moves} moves are not what {visits} row visits "
                      "make with its solution")
    interval = estimate(build, n, columns, probes)
    if not interval["low999"] <= visits <= interval["high999"]:
        raise Refusal(f"checkpoint {shown(path)}: its {visits} row visits lie outside the "
                      f"estimate's 99.9 % interval, {interval['low999']} to "
                      f"{interval['high999']}")
    return checkpoint, interval


def take_in_finished(build, sizes, probes=None):
    record = load()
    plans = []
    for n in sizes or SIZES:
        if n not in SIZES:
            raise Refusal(f"N = {n} is not a board of the table (4 to 50)")
        path = os.path.join(SHARED, f"{n}.checkpoint")
        if finished(record, n) or not os.path.exists(path):
            continue
        if "moves" not in read_checkpoint(path, n):
            continue  # not finished: the background count takes it as it starts
        checkpoint, interval = checked(build, n, path, probes)
        runs = runs_taken(record, n, os.path.join(SHARED, f"{n}.md"))
        plans.append((n, path, checkpoint, interval, runs))
    if not plans:
        print(f"no finished count to take in from {shown(SHARED)}")
        return 0
    for n, path, checkpoint, _, runs in plans:
        with open(path, encoding="ascii") as file:
            replace_file(checkpoint_path(n), file.read())
        record.pop(n, None)  # its runs are all in runs
        add_runs(record, n, runs, checkpoint)
    save(record)
    for n, _, checkpoint, interval, runs in plans:
        print(f"N = {n}: taken in, {checkpoint['moves']} moves; its {checkpoint['visits']} row "
              f"visits lie in the estimate's 99.9 % interval, {interval['low999']} to "
              f"{interval['high999']}; {len(runs)} run{'s' if len(runs) != 1 else ''} "
              f"in the record")
    return 0
