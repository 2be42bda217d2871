#!/usr/bin/env python3
"""scripts/answers.py's take-in and check run as a user runs them, in a tree of its own
(tests/support/answers_tree.py): a finished count handed over in the shared folder is checked
and taken in with the runs its note tells of, in either wording such notes use; each thing
wrong with one gets one line and status 2, with nothing changed; check compares the placements
with the published ones and the visits with the estimate's interval, and says so.
Usage: take_in_and_check.py ROOT BUILD [unittest arguments]"""
import json
import os
import subprocess
import sys
import unittest
import zlib

ROOT, BUILD = sys.argv[1], sys.argv[2]
del sys.argv[1:3]
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from answers_tree import AnswersTree  # noqa: E402

AnswersTree.root = ROOT
COLUMNS = "1 3 5 8 10 12 6 11 2 7 9 4"  # of N = 12, which makes 3315 moves, 260 row visits
# A note in the words of one kind, its day and build first: a count of its own from the start.
DATED_NOTE = """# N = 12, counted by queens-cluster

- How: one job carried across two runs by its checkpoint.
  - 2026-12-20, build 0123abc: 2 minutes alone (1 rank, 2 threads) on 2 cores of an Intel Xeon
    (Skylake-SP, AVX-512), stopped by SIGTERM at 100 row visits.
  - 2026-12-21, build 4567def: resumed alone (1 rank, 4 threads, cores 0-3) on a 4-core AMD
    EPYC (family 25 model 1, AVX2), at the lowest priority: 1 hour 30 seconds to the end.
"""
DATED_RUNS = [
    {"build": "0123abc", "machine": "Intel Xeon (Skylake-SP)", "cores": 2, "date": "2026-12-20",
     "seconds": 120.0},
    {"build": "4567def", "machine": "AMD EPYC (family 25 model 1)", "cores": 4,
     "date": "2026-12-21", "seconds": 3630.0}]
# And of the other, a count that went on from the project's own checkpoint.
RESUMED_NOTE = """# N = 12, counted by queens-cluster

- How: resumed from `docs/answers/12.checkpoint` (1 s on one core) with build 89abcde alone
  (1 rank, 3 threads, cores 0-2) on a 3-core AMD EPYC (family 26 model 2, AVX-512), at the
  lowest priority beside other work, 2027-01-03: about 1.5 minutes to the end.
"""
RESUMED_RUN = {"build": "89abcde", "machine": "AMD EPYC (family 26 model 2)", "cores": 3,
               "date": "2027-01-03", "seconds": 90.0}
EARLIER_RUN = {"build": "d02f442", "machine": "AMD EPYC", "cores": 1, "date": "2026-12-18",
               "seconds": 1.0}
CHECK_LINE = ("N = 12: same; placements 3066, as A140450; visits 260 within the estimate's "
              "99.9 % interval, 260 to 260")


def sealed(lines):
    """A checkpoint of these lines, sealed with its CRC-32 as queens-cluster seals it."""
    body = "".join(f"{line}\n" for line in lines)
    return f"{body}crc32 {zlib.crc32(body.encode()):08x}\n"


def finished_checkpoint(visits="260", solution=COLUMNS, moves="3315"):
    return sealed(["queens-cluster checkpoint 1", "n 12", f"visits {visits}",
                   f"solution {solution}", f"moves {moves}"])


class Tree(AnswersTree):
    def hand_over(self, checkpoint, note):
        self.write(os.path.join(self.shared, "12.checkpoint"), checkpoint)
        self.write(os.path.join(self.shared, "12.md"), note)

    def unfinished_row(self):
        """The row of 12 as a count of a second would leave it."""
        self.write(self.path("docs", "answers", "record.json"), json.dumps(
            {"12": {"visits": "30", "position": "1 3 5", "runs": [EARLIER_RUN]}}))


class TakeIn(Tree):
    def test_a_finished_count_is_checked_and_taken_in_with_the_runs_of_its_note(self):
        # queens-cluster's own checkpoint, of a count to its end.
        handed = os.path.join(self.shared, "12.checkpoint")
        subprocess.run([os.path.join(BUILD, "queens-cluster"), "12", "--checkpoint", handed],
                       stdout=subprocess.DEVNULL, check=True)
        self.write(os.path.join(self.shared, "12.md"), DATED_NOTE)
        self.unfinished_row()
        self.said(["take-in", BUILD],
                  r"N = 12: taken in, 3315 moves; its 260 row visits lie in the estimate's "
                  r"99\.9 % interval, 260 to 260; 2 runs in the record")
        with open(handed, encoding="ascii") as theirs, \
                open(self.path("docs", "answers", "12.checkpoint"), encoding="ascii") as ours:
            self.assertEqual(ours.read(), theirs.read())
        # Not resumed from the project's checkpoint: the note's runs are the row's.
        self.assertEqual(self.record()["12"],
                         {"columns": COLUMNS, "moves": "3315", "runs": DATED_RUNS})
        self.assertEqual(self.table_row(12),
                         f"| 12 | {COLUMNS} | 3315 | 3066 | 3750.0 | 4567def on 4 cores of AMD "
                         "EPYC (family 25 model 1): 97 %; 0123abc on 2 cores of Intel Xeon "
                         "(Skylake-SP): 3 % |\n")
        self.assertTrue(os.path.exists(self.path("docs", "answers", "moves.png")))
        self.said(["check", BUILD, "--within", "1e9"], CHECK_LINE)
        self.said(["take-in", BUILD], f"no finished count to take in from {self.shared}")

    def test_a_count_resumed_from_the_projects_checkpoint_adds_its_runs(self):
        self.hand_over(finished_checkpoint(), RESUMED_NOTE)
        self.unfinished_row()
        self.said(["take-in", BUILD, "--sizes", "12"], r"N = 12: taken in, .*; 2 runs in the "
                  r"record")
        self.assertEqual(self.record()["12"]["runs"], [EARLIER_RUN, RESUMED_RUN])

    def test_each_thing_wrong_is_one_line_and_status_2_with_nothing_changed(self):
        empty = os.path.join(self.folder, "empty")
        os.makedirs(empty)
        good = finished_checkpoint()
        damaged = good.replace("3315", "3316")
        later = "1 3 5 10 8 11 2 12 6 9 7 4"  # the second solution of 12
        cases = [
            ("a damaged checkpoint", BUILD, damaged, DATED_NOTE,
             rf"checkpoint {self.shared}/12.checkpoint does not match its checksum: it was "
             r"changed or damaged"),
            ("a solution that is none", BUILD, finished_checkpoint(solution=COLUMNS[:-1] + "5"),
             DATED_NOTE,
             rf"checkpoint {self.shared}/12.checkpoint: 1 3 5 8 10 12 6 11 2 7 9 5 is not a "
             r"solution of N = 12"),
            ("moves the visits don't make", BUILD, finished_checkpoint(moves="3328"), DATED_NOTE,
             rf"checkpoint {self.shared}/12.checkpoint: 3328 moves are not what 260 row visits "
             r"make with its solution"),
            ("visits outside the interval", BUILD,
             finished_checkpoint(visits="261", moves="3328"), DATED_NOTE,
             rf"checkpoint {self.shared}/12.checkpoint: its 261 row visits lie outside the "
             r"estimate's 99\.9 % interval, 260 to 260"),
            ("a solution not the first", BUILD,
             finished_checkpoint(visits="300", solution=later, moves="3835"), DATED_NOTE,
             rf'N = 12: "{later}" is not the first solution of N = 12: the search finds '
             r"another before it"),
            ("a note that tells of no run", BUILD, good, "# N = 12\n\nCounted somewhere.\n",
             rf"the note {self.shared}/12.md does not say which build counted its checkpoint, "
             r".*"),
            ("a build without the estimate", empty, good, DATED_NOTE,
             rf"{empty} has no tools/queens_estimate"),
        ]
        for name, build, checkpoint, note, line in cases:
            with self.subTest(name):
                self.hand_over(checkpoint, note)
                self.unfinished_row()
                before = self.snapshot()
                self.said(["take-in", build], rf"answers.py: {line}", status=2)
                self.assertEqual(self.snapshot(), before)
        self.said(["take-in", BUILD, "--sizes", "51"],
                  r"answers.py: N = 51 is not a board of the table \(4 to 50\)", status=2)


class Check(Tree):
    def finished_row(self, moves="3315"):
        self.write(self.path("docs", "answers", "record.json"), json.dumps(
            {"12": {"columns": COLUMNS, "moves": moves, "runs": [EARLIER_RUN]}}))

    def published(self, twelve):
        """The tree's published terms, with N = 12's term changed or (None) left out."""
        path = self.path("docs", "answers", "A140450.txt")
        with open(path, encoding="utf-8") as file:
            lines = [line for line in file if not line.startswith("12 ")]
        self.write(path, "".join(lines) + (f"12 {twelve}\n" if twelve else ""))

    def test_placements_other_than_published_are_a_difference(self):
        self.finished_row()
        self.said(["check", BUILD], CHECK_LINE)
        self.published(3067)
        self.said(["check", BUILD],
                  r"N = 12: same; placements 3066, A140450 says 3067; visits 260 within .*",
                  status=1)

    def test_visits_outside_the_interval_are_said_and_change_no_status(self):
        self.finished_row(moves="3328")  # a row visit more
        self.published(None)
        self.said(["check", BUILD, "--within", "0"],
                  r"N = 12: placements 3078; visits 261 outside the estimate's 99\.9 % "
                  r"interval, 260 to 260")

    def test_moves_no_visits_make_are_a_difference(self):
        self.finished_row(moves="3316")
        self.said(["check", BUILD, "--within", "0"],
                  r"N = 12: placements 3067, A140450 says 3066; moves that no row visits make "
                  r"with this solution", status=1)

    def test_a_mistake_is_one_line_and_status_2(self):
        self.finished_row()
        self.said(["check", BUILD, "--probes", "0"],
                  r"answers.py: argument --probes: probes must be a whole number from 1 up, not "
                  r"'0' \(see answers.py --help\)", status=2)
        os.remove(self.path("docs", "answers", "A140450.txt"))
        self.said(["check", BUILD],
                  r"answers.py: can't read the published terms docs/answers/A140450.txt: No "
                  r"such file or directory", status=2)


if __name__ == "__main__":
    unittest.main()
