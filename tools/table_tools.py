"""Pieces the table generators (tools/gen_*.py) share: where the repository and its
data files are, the --out-root option, reading a numbered tab-separated table, C
literals in ASCII escapes, and how an output file is written.

Kept out of the gen_*.py names because tools/check_generated.sh runs every one of those.
"""

import argparse
import os
import sys

REPO_ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
DATA_DIR = os.path.join(REPO_ROOT, "tools", "data")


def fail(generator, message):
    sys.exit(generator + ": " + message)


def read_data(name):
    with open(os.path.join(DATA_DIR, name), encoding="utf-8") as f:
        return f.read()


def out_root_parser(doc, help=None):
    """A parser named after the first line of the generator's docstring, with --out-root."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--out-root", default=REPO_ROOT, help=help)
    return parser


def write_text(out_root, rel_path, text):
    """Writes text at rel_path under out_root, UTF-8 with LF line ends whatever the platform."""
    path = os.path.join(out_root, rel_path)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


FIELD_COUNT_WORDS = {2: "two", 3: "three", 4: "four", 5: "five"}


def numbered_rows(generator, path, field_count, what):
    """Yields (line number, fields) of each row of a tab-separated table whose first
    field numbers the rows from 0 in order; blank lines and # comments are skipped."""
    expected = 0
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            parts = line.split("\t")
            if len(parts) != field_count:
                fail(generator, "%s:%d: expected %s tab-separated fields"
                     % (path, number, FIELD_COUNT_WORDS.get(field_count, str(field_count))))
            index = int(parts[0])
            if index != expected:
                fail(generator, "%s:%d: %s %d out of order" % (path, number, what, index))
            expected += 1
            yield number, parts


def c_literal(generator, text, prefix):
    """A C string literal of text in printable ASCII, other characters as \\u escapes;
    prefix "u" makes it UTF-16."""
    out = []
    for ch in text:
        code = ord(ch)
        if ch == "\n":
            out.append("\\n")
        elif ch in "\\\"":
            out.append("\\" + ch)
        elif 32 <= code < 127:
            out.append(ch)
        elif code <= 0xFFFF:
            out.append("\\u%04X" % code)
        else:
            fail(generator, "text outside the basic plane: %r" % text)
    return '%s"%s"' % (prefix, "".join(out))
