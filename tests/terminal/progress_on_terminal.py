#!/usr/bin/env python3
"""Runs the program on a real terminal (a tmux pane) for a search long enough to show progress,
and checks what the terminal finally shows: exactly the plain output, with the progress line
seen on the way and gone at the end, also when the terminal was narrowed before the line first
showed. Then checks that standard error redirected to a file, or a dumb terminal, gets no
progress at all; that a background job of an interactive shell draws nothing, and finishes
under `stty tostop`; and that the signals that end a search leave no piece of the line and end
the program as they do. Usage: progress_on_terminal.py QUEENS_EXECUTABLE"""
import os
import re
import shlex
import signal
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


def signal_ends_search(program, before_search, send, status, within):
    """Sends a signal once the progress line shows: the program must end by it, within the
    seconds given, leaving on the terminal the lines before_search and no piece of the line
    (the terminal's own ^C echo may stay). Returns what failed, or None."""
    session = f"queens-signal-{os.getpid()}"
    with tempfile.TemporaryDirectory() as work:
        pid_file = os.path.join(work, "pid")
        # The shell catches the interrupt (a handler, unlike an ignored signal, is not
        # inherited), so it lives on to report how the program ended; its own words on the
        # signal go nowhere, the program's standard error to the terminal.
        run = shlex.quote(f"echo $$ >{pid_file}; exec {program} {N}")
        tmux("new-session", "-d", "-s", session, "-x", "220", "-y", "150",
             f"exec 3>&2 2>/dev/null; trap : INT; sh -c {run} 2>&3; "
             f"echo {DONE} status=$?; sleep 600")
        try:
            deadline = time.time() + 120
            while PROGRESS not in tmux("capture-pane", "-p", "-t", session):
                if time.time() > deadline:
                    return "the progress line did not show"
                time.sleep(0.05)
            send(session, pid_file)
            sent = time.time()
            while DONE not in (pane := tmux("capture-pane", "-p", "-t", session)):
                if time.time() > sent + within:
                    return f"the program did not end within {within} s"
                time.sleep(0.05)
        finally:
            subprocess.run(["tmux", "kill-session", "-t", session], capture_output=True)
    lines = [line.rstrip() for line in pane.split("\n")]
    done = next(i for i, line in enumerate(lines) if DONE in line)
    rest = lines[done].replace(f"{DONE} status={status}", "", 1).replace("^C", "").strip()
    if lines[:done] != before_search or rest != "":
        return "the terminal shows:\n" + pane
    return None


def type_interrupt(session, _pid_file):
    tmux("send-keys", "-t", session, "C-c")


def kill_with(number):
    def send(_session, pid_file):
        with open(pid_file) as pid:
            os.kill(int(pid.read()), number)
    return send


def narrowed_before_line(program):
    """Narrows the pane while the program waits at its prompt, then gives it N: every progress
    line must fit the narrow terminal, so none wraps and leaves pieces behind. Returns (what the
    terminal shows in the end, with its history, progress seen)."""
    session = f"queens-narrow-{os.getpid()}"
    tmux("new-session", "-d", "-s", session, "-x", "220", "-y", "150",
         f"{program}; echo {DONE}; sleep 600")
    prompt = "Number of Rows(N)"
    seen = False
    try:
        wait_for_pane(session, lambda pane: prompt in pane, "the prompt did not show")
        tmux("resize-window", "-t", session, "-x", "40", "-y", "150")
        tmux("send-keys", "-t", session, N, "Enter")

        def second_prompt(pane):
            nonlocal seen
            seen = seen or PROGRESS in pane
            return pane.count(prompt) == 2
        wait_for_pane(session, second_prompt, "the search did not end", history=True)
        tmux("send-keys", "-t", session, "C-d")
        pane = wait_for_pane(session, lambda pane: DONE in pane, "the input did not end",
                             history=True)
        return pane, seen
    finally:
        subprocess.run(["tmux", "kill-session", "-t", session], capture_output=True)


def wait_for_pane(session, done, what, history=False):
    """What the pane shows (wrapped lines joined) once done(it) holds; exits failing when that
    takes more than ten minutes."""
    deadline = time.time() + 600
    while True:
        pane = tmux("capture-pane", "-p", "-J", "-t", session, *(["-S", "-"] if history else []))
        if done(pane):
            return pane
        if time.time() > deadline:
            sys.exit(f"FAIL: {what}")
        time.sleep(0.05)


def background_job(program, tostop, out_file):
    """Runs the program as a background job of an interactive shell (job control on), with its
    output in a file and standard error on the terminal. Returns (its exit status, progress
    seen on the terminal)."""
    session = f"queens-background-{os.getpid()}"
    with tempfile.TemporaryDirectory() as work:
        pid_file = os.path.join(work, "pid")
        script = (f"stty {'tostop' if tostop else '-tostop'}; {program} {N} >{out_file} & "
                  f"echo $! >{pid_file}; wait $!; echo {DONE} status=$?; sleep 600")
        tmux("new-session", "-d", "-s", session, "-x", "220", "-y", "150",
             f"bash --norc --noprofile -i -c {shlex.quote(script)}")
        seen = False
        try:
            def finished(pane):
                nonlocal seen
                seen = seen or PROGRESS in pane
                return re.search(f"{DONE} status=[0-9]+", pane) is not None
            pane = wait_for_pane(session, finished, "the background job did not finish")
            return int(re.search(f"{DONE} status=([0-9]+)", pane).group(1)), seen
        finally:
            subprocess.run(["tmux", "kill-session", "-t", session], capture_output=True)
            try:  # a job stopped for terminal output would stay behind
                with open(pid_file) as pid:
                    os.kill(int(pid.read()), signal.SIGKILL)
            except (OSError, ValueError):
                pass


def shown_lines(pane):
    lines = [line.rstrip() for line in pane.split("\n")]
    return lines[: lines.index(DONE)]


def plain_keyboard(program):
    """The lines of the plain output when N is typed at the prompt and the input then ends."""
    plain = subprocess.run([program], input=f"{N}\n", capture_output=True, check=True,
                           text=True).stdout
    prompt = "(to Exit, type 3 or less): "
    typed = plain.replace(prompt, prompt + N + "\n", 1)
    return [line.rstrip() for line in typed.split("\n")[:-1]]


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

    pane, seen = narrowed_before_line(program)
    checks.append((seen, "no progress line was shown on the narrowed terminal"))
    checks.append((shown_lines(pane) == plain_keyboard(program),
                   "on the narrowed terminal, the terminal shows:\n" + pane))

    for tostop in (True, False):
        with tempfile.NamedTemporaryFile(mode="r") as out:
            status, seen = background_job(program, tostop, out.name)
            what = f"a background job {'under' if tostop else 'without'} stty tostop"
            checks.append((status == 0 and out.read() == plain.stdout,
                           f"{what} ended with status {status} or other output"))
            checks.append((not seen, f"{what} drew its progress line"))

    # The lines before the report, and the empty one the progress line is drawn on.
    before_search = expected[: expected.index(f"{N}-Queens problem solution:")]
    failed = signal_ends_search(program, before_search, type_interrupt, 130, within=2)
    checks.append((failed is None, f"an interrupt from the terminal: {failed}"))
    for name, number in (("SIGTERM", signal.SIGTERM), ("SIGHUP", signal.SIGHUP)):
        failed = signal_ends_search(program, before_search, kill_with(number), 128 + number,
                                    within=120)
        checks.append((failed is None, f"{name} during the search: {failed}"))

    failed = [message for passed, message in checks if not passed]
    for message in failed:
        print("FAIL:", message)
    print(f"{len(checks) - len(failed)} passed, {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
