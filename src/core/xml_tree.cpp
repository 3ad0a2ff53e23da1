/*
 * Stores the names, texts and attributes of parsed elements and reads them back as text or
 * numbers. The tree's constructor sorts the known names once; set_name and add_attribute then look
 * a name up through the node's tree and keep its list position, or an own copy if it is unknown.
 * Texts and attribute values are converted as they are stored, so the process-wide encoding must
 * be set beforehand. Loading reads a file into memory and hands it to parse, which fills the tree.
 */
#include "core/xml_tree.h"

#include "core/kv_file.h"
#include "core/polish_code_pages.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace {

int g_encoding = xml_encoding_utf8;

// stricmp over ASCII letters, which is what the known names are.
int compare_ic(const char* a, const char* b) {
    // Stops at the first difference or the common end. The terminator counts as 0, so "ab" sorts
    // before "abc".
    for (;; ++a, ++b) {
        const int ca = std::tolower(static_cast<unsigned char>(*a));
        const int cb = std::tolower(static_cast<unsigned char>(*b));
        if (ca != cb || ca == 0) return ca - cb;
    }
}

const char* skip_blanks(const char* p) {
    while (*p != 0 && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    return p;
}

// "%d": optional blanks and sign, then digits; a value outside int does not read.
bool read_int(const char* text, int& out) {
    if (text == nullptr) return false;
    const char* p = skip_blanks(text);
    // from_chars takes no plus sign, so it is skipped here. In "+-5" it stays, which makes the
    // read fail instead of giving -5.
    if (*p == '+' && p[1] != '-') ++p;
    const char* end = p + std::strlen(p);
    long long v = 0;
    const auto r = std::from_chars(p, end, v);
    // On failure out keeps its value, which attribute_int uses for its default. Trailing text is
    // no failure: "12px" reads as 12, while 3000000000 is refused.
    if (r.ec != std::errc() || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    out = static_cast<int>(v);
    return true;
}

} // namespace

Xml_Exception::Xml_Exception(Xml_Error error, Text_Reason reason, int line, int column)
    : Reason_Error(reason, reason.english_text() + UnicodeString(u"\n")), error_(error),
      text_(message().to_utf8()), line_(line), column_(column) {}

Xml_Exception Xml_Exception::at(int line, int column) const {
    // Every reason of the reader ends in its line and column.
    Text_Reason moved = reason();
    if (moved.args.size() >= 2) {
        moved.args[moved.args.size() - 2] = Reason_Arg(line);
        moved.args.back() = Reason_Arg(column);
    }
    return Xml_Exception(error_, std::move(moved), line, column);
}

void xml_set_encoding(int kind) {
    if (kind >= xml_encoding_none && kind <= xml_encoding_utf8) g_encoding = kind;
}

int xml_encoding() {
    return g_encoding;
}

const char* xml_encoding_name(int kind) {
    switch (kind) {
    case xml_encoding_iso_8859_2:
        return "iso-8859-2";
    case xml_encoding_utf8:
        return "utf-8";
    default:
        return "none";
    }
}

void xml_text_to_w1250(std::string& text) {
    // The texts of the reader never hold a zero byte, so the zero-terminated
    // converters see all of it; they never make a text longer.
    if (g_encoding == xml_encoding_iso_8859_2) {
        iso2_to_w1250(text.data());
    } else if (g_encoding == xml_encoding_utf8) {
        utf8_to_w1250(text.data());
        // UTF-8 text can shrink: the two bytes of "ł" become one, and the size must follow the new
        // terminator.
        text.resize(std::strlen(text.c_str()));
    }
}

// Binary search, so the table must be sorted by compare_ic. The result is the caller's list
// position, not the table index: for the list {"b", "a"} the table is a, b, and "B" is found at
// index 1 but gives 0.
int find_tag_index(const char* name, const Xml_Tag_Entry* table, int count) {
    if (name == nullptr || table == nullptr) return -1;
    int lo = 0;
    int hi = count - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int c = compare_ic(name, table[mid].name);
        if (c == 0) return table[mid].list_position;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}

int text_to_int(const char* text) {
    int v = 0;
    return read_int(text, v) ? v : 0;
}

double text_to_double(const char* text) {
    if (text == nullptr) return 0.0;
    const char* p = skip_blanks(text);
    if (*p == '+' && p[1] != '-') ++p;
    double v = 0.0;
    // from_chars expects a decimal point whatever the locale, so "1,5" gives 1. A value out of
    // range gives 0.
    const auto r = std::from_chars(p, p + std::strlen(p), v);
    return r.ec == std::errc() ? v : 0.0;
}

const Xml_Tree* Xml_Tree_Node::xml_tree() const {
    // Null when the node is in no Xml_Tree; names are then kept as own copies.
    return dynamic_cast<const Xml_Tree*>(tree());
}

void Xml_Tree_Node::set_name(std::string_view name) {
    const Xml_Tree* t = xml_tree();
    const int index = t != nullptr ? t->find_known(name) : -1;
    tag_index_ = index;
    // A separate flag, so that even an empty own name counts as a name.
    has_own_name_ = index < 0;
    own_name_ = index < 0 ? std::string(name) : std::string();
}

const char* Xml_Tree_Node::name() const {
    if (tag_index_ >= 0) {
        const Xml_Tree* t = xml_tree();
        return t != nullptr ? t->known_name(tag_index_) : nullptr;
    }
    return has_own_name_ ? own_name_.c_str() : nullptr;
}

void Xml_Tree_Node::set_tag_index(int index) {
    has_own_name_ = false;
    own_name_.clear();
    tag_index_ = index;
}

void Xml_Tree_Node::set_text(std::string_view text) {
    text_.assign(text);
    xml_text_to_w1250(text_);
}

void Xml_Tree_Node::add_attribute(std::string_view name, std::string_view value) {
    ATTRIB a;
    const Xml_Tree* t = xml_tree();
    a.name_index = t != nullptr ? t->find_known(name) : -1;
    if (a.name_index < 0) a.own_name.assign(name);
    a.value.assign(value);
    xml_text_to_w1250(a.value);
    attributes_.push_back(std::move(a));
}

const char* Xml_Tree_Node::attribute_name(const ATTRIB& a) const {
    if (a.name_index < 0) return a.own_name.c_str();
    const Xml_Tree* t = xml_tree();
    const char* n = t != nullptr ? t->known_name(a.name_index) : nullptr;
    // Never null, because attribute compares the result with a string_view, which must not be
    // built from null.
    return n != nullptr ? n : "";
}

// Case counts, and a known name has the list's spelling: with "Width" in the list, width="5" is
// found as "Width" but not as "width".
const char* Xml_Tree_Node::attribute(std::string_view name) const {
    for (const ATTRIB& a : attributes_)
        if (name == attribute_name(a)) return a.value.c_str();
    return nullptr;
}

int Xml_Tree_Node::attribute_int(std::string_view name, int default_value) const {
    int v = default_value;
    read_int(attribute(name), v);
    return v;
}

void Xml_Tree_Node::reset() {
    set_tag_index(own_name_tag);
    text_.clear();
    attributes_.clear();
}

Xml_Tree::Xml_Tree(const char* const* names, int count) {
    if (names == nullptr || count <= 0) return;
    // All names are copied before the table is built, since it points into these strings; names_
    // must not change afterwards.
    names_.assign(names, names + count);
    for (int i = 0; i < count; ++i)
        table_.push_back({names_[static_cast<std::size_t>(i)].c_str(), i});
    std::sort(table_.begin(), table_.end(),
              [](const Xml_Tag_Entry& a, const Xml_Tag_Entry& b) { return compare_ic(a.name, b.name) < 0; });
    // The inverse of the sort, so known_name needs no search. For {"b", "a"} it holds {1, 0}, and
    // position 0 leads to table_[1], "b".
    sorted_index_of_.assign(static_cast<std::size_t>(count), -1);
    for (std::size_t j = 0; j < table_.size(); ++j)
        sorted_index_of_[static_cast<std::size_t>(table_[j].list_position)] = static_cast<int>(j);
}

const char* Xml_Tree::known_name(int list_position) const {
    if (list_position < 0 || static_cast<std::size_t>(list_position) >= sorted_index_of_.size())
        return nullptr;
    return table_[static_cast<std::size_t>(sorted_index_of_[static_cast<std::size_t>(list_position)])].name;
}

int Xml_Tree::find_known(std::string_view name) const {
    if (table_.empty()) return -1;
    // The view need not end in a zero byte, which the search requires.
    const std::string copy(name);
    return find_tag_index(copy.c_str(), table_.data(), static_cast<int>(table_.size()));
}

int Xml_Tree::load_file_open(const UnicodeString& path) {
    const int d = kvfl_open_shared(path, kvfl_read_only);
    if (d < 0) return -1;
    std::string bytes;
    char chunk[65536];
    int n;
    while ((n = kvfl_read(d, chunk, static_cast<int>(sizeof chunk))) > 0)
        bytes.append(chunk, static_cast<std::size_t>(n));
    try {
        parse(bytes.data(), bytes.size());
    } catch (...) {
        // The caller gets no descriptor when parse throws, so it must be closed here. load_file
        // can therefore let the exception pass.
        kvfl_close(d);
        throw;
    }
    return d;
}

bool Xml_Tree::load_file(const UnicodeString& path) {
    const int d = load_file_open(path);
    if (d < 0) return false;
    kvfl_close(d);
    return true;
}
