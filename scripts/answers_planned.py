"""The estimate of an unfinished count's work from its first solution, by the build's
queens-cluster --estimate: the moves with their 95 % interval, and the time the count takes on
this machine and on a stated cluster of the same processors; kept in the record under the row's
"estimate" and shown in the table's last column (estimate_text, answers_record.py)."""
import datetime
import os
import subprocess

from answers_record import Refusal, machine

# Any seed does; one fixed seed makes every estimate repeatable.
SEED = 1
# The cluster the table states the time on, unless another is asked for: a hundred machines of
# 64 cores, one rank each.
CLUSTER_RANKS = 100
CLUSTER_THREADS = 64


def planned(build, n, columns, ranks=CLUSTER_RANKS, threads=CLUSTER_THREADS):
    """The record's "estimate" of N given its first solution (1-based columns): its moves and
    interval, and its times here and on ranks of threads."""
    program = os.path.join(build, "queens-cluster")
    if not (os.path.isfile(program) and os.access(program, os.X_OK)):
        raise Refusal(f"{build} has no queens-cluster")
    done = subprocess.run([program, str(n), "--estimate", "--first-solution", columns, "--seed",
                           str(SEED), "--ranks", str(ranks), "--threads", str(threads)],
                          capture_output=True, text=True, check=False)
    if done.returncode != 0:
        said = done.stderr.strip().removeprefix("queens-cluster: ")
        raise Refusal(f"N = {n}: {said or f'queens-cluster ended with status {done.returncode}'}")
    lines = [line.split() for line in done.stdout.splitlines()]
    moves = next(words for words in lines if words[0] == "moves")
    rates = [words for words in lines if words[0] == "rate"]
    times = [" ".join(words[1:]) for words in lines if words[0] == "time"]
    return {"first_solution": " ".join(columns.split()), "moves": moves[1], "low": moves[5],
            "high": moves[7], "here": f"{times[0]} on {rates[0][6]} cores of {machine()}",
            "cluster": f"{times[1]} on {ranks} machines of {threads} cores",
            "date": datetime.date.today().isoformat()}

