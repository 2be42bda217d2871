#!/usr/bin/env python3
"""tools/queens_estimate run as scripts/answers.py runs it: its whole standard output, byte for
byte but for the seconds it took, and its status, for a board counted outright and one
estimated (the same on any number of threads); and for each mistake one line on standard
error, nothing on standard output, and status 2.
Usage: queens_estimate.py TOOL [unittest arguments]"""
import re
import subprocess
import sys
import unittest

TOOL = sys.argv[1]
del sys.argv[1]

EIGHT = "1 5 8 6 3 7 2 4"
THIRTY = "1 3 5 2 4 9 11 13 15 7 23 26 28 25 22 24 30 27 29 16 12 10 8 6 18 20 17 14 21 19"
SECONDS = re.compile(r" seconds \d+\.\d\d\n\Z")


def run(*arguments):
    return subprocess.run([TOOL] + list(arguments), capture_output=True, text=True, timeout=60,
                          check=False)


class Estimates(unittest.TestCase):
    def expect(self, arguments, stdout):
        done = run(*arguments)
        self.assertEqual((done.returncode, done.stderr), (0, ""), arguments)
        self.assertRegex(done.stdout, SECONDS, arguments)
        self.assertEqual(SECONDS.sub(" seconds S\n", done.stdout), stdout, arguments)

    def test_a_board_counted_outright(self):
        self.expect(["8", EIGHT],
                    "visits 112 se 0 low95 112 high95 112 low999 112 high999 112\n"
                    "moves 981 se 0 low95 981 high95 981 low999 981 high999 981\n"
                    "probes 0 seed 0 counted 112 seconds S\n")

    def test_a_board_estimated_the_same_on_any_number_of_threads(self):
        for threads in ["1", "3"]:
            self.expect(["30", THIRTY, "--probes", "20000", "--seed", "7", "--threads", threads],
                        "visits 56548085 se 491695 low95 55584381 high95 57511789 low999 "
                        "54930151 high999 58166020\n"
                        "moves 1752990210 se 15242538 low95 1723115385 high95 1782865035 low999 "
                        "1702834232 high999 1803146188\n"
                        "probes 19994 seed 7 counted 1147227 seconds S\n")


class Mistakes(unittest.TestCase):
    def test_each_mistake_is_one_line_and_status_2(self):
        usage = 'usage: queens_estimate N "C1 C2 ... CN" [--probes P] [--seed S] [--threads T]'
        cases = [
            ("nothing", [], usage),
            ("no columns", ["8"], usage),
            ("an option without its value", ["8", EIGHT, "--probes"], usage),
            ("an unknown option", ["8", EIGHT, "--rounds", "3"], "unknown option --rounds"),
            ("N below 4", ["3", "1 3 2"], "N must be a whole number from 4 to 63"),
            ("N above 63", ["64", EIGHT], "N must be a whole number from 4 to 63"),
            ("N not a number", ["eight", EIGHT], "N must be a whole number from 4 to 63"),
            ("a column that is no number", ["8", "1 5 8 6 3 7 2 x"],
             '"1 5 8 6 3 7 2 x" holds something other than columns from 1 to 8'),
            ("a column 0", ["8", "0 5 8 6 3 7 2 4"],
             '"0 5 8 6 3 7 2 4" holds something other than columns from 1 to 8'),
            ("a column past N", ["8", "1 5 8 6 3 7 2 9"],
             '"1 5 8 6 3 7 2 9" holds something other than columns from 1 to 8'),
            ("a column short", ["8", "1 5 8 6 3 7 2"],
             '"1 5 8 6 3 7 2" is not a solution of N = 8'),
            ("a repeated column", ["8", "1 5 8 6 3 7 2 2"],
             '"1 5 8 6 3 7 2 2" is not a solution of N = 8'),
            ("attacking queens", ["8", "1 2 8 6 3 7 5 4"],
             '"1 2 8 6 3 7 5 4" is not a solution of N = 8'),
            ("a solution not the first", ["8", "1 6 8 3 7 4 2 5"],
             '"1 6 8 3 7 4 2 5" is not the first solution of N = 8: the search finds another '
             'before it'),
            ("no probes", ["8", EIGHT, "--probes", "0"],
             "--probes takes a whole number from 1 to 2^63 - 1"),
            ("negative probes", ["8", EIGHT, "--probes", "-5"],
             "--probes takes a whole number from 1 to 2^63 - 1"),
            ("probes not whole", ["8", EIGHT, "--probes", "1.5"],
             "--probes takes a whole number from 1 to 2^63 - 1"),
            ("probes of 2^63", ["8", EIGHT, "--probes", "9223372036854775808"],
             "--probes takes a whole number from 1 to 2^63 - 1"),
            ("a seed not whole", ["8", EIGHT, "--seed", "x"],
             "--seed takes a whole number from 0 to 2^64 - 1"),
            ("a seed of 2^64", ["8", EIGHT, "--seed", "18446744073709551616"],
             "--seed takes a whole number from 0 to 2^64 - 1"),
            ("no threads", ["8", EIGHT, "--threads", "0"],
             "--threads takes a whole number from 1 to 1024"),
        ]
        for name, arguments, line in cases:
            with self.subTest(name):
                done = run(*arguments)
                self.assertEqual((done.returncode, done.stdout, done.stderr),
                                 (2, "", f"queens_estimate: {line}\n"))

    def test_the_largest_values_are_taken(self):
        done = run("8", EIGHT, "--probes", "9223372036854775807", "--seed",
                   "18446744073709551615", "--threads", "1024")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertIn("probes 0 seed 18446744073709551615 counted 112", done.stdout)


if __name__ == "__main__":
    unittest.main()
