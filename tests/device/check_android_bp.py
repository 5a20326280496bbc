#!/usr/bin/env python3
"""Checks that Android.bp builds libMorrowgate_listener, morrowgate_listenerd and the command line
it links the way the CMake build does, and bridge/Android.bp the secure channel through a
vendor HAL.

The two builds must compile the same sources, link the library with the same version script
(which decides what it exports), export the same include directories to the library's users and
bake in the same UID namespace and version: a source left out of one of them, or a setting
changed in only one, gives a device build that differs from the one the host suite tested. Both
modules must go to the system_ext partition, and the daemon's init script must start the binary
installed there. Every file a module of Android.bp compiles, links with or installs must exist,
so that a renamed file does not break the device build, and so must every include directory a
module names. The bridge's modules must compile CMake's sources too, and go where they can work:
the system-side libRavlinkAPI to system_ext, the HAL service to /vendor/bin/hw with an init script
of class hal; the frozen versions the interface lists must exist with their hashes, and every
place that names the HAL's instance (the code, the manifest fragment, the compatibility matrix
entry, the policy's service_contexts) must name the same one. The policy's file_contexts must
label each binary where it is installed, on its own partition and on that partition folded into
system. Prints what differs and exits 1.
"""

import argparse
import os
import re
import sys
import xml.etree.ElementTree as ElementTree

LIBRARY = "libMorrowgate_listener"
NAMESPACE_FLAG = re.compile(r'^-DMORROWGATE_UID_NAMESPACE="([^"]*)"$')
DAEMON = "morrowgate_listenerd"
COMMAND_LINE = "libmorrowgate_command_line"
DAEMON_RC = "daemon/morrowgate_listenerd.rc"
# The daemon's options an init script may give, each with its value in the next word.
RC_OPTIONS = ("--listener-id", "--service-deadline-ms", "--follow-service")
DAEMON_PATH = "/system_ext/bin/" + DAEMON
VERSION_FLAG = re.compile(r'^-DMORROWGATE_VERSION="([^"]*)"$')
BRIDGE_INTERFACE = "vendor.morrowgate.ravlink"
BRIDGE_CLIENT = "libRavlinkAPI"
BRIDGE_SERVICE = "vendor.morrowgate.ravlink-service"
INSTANCE_CONSTANT = re.compile(r'kRavlinkChannelInstance\[\]\s*=\s*"([^"]+)"')


class BlueprintError(Exception):
    pass


_TOKEN = re.compile(r'''
      (?P<space>\s+)
    | (?P<comment>//[^\n]*|/\*.*?\*/)
    | (?P<string>"(?:[^"\\\n]|\\.)*")
    | (?P<int>-?[0-9]+)
    | (?P<ident>[A-Za-z_][A-Za-z0-9_]*)
    | (?P<punct>[{}\[\]:,=+()])
''', re.VERBOSE | re.DOTALL)


def _tokens(text, path):
    pos, line = 0, 1
    while pos < len(text):
        m = _TOKEN.match(text, pos)
        if not m:
            raise BlueprintError(f"{path}:{line}: cannot read {text[pos:pos + 20]!r}")
        kind, value = m.lastgroup, m.group()
        if kind not in ("space", "comment"):
            yield kind, value, line
        line += value.count("\n")
        pos = m.end()
    yield "end", "", line


class _Parser:
    """The part of the Blueprint language that Android.bp files use: modules, assignments,
    strings, integers, booleans, lists, maps and '+'."""

    def __init__(self, text, path):
        self.path = path
        self.toks = list(_tokens(text, path))
        self.i = 0
        self.variables = {}

    def peek(self):
        return self.toks[self.i]

    def take(self, value=None):
        kind, text, line = self.toks[self.i]
        if kind == "end":
            raise BlueprintError(f"{self.path}:{line}: unexpected end of file")
        if value is not None and text != value:
            raise BlueprintError(f"{self.path}:{line}: expected {value!r}, found {text!r}")
        self.i += 1
        return kind, text, line

    def modules(self):
        found = []
        while self.peek()[0] != "end":
            _, name, line = self.take()
            if self.peek()[1] in ("=", "+"):
                op = self.take()[1]
                if op == "+":
                    self.take("=")
                value = self.value()
                self.variables[name] = self.variables[name] + value if op == "+" else value
            else:
                found.append((name, self.map(), line))
        return found

    def map(self):
        opener = self.take()[1]
        closer = "}" if opener == "{" else ")"
        result = {}
        while self.peek()[1] != closer:
            _, key, _ = self.take()
            self.take(":" if self.peek()[1] == ":" else "=")
            result[key] = self.value()
            if self.peek()[1] == ",":
                self.take()
        self.take(closer)
        return result

    def value(self):
        value = self.operand()
        while self.peek()[1] == "+":
            self.take()
            value = value + self.operand()
        return value

    def operand(self):
        kind, text, line = self.peek()
        if kind == "string":
            self.take()
            return _unquote(text)
        if kind == "int":
            self.take()
            return int(text)
        if text == "[":
            self.take()
            items = []
            while self.peek()[1] != "]":
                items.append(self.value())
                if self.peek()[1] == ",":
                    self.take()
            self.take("]")
            return items
        if text == "{":
            return self.map()
        if kind == "ident":
            self.take()
            if text in ("true", "false"):
                return text == "true"
            if text not in self.variables:
                raise BlueprintError(f"{self.path}:{line}: unknown variable {text!r}")
            return self.variables[text]
        raise BlueprintError(f"{self.path}:{line}: unexpected {text!r}")


def _unquote(token):
    return re.sub(r'\\(.)', lambda m: {"n": "\n", "t": "\t"}.get(m.group(1), m.group(1)),
                  token[1:-1])


def read_modules(path):
    with open(path, encoding="utf-8") as f:
        return _Parser(f.read(), path).modules()


def module_properties(modules, path, name, kind):
    """The properties of module |name|, with those of its defaults merged in as Soong merges
    them: lists appended (defaults first), other values set by the module itself."""
    by_name = {props.get("name"): (k, props) for k, props, _ in modules}
    if by_name.get(name, (None,))[0] != kind:
        raise BlueprintError(f"{path}: no {kind} named {name}")
    props = by_name[name][1]
    merged = {}
    for source in [*props.get("defaults", []), None]:
        if source is not None and source not in by_name:
            raise BlueprintError(f"{path}: {name} names unknown defaults {source!r}")
        for key, value in (props if source is None else by_name[source][1]).items():
            if isinstance(value, list):
                merged[key] = merged.get(key, []) + value
            elif key not in ("name", "defaults"):
                merged[key] = value
    return merged


def library_properties(modules, path):
    return module_properties(modules, path, LIBRARY, "cc_library_shared")


def _duplicates(items):
    seen, dups = set(), []
    for item in items:
        if item in seen and item not in dups:
            dups.append(item)
        seen.add(item)
    return dups


def _source_problems(module, bp_sources, cmake_sources, cmake_file):
    problems = []
    only_cmake = [s for s in cmake_sources if s not in bp_sources]
    only_bp = [s for s in bp_sources if s not in cmake_sources]
    if only_cmake or only_bp:
        lines = [f"{module}: Android.bp and CMake list different sources"]
        lines += [f"  - {s}    (only in {cmake_file})" for s in only_cmake]
        lines += [f"  + {s}    (only in Android.bp)" for s in only_bp]
        problems.append("\n".join(lines))
    for s in _duplicates(bp_sources):
        problems.append(f"{module}: Android.bp lists {s} more than once")
    return problems


def _flag_values(props, pattern):
    return [m.group(1) for m in map(pattern.match, props.get("cflags", [])) if m]


def _system_ext_problems(module, props):
    if props.get("system_ext_specific") is not True:
        return [f"{module}: Android.bp must build it for the system_ext partition "
                "(system_ext_specific: true): a vendor process cannot call the client-app-info "
                "service"]
    return []


def compare(bp_path, cmake_sources, cmake_namespace, cmake_version_script,
            cmake_include_dirs=None):
    """Returns the list of differences, empty when the two builds agree. |cmake_include_dirs|,
    when given, are the include directories CMake gives the library's users."""
    props = library_properties(read_modules(bp_path), bp_path)
    problems = _source_problems(LIBRARY, props.get("srcs", []), cmake_sources,
                                "cmake/LibrarySources.cmake")

    if cmake_include_dirs is not None:
        exported = props.get("export_include_dirs", [])
        only_cmake = [d for d in cmake_include_dirs if d not in exported]
        only_bp = [d for d in exported if d not in cmake_include_dirs]
        if only_cmake or only_bp:
            lines = [f"{LIBRARY}: Android.bp and CMake give its users different include "
                     "directories"]
            lines += [f"  - {d}    (only in CMake's INTERFACE_INCLUDE_DIRECTORIES)"
                      for d in only_cmake]
            lines += [f"  + {d}    (only in Android.bp's export_include_dirs)" for d in only_bp]
            problems.append("\n".join(lines))

    script = props.get("version_script")
    if script != cmake_version_script:
        problems.append(f"{LIBRARY}: Android.bp must link it with the version script CMake uses, "
                        f"or the device library exports another surface\n"
                        f"  CMake (MORROWGATE_LIBRARY_VERSION_SCRIPT): {cmake_version_script}\n"
                        f"  Android.bp (version_script):              {script or '(none)'}")

    flags = _flag_values(props, NAMESPACE_FLAG)
    if len(flags) != 1:
        problems.append(f"{LIBRARY}: Android.bp must pass -DMORROWGATE_UID_NAMESPACE=\"...\" "
                        f"exactly once in cflags; found {len(flags)}")
    elif flags[0].upper() != cmake_namespace.upper():
        problems.append(f"{LIBRARY}: UID namespace differs\n"
                        f"  CMake (MORROWGATE_UID_NAMESPACE): {cmake_namespace}\n"
                        f"  Android.bp (cflags):              {flags[0]}")
    return problems


def _rc_service(rc_path):
    """The words of the .rc file's service line and the options that follow it."""
    service, options = None, []
    with open(rc_path, encoding="utf-8") as f:
        for line in f:
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            if words[0] == "service":
                if service is not None:
                    raise BlueprintError(f"{rc_path}: more than one service")
                service = words
            elif service is not None:
                options.append(words)
    if service is None:
        raise BlueprintError(f"{rc_path}: no service")
    return service, options


def compare_daemon(bp_path, cmake_sources, cmake_version, root):
    """The daemon's differences, and those of the partition both modules go to."""
    modules = read_modules(bp_path)
    library = library_properties(modules, bp_path)
    props = module_properties(modules, bp_path, DAEMON, "cc_binary")
    problems = _source_problems(DAEMON, props.get("srcs", []), cmake_sources,
                                "cmake/DaemonSources.cmake")
    problems += _system_ext_problems(LIBRARY, library)
    problems += _system_ext_problems(DAEMON, props)

    versions = _flag_values(props, VERSION_FLAG)
    if len(versions) != 1:
        problems.append(f"{DAEMON}: Android.bp must pass -DMORROWGATE_VERSION=\"...\" exactly "
                        f"once in cflags; found {len(versions)}")
    elif versions[0] != cmake_version:
        problems.append(f"{DAEMON}: version differs\n"
                        f"  CMake (project VERSION): {cmake_version}\n"
                        f"  Android.bp (cflags):     {versions[0]}")
    if LIBRARY not in props.get("shared_libs", []):
        problems.append(f"{DAEMON}: Android.bp must link it with {LIBRARY} (shared_libs)")
    if props.get("init_rc", []) != [DAEMON_RC]:
        problems.append(f"{DAEMON}: Android.bp must install its init script: "
                        f"init_rc: [\"{DAEMON_RC}\"]")
        return problems

    service, options = _rc_service(os.path.join(root, DAEMON_RC))
    if service[1:3] != [DAEMON, DAEMON_PATH]:
        problems.append(f"{DAEMON_RC}: the service must be '{DAEMON} {DAEMON_PATH}', where "
                        f"system_ext_specific installs it; found {' '.join(service[1:3])!r}")
    arguments = service[3:]
    names = arguments[0::2]
    if (len(arguments) % 2 != 0 or names.count("--listener-id") != 1
            or any(name not in RC_OPTIONS for name in names)):
        problems.append(f"{DAEMON_RC}: the service must be given --listener-id ID once, and "
                        f"otherwise only {', '.join(sorted(set(RC_OPTIONS) - {'--listener-id'}))}"
                        f" with a value each")
    for option in ("class", "user", "group", "task_profiles"):
        if not any(words[0] == option and len(words) > 1 for words in options):
            problems.append(f"{DAEMON_RC}: the service has no '{option}'")
    if any(words[0] == "oneshot" for words in options):
        problems.append(f"{DAEMON_RC}: the service must not be oneshot: init starts it again "
                        "when it exits, as it does when servicemanager dies")
    return problems


def compare_command_line(bp_path, cmake_sources):
    """The differences of the command line's static library, which the daemon links."""
    modules = read_modules(bp_path)
    props = module_properties(modules, bp_path, COMMAND_LINE, "cc_library_static")
    problems = _source_problems(COMMAND_LINE, props.get("srcs", []), cmake_sources,
                                "cmake/CommandLineSources.cmake")
    daemon = module_properties(modules, bp_path, DAEMON, "cc_binary")
    if COMMAND_LINE not in daemon.get("static_libs", []):
        problems.append(f"{DAEMON}: Android.bp must link it with {COMMAND_LINE} (static_libs)")
    return problems


def missing_files(bp_path, root):
    """Files that a module of Android.bp compiles, links with or installs, and directories it
    includes from, that the tree does not have. Paths are the module directory's, as Soong takes
    them."""
    missing = []
    module_dir = os.path.dirname(os.path.abspath(bp_path))
    for kind, props, _ in read_modules(bp_path):
        script = [props["version_script"]] if "version_script" in props else []
        for src in (props.get("srcs", []) + props.get("init_rc", []) +
                    props.get("vintf_fragments", []) + script):
            if not any(c in src for c in "*?[:") and \
                    not os.path.isfile(os.path.join(module_dir, src)):
                missing.append(f"{props.get('name', kind)}: Android.bp names {src}, "
                               "which does not exist")
        for directory in props.get("export_include_dirs", []) + props.get(
                "local_include_dirs", []):
            if not os.path.isdir(os.path.join(module_dir, directory)):
                missing.append(f"{props.get('name', kind)}: Android.bp includes from "
                               f"{directory}, which is not a directory")
    return missing


def _instance_of_manifest(path):
    """The AIDL instances a device manifest fragment declares, as "package.IFace/instance"."""
    found = []
    for hal in ElementTree.parse(path).getroot().iter("hal"):
        if hal.get("format") == "aidl":
            for fqname in hal.iter("fqname"):
                found.append(f"{hal.findtext('name')}.{fqname.text}")
    return found


def _instance_of_matrix(path):
    found = []
    for hal in ElementTree.parse(path).getroot().iter("hal"):
        if hal.get("format") == "aidl":
            for interface in hal.iter("interface"):
                for instance in interface.iter("instance"):
                    found.append(f"{hal.findtext('name')}.{interface.findtext('name')}/"
                                 f"{instance.text}")
    return found


def _context_entries(path):
    """The first field and the type of each line of a contexts file."""
    entries = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if len(words) >= 2:
                entries.append((words[0], (words[-1].split(":")[2:3] or [""])[0]))
    return entries


def _context_names(path, label):
    """The first fields of the lines of a contexts file that give type |label|."""
    return [name for name, given in _context_entries(path) if given == label]


def compare_bridge(bp_path, root, client_sources, hal_sources, instance_header, matrix,
                   sepolicy, other_bps=()):
    """The bridge's differences: its modules against CMake's sources and their partitions, the
    interface's frozen versions, and the HAL's instance and binary wherever they are named.
    Module names are global: |other_bps| are the files whose defaults its modules may use."""
    modules = read_modules(bp_path)
    for other in other_bps:
        modules += read_modules(other)
    module_dir = os.path.relpath(os.path.dirname(os.path.abspath(bp_path)), root)

    def in_root(paths):
        return [os.path.normpath(os.path.join(module_dir, p)) for p in paths]

    problems = []
    interface = module_properties(modules, bp_path, BRIDGE_INTERFACE, "aidl_interface")
    if interface.get("stability") != "vintf" or interface.get("vendor_available") is not True:
        problems.append(f"{BRIDGE_INTERFACE}: a vendor HAL's interface must be "
                        'stability: "vintf" and vendor_available: true')
    versions = interface.get("versions", [])
    if not versions:
        problems.append(f"{BRIDGE_INTERFACE}: no frozen version (versions: [...])")
    api = os.path.join(root, module_dir, "aidl_api", BRIDGE_INTERFACE)
    for version in versions:
        if not os.path.isfile(os.path.join(api, version, ".hash")):
            problems.append(f"{BRIDGE_INTERFACE}: version {version} is listed, but "
                            f"aidl_api/{BRIDGE_INTERFACE}/{version}/.hash does not exist")
    if not os.path.isdir(os.path.join(api, "current")):
        problems.append(f"{BRIDGE_INTERFACE}: aidl_api/{BRIDGE_INTERFACE}/current does not exist")
    latest = versions[-1] if versions else "?"

    client = module_properties(modules, bp_path, BRIDGE_CLIENT, "cc_library_shared")
    problems += _source_problems(BRIDGE_CLIENT, in_root(client.get("srcs", [])), client_sources,
                                 "cmake/BridgeSources.cmake")
    problems += _system_ext_problems(BRIDGE_CLIENT, client)
    if f"{BRIDGE_INTERFACE}-V{latest}-cpp" not in client.get("shared_libs", []):
        problems.append(f"{BRIDGE_CLIENT}: Android.bp must link it with "
                        f"{BRIDGE_INTERFACE}-V{latest}-cpp, the frozen interface's cpp backend")

    service = module_properties(modules, bp_path, BRIDGE_SERVICE, "cc_binary")
    problems += _source_problems(BRIDGE_SERVICE, in_root(service.get("srcs", [])), hal_sources,
                                 "cmake/BridgeSources.cmake")
    if service.get("vendor") is not True or service.get("relative_install_path") != "hw":
        problems.append(f"{BRIDGE_SERVICE}: Android.bp must build it as a vendor HAL "
                        '(vendor: true, relative_install_path: "hw")')
    for library in (f"{BRIDGE_INTERFACE}-V{latest}-ndk_platform", "libbinder_ndk"):
        if library not in service.get("shared_libs", []):
            problems.append(f"{BRIDGE_SERVICE}: a vendor HAL serves through the NDK backend: "
                            f"Android.bp must link it with {library}")
    path = f"/vendor/bin/hw/{BRIDGE_SERVICE}"
    rc = service.get("init_rc", [])
    if len(rc) != 1:
        problems.append(f"{BRIDGE_SERVICE}: Android.bp must install one init script (init_rc)")
    else:
        words, options = _rc_service(os.path.join(root, module_dir, rc[0]))
        if words[1:3] != [BRIDGE_SERVICE, path]:
            problems.append(f"{rc[0]}: the service must be '{BRIDGE_SERVICE} {path}'; found "
                            f"{' '.join(words[1:3])!r}")
        if ["class", "hal"] not in [option[:2] for option in options]:
            problems.append(f"{rc[0]}: the service must be of class hal")

    with open(instance_header, encoding="utf-8") as f:
        constant = INSTANCE_CONSTANT.search(f.read())
    if constant is None:
        raise BlueprintError(f"{instance_header}: no kRavlinkChannelInstance")
    instance = constant.group(1)
    fragments = service.get("vintf_fragments", [])
    named = {"the manifest fragment (vintf_fragments)":
             [i for fragment in fragments
              for i in _instance_of_manifest(os.path.join(root, module_dir, fragment))],
             os.path.relpath(matrix, root): _instance_of_matrix(matrix)}
    if sepolicy is not None:
        contexts = os.path.join(sepolicy, "system_ext", "private", "service_contexts")
        named[os.path.relpath(contexts, root)] = _context_names(contexts, "hal_ravlink_service")
    # The daemon follows the HAL by that name: its return rebuilds the listener.
    daemon_rc = os.path.join(root, DAEMON_RC)
    if os.path.isfile(daemon_rc):
        arguments = _rc_service(daemon_rc)[0][3:]
        named[f"{DAEMON_RC} (--follow-service)"] = [
            value for option, value in zip(arguments[0::2], arguments[1::2])
            if option == "--follow-service"]
    for where, instances in named.items():
        if instances != [instance]:
            problems.append(f"{where} must name the HAL's instance {instance} (the one of "
                            f"{os.path.relpath(instance_header, root)}) and no other; "
                            f"found {instances}")
    return problems


# Each binary where it is installed, the file_contexts of the policy that labels it, and its
# label there.
LABELLED_BINARIES = [
    (DAEMON_PATH, "system_ext/private/file_contexts", "morrowgate_listenerd_exec"),
    (f"/vendor/bin/hw/{BRIDGE_SERVICE}", "vendor/file_contexts", "hal_ravlink_default_exec"),
]


def compare_file_contexts(sepolicy, root):
    """Whether each binary is labelled on its partition and on that partition folded into
    system (/system/vendor, /system/system_ext), as a device without the partition mounts it:
    every entry whose pattern matches the path must give the binary's label, and one must."""
    problems = []
    for path, contexts, label in LABELLED_BINARIES:
        contexts_path = os.path.join(sepolicy, contexts)
        entries = _context_entries(contexts_path)
        for where in (path, "/system" + path):
            labels = [given for pattern, given in entries if re.fullmatch(pattern, where)]
            if not labels or any(given != label for given in labels):
                problems.append(f"{os.path.relpath(contexts_path, root)}: must label {where} "
                                f"{label}; found {', '.join(labels) or 'no entry for it'}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--android-bp", required=True)
    parser.add_argument("--root", required=True, help="project root the sources are under")
    parser.add_argument("--sources", required=True,
                        help="CMake's library sources, ';'-separated (absolute or root-relative)")
    parser.add_argument("--version-script", required=True,
                        help="CMake's MORROWGATE_LIBRARY_VERSION_SCRIPT (absolute or root-relative)")
    parser.add_argument("--namespace", required=True, help="CMake's MORROWGATE_UID_NAMESPACE")
    parser.add_argument("--daemon-sources", required=True,
                        help="CMake's sources of morrowgate_listenerd, as --sources")
    parser.add_argument("--include-dirs", required=True,
                        help="the include directories CMake gives the library's users, as "
                             "--sources")
    parser.add_argument("--command-line-sources", required=True,
                        help="CMake's sources of the command line, as --sources")
    parser.add_argument("--version", required=True, help="CMake's project version")
    parser.add_argument("--bridge-android-bp", help="bridge/Android.bp")
    parser.add_argument("--bridge-client-sources", default="",
                        help="CMake's sources of the bridge's libRavlinkAPI, as --sources")
    parser.add_argument("--bridge-hal-sources", default="",
                        help="CMake's sources of the bridge's HAL service, as --sources")
    parser.add_argument("--bridge-instance-header", help="the header naming the HAL's instance")
    parser.add_argument("--bridge-matrix", help="the framework compatibility matrix entry")
    parser.add_argument("--sepolicy", help="the policy's directory (system_ext/, vendor/)")
    args = parser.parse_args()

    root = os.path.realpath(args.root)

    def relative(sources):
        return [os.path.relpath(os.path.realpath(os.path.join(root, s)), root)
                for s in sources.split(";") if s]

    cmake_sources = relative(args.sources)
    version_script = relative(args.version_script)[0]
    daemon_sources = relative(args.daemon_sources)
    command_line_sources = relative(args.command_line_sources)
    try:
        problems = compare(args.android_bp, cmake_sources, args.namespace, version_script,
                           relative(args.include_dirs))
        problems += compare_daemon(args.android_bp, daemon_sources, args.version, root)
        problems += compare_command_line(args.android_bp, command_line_sources)
        problems += missing_files(args.android_bp, root)
        if args.bridge_android_bp:
            problems += compare_bridge(args.bridge_android_bp, root,
                                       relative(args.bridge_client_sources),
                                       relative(args.bridge_hal_sources),
                                       args.bridge_instance_header, args.bridge_matrix,
                                       args.sepolicy, [args.android_bp])
            problems += missing_files(args.bridge_android_bp, root)
        if args.sepolicy:
            problems += compare_file_contexts(args.sepolicy, root)
    except (BlueprintError, OSError, ElementTree.ParseError) as e:
        print(f"error: {e}", file=sys.stderr)
        return 2
    for p in problems:
        print(p)
    if problems:
        return 1
    print(f"{LIBRARY}: Android.bp and CMake agree on {len(cmake_sources)} sources, the "
          "version script, the exported include directories and the UID namespace")
    print(f"{DAEMON}: Android.bp and CMake agree on {len(daemon_sources)} sources and the "
          f"version; both modules go to system_ext and {DAEMON_RC} starts {DAEMON_PATH}")
    print(f"{COMMAND_LINE}: Android.bp and CMake agree on {len(command_line_sources)} sources, "
          f"and {DAEMON} links it")
    if args.bridge_android_bp:
        print(f"{BRIDGE_CLIENT}, {BRIDGE_SERVICE}: Android.bp and CMake agree on their sources "
              "and partitions; the interface's frozen versions exist, and every place names the "
              "HAL's instance alike")
    if args.sepolicy:
        print("file_contexts labels each binary on its partition and on that partition in system")
    return 0


if __name__ == "__main__":
    sys.exit(main())
