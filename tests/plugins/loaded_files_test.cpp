// The loaded files through the plug-in exports: a project's file, as a plain
// path or as "<container>|<entry>" for a model reopened from a saved project
// container, whose model entry a plug-in copies out; the visible files; opening
// and adding files through the main window, with the files-added flag.
#include "plugins_test_support.h"

#include "../project/project_test_support.h"
#include "model/core/ifc_placements.h"
#include "plugins/plugin_api.h"

#include "step/generated/ifc_entity_types.h"

#include <boost/test/unit_test.hpp>

#include <string>
#include <vector>

using plugin::PluginContainer;

namespace {

// A null pointer becomes "<null>", so a check can tell a null answer from an empty text and a
// failed comparison prints something readable.
std::string utf8(const char16_t* text) {
    return text != nullptr ? UnicodeString(text).to_utf8() : "<null>";
}

// The string is returned by value. A caller that passes u16(x).c_str() to an export must do so
// within one expression, because the temporary lives only until that call ends.
std::u16string u16(const std::string& s) {
    return UnicodeString::from_utf8(s).str();
}

// A model in a container of its own, with the window's file hooks recorded.
struct Files_World {
    // The tree is kept by reference, so it must outlive this object. The hooks below capture this,
    // so the object must also stay where it was built.
    explicit Files_World(Ifc_Tree& shown) : model(shown) {
        install(folder, "selection_watch", "a.so");
        plugin::Host_Options o = folder.options();
        o.model_tree = [this] { return &model; };
        o.current_file_path = [this] { return UnicodeString::from_utf8(current); };
        // The window shows one file: index 0 gives the current path and any other index an empty
        // text.
        o.visible_file_count = [] { return 1; };
        o.loaded_file_path = [this](int index) {
            return index == 0 ? UnicodeString::from_utf8(current) : UnicodeString();
        };
        // The record takes exactly size bytes after the path, so it shows both that a buffer came
        // and that its length was passed on. A call without a buffer leaves the path alone.
        o.open_file = [this](const UnicodeString& path, const char* buffer, int size) {
            opened.push_back(path.to_utf8() + (buffer != nullptr ? " " + std::string(buffer, size) : ""));
            return true;
        };
        // Additions are recorded with a leading "+" and answered with false, which lets a test see
        // what the files-added flag does when the window reports no success.
        o.add_file = [this](const UnicodeString& path) {
            opened.push_back("+" + path.to_utf8());
            return false;
        };
        container = std::make_unique<PluginContainer>(nullptr, std::move(o));
        container->load_plugins();
        BOOST_TEST_REQUIRE(container->loaded().size() == 1u);
        // id_of_type searches id_index, so the index is built before a test asks for an id.
        container->rebuild_index(false);
    }
    // Plug-ins are unloaded while the folder, the settings and the strings the hooks use still
    // exist.
    ~Files_World() { container->unload_all(); }
    plugin::PluginHolder* h() const { return container->holders.front(); }
    // Gives the first id whose entity has the type, skipping nodes without an entity; 0 means that
    // none was found.
    std::uint64_t id_of_type(int type) const {
        for (const auto& [id, node] : container->id_index)
            if (node->entity != nullptr && node->entity->type_code == type) return id;
        return 0;
    }

    Program_Folder folder;
    Scoped_Settings settings;
    Ifc_Tree& model;
    std::string current;
    std::vector<std::string> opened;
    std::unique_ptr<PluginContainer> container;
};

// Puts the two global offsets back at the end of a test. The tests declare it before their models,
// so it is destroyed last and the offsets hold until the models are gone.
struct Offsets_Kept {
    Offsets_Kept() : coordinate(coordinate_offset), model(global_model_offset) {}
    ~Offsets_Kept() { coordinate_offset = coordinate, global_model_offset = model; }
    OpenGL::Vector3d coordinate, model;
};

} // namespace

BOOST_AUTO_TEST_SUITE(loaded_files)

BOOST_AUTO_TEST_CASE(a_project_from_a_container_names_its_entry_and_copies_it_out) {
    Offsets_Kept kept;
    project_test::Scratch_Folder scratch("loaded_files");
    const std::string ifc = project_test::repository_file("samples/small_building.ifc");
    const std::string container = scratch.file("project.TSF");
    {
        // This tree ends with the block, so the checks below can only draw on what the container
        // file holds.
        Ifc_Tree model;
        BOOST_TEST_REQUIRE(project_test::load_into(model, {ifc}).failed == 0u);
        Project_Save_Request request;
        request.model = &model;
        request.use_geometry_cache = false;
        write_project_container_file(request, UnicodeString::from_utf8(container));
    }
    // Owns the tree that w refers to, so it has to be declared before w.
    const std::unique_ptr<project_test::Reopened> reopened = project_test::reopen(container, false);
    Files_World w(reopened->model);
    w.current = container;
    const std::uint64_t project = w.id_of_type(IfcProject);
    BOOST_TEST_REQUIRE(project != 0u);
    const std::string path = utf8(get_project_path(w.h(), project));
    // Searching backwards from position 0 matches only at the start, so the container and the bar
    // are fixed while the entry's name is left open.
    BOOST_TEST(path.rfind(container + "|", 0) == 0u, path);
    const std::string target = scratch.file("out/copy.ifc");
    std::filesystem::create_directories(scratch.file("out"));
    BOOST_TEST(extract_file_from_tsf(w.h(), project, u16(target).c_str()) == 1);
    BOOST_TEST(project_test::read_bytes(target) == project_test::read_bytes(ifc));
    // The loaded path is the container alone, without the bar and the entry.
    BOOST_TEST(utf8(get_loaded_ifc_path(w.h())) == container);
}

BOOST_AUTO_TEST_CASE(a_project_from_a_plain_file_names_the_file_and_copies_nothing) {
    Offsets_Kept kept;
    project_test::Scratch_Folder scratch("loaded_plain");
    const std::string ifc = project_test::repository_file("samples/small_building.ifc");
    Ifc_Tree model;
    BOOST_TEST_REQUIRE(project_test::load_into(model, {ifc}).failed == 0u);
    Files_World w(model);
    w.current = ifc;
    const std::uint64_t project = w.id_of_type(IfcProject);
    BOOST_TEST(utf8(get_project_path(w.h(), project)) == ifc);
    // Either wall type will do: the standard case is taken when the model has one, otherwise the
    // plain wall.
    const std::uint64_t wall =
        w.id_of_type(IfcWallStandardCase) != 0 ? w.id_of_type(IfcWallStandardCase) : w.id_of_type(IfcWall);
    BOOST_TEST_REQUIRE(wall != 0u);
    // The inner parentheses make the comparison a plain bool, so the test library need not print a
    // null pointer.
    BOOST_TEST((get_project_path(w.h(), wall) == nullptr));
    BOOST_TEST((get_project_path(w.h(), 12345) == nullptr));
    const std::string target = scratch.file("copy.ifc");
    BOOST_TEST(extract_file_from_tsf(w.h(), project, u16(target).c_str()) == 0);
    // A refused copy must not leave an empty target file behind either.
    BOOST_TEST(!std::filesystem::exists(target));
    BOOST_TEST(get_loaded_ifc_files_count(w.h()) == 1);
    BOOST_TEST(utf8(get_loaded_ifc_filename(w.h(), 0)) == ifc);
    BOOST_TEST(utf8(get_loaded_ifc_filename(w.h(), 1)).empty());
}

BOOST_AUTO_TEST_CASE(opening_and_adding_go_through_the_window_and_adding_marks_the_load) {
    Ifc_Tree model;
    Files_World w(model);
    BOOST_TEST(load_ifc(w.h(), u"/models/a.ifc") == 1);
    // 13 is the length of "ISO-10303-21;" without its closing 0.
    BOOST_TEST(load_ifc_from_buffer(w.h(), u"b.ifc", "ISO-10303-21;", 13) == 1);
    // An empty buffer and a null path are answered with 0 and never reach the window: the list
    // checked at the end has no entry for them.
    BOOST_TEST(load_ifc_from_buffer(w.h(), u"b.ifc", "x", 0) == 0);
    BOOST_TEST(load_ifc(w.h(), nullptr) == 0);
    BOOST_TEST(file_was_added(w.h()) == 0);
    BOOST_TEST(add_ifc(w.h(), u"/models/c.ifc") == 0);
    // The flag is set although the hook answered false and add_ifc gave 0.
    BOOST_TEST(file_was_added(w.h()) == 1);
    // 9 is neither answer of the flag, so a 0 afterwards shows that the worker's call really wrote
    // it.
    std::uint8_t from_worker = 9;
    on_worker([&] { from_worker = file_was_added(w.h()); });
    BOOST_TEST(from_worker == 0);
    // The model-load notice that follows the addition ends it.
    w.container->notify_model_load();
    BOOST_TEST(file_was_added(w.h()) == 0);
    BOOST_TEST(w.opened ==
                   (std::vector<std::string>{"/models/a.ifc", "b.ifc ISO-10303-21;", "+/models/c.ifc"}),
               boost::test_tools::per_element());
    BOOST_TEST(send_plugin_massage(w.h(), u"", u"text") == 0);
}

BOOST_AUTO_TEST_SUITE_END()
