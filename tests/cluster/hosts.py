"""Hosts simulated on this machine, for trying queens-cluster across a network (as root).

Each host is a network namespace of its own, with the host's name (a UTS namespace) and an
/etc/hosts naming every host (bound over /etc/hosts in a mount namespace of its own), `lo` and
one link, `eth0`, with an address of its own on a private subnet. The links meet at a bridge in
one more namespace, the head: the machine a user logs in on, which runs no rank and suffers no
fault. The file system is the machine's: every host sees every file, as a cluster's hosts see
their shared storage.

    with Hosts(3) as hosts:
        job = hosts.popen("node1", hosts.launch(6, ["queens-cluster", "30"]))
        hosts.cut("node2")      # its link down, as a pulled cable: nothing arrives, nothing leaves
        hosts.restore("node2")
        hosts.freeze("node3")   # every process of the host stopped (SIGSTOP), as a hung machine
        hosts.thaw("node3")
        hosts.drop("node1")     # its traffic dropped both ways (iptables), as a broken switch
        hosts.undrop("node1")

Everything a run makes carries the prefix `queens-PID-` (its namespaces) or `queens-hosts-PID-`
(its folder, under the temporary folder), PID being the run's own process: one Hosts at a time
in a process. A run first sweeps away what an earlier run, killed before it could clean up (a
CTest timeout kills without warning), left under a PID no longer alive; and it cleans up however
it ends (SIGKILL aside): every process left in its namespaces is killed, the namespaces deleted
and the folder removed.
"""
import atexit
import contextlib
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

from cluster_support import MPI

NETNS_FOLDER = "/run/netns"
SUBNET = "10.99.0.0/24"
HEAD = "head"
HEAD_ADDRESS = "10.99.0.254"
# Open MPI refuses to run as root unless told it may; the tests run as whoever runs them. MPICH
# (over UCX) talks over TCP on the hosts' links alone: not through shared memory, which every
# host here shares, nor over lo. (Open MPI's settings for the links are MCA's, below.)
MPI_ENV = {
    "openmpi": {"OMPI_ALLOW_RUN_AS_ROOT": "1", "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM": "1"},
    "mpich": {"UCX_TLS": "self,tcp", "UCX_NET_DEVICES": "eth0"},
}[MPI]


def _alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        pass
    return True


def _namespace_processes(netns_path):
    """The processes whose network namespace is the one bound at netns_path."""
    try:
        wanted = os.stat(netns_path)
    except FileNotFoundError:
        return []
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            mine = os.stat(f"/proc/{entry}/ns/net")
        except OSError:
            continue  # gone, or a kernel thread
        if (mine.st_ino, mine.st_dev) == (wanted.st_ino, wanted.st_dev):
            found.append(int(entry))
    return found


def _program(pid):
    """The name of the program a process runs, or None once it is gone."""
    try:
        with open(f"/proc/{pid}/comm", encoding="utf-8") as file:
            return file.read().strip()
    except FileNotFoundError:
        return None


def _signal_all(pids, number):
    for pid in pids:
        with contextlib.suppress(ProcessLookupError):
            os.kill(pid, number)


def _kill_namespace(netns_path):
    """Kills every process in the namespace until none is left (they may fork meanwhile)."""
    deadline = time.time() + 30
    while time.time() < deadline:
        pids = _namespace_processes(netns_path)
        if not pids:
            return
        _signal_all(pids, signal.SIGKILL)
        time.sleep(0.02)
    raise RuntimeError(f"processes left in {netns_path}: {_namespace_processes(netns_path)}")


def _delete_namespace(name):
    _kill_namespace(os.path.join(NETNS_FOLDER, name))
    subprocess.run(["ip", "netns", "delete", name], capture_output=True, check=False)


def sweep():
    """Removes what runs no longer alive left behind: their namespaces (and every process in
    them) and their folders."""
    if os.path.isdir(NETNS_FOLDER):
        for name in os.listdir(NETNS_FOLDER):
            found = re.fullmatch(r"queens-(\d+)-.+", name)
            if found and not _alive(int(found.group(1))):
                _delete_namespace(name)
    temporary = tempfile.gettempdir()
    for name in os.listdir(temporary):
        found = re.match(r"queens-hosts-(\d+)-", name)
        if found and not _alive(int(found.group(1))):
            shutil.rmtree(os.path.join(temporary, name), ignore_errors=True)


class Hosts:
    """`count` hosts, node1 to nodeCOUNT, at 10.99.0.1 and up; the head at 10.99.0.254.

    Attributes: names (the hosts' names, in order), folder (this run's folder, removed at the
    end), env (this environment with what the MPIs need: to run as root, and the hosts' links)."""

    def __init__(self, count=3):
        self.names = [f"node{index}" for index in range(1, count + 1)]
        self.run_prefix = f"queens-{os.getpid()}-"
        self.folder = None
        self.env = dict(os.environ, **MPI_ENV)
        self._made = []  # namespaces made, the head last
        self.hostfile = None

    def __enter__(self):
        self.setup()
        return self

    def __exit__(self, *failure):
        self.teardown()

    # Setting up and tearing down.

    def setup(self):
        """Sweeps away what killed runs left, then makes the head and the hosts. From then on
        SIGTERM raises KeyboardInterrupt (unless the program took SIGTERM itself) and the hosts
        are torn down at the program's exit, if not before, whatever ends it but SIGKILL."""
        sweep()
        if signal.getsignal(signal.SIGTERM) == signal.SIG_DFL:
            signal.signal(signal.SIGTERM, signal.default_int_handler)
        atexit.register(self.teardown)
        self.folder = tempfile.mkdtemp(prefix=f"queens-hosts-{os.getpid()}-")
        os.chmod(self.folder, 0o755)
        try:
            self._build()
        except BaseException:
            self.teardown()
            raise

    def _build(self):
        lines = ["127.0.0.1 localhost", f"{HEAD_ADDRESS} {HEAD}"]
        lines += [f"{self.address(host)} {host}" for host in self.names]
        for host in [HEAD] + self.names:
            with open(self._hosts_file(host), "w", encoding="utf-8") as file:
                file.write("\n".join(lines) + "\n")
        head = self.netns(HEAD)
        self._made.append(head)
        _ip("netns", "add", head)
        _ip("-n", head, "link", "add", "br0", "type", "bridge")
        _ip("-n", head, "addr", "add", f"{HEAD_ADDRESS}/24", "dev", "br0")
        for device in ["lo", "br0"]:
            _ip("-n", head, "link", "set", device, "up")
        for host in self.names:
            netns = self.netns(host)
            self._made.insert(0, netns)
            _ip("netns", "add", netns)
            _ip("-n", head, "link", "add", self.port(host), "type", "veth", "peer", "name", "eth0",
                "netns", netns)
            _ip("-n", head, "link", "set", self.port(host), "master", "br0", "up")
            _ip("-n", netns, "addr", "add", f"{self.address(host)}/24", "dev", "eth0")
            for device in ["lo", "eth0"]:
                _ip("-n", netns, "link", "set", device, "up")
        # Each MPI starts its daemon on another host as through ssh (Open MPI) or rsh (MPICH):
        # HOST, then a shell command.
        agent = os.path.join(self.folder, "rsh-agent")
        with open(agent, "w", encoding="utf-8") as file:
            file.write(f"""#!/bin/sh
host=$1
shift
exec nsenter --net={NETNS_FOLDER}/{self.run_prefix}$host unshare --uts --mount \\
  sh -c "mount --bind {self.folder}/$host.hosts /etc/hosts && hostname $host && $*"
""")
        os.chmod(agent, 0o755)
        # Open MPI's hosts, each with room for any number of ranks; MPICH's, a rank each in turn
        # (and round again), so that rank r runs on host r mod count.
        self.hostfile = os.path.join(self.folder, "hostfile")
        with open(self.hostfile, "w", encoding="utf-8") as file:
            file.write("".join(f"{host} slots=64\n" for host in self.names))
        self.mpich_hostfile = os.path.join(self.folder, "mpich-hostfile")
        with open(self.mpich_hostfile, "w", encoding="utf-8") as file:
            file.write("".join(f"{host}:1\n" for host in self.names))
        os.mkdir(os.path.join(self.folder, "openmpi"))

    def teardown(self):
        """Kills every process in this run's namespaces, deletes them and removes the folder."""
        atexit.unregister(self.teardown)
        for netns in self._made:
            _delete_namespace(netns)
        self._made = []
        if self.folder:
            shutil.rmtree(self.folder, ignore_errors=True)
            self.folder = None

    # Names.

    def netns(self, host):
        """The network namespace of a host (or of the head)."""
        return self.run_prefix + host

    def address(self, host):
        if host == HEAD:
            return HEAD_ADDRESS
        return f"10.99.0.{self.names.index(host) + 1}"

    def port(self, host):
        """The head's end of a host's link: the bridge's port for it."""
        return f"port{self.names.index(host) + 1}"

    def _hosts_file(self, host):
        return os.path.join(self.folder, f"{host}.hosts")

    # Running commands.

    def command(self, host, argv):
        """argv as run in a host (or the head): with the host's network, name and /etc/hosts.
        (Under plain `ip netns exec`, which mounts a /sys of its own, slurmd finds no
        /sys/fs/cgroup.)"""
        return ["nsenter", f"--net={NETNS_FOLDER}/{self.netns(host)}", "unshare", "--uts",
                "--mount", "sh", "-c",
                'mount --bind "$1" /etc/hosts && hostname "$2" && shift 2 && exec "$@"', "sh",
                self._hosts_file(host), host] + list(argv)

    def run(self, host, argv, timeout=120, **options):
        """Runs argv in a host to its end; returns its subprocess.CompletedProcess (output
        captured, in bytes, unless told otherwise)."""
        options.setdefault("env", self.env)
        options.setdefault("capture_output", True)
        return subprocess.run(self.command(host, argv), timeout=timeout, check=False, **options)

    def popen(self, host, argv, **options):
        """Starts argv in a host; returns its subprocess.Popen (standard output and error piped
        unless told otherwise). Its process is the program itself, not a shell."""
        options.setdefault("env", self.env)
        options.setdefault("stdout", subprocess.PIPE)
        options.setdefault("stderr", subprocess.PIPE)
        return subprocess.Popen(self.command(host, argv), **options)

    def mpirun(self, ranks, argv, options=()):
        """Open MPI's mpirun command line, to run in the first host, that starts `ranks`
        processes of argv one host after another (rank r on host r mod count), each free to use
        every processor; Open MPI talks over the hosts' links (TCP) alone. options go before
        argv."""
        mca = []
        for name, value in MCA.items():
            mca += ["--mca", name, value.format(folder=self.folder)]
        return ["mpirun.openmpi", "--hostfile", self.hostfile, "-n", str(ranks), "--map-by", "node",
                "--bind-to", "none", "--mca", "plm_rsh_agent", f"{self.folder}/rsh-agent",
                "--mca", "plm_rsh_no_tree_spawn", "1"] + mca + list(options) + list(argv)

    def mpiexec(self, ranks, argv, options=()):
        """MPICH's mpiexec command line, to run in the first host, that starts `ranks` processes
        of argv one host after another (rank r on host r mod count); its daemons and the ranks
        talk over the hosts' links alone (with self.env). options go before argv."""
        return ["mpiexec.mpich", "-launcher", "rsh", "-launcher-exec",
                f"{self.folder}/rsh-agent", "-f", self.mpich_hostfile, "-n", str(ranks),
                "-iface", "eth0"] + list(options) + list(argv)

    def launch(self, ranks, argv, options=()):
        """The command line of the launcher of the MPI the tests try (cluster_support.MPI):
        mpirun or mpiexec."""
        return {"openmpi": self.mpirun, "mpich": self.mpiexec}[MPI](ranks, argv, options)

    def mpi_env(self, env=None):
        """env (by default self.env) with Open MPI's settings for the hosts' links, for ranks
        that srun starts."""
        settings = {f"OMPI_MCA_{name}": value.format(folder=self.folder)
                    for name, value in MCA.items()}
        return dict(env if env is not None else self.env, **settings)

    def processes(self, host, program=None):
        """The ids of every process running in a host, or of those that run the named
        program."""
        found = _namespace_processes(os.path.join(NETNS_FOLDER, self.netns(host)))
        return found if program is None else [pid for pid in found if _program(pid) == program]

    # Faults.

    def cut(self, host):
        """Cuts a host's link at the bridge (`ip link set DEV down`): from then on nothing it
        sends arrives and nothing reaches it, as a pulled cable; its programs see no error."""
        _ip("-n", self.netns(HEAD), "link", "set", self.port(host), "down")

    def restore(self, host):
        """Brings a cut link back up."""
        _ip("-n", self.netns(HEAD), "link", "set", self.port(host), "up")

    def freeze(self, host):
        """Stops every process of a host (SIGSTOP), those it starts meanwhile too, as a machine
        that hangs; returns their ids."""
        frozen = set()
        deadline = time.time() + 30
        while time.time() < deadline:
            running = [pid for pid in self.processes(host)
                       if pid not in frozen or _state(pid) not in STOPPED_OR_GONE]
            if not running:
                return sorted(frozen)
            _signal_all(running, signal.SIGSTOP)
            frozen.update(running)
            time.sleep(0.01)
        raise RuntimeError(f"{host} would not freeze")

    def thaw(self, host):
        """Lets every process of a host run again (SIGCONT)."""
        _signal_all(self.processes(host), signal.SIGCONT)

    def drop(self, host):
        """Drops all traffic on a host's link both ways (iptables, in the host), as a network
        that loses every packet; connections stay open, and TCP resends until undrop."""
        for rule in DROP_RULES:
            self._iptables(host, "-A", *rule)

    def undrop(self, host):
        """Lets a host's traffic through again (also when it was not dropped)."""
        for rule in DROP_RULES:
            while self._iptables(host, "-C", *rule, check=False).returncode == 0:
                self._iptables(host, "-D", *rule)

    def _iptables(self, host, *arguments, check=True):
        return subprocess.run(["nsenter", f"--net={NETNS_FOLDER}/{self.netns(host)}", "iptables",
                               "-w", *arguments], check=check, capture_output=True)


# Open MPI over the hosts' links alone: TCP, on the hosts' subnet (not lo, which every host
# has), its temporary files in the run's folder.
MCA = {
    "pml": "ob1",
    "btl": "tcp,self",
    "btl_tcp_if_include": SUBNET,
    "oob_tcp_if_include": SUBNET,
    "orte_tmpdir_base": "{folder}/openmpi",
}
# How the launcher, run in a host, ends a job that wrote the report: for each status, the whole
# of what it writes on standard error. Open MPI's with status 0 and nothing, but for a warning
# it may give as it starts the job: the agent it started for a host had begun its command before
# mpirun set the agent's process group (a race of its own, which a launcher with one processor
# to run on shows, and which changes nothing). MPICH's (4.0, over UCX 1.13's TCP transport) with
# status 0 too, but in most jobs across hosts only once the ranks' watchdog has ended them, 10 s
# on, as they spin in MPI_Finalize (a program that only sends a word to each rank and back does
# the same); and often (half the jobs of 3 ranks) with status 255 and lines of its own
# launcher's and daemons' alone, when a rank ended so while they still spoke to it.
FINISHED = {
    "openmpi": {0: rb"(\[node[0-9]+:[0-9]+\] plm:rsh: Warning: setpgid\([0-9]+,[0-9]+\) failed "
                   rb"in parent with errno=Permission denied\(13\)\n)*"},
    "mpich": {0: rb"", 255: rb"(\[(mpiexec|proxy:[0-9:]+)@node[0-9]+\] [^\n]*\n)+"},
}[MPI]


def problem_with_finish(result):
    """What is wrong with the end of a job run to the report (FINISHED), or None."""
    if result.returncode not in FINISHED:
        return f"status {result.returncode}: {result.stderr!r}"
    if not re.fullmatch(FINISHED[result.returncode], result.stderr):
        return f"status {result.returncode} with {result.stderr!r} on standard error"
    return None


DROP_RULES = [("INPUT", "-i", "eth0", "-j", "DROP"), ("OUTPUT", "-o", "eth0", "-j", "DROP")]


def _ip(*arguments):
    subprocess.run(["ip", *arguments], check=True, capture_output=True)


# States of a process that SIGSTOP leaves as they are: stopped, traced, and ended (a zombie
# whose frozen parent cannot reap it), or gone.
STOPPED_OR_GONE = ("T", "t", "Z", "X", None)


def _state(pid):
    """A process's state letter (T: stopped), or None once it is gone."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as file:
            return file.read().rsplit(b")", 1)[1].split()[0].decode()
    except OSError:
        return None
