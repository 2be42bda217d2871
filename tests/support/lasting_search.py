"""A search that lasts as long as a test needs, on whatever machine runs it.

The tests that stop, freeze or watch a search part-way need it to last some seconds: not the
fraction of a second a machine of many fast cores takes for a board, nor the minutes a small
slow one takes for the next. So a test names the seconds it wants, and gets a board and the
processors to count it with:

    search = lasting_search(QUEENS, seconds=10)
    search.confine()       # this process and every program it starts from now on
    run([CLUSTER, search.n, ...])

A search's time is close to proportional to its row visits (its moves over N + 1) and inverse to
the processors it counts with, so one short search on one processor measures the machine.
"""
import math
import os
import subprocess
import time

# The moves of the first solution's search, for boards of a fraction of a second to some
# minutes on one core (the answers table, docs/answers.md).
MOVES = {"34": 80311184345, "36": 907665734062, "37": 38494500631, "38": 621790364013,
         "39": 456113415780, "41": 686799570135, "43": 9606282199470}
PROBE = "37"
_VISITS_PER_SECOND = {}


def row_visits(n):
    return MOVES[n] / (int(n) + 1)


def visits_per_second(queens):
    """Row visits a second that one processor of this process's counts with queens."""
    if queens not in _VISITS_PER_SECOND:
        first = min(os.sched_getaffinity(0))
        began = time.monotonic()
        subprocess.run(["taskset", "--cpu-list", str(first), queens, PROBE],
                       stdout=subprocess.DEVNULL, check=True)
        _VISITS_PER_SECOND[queens] = row_visits(PROBE) / (time.monotonic() - began)
    return _VISITS_PER_SECOND[queens]


class LastingSearch:
    """Attributes: n, the board (a string, as on a command line); processors, the set of this
    process's processors to count it with; seconds, how long it should take with them."""

    def __init__(self, n, processors, seconds):
        self.n, self.processors, self.seconds = n, processors, seconds

    def confine(self):
        """Confines this process, and every program it starts from now on, to the processors,
        and says so in the test's log."""
        os.sched_setaffinity(0, self.processors)
        print(f"long searches here: {self}", flush=True)

    def __repr__(self):
        return f"N = {self.n} on {len(self.processors)} processors, some {self.seconds:.1f} s"


def lasting_search(queens, seconds, fewest=1, most=None):
    """The board of MOVES, and the first so many of this process's processors (from fewest to
    most), with which a search by queens lasts closest to `seconds`."""
    available = sorted(os.sched_getaffinity(0))[:most]
    if len(available) < fewest:
        raise SystemExit(f"this test needs {fewest} processors, and has {len(available)}")
    rate = visits_per_second(queens)
    best = None
    for n in MOVES:
        for count in range(fewest, len(available) + 1):
            took = row_visits(n) / (rate * count)
            miss = abs(math.log(took / seconds))
            if best is None or miss < best[0]:
                best = (miss, LastingSearch(n, set(available[:count]), took))
    return best[1]
