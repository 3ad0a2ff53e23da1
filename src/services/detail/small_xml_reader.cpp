/*
 * Turns an XML text into a tree of Element values by recursive descent, and escapes text for
 * writing XML. read_small_xml makes a Reader for one call; document() skips the prolog and hands
 * over to element(), which calls itself for nested tags. The parsing methods share one byte
 * position, p_, which moves forward through the text. A syntax error leaves through fail() as an
 * Exception, so the caller never gets a partial tree.
 */
#include "services/detail/small_xml_reader.h"

#include "platform/exception.h"
#include "platform/unicode_string.h"

#include <cstdlib>
#include <cstring>

namespace detail {

namespace {

class Reader {
public:
    Reader(std::string_view xml, int max_depth, const std::string& prefix)
        : s_(xml), max_depth_(max_depth), prefix_(prefix) {}

    Element document() {
        skip_prolog();
        Element root = element(0);
        return root;
    }

private:
    [[noreturn]] void fail(const char* what) const {
        throw Exception(prefix_ + what + " at byte " + std::to_string(p_));
    }
    // Near the end of the input substr gives a shorter view, so the comparison is false instead of
    // reading past the end. p_ must not exceed s_.size(), because substr throws there.
    bool at(std::string_view text) const { return s_.substr(p_, text.size()) == text; }
    void skip_space() {
        while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t' || s_[p_] == '\r' || s_[p_] == '\n'))
            ++p_;
    }
    void skip_past(std::string_view end) {
        const std::size_t found = s_.find(end, p_);
        if (found == std::string_view::npos) fail("an unterminated declaration");
        p_ = found + end.size();
    }
    void skip_prolog() {
        while (true) {
            skip_space();
            if (at("<?"))
                skip_past("?>");
            else if (at("<!--"))
                skip_past("-->");
            else
                return;
        }
    }
    std::string name() {
        const std::size_t start = p_;
        // strchr also finds the zero that ends its list, so a zero byte in the input ends a name
        // too.
        while (p_ < s_.size() && std::strchr(" \t\r\n/>=", s_[p_]) == nullptr)
            ++p_;
        if (p_ == start) fail("a missing name");
        return std::string(s_.substr(start, p_ - start));
    }
    static std::string local(const std::string& qualified) {
        const std::size_t colon = qualified.find(':');
        // Cuts at the first colon: "a:Major" gives "Major", and a name without a colon stays
        // whole.
        return colon == std::string::npos ? qualified : qualified.substr(colon + 1);
    }
    // Appends to out and keeps what it holds, which lets element() gather text from several runs.
    // p_ still stands at the start of raw, so an error here reports that byte and not the entity's
    // own.
    void decode_into(std::string& out, std::string_view raw) const {
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '&') {
                out += raw[i];
                continue;
            }
            const std::size_t end = raw.find(';', i);
            if (end == std::string_view::npos) fail("an unterminated entity");
            const std::string_view entity = raw.substr(i + 1, end - i - 1);
            if (entity == "amp")
                out += '&';
            else if (entity == "lt")
                out += '<';
            else if (entity == "gt")
                out += '>';
            else if (entity == "quot")
                out += '"';
            else if (entity == "apos")
                out += '\'';
            else if (!entity.empty() && entity[0] == '#') {
                const bool hex = entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X');
                const std::string digits(entity.substr(hex ? 2 : 1));
                char* stop = nullptr;
                // For "&#x41;" the digits are "41", read in base 16 as 65, which is "A". A number
                // too large for strtoul comes back as its maximum and is refused by the upper
                // limit below.
                const unsigned long code = std::strtoul(digits.c_str(), &stop, hex ? 16 : 10);
                if (digits.empty() || *stop != 0 || code == 0 || code > 0x10FFFF)
                    fail("a bad character reference");
                out += UnicodeString::from_utf32(std::u32string(1, static_cast<char32_t>(code))).to_utf8();
            } else
                fail("an unknown entity");
            // Resumes at the ';' and the loop steps past it: in "a&lt;b" i goes from 1 to 4, then
            // to 5, the "b".
            i = end;
        }
    }
    Element element(int depth) {
        // The root has depth 0, so a max_depth of 32 admits 33 levels. The test comes before the
        // recursion goes on and so bounds the stack.
        if (depth > max_depth_) fail("elements nested too deep");
        if (!at("<")) fail("a missing element");
        ++p_;
        Element e;
        e.name = local(name());
        while (true) {
            skip_space();
            if (p_ >= s_.size()) fail("an unterminated tag");
            if (at("/>")) {
                p_ += 2;
                return e;
            }
            if (at(">")) {
                ++p_;
                break;
            }
            // The prefix is cut here too: "xsi:nil" is stored as "nil". Repeated names are all
            // kept, and Element::attribute gives the first.
            const std::string attribute = local(name());
            skip_space();
            if (!at("=")) fail("an attribute without a value");
            ++p_;
            skip_space();
            if (p_ >= s_.size() || (s_[p_] != '"' && s_[p_] != '\'')) fail("an unquoted attribute");
            const char quote = s_[p_++];
            // Looks for the same quote that opened the value, so the other kind may stand inside
            // it.
            const std::size_t end = s_.find(quote, p_);
            if (end == std::string_view::npos) fail("an unterminated attribute");
            std::string value;
            decode_into(value, s_.substr(p_, end - p_));
            if (attribute == "nil" && value == "true") e.nil = true;
            e.attributes.emplace_back(attribute, std::move(value));
            p_ = end + 1;
        }
        while (true) {
            const std::size_t lt = s_.find('<', p_);
            if (lt == std::string_view::npos) fail("a missing end tag");
            // Text around children is joined into one string: "x<b/>y" inside an element gives the
            // text "xy" and one child.
            decode_into(e.text, s_.substr(p_, lt - p_));
            p_ = lt;
            if (at("</")) {
                p_ += 2;
                if (local(name()) != e.name) fail("a mismatched end tag");
                skip_space();
                if (!at(">")) fail("an unterminated end tag");
                ++p_;
                return e;
            }
            // Comments and CDATA sections must be recognised before the recursive call, which
            // would take their "<!" for the start of a tag.
            if (at("<!--")) {
                skip_past("-->");
                continue;
            }
            if (at("<![CDATA[")) {
                const std::size_t end = s_.find("]]>", p_);
                if (end == std::string_view::npos) fail("an unterminated CDATA section");
                // The 9 is the length of "<![CDATA[". The content is copied undecoded, so "&amp;"
                // inside it stays five characters.
                e.text.append(s_.substr(p_ + 9, end - p_ - 9));
                p_ = end + 3;
                continue;
            }
            e.children.push_back(element(depth + 1));
        }
    }

    std::string_view s_;
    int max_depth_;
    // A reference, as s_ is a view: the caller's prefix and text must both outlive the Reader.
    const std::string& prefix_;
    std::size_t p_ = 0;
};

} // namespace

Element read_small_xml(std::string_view xml, int max_depth, const std::string& error_prefix) {
    return Reader(xml, max_depth, error_prefix).document();
}

// The apostrophe is left as it is, so an attribute value written with this needs double quotes
// around it.
void append_xml_escaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
}

} // namespace detail
