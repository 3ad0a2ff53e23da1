// Plug-ins whose start failed: kept in the settings by file and identity, held back
// at the next starts, shown so in the manager, tried again once ticked there or once
// the file changed; a start the plug-in crashed is found by the marker it left.
#include "plugins_test_support.h"

#include "app/program_main.h"
#include "core/Kv_localization.h"
#include "core/Localization.h"
#include "plugins/Ifc_plugin_manager.h"
#include "plugins/plugin_start_failures.h"
#include "services/Error_report.h"

#include "controls/Kv_tree_grid.h"

#include <boost/test/data/test_case.hpp>

#include <QtCore/QDir>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace bdata = boost::unit_test::data;
namespace fs = std::filesystem;
using plugin::PluginContainer;

namespace {

// Settings read from and written to a file of their own, as the program's are: each
// run() reads them anew, as a new start of the program does.
struct File_Settings {
    File_Settings() { restart(); }
    ~File_Settings() {
        settings.reset();
        main_config = nullptr;
    }
    void restart() {
        settings.reset();
        settings = std::make_unique<Ifc_Config>(UnicodeString::from_utf8(folder.file("main.cfg")));
        main_config = settings.get();
    }
    std::string marker() const { return folder.file("plugin_start.marker"); }
    Test_Folder folder;
    std::unique_ptr<Ifc_Config> settings;
};

// One start of the program over the folder: the record of file, and the newest
// line of the action log.
struct Start {
    plugin::PluginInfo info;
    // The action log, newest first.
    std::string actions;
    std::size_t loaded = 0;
};
Start start(const plugin::Host_Options& options, const char* file) {
    PluginContainer c(nullptr, options);
    c.load_plugins();
    Start s;
    s.loaded = c.loaded().size();
    if (const plugin::PluginInfo* info = find_info(c, file)) s.info = *info;
    UnicodeString actions;
    append_user_actions(actions);
    const std::string text = actions.to_utf8();
    s.actions = text;
    c.unload_all();
    return s;
}
Start start(const Program_Folder& folder, const char* file) {
    return start(folder.options(), file);
}

void touch_later(const fs::path& file) {
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::hours(1));
}

const plugin::File_Identity one{100, 5}, other{100, 6};

} // namespace

BOOST_AUTO_TEST_SUITE(start_failures)

// The kept list: a failure is found for its file and identity only, another
// identity is a new version and forgets it, damaged entries go.
BOOST_AUTO_TEST_CASE(a_kept_failure_is_found_by_path_and_identity_only) {
    KV_config_list list;
    plugin::keep_start_failure(list, u"a.so", one, plugin::start_failure_exception);
    plugin::keep_start_failure(list, u"b|c/b.so", one, plugin::start_failure_ended);
    list.add(u"damaged|entry");
    list.add(u"c.so|1|2|9");
    bool changed = false;
    BOOST_TEST(plugin::kept_start_failure(list, u"b|c/b.so", one, changed) == plugin::start_failure_ended);
    // The two damaged entries went.
    BOOST_TEST(changed);
    BOOST_TEST(list.count() == 2);
    BOOST_TEST(plugin::kept_start_failure(list, u"a.so", one, changed) == plugin::start_failure_exception);
    BOOST_TEST(!changed);
    BOOST_TEST(plugin::kept_start_failure(list, u"other.so", one, changed) == plugin::start_failure_none);
    // A new version of a.so: tried again, its entry gone.
    BOOST_TEST(plugin::kept_start_failure(list, u"a.so", other, changed) == plugin::start_failure_none);
    BOOST_TEST(changed);
    BOOST_TEST(list.count() == 1);
    // Kept again, then forgotten.
    plugin::keep_start_failure(list, u"a.so", other, plugin::start_failure_exception);
    plugin::keep_start_failure(list, u"a.so", other, plugin::start_failure_exception);
    BOOST_TEST(list.count() == 2);
    BOOST_TEST(plugin::forget_start_failure(list, u"a.so"));
    BOOST_TEST(!plugin::forget_start_failure(list, u"a.so"));
    BOOST_TEST(list.count() == 1);
}

// One file named in several ways: through a link to its folder, with "..", with doubled
// slashes, and a file that is gone by the folders still there and its lexically normal
// rest. A failure kept by one name is found, replaced and forgotten by the others.
struct Named_Twice {
    const char* name;
    const char* kept;  // below the folder; "link/" is a link to the folder itself
    const char* asked; // below the folder
};
std::ostream& operator<<(std::ostream& out, const Named_Twice& row) {
    return out << row.name;
}
const Named_Twice named_twice[] = {
    {"through a link to its folder", "link/plugins/a.so", "plugins/a.so"},
    {"asked through the link", "plugins/a.so", "link/plugins/a.so"},
    {"through a link to the file", "plugins/b.so", "plugins/a.so"},
    {"with ..", "plugins/../plugins/a.so", "plugins/a.so"},
    {"with . and doubled slashes", "plugins//./a.so", "plugins/a.so"},
    {"gone, with ..", "plugins/sub/../gone.so", "plugins/gone.so"},
    {"gone, through the link with ..", "link/plugins/../plugins/gone.so", "link/plugins/gone.so"},
    {"gone, kept through the link", "link/plugins/gone.so", "plugins/gone.so"},
    {"gone from a folder that is gone too", "link/none/../none/gone.so", "link/none/gone.so"},
};

BOOST_DATA_TEST_CASE(a_file_named_another_way_is_the_same_entry, bdata::make(named_twice), row) {
    Test_Folder folder;
    fs::create_directories(folder.path / "plugins");
    std::ofstream(folder.path / "plugins" / "a.so") << "x";
    fs::create_directory_symlink(folder.path, folder.path / "link");
    fs::create_symlink("a.so", folder.path / "plugins" / "b.so");
    const UnicodeString base = folder.text() + u"/";
    const UnicodeString kept = base + UnicodeString::from_utf8(row.kept);
    const UnicodeString asked = base + UnicodeString::from_utf8(row.asked);
    KV_config_list list;
    plugin::keep_start_failure(list, kept, one, plugin::start_failure_exception);
    bool changed = false;
    BOOST_TEST(plugin::kept_start_failure(list, asked, one, changed) == plugin::start_failure_exception);
    BOOST_TEST(!changed);
    plugin::keep_start_failure(list, asked, one, plugin::start_failure_ended);
    BOOST_TEST(list.count() == 1);
    BOOST_TEST(plugin::kept_start_failure(list, kept, one, changed) == plugin::start_failure_ended);
    BOOST_TEST(plugin::forget_start_failure(list, kept));
    BOOST_TEST(list.count() == 0);
}

// Entries as earlier versions wrote them: by the path as the loader built it (a link in it)
// they are found by the file's canonical path; by the file's name alone they match no path,
// and the file is tried once more.
BOOST_AUTO_TEST_CASE(entries_of_earlier_versions_read_as_before) {
    Test_Folder folder;
    fs::create_directories(folder.path / "plugins");
    std::ofstream(folder.path / "plugins" / "a.so") << "x";
    fs::create_directory_symlink(folder.path, folder.path / "link");
    const UnicodeString file = folder.text() + u"/plugins/a.so";
    KV_config_list list;
    list.add(folder.text() + u"/link/plugins/a.so|100|5|2");
    bool changed = false;
    BOOST_TEST(plugin::kept_start_failure(list, file, one, changed) == plugin::start_failure_ended);
    BOOST_TEST(!changed);
    KV_config_list by_name;
    by_name.add(u"a.so|100|5|1");
    BOOST_TEST(plugin::kept_start_failure(by_name, file, one, changed) == plugin::start_failure_none);
    BOOST_TEST(by_name.count() == 1);
}

BOOST_AUTO_TEST_CASE(a_marker_reads_back_and_a_damaged_one_reads_as_none) {
    Test_Folder folder;
    const UnicodeString path = UnicodeString::from_utf8(folder.file("m"));
    BOOST_TEST(!plugin::read_start_marker(path).has_value());
    BOOST_TEST_REQUIRE(plugin::write_start_marker(path, {true, u"x/x.so", one}));
    const std::optional<plugin::Start_Marker> read = plugin::read_start_marker(path);
    BOOST_TEST_REQUIRE(read.has_value());
    BOOST_TEST(read->x64);
    BOOST_TEST(read->dll_path.to_utf8() == "x/x.so");
    BOOST_TEST((read->identity == one));
    plugin::remove_start_marker(path);
    BOOST_TEST(!fs::exists(folder.file("m")));
}

const char* const damaged_markers[] = {
    "",
    "\n",
    "x64|x.so|1|2|2",                       // no line end
    "x64|x.so|1|2\n",                       // a field short
    "other|x.so|1|2|2\n",                   // not a list this program keeps
    "plain||1|2|2\n",                       // no path
    "plain|x.so|1|two|2\n",                 // not a number
    "plain|x.so|-1|2|2\n",                  // a negative size
    "plain|x.so|1|2|7\n",                   // no such reason
    "plain|x.so|1|2|2\nowner 12\n",         // an owner without its start time
    "plain|x.so|1|2|2\nowner 0 5\n",        // no process
    "plain|x.so|1|2|2\nowner x 5\n",        // not a number
    "plain|x.so|1|2|2\nowner 12 5\nmore\n", // more after the owner
    "plain|x.so|1|2|2\nother 12 5\n",       // not an owner
};

BOOST_DATA_TEST_CASE(a_damaged_marker_is_none, bdata::make(damaged_markers), text) {
    Program_Folder folder;
    folder.write("m", text);
    BOOST_TEST(!plugin::read_start_marker(folder.text() + u"/m").has_value());
}

BOOST_AUTO_TEST_CASE(a_marker_naming_its_process_reads_back) {
    const plugin::Start_Marker marker{false, u"a b/x.so", one, {4242, 987654321}};
    const std::optional<plugin::Start_Marker> read =
        plugin::parse_start_marker(plugin::start_marker_text(marker));
    BOOST_TEST_REQUIRE(read.has_value());
    BOOST_TEST(read->dll_path.to_utf8() == "a b/x.so");
    BOOST_TEST((read->owner == marker.owner));
    BOOST_TEST((read->identity == one));
}

// Markers in the settings folder as several copies of the program leave them: the one
// a running start holds (locked) stays; those whose process is gone, one naming no
// process (as an older version wrote it) and one naming this process are taken and
// removed; a damaged one goes without a word.
BOOST_AUTO_TEST_CASE(only_markers_no_running_start_holds_are_taken) {
    Program_Folder folder;
    const UnicodeString base = folder.text() + u"/";
    std::optional<plugin::Held_Start_Marker> running;
    running.emplace(base, plugin::Start_Marker{false, u"running.so", one, {}});
    const std::string held_name = plugin::own_start_marker_path(base).to_utf8();
    BOOST_TEST_REQUIRE(fs::exists(held_name));
    const auto write = [&](const char* name, const plugin::Start_Marker& marker) {
        BOOST_TEST_REQUIRE(plugin::write_start_marker(base + UnicodeString::from_utf8(name), marker));
    };
    // Process ids stop well below this.
    write("plugin_start-2147483000.marker", {false, u"gone.so", one, {2147483000u, 1}});
    write("plugin_start.marker", {true, u"older.so", one, {}});
    folder.write("plugin_start-7.marker", "damaged\n");
    folder.write("unrelated.marker", "plain|x.so|1|2|2\n");

    std::vector<std::string> taken;
    for (const plugin::Start_Marker& m : plugin::take_left_start_markers(base))
        taken.push_back(m.dll_path.to_utf8() + (m.x64 ? " x64" : ""));
    std::sort(taken.begin(), taken.end());
    BOOST_TEST(taken == (std::vector<std::string>{"gone.so", "older.so x64"}),
               boost::test_tools::per_element());
    BOOST_TEST(fs::exists(held_name));
    BOOST_TEST(!fs::exists(folder.file("plugin_start-2147483000.marker")));
    BOOST_TEST(!fs::exists(folder.file("plugin_start.marker")));
    BOOST_TEST(!fs::exists(folder.file("plugin_start-7.marker")));
    BOOST_TEST(fs::exists(folder.file("unrelated.marker")));
    BOOST_TEST(plugin::take_left_start_markers(base).empty());
    // Its start over, the marker is gone.
    running.reset();
    BOOST_TEST(!fs::exists(held_name));

    // A marker of this very process that nobody holds is a start that never ended.
    write("plugin_start-1.marker", {false, u"self.so", one, own_process_stamp()});
    const std::vector<plugin::Start_Marker> own = plugin::take_left_start_markers(base);
    BOOST_TEST_REQUIRE(own.size() == 1u);
    BOOST_TEST(own[0].dll_path.to_utf8() == "self.so");
}

BOOST_AUTO_TEST_CASE(a_marker_longer_than_a_line_is_none) {
    Program_Folder folder;
    folder.write("m", "plain|" + std::string(5000, 'a') + "|1|2|2\n");
    BOOST_TEST(!plugin::read_start_marker(folder.text() + u"/m").has_value());
}

// The plug-ins whose start throws: their own entry point (C++ without the
// framework), the framework's plug-in object, the framework's on_plugin_load.
struct Failing_Start {
    const char* variant;
    const char* said;
};
std::ostream& operator<<(std::ostream& out, const Failing_Start& f) {
    return out << f.variant;
}
const Failing_Start failing_starts[] = {
    {"failing_plugin", ""},
    {"framework_throws_at_load", "on_plugin_load: the database is not there"},
    {"framework_throws_in_constructor", "the plug-in's object: no licence file"},
};

BOOST_DATA_TEST_CASE(a_plugin_whose_start_throws_is_held_back_until_it_changes, bdata::make(failing_starts),
                     failing) {
    Program_Folder folder;
    File_Settings settings;
    install(folder, failing.variant, "failing.so");
    install(folder, "good_plugin", "good.so");
    const Start first = start(folder, "failing.so");
    BOOST_TEST(first.info.state == plugin::state_not_plugin);
    BOOST_TEST(first.info.start_failure == plugin::start_failure_exception);
    BOOST_TEST(first.info.start_failure_text.to_utf8() == failing.said);
    BOOST_TEST(first.loaded == 1u);
    // The settings file holds it already: a crash later in this run keeps it.
    {
        Ifc_Config stored(UnicodeString::from_utf8(settings.folder.file("main.cfg")));
        BOOST_TEST_REQUIRE(stored.plugins_failed.count() == 1);
        BOOST_TEST(stored.plugins_failed[0].starts_with((folder.text() + u"/plugins/failing.so|").view()),
                   stored.plugins_failed[0].to_utf8() + " " + folder.text().to_utf8());
    }
    BOOST_TEST(!fs::exists(settings.marker()));

    settings.restart();
    const Start second = start(folder, "failing.so");
    BOOST_TEST(second.info.state == plugin::state_failed_start);
    BOOST_TEST(second.info.start_failure == plugin::start_failure_exception);
    BOOST_TEST(
        second.actions.starts_with("plugin start loading\tgood.so\r\nplugin held back\tfailing.so\r\n"));
    // The others load as before.
    BOOST_TEST(second.loaded == 1u);

    // A new version of the file is tried again.
    touch_later(folder.plugins() / "failing.so");
    settings.restart();
    const Start third = start(folder, "failing.so");
    BOOST_TEST(third.info.state == plugin::state_not_plugin);
    BOOST_TEST(
        third.actions.starts_with("plugin start loading\tgood.so\r\nplugin start loading\tfailing.so\r\n"));
    BOOST_TEST(settings.settings->plugins_failed.count() == 1);

    // Gone from the folder: forgotten.
    fs::remove(folder.plugins() / "failing.so");
    settings.restart();
    start(folder, "good.so");
    BOOST_TEST(settings.settings->plugins_failed.count() == 0);
}

// A start that ended the program while a plug-in started leaves its marker: the
// next start holds that file back. A marker for another version of the file, or
// one the program wrote for the other folder, holds nothing back.
BOOST_AUTO_TEST_CASE(a_start_that_ended_the_program_holds_that_file_back) {
    Program_Folder folder;
    File_Settings settings;
    install(folder, "good_plugin", "good.so");
    install(folder, "old_minor_plugin", "old.so");
    const std::optional<plugin::File_Identity> good =
        plugin::file_identity(folder.text() + u"/plugins/good.so");
    BOOST_TEST_REQUIRE(good.has_value());
    BOOST_TEST_REQUIRE(plugin::write_start_marker(UnicodeString::from_utf8(settings.marker()),
                                                  {false, folder.text() + u"/plugins/good.so", *good}));
    const Start crashed = start(folder, "good.so");
    BOOST_TEST(crashed.info.state == plugin::state_failed_start);
    BOOST_TEST(crashed.info.start_failure == plugin::start_failure_ended);
    BOOST_TEST(crashed.loaded == 1u);
    BOOST_TEST(!fs::exists(settings.marker()));

    plugin::File_Identity changed = *good;
    ++changed.modified_ns;
    BOOST_TEST_REQUIRE(plugin::write_start_marker(UnicodeString::from_utf8(settings.marker()),
                                                  {false, folder.text() + u"/plugins/old.so", changed}));
    settings.restart();
    BOOST_TEST(start(folder, "old.so").info.state == plugin::state_loaded);
    BOOST_TEST_REQUIRE(
        plugin::write_start_marker(UnicodeString::from_utf8(settings.marker()),
                                   {true, folder.text() + u"/plugins/old.so",
                                    *plugin::file_identity(folder.text() + u"/plugins/old.so")}));
    settings.restart();
    BOOST_TEST(start(folder, "old.so").info.state == plugin::state_loaded);
}

// Two copies of the program in two folders share the settings: a start of one copy that
// ended the program holds that copy's file back, at its next start too, whichever copy
// starts in between; the other copy's file of the same name loads.
BOOST_AUTO_TEST_CASE(a_failed_start_holds_its_file_back_whichever_copy_starts_next) {
    Program_Folder first, second;
    File_Settings settings;
    install(first, "good_plugin", "good.so");
    install(second, "good_plugin", "good.so");
    const UnicodeString crashed = second.text() + u"/plugins/good.so";
    BOOST_TEST_REQUIRE(plugin::write_start_marker(UnicodeString::from_utf8(settings.marker()),
                                                  {false, crashed, *plugin::file_identity(crashed)}));
    const Start other = start(first, "good.so");
    BOOST_TEST(other.info.state == plugin::state_loaded);
    BOOST_TEST(settings.settings->plugins_failed.count() == 1);
    for (int again = 0; again < 2; ++again) {
        BOOST_TEST_CONTEXT("start " << again) {
            settings.restart();
            const Start own = start(second, "good.so");
            BOOST_TEST(own.info.state == plugin::state_failed_start);
            BOOST_TEST(own.info.start_failure == plugin::start_failure_ended);
            BOOST_TEST(start(first, "good.so").info.state == plugin::state_loaded);
        }
    }
    // A new build of the file in that copy's folder is tried again.
    touch_later(second.plugins() / "good.so");
    settings.restart();
    BOOST_TEST(start(second, "good.so").info.state == plugin::state_loaded);
}

// The program started through a link to its folder keeps a failed start by the file itself:
// started from the folder's own path, it holds the file back as well.
BOOST_AUTO_TEST_CASE(a_failed_start_through_a_linked_folder_holds_the_file_back) {
    Program_Folder folder;
    File_Settings settings;
    install(folder, "failing_plugin", "failing.so");
    Test_Folder links;
    fs::create_directory_symlink(folder.path, links.path / "program");
    plugin::Host_Options linked = folder.options();
    linked.program_folder = links.text() + u"/program";
    const Start first = start(linked, "failing.so");
    BOOST_TEST(first.info.start_failure == plugin::start_failure_exception);
    settings.restart();
    const Start second = start(folder, "failing.so");
    BOOST_TEST(second.info.state == plugin::state_failed_start);
    BOOST_TEST(settings.settings->plugins_failed.count() == 1);
}

// The manager shows a held-back plug-in unticked with why; ticking it has the next
// start open it again.
BOOST_AUTO_TEST_CASE(the_manager_shows_a_held_back_plugin_and_ticking_it_has_it_tried_again) {
    BOOST_TEST_REQUIRE(program_texts.load_file(UnicodeString::from_utf8(TESSALINE_LANG_DIR "/English.lang")));
    KV_column_grid::EnableColumnLocalization = true;
    set_kv_text_callback(translate_kv_text);
    Program_Folder folder;
    File_Settings settings;
    install(folder, "good_plugin", "good.so");
    BOOST_TEST_REQUIRE(
        plugin::write_start_marker(UnicodeString::from_utf8(settings.marker()),
                                   {false, folder.text() + u"/plugins/good.so",
                                    *plugin::file_identity(folder.text() + u"/plugins/good.so")}));
    {
        PluginContainer c(nullptr, folder.options());
        c.load_plugins();
        Tfrm_plugin_manager window(nullptr, c, {});
        window.show();
        KV_tree_grid& grid = *window.grid;
        const auto cell = [&](int col_id) {
            grid.GetCellState(grid.get_col_nr(col_id), 2);
            return grid.cell_data();
        };
        // As the user sees it.
        QTest::qWait(50);
        QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
        window.grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/plugin_manager_failed_start.png"));
        BOOST_TEST(cell(1).checkState == 0);
        BOOST_TEST(
            cell(5).text.toStdString() ==
            "not loaded: the program ended while it started, and it is skipped until you tick it again");
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(grid.get_col_nr(1), 2).center());
        BOOST_TEST(cell(1).checkState == 1);
        BOOST_TEST(cell(5).text.toStdString() == "it is tried again at the next start");
        window.close();
        BOOST_TEST(settings.settings->plugins_failed.count() == 0);
        c.unload_all();
    }
    // Stored at once, not only when the program ends.
    {
        Ifc_Config stored(UnicodeString::from_utf8(settings.folder.file("main.cfg")));
        BOOST_TEST(stored.plugins_failed.count() == 0);
    }
    settings.restart();
    BOOST_TEST(start(folder, "good.so").info.state == plugin::state_loaded);
    KV_column_grid::EnableColumnLocalization = false;
    set_kv_text_callback(nullptr);
    program_texts.clear();
}

BOOST_AUTO_TEST_SUITE_END()
