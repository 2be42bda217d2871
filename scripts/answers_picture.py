#!/usr/bin/python3
"""The picture at the top of docs/answers.md: the moves to the first solution against N, on a
log scale, the even boards and the odd apart, each row of the table drawn as its kind says:
counted to the end (a point), or not finished (its exact lower bound, an open point with an
arrow up). scripts/answers_record.py runs it with Debian's own Python and matplotlib
(python3-matplotlib), so that whoever draws it draws the same picture, byte for byte.

    /usr/bin/python3 scripts/answers_picture.py OUT.png < ROWS.json

ROWS.json: {"rows": [{"n": 8, "kind": "finished", "moves": 981}, ...]}, each kind one that
DRAWN below knows. Status 2, with one line, when matplotlib is missing or a kind is unknown."""
import json
import sys

try:
    import matplotlib

    matplotlib.use("Agg")  # no display needed
    import matplotlib.pyplot as plt
except ImportError as error:
    print(f"answers_picture.py: needs Debian's matplotlib (python3-matplotlib): {error}",
          file=sys.stderr)
    sys.exit(2)

# The even boards take far more moves than the odd ones around them: two colours show it.
COLOURS = {0: "tab:blue", 1: "tab:orange"}
PARITY = {0: "even N", 1: "odd N"}


def finished(axes, rows):
    for parity in (0, 1):
        points = sorted((row["n"], row["moves"]) for row in rows if row["n"] % 2 == parity)
        axes.plot([n for n, _ in points], [moves for _, moves in points], "o-", linewidth=0.8,
                  markersize=4, color=COLOURS[parity], label=f"{PARITY[parity]}, counted")


def at_least(axes, rows):
    """An open point at the bound, with an arrow up to four times it."""
    for parity in (0, 1):
        points = [(row["n"], row["moves"]) for row in rows if row["n"] % 2 == parity]
        if not points:
            continue
        axes.plot([n for n, _ in points], [moves for _, moves in points], "o", markersize=5,
                  color=COLOURS[parity], markerfacecolor="white",
                  label=f"{PARITY[parity]}, not finished: at least")
        for n, bound in points:
            axes.annotate("", xy=(n, bound * 4), xytext=(n, bound),
                          arrowprops={"arrowstyle": "->", "color": COLOURS[parity],
                                      "shrinkA": 4, "shrinkB": 0})


# What each kind of row is drawn as; a kind of row the record gains gets its own function here.
DRAWN = {"finished": finished, "at least": at_least}


def main(target):
    rows = json.load(sys.stdin)["rows"]
    unknown = {row["kind"] for row in rows} - set(DRAWN)
    if unknown:
        print(f"answers_picture.py: no drawing for rows of kind {', '.join(sorted(unknown))}",
              file=sys.stderr)
        return 2
    figure, axes = plt.subplots(figsize=(9, 4.8))
    for kind, draw in DRAWN.items():
        draw(axes, [row for row in rows if row["kind"] == kind])
    axes.set_yscale("log")
    highest = max((row["moves"] for row in rows), default=1)
    axes.set_ylim(top=highest * 8)
    every_n = sorted({row["n"] for row in rows})
    axes.set_xticks(every_n)
    axes.tick_params(axis="x", labelsize=7)
    axes.set_xlabel("N")
    axes.set_ylabel("moves to the first solution")
    axes.grid(True, which="major", alpha=0.3)
    axes.legend(loc="upper left", fontsize=8)
    figure.tight_layout()
    figure.savefig(target, format="png", dpi=100, metadata={"Software": None})
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
