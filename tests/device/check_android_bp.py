#!/usr/bin/env python3
"""Checks that Android.bp builds libMorrowgate_listener the way the CMake build does.

The two builds must compile the same sources and bake in the same UID namespace: a source left
out of one of them, or a namespace changed in only one, gives a device library that differs from
the one the host suite tested. Every file a module of Android.bp compiles must exist, so that a
renamed test does not break the device build. Prints what differs and exits 1.
"""

import argparse
import os
import re
import sys

LIBRARY = "libMorrowgate_listener"
NAMESPACE_FLAG = re.compile(r'^-DMORROWGATE_UID_NAMESPACE="([^"]*)"$')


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


def library_properties(modules, path):
    """The library module's list properties, with those of its defaults merged in as Soong
    merges them (defaults first)."""
    by_name = {props.get("name"): (kind, props) for kind, props, _ in modules}
    if by_name.get(LIBRARY, (None,))[0] != "cc_library_shared":
        raise BlueprintError(f"{path}: no cc_library_shared named {LIBRARY}")
    props = by_name[LIBRARY][1]
    merged = {}
    for default in props.get("defaults", []):
        if default not in by_name:
            raise BlueprintError(f"{path}: {LIBRARY} names unknown defaults {default!r}")
        for key, value in by_name[default][1].items():
            if isinstance(value, list):
                merged[key] = merged.get(key, []) + value
    for key, value in props.items():
        if isinstance(value, list):
            merged[key] = merged.get(key, []) + value
    return merged


def _duplicates(items):
    seen, dups = set(), []
    for item in items:
        if item in seen and item not in dups:
            dups.append(item)
        seen.add(item)
    return dups


def compare(bp_path, cmake_sources, cmake_namespace):
    """Returns the list of differences, empty when the two builds agree."""
    props = library_properties(read_modules(bp_path), bp_path)
    bp_sources = props.get("srcs", [])
    problems = []

    only_cmake = [s for s in cmake_sources if s not in bp_sources]
    only_bp = [s for s in bp_sources if s not in cmake_sources]
    if only_cmake or only_bp:
        lines = [f"{LIBRARY}: Android.bp and CMake list different sources"]
        lines += [f"  - {s}    (only in cmake/LibrarySources.cmake)" for s in only_cmake]
        lines += [f"  + {s}    (only in Android.bp)" for s in only_bp]
        problems.append("\n".join(lines))
    for s in _duplicates(bp_sources):
        problems.append(f"{LIBRARY}: Android.bp lists {s} more than once")

    flags = [m.group(1) for m in map(NAMESPACE_FLAG.match, props.get("cflags", [])) if m]
    if len(flags) != 1:
        problems.append(f"{LIBRARY}: Android.bp must pass -DMORROWGATE_UID_NAMESPACE=\"...\" "
                        f"exactly once in cflags; found {len(flags)}")
    elif flags[0].upper() != cmake_namespace.upper():
        problems.append(f"{LIBRARY}: UID namespace differs\n"
                        f"  CMake (MORROWGATE_UID_NAMESPACE): {cmake_namespace}\n"
                        f"  Android.bp (cflags):              {flags[0]}")
    return problems


def missing_files(bp_path, root):
    """Files that a module of Android.bp compiles but the tree does not have."""
    missing = []
    for kind, props, _ in read_modules(bp_path):
        for src in props.get("srcs", []):
            if not any(c in src for c in "*?[:") and not os.path.isfile(os.path.join(root, src)):
                missing.append(f"{props.get('name', kind)}: Android.bp names {src}, "
                               "which does not exist")
    return missing


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--android-bp", required=True)
    parser.add_argument("--root", required=True, help="project root the sources are under")
    parser.add_argument("--sources", required=True,
                        help="CMake's library sources, ';'-separated (absolute or root-relative)")
    parser.add_argument("--namespace", required=True, help="CMake's MORROWGATE_UID_NAMESPACE")
    args = parser.parse_args()

    root = os.path.realpath(args.root)
    cmake_sources = [os.path.relpath(os.path.realpath(os.path.join(root, s)), root)
                     for s in args.sources.split(";") if s]
    try:
        problems = compare(args.android_bp, cmake_sources, args.namespace)
        problems += missing_files(args.android_bp, root)
    except (BlueprintError, OSError) as e:
        print(f"error: {e}", file=sys.stderr)
        return 2
    for p in problems:
        print(p)
    if problems:
        return 1
    print(f"{LIBRARY}: Android.bp and CMake agree on {len(cmake_sources)} sources and the "
          "UID namespace")
    return 0


if __name__ == "__main__":
    sys.exit(main())
