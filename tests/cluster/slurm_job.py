#!/usr/bin/env python3
"""README's Slurm job script on a one-node Slurm started here (munged, slurmctld and slurmd,
with a configuration of their own in a temporary folder): the job is preempted part-way with
`scancel --signal=TERM --full`, requeues itself, and its second run finishes the search with the
report of queens. The daemons this test starts are stopped however it ends.
Usage: slurm_job.py QUEENS_CLUSTER QUEENS README"""
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

CLUSTER, QUEENS, README = sys.argv[1:4]
N = "39"  # some 11 s of a core: time to stop it part-way, little to wait for


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def job_script():
    with open(README, encoding="utf-8") as file:
        text = file.read()
    scripts = re.findall(r"```sh\n(#!/bin/bash\n#SBATCH.*?)```", text, re.S)
    if len(scripts) != 1:
        sys.exit(f"FAIL: README should hold one job script, not {len(scripts)}")
    return scripts[0]


def wait_until(what, check, timeout):
    print(f"{time.strftime('%T')} waiting for {what}", flush=True)
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.05)
    raise SystemExit(f"FAIL: {what} within {timeout} s")


class Slurm:
    """A one-node Slurm of this machine, as root: no cgroups, no task binding."""

    def __init__(self, folder):
        self.folder = folder
        self.daemons = []
        host = socket.gethostname().split(".")[0]
        key = os.path.join(folder, "munge.key")
        with open(key, "wb") as file:
            file.write(os.urandom(128))
        os.chmod(key, 0o600)
        self.munge_socket = os.path.join(folder, "munge.socket")
        for name in ["spool", "state"]:
            os.mkdir(os.path.join(folder, name))
        cpus = os.cpu_count()
        config = f"""ClusterName=queenstest
SlurmctldHost={host}(127.0.0.1)
AuthType=auth/munge
AuthInfo=socket={self.munge_socket}
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
SlurmctldPort={free_port()}
SlurmdPort={free_port()}
StateSaveLocation={folder}/state
SlurmdSpoolDir={folder}/spool
SlurmctldPidFile={folder}/slurmctld.pid
SlurmdPidFile={folder}/slurmd.pid
SlurmctldLogFile={folder}/slurmctld.log
SlurmdLogFile={folder}/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
ReturnToService=2
JobRequeue=1
NodeName={host} NodeAddr=127.0.0.1 CPUs={cpus} State=UNKNOWN
PartitionName=test Nodes={host} Default=YES MaxTime=INFINITE State=UP
"""
        self.config = os.path.join(folder, "slurm.conf")
        with open(self.config, "w", encoding="utf-8") as file:
            file.write(config)
        self.env = dict(os.environ, SLURM_CONF=self.config)

    def start(self):
        self.daemon(["munged", "--foreground", "--force", f"--key-file={self.folder}/munge.key",
                     f"--socket={self.munge_socket}", f"--pid-file={self.folder}/munged.pid",
                     f"--log-file={self.folder}/munged.log",
                     f"--seed-file={self.folder}/munged.seed"])
        wait_until("munged to listen", lambda: os.path.exists(self.munge_socket), 30)
        self.daemon(["slurmctld", "-D", "-i"])
        self.daemon(["slurmd", "-D"])
        wait_until("the node to be idle", lambda: "idle" in self.run(
            ["sinfo", "-h", "-o", "%t"], check=False).stdout, 60)

    def daemon(self, command):
        log = open(os.path.join(self.folder, os.path.basename(command[0]) + ".out"), "wb")
        self.daemons.append(subprocess.Popen(command, env=self.env, stdout=log, stderr=log,
                                             start_new_session=True))

    def run(self, command, check=True):
        return subprocess.run(command, env=self.env, capture_output=True, text=True,
                              check=check, timeout=60)

    def job(self, job_id, field):
        shown = self.run(["scontrol", "show", "job", job_id], check=False).stdout
        found = re.search(rf"\b{field}=(\S+)", shown)
        return found.group(1) if found else ""

    def stop(self):
        self.run(["scancel", "--full", "--signal=KILL", "--user=root"], check=False)
        for daemon in reversed(self.daemons):
            try:
                os.killpg(daemon.pid, 15)
                daemon.wait(timeout=20)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                os.killpg(daemon.pid, 9)
                daemon.wait()
        # A job's step daemons outlive slurmd; this configuration's spool names them.
        subprocess.run(["pkill", "-KILL", "-f", f"slurmstepd.*{self.folder}"], check=False)


def main():
    for needed in ["munged", "slurmctld", "slurmd", "sbatch"]:
        if shutil.which(needed) is None:
            sys.exit(f"FAIL: {needed} is not installed (scripts/install-test-deps.sh installs it)")
    expected = subprocess.run([QUEENS, N], capture_output=True, check=True).stdout
    expected = expected.split(b"\n", 5)[5]
    with tempfile.TemporaryDirectory() as folder:
        os.chmod(folder, 0o755)
        slurm = Slurm(folder)
        try:
            slurm.start()
            script = os.path.join(folder, "queens.sbatch")
            with open(script, "w", encoding="utf-8") as file:
                file.write(job_script())
            checkpoint = os.path.join(folder, "run", "q.checkpoint")
            os.mkdir(os.path.dirname(checkpoint))
            slurm.env["PATH"] = os.path.dirname(CLUSTER) + ":" + os.environ["PATH"]
            slurm.env["CHECKPOINT"] = checkpoint
            # This machine is one node: both ranks on it, a processor each.
            job_id = slurm.run(["sbatch", "--parsable", "--nodes=1", "--ntasks-per-node=2",
                                "--cpus-per-task=1", "--time=10",
                                f"--output={folder}/job.out", f"--error={folder}/job.err",
                                script, N, "--checkpoint-every", "0.1"]).stdout.strip()

            def part_way():
                try:
                    with open(checkpoint, encoding="utf-8") as file:
                        return re.search(r"^position \d", file.read(), re.M)
                except FileNotFoundError:
                    return None
            wait_until("a checkpoint part-way through the search", part_way, 300)
            slurm.run(["scancel", "--signal=TERM", "--full", job_id])
            wait_until("the job to requeue itself",
                       lambda: slurm.job(job_id, "Restarts") == "1" and
                       slurm.job(job_id, "JobState") == "PENDING", 120)
            with open(checkpoint, encoding="utf-8") as file:
                stopped_at = file.read()
            if "position " not in stopped_at:
                sys.exit(f"FAIL: the first run finished before it was stopped:\n{stopped_at}")
            # Slurm holds a requeued job back a while; nothing to wait for here.
            slurm.run(["scontrol", "update", f"JobId={job_id}", "StartTime=now"])
            wait_until("the second run to finish",
                       lambda: slurm.job(job_id, "JobState") in ("COMPLETED", "FAILED"), 420)
            with open(os.path.join(folder, "job.out"), "rb") as file:
                output = file.read()
            with open(checkpoint, encoding="utf-8") as file:
                finished = file.read()
            state = slurm.job(job_id, "JobState")
        finally:
            slurm.stop()
        failures = []
        if state != "COMPLETED":
            failures.append(f"the job ended {state}")
        if output != expected:
            failures.append(f"the job's output differs from queens {N}'s report:\n{output!r}")
        if "solution " not in finished:
            failures.append(f"the checkpoint holds no answer:\n{finished}")
        if sorted(os.listdir(os.path.dirname(checkpoint))) != ["q.checkpoint"]:
            failures.append("files were left beside the checkpoint")
        if failures:
            sys.exit("FAIL: " + "\nFAIL: ".join(failures))
    print("PASS: preempted part-way, requeued, and finished with the report of queens")


if __name__ == "__main__":
    main()
