#!/usr/bin/env python3
"""queens-cluster N --estimate run as a user runs it: the lines a script reads, the same estimate
for the same seed whether the first solution is given or read from a finished checkpoint, an
interval that holds the count handed to the project, and every mistake refused with one line and
status 2, nothing counted or written.
Usage: estimate_end_to_end.py QUEENS_CLUSTER QUEENS [unittest arguments]"""
import os
import re
import signal
import sys
import tempfile
import time
import unittest
import zlib

import queens_report
from cluster_support import (
    MPIRUN,
    REFUSAL_UNDER_THE_LAUNCHER_IS_THE_LINE_ALONE,
    Refusals,
    TemporaryFolder,
    run,
    start,
    wait_for_position,
)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from lasting_search import lasting_search

CLUSTER, QUEENS = sys.argv[1], sys.argv[2]
# Seconds of counting: long enough for progress lines and a stop part-way.
LONG = lasting_search(QUEENS, 5)
LONG.confine()
LONG_N = LONG.n
HERE = os.path.dirname(os.path.abspath(__file__))
FINISHED = os.path.join(HERE, "checkpoints")

NUMBER = r"[0-9]+(?:\.[0-9]+)?(?:e-?[0-9]+)?"
# The lines of an estimate, every number in its place; the rate and the time are this machine's.
LINES = re.compile(
    rf"visits (?P<visits>{NUMBER}) se (?P<se>{NUMBER}) low (?P<low>{NUMBER}) "
    rf"high (?P<high>{NUMBER})\n"
    rf"moves (?P<moves>{NUMBER}) se {NUMBER} low {NUMBER} high {NUMBER}\n"
    rf"probes (?P<probes>[0-9]+) seed (?P<seed>[0-9]+) seconds [0-9]+\.[0-9][0-9]\n"
    rf"rate (?P<rate>{NUMBER}) moves/s ranks (?P<measured_ranks>[0-9]+) "
    rf"threads (?P<threads>[0-9]+)\n"
    rf"time {NUMBER} (?:s|min|h|days|years)\n"
    rf"(?P<what_if>rate (?P<what_if_rate>{NUMBER}) moves/s ranks (?P<ranks>[0-9]+) "
    rf"threads (?P<all_threads>[0-9]+)\ntime {NUMBER} (?:s|min|h|days|years)\n)?")


def sealed(body):
    return body + b"crc32 %08x\n" % zlib.crc32(body)


def fields(text):
    return dict((line.decode() + " ").split(" ", 1) for line in text.splitlines())


def finished_fields(n):
    with open(os.path.join(FINISHED, f"{n}.checkpoint"), "rb") as file:
        return {key: value.strip() for key, value in fields(file.read()).items()}


def moves_of_queens(n):
    report = queens_report.report_of_queens(QUEENS, str(n)).decode()
    return int(re.search(r"The number of moves is ([0-9]+)", report).group(1))


class Estimate(TemporaryFolder, unittest.TestCase):
    def estimate(self, arguments, launcher=()):
        result = run(list(launcher) + [CLUSTER] + arguments)
        self.assertEqual(result.stderr, b"")
        self.assertEqual(result.returncode, 0)
        match = LINES.fullmatch(result.stdout.decode())
        self.assertIsNotNone(match, result.stdout)
        return result.stdout.decode(), match

    def finished_checkpoint(self, n):
        path = os.path.join(self.folder, f"{n}.checkpoint")
        self.assertEqual(run([CLUSTER, str(n), "--checkpoint", path]).returncode, 0)
        with open(path, "rb") as file:
            return path, fields(file.read())["solution"].strip()

    def test_small_boards_are_counted_outright_to_the_moves_of_queens(self):
        for n in [4, 8, 13, 20]:
            path, solution = self.finished_checkpoint(n)
            for arguments in [["--first-solution", solution], ["--checkpoint", path]]:
                with self.subTest(n=n, arguments=arguments[0]):
                    _, match = self.estimate([str(n), "--estimate"] + arguments)
                    self.assertEqual(match["se"], "0")
                    self.assertEqual(int(match["moves"]), moves_of_queens(n))
                    self.assertEqual(match["low"], match["visits"])
                    self.assertEqual(match["high"], match["visits"])

    def test_a_seed_gives_the_same_estimate_from_either_source(self):
        known = finished_fields(46)
        checkpoint = os.path.join(FINISHED, "46.checkpoint")
        given, given_match = self.estimate(["46", "--estimate", "--seed", "12345", "--probes",
                                            "300000", "--first-solution", known["solution"]])
        read, read_match = self.estimate(["--checkpoint", checkpoint, "--estimate", "46",
                                          "--seed", "012345", "--probes", "300000"])
        # All but the seconds and the rate, which are measured.
        self.assertEqual(given.split("\n")[:2], read.split("\n")[:2])
        self.assertEqual(given_match["seed"], "12345")
        self.assertEqual(read_match["seed"], "12345")
        self.assertLess(abs(int(given_match["probes"]) - 300000), 1000)
        # This seed's interval holds the count handed to the project.
        self.assertLessEqual(float(given_match["low"]), int(known["visits"]))
        self.assertGreaterEqual(float(given_match["high"]), int(known["visits"]))
        other, _ = self.estimate(["46", "--estimate", "--seed", "12346", "--probes", "300000",
                                  "--first-solution", known["solution"]])
        self.assertNotEqual(other.split("\n")[0], given.split("\n")[0])

    def test_every_rank_probes_and_the_estimates_combine(self):
        known = finished_fields(46)
        arguments = ["46", "--estimate", "--seed", "12345", "--first-solution", known["solution"]]
        alone, _ = self.estimate(arguments + ["--probes", "300000"])
        for ranks in [1, 2, 3]:
            launcher = MPIRUN + ["-n", str(ranks)]
            with self.subTest(ranks=ranks):
                # The probes asked for, shared out among the ranks.
                lines, match = self.estimate(arguments + ["--probes", "300000"], launcher)
                self.assertEqual(match["measured_ranks"], str(ranks))
                self.assertGreaterEqual(int(match["threads"]), ranks)
                self.assertLess(abs(int(match["probes"]) - 300000), 1000 * ranks)
                self.assertLessEqual(float(match["low"]), int(known["visits"]))
                self.assertGreaterEqual(float(match["high"]), int(known["visits"]))
                if ranks == 1:  # rank 0 probes with the seed itself
                    self.assertEqual(lines.split("\n")[:2], alone.split("\n")[:2])
                else:
                    self.assertNotEqual(lines.split("\n")[0], alone.split("\n")[0])
        # Without --probes, each rank makes the default: three ranks, three times the probes.
        _, one = self.estimate(arguments)
        _, three = self.estimate(arguments, MPIRUN + ["-n", "3"])
        self.assertLess(abs(int(three["probes"]) - 3 * int(one["probes"])), 1000)
        self.assertLess(float(three["se"]), float(one["se"]) / 1.5)

    def test_the_seed_from_the_clock_is_said(self):
        _, first = self.estimate(["30", "--estimate", "--probes", "1000", "--first-solution",
                                  finished_solution_of_30()])
        _, again = self.estimate(["30", "--estimate", "--probes", "1000", "--seed",
                                  first["seed"], "--first-solution", finished_solution_of_30()])
        self.assertEqual(first["visits"], again["visits"])

    def test_what_if_on_other_ranks_and_threads(self):
        solution = finished_solution_of_30()
        for extra, ranks, threads_each in [(["--ranks", "100", "--threads", "64"], 100, 64),
                                           (["--ranks", "3"], 3, None),
                                           (["--threads", "0002"], 1, 2)]:
            with self.subTest(extra=extra):
                _, match = self.estimate(["30", "--estimate", "--probes", "1000",
                                          "--first-solution", solution] + extra)
                self.assertIsNotNone(match["what_if"])
                self.assertEqual(int(match["ranks"]), ranks)
                each = threads_each or int(match["threads"])
                self.assertEqual(int(match["all_threads"]), ranks * each)
                # As fast a thread as the one measured; each rate is said to two significant
                # digits, which may round them up to 5 % apart each way.
                expected = float(match["rate"]) / int(match["threads"]) * ranks * each
                self.assertAlmostEqual(float(match["what_if_rate"]) / expected, 1, delta=0.11)
        _, plain = self.estimate(["30", "--estimate", "--probes", "1000", "--first-solution",
                                  solution])
        self.assertIsNone(plain["what_if"])


_SOLUTIONS = {}


def finished_solution(n):
    """The first solution of n, from a count of its own."""
    if n not in _SOLUTIONS:
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "n.checkpoint")
            run([CLUSTER, str(n), "--checkpoint", path])
            with open(path, "rb") as file:
                _SOLUTIONS[n] = fields(file.read())["solution"].strip()
    return _SOLUTIONS[n]


def finished_solution_of_30():
    return finished_solution(30)


# The share of a count given its first solution, on its progress lines.
SHARE = re.compile(r", ([0-9]+\.[0-9]) % ± ([0-9]+\.[0-9])(?:, ([0-9.]+ (?:s|min|h|days|years)) "
                   r"left)?(?:, at [0-9 ]+)?$")


def shares(stderr):
    """The shares the progress lines say, in order."""
    found = []
    for line in stderr.decode().splitlines():
        match = SHARE.search(line)
        if line.startswith("queens-cluster: N = ") and match:
            found.append(float(match.group(1)))
    return found


class CountGivenItsFirstSolution(TemporaryFolder, unittest.TestCase):
    def read(self):
        with open(self.path, "rb") as file:
            return file.read()

    def test_the_share_climbs_to_all_of_it_over_stops_and_resumes(self):
        solution = finished_solution(LONG_N)
        seen = []
        arguments = ["--checkpoint", self.path, "--progress-every", "0.2", "--checkpoint-every",
                     "0.05"]
        job = start([CLUSTER, LONG_N, "--first-solution", solution] + arguments)
        wait_for_position(self.path)
        # Kept from the first write on, in the format's third version.
        text = self.read()
        self.assertTrue(text.startswith(b"queens-cluster checkpoint 3\n"), text)
        self.assertEqual(fields(text)["first-solution"].strip(), solution)
        time.sleep(2.5)  # half-way
        job.send_signal(signal.SIGTERM)
        _, err = job.communicate(timeout=30)
        if job.returncode == -signal.SIGTERM:
            seen += shares(err)
            # Resumed without it: the checkpoint gives it.
            result = run([CLUSTER, LONG_N] + arguments)
        else:
            result = run([CLUSTER, LONG_N] + arguments)  # it finished first: the answer at once
            seen += shares(err)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout, queens_report.report_of_queens(QUEENS, LONG_N))
        seen += shares(result.stderr)
        self.assertGreater(len(seen), 2, seen)
        self.assertEqual(seen, sorted(seen))  # never backwards, over both runs
        self.assertTrue(all(share <= 100 for share in seen), seen)
        self.assertEqual(seen[-1], 100.0)
        last = [line for line in (err + result.stderr).decode().splitlines()
                if line.startswith("queens-cluster: N = ")][-1]
        self.assertTrue(last.endswith(", 100.0 % ± 0.0, 0.0 s left"), last)
        # The count lies within its estimate: nothing more is said.
        self.assertNotIn("differs", (err + result.stderr).decode())
        self.assertNotIn("outside", (err + result.stderr).decode())
        self.assertEqual(fields(self.read())["first-solution"].strip(), solution)

    def test_a_solution_found_other_than_the_one_given_is_said(self):
        result = run([CLUSTER, "8", "--checkpoint", self.path, "--first-solution",
                      "1 6 8 3 7 4 2 5"])
        self.assertEqual(result.stdout, queens_report.report_of_queens(QUEENS, "8"))
        self.assertEqual(result.stderr.decode(),
                         "queens-cluster: the first solution found, 1 5 8 6 3 7 2 4, differs "
                         "from the one given, 1 6 8 3 7 4 2 5\n")
        self.assertEqual(result.returncode, 0)

    def test_visits_outside_the_estimate_are_said(self):
        solution = finished_solution(LONG_N)
        job = start([CLUSTER, LONG_N, "--first-solution", solution, "--checkpoint", self.path,
                     "--checkpoint-every", "0.05"])
        wait_for_position(self.path)
        job.send_signal(signal.SIGTERM)
        job.communicate(timeout=30)
        if job.returncode != -signal.SIGTERM:
            self.skipTest("the count finished before it was stopped")
        # A hand that adds a million million visits, the checksum made anew.
        text = self.read()
        visits = int(fields(text)["visits"])
        body = text[:text.index(b"crc32 ")].replace(b"visits %d\n" % visits,
                                                    b"visits %d\n" % (visits + 10**12))
        with open(self.path, "wb") as file:
            file.write(sealed(body))
        result = run([CLUSTER, LONG_N, "--checkpoint", self.path])
        self.assertEqual(result.returncode, 0)
        # The report is the count's, its moves from the visits as the checkpoint has them.
        report = queens_report.report_of_queens(QUEENS, LONG_N)
        self.assertEqual(result.stdout.split(b"\n")[:2], report.split(b"\n")[:2])
        found = re.search(r"queens-cluster: the row visits counted, ([0-9]+), lie outside the "
                          r"estimate's 99\.9 % interval, ([0-9]+) to ([0-9]+)\n$",
                          result.stderr.decode())
        self.assertIsNotNone(found, result.stderr)
        self.assertGreater(int(found.group(1)), int(found.group(3)))

    def test_first_solutions_that_cannot_be_this_counts(self):
        finished = sealed(b"queens-cluster checkpoint 2\nn 8\nvisits 112\nseconds 0.001\n"
                          b"solution 1 5 8 6 3 7 2 4\nmoves 981\n")
        given_before = sealed(b"queens-cluster checkpoint 3\nn 8\nvisits 10\nseconds 0.001\n"
                              b"first-solution 1 5 8 6 3 7 2 4\nposition 1 4\n")
        at_its_branch = sealed(b"queens-cluster checkpoint 2\nn 8\nvisits 30\nseconds 0.001\n"
                               b"position 1 5\n")
        name = f"checkpoint {self.path}"
        for contents, given, reason in [
            (finished, "1 6 8 3 7 4 2 5",
             f"--first-solution differs from the first solution {name} holds, 1 5 8 6 3 7 2 4"),
            (given_before, "1 6 8 3 7 4 2 5",
             f"--first-solution differs from the one {name} was given, 1 5 8 6 3 7 2 4"),
            (at_its_branch, "1 5 8 6 3 7 2 4",
             f"--first-solution cannot be the first: {name} has counted past it, to 1 5"),
            (None, "1 5 8 6 3 7 2", "--first-solution has 7 columns, not one for each of the 8 "
                                    "rows"),
        ]:
            for launcher in [(), tuple(MPIRUN + ["-n", "2"])]:
                with self.subTest(reason=reason, launcher=launcher):
                    if contents is not None:
                        with open(self.path, "wb") as file:
                            file.write(contents)
                    result = run(list(launcher) + [CLUSTER, "8", "--checkpoint", self.path,
                                                   "--first-solution", given])
                    if not launcher or REFUSAL_UNDER_THE_LAUNCHER_IS_THE_LINE_ALONE:
                        self.assertEqual(result.stderr.decode(), f"queens-cluster: {reason}\n")
                        self.assertEqual(result.returncode, 2)
                    self.assertNotEqual(result.returncode, 0)
                    self.assertEqual(result.stdout, b"")
                    self.assertEqual(os.listdir(self.folder),
                                     ["q.ckpt"] if contents is not None else [])
                    if contents is not None:
                        self.assertEqual(self.read(), contents)
                        os.remove(self.path)


class BadInput(TemporaryFolder, Refusals, unittest.TestCase):
    CLUSTER = CLUSTER

    FIRST_OF_8 = "1 5 8 6 3 7 2 4"

    def test_first_solutions_that_cannot_be_the_first(self):
        finished = sealed(b"queens-cluster checkpoint 2\nn 8\nvisits 112\nseconds 0.001\n"
                          b"solution 1 5 8 6 3 7 2 4\nmoves 981\n")
        # Part-way, at the second row's column 5: the first solution's own branch, counted.
        at_its_branch = sealed(b"queens-cluster checkpoint 2\nn 8\nvisits 30\nseconds 0.001\n"
                               b"position 1 5\n")
        before_it = sealed(b"queens-cluster checkpoint 2\nn 8\nvisits 10\nseconds 0.001\n"
                           b"position 1 4\n")
        name = f"checkpoint {self.path}"
        cases = [
            (["--first-solution", "1 5 8 6 3 7 2"], None,
             "--first-solution has 7 columns, not one for each of the 8 rows"),
            (["--first-solution", "1 5 8 6 3 7 2 5"], None,
             "--first-solution has column 5 twice, in row 2 and row 8"),
            (["--first-solution", "1 2 8 6 3 7 5 4"], None,
             "--first-solution's queens in row 1 and row 2 attack each other along a diagonal"),
            (["--first-solution", "1 5 8 6 3 7 2 9"], None,
             "--first-solution's column \"9\" in row 8 is outside 1 to 8"),
            (["--first-solution", "1 5 8 6 3 7 2 0"], None,
             "--first-solution's column \"0\" in row 8 is outside 1 to 8"),
            (["--first-solution", "one five"], None,
             "--first-solution takes the columns of rows 1 to 8, each from 1 to 8, not "
             "\"one five\""),
            # A solution, but not the first.
            (["--first-solution", "1 6 8 3 7 4 2 5"], None,
             "--first-solution is not the first solution of N = 8: the search finds another "
             "before it"),
            (["--first-solution", "1 6 8 3 7 4 2 5", "--checkpoint", self.path], finished,
             f"--first-solution differs from the first solution {name} holds, "
             f"{self.FIRST_OF_8}"),
            (["--first-solution", self.FIRST_OF_8, "--checkpoint", self.path], at_its_branch,
             f"--first-solution cannot be the first: {name} has counted past it, to 1 5"),
            # The search has not yet come to the solution: the estimate still needs it.
            (["--checkpoint", self.path], before_it,
             "the estimate of N = 8 needs its first solution: give it with --first-solution "
             "\"C1 ... CN\" or --checkpoint with a finished count; first solutions are published "
             "for N up to 61 as OEIS A141843"),
            ([], None,
             "the estimate of N = 8 needs its first solution: give it with --first-solution "
             "\"C1 ... CN\" or --checkpoint with a finished count; first solutions are published "
             "for N up to 61 as OEIS A141843"),
            (["--first-solution", self.FIRST_OF_8, "--checkpoint", self.path], None,
             f"{name} does not exist; --estimate only reads one"),
            (["--checkpoint", self.path], b"queens-cluster checkpoint 2\n",
             f"{name} is cut short"),
        ]
        for arguments, contents, reason in cases:
            for launcher in [(), tuple(MPIRUN + ["-n", "2"])]:
                with self.subTest(arguments=arguments, contents=contents, launcher=launcher):
                    self.refused(["8", "--estimate"] + arguments, contents,
                                 f"queens-cluster: {reason}", launcher)
                    if contents is not None:
                        os.remove(self.path)

    def test_usage_errors(self):
        probes = "--probes takes a whole number from 1 to 2^63 - 1, not "
        seed = "--seed takes a whole number from 0 to 2^64 - 1, not "
        ranks = "--ranks takes a whole number from 1 to 10000000, not "
        cases = [
            (["--probes", "0"], probes + "\"0\""),
            (["--probes", "-1"], probes + "\"-1\""),
            (["--probes", "1.5"], probes + "\"1.5\""),
            (["--probes", "9223372036854775808"], probes + "\"9223372036854775808\""),
            (["--seed", "soon"], seed + "\"soon\""),
            (["--seed", "-1"], seed + "\"-1\""),
            (["--ranks", "0"], ranks + "\"0\""),
            (["--threads", "0"], "--threads takes a whole number from 1 up, not \"0\""),
        ]
        for arguments, reason in cases:
            line = f"queens-cluster: {reason} (see queens-cluster --help)"
            for launcher in [(), tuple(MPIRUN + ["-n", "2"])]:
                with self.subTest(arguments=arguments, launcher=launcher):
                    self.refused(["8", "--estimate", "--first-solution", self.FIRST_OF_8] +
                                 arguments, None, line, launcher)
        for option in [["--probes", "5"], ["--seed", "5"], ["--ranks", "5"]]:
            with self.subTest(option=option):
                self.refused(["8"] + option, None,
                             f"queens-cluster: {option[0]} goes with --estimate (see "
                             f"queens-cluster --help)")
        self.refused(["8", "--first-solution", self.FIRST_OF_8], None,
                     "queens-cluster: --first-solution goes with --estimate or --checkpoint (see "
                     "queens-cluster --help)")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
