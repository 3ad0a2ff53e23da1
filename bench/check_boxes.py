#!/usr/bin/env python3
"""Compares the products' boxes of `load_model FILE --products 1 --origin 1` (read from the standard
input) with the boxes a generator expects (make_revit_feet.py --expect): every expected product
must be there, its box plus the model's offset within --tolerance metres of the expected one and
its triangles the same. Prints products=N worst_m=W and the first few that differ; exits 1 when
any differs.

Usage: load_model FILE --products 1 --origin 1 | check_boxes.py EXPECTED [--tolerance M]
"""

import argparse
import sys


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("expected")
    ap.add_argument("--tolerance", type=float, default=1e-6)
    a = ap.parse_args()
    offset = None
    boxes = {}
    for line in sys.stdin:
        if line.startswith("model_offset="):
            offset = [float(v) for v in line.split("=", 1)[1].split(",")]
        elif line.startswith("product "):
            fields = dict(f.split("=", 1) for f in line.split()[2:])
            boxes[line.split()[1]] = fields
    if offset is None:
        print("no model_offset line (run load_model with --origin 1)")
        return 1
    worst, bad, count = 0.0, [], 0
    for line in open(a.expected):
        g, *rest = line.split()
        want = [float(v) for v in rest[:6]]
        tris = int(rest[6])
        count += 1
        got = boxes.get(g)
        if got is None or got["box"] == "none":
            bad.append("%s: no box" % g)
            continue
        lo, hi = got["box"].split("/")
        have = [float(v) for v in lo.split(",") + hi.split(",")]
        have = [v + offset[i % 3] for i, v in enumerate(have)]
        err = max(abs(x - y) for x, y in zip(have, want))
        worst = max(worst, err)
        if err > a.tolerance or int(got["triangles"]) != tris:
            bad.append("%s: box %s against %s, triangles %s against %d" % (g, have, want, got["triangles"], tris))
    print("products=%d worst_m=%.3g differ=%d offset=%s" % (count, worst, len(bad), ",".join("%.6f" % v for v in offset)))
    for b in bad[:10]:
        print(b)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
