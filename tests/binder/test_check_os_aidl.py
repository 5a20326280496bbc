#!/usr/bin/env python3
"""check_os_aidl.py must tell every way the service-manager interfaces can drift from the
platform's, and only those: the project's own files, planted with one change each, stand in for
a platform whose files differ."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "check_os_aidl.py")
sys.path.insert(0, HERE)
import check_os_aidl  # noqa: E402  pylint: disable=wrong-import-position

MANAGER = "IServiceManager.aidl"
CALLBACK = "IServiceCallback.aidl"

# (what, file, old text, new text, the line the check must print; None: the files agree). Where
# the new text is SWAP, the old text's two halves, split at " | ", trade places.
SWAP = object()
CASES = [
    ("two methods swapped", MANAGER,
     "IBinder getService(@utf8InCpp String name); | IBinder checkService(@utf8InCpp String name);",
     SWAP,
     "method 1 is @nullable IBinder getService(@utf8InCpp String), the platform's is "
     "@nullable IBinder checkService(@utf8InCpp String)"),
    ("a method added at the end", MANAGER,
     "void tryUnregisterService(@utf8InCpp String name, IBinder service);",
     "void tryUnregisterService(@utf8InCpp String name, IBinder service);\n"
     "    void getServiceDebugInfo();",
     "method 10 is nothing, the platform's is void getServiceDebugInfo()"),
    ("a parameter's type", MANAGER, "listServices(int dumpPriority)",
     "listServices(long dumpPriority)", "the platform's is @utf8InCpp String [] listServices(long)"),
    ("an annotation that changes the C++ type", MANAGER,
     "boolean isDeclared(@utf8InCpp String name)", "boolean isDeclared(String name)",
     "method 7 is boolean isDeclared(@utf8InCpp String), the platform's is "
     "boolean isDeclared(String)"),
    ("a constant's value, written as an expression", MANAGER,
     "DUMP_FLAG_PROTO = 16", "DUMP_FLAG_PROTO = 1 << 5",
     "constant 6 is int DUMP_FLAG_PROTO = 16, the platform's is int DUMP_FLAG_PROTO = 32"),
    ("a callback no longer oneway", CALLBACK, "oneway interface", "interface",
     "oneway, the platform's is not oneway"),
    ("another package", CALLBACK, "package android.os;", "package android.os.internal;",
     "descriptor android.os.IServiceCallback, the platform's is "
     "android.os.internal.IServiceCallback"),
    ("a parameter renamed, a Java-only annotation, other comments", MANAGER,
     "@nullable IBinder checkService(@utf8InCpp String name);",
     "/* the platform's words */ @UnsupportedAppUsage\n"
     "    @nullable IBinder checkService(@utf8InCpp String serviceName); // more",
     None),
]


class CheckOsAidlTest(unittest.TestCase):
    def run_check(self, platform):
        return subprocess.run([sys.executable, CHECK, platform], capture_output=True, text=True,
                              check=False)

    def planted(self, work, name, old, new):
        shutil.copytree(check_os_aidl.OURS, work, dirs_exist_ok=True)
        path = os.path.join(work, "android", "os", name)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        if new is SWAP:
            first, second = old.split(" | ")
            self.assertIn(first, text)
            self.assertIn(second, text)
            text = text.replace(first, "\0").replace(second, first).replace("\0", second)
        else:
            self.assertIn(old, text)
            text = text.replace(old, new, 1)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)

    def test_eachDrift_isNamedAndFails_andWhatChangesNoCode_passes(self):
        for what, name, old, new, expected in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as work:
                self.planted(work, name, old, new)
                run = self.run_check(work)
                if expected is None:
                    self.assertEqual(0, run.returncode, run.stderr)
                else:
                    self.assertEqual(1, run.returncode, run.stdout)
                    self.assertIn(name + ": ", run.stderr)
                    self.assertIn(expected, run.stderr)

    def test_aMissingOrUnreadableFile_isAnErrorNotADifference(self):
        for what, name, old in (("a file it cannot read", CALLBACK, "{"),
                                ("a file missing", "IClientCallback.aidl", None)):
            with self.subTest(what), tempfile.TemporaryDirectory() as work:
                self.planted(work, name, old or "", "")
                if old is None:
                    os.remove(os.path.join(work, "android", "os", name))
                run = self.run_check(work)
                self.assertEqual(2, run.returncode, run.stdout)
                self.assertIn(name, run.stderr)


if __name__ == "__main__":
    unittest.main()
