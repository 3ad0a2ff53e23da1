#!/usr/bin/env python3
"""Writes samples/small_building.ifc with a run of blanks (spaces, tabs, CR LF, newlines) of
--mb MiB in it: between two records of the data section (--where data, the default) or between the
header's ENDSEC and DATA (--where header). With --zip the file is a zipped model (".ifczip",
deflated: a few MB that inflate to the run). The records are those of the small building, so a load
gives its five products whatever the run.

Usage: make_blank_runs.py OUT [--mb 500] [--where data|header] [--zip]
"""

import argparse
import os
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--mb", type=int, default=500)
    parser.add_argument("--where", choices=("data", "header"), default="data")
    parser.add_argument("--zip", action="store_true")
    args = parser.parse_args()
    with open(os.path.join(HERE, "..", "samples", "small_building.ifc"), "rb") as f:
        model = f.read()
    at = model.find(b"DATA;") if args.where == "header" else model.find(b"#50=")
    piece = (b" \n\t \r\n" * 700)[:4096]

    def write(out):
        out.write(model[:at])
        for _ in range(args.mb * 256):
            out.write(piece)
        out.write(model[at:])

    if args.zip:
        with zipfile.ZipFile(args.out, "w", zipfile.ZIP_DEFLATED) as archive:
            with archive.open("model.ifc", "w", force_zip64=True) as entry:
                write(entry)
    else:
        with open(args.out, "wb") as out:
            write(out)


if __name__ == "__main__":
    main()
