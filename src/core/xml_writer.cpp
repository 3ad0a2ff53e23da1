/*
 * Sends XML text to whichever of two file-wide pointers is set, a string or a KvBuff. Starting an
 * output sets one pointer, clears the other and writes the declaration. Later writes all end in
 * put, which drops the bytes while both pointers are null.
 */
#include "core/xml_writer.h"

#include "core/kv_buff.h"
#include "core/polish_code_pages.h"
#include "core/xml_tree.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

std::string* g_string_out = nullptr;
KvBuff* g_buffer_out = nullptr;

void put(std::string_view bytes) {
    if (g_string_out != nullptr) g_string_out->append(bytes);
    if (g_buffer_out != nullptr) g_buffer_out->write_bytes(bytes.data(), static_cast<int>(bytes.size()));
}

} // namespace

void xml_write_to_buffer(KvBuff& buffer) {
    // put writes to both targets when both are set, so a pointer left from an earlier string would
    // receive this output too.
    g_string_out = nullptr;
    g_buffer_out = &buffer;
    xml_write_begin();
}

void xml_write_to_string(std::string& out) {
    g_buffer_out = nullptr;
    g_string_out = &out;
    out.clear();
    xml_write_begin();
}

void xml_write_begin() {
    put("<?xml version=\"1.0\"  encoding=\"");
    put(xml_encoding_name(xml_encoding()));
    put("\"?>\n");
}

void xml_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // Measuring uses up the copy and leaves args for the real pass. A result of 5 needs 6 bytes
    // for the terminator, and 5 are written.
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n > 0) {
        std::vector<char> text(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        put(std::string_view(text.data(), static_cast<std::size_t>(n)));
    }
    va_end(args);
}

void xml_write_escaped(const char* text) {
    if (text != nullptr) xml_write_escaped(std::string_view(text));
}

void xml_write_escaped(std::string_view text) {
    const bool plain = xml_encoding() == xml_encoding_none;
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '"':
            out += "&quot;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\r':
            break;
        default:
            // The unsigned cast keeps the index in 0 to 255: as a signed char, byte 0xB9 would
            // index at -71.
            out += plain ? c : static_cast<char>(w1250_to_iso2_table[static_cast<unsigned char>(c)]);
        }
    }
    put(out);
}

void xml_put_char(char c) {
    put(std::string_view(&c, 1));
}

// Neither escapes nor converts, so markup characters reach the output as they are.
void xml_put_text(std::string_view text) {
    put(text);
}

void xml_write_end() {
    g_string_out = nullptr;
    g_buffer_out = nullptr;
}
