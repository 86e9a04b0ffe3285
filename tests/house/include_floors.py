#!/usr/bin/env python3
"""Fails when a file of the program includes a folder on a floor above its own.

The program's folders stand on floors, from the machine interface at the bottom to program
control at the top; a file may include its own floor and the floors below it, never one above.
The machines (machine/<name>/) and the Linux-side libraries beside them (paper/) may include
the program; the program includes none of them: of machine/ it sees only the interface.

The posix machine stands in rooms (machine/posix/<room>/) with the application at its top;
each room includes only itself and what ROOMS allows it.

usage: include_floors.py SRC_DIR    check a tree
       include_floors.py --self-test
"""
import pathlib
import re
import sys
import tempfile

# The only data: the floors from the bottom up.
FLOORS = ["machine", "common", "settings", "screen", "keyboard", "files", "editor", "ports", "typing",
          "control"]
# Beside the floors: they may include the program; nothing on a floor includes them.
BESIDE = ["paper"]

# The posix machine's rooms, from the bottom up, and what each may include besides itself:
# another room, "interface" (machine/*.h), "program" (a floor), or a path (a folder ends in
# "/"). "" is the application at the top, which wires the rooms together.
POSIX = "machine/posix/"
ROOMS = {
    "os": ["interface"],
    "terminal": ["os", "interface", "program"],
    "ports": ["os", "interface", "program"],
    # The printing module: the channel interface, the printer emulator, and how text from outside
    # is shown on the terminal.
    "printing": ["ports/channel.h", "paper/", "common/printable_text.h"],
    # Of the paper, only what the binary reads its options with (the emulator is the module's).
    "": ["os", "terminal", "ports", "printing", "interface", "program", "machine/hostdos/", "paper/profile.h",
         "paper/paper_size.h"],
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def where(rel):
    """The floor index of a path relative to src/, or None for the machines and what stands beside."""
    parts = rel.split("/")
    if parts[0] == "machine" and len(parts) > 2:
        return None  # a machine of its own: machine/<name>/...
    if parts[0] in BESIDE:
        return None
    return FLOORS.index(parts[0]) if parts[0] in FLOORS else -1


def room_of(rel):
    """The room of a path relative to src/ inside the posix machine ("" at its top), else None."""
    if not rel.startswith(POSIX):
        return None
    rest = rel[len(POSIX):]
    return rest.split("/")[0] if "/" in rest else ""


def room_allows(room, target):
    if room_of(target) == room:
        return True
    for allowed in ROOMS[room]:
        if allowed == "interface":
            ok = target.startswith("machine/") and target.count("/") == 1
        elif allowed == "program":
            ok = target.split("/")[0] in FLOORS and not target.startswith("machine/")
        elif allowed in ROOMS:
            ok = room_of(target) == allowed
        elif allowed.endswith("/"):
            ok = target.startswith(allowed) or target.startswith(POSIX + allowed)
        else:
            ok = target in (allowed, POSIX + allowed)
        if ok:
            return True
    return False


def check_room(rel, path, room):
    if room not in ROOMS:
        return [f"{rel}: folder {POSIX}{room}/ is no room of the posix machine (add it to ROOMS)"]
    faults = []
    for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
        m = INCLUDE.match(line)
        if m and "/" in m.group(1) and not room_allows(room, m.group(1)):
            name = f"the {room} room" if room else "the application"
            faults.append(f"{rel}:{number}: {name} includes {m.group(1)}, which it may not see "
                          f"(it sees {', '.join(ROOMS[room]) or 'only itself'})")
    return faults


def check(src):
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        rel = path.relative_to(src).as_posix()
        room = room_of(rel)
        if room is not None:
            faults += check_room(rel, path, room)
            continue
        own = where(rel)
        if own is None:
            continue
        if own < 0:
            faults.append(f"{rel}: folder {rel.split('/')[0]}/ stands on no floor (add it to FLOORS)")
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m or "/" not in m.group(1):
                continue
            target = where(m.group(1))
            if target is None:
                faults.append(f"{rel}:{number}: includes {m.group(1)}, which the program may not see")
            elif target < 0:
                faults.append(f"{rel}:{number}: includes {m.group(1)} from a folder on no floor")
            elif target > own:
                faults.append(f"{rel}:{number}: {FLOORS[own]}/ includes {m.group(1)}, "
                              f"a floor above it ({FLOORS[target]}/)")
    return faults


def self_test():
    cases = [  # (file, its text, faults expected)
        ("typing/a.h", '#include "ports/b.h"\n#include "typing/c.h"\n', 0),
        ("ports/b.h", '#include "control/program.h"\n', 1),
        ("screen/c.cpp", '  #  include "machine/posix/terminal/terminal.h"\n', 1),
        ("machine/posix/d.cpp", '#include "control/program.h"\n', 0),
        ("machine/posix/main.cpp", '#include "machine/posix/printing/module_interface.h"\n', 0),
        ("machine/posix/f.cpp", '#include "paper/render.h"\n', 1),
        ("machine/posix/terminal/a.cpp", '#include "machine/posix/os/wait.h"\n#include "keyboard/keys.h"\n', 0),
        ("machine/posix/terminal/b.cpp", '#include "machine/posix/printing/cups_channel.h"\n', 1),
        ("machine/posix/os/c.h", '#include "machine/posix/terminal/terminal.h"\n#include "control/program.h"\n', 2),
        ("machine/posix/ports/d.h", '#include "machine/posix/config.h"\n', 1),
        ("machine/posix/printing/e.cpp",
         '#include "machine/posix/ports/channel.h"\n#include "paper/render.h"\n', 0),
        ("machine/posix/printing/f.cpp",
         '#include "machine/posix/ports/tcp_channel.h"\n#include "settings/categories.h"\n', 2),
        ("machine/posix/nowhere/g.h", "", 1),
        ("nowhere/e.h", "", 1),
    ]
    failed = 0
    for rel, text, expected in cases:
        with tempfile.TemporaryDirectory() as tmp:
            path = pathlib.Path(tmp, rel)
            path.parent.mkdir(parents=True)
            path.write_text(text)
            got = len(check(pathlib.Path(tmp)))
            if got != expected:
                print(f"self-test: {rel} with {text!r}: {got} faults, expected {expected}")
                failed += 1
    return failed


def main():
    if sys.argv[1:] == ["--self-test"]:
        return 1 if self_test() else 0
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    faults = check(pathlib.Path(sys.argv[1]))
    for fault in faults:
        print(fault)
    if faults:
        print("Floors, bottom up: " + " < ".join(FLOORS) + ". An include never points up.")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
