/*
 * Starts real programs and checks exit codes, untouched arguments and failures, then covers the
 * helpers around processes: splitting command lines, error texts, modifier keys, version texts and
 * the processor limit of a control group. The splitting and the limit run from tables, the latter
 * against a file tree written to a temporary folder, so the result does not depend on the
 * machine's own limits.
 */
#include "platform/exception.h"
#include "platform/folders.h"
#include "platform/processes.h"
#include "platform/version_info.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <utility>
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

// Backslashes are special only before a quote: two of them give one and leave the quote to open or
// close, so a\\"b c" becomes a\b c, while a single one makes the quote a plain character.
// Elsewhere they stay as written, as in path\to\dir\. An empty pair of quotes is an argument of
// its own, but blanks alone give none.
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
    // A start value that neither program returns shows that the code was really written.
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
    // A shell would end the command at the semicolon and run the part in $( ), so the file would
    // get another name.
    const UnicodeString marker = folder + u("a;b $(echo c) 'd'");
    int code = -1;
    BOOST_TEST(run_process({u("touch"), marker}, &code, true));
    BOOST_TEST(code == 0);
    BOOST_TEST(std::filesystem::exists(marker.to_utf8()));
    const auto entries = std::distance(std::filesystem::directory_iterator(folder.to_utf8()),
                                       std::filesystem::directory_iterator());
    // Exactly one entry shows that the text was not split into several files.
    BOOST_TEST(entries == 1);
    std::filesystem::remove_all(folder.to_utf8());
}

BOOST_AUTO_TEST_CASE(a_missing_program_gives_false_and_keeps_the_exit_code) {
    // An absolute path, a name looked up in PATH and an empty argument list all fail without
    // touching the caller's code.
    int code = 42;
    BOOST_TEST(!run_process({u("/nonexistent/tessaline-no-such-program")}, &code, true));
    BOOST_TEST(!run_process({u("tessaline-no-such-program-in-path")}, &code, true));
    BOOST_TEST(!run_process({}, &code, true));
    BOOST_TEST(code == 42);
}

BOOST_DATA_TEST_CASE(command_lines_split_as_windows_does, bdata::make(split_rows), row) {
    const auto arguments = command_line_arguments(u(row.line));
    // The loop indexes both lists by the same position, so a difference in length has to end the
    // case here.
    BOOST_TEST_REQUIRE(arguments.size() == row.arguments.size());
    for (std::size_t i = 0; i < arguments.size(); ++i)
        BOOST_TEST(arguments[i] == u(row.arguments[i]));
}

BOOST_AUTO_TEST_CASE(error_texts_name_the_code) {
    // ENOENT is 2 on Linux; with true the number stands before the text. A code the system does
    // not know gives an empty text even then.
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
    // The query is shared by the whole program, so it is taken out again; without one, no key
    // counts as down.
    install_modifier_key_query(nullptr);
    BOOST_TEST(!is_alt_down());
}

BOOST_AUTO_TEST_CASE(version_texts_and_missing_version_information) {
    VersionInfo version;
    version.set(2, 31, 4, 117, false);
    // The build number, 117 here, is left out of the short text.
    BOOST_TEST(version.short_text() == u("v.2.31.4"));
    BOOST_TEST(version.build() == 117);
    BOOST_TEST(program_version().short_text().starts_with(u"v."));
    // Construction does not fail for a file without version information; the exception comes with
    // the first value asked for.
    VersionInfo other(u("/bin/sh"));
    BOOST_CHECK_THROW(other.major(), Exception);
    BOOST_CHECK_THROW(other.major(), Exception); // a failed load is tried again
}

// A control group tree as the kernel mounts it: each file's path under the mount and its text.
struct Quota_Row {
    // self_cgroup is the text that names the process's groups, one hierarchy a line; processors is
    // the expected result, where 0 means no limit.
    const char* name;
    const char* self_cgroup;
    std::vector<std::pair<const char*, const char*>> files;
    unsigned processors;
};

std::ostream& operator<<(std::ostream& os, const Quota_Row& row) {
    return os << row.name;
}

// The limit is the quota divided by the period, rounded up: 150000 over 100000 is 1.5 and gives 2.
// The groups above count too: app allows 1 and app/viewer 4, so the result is 1. Text that cannot
// be read, a period of 0 or a quota of max or -1 gives 0, no limit.
const Quota_Row quota_rows[] = {
    {"v2 two processors", "0::/\n", {{"cpu.max", "200000 100000\n"}}, 2},
    {"v2 none", "0::/\n", {{"cpu.max", "max 100000\n"}}, 0},
    {"v2 half a processor rounds up", "0::/\n", {{"cpu.max", "50000 100000\n"}}, 1},
    {"v2 one and a half", "0::/\n", {{"cpu.max", "150000 100000\n"}}, 2},
    {"v2 the tightest above the group",
     "0::/app/viewer\n",
     {{"app/cpu.max", "100000 100000\n"}, {"app/viewer/cpu.max", "400000 100000\n"}},
     1},
    {"v2 a group not mounted reads the root", "0::/docker/abc\n", {{"cpu.max", "200000 100000\n"}}, 2},
    {"v2 no file", "0::/\n", {}, 0},
    {"v2 a period of 0", "0::/\n", {{"cpu.max", "200000 0\n"}}, 0},
    {"v2 garbage", "0::/\n", {{"cpu.max", "two processors\n"}}, 0},
    {"v2 a number too large", "0::/\n", {{"cpu.max", "99999999999999999999999 100000\n"}}, 0},
    {"v2 a path above the root", "0::/../../x\n", {{"cpu.max", "200000 100000\n"}}, 2},
    {"v1 two processors",
     "12:pids:/\n3:cpu,cpuacct:/\n",
     {{"cpu/cpu.cfs_quota_us", "200000\n"}, {"cpu/cpu.cfs_period_us", "100000\n"}},
     2},
    {"v1 none",
     "3:cpu,cpuacct:/\n",
     {{"cpu/cpu.cfs_quota_us", "-1\n"}, {"cpu/cpu.cfs_period_us", "100000\n"}},
     0},
    {"v1 mounted as cpu,cpuacct",
     "3:cpuacct,cpu:/user\n",
     {{"cpu,cpuacct/user/cpu.cfs_quota_us", "300000\n"}, {"cpu,cpuacct/user/cpu.cfs_period_us", "100000\n"}},
     3},
    {"v1 cpuset is not cpu",
     "4:cpuset:/\n",
     {{"cpu/cpu.cfs_quota_us", "200000\n"}, {"cpu/cpu.cfs_period_us", "100000\n"}},
     0},
    {"mixed: the tighter of v1 and v2",
     "3:cpu:/\n0::/\n",
     {{"cpu/cpu.cfs_quota_us", "300000\n"},
      {"cpu/cpu.cfs_period_us", "100000\n"},
      {"cpu.max", "100000 100000\n"}},
     1},
};

BOOST_DATA_TEST_CASE(cpu_quota_gives_the_processors_of_a_container, bdata::make(quota_rows), row) {
    const std::filesystem::path root = make_temp_folder(u("tessaline-cgroup-")).to_utf8();
    for (const auto& [name, text] : row.files) {
        const std::filesystem::path file = root / name;
        // The names may hold folders of their own, such as app/viewer, and a stream does not
        // create them.
        std::filesystem::create_directories(file.parent_path());
        // The unnamed stream is closed at the end of the statement, so the text is on file before
        // the limit is read.
        std::ofstream(file) << text;
    }
    // The result is kept and checked only after the tree is removed, so a failed check leaves no
    // files behind.
    const unsigned processors = cpu_quota_processors(root.string(), row.self_cgroup);
    std::filesystem::remove_all(root);
    BOOST_TEST(processors == row.processors);
}

BOOST_AUTO_TEST_SUITE_END()
