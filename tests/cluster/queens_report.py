"""What queens-cluster must write: the report of queens N, which is what queens writes after its
explanation lines (`queens N | tail -n +6`)."""
import subprocess

_REPORTS = {}


def report_of_queens(queens, n):
    """The report of the queens executable at path `queens` for N = n (a string), as bytes."""
    if (queens, n) not in _REPORTS:
        out = subprocess.run([queens, n], capture_output=True, check=True).stdout
        _REPORTS[queens, n] = out.split(b"\n", 5)[5]
    return _REPORTS[queens, n]
