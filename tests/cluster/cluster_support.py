"""What the cluster's tests on one machine share: the MPI launcher and the processes of its ranks,
and a checkpoint seen part-way through its search (the report of queens: queens_report.py).

The MPI is the one queens-cluster was built with, named by the environment variable QUEENS_MPI:
`openmpi` (the default) or `mpich`. Each MPI's launcher is called by its own name, since plain
`mpirun` is whichever MPI Debian's alternatives chose."""
import os
import shutil
import subprocess
import tempfile
import time

MPI = os.environ.get("QUEENS_MPI", "openmpi")
# The launcher on one machine, as many ranks as asked for whatever the processors, each free to
# count with every processor the test has (Open MPI binds its ranks by default, to processors
# of its own choice); and the variable that launcher sets to each rank's number in the rank's
# environment.
_LAUNCHERS = {
    "openmpi": (["mpirun.openmpi", "--oversubscribe", "--bind-to", "none"],
                "OMPI_COMM_WORLD_RANK"),
    "mpich": (["mpiexec.mpich"], "PMI_RANK"),
}
if MPI not in _LAUNCHERS:
    raise SystemExit(f"QUEENS_MPI must be one of {', '.join(_LAUNCHERS)}, not {MPI!r}")
MPIRUN, RANK_VARIABLE = _LAUNCHERS[MPI]
# Open MPI refuses to run as root unless told it may; the tests run as whoever runs them.
ENV = dict(os.environ, OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1",
           OMPI_MCA_rmaps_base_oversubscribe="1")


def per_mpi(table):
    """This MPI's entry of a table that states what each MPI does."""
    return table[MPI]


def run(command, timeout=300):
    return subprocess.run(command, capture_output=True, env=ENV, timeout=timeout, check=False)


# A refusal under the launcher: Open MPI's mpirun adds lines of its own on standard error (and
# says which rank ended with which status); MPICH's mpiexec passes on rank 0's line and status 2
# as they are.
REFUSAL_UNDER_THE_LAUNCHER_IS_THE_LINE_ALONE = per_mpi({"openmpi": False, "mpich": True})


class TemporaryFolder:
    """For a test case: a folder of its own for each test (self.folder), removed afterwards with
    all it holds, and the path of a checkpoint in it (self.path)."""

    def setUp(self):
        super().setUp()
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder)
        self.path = os.path.join(self.folder, "q.ckpt")


class Refusals:
    """For a test case with a folder of its own (self.folder) holding the checkpoint
    (self.path), and the program under test in its class's CLUSTER."""

    CLUSTER = None

    def refused(self, arguments, contents, line, launcher=()):
        """Runs with the checkpoint holding contents (None: no file); the run must write line
        alone on standard error and nothing on standard output, end with status 2, and leave
        the folder as it was."""
        if contents is not None:
            with open(self.path, "wb") as file:
                file.write(contents)
        before = sorted(os.listdir(self.folder))
        result = run(list(launcher) + [self.CLUSTER] + arguments)
        if launcher and not REFUSAL_UNDER_THE_LAUNCHER_IS_THE_LINE_ALONE:
            self.assertNotEqual(result.returncode, 0)
        else:
            self.assertEqual(result.stderr.decode(), line + "\n")
            self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(sorted(os.listdir(self.folder)), before)
        if contents is not None:
            with open(self.path, "rb") as file:
                self.assertEqual(file.read(), contents)


def start(command):
    return subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=ENV)


def read_checkpoint(path):
    try:
        with open(path, "rb") as file:
            return file.read()
    except FileNotFoundError:
        return b""


def wait_for_position(path, after=None, timeout=120):
    """Waits until the checkpoint at path stands part-way through the search (and elsewhere than
    `after`); returns its text."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        text = read_checkpoint(path)
        position = [line for line in text.split(b"\n") if line.startswith(b"position ")]
        if position and text != after:
            return text
        time.sleep(0.02)
    raise AssertionError(f"no checkpoint part-way through the search in {timeout} s")


def rank_process(launcher_pid, rank, timeout=5):
    """The process of the given rank among the launcher's descendants."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open(f"/proc/{pid}/environ", "rb") as file:
                    environ = file.read().split(b"\0")
                with open(f"/proc/{pid}/cmdline", "rb") as file:
                    command = file.read()
            except OSError:
                continue
            if f"{RANK_VARIABLE}={rank}".encode() in environ and b"queens-cluster" in \
                    command and ancestor_is(int(pid), launcher_pid):
                return int(pid)
        time.sleep(0.01)
    raise AssertionError(f"rank {rank} not found")


def ancestor_is(pid, ancestor):
    while pid > 1:
        if pid == ancestor:
            return True
        try:
            with open(f"/proc/{pid}/stat", "rb") as file:
                pid = int(file.read().rsplit(b")", 1)[1].split()[1])
        except OSError:
            return False
    return False


def alive(pid):
    """Whether the process still runs (a zombie has ended)."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as file:
            return file.read().rsplit(b")", 1)[1].split()[0] != b"Z"
    except OSError:
        return False


def wait_for_end(pid, timeout):
    """Waits for a process that is not this one's child to end; False if it outlives timeout."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        if not alive(pid):
            return True
        time.sleep(0.02)
    return False
