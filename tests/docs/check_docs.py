#!/usr/bin/env python3
"""Runs the sessions README.md and docs/ show and compares what they print with the lines shown.

A fenced block tagged `sh` is a terminal session when it holds `$ ` prompts: each prompt's command
(with the lines that complete it, as bash reads them) runs, and the lines shown under it must be
exactly what a terminal would show, standard output and standard error interleaved. A `python`
block runs whole, as `python3 -` would; trailing `# ` comment lines are its expected output.
Blocks with other tags, and `sh` blocks without prompts (build recipes, scripts to adapt), are
not run.

A page is one terminal session, as a reader follows it: its blocks run in order in one bash,
which starts in the project's root, so that a directory the page changes to and a variable it
sets stay for the blocks after. The root is a scratch view of the project (docs/ a copy, every
other folder the project's own) in which build/default/tools is the build's programs, where a
default build puts them. The page runs twice in that view, the second time over what the first
left, and must print the same both times; and it must leave docs/examples as the project has it.

Usage: check_docs.py --root DIR [--tools DIR] [FILE.md ...]
"""

import argparse
import os
import pty
import re
import select
import shutil
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^```(\S*)\s*$")
MARK = "\x1e"


class Command:
    def __init__(self, line_no, text):
        self.line_no = line_no
        self.text = text
        self.expected = []


class Block:
    def __init__(self, path, line_no, tag, lines):
        self.path = path
        self.line_no = line_no
        self.tag = tag
        self.lines = lines

    def where(self, line_no=None):
        return f"{self.path}:{line_no or self.line_no}"


def blocks_of(path):
    blocks, tag, start, lines = [], None, 0, []
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip("\n")
            fence = FENCE.match(line)
            if tag is None and fence:
                tag, start, lines = fence.group(1), n + 1, []
            elif tag is not None and line.startswith("```"):
                blocks.append(Block(path, start, tag, lines))
                tag = None
            elif tag is not None:
                lines.append(line)
    if tag is not None:
        raise SystemExit(f"{path}:{start}: the block is never closed")
    return blocks


def is_complete(script):
    """True when bash would run |script| as it stands, rather than wait for more lines."""
    if script.endswith("\\"):
        return False  # bash -n does not count a trailing line continuation as unfinished
    result = subprocess.run(["bash", "-n"], input=script, capture_output=True, text=True)
    return "unexpected end of file" not in result.stderr


def commands_of(block):
    commands, i, lines = [], 0, block.lines
    if not any(line.startswith("$ ") for line in lines):
        return []  # a recipe to adapt, not a session
    while i < len(lines):
        line = lines[i]
        if not line.startswith("$ "):
            if not commands:
                raise SystemExit(f"{block.where(block.line_no + i)}: output before any command")
            commands[-1].expected.append(line.rstrip())
            i += 1
            continue
        command = Command(block.line_no + i, line[2:])
        i += 1
        while i < len(lines) and not is_complete(command.text):
            command.text += "\n" + lines[i]
            i += 1
        if not is_complete(command.text):
            raise SystemExit(f"{block.where(command.line_no)}: the command never ends")
        commands.append(command)
    return commands


def run_on_terminal(argv, cwd, env):
    """What a terminal shows for |argv|: both streams, in the order they were written."""
    master, slave = pty.openpty()
    process = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=slave,
                               stderr=slave, close_fds=True)
    os.close(slave)
    chunks = []
    while True:
        ready, _, _ = select.select([master], [], [], 120)
        if not ready:
            process.kill()
            raise SystemExit(f"{argv}: no output for 120 s")
        try:
            data = os.read(master, 65536)
        except OSError:  # the other end is closed once the process has exited
            data = b""
        if not data:
            break
        chunks.append(data)
    os.close(master)
    process.wait()
    return b"".join(chunks).decode("utf-8", "replace").replace("\r\n", "\n")


def python_command(block):
    """A python block as the command a reader would type for it, and the output it shows."""
    code = "\n".join(block.lines)
    command = Command(block.line_no, "python3 - <<'MORROWGATE_PYTHON_BLOCK'\n" + code +
                      "\nMORROWGATE_PYTHON_BLOCK")
    for line in reversed(block.lines):
        if not line.startswith("# "):
            break
        command.expected.insert(0, line[2:].rstrip())
    return command


def page_commands(path, shown_path):
    """Every command the page runs, in order, with the block it stands in."""
    commands = []
    for block in blocks_of(path):
        block.path = shown_path
        if block.tag == "sh":
            commands += [(block, command) for command in commands_of(block)]
        elif block.tag == "python":
            commands.append((block, python_command(block)))
    return commands


def session_script(commands):
    parts = []
    for n, (_, command) in enumerate(commands):
        # Braces run the command in this shell, so that a function it defines stays defined.
        parts.append(f"{{\n{command.text}\n}}\nprintf '\\n{MARK}{n}{MARK}\\n'\n")
    return "".join(parts)


def split_session(output, count):
    shown = []
    for n in range(count):
        mark = f"\n{MARK}{n}{MARK}\n"
        at = output.find(mark)
        if at < 0:
            return shown, output
        shown.append(output[:at])
        output = output[at + len(mark):]
    return shown, output


def lines_of(text):
    return [line.rstrip() for line in text.split("\n") if line.strip() != ""] if text else []


def run_session(commands, root, env, which):
    output = run_on_terminal(["bash", "--noprofile", "--norc", "-c", session_script(commands)],
                             root, env)
    shown, rest = split_session(output, len(commands))
    problems = []
    for n, (block, command) in enumerate(commands):
        where = f"{block.where(command.line_no)} ({which} run)"
        if n >= len(shown):
            problems.append(f"{where}: the session ended before this command finished:\n{rest}")
            break
        got = lines_of(shown[n])
        expected = [line for line in command.expected if line.strip() != ""]
        if got != expected:
            problems.append(f"{where}: $ {command.text}\n"
                            + "  the page shows:\n" + "".join(f"    {l}\n" for l in expected)
                            + "  it prints:\n" + "".join(f"    {l}\n" for l in got))
    return problems


def scratch_root(root, scratch, tools):
    """A view of the project in which the page may make files: docs/ copied, the rest linked,
    and build/default/tools the build's programs."""
    view = os.path.join(scratch, "root")
    os.makedirs(view)
    for name in os.listdir(root):
        if name in ("build", ".git", "docs"):
            continue
        os.symlink(os.path.join(root, name), os.path.join(view, name))
    shutil.copytree(os.path.join(root, "docs"), os.path.join(view, "docs"), symlinks=False)
    if tools:
        os.makedirs(os.path.join(view, "build", "default"))
        os.symlink(os.path.abspath(tools), os.path.join(view, "build", "default", "tools"))
    return view


def files_of(folder):
    found = {}
    for directory, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(directory, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = f.read()
    return found


def check_page(path, root, tools, env):
    shown_path = os.path.relpath(path, root)
    commands = page_commands(path, shown_path)
    if not commands:
        return 0, []
    problems = []
    with tempfile.TemporaryDirectory(prefix="docs-check-") as scratch:
        view = scratch_root(root, scratch, tools)
        page_env = dict(env, HOME=os.path.join(scratch, "home"), TMPDIR=scratch)
        os.makedirs(page_env["HOME"])
        for which in ("first", "second"):
            problems += run_session(commands, view, page_env, which)
        examples = os.path.join("docs", "examples")
        before = files_of(os.path.join(root, examples))
        after = files_of(os.path.join(view, examples))
        for name in sorted(set(before) | set(after)):
            if before.get(name) != after.get(name):
                state = "made" if name not in before else "changed" if name in after else "removed"
                problems.append(f"{shown_path}: the page {state} {examples}/{name}; a reader "
                                f"works in a copy, and the examples stay as they are")
    return len(commands), problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="the project's root")
    parser.add_argument("--tools", help="the build's programs, shown as build/default/tools")
    parser.add_argument("files", nargs="*", help="Markdown pages; default README.md and docs/*.md")
    args = parser.parse_args()

    root = os.path.abspath(args.root)
    files = args.files or [os.path.join(root, "README.md")] + sorted(
        os.path.join(root, "docs", name) for name in os.listdir(os.path.join(root, "docs"))
        if name.endswith(".md"))
    env = dict(os.environ)
    env.update(LC_ALL="C.UTF-8", PYTHONDONTWRITEBYTECODE="1", TERM="dumb")

    problems, ran = [], 0
    for path in files:
        count, found = check_page(os.path.abspath(path), root, args.tools, env)
        ran += count
        problems += found
    for problem in problems:
        print(problem, file=sys.stderr)
    print(f"check_docs: {ran} commands of {len(files)} pages, each run twice, "
          f"{len(problems)} mismatches")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
