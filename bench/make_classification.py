#!/usr/bin/env python3
"""Writes a standard classification file (a ".cls_xml" as a user would choose one) of about --mib MiB:
a "BuildingInformation" document whose system holds groups of items, ten sub-items each, every item an
ID and a name of some 150 characters, a few of them outside ASCII, as the large published
classifications' are. --encoding utf-8 (the default) or utf-16 (little-endian, with its byte-order
mark) writes the same text.

Usage: make_classification.py OUT.cls_xml [--mib 60] [--encoding utf-8]
"""

import argparse

WORDS = ["Structural", "framing", "systems", "for", "façades", "and", "roofs", "with", "złącza",
         "of", "timber", "steel", "concrete", "precast", "elements", "büro", "cladding", "panels"]


def item_name(number):
    words = [WORDS[(number * 7 + k * 3) % len(WORDS)] for k in range(20)]
    return " ".join(words)[:150] + " &amp; " + str(number)


def document(mib):
    parts = ['<?xml version="1.0" encoding="UTF-8"?>\n<BuildingInformation><Classification><System>\n'
             '  <Name>Generated</Name><EditionVersion>1.0</EditionVersion>\n'
             '  <EditionDate><Day>1</Day><Month>1</Month><Year>2026</Year></EditionDate>\n  <Items>\n']
    size = sum(len(p.encode()) for p in parts)
    target = mib * 1024 * 1024 - 64
    group = 0
    while True:
        lines = ['    <Item><ID>G%06d</ID><Name>%s</Name><Children>\n' % (group, item_name(group))]
        for k in range(10):
            number = group * 10 + k
            lines.append('      <Item><ID>G%06d_%02d</ID><Name>%s</Name></Item>\n' % (group, k, item_name(number)))
        lines.append('    </Children></Item>\n')
        text = "".join(lines)
        if size + len(text.encode()) > target:
            break
        parts.append(text)
        size += len(text.encode())
        group += 1
    parts.append('  </Items>\n</System></Classification></BuildingInformation>\n')
    return "".join(parts)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--mib", type=float, default=60)
    parser.add_argument("--encoding", choices=["utf-8", "utf-16"], default="utf-8")
    args = parser.parse_args()
    text = document(args.mib if args.encoding == "utf-8" else args.mib / 2)
    if args.encoding == "utf-16":
        data = b"\xff\xfe" + text.replace('encoding="UTF-8"', 'encoding="UTF-16"').encode("utf-16-le")
    else:
        data = text.encode("utf-8")
    with open(args.out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
