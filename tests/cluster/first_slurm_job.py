#!/usr/bin/env python3
"""The steps from a fresh clone to a first Slurm job, as README.md's cluster section shows them
(and docs/cluster.md, the same block), run as written: in a copy of the project's files (those a
clone of its next commit would have), from the head of a two-node Slurm over simulated hosts
(hosts.py, slurm_cluster.py), with a home folder of the test's own; each node has this
process's processors, and says it has as many as the job asks for when they are fewer. The job
must end COMPLETED, its log (slurm-JOBID.out beside the checkpoint) holding the script's lines
and the report of queens.
Usage: first_slurm_job.py ROOT QUEENS [unittest arguments]"""
import os
import re
import shutil
import subprocess
import sys
import unittest

from hosts import HEAD
from job_script import ENDED
from queens_report import report_of_queens
from slurm_cluster import SRUN_MPI, OnHostsWithSlurm, wait_until

ROOT, QUEENS = sys.argv[1:3]
MARKER = "<!-- a first Slurm job: tests/cluster/first_slurm_job.py runs these steps -->"
BLOCK = re.compile(rf"^{re.escape(MARKER)}\n```sh\n(.*?)^```$", re.MULTILINE | re.DOTALL)


def steps(document):
    """The command lines of the document's block of a first job (a line ended by a backslash
    goes on on the next)."""
    with open(os.path.join(ROOT, document), encoding="utf-8") as file:
        found = BLOCK.findall(file.read())
    if len(found) != 1:
        raise AssertionError(f"{document} shows {len(found)} blocks of a first Slurm job, not 1")
    return [line for line in found[0].replace("\\\n", " ").splitlines() if line.strip()]


def copy_of_the_project(target):
    """Copies the files a clone of the project's next commit would have: those git tracks and
    those it would track (not ignored), as they are now."""
    listed = subprocess.run(["git", "-C", ROOT, "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"], capture_output=True, check=True).stdout
    for name in sorted(set(listed.decode().split("\0")) - {""}):
        source = os.path.join(ROOT, name)
        if os.path.isfile(source):  # not one deleted since its last commit
            os.makedirs(os.path.join(target, os.path.dirname(name)), exist_ok=True)
            shutil.copy2(source, os.path.join(target, name))


def processors_asked(shown):
    """The processors a node the job of the steps shown asks for (--cpus-per-task)."""
    asked = re.findall(r"--cpus-per-task[= ](\d+)", " ".join(shown))
    return int(asked[-1]) if asked else 1


class FirstJob(OnHostsWithSlurm):
    HOSTS = 2
    SLURM = {"least_cpus": processors_asked(steps("README.md"))}
    maxDiff = None

    def test_the_steps_from_a_fresh_clone_to_a_first_job(self):
        shown = steps("README.md")
        self.assertEqual(steps(os.path.join("docs", "cluster.md")), shown)
        home = os.path.join(self.hosts.folder, "home")
        clone = os.path.join(self.hosts.folder, "queens")
        os.mkdir(home)
        copy_of_the_project(clone)
        env = dict(self.slurm.mpi_env(), HOME=home)
        job_id = None
        for step in shown:
            result = self.hosts.run(HEAD, ["bash", "-c", f"cd {clone} && {step}"], env=env,
                                    timeout=600, text=True)
            self.assertEqual(result.returncode, 0, f"{step}:\n{result.stdout}{result.stderr}")
            submitted = re.fullmatch(r"Submitted batch job (\d+)\n", result.stdout)
            job_id = submitted.group(1) if submitted else job_id
        self.assertIsNotNone(job_id, "no step submitted a job")
        wait_until(f"job {job_id} to end", lambda: self.slurm.job(job_id, "JobState") in ENDED,
                   300)
        with open(os.path.join(clone, f"slurm-{job_id}.out"), "rb") as file:
            log = file.read()
        self.assertEqual(self.slurm.job(job_id, "JobState"), "COMPLETED", log)
        n = [step for step in shown if step.startswith("sbatch ")][-1].split()[-1]
        checkpoint = os.path.join(clone, f"queens-{n}.checkpoint")
        head = f"queens.sbatch: run 1 of job {job_id} on node[1-2]: "
        self.assertEqual(log.decode(), (
            f"queens.sbatch: job {job_id} runs {home}/queens/bin/queens-cluster under srun "
            f"{SRUN_MPI}\n{head}starting {checkpoint} afresh\n" +
            report_of_queens(QUEENS, n).decode() +
            f"{head}finished: {checkpoint} holds the answer\n"))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
