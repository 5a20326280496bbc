#!/usr/bin/env python3
"""check_docs.py passes pages whose sessions print what they show, and fails the others."""

import os
import subprocess
import sys
import tempfile
import textwrap

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_docs.py")

# (what the case shows, the page in Markdown, whether the check must pass)
CASES = [
    ("a matching session", """
        ```sh
        $ echo hello
        hello
        $ cat docs/examples/example.txt
        from the examples
        ```
        """, True),
    ("a wrong line", """
        ```sh
        $ echo hello
        goodbye
        ```
        """, False),
    ("a missing line", """
        ```sh
        $ printf 'a\\nb\\n'
        a
        ```
        """, False),
    ("continued commands and a function that stays defined", """
        ```sh
        $ echo one \\
               two
        one two
        $ twice() {
              echo "$1$1"
          }
        $ twice ab
        abab
        ```
        """, True),
    ("both streams in the order written", """
        ```sh
        $ { echo out; echo err >&2; echo out again; }
        out
        err
        out again
        ```
        """, True),
    ("the same streams shown in another order", """
        ```sh
        $ { echo out; echo err >&2; }
        err
        out
        ```
        """, False),
    ("a recipe without prompts is not run", """
        ```sh
        exit 1
        ```
        """, True),
    ("a block of another language is not run", """
        ```console
        $ false
        true
        ```
        """, True),
    ("a python block and its printed comment", """
        ```python
        print(6 * 7)
        # 42
        ```
        """, True),
    ("a directory and a variable stay for the blocks after, and a python block runs there", """
        ```sh
        $ mkdir -p build/work && cp docs/examples/example.txt build/work/ && cd build/work
        $ greeting=hello
        ```

        ```sh
        $ cat example.txt; echo "$greeting"
        from the examples
        hello
        ```

        ```python
        print(open("example.txt").read().strip())
        # from the examples
        ```
        """, True),
    ("a page whose second run fails over what the first left", """
        ```sh
        $ mkdir build-once && echo made
        made
        ```
        """, False),
    ("a page that makes a file in docs/examples", """
        ```sh
        $ echo note > docs/examples/made.txt
        ```
        """, False),
    ("a page that changes a file of docs/examples", """
        ```sh
        $ echo more >> docs/examples/example.txt
        ```
        """, False),
    ("the build's programs where a default build puts them", """
        ```sh
        $ export PATH="$PWD/build/default/tools:$PATH"
        $ built-program
        built
        ```
        """, True),
    ("a python block that prints something else", """
        ```python
        print(6 * 7)
        # 43
        ```
        """, False),
]


def run_case(page):
    with tempfile.TemporaryDirectory() as scratch:
        root = os.path.join(scratch, "project")
        os.makedirs(os.path.join(root, "docs", "examples"))
        for room in ("tools", "scripts", "tests"):
            os.makedirs(os.path.join(root, room))
        with open(os.path.join(root, "docs", "examples", "example.txt"), "w") as f:
            f.write("from the examples\n")
        with open(os.path.join(root, "README.md"), "w") as f:
            f.write(textwrap.dedent(page))
        tools = os.path.join(scratch, "tools")
        os.makedirs(tools)
        with open(os.path.join(tools, "built-program"), "w") as f:
            f.write("#!/bin/sh\necho built\n")
        os.chmod(os.path.join(tools, "built-program"), 0o755)
        result = subprocess.run([sys.executable, CHECK, "--root", root, "--tools", tools],
                                capture_output=True, text=True)
        # Whatever a page does, it does in the check's scratch view, never in the project.
        with open(os.path.join(root, "docs", "examples", "example.txt")) as f:
            touched = f.read() != "from the examples\n" or sorted(os.listdir(root)) != [
                "README.md", "docs", "scripts", "tests", "tools"]
        touched = touched or os.listdir(os.path.join(root, "docs", "examples")) != ["example.txt"]
        return result.returncode == 0 and not touched, result.stdout + result.stderr


def main():
    failed = 0
    for what, page, must_pass in CASES:
        passed, output = run_case(page)
        if passed != must_pass:
            failed += 1
            print(f"FAIL {what}: the check {'failed' if must_pass else 'passed'}\n{output}")
        else:
            print(f"ok   {what}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
