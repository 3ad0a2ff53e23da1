// The symbol table of the program for its crash reports: the start address and
// name of every function, and the start of every unit's (object file's) code,
// made at build time (tools/make_symbol_table.py) and stored zlib-compressed
// beside the program as "<program>.kvmpf". Addresses count from the program's
// first byte, so the table holds wherever the program is loaded.
//
// The tables are filled once on the main thread before other threads run and are
// only read after that; the lookups take no lock and allocate nothing, so a
// fault handler may call them.
#pragma once

#include "platform/unicode_string.h"

#include <cstdint>
#include <string>

namespace kv_error_context {

// The name of the function starting exactly at offset (from the program's first
// byte); "" when none starts there. The text lives as long as the tables.
const char* get_function_name(std::uint64_t offset);
// The unit holding offset: the greatest unit start not above it; "" below the first.
const char* get_module_name(std::uint64_t offset);
// Offsets of the running program's code, for the two lookups: the address minus
// the program's first byte.
std::uintptr_t program_base();

// Empties both tables and fills them from the compressed table beside the running
// program. False (tables empty) when it is missing or damaged.
bool load_our_map_resource();
// Empties both tables and fills them from a table file: compressed (zlib) or the
// plain text. False when the file cannot be read or is damaged.
bool load_our_map_file(const UnicodeString& path);
// Reads the plain text of a table (the part after decompression).
void load_map_text(const std::string& text);
// Writes the current tables as the plain text, replacing the file. Throws
// Exception when it cannot be written.
void save_our_map_file(const UnicodeString& path);

std::size_t function_count();
std::size_t module_count();

} // namespace kv_error_context
