#!/usr/bin/env python3
"""Fails when a file of the program includes a folder on a floor above its own.

The program's folders stand on floors, from the machine interface at the bottom to program
control at the top; a file may include its own floor and the floors below it, never one above.
The machines (machine/<name>/) and the Linux-side libraries beside them (paper/) may include
the program; the program includes none of them: of machine/ it sees only the interface.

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

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def where(rel):
    """The floor index of a path relative to src/, or None for the machines and what stands beside."""
    parts = rel.split("/")
    if parts[0] == "machine" and len(parts) > 2:
        return None  # a machine of its own: machine/<name>/...
    if parts[0] in BESIDE:
        return None
    return FLOORS.index(parts[0]) if parts[0] in FLOORS else -1


def check(src):
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        rel = path.relative_to(src).as_posix()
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
