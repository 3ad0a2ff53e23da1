// Finding the plug-in files in the folder beside the program: which entries
// stand for a plug-in, the names they get, the ignore list and the switches.
#include "plugins_test_support.h"

#include "core/ui_services.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>

namespace bdata = boost::unit_test::data;
using plugin::PluginContainer;

BOOST_AUTO_TEST_SUITE(discovery)

BOOST_AUTO_TEST_CASE(a_missing_plugins_folder_gives_no_record) {
    Program_Folder folder;
    // This remove deletes a folder only when it is empty, so it has to come before anything is
    // written there.
    std::filesystem::remove(folder.plugins());
    PluginContainer c(nullptr, folder.options());
    c.load_plugins();
    BOOST_TEST(c.infos().empty());
}

// The path is put together from the options alone, so the folder need not exist. The first check
// also relies on x64 being false by default.
BOOST_AUTO_TEST_CASE(the_plugins_folder_is_beside_the_program_with_its_own_name_for_the_64_bit_program) {
    plugin::Host_Options options;
    options.program_folder = u"/opt/tessaline";
    BOOST_TEST(plugin::plugins_folder(options).to_utf8() == "/opt/tessaline/plugins");
    options.x64 = true;
    BOOST_TEST(plugin::plugins_folder(options).to_utf8() == "/opt/tessaline/plugins_x64");
}

// Four entries give two records. The text file has the wrong extension, and the folder x has no
// x.plg beside it; X.SO counts because the case of the extension does not matter, and y.plg counts
// as a marker.
BOOST_AUTO_TEST_CASE(
    only_shared_objects_and_markers_stand_for_plugins_and_a_file_that_is_no_library_is_refused) {
    Program_Folder folder;
    Scoped_Settings settings;
    folder.write("plugins/notes.txt", "not a plug-in");
    folder.write("plugins/X.SO", "not a library either");
    folder.write("plugins/x/x.so", "a sub-folder without its marker is not looked into");
    folder.write("plugins/y.plg", "");
    PluginContainer c(nullptr, folder.options());
    c.load_plugins();
    BOOST_TEST_REQUIRE(c.infos().size() == 2u);
    const plugin::PluginInfo* upper = find_info(c, "X.so");
    BOOST_TEST_REQUIRE(upper != nullptr);
    // The record is looked up with the extension in small letters, while dll_path keeps the
    // spelling on the disk, which a file system that tells cases apart needs to open the file.
    BOOST_TEST(upper->dll_path.to_utf8() == "X.SO");
    BOOST_TEST(upper->folder == folder.text() + u"/plugins");
    BOOST_TEST(upper->state == plugin::state_not_dll);
    BOOST_TEST(plugin::load_state_name(upper->state) == std::string("not dll"));
    // A marker whose sub-folder holds no library.
    const plugin::PluginInfo* marker = find_info(c, "y.so");
    BOOST_TEST_REQUIRE(marker != nullptr);
    // A marker y.plg stands for the library y.so in the sub-folder y, and the path is relative to
    // the plug-ins folder. The missing file ends in the same state as one that is no library.
    BOOST_TEST(marker->dll_path.to_utf8() == "y/y.so");
    BOOST_TEST(marker->state == plugin::state_not_dll);
    // A refused file keeps its record in infos() but is not among the loaded ones.
    BOOST_TEST(c.loaded().empty());
}

BOOST_AUTO_TEST_CASE(dont_load_plugins_and_a_disabled_plugin_leave_the_file_unloaded) {
    Program_Folder folder;
    Scoped_Settings settings;
    folder.write("plugins/a.so", "never opened");
    folder.write("plugins/b.so", "never opened");
    // Set before load_plugins, which acts on it. The name is given in capitals to show that the
    // match with a.so ignores case.
    settings.settings->plugins.set_active(u"A.SO", false);
    {
        PluginContainer c(nullptr, folder.options());
        c.load_plugins();
        BOOST_TEST(listed_info(c, "a.so")->state == plugin::state_not_loaded);
        BOOST_TEST(!listed_info(c, "a.so")->enabled);
        // b.so was opened and refused, which proves that loading was on and that a.so was left
        // alone because of its setting.
        BOOST_TEST(listed_info(c, "b.so")->state == plugin::state_not_dll);
    }
    // Has to be in place before load_plugins runs. The first container is gone by then, so its
    // records cannot be mistaken for the new ones.
    Scoped_Arguments arguments({"-dont_load_plugins"});
    PluginContainer c(nullptr, folder.options());
    c.load_plugins();
    BOOST_TEST(listed_info(c, "b.so")->state == plugin::state_not_loaded);
    // The switch stops the loading without touching the setting: b.so is not loaded yet still
    // enabled, unlike a.so above.
    BOOST_TEST(listed_info(c, "b.so")->enabled);
}

struct Ignore_Row {
    const char* line;
    bool held_back;
};
// The quotes make leading and trailing blanks visible in the test's messages.
std::ostream& operator<<(std::ostream& os, const Ignore_Row& r) {
    return os << '"' << r.line << '"';
}
// Blanks and tabs before the name are skipped, but a blank after it stays part of the line, so
// "x.so " does not equal "x.so". Case counts here, unlike in the plug-in settings, and a # after
// leading blanks still makes a comment.
const Ignore_Row ignore_rows[] = {
    {"x.so", true},   {"  x.so", true}, {"\tx.so", true},    {"X.so", false},
    {"x.so ", false}, {"#x.so", false}, {"  # x.so", false},
};

BOOST_DATA_TEST_CASE(the_ignore_list_compares_whole_lines_after_leading_blanks, bdata::make(ignore_rows),
                     row) {
    Program_Folder folder;
    // The tested line is the second one, so the search has to go on past a comment.
    folder.write("Korvanet/Common/ignore_dll.ini", std::string("# held back\n") + row.line + "\n");
    const PluginContainer c(nullptr, folder.options());
    BOOST_TEST(c.check_list_str(u"ignore_dll.ini", u"x.so") == row.held_back);
}

BOOST_AUTO_TEST_CASE(a_missing_ignore_list_holds_nothing_back) {
    Program_Folder folder;
    const PluginContainer c(nullptr, folder.options());
    // A list that cannot be found behaves like an empty one.
    BOOST_TEST(!c.check_list_str(u"ignore_dll.ini", u"x.so"));
}

BOOST_AUTO_TEST_CASE(a_held_back_plugin_gets_no_record_and_one_message_for_its_two_entries) {
    Program_Folder folder;
    Scoped_Settings settings;
    folder.write("Korvanet/Common/ignore_dll.ini", "x.so\n");
    folder.write("plugins/x.plg", "");
    folder.write("plugins/x.so", "");
    Recording_Ui_Services& recorder = silent_ui_services();
    // The recorder is shared with other tests, so calls they left behind would spoil the count
    // below. It is cleared before load_plugins, whose calls are the ones to be counted.
    recorder.clear_calls();
    PluginContainer c(nullptr, folder.options());
    c.load_plugins();
    // x.so is listed right after x.plg and has the same file name, so it is not
    // tested again: it is taken and tried.
    BOOST_TEST_REQUIRE(c.infos().size() == 1u);
    // The path is not "y/y.so" in style but a bare "x.so", so the record comes from the file
    // itself; the marker would have given "x/x.so".
    BOOST_TEST(c.infos()[0].dll_path.to_utf8() == "x.so");
    const std::vector<Ui_Call> calls = recorder.calls();
    // The one message belongs to the marker's entry. Trying the empty x.so afterwards adds no
    // second box.
    BOOST_TEST_REQUIRE(calls.size() == 1u);
    BOOST_TEST(calls[0].kind == "error_box");
    BOOST_TEST(calls[0].text.to_utf8() == "plugin: 'x.so' plugin.not_loaded");
}

BOOST_AUTO_TEST_CASE(the_plugin_list_of_a_report_names_each_file_its_version_flag_and_state) {
    // Filled by hand, as the report needs nothing but the records. The second one leaves its
    // version unset to show the zeros it starts with.
    plugin::PluginInfo loaded;
    loaded.file_name = u"viewer_tools.so";
    loaded.major = 1;
    loaded.minor = 2;
    loaded.release = 3;
    loaded.build = 4;
    loaded.state = plugin::state_loaded;
    plugin::PluginInfo off;
    off.file_name = u"old.so";
    off.enabled = false;
    off.state = plugin::state_not_loaded;
    const std::string text = plugin::plugin_list_report_text({loaded, off}).to_utf8();
    // Names are padded to 26 columns and "enabled" to the eight letters of "disabled", so the
    // versions and states line up.
    BOOST_TEST(text == "\nPlugins\n"
                       "viewer_tools.so           v 1.2.3.4 - enabled  (loaded)\n"
                       "old.so                    v 0.0.0.0 - disabled (not loaded)\n");
    BOOST_TEST(plugin::load_state_name(5) == std::string("needs restart"));
    // A number without a name gives a fixed word, so a report can print whatever state it is
    // handed.
    BOOST_TEST(plugin::load_state_name(9) == std::string("unknown"));
}

BOOST_AUTO_TEST_SUITE_END()
