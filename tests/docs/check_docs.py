#!/usr/bin/env python3
"""Runs the sessions README.md and docs/ show and compares what they print with the lines shown.

A fenced block tagged `sh` is a terminal session when it holds `$ ` prompts: each prompt's command
(with the lines that complete it, as bash reads them) runs in one bash session per block, in a
scratch copy of docs/examples/, and the lines shown under it must be exactly what a terminal would
show, standard output and standard error interleaved. A `python` block runs whole; trailing
`# ` comment lines are its expected output. Blocks with other tags, and `sh` blocks without
prompts (build recipes, scripts to adapt), are not run.

Usage: check_docs.py --root DIR --path-dir DIR [--path-dir DIR ...] [FILE.md ...]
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


def session_script(commands):
    parts = []
    for n, command in enumerate(commands):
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


def check_session(block, work, env):
    commands = commands_of(block)
    if not commands:
        return []
    output = run_on_terminal(["bash", "--noprofile", "--norc", "-c", session_script(commands)],
                             work, env)
    shown, rest = split_session(output, len(commands))
    problems = []
    for n, command in enumerate(commands):
        if n >= len(shown):
            problems.append(f"{block.where(command.line_no)}: the session ended before this "
                            f"command finished:\n{rest}")
            break
        got = lines_of(shown[n])
        expected = [line for line in command.expected if line.strip() != ""]
        if got != expected:
            problems.append(f"{block.where(command.line_no)}: $ {command.text}\n"
                            + "  the page shows:\n" + "".join(f"    {l}\n" for l in expected)
                            + "  it prints:\n" + "".join(f"    {l}\n" for l in got))
    return problems


def check_python(block, work, env):
    expected = []
    for line in reversed(block.lines):
        if not line.startswith("# "):
            break
        expected.insert(0, line[2:].rstrip())
    result = subprocess.run([sys.executable, "-c", "\n".join(block.lines)], cwd=work, env=env,
                            capture_output=True, text=True)
    if result.returncode != 0:
        return [f"{block.where()}: the python block failed:\n{result.stderr}"]
    got = lines_of(result.stdout)
    if got != expected:
        return [f"{block.where()}: the python block prints {got}, the page shows {expected}"]
    return []


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="the project's root")
    parser.add_argument("--path-dir", action="append", default=[],
                        help="a folder put in front of PATH (the build's programs)")
    parser.add_argument("files", nargs="*", help="Markdown pages; default README.md and docs/*.md")
    args = parser.parse_args()

    root = os.path.abspath(args.root)
    files = args.files or [os.path.join(root, "README.md")] + sorted(
        os.path.join(root, "docs", name) for name in os.listdir(os.path.join(root, "docs"))
        if name.endswith(".md"))
    env = dict(os.environ)
    env["PATH"] = os.pathsep.join([os.path.abspath(d) for d in args.path_dir] + [env["PATH"]])
    env.update(LC_ALL="C.UTF-8", PYTHONDONTWRITEBYTECODE="1", TERM="dumb")

    problems, ran = [], 0
    with tempfile.TemporaryDirectory(prefix="docs-check-") as scratch:
        for path in files:
            for block in blocks_of(path):
                if block.tag not in ("sh", "python"):
                    continue
                # Every block starts from the examples as they are, with the project's folders
                # beside them, so that paths such as tools/uuid/... work as written.
                work = os.path.join(scratch, f"block-{ran}")
                shutil.copytree(os.path.join(root, "docs", "examples"), work, symlinks=False)
                for room in ("tools", "scripts", "tests", "docs"):
                    os.symlink(os.path.join(root, room), os.path.join(work, room))
                shown = os.path.relpath(path, root)
                block.path = shown
                if block.tag == "sh":
                    problems += check_session(block, work, env)
                else:
                    problems += check_python(block, work, env)
                ran += 1
    for problem in problems:
        print(problem, file=sys.stderr)
    print(f"check_docs: {ran} blocks of {len(files)} pages, {len(problems)} mismatches")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
