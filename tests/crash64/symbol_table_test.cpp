/*
 * Checks the address-to-name tables that load_map_text fills and that the save and load calls
 * write and read back. The tables are shared between the cases, so each one loads its own text
 * first; a load replaces what was there.
 */
#include "crash64/kv_map_file.h"

#include <boost/test/unit_test.hpp>

#include <cstdio>
#include <filesystem>
#include <string>

using namespace kv_error_context;

BOOST_AUTO_TEST_SUITE(symbol_table)

BOOST_AUTO_TEST_CASE(lookups_name_exact_function_starts_and_the_unit_below) {
    load_map_text("modules\r\n"
                  "0000000000001000 a.cpp.o\r\n"
                  "0000000000002000 b.cpp.o, c.cpp.o\r\n"
                  "functions\r\n"
                  "0000000000001010 first(), alias()\r\n"
                  "0000000000002020 second(int)\r\n"
                  "00000000000030AB\r\n");
    BOOST_TEST(module_count() == 2u);
    BOOST_TEST(function_count() == 3u);
    BOOST_TEST(std::string(get_function_name(0x1010)) == "first(), alias()");
    // A function matches at its start address only. The line without a name is counted, but looks
    // up as empty.
    BOOST_TEST(std::string(get_function_name(0x1011)) == "");
    BOOST_TEST(std::string(get_function_name(0x30ab)) == "");
    BOOST_TEST(std::string(get_module_name(0x0fff)) == "");
    BOOST_TEST(std::string(get_module_name(0x1000)) == "a.cpp.o");
    BOOST_TEST(std::string(get_module_name(0x1fff)) == "a.cpp.o");
    // A unit reaches up to the next one's start, and the last has no upper end.
    BOOST_TEST(std::string(get_module_name(0x7fffffff)) == "b.cpp.o, c.cpp.o");
}

BOOST_AUTO_TEST_CASE(a_section_ends_at_its_first_other_line_and_missing_headings_leave_it_empty) {
    load_map_text("0000000000001000 before any heading\r\n"
                  "modules\r\n"
                  "0000000000001000 a.o\r\n"
                  "garbage\r\n"
                  "0000000000002000 not read\r\n"
                  "functions\r\n"
                  "0000000000001000 f\r\n");
    // The garbage line ends the modules section, so the address after it is not counted, yet the
    // functions heading further down is still found.
    BOOST_TEST(module_count() == 1u);
    BOOST_TEST(std::string(get_function_name(0x1000)) == "f");
    load_map_text("nothing of a table\r\n");
    BOOST_TEST(module_count() == 0u);
    BOOST_TEST(function_count() == 0u);
    BOOST_TEST(std::string(get_module_name(0x1000)) == "");
}

BOOST_AUTO_TEST_CASE(saved_tables_read_back_and_damaged_files_leave_them_empty) {
    load_map_text("modules\r\n0000000000000010 u.o\r\nfunctions\r\n0000000000000020 g()\r\n");
    const auto path = std::filesystem::temp_directory_path() / "tessaline_symbol_table_test.txt";
    save_our_map_file(UnicodeString::from_utf8(path.string()));
    // Emptying the tables first makes sure that g() below comes from the file.
    load_map_text("");
    BOOST_TEST(load_our_map_file(UnicodeString::from_utf8(path.string())));
    BOOST_TEST(std::string(get_function_name(0x20)) == "g()");
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        // The first two bytes form a valid zlib header, so a look at the header alone would not
        // reject the file.
        std::fputs("\x78\x9c garbage that is no zlib stream", f);
        std::fclose(f);
    }
    BOOST_TEST(!load_our_map_file(UnicodeString::from_utf8(path.string())));
    BOOST_TEST(function_count() == 0u);
    std::filesystem::remove(path);
    BOOST_TEST(!load_our_map_file(u"/nonexistent/table.kvmpf"));
}

BOOST_AUTO_TEST_SUITE_END()
