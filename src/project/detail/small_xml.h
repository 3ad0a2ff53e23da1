// A small XML reader and writer for the classification files: elements, attributes and texts
// kept as UTF-16; read from UTF-16 (either byte order, by its byte-order mark or its first
// character), UTF-8, or the 8-bit code page its declaration names when the program has a table
// for it (ISO-8859-1 to -16, Windows-1250 to -1258, Shift_JIS);
// written as UTF-16LE with a byte-order mark. Malformed input throws Small_Xml_Error, an encoding
// that cannot be read Xml_Encoding_Error.
#pragma once

#include "core/text_reason.h"

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace detail {

// what() is the English text (for logs); reason() says it in the user's language when it is
// not empty.
class Small_Xml_Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    explicit Small_Xml_Error(Text_Reason why)
        : std::runtime_error(why.english_text().to_utf8()), reason_(std::move(why)) {}
    const Text_Reason& reason() const noexcept { return reason_; }
    // The reason in the user's language, else what().
    UnicodeString shown_text() const;

private:
    Text_Reason reason_;
};

// The document's encoding is none this reader knows, or a byte has no character in it.
class Xml_Encoding_Error : public Small_Xml_Error {
public:
    Xml_Encoding_Error(const std::string& what, std::string encoding_name)
        : Small_Xml_Error(what), encoding(std::move(encoding_name)) {}
    std::string encoding;
};

// The Windows code page number of an encoding name of an XML declaration (case does not matter):
// 65001 for UTF-8, 1200 for UTF-16, 1201 for UTF-16BE, the 8-bit code pages with tables; 0 for
// any other name.
int xml_encoding_code_page(std::string_view name);

struct Xml_Element {
    std::u16string name;
    std::vector<std::pair<std::u16string, std::u16string>> attributes;
    // The element's own character data, entities resolved, child elements left out.
    std::u16string text;
    std::vector<std::unique_ptr<Xml_Element>> children;

    // The value of the attribute of that name, or null.
    const std::u16string* attribute(std::u16string_view key) const;
    // The first child element of that name, or null.
    const Xml_Element* child(std::u16string_view key) const;
    // The text of the first child of that name; empty when there is none.
    std::u16string child_text(std::u16string_view key) const;
};

// Elements nested deeper are refused.
constexpr int xml_max_depth = 256;

// More elements are refused: each is held at some 130 bytes, and a file of empty ones within
// xml_file_max_bytes would take 2 GB. A real classification's tree holds a few elements an item,
// and the largest have some tens of thousands of items. The start tags are counted over the text
// before any element is made, so a refused document holds none.
constexpr std::size_t xml_max_elements = 2'000'000;

// What a parse made, for tests: the elements it made until it returned or threw, and the most
// UTF-16 units of the input it held decoded at once.
struct Xml_Parse_Counts {
    std::size_t elements_made = 0;
    std::size_t units_held_most = 0;
};

// The input is decoded to UTF-16 this many bytes at a time as the parse reaches them, never
// whole: beside the bytes a parse holds a piece, and what it keeps of the text.
constexpr std::size_t xml_piece_bytes = std::size_t{64} << 10;

// The document's root element. Throws Small_Xml_Error for malformed input and for a document of
// more than max_elements elements. counts, when given, is added to.
std::unique_ptr<Xml_Element> parse_xml(std::string_view bytes, std::size_t max_elements = xml_max_elements,
                                       Xml_Parse_Counts* counts = nullptr);
// The same, decoding piece_bytes bytes at a time (at least 8): what parse_xml gives, for tests of
// the pieces' ends.
std::unique_ptr<Xml_Element> parse_xml_in_pieces(std::string_view bytes, std::size_t piece_bytes,
                                                 std::size_t max_elements = xml_max_elements,
                                                 Xml_Parse_Counts* counts = nullptr);

// The largest file load_xml_file reads: a whole classification's tree is a few MiB.
constexpr std::size_t xml_file_max_bytes = std::size_t{64} << 20;

// The file's root element. Throws Small_Xml_Error for malformed input (more than xml_max_elements
// elements too) and for a file that cannot be read: one that is no regular file (a FIFO of the
// name is not waited on, a device is not read) or is longer than xml_file_max_bytes.
std::unique_ptr<Xml_Element> load_xml_file(const std::string& path);

// The document as UTF-16LE bytes with the byte-order mark and a declaration naming "UTF-16".
std::string write_xml_utf16(const Xml_Element& root);

// Appends text as XML character data or an attribute value: the five markup characters and every
// control character as references.
void append_xml_escaped(std::u16string& out, std::u16string_view text);

std::string utf16_to_utf8(std::u16string_view text);
std::u16string utf8_to_utf16(std::string_view text);

} // namespace detail
