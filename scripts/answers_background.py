"""The count of the last boards in the background (scripts/answers.py background ...).

One count at a time per tree. Its files are in background-count/ at the tree's top, which git
ignores: `pid`, the process id of the count (the supervisor, a process of this script that runs
queens-cluster on one N after the other, and leads the process group they share); `log`, what
it and queens-cluster say, a progress line a minute; `count.json`, what the count is (the
build, its cores, the N left) and, while an N is counted, when its run began and its pauses, so
that whoever ends the run (the supervisor, or `stop` if the supervisor is gone) records the
time it counted; and `lock`, held while one of these files is read and changed.

A run's time is the wall time from its start to its checkpoint's last write, less its pauses:
what the record gains is what the checkpoint has, and the minutes after a checkpoint that a
count killed without warning loses are not counted."""
import contextlib
import fcntl
import json
import os
import re
import signal
import subprocess
import sys
import time

from answers_record import (
    ROOT,
    SIZES,
    Refusal,
    add_runs,
    checkpoint_path,
    described_build,
    finished,
    further,
    load,
    lower_bound,
    new_run,
    read_checkpoint,
    save,
    shown,
    total_seconds,
)
from answers_shared import planned_takings, take_in

SCRIPT = os.path.join(ROOT, "scripts", "answers.py")
DEFAULT_SIZES = [48, 50]
CHECKPOINT_EVERY = 300  # seconds
PROGRESS_EVERY = 60  # seconds
STOP_WAIT = 60  # seconds for the checkpoint's last write once told to stop
NICE = 19  # the lowest priority: builds and tests at the normal one take the cores they want


def files(tree=ROOT):
    folder = os.path.join(tree, "background-count")
    return {name: os.path.join(folder, name) for name in ["pid", "log", "count.json", "lock"]}


FILES = files()


@contextlib.contextmanager
def locked():
    os.makedirs(os.path.dirname(FILES["lock"]), exist_ok=True)
    with open(FILES["lock"], "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        yield


def read_count(tree=ROOT):
    try:
        with open(files(tree)["count.json"], encoding="utf-8") as file:
            return json.load(file)
    except (OSError, ValueError):
        return None


def write_count(count):
    with open(FILES["count.json"] + ".new", "w", encoding="utf-8") as file:
        json.dump(count, file, indent=1)
    os.replace(FILES["count.json"] + ".new", FILES["count.json"])


def remove_files(*names):
    for name in names:
        with contextlib.suppress(FileNotFoundError):
            os.remove(FILES[name])


def process_state(pid):
    """The state letter of a process (R, S, T, Z...), or None when there is no such process."""
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii", errors="replace") as file:
            return file.read().rpartition(")")[2].split()[0]
    except (OSError, IndexError):
        return None


def count_tree(pid):
    """The tree whose count the process is, or None when it is no count (or has ended: a
    zombie no one has reaped yet is gone all the same)."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as file:
            command = file.read().split(b"\0")
    except OSError:
        return None
    if command[2:4] != [b"background", b"supervise"] or process_state(pid) in (None, "Z"):
        return None
    return os.path.dirname(os.path.dirname(os.fsdecode(command[1])))


def counting_pid():
    """The process id of this tree's count while it runs, else None. The file's number is
    believed only of a process that is this tree's count, never of another that got its
    number since."""
    try:
        with open(FILES["pid"], encoding="ascii") as file:
            pid = int(file.read())
    except (OSError, ValueError):
        return None
    return pid if count_tree(pid) == ROOT else None


def paused(count):
    return bool(count and count.get("pauses") and count["pauses"][-1][1] is None)


def counted_seconds(count, end):
    """The seconds the run counted from its start to `end`, less its pauses."""
    began = count["began"]
    end = max(end, began)
    pausing = sum(max(0.0, min(until or end, end) - max(since, began))
                  for since, until in count["pauses"])
    return end - began - pausing


def end_run(count):
    """Records the run in progress in count (if any): its time up to the checkpoint's last write,
    and where the checkpoint stands. A run that its checkpoint keeps nothing of (not written since
    the run began, or no further than the record) adds nothing. Called under the lock; the run is
    recorded once."""
    if "began" not in count:
        return
    n = count["n"]
    path = checkpoint_path(n)
    record = load()
    try:
        checkpoint = read_checkpoint(path, n) if os.path.exists(path) else None
        written = os.path.getmtime(path) if checkpoint else 0
    except (Refusal, OSError) as problem:
        print(f"answers.py: N = {n}: the run is not recorded: {problem}", flush=True)
        checkpoint = None
    if checkpoint and written > count["began"] and \
            further(checkpoint, record.get(n, {"visits": "0"})):
        run = new_run(count["build_name"], len(count["cores"]), count["began"],
                      counted_seconds(count, written))
        add_runs(record, n, [run], checkpoint)
        save(record)
    for key in ["began", "pauses"]:
        count.pop(key)
    write_count(count)


def cores_text(cores):
    """Cores as taskset lists them: 0-3,8."""
    runs = []
    for core in sorted(cores):
        if runs and core == runs[-1][1] + 1:
            runs[-1][1] = core
        else:
            runs.append([core, core])
    return ",".join(f"{a}" if a == b else f"{a}-{b}" for a, b in runs)


def parse_cores(text):
    """The cores of a list such as 0-3,8, each one this process may run on."""
    allowed = os.sched_getaffinity(0)
    cores = set()
    for item in text.split(","):
        found = re.fullmatch(r"(\d+)(?:-(\d+))?", item)
        if not found or int(found.group(2) or found.group(1)) < int(found.group(1)):
            raise Refusal(f'--cores takes a list of cores such as 0-3,8; "{text}" is not one')
        first, last = int(found.group(1)), int(found.group(2) or found.group(1))
        # Past the last core it may run on, the first core is enough to refuse the list.
        for core in range(first, max(first, min(last, max(allowed) + 1)) + 1):
            if core not in allowed:
                raise Refusal(f"--cores {text}: core {core} is not one this process may run on "
                              f"(it may run on {cores_text(allowed)})")
            cores.add(core)
    return sorted(cores)


def checkpoint_in_use(n):
    """Whether a job holds the lock queens-cluster keeps on N's checkpoint while it counts it
    (a record lock on .N.checkpoint.lock beside it)."""
    path = os.path.join(os.path.dirname(checkpoint_path(n)), f".{n}.checkpoint.lock")
    try:
        descriptor = os.open(path, os.O_RDWR | os.O_NOFOLLOW)
    except OSError:
        return False
    try:
        fcntl.lockf(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return False
    except OSError:
        return True
    finally:
        os.close(descriptor)  # and the lock with it


def planned_start(build, sizes, cores_list):
    """What start counts, on which cores, and what it takes in first: (queens-cluster's path, the
    cores, the record, the plans of planned_takings); a mistake is refused before anything is
    changed."""
    program = os.path.join(os.path.abspath(build), "queens-cluster")
    if not (os.path.isfile(program) and os.access(program, os.X_OK)):
        raise Refusal(f"{build} has no queens-cluster")
    cores = sorted(os.sched_getaffinity(0)) if cores_list is None else parse_cores(cores_list)
    record = load()
    for n in sizes:
        if n not in SIZES:
            raise Refusal(f"N = {n} is not a board of the table (4 to 50)")
        if finished(record, n):
            raise Refusal(f"N = {n} is finished already")
        if os.path.exists(checkpoint_path(n)):
            read_checkpoint(checkpoint_path(n), n)
        if checkpoint_in_use(n):
            raise Refusal(f"another job is counting N = {n} with {shown(checkpoint_path(n))}")
    return program, cores, record, planned_takings(record, sizes)


def start(build, sizes, cores_list):
    with locked():
        pid = counting_pid()
        if pid:
            raise Refusal(f"a background count is running already (process {pid}, its log "
                          f"{shown(FILES['log'])}): one at a time")
        record = load()
        # The boards left of those asked for; of the usual ones, those not finished yet.
        sizes = sizes or [n for n in DEFAULT_SIZES if not finished(record, n)]
        try:
            program, cores, record, plans = planned_start(build, sizes, cores_list)
        except Refusal as refusal:
            raise Refusal(f"{refusal}: nothing started") from None
        count = read_count()
        if count and "began" in count:  # a count that ended without recording its run
            end_run(count)
            record = load()
        take_in(record, plans)
        if plans:
            save(record)
        left = [n for n in sizes if not finished(record, n)]
        if not left:
            print(f"N = {' and '.join(map(str, sizes or DEFAULT_SIZES))}: finished, nothing left "
                  "to count")
            return 0
        write_count({"build": program, "build_name": described_build(), "cores": cores,
                     "sizes": left})
        with open(FILES["log"], "w", encoding="utf-8") as log:
            supervisor = subprocess.Popen([sys.executable, SCRIPT, "background", "supervise"],
                                          cwd=ROOT, stdin=subprocess.DEVNULL, stdout=log,
                                          stderr=subprocess.STDOUT, start_new_session=True)
        with open(FILES["pid"], "w", encoding="ascii") as file:
            file.write(f"{supervisor.pid}\n")
    print(f"N = {left[0]}: counting in the background on cores {cores_text(cores)} at nice "
          f"{NICE} (process {supervisor.pid}, its log {shown(FILES['log'])})")
    return 0


def supervise():
    """The count itself, as start runs it: queens-cluster on each N left, one after the other,
    each run recorded as it ends; SIGTERM stops queens-cluster, which writes its checkpoint."""
    job = None
    stopping = False

    def stop_counting(signum, frame):
        nonlocal stopping
        stopping = True
        if job is not None and job.poll() is None:
            job.send_signal(signal.SIGTERM)

    signal.signal(signal.SIGTERM, stop_counting)
    with locked():
        count = read_count()
    os.setpriority(os.PRIO_PROCESS, 0, NICE)
    os.sched_setaffinity(0, count["cores"])  # queens-cluster counts with a thread per core
    status = 0
    for n in count["sizes"]:
        if stopping or finished(load(), n):
            continue
        with locked():  # pause and resume change the file too: it is read afresh each time
            count = read_count()
            count.update(n=n, began=time.time(), pauses=[])
            write_count(count)
        print(f"answers.py: N = {n}: counting with build {count['build_name']} on cores "
              f"{cores_text(count['cores'])}", flush=True)
        job = subprocess.Popen([count["build"], str(n), "--checkpoint", checkpoint_path(n),
                                "--checkpoint-every", str(CHECKPOINT_EVERY),
                                "--progress-every", str(PROGRESS_EVERY)],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        if stopping:  # told to stop as it started
            job.send_signal(signal.SIGTERM)
        ended = job.wait()
        job = None
        with locked():
            end_run(read_count())
        done = finished(load(), n)
        print(f"answers.py: N = {n}: {'finished' if done else 'stopped'} (queens-cluster's "
              f"status {ended})", flush=True)
        if not done:
            status = 0 if stopping else 1
            break
    with locked():
        remove_files("count.json", "pid")
    return status


def progress(n):
    """The last progress line of queens-cluster on N in the log: its moves, rate and position."""
    try:
        with open(FILES["log"], "rb") as file:
            file.seek(max(0, os.path.getsize(FILES["log"]) - 65536))
            lines = file.read().decode(errors="replace").splitlines()
    except OSError:
        return None
    pattern = re.compile(rf"queens-cluster: N = {n}: (\S+) moves, [^,]*, (\S+ moves/s), [^,]*, "
                         r"[^,]*, at ?(.*)")
    for line in reversed(lines):
        found = pattern.fullmatch(line)
        if found:
            return found.groups()
    return None


def clock(seconds):
    seconds = int(seconds)
    return f"{seconds // 3600}:{seconds // 60 % 60:02d}:{seconds % 60:02d}"


def status():
    pid = counting_pid()
    count = read_count()
    if pid is None:
        ended = " (one ended without recording its last run: `stop` records it)" \
            if count and "began" in count else ""
        print(f"no background count is running{ended}")
        return 0
    if not count or "began" not in count:
        print(f"the background count (process {pid}) is between two boards")
        return 0
    n = count["n"]
    now = time.time()
    counting = counted_seconds(count, now)
    entry = load().get(n)
    before = total_seconds(entry) if entry else 0
    shown_progress = progress(n)
    if shown_progress:
        moves, rate, position = shown_progress
    else:  # before its first progress line: where the checkpoint stands
        rate = "no rate measured yet"
        try:
            checkpoint = read_checkpoint(checkpoint_path(n), n)
        except Refusal:
            checkpoint = {"visits": "0"}
        moves = f"{lower_bound(n, checkpoint['visits']):.1e}".replace("e+", "e")
        position = checkpoint.get("position", "")
    where = f"at {position} (more than {moves} moves)" if position else "at the start"
    print(f"N = {n}: {'paused' if paused(count) else 'counting'} on cores "
          f"{cores_text(count['cores'])}, {where}, {rate}, {clock(before + counting)} counted in "
          f"all runs ({clock(counting)} in this one)")
    return 0


def signal_count(pid, signum):
    """Sends the signal to the count's process group: the supervisor and queens-cluster."""
    os.killpg(pid, signum)


def pause():
    with locked():
        pid = counting_pid()
        count = read_count()
        if pid is None or not count or "began" not in count:
            print("no background count is running: nothing to pause")
        elif paused(count):
            print(f"N = {count['n']}: paused already")
        else:
            signal_count(pid, signal.SIGSTOP)
            count["pauses"].append([time.time(), None])
            write_count(count)
            print(f"N = {count['n']}: paused (`python3 scripts/answers.py background resume` "
                  "lets it go on)")
    return 0


def end_pause(pid, count):
    """Lets the count go on, and ends its pause in count if it has one."""
    signal_count(pid, signal.SIGCONT)
    if paused(count):
        count["pauses"][-1][1] = time.time()
        write_count(count)


def resume():
    with locked():
        pid = counting_pid()
        count = read_count()
        if pid is None or not count or "began" not in count:
            print("no background count is running: nothing to resume")
        elif not paused(count):
            print(f"N = {count['n']}: counting already, not paused")
        else:
            end_pause(pid, count)
            print(f"N = {count['n']}: counting again")
    return 0


def stop():
    with locked():
        pid = counting_pid()
        count = read_count()
        if pid is None:
            if count and "began" in count:
                end_run(count)
                print(f"N = {count['n']}: the count had ended without recording its last run; "
                      "recorded up to its last checkpoint")
                remove_files("count.json", "pid")
            else:
                print("no background count is running: nothing to stop")
            return 0
        os.kill(pid, signal.SIGTERM)  # waits, while paused, for the SIGCONT
        end_pause(pid, count)
    deadline = time.monotonic() + STOP_WAIT
    while count_tree(pid) == ROOT and time.monotonic() < deadline:
        time.sleep(0.05)
    late = count_tree(pid) == ROOT
    if late:  # its checkpoint's last write never came: the one before it stands
        signal_count(pid, signal.SIGKILL)
        deadline = time.monotonic() + 10
        while count_tree(pid) == ROOT and time.monotonic() < deadline:
            time.sleep(0.05)
        with locked():
            count = read_count()
            if count:
                end_run(count)
            remove_files("count.json", "pid")
    n = (count or {}).get("n")
    entry = load().get(n) if n else None
    if entry is None:
        print("the background count stopped before it began to count")
        return 0
    where = "finished" if "moves" in entry else \
        f"stopped at position {entry['position'] or '(the start)'}"
    late_text = " (its last checkpoint did not come within a minute: killed)" if late else ""
    print(f"N = {n}: {where}{late_text}, {clock(total_seconds(entry))} counted in all runs; "
          f"docs/answers.md and docs/answers/record.json say so")
    return 0


def notice():
    """One line when a background count of any tree on this machine runs and is not paused, for
    the benchmark scripts that time whole processes; nothing otherwise."""
    running = []
    for name in os.listdir("/proc"):
        tree = count_tree(name) if name.isdigit() else None
        count = read_count(tree) if tree else None
        if count is not None and not paused(count):
            running.append(f"N = {count.get('n', '?')} from {tree}")
    if running:
        print(f"A background count is running, not paused ({'; '.join(running)}): times measured "
              "now share the machine with it; `python3 scripts/answers.py background pause` in "
              "its tree makes it wait.", flush=True)
    return 0
