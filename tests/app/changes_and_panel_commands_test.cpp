// The changes tab (which revision changes the view shows, the menus of files and revisions added
// lately), the structure panel's own commands (expansion level, header sorting, floating the
// panel out and back with the mouse) and the 3D view's context menu and double click, used as a
// person uses them. The parts that load models with their meshes run on an X server.
#include "app_test_support.h"
#include "file_dialog_support.h"
#include "x_server_support.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QStyleHints>
#include <QtWidgets/QMenu>

#include "app/Ifc_view_3d.h"
#include "app/plugin_link.h"
#include "controls/Kv_captionpanel.h"
#include "controls/Kv_custom_button.h"
#include "controls/Kv_tree_grid.h"
#include "core/Kv_localization.h"
#include "core/Localization.h"
#include "core/command_line.h"
#include "core/ifc_config.h"
#include "core/ui_services.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"
#include "platform/forms/ribbon/ribbon_widgets.h"
#include "platform/unicode_string.h"
#include "project/compare_rows.h"
#include "render/ifc_renderer.h"
#include "render/opengl_control.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_file.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/lay_tree.h"
#include "trees/model_file_loading.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSpinBox>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

std::string sample(const char* relative) {
    return std::string(TESSALINE_SAMPLES_DIR) + "/" + relative;
}

const std::string rev_1 = sample("opensourceBIM-TestFiles/compare_by_name_rev_1.ifc");
const std::string rev_2 = sample("opensourceBIM-TestFiles/compare_by_name_rev_2.ifc");
const std::string house = sample("xBimTeam-XbimEssentials/SampleHouse4.ifc");
const std::string railway =
    sample("buildingSMART-IFC4.x-IF/01-ACCA-RFI-Track-Cancello-San-Felice-a-Cancello.ifc");

std::wstring wide(const std::string& s) {
    return QString::fromStdString(s).toStdWString();
}

void load_texts() {
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    set_kv_text_callback(get_program_text);
    for (const char* suffix : {".lang", ".ribbon"})
        BOOST_TEST_REQUIRE(program_texts.load_file(
            UnicodeString::from_utf8(std::string(TESSALINE_LANG_DIR) + "/English" + suffix)));
}

// The messages shown, by number.
struct Counting_Ui : Recording_Ui_Services {
    std::vector<int> shown;
    int show_warning(int number, const Message_Args& args) override {
        Recording_Ui_Services::show_warning(number, args);
        shown.push_back(number);
        return message_result_ok;
    }
};

// The main window on the screen with settings in memory; models come as the user opens them.
struct Window {
    Window() : scope(ui) {
        const char* argv[] = {"Tessaline", "-ignore_GPU"};
        set_program_arguments(2, argv);
        load_texts();
        settings = std::make_unique<Ifc_Config>(UnicodeString());
        main_config = settings.get();
        window = std::make_unique<Tfrm_ifc_view>();
        window->resize(1280, 800);
        window->show();
        BOOST_TEST_REQUIRE(QTest::qWaitForWindowExposed(window.get()));
        (void)QTest::qWaitFor([&] { return window->view->isVisible(); }, 60000);
        (void)QTest::qWaitFor([&] { return !on_x_server() || window->renderer().render() != nullptr; },
                              60000);
    }
    ~Window() {
        window->close_model();
        window.reset();
        main_config = nullptr;
        const char* none[] = {"Tessaline"};
        set_program_arguments(1, none);
    }
    Tfrm_ifc_view& w() { return *window; }
    KV_tree_grid& grid() { return *window->grid; }
    // A sample read without meshes and installed as the current model, as opening it would.
    void install(const std::string& path, bool meshes = false) {
        auto tree = std::make_unique<Ifc_Tree>();
        file.path = UnicodeString::from_utf8(path);
        Model_Load_Options options;
        options.build_meshes = meshes;
        BOOST_TEST_REQUIRE(load_model(*tree, file, options) == model_load_ok);
        auto lay = std::make_unique<Lay_Tree>();
        build_group_trees(tree.get(), lay.get(), false, true);
        window->set_model_tree(std::move(tree), std::move(lay));
        QApplication::processEvents();
    }
    // The first structure node of the type.
    Ifc_Tree_Node* first_of_type(int type_code) {
        for (Smp_Node* n = window->model()->first(); n != nullptr; n = n->next())
            if (auto* node = static_cast<Ifc_Tree_Node*>(n); node->type_code == type_code) return node;
        return nullptr;
    }
    // The view draws until its frame is complete, as the window system's repaints make it.
    void draw_whole_frame() {
        IfcRenderer& r = window->renderer();
        r.redraw(false);
        for (int i = 0; i < 400 && !r.frame.is_complete(); ++i)
            r.control()->grabFramebuffer();
    }
    // A pixel of the whole frame where a product is drawn, on a grid of the view.
    QPoint pixel_on_a_product() {
        IfcRenderer& r = window->renderer();
        const QWidget* view = window->view;
        draw_whole_frame();
        for (int i = 2; i < 12; ++i)
            for (int j = 2; j < 12; ++j)
                if (r.pick_at_pixel(view->width() * i / 14, view->height() * j / 14, Mouse_Button::left, 0,
                                    true))
                    return QPoint(view->width() * i / 14, view->height() * j / 14);
        BOOST_TEST_REQUIRE(false, "no product drawn on the view's grid");
        return {};
    }
    // The first structure node of the type whose object the view has drawn.
    Ifc_Tree_Node* first_shown_of_type(int type_code) {
        for (Smp_Node* n = window->model()->first(); n != nullptr; n = n->next())
            if (auto* node = static_cast<Ifc_Tree_Node*>(n); node->type_code == type_code) {
                OpenGL::Vector3d min, max;
                OpenGL::init_min_max(min, max);
                node->extend_bounds(min, max, false);
                if (min.x <= max.x) return node;
            }
        return nullptr;
    }
    // A wall the view has drawn.
    Ifc_Tree_Node* shown_wall() {
        Ifc_Tree_Node* wall = first_shown_of_type(IfcWallStandardCase);
        return wall != nullptr ? wall : first_shown_of_type(IfcWall);
    }
    // The name cell of the row that shows node, the tree expanded and the row scrolled into view.
    QRect row_cell_of(const Smp_Node* node) {
        window->item("btn_expand_all").trigger();
        const int row = grid().getRowFromNodesMap(node);
        BOOST_TEST_REQUIRE(row >= grid().FixedRows());
        grid().setTopRow(std::max(grid().FixedRows(), row - 6));
        return grid().CellRect(grid().get_col_nr(4), row);
    }
    // The user presses a button of the structure panel's caption.
    void click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }
    // The open menu, once it is up.
    QMenu* open_menu() {
        (void)QTest::qWaitFor(
            [&] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, 60000);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    Counting_Ui ui;
    Scoped_Ui_Services scope;
    std::unique_ptr<Ifc_Config> settings;
    std::unique_ptr<Tfrm_ifc_view> window;
    Ifc_File file;
};

// Whether the camera looks from elsewhere or at another scale.
bool camera_moved(const CentralCam& a, const CentralCam& b) {
    const OpenGL::Vector3d d = a.position - b.position;
    const OpenGL::Vector3d c = a.centre - b.centre;
    return a.scale != b.scale || d.x != 0 || d.y != 0 || d.z != 0 || c.x != 0 || c.y != 0 || c.z != 0;
}

struct Change_Button_Row {
    const char* item;
    int tag;
    unsigned bits;
};
const Change_Button_Row change_button_rows[] = {
    {"btn_show_unchanged", 81, 1},   {"btn_show_deleted", 78, 2},      {"btn_show_added", 76, 4},
    {"btn_show_changed_old", 80, 8}, {"btn_show_changed_new", 80, 16}, {"btn_show_layer", 79, 96},
    {"btn_show_property", 77, 384},
};

// The sum of the rows' bits.
unsigned all_change_bits() {
    unsigned all = 0;
    for (const Change_Button_Row& row : change_button_rows)
        all |= row.bits;
    return all;
}

} // namespace

BOOST_AUTO_TEST_SUITE(changes_and_panel_commands)

BOOST_AUTO_TEST_CASE(without_revisions_the_change_buttons_are_disabled_and_count_as_shown) {
    Window o;
    BOOST_TEST(all_change_bits() == 511u);
    o.install(house);
    for (const Change_Button_Row& row : change_button_rows) {
        BOOST_TEST_CONTEXT(row.item) {
            Bar_Item& button = o.w().item(row.item);
            BOOST_TEST(button.Tag == row.tag);
            BOOST_TEST(!button.isEnabled());
            // Every button starts on: its picture is Tag + 8.
            BOOST_TEST(button.ImageIndex == row.tag + 8);
            BOOST_TEST(o.w().is_change_button_on(button));
            // A disabled button counts as on whatever its picture says.
            o.w().set_change_button(button, false);
            o.w().update_change_mask();
            BOOST_TEST(o.w().change_state_mask == 511u);
            o.w().set_change_button(button, true);
        }
    }
}

struct Recent_Row {
    const char* button;
    const char* menu;
    KV_config_list Ifc_Config::*list;
};
std::ostream& operator<<(std::ostream& os, const Recent_Row& r) {
    return os << r.menu;
}
const Recent_Row recent_rows[] = {
    {"btn_add_ifc", "popup_last_added", &Ifc_Config::last_added_files},
    {"btn_open_revision", "popup_last_revision", &Ifc_Config::last_revisions},
};

BOOST_DATA_TEST_CASE(a_recent_entry_of_the_add_menus_whose_file_is_gone_says_so_and_leaves_the_list,
                     bdata::make(recent_rows), row) {
    Window o;
    o.install(house);
    const UnicodeString gone = UnicodeString::from_utf8(QDir::tempPath().toStdString() + "/gone_model.ifc");
    (main_config->*row.list).add(gone);
    const std::size_t files_before = o.w().model()->files.count();
    Bar_Item& button = o.w().item(row.button);
    BOOST_TEST((button.ButtonStyle() == Bar_Button_Style::bsDropDown));
    QMenu* menu = button.DropDownMenu();
    BOOST_TEST_REQUIRE(menu != nullptr);
    BOOST_TEST(menu->objectName() == QString::fromLatin1(row.menu));
    // The user opens the drop-down and picks the entry.
    QTimer::singleShot(0, [&] {
        QAction* entry = nullptr;
        for (QAction* a : menu->actions())
            if (a->data().toString() == to_qstring(gone)) entry = a;
        BOOST_TEST_REQUIRE(entry != nullptr);
        entry->trigger();
        menu->close();
    });
    menu->exec(QPoint(10, 10));
    BOOST_TEST((std::find(o.ui.shown.begin(), o.ui.shown.end(), 2) != o.ui.shown.end()));
    BOOST_TEST((main_config->*row.list).index_of(gone) < 0);
    BOOST_TEST(o.w().model()->files.count() == files_before);
}

BOOST_AUTO_TEST_CASE(the_expansion_level_expands_to_its_depth_and_is_kept_within_the_tree) {
    Window o;
    o.install(house);
    o.click(o.w().btn_menu);
    QMenu* menu = o.open_menu();
    BOOST_TEST_REQUIRE(menu == o.w().popup_expand);
    QSpinBox* spin = menu->findChild<QSpinBox*>(QStringLiteral("spin_expand"));
    BOOST_TEST_REQUIRE(spin != nullptr);
    auto type_level = [&](const char* digits) {
        spin->selectAll();
        QTest::keyClicks(spin, QString::fromLatin1(digits));
        QTest::keyClick(spin, Qt::Key_Return);
    };
    // Level 1: the roots (depth 0) collapsed, so the grid shows the project alone.
    type_level("1");
    BOOST_TEST(spin->value() == 1);
    BOOST_TEST(o.grid().RowCount() - o.grid().FixedRows() == 1);
    // Level 3: project and site open, the buildings below them closed.
    type_level("3");
    const int shown_at_3 = o.grid().RowCount();
    BOOST_TEST(shown_at_3 > o.grid().FixedRows() + 2);
    for (int r = o.grid().FixedRows(); r < o.grid().RowCount(); ++r)
        BOOST_TEST(o.grid().getNode(r)->depth() - o.grid().getRoot()->depth() <= 2);
    // A level past the deepest node expands everything and shows the deepest depth + 1.
    type_level("98");
    int deepest = 0;
    for (Smp_Node* n = o.grid().getRoot(); n != nullptr; n = n->next())
        deepest = std::max(deepest, n->depth() - o.grid().getRoot()->depth());
    BOOST_TEST(spin->value() == deepest + 1);
    BOOST_TEST(o.grid().RowCount() > shown_at_3);
    // Level 0 is no level: the spin shows 1.
    type_level("0");
    BOOST_TEST(spin->value() == 1);
    menu->close();
}

BOOST_AUTO_TEST_CASE(the_panel_buttons_drop_their_menus_below_themselves) {
    Window o;
    o.install(house);
    struct Row {
        KV_custom_button* button;
        QMenu* menu;
    };
    for (const Row& row :
         {Row{o.w().btn_menu, o.w().popup_expand}, Row{o.w().btn_expand, o.w().popup_menu}}) {
        o.click(row.button);
        QMenu* menu = o.open_menu();
        BOOST_TEST_REQUIRE(menu == row.menu);
        BOOST_TEST(menu->pos().y() >= row.button->mapToGlobal(QPoint(0, row.button->height())).y() - 1);
        BOOST_TEST(!menu->actions().isEmpty());
        QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
        BOOST_TEST(menu->grab().save(
            QStringLiteral(TESSALINE_SCREENSHOT_DIR "/structure_panel_%1.png").arg(menu->objectName())));
        menu->close();
    }
    BOOST_TEST(o.w().popup_menu->actions().contains(&o.w().item("btn_types")));
    BOOST_TEST(o.w().popup_expand->actions().contains(&o.w().item("btn_expand_all")));
}

BOOST_AUTO_TEST_CASE(a_header_click_sorts_a_layer_list_by_name_and_a_second_click_turns_it_round) {
    Window o;
    o.install(house);
    o.w().item("btn_types").trigger();
    BOOST_TEST_REQUIRE(main_config->tree == CTT_TYPES);
    o.w().item("btn_expand_all").trigger();
    // The names of the rows below the first type with at least three objects, in grid order.
    auto names_below_first_type = [&] {
        std::vector<UnicodeString> names;
        const Smp_Node* parent = nullptr;
        for (int r = o.grid().FixedRows(); r < o.grid().RowCount(); ++r) {
            auto* node = dynamic_cast<Lay_Tree_Node*>(o.grid().getNode(r));
            if (node == nullptr) continue;
            if (parent != nullptr && node->parent() == parent) {
                names.push_back(node->get_name());
            } else if (names.size() >= 3) {
                break;
            } else if (node->first_child() != nullptr && node->first_child()->next_sibling() != nullptr &&
                       node->first_child()->next_sibling()->next_sibling() != nullptr &&
                       node->first_child()->first_child() == nullptr) {
                parent = node;
                names.clear();
            }
        }
        return names;
    };
    auto click_header = [&](int col_id) {
        const QRect cell = o.grid().CellRect(o.grid().get_col_nr(col_id), 0);
        QTest::mouseClick(o.grid().viewport(), Qt::LeftButton, {}, cell.center());
    };
    auto ordered = [](const std::vector<UnicodeString>& names, int sign) {
        for (std::size_t i = 1; i < names.size(); ++i)
            if (sign * natural_compare(names[i - 1], names[i]) > 0) return false;
        return true;
    };
    click_header(4);
    const std::vector<UnicodeString> ascending = names_below_first_type();
    BOOST_TEST_REQUIRE(ascending.size() >= 3u);
    BOOST_TEST(ordered(ascending, 1));
    click_header(4);
    const std::vector<UnicodeString> descending = names_below_first_type();
    BOOST_TEST_REQUIRE(descending.size() >= 3u);
    BOOST_TEST(ordered(descending, -1));
    BOOST_TEST(!ordered(descending, 1));
}

BOOST_AUTO_TEST_CASE(the_spatial_structure_keeps_the_order_of_the_file_on_a_header_click) {
    Window o;
    o.install(house);
    o.w().item("btn_expand_all").trigger();
    std::vector<const Smp_Node*> before;
    for (int r = o.grid().FixedRows(); r < o.grid().RowCount(); ++r)
        before.push_back(o.grid().getNode(r));
    const QRect cell = o.grid().CellRect(o.grid().get_col_nr(4), 0);
    QTest::mouseClick(o.grid().viewport(), Qt::LeftButton, {}, cell.center());
    std::vector<const Smp_Node*> after;
    for (int r = o.grid().FixedRows(); r < o.grid().RowCount(); ++r)
        after.push_back(o.grid().getNode(r));
    BOOST_TEST((before == after));
}

BOOST_AUTO_TEST_CASE(the_panel_dragged_out_by_its_caption_floats_and_dropped_on_the_left_edge_docks_again) {
    Window o;
    o.install(house);
    KV_Panel* caption = o.w().pnl_name;
    const QPoint press = caption->rect().center();
    // Let go in the middle of the 3D view, outside the docked panel.
    const QPoint release_global = o.w().view->mapToGlobal(o.w().view->rect().center());
    QTest::mousePress(caption, Qt::LeftButton, {}, press);
    QTest::mouseMove(caption, caption->mapFromGlobal(release_global));
    QTest::mouseRelease(caption, Qt::LeftButton, {}, caption->mapFromGlobal(release_global));
    QApplication::processEvents();
    BOOST_TEST(main_config->undock_window);
    BOOST_TEST(o.w().pnl_float->isWindow());
    BOOST_TEST(o.w().pnl_float->isVisible());
    BOOST_TEST(!o.w().pnl_grid->isVisible());
    BOOST_TEST(main_config->DockLeft == release_global.x());
    BOOST_TEST(main_config->DockTop == release_global.y());
    // The grid still shows the model.
    BOOST_TEST(o.grid().getRoot() != nullptr);

    // Moved elsewhere, the panel's rectangle is what the settings keep.
    const QSize size = o.w().pnl_float->size();
    o.w().pnl_float->move(release_global + QPoint(40, 20));
    QApplication::processEvents();
    BOOST_TEST(main_config->DockLeft == o.w().pnl_float->geometry().left());
    BOOST_TEST(main_config->DockRight - main_config->DockLeft == size.width());
    BOOST_TEST(main_config->undock_window);

    // Dropped on the window's left edge, it docks again.
    o.w().pnl_float->move(o.w().mapToGlobal(QPoint(10, 150)));
    (void)QTest::qWaitFor([&] { return !main_config->undock_window; }, 60000);
    BOOST_TEST(!main_config->undock_window);
    BOOST_TEST(!o.w().pnl_float->isWindow());
    BOOST_TEST(o.w().pnl_grid->isVisible());
}

BOOST_AUTO_TEST_CASE(the_view_menu_offers_the_commands_on_the_picked_object) {
    Window o;
    o.install(house);
    Ifc_Tree_Node* wall = o.first_of_type(IfcWallStandardCase);
    if (wall == nullptr) wall = o.first_of_type(IfcWall);
    BOOST_TEST_REQUIRE(wall != nullptr);
    o.w().select_object(wall, false);
    BOOST_TEST(o.w().renderer().popup_menu == o.w().viewer_popup);
    auto items_shown = [&] {
        QStringList names;
        QTimer::singleShot(0, [&] {
            for (QAction* a : o.w().viewer_popup->actions())
                names << a->objectName();
            o.w().viewer_popup->close();
        });
        o.w().viewer_popup->exec(o.w().view->mapToGlobal(QPoint(20, 20)));
        return names;
    };
    BOOST_TEST(items_shown() ==
               (QStringList{"btn_selected_alpha", "btn_hide_selected", "btn_rest_hide", "btn_select_group"}));
    // Once the object is transparent the menu offers to show it again.
    o.w().item("btn_selected_alpha").trigger();
    BOOST_TEST_REQUIRE(wall->is_transparent());
    BOOST_TEST(items_shown().first() == QStringLiteral("btn_show_selected"));
}

BOOST_AUTO_TEST_CASE(the_classification_commands_switch_between_the_standard_and_the_users_tree) {
    Window o;
    o.install(house);
    Ifc_Tree& model = *o.w().model();
    model.user_classification = 1;
    main_config->tree = CTT_CLASSIFICATIONS;
    o.w().item("btn_classif_standard").trigger();
    BOOST_TEST(model.user_classification == 0);
    // The trees were built again and the grid shows them.
    BOOST_TEST(o.w().layer_trees()->classifications_root != nullptr);
    BOOST_TEST(o.grid().getRoot() == o.w().layer_trees()->classifications_root);
    // Once standard, choosing it again changes nothing.
    Smp_Node* root = o.grid().getRoot();
    o.w().item("btn_classif_standard").trigger();
    BOOST_TEST(o.grid().getRoot() == root);
    o.w().item("btn_classif_user_def").trigger();
    BOOST_TEST(model.user_classification == 1);
}

// The user-defined command shows the definitions dialog; when it stores new definitions the
// classification branch is built again with them, when it is cancelled nothing is rebuilt.
BOOST_AUTO_TEST_CASE(defined_classifications_rebuild_the_classification_tree) {
    Window o;
    o.install(house);
    int dialogs = 0, builds = 0;
    bool accept = false;
    Program_Parts& parts = program_parts();
    const Program_Parts saved = parts;
    parts.define_classifications = [&](Tfrm_ifc_view&, Ifc_Tree&, Lay_Tree*) {
        ++dialogs;
        return accept;
    };
    parts.build_classification_tree = [&](Ifc_Tree&, Lay_Tree&) { ++builds; };
    o.w().model()->user_classification = 0;
    o.w().item("btn_classif_user_def").trigger();
    BOOST_TEST(dialogs == 1);
    BOOST_TEST(builds == 0);
    BOOST_TEST(o.w().model()->user_classification == 1);
    accept = true;
    o.w().item("btn_classif_user_def").trigger();
    BOOST_TEST(dialogs == 2);
    BOOST_TEST(builds == 1);
    parts = saved;
}

BOOST_AUTO_TEST_SUITE_END()

// ---- with meshes, on an X server

BOOST_AUTO_TEST_SUITE(changes_and_panel_commands_gl, *boost::unit_test::precondition(On_X_Server()))

BOOST_AUTO_TEST_CASE(the_change_buttons_choose_which_revision_changes_the_changes_tab_shows) {
    Window o;
    BOOST_TEST_REQUIRE(o.w().open_file(wide(rev_1)));
    o.draw_whole_frame();
    // The wall as a comparison of the revisions marks it: its geometry changed.
    Ifc_Tree_Node* wall = o.shown_wall();
    BOOST_TEST_REQUIRE(wall != nullptr);
    wall->get_product()->add_revision_flags(revision_geometry_old);
    answer_file_dialog(rev_2);
    o.w().item("btn_open_revision").trigger();
    BOOST_TEST_REQUIRE(o.w().has_revisions());
    IfcRenderer& r = o.w().renderer();
    BOOST_TEST(r.view_options.colours.revision_colouring == 0);
    o.w().ribbon->set_active_tab(QStringLiteral("tab_changes"));
    BOOST_TEST(r.view_options.colours.revision_colouring == 1);
    BOOST_TEST(r.view_options.colours.revision_filter == 511u);
    for (const Change_Button_Row& row : change_button_rows) {
        BOOST_TEST_CONTEXT(row.item) {
            Bar_Item& button = o.w().item(row.item);
            BOOST_TEST_REQUIRE(button.isEnabled());
            button.trigger();
            BOOST_TEST(button.ImageIndex == row.tag);
            BOOST_TEST(!o.w().is_change_button_on(button));
            BOOST_TEST(r.view_options.colours.revision_filter == (511u & ~row.bits));
            BOOST_TEST(o.w().change_state_mask == (511u & ~row.bits));
            button.trigger();
            BOOST_TEST(button.ImageIndex == row.tag + 8);
            BOOST_TEST(r.view_options.colours.revision_filter == 511u);
        }
    }
    // Every button off: nothing is shown.
    for (const Change_Button_Row& row : change_button_rows)
        o.w().item(row.item).trigger();
    BOOST_TEST(r.view_options.colours.revision_filter == 0u);
    // The computed change set of the wall names the change it was marked with.
    int change_sets = 0;
    if (Ifc_Tree_Node* sets = wall->property_node())
        for (Smp_Node* set = sets->first_child(); set != nullptr; set = set->next_sibling())
            change_sets +=
                QString::fromUtf16(static_cast<Ifc_Tree_Node*>(set)->get_name()) == QLatin1String(" Changes");
    BOOST_TEST(change_sets == 1);
    // Back on the view tab the model is shown as it is.
    o.w().ribbon->set_active_tab(QStringLiteral("tab_view"));
    BOOST_TEST(r.view_options.colours.revision_colouring == 0);
    BOOST_TEST(o.w().load_seconds_total > 0.0);
}

// A revision in which one wall moved 8 mm: the window gave the products of the file it opened a
// " Membership" set (their layer), which a revision's products never have when they are compared,
// so every member of a layer was marked as changed in its properties, the wall that stayed where it
// was too, and the comparison of it showed "No differences". Only the moved wall is marked now, and
// its comparison names what changed.
BOOST_AUTO_TEST_CASE(a_revision_marks_only_the_wall_that_moved_and_its_comparison_says_what_changed) {
    Window o;
    BOOST_TEST_REQUIRE(o.w().open_file(wide(rev_1)));
    QFile in(QString::fromStdString(rev_1));
    BOOST_TEST_REQUIRE(in.open(QIODevice::ReadOnly));
    QByteArray text = in.readAll();
    const QByteArray from = "#541= IFCCARTESIANPOINT((5818.7868681,";
    BOOST_TEST_REQUIRE(text.contains(from));
    text.replace(from, "#541= IFCCARTESIANPOINT((5826.7868681,");
    QTemporaryDir folder;
    const QString moved = folder.filePath(QStringLiteral("moved_wall.ifc"));
    QFile out(moved);
    BOOST_TEST_REQUIRE(out.open(QIODevice::WriteOnly));
    BOOST_TEST_REQUIRE(out.write(text) == text.size());
    out.close();
    answer_file_dialog(moved.toStdString());
    o.w().item("btn_open_revision").trigger();
    BOOST_TEST_REQUIRE(o.w().has_revisions());
    // Each wall's versions, by name.
    std::map<QString, std::vector<Ifc_Product*>> walls;
    for (Smp_Node* n = o.w().model()->first(); n != nullptr; n = n->next())
        if (Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
            p != nullptr && p->tree_node == n && p->type_code == IfcWallStandardCase)
            walls[QString::fromUtf16(p->tree_node->get_name())].push_back(p);
    BOOST_TEST_REQUIRE(walls.count(QStringLiteral("SW - 002")) == 1u);
    BOOST_TEST_REQUIRE(walls.count(QStringLiteral("SW - 004")) == 1u);
    for (Ifc_Product* p : walls[QStringLiteral("SW - 002")])
        BOOST_TEST(p->revision_state == revision_unchanged);
    const std::vector<Ifc_Product*>& moved_wall = walls[QStringLiteral("SW - 004")];
    BOOST_TEST_REQUIRE(moved_wall.size() == 2u);
    Ifc_Product* newer = moved_wall[0]->next_revision == moved_wall[1] ? moved_wall[1] : moved_wall[0];
    BOOST_TEST_REQUIRE(newer->previous_revision != nullptr);
    BOOST_TEST(newer->revision_state != revision_unchanged);
    // The comparison of the two versions has a row that differs, and no row of the membership set.
    const auto rows = build_comparison_tree(newer->previous_revision->tree_node, newer->tree_node);
    BOOST_TEST_REQUIRE(rows != nullptr);
    BOOST_TEST(rows->has_difference());
    int membership_rows = 0;
    for (const Smp_Node* n = rows.get(); n != nullptr; n = n->next())
        for (const Ifc_Tree_Node* side :
             {static_cast<const Prop_Tree_Node*>(n)->node_a, static_cast<const Prop_Tree_Node*>(n)->node_b})
            membership_rows += side != nullptr && side->get_name() != nullptr &&
                               QString::fromUtf16(side->get_name()) == QLatin1String(" Membership");
    BOOST_TEST(membership_rows == 0);
}

BOOST_AUTO_TEST_CASE(opening_a_model_starts_the_file_watch_and_resets_what_the_one_before_was_shown_with) {
    Window o;
    std::vector<std::array<int, 3>> spreads;
    o.w().renderer().on_storey_spread = [&](int x, int y, int z) { spreads.push_back({x, y, z}); };
    BOOST_TEST(!o.w().timer_file_mod->isActive());
    BOOST_TEST_REQUIRE(o.w().open_file(wide(rev_1)));
    BOOST_TEST(o.w().timer_file_mod->isActive());
    BOOST_TEST(o.w().timer_file_mod->interval() == main_config->file_refresh_time * 1000);
    BOOST_TEST_REQUIRE(!spreads.empty());
    BOOST_TEST((spreads.front() == std::array<int, 3>{0, 0, 0}));
    BOOST_TEST(o.w().change_state_mask == 511u);
    BOOST_TEST(o.w().load_seconds_total > 0.0);
}

BOOST_AUTO_TEST_CASE(a_recently_added_file_is_added_to_the_open_model_from_the_drop_down) {
    Window o;
    BOOST_TEST_REQUIRE(o.w().open_file(wide(rev_1)));
    main_config->last_added_files.add(UnicodeString::from_utf8(rev_2));
    QMenu* menu = o.w().item("btn_add_ifc").DropDownMenu();
    QTimer::singleShot(0, [&] {
        for (QAction* a : menu->actions())
            if (QDir::cleanPath(a->data().toString()) == QDir::cleanPath(QString::fromStdString(rev_2)))
                a->trigger();
        menu->close();
    });
    menu->exec(QPoint(10, 10));
    BOOST_TEST(o.w().model()->files.count() == 2u);
    // The clicked entry stays in its list, in front, and still does after the next open.
    const UnicodeString added = UnicodeString::from_utf8(rev_2);
    BOOST_TEST(main_config->last_added_files.index_of(added) == 0);
    // The added file is a change the user lets go (this window's box answers Yes to everything).
    o.w().model()->changed = 0;
    BOOST_TEST_REQUIRE(o.w().open_file(wide(rev_1)));
    BOOST_TEST(main_config->last_added_files.index_of(added) == 0);
}

namespace {

// Opens the drop-down of the button of the changes tab with the mouse, as a user does (the arrow
// under its caption), and hands the open menu to act, which closes it; the menu's entries, by
// their tips (the full paths).
std::vector<QString> with_drop_down(Ribbon& ribbon, Bar_Item& item, const std::function<void(QMenu&)>& act) {
    QTest::mouseClick(&ribbon, Qt::LeftButton, {}, ribbon.tab_rect(QStringLiteral("tab_changes")).center());
    QApplication::processEvents();
    Ribbon_Button* button = nullptr;
    for (Ribbon_Button* b : ribbon.tab(QStringLiteral("tab_changes"))->findChildren<Ribbon_Button*>())
        if (b->defaultAction() == &item && b->isVisible()) button = b;
    BOOST_TEST_REQUIRE(button != nullptr);
    std::vector<QString> paths;
    bool opened = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) return;
        poll.stop();
        opened = true;
        for (QAction* a : menu->actions())
            if (a->isVisible() && !a->isSeparator() && a->data().isValid())
                paths.push_back(QDir::cleanPath(a->data().toString()));
        act(*menu);
    });
    poll.start(20);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, button->height() - 4));
    (void)QTest::qWaitFor([&] { return opened; }, 60000);
    BOOST_TEST(opened, "the drop-down did not open");
    poll.stop();
    (void)QTest::qWaitFor([&] { return QApplication::activePopupWidget() == nullptr; }, 60000);
    QApplication::processEvents();
    return paths;
}

} // namespace

// Found in use: a file added from an add button's drop-down left that list at once, and came
// back only when the next model opened, although every other way of adding puts the file in front
// at once. Clicked in the menu, the file is added and heads its list when the menu opens again.
BOOST_DATA_TEST_CASE(a_file_added_from_an_add_menu_heads_that_menu_at_once,
                     bdata::make(changes_and_panel_commands::recent_rows), row) {
    Window o;
    BOOST_TEST_REQUIRE(o.w().open_file(wide(rev_1)));
    const QString added = QDir::cleanPath(QString::fromStdString(rev_2));
    (main_config->*row.list).clear();
    (main_config->*row.list).add(UnicodeString::from_utf8(rev_2));
    (main_config->*row.list).add(UnicodeString::from_utf8(house));
    const std::size_t files_before = o.w().model()->files.count();
    Bar_Item& item = o.w().item(row.button);
    const std::vector<QString> before = with_drop_down(*o.w().ribbon, item, [&](QMenu& menu) {
        for (QAction* a : menu.actions())
            if (QDir::cleanPath(a->data().toString()) == added) {
                QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(a).center());
                return;
            }
        QTest::keyClick(&menu, Qt::Key_Escape);
    });
    BOOST_TEST_REQUIRE(before.size() == 2u);
    BOOST_TEST(before[1] == added);
    // Added, as a file of its own or as the revision of the open one (the file tree counts both).
    BOOST_TEST(o.w().model()->files.count() == files_before + 1);
    BOOST_TEST((main_config->*row.list).index_of(UnicodeString::from_utf8(rev_2)) == 0);
    // A model holds one revision: its button waits for the next model (the change let go).
    if (!item.isEnabled()) {
        o.w().model()->changed = 0;
        BOOST_TEST_REQUIRE(o.w().open_file(wide(house)));
    }
    BOOST_TEST_REQUIRE(item.isEnabled());
    const std::vector<QString> after =
        with_drop_down(*o.w().ribbon, item, [](QMenu& menu) { QTest::keyClick(&menu, Qt::Key_Escape); });
    BOOST_TEST_REQUIRE(after.size() == 2u);
    BOOST_TEST(after[0] == added);
}

// An add button's drop-down with nothing in its list says so: the revisions' menu (no caption)
// opened empty, as a box too small to see that took the user's next click, and the added files'
// showed its caption alone. The next click goes where it is aimed.
BOOST_DATA_TEST_CASE(an_add_menu_with_no_recent_file_says_so_and_leaves_the_next_click_alone,
                     bdata::make(changes_and_panel_commands::recent_rows), row) {
    Window o;
    BOOST_TEST_REQUIRE(o.w().open_file(wide(rev_1)));
    (main_config->*row.list).clear();
    Ribbon& ribbon = *o.w().ribbon;
    QTest::mouseClick(&ribbon, Qt::LeftButton, {}, ribbon.tab_rect(QStringLiteral("tab_changes")).center());
    BOOST_TEST_REQUIRE(ribbon.active_tab() == QStringLiteral("tab_changes"));
    QApplication::processEvents();
    Bar_Item& item = o.w().item(row.button);
    BOOST_TEST_REQUIRE(item.isEnabled());
    Ribbon_Button* button = nullptr;
    for (Ribbon_Button* b : ribbon.tab(QStringLiteral("tab_changes"))->findChildren<Ribbon_Button*>())
        if (b->defaultAction() == &item && b->isVisible()) button = b;
    BOOST_TEST_REQUIRE(button != nullptr);
    QMenu* opened = nullptr;
    std::vector<QString> entries;
    bool all_disabled = true;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) return;
        poll.stop();
        opened = menu;
        for (QAction* a : menu->actions())
            if (a->isVisible() && !a->isSeparator()) {
                entries.push_back(a->text());
                all_disabled = all_disabled && !a->isEnabled();
            }
        QTest::keyClick(menu, Qt::Key_Escape);
    });
    poll.start(20);
    // The arrow under the caption opens the drop-down.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, button->height() - 4));
    (void)QTest::qWaitFor([&] { return opened != nullptr; }, 60000);
    poll.stop();
    BOOST_TEST_REQUIRE((opened == item.DropDownMenu()));
    BOOST_TEST_REQUIRE(entries.size() == 1u);
    BOOST_TEST(entries[0] == QStringLiteral("No recent files"));
    BOOST_TEST(all_disabled);
    (void)QTest::qWaitFor([&] { return QApplication::activePopupWidget() == nullptr; }, 60000);
    QTest::mouseClick(&ribbon, Qt::LeftButton, {}, ribbon.tab_rect(QStringLiteral("tab_view")).center());
    BOOST_TEST(ribbon.active_tab() == QStringLiteral("tab_view"));
}

BOOST_AUTO_TEST_CASE(a_double_click_on_a_structure_row_brings_its_object_into_view) {
    Window o;
    BOOST_TEST_REQUIRE(o.w().open_file(wide(house)));
    o.draw_whole_frame();
    Ifc_Tree_Node* wall = o.shown_wall();
    BOOST_TEST_REQUIRE(wall != nullptr);
    const QRect cell = o.row_cell_of(wall);
    const CentralCam before = o.w().renderer().camera;
    QTest::mouseClick(o.grid().viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(o.grid().viewport(), Qt::LeftButton, {}, cell.center());
    BOOST_TEST(wall->is_selected());
    BOOST_TEST(camera_moved(o.w().renderer().camera, before));
}

namespace {

// The storeys of the storeys list in the order it shows them.
std::vector<std::string> listed_storeys(Tfrm_ifc_view& w) {
    std::vector<std::string> out;
    const Lay_Tree_Node* root = w.layer_trees()->storeys_root;
    for (const Smp_Node* n = root->next(); n != nullptr && n->depth() > root->depth(); n = n->next())
        if (static_cast<const Lay_Tree_Node*>(n)->kind == IfcBuildingStorey)
            out.push_back(static_cast<const Lay_Tree_Node*>(n)->get_name().to_utf8());
    return out;
}

} // namespace

// Found in use: the storey list's order buttons (by elevation up, down) left the list as it was,
// and so did every other merge button: the list was never made again by the chosen mode.
BOOST_AUTO_TEST_CASE(the_storey_order_buttons_list_the_storeys_in_the_order_they_name) {
    Window o;
    BOOST_TEST_REQUIRE(o.w().open_file(wide(house)));
    const std::vector<std::string> down = {"Roof", "Ground Floor"}, up = {"Ground Floor", "Roof"};
    for (const auto& [item, order] :
         {std::pair{"btn_merge_storey_elevation_down", down}, std::pair{"btn_merge_storey_elevation_up", up},
          std::pair{"btn_merge_storey_elevation_down", down}}) {
        BOOST_TEST_CONTEXT(item) {
            Bar_Item& button = o.w().item(item);
            BOOST_TEST_REQUIRE(button.isEnabled());
            button.trigger();
            QApplication::processEvents();
            BOOST_TEST(main_config->tree == CTT_STOREY);
            BOOST_TEST(listed_storeys(o.w()) == order, boost::test_tools::per_element());
            // The panel lists them so: the storeys' rows in that order.
            std::vector<std::string> rows;
            for (int row = o.grid().FixedRows(); row < o.grid().RowCount(); ++row)
                if (const auto* lay = dynamic_cast<const Lay_Tree_Node*>(o.grid().getNode(row));
                    lay != nullptr && lay->kind == IfcBuildingStorey)
                    rows.push_back(lay->get_name().to_utf8());
            BOOST_TEST(rows == order, boost::test_tools::per_element());
        }
    }
}

// Found in use: an object drawn only by the meshes its mapped items place (every piece of
// furniture of a design program's export) read "0 mm" in the status bar when selected, had no box
// drawn round it, and a double click on its row left the camera where it was.
BOOST_AUTO_TEST_CASE(an_object_drawn_by_its_mapped_items_alone_is_measured_and_brought_into_view) {
    Window o;
    BOOST_TEST_REQUIRE(
        o.w().open_file(wide(sample("buildingSMART-IFC4.3.x-sample-models/mapped-shape-with-multiple-items.ifc"))));
    o.draw_whole_frame();
    IfcRenderer& r = o.w().renderer();
    Ifc_Tree_Node* mapped = nullptr;
    for (Smp_Node* n = o.w().model()->first(); n != nullptr; n = n->next())
        if (Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
            p != nullptr && p->solid_records.empty() && !p->item_records.empty())
            mapped = static_cast<Ifc_Tree_Node*>(n);
    BOOST_TEST_REQUIRE(mapped != nullptr);
    OpenGL::Vector3d lo, hi;
    mapped->get_product()->get_bounding_box(lo, hi);
    BOOST_TEST_REQUIRE(lo.x < hi.x);
    // Far in at a corner, as a wheel takes it there.
    QWidget* view = o.w().view;
    for (int i = 0; i < 4; ++i) {
        QTest::mouseMove(view, QPoint(20, 20));
        QWheelEvent wheel(QPointF(20, 20), view->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &wheel);
        QTest::qWait(600);
    }
    const QRect cell = o.row_cell_of(mapped);
    QTest::mouseClick(o.grid().viewport(), Qt::LeftButton, {}, cell.center());
    BOOST_TEST_REQUIRE(mapped->is_selected());
    o.draw_whole_frame();
    const QString extent = o.w().static_range->text();
    BOOST_TEST(extent.toStdString() ==
               IfcRenderer::selection_range_text(OpenGL::distance(lo, hi)).to_utf8());
    BOOST_TEST(extent.toStdString() != "0 mm");
    const CentralCam before = r.camera;
    QTest::mouseDClick(o.grid().viewport(), Qt::LeftButton, {}, cell.center());
    BOOST_TEST(camera_moved(r.camera, before));
}

BOOST_AUTO_TEST_CASE(a_double_click_in_the_view_goes_to_the_object_but_not_on_the_changes_tab) {
    Window o;
    BOOST_TEST_REQUIRE(o.w().open_file(wide(house)));
    IfcRenderer& r = o.w().renderer();
    QWidget* view = o.w().view;
    const QPoint on_product = o.pixel_on_a_product();
    struct Row {
        const char* tab;
        bool camera_moves;
    };
    for (const Row& row : {Row{"tab_changes", false}, Row{"tab_view", true}}) {
        BOOST_TEST_CONTEXT(row.tab) {
            o.w().ribbon->set_active_tab(QString::fromLatin1(row.tab));
            o.w().reset_view();
            QTest::mouseMove(view, on_product);
            QTest::mouseClick(view, Qt::LeftButton, {}, on_product);
            BOOST_TEST_REQUIRE(!r.selected_nodes.empty());
            const CentralCam before = r.camera;
            QTest::mouseDClick(view, Qt::LeftButton, {}, on_product);
            BOOST_TEST(camera_moved(r.camera, before) == row.camera_moves);
        }
    }
}

BOOST_AUTO_TEST_CASE(the_menu_of_a_right_click_on_an_object_names_each_of_its_commands_apart) {
    Window o;
    BOOST_TEST_REQUIRE(o.w().open_file(wide(house)));
    QWidget* view = o.w().view;
    const QPoint on_product = o.pixel_on_a_product();
    QTest::mouseMove(view, on_product);
    QTest::mouseClick(view, Qt::LeftButton, {}, on_product);
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    QTest::mouseMove(view, on_product);
    QTest::mouseClick(view, Qt::RightButton, {}, on_product);
    QMenu* menu = o.open_menu();
    BOOST_TEST_REQUIRE(menu == o.w().viewer_popup);
    // Hiding the object and hiding all the others are told apart without their hints.
    QStringList texts;
    for (QAction* a : menu->actions())
        if (a->isVisible() && !a->isSeparator()) texts << a->text();
    menu->close();
    BOOST_TEST_REQUIRE(texts.size() == 4);
    for (const QString& t : texts) {
        BOOST_TEST(!t.isEmpty());
        BOOST_TEST(texts.count(t) == 1, t << " is shown once in " << texts.join(QStringLiteral(", ")));
    }
}

BOOST_AUTO_TEST_CASE(the_main_window_with_the_railway_open_its_tree_expanded_and_a_rail_selected) {
    Window o;
    BOOST_TEST_REQUIRE(o.w().open_file(wide(railway)));
    o.draw_whole_frame();
    QWidget* view = o.w().view;
    Ifc_Tree_Node* rail = o.first_shown_of_type(IfcRail);
    BOOST_TEST_REQUIRE(rail != nullptr);
    const QRect cell = o.row_cell_of(rail);
    QTest::mouseClick(o.grid().viewport(), Qt::LeftButton, {}, cell.center());
    BOOST_TEST(rail->is_selected());
    // A double click on the row brings the rail into view.
    QTest::mouseDClick(o.grid().viewport(), Qt::LeftButton, {}, cell.center());
    QTest::qWait(500);
    o.w().renderer().repaint_now();
    QApplication::processEvents();
    const QImage shot = o.w().grab().toImage();
    QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
    BOOST_TEST(shot.save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/main_window_railway.png")));
    // The view drew the track: more than the background colour in its middle.
    const QRect middle(view->mapTo(&o.w(), QPoint(view->width() / 4, view->height() / 4)),
                       QSize(view->width() / 2, view->height() / 2));
    const QColor corner = shot.pixelColor(middle.topLeft());
    BOOST_TEST(count_color(shot, middle, corner) < middle.width() * middle.height() * 95 / 100);
    // The property panel shows the rail's sets.
    BOOST_TEST(o.w().grid_prop->getRoot() != nullptr);
}

BOOST_AUTO_TEST_SUITE_END()
