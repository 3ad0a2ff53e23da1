// The temporary files of saves: listed while a save runs, taken off the list by the rename or
// the removal that ends it, and removed at the next start when the process that made them died
// first; nothing else a list names is touched.
#include "platform/folders.h"
#include "platform/replaced_files.h"

#include <boost/test/unit_test.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Save_Folder {
    std::string root = make_temp_folder(UnicodeString(u"tessaline-saves-")).to_utf8();
    ~Save_Folder() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(root + name, std::ios::binary) << text;
        return root + name;
    }
};

std::string text_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t list_entries() {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(saves_under_way_folder().to_utf8()))
        n += e.path().extension() == ".save" ? 1 : 0;
    return n;
}

// The temporary file a save in a child process made before the child died (as under kill -9).
std::string temp_of_a_dead_save(const std::string& target) {
    int ends[2];
    BOOST_REQUIRE(::pipe(ends) == 0);
    const pid_t child = ::fork();
    BOOST_REQUIRE(child >= 0);
    if (child == 0) {
        const std::string temp = make_temp_file_beside(UnicodeString::from_utf8(target)).to_utf8();
        (void)!::write(ends[1], temp.data(), temp.size());
        ::_exit(0);
    }
    ::close(ends[1]);
    char buffer[4096];
    const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

} // namespace

BOOST_AUTO_TEST_SUITE(saves_under_way)

BOOST_AUTO_TEST_CASE(the_temporary_file_of_a_killed_save_goes_at_the_next_start_and_the_saved_file_stays) {
    Save_Folder folder;
    const std::string target = folder.write("report.xlsx", "the workbook saved before");
    const std::string temp = temp_of_a_dead_save(target);
    BOOST_TEST_REQUIRE(!temp.empty());
    BOOST_TEST_REQUIRE(fs::exists(temp));
    // A save of this process, still running, keeps its temporary file.
    const UnicodeString own = make_temp_file_beside(UnicodeString::from_utf8(folder.root + "notes.txt"));
    BOOST_TEST_REQUIRE(!own.is_empty());
    BOOST_TEST(remove_temp_files_of_ended_saves() >= 1u);
    BOOST_TEST(!fs::exists(temp));
    BOOST_TEST(text_of(target) == "the workbook saved before");
    BOOST_TEST(fs::exists(own.to_utf8()));
    // Its rename takes it off the list.
    const std::size_t listed = list_entries();
    BOOST_TEST(rename_over(own, UnicodeString::from_utf8(folder.root + "notes.txt")));
    BOOST_TEST(list_entries() + 1 == listed);
}

BOOST_AUTO_TEST_CASE(a_list_naming_other_files_than_temporary_ones_touches_none_of_them) {
    Save_Folder folder;
    const std::string list = folder.root + "list";
    fs::create_directory(list);
    const std::string kept[] = {folder.write("report.xlsx", "x"), folder.write("report.xlsx.tmp", "x"),
                                folder.write("xx.ab!de.tmp", "x")};
    int n = 0;
    for (const std::string& path : kept)
        std::ofstream(list + "/99999-" + std::to_string(++n) + ".save") << path;
    const std::string ours = folder.write("report.xlsx.Ab12Cd.tmp", "x");
    std::ofstream(list + "/99999-9.save") << ours;
    BOOST_TEST(remove_temp_files_of_ended_saves(UnicodeString::from_utf8(list),
                                                [](std::uint32_t) { return false; }) == 1u);
    for (const std::string& path : kept)
        BOOST_TEST(fs::exists(path), path);
    BOOST_TEST(!fs::exists(ours));
    // The list is read once: every entry of an ended process goes.
    BOOST_TEST(fs::is_empty(list));
}

BOOST_AUTO_TEST_SUITE_END()
