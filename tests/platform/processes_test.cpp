#include "platform/exception.h"
#include "platform/folders.h"
#include "platform/processes.h"
#include "platform/version_info.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

UnicodeString u(const char* s) {
    return UnicodeString::from_utf8(s);
}

struct Split_Row {
    const char* line;
    std::vector<const char*> arguments;
};

std::ostream& operator<<(std::ostream& os, const Split_Row& row) {
    return os << row.line;
}

const Split_Row split_rows[] = {
    {"a b  c", {"a", "b", "c"}},
    {"\"C:\\Program Files\\x.exe\" -lang English", {"C:\\Program Files\\x.exe", "-lang", "English"}},
    {"a\\\\\"b c\" d", {"a\\b c", "d"}},
    {"a\\\"b", {"a\"b"}},
    {"\"\" x", {"", "x"}},
    {"  ", {}},
    {"path\\to\\dir\\ x", {"path\\to\\dir\\", "x"}},
};

} // namespace

BOOST_AUTO_TEST_SUITE(processes)

BOOST_AUTO_TEST_CASE(run_process_waits_and_gives_the_exit_code) {
    int code = -5;
    BOOST_TEST(run_process({u("sh"), u("-c"), u("exit 7")}, &code, true));
    BOOST_TEST(code == 7);
    BOOST_TEST(run_process({u("true")}, &code, true));
    BOOST_TEST(code == 0);
    BOOST_TEST(start_process({u("true")}));
}

BOOST_AUTO_TEST_CASE(arguments_reach_the_program_unchanged) {
    // Shell characters in an argument stay text: nothing here runs a shell.
    const UnicodeString folder = make_temp_folder(u("tessaline-run-"));
    const UnicodeString marker = folder + u("a;b $(echo c) 'd'");
    int code = -1;
    BOOST_TEST(run_process({u("touch"), marker}, &code, true));
    BOOST_TEST(code == 0);
    BOOST_TEST(std::filesystem::exists(marker.to_utf8()));
    const auto entries = std::distance(std::filesystem::directory_iterator(folder.to_utf8()),
                                       std::filesystem::directory_iterator());
    BOOST_TEST(entries == 1);
    std::filesystem::remove_all(folder.to_utf8());
}

BOOST_AUTO_TEST_CASE(a_missing_program_gives_false_and_keeps_the_exit_code) {
    int code = 42;
    BOOST_TEST(!run_process({u("/nonexistent/tessaline-no-such-program")}, &code, true));
    BOOST_TEST(!run_process({u("tessaline-no-such-program-in-path")}, &code, true));
    BOOST_TEST(!run_process({}, &code, true));
    BOOST_TEST(code == 42);
}

BOOST_DATA_TEST_CASE(command_lines_split_as_windows_does, bdata::make(split_rows), row) {
    const auto arguments = command_line_arguments(u(row.line));
    BOOST_TEST_REQUIRE(arguments.size() == row.arguments.size());
    for (std::size_t i = 0; i < arguments.size(); ++i)
        BOOST_TEST(arguments[i] == u(row.arguments[i]));
}

BOOST_AUTO_TEST_CASE(error_texts_name_the_code) {
    BOOST_TEST(system_error_text(ENOENT, true).starts_with(u"2: "));
    BOOST_TEST(system_error_text(ENOENT, false).length() > 3);
    BOOST_TEST(system_error_text(987654, true).is_empty());
    BOOST_TEST(!is_wow64());
}

BOOST_AUTO_TEST_CASE(modifier_keys_come_from_the_installed_query) {
    BOOST_TEST(!is_ctrl_down());
    install_modifier_key_query([] { return modifier_ctrl | modifier_alt; });
    BOOST_TEST(is_ctrl_down());
    BOOST_TEST(!is_shift_down());
    BOOST_TEST(is_alt_down());
    install_modifier_key_query(nullptr);
    BOOST_TEST(!is_alt_down());
}

BOOST_AUTO_TEST_CASE(version_texts_and_missing_version_information) {
    VersionInfo version;
    version.set(2, 31, 4, 117, false);
    BOOST_TEST(version.short_text() == u("v.2.31.4"));
    BOOST_TEST(version.build() == 117);
    BOOST_TEST(program_version().short_text().starts_with(u"v."));
    VersionInfo other(u("/bin/sh"));
    BOOST_CHECK_THROW(other.major(), Exception);
    BOOST_CHECK_THROW(other.major(), Exception); // a failed load is tried again
}

BOOST_AUTO_TEST_SUITE_END()
