#!/usr/bin/env python3
"""Runs the program on a real terminal (a tmux pane) for a search long enough to show progress,
and checks what the terminal finally shows: exactly the plain output, with the progress line
seen on the way and gone at the end. Then checks that standard error redirected to a file, or a
dumb terminal, gets no progress at all. Usage: progress_on_terminal.py QUEENS_EXECUTABLE"""
import os
import subprocess
import sys
import tempfile
import time

N = "34"  # takes seconds even on every core, so the line has time to show
PROGRESS = f"searching N = {N}:"
DONE = "__QUEENS_DONE__"


def tmux(*args):
    return subprocess.run(["tmux", *args], check=True, capture_output=True, text=True).stdout


def run_on_terminal(command):
    """Runs command in a fresh 220 x 150 pane; returns (what it shows in the end, progress seen).
    Lines longer than the pane wrap on it, and are joined again here."""
    session = f"queens-progress-{os.getpid()}"
    tmux("new-session", "-d", "-s", session, "-x", "220", "-y", "150",
         f"{command}; echo {DONE}; sleep 600")
    seen = False
    deadline = time.time() + 600
    try:
        while True:
            pane = tmux("capture-pane", "-p", "-J", "-t", session)
            seen = seen or PROGRESS in pane
            if DONE in pane:
                return pane, seen
            if time.time() > deadline:
                sys.exit(f"FAIL: {command} did not finish")
            time.sleep(0.05)
    finally:
        subprocess.run(["tmux", "kill-session", "-t", session], capture_output=True)


def interrupt_ends_search(program):
    """Types ^C once the progress line shows; the program must end by the signal, at once."""
    session = f"queens-interrupt-{os.getpid()}"
    # The shell catches the interrupt (a handler, unlike an ignored signal, is not inherited),
    # so it lives on to report how the program ended.
    tmux("new-session", "-d", "-s", session, "-x", "220", "-y", "150",
         f"trap : INT; {program} {N}; echo {DONE} status=$?; sleep 600")
    try:
        deadline = time.time() + 120
        while PROGRESS not in tmux("capture-pane", "-p", "-t", session):
            if time.time() > deadline:
                return False
            time.sleep(0.05)
        tmux("send-keys", "-t", session, "C-c")
        interrupted = time.time()
        while time.time() < interrupted + 2:
            pane = tmux("capture-pane", "-p", "-t", session)
            if DONE in pane:
                return f"{DONE} status=130" in pane  # 128 + SIGINT
            time.sleep(0.05)
        return False
    finally:
        subprocess.run(["tmux", "kill-session", "-t", session], capture_output=True)


def shown_lines(pane):
    lines = [line.rstrip() for line in pane.split("\n")]
    return lines[: lines.index(DONE)]


def main(program):
    plain = subprocess.run([program, N], capture_output=True, check=True, text=True)
    # The output ends with a line end, after which the terminal's next line begins.
    expected = [line.rstrip() for line in plain.stdout.split("\n")[:-1]]
    checks = []  # (passed, what failed)

    pane, seen = run_on_terminal(f"{program} {N}")
    checks.append((seen, "no progress line was shown on the terminal"))
    checks.append((shown_lines(pane) == expected,
                   "the terminal does not show the plain output:\n" + pane))

    with tempfile.NamedTemporaryFile(mode="r") as errors:
        pane, seen = run_on_terminal(f"{program} {N} 2>{errors.name}")
        checks.append((not seen and errors.read() == "",
                       "progress went to standard error redirected to a file"))
        checks.append((shown_lines(pane) == expected,
                       "with standard error in a file, the terminal shows:\n" + pane))

    pane, seen = run_on_terminal(f"TERM=dumb {program} {N}")
    checks.append((not seen, "progress was shown on a dumb terminal"))

    checks.append((interrupt_ends_search(program),
                   "an interrupt from the terminal did not end the search at once"))

    failed = [message for passed, message in checks if not passed]
    for message in failed:
        print("FAIL:", message)
    print(f"{len(checks) - len(failed)} passed, {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
