#!/usr/bin/env python3
"""Standard streams that fail at the system's limits, each with one defined outcome: a file that
reaches the size limit (ulimit -f), a terminal hung up while SIGHUP is ignored, during a search
and at the prompt, and a read and a write that fail together, all end with status 2 and one
line on standard error; and the program runs whole with the smallest stack it is promised.
Usage: stream_faults.py QUEENS_EXECUTABLE"""
import os
import pty
import resource
import select
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

LOST = "queens: could not write to standard output\n"
SMALLEST_STACK_KB = 64  # as README promises


def limited(kind, value):
    def limit():
        resource.setrlimit(kind, (value, value))
    return limit


def run(program, args, stdin=subprocess.DEVNULL, preexec=None, env=None, timeout=120):
    """Runs the program with its output in a file; returns (status, output, error)."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        process = subprocess.run([program, *args], stdin=stdin, stdout=out, stderr=err,
                                 preexec_fn=preexec, env=env, timeout=timeout, check=False)
        out.seek(0)
        err.seek(0)
        return process.returncode, out.read(), err.read().decode()


def file_size_limit(program, checks):
    """A file that reaches the size limit is a failed write, as a full disk: status 2, the line,
    and what fitted. Under the limit nothing changes."""
    four_kb = limited(resource.RLIMIT_FSIZE, 4096)
    cases = [  # what, arguments, input
        ("argument 30", ["30"], b""),
        ("keyboard 20 five times", [], b"20\n" * 5),
        ("argument 8, under the limit", ["8"], b""),
    ]
    for what, args, given in cases:
        with tempfile.TemporaryFile() as given_file:
            given_file.write(given)
            given_file.seek(0)
            expected_status, expected, _ = run(program, args, stdin=given_file)
            given_file.seek(0)
            status, out, err = run(program, args, stdin=given_file, preexec=four_kb)
        if len(expected) <= 4096:
            checks.append((status == expected_status and out == expected and err == "",
                           f"ulimit -f 4, {what}: status {status}, error {err!r}"))
        else:
            checks.append((status == 2 and err == LOST and out == expected[:4096],
                           f"ulimit -f 4, {what}: status {status}, error {err!r}, "
                           f"{len(out)} bytes out"))


def hung_up_terminal(program, checks):
    """Standard output a terminal (its controlling one) that hangs up while SIGHUP is ignored,
    during a search that would take hours, and at the prompt: status 2 and one line, the same
    rule as for any failed write."""
    cases = [  # what, arguments, what shows before the hang-up, lines expected
        ("during a search", ["45"], b"Lower-Left corner.", [LOST]),
        ("at the prompt", [], b"type 3 or less): ",
         [LOST, "queens: could not read standard input: Input/output error\n"]),
    ]
    for what, args, marker, either in cases:
        master, slave = pty.openpty()
        slave_name = os.ttyname(slave)

        def take_terminal(slave_name=slave_name):
            signal.signal(signal.SIGHUP, signal.SIG_IGN)
            os.close(os.open(slave_name, os.O_RDWR))  # the new session's controlling terminal

        with tempfile.TemporaryFile() as err:
            process = subprocess.Popen([program, *args], stdin=slave, stdout=slave, stderr=err,
                                       start_new_session=True,
                                       # This test starts no thread of its own, and only a hook
                                       # in the child can make a terminal its controlling one.
                                       preexec_fn=take_terminal)  # noqa: PLW1509
            os.close(slave)
            shown = b""
            deadline = time.time() + 60
            while marker not in shown and time.time() < deadline:
                if select.select([master], [], [], 0.1)[0]:
                    try:
                        shown += os.read(master, 4096)
                    except OSError:
                        break
            os.close(master)  # the terminal's window closes
            try:
                status = process.wait(timeout=60)
            except subprocess.TimeoutExpired:
                process.kill()
                status = process.wait()
            err.seek(0)
            error = err.read().decode()
        checks.append((status == 2 and error in either,
                       f"a terminal hung up {what}: status {status}, error {error!r}"))


def failing_together(program, checks):
    """Standard input a socket reset by its peer after the prompt, and standard output a pipe
    whose reader has left, SIGPIPE ignored: the read fails first, and only it is said."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    client = socket.create_connection(listener.getsockname())
    peer, _ = listener.accept()
    listener.close()
    read_end, write_end = os.pipe()

    def ignore_sigpipe():
        signal.signal(signal.SIGPIPE, signal.SIG_IGN)

    with tempfile.TemporaryFile() as err:
        # This test starts no thread of its own; an ignored signal is inherited only so.
        process = subprocess.Popen([program], stdin=client, stdout=write_end, stderr=err,
                                   preexec_fn=ignore_sigpipe)  # noqa: PLW1509
        client.close()
        os.close(write_end)
        shown = b""
        deadline = time.time() + 60
        while not shown.endswith(b"type 3 or less): ") and time.time() < deadline:
            if select.select([read_end], [], [], 0.1)[0]:
                shown += os.read(read_end, 4096)
        os.close(read_end)  # the reader leaves
        peer.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        peer.close()  # reset, not an orderly end
        try:
            status = process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()
            status = process.wait()
        err.seek(0)
        error = err.read().decode()
    expected = "queens: could not read standard input: Connection reset by peer\n"
    checks.append((status == 2 and error == expected,
                   f"a reset input and a lost output: status {status}, error {error!r}"))


def smallest_stack(program, checks):
    """With the smallest stack README promises, every kernel gives the whole output."""
    small = limited(resource.RLIMIT_STACK, SMALLEST_STACK_KB * 1024)
    for cap in ("avx512", "avx2", "none"):
        env = dict(os.environ, QUEENS_MAX_ISA=cap)
        cases = [(f"argument {n}", [str(n)], b"") for n in range(4, 31)]
        cases.append(("keyboard 8, 20 and 29", [], b"8\n20\n29\n"))
        for what, args, given in cases:
            with tempfile.TemporaryFile() as given_file:
                given_file.write(given)
                given_file.seek(0)
                expected = run(program, args, stdin=given_file, env=env)
                given_file.seek(0)
                got = run(program, args, stdin=given_file, env=env, preexec=small)
            checks.append((got == expected,
                           f"ulimit -s {SMALLEST_STACK_KB}, {cap}, {what}: status {got[0]}"))


def main(program):
    checks = []  # (passed, what failed)
    file_size_limit(program, checks)
    hung_up_terminal(program, checks)
    failing_together(program, checks)
    smallest_stack(program, checks)
    failed = [message for passed, message in checks if not passed]
    for message in failed:
        print("FAIL:", message)
    print(f"{len(checks) - len(failed)} passed, {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
