#!/usr/bin/env python3
"""Writes the control library's table of numbered messages.

Input: tools/data/kv_messages.txt, one "number<TAB>key<TAB>kind<TAB>Polish default" per
line (\\n in the text is a line feed, \\" a double quote; an entry without key is unused).
Output: src/controls/generated/kv_messages.cpp, the table indexed by message number, with
the texts as UTF-16 literals written in ASCII escapes.

Usage: gen_kv_messages.py [--out-root DIR]   (default: the repository root)
"""

import os

from table_tools import (DATA_DIR, c_literal, detail_table_source, fail, numbered_rows, out_root_parser,
                         write_text)

GENERATOR = "gen_kv_messages.py"
DATA_FILE = os.path.join(DATA_DIR, "kv_messages.txt")
OUT_FILE = os.path.join("src", "controls", "generated", "kv_messages.cpp")
KIND_COUNT = 13


def read_rows():
    rows = []
    for number, parts in numbered_rows(GENERATOR, DATA_FILE, 4, "message"):
        key, kind, text = parts[1], parts[2], parts[3]
        if not key:
            rows.append(None)
            continue
        if not key.startswith("message."):
            fail(GENERATOR, "%s:%d: key %r does not start with message." % (DATA_FILE, number, key))
        if not 0 <= int(kind) < KIND_COUNT:
            fail(GENERATOR, "%s:%d: kind %s outside 0-%d" % (DATA_FILE, number, kind, KIND_COUNT - 1))
        text = text.replace("\\n", "\n").replace('\\"', '"')
        rows.append((key, int(kind), text))
    return rows


def render(rows):
    lines = []
    for row in rows:
        if row is None:
            lines.append("{nullptr, -1, nullptr}")
        else:
            key, kind, text = row
            key_literal, text_literal = c_literal(GENERATOR, key, ""), c_literal(GENERATOR, text, "u")
            lines.append("{%s, %d, %s}" % (key_literal, kind, text_literal))
    return detail_table_source(GENERATOR, "kv_messages.txt", "controls/detail/kv_messages.h",
                               "const Kv_Message_Row kv_message_rows[kv_message_count]", "kv_message_rows",
                               lines)


def main():
    args = out_root_parser(__doc__).parse_args()
    write_text(args.out_root, OUT_FILE, render(read_rows()))


if __name__ == "__main__":
    main()
