#!/usr/bin/env python3
"""The reference script and morrowgate-uuid against the identity vectors, each on its own.

Both must print each vector's expected UUID, a value made outside either, and both must refuse
the same bad inputs with exit status 2. The script runs here, on the build machine; the tool
runs through the emulator of a cross build, if there is one.
"""

import argparse
import shlex
import subprocess
import sys

DEFAULT_NAMESPACE = "BF90145D-353A-47E1-A7DF-04616F94D779"

# Inputs the listener has no UUID for; both refuse them.
REFUSED = [
    ["--uid", "20000"],
    ["--uid", "4294967295"],
    ["--uid", "10000"],
    ["--uid", "x"],
    ["--package", "a", "--cert-digest", "00" * 19],
    ["--package", "a", "--cert-digest", "ab" * 32],
    ["--package", "a" * 256, "--cert-digest", "00" * 20],
    ["--package", "", "--cert-digest", "00" * 20],
    ["--package", "a"],
    ["--cert-digest", "00" * 20],
    ["--uid", "0", "--namespace", "not-a-uuid"],
]


def load_vectors(path, data_dir):
    vectors = []
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            uuid, what, arguments = (part.strip() for part in line.split("|", 2))
            vectors.append((what, [word.replace("@DATA@", data_dir)
                                   for word in shlex.split(arguments)], uuid))
    return vectors


def run(command):
    done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True)
    return done.returncode, done.stdout.decode("utf-8", "replace"), \
        done.stderr.decode("utf-8", "replace")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--launcher", default="", help="emulator words, separated by '|'")
    parser.add_argument("--vectors", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--build-namespace", required=True)
    args = parser.parse_args()

    programs = {
        "script": [sys.executable, args.script],
        "tool": [word for word in args.launcher.split("|") if word] + [args.tool],
    }
    default_build = args.build_namespace.upper() == DEFAULT_NAMESPACE
    passed = failed = 0

    def check(label, ok, detail):
        nonlocal passed, failed
        if ok:
            passed += 1
        else:
            failed += 1
            print("FAIL %s: %s" % (label, detail))

    vectors = load_vectors(args.vectors, args.data)
    if len(vectors) < 10:
        print("FAIL: %s holds only %d vectors" % (args.vectors, len(vectors)))
        return 1
    for what, arguments, uuid in vectors:
        runs = [arguments]
        if not any(word.startswith("--namespace") for word in arguments):
            runs = [arguments + ["--namespace", DEFAULT_NAMESPACE]]
            if default_build:
                runs.append(arguments)  # and under the namespace the script and tool carry
        for name, program in programs.items():
            # The script takes a digest, not a certificate file.
            if name == "script" and "--cert" in arguments:
                continue
            for arguments_run in runs:
                status, out, err = run(program + arguments_run)
                check("%s, %s %s" % (what, name, " ".join(arguments_run)),
                      status == 0 and out == uuid + "\n",
                      "exit %d, printed %r, expected %r; %s" % (status, out, uuid, err.strip()))
    for arguments in REFUSED:
        for name, program in programs.items():
            status, out, err = run(program + arguments)
            check("%s refuses %s" % (name, " ".join(arguments)),
                  status == 2 and out == "" and err != "",
                  "exit %d, printed %r" % (status, out))
    status, out, _ = run(programs["script"] + ["--version"])
    check("script --version", status == 0 and
          ("namespace %s\n" % args.build_namespace.upper()) in out, repr(out))

    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
