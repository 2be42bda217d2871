"""A tree of the project's scripts for the tests of scripts/answers.py, never the project's own
docs/answers/: a copy of scripts/ in a temporary folder, a git repository, with an empty
docs/answers/ (but for the published terms the checks compare with) and the shared folder
beside it, as ../shared/answers/ is beside the project's tree.

    AnswersTree.root = ROOT  # the project's tree, once, before the tests run
    class MyTest(AnswersTree): ...  # self.tree, self.shared, self.answers(...), self.said(...)
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest


class AnswersTree(unittest.TestCase):
    root = None

    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.tree = os.path.join(self.folder, "tree")
        self.shared = os.path.join(self.folder, "shared", "answers")
        shutil.copytree(os.path.join(self.root, "scripts"), os.path.join(self.tree, "scripts"),
                        ignore=shutil.ignore_patterns("__pycache__"))
        os.makedirs(os.path.join(self.tree, "docs", "answers"))
        shutil.copy(os.path.join(self.root, "docs", "answers", "A140450.txt"),
                    os.path.join(self.tree, "docs", "answers"))
        os.makedirs(self.shared)
        git = ["git", "-C", self.tree, "-c", "user.name=test", "-c", "user.email=test@test"]
        subprocess.run(git + ["init", "-q"], check=True)
        subprocess.run(git + ["add", "."], check=True)
        subprocess.run(git + ["commit", "-q", "-m", "the scripts"], check=True)
        self.build_name = subprocess.run(git + ["describe", "--always"], check=True,
                                         capture_output=True, text=True).stdout.strip()

    def tearDown(self):
        shutil.rmtree(self.folder)

    def path(self, *parts):
        return os.path.join(self.tree, *parts)

    def answers(self, *arguments):
        return subprocess.run([sys.executable, self.path("scripts", "answers.py")] +
                              list(map(str, arguments)), capture_output=True, text=True,
                              timeout=300, check=False)

    def said(self, arguments, pattern, status=0):
        """Runs answers.py: it must write one line, matching pattern, on standard output (standard
        error for status 2), and end with the status."""
        result = self.answers(*arguments)
        line, other = (result.stderr, result.stdout) if status == 2 else \
            (result.stdout, result.stderr)
        self.assertRegex(line, rf"^{pattern}\n\Z", arguments)
        self.assertEqual(other, "", arguments)
        self.assertEqual(result.returncode, status, arguments)
        return line

    def record(self):
        with open(self.path("docs", "answers", "record.json"), encoding="utf-8") as file:
            return json.load(file)

    def table_row(self, n):
        with open(self.path("docs", "answers.md"), encoding="utf-8") as file:
            return next(line for line in file if line.startswith(f"| {n} |"))

    def write(self, path, text):
        with open(path, "w", encoding="utf-8") as file:
            file.write(text)

    def snapshot(self):
        """Every file of the docs and the shared folder, with what it holds."""
        files = {}
        for top in [self.path("docs"), self.shared]:
            for folder, _, names in os.walk(top):
                for name in names:
                    with open(os.path.join(folder, name), "rb") as file:
                        files[os.path.join(folder, name)] = file.read()
        return files
