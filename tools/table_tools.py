"""Pieces the table generators (tools/gen_*.py) share: where the repository and its
data files are, the --out-root option, and how an output file is written.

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
