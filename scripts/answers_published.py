"""The published terms the table's answers are checked against: OEIS A140450, the tentative
queen placements of the row-by-row search up to its first solution, in docs/answers/A140450.txt
(its first lines say where they come from)."""
import os

from answers_record import FOLDER, Refusal, shown

PLACEMENTS = os.path.join(FOLDER, "A140450.txt")


def published_placements(path=PLACEMENTS):
    """N to its published term, from lines "N TERM" (lines starting with # are comments)."""
    try:
        with open(path, encoding="utf-8") as file:
            lines = file.read().splitlines()
    except OSError as error:
        raise Refusal(f"can't read the published terms {shown(path)}: {error.strerror}") from None
    terms = {}
    for number, line in enumerate(lines, 1):
        if not line.strip() or line.startswith("#"):
            continue
        words = line.split()
        if len(words) != 2 or not all(word.isdigit() for word in words):
            raise Refusal(f"{shown(path)}, line {number}: not \"N TERM\"")
        terms[int(words[0])] = int(words[1])
    return terms
