#!/usr/bin/env python3
"""Fails when the printing module and the binary that loads it are not one-way apart.

The binary links no printer emulator (no ks::paper interpreter, page or drawing code) and
exports nothing of its own; the module takes no symbol from the binary (what it leaves
undefined, the binary does not define) and exports its entry point alone.

usage: module_boundary.py KEYSTRIKE KEYSTRIKE_PAPER_SO
"""
import re
import subprocess
import sys

# Of ks::paper, the binary holds only the profile names, the paper sizes and the margins of
# its options.
ALLOWED_PAPER = ("ks::paper::profile_", "ks::paper::parse_paper_size", "ks::paper::parse_origin",
                 "ks::paper::parse_margins", "ks::paper::default_paper_size", "ks::paper::(anonymous namespace)::")
# The plain types of those options, with their special members and the standard templates an
# unoptimised build instantiates for them (nm names a template by its return type first).
ALLOWED_TYPE = re.compile(r"^ks::paper::(PaperSize|Profile|Margins)\b(?!::\w+\()|^ks::paper::(PaperSize|Profile|Margins)::(~?\2|operator=)\(")
# A sanitizer's runtime is linked into the binary and used by the module: not the binary's own.
RUNTIME = ("__asan", "__ubsan", "__lsan", "__sanitizer", "__sancov")
ENTRY = "keystrike_paper_module"


def nm(*args):
    return subprocess.run(["nm", *args], check=True, capture_output=True, text=True).stdout.splitlines()


def names(lines):
    """The symbol names of nm lines, each with its version (NAME@VERSION) when it has one."""
    return {line.split()[-1] for line in lines if line.split()}


def check(binary, module):
    faults = []
    for line in nm("-C", binary):
        name = line.split(" ", 2)[-1]
        if name.startswith("ks::paper::") and not name.startswith(ALLOWED_PAPER) and not ALLOWED_TYPE.match(name):
            faults.append(f"{binary} links the printer emulator: {name}")
    # What the binary defines of its own: unversioned (a versioned name is a library's, copied in).
    own = {n for n in names(nm("-D", "--defined-only", binary)) if "@" not in n and not n.startswith(RUNTIME)}
    for n in sorted(own):
        if n.startswith("_ZN2ks") or n.startswith("_ZNK2ks") or n.startswith("_ZT") and "2ks" in n:
            faults.append(f"{binary} exports {n}")
    for n in sorted(names(nm("-D", "--undefined-only", module))):
        if n.split("@")[0] in own:
            faults.append(f"{module} takes {n} from {binary}")
    exported = {n.split("@")[0] for n in names(nm("-D", "--defined-only", module))}
    if exported != {ENTRY}:
        faults.append(f"{module} exports {sorted(exported - {ENTRY}) or 'no entry point'} (only {ENTRY} is meant)")
    return faults


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    faults = check(sys.argv[1], sys.argv[2])
    for fault in faults[:40]:
        print(fault)
    if len(faults) > 40:
        print(f"... and {len(faults) - 40} more")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
