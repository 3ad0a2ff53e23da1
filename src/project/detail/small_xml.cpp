#include "project/detail/small_xml.h"

#include "core/message_format.h"
#include "platform/files.h"
#include "platform/unicode_string.h"
#include "project/detail/texts.h"
#include "step/code_page_text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <string>

namespace detail {

namespace {

// The encoding named by the declaration at the start of 8-bit input ("<?xml ... encoding='x'?>"),
// or empty.
std::string declared_encoding(std::string_view bytes) {
    if (bytes.substr(0, 5) != "<?xml") return {};
    const std::size_t end = bytes.find("?>");
    if (end == std::string_view::npos || end > 1024) return {};
    const std::string_view declaration = bytes.substr(0, end);
    std::size_t at = declaration.find("encoding");
    if (at == std::string_view::npos) return {};
    at = declaration.find_first_of("\"'", at);
    if (at == std::string_view::npos) return {};
    const std::size_t close = declaration.find(declaration[at], at + 1);
    if (close == std::string_view::npos) return {};
    return std::string(declaration.substr(at + 1, close - at - 1));
}

enum class Encoding_Kind { utf16_le, utf16_be, utf8, code_page };

struct Encoding {
    Encoding_Kind kind = Encoding_Kind::utf8;
    std::size_t first = 0; // the bytes of a byte-order mark before the text
    int code_page = 0;
    std::string name;
};

Encoding unit_encoding(Encoding_Kind kind, std::size_t first) {
    Encoding encoding;
    encoding.kind = kind;
    encoding.first = first;
    return encoding;
}

// A byte-order mark picks UTF-16 and its order (or UTF-8), so does a first "<" of two bytes; else
// the declaration's encoding, UTF-8 without one.
Encoding input_encoding(std::string_view bytes) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF)))
        return unit_encoding(byte(0) == 0xFF ? Encoding_Kind::utf16_le : Encoding_Kind::utf16_be, 2);
    if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF)
        return unit_encoding(Encoding_Kind::utf8, 3);
    if (bytes.size() >= 2 && byte(0) == '<' && byte(1) == 0) return unit_encoding(Encoding_Kind::utf16_le, 0);
    if (bytes.size() >= 2 && byte(0) == 0 && byte(1) == '<') return unit_encoding(Encoding_Kind::utf16_be, 0);
    const std::string name = declared_encoding(bytes);
    if (name.empty()) return {};
    const int code_page = xml_encoding_code_page(name);
    if (code_page == 65001) return {};
    // The reason is shown to the user, in the user's language.
    const UnicodeString shown_name = UnicodeString::from_utf8(name);
    if (code_page == 1200 || code_page == 1201)
        throw Xml_Encoding_Error(
            format_message(text_or("txt_classif_declares_16_bit",
                                   u"the file declares %s but is written in 8-bit characters"),
                           {shown_name})
                .to_utf8(),
            name);
    if (code_page == 0)
        throw Xml_Encoding_Error(
            format_message(
                text_or("txt_classif_encoding_unknown",
                        u"the encoding %s cannot be read (UTF-8, UTF-16, ISO-8859 and Windows-125x can)"),
                {shown_name})
                .to_utf8(),
            name);
    Encoding encoding = unit_encoding(Encoding_Kind::code_page, 0);
    encoding.code_page = code_page;
    encoding.name = name;
    return encoding;
}

bool utf8_continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The input's UTF-16 units, decoded a piece of bytes at a time as the reader reaches them: beside
// the bytes only that piece is held, where a whole copy in UTF-16 took twice the bytes of an 8-bit
// file (128 MB more for a file at the 64 MiB bound). Each piece ends where decoding the whole
// input at once would start a character, so the units are the same.
class Units {
public:
    Units(std::string_view bytes, const Encoding& encoding, std::size_t piece_bytes, Xml_Parse_Counts* counts)
        : bytes_(bytes), encoding_(encoding),
          piece_bytes_(std::max<std::size_t>(piece_bytes, 8) & ~std::size_t{1}), next_(encoding.first),
          counts_(counts) {}
    Units(const Units&) = delete;
    Units& operator=(const Units&) = delete;

    // The unit k places past the current one; -1 past the end.
    int ahead(std::size_t k) {
        while (at_ + k >= held_.size())
            if (!decode_more()) return -1;
        return held_[at_ + k];
    }
    bool more() { return ahead(0) >= 0; }
    bool starts(std::u16string_view text) {
        for (std::size_t k = 0; k < text.size(); ++k)
            if (ahead(k) != text[k]) return false;
        return true;
    }
    // The units decoded from the current one on: empty only at the end.
    std::u16string_view held() {
        if (ahead(0) < 0) return {};
        return std::u16string_view(held_).substr(at_);
    }
    // Past the units before the first of stops among those held (all of them when there is none),
    // added to kept when given.
    void pass_to(std::u16string_view stops, std::u16string* kept = nullptr) {
        const std::u16string_view units = held();
        const std::size_t n = std::min(units.find_first_of(stops), units.size());
        if (kept != nullptr) kept->append(units.substr(0, n));
        advance(n);
    }
    // Only over units ahead() has given.
    void advance(std::size_t n) {
        at_ += n;
        index_ += n;
    }
    std::size_t index() const { return index_; }

private:
    unsigned char byte(std::size_t i) const { return static_cast<unsigned char>(bytes_[i]); }

    bool decode_more() {
        if (next_ >= bytes_.size()) return false;
        held_.erase(0, at_);
        at_ = 0;
        switch (encoding_.kind) {
        case Encoding_Kind::utf16_le:
        case Encoding_Kind::utf16_be:
            decode_utf16();
            break;
        case Encoding_Kind::utf8:
            decode_utf8();
            break;
        case Encoding_Kind::code_page:
            decode_code_page();
            break;
        }
        if (counts_ != nullptr) counts_->units_held_most = std::max(counts_->units_held_most, held_.size());
        return true;
    }
    void decode_utf16() {
        // A last odd byte is no unit.
        const std::size_t end = std::min(bytes_.size(), next_ + piece_bytes_);
        const bool little = encoding_.kind == Encoding_Kind::utf16_le;
        for (std::size_t i = next_; i + 1 < end; i += 2)
            held_.push_back(
                static_cast<char16_t>(little ? byte(i) | (byte(i + 1) << 8) : (byte(i) << 8) | byte(i + 1)));
        next_ = end;
    }
    void decode_utf8() {
        // Whole-input decoding reaches every byte that is no continuation byte (it takes only
        // those as the tail of a character), and a byte with no such byte in the three before it
        // (no character's tail reaches it): the piece ends at one of them.
        std::size_t end = std::min(bytes_.size(), next_ + piece_bytes_);
        if (end < bytes_.size() && utf8_continuation(byte(end)))
            for (std::size_t p = end - 1; p > next_ && p + 3 >= end; --p)
                if (!utf8_continuation(byte(p))) {
                    end = p;
                    break;
                }
        held_ += UnicodeString::from_utf8(bytes_.substr(next_, end - next_)).str();
        next_ = end;
    }
    void decode_code_page() {
        // A piece whose last byte fails may have cut a two-byte character (code page 932): the
        // piece then takes the next byte too.
        std::size_t end = std::min(bytes_.size(), next_ + piece_bytes_);
        std::size_t bad = 0;
        bool ok = code_page_to_utf16(bytes_.substr(next_, end - next_), encoding_.code_page, piece_, bad);
        if (!ok && next_ + bad + 1 == end && end < bytes_.size()) {
            ++end;
            ok = code_page_to_utf16(bytes_.substr(next_, end - next_), encoding_.code_page, piece_, bad);
        }
        if (!ok) {
            const std::size_t at = next_ + bad;
            throw Xml_Encoding_Error(
                format_message(
                    text_or("txt_classif_byte_without_character", u"byte %d at %d has no character in %s"),
                    {static_cast<unsigned>(byte(at)), at, UnicodeString::from_utf8(encoding_.name)})
                    .to_utf8(),
                encoding_.name);
        }
        held_ += piece_;
        next_ = end;
    }

    const std::string_view bytes_;
    const Encoding& encoding_;
    const std::size_t piece_bytes_;
    std::size_t next_;      // the first byte not decoded
    std::u16string held_;   // units decoded, from the current one's piece on
    std::size_t at_ = 0;    // the current unit in held_
    std::size_t index_ = 0; // the current unit in the whole input
    std::u16string piece_;
    Xml_Parse_Counts* counts_;
};

bool is_space(int c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool is_name_char(int c) {
    return c >= 0 && !is_space(c) && c != u'<' && c != u'>' && c != u'/' && c != u'=' && c != u'"' &&
           c != u'\'' && c != u'&' && c != u'?' && c != u'!';
}

void append_code_point(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

// What is wrong in a malformed document; the reason says where too.
constexpr Reason_Text xml_fault_at{"txt_xml_fault_at", u"%s at character %d"};
constexpr Reason_Text fault_too_many_elements{"txt_xml_fault_too_many_elements",
                                              u"more elements than a classification holds"};
constexpr Reason_Text fault_no_root{"txt_xml_fault_no_root", u"no root element"};
constexpr Reason_Text fault_content_after_root{"txt_xml_fault_content_after_root",
                                               u"content after the root element"};
constexpr Reason_Text fault_name_expected{"txt_xml_fault_name_expected", u"name expected"};
constexpr Reason_Text fault_unterminated_entity{"txt_xml_fault_unterminated_entity", u"unterminated entity"};
constexpr Reason_Text fault_unknown_entity{"txt_xml_fault_unknown_entity", u"unknown entity"};
constexpr Reason_Text fault_bad_character_reference{"txt_xml_fault_bad_character_reference",
                                                    u"bad character reference"};
constexpr Reason_Text fault_quoted_value_expected{"txt_xml_fault_quoted_value_expected",
                                                  u"quoted value expected"};
constexpr Reason_Text fault_unterminated_value{"txt_xml_fault_unterminated_value", u"unterminated value"};
constexpr Reason_Text fault_less_than_in_value{"txt_xml_fault_less_than_in_value", u"'<' in a value"};
constexpr Reason_Text fault_nested_too_deep{"txt_xml_fault_nested_too_deep", u"elements nested too deep"};
constexpr Reason_Text fault_less_than_expected{"txt_xml_fault_less_than_expected", u"'<' expected"};
constexpr Reason_Text fault_equals_expected{"txt_xml_fault_equals_expected", u"'=' expected"};
constexpr Reason_Text fault_missing_end_tag{"txt_xml_fault_missing_end_tag", u"missing end tag"};
constexpr Reason_Text fault_mismatched_end_tag{"txt_xml_fault_mismatched_end_tag", u"mismatched end tag"};
constexpr Reason_Text fault_greater_than_expected{"txt_xml_fault_greater_than_expected", u"'>' expected"};
constexpr Reason_Text fault_unterminated_instruction{"txt_xml_fault_unterminated_instruction",
                                                     u"unterminated processing instruction"};
constexpr Reason_Text fault_unterminated_comment{"txt_xml_fault_unterminated_comment",
                                                 u"unterminated comment"};
constexpr Reason_Text fault_unterminated_doctype{"txt_xml_fault_unterminated_doctype",
                                                 u"unterminated document type"};
constexpr Reason_Text fault_unterminated_cdata{"txt_xml_fault_unterminated_cdata",
                                               u"unterminated CDATA section"};

// Why a file is not read at all; the path follows.
constexpr Reason_Text file_not_regular{"txt_xml_file_not_regular", u"not a regular file: %s"};
constexpr Reason_Text file_too_long{"txt_xml_file_too_long", u"longer than %d bytes: %s"};
constexpr Reason_Text file_unreadable{"txt_xml_file_unreadable", u"cannot read %s"};

[[noreturn]] void fail_at(std::size_t at, const Reason_Text& what) {
    throw Small_Xml_Error(Text_Reason(xml_fault_at, {Reason_Arg(what), at}));
}

// The elements' start tags are counted over the whole text before any element is made: each is
// held at some 130 bytes, and a file of 2,000,000 empty ones held 300 MB before the count in the
// parse refused it. The scan skips what the parse skips (comments, CDATA sections, processing
// instructions, a document type), so a well-formed document's count is the one the parse keeps;
// the refusal names the first element past the bound, as the parse would. It goes on to the end
// all the same: every byte is then decoded before the parse, and a byte the encoding has no
// character for is the error, wherever it is.
void refuse_more_elements_than(Units& units, std::size_t most) {
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t left = most;
    std::size_t first_past = none;
    const auto skip_past = [&](std::size_t opening, std::u16string_view end) {
        units.advance(opening);
        while (units.more() && !units.starts(end)) {
            units.advance(1);
            units.pass_to(end.substr(0, 1));
        }
        if (units.more()) units.advance(end.size());
    };
    for (;;) {
        while (units.more() && units.ahead(0) != u'<')
            units.pass_to(u"<");
        if (!units.more()) break;
        if (units.starts(u"<!--"))
            skip_past(4, u"-->");
        else if (units.starts(u"<![CDATA["))
            skip_past(9, u"]]>");
        else if (units.starts(u"<?"))
            skip_past(2, u"?>");
        else if (units.starts(u"<!DOCTYPE"))
            skip_past(9, u">");
        else if (units.starts(u"</"))
            units.advance(2);
        else {
            if (left == 0 && first_past == none) first_past = units.index();
            if (left > 0) --left;
            units.advance(1);
        }
    }
    if (first_past != none) fail_at(first_past, fault_too_many_elements);
}

class Parser {
public:
    Parser(Units& units, std::size_t max_elements, Xml_Parse_Counts* counts)
        : u_(units), elements_left_(max_elements), counts_(counts) {}

    std::unique_ptr<Xml_Element> document() {
        skip_misc();
        if (!at(u"<")) fail(fault_no_root);
        auto root = element(0);
        skip_misc();
        if (u_.more()) fail(fault_content_after_root);
        return root;
    }

private:
    [[noreturn]] void fail(const Reason_Text& what) const { fail_at(u_.index(), what); }
    bool at(std::u16string_view t) { return u_.starts(t); }
    void expect(std::u16string_view t, const Reason_Text& what) {
        if (!at(t)) fail(what);
        u_.advance(t.size());
    }
    void skip_spaces() {
        while (is_space(u_.ahead(0)))
            u_.advance(1);
    }
    // Past the first end from the current unit on, what lies before it added to kept when given;
    // a missing end is an error at the unit opened_at.
    void skip_past(std::u16string_view end, const Reason_Text& what, std::size_t opened_at,
                   std::u16string* kept = nullptr) {
        for (;;) {
            if (at(end)) {
                u_.advance(end.size());
                return;
            }
            const int c = u_.ahead(0);
            if (c < 0) fail_at(opened_at, what);
            if (kept != nullptr) kept->push_back(static_cast<char16_t>(c));
            u_.advance(1);
            u_.pass_to(end.substr(0, 1), kept);
        }
    }
    void skip_past(std::u16string_view end, const Reason_Text& what) { skip_past(end, what, u_.index()); }
    // Declarations, processing instructions, comments and a document type.
    void skip_misc() {
        for (;;) {
            skip_spaces();
            if (at(u"<?"))
                skip_past(u"?>", fault_unterminated_instruction);
            else if (at(u"<!--"))
                skip_past(u"-->", fault_unterminated_comment);
            else if (at(u"<!DOCTYPE"))
                skip_past(u">", fault_unterminated_doctype);
            else
                return;
        }
    }
    std::u16string name() {
        std::u16string out;
        for (int c = u_.ahead(0); is_name_char(c); c = u_.ahead(0)) {
            out.push_back(static_cast<char16_t>(c));
            u_.advance(1);
        }
        if (out.empty()) fail(fault_name_expected);
        return out;
    }
    // At '&': the reference up to its ';', at most 12 units on.
    void entity(std::u16string& out) {
        std::size_t end = 0;
        for (std::size_t k = 1; k <= 12 && end == 0; ++k) {
            const int c = u_.ahead(k);
            if (c < 0) break;
            if (c == u';') end = k;
        }
        if (end == 0) fail(fault_unterminated_entity);
        std::u16string e;
        for (std::size_t k = 1; k < end; ++k)
            e.push_back(static_cast<char16_t>(u_.ahead(k)));
        if (e == u"lt")
            out += u'<';
        else if (e == u"gt")
            out += u'>';
        else if (e == u"amp")
            out += u'&';
        else if (e == u"quot")
            out += u'"';
        else if (e == u"apos")
            out += u'\'';
        else if (e.size() > 1 && e[0] == u'#')
            append_code_point(out, character_reference(e));
        else
            fail(fault_unknown_entity);
        u_.advance(end + 1);
    }
    char32_t character_reference(std::u16string_view e) const {
        const bool hex = e[1] == u'x' || e[1] == u'X';
        char32_t c = 0;
        const std::size_t first = hex ? 2 : 1;
        if (first >= e.size()) fail(fault_bad_character_reference);
        for (std::size_t k = first; k < e.size(); ++k) {
            const char16_t d = e[k];
            int v = d >= u'0' && d <= u'9'          ? d - u'0'
                    : hex && d >= u'a' && d <= u'f' ? d - u'a' + 10
                    : hex && d >= u'A' && d <= u'F' ? d - u'A' + 10
                                                    : -1;
            if (v < 0) fail(fault_bad_character_reference);
            c = c * (hex ? 16 : 10) + static_cast<char32_t>(v);
            if (c > 0x10FFFF) fail(fault_bad_character_reference);
        }
        if (c == 0) fail(fault_bad_character_reference);
        return c;
    }
    std::u16string attribute_value() {
        const int quote = u_.ahead(0);
        if (quote != u'"' && quote != u'\'') fail(fault_quoted_value_expected);
        u_.advance(1);
        std::u16string value;
        for (int c = u_.ahead(0); c != quote; c = u_.ahead(0)) {
            if (c < 0) fail(fault_unterminated_value);
            if (c == u'<') fail(fault_less_than_in_value);
            if (c == u'&') {
                entity(value);
            } else {
                value += static_cast<char16_t>(c);
                u_.advance(1);
            }
        }
        u_.advance(1);
        return value;
    }
    std::unique_ptr<Xml_Element> element(int depth) {
        if (depth >= xml_max_depth) fail(fault_nested_too_deep);
        // Counted before the element is made: what the count refuses is never held.
        if (elements_left_ == 0) fail(fault_too_many_elements);
        --elements_left_;
        expect(u"<", fault_less_than_expected);
        auto e = std::make_unique<Xml_Element>();
        if (counts_ != nullptr) ++counts_->elements_made;
        e->name = name();
        for (;;) {
            skip_spaces();
            if (at(u"/>")) {
                u_.advance(2);
                return e;
            }
            if (at(u">")) {
                u_.advance(1);
                break;
            }
            std::u16string key = name();
            skip_spaces();
            expect(u"=", fault_equals_expected);
            skip_spaces();
            e->attributes.emplace_back(std::move(key), attribute_value());
        }
        content(*e, depth);
        return e;
    }
    // From past the start tag to past the end tag.
    void content(Xml_Element& e, int depth) {
        for (;;) {
            const int c = u_.ahead(0);
            if (c < 0) fail(fault_missing_end_tag);
            if (at(u"</")) {
                u_.advance(2);
                if (name() != e.name) fail(fault_mismatched_end_tag);
                skip_spaces();
                expect(u">", fault_greater_than_expected);
                // A text of runs between references grew to twice its length: the element is kept.
                if (e.text.capacity() > e.text.size() + e.text.size() / 4 + 16) e.text.shrink_to_fit();
                return;
            }
            if (at(u"<!--")) {
                skip_past(u"-->", fault_unterminated_comment);
            } else if (at(u"<![CDATA[")) {
                const std::size_t opened_at = u_.index();
                u_.advance(9);
                skip_past(u"]]>", fault_unterminated_cdata, opened_at, &e.text);
            } else if (at(u"<?")) {
                skip_past(u"?>", fault_unterminated_instruction);
            } else if (c == u'<') {
                e.children.push_back(element(depth + 1));
            } else if (c == u'&') {
                entity(e.text);
            } else {
                u_.pass_to(u"<&", &e.text);
            }
        }
    }

    Units& u_;
    std::size_t elements_left_;
    Xml_Parse_Counts* counts_;
};

void write_element(std::u16string& out, const Xml_Element& e, int depth) {
    out.append(static_cast<std::size_t>(depth) * 2, u' ');
    out += u'<' + e.name;
    for (const auto& [key, value] : e.attributes) {
        out += u' ' + key + u"=\"";
        append_xml_escaped(out, value);
        out += u'"';
    }
    if (e.children.empty() && e.text.empty()) {
        out += u"/>\r\n";
        return;
    }
    out += u'>';
    append_xml_escaped(out, e.text);
    if (!e.children.empty()) {
        out += u"\r\n";
        for (const auto& c : e.children)
            write_element(out, *c, depth + 1);
        out.append(static_cast<std::size_t>(depth) * 2, u' ');
    }
    out += u"</" + e.name + u">\r\n";
}

} // namespace

void append_xml_escaped(std::u16string& out, std::u16string_view text) {
    for (char16_t c : text) {
        switch (c) {
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'&':
            out += u"&amp;";
            break;
        case u'"':
            out += u"&quot;";
            break;
        case u'\'':
            out += u"&apos;";
            break;
        default:
            // Characters XML cannot carry literally in an attribute go as references.
            if (c < 0x20) {
                out += u"&#" + utf8_to_utf16(std::to_string(static_cast<int>(c))) + u";";
            } else {
                out += c;
            }
        }
    }
}

const std::u16string* Xml_Element::attribute(std::u16string_view key) const {
    for (const auto& [k, v] : attributes)
        if (k == key) return &v;
    return nullptr;
}

const Xml_Element* Xml_Element::child(std::u16string_view key) const {
    for (const auto& c : children)
        if (c->name == key) return c.get();
    return nullptr;
}

std::u16string Xml_Element::child_text(std::u16string_view key) const {
    const Xml_Element* c = child(key);
    return c != nullptr ? c->text : std::u16string();
}

int xml_encoding_code_page(std::string_view name) {
    std::string n(name);
    std::transform(n.begin(), n.end(), n.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    std::replace(n.begin(), n.end(), '_', '-');
    if (n == "UTF-8" || n == "UTF8") return 65001;
    if (n == "UTF-16" || n == "UTF-16LE" || n == "UCS-2" || n == "ISO-10646-UCS-2") return 1200;
    if (n == "UTF-16BE") return 1201;
    if (n == "US-ASCII" || n == "ASCII") return 28591;
    // ISO-8859-n, ISO8859-n; LATIN1 to LATIN4 are ISO-8859-1 to -4.
    int number = 0;
    auto tail_number = [&n](std::size_t from) {
        if (from >= n.size() || n.size() - from > 2) return 0;
        int v = 0;
        for (std::size_t i = from; i < n.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(n[i]))) return 0;
            v = v * 10 + (n[i] - '0');
        }
        return v;
    };
    if (n.rfind("ISO-8859-", 0) == 0)
        number = tail_number(9);
    else if (n.rfind("ISO8859-", 0) == 0)
        number = tail_number(8);
    else if (n.rfind("LATIN", 0) == 0 && tail_number(5) >= 1 && tail_number(5) <= 4)
        number = tail_number(5);
    if (number > 0) return code_page_has_table(28590 + number) ? 28590 + number : 0;
    // WINDOWS-1250, CP1250 and the other code pages by number.
    int windows = 0;
    for (const char* prefix : {"WINDOWS-", "CP", "X-CP"})
        if (const std::size_t k = std::string_view(prefix).size(); n.rfind(prefix, 0) == 0 && n.size() > k) {
            // Code pages are numbered below 65,536: a longer number is no code page (and would
            // overflow).
            int v = 0;
            for (std::size_t i = k; i < n.size() && v >= 0; ++i) {
                v = std::isdigit(static_cast<unsigned char>(n[i])) ? v * 10 + (n[i] - '0') : -1;
                if (v > 65535) v = -1;
            }
            if (v > 0) windows = v;
        }
    if (n == "SHIFT-JIS" || n == "SJIS" || n == "WINDOWS-31J" || n == "MS-KANJI") windows = 932;
    return windows > 0 && code_page_has_table(windows) ? windows : 0;
}

std::unique_ptr<Xml_Element> parse_xml_in_pieces(std::string_view bytes, std::size_t piece_bytes,
                                                 std::size_t max_elements, Xml_Parse_Counts* counts) {
    const Encoding encoding = input_encoding(bytes);
    {
        Units units(bytes, encoding, piece_bytes, counts);
        refuse_more_elements_than(units, max_elements);
    }
    Units units(bytes, encoding, piece_bytes, counts);
    return Parser(units, max_elements, counts).document();
}

std::unique_ptr<Xml_Element> parse_xml(std::string_view bytes, std::size_t max_elements,
                                       Xml_Parse_Counts* counts) {
    return parse_xml_in_pieces(bytes, xml_piece_bytes, max_elements, counts);
}

UnicodeString Small_Xml_Error::shown_text() const {
    return reason_.empty() ? UnicodeString::from_utf8(what()) : reason_.shown_text();
}

std::unique_ptr<Xml_Element> load_xml_file(const std::string& path) {
    std::string bytes;
    switch (read_regular_file(path, xml_file_max_bytes, bytes)) {
    case Regular_File_Read::ok:
        return parse_xml(bytes);
    case Regular_File_Read::not_regular:
        throw Small_Xml_Error(Text_Reason(file_not_regular, {UnicodeString::from_utf8(path)}));
    case Regular_File_Read::too_long:
        throw Small_Xml_Error(
            Text_Reason(file_too_long, {xml_file_max_bytes, UnicodeString::from_utf8(path)}));
    default:
        throw Small_Xml_Error(Text_Reason(file_unreadable, {UnicodeString::from_utf8(path)}));
    }
}

std::string write_xml_utf16(const Xml_Element& root) {
    std::u16string text = u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n";
    write_element(text, root, 0);
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

std::string utf16_to_utf8(std::u16string_view text) {
    return UnicodeString(text).to_utf8();
}

std::u16string utf8_to_utf16(std::string_view text) {
    return UnicodeString::from_utf8(text).str();
}

} // namespace detail
