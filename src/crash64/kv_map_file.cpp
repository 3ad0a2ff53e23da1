/*
 * Turns offsets from the program's first byte into function and unit names by binary search in two
 * sorted tables. A load reads the whole file, inflates it when its first byte marks a zlib stream,
 * parses the text into ordered maps and packs those into the tables; saving writes text that the
 * same parser reads back. The tables are shared by the whole file without a lock, so no lookup may
 * run during a load. A name handed out points into a table's text and is void after the next load.
 */
#include "crash64/kv_map_file.h"

#include "platform/exception.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>
#include <vector>

// Supplied by the linker: only its address has a meaning, the char itself is not read.
extern "C" char __executable_start;

namespace kv_error_context {
namespace {

struct Entry {
    std::uint64_t address;
    // An offset rather than a pointer, because the text moves in memory as it grows during
    // filling.
    std::size_t name; // offset in the table's names
};

// Entries ascend by address without duplicates, which the binary search relies on. Their names lie
// end to end in one string, each closed by a zero byte.
struct Table {
    std::vector<Entry> entries;
    std::string names;

    void clear() {
        entries.clear();
        names.clear();
    }
    // No range check: i must be below entries.size().
    const char* name_at(std::size_t i) const { return names.c_str() + entries[i].name; }
};

Table functions;
Table modules;

// The addresses of a table text are sorted already; a map keeps a careless
// table right, and names of one address stay joined.
void fill(Table& table, const std::map<std::uint64_t, std::string>& read) {
    table.clear();
    table.entries.reserve(read.size());
    for (const auto& [address, name] : read) {
        // The name's offset is the text size before the name is appended: "ab" and then "c" get
        // offsets 0 and 3, as the zero byte counts too.
        table.entries.push_back({address, table.names.size()});
        table.names += name;
        table.names += '\0';
    }
}

// Looks at the first 16 characters only, so whatever follows them is the caller's matter. Sixteen
// digits fill 64 bits exactly and cannot overflow. On false, value may hold a part of the number.
bool hex16(const std::string& line, std::uint64_t& value) {
    if (line.size() < 16) return false;
    value = 0;
    for (int i = 0; i < 16; ++i) {
        const char c = line[static_cast<std::size_t>(i)];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            return false;
        value = value * 16 + static_cast<std::uint64_t>(d);
    }
    return true;
}

// Appends to out piece by piece, so after a false return out can hold the start of the text and
// must not be used.
bool inflate_all(const std::string& compressed, std::string& out) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = static_cast<uInt>(compressed.size());
    char buffer[65536];
    int result = Z_OK;
    // A table larger than this is no table of ours.
    constexpr std::size_t max_text_bytes = 512u << 20;
    while (result == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        result = inflate(&z, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) break;
        out.append(buffer, sizeof buffer - z.avail_out);
        // Checked after the append, so out passes the limit by one buffer at most; the error code
        // ends the loop and makes the result false.
        if (out.size() > max_text_bytes) result = Z_MEM_ERROR;
        // Input used up with room left in the buffer and no end mark means a stream cut short. If
        // the buffer is full, zlib may still hold output, so the loop goes round again.
        if (result == Z_OK && z.avail_in == 0 && z.avail_out != 0) result = Z_DATA_ERROR;
    }
    inflateEnd(&z);
    return result == Z_STREAM_END;
}

std::string program_path() {
    char path[4096];
    // readlink writes no closing zero, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

// Gives the number of entries at or below offset, so the entry before the result is the last one
// not above it. With addresses 10, 20 and 30, offset 25 gives 2, and offset 5 gives 0, meaning
// none.
std::size_t lower_bound_of(const Table& t, std::uint64_t offset) {
    return static_cast<std::size_t>(
        std::upper_bound(t.entries.begin(), t.entries.end(), offset,
                         [](std::uint64_t v, const Entry& e) { return v < e.address; }) -
        t.entries.begin());
}

} // namespace

std::uintptr_t program_base() {
    return reinterpret_cast<std::uintptr_t>(&__executable_start);
}

const char* get_function_name(std::uint64_t offset) {
    const std::size_t i = lower_bound_of(functions, offset);
    // The test for 0 must come first, since i - 1 would wrap round.
    if (i == 0 || functions.entries[i - 1].address != offset) return "";
    return functions.name_at(i - 1);
}

const char* get_module_name(std::uint64_t offset) {
    const std::size_t i = lower_bound_of(modules, offset);
    // Units have no stored end, so an offset beyond the last start still gets the last unit.
    return i == 0 ? "" : modules.name_at(i - 1);
}

std::size_t function_count() {
    return functions.entries.size();
}
std::size_t module_count() {
    return modules.entries.size();
}

void load_map_text(const std::string& text) {
    std::map<std::uint64_t, std::string> read[2];
    // Before the modules heading, in the modules, before the functions heading,
    // in the functions. A section ends at its first line of another form.
    enum { before_modules, in_modules, before_functions, in_functions } state = before_modules;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::uint64_t address = 0;
        if (state == in_modules || state == in_functions) {
            if (hex16(line, address)) {
                const auto blank = line.find(' ');
                // Only the first blank divides the line, so a name may contain blanks itself. A
                // line without one gets an empty name, and a repeated address takes the later
                // name.
                read[state == in_modules ? 0 : 1][address] =
                    blank == std::string::npos ? std::string() : line.substr(blank + 1);
                continue;
            }
            if (state == in_functions) break;
            // No continue here: the line that ends the modules may itself be the functions
            // heading, as in the text save_our_map_file writes, and must reach the tests below.
            state = before_functions;
        }
        if (state == before_modules && line.find("modules") != std::string::npos)
            state = in_modules;
        else if (state == before_functions && line.find("functions") != std::string::npos)
            state = in_functions;
    }
    fill(modules, read[0]);
    fill(functions, read[1]);
}

bool load_our_map_file(const UnicodeString& path) {
    // Cleared before the file is opened, so that each failure below leaves both tables empty.
    functions.clear();
    modules.clear();
    std::ifstream in(path.to_utf8(), std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    const std::string bytes = s.str();
    // A zlib stream starts with 0x78; the plain text with "modules".
    if (!bytes.empty() && static_cast<unsigned char>(bytes[0]) == 0x78) {
        std::string text;
        if (!inflate_all(bytes, text)) return false;
        load_map_text(text);
    } else {
        load_map_text(bytes);
    }
    return true;
}

bool load_our_map_resource() {
    const std::string program = program_path();
    return !program.empty() && load_our_map_file(UnicodeString::from_utf8(program + ".kvmpf"));
}

void save_our_map_file(const UnicodeString& path) {
    std::string text = "modules\r\n";
    char address[24];
    for (const Table* t : {&modules, &functions}) {
        if (t == &functions) text += "functions\r\n";
        for (std::size_t i = 0; i < t->entries.size(); ++i) {
            // Sixteen digits with leading zeros and a blank, the form hex16 and the split at the
            // first blank expect.
            std::snprintf(address, sizeof address, "%016llX ",
                          static_cast<unsigned long long>(t->entries[i].address));
            text += address;
            text += t->name_at(i);
            text += "\r\n";
        }
    }
    // Written beside and renamed over, so a failed write keeps the old table.
    const std::string target = path.to_utf8();
    const std::string temporary = target + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Flushed before the test, as a write error in buffered data would otherwise first show
        // when the stream closes, too late to stop the rename.
        out.flush();
        if (!out) {
            std::remove(temporary.c_str());
            throw Exception(UnicodeString(u"The symbol table cannot be written: ") + path);
        }
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw Exception(UnicodeString(u"The symbol table cannot be written: ") + path);
    }
}

} // namespace kv_error_context
