#include "project/detail/small_xml.h"

#include "platform/files.h"
#include "platform/unicode_string.h"
#include "step/code_page_text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <string>

namespace detail {

namespace {

std::u16string utf16_units(std::string_view bytes, bool little) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::u16string out;
    out.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<char16_t>(little ? byte(i) | (byte(i + 1) << 8) : (byte(i) << 8) | byte(i + 1)));
    return out;
}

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

// Input as UTF-16 units: a byte-order mark picks UTF-16 and its order (or UTF-8), so does a first
// "<" of two bytes; else the declaration's encoding, UTF-8 without one.
std::u16string decode(std::string_view bytes) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF)))
        return utf16_units(bytes.substr(2), byte(0) == 0xFF);
    if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF)
        return utf8_to_utf16(bytes.substr(3));
    if (bytes.size() >= 2 && byte(0) == '<' && byte(1) == 0) return utf16_units(bytes, true);
    if (bytes.size() >= 2 && byte(0) == 0 && byte(1) == '<') return utf16_units(bytes, false);
    const std::string name = declared_encoding(bytes);
    if (name.empty()) return utf8_to_utf16(bytes);
    const int code_page = xml_encoding_code_page(name);
    if (code_page == 65001) return utf8_to_utf16(bytes);
    if (code_page == 1200 || code_page == 1201)
        throw Xml_Encoding_Error("the file declares " + name + " but is written in 8-bit characters", name);
    if (code_page == 0)
        throw Xml_Encoding_Error("the encoding " + name +
                                     " cannot be read (UTF-8, UTF-16, ISO-8859 and Windows-125x can)",
                                 name);
    std::u16string out;
    std::size_t bad = 0;
    if (!code_page_to_utf16(bytes, code_page, out, bad))
        throw Xml_Encoding_Error("byte " + std::to_string(static_cast<unsigned>(byte(bad))) + " at " +
                                     std::to_string(bad) + " has no character in " + name,
                                 name);
    return out;
}

bool is_space(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool is_name_char(char16_t c) {
    return !is_space(c) && c != u'<' && c != u'>' && c != u'/' && c != u'=' && c != u'"' && c != u'\'' &&
           c != u'&' && c != u'?' && c != u'!';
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

class Parser {
public:
    Parser(std::u16string text, std::size_t max_elements, Xml_Parse_Counts* counts)
        : s_(std::move(text)), elements_left_(max_elements), counts_(counts) {}

    std::unique_ptr<Xml_Element> document() {
        refuse_more_elements_than_held();
        skip_misc();
        if (!at(u"<")) fail("no root element");
        auto root = element(0);
        skip_misc();
        if (i_ < s_.size()) fail("content after the root element");
        return root;
    }

private:
    // The elements' start tags are counted over the text before any element is made: each is held
    // at some 130 bytes, and a file of 2,000,000 empty ones held 300 MB before the count in
    // element() refused it. The scan skips what element() and skip_misc() skip (comments, CDATA
    // sections, processing instructions, a document type), so a well-formed document's count is
    // the one element() keeps; the refusal names the first element past the bound, as that would.
    void refuse_more_elements_than_held() {
        std::size_t left = elements_left_;
        std::size_t at = 0;
        const auto skip = [&](std::size_t from, std::u16string_view end) {
            const std::size_t found = s_.find(end, from);
            at = found == std::u16string::npos ? s_.size() : found + end.size();
        };
        while ((at = s_.find(u'<', at)) != std::u16string::npos) {
            const std::u16string_view rest = std::u16string_view(s_).substr(at);
            if (rest.starts_with(u"<!--"))
                skip(at + 4, u"-->");
            else if (rest.starts_with(u"<![CDATA["))
                skip(at + 9, u"]]>");
            else if (rest.starts_with(u"<?"))
                skip(at + 2, u"?>");
            else if (rest.starts_with(u"<!DOCTYPE"))
                skip(at + 9, u">");
            else if (rest.starts_with(u"</"))
                at += 2;
            else if (left-- == 0) {
                i_ = at;
                fail("more elements than a classification holds");
            } else {
                ++at;
            }
        }
    }
    [[noreturn]] void fail(const char* what) const {
        throw Small_Xml_Error(std::string(what) + " at character " + std::to_string(i_));
    }
    bool at(std::u16string_view t) const { return s_.compare(i_, t.size(), t) == 0; }
    void expect(std::u16string_view t, const char* what) {
        if (!at(t)) fail(what);
        i_ += t.size();
    }
    void skip_spaces() {
        while (i_ < s_.size() && is_space(s_[i_]))
            ++i_;
    }
    void skip_past(std::u16string_view end, const char* what) {
        const std::size_t found = s_.find(end, i_);
        if (found == std::u16string::npos) fail(what);
        i_ = found + end.size();
    }
    // Declarations, processing instructions, comments and a document type.
    void skip_misc() {
        for (;;) {
            skip_spaces();
            if (at(u"<?"))
                skip_past(u"?>", "unterminated processing instruction");
            else if (at(u"<!--"))
                skip_past(u"-->", "unterminated comment");
            else if (at(u"<!DOCTYPE"))
                skip_past(u">", "unterminated document type");
            else
                return;
        }
    }
    std::u16string name() {
        const std::size_t start = i_;
        while (i_ < s_.size() && is_name_char(s_[i_]))
            ++i_;
        if (i_ == start) fail("name expected");
        return s_.substr(start, i_ - start);
    }
    void entity(std::u16string& out) {
        const std::size_t end = s_.find(u';', i_);
        if (end == std::u16string::npos || end - i_ > 12) fail("unterminated entity");
        const std::u16string_view e(s_.data() + i_ + 1, end - i_ - 1);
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
        else if (e.size() > 1 && e[0] == u'#') {
            const bool hex = e[1] == u'x' || e[1] == u'X';
            char32_t c = 0;
            const std::size_t first = hex ? 2 : 1;
            if (first >= e.size()) fail("bad character reference");
            for (std::size_t k = first; k < e.size(); ++k) {
                const char16_t d = e[k];
                int v = d >= u'0' && d <= u'9'          ? d - u'0'
                        : hex && d >= u'a' && d <= u'f' ? d - u'a' + 10
                        : hex && d >= u'A' && d <= u'F' ? d - u'A' + 10
                                                        : -1;
                if (v < 0) fail("bad character reference");
                c = c * (hex ? 16 : 10) + static_cast<char32_t>(v);
                if (c > 0x10FFFF) fail("bad character reference");
            }
            if (c == 0) fail("bad character reference");
            append_code_point(out, c);
        } else {
            fail("unknown entity");
        }
        i_ = end + 1;
    }
    std::u16string attribute_value() {
        if (i_ >= s_.size() || (s_[i_] != u'"' && s_[i_] != u'\'')) fail("quoted value expected");
        const char16_t quote = s_[i_++];
        std::u16string value;
        while (i_ < s_.size() && s_[i_] != quote) {
            if (s_[i_] == u'<') fail("'<' in a value");
            if (s_[i_] == u'&')
                entity(value);
            else
                value += s_[i_++];
        }
        if (i_ >= s_.size()) fail("unterminated value");
        ++i_;
        return value;
    }
    std::unique_ptr<Xml_Element> element(int depth) {
        if (depth >= xml_max_depth) fail("elements nested too deep");
        // Counted before the element is made: what the count refuses is never held.
        if (elements_left_ == 0) fail("more elements than a classification holds");
        --elements_left_;
        expect(u"<", "'<' expected");
        auto e = std::make_unique<Xml_Element>();
        if (counts_ != nullptr) ++counts_->elements_made;
        e->name = name();
        for (;;) {
            skip_spaces();
            if (at(u"/>")) {
                i_ += 2;
                return e;
            }
            if (at(u">")) {
                ++i_;
                break;
            }
            std::u16string key = name();
            skip_spaces();
            expect(u"=", "'=' expected");
            skip_spaces();
            e->attributes.emplace_back(std::move(key), attribute_value());
        }
        for (;;) {
            if (i_ >= s_.size()) fail("missing end tag");
            if (at(u"</")) {
                i_ += 2;
                if (name() != e->name) fail("mismatched end tag");
                skip_spaces();
                expect(u">", "'>' expected");
                return e;
            }
            if (at(u"<!--")) {
                skip_past(u"-->", "unterminated comment");
            } else if (at(u"<![CDATA[")) {
                const std::size_t start = i_ + 9;
                skip_past(u"]]>", "unterminated CDATA section");
                e->text.append(s_, start, i_ - 3 - start);
            } else if (at(u"<?")) {
                skip_past(u"?>", "unterminated processing instruction");
            } else if (at(u"<")) {
                e->children.push_back(element(depth + 1));
            } else if (s_[i_] == u'&') {
                entity(e->text);
            } else {
                e->text += s_[i_++];
            }
        }
    }

    std::u16string s_;
    std::size_t i_ = 0;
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
    std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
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

std::unique_ptr<Xml_Element> parse_xml(std::string_view bytes, std::size_t max_elements,
                                       Xml_Parse_Counts* counts) {
    return Parser(decode(bytes), max_elements, counts).document();
}

std::unique_ptr<Xml_Element> load_xml_file(const std::string& path) {
    std::string bytes;
    switch (read_regular_file(path, xml_file_max_bytes, bytes)) {
    case Regular_File_Read::ok:
        return parse_xml(bytes);
    case Regular_File_Read::not_regular:
        throw Small_Xml_Error("not a regular file: " + path);
    case Regular_File_Read::too_long:
        throw Small_Xml_Error("longer than " + std::to_string(xml_file_max_bytes) + " bytes: " + path);
    default:
        throw Small_Xml_Error("cannot read " + path);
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
