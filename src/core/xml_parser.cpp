// The reader's state machine: one call of parse_element per nesting level, each
// with its own node, state stack and text buffers.
#include "core/xml_tree.h"

#include <cctype>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

// An element with a close tag runs from s_before_element through s_after_lt, s_tag_name and, if it
// has attributes, s_in_tag and the attribute states to s_content, then by s_after_lt again to
// s_close_tag. The values also go on the parser's stack as states to return to.
enum State : int {
    s_content = 1,
    s_entity = 2,
    s_tag_name = 3,
    s_close_tag = 4,
    s_after_lt = 5,
    s_attr_name = 6,
    s_after_attr_name = 7,
    s_before_value = 8,
    s_value = 9,
    s_in_tag = 10,
    s_after_slash = 11,
    s_comment = 12,
    s_declaration = 14,
    s_before_element = 15,
    s_cdata = 16,
};

// Reads the memory range; carriage returns are skipped, line feeds count lines
// (from 0) and reset the column, every other character moves the column on, so
// the first character of a line is column 1. Characters pushed back are given
// out again, last pushed first, without counting them twice.
class Character_Reader {
public:
    Character_Reader(const char* data, std::size_t length) : p_(data), end_(data + length) {}

    bool get(char& c) {
        if (pushed_count_ > 0) {
            c = pushed_[--pushed_count_];
            return true;
        }
        while (p_ < end_) {
            c = *p_++;
            if (c == '\r') continue;
            if (c == '\n') {
                ++line_;
                column_ = 0;
            } else {
                ++column_;
            }
            return true;
        }
        return false;
    }
    // A character beyond the 16 places is dropped. The parser needs two at most: after_lt pushes
    // back a pair, and the child reads both before anything else.
    void push_back(char c) {
        if (pushed_count_ < sizeof pushed_) pushed_[pushed_count_++] = c;
    }
    int line() const { return line_; }
    int column() const { return column_; }

private:
    const char* p_;
    const char* end_;
    int line_ = 0;
    int column_ = 0;
    char pushed_[16] = {};
    std::size_t pushed_count_ = 0;
};

bool is_space(char c) {
    // isspace is undefined for a negative char, so bytes from 128 up must be cast first.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool ends_with(const std::string& s, const char* tail) {
    return s.ends_with(tail);
}

bool equals_ic(const std::string& a, const char* b) {
    // An unnamed node and a CDATA section have a null name, which matches no close tag.
    if (b == nullptr) return false;
    std::size_t i = 0;
    for (; i < a.size() && b[i] != 0; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && b[i] == 0;
}

// Builds one node. t_ collects names, values, texts and comments alike, so whatever a state leaves
// in it becomes the start of what the next one reads. after_slash relies on this to find the name
// of <br/>.
class Element_Parser {
public:
    Element_Parser(Xml_Tree& tree, Xml_Tree_Node* parent, Character_Reader& reader, int depth)
        : tree_(tree), reader_(reader), depth_(depth) {
        // The root has depth 0, so 512 still passes and 513 throws. This also bounds the recursion
        // through run, and it comes before new so that a refused element leaves no node.
        if (depth > Xml_Tree::max_depth) fail(Xml_Error::nesting_too_deep);
        node_ = new Xml_Tree_Node;
        // The node is linked before it is filled, because set_name finds the known names through
        // the node's tree.
        if (parent != nullptr)
            parent->add_child(node_);
        else
            tree.add(node_);
    }

    void run() {
        char c;
        while (reader_.get(c))
            if (step(c)) return;
        fail(Xml_Error::missing_end_tag);
    }

private:
    // The reason with its position (and the name it is about), for the caller to show.
    [[noreturn]] void fail(Xml_Error error, const char* name = nullptr) {
        const int line = reader_.line();
        const int column = reader_.column();
        // The name as the old message cut it, at 200 bytes.
        const UnicodeString shown_name =
            UnicodeString::from_utf8(std::string_view(name != nullptr ? name : "").substr(0, 200));
        switch (error) {
        case Xml_Error::unknown_entity:
            // Line and column must stay the last two arguments: Xml_Exception::at replaces them by
            // position.
            throw Xml_Exception(error, {xml_reason_unknown_entity, {shown_name, line, column}}, line, column);
        case Xml_Error::expected_close:
            throw Xml_Exception(error, {xml_reason_expected_close, {shown_name, line, column}}, line, column);
        case Xml_Error::attribute_syntax:
            throw Xml_Exception(error, {xml_reason_attribute_syntax, {line, column}}, line, column);
        case Xml_Error::mismatched_close:
            throw Xml_Exception(error, {xml_reason_mismatched_close, {line, column}}, line, column);
        case Xml_Error::missing_end_tag:
            throw Xml_Exception(error, {xml_reason_missing_end_tag, {line, column}}, line, column);
        case Xml_Error::nesting_too_deep:
            break;
        }
        throw Xml_Exception(error, {xml_reason_nesting_too_deep, {line, column}}, line, column);
    }

    void push(int s) { stack_.push_back(s); }
    int pop() {
        if (stack_.empty()) return s_before_element;
        const int s = stack_.back();
        stack_.pop_back();
        return s;
    }
    // Drops zero bytes. The converters behind set_text and add_attribute stop at the first one, so
    // a text holding one would be converted only in part.
    static void append(std::string& s, char c) {
        if (c != 0) s += c;
    }

    // Returns true when the element has ended.
    bool step(char c) {
        switch (state_) {
        case s_before_element:
            if (c == '<') {
                push(s_content);
                state_ = s_after_lt;
            }
            return false;
        case s_content:
            return content(c);
        case s_entity:
            return entity(c);
        case s_after_lt:
            return after_lt(c);
        case s_tag_name:
            return tag_name(c);
        case s_in_tag:
            return in_tag(c);
        case s_attr_name:
        case s_after_attr_name:
        case s_before_value:
        case s_value:
            return attribute(c);
        case s_after_slash:
            return after_slash(c);
        case s_close_tag:
            return close_tag(c);
        default:
            return special(c);
        }
    }

    bool content(char c) {
        // Leading blanks and line feeds are dropped, trailing ones stay: "  one \n" is stored as
        // "one \r\n". A text of blanks alone leaves t_ empty and is not stored.
        if (is_space(c) && t_.empty()) return false;
        if (c == '<') {
            push(s_content);
            if (!t_.empty()) {
                node_->set_text(t_);
                t_.clear();
            }
            state_ = s_after_lt;
        } else if (c == '&') {
            push(s_content);
            e_.clear();
            state_ = s_entity;
        } else if (c == '\n') {
            t_ += "\r\n";
        } else {
            append(t_, c);
        }
        return false;
    }

    bool entity(char c) {
        if (c != ';') {
            append(e_, c);
            return false;
        }
        state_ = pop();
        char value = 0;
        if (equals_ic(e_, "lt"))
            value = '<';
        else if (equals_ic(e_, "gt"))
            value = '>';
        else if (equals_ic(e_, "amp"))
            value = '&';
        else if (equals_ic(e_, "quot"))
            value = '"';
        else if (equals_ic(e_, "apos"))
            value = '\'';
        else if (!e_.empty() && e_[0] == '#')
            value = static_cast<char>(text_to_int(e_.c_str() + 1) & 0xFF);
        else
            fail(Xml_Error::unknown_entity, e_.c_str());
        // The character goes straight into t_, so a '<' from &lt; starts no tag, a quote from
        // &quot; does not end a value, and a blank from &#32; is kept even at the start of a text.
        append(t_, value);
        e_.clear();
        return false;
    }

    bool after_lt(char c) {
        // A '?' changes nothing, so the 'x' of <?xml comes here next and the declaration is first
        // read as an element named xml.
        if (c == '/') {
            state_ = s_close_tag;
        } else if (c == '?') {
        } else if (node_->is_named()) {
            // On a named node '<' opens a child, also for a comment or CDATA section. The pop
            // drops the s_content pushed at '<'. For <b the 'b' is pushed back first and '<' last,
            // so the child reads '<' and then 'b'.
            pop();
            reader_.push_back(c);
            reader_.push_back('<');
            Element_Parser child(tree_, node_, reader_, depth_ + 1);
            child.run();
            // The stack is empty here, so this gives s_before_element: in <a>x<b/>y</a> the text
            // of a is "x" and the y is skipped.
            state_ = pop();
        } else {
            append(t_, c);
            state_ = s_tag_name;
        }
        return false;
    }

    // Markup with '!' is recognised when its last fixed character arrives. DOCTYPE is caught at
    // its final 'E', before the blank behind it would make !DOCTYPE the node's name.
    bool tag_name(char c) {
        if (c == '>') {
            node_->set_name(t_);
            t_.clear();
            state_ = pop();
        } else if (c == '/') {
            state_ = s_after_slash;
        } else if (c == '-' && t_ == "!-") {
            state_ = s_comment;
        } else if (c == '[' && t_ == "![CDATA") {
            t_.clear();
            state_ = s_cdata;
        } else if (c == 'E' && t_ == "!DOCTYP") {
            t_.clear();
            state_ = s_declaration;
        } else if (is_space(c)) {
            node_->set_name(t_);
            t_.clear();
            state_ = s_in_tag;
        } else {
            append(t_, c);
        }
        return false;
    }

    bool in_tag(char c) {
        if (c == '>')
            state_ = pop();
        else if (c == '/')
            state_ = s_after_slash;
        else if (c == '?')
            state_ = s_declaration;
        else if (!is_space(c)) {
            append(t_, c);
            state_ = s_attr_name;
        }
        return false;
    }

    // a_ keeps the name while t_ is reused for the value. Blanks may stand on both sides of '=',
    // but a second word before it, as in <a b c="1">, or a value without quotes throws
    // attribute_syntax.
    bool attribute(char c) {
        switch (state_) {
        case s_attr_name:
            if (is_space(c) || c == '=') {
                a_ = t_;
                t_.clear();
                state_ = c == '=' ? s_before_value : s_after_attr_name;
            } else {
                append(t_, c);
            }
            break;
        case s_after_attr_name:
            if (c == '=')
                state_ = s_before_value;
            else if (!is_space(c))
                fail(Xml_Error::attribute_syntax);
            break;
        case s_before_value:
            if (c == '"' || c == '\'') {
                quote_ = c;
                state_ = s_value;
            } else if (!is_space(c)) {
                fail(Xml_Error::attribute_syntax);
            }
            break;
        default:
            attribute_value(c);
            break;
        }
        return false;
    }

    void attribute_value(char c) {
        // Only the quote that opened the value ends it, so b='say "x"' keeps its inner quotes.
        if (c == quote_) {
            node_->add_attribute(a_, t_);
            t_.clear();
            state_ = s_in_tag;
        } else if (c == '\n') {
            t_ += "\r\n";
        } else if (c == ' ' || c == '\t') {
            t_ += ' ';
        } else if (c == '&') {
            push(s_value);
            e_.clear();
            state_ = s_entity;
        } else {
            append(t_, c);
        }
    }

    bool after_slash(char c) {
        // <br/> arrives with its name still in t_, <br /> with the node already named. Naming
        // comes first because the error below shows the name.
        if (!node_->is_named()) {
            node_->set_name(t_);
            t_.clear();
        }
        if (c == '>') return true;
        fail(Xml_Error::expected_close, node_->name());
    }

    bool close_tag(char c) {
        if (c != '>') {
            append(t_, c);
            return false;
        }
        pop();
        // Case must not count here: for a known name, name() gives the list's spelling, not the
        // document's.
        if (!equals_ic(t_, node_->name())) fail(Xml_Error::mismatched_close);
        t_.clear();
        return true;
    }

    // Comments, declarations and DOCTYPE, CDATA sections.
    bool special(char c) {
        if (state_ == s_comment) {
            if (c == '>' && ends_with(t_, "--")) {
                t_.clear();
                state_ = pop();
            } else {
                append(t_, c);
            }
            return false;
        }
        if (state_ == s_declaration) {
            if (c == '>') declaration_end();
            return false;
        }
        // A CDATA section ends this parser with a nameless node. Its text is stored without
        // decoding entities or changing line feeds. At the '>' of x]]> t_ holds "x]]", cut from 3
        // characters to 1.
        if (c == '>' && ends_with(t_, "]]")) {
            t_.resize(t_.size() - 2);
            node_->set_tag_index(Xml_Tree_Node::cdata_tag);
            node_->set_text(t_);
            return true;
        }
        append(t_, c);
        return false;
    }

    void declaration_end() {
        // The encoding must be read before reset clears the attributes enc points into. Names are
        // compared exactly, and an unlisted one leaves the current encoding. The choice affects
        // only texts and values stored from here on.
        if (const char* enc = node_->attribute("encoding")) {
            const std::string_view v(enc);
            if (v == "none")
                xml_set_encoding(xml_encoding_none);
            else if (v == "iso-8859-2")
                xml_set_encoding(xml_encoding_iso_8859_2);
            else if (v == "utf-8")
                xml_set_encoding(xml_encoding_utf8);
        }
        // Makes the node nameless again so that the root element can take it over; still named, it
        // would make after_lt open the root as a child of the declaration.
        node_->reset();
        state_ = pop();
        if (state_ == s_content) state_ = s_before_element;
    }

    Xml_Tree& tree_;
    // One reader serves all levels, so a parent goes on right behind its child's end.
    Character_Reader& reader_;
    int depth_;
    Xml_Tree_Node* node_ = nullptr;
    int state_ = s_before_element;
    std::vector<int> stack_;
    std::string t_;
    std::string e_;
    std::string a_;
    char quote_ = '"';
};

} // namespace

bool Xml_Tree::parse(const char* data, std::size_t length) {
    // Resets what the previous document may have chosen, before any text is converted.
    xml_set_encoding(xml_encoding_utf8);
    Smp_Tree_Update bracket(*this); // keeps the count right even when the parse throws
    // Null data counts as empty whatever the length, and so ends in missing_end_tag.
    Character_Reader reader(data, data != nullptr ? length : 0);
    Element_Parser root(*this, nullptr, reader, 0);
    root.run();
    return true;
}
