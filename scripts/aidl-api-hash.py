#!/usr/bin/env python3
"""Computes the hash of a frozen AIDL API version, as the platform's freeze-api step writes it
to the version's .hash file, or checks that file.

The hash is the SHA-1 of the lines `sha1sum` prints for every .aidl file of the version's
directory (paths "./..." sorted bytewise), followed by the line "latest-version".

Usage: aidl-api-hash.py DIR           prints the hash of DIR (aidl_api/NAME/VERSION)
       aidl-api-hash.py --check DIR   exits 1 unless DIR/.hash holds it
"""

import argparse
import hashlib
import os
import sys


def api_hash(directory):
    paths = []
    for root, _, files in os.walk(directory):
        for name in files:
            if name.endswith(".aidl"):
                relative = os.path.relpath(os.path.join(root, name), directory)
                paths.append("./" + relative.replace(os.sep, "/"))
    if not paths:
        raise FileNotFoundError(f"{directory}: no .aidl files")
    lines = []
    for path in sorted(paths, key=lambda p: p.encode()):
        with open(os.path.join(directory, path), "rb") as f:
            lines.append(f"{hashlib.sha1(f.read()).hexdigest()}  {path}\n")
    lines.append("latest-version\n")
    return hashlib.sha1("".join(lines).encode()).hexdigest()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="compare with DIR/.hash")
    parser.add_argument("directory")
    args = parser.parse_args()
    try:
        computed = api_hash(args.directory)
        if not args.check:
            print(computed)
            return 0
        with open(os.path.join(args.directory, ".hash"), encoding="utf-8") as f:
            recorded = f.read().strip()
    except OSError as e:
        print(f"error: {e}", file=sys.stderr)
        return 2
    if recorded != computed:
        print(f"{args.directory}/.hash holds {recorded or '(nothing)'}, the files hash to "
              f"{computed}: the frozen files changed after freezing, or the hash was not "
              "updated", file=sys.stderr)
        return 1
    print(f"{args.directory}: {computed}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
