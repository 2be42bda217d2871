#!/usr/bin/env python3
"""The command lines the documents show run as a user would run them: every line of every `sh`
block of README.md and docs/*.md, but for blocks marked `<!-- examples -->` (commands that take
long or need machines this one is not, said so beside them) and copies of a file (checked by
shown_copies.py). The README's quick start runs as written, in the project's folder; the others
run in a folder of their own that has the project's `build`, `scripts` and `bench`, with any N
of 30 or more made 12, so that each takes a moment. Each must end within a minute with status 0,
or 1 after the program's own too-small message, and write to standard output. The test command
itself (`bash scripts/test.sh`) is what runs this test, and is not run again.
Usage: command_lines.py ROOT BUILD"""
import os
import re
import subprocess
import sys
import tempfile

BLOCK = re.compile(r"(<!-- [^\n]* -->\n)?```sh\n(.*?)^```$", re.MULTILINE | re.DOTALL)
QUICK_START_BUILD = "cmake -S . -B build && cmake --build build -j && build/queens 8"
ENV = dict(os.environ, OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1",
           OMPI_MCA_rmaps_base_oversubscribe="1")


def documents(root):
    yield os.path.join(root, "README.md")
    for name in sorted(os.listdir(os.path.join(root, "docs"))):
        if name.endswith(".md"):
            yield os.path.join(root, "docs", name)


def command_lines(document):
    with open(document, encoding="utf-8") as file:
        text = file.read()
    for marker, block in BLOCK.findall(text):
        if marker:
            continue
        for line in block.replace("\\\n", " ").splitlines():
            command = line.split("  #")[0].strip()  # a comment after two spaces is the line's
            if command and not command.startswith("#"):
                yield command


def small(command):
    return re.sub(r"(?<=queens-cluster )(\d+)|(?<=queens )(\d+)|(?<=q)(\d+)(?=\.checkpoint)",
                  lambda found: "12" if int(found.group(0)) >= 30 else found.group(0), command)


def run(command, folder):
    try:
        result = subprocess.run(["bash", "-c", command], cwd=folder, env=ENV, timeout=60,
                                capture_output=True, stdin=subprocess.DEVNULL, check=False)
    except subprocess.TimeoutExpired:
        return "did not end within a minute"
    if result.returncode not in (0, 1) or not result.stdout:
        return f"ended with status {result.returncode}: {result.stderr.decode()[-300:]}"
    if result.returncode == 1 and b"is too SMALL! Let N >= 4." not in result.stdout:
        return "ended with status 1 without the too-small message"
    return None


def main():
    root, build = sys.argv[1], sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        os.symlink(build, os.path.join(folder, "build"))
        for name in ["scripts", "bench"]:
            os.symlink(os.path.join(root, name), os.path.join(folder, name))
        for document in documents(root):
            for command in command_lines(document):
                if command == "bash scripts/test.sh":
                    continue
                where = root if command == QUICK_START_BUILD else folder
                problem = run(command if where == root else small(command), where)
                shown = os.path.relpath(document, root)
                print(f"{'FAIL' if problem else 'ok'}: {shown}: {command}", flush=True)
                if problem:
                    failures.append(f"{shown}: {command}: {problem}")
    for line in failures:
        print(f"FAIL: {line}")
    if failures:
        sys.exit(1)
    print("PASS: every command line shown runs")


if __name__ == "__main__":
    main()
