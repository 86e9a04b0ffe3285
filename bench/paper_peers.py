#!/usr/bin/env python3
"""keystrike-paper beside the text-to-PDF converters of Debian, in one run.

Builds keystrike-paper in Release (build-release/, -O2), writes a text of 1,000 pages of 66
lines of 80 letters (CR LF, as a printer is sent it) and times, median of three runs, each of
  keystrike-paper TEXT --paper letter -o OUT.pdf
  texttopdf (cups-filters), enscript | ps2pdf, paps | ps2pdf
on the same text (a peer over 30 seconds runs once: paps takes minutes); then the peak memory (maximum resident set) of keystrike-paper at 20 and at
2,000 pages, and of 100 MB of /dev/zero. Prints a Markdown table for bench/README.md.

  bench/paper_peers.py [--runs N] [--build-dir DIR]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TEXTTOPDF = "/usr/lib/cups/filter/texttopdf"


def build(build_dir):
    for step in (["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                  "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG", "-DKS_TESTS=OFF"],
                 ["cmake", "--build", build_dir, "-j", "6", "--target", "keystrike-paper"]):
        done = subprocess.run(step, capture_output=True, text=True)
        if done.returncode != 0:
            sys.exit("bench/paper_peers.py: the Release build failed\n" + done.stdout + done.stderr)
    return os.path.join(build_dir, "keystrike-paper")


def text(pages):
    line = "".join(chr(ord("!") + (i * 7) % 90) for i in range(80))
    page = "".join(line[r % 80:] + line[:r % 80] + "\r\n" for r in range(66))
    return page * pages


def run(command, stdin=None):
    """Seconds of a shell pipeline."""
    # Standard error to a file: a CUPS filter writes a line of it for every page.
    with tempfile.TemporaryFile() as err:
        start = time.monotonic()
        child = subprocess.Popen(["/bin/sh", "-c", command], stdin=stdin, stdout=subprocess.DEVNULL, stderr=err)
        _, status, usage = os.wait4(child.pid, 0)
        seconds = time.monotonic() - start
        if os.waitstatus_to_exitcode(status) != 0:
            err.seek(0)
            sys.exit(f"bench/paper_peers.py: {command} failed: {err.read().decode(errors='replace')[-2000:]}")
    return seconds, usage


def peak_kb(command):
    """The largest resident set of the processes of a pipeline, by GNU time (the rusage of a
    child of this script would count the script's own pages, copied at the fork)."""
    with tempfile.NamedTemporaryFile("r") as report:
        run(f"/usr/bin/time -f %M -o '{report.name}' /bin/sh -c \"{command}\"")
        return int(report.read().split()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build-release"))
    args = parser.parse_args()
    tool = build(os.path.abspath(args.build_dir))
    work = tempfile.mkdtemp(prefix="paper-peers-")
    try:
        for pages in (20, 1000, 2000):
            with open(os.path.join(work, f"t{pages}.txt"), "w") as f:
                f.write(text(pages))
        t = os.path.join(work, "t1000.txt")
        out = os.path.join(work, "out.pdf")
        peers = [
            ("keystrike-paper", f"'{tool}' '{t}' --paper letter -o '{out}'"),
            ("texttopdf (cups-filters)", f"{TEXTTOPDF} 1 bench bench 1 '' '{t}' > '{out}'"),
            ("enscript \\| ps2pdf", f"enscript -q -B -p - '{t}' | ps2pdf - '{out}'"),
            ("paps \\| ps2pdf", f"paps --paper=letter '{t}' | ps2pdf - '{out}'"),
        ]
        rows = []
        for name, command in peers:
            if shutil.which(command.split()[0].strip("'")) is None and not os.path.exists(command.split()[0]):
                rows.append((name, "missing", ""))
                continue
            times = [run(command)]
            # A peer that takes minutes (paps lays out every line with Pango) runs once.
            if times[0][0] < 30:
                times += [run(command) for _ in range(args.runs - 1)]
            seconds = statistics.median(s for s, _ in times)
            pages = subprocess.run(["pdfinfo", out], capture_output=True, text=True).stdout
            count = next((line.split()[-1] for line in pages.splitlines() if line.startswith("Pages:")), "?")
            rows.append((name, f"{seconds:.2f} s", f"{count} pages, {os.path.getsize(out) // 1024} KiB"))
        print("| 1,000 pages of 66 x 80 letters to PDF | time (median of %d; once when over 30 s) | output |" % args.runs)
        print("|---|---|---|")
        for row in rows:
            print("| %s | %s | %s |" % row)
        print()
        m20 = peak_kb(f"'{tool}' '{os.path.join(work, 't20.txt')}' --paper letter -o '{out}'")
        m2000 = peak_kb(f"'{tool}' '{os.path.join(work, 't2000.txt')}' --paper letter -o '{out}'")
        zero = peak_kb(f"head -c 100000000 /dev/zero | '{tool}' - -p epson -o '{out}'")
        print("| keystrike-paper peak memory (max RSS) | measured |")
        print("|---|---|")
        print(f"| 20 pages | {m20 / 1024:.1f} MiB |")
        print(f"| 2,000 pages | {m2000 / 1024:.1f} MiB ({m2000 / m20:.2f} x 20 pages) |")
        print(f"| 100 MB of /dev/zero | {zero / 1024:.1f} MiB |")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
