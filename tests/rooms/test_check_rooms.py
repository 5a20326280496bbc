#!/usr/bin/env python3
"""check_rooms.py against small trees with planted includes, and against a copy of this tree with
a bad include planted in a tool and in the identity room."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import check_rooms  # noqa: E402

ROOMS = """\
room base
    holds   base
    public  base/include
room middle
    holds   middle
    public  middle/Api.h
room top
    holds   top
room tests
    holds   tests
    sees    all
"""

FILES = {
    "base/include/base/Base.h": "",
    "base/Private.h": "",
    "base/Base.cpp": '#include "base/Base.h"\n#include "Private.h"\n',
    "middle/Api.h": '#include "base/Base.h"\n',
    "middle/Inner.h": "",
    "middle/Middle.cpp": '#include "Api.h"\n#include "Inner.h"\n#include <vector>\n',
    "top/Top.cpp": '#include "Api.h"\n#include <base/Base.h>\n#include "generated/Missing.h"\n',
    "tests/Test.cpp": '#include "Inner.h"\n#include "Private.h"\n#include "Api.h"\n',
}


class Tree:
    def __init__(self, files, rooms=ROOMS):
        self.dir = tempfile.mkdtemp()
        for path, text in files.items():
            self.write(path, text)
        self.write("rooms.txt", rooms)

    def write(self, path, text):
        full = os.path.join(self.dir, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)

    def faults(self):
        return check_rooms.check(self.dir, check_rooms.read_rooms(
            os.path.join(self.dir, "rooms.txt"), self.dir))

    def remove(self):
        shutil.rmtree(self.dir)


class CheckRoomsTest(unittest.TestCase):
    def faults_with(self, planted, rooms=ROOMS):
        tree = Tree({**FILES, **planted}, rooms)
        try:
            return tree.faults()
        finally:
            tree.remove()

    def test_includes_that_run_down_or_stay_in_the_room_pass(self):
        self.assertEqual([], self.faults_with({}))

    def test_planted_includes_are_reported_with_their_line_and_reason(self):
        cases = [
            ("an include of a higher room", "base/Base.cpp", '#include "Api.h"\n',
             "base/Base.cpp:1: includes Api.h (middle/Api.h), of room middle, which is above "
             "room base"),
            ("a private header of a lower room", "top/Top.cpp", '#include "Inner.h"\n',
             "top/Top.cpp:1: includes Inner.h (middle/Inner.h), a private header of room "
             "middle; room top may include only its public headers (middle/Api.h)"),
            ("a private header two rooms down", "top/Top.cpp", '#include "Private.h"\n',
             "top/Top.cpp:1: includes Private.h (base/Private.h), a private header of room "
             "base"),
            ("a test included by the code", "middle/Middle.cpp",
             '#include "Api.h"\n  #  include "../tests/Test.cpp"\n',
             "middle/Middle.cpp:2: includes ../tests/Test.cpp (tests/Test.cpp), of room tests, "
             "which is above room middle"),
            ("a name two files end with", "top/Top.cpp", '#include "Twice.h"\n',
             "top/Top.cpp:1: includes Twice.h, which names 2 files: base/Twice.h, "
             "middle/Twice.h"),
            ("a source in no room", "loose/Loose.cpp", "", "loose/Loose.cpp: is in no room"),
        ]
        for label, path, text, expected in cases:
            with self.subTest(label):
                planted = {path: text, "base/Twice.h": "", "middle/Twice.h": ""}
                faults = self.faults_with(planted)
                self.assertEqual(1, len(faults), faults)
                self.assertTrue(faults[0].startswith(expected), faults[0])

    def test_a_file_beside_the_includer_is_the_one_it_names(self):
        # Both rooms have a Twice.h; each file's own is found first, so nothing is ambiguous.
        planted = {"base/Twice.h": "", "middle/Twice.h": "",
                   "middle/Middle.cpp": '#include "Twice.h"\n'}
        self.assertEqual([], self.faults_with(planted))

    def test_a_room_list_that_names_what_is_not_there_is_refused(self):
        cases = [
            ("a missing directory", ROOMS + "room extra\n    holds   nowhere\n",
             "nowhere does not exist"),
            ("a public header outside its room", ROOMS.replace(
                "public  middle/Api.h", "public  base/include"), "is not in room middle"),
            ("a room that holds nothing", ROOMS + "room empty\n", "room empty holds nothing"),
            ("an unknown word", ROOMS + "    owner   someone\n", "cannot read"),
        ]
        for label, rooms, expected in cases:
            with self.subTest(label):
                with self.assertRaises(check_rooms.RoomsError) as raised:
                    self.faults_with({}, rooms)
                self.assertIn(expected, str(raised.exception))


class ThisTreeTest(unittest.TestCase):
    """This tree's own rooms.txt, with faults planted in a scratch copy of its rooms."""

    def setUp(self):
        self.dir = tempfile.mkdtemp()
        rooms = check_rooms.read_rooms(os.path.join(ROOT, "rooms.txt"), ROOT)
        for room in rooms:
            for held in room.holds:
                shutil.copytree(os.path.join(ROOT, held), os.path.join(self.dir, held),
                                ignore=shutil.ignore_patterns("build", ".*"))
        shutil.copy(os.path.join(ROOT, "rooms.txt"), self.dir)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def plant(self, path, line):
        with open(os.path.join(self.dir, path), "a", encoding="utf-8") as f:
            f.write(line + "\n")

    def run_check(self):
        return subprocess.run([sys.executable, os.path.join(HERE, "check_rooms.py"),
                               "--root", self.dir], capture_output=True, text=True)

    def test_the_copy_passes_until_a_tool_and_the_identity_room_include_the_listener(self):
        self.assertEqual(0, self.run_check().returncode)
        self.plant("tools/uuid/main.cpp", '#include "ListenerLog.h"')
        self.plant("identity/Identity.cpp", '#include "UIDLookupListener.h"')
        result = self.run_check()
        self.assertEqual(1, result.returncode, result.stdout)
        faults = result.stdout.splitlines()
        self.assertEqual(2, len(faults), faults)
        self.assertIn("identity/Identity.cpp", faults[0])
        self.assertIn("of room library, which is above room identity", faults[0])
        self.assertIn("tools/uuid/main.cpp", faults[1])
        self.assertIn("a private header of room library", faults[1])


if __name__ == "__main__":
    unittest.main()
