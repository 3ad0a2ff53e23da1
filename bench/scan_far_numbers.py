#!/usr/bin/env python3
"""Replaces each real of records of the chosen kinds, one at a time, by 1.E400 (past what a double
holds) and loads each file so made with load_model --messages 2 --products 1. A product whose
triangles, placed meshes or box differ from the untouched file's while the load's messages do not
name it is printed: it is drawn otherwise without a word (or, marked "list cut short", it may be
among the products the message's list leaves unnamed past its length). A product whose box moved by
the step most boxes moved by is taken as the same: the load centres the model on what it draws.

    bench/scan_far_numbers.py build/bench/load_model [--kinds K1,K2] [--records N] [--jobs J] FILE...

--records N takes at most N records of each kind from each file (spread over the file), 8 by
default; --kinds limits the kinds (upper case, as the file writes them), every kind by default.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

RECORD = re.compile(r"^#(\d+)\s*=\s*([A-Z0-9_]+)\s*\((.*)\)\s*;\s*$")
GUID = re.compile(r"^#(\d+)\s*=\s*IFC[A-Z0-9_]+\s*\('([0-9A-Za-z_$]{22})'")
REAL = re.compile(r"(?<![\w.#'$])[-+]?\d+\.\d*(?:[eE][-+]?\d+)?")


def reals_outside_strings(body):
    """Spans of the reals of a record's arguments, strings left out."""
    spans = []
    pos = 0
    for part in re.split(r"('(?:[^']|'')*')", body):
        if not part.startswith("'"):
            spans.extend((pos + m.start(), pos + m.end()) for m in REAL.finditer(part))
        pos += len(part)
    return spans


def load(load_model, path):
    run = subprocess.run([load_model, path, "--messages", "2", "--products", "1"], capture_output=True,
                         text=True, errors="replace", timeout=600)
    products = {}
    for line in run.stdout.splitlines():
        if line.startswith("product "):
            fields = line.split()
            products[fields[1]] = " ".join(fields[2:])
    return products, run.stderr


def parse(shown):
    """Triangles and placed meshes, and the box's corners (None without one)."""
    fields = dict(f.split("=", 1) for f in shown.split())
    box = fields.get("box", "none")
    corners = None
    if box != "none":
        try:
            corners = [float(v) for half in box.split("/") for v in half.split(",")]
        except ValueError:
            corners = [float("nan")] * 6
    return fields.get("triangles"), fields.get("placed"), corners


def common_shift(base, products):
    """The shift most boxes moved by: the load centres a model on its products' boxes, and one
    product left out or moved moves every other one with it by the same step."""
    counts = {}
    for guid, shown in base.items():
        now = products.get(guid)
        if now is None:
            continue
        a, b = parse(shown)[2], parse(now)[2]
        if a is None or b is None or len(a) != 6 or len(b) != 6:
            continue
        key = tuple(round(b[i] - a[i], 4) for i in range(3))
        counts[key] = counts.get(key, 0) + 1
    return max(counts, key=counts.get) if counts else (0.0, 0.0, 0.0)


def same_but_shifted(shown, now, shift):
    if now is None:
        return False
    t0, p0, a = parse(shown)
    t1, p1, b = parse(now)
    if (t0, p0) != (t1, p1) or (a is None) != (b is None):
        return False
    if a is None:
        return True
    tol = lambda v: 1e-4 * max(1.0, abs(v))
    return all(abs(b[i] - a[i] - shift[i % 3]) <= tol(a[i]) for i in range(6))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("load_model")
    ap.add_argument("files", nargs="+")
    ap.add_argument("--kinds", default="")
    ap.add_argument("--records", type=int, default=8)
    ap.add_argument("--jobs", type=int, default=4)
    args = ap.parse_args()
    kinds = set(k for k in args.kinds.split(",") if k)
    tmp = tempfile.mkdtemp(prefix="far_numbers_")
    for path in args.files:
        with open(path, encoding="latin-1") as f:
            lines = f.read().split("\n")
        by_kind = {}
        for i, line in enumerate(lines):
            m = RECORD.match(line)
            if m and (not kinds or m.group(2) in kinds) and reals_outside_strings(m.group(3)):
                by_kind.setdefault(m.group(2), []).append(i)
        cases = []
        for kind, rows in sorted(by_kind.items()):
            step = max(1, len(rows) // args.records)
            for i in rows[::step][: args.records]:
                m = RECORD.match(lines[i])
                start = m.start(3)
                for a, b in reals_outside_strings(m.group(3)):
                    cases.append((kind, m.group(1), i, start + a, start + b))
        if not cases:
            continue
        base, _ = load(args.load_model, path)
        # A product is named in the messages by its GlobalId or by its record's number.
        record_of = {}
        for line in lines:
            m = GUID.match(line)
            if m:
                record_of[m.group(2)] = "#%s " % m.group(1)

        def run_case(n_case):
            n, (kind, rid, i, a, b) = n_case
            line = lines[i]
            out = os.path.join(tmp, "case%d.ifc" % n)
            with open(out, "w", encoding="latin-1") as f:
                f.write("\n".join(lines[:i] + [line[:a] + "1.E400" + line[b:]] + lines[i + 1:]))
            products, messages = load(args.load_model, out)
            os.remove(out)
            silent = []
            # The list of what was left out ends in "..." past its length: a product missing from
            # it may be among those not listed.
            cut = "\n..." in messages
            shift = common_shift(base, products)
            for guid, shown in base.items():
                now = products.get(guid)
                if now != shown and not same_but_shifted(shown, now, shift) and guid not in messages and record_of.get(guid, guid) not in messages:
                    silent.append("%s %s -> %s%s" % (guid, shown, now, " (list cut short)" if cut else ""))
            return kind, rid, line[a:b], silent

        with ThreadPoolExecutor(args.jobs) as pool:
            for kind, rid, real, silent in pool.map(run_case, enumerate(cases)):
                for s in silent:
                    print("%s #%s %s %s: %s" % (os.path.basename(path), rid, kind, real, s), flush=True)
        print("# %s: %d cases" % (os.path.basename(path), len(cases)), file=sys.stderr, flush=True)
    os.rmdir(tmp)


if __name__ == "__main__":
    main()
