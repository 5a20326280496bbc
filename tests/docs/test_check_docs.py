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
        $ cat example.txt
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
    ("a python block that prints something else", """
        ```python
        print(6 * 7)
        # 43
        ```
        """, False),
]


def run_case(page):
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "docs", "examples"))
        for room in ("tools", "scripts", "tests"):
            os.makedirs(os.path.join(root, room))
        with open(os.path.join(root, "docs", "examples", "example.txt"), "w") as f:
            f.write("from the examples\n")
        with open(os.path.join(root, "README.md"), "w") as f:
            f.write(textwrap.dedent(page))
        result = subprocess.run([sys.executable, CHECK, "--root", root],
                                capture_output=True, text=True)
        return result.returncode == 0, result.stdout + result.stderr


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
