"""Counts handed to the project in the shared folder beside its tree (../shared/answers/): a
queens-cluster checkpoint, N.checkpoint, with a note, N.md, that says which build counted it,
on which machine and cores, on which day and for how long, in either of the words such notes
use, a run to a sentence:

    ... with build e9ac154 alone (1 rank, 13 threads, cores 0-12) on a 15-core AMD EPYC
    (family 26 model 2, AVX-512 with VPOPCNTDQ), at the lowest priority beside other work,
    2027-01-03: 15 minutes.

    - 2026-12-16, build 6c00520: 79 minutes alone (1 rank, 2 threads) on 2 cores of an Intel
      Xeon (Skylake-SP, AVX-512), stopped by SIGTERM at 10939965592234 row visits.

The machine is named as the note names it, its model and the first words in brackets after it
(its family and model, where the note gives them). Such a checkpoint that has counted further
than the one in docs/answers/ replaces it, and when the record stands behind it, the runs of its
note join N's row if the note says that they went on from docs/answers/N.checkpoint ("resumed
from `docs/answers/N.checkpoint`"), or else, as the runs of a count of its own from the start,
take the place of the runs the row had."""
import os
import re

from answers_record import (
    ROOT,
    Refusal,
    add_runs,
    checkpoint_path,
    finished,
    further,
    read_checkpoint,
    replace_file,
    shown,
)

SHARED = os.path.normpath(os.path.join(ROOT, "..", "shared", "answers"))
# A run as a note tells it (the note's words on one line), the machine its model name and its
# family and model: "with build B alone (...) on a MODEL (family F model M, ...), ..., DATE: TIME."
NOTE_RUN = re.compile(
    r"with build (?P<build>[0-9a-f]{7,40}(?:-dirty)?) alone "
    r"\((?:\d+ ranks?, )?(?P<cores>\d+) threads?[^)]*\) "
    r"on an? (?:\d+-core )?(?P<model>[^(]+?) \((?P<family>family \d+(?: model \d+)?)[^)]*\)"
    r"[^:]*?(?P<date>\d{4}-\d\d-\d\d): (?P<time>.+?)\.(?:\s|$)")
# Or with its day and build first: "DATE, build B: [TIME] alone (...) on [C cores of] a MODEL
# (WORDS, ...), ...[: TIME ...]."
NOTE_RUN_DATED = re.compile(
    r"(?P<date>\d{4}-\d\d-\d\d), build (?P<build>[0-9a-f]{7,40}(?:-dirty)?): (?P<before>[^():]*?)"
    r"alone \((?:\d+ ranks?, )?(?P<cores>\d+) threads?[^)]*\) "
    r"on (?:\d+ cores of )?an? (?:\d+-core )?(?P<model>[^(]+?) \((?P<family>[^,)]+)[^)]*\)"
    r"(?P<after>[^.]*)\.(?:\s|$)")
DURATION = re.compile(r"(\d+(?:\.\d+)?) (hour|minute|second)s?\b")
SECONDS = {"hour": 3600, "minute": 60, "second": 1}


def note_text(path):
    try:
        with open(path, encoding="utf-8") as file:
            return " ".join(file.read().split())
    except OSError as error:
        raise Refusal(f"can't read the note {shown(path)}: {error.strerror}") from None


def note_runs(path):
    """The runs a note tells of, as the record keeps them, in the note's order; a note that
    tells of none in words this reads is refused."""
    text = note_text(path)
    found_runs = [(found.start(), found, found["time"]) for found in NOTE_RUN.finditer(text)]
    found_runs += [(found.start(), found, f"{found['before']} {found['after']}")
                   for found in NOTE_RUN_DATED.finditer(text)]
    runs = []
    for _, found, time_words in sorted(found_runs, key=lambda run: run[0]):
        seconds = sum(float(amount) * SECONDS[unit]
                      for amount, unit in DURATION.findall(time_words))
        runs.append({"build": found["build"], "machine": f"{found['model']} ({found['family']})",
                     "cores": int(found["cores"]), "date": found["date"],
                     "seconds": round(seconds, 1)})
    if not runs or not all(run["seconds"] for run in runs):
        raise Refusal(f"the note {shown(path)} does not say which build counted its checkpoint, on "
                      "which machine and for how long, as \"with build B alone (... T threads ...) "
                      "on a MODEL (family F model M, ...), ..., DATE: TIME.\"")
    return runs


def note_resumed_ours(path, n):
    """Whether the note says that its count went on from the project's own checkpoint of N."""
    return re.search(rf"resumed from `?docs/answers/{n}\.checkpoint", note_text(path)) is not None


def runs_taken(record, n, note):
    """The runs N's row has once the note's count is taken in: the row's and the note's, or the
    note's alone when its count did not go on from the project's checkpoint."""
    runs = note_runs(note)
    if note_resumed_ours(note, n):
        return record.get(n, {"runs": []})["runs"] + runs
    return runs


def planned_takings(record, sizes):
    """What to take in for each N of sizes, before anything is changed: (N, its checkpoint in the
    shared folder, whether it replaces the one in docs/answers/, the runs of its note that the
    record lacks). A damaged checkpoint or a note that can't be read is refused."""
    plans = []
    for n in sizes:
        theirs_path = os.path.join(SHARED, f"{n}.checkpoint")
        if not os.path.exists(theirs_path):
            continue
        theirs = read_checkpoint(theirs_path, n)
        ours = read_checkpoint(checkpoint_path(n), n) if os.path.exists(checkpoint_path(n)) \
            else None
        replaces = further(theirs, ours)
        # A record behind the shared checkpoint lacks the runs that counted it, even where
        # docs/answers/ has counted further still from a copy of it.
        behind = not finished(record, n) and further(theirs, record.get(n))
        runs = runs_taken(record, n, os.path.join(SHARED, f"{n}.md")) if behind else None
        if replaces or runs:
            plans.append((n, theirs_path, replaces, runs))
    return plans


def take_in(record, plans):
    """Carries out planned_takings' plans on the record (which the caller saves)."""
    for n, theirs_path, replaces, runs in plans:
        with open(theirs_path, encoding="ascii") as file:
            text = file.read()
        if replaces:
            replace_file(checkpoint_path(n), text)
        if runs:
            record.pop(n, None)  # its runs are all in runs
            add_runs(record, n, runs, read_checkpoint(theirs_path, n))
