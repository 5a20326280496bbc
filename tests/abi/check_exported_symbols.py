#!/usr/bin/env python3
"""Compares the dynamic symbols a shared library exports with a committed list.

Reads the library's dynamic symbol table with readelf (which reads an ELF file of any machine),
keeps the symbols the library defines and exports, demangles them with c++filt and compares
them with the list. Prints each difference as the line to add to the list or to take out of it,
and exits 1 when there is one.

The names are normalised so that every compiler, C++ library and 64-bit target gives the same
list:
  - ABI tags ("[abi:cxx11]") are dropped;
  - libc++'s inline namespace is read as plain std:: (std::__1::vector is std::vector);
  - closing template brackets are written ">>" (c++filt writes "> >", llvm-cxxfilt ">>");
  - constructors and destructors carry their variant, "[complete object]", "[base object]" or
    "[deleting]", since their demangled names are the same and each variant is a symbol of its
    own.
unsigned long and unsigned long long are not folded: they are different types in a mangled
name, so a change from one to the other is a change of the ABI. Template arguments such as
libstdc++'s _Lock_policy appear only in template code, which no listed symbol is.
"""

import argparse
import re
import subprocess
import sys

_EXPORTED_BINDINGS = ("GLOBAL", "WEAK", "UNIQUE")
_EXPORTED_VISIBILITIES = ("DEFAULT", "PROTECTED")
_VARIANTS = {
    "C1": "complete object", "C2": "base object", "C3": "allocating",
    "D0": "deleting", "D1": "complete object", "D2": "base object",
}
_THUNK_PREFIX = re.compile(r"^((?:non-)?virtual thunk to |covariant return thunk to )")
_LAST_NAME = re.compile(r"(?:^|::)(~?)([A-Za-z_][A-Za-z0-9_]*)::(~?)([A-Za-z_][A-Za-z0-9_]*)\(")


class CheckError(Exception):
    pass


def exported_symbols(readelf_output):
    """The mangled names of the symbols that a `readelf -W --dyn-syms` listing shows defined and
    visible to other modules, each with its version suffix, if any, kept apart."""
    names = []
    for line in readelf_output.splitlines():
        fields = line.split()
        # Num: Value Size Type Bind Vis Ndx Name [version index]
        if len(fields) < 8 or not fields[0].endswith(":") or not fields[0][:-1].isdigit():
            continue
        bind, visibility, section, name = fields[4], fields[5], fields[6], fields[7]
        if (section == "UND" or bind not in _EXPORTED_BINDINGS
                or visibility not in _EXPORTED_VISIBILITIES):
            continue
        mangled, at, version = name.partition("@")
        names.append((mangled, at + version))
    return names


def normalise(demangled):
    text = re.sub(r"\[abi:[^\]]*\]", "", demangled)
    text = re.sub(r"\bstd::__(?:1|ndk1)::", "std::", text)
    return re.sub(r">\s+(?=>)", ">", text)


def variant(mangled, demangled):
    """' [complete object]' and so on for a constructor or destructor; '' for anything else."""
    match = _LAST_NAME.search(_THUNK_PREFIX.sub("", demangled))
    if not match or match.group(1) or match.group(2) != match.group(4):
        return ""
    name = match.group(2)
    code = re.search(f"{len(name)}{re.escape(name)}([CD][0-5])", mangled)
    if not code or code.group(1) not in _VARIANTS:
        raise CheckError(f"cannot tell which variant of {demangled} {mangled} is")
    return f" [{_VARIANTS[code.group(1)]}]"


def demangle(mangled_names, cxxfilt):
    result = subprocess.run([cxxfilt], input="\n".join(mangled_names) + "\n",
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise CheckError(f"{cxxfilt} failed: {result.stderr.strip()}")
    lines = result.stdout.splitlines()
    if len(lines) != len(mangled_names):
        raise CheckError(f"{cxxfilt} gave {len(lines)} names for {len(mangled_names)}")
    return lines


def library_symbols(readelf_output, cxxfilt):
    """The normalised, demangled names a readelf listing shows exported."""
    symbols = exported_symbols(readelf_output)
    if not symbols:
        return set()
    demangled = demangle([mangled for mangled, _ in symbols], cxxfilt)
    return {normalise(plain) + variant(mangled, plain) + version
            for (mangled, version), plain in zip(symbols, demangled)}


def listed_symbols(text):
    """The entries of a list file: one symbol a line; '#' starts a comment line."""
    entries = set()
    for line in text.splitlines():
        line = line.strip()
        if line and not line.startswith("#"):
            entries.add(line)
    return entries


def differences(exported, listed):
    """(unexpected, missing), each sorted."""
    return sorted(exported - listed), sorted(listed - exported)


def report(library, list_path, unexpected, missing):
    lines = []
    if unexpected:
        lines.append(f"{library} exports {len(unexpected)} symbol(s) that {list_path} does not "
                     "list. If the change is meant, add them there with the reason:")
        lines += [f"  + {name}" for name in unexpected]
    if missing:
        lines.append(f"{list_path} lists {len(missing)} symbol(s) that {library} does not "
                     "export. If the change is meant, take them out:")
        lines += [f"  - {name}" for name in missing]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--library", required=True)
    parser.add_argument("--list", required=True, help="the committed list of symbols")
    parser.add_argument("--readelf", default="readelf")
    parser.add_argument("--cxxfilt", default="c++filt")
    args = parser.parse_args()

    try:
        listing = subprocess.run([args.readelf, "-W", "--dyn-syms", args.library],
                                 capture_output=True, text=True)
        if listing.returncode != 0:
            raise CheckError(f"{args.readelf} failed on {args.library}: "
                             f"{listing.stderr.strip()}")
        with open(args.list, encoding="utf-8") as f:
            listed = listed_symbols(f.read())
        exported = library_symbols(listing.stdout, args.cxxfilt)
    except (CheckError, OSError) as e:
        print(f"error: {e}", file=sys.stderr)
        return 2
    unexpected, missing = differences(exported, listed)
    if unexpected or missing:
        print(report(args.library, args.list, unexpected, missing))
        return 1
    print(f"{args.library} exports the {len(listed)} symbols {args.list} lists, and no other")
    return 0


if __name__ == "__main__":
    sys.exit(main())
