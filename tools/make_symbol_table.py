#!/usr/bin/env python3
"""Writes the symbol table of a linked program beside it, for the crash reports.

make_symbol_table.py PROGRAM OUTPUT [--map LINKER_MAP]

The table names the functions (from `nm`, demangled) and the units, the object
files, that hold them (from the GNU linker's map, when given). It is the text

    modules
    <16 hex digits> <unit>            (one line per unit start, ascending)
    functions
    <16 hex digits> <name>            (one line per function start, ascending)

with CR LF line ends, compressed as one zlib stream. Addresses count from the
program's first byte (__executable_start), so that a position-independent
program's table holds wherever it is loaded. Names at one address are joined
by ", " in the order read.
"""
import argparse
import re
import subprocess
import sys
import zlib


def read_functions(program):
    out = subprocess.run(["nm", "--defined-only", "--demangle", program], check=True,
                         capture_output=True, text=True, errors="replace").stdout
    base = 0
    functions = {}
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) != 3 or len(parts[0]) < 8:
            continue
        address, kind, name = parts
        try:
            value = int(address, 16)
        except ValueError:
            continue
        if name == "__executable_start":
            base = value
        if kind not in "TtWw":
            continue
        functions.setdefault(value, []).append(name)
    return base, functions


SECTION_LINE = re.compile(r"^\s*(?:\.text\S*)?\s+0x([0-9a-fA-F]+)\s+0x([0-9a-fA-F]+)\s+(\S.*)$")


def read_modules(map_path):
    """Units from the linker map's text input sections: ' .text  0xADDR  0xSIZE  unit'."""
    modules = {}
    pending = False
    with open(map_path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            stripped = line.strip()
            if stripped.startswith(".text"):
                m = SECTION_LINE.match(line)
                if m:
                    add_module(modules, m)
                    pending = False
                else:
                    # A long section name stands alone; its numbers follow on the next line.
                    pending = len(stripped.split()) == 1
                continue
            if pending:
                pending = False
                m = SECTION_LINE.match(line)
                if m:
                    add_module(modules, m)
    return modules


def add_module(modules, match):
    address, size, unit = int(match.group(1), 16), int(match.group(2), 16), match.group(3).strip()
    if address == 0 or size == 0:
        return
    unit = unit.replace("\\", "/").rsplit("/", 1)[-1]
    names = modules.setdefault(address, [])
    if unit not in names:
        names.append(unit)


def table_text(modules, functions, base):
    lines = ["modules"]
    lines += ["%016X %s" % (a - base, ", ".join(modules[a])) for a in sorted(modules) if a >= base]
    lines.append("functions")
    lines += ["%016X %s" % (a - base, ", ".join(functions[a])) for a in sorted(functions) if a >= base]
    return ("\r\n".join(lines) + "\r\n").encode("utf-8")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("output")
    parser.add_argument("--map")
    args = parser.parse_args()
    base, functions = read_functions(args.program)
    modules = read_modules(args.map) if args.map else {}
    data = zlib.compress(table_text(modules, functions, base))
    with open(args.output + ".tmp", "wb") as f:
        f.write(data)
    import os
    os.replace(args.output + ".tmp", args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
