/*
 * Pins how one line of text is cut into pieces: comma-separated fields through Csv_Buffer, and
 * command lines through split_command_line and set_program_arguments. The helpers copy a buffer's
 * fields into a vector, so that a whole result is compared at once. The command line splitter
 * keeps its place between calls: a null argument goes on with the line given before.
 */
#include "core/command_line.h"
#include "core/csv_buffer.h"
#include "platform/unicode_string.h"

#include <boost/test/unit_test.hpp>

#include <string>
#include <vector>

namespace {

std::vector<std::string> fields_of(const Csv_Buffer& csv) {
    std::vector<std::string> out;
    for (std::uint32_t i = 0; i < csv.count(); ++i)
        out.emplace_back(csv.field(i));
    return out;
}

// text is taken by value because the buffer is given a writable pointer to its characters; the
// fields are copied out before csv and text go out of scope.
std::vector<std::string> split(std::string text, bool line_break = false) {
    Csv_Buffer csv(',', line_break);
    csv.split(text.data());
    return fields_of(csv);
}

} // namespace

BOOST_AUTO_TEST_SUITE(text_splitting)

BOOST_AUTO_TEST_CASE(csv_handles_escapes_quotes_and_doubled_quotes) {
    BOOST_TEST(split(R"(a\,b,"c,d","""e""")") == (std::vector<std::string>{"a,b", "c,d", "\"e\""}),
               boost::test_tools::per_element());
}

BOOST_AUTO_TEST_CASE(csv_keeps_empty_inner_fields_but_no_empty_last_one) {
    BOOST_TEST(split("a,,b,") == (std::vector<std::string>{"a", "", "b"}), boost::test_tools::per_element());
    BOOST_TEST(split("").empty());
    // The comma ends one empty field and nothing follows it, so there is one field here, not two.
    BOOST_TEST(split(",") == (std::vector<std::string>{""}), boost::test_tools::per_element());
}

BOOST_AUTO_TEST_CASE(csv_line_break_option_keeps_inner_quotes) {
    BOOST_TEST(split(R"("say "hi" now",x)", true) == (std::vector<std::string>{R"(say "hi" now)", "x"}),
               boost::test_tools::per_element());
}

BOOST_AUTO_TEST_CASE(csv_field_may_hold_any_byte) {
    // 0xBA is a letter of the 8-bit code page; it must not split a field.
    BOOST_TEST(split("Wie\xBA,b") == (std::vector<std::string>{"Wie\xBA", "b"}),
               boost::test_tools::per_element());
}

BOOST_AUTO_TEST_CASE(command_line_words_lose_their_quotes) {
    std::u16string line = u"tessaline.exe  \"C:/My Models/a b.ifc\" -lang Polski";
    std::vector<std::u16string> words;
    for (char16_t* word = split_command_line(line.data()); word != nullptr;
         word = split_command_line(nullptr))
        words.emplace_back(word);
    BOOST_TEST_REQUIRE(words.size() == 4u);
    BOOST_TEST(UnicodeString(words[1]) == UnicodeString(u"C:/My Models/a b.ifc"));
    BOOST_TEST(UnicodeString(words[3]) == UnicodeString(u"Polski"));
    // The caller's line is unchanged after the walk, quotes and both blanks included, although it
    // was passed by a writable pointer.
    BOOST_TEST(UnicodeString(line) == UnicodeString(u"tessaline.exe  \"C:/My Models/a b.ifc\" -lang Polski"));
    BOOST_TEST((split_command_line(nullptr) == nullptr));
}

BOOST_AUTO_TEST_CASE(program_arguments_end_with_null) {
    const char* argv[] = {"tessaline", "-lang", "Polski"};
    set_program_arguments(3, argv);
    BOOST_TEST(program_argument_count() == 3);
    BOOST_TEST((program_arguments()[3] == nullptr));
    // A second call replaces the first list: the count goes from 3 to 2.
    set_program_arguments(u"prog \"a b\"");
    BOOST_TEST(program_argument_count() == 2);
    BOOST_TEST(UnicodeString(program_arguments()[1]) == UnicodeString(u"a b"));
}

BOOST_AUTO_TEST_SUITE_END()
