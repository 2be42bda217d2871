"""A Slurm of its own on the hosts of a hosts.Hosts (as root): munged and slurmctld in the head,
the machine the user logs in on and submits from, and one slurmd on each host, all with a
configuration of their own in the hosts' folder. No cgroups, no task binding; every node has all
of this machine's processors, or the first few.

    with hosts.Hosts(3) as machines, SlurmCluster(machines) as slurm:
        result = slurm.run(slurm.srun(6, ["queens-cluster", "30"]), env=slurm.mpi_env())
        job_id = slurm.run(["sbatch", "--parsable", "job.sbatch"]).stdout.strip()
        wait_until(f"job {job_id} to end", lambda: slurm.job(job_id, "JobState") ==
                   "COMPLETED", 120)

The daemons are stopped however the block ends (and, with the hosts, all the jobs' processes).
A test class whose tests share hosts and a Slurm derives from OnHostsWithSlurm.
"""
import contextlib
import datetime
import os
import re
import subprocess
import time
import unittest

from cluster_support import MPI
from hosts import HEAD, Hosts

# srun's plugin for the ranks' start, as each MPI's library speaks it.
SRUN_MPI = {"openmpi": "--mpi=pmix", "mpich": "--mpi=pmi2"}[MPI]


def wait_until(what, check, timeout):
    """Calls check until it returns something true, and returns that; fails the test if it
    does not within timeout seconds."""
    print(f"{time.strftime('%T')} waiting for {what}", flush=True)
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"no {what} within {timeout} s")


class SlurmCluster:
    """Attributes: env (self.hosts.env with SLURM_CONF: what every Slurm command here needs),
    folder (the daemons' files: slurm.conf, logs, spool and TmpFS folders per node)."""

    def __init__(self, hosts, config="", partitions=None, cpus=None, least_cpus=1):
        """config: lines added to slurm.conf; partitions: its partition lines (by default one,
        `test`, of every host); cpus: the processors each node runs on, the first ones of this
        machine (by default all of them); least_cpus: the processors each node says it has
        when it runs on fewer (a job asks for so many on a node, and a small machine has fewer:
        its nodes then run more threads than they have processors)."""
        self.hosts = hosts
        self.cpus = sorted(os.sched_getaffinity(0))[:cpus]
        node_cpus = max(len(self.cpus), least_cpus)
        if node_cpus > len(self.cpus):
            # slurmd then reports the processors of slurm.conf rather than the machine's, which
            # would leave the node drained for too few.
            config = "SlurmdParameters=config_overrides\n" + config
        self.folder = os.path.join(hosts.folder, "slurm")
        self.daemons = []
        os.mkdir(self.folder)
        for name in ["state"] + hosts.names:
            os.mkdir(os.path.join(self.folder, name))
        for host in hosts.names:
            for name in ["spool", "tmp"]:
                os.mkdir(os.path.join(self.folder, host, name))
        key = os.path.join(self.folder, "munge.key")
        with open(key, "wb") as file:
            file.write(os.urandom(128))
        os.chmod(key, 0o600)
        self.munge_socket = os.path.join(self.folder, "munge.socket")
        if partitions is None:
            partitions = (f"PartitionName=test Nodes={','.join(hosts.names)} Default=YES "
                          f"MaxTime=INFINITE State=UP\n")
        nodes = "".join(f"NodeName={host} NodeAddr={hosts.address(host)} CPUs={node_cpus} "
                        f"State=UNKNOWN\n" for host in hosts.names)
        # A node's files are its own: %n is the node's name. PMIx's folders go in TmpFS, where
        # the hosts' would collide if it were one folder.
        settings = f"""ClusterName=queenstest
SlurmctldHost={HEAD}({hosts.address(HEAD)})
AuthType=auth/munge
AuthInfo=socket={self.munge_socket}
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
StateSaveLocation={self.folder}/state
SlurmdSpoolDir={self.folder}/%n/spool
TmpFS={self.folder}/%n/tmp
SlurmctldPidFile={self.folder}/slurmctld.pid
SlurmdPidFile={self.folder}/%n/slurmd.pid
SlurmctldLogFile={self.folder}/slurmctld.log
SlurmdLogFile={self.folder}/%n/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
ReturnToService=2
JobRequeue=1
SlurmctldDebug=debug2
{config}{nodes}{partitions}"""
        self.config = os.path.join(self.folder, "slurm.conf")
        with open(self.config, "w", encoding="utf-8") as file:
            file.write(settings)
        self.env = dict(hosts.env, SLURM_CONF=self.config)

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *failure):
        self.stop()

    def start(self):
        """Starts the daemons and waits until every node is idle."""
        try:
            self._daemon(HEAD, ["munged", "--foreground", "--force",
                                f"--key-file={self.folder}/munge.key",
                                f"--socket={self.munge_socket}",
                                f"--pid-file={self.folder}/munged.pid",
                                f"--log-file={self.folder}/munged.log",
                                f"--seed-file={self.folder}/munged.seed"])
            wait_until("munged to listen", lambda: os.path.exists(self.munge_socket), 30)
            self._daemon(HEAD, ["slurmctld", "-D", "-i"])
            for host in self.hosts.names:
                # Its jobs inherit its processors: no rank counts with more threads.
                self._daemon(host, ["taskset", "--cpu-list", ",".join(map(str, self.cpus)),
                                    "slurmd", "-D", "-N", host])
            self.wait_until_idle()
        except BaseException:
            self.stop()
            raise

    def _daemon(self, host, command):
        name = os.path.basename(command[0])
        with open(os.path.join(self.folder, f"{name}-{host}.out"), "wb") as log:
            self.daemons.append(self.hosts.popen(host, command, env=self.env, stdout=log,
                                                 stderr=log, start_new_session=True))

    def wait_until_idle(self, timeout=60):
        """Waits until every node is idle: up, and free of the jobs that ended."""
        wait_until("every node to be idle", lambda: self.run(
            ["sinfo", "-h", "-o", "%t"]).stdout.split() == ["idle"], timeout)

    def time_checks(self):
        """The times (time.time()'s) at which slurmctld looked at its jobs' time limits so far,
        as its log shows them. It looks every 30 s, and only then sends the warning signal
        (sbatch --signal) and ends a job whose time is up."""
        with open(os.path.join(self.folder, "slurmctld.log"), encoding="utf-8") as file:
            stamps = re.findall(r"^\[([-0-9T:.]+)\] debug2: Testing job time limits", file.read(),
                                re.MULTILINE)
        return [datetime.datetime.strptime(stamp, "%Y-%m-%dT%H:%M:%S.%f").timestamp()
                for stamp in stamps]

    def own_folders(self, path):
        """Makes path a folder of each node's own, as a machine's local disk is, for the jobs
        that start from now on: each slurmd (whose mount namespace they share) sees there the
        folder PATH-HOST beside it. Returns those folders, by host; this process sees path as
        it is."""
        os.makedirs(path, exist_ok=True)
        folders = {}
        for host in self.hosts.names:
            folders[host] = f"{path}-{host}"
            os.mkdir(folders[host])
            for slurmd in self.hosts.processes(host, "slurmd"):
                subprocess.run(["nsenter", f"--target={slurmd}", "--mount", "mount", "--bind",
                                folders[host], path], check=True, capture_output=True)
        return folders

    def job_log(self, job_id):
        """What slurmctld's log says of a job, and the log of each node (for a failure's
        message)."""
        with open(os.path.join(self.folder, "slurmctld.log"), encoding="utf-8",
                  errors="replace") as file:
            lines = [line for line in file if re.search(rf"\bJobId={job_id}\b", line) and
                     "debug2:" not in line]
        for host in self.hosts.names:
            with open(os.path.join(self.folder, host, "slurmd.log"), encoding="utf-8",
                      errors="replace") as file:
                lines += [f"{host}: {line}" for line in file if "debug" not in line]
        return "".join(lines)

    def srun(self, ranks, argv, options=()):
        """The srun command line that starts `ranks` ranks of argv (SRUN_MPI) over every host, one
        host after another (rank r on host r mod count); run it with env=self.mpi_env(), from
        the head or a host. options go before argv. (Slurm would take as many of a node's
        processors as it can before the next node's, and so put more ranks on the first.)"""
        hosts = len(self.hosts.names)
        return ["srun", SRUN_MPI, f"--nodes={hosts}", f"--ntasks={ranks}",
                f"--ntasks-per-node={-(-ranks // hosts)}", "--distribution=cyclic", *options,
                *argv]

    def mpi_env(self):
        """self.env with Open MPI's settings for the hosts' links, for the ranks srun starts."""
        return self.hosts.mpi_env(self.env)

    def run(self, command, host=HEAD, timeout=60, env=None):
        """Runs a command (a Slurm client's, or srun) in a host, by default the head; returns
        its subprocess.CompletedProcess, output captured as text."""
        return self.hosts.run(host, command, env=env or self.env, timeout=timeout, text=True)

    def job(self, job_id, field):
        """A field of `scontrol show job` (JobState, Restarts, ...), or "" when not shown."""
        shown = self.run(["scontrol", "show", "job", job_id]).stdout
        found = re.search(rf"\b{field}=(\S+)", shown)
        return found.group(1) if found else ""

    def stop(self):
        """Cancels every job and stops the daemons; the hosts' teardown kills what is left of
        the jobs' processes."""
        if self.daemons:
            with contextlib.suppress(subprocess.TimeoutExpired):
                self.run(["scancel", "--full", "--signal=KILL", "--user=root"], timeout=20)
        for daemon in reversed(self.daemons):
            daemon.terminate()
            try:
                daemon.wait(timeout=20)
            except subprocess.TimeoutExpired:
                daemon.kill()
                daemon.wait()
        self.daemons = []


class OnHostsWithSlurm(unittest.TestCase):
    """Tests that share hosts (self.hosts) and a Slurm on them (self.slurm), made before the
    class's first test and torn down after its last. A class sets HOSTS, the number of hosts;
    SLURM, SlurmCluster's options, or None for no Slurm; and may prepare the hosts before Slurm
    starts on them (prepare_hosts)."""
    HOSTS = 3
    SLURM = {}

    @classmethod
    def prepare_hosts(cls, hosts):
        pass

    @classmethod
    def setUpClass(cls):
        cls.hosts = Hosts(cls.HOSTS)
        cls.hosts.setup()
        cls.slurm = None
        try:
            cls.prepare_hosts(cls.hosts)
            if cls.SLURM is not None:
                cls.slurm = SlurmCluster(cls.hosts, **cls.SLURM)
                cls.slurm.start()
        except BaseException:
            cls.hosts.teardown()
            raise

    @classmethod
    def tearDownClass(cls):
        try:
            if cls.slurm:
                cls.slurm.stop()
        finally:
            cls.hosts.teardown()
