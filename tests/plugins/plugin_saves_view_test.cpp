// Saves a plug-in asks for in the main window: a copy elsewhere leaves the
// window's file, unsaved changes and records as they were; a project saved under
// a name typed in lower case keeps it; and the save that stored the plug-ins'
// files answers their requests, so that leaving asks nothing more.
#include "plugin_window.h"

#include "plugins/plugin_api.h"
#include "plugins/plugin_api_geometry.h"
#include "project/project_files.h"
#include "trees/ifc_file_tree.h"

#include <boost/test/unit_test.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::wstring wide(const fs::path& path) {
    return path.wstring();
}

std::vector<std::pair<std::string, std::string>> record_names(Tfrm_ifc_view& window) {
    std::vector<std::pair<std::string, std::string>> names;
    for (const Ifc_File_Node* file : records_in_order(window.model()->files))
        names.emplace_back(file->display_name.to_utf8(), file->file.container_entry.to_utf8());
    return names;
}

struct Saving_Window : Plugin_Window {
    Saving_Window() {
        open(TESSALINE_SOURCE_DIR "/samples/small_building.ifc");
        own = folder.path / "own.TSF";
        BOOST_TEST_REQUIRE(window->save_tsf(wide(own), nullptr, true));
        BOOST_TEST_REQUIRE((window->current_file_name == wide(own)));
    }
    fs::path own;
};

} // namespace

BOOST_AUTO_TEST_SUITE(plugin_saves_view, *boost::unit_test::precondition(On_X_Server()))

BOOST_AUTO_TEST_CASE(a_copy_for_a_plugin_leaves_the_window_its_file_changes_and_records) {
    Saving_Window w;
    // The user changes the model after the save.
    w.window->model()->changed = 1;
    w.window->model()->project_changed = 1;
    const auto records = record_names(*w.window);
    const fs::path copy = w.folder.path / "copy.TSF";
    BOOST_TEST_REQUIRE(save_file_as(w.handle(), copy.u16string().c_str(), 0) == 1);
    BOOST_TEST(fs::exists(copy));
    BOOST_TEST((w.window->current_file_name == wide(w.own)));
    BOOST_TEST(w.window->model()->changed == 1);
    BOOST_TEST(w.window->model()->project_changed == 1);
    BOOST_TEST((record_names(*w.window) == records));
    // The user's Save writes the user's own project, not the copy.
    const auto copy_time = fs::last_write_time(copy);
    const auto copy_size = fs::file_size(copy);
    const auto own_time = fs::last_write_time(w.own);
    BOOST_TEST_REQUIRE(w.window->save_current());
    BOOST_TEST((fs::last_write_time(copy) == copy_time && fs::file_size(copy) == copy_size));
    BOOST_TEST((fs::last_write_time(w.own) >= own_time));
    BOOST_TEST(w.window->model()->changed == 0);
}

BOOST_AUTO_TEST_CASE(a_project_named_in_lower_case_keeps_its_name_and_opens_again) {
    Saving_Window w;
    const fs::path lower = w.folder.path / "x.tsf";
    BOOST_TEST_REQUIRE(w.window->save_tsf(wide(lower), nullptr, true));
    BOOST_TEST(fs::exists(lower));
    BOOST_TEST(!fs::exists(w.folder.path / "x.TSF"));
    BOOST_TEST((w.window->current_file_name == wide(lower)));
    // Without an extension the project's own one is added.
    const fs::path bare = w.folder.path / "bare";
    BOOST_TEST_REQUIRE(w.window->save_tsf(wide(bare), nullptr, true));
    BOOST_TEST(fs::exists(w.folder.path / "bare.TSF"));
    // The lower-case one opens as a project again.
    BOOST_TEST_REQUIRE(w.window->open_file(wide(lower)));
    BOOST_TEST(w.window->opened_file_kind == file_kind_from_extension(L"x.TSF"));
}

BOOST_AUTO_TEST_CASE(the_save_that_stored_a_plugins_files_answers_its_request) {
    Saving_Window w;
    need_save_tsf(w.handle(), 1);
    BOOST_TEST_REQUIRE(w.container().any_needs_tsf_save());
    // The plug-in's own save of the project: the question at leaving is no longer due.
    BOOST_TEST_REQUIRE(save_file(w.handle()) == 1);
    BOOST_TEST(!w.container().any_needs_tsf_save());
    BOOST_TEST(w.container().names_needing_tsf_save().is_empty());
    // A copy stores the plug-in's files elsewhere: the request for its own project stays.
    need_save_tsf(w.handle(), 1);
    BOOST_TEST_REQUIRE(save_file_as(w.handle(), (w.folder.path / "copy.TSF").u16string().c_str(), 0) == 1);
    BOOST_TEST(w.container().any_needs_tsf_save());
}

BOOST_AUTO_TEST_SUITE_END()
