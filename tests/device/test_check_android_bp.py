#!/usr/bin/env python3
"""The Android.bp check must report every kind of drift between the two builds, and only drift."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_android_bp as check  # noqa: E402

SOURCES = ["listener/A.cpp", "listener/B.cpp", "appinfo/C.cpp"]
NAMESPACE = "BF90145D-353A-47E1-A7DF-04616F94D779"
FLAG = '"-DMORROWGATE_UID_NAMESPACE=\\"BF90145D-353A-47E1-A7DF-04616F94D779\\""'
SCRIPT = "abi/libMorrowgate_listener.map"
SCRIPT_LINE = f'version_script: "{SCRIPT}",'


def library(srcs, cflags=FLAG, extra="", script=SCRIPT_LINE):
    return f"""
// a comment /* with */ "quotes"
cc_library_shared {{
    name: "libMorrowgate_listener",
    srcs: [{", ".join(f'"{s}"' for s in srcs)}],  /* trailing comma below */
    cflags: ["-Wall", {cflags},],
    {script}
    {extra}
}}
"""


INCLUDE_DIRS = ["include", "identity/include"]
EXPORTED = 'export_include_dirs: ["identity/include", "include"],'


class CompareTest(unittest.TestCase):
    def problems(self, text, include_dirs=None):
        with tempfile.NamedTemporaryFile("w", suffix=".bp", delete=False) as f:
            f.write(text)
        self.addCleanup(os.unlink, f.name)
        return check.compare(f.name, SOURCES, NAMESPACE, SCRIPT, include_dirs)

    def test_exportedIncludeDirectories_areComparedWithCMakes(self):
        cases = {
            "the same, in another order": (library(SOURCES, extra=EXPORTED), []),
            "one missing from Android.bp": (
                library(SOURCES, extra='export_include_dirs: ["include"],'),
                ["different include directories",
                 "- identity/include    (only in CMake's INTERFACE_INCLUDE_DIRECTORIES)"]),
            "one only in Android.bp": (
                library(SOURCES, extra=EXPORTED.replace('"include"]', '"include", "listener"]')),
                ["+ listener    (only in Android.bp's export_include_dirs)"]),
            "none exported": (library(SOURCES), ["- include ", "- identity/include "]),
        }
        for name, (text, expected) in cases.items():
            with self.subTest(name):
                report = "\n".join(self.problems(text, INCLUDE_DIRS))
                self.assertEqual(expected == [], report == "", report)
                for piece in expected:
                    self.assertIn(piece, report)

    def test_agreeingBuilds_reportNothing(self):
        cases = {
            "same order": library(SOURCES),
            "other order": library(reversed(SOURCES)),
            "lower-case namespace": library(
                SOURCES, FLAG.replace("BF90145D", "bf90145d").replace("D779", "d779")),
            "sources split over defaults and a variable": """
                common = ["listener/A.cpp"]
                cc_defaults { name: "d", srcs: common + ["listener/B.cpp"], %s }
                cc_library_shared {
                    name: "libMorrowgate_listener", defaults: ["d"], srcs: ["appinfo/C.cpp"],
                    cflags: [%s], compile_multilib: "64", enabled: true, sdk_version: 30,
                    arch: { arm64: { cflags: ["-DX"] } },
                }
                cc_test { name: "other", srcs: ["listener/Unrelated.cpp"] }
            """ % (SCRIPT_LINE, FLAG),
        }
        for name, text in cases.items():
            with self.subTest(name):
                self.assertEqual(self.problems(text), [])

    def test_drift_isReportedWithTheOffendingEntry(self):
        cases = {
            "source missing from Android.bp": (
                library(SOURCES[:2]), ["- appinfo/C.cpp", "only in cmake/LibrarySources.cmake"]),
            "source only in Android.bp": (
                library(SOURCES + ["listener/Old.cpp"]),
                ["+ listener/Old.cpp", "only in Android.bp"]),
            "source listed twice": (
                library(SOURCES + ["listener/A.cpp"]), ["lists listener/A.cpp more than once"]),
            "namespace differs": (
                library(SOURCES, FLAG.replace("D779", "D77A")),
                ["UID namespace differs", NAMESPACE, "BF90145D-353A-47E1-A7DF-04616F94D77A"]),
            "namespace not passed": (
                library(SOURCES, '"-Wextra"'), ["found 0"]),
            "namespace passed twice": (
                library(SOURCES, FLAG + ", " + FLAG), ["found 2"]),
            "namespace unquoted, so not a string literal": (
                library(SOURCES, '"-DMORROWGATE_UID_NAMESPACE=' + NAMESPACE + '"'), ["found 0"]),
            "no version script": (
                library(SOURCES, script=""),
                ["the version script CMake uses", SCRIPT, "version_script):              (none)"]),
            "another version script": (
                library(SOURCES, script='version_script: "abi/old.map",'),
                ["the version script CMake uses", SCRIPT, "abi/old.map"]),
        }
        for name, (text, expected) in cases.items():
            with self.subTest(name):
                report = "\n".join(self.problems(text))
                for piece in expected:
                    self.assertIn(piece, report)

    def test_unreadableOrMismatchedFile_isAnError(self):
        cases = {
            "no library module": library(SOURCES).replace("libMorrowgate_listener", "libOther"),
            "library of the wrong kind": library(SOURCES).replace("cc_library_shared",
                                                                  "cc_library_static"),
            "unknown defaults": library(SOURCES, extra='defaults: ["missing"],'),
            "unknown variable": library(SOURCES, extra="srcs: nowhere,"),
            "unbalanced": library(SOURCES)[:-3],
        }
        for name, text in cases.items():
            with self.subTest(name):
                with self.assertRaises(check.BlueprintError):
                    self.problems(text)


DAEMON_SOURCES = ["daemon/main.cpp", "daemon/Logic.cpp"]
VERSION = "1.0.0"
RC = """# a comment
service morrowgate_listenerd /system_ext/bin/morrowgate_listenerd --listener-id 0x4D47
    # reasons
    class core
    user system
    group system
    task_profiles ServiceCapacityLow
"""
PARTITION = "system_ext_specific: true,"
LINKED = 'shared_libs: ["libMorrowgate_listener"],'
INIT_RC = 'init_rc: ["daemon/morrowgate_listenerd.rc"],'


def daemon_build(library_extra=PARTITION, daemon_extra=PARTITION + LINKED + INIT_RC,
                 srcs=DAEMON_SOURCES, version=VERSION):
    return library(SOURCES, extra=library_extra) + f"""
cc_binary {{
    name: "morrowgate_listenerd",
    srcs: [{", ".join(f'"{s}"' for s in srcs)}],
    cflags: ["-DMORROWGATE_VERSION=\\"{version}\\""],
    {daemon_extra}
}}
"""


class CompareDaemonTest(unittest.TestCase):
    def problems(self, text, rc=RC):
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        root = directory.name
        os.makedirs(os.path.join(root, "daemon"))
        with open(os.path.join(root, "daemon", "morrowgate_listenerd.rc"), "w") as f:
            f.write(rc)
        bp = os.path.join(root, "Android.bp")
        with open(bp, "w") as f:
            f.write(text)
        return check.compare_daemon(bp, DAEMON_SOURCES, VERSION, root)

    def test_agreeingBuilds_reportNothing(self):
        cases = {
            "as written": daemon_build(),
            "partition and library from defaults": daemon_build(
                daemon_extra='defaults: ["d"], ' + INIT_RC)
            + 'cc_defaults { name: "d", system_ext_specific: true, ' + LINKED + " }",
            "sources in another order": daemon_build(srcs=list(reversed(DAEMON_SOURCES))),
        }
        for name, text in cases.items():
            with self.subTest(name):
                self.assertEqual(self.problems(text), [])
        followed = RC.replace("0x4D47", "0x4D47 --follow-service vendor.x.IChannel/default")
        self.assertEqual(self.problems(daemon_build(), followed), [])

    def test_drift_isReportedWithTheOffendingEntry(self):
        cases = {
            "source missing": (daemon_build(srcs=DAEMON_SOURCES[:1]), RC,
                               ["- daemon/Logic.cpp", "only in cmake/DaemonSources.cmake"]),
            "version differs": (daemon_build(version="1.0.1"), RC,
                                ["version differs", "1.0.0", "1.0.1"]),
            "library on the vendor side": (
                daemon_build(library_extra="vendor: true,"), RC,
                ["libMorrowgate_listener: Android.bp must build it for the system_ext"]),
            "daemon without a partition": (
                daemon_build(daemon_extra=LINKED + INIT_RC), RC,
                ["morrowgate_listenerd: Android.bp must build it for the system_ext"]),
            "daemon not linked with the library": (
                daemon_build(daemon_extra=PARTITION + INIT_RC), RC,
                ["link it with libMorrowgate_listener"]),
            "no init script": (daemon_build(daemon_extra=PARTITION + LINKED), RC, [INIT_RC[:-1]]),
            "service started from /vendor": (
                daemon_build(), RC.replace("/system_ext/bin", "/vendor/bin"),
                ["the service must be 'morrowgate_listenerd /system_ext/bin/"]),
            "service without its listener id": (
                daemon_build(), RC.replace(" --listener-id 0x4D47", ""),
                ["given --listener-id ID once"]),
            "service with an option the daemon lacks": (
                daemon_build(), RC.replace(" --listener-id 0x4D47", " --listener-id 1 --verbose"),
                ["given --listener-id ID once"]),
            "service without a user": (
                daemon_build(), RC.replace("    user system\n", ""), ["has no 'user'"]),
            "service without task profiles": (
                daemon_build(), RC.replace("    task_profiles ServiceCapacityLow\n", ""),
                ["has no 'task_profiles'"]),
            "service that init does not start again": (
                daemon_build(), RC + "    oneshot\n", ["must not be oneshot"]),
        }
        for name, (text, rc, expected) in cases.items():
            with self.subTest(name):
                report = "\n".join(self.problems(text, rc))
                for piece in expected:
                    self.assertIn(piece, report)

    def test_missingModuleOrService_isAnError(self):
        cases = {
            "no daemon module": (library(SOURCES, extra=PARTITION), RC),
            "daemon of the wrong kind": (daemon_build().replace("cc_binary", "cc_test"), RC),
            "no service in the script": (daemon_build(), "# nothing\n"),
        }
        for name, (text, rc) in cases.items():
            with self.subTest(name):
                with self.assertRaises(check.BlueprintError):
                    self.problems(text, rc)


COMMAND_LINE_SOURCES = ["text/CommandLine.cpp"]
STATIC = 'static_libs: ["libmorrowgate_command_line"],'


def command_line_build(srcs=COMMAND_LINE_SOURCES, daemon_extra=STATIC):
    return daemon_build(daemon_extra=PARTITION + LINKED + INIT_RC + daemon_extra) + f"""
cc_library_static {{
    name: "libmorrowgate_command_line",
    srcs: [{", ".join(f'"{s}"' for s in srcs)}],
}}
"""


class CompareCommandLineTest(unittest.TestCase):
    def problems(self, text):
        with tempfile.NamedTemporaryFile("w", suffix=".bp", delete=False) as f:
            f.write(text)
        self.addCleanup(os.unlink, f.name)
        return check.compare_command_line(f.name, COMMAND_LINE_SOURCES)

    def test_drift_isReportedWithTheOffendingEntry(self):
        cases = {
            "as written": (command_line_build(), []),
            "source missing": (command_line_build(srcs=[]),
                               ["- text/CommandLine.cpp",
                                "only in cmake/CommandLineSources.cmake"]),
            "daemon not linked with it": (command_line_build(daemon_extra=""),
                                          ["link it with libmorrowgate_command_line"]),
        }
        for name, (text, expected) in cases.items():
            with self.subTest(name):
                report = "\n".join(self.problems(text))
                self.assertEqual(expected == [], report == "", report)
                for piece in expected:
                    self.assertIn(piece, report)

    def test_missingModule_isAnError(self):
        with self.assertRaises(check.BlueprintError):
            self.problems(daemon_build(daemon_extra=PARTITION + LINKED + INIT_RC + STATIC))


class MissingFilesTest(unittest.TestCase):
    def test_onlySourcesAbsentFromTheTree_areReported(self):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "listener"))
            open(os.path.join(root, "listener", "A.cpp"), "w").close()
            bp = os.path.join(root, "Android.bp")
            with open(bp, "w") as f:
                f.write(library(["listener/A.cpp"]) + """
                    cc_test { name: "t", srcs: ["tests/Gone.cpp", "tests/*.cpp", ":generated"] }
                    cc_binary { name: "d", srcs: ["listener/A.cpp"], init_rc: ["d/gone.rc"],
                                local_include_dirs: ["listener", "gone"],
                                export_include_dirs: ["listener/A.cpp"] }
                """)
            self.assertEqual(check.missing_files(bp, root),
                             [f"libMorrowgate_listener: Android.bp names {SCRIPT}, which does "
                              "not exist",
                              "t: Android.bp names tests/Gone.cpp, which does not exist",
                              "d: Android.bp names d/gone.rc, which does not exist",
                              "d: Android.bp includes from listener/A.cpp, which is not a "
                              "directory",
                              "d: Android.bp includes from gone, which is not a directory"])


INSTANCE = "vendor.morrowgate.ravlink.IRavlinkChannel/default"
CLIENT_SOURCES = ["bridge/client/A.cpp"]
HAL_SOURCES = ["bridge/service/Core.cpp", "bridge/service/main.cpp"]
BRIDGE_BP = """
aidl_interface {
    name: "vendor.morrowgate.ravlink", vendor_available: true, stability: "vintf",
    srcs: ["aidl/vendor/morrowgate/ravlink/IRavlinkChannel.aidl"], versions: ["1"],
}
cc_library_shared {
    name: "libRavlinkAPI", defaults: ["d"], srcs: ["client/A.cpp"],
    shared_libs: ["vendor.morrowgate.ravlink-V1-cpp"], system_ext_specific: true,
}
cc_binary {
    name: "vendor.morrowgate.ravlink-service", srcs: ["service/Core.cpp", "service/main.cpp"],
    shared_libs: ["vendor.morrowgate.ravlink-V1-ndk_platform", "libbinder_ndk"],
    init_rc: ["service/hal.rc"], vintf_fragments: ["service/hal.xml"],
    vendor: true, relative_install_path: "hw",
}
"""
BRIDGE_FILES = {
    "Android.bp": 'cc_defaults { name: "d" }',
    "bridge/RavlinkChannelInstance.h":
        f'constexpr char kRavlinkChannelInstance[] = "{INSTANCE}";',
    "bridge/service/hal.rc":
        "service vendor.morrowgate.ravlink-service "
        "/vendor/bin/hw/vendor.morrowgate.ravlink-service\n    class hal\n    user system\n",
    "bridge/service/hal.xml":
        '<manifest version="1.0" type="device"><hal format="aidl">'
        "<name>vendor.morrowgate.ravlink</name><fqname>IRavlinkChannel/default</fqname>"
        "</hal></manifest>",
    "bridge/matrix.xml":
        '<compatibility-matrix version="1.0" type="framework">'
        '<hal format="aidl" optional="true"><name>vendor.morrowgate.ravlink</name>'
        "<interface><name>IRavlinkChannel</name><instance>default</instance></interface>"
        "</hal></compatibility-matrix>",
    "bridge/aidl_api/vendor.morrowgate.ravlink/1/.hash": "0" * 40,
    "bridge/aidl_api/vendor.morrowgate.ravlink/current/I.aidl": "",
    "sepolicy/system_ext/private/service_contexts":
        f"{INSTANCE} u:object_r:hal_ravlink_service:s0\n"
        "other.Service u:object_r:other_service:s0\n",
    "sepolicy/vendor/file_contexts":
        "/vendor/bin/hw/vendor\\.morrowgate\\.ravlink-service "
        "u:object_r:hal_ravlink_default_exec:s0\n",
    "daemon/morrowgate_listenerd.rc":
        "service morrowgate_listenerd /system_ext/bin/morrowgate_listenerd --listener-id 1 "
        f"--follow-service {INSTANCE}\n    class core\n",
}


class CompareBridgeTest(unittest.TestCase):
    def problems(self, bp=BRIDGE_BP, **changes):
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        root = directory.name
        files = dict(BRIDGE_FILES, **{"bridge/Android.bp": bp})
        for name, old_new in changes.items():
            name = name.replace("__", "/").replace("_dot_", ".")
            old, new = old_new
            self.assertIn(old, files[name])
            files[name] = files[name].replace(old, new)
        for name, text in files.items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        return check.compare_bridge(
            os.path.join(root, "bridge/Android.bp"), root, CLIENT_SOURCES, HAL_SOURCES,
            os.path.join(root, "bridge/RavlinkChannelInstance.h"),
            os.path.join(root, "bridge/matrix.xml"), os.path.join(root, "sepolicy"),
            [os.path.join(root, "Android.bp")])

    def test_agreeingBridge_reportsNothing(self):
        self.assertEqual(self.problems(), [])

    def test_drift_isReportedWithTheOffendingEntry(self):
        rc = "bridge__service__hal_dot_rc"
        cases = {
            "client source missing from Android.bp": (
                dict(bp=BRIDGE_BP.replace('srcs: ["client/A.cpp"]', "srcs: []")),
                ["- bridge/client/A.cpp"]),
            "client on the system partition": (
                dict(bp=BRIDGE_BP.replace("system_ext_specific: true,", "")),
                ["libRavlinkAPI: Android.bp must build it for the system_ext"]),
            "client without the frozen cpp backend": (
                dict(bp=BRIDGE_BP.replace('"vendor.morrowgate.ravlink-V1-cpp"', '"libbinder"')),
                ["vendor.morrowgate.ravlink-V1-cpp"]),
            "service not a vendor HAL": (
                dict(bp=BRIDGE_BP.replace("vendor: true,", "")), ["as a vendor HAL"]),
            "service through the cpp backend": (
                dict(bp=BRIDGE_BP.replace('"libbinder_ndk"', '"libbinder"')),
                ["link it with libbinder_ndk"]),
            "interface not VINTF-stable": (
                dict(bp=BRIDGE_BP.replace('stability: "vintf",', "")), ['stability: "vintf"']),
            "version without its hash": (
                dict(bp=BRIDGE_BP.replace('versions: ["1"]', 'versions: ["1", "2"]')),
                ["version 2 is listed"]),
            "init script of another class": (
                {rc: ("class hal", "class core")}, ["must be of class hal"]),
            "init script starting another path": (
                {rc: ("/vendor/bin/hw/", "/vendor/bin/")}, ["the service must be"]),
            "manifest naming another instance": (
                {"bridge__service__hal_dot_xml": ("IRavlinkChannel/default",
                                                           "IRavlinkChannel/other")},
                ["manifest fragment", "IRavlinkChannel/other"]),
            "matrix naming another instance": (
                {"bridge__matrix_dot_xml": ("<instance>default", "<instance>other")},
                ["matrix.xml must name"]),
            "service_contexts without the instance": (
                {"sepolicy__system_ext__private__service_contexts": (INSTANCE, "x.IFoo/default")},
                ["service_contexts must name"]),
            "daemon not following the HAL": (
                {"daemon__morrowgate_listenerd_dot_rc": (f" --follow-service {INSTANCE}", "")},
                ["morrowgate_listenerd.rc (--follow-service) must name the HAL's instance"]),
            "daemon following another instance": (
                {"daemon__morrowgate_listenerd_dot_rc": (INSTANCE, "x.IFoo/default")},
                ["morrowgate_listenerd.rc (--follow-service) must name", "x.IFoo/default"]),
        }
        for name, (changes, expected) in cases.items():
            with self.subTest(name):
                report = "\n".join(self.problems(**changes))
                for piece in expected:
                    self.assertIn(piece, report)


DAEMON_FILE_CONTEXTS = ("/(system_ext|system/system_ext)/bin/morrowgate_listenerd "
                        "u:object_r:morrowgate_listenerd_exec:s0\n")
HAL_FILE_CONTEXTS = ("/(vendor|system/vendor)/bin/hw/vendor\\.morrowgate\\.ravlink-service "
                     "u:object_r:hal_ravlink_default_exec:s0\n")
DAEMON_PATHS = ["/system_ext/bin/morrowgate_listenerd",
                "/system/system_ext/bin/morrowgate_listenerd"]
HAL_PATHS = ["/vendor/bin/hw/vendor.morrowgate.ravlink-service",
             "/system/vendor/bin/hw/vendor.morrowgate.ravlink-service"]


class CompareFileContextsTest(unittest.TestCase):
    def problems(self, daemon=DAEMON_FILE_CONTEXTS, hal=HAL_FILE_CONTEXTS):
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        sepolicy = os.path.join(directory.name, "sepolicy")
        for name, text in (("system_ext/private/file_contexts", daemon),
                           ("vendor/file_contexts", hal)):
            os.makedirs(os.path.dirname(os.path.join(sepolicy, name)), exist_ok=True)
            with open(os.path.join(sepolicy, name), "w") as f:
                f.write(text)
        return check.compare_file_contexts(sepolicy, directory.name)

    def test_bothLayouts_ofBothBinaries_areLabelled(self):
        self.assertEqual(self.problems(), [])
        # One entry for each path does as well.
        self.assertEqual(self.problems(
            daemon="".join(f"{p} u:object_r:morrowgate_listenerd_exec:s0\n" for p in DAEMON_PATHS),
            hal="".join(f"{p} u:object_r:hal_ravlink_default_exec:s0\n" for p in HAL_PATHS)), [])

    def test_eachPathLeftOutOrMislabelled_isReported(self):
        cases = {
            "daemon on its own partition only": (
                dict(daemon=DAEMON_FILE_CONTEXTS.replace("(system_ext|system/system_ext)",
                                                         "system_ext")),
                [f"must label {DAEMON_PATHS[1]} morrowgate_listenerd_exec; found no entry"]),
            "HAL on its own partition only": (
                dict(hal=HAL_FILE_CONTEXTS.replace("(vendor|system/vendor)", "vendor")),
                [f"must label {HAL_PATHS[1]} hal_ravlink_default_exec; found no entry"]),
            "HAL folded into system only": (
                dict(hal=HAL_FILE_CONTEXTS.replace("(vendor|system/vendor)", "system/vendor")),
                [f"must label {HAL_PATHS[0]} hal_ravlink_default_exec"]),
            "HAL labelled with another type": (
                dict(hal=HAL_FILE_CONTEXTS.replace("hal_ravlink_default_exec", "vendor_file")),
                [f"must label {p} hal_ravlink_default_exec; found vendor_file"
                 for p in HAL_PATHS]),
            "a second entry gives the daemon another type": (
                dict(daemon=DAEMON_FILE_CONTEXTS
                     + "/system_ext/bin/morrowgate_.* u:object_r:system_file:s0\n"),
                [f"must label {DAEMON_PATHS[0]} morrowgate_listenerd_exec; found "
                 "morrowgate_listenerd_exec, system_file"]),
            "daemon's name misspelt": (
                dict(daemon=DAEMON_FILE_CONTEXTS.replace("listenerd ", "listener ")),
                [f"must label {p} morrowgate_listenerd_exec" for p in DAEMON_PATHS]),
        }
        for name, (files, expected) in cases.items():
            with self.subTest(name):
                report = "\n".join(self.problems(**files))
                self.assertEqual(len(expected), len(report.splitlines()), report)
                for piece in expected:
                    self.assertIn(piece, report)


if __name__ == "__main__":
    unittest.main()
