#!/usr/bin/env python3
"""check_paths.py against small trees with paths planted in comments and pages."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "check_paths.py")
sys.path.insert(0, HERE)
import check_paths  # noqa: E402

# What every case's tree holds besides its own files.
BASE = {
    "lib/Api.h": "",
    "lib/Api.cpp": "",
    "lib/sub/Inner.h": "",
    "lib/old/Kept.h": "",
    "tests/unit/ApiTest.cpp": "",
    "docs/guide.md": "# Guide\n",
    "docs/examples/table.txt": "",
}

# (what the case shows, planted files, the faults expected as "file:line: path")
CASES = [
    ("existing paths in every comment syntax",
     {"lib/A.cpp": "// lib/Api.h and tests/unit/\n/* lib/sub/Inner.h,\n   lib/old/Kept.h. */\n",
      "lib/CMakeLists.txt": "# lib/Api.cpp\nset(x 1)  # tests/unit/ApiTest.cpp\n",
      "lib/run.sh": "#!/bin/sh\n# lib/Api.h\n",
      "lib/tool.py": '"""Reads lib/Api.h."""\n# and lib/sub/\n',
      "lib/Android.bp": "// lib/Api.cpp\n",
      "lib/manifest.xml": "<!-- lib/Api.h -->\n"},
     []),
    ("a missing path in each comment syntax, with its line",
     {"lib/A.cpp": "int a;\n// lib/Gone.h\n",
      "lib/B.h": "/* first line\n   tests/gone/ here */\n",
      "lib/CMakeLists.txt": "set(x 1)\n# lib/gone.cmake\n",
      "lib/run.sh": "#!/bin/sh\n\n# lib/gone.sh\n",
      "lib/tool.py": '"""A tool.\n\nReads lib/gone.txt.\n"""\n',
      "lib/more.py": "x = 1  # lib/gone.py\n",
      "lib/Android.bp": "// lib/Gone.cpp\n",
      "lib/manifest.xml": "<x/>\n<!-- lib/Gone.xml -->\n",
      ".ci/run": "#!/bin/sh\nset -e  # lib/gone\n"},
     ["lib/A.cpp:2: lib/Gone.h", "lib/B.h:2: tests/gone/", "lib/CMakeLists.txt:2: lib/gone.cmake",
      "lib/run.sh:3: lib/gone.sh", "lib/tool.py:3: lib/gone.txt", "lib/more.py:1: lib/gone.py",
      "lib/Android.bp:1: lib/Gone.cpp", "lib/manifest.xml:2: lib/Gone.xml", ".ci/run:2: lib/gone"]),
    ("code and strings are not comments",
     {"lib/A.cpp": 'const char* k = "lib/Gone.h // lib/Gone.cpp";\nchar c = \'/\';\n'
                   'auto r = R"(/* lib/Gone.h */)";\n',
      "lib/CMakeLists.txt": 'message("# lib/gone.cmake")\nset(n ${#x})\n',
      "lib/tool.py": 'TEXT = "# lib/gone.py"\nCALL = f("lib/gone.txt")\n'},
     []),
    ("a file's own folders and ./ and ../ are read from the file",
     {"lib/A.cpp": "// sub/Inner.h, ./Api.h, ../tests/unit/ApiTest.cpp\n"
                   "// sub/Gone.h, ./Gone.h, ../tests/Gone.cpp\n"},
     ["lib/A.cpp:2: sub/Gone.h", "lib/A.cpp:2: ./Gone.h", "lib/A.cpp:2: ../tests/Gone.cpp"]),
    ("build outputs, absolute paths, other trees, placeholders and URLs are not checked",
     {"lib/A.cpp": "// build/default/tools/demo, build/<preset>/lib/\n"
                   "// /vendor/bin/hw, android/os/IServiceManager.h, frameworks/native/libs\n"
                   "// <prefix>/include/x.h, https://example.com/lib/Gone.h, $lib/Gone.h\n"},
     []),
    ("placeholders, wildcards and choices",
     {"lib/A.cpp": "// lib/<name>/Inner.h, tests/*/ApiTest.cpp, lib/{Api.h,Api.cpp}, tests/...\n"
                   "// lib/<name>/Gone.h, lib/*.c, lib/{Api.h,Gone.h}, gone/...\n"},
     ["lib/A.cpp:2: lib/<name>/Gone.h", "lib/A.cpp:2: lib/*.c",
      "lib/A.cpp:2: lib/{Api.h,Gone.h}"]),
    ("a page's prose, code blocks and links",
     {"docs/page.md": "See `lib/Api.h` and [the guide](guide.md#top), [home](../README.md).\n"
                      "```sh\n$ cat docs/examples/table.txt lib/Gone.h\n```\n"
                      "[gone](gone.md), [site](https://example.com/x), [here](#part).\n"
                      "From build/x: `../../lib/Gone.h`; make `build/uuid/apps.txt`.\n",
      "README.md": "[docs](docs/page.md), [missing](docs/gone.md), `tests/gone/`.\n"},
     ["docs/page.md:3: lib/Gone.h", "docs/page.md:5: gone.md", "README.md:1: docs/gone.md",
      "README.md:1: tests/gone/"]),
    ("pages other than README.md and docs/*.md, data and hidden folders are not read",
     {"lib/notes.md": "`lib/Gone.h`\n",
      ".venv/site.py": "# lib/Gone.h\n",
      "docs/examples/CMakeLists.txt": "# lib/Gone.h\n",
      "lib/data.txt": "# lib/Gone.h\n"},
     []),
]


class Tree:
    def __init__(self, files):
        self.dir = tempfile.mkdtemp()
        for path, text in {**BASE, "README.md": "", **files}.items():
            full = os.path.join(self.dir, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)

    def remove(self):
        shutil.rmtree(self.dir)


class CheckPathsTest(unittest.TestCase):
    def test_cases(self):
        for label, files, expected in CASES:
            with self.subTest(label):
                tree = Tree(files)
                try:
                    faults = check_paths.check(tree.dir)
                finally:
                    tree.remove()
                self.assertEqual(sorted(f + " does not exist" for f in expected), sorted(faults))

    def test_the_command_names_each_missing_path_and_fails(self):
        tree = Tree({"lib/A.cpp": "// lib/Api.h\n// lib/Gone.h\n"})
        try:
            failed = subprocess.run([sys.executable, CHECK, "--root", tree.dir],
                                    capture_output=True, text=True)
            os.remove(os.path.join(tree.dir, "lib/A.cpp"))
            passed = subprocess.run([sys.executable, CHECK, "--root", tree.dir],
                                    capture_output=True, text=True)
        finally:
            tree.remove()
        self.assertEqual((1, "lib/A.cpp:2: lib/Gone.h does not exist\n"),
                         (failed.returncode, failed.stdout))
        self.assertEqual(0, passed.returncode, passed.stdout + passed.stderr)


if __name__ == "__main__":
    unittest.main()
