#!/usr/bin/env python3
"""Runs the program on a real terminal (a tmux pane) for a search long enough to show progress,
and checks what the terminal finally shows: exactly the plain output, with the progress line
seen on the way and gone at the end, also when the terminal was narrowed before the line first
showed. Then checks that standard error redirected to a file, or a dumb terminal, gets no
progress at all; that a background job of an interactive shell draws nothing, and finishes
under `stty tostop`; that the signals that end a search leave no piece of the line nor of the
echo of ^C, at every width tried, and end the program as they do, also on a paused terminal
(Ctrl-S); and that a SIGTERM blocked when the program starts stays blocked.
Usage: progress_on_terminal.py QUEENS_EXECUTABLE"""
import os
import re
import shlex
import signal
import subprocess
import sys
import tempfile
import time

N = "39"  # takes seconds even on every core with the fastest kernel, so the line has time to show
PROGRESS = f"searching N = {N}:"
DONE = "__QUEENS_DONE__"


# A tmux server of this run's own, kept up by a session of its own from start to end: a server
# shared with other runs, or one that shuts down as a test's last session ends, can refuse the
# next session.
TMUX = ["tmux", "-L", f"queens-terminal-test-{os.getpid()}"]


def tmux(*args):
    return subprocess.run([*TMUX, *args], check=True, capture_output=True, text=True).stdout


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
        subprocess.run([*TMUX, "kill-session", "-t", session], capture_output=True)


def signal_ends_search(program, before_search, send, status, within, width=220, paused=False):
    """Sends a signal once the progress line shows: the program must end by it, within the
    seconds given, leaving on the terminal (width columns) the lines before_search and no piece
    of the line, nor of the terminal's echo of ^C after it. With paused, the terminal's output is
    paused first (Ctrl-S): the program must still end in time, and the line may stay. Returns
    what failed, or None."""
    session = f"queens-signal-{os.getpid()}"
    # The line leaves three columns free, so on a narrow terminal only its start shows.
    progress = f"searching N = {N}: "[: width - 3].rstrip()
    with tempfile.TemporaryDirectory() as work:
        pid_file = os.path.join(work, "pid")
        # The shell catches the interrupt (a handler, unlike an ignored signal, is not
        # inherited), so it lives on to report how the program ended; its own words on the
        # signal go nowhere, the program's standard error to the terminal.
        run = shlex.quote(f"echo $$ >{pid_file}; exec {program} {N}")
        tmux("new-session", "-d", "-s", session, "-x", str(width), "-y", "150",
             f"exec 3>&2 2>/dev/null; trap : INT; sh -c {run} 2>&3; "
             f"echo {DONE} status=$?; sleep 600")
        try:
            deadline = time.time() + 120
            while progress not in tmux("capture-pane", "-p", "-t", session):
                if time.time() > deadline:
                    return "the progress line did not show"
                time.sleep(0.05)
            if paused:
                tmux("send-keys", "-t", session, "C-s")
                time.sleep(0.5)  # the line's next draw now waits for the terminal
            send(session, pid_file)
            sent = time.time()
            if paused:
                with open(pid_file) as pid:
                    pid = int(pid.read())
                while process_exists(pid):
                    if time.time() > sent + within:
                        return f"the program did not end within {within} s on a paused terminal"
                    time.sleep(0.05)
                tmux("send-keys", "-t", session, "C-q")
            while DONE not in (pane := tmux("capture-pane", "-p", "-J", "-t", session)):
                if time.time() > sent + within + 10:
                    return f"the program did not end within {within} s"
                time.sleep(0.05)
        finally:
            subprocess.run([*TMUX, "kill-session", "-t", session], capture_output=True)
    lines = [line.rstrip() for line in pane.split("\n")]
    done = next(i for i, line in enumerate(lines) if DONE in line)
    if f"{DONE} status={status}" not in lines[done]:
        return "the program ended otherwise:\n" + pane
    if paused:
        return None
    rest = lines[done].replace(f"{DONE} status={status}", "", 1).replace("^C", "").strip()
    if lines[:done] != before_search or rest != "":
        return "the terminal shows:\n" + pane
    return None


def process_exists(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    with open(f"/proc/{pid}/stat") as stat:  # a zombie has ended; its shell reaps it soon
        return stat.read().rsplit(")", 1)[1].split()[0] != "Z"


def blocked_signal_ignored(program, expected, when):
    """Starts the program with SIGTERM blocked, and sends SIGTERM when the explanation lines show
    (before the progress line) or when the progress line shows: the signal must stay blocked,
    and the program end normally with its plain output. Returns what failed, or None."""
    session = f"queens-blocked-{os.getpid()}"
    marker = "Lower-Left corner." if when == "before" else PROGRESS
    with tempfile.TemporaryDirectory() as work:
        pid_file = os.path.join(work, "pid")
        start = (f"python3 -c 'import os,signal; signal.pthread_sigmask(signal.SIG_BLOCK, "
                 f"{{signal.SIGTERM}}); os.execv(\"{program}\", [\"queens\", \"{N}\"])'")
        run = shlex.quote(f"echo $$ >{pid_file}; exec {start}")
        tmux("new-session", "-d", "-s", session, "-x", "220", "-y", "150",
             f"sh -c {run}; echo {DONE} status=$?; sleep 600")
        try:
            wait_for_pane(session, lambda pane: marker in pane, f"{marker} did not show")
            if DONE in tmux("capture-pane", "-p", "-t", session):
                return "the search ended before the signal could be sent"
            with open(pid_file) as pid:
                os.kill(int(pid.read()), signal.SIGTERM)
            pane = wait_for_pane(session, lambda pane: DONE in pane, "the program did not end")
        finally:
            subprocess.run([*TMUX, "kill-session", "-t", session], capture_output=True)
    lines = [line.rstrip() for line in pane.split("\n")]
    if f"{DONE} status=0" not in lines or lines[: lines.index(f"{DONE} status=0")] != expected:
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
        subprocess.run([*TMUX, "kill-session", "-t", session], capture_output=True)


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
            subprocess.run([*TMUX, "kill-session", "-t", session], capture_output=True)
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
    tmux("new-session", "-d", "-s", "keep", "sleep 3600")
    try:
        return run_checks(program)
    finally:
        subprocess.run([*TMUX, "kill-server"], capture_output=True)


def run_checks(program):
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
    # The terminal echoes ^C after the line: at no width may the echo wrap to a row of its own,
    # nor anything of the line stay.
    for width in (10, 11, 12, 13, 20, 30, 50, 79, 80, 81, 120, 200):
        failed = signal_ends_search(program, before_search, type_interrupt, 130, within=2,
                                    width=width)
        checks.append((failed is None, f"an interrupt from a terminal {width} wide: {failed}"))
    for name, number in (("SIGTERM", signal.SIGTERM), ("SIGHUP", signal.SIGHUP)):
        failed = signal_ends_search(program, before_search, kill_with(number), 128 + number,
                                    within=120)
        checks.append((failed is None, f"{name} during the search: {failed}"))
    failed = signal_ends_search(program, before_search, kill_with(signal.SIGTERM), 143,
                                within=10, paused=True)
    checks.append((failed is None, f"SIGTERM on a paused terminal (Ctrl-S): {failed}"))
    for when in ("before", "after"):
        failed = blocked_signal_ignored(program, expected, when)
        checks.append((failed is None, f"a blocked SIGTERM sent {when} the line shows: {failed}"))

    failed = [message for passed, message in checks if not passed]
    for message in failed:
        print("FAIL:", message)
    print(f"{len(checks) - len(failed)} passed, {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
