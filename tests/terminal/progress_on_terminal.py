#!/usr/bin/env python3
"""Runs the program on a real terminal (a tmux pane) for a search long enough to show progress,
and checks what the terminal finally shows: exactly the plain output, with the progress line
seen on the way and gone at the end, also when the terminal was narrowed before the line first
showed or while it showed. Then checks that standard error redirected to a file, or a dumb
terminal, gets no progress at all; that a background job of an interactive shell draws nothing,
and finishes under `stty tostop`, and so does a program of another session (setsid); that the
signals that end a search leave no piece of the line nor of the echo of ^C, at every width tried,
after a narrowing, and when the program runs as another user, and end the program as they do,
also on a paused terminal (Ctrl-S); that a stop (Ctrl-Z) erases the line and `fg` draws it
again; that a paused terminal never holds back a report that goes elsewhere, and that a report
to the terminal itself comes out clean once it goes on, also on a terminal left non-blocking;
and that a SIGTERM blocked when the program starts stays blocked.
Usage: progress_on_terminal.py QUEENS_EXECUTABLE"""
import os
import re
import shlex
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from lasting_search import lasting_search

# Some seconds of counting: the line has time to show, and to be stopped, paused or narrowed.
SEARCH = lasting_search(sys.argv[1], 6)
SEARCH.confine()
N = SEARCH.n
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
        subprocess.run([*TMUX, "kill-session", "-t", session], capture_output=True, check=False)


def signal_ends_search(program, before_search, send, status, within, width=220, paused=False,
                       narrow_to=None, prefix=""):
    """Sends a signal once the progress line shows: the program must end by it, within the
    seconds given, leaving on the terminal (width columns) the lines before_search and no piece
    of the line, nor of the terminal's echo of ^C after it. With paused, the terminal's output is
    paused first (Ctrl-S): the program must still end in time, and the line may stay. With
    narrow_to, the terminal is narrowed to so many columns just before the signal, so that it
    wraps the line anew. The program is started after prefix (say setpriv). Returns what failed,
    or None."""
    session = f"queens-signal-{os.getpid()}"
    # The line leaves the last column free, so on a narrow terminal only its start shows.
    progress = f"searching N = {N}: "[: width - 1].rstrip()
    with tempfile.TemporaryDirectory() as work:
        os.chmod(work, 0o755)  # for a program that runs as another user
        pid_file = os.path.join(work, "pid")
        # The shell catches the interrupt and the quit (a handler, unlike an ignored signal, is
        # not inherited), so it lives on to report how the program ended; its own words on the
        # signal go nowhere, the program's standard error to the terminal. No core file is left.
        run = shlex.quote(f"echo $$ >{pid_file}; exec {prefix} {program} {N}")
        tmux("new-session", "-d", "-s", session, "-x", str(width), "-y", "150",
             f"exec 3>&2 2>/dev/null; trap : INT QUIT; ulimit -c 0; sh -c {run} 2>&3; "
             f"echo {DONE} status=$?; sleep 600")
        try:
            deadline = time.time() + 120
            while progress not in tmux("capture-pane", "-p", "-t", session):
                if time.time() > deadline:
                    return "the progress line did not show"
                time.sleep(0.05)
            if paused:
                tmux("send-keys", "-t", session, "C-s")
                time.sleep(0.5)  # the line's next draw now meets the paused terminal
            if narrow_to is not None:
                tmux("resize-window", "-t", session, "-x", str(narrow_to), "-y", "150")
            send(session, pid_file)
            sent = time.time()
            if paused:
                with open(pid_file) as file:
                    pid = int(file.read())
                while process_exists(pid):
                    if time.time() > sent + within:
                        return f"the program did not end within {within} s on a paused terminal"
                    time.sleep(0.05)
                tmux("send-keys", "-t", session, "C-q")
            # With its history: a terminal narrowed moves rows up into it.
            while DONE not in (pane := tmux("capture-pane", "-p", "-J", "-S", "-", "-t",
                                            session)):
                if time.time() > sent + within + 10:
                    return f"the program did not end within {within} s"
                time.sleep(0.05)
        finally:
            subprocess.run([*TMUX, "kill-session", "-t", session], capture_output=True, check=False)
    lines = [line.rstrip() for line in pane.split("\n")]
    done = next(i for i, line in enumerate(lines) if DONE in line)
    if f"{DONE} status={status}" not in lines[done]:
        return "the program ended otherwise:\n" + pane
    if paused:
        return None
    rest = lines[done].replace(f"{DONE} status={status}", "", 1)
    rest = rest.replace("^C", "").replace("^\\", "").strip()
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
            subprocess.run([*TMUX, "kill-session", "-t", session], capture_output=True, check=False)
    lines = [line.rstrip() for line in pane.split("\n")]
    if f"{DONE} status=0" not in lines or lines[: lines.index(f"{DONE} status=0")] != expected:
        return "the terminal shows:\n" + pane
    return None


def type_key(key):
    def send(session, _pid_file):
        tmux("send-keys", "-t", session, key)
    return send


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
        subprocess.run([*TMUX, "kill-session", "-t", session], capture_output=True, check=False)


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
            subprocess.run([*TMUX, "kill-session", "-t", session], capture_output=True, check=False)
            try:  # a job stopped for terminal output would stay behind
                with open(pid_file) as pid:
                    os.kill(int(pid.read()), signal.SIGKILL)
            except (OSError, ValueError):
                pass


def cpu_time(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime and stime, in clock ticks


def wait_until_idle(pid, what):
    """Waits until the process uses no more processor time: its search has ended, and it waits
    for the terminal."""
    deadline = time.time() + 600
    before = cpu_time(pid)
    while True:
        time.sleep(2)
        now = cpu_time(pid)
        if now == before:
            return
        before = now
        if time.time() > deadline:
            sys.exit(f"FAIL: {what}")


def paused_terminal(program, plain, out_file=None):
    """Pauses the terminal (Ctrl-S) as soon as the progress line shows, and keeps it paused until
    the search has ended. With the report in out_file, the program must end while the terminal is
    paused, with the whole report written. With the report on the terminal, it waits; once the
    terminal goes on (Ctrl-Q), the terminal must show exactly the plain output. Returns what
    failed, or None."""
    session = f"queens-paused-{os.getpid()}"
    with tempfile.TemporaryDirectory() as work:
        pid_file = os.path.join(work, "pid")
        redirect = f" >{out_file}" if out_file else ""
        run = shlex.quote(f"echo $$ >{pid_file}; exec {program} {N}{redirect}")
        tmux("new-session", "-d", "-s", session, "-x", "220", "-y", "150",
             f"sh -c {run}; echo {DONE} status=$?; sleep 600")
        try:
            wait_for_pane(session, lambda pane: PROGRESS in pane, "the progress line did not show")
            tmux("send-keys", "-t", session, "C-s")
            with open(pid_file) as file:
                pid = int(file.read())
            if out_file:
                deadline = time.time() + 600
                while process_exists(pid):
                    if time.time() > deadline:
                        return "the program did not end while the terminal was paused"
                    time.sleep(0.1)
            else:
                wait_until_idle(pid, "the search did not end")
            tmux("send-keys", "-t", session, "C-q")
            pane = wait_for_pane(session, lambda pane: DONE in pane, "the program did not end")
        finally:
            subprocess.run([*TMUX, "kill-session", "-t", session], capture_output=True, check=False)
    if out_file:
        with open(out_file) as out:
            written = out.read()
        if written != plain or f"{DONE} status=0" not in pane:
            return "the report in the file differs, or the program ended otherwise"
        return None
    expected = [line.rstrip() for line in plain.split("\n")[:-1]]
    lines = [line.rstrip() for line in pane.split("\n")]
    if f"{DONE} status=0" not in lines or lines[: lines.index(f"{DONE} status=0")] != expected:
        return "the terminal shows:\n" + pane
    return None


def another_session(program, out_file):
    """Runs the program with setsid, in a session of its own, its standard error still the
    terminal but no longer its controlling terminal, as the shell's prompt and what the user
    types go on there: for three seconds it must draw nothing. Returns (progress seen, status)."""
    session = f"queens-session-{os.getpid()}"
    with tempfile.TemporaryDirectory() as work:
        pid_file = os.path.join(work, "pid")
        run = shlex.quote(f"echo $$ >{pid_file}; exec setsid {program} {N} >{out_file}")
        tmux("new-session", "-d", "-s", session, "-x", "220", "-y", "150",
             f"sh -c {run}; echo {DONE} status=$?; sleep 600")
        try:
            wait_for_pane(session, lambda _pane: os.path.exists(pid_file) and
                          os.path.getsize(pid_file) > 0, "the program did not start")
            seen = False
            for _ in range(60):
                seen = seen or PROGRESS in tmux("capture-pane", "-p", "-t", session)
                time.sleep(0.05)
            with open(pid_file) as pid:
                os.kill(int(pid.read()), signal.SIGTERM)
            pane = wait_for_pane(session, lambda pane: DONE in pane, "the program did not end")
            status = int(re.search(f"{DONE} status=([0-9]+)", pane).group(1))
            return seen or PROGRESS in pane, status
        finally:
            subprocess.run([*TMUX, "kill-session", "-t", session], capture_output=True, check=False)


def non_blocking_terminal(program, expected):
    """Types N twice at the prompt of a terminal that another program left non-blocking
    (O_NONBLOCK on the descriptors the shell shares), and pauses the terminal for a second while
    each search's line shows: every write the terminal refuses then fails at once, and the
    terminal must show exactly the plain dialogue in the end. Returns what failed, or None."""
    session = f"queens-nonblocking-{os.getpid()}"
    set_flag = shlex.quote("import fcntl, os; "
                           "fcntl.fcntl(2, fcntl.F_SETFL, fcntl.fcntl(2, fcntl.F_GETFL) | "
                           "os.O_NONBLOCK)")
    tmux("new-session", "-d", "-s", session, "-x", "220", "-y", "150",
         f"{sys.executable} -c {set_flag}; {program}; echo {DONE}; sleep 600")
    prompt = "Number of Rows(N)"
    try:
        for search in (1, 2):
            wait_for_pane(session, lambda pane, search=search: pane.count(prompt) == search,
                          "the prompt did not show", history=True)
            tmux("send-keys", "-t", session, N, "Enter")
            wait_for_pane(session, lambda pane: PROGRESS in pane, "the progress line did not show")
            tmux("send-keys", "-t", session, "C-s")
            time.sleep(1)
            tmux("send-keys", "-t", session, "C-q")
        wait_for_pane(session, lambda pane: pane.count(prompt) == 3, "the search did not end",
                      history=True)
        tmux("send-keys", "-t", session, "C-d")
        pane = wait_for_pane(session, lambda pane: DONE in pane, "the input did not end",
                             history=True)
    finally:
        subprocess.run([*TMUX, "kill-session", "-t", session], capture_output=True, check=False)
    if shown_lines(pane) != expected:
        return "the terminal shows:\n" + pane
    return None


def narrowed_during_line(program, expected, width):
    """Narrows the terminal while the line shows, so that it wraps the line anew (as terminals
    do): the search must end with the plain output and no piece of the line. Returns what
    failed, or None."""
    session = f"queens-narrowed-{os.getpid()}"
    tmux("new-session", "-d", "-s", session, "-x", "220", "-y", "150",
         f"{program} {N}; echo {DONE}; sleep 600")
    try:
        wait_for_pane(session, lambda pane: PROGRESS in pane, "the progress line did not show")
        tmux("resize-window", "-t", session, "-x", str(width), "-y", "150")
        pane = wait_for_pane(session, lambda pane: DONE in pane, "the search did not end",
                             history=True)
    finally:
        subprocess.run([*TMUX, "kill-session", "-t", session], capture_output=True, check=False)
    if shown_lines(pane) != expected:
        return "the terminal shows:\n" + pane
    return None


def stop_and_continue(program, before_search):
    """Stops the search with Ctrl-Z in an interactive shell, once the line shows: the line and
    the echo ^Z must be gone above the shell's word on the stop. After `fg` the line must show
    again, and Ctrl-C then erase it. Returns what failed, or None."""
    session = f"queens-stop-{os.getpid()}"
    tmux("new-session", "-d", "-s", session, "-x", "220", "-y", "150",
         "env PS1='$ ' bash --norc --noprofile -i")
    try:
        wait_for_pane(session, lambda pane: pane.startswith("$"), "the shell did not start")
        tmux("send-keys", "-t", session, f"{program} {N}", "Enter")
        wait_for_pane(session, lambda pane: PROGRESS in pane, "the progress line did not show")
        tmux("send-keys", "-t", session, "C-z")
        wait_for_pane(session, lambda pane: "Stopped" in pane, "the job did not stop")
        time.sleep(0.5)  # the shell's prompt after its word on the stop
        stopped = tmux("capture-pane", "-p", "-J", "-t", session)
        tmux("send-keys", "-t", session, "fg", "Enter")
        wait_for_pane(session, lambda pane: PROGRESS in pane.split("$ fg", 1)[-1],
                      "the progress line did not show again")
        tmux("send-keys", "-t", session, "C-c")
        wait_for_pane(session, lambda pane: pane.rstrip().endswith("\n$"),
                      "the shell's prompt did not come back")
        tmux("send-keys", "-t", session, f"echo {DONE}", "Enter")
        ended = wait_for_pane(session, lambda pane: f"\n{DONE}" in pane, "the job did not end")
    finally:
        subprocess.run([*TMUX, "kill-session", "-t", session], capture_output=True, check=False)
    lines = [line.rstrip() for line in stopped.split("\n")]
    shown = [line for line in lines[1:] if line]  # after the command line, and the blank one
    stop_word = next((i for i, line in enumerate(shown) if "Stopped" in line), None)
    if stop_word is None or shown[:stop_word] != [line for line in before_search if line]:
        return "after the stop, the terminal shows:\n" + stopped
    after_fg = ended.split("$ fg", 1)[-1]
    if PROGRESS in after_fg or "^Z" in ended:
        return "after fg and Ctrl-C, the terminal shows:\n" + ended
    return None


def shown_lines(pane):
    lines = [line.rstrip() for line in pane.split("\n")]
    return lines[: lines.index(DONE)]


def plain_keyboard(program, times=1):
    """The lines of the plain output when N is typed at the prompt, so many times, and the input
    then ends."""
    plain = subprocess.run([program], input=f"{N}\n" * times, capture_output=True, check=True,
                           text=True).stdout
    prompt = "(to Exit, type 3 or less): "
    typed = plain.replace(prompt, prompt + N + "\n", times)
    return [line.rstrip() for line in typed.split("\n")[:-1]]


def main(program):
    tmux("new-session", "-d", "-s", "keep", "sleep 3600")
    # An erasing from the screen's first row to its end erases there, as on other terminals,
    # instead of keeping the screen in the history.
    tmux("set-option", "-g", "-w", "scroll-on-clear", "off")
    try:
        return run_checks(program)
    finally:
        subprocess.run([*TMUX, "kill-server"], capture_output=True, check=False)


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
    # The terminal echoes ^C where the cursor stands, at the line's start: at no width may the
    # echo or anything of the line stay.
    for width in (10, 11, 12, 13, 20, 30, 50, 79, 80, 81, 120, 200):
        failed = signal_ends_search(program, before_search, type_key("C-c"), 130, within=2,
                                    width=width)
        checks.append((failed is None, f"an interrupt from a terminal {width} wide: {failed}"))
    # (what, key or signal sent, status, terminal width, narrowed to, run after, paused)
    as_nobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups"
    signal_rows = [
        ("Ctrl-\\", type_key("C-\\"), 131, 220, None, "", False),
        ("Ctrl-\\ on a terminal 13 wide", type_key("C-\\"), 131, 13, None, "", False),
        ("SIGTERM", kill_with(signal.SIGTERM), 143, 220, None, "", False),
        ("SIGHUP", kill_with(signal.SIGHUP), 129, 220, None, "", False),
        ("SIGTERM on a paused terminal (Ctrl-S)", kill_with(signal.SIGTERM), 143, 220, None, "",
         True),
        ("Ctrl-C once narrowed from 220 to 40", type_key("C-c"), 130, 220, 40, "", False),
        ("Ctrl-C once narrowed from 220 to 20", type_key("C-c"), 130, 220, 20, "", False),
        ("SIGTERM once narrowed from 220 to 60", kill_with(signal.SIGTERM), 143, 220, 60, "",
         False),
    ]
    if os.geteuid() == 0:  # only root can run the program as another user
        signal_rows.append(("Ctrl-C as another user than the terminal's owner", type_key("C-c"),
                            130, 220, None, as_nobody, False))
    for what, send, status, width, narrow_to, prefix, paused in signal_rows:
        failed = signal_ends_search(program, before_search, send, status,
                                    within=10 if paused or narrow_to else 120, width=width,
                                    paused=paused, narrow_to=narrow_to, prefix=prefix)
        checks.append((failed is None, f"{what} during the search: {failed}"))
    for when in ("before", "after"):
        failed = blocked_signal_ignored(program, expected, when)
        checks.append((failed is None, f"a blocked SIGTERM sent {when} the line shows: {failed}"))

    failed = stop_and_continue(program, before_search)
    checks.append((failed is None, f"Ctrl-Z, fg, then Ctrl-C: {failed}"))
    failed = narrowed_during_line(program, expected, 30)
    checks.append((failed is None, f"narrowed to 30 while the line shows: {failed}"))
    with tempfile.NamedTemporaryFile(mode="r") as out:
        seen, status = another_session(program, out.name)
        checks.append((not seen and status == 143,
                       f"a program of another session (setsid) drew its line, or ended with "
                       f"status {status}"))
    with tempfile.NamedTemporaryFile(mode="r") as out:
        failed = paused_terminal(program, plain.stdout, out.name)
        checks.append((failed is None, f"a paused terminal, the report in a file: {failed}"))
    failed = paused_terminal(program, plain.stdout)
    checks.append((failed is None, f"a paused terminal, the report on it: {failed}"))
    failed = non_blocking_terminal(program, plain_keyboard(program, times=2))
    checks.append((failed is None, f"a non-blocking terminal paused twice: {failed}"))

    failed = [message for passed, message in checks if not passed]
    for message in failed:
        print("FAIL:", message)
    print(f"{len(checks) - len(failed)} passed, {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
