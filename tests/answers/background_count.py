#!/usr/bin/env python3
"""scripts/answers.py's background count run as a user runs it, in a tree of its own (a copy of
scripts/ in a temporary folder, a git repository, with docs/answers/ and the shared folder
beside it), never the project's docs/answers/: a count taken in from the shared folder, started,
followed, paused, resumed, stopped and started again to its end gives the answer of queens N,
with every run in the record and their time summed; each mistake gets one line and status 2,
with nothing started or changed; and the record's earlier shape still reads.
Usage: background_count.py ROOT BUILD [unittest arguments]"""
import fcntl
import json
import os
import signal
import subprocess
import sys
import time
import unittest

ROOT, BUILD = sys.argv[1], sys.argv[2]
del sys.argv[1:3]
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from answers_tree import AnswersTree  # noqa: E402
from lasting_search import lasting_search  # noqa: E402

AnswersTree.root = ROOT
# A board whose count lasts some seconds on the processors it is given (at nice 19 on a busy
# machine, longer): long enough to follow, pause and stop it part-way, short enough to finish.
SEARCH = lasting_search(os.path.join(BUILD, "queens"), 5)
SEARCH.confine()
N = SEARCH.n
CORES = sorted(SEARCH.processors)


def cores_text(cores):
    """Cores as taskset lists them: 0-3,8."""
    runs = []
    for core in cores:
        if runs and core == runs[-1][-1] + 1:
            runs[-1].append(core)
        else:
            runs.append([core])
    return ",".join(f"{run[0]}" if len(run) == 1 else f"{run[0]}-{run[-1]}" for run in runs)


CORES_TEXT = cores_text(CORES)
# A note as the shared folder's notes tell a run.
NOTE = """# N = {n}, counted part-way by queens-cluster (not finished)

- How: with build 0123abc alone (1 rank, 2 threads, cores 0-1) on a 2-core AMD EPYC
  (family 25 model 1, AVX2), at the lowest priority beside other work, 2026-12-20: 1 hour 2
  minutes.
"""
NOTE_RUN = {"build": "0123abc", "machine": "AMD EPYC (family 25 model 1)", "cores": 2,
            "date": "2026-12-20", "seconds": 3720.0}


def process_state(pid):
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii") as file:
            return file.read().rpartition(")")[2].split()[0]
    except OSError:
        return None


def wait_until(condition, what, timeout=60):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"{what}: not within {timeout} s")
        time.sleep(0.02)


class Tree(AnswersTree):
    """The answers tree, with nothing of a background count left running after a test."""

    def tearDown(self):
        pid = self.pid()
        if pid and process_state(pid) not in (None, "Z"):
            os.killpg(pid, signal.SIGKILL)  # a test that failed part-way leaves nothing running
        super().tearDown()

    def pid(self):
        try:
            with open(self.path("background-count", "pid"), encoding="ascii") as file:
                return int(file.read())
        except OSError:
            return None


class BackgroundCount(Tree):
    def counting_processes(self):
        """The count's supervisor and its queens-cluster, once it has started that."""
        supervisor = self.pid()
        with open(f"/proc/{supervisor}/task/{supervisor}/children", encoding="ascii") as file:
            children = [int(pid) for pid in file.read().split()]
        return [supervisor] + children

    def shared_checkpoint(self):
        """A checkpoint of N part-way, as another machine would hand it over, and its note."""
        checkpoint = os.path.join(self.shared, f"{N}.checkpoint")
        job = subprocess.Popen([os.path.join(BUILD, "queens-cluster"), N, "--checkpoint",
                                checkpoint], stdout=subprocess.DEVNULL)
        time.sleep(0.5)
        job.send_signal(signal.SIGTERM)
        self.assertEqual(job.wait(), -signal.SIGTERM)
        self.write(os.path.join(self.shared, f"{N}.md"), NOTE.format(n=N))
        with open(checkpoint, encoding="ascii") as file:
            return file.read()

    def test_a_count_paused_stopped_and_started_again_ends_with_the_answer_of_queens(self):
        handed = self.shared_checkpoint()
        machine_run = rf"{self.build_name} on {len(CORES)} cores? of .+"
        began = time.monotonic()
        self.said(["background", "start", BUILD, "--sizes", N, "--cores", CORES_TEXT],
                  rf"N = {N}: counting in the background on cores {CORES_TEXT} at nice 19 "
                  r"\(process \d+, its log background-count/log\)")
        # Taken in before the count starts: the checkpoint, and the run of its note.
        with open(self.path("docs", "answers", f"{N}.checkpoint"), encoding="ascii") as file:
            self.assertEqual(file.read(), handed)
        self.assertEqual(self.record()[N]["runs"], [NOTE_RUN])
        wait_until(lambda: len(self.counting_processes()) == 2, "queens-cluster started")
        for pid in self.counting_processes():
            self.assertEqual(os.getpriority(os.PRIO_PROCESS, pid), 19)
            self.assertEqual(os.sched_getaffinity(pid), set(CORES))

        self.said(["background", "start", BUILD, "--sizes", N],
                  r"answers.py: a background count is running already \(process \d+, its log "
                  r"background-count/log\): one at a time", status=2)
        self.said(["background", "status"],
                  rf"N = {N}: counting on cores {CORES_TEXT}, at (the start|[\d ]+ \(more than \S+ "
                  r"moves\)), no rate measured yet, 1:02:\d\d counted in all runs \(0:00:\d\d in "
                  r"this one\)")

        self.said(["background", "pause"],
                  rf"N = {N}: paused \(`python3 scripts/answers.py background resume` lets it go "
                  r"on\)")
        for pid in self.counting_processes():
            wait_until(lambda pid=pid: process_state(pid) == "T", f"process {pid} stopped")
        self.said(["background", "pause"], rf"N = {N}: paused already")
        self.said(["background", "status"], rf"N = {N}: paused on cores .*")
        self.assertNotIn(self.tree, self.answers("background", "notice").stdout)
        time.sleep(1.5)  # not counted
        self.said(["background", "resume"], rf"N = {N}: counting again")
        self.said(["background", "resume"], rf"N = {N}: counting already, not paused")
        for pid in self.counting_processes():
            self.assertNotEqual(process_state(pid), "T")
        self.said(["background", "notice"],
                  rf"A background count is running, not paused \(.*N = {N} from {self.tree}.*\): "
                  r"times measured now share the machine with it; .*")
        # Parts of the search come back after a tenth of a second or more: a stop before the
        # first would leave the checkpoint as it was, and the run nothing to record.
        time.sleep(2)

        self.said(["background", "stop"],
                  rf"N = {N}: stopped at position [\d ]+, 1:02:\d\d counted in all runs; "
                  r"docs/answers.md and docs/answers/record.json say so")
        stopped = time.monotonic()
        self.assertIsNone(self.pid())
        row = self.record()[N]
        self.assertEqual(row["runs"][0], NOTE_RUN)
        self.assertEqual(len(row["runs"]), 2)
        run = row["runs"][1]
        self.assertEqual((run["build"], run["cores"], run["date"]),
                         (self.build_name, len(CORES), time.strftime("%Y-%m-%d")))
        self.assertLess(run["seconds"], stopped - began - 1.5 + 0.1)  # the pause left out
        self.assertGreater(int(row["visits"]), int(handed.split("\n")[2].split()[1]))
        self.assertRegex(self.table_row(N),
                         rf"^\| {N} \| not finished: counted up to position {row['position']} "
                         rf"\({row['visits']} row visits\) \| more than \d+ \| more than \d+ \| "
                         rf"{round(3720 + run['seconds'], 1)} so far \| 0123abc on 2 cores of AMD "
                         rf"EPYC \(family 25 model 1\): 100 %; {machine_run}: under 1 % \| "
                         rf"needs a first solution \|\n")
        for action in ["status", "pause", "resume", "stop"]:
            self.said(["background", action],
                      "no background count is running" + ("" if action == "status" else
                                                          f": nothing to {action}"))

        # Started again, it runs to its end; the shared checkpoint, behind it now, stays out.
        self.said(["background", "start", BUILD, "--sizes", N, "--cores", CORES_TEXT],
                  rf"N = {N}: counting in the background on .*")
        wait_until(lambda: self.pid() is None, "the count finished", timeout=120)
        row = self.record()[N]
        self.assertEqual(len(row["runs"]), 3)
        self.assertEqual(row["runs"][0], NOTE_RUN)
        total = round(sum(run["seconds"] for run in row["runs"]), 1)
        self.assertRegex(self.table_row(N),
                         rf"^\| {N} \| {row['columns']} \| {row['moves']} \| \d+ \| {total} \| "
                         rf"0123abc on 2 cores of AMD EPYC \(family 25 model 1\): \d+ %; "
                         rf"{machine_run}: .* \|\n")
        self.said(["check", BUILD, "--within", "1e9", "--probes", "100000"],
                  rf"N = {N}: same; placements \d+; visits \d+ within the estimate's 99\.9 % "
                  r"interval, \d+ to \d+")
        self.said(["background", "start", BUILD, "--sizes", N],
                  rf"answers.py: N = {N} is finished already: nothing started", status=2)


class Refusals(Tree):
    def test_each_mistake_is_one_line_and_status_2_with_nothing_started_or_changed(self):
        empty = os.path.join(self.folder, "empty")
        os.makedirs(empty)
        damaged = os.path.join(self.folder, "damaged.checkpoint")
        subprocess.run([os.path.join(BUILD, "queens-cluster"), "8", "--checkpoint", damaged],
                       stdout=subprocess.DEVNULL, check=True)
        with open(damaged, "rb") as file:
            eight = file.read()
        finished_eight = bytearray(eight)
        finished_eight[len(finished_eight) // 2] ^= 1

        def docs_checkpoint(n, contents):
            def put():
                with open(self.path("docs", "answers", f"{n}.checkpoint"), "wb") as file:
                    file.write(contents)
            return put

        def shared_checkpoint(n, contents):
            def put():
                with open(os.path.join(self.shared, f"{n}.checkpoint"), "wb") as file:
                    file.write(contents)
            return put

        def finished_row():
            self.write(self.path("docs", "answers", "record.json"), json.dumps(
                {"8": {"columns": "1 5 8 6 3 7 2 4", "moves": "981", "runs": []}}))

        def nothing():
            pass

        start = ["background", "start", BUILD]
        cases = [
            ("a build without queens-cluster", ["background", "start", empty, "--sizes", "8"],
             nothing, rf"{empty} has no queens-cluster: nothing started"),
            ("N below 4", start + ["--sizes", "3"], nothing,
             r"N = 3 is not a board of the table \(4 to 50\): nothing started"),
            ("N above 50", start + ["--sizes", "40", "51"], nothing,
             r"N = 51 is not a board of the table \(4 to 50\): nothing started"),
            ("N not a number", start + ["--sizes", "x"], nothing,
             r"argument --sizes: invalid int value: 'x' \(see answers.py --help\)"),
            ("N finished", start + ["--sizes", "8"], finished_row,
             r"N = 8 is finished already: nothing started"),
            ("a core it may not run on", start + ["--sizes", "8", "--cores", "99999999999"],
             nothing, (r"--cores 99999999999: core 99999999999 is not one this process may run "
                       rf"on \(it may run on {CORES_TEXT}\): nothing started")),
            ("a range past its cores", start + ["--sizes", "8", "--cores", f"{CORES[0]}-99999"],
             nothing, (rf"--cores {CORES[0]}-99999: core \d+ is not one this process may run "
                       r"on .*: nothing started")),
            ("a list that is none", start + ["--sizes", "8", "--cores", "3-1"], nothing,
             r'--cores takes a list of cores such as 0-3,8; "3-1" is not one: nothing started'),
            ("an empty list", start + ["--sizes", "8", "--cores", ""], nothing,
             r'--cores takes a list of cores such as 0-3,8; "" is not one: nothing started'),
            ("a damaged checkpoint", start + ["--sizes", "8"],
             docs_checkpoint(8, bytes(finished_eight)),
             (r"checkpoint docs/answers/8.checkpoint does not match its checksum: it was changed "
              r"or damaged: nothing started")),
            ("another N's checkpoint", start + ["--sizes", "9"], docs_checkpoint(9, eight),
             r"checkpoint docs/answers/9.checkpoint is for N = 8, not 9: nothing started"),
            ("a damaged shared checkpoint", start + ["--sizes", "8"],
             shared_checkpoint(8, bytes(finished_eight)),
             rf"checkpoint {self.shared}/8.checkpoint does not match its checksum: .*"),
            ("an empty shared checkpoint", start + ["--sizes", "8"], shared_checkpoint(8, b""),
             rf"checkpoint {self.shared}/8.checkpoint does not match its checksum: .*"),
        ]
        for name, arguments, prepare, line in cases:
            with self.subTest(name):
                prepare()
                before = self.snapshot()
                self.said(arguments, rf"answers.py: {line}", status=2)
                self.assertEqual(self.snapshot(), before)
                self.assertFalse(os.path.exists(self.path("background-count", "pid")))
                for folder in [self.path("docs", "answers"), self.shared]:
                    for file in os.listdir(folder):
                        os.remove(os.path.join(folder, file))

    def test_a_shared_checkpoint_whose_note_tells_of_no_run_is_refused(self):
        subprocess.run([os.path.join(BUILD, "queens-cluster"), "8", "--checkpoint",
                        os.path.join(self.shared, "8.checkpoint")], stdout=subprocess.DEVNULL,
                       check=True)
        before_note = rf"can't read the note {self.shared}/8.md: No such file or directory"
        self.said(["background", "start", BUILD, "--sizes", "8"],
                  rf"answers.py: {before_note}: nothing started", status=2)
        self.write(os.path.join(self.shared, "8.md"), "# N = 8\n\nCounted somewhere.\n")
        self.said(["background", "start", BUILD, "--sizes", "8"],
                  rf"answers.py: the note {self.shared}/8.md does not say which build counted its "
                  r"checkpoint, .*: nothing started", status=2)
        self.assertFalse(os.path.exists(self.path("docs", "answers", "record.json")))

    def test_a_checkpoint_another_job_counts_with_is_left_to_it(self):
        lock = os.open(self.path("docs", "answers", ".8.checkpoint.lock"),
                       os.O_RDWR | os.O_CREAT, 0o600)
        fcntl.lockf(lock, fcntl.LOCK_EX)
        self.said(["background", "start", BUILD, "--sizes", "8"],
                  r"answers.py: another job is counting N = 8 with docs/answers/8.checkpoint: "
                  r"nothing started", status=2)
        os.close(lock)


class EarlierRecord(Tree):
    def test_a_row_of_one_build_and_its_seconds_reads_as_one_run(self):
        self.write(self.path("docs", "answers", "record.json"), json.dumps(
            {"8": {"columns": "1 5 8 6 3 7 2 4", "moves": "981", "seconds": 0.5,
                   "build": "d02f442 (1 core of AMD EPYC)"}}))
        self.assertEqual(self.answers("table").returncode, 0)
        self.assertEqual(self.table_row(8),
                         "| 8 | 1 5 8 6 3 7 2 4 | 981 | 876 | 0.5 | d02f442 on 1 core of AMD EPYC "
                         "| |\n")
        self.said(["check", BUILD], "N = 8: same; placements 876, as A140450; visits 112 within "
                  "the estimate's 99.9 % interval, 112 to 112")


if __name__ == "__main__":
    unittest.main()
