#!/usr/bin/env python3
"""Every relative link between the project's documents leads somewhere: to a file or folder of
the project, and, with a #fragment, to a heading of that document (named as GitHub names it:
lower case, punctuation dropped, spaces as hyphens).
Usage: links.py ROOT"""
import os
import re
import sys

LINK = re.compile(r"\]\(([^)\s]+)\)")
HEADING = re.compile(r"^#+ (.+)$", re.MULTILINE)
FENCE = re.compile(r"^```.*?^```$", re.MULTILINE | re.DOTALL)


def anchor(heading):
    text = re.sub(r"[`*_]", "", heading.strip().lower())
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def documents(root):
    yield os.path.join(root, "README.md")
    folder = os.path.join(root, "docs")
    for name in sorted(os.listdir(folder)):
        if name.endswith(".md"):
            yield os.path.join(folder, name)


def text_of(path):
    with open(path, encoding="utf-8") as file:
        return FENCE.sub("", file.read())  # a fenced block's brackets are code, not links


def failures(root):
    for document in documents(root):
        for target in LINK.findall(text_of(document)):
            if re.match(r"[a-z]+:", target):
                continue  # another site's: not checked here
            path, _, fragment = target.partition("#")
            resolved = os.path.normpath(os.path.join(os.path.dirname(document), path)) \
                if path else document
            shown = os.path.relpath(document, root)
            if not os.path.exists(resolved):
                yield f"{shown}: {target} leads to no file"
            elif fragment and resolved.endswith(".md") and fragment not in \
                    {anchor(heading) for heading in HEADING.findall(text_of(resolved))}:
                yield f"{shown}: {target} leads to no heading of {os.path.relpath(resolved, root)}"


def main():
    found = list(failures(sys.argv[1]))
    for line in found:
        print(f"FAIL: {line}")
    if found:
        sys.exit(1)
    print("PASS: every link between the documents leads somewhere")


if __name__ == "__main__":
    main()
