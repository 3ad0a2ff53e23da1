// Xml_Tree: a small XML reader that turns a document held in memory into a tree
// of Xml_Tree_Node elements. Texts stay 8-bit Windows-1250, converted from the
// document's declared encoding; malformed input throws Xml_Exception naming the
// line (from 0) and column. Element and attribute names can be bound to a list
// of known names so that callers compare small integers instead of texts.
// The encoding state is process-wide and unlocked: parse on one thread at a time.
#pragma once

#include "core/smp_tree.h"
#include "core/text_reason.h"
#include "platform/exception.h"
#include "platform/unicode_string.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// What went wrong in a document; the message text holds the position too.
enum class Xml_Error : int {
    unknown_entity = 1,
    attribute_syntax = 2,
    expected_close = 3, // "<name/" not followed by '>'
    mismatched_close = 4,
    missing_end_tag = 5,
    nesting_too_deep = 6,
};

// The reasons' texts; the line and the column follow the name, if any.
inline constexpr Reason_Text xml_reason_unknown_entity{"txt_xml_unknown_entity",
                                                       u"Unknown entity: %s; near line %d, column %d"};
inline constexpr Reason_Text xml_reason_attribute_syntax{
    "txt_xml_attribute_syntax", u"Error in attribute processing near line %d, column %d"};
inline constexpr Reason_Text xml_reason_expected_close{"txt_xml_expected_close",
                                                       u"Expected > for tag <%s/> near line %d, column %d"};
inline constexpr Reason_Text xml_reason_mismatched_close{"txt_xml_mismatched_close",
                                                         u"Mismatched close tag near line %d, column %d"};
inline constexpr Reason_Text xml_reason_missing_end_tag{"txt_xml_missing_end_tag",
                                                        u"Missing end tag near line %d, column %d"};
inline constexpr Reason_Text xml_reason_nesting_too_deep{
    "txt_xml_nesting_too_deep", u"Elements nested too deeply near line %d, column %d"};

// The reason (reason().shown_text() in the user's language, without the line feed) and the
// English message, which ends in a line feed.
class Xml_Exception : public Reason_Error {
public:
    Xml_Exception(Xml_Error error, Text_Reason reason, int line, int column);
    // The message, such as "Mismatched close tag near line 0, column 7\n".
    const std::string& text() const { return text_; }
    Xml_Error error() const { return error_; }
    int line() const { return line_; }
    int column() const { return column_; }
    // The same fault at another line and column (for a caller that handed the reader a text put
    // behind something of its own).
    Xml_Exception at(int line, int column) const;

private:
    Xml_Error error_;
    std::string text_;
    int line_;
    int column_;
};

// Encodings of the reader and the writer.
enum Xml_Encoding : int { xml_encoding_none = 0, xml_encoding_iso_8859_2 = 1, xml_encoding_utf8 = 2 };
void xml_set_encoding(int kind);
int xml_encoding();
const char* xml_encoding_name(int kind);
// Converts 8-bit text in place from the current encoding to Windows-1250.
void xml_text_to_w1250(std::string& text);

// Position of name in the caller's list of known names (search without regard
// to case), or -1.
struct Xml_Tag_Entry {
    const char* name;
    int list_position;
};
int find_tag_index(const char* name, const Xml_Tag_Entry* table, int count);

// "%d" and "%lf" of a text; 0 for null or non-numeric text.
int text_to_int(const char* text);
double text_to_double(const char* text);

struct ATTRIB {
    std::string own_name; // empty for a known name
    int name_index = -1;  // position in the known-name list, -1 for an own name
    std::string value;    // Windows-1250
};

class Xml_Tree_Node : public Smp_Node {
public:
    static constexpr int own_name_tag = -1;
    static constexpr int cdata_tag = -2;

    Xml_Tree_Node() = default;

    // Stores the tag index of a known name, else -1 and an own copy.
    void set_name(std::string_view name);
    // The known name, the own name, or null (no name yet, or a CDATA section).
    const char* name() const;
    bool is_named() const { return tag_index_ >= 0 || has_own_name_; }
    void set_tag_index(int index);
    int tag_index() const { return tag_index_; }

    // Replaces the text with a copy converted from the current encoding.
    void set_text(std::string_view text);
    const std::string& text() const { return text_; }
    double text_double() const { return text_to_double(text_.c_str()); }

    // Appends an attribute; the value is converted from the current encoding,
    // the name never.
    void add_attribute(std::string_view name, std::string_view value);
    // The value of the first attribute of exactly that name, or null.
    const char* attribute(std::string_view name) const;
    int attribute_int(std::string_view name, int default_value) const;
    const std::vector<ATTRIB>& attributes() const { return attributes_; }
    const char* attribute_name(const ATTRIB& a) const;
    // Forgets name, text and attributes (used for the declaration).
    void reset();

    int text_indent() const override { return 3 * depth() + 3; }

    Xml_Tree_Node* first_child_element() const { return static_cast<Xml_Tree_Node*>(first_child()); }
    Xml_Tree_Node* next_element() const { return static_cast<Xml_Tree_Node*>(next_sibling()); }

private:
    const class Xml_Tree* xml_tree() const;

    int tag_index_ = own_name_tag;
    bool has_own_name_ = false;
    std::string own_name_;
    std::string text_;
    std::vector<ATTRIB> attributes_;
};

class Xml_Tree : public Smp_Tree {
public:
    // Deepest element nesting a document may have; deeper input is refused.
    static constexpr int max_depth = 512;

    Xml_Tree() = default;
    // names[0..count) become the known names; a node stores its position there.
    Xml_Tree(const char* const* names, int count);

    // Sets the current encoding to utf-8 (the declaration may change it) and
    // reads the document; its root element becomes a top-level node. Throws
    // Xml_Exception for malformed input, leaving the nodes built so far.
    bool parse(const char* data, std::size_t length);
    bool parse(std::string_view text) { return parse(text.data(), text.size()); }
    // Reads and parses the whole file and returns its still open descriptor
    // (the caller closes it with kvfl_close), or -1 when the file cannot be
    // opened. Parse errors reach the caller as Xml_Exception, the file closed.
    int load_file_open(const UnicodeString& path);
    // The same, closing the file; false only when it cannot be opened.
    bool load_file(const UnicodeString& path);

    Xml_Tree_Node* root() const { return static_cast<Xml_Tree_Node*>(first()); }
    const std::vector<Xml_Tag_Entry>& tag_table() const { return table_; }
    // The known name of a list position, or null.
    const char* known_name(int list_position) const;
    int find_known(std::string_view name) const;

private:
    std::vector<std::string> names_;
    std::vector<Xml_Tag_Entry> table_;
    std::vector<int> sorted_index_of_; // list position -> index in table_
};
