#!/usr/bin/env python3
"""Checks that every #include of the tree runs down the house that rooms.txt describes.

A source file belongs to the room that holds its directory. It may include the files of its own
room and the public headers of the rooms listed before its own; a room that "sees all" may also
include their private headers. An include is found as the compiler finds it: beside the file
that includes it, then among the tree's files whose path ends with the included name. Includes
that name no file of the tree (the C and C++ libraries, the platform's headers, generated code)
are left alone. Prints each fault as "file:line: ..." and exits 1; exits 2 when rooms.txt cannot
be read or names a path that does not exist.

Usage: check_rooms.py --root DIR [--rooms FILE]
"""

import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


class RoomsError(Exception):
    pass


class Room:
    def __init__(self, name, rank, line):
        self.name = name
        self.rank = rank
        self.line = line
        self.holds = []
        self.public = []
        self.sees_all = False


def read_rooms(path, root):
    """The rooms of |path| in its order, lowest first."""
    rooms = []
    with open(path, encoding="utf-8") as f:
        for number, text in enumerate(f, 1):
            words = text.split("#", 1)[0].split()
            if not words:
                continue
            key, values = words[0], words[1:]
            where = f"{path}:{number}"
            if key == "room":
                if len(values) != 1 or any(r.name == values[0] for r in rooms):
                    raise RoomsError(f"{where}: 'room' takes one new name")
                rooms.append(Room(values[0], len(rooms), number))
            elif not rooms:
                raise RoomsError(f"{where}: '{key}' before any 'room'")
            elif key in ("holds", "public"):
                for value in values:
                    if not os.path.exists(os.path.join(root, value)):
                        raise RoomsError(f"{where}: {value} does not exist")
                getattr(rooms[-1], key).extend(v.rstrip("/") for v in values)
            elif key == "sees" and values == ["all"]:
                rooms[-1].sees_all = True
            else:
                raise RoomsError(f"{where}: cannot read '{text.strip()}'")
    for room in rooms:
        if not room.holds:
            raise RoomsError(f"{path}:{room.line}: room {room.name} holds nothing")
        for public in room.public:
            if not any(_within(public, held) for held in room.holds):
                raise RoomsError(f"{path}:{room.line}: {public} is not in room {room.name}")
    return rooms


def _within(path, directory):
    return path == directory or path.startswith(directory + "/")


def room_of(path, rooms):
    """The room holding |path|, by its longest directory; None when no room does."""
    best, length = None, -1
    for room in rooms:
        for held in room.holds:
            if _within(path, held) and len(held) > length:
                best, length = room, len(held)
    return best


def is_public(path, room):
    return any(_within(path, public) for public in room.public)


def source_files(root):
    """Every source file below |root|, relative to it; hidden folders and build trees skipped."""
    found = []
    for directory, folders, files in os.walk(root):
        folders[:] = sorted(f for f in folders if not f.startswith(".") and f != "build"
                            and not os.path.exists(os.path.join(directory, f, "CMakeCache.txt")))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                found.append(os.path.relpath(os.path.join(directory, name), root))
    return found


def includes_of(root, path):
    """(line number, included name, quoted) for each literal #include of |path|."""
    found = []
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        for number, text in enumerate(f, 1):
            match = INCLUDE.match(text)
            if match:
                found.append((number, match.group(2), match.group(1) == '"'))
    return found


def resolve(name, includer, quoted, files):
    """The tree files an include may name: the one beside |includer| for a quoted include that
    has one, otherwise every file whose path ends with |name|."""
    beside = os.path.normpath(os.path.join(os.path.dirname(includer), name))
    if quoted and beside in files:
        return [beside]
    return sorted(f for f in files if f == name or f.endswith("/" + name))


def check(root, rooms):
    """The faults of the tree below |root|, one line each."""
    files = source_files(root)
    known = set(files)
    faults = []
    for path in files:
        own = room_of(path, rooms)
        if own is None:
            faults.append(f"{path}: is in no room of rooms.txt")
            continue
        for number, name, quoted in includes_of(root, path):
            targets = resolve(name, path, quoted, known)
            where = f"{path}:{number}: includes {name}"
            if len(targets) > 1:
                faults.append(f"{where}, which names {len(targets)} files: {', '.join(targets)}")
                continue
            if not targets:
                continue
            target = targets[0]
            room = room_of(target, rooms)
            if room is None or room is own:
                continue
            if room.rank > own.rank:
                faults.append(f"{where} ({target}), of room {room.name}, which is above room "
                              f"{own.name}: includes run down the house only")
            elif not own.sees_all and not is_public(target, room):
                faults.append(f"{where} ({target}), a private header of room {room.name}; "
                              f"room {own.name} may include only its public headers "
                              f"({', '.join(room.public) or 'none'})")
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="the tree to check")
    parser.add_argument("--rooms", help="the room list (default: ROOT/rooms.txt)")
    args = parser.parse_args()
    root = os.path.realpath(args.root)
    try:
        rooms = read_rooms(args.rooms or os.path.join(root, "rooms.txt"), root)
        faults = check(root, rooms)
    except (RoomsError, OSError) as e:
        print(f"error: {e}", file=sys.stderr)
        return 2
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) break the order of rooms.txt", file=sys.stderr)
        return 1
    print(f"every include runs down the house of {len(rooms)} rooms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
