#!/usr/bin/env python3
"""scripts/check-sepolicy.sh must fail on each shape of policy that cannot ship, naming why: the
project's policy with one fault planted, one case each. Slow (the platform's compilers run for
every case): CI runs it after the script itself passes.

Usage: tests/device/test_check_sepolicy.py   (BUILD_DIR as for the script, build/sepolicy)
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, "scripts", "check-sepolicy.sh")
DAEMON_TE = "system_ext/private/morrowgate_listenerd.te"
DAEMON_FILES = "system_ext/private/file_contexts"

# (what, file of sepolicy/, line added or (old, new) replaced, what the failure must say)
CASES = [
    ("the daemon opens the TEE node", DAEMON_TE,
     "allow morrowgate_listenerd tee_device:chr_file open;",
     "violated by allow morrowgate_listenerd tee_device:chr_file { open }"),
    ("the daemon may use a device node the platform does not give it", DAEMON_TE,
     "allow morrowgate_listenerd input_device:chr_file { open read };",
     "morrowgate_listenerd may open chr_file input_device"),
    ("a second domain adds the HAL's instance with a bare allow", DAEMON_TE,
     "allow morrowgate_listenerd hal_ravlink_service:service_manager add;",
     "violated by allow morrowgate_listenerd hal_ravlink_service:service_manager { add }"),
    ("the daemon's binary labelled on the vendor side", DAEMON_FILES,
     ("/system_ext/bin/morrowgate_listenerd", "/vendor/bin/morrowgate_listenerd"),
     "from the vendor side but is coredomain"),
]


class PlantedFaultTest(unittest.TestCase):
    def test_everyPlantedFault_failsTheCheckAndIsNamed(self):
        build = os.environ.get("BUILD_DIR", os.path.join(ROOT, "build", "sepolicy"))
        for what, name, change, expected in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as work:
                policy = os.path.join(work, "sepolicy")
                shutil.copytree(os.path.join(ROOT, "sepolicy"), policy)
                path = os.path.join(policy, name)
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                if isinstance(change, tuple):
                    self.assertIn(change[0], text)
                    text = text.replace(change[0], change[1])
                else:
                    text += change + "\n"
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
                env = dict(os.environ, MORROWGATE_POLICY=policy, BUILD_DIR=build)
                run = subprocess.run([SCRIPT], env=env, capture_output=True, text=True,
                                     check=False)
                output = run.stdout + run.stderr
                self.assertEqual(1, run.returncode, output)
                self.assertIn("check-sepolicy: FAILED", output)
                self.assertIn(expected, output)


if __name__ == "__main__":
    unittest.main()
