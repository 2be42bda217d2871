#!/usr/bin/env python3
"""Draws the sweep's CSV (bench/sweep.sh) as a PNG: the moves against N on a log scale, and the
row visits per second against N. An N that did not finish within its limit is drawn as a lower
bound, an open marker with an arrow up: the moves it had counted, and the rate they make over
the limit.
Usage: plot_sweep.py SWEEP.csv OUT.png"""
import csv
import sys

import matplotlib

matplotlib.use("Agg")  # no display needed
import matplotlib.pyplot as plt


def read(path):
    finished, unfinished = [], []
    with open(path, newline="") as file:
        for row in csv.DictReader(file):
            if not row["moves"]:
                continue  # nothing shown before the limit: nothing to draw
            n, moves, seconds = int(row["n"]), float(row["moves"]), float(row["seconds"])
            if row["finished"] == "yes":
                finished.append((n, moves, float(row["row_visits_per_s"])))
            else:
                unfinished.append((n, moves, moves / (n + 1) / seconds))
    return finished, unfinished


def draw(axes, finished, unfinished, column, log, scale=1.0):
    """Draws one column of the rows against N; on a log scale an arrow reaches four times the
    bound, on a linear one an eighth of the panel's height."""
    def points(rows):
        return [row[0] for row in rows], [row[column] / scale for row in rows]

    color = "tab:blue"
    axes.plot(*points(finished), "o", color=color, label="finished")
    axes.plot(*points(unfinished), "o", color=color, markerfacecolor="white",
              label="not finished: at least")
    highest = max(points(finished + unfinished)[1], default=1)
    tops = []
    for n, bound in zip(*points(unfinished), strict=True):
        tops.append(bound * 4 if log else bound + highest / 8)
        axes.annotate("", xy=(n, tops[-1]), xytext=(n, bound),
                      arrowprops={"arrowstyle": "->", "color": color, "shrinkA": 4, "shrinkB": 0})
    highest = max([highest] + tops)
    if log:
        axes.set_yscale("log")
        axes.set_ylim(top=highest * 2)
    else:
        axes.set_ylim(0, highest * 1.05)
    axes.set_xlabel("N")
    axes.grid(True, which="major", alpha=0.3)


def main(source, target):
    finished, unfinished = read(source)
    figure, (moves, rate) = plt.subplots(1, 2, figsize=(11, 4.2))
    draw(moves, finished, unfinished, 1, log=True)
    moves.set_title("moves to the first solution")
    moves.legend(loc="upper left")
    draw(rate, finished, unfinished, 2, log=False, scale=1e9)
    rate.set_title("row visits per second (billions), all threads")
    every_n = sorted({row[0] for row in finished + unfinished})
    for axes in (moves, rate):
        axes.set_xticks(every_n)
        axes.tick_params(axis="x", labelsize=8)
    figure.tight_layout()
    figure.savefig(target, dpi=100, metadata={"Software": None})


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
