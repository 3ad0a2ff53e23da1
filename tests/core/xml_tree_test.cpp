/*
 * Pins what Xml_Tree makes of a document, down to the line and column of an error, and what the
 * xml_writer functions put out. Input is read as UTF-8 unless its declaration names iso-8859-2 in
 * lower case, and texts come out as Windows-1250 bytes, which the writer maps to the encoding set.
 * That encoding is shared state: a parse changes it, and the writer tests set it before they
 * begin. Malformed input arrives as an Xml_Exception, a file that cannot be opened as false or -1.
 */
#include "core/kv_file.h"
#include "core/xml_tree.h"
#include "core/xml_writer.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>

namespace bdata = boost::unit_test::data;

namespace {

// The reference points into the tree, so the tree must outlive it. A missing root ends the test
// here instead of being dereferenced.
Xml_Tree_Node& parse_root(Xml_Tree& tree, std::string_view text) {
    tree.parse(text);
    BOOST_REQUIRE(tree.root() != nullptr);
    return *tree.root();
}

struct Error_Row {
    const char* input;
    Xml_Error error;
    int line;
    int column;
    const char* message;
};

std::ostream& operator<<(std::ostream& os, const Error_Row& row) {
    return os << '"' << row.input << '"';
}

// Lines and columns count from 0, and the column is the number of characters taken so far.
// "<a></b>" fails after all 7 of them; "<a b=1/>" fails at 6, once the character after the equals
// sign turns out not to be a quote.
const Error_Row error_rows[] = {
    {"<a></b>", Xml_Error::mismatched_close, 0, 7, "Mismatched close tag near line 0, column 7\n"},
    {"<a b=1/>", Xml_Error::attribute_syntax, 0, 6, "Error in attribute processing near line 0, column 6\n"},
    {"<a b c='1'/>", Xml_Error::attribute_syntax, 0, 6,
     "Error in attribute processing near line 0, column 6\n"},
    {"<a/x>", Xml_Error::expected_close, 0, 4, "Expected > for tag <a/> near line 0, column 4\n"},
    {"<a>&foo;</a>", Xml_Error::unknown_entity, 0, 8, "Unknown entity: foo; near line 0, column 8\n"},
    {"", Xml_Error::missing_end_tag, 0, 0, "Missing end tag near line 0, column 0\n"},
    {"<a>", Xml_Error::missing_end_tag, 0, 3, "Missing end tag near line 0, column 3\n"},
    // Carriage returns are not counted; characters given back to the reader
    // for a child element are not counted twice.
    {"<a>\r\n<b></c></a>", Xml_Error::mismatched_close, 1, 7, "Mismatched close tag near line 1, column 7\n"},
    {"<a><!-- note --></a>", Xml_Error::mismatched_close, 0, 20,
     "Mismatched close tag near line 0, column 20\n"},
};

} // namespace

BOOST_AUTO_TEST_SUITE(xml_tree)

BOOST_DATA_TEST_CASE(malformed_input_names_error_line_and_column, bdata::make(error_rows), row) {
    Xml_Tree tree;
    try {
        tree.parse(row.input);
        // BOOST_FAIL leaves the test by an exception of Boost's own, which the Xml_Exception
        // handler below does not catch.
        BOOST_FAIL("no exception");
    } catch (const Xml_Exception& e) {
        BOOST_TEST(static_cast<int>(e.error()) == static_cast<int>(row.error));
        BOOST_TEST(e.line() == row.line);
        BOOST_TEST(e.column() == row.column);
        BOOST_TEST(e.text() == row.message);
        BOOST_TEST(std::string(e.what()) == row.message);
    }
}

BOOST_AUTO_TEST_CASE(text_before_first_child_is_the_element_text) {
    Xml_Tree tree;
    Xml_Tree_Node& a = parse_root(tree, "<a>x<b/>y</a>");
    BOOST_TEST(std::string(a.name()) == "a");
    BOOST_TEST(a.text() == "x");
    BOOST_TEST(a.child_count() == 1);
    BOOST_TEST(std::string(a.first_child_element()->name()) == "b");
    BOOST_TEST(tree.count() == 2u);
}

BOOST_AUTO_TEST_CASE(leading_blanks_dropped_inner_and_trailing_kept) {
    Xml_Tree tree;
    BOOST_TEST(parse_root(tree, "<a>  hello  world </a>").text() == "hello  world ");
    Xml_Tree multi;
    BOOST_TEST(parse_root(multi, "<a>one\ntwo</a>").text() == "one\r\ntwo");
}

BOOST_AUTO_TEST_CASE(closing_tag_compares_without_case_and_entities_are_read) {
    Xml_Tree tree;
    Xml_Tree_Node& a = parse_root(tree, "<a v=\"&lt;&AMP;&#65;&quot;\">&apos;&gt;&#x41;</A>");
    BOOST_TEST(std::string(a.attribute("v")) == "<&A\"");
    BOOST_TEST(a.text() == "'>"); // &#x41; does not read as "%d" and gives nothing
    BOOST_TEST(a.attribute("V") == nullptr);
}

BOOST_AUTO_TEST_CASE(declared_iso_8859_2_is_converted_and_char_references_keep_low_byte) {
    Xml_Tree tree;
    // 0xA1 is a capital A with ogonek in ISO-8859-2 and 0xA5 is the same letter in Windows-1250.
    // The reference 261 is 0x105, of which the low byte 0x05 stays.
    Xml_Tree_Node& a = parse_root(tree, "<?xml version=\"1.0\" encoding=\"iso-8859-2\"?>\n"
                                        "<a v=\"\xA1\" w=\"&#261;\"/>");
    BOOST_TEST(std::string(a.name()) == "a");
    BOOST_TEST(std::string(a.attribute("v")) == "\xA5");
    BOOST_TEST(std::string(a.attribute("w")) == "\x05");
    BOOST_TEST(xml_encoding() == xml_encoding_iso_8859_2);
    BOOST_TEST(tree.count() == 1u); // the declaration's node became the root element
}

BOOST_AUTO_TEST_CASE(encoding_names_are_case_sensitive_and_default_is_utf8) {
    for (const char* name : {"UTF-8", "ISO-8859-2"}) {
        Xml_Tree tree;
        const std::string doc =
            std::string("<?xml version=\"1.0\" encoding=\"") + name + "\"?><a>\xC4\x85</a>";
        // Neither upper-case name is taken for an encoding, ISO-8859-2 included, so the bytes C4
        // 85 are read as UTF-8 and become the one letter B9.
        BOOST_TEST(parse_root(tree, doc).text() == "\xB9");
        BOOST_TEST(xml_encoding() == xml_encoding_utf8);
    }
}

BOOST_AUTO_TEST_CASE(comments_doctype_and_cdata) {
    Xml_Tree tree;
    Xml_Tree_Node& a = parse_root(tree, "<!-- first --><!DOCTYPE a>\n<a><![CDATA[x<y\n&z]]></a><after/>");
    BOOST_TEST(std::string(a.name()) == "a");
    Xml_Tree_Node* cdata = a.first_child_element();
    BOOST_REQUIRE(cdata != nullptr);
    BOOST_TEST(cdata->tag_index() == Xml_Tree_Node::cdata_tag);
    BOOST_TEST(cdata->name() == nullptr);
    BOOST_TEST(cdata->text() == "x<y\n&z");
    BOOST_TEST(a.next_element() == nullptr); // nothing after the root element is read
}

BOOST_AUTO_TEST_CASE(known_names_bind_elements_and_attributes_by_position) {
    const char* const names[] = {"Item", "Name", "Alpha"};
    Xml_Tree tree(names, 3);
    Xml_Tree_Node& root = parse_root(tree, "<ITEM name='n' other='o'><zeta/></ITEM>");
    BOOST_TEST(root.tag_index() == 0);
    BOOST_TEST(std::string(root.name()) == "Item");
    BOOST_TEST(root.attributes().at(0).name_index == 1);
    BOOST_TEST(std::string(root.attribute("Name")) == "n"); // the table's form of the name
    BOOST_TEST(root.attribute("name") == nullptr);
    BOOST_TEST(std::string(root.attribute("other")) == "o");
    BOOST_TEST(root.first_child_element()->tag_index() == Xml_Tree_Node::own_name_tag);
    // The result is the position in the table as it was given, 2 for "Alpha", although that table
    // is not sorted; -1 means no such name.
    BOOST_TEST(find_tag_index("alpha", tree.tag_table().data(), 3) == 2);
    BOOST_TEST(find_tag_index("beta", tree.tag_table().data(), 3) == -1);
}

BOOST_AUTO_TEST_CASE(attribute_numbers_read_like_scanf) {
    Xml_Tree tree;
    Xml_Tree_Node& a = parse_root(tree, "<a n=' 42x' m='x' big='99999999999'>2.5</a>");
    BOOST_TEST(a.attribute_int("n", 7) == 42); // "%d" stops at the first non-digit
    BOOST_TEST(a.attribute_int("m", 7) == 7);
    // The number does not fit an int, so the default is given and not a cut-off value.
    BOOST_TEST(a.attribute_int("big", 7) == 7);
    BOOST_TEST(a.attribute_int("missing", 7) == 7);
    BOOST_TEST(a.text_double() == 2.5);
    BOOST_TEST(text_to_int(nullptr) == 0);
    BOOST_TEST(text_to_double("") == 0.0);
}

BOOST_AUTO_TEST_CASE(deep_nesting_is_refused_not_overflowing_the_stack) {
    std::string doc;
    // No element is closed, so reading on to the end would give missing_end_tag. Getting
    // nesting_too_deep instead shows that the depth is refused on the way down.
    for (int i = 0; i < Xml_Tree::max_depth + 2; ++i)
        doc += "<a>";
    Xml_Tree tree;
    BOOST_CHECK_EXCEPTION(tree.parse(doc), Xml_Exception,
                          [](const Xml_Exception& e) { return e.error() == Xml_Error::nesting_too_deep; });
    std::string ok;
    for (int i = 0; i < Xml_Tree::max_depth; ++i)
        ok += "<a>";
    for (int i = 0; i < Xml_Tree::max_depth; ++i)
        ok += "</a>";
    Xml_Tree fine;
    // Exactly max_depth levels still parse, which pins the limit from its other side.
    BOOST_TEST(fine.parse(ok));
    BOOST_TEST(fine.count() == static_cast<unsigned>(Xml_Tree::max_depth));
}

BOOST_AUTO_TEST_CASE(writer_escapes_and_drops_carriage_returns) {
    std::string out;
    // The encoding must be set before the writing starts, because xml_write_to_string puts its
    // name into the declaration at once.
    xml_set_encoding(xml_encoding_none);
    xml_write_to_string(out);
    xml_write_escaped("a<b & x\r\n\"'>");
    xml_write_escaped(static_cast<const char*>(nullptr));
    xml_printf("%d", 12);
    xml_put_char('!');
    xml_write_end();
    xml_put_char('?'); // detached: goes nowhere
    BOOST_TEST(out == "<?xml version=\"1.0\"  encoding=\"none\"?>\na&lt;b &amp; x\n&quot;&apos;&gt;12!");
}

BOOST_AUTO_TEST_CASE(writer_maps_polish_letters_to_iso_8859_2) {
    std::string out;
    xml_set_encoding(xml_encoding_iso_8859_2);
    xml_write_to_string(out);
    // The bytes are Windows-1250 letters: A5, 8C and B9 come out as A1, A6 and B1, while the plain
    // z is unchanged.
    xml_write_escaped("\xA5\x8C\xB9z");
    xml_write_end();
    BOOST_TEST(out == "<?xml version=\"1.0\"  encoding=\"iso-8859-2\"?>\n\xA1\xA6\xB1z");
    // Put back because the setting outlives this test.
    xml_set_encoding(xml_encoding_utf8);
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(xml_tree_texts)

BOOST_AUTO_TEST_CASE(utf8_polish_text_becomes_windows_1250) {
    Xml_Tree tree;
    tree.parse("<a>Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 ja\xC5\xBA\xC5\x84</a>");
    const std::string& t = tree.root()->text();
    // 17 letters and blanks, one byte for each, where the UTF-8 input took two for a Polish
    // letter.
    BOOST_TEST(t.size() == 17u);
    BOOST_TEST(t == "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1");
}

BOOST_AUTO_TEST_CASE(utf8_marks_and_unknown_sequences) {
    Xml_Tree tree;
    // degree sign, euro sign copied as it is, en dash, no-break space, an
    // unlisted two-byte letter (a with diaeresis) as one '?'.
    tree.parse("<a>10\xC2\xB0x \xE2\x82\xAC \xE2\x80\x93\xC2\xA0\xC3\xA4.</a>");
    BOOST_TEST(tree.root()->text() == "10\xB0x \xE2\x82\xAC - ?.");
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(xml_tree_files)

BOOST_AUTO_TEST_CASE(load_file_reads_the_file_or_says_it_cannot) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::filesystem::path file =
        dir / ("tessaline_xml_" + std::to_string(std::random_device{}()) + ".xml");
    // The unnamed stream closes at the end of the statement, so the file is complete before it is
    // read.
    std::ofstream(file, std::ios::binary) << "<root><child/></root>";
    const UnicodeString path = UnicodeString::from_utf8(file.string());
    Xml_Tree tree;
    BOOST_TEST(tree.load_file(path));
    BOOST_TEST(tree.count() == 2u);
    Xml_Tree open_tree;
    const int d = open_tree.load_file_open(path);
    // The descriptor is left open for the caller, who has to close it.
    BOOST_TEST(d >= 0);
    BOOST_TEST(kvfl_close(d) == 1);
    std::ofstream(file, std::ios::binary) << "<root>";
    Xml_Tree broken;
    BOOST_CHECK_THROW(broken.load_file(path), Xml_Exception);
    std::filesystem::remove(file);
    Xml_Tree missing;
    BOOST_TEST(!missing.load_file(path));
    BOOST_TEST(missing.load_file_open(path) == -1);
}

BOOST_AUTO_TEST_SUITE_END()
