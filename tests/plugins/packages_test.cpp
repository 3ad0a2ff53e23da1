// Plug-in packages in the project container: a save carries every package over
// that no plug-in writes anew, a plug-in that saves replaces exactly its own
// folder (never one that only begins with its name), and a plug-in loading a
// model sees the sub-folders of its own package.
#include "plugins_test_support.h"

#include "../crafted_zip.h"

#include "core/zip_file.h"
#include "core/zip_write_file.h"
#include "plugins/plugin_api.h"
#include "plugins/plugin_packages.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <set>
#include <string>

namespace bdata = boost::unit_test::data;
using plugin::PluginContainer;

namespace {

const char* const previous_entries[] = {"ts_tree.xml", "ab/b.dat", "ab/sub/c.dat",
                                        "abc/c.dat",   "p/a.dat",  "p/x/1.dat"};

void write_archive(const std::filesystem::path& path, const std::vector<std::string>& names) {
    Zip_Write_File zip(UnicodeString::from_utf8(path.string()), true);
    for (const std::string& name : names) {
        zip.begin_entry(name.c_str());
        zip.write(name.data(), name.size());
    }
    zip.close();
}

std::set<std::string> entries_of(const std::filesystem::path& path) {
    Zip_File zip(UnicodeString::from_utf8(path.string()));
    std::set<std::string> names;
    for (bool more = zip.first_entry(); more; more = zip.next_entry())
        names.insert(zip.entry_name());
    return names;
}

// The project's own entry and the packages: what a save writes into the new archive.
void save(PluginContainer& c, const std::filesystem::path& previous, const std::filesystem::path& to) {
    Zip_Write_File zip(UnicodeString::from_utf8(to.string()), true);
    zip.begin_entry("ts_tree.xml");
    BOOST_TEST(c.on_model_save_v2(&zip, UnicodeString::from_utf8(previous.string())) == 0);
    BOOST_TEST(c.writing_container == nullptr);
    zip.close();
}

PluginContainer* saving_container = nullptr;
void write_new_package() {
    saving_container->writing_container->begin_entry("ab/new.dat");
}

struct Save_Row {
    const char* case_name;
    bool plugin_loaded;
    bool wants_to_save;
    std::set<std::string> expected;
};
std::ostream& operator<<(std::ostream& os, const Save_Row& r) {
    return os << r.case_name;
}
const Save_Row save_rows[] = {
    {"no plug-in loaded",
     false,
     false,
     {"ts_tree.xml", "ab/b.dat", "ab/sub/c.dat", "abc/c.dat", "p/a.dat", "p/x/1.dat"}},
    {"ab loaded, nothing to save",
     true,
     false,
     {"ts_tree.xml", "ab/b.dat", "ab/sub/c.dat", "abc/c.dat", "p/a.dat", "p/x/1.dat"}},
    {"ab saves", true, true, {"ts_tree.xml", "ab/new.dat", "abc/c.dat", "p/a.dat", "p/x/1.dat"}},
};

} // namespace

BOOST_AUTO_TEST_SUITE(packages)

BOOST_DATA_TEST_CASE(a_save_keeps_every_package_nobody_writes_anew, bdata::make(save_rows), row) {
    One_Plugin one("good_plugin", row.plugin_loaded ? "ab.so" : "other.so");
    if (!row.plugin_loaded) std::filesystem::remove(one.folder.plugins() / "other.so");
    one.load_all();
    const std::filesystem::path previous = one.folder.path / "previous.tsf";
    write_archive(previous, {std::begin(previous_entries), std::end(previous_entries)});
    if (row.plugin_loaded) {
        saving_container = one.container.get();
        on_save_tsf(one.handle(), &write_new_package);
        need_save_tsf(one.handle(), row.wants_to_save ? 1 : 0);
    }
    const std::filesystem::path saved = one.folder.path / "saved.tsf";
    save(*one.container, previous, saved);
    BOOST_TEST(entries_of(saved) == row.expected, boost::test_tools::per_element());
    saving_container = nullptr;
}

BOOST_AUTO_TEST_CASE(packages_survive_saving_twice_without_their_plugins) {
    Program_Folder folder;
    PluginContainer c(nullptr, folder.options());
    write_archive(folder.path / "first.tsf", {"ts_tree.xml", "p/a.dat", "p/x/1.dat"});
    save(c, folder.path / "first.tsf", folder.path / "second.tsf");
    save(c, folder.path / "second.tsf", folder.path / "third.tsf");
    BOOST_TEST(entries_of(folder.path / "third.tsf") ==
                   (std::set<std::string>{"ts_tree.xml", "p/a.dat", "p/x/1.dat"}),
               boost::test_tools::per_element());
    // A model that came from no container carries nothing over.
    save(c, folder.path / "model.ifc", folder.path / "fourth.tsf");
    BOOST_TEST(entries_of(folder.path / "fourth.tsf") == std::set<std::string>{"ts_tree.xml"},
               boost::test_tools::per_element());
}

// A container from elsewhere: a package entry whose checksum fails, one whose data is whole,
// and folders no plug-in can be named after.
BOOST_AUTO_TEST_CASE(damaged_entries_and_folders_no_plugin_owns_are_not_carried_over) {
    Program_Folder folder;
    PluginContainer c(nullptr, folder.options());
    crafted::Entry damaged = crafted::stored("p/a.dat", "the package's first file");
    damaged.crc ^= 1;
    const std::vector<crafted::Entry> entries{
        crafted::stored("ts_tree.xml", "<root/>"), damaged, crafted::stored("p/b.dat", "whole"),
        crafted::stored("../evil/x.dat", "outside"), crafted::stored("p/../../y.dat", "outside too")};
    const std::string bytes = crafted::archive(entries);
    std::ofstream(folder.path / "first.tsf", std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    save(c, folder.path / "first.tsf", folder.path / "second.tsf");
    BOOST_TEST(entries_of(folder.path / "second.tsf") == (std::set<std::string>{"ts_tree.xml", "p/b.dat"}),
               boost::test_tools::per_element());
    BOOST_TEST_REQUIRE(c.left_out_entries.size() == 1u);
    BOOST_TEST(c.left_out_entries.front().to_utf8() == "p/a.dat");
    // What is carried over reads back whole.
    Zip_File saved(UnicodeString::from_utf8((folder.path / "second.tsf").string()));
    BOOST_TEST_REQUIRE(saved.find_entry("p/b.dat"));
    BOOST_TEST(saved.verify_entry());
}

// A container from elsewhere of a package in every one of its entries' folders: each folder walked
// the whole directory for its files and each file was then looked for by its name, the square of
// the entries (3,000 packages: 18 million directory records read; 20,000, from a file of 2 MB,
// kept a save going for many minutes). One walk finds them, and each is read at its place.
BOOST_AUTO_TEST_CASE(a_save_carrying_over_many_packages_reads_the_directory_a_few_times_over) {
    Program_Folder folder;
    constexpr int packages = 3000;
    std::vector<std::string> names{"ts_tree.xml"};
    for (int i = 0; i < packages; ++i)
        names.push_back("p" + std::to_string(i) + "/a.dat");
    // One package of two files, and a folder no plug-in can be named after.
    names.push_back("p7/b.dat");
    names.push_back("../evil/x.dat");
    const std::filesystem::path previous = folder.path / "first.tsf";
    write_archive(previous, names);
    Zip_File zip(UnicodeString::from_utf8(previous.string()));
    const std::set<UnicodeString> folders = plugin::get_tsf_directories(&zip);
    BOOST_TEST(folders.size() == static_cast<std::size_t>(packages));
    const std::size_t steps_before = zip.directory_step_count();
    const std::filesystem::path saved = folder.path / "second.tsf";
    std::vector<UnicodeString> left_out;
    {
        Zip_Write_File out(UnicodeString::from_utf8(saved.string()), true);
        plugin::copy_files_in_tsf_directories(folders, &zip, &out, &left_out);
        out.close();
    }
    const std::size_t steps = zip.directory_step_count() - steps_before;
    BOOST_TEST(steps <= 4 * names.size(),
               steps << " directory records read for " << names.size() << " entries");
    BOOST_TEST(left_out.empty());
    std::set<std::string> expected(names.begin() + 1, names.end() - 1);
    BOOST_TEST(entries_of(saved) == expected);
    // The files of one folder follow each other, the folders in their order, as before.
    Zip_File copy(UnicodeString::from_utf8(saved.string()));
    BOOST_TEST_REQUIRE(copy.find_entry("p7/b.dat"));
    std::vector<std::string> order;
    for (bool more = copy.first_entry(); more; more = copy.next_entry())
        order.emplace_back(copy.entry_name());
    const auto at = std::find(order.begin(), order.end(), "p7/a.dat");
    BOOST_TEST_REQUIRE((at != order.end() && at + 1 != order.end()));
    BOOST_TEST(*(at + 1) == "p7/b.dat");
    BOOST_TEST(std::is_sorted(order.begin(), order.end(), [](const std::string& a, const std::string& b) {
        return UnicodeString::from_utf8(a.substr(0, a.find('/'))) <
               UnicodeString::from_utf8(b.substr(0, b.find('/')));
    }));
    BOOST_TEST_REQUIRE(copy.find_entry("p2999/a.dat"));
    BOOST_TEST(copy.verify_entry());
}

BOOST_AUTO_TEST_CASE(a_plugin_claims_its_own_folder_and_those_below_it_only) {
    std::set<UnicodeString> folders{u"ab", u"ab/sub", u"abc", u"ab.old", u"a"};
    plugin::delete_tsf_directories(folders, u"ab");
    BOOST_TEST((folders == std::set<UnicodeString>{u"abc", u"ab.old", u"a"}));
}

BOOST_AUTO_TEST_CASE(a_loading_plugin_lists_the_files_of_its_own_folder) {
    One_Plugin one("good_plugin", "p.so");
    one.load();
    const std::filesystem::path archive = one.folder.path / "model.tsf";
    write_archive(archive, {"ts_tree.xml", "p/a.dat", "p/b.dat", "p/x/1.dat", "pq/c.dat"});
    Zip_File zip(UnicodeString::from_utf8(archive.string()));
    plugin::Plugin& p = *one.container->loaded().front();
    p.update_tsf_file_list(&zip);
    std::vector<std::string> listed;
    for (const char16_t* const* name = p.tsf_entry_list(); *name != nullptr; ++name)
        listed.push_back(UnicodeString(*name).to_utf8());
    // Neither the files below a sub-folder nor those of a folder that only begins with its name.
    BOOST_TEST(listed == (std::vector<std::string>{"a.dat", "b.dat"}), boost::test_tools::per_element());
}

BOOST_AUTO_TEST_CASE(a_model_from_a_container_shows_the_plugin_its_package_during_its_load_entry) {
    Program_Folder folder;
    Scoped_Settings settings;
    install(folder, "good_plugin", "p.so");
    const std::filesystem::path archive = folder.path / "Model.TSF";
    write_archive(archive, {"ts_tree.xml", "p/a.dat", "p/x/1.dat", "pq/c.dat"});
    plugin::Host_Options options = folder.options();
    options.current_file_path = [&archive] { return UnicodeString::from_utf8(archive.string()); };
    PluginContainer c(nullptr, options);
    c.load_plugins();
    BOOST_TEST_REQUIRE(c.loaded().size() == 1u);
    c.notify_model_load();
    void* module = c.loaded().front()->module;
    BOOST_TEST(*static_cast<int*>(library_symbol(module, "test_model_loads")) == 1);
    BOOST_TEST(*static_cast<int*>(library_symbol(module, "test_from_container")) == 1);
    BOOST_TEST(*static_cast<int*>(library_symbol(module, "test_listed_count")) == 1);
    BOOST_TEST(std::string(static_cast<const char*>(library_symbol(module, "test_first_listed"))) == "a.dat");
    // The listed file reads back through its plain name.
    BOOST_TEST(*static_cast<std::int64_t*>(library_symbol(module, "test_first_size")) == 7);
    BOOST_TEST(std::string(static_cast<const char*>(library_symbol(module, "test_first_content"))) == "p/a.dat");
    // Outside the load entry there is no list, and no container stays open.
    BOOST_TEST(get_tsf_dir_file_list_v2(c.holders.front()) == nullptr);
    BOOST_TEST(c.reading_container == nullptr);
    c.unload_all();
}

struct Origin_Row {
    const char* current;    // the main window's current file
    const char* last_added; // the file added to the model last
    int from_container;     // as the plug-in's load entry hears it
    int listed;             // sub-folders it is shown (-1: no list)
};
std::ostream& operator<<(std::ostream& os, const Origin_Row& r) {
    return os << r.current << " + '" << r.last_added << "'";
}
const Origin_Row origin_rows[] = {
    {"model.tsf", "", 1, 1},
    {"model.tsf", "other.tsf", 1, 1},
    // The container is open for reading, but the model is no longer only its.
    {"model.tsf", "added.ifc", 0, -1},
    {"model.ifc", "", 0, -1},
};

BOOST_DATA_TEST_CASE(a_model_counts_as_from_the_container_unless_a_plain_file_was_added_last,
                     bdata::make(origin_rows), row) {
    Program_Folder folder;
    Scoped_Settings settings;
    install(folder, "good_plugin", "p.so");
    const std::filesystem::path current = folder.path / row.current;
    write_archive(current, {"ts_tree.xml", "p/a.dat"});
    plugin::Host_Options options = folder.options();
    options.current_file_path = [&current] { return UnicodeString::from_utf8(current.string()); };
    options.last_added_file_path = [&row] { return UnicodeString::from_utf8(row.last_added); };
    PluginContainer c(nullptr, options);
    c.load_plugins();
    BOOST_TEST_REQUIRE(c.loaded().size() == 1u);
    c.notify_model_load();
    void* module = c.loaded().front()->module;
    BOOST_TEST(*static_cast<int*>(library_symbol(module, "test_from_container")) == row.from_container);
    BOOST_TEST(*static_cast<int*>(library_symbol(module, "test_listed_count")) == row.listed);
    c.unload_all();
}

BOOST_AUTO_TEST_SUITE_END()
