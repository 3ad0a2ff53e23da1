/*
 * Checks the conversion of number text to doubles and the splitting of STEP text into tokens,
 * without a reader or a record table around them. Two constant tables feed the data-driven cases,
 * one sample per row; the other cases build their text in place. The tokenizer cases share one
 * order of calls: a new tokenizer is given its text by set_text(), next_token() moves to a token
 * and returns its kind, and the accessors then read the token it stopped at. No tokenizer is
 * carried over from one input to the next.
 */
#include "step/step_tokenizer.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

namespace bdata = boost::unit_test::data;

namespace {

// The value is checked for rows that are no number too: a refused text still gives what its valid
// start is worth, so "1,5" and "1e" both give 1.0 with a false result, and an empty text gives
// 0.0.
struct Real_Row {
    const char* text;
    double value;
    bool is_number;
};
// Boost prints the sample with a failure; the quotes make the empty text and the blanks around "
// 2.25  " visible.
std::ostream& operator<<(std::ostream& os, const Real_Row& r) {
    return os << '"' << r.text << '"';
}

// Numbers out of a double's range still count as numbers: too large becomes infinity with the sign
// kept, too small becomes 0.
const Real_Row real_rows[] = {
    {"1.", 1.0, true},
    {".5", 0.5, true},
    {"-.5", -0.5, true},
    {"1E3", 1000.0, true},
    {"1.5E-3", 0.0015, true},
    {"  2.25  ", 2.25, true},
    {"+7", 7.0, true},
    {"0.1", 0.1, true},
    {"123456789012345678901234567890", 123456789012345678901234567890.0, true},
    {"1.0E+400", std::numeric_limits<double>::infinity(), true},
    {"-1.0E+400", -std::numeric_limits<double>::infinity(), true},
    {"1E-400", 0.0, true},
    {"1.7976931348623157E308", 1.7976931348623157e308, true},
    {"2.2250738585072014E-308", 2.2250738585072014e-308, true},
    {"1e", 1.0, false},
    {"", 0.0, false},
    {".", 0.0, false},
    {"1,5", 1.0, false},
};

BOOST_AUTO_TEST_SUITE(step_tokenizer)

BOOST_DATA_TEST_CASE(numbers_convert_without_the_locale, bdata::make(real_rows), row) {
    // Starts at a value no row expects, so a conversion that leaves its output untouched fails
    // even in the rows that expect 0.0.
    double value = -1.0;
    bool ok = parse_real(row.text, std::char_traits<char>::length(row.text), value);
    BOOST_TEST(ok == row.is_number);
    // Infinities are compared exactly, since the difference of two equal infinities is NaN and no
    // relative tolerance can be taken from it.
    if (std::isinf(row.value))
        BOOST_TEST(value == row.value);
    else
        BOOST_TEST(value == row.value, boost::test_tools::tolerance(1e-15));
}

// -0.0 compares equal to 0.0, so only the sign bit can show that the minus was kept.
BOOST_AUTO_TEST_CASE(negative_zero_keeps_its_sign) {
    double value = 1.0;
    BOOST_TEST(parse_real("-0.0", 4, value));
    BOOST_TEST(std::signbit(value));
}

// The expected text is what the tokenizer hands out, not the source characters: ".T." gives T
// without its points and "+3" gives 3, while "-12" keeps its minus.
struct Token_Row {
    const char* text;
    int kind;
    const char* token_text;
};
std::ostream& operator<<(std::ostream& os, const Token_Row& r) {
    return os << '"' << r.text << '"';
}

// A character after the token shows where it must end. A sign belongs to a number only when one
// follows: "-.5" is one real, but "-a" gives a minus alone. The byte 0xFF reads as the end of the
// text.
const Token_Row token_rows[] = {
    {"IFCWALL(", step_token::keyword, "IFCWALL"},
    {"_x1,", step_token::keyword, "_x1"},
    {"12,", step_token::integer, "12"},
    {"-12)", step_token::integer, "-12"},
    {"+3", step_token::integer, "3"},
    {"-.5", step_token::real, "-.5"},
    {"1.E2", step_token::real, "1.E2"},
    {".T.", step_token::enumeration, "T"},
    {".NOTDEFINED.,", step_token::enumeration, "NOTDEFINED"},
    {"+a", step_token::plus, "+"},
    {"-a", step_token::minus, "-"},
    {"*", step_token::star, "*"},
    {"/x", step_token::slash, "/"},
    {"=", step_token::equals, "="},
    {"$", step_token::dollar, "$"},
    {"#", step_token::hash, "#"},
    {";", step_token::semicolon, ";"},
    {"/* note */ 5", step_token::integer, "5"},
    {"", step_token::end, ""},
    {"\xFF", step_token::end, ""},
    {"..", step_token::other, "."},
    {"?", step_token::other, "?"},
};

BOOST_DATA_TEST_CASE(tokens_have_their_kind_and_text, bdata::make(token_rows), row) {
    Step_Tokenizer t;
    std::string text = row.text;
    t.set_text(text);
    BOOST_TEST(t.next_token() == row.kind);
    BOOST_TEST(std::string(t.text(), t.text_length()) == row.token_text);
}

// The comma as third token shows that the pushed-back token is repeated once and that reading then
// goes on behind it.
BOOST_AUTO_TEST_CASE(push_back_repeats_the_token) {
    Step_Tokenizer t;
    std::string text = "A,B";
    t.set_text(text);
    BOOST_TEST(t.next_token() == step_token::keyword);
    t.push_back();
    BOOST_TEST(t.next_token() == step_token::keyword);
    BOOST_TEST(std::string(t.text()) == "A");
    BOOST_TEST(t.next_token() == step_token::comma);
}

// The first digit, 0, is the count and gives no byte; A1 and FF are the two bytes left.
BOOST_AUTO_TEST_CASE(binary_reads_pairs_after_the_unused_bit_count) {
    Step_Tokenizer t;
    std::string text = "\"0A1FF\"";
    t.set_text(text);
    BOOST_TEST(t.next_token() == step_token::binary);
    BOOST_TEST(t.binary_value().size() == 2u);
    BOOST_TEST(t.binary_value()[0] == 0xA1);
    BOOST_TEST(t.binary_value()[1] == 0xFF);
}

BOOST_AUTO_TEST_CASE(unterminated_literal_comment_and_binary_end_with_the_text) {
    for (std::string text : {".ABC", "/* open", "\"0AB"}) {
        Step_Tokenizer t;
        t.set_text(text);
        t.next_token();
        BOOST_TEST(t.next_token() == step_token::end, text);
    }
}

// The bytes of a pooled text pointer may hold any value, quotes, points and the
// marker itself among them; an unclosed binary, literal or comment must not read into them.
BOOST_AUTO_TEST_CASE(unclosed_tokens_end_at_a_string) {
    static const char16_t text[] = u"x";
    const char16_t* pointer = text;
    for (std::string start : {"\"0A", ".ABC", "/*"}) {
        std::string record = start + step_string_marker;
        // Appended with an explicit length because the pointer's bytes may include zeros, which
        // would cut a C string short.
        record.append(reinterpret_cast<const char*>(&pointer), sizeof pointer);
        // A hostile tail: a quote, a point, a comment end and a marker with a bad pointer.
        record += "\".*/\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF";
        Step_Tokenizer t;
        t.set_text(record);
        // An unclosed comment gives no token, so there the string comes first; the binary and the
        // literal each give one token before it.
        if (start != "/*") t.next_token();
        BOOST_TEST(t.next_token() == step_token::string, start);
        BOOST_TEST((t.string_value() == pointer), start);
    }
}

// A number past the token limit keeps the limit's text but is read whole: the next token is what
// follows its last digit.
BOOST_AUTO_TEST_CASE(long_numbers_keep_their_text_to_the_token_limit_and_read_whole) {
    // In the second row the kept text is all zeros, yet the value is 42, and "E-1" past the limit
    // still turns 2 into 0.2: values come from the whole number, not from text(). The integer
    // column is not compared for reals.
    const struct {
        std::string text;
        int kind;
        int64_t integer;
        double real;
    } rows[] = {
        {std::string(step_token_max + 10, '1'), step_token::integer, std::numeric_limits<int64_t>::max(), 0.0},
        {std::string(step_token_max + 10, '0') + "42", step_token::integer, 42, 42.0},
        {"-" + std::string(step_token_max, '0') + "42", step_token::integer, -42, -42.0},
        {"0." + std::string(step_token_max, '0') + "1", step_token::real, 0, 0.0},
        {"2." + std::string(step_token_max, '0') + "E-1", step_token::real, 0, 0.2},
        {"2." + std::string(step_token_max, '0') + "E+1", step_token::real, 0, 20.0},
    };
    for (const auto& row : rows) {
        const std::string text = row.text + ",5";
        Step_Tokenizer t;
        t.set_text(text);
        const int kind = t.next_token();
        BOOST_TEST(kind == row.kind, row.text.substr(0, 10));
        BOOST_TEST(t.text_length() == step_token_max);
        if (kind == step_token::integer) {
            BOOST_TEST(t.integer_value() == row.integer);
            // The saturated row is left out, so its real column is never compared.
            if (row.integer != std::numeric_limits<int64_t>::max()) BOOST_TEST(t.integer_as_real() == row.real);
        } else {
            BOOST_TEST(t.real_value() == row.real);
        }
        // Reading the short 5 afterwards shows that neither value of the long number lingers in
        // the next token.
        BOOST_TEST(t.next_token() == step_token::comma);
        BOOST_TEST(t.next_token() == step_token::integer);
        BOOST_TEST(t.integer_value() == 5);
        BOOST_TEST(t.integer_as_real() == 5.0);
    }
}

// Integers saturate at the ends of the 64-bit range: the last value that fits, the first that does
// not (by its last digit and by its length), on both sides.
BOOST_AUTO_TEST_CASE(integers_saturate_just_past_the_range) {
    // 922337203685477580 is the largest start that can take another digit: with 7 it is the
    // maximum, with 8 it saturates. The negative side reaches one further, so -9223372036854775808
    // is still exact.
    constexpr int64_t most = std::numeric_limits<int64_t>::max();
    constexpr int64_t least = std::numeric_limits<int64_t>::min();
    const struct {
        const char* text;
        int64_t value;
    } rows[] = {
        {"9223372036854775806", most - 1}, {"9223372036854775807", most},  {"9223372036854775808", most},
        {"9223372036854775809", most},     {"9223372036854775810", most},  {"92233720368547758070", most},
        {"922337203685477580", most / 10}, {"-9223372036854775807", -most}, {"-9223372036854775808", least},
        {"-9223372036854775809", least},   {"0", 0},                        {"-0", 0},
    };
    for (const auto& row : rows) {
        Step_Tokenizer t;
        t.set_text(row.text, std::char_traits<char>::length(row.text));
        BOOST_TEST(t.next_token() == step_token::integer, row.text);
        BOOST_TEST(t.integer_value() == row.value, row.text);
    }
}

// Reals scaled down by 10^0 to 10^21: each scale is the product of that many tens in extended
// precision (exact), so the value is the mantissa over it, rounded once.
BOOST_AUTO_TEST_CASE(small_scales_are_products_of_tens) {
    // Multiplied after each pass, so it equals 10^exponent in the body: "7003E-3" is compared with
    // 7003 / 1000. The products stay exact because 10^21 is 2^21 times 5^21, and 5^21 needs just
    // 49 bits.
    long double scale = 1.0L;
    for (int exponent = 0; exponent < 22; ++exponent, scale *= 10.0L) {
        const std::string text = "7003E-" + std::to_string(exponent);
        double value = 0.0;
        BOOST_TEST(parse_real(text.c_str(), text.size(), value), text);
        BOOST_TEST(value == static_cast<double>(7003.0L / scale), text);
    }
}

BOOST_AUTO_TEST_SUITE_END()

} // namespace
