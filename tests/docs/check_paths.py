#!/usr/bin/env python3
"""Checks that every repository path named in a comment or a page exists.

It reads the comments of the source, build and script files (C and C++, AIDL, Android.bp, CMake,
shell, Python, init, policy and XML files) and the whole of README.md and docs/*.md, code blocks
included. A repository path begins with a folder at the top of the tree (`tests/support/Hex.h`,
`docs/`), read from the root, or with a folder beside the file that names it, read from the
file's folder. In a comment, a path that begins with `./` or `../` is read from the file's
folder; in a page, a link's target is read from the page. `<name>` and `*` stand for any part,
each choice of `{a,b}` must exist, and a path that ends in `/...` names its folder.

Not repository paths, so not checked:
  - build/...: what a build makes, and what a page has the reader make (under build/, which git
    ignores);
  - absolute paths (a device's /vendor/bin/hw), paths that begin with a placeholder
    (<prefix>/bin) or with a folder the tree does not have (another tree's), and URLs;
  - in a page, a path that begins with ../ outside a link: a session reads it from wherever it
    stands.

Prints each missing path as "file:line: path does not exist" and exits 1; exits 0 when all exist.

Usage: check_paths.py --root DIR [FILE ...]
"""

import argparse
import glob
import io
import os
import re
import sys
import tokenize

C_LIKE = (".c", ".cc", ".cpp", ".h", ".hpp", ".inc", ".aidl", ".bp", ".map")
HASH_LIKE = (".cmake", ".sh", ".rc", ".te", ".in", ".layout", ".symbols", ".clang-format")
HASH_NAMES = ("CMakeLists.txt", "rooms.txt", ".gitignore", "file_contexts", "service_contexts",
              "attributes")
SKIPPED_FOLDERS = ("fuzz/corpus", "tests/tools/data", "docs/examples")

# A run of the characters a path is written with; <name>, {a,b} and ... are parts of it.
RUN = re.compile(r"(?:<[\w .-]+>|\{[\w.,/-]+\}|\.\.\.|…|[\w.+@*/-])+")
LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")


def comment_kind(path):
    """How the file at |path| (relative to the root) writes comments, or None when it has none
    this check reads."""
    name = os.path.basename(path)
    if name.endswith(".py"):
        return "python"
    if name.endswith(".md"):
        return "markdown"
    if name.endswith(".xml"):
        return "xml"
    if name.endswith(C_LIKE) or name == "Android.bp":
        return "c"
    if name.endswith(HASH_LIKE) or name in HASH_NAMES:
        return "hash"
    return None


def files_to_read(root):
    """The files below |root| whose comments or text are read, relative to it: hidden folders
    but CI's, build trees and data folders skipped, README.md and docs/*.md the only pages."""
    found = []
    for directory, folders, files in os.walk(root):
        relative = os.path.relpath(directory, root)
        relative = "" if relative == "." else relative + "/"
        folders[:] = sorted(
            f for f in folders
            if (f == ".ci" or not f.startswith(".")) and f != "build"
            and relative + f not in SKIPPED_FOLDERS
            and not os.path.exists(os.path.join(directory, f, "CMakeCache.txt")))
        for name in sorted(files):
            path = relative + name
            kind = comment_kind(path)
            if kind == "markdown" and path != "README.md" and not (
                    path.startswith("docs/") and path.count("/") == 1):
                continue
            if kind is None and _has_shebang(os.path.join(root, path)):
                kind = "script"
            if kind is not None:
                found.append(path)
    return found


def _has_shebang(full):
    try:
        with open(full, "rb") as f:
            return f.read(2) == b"#!"
    except OSError:
        return False


# ---- Comments, as (line number, text) ----

def c_comments(text):
    """The comments of C-like |text|: // and /* */, outside string and character literals."""
    found = []
    i, line, n = 0, 1, len(text)
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            found.append((line, text[i + 2:end]))
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end
            for offset, part in enumerate(text[i + 2:end].split("\n")):
                found.append((line + offset, part))
            line += text.count("\n", i, end)
            i = end + 2
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not _word(text[i - 1])):
            open_paren = text.find("(", i + 2)
            if open_paren < 0:
                i += 1
                continue
            close = ")" + text[i + 2:open_paren] + '"'
            end = text.find(close, open_paren)
            end = n if end < 0 else end + len(close)
            line += text.count("\n", i, end)
            i = end
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
        else:
            i += 1
    return found


def _word(c):
    return c.isalnum() or c == "_"


def hash_comments(text):
    """The comments of |text| in a language whose comments begin with # outside quotes (CMake,
    shell, init, policy): the rest of the line after a # that begins it or follows a blank."""
    found = []
    for number, line in enumerate(text.split("\n"), 1):
        quote = None
        for i, c in enumerate(line):
            if quote:
                if c == "\\":
                    continue
                if c == quote:
                    quote = None
            elif c in "\"'":
                quote = c
            elif c == "#" and (i == 0 or line[i - 1] in " \t"):
                found.append((number, line[i + 1:]))
                break
    return found


def python_comments(text):
    """The comments and docstrings of Python |text|."""
    found = []
    previous = tokenize.NEWLINE
    try:
        for token in tokenize.generate_tokens(io.StringIO(text).readline):
            if token.type == tokenize.COMMENT:
                found.append((token.start[0], token.string[1:]))
            elif token.type == tokenize.STRING and previous in (
                    tokenize.NEWLINE, tokenize.NL, tokenize.INDENT, tokenize.DEDENT):
                for offset, part in enumerate(token.string.split("\n")):
                    found.append((token.start[0] + offset, part))
            if token.type not in (tokenize.COMMENT, tokenize.NL):
                previous = token.type
    except (tokenize.TokenError, SyntaxError):
        return hash_comments(text)
    return found


def xml_comments(text):
    found = []
    for match in re.finditer(r"<!--(.*?)-->", text, re.S):
        line = text.count("\n", 0, match.start()) + 1
        for offset, part in enumerate(match.group(1).split("\n")):
            found.append((line + offset, part))
    return found


# ---- Paths ----

def paths_in(text):
    """The runs of |text| that are written as paths: at least one / between two parts."""
    found = []
    for match in RUN.finditer(text):
        run = match.group(0)
        before = text[match.start() - 1] if match.start() > 0 else ""
        if before in "$~:\\" or "/" not in run.strip("/"):
            continue
        if run.startswith("//"):
            continue
        run = run.rstrip(".,")
        if run.endswith("/...") or run.endswith("/…"):
            run = run[:run.rindex("/") + 1]
        found.append(run)
    return found


def top_level_folders(root):
    return {name for name in os.listdir(root)
            if os.path.isdir(os.path.join(root, name)) and name != "build"}


def _expand_braces(pattern):
    match = re.search(r"\{([^{}]*)\}", pattern)
    if not match:
        return [pattern]
    expanded = []
    for choice in match.group(1).split(","):
        expanded.extend(_expand_braces(pattern[:match.start()] + choice + pattern[match.end():]))
    return expanded


def exists(root, path):
    """Whether |path|, read from |root|, names something there: with <name> or * any part, and
    with {a,b} each choice."""
    pattern = re.sub(r"<[^<>]*>", "*", path.replace("…", "*").replace("...", "*"))
    for choice in _expand_braces(pattern):
        relative = os.path.normpath(choice)
        if relative == ".." or relative.startswith("../") or os.path.isabs(relative):
            return False
        matches = glob.glob(os.path.join(glob.escape(root), relative))
        if choice.endswith("/"):
            matches = [m for m in matches if os.path.isdir(m)]
        if not matches:
            return False
    return True


def _readings(root, here, written, folders, relative_reading):
    """Where |written|, named in a file of the folder |here|, may be read from: the file's folder
    for a path that begins with ./ or ../ (when |relative_reading|) or with a folder beside the
    file, and the root for one that begins with a top-level folder. None when |written| is no
    repository path."""
    if written.startswith("../") or written.startswith("./"):
        if not relative_reading:
            return []
        stripped = written.lstrip("./")
        if not stripped:
            return []
        return [os.path.join(here, written)]
    first = written.split("/", 1)[0]
    if first == "build" or not first:
        return []
    readings = []
    if here and os.path.isdir(os.path.join(root, here, first)):
        readings.append(os.path.join(here, written))
    if first in folders:
        readings.append(written)
    return readings


def _missing(root, here, written, folders, relative_reading=True):
    readings = _readings(root, here, written, folders, relative_reading)
    return bool(readings) and not any(exists(root, reading) for reading in readings)


def check_file(root, path, folders):
    """(line, path) for each path that |path| names and that does not exist."""
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        text = f.read()
    here = os.path.dirname(path)
    kind = comment_kind(path)
    if kind == "markdown":
        return _check_page(root, here, text, folders)
    if kind == "python" or (kind is None and "python" in text.split("\n", 1)[0]):
        comments = python_comments(text)
    elif kind == "c":
        comments = c_comments(text)
    elif kind == "xml":
        comments = xml_comments(text)
    else:
        comments = hash_comments(text)
    return [(line, written) for line, comment in comments for written in paths_in(comment)
            if _missing(root, here, written, folders)]


def _check_page(root, here, text, folders):
    missing = []
    for number, line in enumerate(text.split("\n"), 1):
        for match in LINK.finditer(line):
            target = match.group(1).split("#", 1)[0]
            if not target or re.match(r"[a-z][a-z0-9+.-]*:", target):
                continue
            if not exists(root, os.path.join(here, target)):
                missing.append((number, target))
        for written in paths_in(LINK.sub(" ", line)):
            if _missing(root, here, written, folders, relative_reading=False):
                missing.append((number, written))
    return missing


def check(root, paths=None):
    """The missing paths of the files |paths| (every file read, by default), one line each."""
    root = os.path.realpath(root)
    folders = top_level_folders(root)
    faults = []
    for path in paths or files_to_read(root):
        for line, written in check_file(root, path, folders):
            faults.append(f"{path}:{line}: {written} does not exist")
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="the project's root")
    parser.add_argument("files", nargs="*", help="files to read, relative to the root")
    args = parser.parse_args()
    faults = check(args.root, args.files)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} path(s) named in comments and pages do not exist", file=sys.stderr)
        return 1
    print("every repository path named in comments and pages exists")
    return 0


if __name__ == "__main__":
    sys.exit(main())
