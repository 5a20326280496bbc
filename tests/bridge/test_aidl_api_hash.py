#!/usr/bin/env python3
"""scripts/aidl-api-hash.py must give what the platform's freeze step computes with the shell:
(cd DIR && find ./ -name "*.aidl" -print0 | LC_ALL=C sort -z | xargs -0 sha1sum &&
 echo latest-version) | sha1sum."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "aidl-api-hash.py")
PIPELINE = ('find ./ -name "*.aidl" -print0 | LC_ALL=C sort -z | xargs -0 sha1sum && '
            "echo latest-version")


def shell_hash(directory):
    listing = subprocess.run(["sh", "-c", PIPELINE], cwd=directory, capture_output=True,
                             check=True).stdout
    return subprocess.run(["sha1sum"], input=listing, capture_output=True,
                          check=True).stdout.split()[0].decode()


def script(*args):
    return subprocess.run([sys.executable, SCRIPT, *args], capture_output=True, text=True,
                          check=False)


class AidlApiHashTest(unittest.TestCase):
    def version(self, files):
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        for name, text in files.items():
            path = os.path.join(directory.name, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        return directory.name

    def test_hashIsTheShellPipelines(self):
        cases = {
            "one file": {"a/b/IFoo.aidl": "package a.b;\ninterface IFoo {}\n"},
            # Bytewise order puts "B" before "a", and "IFoo" before "IFoo2".
            "several, in bytewise order": {"a/IFoo2.aidl": "x\n", "a/IFoo.aidl": "y\n",
                                           "B/IBar.aidl": "", "a/notes.txt": "ignored"},
        }
        for name, files in cases.items():
            with self.subTest(name):
                directory = self.version(files)
                run = script(directory)
                self.assertEqual(0, run.returncode, run.stderr)
                self.assertEqual(shell_hash(directory), run.stdout.strip())

    def test_checkFailsWhenAFrozenFileChangedAfterFreezing(self):
        directory = self.version({"a/IFoo.aidl": "interface IFoo {}\n"})
        with open(os.path.join(directory, ".hash"), "w", encoding="utf-8") as f:
            f.write(shell_hash(directory) + "\n")
        self.assertEqual(0, script("--check", directory).returncode)
        with open(os.path.join(directory, "a", "IFoo.aidl"), "a", encoding="utf-8") as f:
            f.write("// a change\n")
        run = script("--check", directory)
        self.assertEqual(1, run.returncode)
        self.assertIn("changed after freezing", run.stderr)

    def test_directoryWithoutInterfaces_isAnError(self):
        self.assertEqual(2, script(self.version({"notes.txt": ""})).returncode)


if __name__ == "__main__":
    unittest.main()
