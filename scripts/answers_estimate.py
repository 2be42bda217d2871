"""The estimate of a count's work from its first solution, by the build's tools/queens_estimate
(the engine's estimate_work): the row visits up to and including the first solution, with
their standard error and their 95 % and 99.9 % intervals. A finished count's visits follow from
its moves and its solution; an estimate checks them as no other count of the same program can,
since it walks almost none of the tree."""
import os
import subprocess

from answers_record import Refusal

# Any seed does; one fixed seed makes every check repeatable, its outcome the same each time.
SEED = 1


def tool(build):
    path = os.path.join(build, "tools", "queens_estimate")
    if not (os.path.isfile(path) and os.access(path, os.X_OK)):
        raise Refusal(f"{build} has no tools/queens_estimate")
    return path


def estimate(build, n, columns, probes=None, threads=None):
    """The estimate of N's row visits given its first solution (1-based columns, as the record
    keeps them): a dictionary of "visits", "se", "low95", "high95", "low999" and "high999",
    whole numbers. A solution the estimate refuses (none, or not the first) is refused."""
    command = [tool(build), str(n), columns, "--seed", str(SEED), "--threads",
               str(threads or len(os.sched_getaffinity(0)))]
    if probes:
        command += ["--probes", str(probes)]
    done = subprocess.run(command, capture_output=True, text=True, check=False)
    if done.returncode != 0:
        said = done.stderr.strip().removeprefix("queens_estimate: ")
        raise Refusal(f"N = {n}: {said or f'queens_estimate ended with status {done.returncode}'}")
    line = next(line for line in done.stdout.splitlines() if line.startswith("visits "))
    words = line.split()
    return dict(zip(words[0::2], map(int, words[1::2]), strict=True))
