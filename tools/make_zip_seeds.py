#!/usr/bin/env python3
"""Writes the seed archives of the zip reader's fuzz target.

Run from anywhere; --out-root DIR (default: the repository root) chooses where
tests/core/corpus/zip_reader/ is written. Deterministic: fixed times, no dates.
"""
import argparse
import io
import os
import struct
import zipfile

FIXED_TIME = (2020, 1, 2, 3, 4, 6)


def archive(entries, compression):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, FIXED_TIME)
            info.compress_type = compression
            info.create_system = 0
            z.writestr(info, data)
    return buffer.getvalue()


def claimed_size_archive(claimed):
    """A stored entry whose central directory claims a zip64 size."""
    name = b"big.bin"
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, 0, 0, 0, 0, 4, 4, len(name), 0) + name + b"data"
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 0, 0, 0, 0, 0, 4, 0xFFFFFFFF,
                          len(name), 12, 0, 0, 0, 0, 0) + name + struct.pack("<HHQ", 1, 8, claimed)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), len(local), 0)
    return local + central + end


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out-root", default=os.path.join(os.path.dirname(__file__), ".."))
    out = os.path.join(parser.parse_args().out_root, "tests", "core", "corpus", "zip_reader")
    os.makedirs(out, exist_ok=True)
    text = "\ufeff1.0".encode("utf-16-le")
    seeds = {
        "deflated.zip": archive([("ts_version.txt", text), ("model.ifc", b"ISO-10303-21;\n" * 20)],
                                zipfile.ZIP_DEFLATED),
        "stored.zip": archive([("a/b.txt", b"abc"), ("folder/", b""), ("../up.txt", b"x")], zipfile.ZIP_STORED),
        "empty.zip": archive([], zipfile.ZIP_STORED),
        "zip64_claim.zip": claimed_size_archive(5 << 30),
    }
    for name, data in sorted(seeds.items()):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
