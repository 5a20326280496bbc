#!/usr/bin/env python3
"""Holds the host libbinder's service-manager interfaces (host/binder/aidl/android/os/) to the
platform's own: the same files, each with the same descriptor, the same constants with the same
values, and the same methods in the same order with the same signatures. A transaction code is a
method's place, so a method missing, added or moved would make the host speak another protocol.

Annotations that change no generated native code (Java's @UnsupportedAppUsage) are left out of
the comparison, and so are parameter names; comments and layout never count.

Usage: tests/binder/check_os_aidl.py PLATFORM_AIDL_DIR [OURS_DIR]
  PLATFORM_AIDL_DIR  the directory holding android/os/*.aidl (libs/binder/aidl of
                     Android 11's frameworks/native)
  OURS_DIR           default: host/binder/aidl of this repository
Exit status: 0 when they agree, 1 with one line per difference, 2 when a file cannot be read.
"""

import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OURS = os.path.join(ROOT, "host", "binder", "aidl")
INTERFACES = ("IServiceManager", "IServiceCallback", "IClientCallback")
IGNORED_ANNOTATIONS = {"@UnsupportedAppUsage"}

TOKEN = re.compile(r"@?[A-Za-z_][A-Za-z0-9_.]*|0x[0-9A-Fa-f]+|\d+|<<|>>|\S")


class AidlError(Exception):
    pass


def tokens(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    return TOKEN.findall(text)


def evaluate(expression):
    """An integer constant: literals joined by | << >> + - and parentheses, as AIDL writes them."""
    text = " ".join(expression)
    if not re.fullmatch(r"[0-9a-fA-Fx()|<>+\- ]+", text):
        raise AidlError("constant expression %r is not a plain integer expression" % text)
    return eval(text, {"__builtins__": {}})  # pylint: disable=eval-used


def type_at(toks, i):
    """Reads a type with its annotations from toks[i]; returns (text, next index)."""
    parts = []
    while toks[i].startswith("@"):
        if toks[i] not in IGNORED_ANNOTATIONS:
            parts.append(toks[i])
        i += 1
    parts.append(toks[i])
    i += 1
    if toks[i] == "<":
        depth = 0
        while True:
            parts.append(toks[i])
            depth += {"<": 1, ">": -1}.get(toks[i], 0)
            i += 1
            if depth == 0:
                break
    while toks[i] == "[" and toks[i + 1] == "]":
        parts.append("[]")
        i += 2
    return " ".join(parts), i


def parse(path):
    """(descriptor, oneway, [constants], [methods]) of the one interface in the file."""
    with open(path, encoding="utf-8") as f:
        toks = tokens(f.read())
    package, i = None, 0
    while i < len(toks) and toks[i] != "interface":
        if toks[i] == "package":
            package = toks[i + 1]
        i += 1
    if package is None or i + 2 >= len(toks):
        raise AidlError("%s: no package and interface" % path)
    oneway = i > 0 and toks[i - 1] == "oneway"
    name = toks[i + 1]
    if toks[i + 2] != "{":
        raise AidlError("%s: interface %s has no body" % (path, name))
    i += 3
    constants, methods = [], []
    while toks[i] != "}":
        if toks[i] == "const":
            ctype, i = type_at(toks, i + 1)
            cname = toks[i]
            end = toks.index(";", i)
            constants.append("%s %s = %d" % (ctype, cname, evaluate(toks[i + 2:end])))
            i = end + 1
            continue
        method_oneway = toks[i] == "oneway"
        if method_oneway:
            i += 1
        rtype, i = type_at(toks, i)
        mname = toks[i]
        if toks[i + 1] != "(":
            raise AidlError("%s: cannot read the declaration at %r" % (path, mname))
        i += 2
        params = []
        while toks[i] != ")":
            direction = ""
            if toks[i] in ("in", "out", "inout"):
                direction, i = toks[i] + " ", i + 1
            ptype, i = type_at(toks, i)
            params.append(direction + ptype)
            i += 1  # the parameter's name
            if toks[i] == ",":
                i += 1
        if toks[i + 1] != ";":
            raise AidlError("%s: %s is not followed by ';'" % (path, mname))
        i += 2
        methods.append("%s%s %s(%s)" % ("oneway " if method_oneway else "", rtype, mname,
                                        ", ".join(params)))
    return package + "." + name, oneway, constants, methods


def compare(platform_dir, ours_dir):
    """The differences, one line each, between ours and the platform's interfaces."""
    differences = []
    for interface in INTERFACES:
        relative = os.path.join("android", "os", interface + ".aidl")
        try:
            theirs = parse(os.path.join(platform_dir, relative))
            mine = parse(os.path.join(ours_dir, relative))
        except (OSError, AidlError, IndexError, ValueError) as error:
            raise AidlError("%s: %s" % (relative, error)) from error
        if mine[0] != theirs[0]:
            differences.append("%s: descriptor %s, the platform's is %s"
                               % (relative, mine[0], theirs[0]))
        if mine[1] != theirs[1]:
            differences.append("%s: %s, the platform's is %s" % (
                relative, *("oneway" if o else "not oneway" for o in (mine[1], theirs[1]))))
        for what, ours_list, their_list in (("constant", mine[2], theirs[2]),
                                            ("method", mine[3], theirs[3])):
            for place in range(max(len(ours_list), len(their_list))):
                a = ours_list[place] if place < len(ours_list) else "nothing"
                b = their_list[place] if place < len(their_list) else "nothing"
                if a != b:
                    differences.append("%s: %s %d is %s, the platform's is %s"
                                       % (relative, what, place + 1, a, b))
    return differences


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    ours = argv[2] if len(argv) == 3 else OURS
    try:
        differences = compare(argv[1], ours)
    except AidlError as error:
        print("check_os_aidl: %s" % error, file=sys.stderr)
        return 2
    for line in differences:
        print("check_os_aidl: " + line, file=sys.stderr)
    if differences:
        return 1
    print("check_os_aidl: host/binder/aidl matches the platform's %s" % ", ".join(INTERFACES))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
