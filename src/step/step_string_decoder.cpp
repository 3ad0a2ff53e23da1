// Decoding of quoted STEP strings: every escape of ISO 10303-21 (\S\, \P?\, \X\,
// \X2\, \X4\, doubled quotes) and, for writers that ignore the standard, raw
// UTF-8 sequences and Latin-1 bytes.
//
// One decoder serves two callers. The reading thread runs it without output, only to
// find where a string ends (a ";" or a quote inside an escape does not end it), and
// keeps the string's raw bytes in the record; a parsing thread later runs the same
// decoder over those bytes with output. Running the one state machine both times is
// what guarantees that both agree on every byte. (A string without a backslash, which
// ends at its first quote that is not doubled, the reading thread finds by itself.)
#include "core/strings_pool.h"
#include "step/detail/code_page_tables.h"
#include "step/detail/string_plain_chars.h"
#include "step/ifc_buffered_file.h"
#include "step/step_reader_state.h"
#include "step/step_record_text.h"
#include "step/step_records.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

#include <emmintrin.h>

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

// The bytes of a string still in the input; every byte consumed is appended to raw
// (the record text on the reading thread). Bytes beyond limit are not taken: the
// string then counts as ended, and too_long says why.
class File_Source {
public:
    File_Source(Ifc_Buffered_File& file, std::string& raw, std::size_t limit)
        : file_(file), raw_(raw), start_(raw.size()), limit_(limit) {}

    int next() {
        if (raw_.size() - start_ >= limit_) {
            too_long = true;
            return -1;
        }
        uint8_t c = file_.get_char();
        if (c == 0 && file_.at_end()) {
            at_end = true;
            return -1;
        }
        raw_ += static_cast<char>(c);
        return c;
    }
    void give_back(int c) {
        raw_.pop_back();
        file_.push_back(static_cast<uint8_t>(c));
    }
    std::string_view take_run() {
        std::string_view run = file_.take_string_run();
        if (run.size() > limit_ - std::min(limit_, raw_.size() - start_)) {
            // Too long for one string: keep what fits, the next call reports it.
            std::size_t keep = limit_ - (raw_.size() - start_);
            raw_.append(run.data(), keep);
            too_long = true;
            return run.substr(0, keep);
        }
        raw_ += run;
        return run;
    }

    bool too_long = false;
    bool at_end = false;

private:
    Ifc_Buffered_File& file_;
    std::string& raw_;
    std::size_t start_;
    std::size_t limit_;
};

// The raw bytes of a string kept in a record.
class Span_Source {
public:
    explicit Span_Source(std::string_view bytes) : bytes_(bytes) {}
    int next() { return pos_ < bytes_.size() ? static_cast<uint8_t>(bytes_[pos_++]) : -1; }
    void give_back(int) { --pos_; }
    std::string_view take_run() {
        std::size_t start = pos_;
        while (pos_ < bytes_.size() && detail::string_plain_chars.plain[static_cast<uint8_t>(bytes_[pos_])])
            ++pos_;
        return bytes_.substr(start, pos_ - start);
    }
    // take_run with the run's bytes widened onto out, sixteen at a time while all sixteen are plain
    // (string_plain_chars: from " " to "~" but the quote and the backslash). The run's end is found
    // before out grows by the run: grown by all the bytes left and cut back after each run, out was
    // filled with zeros to the string's end once for every escape, and a string of a million
    // escapes took the square of its length.
    void take_run_into(std::u16string& out) {
        const std::size_t start = pos_;
        const char* bytes = bytes_.data();
        const __m128i below = _mm_set1_epi8(' ' - 1), above = _mm_set1_epi8(0x7F);
        const __m128i quote = _mm_set1_epi8('\''), backslash = _mm_set1_epi8('\\'),
                      zero = _mm_setzero_si128();
        while (pos_ + 16 <= bytes_.size()) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + pos_));
            // Signed compares: bytes from 0x80 on are below " " too.
            const __m128i plain =
                _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                 _mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmplt_epi8(v, above)));
            const auto mask = static_cast<unsigned>(_mm_movemask_epi8(plain));
            if (mask != 0xFFFF) {
                pos_ += static_cast<std::size_t>(__builtin_ctz(~mask));
                break;
            }
            pos_ += 16;
        }
        // The last bytes one at a time (after a block that was not all plain this stops at once).
        while (pos_ < bytes_.size() && detail::string_plain_chars.plain[static_cast<uint8_t>(bytes_[pos_])])
            ++pos_;
        if (pos_ == start) return;
        const std::size_t at = out.size();
        out.resize(at + (pos_ - start));
        char16_t* to = out.data() + at;
        std::size_t wide = start;
        for (; wide + 16 <= pos_; wide += 16, to += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + wide));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), _mm_unpackhi_epi8(v, zero));
        }
        for (; wide < pos_; ++wide)
            *to++ = static_cast<unsigned char>(bytes[wide]);
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// out null: the string is only consumed.
template <class Source> class String_Decoder {
public:
    String_Decoder(Source& source, std::u16string* out, int code_page)
        : source_(source), out_(out), code_page_(code_page) {
        if (out_) out_->clear();
    }

    // False when an \X2\ or \X4\ sequence is broken.
    bool decode();
    // Whether the string ended at its closing quote (and not at the end of the input).
    bool closed() const { return closed_; }
    // Whether an escape stood for no character (a surrogate not in a pair, a code point past
    // U+10FFFF): U+FFFD took its place.
    bool replaced() const { return replaced_; }

private:
    int next() { return source_.next(); }
    void give_back(int c) {
        if (c >= 0) source_.give_back(c);
    }
    void put(char16_t c) {
        if (out_) *out_ += c;
    }
    void put(const char16_t* text) {
        if (out_) *out_ += text;
    }
    void put_replacement() {
        replaced_ = true;
        put(u'\uFFFD');
    }
    void put_unit(char16_t unit, char16_t& high);
    void escape();
    void escape_x();
    void put_escaped_byte(uint8_t byte);
    char16_t trail_escape(const detail::Double_Byte_Table& table, uint8_t lead);
    bool hex_groups(int digits);
    void utf8_lead(uint8_t c);

    Source& source_;
    std::u16string* out_;
    int code_page_;
    bool broken_ = false;
    bool closed_ = false;
    bool replaced_ = false;
};

template <class Source> bool String_Decoder<Source>::decode() {
    for (;;) {
        if constexpr (std::is_same_v<Source, Span_Source>) {
            if (out_) {
                source_.take_run_into(*out_);
            } else {
                source_.take_run();
            }
        } else {
            std::string_view run = source_.take_run();
            if (out_ && !run.empty()) {
                // Widened in place: appending the bytes as a range made a temporary text of each run.
                const std::size_t at = out_->size();
                out_->resize(at + run.size());
                char16_t* to = out_->data() + at;
                for (const char c : run)
                    *to++ = static_cast<unsigned char>(c);
            }
        }
        int c = next();
        if (c < 0) return true; // the end of input ends the string too
        if (c == '\'') {
            int n = next();
            if (n == '\'') {
                put(u'\'');
                continue;
            }
            give_back(n);
            closed_ = true;
            return true;
        }
        if (c == '\\') {
            escape();
            if (broken_) return false;
        } else if (c >= 0xC2 && c <= 0xEF) {
            utf8_lead(static_cast<uint8_t>(c));
        } else {
            put(static_cast<char16_t>(c));
        }
    }
}

// Two- and three-byte UTF-8 characters; a lead byte whose followers do not fit
// is taken as Latin-1 and the followers are read again.
template <class Source> void String_Decoder<Source>::utf8_lead(uint8_t c) {
    int n1 = next();
    if (n1 < 0 || !is_continuation(static_cast<uint8_t>(n1))) {
        give_back(n1);
        put(static_cast<char16_t>(c));
        return;
    }
    if (c <= 0xDF) {
        put(static_cast<char16_t>((c & 0x1F) << 6 | (n1 & 0x3F)));
        return;
    }
    int n2 = next();
    if (n2 < 0 || !is_continuation(static_cast<uint8_t>(n2))) {
        give_back(n2);
        give_back(n1);
        put(static_cast<char16_t>(c));
        return;
    }
    const auto unit = static_cast<char16_t>((c & 0x0F) << 12 | (n1 & 0x3F) << 6 | (n2 & 0x3F));
    if (unit < 0xD800 || unit > 0xDFFF) {
        put(unit);
        return;
    }
    // The three bytes of a surrogate are no UTF-8 character. Writers that encode each half of a pair
    // on its own (CESU-8) put the low half right after the high one: such a pair is its character.
    if (unit <= 0xDBFF) {
        const int b0 = next();
        const int b1 = b0 == 0xED ? next() : -1;
        const int b2 = b1 >= 0xB0 && b1 <= 0xBF ? next() : -1;
        if (b2 >= 0 && is_continuation(static_cast<uint8_t>(b2))) {
            put(unit);
            put(static_cast<char16_t>(0xD000 | (b1 & 0x3F) << 6 | (b2 & 0x3F)));
            return;
        }
        give_back(b2);
        give_back(b1);
        give_back(b0);
    }
    // Else, as any lead byte whose followers do not make a character: the lead by its value, the
    // followers read again.
    give_back(n2);
    give_back(n1);
    put(static_cast<char16_t>(c));
}

// After a backslash.
template <class Source> void String_Decoder<Source>::escape() {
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
            if (c >= 0 && out_) put(detail::code_page_char(code_page_, static_cast<uint8_t>(c + 128)));
            return;
        }
        give_back(slash);
        give_back(n);
        put(u'\\');
        return;
    }
    case 'X':
        escape_x();
        return;
    case '\\':
        put(u'\\');
        return;
    default:
        give_back(n);
        put(u'\\');
        return;
    }
}

// After "\X".
template <class Source> void String_Decoder<Source>::escape_x() {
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
            put(u"\\X\\");
            return;
        }
        if (out_) put_escaped_byte(static_cast<uint8_t>(v1 << 4 | v2));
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
    if (n >= 0) put(static_cast<char16_t>(n));
}

// One byte of an "\X\hh" escape. In a code page of two-byte characters a lead byte takes the
// byte of the escape right after it as its trail: such files write each byte of a character as
// an escape of its own.
template <class Source> void String_Decoder<Source>::put_escaped_byte(uint8_t byte) {
    const detail::Double_Byte_Table* table = detail::double_byte_table(code_page_);
    if (table == nullptr || !table->is_lead(byte)) {
        put(detail::code_page_char(code_page_, byte));
        return;
    }
    put(trail_escape(*table, byte));
}

// The character of a lead byte and the "\X\hh" escape that follows it. When no such escape
// follows, or the pair is no character, what was read is given back (to be read on its own)
// and the lead byte stands for U+FFFD.
template <class Source>
char16_t String_Decoder<Source>::trail_escape(const detail::Double_Byte_Table& table, uint8_t lead) {
    int read[5];
    int count = 0;
    auto fail = [&] {
        while (count > 0)
            give_back(read[--count]);
        return u'\uFFFD';
    };
    for (const int expected : {'\\', 'X', '\\'}) {
        read[count] = next();
        if (read[count++] != expected) return fail();
    }
    int value = 0;
    for (int k = 0; k < 2; ++k) {
        read[count] = next();
        const int v = read[count] < 0 ? -1 : hex_value(static_cast<uint8_t>(read[count]));
        ++count;
        if (v < 0) return fail();
        value = value << 4 | v;
    }
    const char16_t c = table.pair(lead, static_cast<uint8_t>(value));
    return c == u'\uFFFD' ? fail() : c;
}

// One UTF-16 unit of an escape. A high surrogate waits in high for the low one after it; a
// surrogate without its other half is no character, and U+FFFD stands for it.
template <class Source> void String_Decoder<Source>::put_unit(char16_t unit, char16_t& high) {
    const bool is_high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool is_low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (high != 0) {
        if (is_low) {
            put(high);
            put(unit);
            high = 0;
            return;
        }
        put_replacement();
        high = 0;
    }
    if (is_high) {
        high = unit;
    } else if (is_low) {
        put_replacement();
    } else {
        put(unit);
    }
}

// Groups of 4 (UTF-16 units) or 8 (code points) hexadecimal digits up to "\X0\". A pair of
// surrogates is read as its character in either kind of escape (within one escape); one alone, and
// a code point past U+10FFFF, as U+FFFD.
template <class Source> bool String_Decoder<Source>::hex_groups(int digits) {
    char16_t high = 0;
    const auto end_groups = [&](bool good) {
        if (high != 0) put_replacement();
        return good;
    };
    for (;;) {
        int c = next();
        if (c == '\\') {
            return end_groups(next() == 'X' && next() == '0' && next() == '\\');
        }
        uint32_t value = 0;
        for (int k = 0; k < digits; ++k, c = k < digits ? next() : c) {
            int v = c < 0 ? -1 : hex_value(static_cast<uint8_t>(c));
            if (v < 0) return end_groups(false);
            value = value << 4 | static_cast<uint32_t>(v);
        }
        if (value <= 0xFFFF) {
            put_unit(static_cast<char16_t>(value), high);
        } else {
            if (high != 0) put_replacement();
            high = 0;
            if (value <= 0x10FFFF) {
                value -= 0x10000;
                put(static_cast<char16_t>(0xD800 + (value >> 10)));
                put(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
            } else {
                put_replacement();
            }
        }
        int after = next();
        give_back(after);
        if (after < 0 || (after != '\\' && hex_value(static_cast<uint8_t>(after)) < 0)) return end_groups(false);
    }
}

} // namespace

namespace detail {

const Double_Byte_Table* double_byte_table(int code_page) {
    for (int i = 0; i < double_byte_table_count; ++i)
        if (double_byte_tables[i].number == code_page) return &double_byte_tables[i];
    return nullptr;
}

char16_t code_page_char(int code_page, uint8_t byte) {
    if (byte < 0x80) return byte;
    for (int i = 0; i < code_page_table_count; ++i)
        if (code_page_tables[i].number == code_page) return code_page_tables[i].upper[byte - 0x80];
    return byte;
}

} // namespace detail

Step_String_Scan scan_step_string(Ifc_Buffered_File& file, std::string& raw, std::size_t limit) {
    const std::size_t start = raw.size();
    // Room for the closing quote and the byte looked at after it.
    File_Source source(file, raw, limit + 2);
    String_Decoder<File_Source> decoder(source, nullptr, step_code_page);
    if (!decoder.decode()) {
        // The bytes up to the next quote are the whole string; what follows it is read again.
        std::size_t quote = raw.find('\'', start);
        if (quote != std::string::npos) {
            for (std::size_t k = raw.size(); k > quote + 1; --k)
                file.push_back(static_cast<uint8_t>(raw[k - 1]));
            raw.resize(quote);
        } else {
            for (uint8_t c = file.get_char(); !file.at_end() && c != '\''; c = file.get_char()) {
                if (raw.size() - start >= limit) return Step_String_Scan::too_long;
                raw += static_cast<char>(c);
            }
        }
        return Step_String_Scan::broken;
    }
    if (source.too_long) return Step_String_Scan::too_long;
    if (decoder.closed()) raw.pop_back(); // the closing quote
    return raw.size() - start > limit ? Step_String_Scan::too_long : Step_String_Scan::ok;
}

bool decode_step_string_body(std::string_view body, int code_page, std::u16string& out, bool* replaced) {
    Span_Source source(body);
    String_Decoder<Span_Source> decoder(source, &out, code_page);
    const bool good = decoder.decode();
    if (replaced != nullptr) *replaced = decoder.replaced();
    return good;
}

const char16_t* decode_step_string(Ifc_Buffered_File& file, std::string& raw) {
    // The decoding buffer keeps its capacity from string to string.
    thread_local std::u16string buffer;
    raw.clear();
    if (scan_step_string(file, raw, step_string_max_bytes) != Step_String_Scan::ok) return nullptr;
    if (!decode_step_string_body(raw, step_code_page, buffer)) return nullptr;
    return intern_reader_string(buffer.data(), buffer.size());
}
