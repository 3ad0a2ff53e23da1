// The sample plug-ins as an author outside this tree builds them: against the kit
// that `cmake --install` puts under a prefix, with the examples' own CMakeLists.txt
// (the test plugin_kit_build makes them; TESSALINE_KIT_PLUGIN names the framework
// sample's module, TESSALINE_KIT_C_PLUGIN and TESSALINE_KIT_PLAIN_C_PLUGIN the C
// sample's, built by CMake and by one compiler command). The program's main window
// loads them from its plug-ins folder, and the plug-in manager lists the maker and
// the version the framework sample states of itself.
#include "plugin_window.h"

#include "app/program_main.h"
#include "controls/Kv_tree_grid.h"
#include "core/Kv_localization.h"
#include "core/Localization.h"
#include "plugins/Ifc_plugin_manager.h"
#include "plugins/plugin_api.h"
#include "platform/forms/ribbon/ribbon.h"
#include "step/generated/ifc_entity_types.h"

#include "../../plugin_framework/examples/model_tour/model_tour_state.h"
#include "../../plugin_framework/examples/selection_watch/selection_watch_state.h"

#include <boost/test/unit_test.hpp>

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Kit_Plugin_Built {
    boost::test_tools::assertion_result operator()(boost::unit_test::test_unit_id) const {
        const char* path = std::getenv("TESSALINE_KIT_PLUGIN");
        boost::test_tools::assertion_result ok(path != nullptr && fs::exists(path));
        if (!ok) ok.message() << "TESSALINE_KIT_PLUGIN names no built module (the test plugin_kit_build makes it)";
        return ok;
    }
};

// What the manager's grid shows in a column of the plug-in's row.
std::string cell(Tfrm_plugin_manager& manager, int column, int index) {
    KV_tree_grid& grid = *manager.grid;
    grid.GetCellState(grid.get_col_nr(column), index + 2);
    return grid.cell_data().text.toStdString();
}

// The captions the installed guide (TESSALINE_KIT_GUIDE) gives the button that opens
// the plug-in manager: every "the Plug-ins tab's "..." button" it writes.
std::set<std::string> guide_manager_button_captions() {
    std::set<std::string> captions;
    const char* path = std::getenv("TESSALINE_KIT_GUIDE");
    if (path == nullptr) return captions;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // The guide wraps its lines: a line end reads as a space.
    const std::string guide = std::regex_replace(text.str(), std::regex("\\s+"), " ");
    const std::regex mention("Plug-ins tab's \"([^\"]+)\" button");
    for (std::sregex_iterator i(guide.begin(), guide.end(), mention), end; i != end; ++i)
        captions.insert((*i)[1].str());
    return captions;
}

} // namespace

BOOST_AUTO_TEST_SUITE(plugin_kit, *boost::unit_test::precondition(On_X_Server()) *
                                       boost::unit_test::precondition(Kit_Plugin_Built()))

BOOST_AUTO_TEST_CASE(the_plugin_built_against_the_installed_kit_loads_and_the_manager_lists_its_maker_and_version) {
    BOOST_TEST_REQUIRE(program_texts.load_file(UnicodeString::from_utf8(TESSALINE_LANG_DIR "/English.lang")));
    KV_column_grid::EnableColumnLocalization = true;
    set_kv_text_callback(translate_kv_text);
    {
        Plugin_Window program(Plugin_Files{{{std::getenv("TESSALINE_KIT_PLUGIN"), "selection_watch.so"}}});
        const std::unique_ptr<Tfrm_ifc_view>& window = program.window;
        plugin::PluginContainer* c = &program.container();
        BOOST_TEST_REQUIRE(c->loaded().size() == 1u);
        // It runs: its load counted, and the framework found the program's functions.
        auto* state_fn = reinterpret_cast<Selection_Watch_State_Fn>(
            library_symbol(c->loaded().front()->module, "selection_watch_state"));
        BOOST_TEST_REQUIRE(state_fn != nullptr);
        BOOST_TEST(state_fn()->loads == 1);
        BOOST_TEST(state_fn()->binds_set_color);
        // Its can_clear_model override is asked, and keeps the model when it says so.
        const int asked = state_fn()->clear_questions;
        state_fn()->keep_model = true;
        BOOST_TEST(!c->can_clear_model());
        state_fn()->keep_model = false;
        BOOST_TEST(c->can_clear_model());
        BOOST_TEST(state_fn()->clear_questions == asked + 2);

        // The manager, as the ribbon opens it; looked at while its modal loop runs, as soon as it
        // shows (a look after a fixed time could come before it on a loaded machine and leave its
        // loop running).
        std::string version, vendor, state;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* manager = dynamic_cast<Tfrm_plugin_manager*>(QApplication::activeModalWidget());
            if (manager != nullptr) {
                poll.stop();
                for (std::size_t i = 0; i < manager->list().size(); ++i)
                    if (manager->list()[i].file_name.to_utf8() == "selection_watch.so") {
                        const int row = static_cast<int>(i);
                        version = cell(*manager, 4, row);
                        state = cell(*manager, 5, row);
                        QTest::mouseClick(manager->grid->viewport(), Qt::LeftButton, {},
                                          manager->grid->CellRect(manager->grid->get_col_nr(3), row + 2).center());
                        QTest::qWait(50);
                        vendor = manager->lbl_producer_txt->text().toStdString();
                    }
                QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
                manager->grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/plugin_kit_manager.png"));
                manager->reject();
            }
        });
        poll.start();
        BOOST_TEST_REQUIRE(c->show_plugin_manager(*window));
        poll.stop();
        BOOST_TEST(version == "1.4.2");
        BOOST_TEST(vendor == "Selection watch authors");
        BOOST_TEST(state == "loaded");
    }
    KV_column_grid::EnableColumnLocalization = false;
    set_kv_text_callback(nullptr);
    program_texts.clear();
}

// An author follows the guide to the manager with a plug-in installed: the button it
// names is on the Plug-ins tab under that caption, and a click opens the manager.
BOOST_AUTO_TEST_CASE(the_button_the_guide_names_for_the_manager_is_on_the_plugins_tab_and_opens_it) {
    const std::set<std::string> captions = guide_manager_button_captions();
    BOOST_TEST_REQUIRE(captions.size() == 1u, "the guide names the manager's button once, not " << captions.size()
                                                                                                   << " ways");
    const std::string& caption = *captions.begin();
    // The ribbon's captions in English, as the program shows them.
    BOOST_TEST_REQUIRE(program_texts.load_file(UnicodeString::from_utf8(TESSALINE_LANG_DIR "/English.lang")));
    struct Texts_Cleared {
        ~Texts_Cleared() { program_texts.clear(); }
    } texts_cleared;
    Plugin_Window program(Plugin_Files{{{std::getenv("TESSALINE_KIT_PLUGIN"), "selection_watch.so"}}});
    program.window->ribbon->set_active_tab(QStringLiteral("tab_plugins"));
    Ribbon_Group* group = program.window->ribbon->find_group(QStringLiteral("bar_plugins"));
    BOOST_TEST_REQUIRE(group != nullptr);
    Ribbon_Button* button = nullptr;
    std::string shown;
    for (Ribbon_Button* candidate : group->findChildren<Ribbon_Button*>()) {
        shown += " \"" + candidate->text().toStdString() + "\"";
        if (candidate->text().toStdString() == caption) button = candidate;
    }
    BOOST_TEST_REQUIRE(button != nullptr, "the guide's \"" << caption << "\" button is not on the tab:" << shown);
    bool managed = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* manager = dynamic_cast<Tfrm_plugin_manager*>(QApplication::activeModalWidget())) {
            poll.stop();
            managed = true;
            manager->reject();
        }
    });
    poll.start();
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    poll.stop();
    BOOST_TEST(managed);
}

BOOST_AUTO_TEST_CASE(the_c_plugin_built_by_cmake_and_by_one_compiler_command_loads_and_finds_the_programs_functions) {
    const char* by_cmake = std::getenv("TESSALINE_KIT_C_PLUGIN");
    const char* by_command = std::getenv("TESSALINE_KIT_PLAIN_C_PLUGIN");
    BOOST_TEST_REQUIRE((by_cmake != nullptr && by_command != nullptr));
    {
        Plugin_Window program(Plugin_Files{{{by_cmake, "hello_c.so"}, {by_command, "hello_plain.so"}}});
        plugin::PluginContainer* c = &program.container();
        BOOST_TEST_REQUIRE(c->loaded().size() == 2u);
        for (const auto& loaded : c->loaded()) {
            using Loads_Fn = std::int32_t (*)();
            auto* loads = reinterpret_cast<Loads_Fn>(library_symbol(loaded->module, "hello_c_loads"));
            BOOST_TEST_REQUIRE(loads != nullptr);
            // Loaded once, and get_selected_id found by name in the program.
            BOOST_TEST(loads() == 1);
        }
    }
}

BOOST_AUTO_TEST_CASE(the_guides_first_calls_list_walk_read_change_click_and_fill_a_panel_in_the_program) {
    const char* built = std::getenv("TESSALINE_KIT_TOUR_PLUGIN");
    BOOST_TEST_REQUIRE((built != nullptr && fs::exists(built)));
    {
        Plugin_Window program(Plugin_Files{{{built, "model_tour.so"}}});
        const std::unique_ptr<Tfrm_ifc_view>& window = program.window;
        plugin::PluginContainer* c = &program.container();
        BOOST_TEST_REQUIRE(c->loaded().size() == 1u);
        auto* state_fn = reinterpret_cast<Model_Tour_State_Fn>(
            library_symbol(c->loaded().front()->module, "model_tour_state"));
        BOOST_TEST_REQUIRE(state_fn != nullptr);
        const Model_Tour_State& tour = *state_fn();
        BOOST_TEST(tour.button > 0);
        BOOST_TEST(tour.sheet > 0);

        const std::string model = TESSALINE_SOURCE_DIR "/samples/small_building.ifc";
        BOOST_TEST_REQUIRE(window->open_file(std::wstring(model.begin(), model.end())));
        for (int i = 0; i < 200 && tour.model_loads == 0; ++i)
            draw_complete_frame(window->renderer());
        BOOST_TEST_REQUIRE(tour.model_loads == 1);
        BOOST_TEST(tour.files == 1);
        // The walk reached every object the program lists, each with its type.
        BOOST_TEST(tour.walked > 0);
        BOOST_TEST(tour.walked == static_cast<int>(c->id_index.size()));
        BOOST_TEST(tour.typed == tour.walked);
        // The wall's sets, with texts and numbers among their values.
        const Ifc_Tree_Node* wall = c->find_object(tour.first_wall);
        BOOST_TEST_REQUIRE(wall != nullptr);
        BOOST_TEST(wall->entity->type_code == IfcWall);
        BOOST_TEST(tour.sets >= 2);
        BOOST_TEST(tour.numbers > 0);
        BOOST_TEST(tour.values > tour.numbers);
        // Selected, coloured, and the last object hidden.
        BOOST_TEST(wall->is_selected());
        BOOST_TEST_REQUIRE(wall->get_product() != nullptr);
        BOOST_TEST(wall->get_product()->face_override.present != 0);
        const Ifc_Tree_Node* hidden = c->find_object(tour.hidden);
        BOOST_TEST_REQUIRE(hidden != nullptr);
        BOOST_TEST(!hidden->is_visible());

        // Its ribbon command, clicked by its name, and its panel, shown.
        plugin::PluginHolder* h = c->holders.front();
        BOOST_TEST(item_command(h, u"plugin_btn_tour_list", u"click") == 1);
        BOOST_TEST(tour.clicks == 1);
        BOOST_TEST(activate_tab_sheet(h, tour.sheet) != 0);
        BOOST_TEST(tour.panel_filled);
        BOOST_TEST(window->findChildren<QLabel*>().size() > 0);
        bool label_found = false;
        for (const QLabel* label : window->findChildren<QLabel*>())
            label_found = label_found || label->text() == QStringLiteral("Model tour");
        BOOST_TEST(label_found);
    }
}

BOOST_AUTO_TEST_SUITE_END()
