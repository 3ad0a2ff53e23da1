#!/usr/bin/env python3
"""Writes the STEP reader's fixed vocabulary as C++ tables.

Inputs (tools/data/):
  step_entity_types.txt      "code name, code name, ..." for every entity type code
  step_entity_categories.txt "- PseudoType (code): Name, Name, ..." one grouping per line
  step_enum_literals.txt     "index literal, ..." for every enumeration literal
  step_value_types.txt       "index name, ..." for every IFC defined-value type
  step_param_types.txt       "IFCNAME kind, ...; and the names that share a kind: IFCNAME kind, ..."
  step_unit_symbols.txt      the unit symbol shown for each parameter kind
  step_unit_kinds.txt        "- heading: LITERAL kind, ..." the parameter kind of a unit literal

Outputs (src/step/generated/): the enum headers and the table sources. The name
lookups are open-addressing hash tables built here, so the reader needs no
start-up sorting and no allocation per lookup; the C++ side must hash exactly as
fnv1a() below does.

Usage: gen_step_tables.py [--out-root DIR]   (default: the repository root)
"""

import os
import re

import table_tools
from table_tools import read_data

OUT_DIR = os.path.join("src", "step", "generated")

ENTITY_TYPE_COUNT = 1118
ENUM_LITERAL_COUNT = 1405
VALUE_TYPE_COUNT = 133
MAX_KEY_LENGTH = 64  # max_key_length in src/step/detail/step_name_hash.h
PARAM_KIND_COUNT = 111  # kinds 0 to 110, the range the unit symbol table covers

# Names of the parameter kinds that the reader gives itself, or that have no
# IFC type name of their own; the other kinds are named after their first type name.
READER_KIND_NAMES = {
    0: "unset",
    1: "integer",
    2: "real",
    3: "string",
    4: "boolean",
    5: "list",
    6: "reference",
    7: "derived",
    8: "enum",
    17: "binary",
    104: "celsius_temperature",
    106: "logical",
}
# Upper-case type names that are not defined-value types, so have no mixed-case spelling to split.
EXTRA_KIND_WORDS = {"IFCTEMPERATUREMEASURE": "TemperatureMeasure"}


def fail(message):
    table_tools.fail("gen_step_tables", message)


def split_list(text):
    """Items of a ", "-separated list that ends with a full stop."""
    text = text.strip()
    if text.endswith("."):
        text = text[:-1]
    return [item.strip() for item in text.split(", ")]


def numbered_list(name, expected):
    """Parses "0 a, 1 b, ..." and checks that the numbers run 0, 1, 2 ... without gaps."""
    names = []
    for item in split_list(read_data(name)):
        m = re.fullmatch(r"(\d+) (\S+)", item)
        if not m:
            fail("%s: cannot read item %r" % (name, item))
        if int(m.group(1)) != len(names):
            fail("%s: item %r is out of order" % (name, item))
        names.append(m.group(2))
    if len(names) != expected:
        fail("%s: %d entries, expected %d" % (name, len(names), expected))
    check_unique(name, names, fold=False)
    return names


def check_unique(what, names, fold):
    seen = set()
    for n in names:
        key = n.upper() if fold else n
        if key in seen:
            fail("%s: %r appears twice" % (what, n))
        seen.add(key)


def fnv1a(data):
    h = 2166136261
    for b in data:
        h ^= b
        h = (h * 16777619) & 0xFFFFFFFF
    return h


def build_hash(keys_and_values, fold):
    """Open addressing with linear probing at a load of at most one third."""
    size = 16
    while size < 3 * len(keys_and_values):
        size *= 2
    slots = [None] * size
    for key, value in keys_and_values:
        stored = key.upper() if fold else key
        data = stored.encode("ascii")
        i = fnv1a(data) & (size - 1)
        while slots[i] is not None:
            i = (i + 1) & (size - 1)
        slots[i] = (stored, value)
    max_length = max(len(k) for k, _ in keys_and_values)
    if max_length > MAX_KEY_LENGTH:
        fail("a name is longer than %d characters" % MAX_KEY_LENGTH)
    return slots, max_length


def c_string(text):
    out = []
    for b in text.encode("utf-8"):
        c = chr(b)
        if c in '"\\':
            out.append("\\" + c)
        elif 32 <= b < 127:
            out.append(c)
        else:
            out.append("\\x%02X" % b)
    s = "".join(out)
    # A hexadecimal escape would swallow a following hex digit: close and reopen the literal.
    s = re.sub(r"(\\x[0-9A-F]{2})(?=[0-9A-Fa-f])", r'\1""', s)
    return '"' + s + '"'


def emit_hash(lines, name, slots, max_length, fold):
    lines.append("constexpr Name_Slot %s_slots[%d] = {" % (name, len(slots)))
    empty_run = 0
    for index, slot in enumerate(slots):
        if slot is None:
            empty_run += 1
            if empty_run == 8 or index + 1 == len(slots) or slots[index + 1] is not None:
                lines.append("    " + " ".join(["{nullptr, 0, 0},"] * empty_run))
                empty_run = 0
        else:
            lines.append("    {%s, %d, %d}, // %d" % (c_string(slot[0]), len(slot[0]), slot[1], index))
    lines.append("};")
    lines.append("")
    lines.append(
        "const Name_Hash %s = {%s_slots, %du, %d, %s};"
        % (name, name, len(slots) - 1, max_length, "true" if fold else "false")
    )
    lines.append("")


_identifiers = {}


def identifier(name, space="global"):
    """A C++ name for a table entry; each must be unique within its enum."""
    ident = re.sub(r"_+", "_", name.strip("_"))
    if not re.fullmatch(r"[A-Za-z][A-Za-z0-9_]*", ident):
        fail("%r cannot be made an identifier" % name)
    taken = _identifiers.setdefault(space, {})
    if taken.get(ident, name) != name:
        fail("%r and %r give the same identifier" % (taken[ident], name))
    taken[ident] = name
    return ident


def snake(camel):
    s = re.sub(r"([A-Z]+)([A-Z][a-z])", r"\1_\2", camel)
    s = re.sub(r"([a-z0-9])([A-Z])", r"\1_\2", s)
    return s.lower()


# ---------------------------------------------------------------- inputs


def read_categories(type_names):
    code_of = {n: i for i, n in enumerate(type_names)}
    category = [0] * len(type_names)
    for line in read_data("step_entity_categories.txt").splitlines():
        if not line.strip():
            continue
        m = re.fullmatch(r"- (\S+) \((\d+)\): (.*)", line.strip())
        if not m:
            fail("step_entity_categories.txt: cannot read %r" % line[:60])
        pseudo = int(m.group(2))
        if type_names[pseudo] != m.group(1):
            fail("category %s does not carry code %d" % (m.group(1), pseudo))
        for member in split_list(m.group(3)):
            if member not in code_of:
                fail("category member %r is not an entity type" % member)
            if category[code_of[member]]:
                fail("%r belongs to two categories" % member)
            category[code_of[member]] = pseudo
    return category


def read_param_types():
    text = read_data("step_param_types.txt").strip()
    primary_text, _, shared_text = text.partition("; and the names that share a kind: ")
    if not shared_text:
        fail("step_param_types.txt: the list of names that share a kind is missing")
    entries = []
    for part, is_primary in ((primary_text, True), (shared_text, False)):
        for item in split_list(part):
            m = re.fullmatch(r"(IFC[A-Z0-9_]+) (\d+)", item)
            if not m:
                fail("step_param_types.txt: cannot read %r" % item)
            entries.append((m.group(1), int(m.group(2)), is_primary))
    check_unique("step_param_types.txt", [e[0] for e in entries], fold=True)
    return entries


def param_kind_names(param_entries, value_names):
    mixed = {v.upper(): v[3:] for v in value_names}
    mixed.update(EXTRA_KIND_WORDS)
    names = dict(READER_KIND_NAMES)
    for type_name, kind, is_primary in param_entries:
        if not is_primary or kind in names:
            continue
        if type_name not in mixed:
            fail("no word split known for %s" % type_name)
        names[kind] = snake(mixed[type_name])
    check_unique("parameter kind names", list(names.values()), fold=False)
    return names


def read_unit_symbols():
    text = read_data("step_unit_symbols.txt")
    head, _, body = text.partition("the others:")
    m = re.search(r"kinds ([\d, ]+) have the empty text", head)
    if not m or not body.strip():
        fail("step_unit_symbols.txt: unexpected layout")
    empty = [int(k) for k in m.group(1).split(", ")]
    symbols = {}
    for item in split_list(body):
        sm = re.fullmatch(r'(\d+) "([^"]*)"', item)
        if not sm:
            fail("step_unit_symbols.txt: cannot read %r" % item)
        symbols[int(sm.group(1))] = sm.group(2)
    if set(empty) & set(symbols) or sorted(set(empty) | set(symbols)) != list(range(PARAM_KIND_COUNT)):
        fail("step_unit_symbols.txt: kinds 0 to %d must each be listed once" % (PARAM_KIND_COUNT - 1))
    return [symbols.get(k, "") for k in range(PARAM_KIND_COUNT)]


def read_unit_kinds(literals):
    index_of = {n: i for i, n in enumerate(literals)}
    kind_by_literal = [0] * len(literals)
    seen = set()
    for line in read_data("step_unit_kinds.txt").splitlines():
        if not line.strip():
            continue
        _, sep, body = line.partition(": ")
        if not sep:
            fail("step_unit_kinds.txt: cannot read %r" % line[:60])
        for item in split_list(body):
            m = re.fullmatch(r"([A-Z0-9_]+) (\d+)", item)
            if not m or m.group(1) not in index_of:
                fail("step_unit_kinds.txt: %r is not a known literal" % item)
            if m.group(1) in seen:
                fail("step_unit_kinds.txt: %r appears twice" % m.group(1))
            seen.add(m.group(1))
            kind_by_literal[index_of[m.group(1)]] = int(m.group(2))
    return kind_by_literal, len(seen)


# ---------------------------------------------------------------- outputs


def banner(source):
    return [
        "// Generated by tools/gen_step_tables.py from tools/data/%s. Do not edit." % source,
        "// clang-format off",
    ]


def entity_header(type_names):
    lines = banner("step_entity_types.txt")
    lines += [
        "// Entity type codes. A code is stored in records, entities and the model cache,",
        "// so codes never change; new ones are appended.",
        "#pragma once",
        "",
        "#include <cstdint>",
        "",
        "constexpr int ifc_type_count = %d;" % len(type_names),
        "",
        "enum IFC_ENTITY_NAME_type : std::int32_t {",
    ]
    for code, name in enumerate(type_names):
        lines.append("    %s = %d," % (identifier(name, "types"), code))
    lines.append("    // Result of a name lookup that is not in the table.")
    lines.append("    ifc_unknown_type = %d," % len(type_names))
    lines.append("};")
    return lines


def enum_header(literals):
    lines = banner("step_enum_literals.txt")
    lines += [
        "// Enumeration literal indexes. Stored in records, entities and the model cache,",
        "// so indexes never change; new ones are appended.",
        "#pragma once",
        "",
        "#include <cstdint>",
        "",
        "constexpr int ifc_enum_count = %d;" % len(literals),
        "",
        "enum IFC_ENUM_type : std::int16_t {",
        "    // No literal: unset, or a literal that is not in the table.",
        "    IFC_NULL = -1,",
    ]
    for index, name in enumerate(literals):
        lines.append("    IFC_%s = %d," % (identifier(name, "enums"), index))
    lines.append("};")
    return lines


def value_header(value_names, kind_names):
    lines = banner("step_value_types.txt and tools/data/step_param_types.txt")
    lines += [
        "// IFC defined-value types (the value-type byte of a typed parameter) and the",
        "// parameter kinds (the tag of a parameter and the kind of a typed value).",
        "#pragma once",
        "",
        "#include <cstdint>",
        "",
        "constexpr int ifc_value_type_count = %d;" % len(value_names),
        "",
        "enum IFC_VALUE_type : std::uint8_t {",
    ]
    for index, name in enumerate(value_names):
        lines.append("    %s = %d," % (identifier(name, "values"), index))
    lines += [
        "};",
        "",
        "// Kinds 0 to %d; some numbers have no name." % (PARAM_KIND_COUNT - 1),
        "constexpr int param_kind_count = %d;" % PARAM_KIND_COUNT,
        "",
        "enum PARAM_type : std::uint8_t {",
    ]
    for kind in sorted(kind_names):
        lines.append("    param_%s = %d," % (kind_names[kind], kind))
    lines.append("};")
    return lines


def table_prologue(source):
    return banner(source) + ['#include "step/generated/step_table_data.h"', "", "namespace detail {", ""]


def entity_tables(type_names, category):
    lines = table_prologue("step_entity_types.txt and tools/data/step_entity_categories.txt")
    lines.append("const std::string_view ifc_type_names[%d] = {" % len(type_names))
    lines += ["    %s," % c_string(n) for n in type_names]
    lines += ["};", ""]
    lines.append("const std::int16_t ifc_category_by_code[%d] = {" % len(category))
    for start in range(0, len(category), 16):
        row = ", ".join(str(c) for c in category[start : start + 16])
        lines.append("    %s, // %d" % (row, start))
    lines += ["};", ""]
    slots, max_length = build_hash([(n, i) for i, n in enumerate(type_names)], fold=True)
    emit_hash(lines, "ifc_type_hash", slots, max_length, fold=True)
    lines.append("} // namespace detail")
    return lines


def enum_tables(literals):
    lines = table_prologue("step_enum_literals.txt")
    lines.append("const std::string_view ifc_enum_names[%d] = {" % len(literals))
    lines += ["    %s," % c_string(n) for n in literals]
    lines += ["};", ""]
    slots, max_length = build_hash([(n, i) for i, n in enumerate(literals)], fold=False)
    emit_hash(lines, "ifc_enum_hash", slots, max_length, fold=False)
    lines.append("} // namespace detail")
    return lines


def value_tables(value_names, param_entries, symbols, kind_by_literal):
    lines = table_prologue(
        "step_value_types.txt, step_param_types.txt, step_unit_symbols.txt and step_unit_kinds.txt"
    )
    lines.append("const std::string_view value_type_names[%d] = {" % len(value_names))
    lines += ["    %s," % c_string(n) for n in value_names]
    lines += ["};", ""]
    slots, max_length = build_hash([(n, i) for i, n in enumerate(value_names)], fold=True)
    emit_hash(lines, "value_type_hash", slots, max_length, fold=True)
    slots, max_length = build_hash([(n, k) for n, k, _ in param_entries], fold=True)
    emit_hash(lines, "param_type_hash", slots, max_length, fold=True)
    lines.append("const std::string_view unit_symbols[%d] = {" % len(symbols))
    lines += ["    %s, // %d" % (c_string(s), k) for k, s in enumerate(symbols)]
    lines += ["};", ""]
    lines.append("const std::uint8_t unit_kind_by_literal[%d] = {" % len(kind_by_literal))
    for start in range(0, len(kind_by_literal), 20):
        row = ", ".join(str(k) for k in kind_by_literal[start : start + 20])
        lines.append("    %s, // %d" % (row, start))
    lines += ["};", "", "} // namespace detail"]
    return lines


def data_header(counts):
    lines = banner("step_*.txt")
    lines += [
        "// The generated vocabulary tables, for the lookups of the step library only.",
        "#pragma once",
        "",
        '#include "step/detail/step_name_hash.h"',
        "",
        "#include <cstdint>",
        "#include <string_view>",
        "",
        "namespace detail {",
        "",
        "extern const std::string_view ifc_type_names[%d];" % counts["types"],
        "extern const std::int16_t ifc_category_by_code[%d];" % counts["types"],
        "extern const Name_Hash ifc_type_hash;",
        "",
        "extern const std::string_view ifc_enum_names[%d];" % counts["enums"],
        "extern const Name_Hash ifc_enum_hash;",
        "",
        "extern const std::string_view value_type_names[%d];" % counts["values"],
        "extern const Name_Hash value_type_hash;",
        "extern const Name_Hash param_type_hash;",
        "extern const std::string_view unit_symbols[%d];" % counts["kinds"],
        "extern const std::uint8_t unit_kind_by_literal[%d];" % counts["enums"],
        "",
        "} // namespace detail",
    ]
    return lines


def write(out_root, name, lines):
    table_tools.write_text(out_root, os.path.join(OUT_DIR, name), "\n".join(lines) + "\n")


def main():
    args = table_tools.out_root_parser(__doc__, "root under which src/step/generated/ is written").parse_args()

    type_names = numbered_list("step_entity_types.txt", ENTITY_TYPE_COUNT)
    check_unique("step_entity_types.txt", type_names, fold=True)
    category = read_categories(type_names)
    literals = numbered_list("step_enum_literals.txt", ENUM_LITERAL_COUNT)
    if literals[:3] != ["F", "T", "U"]:
        fail("the literals must start with F, T, U: boolean reads rely on it")
    value_names = numbered_list("step_value_types.txt", VALUE_TYPE_COUNT)
    check_unique("step_value_types.txt", value_names, fold=True)
    param_entries = read_param_types()
    kind_names = param_kind_names(param_entries, value_names)
    if max(kind_names) >= PARAM_KIND_COUNT:
        fail("a parameter kind lies beyond the unit symbol table")
    symbols = read_unit_symbols()
    kind_by_literal, _ = read_unit_kinds(literals)

    counts = {"types": len(type_names), "enums": len(literals), "values": len(value_names), "kinds": len(symbols)}
    write(args.out_root, "ifc_entity_types.h", entity_header(type_names))
    write(args.out_root, "ifc_enum_literals.h", enum_header(literals))
    write(args.out_root, "ifc_value_types.h", value_header(value_names, kind_names))
    write(args.out_root, "step_table_data.h", data_header(counts))
    write(args.out_root, "ifc_entity_tables.cpp", entity_tables(type_names, category))
    write(args.out_root, "ifc_enum_tables.cpp", enum_tables(literals))
    write(args.out_root, "ifc_value_tables.cpp", value_tables(value_names, param_entries, symbols, kind_by_literal))


if __name__ == "__main__":
    main()
