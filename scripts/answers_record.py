"""The record of every answer (docs/answers/record.json, its shape in scripts/answers.py), the
queens-cluster checkpoints beside it, and the table made from it (docs/answers.md)."""
import datetime
import json
import os
import platform
import re
import subprocess
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))
FOLDER = os.path.join(ROOT, "docs", "answers")
RECORD = os.path.join(FOLDER, "record.json")
TABLE = os.path.join(ROOT, "docs", "answers.md")
PICTURE = os.path.join(FOLDER, "moves.png")
# The picture is drawn by Debian's own Python, with Debian's matplotlib (python3-matplotlib).
DRAWER = ["/usr/bin/python3", os.path.join(ROOT, "scripts", "answers_picture.py")]
SIZES = range(4, 51)
# The format lines queens-cluster writes, each version's with the lines between it and the
# checksum, unfinished and finished. Version 2 keeps the job's counting time.
CHECKPOINT_FORMATS = {
    "queens-cluster checkpoint 1": (["n", "visits", "position"],
                                    ["n", "visits", "solution", "moves"]),
    "queens-cluster checkpoint 2": (["n", "visits", "seconds", "position"],
                                    ["n", "visits", "seconds", "solution", "moves"]),
}


class Refusal(Exception):
    """Bad input: one line that says what is wrong, status 2, and nothing started or changed."""


def shown(path):
    """A path as a message names it: from the tree's top when it lies inside the tree."""
    inside = os.path.relpath(path, ROOT)
    return path if inside.startswith("..") else inside


def migrated(entry):
    """A row as the record kept it before it kept runs, with one "build" such as "d02f442 (1 core
    of AMD EPYC)" and its "seconds": one run of that build, undated."""
    if "runs" in entry:
        return entry
    entry = dict(entry)
    old = entry.pop("build")
    found = re.fullmatch(r"(\S+) \((\d+) cores? of (.+)\)", old)
    build, cores, processor = found.groups() if found else (old, 0, "unknown")
    entry["runs"] = [{"build": build, "machine": processor, "cores": int(cores), "date": None,
                      "seconds": entry.pop("seconds")}]
    return entry


def load():
    try:
        with open(RECORD, encoding="utf-8") as file:
            return {int(n): migrated(entry) for n, entry in json.load(file).items()}
    except FileNotFoundError:
        return {}


def replace_file(path, text):
    """Writes the whole text beside the file and renames it over it, so that a reader (or a
    commit) never sees half of it. The name it is written under starts with a dot, which git
    ignores in docs/answers/."""
    folder, name = os.path.split(path)
    os.makedirs(folder, exist_ok=True)
    new = os.path.join(folder, f".{name}.new")
    with open(new, "w", encoding="utf-8") as file:
        file.write(text)
    os.replace(new, path)


def record_text(record):
    """The record as JSON with each run on a line of its own, so that a run added is a line
    added."""
    rows = []
    for n in sorted(record):
        fields = [f"  {json.dumps(key)}: {json.dumps(value)}"
                  for key, value in record[n].items() if key != "runs"]
        runs = ",\n".join(f"   {json.dumps(run)}" for run in record[n]["runs"])
        rows.append(f' "{n}": {{\n' + ",\n".join(fields + [f'  "runs": [\n{runs}\n  ]']) + "\n }")
    return "{\n" + ",\n".join(rows) + "\n}\n"


def save(record):
    """Writes the record, and the table and its picture from it (the table alone, and a line
    that says so, where Debian's matplotlib is missing)."""
    replace_file(RECORD, record_text(record))
    try:
        draw_picture(record)
    except Refusal as refusal:
        print(f"answers.py: {refusal}: the picture is left as it was", flush=True)
    write_table(record)


def finished(record, n):
    return "moves" in record.get(n, {})


def total_seconds(entry):
    return round(sum(run["seconds"] for run in entry["runs"]), 1)


def checkpoint_path(n):
    return os.path.join(FOLDER, f"{n}.checkpoint")


def read_checkpoint(path, n):
    """The lines of N's checkpoint at path as a dictionary of key to value. What can be judged
    without the search is checked, the format, the CRC-32 that queens-cluster seals it with, N
    and which lines it has, so that a damaged file is refused before anything starts;
    queens-cluster checks the rest as it resumes."""
    def refused(what):
        return Refusal(f"checkpoint {shown(path)} {what}")

    try:
        with open(path, "rb") as file:
            data = file.read()
    except OSError as error:
        raise Refusal(f"can't read checkpoint {shown(path)}: {error.strerror}") from None
    body, _, seal = data.rstrip(b"\n").rpartition(b"\n")
    body += b"\n"
    if not data.endswith(b"\n") or seal != b"crc32 %08x" % zlib.crc32(body):
        raise refused("does not match its checksum: it was changed or damaged")
    lines = body.decode("ascii", errors="replace").splitlines()
    if lines[0] not in CHECKPOINT_FORMATS:
        formats = " or ".join(f'"{format_line}"' for format_line in CHECKPOINT_FORMATS)
        raise refused(f"is not one of format {formats}")
    fields = dict(line.split(" ", 1) if " " in line else (line, "") for line in lines[1:])
    if [line.split(" ")[0] for line in lines[1:]] not in CHECKPOINT_FORMATS[lines[0]] or \
            not fields["visits"].isdigit():
        raise refused("is not a complete checkpoint")
    if fields["n"] != str(n):
        raise refused(f"is for N = {fields['n']}, not {n}")
    return fields


def further(checkpoint, than):
    """Whether a checkpoint (or a row of the record) has counted further than another (None:
    nothing counted yet). The search counts in order, so its row visits only grow; a finished
    one is furthest."""
    if than is None or "moves" in than:
        return than is None
    return "moves" in checkpoint or int(checkpoint["visits"]) > int(than["visits"])


def add_runs(record, n, runs, checkpoint):
    """Adds runs to N's row, which then stands where the checkpoint they left does: finished,
    with the first solution and its moves, or where its search is. A finished row stays
    finished."""
    runs = record.get(n, {"runs": []})["runs"] + runs
    if finished(record, n):
        record[n]["runs"] = runs
    elif "moves" in checkpoint:
        record[n] = {"columns": checkpoint["solution"], "moves": checkpoint["moves"],
                     "runs": runs}
    else:
        record[n] = {"visits": checkpoint["visits"], "position": checkpoint["position"],
                     "runs": runs}


def described_build():
    """The source the build was made from, as git names it."""
    described = subprocess.run(["git", "-C", ROOT, "describe", "--always"],
                               capture_output=True, text=True, check=False).stdout.strip()
    # The table and its record change as it runs: only a change elsewhere makes the build dirty.
    changed = subprocess.run(["git", "-C", ROOT, "diff", "--quiet", "HEAD", "--", ".",
                              ":!docs/answers.md", ":!docs/answers"],
                             capture_output=True, check=False).returncode == 1
    return f"{described or 'unknown'}{'-dirty' if changed else ''}"


def machine():
    """The processor, such as "AMD EPYC (family 26 model 2)": its model name alone may say no
    more than "AMD EPYC", for every generation."""
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as file:
            text = file.read()
    except OSError:
        return platform.processor() or "unknown processor"

    def field(name):
        found = re.search(rf"^{name}\s*:\s*(.+)$", text, re.MULTILINE)
        return found.group(1).strip() if found else None

    model = field("model name") or platform.processor() or "unknown processor"
    family = " ".join(f"{name} {field(key)}" for name, key in
                      [("family", "cpu family"), ("model", "model")] if field(key))
    return f"{model} ({family})" if family else model


def new_run(build, cores, began, seconds):
    """A run of the record: the build as git described it, this machine, the number of cores it
    counted with, the day it began and the seconds it counted."""
    return {"build": build, "machine": machine(), "cores": cores,
            "date": datetime.date.fromtimestamp(began).isoformat(), "seconds": round(seconds, 1)}


def lower_bound(n, visits, per_visit=None):
    """Every row visit counted before the first solution ends in a backtrack, N + 1 moves (N
    placements tried, and the step back), but those on the solution's way (at most N - 1 of
    them), and more visits follow."""
    return (n + 1 if per_visit is None else per_visit) * max(int(visits) - (n - 1), 0)


def finished_visits(n, moves, columns):
    """The row visits of a finished count: each that ends in a backtrack makes N + 1 moves, the
    N - 1 on the solution's way (the empty board's left out) make those of its columns, S the
    sum of them in all; None when the moves and the columns don't fit together."""
    backtracks, left = divmod(int(moves) - sum(int(column) for column in columns.split()), n + 1)
    return None if left or backtracks < 0 else backtracks + n - 1


def placements(n, moves, columns):
    """The tentative queen placements of a finished count: its moves but the backtrack steps,
    one for each row visit that ends in one, (moves - S) / (N + 1) of them."""
    backtracks = (int(moves) - sum(int(column) for column in columns.split())) // (n + 1)
    return int(moves) - backtracks


def who_counted(runs):
    """Each build, machine and number of cores that counted part of a row, with its share of the
    row's time when there are several, the largest first."""
    shares = {}
    for run in runs:
        key = (run["build"], run["cores"], run["machine"])
        shares[key] = shares.get(key, 0) + run["seconds"]
    total = sum(shares.values())
    named = []
    for (build, cores, machine_name), seconds in sorted(shares.items(), key=lambda s: -s[1]):
        name = f"{build} on {cores} core{'s' if cores != 1 else ''} of {machine_name}"
        if len(shares) > 1 and total > 0:
            percent = round(100 * seconds / total)
            name += f": {percent} %" if percent else ": under 1 %"
        named.append(name)
    return "; ".join(named)


FOUND = (
    "For each N, the first solution of the row-by-row search (the column of the queen in each "
    "row, from row 1 up, as `queens` prints them in its coordinate list), its exact number of "
    "moves and the tentative queen placements that follow from them, with the wall time the "
    "search took, summed over every run that counted part of it, and the builds and machines it "
    "was counted on, each with its share of that time. Produced by `python3 scripts/answers.py "
    "run build`, `python3 scripts/answers.py background start build` and, for counts finished "
    "elsewhere and handed to the project, `python3 scripts/answers.py take-in build`, never typed "
    "in. The placements are the moves but the backtrack steps, one for each row visit that ends "
    "in one: placements = moves - (moves - S) / (N + 1), S the sum of the solution's columns; "
    "OEIS A140450 publishes them for N = 1 to 45 (its terms for N = 1 to 33 are in "
    "[answers/A140450.txt](answers/A140450.txt)). `python3 scripts/answers.py check build` "
    "compares a build's answers with the table, the placements with the published ones, and each "
    "count's row visits with the 99.9 % interval of an estimate of its work made from its first "
    "solution (`build/tools/queens_estimate`). A time is that of whole runs of `queens-cluster` "
    "(MPI's start among it, some half a second), on the cores the build column names, of a "
    "machine other work shared: [the performance page](performance.md) has the measured speeds.")
NOT_FINISHED = (
    "An N not yet finished shows where its search stands: the moves are more than an exact lower "
    "bound, N + 1 for each row visit counted so far but those on the way to the solution (the "
    "placements N for each), and "
    "the position is the columns of the part of the tree last counted in search order "
    "(everything before it is counted). Its checkpoint (`docs/answers/N.checkpoint`) resumes it: "
    "`python3 scripts/answers.py run build --seconds 3600 --sizes N`, or at the lowest priority "
    "in the background, whenever the machine has cores to spare, `python3 scripts/answers.py "
    "background start build --sizes N` (N = 48, then 50, when no N is given; `background "
    "status`, `pause`, `resume` and `stop` follow it, and its process id and log are in "
    "`background-count/`, which git ignores).")
ESTIMATE = (
    "An N not yet finished has, in its last column, the estimate of its moves from its first "
    "solution, with their 95 % interval, and the time its count takes on this machine and on a "
    "hundred machines of the same processors, 64 cores each (`python3 scripts/answers.py "
    "estimate build N --first-solution \"C1 ... CN\"`, the first solution's 1-based columns, "
    "as OEIS A141843 publishes them for every N up to 61); without one, \"needs a first "
    "solution\".")
HEADER = ("| N | first solution (columns of rows 1 to N) | moves | placements | time (s) | build, "
          "cores and machine (share of the time) | estimate |")
PICTURE_TEXT = (
    "![The moves to the first solution against N, on a log scale, the even boards and the odd "
    "apart: both grow some tenfold every two or three steps of N, the even ones mostly above "
    "the odd ones beside them, at N = 42 a thousandfold](answers/moves.png)\n\n"
    "The moves of every row below against N, on a log scale, the even boards and the odd apart; "
    "a row not finished is drawn at its lower bound, with an arrow up. Drawn from the record by "
    "`python3 scripts/answers.py table` with Debian's matplotlib (python3-matplotlib).")


def picture_rows(record):
    """The rows of the table as the picture draws them, each with its kind."""
    rows = []
    for n in SIZES:
        entry = record.get(n)
        if entry is None:
            continue
        if "moves" in entry:
            rows.append({"n": n, "kind": "finished", "moves": int(entry["moves"])})
        elif lower_bound(n, entry["visits"]) > 0:
            rows.append({"n": n, "kind": "at least", "moves": lower_bound(n, entry["visits"])})
    return rows


def draw_picture(record):
    """Draws the picture of the record into docs/answers/moves.png (beside it first, then
    renamed over it); Refusal when it can't be drawn, with the picture left as it was."""
    new = os.path.join(FOLDER, ".moves.png.new")
    os.makedirs(FOLDER, exist_ok=True)
    try:
        drawn = subprocess.run(DRAWER + [new], input=json.dumps({"rows": picture_rows(record)}),
                               capture_output=True, text=True, check=False)
    except OSError as error:
        raise Refusal(f"can't draw the picture with {DRAWER[0]}: {error.strerror}") from None
    if drawn.returncode != 0:
        said = drawn.stderr.strip().splitlines()[-1:] or [f"status {drawn.returncode}"]
        raise Refusal(said[0].removeprefix("answers_picture.py: "))
    os.replace(new, PICTURE)


# A line of Markdown that starts with one of these is a list item, a heading or a quote.
LINE_STARTS = re.compile(r"[-+*#>]|\d+[.)]")


def wrapped(paragraph, width=100):
    """A paragraph of the table's page as its documents are wrapped: at 100 characters, and
    never before a word that would make the line a list item or a heading."""
    lines = [[]]
    for word in paragraph.split(" "):
        if lines[-1] and len(" ".join(lines[-1] + [word])) > width:
            carried = []
            while LINE_STARTS.fullmatch(word if not carried else carried[0]) and \
                    len(lines[-1]) > 1:
                carried.insert(0, lines[-1].pop())
            lines.append(carried)
        lines[-1].append(word)
    return "\n".join(" ".join(line) for line in lines)


def estimate_text(entry):
    """The table's estimate of an unfinished row (answers_planned.py makes it)."""
    planned = entry.get("estimate")
    if planned is None:
        return "needs a first solution"
    return (f"{planned['moves']} moves (95 %: {planned['low']} to {planned['high']}): "
            f"{planned['here']}, {planned['cluster']} ({planned['date']})")


def write_table(record):
    lines = ["# Every answer", ""]
    for paragraph in PICTURE_TEXT.split("\n\n") + [FOUND, NOT_FINISHED, ESTIMATE]:
        lines += [wrapped(paragraph), ""]
    lines += [HEADER, "|---|---|---|---|---|---|---|"]
    for n in SIZES:
        entry = record.get(n)
        if entry is None:
            lines.append(f"| {n} | not counted yet | | | | | |")
        elif "moves" in entry:
            lines.append(f"| {n} | {entry['columns']} | {entry['moves']} | "
                         f"{placements(n, entry['moves'], entry['columns'])} | "
                         f"{total_seconds(entry)} | {who_counted(entry['runs'])} | |")
        else:
            bound = lower_bound(n, entry["visits"])
            tried = lower_bound(n, entry["visits"], per_visit=n)
            lines.append(f"| {n} | not finished: counted up to position {entry['position']} "
                         f"({entry['visits']} row visits) | more than {bound} | more than "
                         f"{tried} | {total_seconds(entry)} so far | "
                         f"{who_counted(entry['runs'])} | {estimate_text(entry)} |")
    replace_file(TABLE, "\n".join(lines) + "\n")
