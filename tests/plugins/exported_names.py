#!/usr/bin/env python3
"""Compares the functions a program exports with the plug-in interface.

Usage: exported_names.py INTERFACE_LIST PROGRAM...

Reads the exported symbols of each program's dynamic symbol table (readelf) and fails
when a function of the interface list is missing from it or when the program
exports a name the list does not hold. Data a program copies from a shared library
(copy relocations, versioned with that library's version), the sanitizer runtimes'
data of an instrumented build and the version's own name are not exports of the
program.
"""

import subprocess
import sys

VERSION = "TESSALINE_PLUGIN_API"
# The sanitizer runtimes' own data, which instrumented programs hold for them.
SANITIZER_PREFIXES = ("__asan_", "__ubsan_", "__tsan_", "__lsan_", "__sanitizer_")


def interface_names(path):
    names = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                names.add(line.split("\t")[0])
    return names


def exported_names(program):
    # readelf rather than nm: the table's binding column tells the exports (GLOBAL,
    # WEAK, UNIQUE) from local entries the linker leaves in it.
    out = subprocess.run(["readelf", "--dyn-syms", "--wide", program], check=True, capture_output=True,
                         text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        # Num: Value Size Type Bind Vis Ndx Name
        if len(parts) < 8 or not parts[0].endswith(":") or parts[6] == "UND":
            continue
        if parts[4] not in ("GLOBAL", "WEAK", "UNIQUE") or parts[3] == "SECTION":
            continue
        name, _, version = parts[7].partition("@")
        version = version.lstrip("@")
        if name == VERSION:
            continue
        if version and version != VERSION:
            continue
        if name.startswith(SANITIZER_PREFIXES):
            continue
        names.add(name)
    return names


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    wanted = interface_names(sys.argv[1])
    status = 0
    for program in sys.argv[2:]:
        have = exported_names(program)
        for name in sorted(wanted - have):
            print("%s: %s is not exported" % (program, name))
            status = 1
        for name in sorted(have - wanted):
            print("%s: %s is exported but not a function of the interface" % (program, name))
            status = 1
        if status == 0:
            print("%s: the %d functions of the interface, nothing else" % (program, len(have)))
    return status


if __name__ == "__main__":
    sys.exit(main())
