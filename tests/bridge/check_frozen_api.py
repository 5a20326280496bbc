#!/usr/bin/env python3
"""Checks the stable interface against its frozen API, as a device build would: each frozen
version's .hash is the hash of its files (scripts/aidl-api-hash.py), and the interface's source,
its current/ dump and its latest frozen version declare the same API.

The API is compared as Debian's aidl dumps it (--dumpapi), from copies without the
@VintfStability line, which that aidl cannot read; the line itself must be on the interface in
the source and in every dump.

Usage: check_frozen_api.py --aidl AIDL --include DIR --api DIR SOURCE.aidl
  --include  the import root of SOURCE.aidl; --api  aidl_api/NAME
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
HASH_SCRIPT = os.path.join(HERE, "..", "..", "scripts", "aidl-api-hash.py")
ANNOTATION = re.compile(r"^@VintfStability\s*\n", re.MULTILINE)


def dump(aidl, root, relative, work):
    """The API of the interface at |root|/|relative|, as aidl dumps it."""
    with open(os.path.join(root, relative), encoding="utf-8") as f:
        text = f.read()
    if not ANNOTATION.search(text):
        raise ValueError(f"{os.path.join(root, relative)}: no @VintfStability")
    copy_root = os.path.join(work, "in")
    copy = os.path.join(copy_root, relative)
    os.makedirs(os.path.dirname(copy), exist_ok=True)
    with open(copy, "w", encoding="utf-8") as f:
        f.write(ANNOTATION.sub("", text))
    out = os.path.join(work, "out")
    subprocess.run([aidl, "--dumpapi", "--structured", f"-I{copy_root}", f"--out={out}", copy],
                   check=True)
    with open(os.path.join(out, relative), encoding="utf-8") as f:
        return f.read()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--aidl", required=True)
    parser.add_argument("--include", required=True)
    parser.add_argument("--api", required=True)
    parser.add_argument("source")
    args = parser.parse_args()

    relative = os.path.relpath(args.source, args.include)
    versions = sorted((d for d in os.listdir(args.api) if d.isdigit()), key=int)
    problems = []
    if not versions:
        problems.append(f"{args.api}: no frozen version")
    for version in versions:
        check = subprocess.run([sys.executable, HASH_SCRIPT, "--check",
                                os.path.join(args.api, version)],
                               capture_output=True, text=True, check=False)
        if check.returncode != 0:
            problems.append(check.stderr.strip() or check.stdout.strip())
    try:
        with tempfile.TemporaryDirectory() as work:
            dumps = {"the source": dump(args.aidl, args.include, relative,
                                        os.path.join(work, "source"))}
            for name in ["current"] + versions[-1:]:
                dumps[f"aidl_api/.../{name}"] = dump(args.aidl, os.path.join(args.api, name),
                                                     relative, os.path.join(work, name))
    except (OSError, ValueError, subprocess.CalledProcessError) as e:
        print(f"error: {e}", file=sys.stderr)
        return 2
    source = dumps.pop("the source")
    for name, api in dumps.items():
        if api != source:
            problems.append(f"{name} declares another API than the source: update current/ "
                            "and freeze a new version rather than change a frozen one\n"
                            f"--- source\n{source}--- {name}\n{api}")
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"{relative}: the source, current/ and version {versions[-1]} agree; "
          f"{len(versions)} frozen version(s) match their hashes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
