#!/usr/bin/env python3
"""The documents' prose is wrapped at 100 characters, so that it reads in any editor and diffs
line by line; tables and fenced code keep their own width, and a line that is one link or one
piece of code too long to break may stand alone.
Usage: prose_width.py ROOT"""
import os
import re
import sys

WIDTH = 100
UNBREAKABLE = re.compile(r"^\s*(?:[-*] )?\S+$")  # a single word: a link, a path, a command


def documents(root):
    yield os.path.join(root, "README.md")
    folder = os.path.join(root, "docs")
    for name in sorted(os.listdir(folder)):
        if name.endswith(".md"):
            yield os.path.join(folder, name)


def failures(root):
    for document in documents(root):
        fenced = False
        with open(document, encoding="utf-8") as file:
            for number, read in enumerate(file, 1):
                line = read.rstrip("\n")
                if line.startswith("```"):
                    fenced = not fenced
                    continue
                if fenced or line.startswith("|") or len(line) <= WIDTH:
                    continue
                if UNBREAKABLE.match(line):
                    continue
                shown = os.path.relpath(document, root)
                yield f"{shown}:{number}: {len(line)} characters of prose"


def main():
    found = list(failures(sys.argv[1]))
    for line in found:
        print(f"FAIL: {line}")
    if found:
        sys.exit(1)
    print(f"PASS: the documents' prose is wrapped at {WIDTH}")


if __name__ == "__main__":
    main()
