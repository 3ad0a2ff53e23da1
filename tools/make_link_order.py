#!/usr/bin/env python3
"""Writes the order the release link gives the program's functions (cmake/link_order.txt).

A model's load runs some 1,400 of the program's 11,000 functions, and the compiler leaves them
spread over all of its code; the kernel maps 64 KiB of a cached program file around every page a
fault asks for, so that after a load the whole code was resident. Named in this file, the
functions a load runs are laid out together at the link (lld's --symbol-ordering-file, with each
function in a section of its own: cmake/Tessaline.cmake).

Input: a release build's program and one or more traces of loads, each a file of the distinct
instruction addresses valgrind's lackey tool saw, one hexadecimal address a line, made by
    valgrind --tool=lackey --trace-mem=yes --log-fd=3 build/bench/load_model FILE 3>&1 >/dev/null 2>&1 |
        awk '/^I/ { split($2, a, ","); seen[a[1]] = 1 } END { for (x in seen) print x }' >TRACE
(valgrind loads a position-independent program at 0x108000; --base gives another start).
Output: the functions that hold an address of any trace, by their mangled names, in the order
they stand in the program; lines starting with # are comments to the linker. Names the program
no longer has are passed over at the link, so a list made before a change still serves; make it
again once the loads run much other code (a load that runs functions the list does not name maps
64 KiB of code around each of them: 131 such functions, 77 KiB, kept 19 of SampleHouse4's 33
windows of 64 KiB resident in round fifty, bench/README.md).

--later TRACE...: traces of runs that do more after a load (`load_model FILE --cycles 2`: a
model's close, a second load); the functions they run that no TRACE runs follow the others, in
the order they stand in the program, so that a close maps few pages of its own and the load's
pages hold none of its code.

Usage: make_link_order.py [--base HEX] [--out FILE] PROGRAM TRACE... [--later TRACE...]
(round fifty's list: main's release load_model, TRACEs of loads of SampleHouse4, AC11, the roof grid
and houten kozijnen, and --later traces of `--cycles 2` runs of the same four).
"""

import argparse
import bisect
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_OUT = os.path.join(ROOT, "cmake", "link_order.txt")


def functions(program):
    """(start, size, mangled name) of every defined function with a size, by start."""
    out = subprocess.run(["nm", "--defined-only", "-S", program], check=True, capture_output=True,
                         text=True).stdout
    found = []
    for line in out.splitlines():
        parts = line.split(None, 3)
        if len(parts) != 4 or parts[2] not in ("t", "T", "w", "W"):
            continue
        size = int(parts[1], 16)
        if size > 0:
            found.append((int(parts[0], 16), size, parts[3].strip()))
    found.sort()
    return found


def run_functions(found, traces, base):
    starts = [f[0] for f in found]
    hit = set()
    for trace in traces:
        with open(trace, encoding="ascii") as f:
            for line in f:
                line = line.strip()
                if not line:
                    continue
                address = int(line, 16) - base
                i = bisect.bisect_right(starts, address) - 1
                if i >= 0 and address < found[i][0] + found[i][1]:
                    hit.add(i)
    return sorted(hit)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--base", default="108000", help="the program's load address in the traces (hex)")
    parser.add_argument("--out", default=DEFAULT_OUT)
    parser.add_argument("--later", nargs="+", default=[], metavar="TRACE")
    parser.add_argument("program")
    parser.add_argument("traces", nargs="+")
    args = parser.parse_args()
    found = functions(args.program)
    if not found:
        sys.exit("make_link_order.py: no functions with sizes in " + args.program)
    hit = run_functions(found, args.traces, int(args.base, 16))
    first = set(hit)
    later = [i for i in run_functions(found, args.later, int(args.base, 16)) if i not in first]
    hit = hit + later
    names = [found[i][2] for i in hit]
    # The same name twice (local functions of several files) is named once: the linker places
    # every function of that name.
    seen = set()
    lines = ["# Made by tools/make_link_order.py from traces of loads (bench/README.md). "
             "Make it again, do not edit."]
    for name in names:
        if name not in seen:
            seen.add(name)
            lines.append(name)
    with open(args.out, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    print("%d functions of %d, %d KiB of code (%d functions, %d KiB, of the later traces alone)" %
          (len(seen), len(found), sum(found[i][1] for i in hit) // 1024, len(later),
           sum(found[i][1] for i in later) // 1024))


if __name__ == "__main__":
    main()
