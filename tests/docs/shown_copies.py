#!/usr/bin/env python3
"""Every copy of a file that a document shows is the file itself: a line `<!-- copy of PATH -->`
(PATH from the project's root) followed by a fenced block whose text must equal the file's. A
document that shows no copy fails too, so that moving the text elsewhere moves the check along.
Usage: shown_copies.py ROOT DOCUMENT..."""
import os
import re
import sys

MARKED_BLOCK = re.compile(r"^<!-- copy of (\S+) -->\n```[^\n]*\n(.*?)^```$",
                          re.MULTILINE | re.DOTALL)


def failures(root, document):
    with open(document, encoding="utf-8") as file:
        text = file.read()
    found = MARKED_BLOCK.findall(text)
    if not found:
        yield f"{document} shows no marked copy of a file"
    for path, shown in found:
        try:
            with open(os.path.join(root, path), encoding="utf-8") as file:
                if file.read() != shown:
                    yield f"{document} shows a copy of {path} that differs from the file"
        except FileNotFoundError:
            yield f"{document} shows a copy of {path}, which is not there"


def main():
    root, documents = sys.argv[1], sys.argv[2:]
    found = [line for document in documents for line in failures(root, document)]
    for line in found:
        print(f"FAIL: {line}")
    if found:
        sys.exit(1)
    print("PASS: every copy shown is the file")


if __name__ == "__main__":
    main()
