"""What the tests of the job script share: the build installed as a user installs it (`cmake
--install BUILD --prefix PREFIX`, which configures the job script for the build's MPI and the
program installed beside it), and jobs of that script on a Slurm of the hosts' own
(slurm_cluster.py): submitted from the head, started again at once once requeued (the steps the
cluster guide gives), and their logs read.

    class Jobs(JobScriptTest):
        HOSTS = 3

        def test_one(self):
            job_id = self.submit(["30"], ["--nodes=3"])
            self.wait_for_end(job_id, 120)
            self.check_runs(job_id, "node[1-3]", ["finished"])

Each test has a folder of its own (self.folder) holding the job's standard output (job.out)
and error (job.err) and the checkpoint's folder (self.checkpoint is run/q.checkpoint in it).
"""
import os
import re
import subprocess
import time

from slurm_cluster import SRUN_MPI, OnHostsWithSlurm, wait_until

ENDED = ("COMPLETED", "FAILED", "CANCELLED", "TIMEOUT")
SCRIPT_PREFIX = "queens.sbatch: "


def install(cmake, build, prefix):
    """Installs the build under prefix as a user does; returns the job script installed there."""
    result = subprocess.run([cmake, "--install", build, "--prefix", prefix], capture_output=True,
                            text=True, check=False)
    if result.returncode != 0:
        raise AssertionError(f"cmake --install failed:\n{result.stdout}{result.stderr}")
    return os.path.join(prefix, "bin", "queens.sbatch")


def script_lines(log):
    """The job script's own lines in a job's log."""
    return [line for line in log.splitlines() if line.startswith(SCRIPT_PREFIX)]


class JobScriptTest(OnHostsWithSlurm):
    """The class's tests submit the job script installed under self.prefix. A test program sets
    CMAKE and BUILD (the cmake that installs, and the build it installs) before its tests run;
    JOB_OPTIONS are sbatch options of every job."""
    CMAKE = BUILD = None
    JOB_OPTIONS = []
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        try:
            cls.prefix = os.path.join(cls.hosts.folder, "installed")
            cls.job_script = install(cls.CMAKE, cls.BUILD, cls.prefix)
        except BaseException:
            cls.tearDownClass()
            raise

    def setUp(self):
        self.folder = os.path.join(self.hosts.folder, self._testMethodName)
        os.mkdir(self.folder)
        self.checkpoint = os.path.join(self.folder, "run", "q.checkpoint")
        os.mkdir(os.path.dirname(self.checkpoint))
        self.slurm.wait_until_idle()

    def submit(self, arguments, options=(), env=None):
        """Submits the job script from the head with sbatch options and the script's arguments (N
        and queens-cluster's options); env is added to the environment it is submitted in,
        which holds CHECKPOINT=self.checkpoint unless env says otherwise."""
        environment = dict(self.slurm.mpi_env(), CHECKPOINT=self.checkpoint)
        environment.update(env or {})
        command = ["sbatch", "--parsable", *self.JOB_OPTIONS, f"--output={self.folder}/job.out",
                   f"--error={self.folder}/job.err", *options, self.job_script, *arguments]
        result = self.slurm.run(command, env=environment)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.strip()

    def state(self, job_id):
        return self.slurm.job(job_id, "JobState")

    def restarts(self, job_id):
        return int(self.slurm.job(job_id, "Restarts") or 0)

    def wait_for_end(self, job_id, timeout):
        wait_until(f"job {job_id} to end", lambda: self.state(job_id) in ENDED, timeout)
        return self.state(job_id)

    def wait_for_requeue(self, job_id, restarts, timeout):
        """Waits until the job has been requeued the given number of times in all (or has
        ended)."""
        wait_until(f"job {job_id}'s requeue {restarts}", lambda: self.state(job_id) in ENDED or
                   self.restarts(job_id) >= restarts, timeout)
        self.assertEqual(self.restarts(job_id), restarts, self.explain(job_id))

    def start_requeued(self, job_id, timeout=120):
        """Starts a requeued job at once, as the cluster guide says one may: once squeue shows
        it PENDING, and some seconds later, StartTime=now. The seconds here are those until the
        earlier run's step daemons have left every node (with their steps' sockets, which a
        start of the same step on the node would find taken), which squeue and `scontrol
        listpids` do not show, and at least 2 s (a node refuses a start within the second of
        the requeue)."""
        wait_until(f"job {job_id} to be pending", lambda: self.slurm.run(
            ["squeue", "--noheader", f"--jobs={job_id}", "--format=%T"]).stdout.strip() ==
            "PENDING", timeout)
        pending = time.time()
        wait_until(f"job {job_id}'s earlier run to leave its nodes", lambda: not any(
            self.hosts.processes(host, "slurmstepd") for host in self.hosts.names), timeout)
        time.sleep(max(0.0, pending + 2 - time.time()))
        self.slurm.run(["scontrol", "update", f"JobId={job_id}", "StartTime=now"])

    def log(self):
        """What the job's runs wrote on standard error."""
        try:
            with open(os.path.join(self.folder, "job.err"), encoding="utf-8",
                      errors="replace") as file:
                return file.read()
        except FileNotFoundError:
            return ""

    def explain(self, job_id):
        """The job's log, and what Slurm's daemons said of it: a failure's message."""
        return f"{self.log()}\nSlurm's logs:\n{self.slurm.job_log(job_id)}"

    def output(self):
        with open(os.path.join(self.folder, "job.out"), "rb") as file:
            return file.read()

    def checkpoint_text(self, path=None):
        try:
            with open(path or self.checkpoint, encoding="utf-8") as file:
                return file.read()
        except FileNotFoundError:
            return ""

    def part_way(self, path=None):
        return re.search(r"^position \d", self.checkpoint_text(path), re.MULTILINE)

    def check_runs(self, job_id, nodes, ends, checkpoint=None, after=()):
        """The job script's lines in the log: which program the job runs, then for each run its
        start (afresh for the first, then where the run before left the checkpoint) and its end,
        one of `ends`: the text after "RUN: " (a string, or a re.Pattern), but for the
        checkpoint's row visits that follow, or "finished". nodes: the job's nodes, for every run
        or a list of each run's; after: lines that follow those. Returns the row visits each run
        but a finished one left."""
        checkpoint = checkpoint or self.checkpoint
        lines = script_lines(self.log())
        expected = [re.escape(f"{SCRIPT_PREFIX}job {job_id} runs {self.prefix}/bin/queens-cluster "
                              f"under srun {SRUN_MPI}")]
        left = []
        for run, end in enumerate(ends, 1):
            on = nodes if isinstance(nodes, str) else nodes[run - 1]
            head = re.escape(f"{SCRIPT_PREFIX}run {run} of job {job_id} on {on}: ")
            expected.append(head + re.escape(f"resuming {checkpoint} at {left[-1]} row visits"
                                             if left else f"starting {checkpoint} afresh"))
            if end == "finished":
                expected.append(head + re.escape(f"finished: {checkpoint} holds the answer"))
                continue
            said = end.pattern if isinstance(end, re.Pattern) else re.escape(end)
            expected.append(f"{head}{said}; {re.escape(checkpoint)} holds (\\d+) row visits")
            found = re.fullmatch(expected[-1], lines[len(expected) - 1]) \
                if len(lines) >= len(expected) else None
            left.append(found.group(found.lastindex) if found else "R")
        expected += [re.escape(line) for line in after]
        self.assertEqual(len(lines), len(expected), self.explain(job_id))
        for line, pattern in zip(lines, expected, strict=True):
            self.assertRegex(line, f"^{pattern}$", self.explain(job_id))
        return left
