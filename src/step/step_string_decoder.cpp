// Decoding of quoted STEP strings: every escape of ISO 10303-21 (\S\, \P?\, \X\,
// \X2\, \X4\, doubled quotes) and, for writers that ignore the standard, raw
// UTF-8 sequences and Latin-1 bytes.
#include "core/strings_pool.h"
#include "step/detail/code_page_tables.h"
#include "step/ifc_buffered_file.h"
#include "step/step_reader_state.h"
#include "step/step_records.h"

#include <string>

namespace {

int hex_value(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool is_continuation(uint8_t c) {
    return c >= 0x80 && c <= 0xBF;
}

class String_Decoder {
public:
    String_Decoder(Ifc_Buffered_File& file, std::string& raw, std::u16string& out)
        : file_(file), raw_(raw), out_(out), code_page_(step_code_page) {
        out_.clear();
    }

    // False when an \X2\ or \X4\ sequence is broken.
    bool decode();
    const std::u16string& text() const { return out_; }

private:
    // The next byte, or -1 at the end of input.
    int next() {
        uint8_t c = file_.get_char();
        if (c == 0 && file_.at_end()) return -1;
        raw_ += static_cast<char>(c);
        return c;
    }
    void give_back(int c) {
        if (c < 0) return;
        raw_.pop_back();
        file_.push_back(static_cast<uint8_t>(c));
    }
    void escape();
    void escape_x();
    bool hex_groups(int digits);
    void utf8_lead(uint8_t c);

    Ifc_Buffered_File& file_;
    std::string& raw_;
    std::u16string& out_;
    int code_page_;
    bool broken_ = false;
};

bool String_Decoder::decode() {
    for (;;) {
        std::string_view run = file_.take_string_run();
        raw_ += run;
        out_.append(run.begin(), run.end());
        int c = next();
        if (c < 0) return true; // the end of input ends the string too
        if (c == '\'') {
            int n = next();
            if (n == '\'') {
                out_ += u'\'';
                continue;
            }
            give_back(n);
            return true;
        }
        if (c == '\\') {
            escape();
            if (broken_) return false;
        } else if (c >= 0xC2 && c <= 0xEF) {
            utf8_lead(static_cast<uint8_t>(c));
        } else {
            out_ += static_cast<char16_t>(c);
        }
    }
}

// Two- and three-byte UTF-8 characters; a lead byte whose followers do not fit
// is taken as Latin-1 and the followers are read again.
void String_Decoder::utf8_lead(uint8_t c) {
    int n1 = next();
    if (n1 < 0 || !is_continuation(static_cast<uint8_t>(n1))) {
        give_back(n1);
        out_ += static_cast<char16_t>(c);
        return;
    }
    if (c <= 0xDF) {
        out_ += static_cast<char16_t>((c & 0x1F) << 6 | (n1 & 0x3F));
        return;
    }
    int n2 = next();
    if (n2 < 0 || !is_continuation(static_cast<uint8_t>(n2))) {
        give_back(n2);
        give_back(n1);
        out_ += static_cast<char16_t>(c);
        return;
    }
    out_ += static_cast<char16_t>((c & 0x0F) << 12 | (n1 & 0x3F) << 6 | (n2 & 0x3F));
}

// After a backslash.
void String_Decoder::escape() {
    int n = next();
    switch (n) {
    case 'P': {
        int letter = next();
        int closing = next();
        if (letter < 0 || closing < 0) return;
        code_page_ = 28526 + letter; // \PA\ is ISO 8859-1 (28591), \PB\ 8859-2 ...
        return;
    }
    case 'S': {
        int slash = next();
        if (slash == '\\') {
            int c = next();
            if (c >= 0) out_ += detail::code_page_char(code_page_, static_cast<uint8_t>(c + 128));
            return;
        }
        give_back(slash);
        give_back(n);
        out_ += u'\\';
        return;
    }
    case 'X':
        escape_x();
        return;
    case '\\':
        out_ += u'\\';
        return;
    default:
        give_back(n);
        out_ += u'\\';
        return;
    }
}

// After "\X".
void String_Decoder::escape_x() {
    int n = next();
    if (n == '\\') {
        int h1 = next();
        int h2 = next();
        int v1 = h1 < 0 ? -1 : hex_value(static_cast<uint8_t>(h1));
        int v2 = h2 < 0 ? -1 : hex_value(static_cast<uint8_t>(h2));
        if (v1 < 0 || v2 < 0) {
            // Not an escape after all: keep "\X\" and read the rest again.
            give_back(h2);
            give_back(h1);
            out_ += u"\\X\\";
            return;
        }
        out_ += detail::code_page_char(code_page_, static_cast<uint8_t>(v1 << 4 | v2));
        return;
    }
    if (n == '2' || n == '4') {
        int slash = next();
        if (slash == '\\') {
            broken_ = !hex_groups(n == '2' ? 4 : 8);
            return;
        }
        give_back(slash);
    }
    if (n >= 0) out_ += static_cast<char16_t>(n);
}

// Groups of 4 (UTF-16 units) or 8 (code points) hexadecimal digits up to "\X0\".
bool String_Decoder::hex_groups(int digits) {
    for (;;) {
        int c = next();
        if (c == '\\') {
            return next() == 'X' && next() == '0' && next() == '\\';
        }
        uint32_t value = 0;
        for (int k = 0; k < digits; ++k, c = k < digits ? next() : c) {
            int v = c < 0 ? -1 : hex_value(static_cast<uint8_t>(c));
            if (v < 0) return false;
            value = value << 4 | static_cast<uint32_t>(v);
        }
        if (digits == 4) {
            out_ += static_cast<char16_t>(value);
        } else if (value <= 0xFFFF) {
            out_ += static_cast<char16_t>(value);
        } else if (value <= 0x10FFFF) {
            value -= 0x10000;
            out_ += static_cast<char16_t>(0xD800 + (value >> 10));
            out_ += static_cast<char16_t>(0xDC00 + (value & 0x3FF));
        } else {
            out_ += u'\uFFFD';
        }
        int after = next();
        give_back(after);
        if (after < 0 || (after != '\\' && hex_value(static_cast<uint8_t>(after)) < 0)) return false;
    }
}

} // namespace

namespace detail {

char16_t code_page_char(int code_page, uint8_t byte) {
    if (byte < 0x80) return byte;
    for (int i = 0; i < code_page_table_count; ++i)
        if (code_page_tables[i].number == code_page) return code_page_tables[i].upper[byte - 0x80];
    return byte;
}

} // namespace detail

const char16_t* decode_step_string(Ifc_Buffered_File& file, std::string& raw) {
    // The decoding buffer keeps its capacity from string to string.
    thread_local std::u16string buffer;
    raw.clear();
    String_Decoder decoder(file, raw, buffer);
    if (!decoder.decode()) return nullptr;
    const std::u16string& text = decoder.text();
    return intern_reader_string(text.data(), text.size());
}
