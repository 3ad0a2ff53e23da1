// The sections tab as a user works it on a drawn wall: cut modes, planes made by clicks in the
// view, the plane list, flipping, removing, slicing, the cutting step and the typed plane offset;
// the upper half of the wall gone under a cut at half its height; no seventh plane; splitting and
// merging from the ribbon with undo and redo; moving and turning a loaded file; a second model
// opened in a cut mode over a slice, by each way a user opens one.
#include "../length_unit_records.h"
#include "app_test_support.h"
#include "file_dialog_support.h"
#include "program_support.h"
#include "ribbon_click_support.h"
#include "screenshot_support.h"
#include "x_server_support.h"

#include "app/Ifc_view_3d.h"
#include "app/main_drop_target.h"
#include "app/measure_results.h"
#include "app/view_link.h"
#include "core/command_line.h"
#include "core/ifc_config.h"
#include "core/kv_undo_redo.h"
#include "core/string_functions.h"
#include "core/ui_services.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "platform/format_settings.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"
#include "platform/forms/ribbon/ribbon_widgets.h"
#include "render/ifc_renderer.h"
#include "render/measure_modes.h"
#include "render/measure_points.h"
#include "render/opengl_control.h"
#include "render/render_context.h"
#include "render/takeoff_units.h"
#include "render/view_options.h"
#include "step/generated/ifc_entity_types.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"

#include <QtCore/QDir>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QStyleHints>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <string>

namespace bdata = boost::unit_test::data;

namespace OpenGL {
inline std::ostream& operator<<(std::ostream& os, const Vector3d& v) {
    return os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
} // namespace OpenGL

namespace {

const char* const wall_sample = "buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc";
const char* const slab_sample = "buildingSMART-IFC4.3.x-sample-models/slab-openings.ifc";

std::wstring sample(const char* relative) {
    const std::string path = std::string(TESSALINE_SAMPLES_DIR) + "/" + relative;
    return std::wstring(path.begin(), path.end());
}

// Types text into the edit as a user does, over what it showed, and leaves it with the key.
void type_into(QLineEdit* edit, const QString& text, Qt::Key leave = Qt::Key_Tab) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, leave);
    QApplication::processEvents();
}

// The main window on the screen with the wall opened as a user opens it; settings in memory.
struct Cut_Window {
    explicit Cut_Window(const char* model = wall_sample) : Cut_Window(sample(model)) {}
    explicit Cut_Window(const std::wstring& path) : scope(ui) {
        const char* argv[] = {"Tessaline", "-ignore_GPU"};
        set_program_arguments(2, argv);
        settings = std::make_unique<Ifc_Config>(UnicodeString());
        main_config = settings.get();
        // The texts a user reads, as the program loads them at its start: the pictures show them.
        BOOST_TEST_REQUIRE(
            load_screenshot_texts(QStringLiteral(TESSALINE_LANG_DIR), QStringLiteral("English")));
        window = std::make_unique<Tfrm_ifc_view>();
        window->resize(1100, 750);
        window->show();
        BOOST_TEST_REQUIRE(QTest::qWaitForWindowExposed(window.get()));
        (void)QTest::qWaitFor([&] { return w().renderer().render() != nullptr && w().view->isVisible(); },
                              60000);
        BOOST_TEST_REQUIRE(w().open_file(path, nullptr, true));
        w().ribbon->set_active_tab(QStringLiteral("tab_sections"));
        r().camera.reset_angles();
        r().zoom_to_products();
        frame();
        BOOST_TEST_REQUIRE(r().products_box(lo, hi));
    }
    ~Cut_Window() {
        window->close_model();
        window.reset();
        main_config = nullptr;
        const char* none[] = {"Tessaline"};
        set_program_arguments(1, none);
    }
    Tfrm_ifc_view& w() { return *window; }
    IfcRenderer& r() { return window->renderer(); }
    const ViewOptions& vo() { return r().view_options; }
    int mode() { return w().view_link().interaction_mode(); }

    // A whole frame of the view, as it is on the screen.
    QImage frame() {
        r().redraw(false);
        QImage image;
        for (int i = 0; i < 200; ++i) {
            QApplication::processEvents();
            image = r().control()->grabFramebuffer();
            if (r().frame.is_complete()) break;
        }
        return image;
    }
    QPoint pixel_of(const OpenGL::Vector3d& point) { return view_pixel_of(r(), point); }
    // The point on the wall's face towards the viewer at fractions of its length and height.
    OpenGL::Vector3d on_wall(double along, double up) {
        return {lo.x + along * (hi.x - lo.x), lo.y, lo.z + up * (hi.z - lo.z)};
    }

    // The item's button on the ribbon, or (a menu entry) its entry in the menu it sits in.
    void click(const char* name) {
        Bar_Item& item = w().item(name);
        for (const char* bar : {"bar_cutting", "bar_cutting_planes", "bar_offsets", "bar_offset_project",
                                "bar_offset", "bar_camera", "bar_storey", "bar_selected"})
            if (Ribbon_Group* group = w().ribbon->find_group(QString::fromLatin1(bar)))
                if (Ribbon_Button* button = group->button_of(&item);
                    button != nullptr && button->isVisible() && item.DropDownMenu() == nullptr) {
                    BOOST_TEST_REQUIRE(button->isEnabled(), name << " can be clicked");
                    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
                    QApplication::processEvents();
                    return;
                }
        BOOST_TEST_REQUIRE(item.isEnabled(), name << " can be chosen");
        item.trigger();
        QApplication::processEvents();
    }
    // Opens the item's menu on its button and runs what a user does while it is open.
    void with_menu_of(const char* name, const std::function<void(QMenu&)>& inside) {
        Bar_Item& item = w().item(name);
        QMenu* menu = item.DropDownMenu();
        BOOST_TEST_REQUIRE(menu != nullptr);
        // Shown as a hand opens it; what is done inside waits until it shows (a busy machine
        // shows it late, and a fixed wait chose nothing then).
        menu->popup(w().mapToGlobal(QPoint(100, 100)));
        (void)QTest::qWaitFor([&] { return menu->isVisible(); }, 60000);
        BOOST_TEST_REQUIRE(menu->isVisible());
        BOOST_TEST_REQUIRE(QTest::qWaitForWindowExposed(menu));
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
        inside(*menu);
        QApplication::processEvents();
        if (menu->isVisible()) menu->close();
        QApplication::processEvents();
    }
    // Chooses the entry with that text in the item's menu.
    void choose(const char* name, const QString& entry) {
        with_menu_of(name, [&](QMenu& menu) {
            for (QAction* a : menu.actions())
                if (a->text() == entry) {
                    // A menu closes without choosing on a release where the pointer was when it
                    // opened, unless the pointer moved in it first: the user's hand goes there.
                    const QPoint at = menu.actionGeometry(a).center();
                    for (int step = 0; step < 8; ++step)
                        QTest::mouseMove(&menu, at + QPoint(step - 4, 0));
                    QTest::mouseClick(&menu, Qt::LeftButton, {}, at);
                }
        });
    }
    // The plane list and the offset edit in the planes group of the ribbon.
    QComboBox& plane_list() {
        auto* list = w().ribbon->findChild<QComboBox*>(QStringLiteral("cmb_cut_list"));
        BOOST_TEST_REQUIRE(list != nullptr);
        return *list;
    }
    QLineEdit& offset_edit() {
        auto* edit = w().ribbon->findChild<QLineEdit*>(QStringLiteral("edt_plane_offset_text"));
        BOOST_TEST_REQUIRE(edit != nullptr);
        return *edit;
    }
    QString offset_unit() {
        auto* unit = w().ribbon->findChild<QLabel*>(QStringLiteral("lbl_plane_offset_unit"));
        BOOST_TEST_REQUIRE(unit != nullptr);
        return unit->text();
    }
    // Opens the plane list with a click and clicks the plane's name in it.
    void choose_plane(const QString& name) {
        QComboBox& list = plane_list();
        BOOST_TEST_REQUIRE(list.isVisible());
        BOOST_TEST_REQUIRE(list.isEnabled());
        QTest::mouseClick(&list, Qt::LeftButton, {}, list.rect().center());
        QAbstractItemView* shown = list.view();
        (void)QTest::qWaitFor([&] { return shown->isVisible(); }, 60000);
        BOOST_TEST_REQUIRE(shown->isVisible());
        // An open list takes no click as soon as it opens (that would be the opening click).
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
        const int row = list.findText(name);
        BOOST_TEST_REQUIRE(row >= 0);
        const QRect entry = shown->visualRect(shown->model()->index(row, 0));
        QTest::mouseClick(shown->viewport(), Qt::LeftButton, {}, entry.center());
        (void)QTest::qWaitFor([&] { return !shown->isVisible(); }, 60000);
        QApplication::processEvents();
    }
    // Clicks into the plane offset edit, types over what it shows and leaves it with Enter.
    void type_plane_offset(const QString& text) {
        QLineEdit& edit = offset_edit();
        BOOST_TEST_REQUIRE(edit.isVisible());
        BOOST_TEST_REQUIRE(edit.isEnabled());
        QTest::mouseClick(&edit, Qt::LeftButton, {}, edit.rect().center());
        type_into(&edit, text, Qt::Key_Return);
    }
    void click_view(const QPoint& at) { click_view_apart(w().view, at); }
    // A cut mode from the add-plane menu, then a click on the wall.
    void cut_at(const char* mode_item, const OpenGL::Vector3d& point) {
        if (mode() == 0) choose("btn_add_plane", w().item(mode_item).text());
        if (!w().item(mode_item).isChecked()) click(mode_item);
        frame();
        // The mouse rests on the point first: the view proposes the plane there, as a face or
        // edge cut needs.
        const QPoint at = pixel_of(point);
        QTest::mouseMove(w().view, at);
        QApplication::processEvents();
        frame();
        click_view(at);
    }

    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    std::unique_ptr<Ifc_Config> settings;
    std::unique_ptr<Tfrm_ifc_view> window;
    OpenGL::Vector3d lo, hi;
};

QString plane_name(const ViewOptions& vo, int i) {
    return to_qstring(vo.cutting_planes.at(static_cast<std::size_t>(i)).name);
}

struct Step {
    const char* name;
    std::function<void(Cut_Window&)> act;
    std::function<void(Cut_Window&)> check;
};

} // namespace

BOOST_AUTO_TEST_SUITE(section_commands_gl, *boost::unit_test::precondition(On_X_Server()))

BOOST_AUTO_TEST_CASE(each_sections_command_changes_the_view_and_the_ribbon_as_its_button_says) {
    Cut_Window c;
    BOOST_TEST(c.w().cut_step_mm == 100);
    BOOST_TEST(c.w().item("btn_move_cut").text() == c.w().item("btn_cut_delta_10cm").text());
    const Step steps[] = {
        {"Z is a cut mode and cutting goes on",
         [](Cut_Window& c) { c.choose("btn_add_plane", c.w().item("btn_cut_z").text()); },
         [](Cut_Window& c) {
             BOOST_TEST(c.mode() == 3);
             BOOST_TEST(c.vo().cutting == 1);
             BOOST_TEST(c.w().item("btn_cut_z").isChecked());
             BOOST_TEST(c.w().item("btn_add_plane").isChecked());
             BOOST_TEST(!c.w().item("btn_clear_cuts").isEnabled());
             BOOST_TEST(c.w().view->cursor().shape() == Qt::CrossCursor);
         }},
        {"a click on the wall makes plane A, current and listed",
         [](Cut_Window& c) { c.cut_at("btn_cut_z", c.on_wall(0.3, 0.6)); },
         [](Cut_Window& c) {
             BOOST_TEST_REQUIRE(c.vo().cutting_planes.size() == 1u);
             BOOST_TEST(plane_name(c.vo(), 0) == QStringLiteral("A"));
             BOOST_TEST(c.vo().current_plane == 0);
             BOOST_TEST(c.vo().cutting_planes[0].normal.z == -1.0);
             BOOST_TEST(c.vo().cutting_planes[0].point.z > c.lo.z);
             BOOST_TEST(c.vo().cutting_planes[0].point.z < c.hi.z);
             BOOST_TEST(c.plane_list().count() == 1);
             BOOST_TEST(c.plane_list().currentText() == QStringLiteral("A"));
             BOOST_TEST(c.plane_list().isEnabled());
             BOOST_TEST(c.offset_edit().isEnabled());
             for (const char* name :
                  {"btn_clear_cuts", "btn_flip_cut", "btn_remove_cut", "edt_plane_offset", "btn_cut"})
                 BOOST_TEST(c.w().item(name).isEnabled(), name);
             BOOST_TEST(c.w().item("btn_cut").isChecked());
             // One click, one plane: the view selects again, and the ribbon shows no cut mode.
             BOOST_TEST(c.mode() == 0);
             for (const char* name :
                  {"btn_add_plane", "btn_cut_x", "btn_cut_y", "btn_cut_z", "btn_cut_plane", "btn_cut_edge"})
                 BOOST_TEST(!c.w().item(name).isChecked(), name);
             BOOST_TEST(c.w().view->cursor().shape() == Qt::ArrowCursor);
         }},
        {"Add plane is the plane mode", [](Cut_Window& c) { c.click("btn_add_plane"); },
         [](Cut_Window& c) {
             BOOST_TEST(c.mode() == 4);
             BOOST_TEST(c.w().item("btn_cut_plane").isChecked());
             BOOST_TEST(c.w().item("btn_add_plane").isChecked());
         }},
        {"Add plane again leaves the cut mode", [](Cut_Window& c) { c.click("btn_add_plane"); },
         [](Cut_Window& c) {
             BOOST_TEST(c.mode() == 0);
             BOOST_TEST(!c.w().item("btn_add_plane").isChecked());
             BOOST_TEST(c.vo().cutting == 1);
         }},
        {"X and a click make plane B", [](Cut_Window& c) { c.cut_at("btn_cut_x", c.on_wall(0.5, 0.3)); },
         [](Cut_Window& c) {
             BOOST_TEST_REQUIRE(c.vo().cutting_planes.size() == 2u);
             BOOST_TEST(plane_name(c.vo(), 1) == QStringLiteral("B"));
             BOOST_TEST(c.vo().current_plane == 1);
             BOOST_TEST(c.vo().cutting_planes[1].normal.x == -1.0);
         }},
        {"choosing A in the plane list makes it current",
         [](Cut_Window& c) {
             BOOST_TEST(c.plane_list().currentText() == QStringLiteral("B"));
             c.choose_plane(QStringLiteral("A"));
         },
         [](Cut_Window& c) {
             BOOST_TEST(c.vo().current_plane == 0);
             BOOST_TEST(c.plane_list().count() == 2);
             BOOST_TEST(c.plane_list().currentIndex() == 0);
         }},
        {"Flip turns A round", [](Cut_Window& c) { c.click("btn_flip_cut"); },
         [](Cut_Window& c) {
             BOOST_TEST(c.vo().cutting_planes[0].normal.z == 1.0);
             BOOST_TEST(c.vo().cutting_planes[0].offset < 0);
         }},
        {"Slice on: cutting on, preview off", [](Cut_Window& c) { c.click("btn_slice"); },
         [](Cut_Window& c) {
             BOOST_TEST(c.vo().slice == 1);
             BOOST_TEST(c.vo().cutting == 1);
             BOOST_TEST(c.vo().plane_preview == 0);
             BOOST_TEST(c.w().item("btn_slice").isChecked());
             BOOST_TEST(!c.w().item("btn_cut").isChecked());
         }},
        {"Slice off: cutting off and no cut mode", [](Cut_Window& c) { c.click("btn_slice"); },
         [](Cut_Window& c) {
             BOOST_TEST(c.vo().slice == 0);
             BOOST_TEST(c.vo().cutting == 0);
             BOOST_TEST(c.mode() == 0);
             BOOST_TEST(!c.w().item("btn_flip_cut").isEnabled());
         }},
        {"Section on again", [](Cut_Window& c) { c.click("btn_cut"); },
         [](Cut_Window& c) { BOOST_TEST(c.vo().cutting == 1); }},
        {"the 1 cm step names the step button",
         [](Cut_Window& c) { c.choose("btn_move_cut", QStringLiteral("1 cm")); },
         [](Cut_Window& c) {
             BOOST_TEST(c.w().cut_step_mm == 10);
             BOOST_TEST(c.w().item("btn_move_cut").text() == QStringLiteral("1 cm"));
             BOOST_TEST(c.w().item("btn_cut_delta_1cm").isChecked());
         }},
        {"removing A keeps the index, which now names B", [](Cut_Window& c) { c.click("btn_remove_cut"); },
         [](Cut_Window& c) {
             BOOST_TEST_REQUIRE(c.vo().cutting_planes.size() == 1u);
             BOOST_TEST(c.vo().current_plane == 0);
             BOOST_TEST(plane_name(c.vo(), 0) == QStringLiteral("B"));
         }},
        {"removing the last plane leaves none current", [](Cut_Window& c) { c.click("btn_remove_cut"); },
         [](Cut_Window& c) {
             BOOST_TEST(c.vo().cutting_planes.empty());
             BOOST_TEST(c.vo().current_plane == -1);
             BOOST_TEST(c.r().plane_name_counter == 0u);
             BOOST_TEST(!c.w().item("btn_clear_cuts").isEnabled());
             BOOST_TEST(c.plane_list().count() == 0);
             BOOST_TEST(c.offset_edit().text().isEmpty());
             BOOST_TEST(c.offset_unit().isEmpty());
             BOOST_TEST(!c.offset_edit().isEnabled());
         }},
        {"the next plane is named from the start again",
         [](Cut_Window& c) { c.cut_at("btn_cut_y", c.on_wall(0.5, 0.5)); },
         [](Cut_Window& c) {
             BOOST_TEST_REQUIRE(c.vo().cutting_planes.size() == 1u);
             BOOST_TEST(plane_name(c.vo(), 0) == QStringLiteral("A"));
         }},
        {"Clear all takes every plane", [](Cut_Window& c) { c.click("btn_clear_cuts"); },
         [](Cut_Window& c) {
             BOOST_TEST(c.vo().cutting_planes.empty());
             BOOST_TEST(c.r().plane_name_counter == 0u);
             BOOST_TEST(!c.w().item("btn_flip_cut").isEnabled());
         }},
        {"the X lock of the move tool goes off and shows it",
         [](Cut_Window& c) { c.click("btn_allow_move_x"); },
         [](Cut_Window& c) {
             BOOST_TEST(c.vo().move_allowed[0] == 0);
             BOOST_TEST(c.vo().move_allowed[1] == 1);
             BOOST_TEST(!c.w().is_check_button_on(c.w().item("btn_allow_move_x")));
         }},
        {"and on again", [](Cut_Window& c) { c.click("btn_allow_move_x"); },
         [](Cut_Window& c) {
             BOOST_TEST(c.vo().move_allowed[0] == 1);
             BOOST_TEST(c.w().is_check_button_on(c.w().item("btn_allow_move_x")));
         }},
        {"a wall moved by hand loses its offset with the selection cleared of offsets",
         [](Cut_Window& c) {
             if (c.mode() != 0) c.click("btn_add_plane"); // a click in a cut mode would cut
             c.frame();
             c.click_view(c.pixel_of(c.on_wall(0.5, 0.5)));
             BOOST_TEST_REQUIRE(!c.r().selected_nodes.empty());
             // Every product is moved by hand; the clicked one is selected.
             for (Ifc_Product* p : c.r().drawable_products()) {
                 p->offset = {0, 2, 0};
                 p->update_offset_matrix();
             }
             c.click("btn_clear_offsets");
         },
         [](Cut_Window& c) {
             int cleared = 0, kept = 0;
             for (const Ifc_Product* p : c.r().drawable_products()) {
                 const bool selected = c.r().selected_nodes.count(p->tree_node) != 0;
                 BOOST_TEST(p->offset.y == (selected ? 0.0 : 2.0));
                 ++(selected ? cleared : kept);
             }
             BOOST_TEST(cleared == 1);
         }},
        {"Restore defaults takes the planes and the cut mode",
         [](Cut_Window& c) {
             c.cut_at("btn_cut_z", c.on_wall(0.5, 0.5));
             c.click("btn_clear_all");
         },
         [](Cut_Window& c) {
             BOOST_TEST(c.vo().cutting_planes.empty());
             BOOST_TEST(c.mode() == 0);
             BOOST_TEST(!c.w().item("btn_cut").isEnabled());
         }},
    };
    for (const Step& s : steps) {
        BOOST_TEST_CONTEXT(s.name) {
            s.act(c);
            s.check(c);
        }
    }
}

BOOST_AUTO_TEST_CASE(a_cut_at_half_the_wall_height_typed_into_the_offset_leaves_the_upper_half_undrawn) {
    Cut_Window c;
    const QImage whole = c.frame();
    const QRgb background = whole.pixel(2, 2);
    const QPoint upper = c.pixel_of(c.on_wall(0.25, 0.9));
    const QPoint lower = c.pixel_of(c.on_wall(0.25, 0.2));
    BOOST_TEST(whole.pixel(upper) != background);
    c.cut_at("btn_cut_z", c.on_wall(0.3, 0.7));
    BOOST_TEST_REQUIRE(c.vo().cutting_planes.size() == 1u);
    // Half the height, as the edit shows positions: three decimals in metres, from the file's own
    // origin (the model's coordinates less the coordinate origin, the offset the build took off).
    const double half = (c.lo.z + c.hi.z) / 2;
    const double half_in_file = half - c.r().coordinate_origin().z;
    BOOST_TEST(std::fabs(c.r().coordinate_origin().z) > 0.5); // the wall stands 1 m above its centre
    c.type_plane_offset(QString::number(half_in_file, 'f', 3));
    BOOST_TEST(std::fabs(c.vo().cutting_planes[0].point.z - half) < 0.001);
    BOOST_TEST(c.offset_edit().text() == QString::number(half_in_file, 'f', 3));
    BOOST_TEST(c.offset_unit() == QStringLiteral("[m]"));
    c.click("btn_add_plane"); // out of the cut mode, so that the picture has no plane preview
    if (!c.w().is_check_button_on(c.w().item("btn_fill_slice"))) c.click("btn_fill_slice");
    const QImage cut = c.frame();
    QDir().mkpath(QStringLiteral("screenshots"));
    BOOST_TEST(cut.save(QStringLiteral("screenshots/section_wall_cut_at_half_height.png")));
    BOOST_TEST(c.w().grab().save(QStringLiteral("screenshots/section_commands_window.png")));
    BOOST_TEST(cut.pixel(upper) == background);
    BOOST_TEST(cut.pixel(lower) != background);
    // The cap closes the cut on top of the lower half.
    const QPoint cap = c.pixel_of({c.lo.x + 0.7 * (c.hi.x - c.lo.x), (c.lo.y + c.hi.y) / 2, half});
    BOOST_TEST(cut.pixel(cap) != background);
}

BOOST_AUTO_TEST_CASE(the_typed_offset_is_read_in_the_users_number_format) {
    Cut_Window c;
    c.cut_at("btn_cut_z", c.on_wall(0.3, 0.5));
    BOOST_TEST_REQUIRE(c.vo().cutting_planes.size() == 1u);
    const Scoped_Format_Settings comma({u',', u' '});
    c.type_plane_offset(QStringLiteral("1 234,5"));
    BOOST_TEST(c.vo().cutting_planes[0].point.z - c.r().coordinate_origin().z == 1234.5,
               boost::test_tools::tolerance(1e-9));
    BOOST_TEST(c.offset_edit().text() == QStringLiteral("1234.500"));
}

BOOST_AUTO_TEST_CASE(the_sections_tab_shows_the_plane_list_and_the_offset_edit_unfolded_at_1600_pixels) {
    Cut_Window c;
    c.w().resize(1600, 900);
    QApplication::processEvents();
    c.cut_at("btn_cut_z", c.on_wall(0.3, 0.7));
    c.cut_at("btn_cut_plane", c.on_wall(0.6, 0.4));
    BOOST_TEST_REQUIRE(c.vo().cutting_planes.size() == 2u);
    c.click("btn_add_plane");
    QApplication::processEvents();
    QDir().mkpath(QStringLiteral("screenshots"));
    BOOST_TEST(c.w().ribbon->grab().save(QStringLiteral("screenshots/section_tab_plane_list.png")));
    for (const char* bar : {"bar_cutting", "bar_cutting_planes", "bar_offsets", "bar_selected"})
        if (Ribbon_Group* group = c.w().ribbon->find_group(QString::fromLatin1(bar));
            group != nullptr && group->isVisible())
            BOOST_TEST(!group->collapsed(), bar << " is unfolded");
    Ribbon_Group* planes = c.w().ribbon->find_group(QStringLiteral("bar_cutting_planes"));
    BOOST_TEST_REQUIRE(planes != nullptr);
    // Both fields stand whole inside their group, each with its caption before it.
    const QRect inside = planes->rect();
    for (QWidget* field : {static_cast<QWidget*>(&c.plane_list()), static_cast<QWidget*>(&c.offset_edit())}) {
        BOOST_TEST(field->isVisible());
        const QRect at(field->mapTo(planes, QPoint(0, 0)), field->size());
        BOOST_TEST(inside.contains(at), field->objectName().toStdString() << " inside its group");
        BOOST_TEST(field->height() >= field->fontMetrics().height());
    }
    const auto captions = planes->findChildren<QLabel*>();
    QStringList texts;
    for (const QLabel* label : captions)
        if (label->isVisible()) texts << label->text();
    BOOST_TEST(texts.contains(c.w().item("cmb_cut").text()));
    BOOST_TEST(texts.contains(c.w().item("edt_plane_offset").text()));
    // The list names both planes; the second, made on a face, is current and shows no position
    // yet: it lies where it was put.
    BOOST_TEST(c.plane_list().count() == 2);
    BOOST_TEST(c.plane_list().currentText() == QStringLiteral("B"));
    BOOST_TEST(c.offset_edit().text() == QStringLiteral("0.000"));
    BOOST_TEST(c.vo().cutting_planes[1].anchored == 1);
    BOOST_TEST(c.vo().cutting_planes[0].anchored == 0);
}

// Found by a new user on the railway sample: a plane through a signal, read out in the file's map
// coordinates (a northing of millions of metres), showed in an edit made for thousands, its first
// digits cut off. The edit shows a map coordinate whole, in metres and in millimetres.
BOOST_AUTO_TEST_CASE(a_plane_at_map_coordinates_shows_its_whole_position_in_the_offset_edit) {
    Cut_Window c("buildingSMART-IFC4.3.x-sample-models/linear-placement-of-signal.ifc");
    c.w().resize(1600, 900);
    QApplication::processEvents();
    Ifc_Product* signal = nullptr;
    for (Ifc_Product* p : c.r().drawable_products())
        if (p->type_code == IfcSignal && signal == nullptr) signal = p;
    BOOST_TEST_REQUIRE(signal != nullptr);
    OpenGL::Vector3d lo, hi;
    BOOST_TEST_REQUIRE(signal->get_mesh_bounds(lo, hi));
    c.r().fit_box(lo, hi, 10);
    c.frame();
    c.cut_at("btn_cut_y", {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2});
    BOOST_TEST_REQUIRE(c.vo().cutting_planes.size() == 1u);
    QLineEdit& edit = c.offset_edit();
    // The plane lies millions of metres from the file's origin.
    BOOST_TEST_REQUIRE(std::abs(edit.text().toDouble()) > 1e6, edit.text().toStdString());
    const auto shown_whole = [&edit] {
        // The room inside the frame and the edit's own margins.
        const int room = edit.width() - 2 * edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth) - 4;
        return edit.fontMetrics().horizontalAdvance(edit.text()) <= room;
    };
    BOOST_TEST(shown_whole(), edit.text().toStdString() << " in " << edit.width() << " pixels");
    c.w().ribbon->grab().save(QStringLiteral("screenshots/section_tab_map_coordinate.png"));
    // In millimetres the same position has three digits more.
    c.w().item("btn_metric_system_milli").trigger();
    c.frame();
    QApplication::processEvents();
    BOOST_TEST_REQUIRE(std::abs(edit.text().toDouble()) > 1e9, edit.text().toStdString());
    BOOST_TEST(shown_whole(), edit.text().toStdString() << " in " << edit.width() << " pixels");
    // Whole as well is the rest of the group.
    Ribbon_Group* planes = c.w().ribbon->find_group(QStringLiteral("bar_cutting_planes"));
    BOOST_TEST_REQUIRE(planes != nullptr);
    BOOST_TEST(!planes->collapsed());
    BOOST_TEST(planes->rect().contains(QRect(edit.mapTo(planes, QPoint(0, 0)), edit.size())));
}

// Shift and the wheel over the view step the plane: the offset edit shows where it went after
// every step, as the plane's label does.
BOOST_AUTO_TEST_CASE(shift_and_the_wheel_over_the_view_move_the_plane_and_the_offset_edit_follows) {
    Cut_Window c;
    c.cut_at("btn_cut_z", c.on_wall(0.3, 0.5));
    BOOST_TEST_REQUIRE(c.vo().cutting_planes.size() == 1u);
    c.type_plane_offset(QStringLiteral("1.234"));
    BOOST_TEST_REQUIRE(c.offset_edit().text() == QStringLiteral("1.234"));
    const QPoint at = c.w().view->rect().center();
    auto wheel = [&](int delta) {
        QTest::mouseMove(c.w().view, at);
        QWheelEvent e(QPointF(at), QPointF(c.w().view->mapToGlobal(at)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(c.w().view, &e);
        QApplication::processEvents();
    };
    const CuttingPlane& plane = c.vo().cutting_planes[0];
    // The axis plane keeps what lies below it: a step forward moves it down by the 10 cm step.
    wheel(120);
    const double one_step = plane.point.z - c.r().coordinate_origin().z;
    BOOST_TEST(one_step == 1.1, boost::test_tools::tolerance(1e-9));
    BOOST_TEST(c.offset_edit().text() == QStringLiteral("1.100"));
    wheel(-120);
    wheel(-120);
    BOOST_TEST(c.offset_edit().text() == QStringLiteral("1.300"));
}

BOOST_AUTO_TEST_CASE(a_plane_on_a_face_is_measured_and_moved_from_where_it_was_put) {
    Cut_Window c;
    c.cut_at("btn_cut_plane", c.on_wall(0.5, 0.5));
    BOOST_TEST_REQUIRE(c.vo().cutting_planes.size() == 1u);
    const CuttingPlane& plane = c.vo().cutting_planes[0];
    BOOST_TEST_REQUIRE(plane.anchored == 1);
    const OpenGL::Vector3d anchor = plane.anchor;
    // Across the wall's front face.
    BOOST_TEST(std::fabs(std::fabs(plane.normal.y) - 1) < 1e-9);
    c.type_plane_offset(QStringLiteral("0.1"));
    BOOST_TEST((plane.point - anchor).dot(plane.normal) == 0.1, boost::test_tools::tolerance(1e-9));
    BOOST_TEST(plane.anchor == anchor);
    BOOST_TEST(c.offset_edit().text() == QStringLiteral("0.100"));
    // Whatever the coordinate origin, the plane is measured from its anchor.
    c.r().coordinate_origin() = {3, 7, -2};
    c.w().update_controls();
    BOOST_TEST(c.offset_edit().text() == QStringLiteral("0.100"));
    // Leaving the edit without a change keeps the plane where it is.
    const OpenGL::Vector3d before = plane.point;
    c.offset_edit().setFocus();
    QTest::keyClick(&c.offset_edit(), Qt::Key_Tab);
    QApplication::processEvents();
    BOOST_TEST(plane.point == before);
    // Back at its anchor the plane shows no position label, and the anchor's mark stands free.
    c.type_plane_offset(QStringLiteral("0"));
    BOOST_TEST(c.offset_edit().text() == QStringLiteral("0.000"));
    // The click that put the plane left the cut mode: no proposal is drawn over the mark.
    BOOST_TEST_REQUIRE(c.mode() == 0);
    const QImage picture = c.frame();
    BOOST_TEST(picture.save(QStringLiteral("screenshots/section_anchored_plane.png")));
    const QPoint at = c.pixel_of(anchor);
    bool marked = false;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            const QColor pixel = picture.pixelColor(at + QPoint(dx, dy));
            marked = marked || (std::abs(pixel.red() - 82) < 12 && std::abs(pixel.green() - 52) < 12 &&
                                std::abs(pixel.blue() - 203) < 12);
        }
    BOOST_TEST(marked);
}

BOOST_AUTO_TEST_CASE(six_planes_are_the_most_and_a_seventh_click_makes_none) {
    Cut_Window c;
    for (int i = 0; i < 6; ++i)
        c.cut_at("btn_cut_z", c.on_wall(0.1 + 0.15 * i, 0.8 - 0.1 * i)); // each below the plane before
    BOOST_TEST_REQUIRE(c.vo().cutting_planes.size() == 6u);
    BOOST_TEST(plane_name(c.vo(), 5) == QStringLiteral("F"));
    for (const char* name :
         {"btn_cut_x", "btn_cut_y", "btn_cut_z", "btn_cut_plane", "btn_cut_edge", "btn_add_plane"})
        BOOST_TEST(!c.w().item(name).isEnabled(), name);
    // The sixth click left the cut mode as every click does, and no cut mode can be chosen: a
    // further click on the wall selects it and makes no plane.
    BOOST_TEST(c.mode() == 0);
    c.click_view(c.pixel_of(c.on_wall(0.5, 0.1)));
    BOOST_TEST(c.vo().cutting_planes.size() == 6u);
    BOOST_TEST(c.mode() == 0);
    c.click("btn_remove_cut");
    BOOST_TEST(c.w().item("btn_cut_z").isEnabled());
}

namespace {

// The product a user sees in the middle of the wall's face.
Ifc_Product* the_wall(Cut_Window& c) {
    const QPoint at = c.pixel_of(c.on_wall(0.5, 0.5));
    return c.r().pick_at_pixel(at.x(), at.y(), Mouse_Button::left, 0, true);
}

int parts_of(const Ifc_Product& p) {
    int n = 0;
    for (Smp_Node* c = p.tree_node->first_child(); c != nullptr; c = c->next_sibling())
        if (const Ifc_Product* part = static_cast<Ifc_Tree_Node*>(c)->get_product(); part && part->split_part)
            ++n;
    return n;
}

void undo(Tfrm_ifc_view& w, bool redo) {
    // The view history's own buttons when they are bound, else the history as they would call it.
    Bar_Item* b = w.find_item(QString::fromLatin1(redo ? "btn_ifc_redo" : "btn_ifc_undo"));
    if (b != nullptr && b->has_click_handler() && b->isEnabled())
        b->trigger();
    else if (redo)
        w.undo_history().redo();
    else
        w.undo_history().undo();
    QApplication::processEvents();
}

} // namespace

namespace {

// A left press and release on the view at the pixel, sent straight to it: no movement goes before
// them, as with a pen's first touch or a click right after a key.
void press_and_release(Cut_Window& c, const QPoint& at) {
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    const QPointF local(at), global(c.w().view->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(c.w().view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(c.w().view, &release);
    QApplication::processEvents();
    QTest::qWait(20);
    QApplication::processEvents();
}

struct Plane_Click {
    const char* name;
    bool wall_selected_before; // chosen by a click outside the plane mode
    bool hover_first;          // the pointer rests on the wall before the press
};

std::ostream& operator<<(std::ostream& os, const Plane_Click& p) {
    return os << p.name;
}

const Plane_Click plane_clicks[] = {
    {"nothing selected, no hover", false, false},
    {"the wall selected, no hover", true, false},
    {"the wall selected, hover first", true, true},
};

} // namespace

// In the plane mode of Add plane a click on a face puts a plane on it whether or not the pointer
// rested there first, and never selects: what was selected stays so.
BOOST_DATA_TEST_CASE(a_click_in_the_plane_mode_adds_a_plane_and_leaves_the_selection,
                     bdata::make(plane_clicks), row) {
    Cut_Window c;
    Ifc_Product* wall = the_wall(c);
    BOOST_TEST_REQUIRE(wall != nullptr);
    const QPoint at = c.pixel_of(c.on_wall(0.5, 0.5));
    if (row.wall_selected_before) {
        c.click_view(at);
        BOOST_TEST_REQUIRE(c.r().selected_nodes.count(wall->tree_node) == 1u);
    }
    const std::set<Ifc_Tree_Node*> before(c.r().selected_nodes.begin(), c.r().selected_nodes.end());
    c.click("btn_add_plane");
    BOOST_TEST_REQUIRE(c.mode() == 4);
    c.frame();
    if (row.hover_first) {
        // From beside the point: a move to where the pointer already is moves nothing.
        for (const QPoint& to : {at + QPoint(6, 0), at}) {
            QTest::mouseMove(c.w().view, to);
            QApplication::processEvents();
            c.frame();
        }
    }
    press_and_release(c, at);
    BOOST_TEST_REQUIRE(c.vo().cutting_planes.size() == 1u);
    const CuttingPlane& plane = c.vo().cutting_planes[0];
    // Across the wall's front face, through the clicked point.
    BOOST_TEST(std::fabs(std::fabs(plane.normal.y) - 1) < 1e-9);
    const QPoint put = c.pixel_of(plane.point);
    BOOST_TEST((std::abs(put.x() - at.x()) <= 2 && std::abs(put.y() - at.y()) <= 2),
               "plane through " << plane.point << " at pixel (" << put.x() << ", " << put.y() << ")");
    BOOST_TEST(plane.anchored == 1);
    BOOST_TEST(c.vo().cutting == 1);
    const std::set<Ifc_Tree_Node*> after(c.r().selected_nodes.begin(), c.r().selected_nodes.end());
    BOOST_TEST((after == before), "selected before " << before.size() << ", after " << after.size());
    BOOST_TEST(wall->tree_node->is_selected() == row.wall_selected_before);
}

BOOST_AUTO_TEST_CASE(split_by_two_planes_and_merge_from_the_ribbon_undo_and_redo) {
    Cut_Window c;
    Ifc_Product* wall = the_wall(c);
    BOOST_TEST_REQUIRE(wall != nullptr);
    const std::size_t drawn = c.r().drawable_products().size();
    c.cut_at("btn_cut_z", c.on_wall(0.3, 0.5));
    c.cut_at("btn_cut_x", c.on_wall(0.5, 0.3));
    BOOST_TEST_REQUIRE(c.vo().cutting_planes.size() == 2u);
    // Each click left the cut mode: the next one selects.
    BOOST_TEST_REQUIRE(c.mode() == 0);
    BOOST_TEST(!c.w().item("btn_split_selected").isEnabled());
    // The wall is chosen by a click on its kept quarter.
    const QPoint kept = c.pixel_of(c.on_wall(0.2, 0.2));
    c.frame();
    c.click_view(kept);
    BOOST_TEST_REQUIRE(c.r().selected_nodes.count(wall->tree_node) == 1u,
                       "picked " << c.r().pick_at_pixel(kept.x(), kept.y(), Mouse_Button::left, 0, true)
                                 << " wall " << wall << " selected " << c.r().selected_nodes.size());
    c.click("btn_split_selected");
    BOOST_TEST(wall->split);
    BOOST_TEST(parts_of(*wall) == 4);
    BOOST_TEST(c.r().drawable_products().size() == drawn + 3);
    BOOST_TEST(c.r().selected_nodes.empty());
    BOOST_TEST(c.w().undo_history().can_undo());

    undo(c.w(), false);
    BOOST_TEST(!wall->split);
    BOOST_TEST(parts_of(*wall) == 0);
    BOOST_TEST(c.r().drawable_products().size() == drawn);
    undo(c.w(), true);
    BOOST_TEST(wall->split);
    BOOST_TEST(parts_of(*wall) == 4);

    // A click on a part and the merge join the wall again.
    c.frame();
    c.click_view(kept);
    BOOST_TEST_REQUIRE(!c.r().selected_nodes.empty());
    c.click("btn_merge_selected");
    BOOST_TEST(!wall->split);
    BOOST_TEST(c.r().drawable_products().size() == drawn);
    undo(c.w(), false);
    BOOST_TEST(wall->split);
    BOOST_TEST(parts_of(*wall) == 4);
    undo(c.w(), true);
    BOOST_TEST(!wall->split);
    BOOST_TEST(c.r().drawable_products().size() == drawn);
}

namespace {

// The distance between two opposite corners of the product's mesh box (a 90 degree turn keeps the
// box axis-aligned, so its corners are corners of the wall).
double corner_span(Ifc_Product& p) {
    OpenGL::Vector3d lo, hi;
    if (!p.get_mesh_bounds(lo, hi)) return 0;
    return (hi - lo).length();
}

// The slab's file added beside the wall's, then the offset between the models measured by two
// clicks on the wall: a corner, then its middle. Gives the wall's box before any move.
void measure_an_offset_on_the_wall(Cut_Window& c, Ifc_Product& wall, OpenGL::Vector3d& wall_lo,
                                   OpenGL::Vector3d& wall_hi) {
    BOOST_TEST_REQUIRE(c.w().add_model_files({sample(slab_sample)}));
    BOOST_TEST_REQUIRE(c.w().visible_file_count() == 2);
    c.r().zoom_to_products();
    c.frame();
    BOOST_TEST_REQUIRE(wall.get_mesh_bounds(wall_lo, wall_hi));
    c.w().ribbon->set_active_tab(QStringLiteral("tab_measure"));
    c.w().item("btn_offset").trigger();
    QApplication::processEvents();
    BOOST_TEST_REQUIRE(c.mode() == 18);
    c.frame();
    c.click_view(c.pixel_of(c.on_wall(0.02, 0.98)));
    c.frame();
    c.click_view(c.pixel_of(c.on_wall(0.5, 0.5)));
}

} // namespace

BOOST_AUTO_TEST_CASE(moving_and_turning_the_walls_file_moves_its_picture_and_keeps_its_measure) {
    Cut_Window c;
    Ifc_Product* wall = the_wall(c);
    BOOST_TEST_REQUIRE(wall != nullptr);
    const double span = corner_span(*wall);
    BOOST_TEST_REQUIRE(span > 5.0);
    // Moving one model needs another beside it.
    BOOST_TEST(!c.w().item("btn_offset_project").isEnabled());
    // The offset between models: a corner of the wall, then a point the typed axes replace.
    OpenGL::Vector3d wall_lo, wall_hi;
    measure_an_offset_on_the_wall(c, *wall, wall_lo, wall_hi);
    BOOST_TEST_REQUIRE(c.r().measurement().segments.segments.size() == 1u);
    BOOST_TEST_REQUIRE(c.r().measurement().segments.segments.front().start.product == wall);
    c.w().update_controls();
    BOOST_TEST_REQUIRE(c.w().item("btn_offset_project").isEnabled());
    Measure_Results_Panel& panel = c.w().measure_panel();
    // A move of nothing moves nothing, and the command waits for a new measure.
    for (QLineEdit* edit : {panel.edit_offset_x, panel.edit_offset_y, panel.edit_offset_z})
        type_into(edit, QStringLiteral("0"));
    c.click("btn_offset_project");
    OpenGL::Vector3d still_lo, still_hi;
    BOOST_TEST_REQUIRE(wall->get_mesh_bounds(still_lo, still_hi));
    BOOST_TEST((still_lo - wall_lo).length() == 0.0);
    BOOST_TEST(c.w().file_moves_to_undo() == 0);
    BOOST_TEST(!c.w().item("btn_offset_project").isEnabled());
    type_into(panel.edit_offset_x, QStringLiteral("3"));
    type_into(panel.edit_offset_y, QStringLiteral("1"));
    type_into(panel.edit_offset_z, QStringLiteral("0"));
    const QImage before = c.frame();
    const QRgb background = before.pixel(2, 2);
    const QPoint old_place = c.pixel_of(c.on_wall(0.1, 0.5));
    BOOST_TEST(before.pixel(old_place) != background);
    c.click("btn_offset_project");
    OpenGL::Vector3d moved_lo, moved_hi;
    BOOST_TEST_REQUIRE(wall->get_mesh_bounds(moved_lo, moved_hi));
    BOOST_TEST(std::fabs(moved_lo.x - wall_lo.x - 3) < 1e-6);
    BOOST_TEST(std::fabs(moved_lo.y - wall_lo.y - 1) < 1e-6);
    BOOST_TEST(std::fabs(moved_lo.z - wall_lo.z) < 1e-6);
    BOOST_TEST(std::fabs(corner_span(*wall) - span) < 1e-6);
    BOOST_TEST(c.mode() == 0);
    BOOST_TEST(!c.w().item("btn_offset_project").isEnabled());
    BOOST_TEST(c.w().item("btn_undo_offset").isEnabled());
    const QImage after = c.frame();
    BOOST_TEST(after.save(QStringLiteral("screenshots/section_file_moved.png")));
    BOOST_TEST(after.pixel(old_place) != before.pixel(old_place));

    // Turning about a corner: the wall's length goes from along x to along y.
    c.w().item("btn_rotate").trigger();
    QApplication::processEvents();
    c.frame();
    c.click_view(c.pixel_of({moved_lo.x, moved_lo.y, moved_hi.z}));
    BOOST_TEST_REQUIRE(c.r().measurement().segments.segments.size() == 1u);
    // The chosen centre turns the model by the typed angle.
    if (c.mode() != 32) c.w().view_link().set_interaction_mode(32);
    c.w().update_controls();
    BOOST_TEST_REQUIRE(c.w().item("btn_rotate_project").isEnabled());
    type_into(panel.edit_measure, QStringLiteral("90"));
    c.click("btn_rotate_project");
    OpenGL::Vector3d turned_lo, turned_hi;
    BOOST_TEST_REQUIRE(wall->get_mesh_bounds(turned_lo, turned_hi));
    BOOST_TEST(std::fabs((turned_hi.y - turned_lo.y) - (moved_hi.x - moved_lo.x)) < 1e-6);
    BOOST_TEST(std::fabs((turned_hi.x - turned_lo.x) - (moved_hi.y - moved_lo.y)) < 1e-6);
    BOOST_TEST(std::fabs(corner_span(*wall) - span) < 1e-6);
    BOOST_TEST(c.w().item("btn_undo_rotate").isEnabled());

    // Both undone: the wall is back where it was, and the turn and its undo stay listed.
    c.click("btn_undo_rotate");
    // The move is undone where moves are measured.
    c.w().item("btn_offset").trigger();
    QApplication::processEvents();
    c.click("btn_undo_offset");
    OpenGL::Vector3d back_lo, back_hi;
    BOOST_TEST_REQUIRE(wall->get_mesh_bounds(back_lo, back_hi));
    BOOST_TEST((back_lo - wall_lo).length() < 1e-6);
    BOOST_TEST((back_hi - wall_hi).length() < 1e-6);
    auto* file = dynamic_cast<Ifc_File_Node*>(wall->owning_file);
    BOOST_TEST_REQUIRE(file != nullptr);
    BOOST_TEST(file->turns.size() == 2u);
    BOOST_TEST(!c.w().item("btn_undo_rotate").isEnabled());
    BOOST_TEST(!c.w().item("btn_undo_offset").isEnabled());
}

// Found by a new user: with two models open, the offset between them measured by two clicks in
// the view left "Move project" greyed until something else refreshed the ribbon, and the vector it
// would have moved by was the one measured before. The clicks enable it, and it moves the wall's
// file by what they measured.
BOOST_AUTO_TEST_CASE(an_offset_measured_by_two_clicks_enables_move_project_which_moves_by_it) {
    Cut_Window c;
    Ifc_Product* wall = the_wall(c);
    BOOST_TEST_REQUIRE(wall != nullptr);
    OpenGL::Vector3d wall_lo, wall_hi;
    measure_an_offset_on_the_wall(c, *wall, wall_lo, wall_hi);
    const auto& segments = c.r().measurement().segments.segments;
    BOOST_TEST_REQUIRE(segments.size() == 1u);
    BOOST_TEST_REQUIRE(segments.front().start.product == wall);
    const OpenGL::Vector3d measured =
        Segment::world_point(segments.front().end) - Segment::world_point(segments.front().start);
    BOOST_TEST_REQUIRE(measured.length() > 0.5);
    BOOST_TEST_REQUIRE(c.w().item("btn_offset_project").isEnabled());
    c.click("btn_offset_project");
    OpenGL::Vector3d moved_lo, moved_hi;
    BOOST_TEST_REQUIRE(wall->get_mesh_bounds(moved_lo, moved_hi));
    BOOST_TEST((moved_lo - wall_lo - measured).length() < 1e-6);
    BOOST_TEST(c.w().file_moves_to_undo() == 1);
    BOOST_TEST(!c.w().item("btn_offset_project").isEnabled());
}

namespace {

// A length unit of a file: its records (the first numbered #10) and its size in metres.
struct Move_Unit {
    const char* name;
    const char* records;
    double metres;
};
const Move_Unit move_units[] = {
    {"metres", length_unit_records::metre, 1.0},
    {"millimetres", length_unit_records::millimetre, 0.001},
    {"feet", length_unit_records::foot, 0.3048},
};

// One storey written in the unit, its site placed at `site` metres: a wall 5 m long, 0.2 m thick
// and 3 m high, or a slab 5 m by 4 m and 0.25 m thick beside where the wall stands.
std::string one_storey_file(const Move_Unit& unit, const OpenGL::Vector3d& site, bool slab) {
    const auto l = [&](double metres) {
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", metres / unit.metres);
        std::string t = text;
        if (t.find_first_of(".eE") == std::string::npos) t += ".";
        return t;
    };
    std::string s = "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ViewDefinition [ReferenceView]'),'2;1');\n"
                    "FILE_NAME('storey.ifc','2027-01-03T00:00:00',(''),(''),'','','');\n"
                    "FILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n";
    s += unit.records;
    s += "#11=IFCSIUNIT(*,.AREAUNIT.,$,.SQUARE_METRE.);\n#12=IFCSIUNIT(*,.VOLUMEUNIT.,$,.CUBIC_METRE.);\n"
         "#13=IFCSIUNIT(*,.PLANEANGLEUNIT.,$,.RADIAN.);\n#14=IFCUNITASSIGNMENT((#10,#11,#12,#13));\n"
         "#20=IFCCARTESIANPOINT((0.,0.,0.));\n#21=IFCDIRECTION((0.,0.,1.));\n#22=IFCDIRECTION((1.,0.,0.));\n"
         "#23=IFCAXIS2PLACEMENT3D(#20,#21,#22);\n"
         "#24=IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-05,#23,$);\n"
         "#25=IFCGEOMETRICREPRESENTATIONSUBCONTEXT('Body','Model',*,*,*,*,#24,$,.MODEL_VIEW.,$);\n";
    const std::string id = slab ? "S" : "W";
    s += "#30=IFCPROJECT('2Xj8ZrZ0nB8fKq2b8d00" + id + "1',$,'Project',$,$,$,$,(#24),#14);\n";
    s += "#39=IFCCARTESIANPOINT((" + l(site.x) + "," + l(site.y) + "," + l(site.z) +
         "));\n#38=IFCAXIS2PLACEMENT3D(#39,#21,#22);\n#40=IFCLOCALPLACEMENT($,#38);\n";
    s += "#41=IFCSITE('2Xj8ZrZ0nB8fKq2b8d00" + id +
         "2',$,'Site',$,$,#40,$,$,.ELEMENT.,$,$,$,$,$);\n"
         "#42=IFCLOCALPLACEMENT(#40,#23);\n#43=IFCBUILDING('2Xj8ZrZ0nB8fKq2b8d00" +
         id +
         "3',$,'Building',$,$,#42,$,$,.ELEMENT.,$,$,$);\n"
         "#44=IFCLOCALPLACEMENT(#42,#23);\n#45=IFCBUILDINGSTOREY('2Xj8ZrZ0nB8fKq2b8d00" +
         id +
         "4',$,'Ground floor',$,$,#44,$,$,.ELEMENT.,0.);\n"
         "#50=IFCRELAGGREGATES('2Xj8ZrZ0nB8fKq2b8d00" +
         id + "5',$,$,$,#30,(#41));\n#51=IFCRELAGGREGATES('2Xj8ZrZ0nB8fKq2b8d00" + id +
         "6',$,$,$,#41,(#43));\n#52=IFCRELAGGREGATES('2Xj8ZrZ0nB8fKq2b8d00" + id +
         "7',$,$,$,#43,(#45));\n"
         "#60=IFCCARTESIANPOINT((0.,0.));\n#61=IFCDIRECTION((1.,0.));\n#62=IFCAXIS2PLACEMENT2D(#60,#61);\n";
    if (slab) {
        s += "#63=IFCRECTANGLEPROFILEDEF(.AREA.,'Slab',#62," + l(5) + "," + l(4) + ");\n";
        s += "#64=IFCEXTRUDEDAREASOLID(#63,#23,#21," + l(0.25) + ");\n";
        s += "#67=IFCCARTESIANPOINT((" + l(2.5) + "," + l(3) + "," + l(-0.25) + "));\n";
    } else {
        s += "#63=IFCRECTANGLEPROFILEDEF(.AREA.,'Wall',#62," + l(5) + "," + l(0.2) + ");\n";
        s += "#64=IFCEXTRUDEDAREASOLID(#63,#23,#21," + l(3) + ");\n";
        s += "#67=IFCCARTESIANPOINT((" + l(2.5) + "," + l(0.1) + ",0.));\n";
    }
    s += "#65=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#64));\n"
         "#66=IFCPRODUCTDEFINITIONSHAPE($,$,(#65));\n"
         "#68=IFCAXIS2PLACEMENT3D(#67,$,$);\n#69=IFCLOCALPLACEMENT(#44,#68);\n";
    s += slab ? "#70=IFCSLAB('2Xj8ZrZ0nB8fKq2b8d00S8',$,'Floor slab',$,$,#69,#66,$,.FLOOR.);\n"
              : "#70=IFCWALL('2Xj8ZrZ0nB8fKq2b8d00W8',$,'Wall A',$,$,#69,#66,$,.SOLIDWALL.);\n";
    s += "#90=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d00" + id + "9',$,$,$,(#70),#45);\n";
    s += "ENDSEC;\nEND-ISO-10303-21;\n";
    return s;
}

struct Typed_Move_Row {
    const Move_Unit& unit;
    OpenGL::Vector3d site; // metres
    CFG_SI_UK_US_UNIT_type shown_in;
};

std::ostream& operator<<(std::ostream& os, const Typed_Move_Row& row) {
    return os << row.unit.name << " at " << row.site << ", shown in system " << int(row.shown_in);
}

const Typed_Move_Row typed_move_rows[] = {
    {move_units[0], {0, 0, 0}, UTIN_SI}, {move_units[0], {350000, 5600000, 20}, UTIN_UK},
    {move_units[1], {0, 0, 0}, UTIN_UK}, {move_units[1], {350000, 5600000, 20}, UTIN_SI},
    {move_units[2], {0, 0, 0}, UTIN_SI}, {move_units[2], {350000, 5600000, 20}, UTIN_UK},
};

} // namespace

// Found by a user of two models far from the origin: a corner picked with the coordinates kind,
// new coordinates typed for it and "Move project" sent its file as far off as the models lie from
// the origin, out of the view (the typed coordinates, which count from the coordinate centre, less
// the point counted from the view's own origin). The corner goes where it is typed, in each file
// unit and display unit, near the origin and at map coordinates.
BOOST_DATA_TEST_CASE(coordinates_typed_for_a_picked_corner_move_its_file_there, bdata::make(typed_move_rows),
                     row) {
    const Test_Folder folder;
    const std::string wall_path = folder.file("wall.ifc"), slab_path = folder.file("slab.ifc");
    std::ofstream(wall_path, std::ios::binary) << one_storey_file(row.unit, row.site, false);
    std::ofstream(slab_path, std::ios::binary) << one_storey_file(row.unit, row.site, true);
    Cut_Window c(std::wstring(wall_path.begin(), wall_path.end()));
    main_config->inter_unit = row.shown_in;
    Ifc_Product* wall = the_wall(c);
    BOOST_TEST_REQUIRE(wall != nullptr);
    BOOST_TEST_REQUIRE(c.w().add_model_files({std::wstring(slab_path.begin(), slab_path.end())}));
    BOOST_TEST_REQUIRE(c.w().visible_file_count() == 2);
    c.r().zoom_to_products();
    c.frame();
    OpenGL::Vector3d wall_lo, wall_hi;
    BOOST_TEST_REQUIRE(wall->get_mesh_bounds(wall_lo, wall_hi));
    c.w().ribbon->set_active_tab(QStringLiteral("tab_measure"));
    c.w().item("btn_position").trigger();
    QApplication::processEvents();
    BOOST_TEST_REQUIRE(c.mode() == 17);
    c.frame();
    c.click_view(c.pixel_of(c.on_wall(0.02, 0.98)));
    const auto& segments = c.r().measurement().segments.segments;
    BOOST_TEST_REQUIRE(segments.size() == 1u);
    BOOST_TEST_REQUIRE(segments.front().start.product == wall);
    const OpenGL::Vector3d picked = segments.front().start.position;
    c.w().update_controls();
    BOOST_TEST_REQUIRE(c.w().item("btn_offset_project").isEnabled());

    // The read-out shows the corner from the coordinate centre, in the display unit.
    Measure_Results_Panel& panel = c.w().measure_panel();
    const double f = display_unit_factor(quantity_length);
    const OpenGL::Vector3d centre = c.r().coordinate_origin();
    const auto shown = [&](const QLineEdit* edit) {
        return static_cast<double>(parse_local_double(edit->text().toStdU16String().c_str()));
    };
    const double shown_x = shown(panel.edit_offset_x), shown_y = shown(panel.edit_offset_y);
    BOOST_TEST(std::fabs(shown_x - (picked.x - centre.x) * f) < 0.01);
    BOOST_TEST(std::fabs(shown_y - (picked.y - centre.y) * f) < 0.01);

    // Whole numbers a few units on, typed over x and y; z stays as it was.
    const double to_x = std::round(shown_x) + 3, to_y = std::round(shown_y) - 2;
    type_into(panel.edit_offset_x, QString::number(static_cast<long long>(to_x)));
    type_into(panel.edit_offset_y, QString::number(static_cast<long long>(to_y)));
    c.click("btn_offset_project");
    OpenGL::Vector3d moved_lo, moved_hi;
    BOOST_TEST_REQUIRE(wall->get_mesh_bounds(moved_lo, moved_hi));
    const OpenGL::Vector3d moved = moved_lo - wall_lo;
    BOOST_TEST(std::fabs((picked.x + moved.x - centre.x) * f - to_x) < 1e-3,
               "x read " << (picked.x + moved.x - centre.x) * f << " for " << to_x);
    BOOST_TEST(std::fabs((picked.y + moved.y - centre.y) * f - to_y) < 1e-3,
               "y read " << (picked.y + moved.y - centre.y) * f << " for " << to_y);
    BOOST_TEST(std::fabs(moved.z) < 1e-6);
    BOOST_TEST(moved.length() < 10.0, "moved by " << moved);
    BOOST_TEST(c.w().file_moves_to_undo() == 1);
    // Still in the view: a picture of it, which the move's look can be judged by.
    c.r().zoom_to_products();
    const QImage after = c.frame();
    QDir().mkpath(QStringLiteral("screenshots"));
    BOOST_TEST(after.save(QStringLiteral("screenshots/file_moved_to_typed_coordinates_%1_%2.png")
                              .arg(QString::fromLatin1(row.unit.name))
                              .arg(row.site.x == 0 ? QStringLiteral("near") : QStringLiteral("far"))));
}

BOOST_AUTO_TEST_CASE(turning_with_no_object_chosen_gives_message_60) {
    Cut_Window c;
    c.w().view_link().set_interaction_mode(32);
    c.w().update_controls();
    c.w().btn_rotate_projectClick();
    bool told = false;
    for (const Ui_Call& call : c.ui.calls())
        told = told || (call.kind == "show_warning" && call.number == 60);
    BOOST_TEST(told);
    BOOST_TEST(c.w().file_turns_to_undo() == 0);
}

namespace {

// The ways a second model comes into the window: each opens the slab over the wall, but for the
// file added beside it.
struct Second_Model_Row {
    const char* way;
    void (*open)(Cut_Window&, const std::wstring&);
};
std::ostream& operator<<(std::ostream& os, const Second_Model_Row& row) {
    return os << row.way;
}
const Second_Model_Row second_model_rows[] = {
    {"the open dialog",
     [](Cut_Window& c, const std::wstring& path) {
         answer_file_dialog(std::string(path.begin(), path.end()));
         click_ribbon_item(c.w(), "btn_open");
     }},
    {"a recent file", [](Cut_Window& c, const std::wstring& path) { c.w().open_recent_file(path); }},
    {"a drop",
     [](Cut_Window& c, const std::wstring& path) {
         Main_Drop_Target target(c.w());
         QMimeData data;
         data.setUrls({QUrl::fromLocalFile(QString::fromStdWString(path))});
         const QPoint at(c.w().width() / 2, c.w().height() / 2);
         QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(&c.w(), &enter);
         QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(&c.w(), &drop);
     }},
    {"a file added", [](Cut_Window& c, const std::wstring& path) { c.w().add_model_files({path}); }},
};

// The share of the picture in the proposed plane's light blue (blended over whatever lies behind),
// sampled on every other pixel.
double plane_blue_share(const QImage& image) {
    int blue = 0, all = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2, ++all) {
            const QColor p = image.pixelColor(x, y);
            if (p.blue() > p.red() + 30 && p.blue() > p.green() + 30) ++blue;
        }
    return all != 0 ? static_cast<double>(blue) / all : 0;
}

// A pixel of the view where a product of the newest file is drawn, found by probes.
QPoint pixel_of_newest_file(Cut_Window& c) {
    const Ifc_File_Frame* newest = nullptr;
    for (const Smp_Node* n = c.w().model()->files.first(); n != nullptr; n = n->next())
        newest = static_cast<const Ifc_File_Node*>(n);
    const QSize size = c.r().control()->size();
    for (int j = 4; j < 20; ++j)
        for (int i = 4; i < 20; ++i) {
            const QPoint at(size.width() * i / 24, size.height() * j / 24);
            const Ifc_Product* p = c.r().pick_at_pixel(at.x(), at.y(), Mouse_Button::left, 0, true);
            if (p != nullptr && p->owning_file == newest) return at;
        }
    return {-1, -1};
}

} // namespace

// A slice begun on the wall in the Z cut mode, then a second model: nothing of the wall's section
// is drawn before the pointer rests on the new model, and the next plane is a plain cut under the
// Section button, as the ribbon shows.
BOOST_DATA_TEST_CASE(a_second_model_shows_no_plane_of_the_first_and_starts_without_its_slice,
                     bdata::make(second_model_rows), row) {
    Cut_Window c;
    c.cut_at("btn_cut_z", c.on_wall(0.3, 0.6));
    BOOST_TEST_REQUIRE(c.vo().cutting_planes.size() == 1u);
    c.click("btn_slice");
    BOOST_TEST_REQUIRE(c.vo().slice_mode());
    // The click left the cut mode; the user takes Z again for the next plane.
    c.choose("btn_add_plane", c.w().item("btn_cut_z").text());
    BOOST_TEST_REQUIRE(c.vo().slice_mode());
    BOOST_TEST_REQUIRE(c.mode() == 3);
    BOOST_TEST_REQUIRE(plane_blue_share(c.frame()) > 0.05);

    row.open(c, sample(slab_sample));
    QApplication::processEvents();
    BOOST_TEST_REQUIRE(c.w().model() != nullptr);
    BOOST_TEST_REQUIRE(c.w().model()->files.count() == (std::string(row.way) == "a file added" ? 2u : 1u));
    c.r().zoom_to_products();
    BOOST_TEST(c.vo().cutting_planes.empty());
    // Still placing a plane, as the ribbon shows, but nowhere yet.
    BOOST_TEST(c.mode() == 3);
    BOOST_TEST(c.w().item("btn_add_plane").isChecked());
    BOOST_TEST(plane_blue_share(c.frame()) < 0.01);
    BOOST_TEST(c.vo().slice == 0);
    BOOST_TEST(!c.w().item("btn_slice").isChecked());

    // The pointer on the new model proposes the plane there; a click makes a plain cut.
    const QPoint at = pixel_of_newest_file(c);
    BOOST_TEST_REQUIRE(at.x() >= 0);
    QTest::mouseMove(c.w().view, at);
    QApplication::processEvents();
    BOOST_TEST(plane_blue_share(c.frame()) > 0.05);
    c.click_view(at);
    BOOST_TEST_REQUIRE(c.vo().cutting_planes.size() == 1u);
    BOOST_TEST(!c.vo().slice_mode());
    BOOST_TEST(c.w().item("btn_cut").isChecked());
    BOOST_TEST(!c.w().item("btn_slice").isChecked());
}

namespace {

// The pixels of the measurement's line colour in the picture.
int measurement_pixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() > 90 && c.blue() < 170) ++n;
        }
    return n;
}

} // namespace

// A measurement cleared with Esc stays gone while the view's menu is open over a right click on
// the wall, and after it closes.
BOOST_AUTO_TEST_CASE(a_measurement_cleared_with_escape_is_not_drawn_again_under_the_context_menu) {
    Cut_Window c;
    c.w().ribbon->set_active_tab(QStringLiteral("tab_measure"));
    QApplication::processEvents();
    c.w().item("btn_length").trigger(); // the edge length
    QApplication::processEvents();
    BOOST_TEST_REQUIRE(c.mode() == 8);
    const auto shot = [&](const char* name, const QImage& image) {
        image.save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/escape_menu_") + QString::fromLatin1(name) +
                   QStringLiteral(".png"));
    };
    const QPoint edge = c.pixel_of(c.on_wall(0.5, 0.97));
    QTest::mouseMove(c.w().view, edge);
    QApplication::processEvents();
    c.frame();
    c.click_view(edge);
    QTest::mouseMove(c.w().view, edge + QPoint(0, 3));
    const QImage measured = c.frame();
    shot("measured", measured);
    BOOST_TEST_REQUIRE(!c.r().measurement().segments.segments.empty());
    BOOST_TEST_REQUIRE(measurement_pixels(measured) > 50);
    // Esc reaches the window's shortcuts while it is the active one, as under the user's hand.
    c.w().activateWindow();
    BOOST_TEST_REQUIRE(QTest::qWaitForWindowActive(&c.w()));
    c.w().view->setFocus();
    QTest::keyClick(c.w().view, Qt::Key_Escape);
    QApplication::processEvents();
    BOOST_TEST_REQUIRE(c.r().measurement().segments.segments.empty());
    const QImage cleared = c.frame();
    shot("cleared", cleared);
    const int left = measurement_pixels(cleared);
    // The right click on the wall, away from where the edge was.
    const QPoint wall = c.pixel_of(c.on_wall(0.4, 0.4));
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    QTest::mouseMove(c.w().view, wall);
    QApplication::processEvents();
    c.frame();
    QTest::mouseClick(c.w().view, Qt::RightButton, {}, wall);
    QMenu* menu = c.w().findChild<QMenu*>(QStringLiteral("viewer_popup"));
    BOOST_TEST_REQUIRE(menu != nullptr);
    (void)QTest::qWaitFor([&] { return menu->isVisible(); }, 60000);
    BOOST_TEST_REQUIRE(menu->isVisible());
    QTest::qWait(100);
    const QImage under_menu = c.frame();
    shot("under_menu", under_menu);
    BOOST_TEST(measurement_pixels(under_menu) <= left + 5);
    BOOST_TEST(c.r().measurement().hover_segments.segments.empty());
    menu->close();
    QApplication::processEvents();
    const QImage after = c.frame();
    shot("after_menu", after);
    BOOST_TEST(measurement_pixels(after) <= left + 5);
}

namespace {

struct Auto_Plane_Row {
    const char* mode_item;
    bool at_the_click; // "Plane at the click" in the add-plane menu left on
};
std::ostream& operator<<(std::ostream& os, const Auto_Plane_Row& r) {
    return os << r.mode_item << (r.at_the_click ? " at the click" : " picked, then Add plane");
}
const Auto_Plane_Row auto_plane_rows[] = {
    {"btn_cut_z", true},
    {"btn_cut_z", false},
    {"btn_cut_plane", true},
    {"btn_cut_plane", false},
};

} // namespace

// With "Plane at the click" on (as the program starts) a click in a cut mode makes the plane there
// and leaves the mode. Switched off in the add-plane menu, a click only picks the plane: it is
// drawn, a second click picks another, and Add plane makes the last one picked.
BOOST_DATA_TEST_CASE(a_click_in_a_cut_mode_makes_the_plane_or_picks_it_for_add_plane,
                     bdata::make(auto_plane_rows), row) {
    Cut_Window c;
    BOOST_TEST_REQUIRE(c.vo().auto_plane_creation == 1);
    BOOST_TEST(c.w().item("btn_auto_plane").isChecked());
    if (!row.at_the_click) {
        c.choose("btn_add_plane", c.w().item("btn_auto_plane").text());
        BOOST_TEST_REQUIRE(c.vo().auto_plane_creation == 0);
        BOOST_TEST(!c.w().item("btn_auto_plane").isChecked());
    }
    const int mode = std::string_view(row.mode_item) == "btn_cut_z" ? 3 : 4;
    const OpenGL::Vector3d first = c.on_wall(0.3, 0.7), second = c.on_wall(0.6, 0.4);
    c.cut_at(row.mode_item, first);
    if (row.at_the_click) {
        BOOST_TEST_REQUIRE(c.vo().cutting_planes.size() == 1u);
        BOOST_TEST(c.mode() == 0);
        BOOST_TEST(!c.r().has_pending_cut);
        return;
    }
    BOOST_TEST(c.vo().cutting_planes.empty());
    BOOST_TEST(c.mode() == mode);
    BOOST_TEST(c.r().has_pending_cut);
    // A second click picks again, in the same mode.
    c.cut_at(row.mode_item, second);
    BOOST_TEST(c.vo().cutting_planes.empty());
    BOOST_TEST_REQUIRE(c.mode() == mode);
    QTest::mouseMove(c.w().view, QPoint(5, 5)); // off the wall: only the picked plane is drawn
    QApplication::processEvents();
    c.frame().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/picked_plane_") +
                   QString::fromLatin1(row.mode_item) + QStringLiteral(".png"));
    c.click("btn_add_plane");
    BOOST_TEST_REQUIRE(c.vo().cutting_planes.size() == 1u);
    BOOST_TEST(c.mode() == 0);
    BOOST_TEST(!c.r().has_pending_cut);
    const CuttingPlane picked = c.vo().cutting_planes[0];
    // Add plane with nothing picked leaves the cut mode, as before.
    c.choose("btn_add_plane", c.w().item(row.mode_item).text());
    BOOST_TEST_REQUIRE(c.mode() == mode);
    c.click("btn_add_plane");
    BOOST_TEST(c.mode() == 0);
    BOOST_TEST(c.vo().cutting_planes.size() == 1u);
    // The plane made is the one a click at the second point makes at once (on the whole wall
    // again: the plane made would cut where that click goes).
    c.click("btn_remove_cut");
    BOOST_TEST_REQUIRE(c.vo().cutting_planes.empty());
    c.choose("btn_add_plane", c.w().item("btn_auto_plane").text());
    BOOST_TEST_REQUIRE(c.vo().auto_plane_creation == 1);
    c.cut_at(row.mode_item, second);
    BOOST_TEST_REQUIRE(c.vo().cutting_planes.size() == 1u);
    const CuttingPlane& at_once = c.vo().cutting_planes[0];
    BOOST_TEST(OpenGL::distance(picked.normal, at_once.normal) < 1e-9,
               picked.normal << " " << at_once.normal);
    BOOST_TEST(OpenGL::distance(picked.point, at_once.point) < 1e-6, picked.point << " " << at_once.point);
    BOOST_TEST(picked.anchored == at_once.anchored);
}

// Found in use: with "Plane at the click" off, a plane picked on the wall in the face mode, the
// pointer that went off the model left a second, flat square where it had last rested on the wall,
// and a click off the model kept it there: the pointer off the model proposes nothing.
BOOST_AUTO_TEST_CASE(off_the_model_the_face_mode_draws_only_the_plane_picked) {
    Cut_Window c;
    c.choose("btn_add_plane", c.w().item("btn_auto_plane").text());
    BOOST_TEST_REQUIRE(c.vo().auto_plane_creation == 0);
    const auto shot = [&](const char* name, const QImage& image) {
        image.save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/off_the_model_") + QString::fromLatin1(name) +
                   QStringLiteral(".png"));
    };
    c.cut_at("btn_cut_plane", c.on_wall(0.15, 0.5));
    BOOST_TEST_REQUIRE(c.r().has_pending_cut);
    BOOST_TEST_REQUIRE(c.mode() == 4);
    // The pointer still where it clicked: the square proposed there is the square picked.
    const QImage picked = c.frame();
    shot("picked", picked);
    const double picked_share = plane_blue_share(picked);
    BOOST_TEST_REQUIRE(picked_share > 0.05);
    QTest::mouseMove(c.w().view, c.pixel_of(c.on_wall(0.85, 0.5)));
    QApplication::processEvents();
    shot("hovering", c.frame());
    const QPoint off_model(5, 5);
    QTest::mouseMove(c.w().view, off_model);
    QApplication::processEvents();
    const QImage off = c.frame();
    shot("off", off);
    BOOST_TEST(plane_blue_share(off) < picked_share + 0.02, plane_blue_share(off) << " " << picked_share);
    c.click_view(off_model);
    const QImage clicked_off = c.frame();
    shot("clicked_off", clicked_off);
    BOOST_TEST(plane_blue_share(clicked_off) < picked_share + 0.02);
    // The plane picked on the wall is still drawn, and Add plane makes it.
    BOOST_TEST(plane_blue_share(clicked_off) > picked_share / 2);
    BOOST_TEST(c.r().has_pending_cut);
    c.click("btn_add_plane");
    BOOST_TEST(c.vo().cutting_planes.size() == 1u);
}

BOOST_AUTO_TEST_SUITE_END()
