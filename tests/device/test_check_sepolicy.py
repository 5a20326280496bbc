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
APPINFO_TE = "system_ext/private/client_app_info.te"
HAL_TE = "system_ext/public/hal_ravlink.te"
VENDOR_TE = "vendor/hal_ravlink_default.te"
VENDOR_FILES = "vendor/file_contexts"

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
    ("a second vendor server adds the HAL's instance", VENDOR_TE,
     "type hal_ravlink_second, domain;\nhal_server_domain(hal_ravlink_second, hal_ravlink)",
     "hal_ravlink_second may add hal_ravlink_service, which only hal_ravlink_default may"),
    ("the daemon's binary labelled on the vendor side", DAEMON_FILES,
     ("(system_ext|system/system_ext)", "(system_ext|vendor)"),
     "runs /vendor/bin/morrowgate_listenerd from the vendor side but is coredomain"),
    ("the HAL's binary labelled on the system side", VENDOR_FILES,
     ("(vendor|system/vendor)", "(vendor|system)"),
     "runs /system/bin/hw/vendor.morrowgate.ravlink-service from the system side but is not "
     "coredomain"),
    ("vendor policy names a private type of system_ext", VENDOR_TE,
     "binder_call(hal_ravlink_default, morrowgate_listenerd)",
     "unknown type morrowgate_listenerd"),
    ("a domain besides the daemon calls the HAL", DAEMON_TE,
     "binder_call(system_server, hal_ravlink_server)",
     "system_server may call hal_ravlink_default over binder, which only"),
    ("the HAL calls its client", HAL_TE,
     "binder_call(hal_ravlink_server, hal_ravlink_client)",
     "hal_ravlink_default may call morrowgate_listenerd over binder, and may call only"),
    ("the client-app-info service is a client of the HAL", APPINFO_TE,
     "hal_client_domain(client_app_info, hal_ravlink)",
     "client_app_info may call hal_ravlink_server over binder, and is to be no client of "
     "hal_ravlink"),
    ("a HAL server that is no HAL server domain forks", VENDOR_TE,
     "type hal_ravlink_forking, domain;\n"
     "typeattribute hal_ravlink_forking hal_ravlink;\n"
     "typeattribute hal_ravlink_forking hal_ravlink_server;\n"
     "allow hal_ravlink_forking self:process fork;",
     "violated by allow hal_ravlink_forking hal_ravlink_forking:process { fork }"),
    ("a HAL server outside the HAL forks (a build test)", VENDOR_TE,
     "type hal_ravlink_stray, domain;\n"
     "typeattribute hal_ravlink_stray halserverdomain;\n"
     "typeattribute hal_ravlink_stray hal_ravlink_server;\n"
     "allow hal_ravlink_stray self:process fork;",
     "violated by allow hal_ravlink_stray hal_ravlink_stray:process { fork }"),
    ("a HAL client that is no HAL client domain forks (a build test)", DAEMON_TE,
     "type ravlink_stray_client, domain, coredomain;\n"
     "typeattribute ravlink_stray_client hal_ravlink_client;\n"
     "allow ravlink_stray_client self:process fork;",
     "violated by allow ravlink_stray_client ravlink_stray_client:process { fork }"),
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
