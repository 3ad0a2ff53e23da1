// Loading real plug-in shared objects: the entry points, the information record,
// the description file and the API version rule.
#include "plugins_test_support.h"
#include "standard_error_capture.h"

#include "core/Localization.h"
#include "core/ui_services.h"
#include "platform/dynamic_library.h"
#include "plugins/Ifc_plugin_manager.h"
#include "services/Error_report.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bdata = boost::unit_test::data;
using plugin::PluginContainer;

namespace {

template <typename T> T& symbol(const plugin::Plugin& p, const char* name) {
    return *static_cast<T*>(library_symbol(p.module, name));
}

struct Scoped_Data_Folder {
    explicit Scoped_Data_Folder(const std::string& folder) {
        ::setenv("TEST_PLUGIN_DATA_FOLDER", folder.c_str(), 1);
    }
    ~Scoped_Data_Folder() { ::unsetenv("TEST_PLUGIN_DATA_FOLDER"); }
};


} // namespace

BOOST_AUTO_TEST_SUITE(loader)

BOOST_AUTO_TEST_CASE(a_fitting_plugin_is_loaded_given_its_own_handle_and_unloaded) {
    Program_Folder folder;
    Scoped_Settings settings;
    UnicodeString earlier;
    append_user_actions(earlier);
    install(folder, "good_plugin", "good.so");
    folder.write("plugins/second.plg", "");
    std::filesystem::create_directories(folder.plugins() / "second");
    std::filesystem::copy_file(std::filesystem::path(TEST_PLUGIN_DIR) / "good_plugin.so",
                               folder.plugins() / "second" / "second.so");
    PluginContainer c(nullptr, folder.options());
    c.load_plugins();
    BOOST_TEST_REQUIRE(c.loaded().size() == 2u);
    BOOST_TEST_REQUIRE(c.holders.size() == 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const plugin::Plugin& p = *c.loaded()[i];
        BOOST_TEST(c.get_plugin(c.holders[i]) == &p);
        BOOST_TEST(symbol<int>(p, "test_load_count") == 1);
        BOOST_TEST(symbol<void*>(p, "test_handle") == static_cast<void*>(c.holders[i]));
        BOOST_TEST(symbol<std::int32_t>(p, "test_host_major") == 5);
        BOOST_TEST(symbol<std::int32_t>(p, "test_host_minor") == 52);
        BOOST_TEST(p.display_name.to_utf8() == "Test");
    }
    BOOST_TEST(c.holders[0] != c.holders[1]);
    const plugin::PluginInfo& info = *find_info(c, "good.so");
    BOOST_TEST(info.state == plugin::state_loaded);
    BOOST_TEST(info.api_major == 5);
    BOOST_TEST(info.api_minor == 52);
    BOOST_TEST(info.vendor.to_utf8() == "Korvanet");
    // The version of its get_plugin_version.
    BOOST_TEST((info.major == 2u && info.minor == 3u && info.release == 4u && info.build == 5u));
    BOOST_TEST(c.loaded()[0]->name.to_utf8() == "good");
    // The loader's steps are in the action log of the error report.
    UnicodeString actions;
    append_user_actions(actions);
    BOOST_TEST(actions.to_utf8() == "plugin start loading\tsecond.so\r\nplugin start loading\tgood.so\r\n");
    // The module stays loaded by this test's own reference while the container unloads.
    void* module = load_library(folder.text() + u"/plugins/good.so");
    BOOST_TEST_REQUIRE(module != nullptr);
    c.unload_all();
    BOOST_TEST(*static_cast<int*>(library_symbol(module, "test_unload_count")) == 1);
    free_library(module);
    BOOST_TEST(c.loaded().empty());
    BOOST_TEST(c.holders.empty());
    BOOST_TEST(listed_info(c, "good.so")->state == plugin::state_loaded);
}

struct Version_Row {
    const char* variant;
    std::int32_t state;
};
std::ostream& operator<<(std::ostream& os, const Version_Row& r) {
    return os << r.variant;
}
const Version_Row version_rows[] = {
    {"good_plugin", plugin::state_loaded},
    {"old_minor_plugin", plugin::state_loaded},
    {"negative_minor_plugin", plugin::state_loaded},
    {"new_minor_plugin", plugin::state_incompatible_api},
    {"old_major_plugin", plugin::state_incompatible_api},
    {"new_major_plugin", plugin::state_incompatible_api},
};

BOOST_DATA_TEST_CASE(a_plugin_fits_with_major_5_and_a_minor_of_at_most_52, bdata::make(version_rows), row) {
    One_Plugin one(row.variant);
    Standard_Error_Capture error;
    const plugin::PluginInfo& info = one.load();
    const std::string said = error.text();
    BOOST_TEST(info.state == row.state);
    BOOST_TEST(one.container->loaded().size() == (row.state == plugin::state_loaded ? 1u : 0u));
    // A plug-in made for another interface is asked its version and nothing else (its records
    // may be laid out otherwise); the manager names it by its file.
    BOOST_TEST(said.find("asked outside its interface") == std::string::npos, said);
    BOOST_TEST(info.display_name.to_utf8() == (row.state == plugin::state_loaded ? "Test" : "p.so"));
}

// Every way a plug-in file can end, with the name the error report gives its state.
struct State_Row {
    const char* case_name;
    const char* variant; // null: a text file under the plug-in's name
    bool disabled;
    bool ignore_listed;
    std::int32_t state; // -1: no record at all
    const char* state_name;
    // What standard error tells the plug-in's author (empty: no "not loaded" line).
    const char* said;
};
std::ostream& operator<<(std::ostream& os, const State_Row& r) {
    return os << r.case_name;
}
const State_Row state_rows[] = {
    {"not a shared object", nullptr, false, false, plugin::state_not_dll, "not dll",
     "p.so not loaded: it cannot be opened: "},
    {"no on_plugin_unload", "no_unload_plugin", false, false, plugin::state_not_plugin, "not plugin",
     "p.so not loaded: it exports no on_plugin_unload (not a plug-in)"},
    {"get_api_version spelt as in English", "english_spelling_plugin", false, false, plugin::state_not_plugin,
     "not plugin", "p.so not loaded: it exports get_api_version, but the viewer asks for get_api_verion"},
    {"only get_api_verion", "api_only_plugin", false, false, plugin::state_not_plugin, "not plugin",
     "p.so not loaded: it exports no get_plugin_info (not a plug-in)"},
    {"API 6.0", "new_major_plugin", false, false, plugin::state_incompatible_api, "incompatabile api version",
     "p.so not loaded: made for plug-in interface 6.0; this viewer loads 5.0 to 5.52"},
    {"API 5.53", "new_minor_plugin", false, false, plugin::state_incompatible_api,
     "incompatabile api version",
     "p.so not loaded: made for plug-in interface 5.53; this viewer loads 5.0 to 5.52"},
    // Found in a trial: told as "made for plug-in interface 0.0", which no plug-in was.
    {"get_api_verion that writes no version", "silent_version_plugin", false, false,
     plugin::state_incompatible_api, "incompatabile api version",
     "p.so not loaded: its get_api_verion wrote no interface version (the pair it is to fill stayed 0.0): "
     "write TESSALINE_API_MAJOR and TESSALINE_API_MINOR into its second argument"},
    {"good one in C", "good_plugin", false, false, plugin::state_loaded, "loaded", ""},
    {"good one on the framework", "selection_watch", false, false, plugin::state_loaded, "loaded", ""},
    {"disabled in the settings", "good_plugin", true, false, plugin::state_not_loaded, "not loaded", ""},
    {"ignore-listed", "good_plugin", false, true, -1, "", ""},
};

BOOST_DATA_TEST_CASE(each_kind_of_plugin_file_ends_in_its_load_state, bdata::make(state_rows), row) {
    Program_Folder folder;
    Scoped_Settings settings;
    if (row.variant != nullptr)
        install(folder, row.variant, "p.so");
    else
        folder.write("plugins/p.so", "a text, not a library");
    if (row.disabled) settings.settings->plugins.set_active(u"p.so", false);
    if (row.ignore_listed) folder.write("Korvanet/Common/ignore_dll.ini", "p.so\n");
    silent_ui_services().clear_calls();
    PluginContainer c(nullptr, folder.options());
    Standard_Error_Capture error;
    c.load_plugins();
    const std::string said = error.text();
    const plugin::PluginInfo* info = find_info(c, "p.so");
    if (*row.said != 0)
        BOOST_TEST(said.find(std::string("Tessaline: plug-in ") + row.said) != std::string::npos, said);
    else
        BOOST_TEST(said.find("not loaded") == std::string::npos, said);
    if (row.state == plugin::state_not_dll) {
        // The system loader's reason reaches the manager too, not only "not a plug-in library".
        BOOST_TEST(!info->open_failure.is_empty());
        BOOST_TEST(plugin_status_text(*info).to_utf8().find(info->open_failure.to_utf8()) !=
                       std::string::npos,
                   plugin_status_text(*info).to_utf8());
    }
    if (row.state < 0) {
        BOOST_TEST(info == nullptr);
        BOOST_TEST(silent_ui_services().calls().size() == 1u);
    } else {
        BOOST_TEST_REQUIRE(info != nullptr);
        BOOST_TEST(info->state == row.state);
        BOOST_TEST(plugin::load_state_name(info->state) == std::string(row.state_name));
        // Only a loaded plug-in has its object, its handle and its module.
        BOOST_TEST(c.loaded().size() == (row.state == plugin::state_loaded ? 1u : 0u));
        BOOST_TEST(c.holders.size() == c.loaded().size());
    }
    c.unload_all();
}

// Found in a Polish window: the manager said why a file is no library in the system loader's
// English ("nie jest biblioteką wtyczki (.../p.so: file too short)"). The loader's reasons read in
// the window's language; the path stays as the loader names it.
struct Loader_Reason_Row {
    const char* what;
    std::string bytes;
    const char* polski; // the reason after the path
};
std::ostream& operator<<(std::ostream& os, const Loader_Reason_Row& row) {
    return os << row.what;
}
const Loader_Reason_Row loader_reason_rows[] = {
    {"a short text", "a text, not a library", "plik jest za krótki"},
    {"a long text", std::string(200, 'x'), "nieprawidłowy nagłówek ELF"},
    {"the start of a program",
     std::string("\x7f"
                 "ELF\x02\x01\x01",
                 7) +
         std::string(57, '\0'),
     "wersja pliku ELF nie zgadza się z obecną"},
};

BOOST_DATA_TEST_CASE(a_file_that_is_no_library_is_told_in_the_window_language,
                     bdata::make(loader_reason_rows), row) {
    Program_Folder folder;
    Scoped_Settings settings;
    folder.write("plugins/p.so", row.bytes);
    PluginContainer c(nullptr, folder.options());
    c.load_plugins();
    const plugin::PluginInfo* info = find_info(c, "p.so");
    BOOST_TEST_REQUIRE(info != nullptr);
    BOOST_TEST_REQUIRE(info->state == plugin::state_not_dll);
    BOOST_TEST_REQUIRE(program_texts.load_file(UnicodeString::from_utf8(TESSALINE_LANG_DIR "/Polski.lang")));
    const std::string shown = plugin_status_text(*info).to_utf8();
    program_texts.clear();
    const std::string end = std::string(": ") + row.polski + ")";
    BOOST_TEST(shown.starts_with("nie jest biblioteką wtyczki ("), shown);
    BOOST_TEST(shown.ends_with(end), shown);
    c.unload_all();
}

// A plug-in is opened only from a place nobody else could have written: the
// plug-ins folder, its sub-folders and the file writable by their owner alone,
// owned by the user or root, and no link out of the folder. Anything else is never
// opened and the manager names what was refused.
struct Place_Row {
    const char* case_name;
    std::int32_t state;
    const char* shown; // part of the manager's status text
    const char* said;  // part of the line on standard error (null: none of "not loaded")
};
std::ostream& operator<<(std::ostream& os, const Place_Row& r) {
    return os << r.case_name;
}
const Place_Row place_rows[] = {
    {"a world-writable plug-ins folder", plugin::state_unsafe_place, "others may write to",
     "Tessaline: plug-in p.so not loaded: its group or others may write to "},
    {"a group-writable file", plugin::state_unsafe_place, "others may write to",
     "Tessaline: plug-in p.so not loaded: its group or others may write to "},
    {"a world-writable sub-folder of a marker", plugin::state_unsafe_place, "others may write to",
     "Tessaline: plug-in p/p.so not loaded: its group or others may write to "},
    {"a link out of the folder", plugin::state_unsafe_place, "leads out of the plug-ins folder",
     "leads out of the plug-ins folder: copy the file there"},
    {"a link to a folder outside", plugin::state_unsafe_place, "leads out of the plug-ins folder",
     "leads out of the plug-ins folder: copy the file there"},
    {"a file of another user", plugin::state_unsafe_place, "belongs to another user",
     "belongs to another user: install the plug-in as the user who runs the program"},
    {"a link within the folder", plugin::state_loaded, "loaded", nullptr},
    {"the user's own folder and file", plugin::state_loaded, "loaded", nullptr},
};

BOOST_DATA_TEST_CASE(a_plugin_in_a_place_others_can_write_is_never_opened, bdata::make(place_rows), row) {
    namespace fs = std::filesystem;
    BOOST_TEST_REQUIRE(program_texts.load_file(UnicodeString::from_utf8(TESSALINE_LANG_DIR "/English.lang")));
    Program_Folder folder;
    Scoped_Settings settings;
    const std::string name = row.case_name;
    const fs::path built = fs::path(TEST_PLUGIN_DIR) / "good_plugin.so";
    const fs::path plugins = folder.plugins();
    std::string listed = "p.so";
    if (name == "a world-writable plug-ins folder") {
        install(folder, "good_plugin", "p.so");
        fs::permissions(plugins, fs::perms::others_write, fs::perm_options::add);
    } else if (name == "a group-writable file") {
        install(folder, "good_plugin", "p.so");
        fs::permissions(plugins / "p.so", fs::perms::group_write, fs::perm_options::add);
    } else if (name == "a world-writable sub-folder of a marker") {
        folder.write("plugins/p.plg", "");
        fs::create_directories(plugins / "p");
        fs::copy_file(built, plugins / "p" / "p.so");
        fs::permissions(plugins / "p", fs::perms::others_write, fs::perm_options::add);
    } else if (name == "a link out of the folder") {
        fs::copy_file(built, folder.path / "elsewhere.so");
        fs::create_symlink(folder.path / "elsewhere.so", plugins / "p.so");
    } else if (name == "a link to a folder outside") {
        fs::create_directories(folder.path / "elsewhere");
        fs::copy_file(built, folder.path / "elsewhere" / "p.so");
        folder.write("plugins/p.plg", "");
        fs::create_directory_symlink(folder.path / "elsewhere", plugins / "p");
    } else if (name == "a file of another user") {
        install(folder, "good_plugin", "p.so");
        // Only root can give a file away; others test it with a file that is not theirs already.
        if (::geteuid() != 0 || ::lchown((plugins / "p.so").c_str(), 65534, 65534) != 0) {
            BOOST_TEST_MESSAGE("skipped: a file cannot be given to another user here");
            return;
        }
    } else if (name == "a link within the folder") {
        fs::create_directories(plugins / "kept");
        fs::copy_file(built, plugins / "kept" / "real.so");
        fs::create_symlink("kept/real.so", plugins / "p.so");
    } else {
        install(folder, "good_plugin", "p.so");
    }
    PluginContainer c(nullptr, folder.options());
    Standard_Error_Capture error;
    c.load_plugins();
    // The author who watches standard error is told too, with what to do.
    const std::string said = error.text();
    if (row.said != nullptr)
        BOOST_TEST(said.find(row.said) != std::string::npos, said);
    else
        BOOST_TEST(said.find("not loaded") == std::string::npos, said);
    const plugin::PluginInfo* info = find_info(c, "p.so");
    BOOST_TEST_REQUIRE(info != nullptr);
    BOOST_TEST(info->state == row.state);
    BOOST_TEST(c.loaded().size() == (row.state == plugin::state_loaded ? 1u : 0u));
    BOOST_TEST(plugin_status_text(*info).to_utf8().find(row.shown) != std::string::npos,
               plugin_status_text(*info).to_utf8());
    if (row.state == plugin::state_unsafe_place)
        BOOST_TEST(plugin::load_state_name(info->state) == std::string("unsafe place"));
    c.unload_all();
    program_texts.clear();
}

// A FIFO of a plug-in's name is no library: opening it waited for a writer, and the program hung
// at its start. Should a load open it, a writer comes after a minute with bytes that are no
// library, and the test fails on the wait.
BOOST_AUTO_TEST_CASE(a_fifo_of_a_plugins_name_is_never_opened) {
    Program_Folder folder;
    Scoped_Settings settings;
    const std::filesystem::path fifo = folder.plugins() / "p.so";
    BOOST_TEST_REQUIRE(::mkfifo(fifo.c_str(), 0600) == 0);
    std::mutex lock;
    std::condition_variable changed;
    bool loaded = false;
    bool written = false;
    std::thread writer([&] {
        std::unique_lock<std::mutex> held(lock);
        if (changed.wait_for(held, std::chrono::minutes(1), [&] { return loaded; })) return;
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) return;
        written = ::write(fd, "no library", 10) == 10;
        ::close(fd);
    });
    PluginContainer c(nullptr, folder.options());
    Standard_Error_Capture error;
    c.load_plugins();
    const std::string said = error.text();
    {
        const std::lock_guard<std::mutex> held(lock);
        loaded = true;
    }
    changed.notify_all();
    writer.join();
    BOOST_TEST(!written);
    BOOST_TEST(said.find("Tessaline: plug-in p.so not loaded: it is not a regular file the program may read") !=
                   std::string::npos,
               said);
    const plugin::PluginInfo* info = find_info(c, "p.so");
    BOOST_TEST_REQUIRE(info != nullptr);
    BOOST_TEST(info->state == plugin::state_not_dll);
    BOOST_TEST(c.loaded().empty());
    c.unload_all();
}

// Two files of one plug-in name: "x.plg" (standing for "x/x.so") and "x.so" beside it.
// The first in name order loads; the second is never opened (its load would run its
// code and give a second plug-in that messages, project folders and the manager
// cannot tell from the first).
BOOST_AUTO_TEST_CASE(a_second_file_of_a_loaded_plugins_name_is_never_opened) {
    BOOST_TEST_REQUIRE(program_texts.load_file(UnicodeString::from_utf8(TESSALINE_LANG_DIR "/English.lang")));
    Program_Folder folder;
    Scoped_Settings settings;
    install(folder, "good_plugin", "twice.so");
    folder.write("plugins/twice.plg", "");
    std::filesystem::create_directories(folder.plugins() / "twice");
    std::filesystem::copy_file(std::filesystem::path(TEST_PLUGIN_DIR) / "good_plugin.so",
                               folder.plugins() / "twice" / "twice.so");
    // Not a plug-in of that name: a later file of the name may load.
    folder.write("plugins/other.plg", "");
    install(folder, "good_plugin", "other.so");
    UnicodeString earlier;
    append_user_actions(earlier);
    PluginContainer c(nullptr, folder.options());
    c.load_plugins();
    BOOST_TEST_REQUIRE(c.infos().size() == 4u);
    BOOST_TEST(c.loaded().size() == 2u);
    int same_name = 0;
    for (const plugin::PluginInfo& info : c.infos()) {
        if (info.state != plugin::state_same_name) continue;
        ++same_name;
        BOOST_TEST(info.file_name.to_utf8() == "twice.so");
        BOOST_TEST(info.dll_path.to_utf8() == "twice.so");
        BOOST_TEST(plugin_status_text(info).to_utf8() ==
                   "not loaded: \"twice.so\" has the name of a plug-in loaded already");
        BOOST_TEST(plugin::load_state_name(info.state) == std::string("same name"));
    }
    BOOST_TEST(same_name == 1);
    // The one loaded is the sub-folder's, opened once.
    int twice_loaded = 0;
    for (const plugin::Plugin* p : c.loaded())
        if (p->file_name == UnicodeString(u"twice.so")) {
            ++twice_loaded;
            BOOST_TEST(symbol<int>(*p, "test_load_count") == 1);
        }
    BOOST_TEST(twice_loaded == 1);
    UnicodeString actions;
    append_user_actions(actions);
    BOOST_TEST(actions.to_utf8().find("plugin refused\ttwice.so") != std::string::npos, actions.to_utf8());
    c.unload_all();
    program_texts.clear();
}

BOOST_AUTO_TEST_CASE(a_library_with_only_the_version_entry_is_no_plugin_but_keeps_its_pair) {
    One_Plugin one("api_only_plugin");
    const plugin::PluginInfo& info = one.load();
    BOOST_TEST(info.state == plugin::state_not_plugin);
    BOOST_TEST(info.api_major == 5);
    BOOST_TEST(info.api_minor == 7);
    BOOST_TEST(one.container->loaded().empty());
}

BOOST_AUTO_TEST_CASE(a_plugin_that_gives_no_texts_is_loaded_with_empty_texts) {
    One_Plugin one("null_info_plugin");
    const plugin::PluginInfo& info = one.load();
    BOOST_TEST(info.state == plugin::state_loaded);
    BOOST_TEST(info.display_name.is_empty());
    BOOST_TEST(info.data_folder.is_empty());
}

// A text of the plug-in's information that runs into memory the program cannot read before its
// 0: the plug-in loads named by its file, without its information, and the action log names the
// text (reading it crashed the program).
BOOST_AUTO_TEST_CASE(a_plugin_whose_information_text_has_no_end_loads_without_its_information) {
    One_Plugin one("unended_info_plugin");
    UnicodeString before;
    append_user_actions(before);
    const plugin::PluginInfo& info = one.load();
    BOOST_TEST(info.state == plugin::state_loaded);
    BOOST_TEST(info.display_name.to_utf8() == "p.so");
    BOOST_TEST(info.vendor.is_empty());
    UnicodeString log;
    append_user_actions(log);
    BOOST_TEST(
        log.to_utf8().find("p.so: get_plugin_info (the record's vendor, a text that runs into memory the "
                           "program cannot read): end every text with a 0 code unit") != std::string::npos,
        log.to_utf8());
}

struct Description_Row {
    const char* folder_text; // as the plug-in gives it, %s for the real folder
    const char* value;       // under the language id "en"; null for no entry
    const char* description;
    const char* name;
};
std::ostream& operator<<(std::ostream& os, const Description_Row& r) {
    return os << (r.value ? r.value : "(none)");
}
const Description_Row description_rows[] = {
    {" %s ", "A viewer helper.||Helper", "A viewer helper.", "Helper"},
    {"%s", "||Renamed", "", "Renamed"},
    {"%s/", "Only a description.", "Only a description.", "Test"},
    {"%s", nullptr, "", "Test"},
};

BOOST_DATA_TEST_CASE(the_description_file_gives_the_description_and_the_display_name,
                     bdata::make(description_rows), row) {
    One_Plugin one("good_plugin");
    const std::filesystem::path data = one.folder.path / "data";
    std::filesystem::create_directories(data);
    // Language files are UTF-16LE; ASCII keeps the test readable.
    std::string lang = ".language.id=en\n";
    if (row.value != nullptr) lang += std::string("en=") + row.value + "\n";
    std::string utf16 = "\xFF\xFE";
    for (char ch : lang) {
        utf16 += ch;
        utf16 += '\0';
    }
    one.folder.write("data/plugin_description.lang", utf16);
    program_texts.clear();
    program_texts.set(".language.id", u"en");
    std::string given = row.folder_text;
    given.replace(given.find("%s"), 2, data.string());
    Scoped_Data_Folder env(given);
    const plugin::PluginInfo& info = one.load();
    BOOST_TEST(info.data_folder.to_utf8() == data.string() + "/");
    BOOST_TEST(info.description.to_utf8() == row.description);
    BOOST_TEST(info.display_name.to_utf8() == row.name);
    // The plug-in object keeps the name the plug-in itself gave.
    BOOST_TEST_REQUIRE(one.container->loaded().size() == 1u);
    BOOST_TEST(one.container->loaded()[0]->display_name.to_utf8() == "Test");
    program_texts.clear();
}

BOOST_AUTO_TEST_CASE(a_data_folder_of_blanks_is_none) {
    One_Plugin one("good_plugin");
    Scoped_Data_Folder env("   ");
    BOOST_TEST(one.load().data_folder.is_empty());
}

BOOST_AUTO_TEST_SUITE_END()
