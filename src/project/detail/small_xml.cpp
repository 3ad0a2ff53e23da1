#include "project/detail/small_xml.h"

#include "platform/unicode_string.h"

#include <fstream>
#include <iterator>

namespace detail {

namespace {

// Input as UTF-16 units: a byte-order mark picks UTF-16 and its order, anything else is UTF-8.
std::u16string decode(std::string_view bytes) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
        const bool little = byte(0) == 0xFF;
        std::u16string out;
        out.reserve(bytes.size() / 2);
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            out.push_back(
                static_cast<char16_t>(little ? byte(i) | (byte(i + 1) << 8) : (byte(i) << 8) | byte(i + 1)));
        return out;
    }
    if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) bytes.remove_prefix(3);
    return utf8_to_utf16(bytes);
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
    explicit Parser(std::u16string text) : s_(std::move(text)) {}

    std::unique_ptr<Xml_Element> document() {
        skip_misc();
        if (!at(u"<")) fail("no root element");
        auto root = element(0);
        skip_misc();
        if (i_ < s_.size()) fail("content after the root element");
        return root;
    }

private:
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
        expect(u"<", "'<' expected");
        auto e = std::make_unique<Xml_Element>();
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

std::unique_ptr<Xml_Element> parse_xml(std::string_view bytes) {
    return Parser(decode(bytes)).document();
}

std::unique_ptr<Xml_Element> load_xml_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Small_Xml_Error("cannot read " + path);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parse_xml(bytes);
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
