#!/usr/bin/env python3
"""Writes the control library's built-in text table.

Input: tools/data/kv_texts.txt, one "index<TAB>key<TAB>Polish default" per line
(\\n in the text is a line feed; an entry without key is reserved).
Output: src/core/generated/kv_texts.cpp, the table indexed by entry number, with
the texts as UTF-16 literals written in ASCII escapes.

Usage: gen_kv_texts.py [--out-root DIR]   (default: the repository root)
"""

import os

from table_tools import DATA_DIR, c_literal, detail_table_source, numbered_rows, out_root_parser, write_text

GENERATOR = "gen_kv_texts.py"
DATA_FILE = os.path.join(DATA_DIR, "kv_texts.txt")
OUT_FILE = os.path.join("src", "core", "generated", "kv_texts.cpp")


def read_rows():
    rows = []
    for _, parts in numbered_rows(GENERATOR, DATA_FILE, 3, "entry"):
        rows.append((parts[1], parts[2].replace("\\n", "\n")))
    return rows


def render(rows):
    lines = ["{%s, %s}" % (c_literal(GENERATOR, key, ""), c_literal(GENERATOR, text, "u"))
             for key, text in rows]
    return detail_table_source(GENERATOR, "kv_texts.txt", "core/detail/kv_texts.h",
                               "const Kv_Text_Entry kv_builtin_texts[kv_builtin_text_count]",
                               "kv_builtin_texts", lines)


def main():
    args = out_root_parser(__doc__).parse_args()
    write_text(args.out_root, OUT_FILE, render(read_rows()))


if __name__ == "__main__":
    main()
