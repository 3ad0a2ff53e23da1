// A plug-in's own part of the main window, used as a person uses it: its ribbon
// tab with groups and buttons of every kind, its gallery, its entries in the 3D
// view's context menu and its tab sheet, clicked with the mouse and the keys; and
// all of it gone again when the plug-in is unloaded. Runs the program whole on a
// real X screen.
#include "program_start.h"

#include "../../plugin_framework/examples/site_notes/site_notes_state.h"
#include "app/program_main.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"
#include "platform/forms/ribbon/ribbon_widgets.h"
#include "plugins/plugin_api.h"
#include "plugins/plugin_ui.h"
#include "render/ifc_renderer.h"
#include "render/opengl_control.h"
#include "render/render_context.h"
#include "services/Error_report.h"
#include "trees/ifc_tree.h"

#include <boost/test/unit_test.hpp>

#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>

#include <GL/glu.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool on_screen() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The sample with its pictures in its data folder.
void install_site_notes(const Program_Start& start) {
    std::filesystem::copy_file(SITE_NOTES_PLUGIN, start.program_plugins / "site_notes.so",
                               std::filesystem::copy_options::overwrite_existing);
    const std::filesystem::path data = start.program_plugins / "site_notes_data";
    std::filesystem::create_directories(data);
    for (int size : {16, 32}) {
        QImage picture(size, size, QImage::Format_ARGB32);
        picture.fill(QColor(220, 120, 0));
        QPainter(&picture).fillRect(size / 4, size / 4, size / 2, size / 2, QColor(250, 250, 250));
        picture.save(QString::fromStdString((data / ("note" + std::to_string(size) + ".png")).string()));
    }
    QImage pin(16, 16, QImage::Format_ARGB32);
    pin.fill(QColor(0, 210, 230));
    pin.save(QString::fromStdString((data / "pin16.png").string()));
    // Help files: the one of the language in use wins over the plain one.
    std::ofstream(data / "help.txt") << "help";
    std::ofstream(data / "help_en.txt") << "help in English";
}

Site_Notes_State& state_of(const plugin::PluginContainer& c) {
    auto* fn =
        reinterpret_cast<Site_Notes_State_Fn>(library_symbol(c.loaded().front()->module, "site_notes_state"));
    BOOST_TEST_REQUIRE(fn != nullptr);
    return *fn();
}

QString control_name(std::int32_t number) {
    return QStringLiteral("p_site_notes_so%1").arg(number);
}

Bar_Item& control(Tfrm_ifc_view& w, std::int32_t number) {
    Bar_Item* item = w.manager->find(control_name(number));
    BOOST_TEST_REQUIRE(item != nullptr, control_name(number).toStdString());
    return *item;
}

// Clicks the widget that shows the item in the group.
void click_link(Ribbon_Group& group, Bar_Item& item) {
    Ribbon_Button* button = group.button_of(&item);
    BOOST_TEST_REQUIRE(button != nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

QAction* entry(const QMenu& menu, const QString& text) {
    for (QAction* a : menu.actions())
        if (a->text().section(u'\t', 0, 0) == text) return a;
    return nullptr;
}

void click_entry(QMenu& menu, QAction& action, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(&menu, button, {}, menu.actionGeometry(&action).center());
}

// The item of the open gallery captioned text.
Gallery_Cell* gallery_cell(const Gallery_Item& gallery, const QString& text) {
    for (Gallery_Cell* c : gallery.cells())
        if (c->caption() == text) return c;
    return nullptr;
}

void click_cell(const Gallery_Item& gallery, const QString& text) {
    Gallery_Cell* c = gallery_cell(gallery, text);
    BOOST_TEST_REQUIRE(c != nullptr);
    QTest::mouseClick(c, Qt::LeftButton, {}, c->rect().center());
}

// Opens the menu of a ribbon item as a click on its button does (on its arrow, the strip along the
// bottom edge of a large split button, where at_arrow), runs then on the open menu (the menu runs
// its own loop meanwhile) and closes whatever of it is still open.
template <typename Then> void with_menu_open(Ribbon_Group& group, Bar_Item& item, bool at_arrow, Then then) {
    QMenu* menu = item.DropDownMenu();
    BOOST_TEST_REQUIRE(menu != nullptr);
    Ribbon_Button* button = group.button_of(&item);
    BOOST_TEST_REQUIRE(button != nullptr);
    bool ran = false;
    QTimer::singleShot(0, [&] {
        BOOST_TEST(QTest::qWaitFor([menu] { return menu->isVisible(); }, 3000));
        then(*menu);
        if (menu->isVisible()) menu->close();
        ran = true;
    });
    const QPoint at = at_arrow ? QPoint(button->width() / 2, button->height() - 3) : button->rect().center();
    QTest::mouseClick(button, Qt::LeftButton, {}, at);
    BOOST_TEST(QTest::qWaitFor([&ran] { return ran; }, 5000));
    QCoreApplication::processEvents();
}

// Opens the gallery's drop-down as a click on its ribbon button does.
template <typename Then> void with_gallery_open(Ribbon_Group& group, Bar_Item& gallery, Then then) {
    with_menu_open(group, gallery, false, then);
}

// The program with the sample loaded; work runs once the window is up, then the window closes.
template <typename Work> void with_site_notes(Work work, const char* hidden_items = nullptr) {
    Program_Start start;
    install_site_notes(start);
    const std::filesystem::path hide_list = start.program_plugins.parent_path() / "hide_buttons.cfg";
    std::filesystem::remove(hide_list);
    if (hidden_items != nullptr) std::ofstream(hide_list) << hidden_items;
    Scoped_Arguments arguments({"-ignore_GPU", "-lang", "English"});
    Program_Run run(UnicodeString::from_utf8(TESSALINE_LANG_DIR));
    BOOST_TEST_REQUIRE(run.start_up());
    plugin::PluginContainer& container = start.container();
    BOOST_TEST_REQUIRE(container.loaded().size() == 1u);
    QTimer::singleShot(0, [&] {
        work(*frm_ifc_view, container, state_of(container));
        frm_ifc_view->close();
    });
    run.run();
    BOOST_TEST(run.shut_down() == exit_code_ok);
}

void save_screenshot(QWidget& widget, const char* name) {
    QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
    BOOST_TEST(widget.grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/") + QLatin1String(name)));
}

// Where a point of the view's scene (renderer coordinates) lies in a picture of the
// view, by the view's own matrices.
QPoint on_picture(IfcRenderer& view, const OpenGL::Vector3d& at) {
    double projection[16];
    view.camera.projection_matrix(view.render()->aspect(), projection);
    const int viewport[4] = {0, 0, view.render()->viewport_width(), view.render()->viewport_height()};
    double x = 0, y = 0, z = 0;
    gluProject(at.x, at.y, at.z, view.camera.modelview, projection, viewport, &x, &y, &z);
    return {static_cast<int>(x), viewport[3] - 1 - static_cast<int>(y)};
}

OpenGL::Vector3d mark_at(const OpenGL::Vector3d& anchor, const double (&offset)[3]) {
    return {anchor.x + offset[0], anchor.y + offset[1], anchor.z + offset[2]};
}

// Whether a pixel within 3 of p has the colour (each channel within tolerance).
bool shows_near(const QImage& picture, const QPoint& p, const QColor& wanted, int tolerance = 60) {
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            const QPoint q = p + QPoint(dx, dy);
            if (!picture.rect().contains(q)) continue;
            const QColor c = picture.pixelColor(q);
            if (std::abs(c.red() - wanted.red()) < tolerance &&
                std::abs(c.green() - wanted.green()) < tolerance &&
                std::abs(c.blue() - wanted.blue()) < tolerance)
                return true;
        }
    return false;
}

// Opens a buildingSMART sample model in the window.
void open_sample(Tfrm_ifc_view& w, const char* name) {
    const std::string model =
        std::string(TESSALINE_SAMPLES_DIR) + "/buildingSMART-IFC4.3.x-sample-models/" + name;
    BOOST_TEST_REQUIRE(w.open_file(std::wstring(model.begin(), model.end())));
}

// The wall sample open, the plug-in's marks on it and a whole frame drawn.
IfcRenderer& show_marked_wall(Tfrm_ifc_view& w, const Site_Notes_State& s) {
    open_sample(w, "wall-extruded-solid.ifc");
    IfcRenderer& view = w.renderer();
    BOOST_TEST_REQUIRE(QTest::qWaitFor([&] { return s.drawing && view.render() != nullptr; }, 10000));
    view.redraw(false);
    QTest::qWait(300);
    return view;
}

// Where the site notes anchor their marks: the lowest corner of the target's box.
OpenGL::Vector3d target_anchor(plugin::PluginContainer& c, const Site_Notes_State& s) {
    Ifc_Tree_Node* target = c.find_object(s.target);
    BOOST_TEST_REQUIRE((target != nullptr && target->get_product() != nullptr));
    OpenGL::Vector3d anchor, top;
    target->get_product()->get_bounding_box(anchor, top);
    return anchor;
}

} // namespace

BOOST_AUTO_TEST_SUITE(plugin_ui)

BOOST_AUTO_TEST_CASE(the_plugins_tab_groups_and_buttons_show_work_by_mouse_and_keys_and_go_at_unload) {
    if (!on_screen()) return;
    with_site_notes([](Tfrm_ifc_view& w, plugin::PluginContainer& c, Site_Notes_State& s) {
        // Numbers: tabs, groups and sheets count apart; controls of every kind share one sequence.
        BOOST_TEST(s.tab == 1);
        BOOST_TEST(s.group == 1);
        BOOST_TEST(s.second_group == 2);
        BOOST_TEST(s.add_note == 1);
        BOOST_TEST(s.gallery == s.gallery_entry + 1);
        BOOST_TEST(s.category == s.gallery + 1);
        BOOST_TEST(s.sheet == 1);
        const QString tab = QStringLiteral("p_tab_site_notes_so_1");
        BOOST_TEST_REQUIRE(w.ribbon->tab(tab) != nullptr);
        BOOST_TEST(w.ribbon->tab_visible(tab));
        QTest::mouseClick(w.ribbon, Qt::LeftButton, {}, w.ribbon->tab_rect(tab).center());
        BOOST_TEST(w.ribbon->active_tab() == tab);
        Ribbon_Group* first = w.ribbon->find_group(QStringLiteral("p_bar_site_notes_so_1"));
        Ribbon_Group* second = w.ribbon->find_group(QStringLiteral("p_bar_site_notes_so_2"));
        BOOST_TEST_REQUIRE((first != nullptr && second != nullptr));
        // The second group may not have the first one's caption: it gets a space more.
        BOOST_TEST(first->caption() == QStringLiteral("Notes"));
        BOOST_TEST(second->caption() == QStringLiteral("Notes "));
        BOOST_TEST(!first->Glyph.isNull()); // the first large picture the plug-in set

        Bar_Item& add_note = control(w, s.add_note);
        BOOST_TEST(add_note.text() == QStringLiteral("Add note"));
        BOOST_TEST(add_note.toolTip().contains(QStringLiteral("Pins a note to the chosen object")));
        BOOST_TEST(add_note.toolTip().contains(QStringLiteral("Plugin: Site notes")));
        BOOST_TEST(!add_note.large_icon().isNull());
        click_link(*first, add_note);
        BOOST_TEST(s.clicks[s.add_note] == 1);
        // Its click activated the plug-in's sheet, whose placement arrived within the call.
        BOOST_TEST(s.placement_inside_activate);
        BOOST_TEST(s.placement_number == s.sheet);
        BOOST_TEST(s.placement_width > 0);
        BOOST_TEST(w.page_control->tabText(w.page_control->currentIndex()) == QStringLiteral("Notes"));
        BOOST_TEST(s.placement_window == static_cast<void*>(w.page_control->currentWidget()));
        // Its keys work wherever the window has the focus.
        w.activateWindow();
        BOOST_TEST(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(w.ribbon, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
        BOOST_TEST(s.clicks[s.add_note] == 2);

        // The check box shows its checked picture; the section starts with a line.
        BOOST_TEST(control(w, s.checkbox).ImageIndex == 1);
        BOOST_TEST(control(w, s.radio).ImageIndex == 2);
        BOOST_TEST(first->actions().at(1)->isSeparator());
        click_link(*first, control(w, s.small));
        BOOST_TEST(s.clicks[s.small] == 1);
        // A button made nowhere appears in the drop-down it was added to, and works there.
        Bar_Item& dropdown = control(w, s.dropdown);
        BOOST_TEST((dropdown.ButtonStyle() == Bar_Button_Style::bsDropDown));
        BOOST_TEST_REQUIRE(dropdown.DropDownMenu() != nullptr);
        QAction* as_text = entry(*dropdown.DropDownMenu(), QStringLiteral("As text"));
        BOOST_TEST_REQUIRE(as_text != nullptr);
        as_text->trigger();
        BOOST_TEST(s.clicks[s.in_dropdown] == 1);
        BOOST_TEST(entry(*control(w, s.sub_menu).DropDownMenu(), QStringLiteral("Open only")) != nullptr);
        BOOST_TEST(first->button_of(&control(w, s.in_dropdown)) == nullptr);
        save_screenshot(w, "plugin_ribbon.png");

        // The white skin shows the tab's caption in capitals, the others as the plug-in gave it.
        auto tab_caption = [&w, &tab] {
            for (int i = 0; i < w.ribbon->tab_count(); ++i)
                if (w.ribbon->tab_at(i).name == tab) return w.ribbon->tab_at(i).caption;
            return QString();
        };
        w.item("btn_classic_blue").trigger();
        BOOST_TEST(tab_caption() == QStringLiteral("Site notes"));
        w.item("btn_modern_white").trigger();
        BOOST_TEST(tab_caption() == QStringLiteral("SITE NOTES"));

        // Its help file of the language in use is in the help menu.
        QMenu* help = w.item("btn_help2").DropDownMenu();
        QAction* help_entry = nullptr;
        for (QAction* a : help->actions())
            if (a->text().endsWith(QStringLiteral(" - Site notes"))) help_entry = a;
        BOOST_TEST_REQUIRE(help_entry != nullptr);
        BOOST_TEST(help_entry->toolTip().endsWith(QStringLiteral("site_notes_data/help_en.txt")));

        // Taken down with the plug-in: tab, groups, controls and the sheet.
        c.unload_all();
        QCoreApplication::processEvents();
        BOOST_TEST(w.ribbon->tab(tab) == nullptr);
        BOOST_TEST(w.ribbon->find_group(QStringLiteral("p_bar_site_notes_so_1")) == nullptr);
        BOOST_TEST(w.manager->find(control_name(1)) == nullptr);
        for (int i = 0; i < w.page_control->count(); ++i)
            BOOST_TEST(w.page_control->tabText(i) != QStringLiteral("Notes"));
    });
}

BOOST_AUTO_TEST_CASE(gallery_items_show_click_open_their_menu_and_remove_themselves_inside_their_click) {
    if (!on_screen()) return;
    with_site_notes([](Tfrm_ifc_view& w, plugin::PluginContainer& c, Site_Notes_State& s) {
        const QString tab = QStringLiteral("p_tab_site_notes_so_1");
        QTest::mouseClick(w.ribbon, Qt::LeftButton, {}, w.ribbon->tab_rect(tab).center());
        Ribbon_Group& group = *w.ribbon->find_group(QStringLiteral("p_bar_site_notes_so_2"));
        Bar_Item& gallery = control(w, s.gallery);
        auto& items = static_cast<Gallery_Item&>(gallery);
        with_gallery_open(group, gallery, [&s, &items](QMenu& menu) {
            Gallery_Cell* plain = gallery_cell(items, QStringLiteral("Crack in slab"));
            BOOST_TEST_REQUIRE(plain != nullptr);
            BOOST_TEST(plain->description() == QStringLiteral("Level 1"));
            BOOST_TEST(!plain->link()->icon().isNull());
            Gallery_Cell* remove = gallery_cell(items, QStringLiteral("Delete"));
            Gallery_Cell* clear = gallery_cell(items, QStringLiteral("Clear"));
            BOOST_TEST_REQUIRE(remove != nullptr);
            BOOST_TEST_REQUIRE(clear != nullptr);
            // Three columns: the first category's two items side by side, the picture at their left.
            BOOST_TEST(remove->y() == plain->y());
            BOOST_TEST(remove->x() > plain->x());
            BOOST_TEST(plain->picture_rect().right() < plain->text_rect().left());
            // The second category shows captions only, each above its picture, below the first.
            BOOST_TEST(clear->y() > plain->y());
            BOOST_TEST(clear->description().isEmpty());
            BOOST_TEST(clear->text_rect().bottom() < clear->picture_rect().top());
            // The first category shows its caption; the second, without one, none.
            BOOST_TEST(items.headers().size() == 1u);
            save_screenshot(menu, "plugin_gallery.png");
            // A right click selects the item and opens the menu the plug-in filled.
            QTest::mouseClick(plain, Qt::RightButton, {}, plain->rect().center());
            BOOST_TEST(s.gallery_context_menus == 1);
            BOOST_TEST(s.gallery_context_item == s.item_plain);
            BOOST_TEST(s.clicks[s.item_plain] == 0);
            BOOST_TEST(items.selected_link() == plain->link());
        });
        QMenu* popup = w.findChild<QMenu*>(QStringLiteral("popup_plugin_gallery"));
        BOOST_TEST_REQUIRE(popup != nullptr);
        BOOST_TEST(entry(*popup, QStringLiteral("Rename note")) != nullptr);
        popup->close();

        // "Delete" removes itself from inside its own click: gone once the click is over.
        with_gallery_open(group, gallery, [&items](QMenu&) { click_cell(items, QStringLiteral("Delete")); });
        BOOST_TEST(s.clicks[s.item_delete_self] == 1);
        QCoreApplication::processEvents();
        BOOST_TEST(w.manager->find(control_name(s.item_delete_self)) == nullptr);
        with_gallery_open(group, gallery, [&items](QMenu&) {
            BOOST_TEST(gallery_cell(items, QStringLiteral("Delete")) == nullptr);
            BOOST_TEST(gallery_cell(items, QStringLiteral("Crack in slab")) != nullptr);
            // "Clear" empties the whole gallery, itself included, from inside its click.
            click_cell(items, QStringLiteral("Clear"));
        });
        BOOST_TEST(s.clicks[s.item_clear_all] == 1);
        QCoreApplication::processEvents();
        static_cast<Gallery_Item&>(gallery).rebuild_menu();
        BOOST_TEST(gallery.DropDownMenu()->actions().isEmpty());
        BOOST_TEST(w.manager->find(control_name(s.item_plain)) == nullptr);
        // Numbers of what is gone reach nothing.
        set_gallery_item_text(c.holders.front(), s.item_plain, u"x", nullptr);
        BOOST_TEST(create_gallery_item(c.holders.front(), s.category, nullptr) == 0);
    });
}

BOOST_AUTO_TEST_CASE(context_entries_follow_the_programs_own_and_the_sheet_closes_by_its_button) {
    if (!on_screen()) return;
    with_site_notes([](Tfrm_ifc_view& w, plugin::PluginContainer& c, Site_Notes_State& s) {
        open_sample(w, "wall-extruded-solid.ifc");
        // Nothing under the pointer and nothing chosen: an empty menu, no plug-in asked.
        w.viewer_popup->popup(QPoint(40, 40));
        BOOST_TEST(w.viewer_popup->actions().isEmpty());
        BOOST_TEST(s.context_menus == 0);
        w.viewer_popup->close();
        Ifc_Tree_Node* product = nullptr;
        for (Smp_Node* n = w.model()->first(); n != nullptr && product == nullptr; n = n->next())
            if (auto* node = static_cast<Ifc_Tree_Node*>(n); node->has_product()) product = node;
        BOOST_TEST_REQUIRE(product != nullptr);
        w.select_object(product, false);
        w.viewer_popup->popup(QPoint(40, 40));
        BOOST_TEST(s.context_menus == 1);
        // Nothing under the pointer: the menu is for the selected product, and the
        // plug-in learns which through get_hovered_pos.
        BOOST_TEST(s.context_object == product->get_object_id());
        BOOST_TEST(s.context_object != 0u);
        const QList<QAction*> entries = w.viewer_popup->actions();
        BOOST_TEST_REQUIRE(entries.size() == 6);
        BOOST_TEST(entries[0]->objectName().startsWith(QStringLiteral("btn_")));
        BOOST_TEST(entries[4]->isSeparator());
        BOOST_TEST(entries[5]->text() == QStringLiteral("Note here"));
        save_screenshot(*w.viewer_popup, "plugin_context_menu.png");
        click_entry(*w.viewer_popup, *entries[5]);
        BOOST_TEST(s.clicks[s.context_entry] == 1);
        // Outside the menu's opening the entries cannot be added.
        add_context_button(c.holders.front(), s.context_entry);
        BOOST_TEST(w.viewer_popup->actions().size() == 6);

        // The sheet's close button asks the plug-in, which closes it.
        QTabWidget& pages = *w.page_control;
        int index = -1;
        for (int i = 0; i < pages.count(); ++i)
            if (pages.tabText(i) == QStringLiteral("Notes")) index = i;
        BOOST_TEST_REQUIRE(index >= 0);
        pages.setCurrentIndex(index);
        BOOST_TEST(s.sheet_change_state == 0);
        // Leaving it for the properties and coming back: deactivated, activated.
        QTest::mouseClick(pages.tabBar(), Qt::LeftButton, {}, pages.tabBar()->tabRect(0).center());
        BOOST_TEST(s.sheet_change_state == 1);
        QTest::mouseClick(pages.tabBar(), Qt::LeftButton, {}, pages.tabBar()->tabRect(index).center());
        BOOST_TEST(s.sheet_change_state == 0);
        BOOST_TEST(is_active_tab_sheet(c.holders.front(), s.sheet) == 1);
        QWidget* close = pages.tabBar()->tabButton(index, QTabBar::RightSide);
        BOOST_TEST_REQUIRE(close != nullptr);
        QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
        BOOST_TEST(s.sheet_change_number == s.sheet);
        BOOST_TEST(s.sheet_change_state == 2);
        for (int i = 0; i < pages.count(); ++i)
            BOOST_TEST(pages.tabText(i) != QStringLiteral("Notes"));
        // The page before it is shown, and the closed number reaches nothing.
        BOOST_TEST(pages.currentIndex() == index - 1);
        BOOST_TEST(activate_tab_sheet(c.holders.front(), s.sheet) == 0);
        // Numbers are not reused.
        BOOST_TEST(create_tab_sheet(c.holders.front(), u"Later", 0) == s.sheet + 1);
    });
}

// A sheet's change told by a click on its tab or on its close button reaches the plug-in through
// Qt's signals: what the plug-in throws there stops at its callback (it went on through Qt into the
// window), and the window goes on with the sheet the plug-in did not close.
BOOST_AUTO_TEST_CASE(a_tab_sheet_callback_that_throws_neither_reaches_the_window_nor_keeps_the_sheet) {
    if (!on_screen()) return;
    with_site_notes([](Tfrm_ifc_view& w, plugin::PluginContainer& c, Site_Notes_State& s) {
        static int thrown = 0;
        thrown = 0;
        c.loaded().front()->callbacks.on_tab_sheet_change = [](const void*) {
            ++thrown;
            throw std::runtime_error("a plug-in's own fault");
        };
        QTabWidget& pages = *w.page_control;
        int index = -1;
        for (int i = 0; i < pages.count(); ++i)
            if (pages.tabText(i) == QStringLiteral("Notes")) index = i;
        BOOST_TEST_REQUIRE(index >= 0);
        BOOST_CHECK_NO_THROW(
            QTest::mouseClick(pages.tabBar(), Qt::LeftButton, {}, pages.tabBar()->tabRect(index).center()));
        BOOST_CHECK_NO_THROW(
            QTest::mouseClick(pages.tabBar(), Qt::LeftButton, {}, pages.tabBar()->tabRect(0).center()));
        BOOST_TEST(thrown >= 2);
        QWidget* close = pages.tabBar()->tabButton(index, QTabBar::RightSide);
        BOOST_TEST_REQUIRE(close != nullptr);
        const int before = thrown;
        BOOST_CHECK_NO_THROW(QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center()));
        BOOST_TEST(thrown == before + 1);
        BOOST_TEST((plugin::current_plugin_name.load() == nullptr));
        BOOST_TEST(pages.tabText(index) == QStringLiteral("Notes"));
        BOOST_CHECK_NO_THROW(
            QTest::mouseClick(pages.tabBar(), Qt::LeftButton, {}, pages.tabBar()->tabRect(index).center()));
        BOOST_TEST(is_active_tab_sheet(c.holders.front(), s.sheet) == 1);
    });
}

BOOST_AUTO_TEST_CASE(each_mark_shows_where_it_was_put_and_the_clickable_point_reaches_the_plugin) {
    if (!on_screen()) return;
    with_site_notes([](Tfrm_ifc_view& w, plugin::PluginContainer& c, Site_Notes_State& s) {
        IfcRenderer& view = show_marked_wall(w, s);
        const OpenGL::Vector3d anchor = target_anchor(c, s);
        const QImage picture = view.control()->grabFramebuffer();
        QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
        picture.save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/plugin_marks.png"));
        const QPoint point = on_picture(view, mark_at(anchor, s.point_at));
        BOOST_TEST(shows_near(picture, point, QColor(230, 0, 0)));
        BOOST_TEST(
            shows_near(picture, on_picture(view, mark_at(anchor, s.sphere_at)), QColor(0, 200, 0), 90));
        BOOST_TEST(shows_near(picture, on_picture(view, mark_at(anchor, s.icon_at)), QColor(0, 210, 230)));
        BOOST_TEST(shows_near(picture, on_picture(view, mark_at(anchor, s.missing_icon_at)),
                              QColor(255, 255, 255), 20));
        const double mid[3] = {(s.line_from[0] + s.line_to[0]) / 2, s.line_from[1], s.line_from[2]};
        BOOST_TEST(shows_near(picture, on_picture(view, mark_at(anchor, mid)), QColor(0, 0, 255)));
        // The picture's orange border, a little right of its centre.
        const double border[3] = {s.image_at[0] + s.sphere_radius * 3 * 0.4, s.image_at[1],
                                  s.image_at[2] + s.sphere_radius * 2};
        BOOST_TEST(shows_near(picture, on_picture(view, mark_at(anchor, border)), QColor(220, 120, 0)));
        // The image results: drawn, missing file, data that is no picture, no such object.
        BOOST_TEST(s.image_result == 0);
        BOOST_TEST(s.missing_file_result == 2);
        BOOST_TEST(s.bad_data_result == 1);
        BOOST_TEST(s.no_object_result == 6);
        // A missing icon picture is looked for once: one put there later is not read.
        plugin::Plugin& p = *c.loaded().front();
        BOOST_TEST(p.ui().icons.at(1).file.isEmpty());
        BOOST_TEST(p.ui().icons.at(1).texture == 0u);
        BOOST_TEST(p.ui().icons.at(0).texture != 0u);

        // A click on the point reaches the plug-in with the point's own id.
        QTest::mouseClick(view.control(), Qt::LeftButton, {}, point);
        BOOST_TEST(QTest::qWaitFor([&] { return s.mark_clicks > 0; }, 3000));
        BOOST_TEST(s.clicked_mark == 5u);
        // A number of a plug-in that is not loaded reaches nobody.
        c.notify_draw_object_click(30005, 0);
        BOOST_TEST(s.mark_clicks == 1);
    });
}

BOOST_AUTO_TEST_CASE(a_click_on_a_drawn_label_reaches_the_plugin_with_the_id_it_was_drawn_with) {
    if (!on_screen()) return;
    with_site_notes([](Tfrm_ifc_view& w, plugin::PluginContainer& c, Site_Notes_State& s) {
        IfcRenderer& view = show_marked_wall(w, s);
        const OpenGL::Vector3d anchor = target_anchor(c, s);
        const QImage picture = view.control()->grabFramebuffer();
        // The label's box stands up and to the right of its anchor, in the label's colour.
        const QPoint at = on_picture(view, mark_at(anchor, s.label_at));
        QPoint box(-1, -1);
        for (int dy = 0; dy < 80 && box.x() < 0; ++dy)
            for (int dx = 0; dx < 120 && box.x() < 0; ++dx) {
                const QPoint p = at + QPoint(dx, -dy);
                if (picture.rect().contains(p) && picture.pixelColor(p) == QColor(255, 255, 190)) box = p;
            }
        BOOST_TEST_REQUIRE(box.x() >= 0);
        // The site notes draw their label before they set an id: it answers with id 0.
        QTest::mouseClick(view.control(), Qt::LeftButton, {}, box + QPoint(3, -3));
        BOOST_TEST(QTest::qWaitFor([&] { return s.mark_clicks > 0; }, 3000));
        BOOST_TEST(s.clicked_mark == 0u);
    });
}

// A GUID's braces and dashes become "_" in the control's name, the name item_command takes. A
// name another item has already stays that item's: the second control keeps its own, and the
// refusal is logged (it was not, and item_command by the name went on clicking the first).
BOOST_AUTO_TEST_CASE(a_button_guid_names_the_control_by_letters_and_digits_and_a_taken_name_is_refused) {
    if (!on_screen()) return;
    with_site_notes([](Tfrm_ifc_view& w, plugin::PluginContainer& c, Site_Notes_State&) {
        PluginHolder* h = c.holders.front();
        const std::int32_t first = create_button(h, 0, nullptr), second = create_button(h, 0, nullptr);
        Bar_Item* one = &control(w, first);
        Bar_Item* other = &control(w, second);
        set_button_guid(h, first, "{6f1e-a}");
        BOOST_TEST(w.manager->find(QStringLiteral("plugin_btn__6f1e_a_")) == one);
        BOOST_TEST(item_command(h, u"plugin_btn__6f1e_a_", u"is_item") == 1);
        UnicodeString earlier; // the log so far, taken out
        append_user_actions(earlier);
        set_button_guid(h, second, "{6f1e-a}");
        UnicodeString actions;
        append_user_actions(actions);
        BOOST_TEST(w.manager->find(QStringLiteral("plugin_btn__6f1e_a_")) == one);
        BOOST_TEST(other->objectName() == control_name(second));
        BOOST_TEST(actions.to_utf8().find("set_button_guid (a name another ribbon item has)") !=
                   std::string::npos);
        // The same text again on the control that has it changes nothing and is not refused.
        set_button_guid(h, first, "{6f1e-a}");
        UnicodeString later;
        append_user_actions(later);
        BOOST_TEST(later.to_utf8().find("set_button_guid") == std::string::npos);
    });
}

namespace {
// A call given a number it cannot take (a control of another kind, one the plug-in was not given, a
// style out of range): what it answered and logged.
struct Wrong_Number_Case {
    const char* name;
    std::function<std::int32_t(PluginHolder*, const Site_Notes_State&)> call;
    const char* logged;
};
const Wrong_Number_Case wrong_number_cases[] = {
    {"add_button into a number not given",
     [](PluginHolder* h, const Site_Notes_State& s) { return add_button(h, 9999, s.add_note), 0; },
     "add_button count 9999 (not a button, sub-menu or gallery of this plug-in)"},
    {"add_button into a gallery category",
     [](PluginHolder* h, const Site_Notes_State& s) { return add_button(h, s.category, s.add_note), 0; },
     "(not a button, sub-menu or gallery of this plug-in)"},
    {"add_button of an item not given",
     [](PluginHolder* h, const Site_Notes_State& s) { return add_button(h, s.dropdown, -7), 0; },
     "add_button count -7 (not a control of this plug-in)"},
    {"add_separator into a gallery",
     [](PluginHolder* h, const Site_Notes_State& s) { return add_separator(h, s.gallery, u"x"), 0; },
     "(not a button or sub-menu of this plug-in)"},
    {"set_gallery_style of a button",
     [](PluginHolder* h, const Site_Notes_State& s) { return set_gallery_style(h, s.add_note, 4, 0), 0; },
     "(not a gallery of this plug-in)"},
    {"create_gallery_category in a button",
     [](PluginHolder* h, const Site_Notes_State& s) { return create_gallery_category(h, s.add_note); },
     "create_gallery_category count"},
    {"clear_gallery of a category",
     [](PluginHolder* h, const Site_Notes_State& s) { return clear_gallery(h, s.category), 0; },
     "(not a gallery of this plug-in)"},
    {"create_gallery_item in the gallery itself",
     [](PluginHolder* h, const Site_Notes_State& s) { return create_gallery_item(h, s.gallery, nullptr); },
     "(not a gallery category of this plug-in)"},
    {"set_gallery_category_text of an item",
     [](PluginHolder* h, const Site_Notes_State& s) {
         return set_gallery_category_text(h, s.item_plain, u"x"), 0;
     },
     "set_gallery_category_text count"},
    {"set_gallery_category_style of a number not given",
     [](PluginHolder* h, const Site_Notes_State&) { return set_gallery_category_style(h, 0, 1, 1), 0; },
     "set_gallery_category_style count 0 (not a gallery category of this plug-in)"},
    {"set_gallery_category_style of a text kind past 2",
     [](PluginHolder* h, const Site_Notes_State& s) {
         return set_gallery_category_style(h, s.category, 9, 1), 0;
     },
     "set_gallery_category_style count 9 (not a text kind)"},
    {"set_gallery_category_style of a picture position past 3",
     [](PluginHolder* h, const Site_Notes_State& s) {
         return set_gallery_category_style(h, s.category, 2, -4), 0;
     },
     "set_gallery_category_style count -4 (not a picture position)"},
    {"delete_gallery_category of the gallery",
     [](PluginHolder* h, const Site_Notes_State& s) { return delete_gallery_category(h, s.gallery), 0; },
     "(not a gallery category of this plug-in)"},
    {"set_gallery_item_text of a category",
     [](PluginHolder* h, const Site_Notes_State& s) {
         return set_gallery_item_text(h, s.category, u"x", nullptr), 0;
     },
     "(not a gallery item of this plug-in)"},
    {"set_gallery_item_image of a button",
     [](PluginHolder* h, const Site_Notes_State& s) {
         return set_gallery_item_image(h, s.add_note, u"/x.png"), 0;
     },
     "set_gallery_item_image count"},
    {"delete_gallery_item of a button",
     [](PluginHolder* h, const Site_Notes_State& s) { return delete_gallery_item(h, s.add_note), 0; },
     "(not a gallery item of this plug-in)"},
    {"activate_tab_sheet of a number not given",
     [](PluginHolder* h, const Site_Notes_State&) { return activate_tab_sheet(h, 41); },
     "activate_tab_sheet count 41 (not a tab sheet of this plug-in)"},
};
} // namespace

BOOST_AUTO_TEST_CASE(
    a_number_of_another_kind_or_out_of_range_is_refused_and_the_line_says_what_the_call_takes) {
    if (!on_screen()) return;
    with_site_notes([](Tfrm_ifc_view& w, plugin::PluginContainer& c, Site_Notes_State& s) {
        PluginHolder* h = c.holders.front();
        auto& gallery = static_cast<Gallery_Item&>(control(w, s.gallery));
        QMenu* dropdown = control(w, s.dropdown).DropDownMenu();
        BOOST_TEST_REQUIRE(dropdown != nullptr);
        const auto groups = gallery.groups().size();
        const auto entries = dropdown->actions().size();
        const auto sheet_page = w.page_control->currentIndex();
        const QString caption = control(w, s.add_note).text();
        for (const Wrong_Number_Case& wrong : wrong_number_cases) {
            BOOST_TEST_CONTEXT(wrong.name) {
                UnicodeString earlier; // the log so far, taken out
                append_user_actions(earlier);
                BOOST_TEST(wrong.call(h, s) == 0);
                UnicodeString actions;
                append_user_actions(actions);
                const std::string log = actions.to_utf8();
                BOOST_TEST(log.find("plugin call refused\tsite_notes.so: ") != std::string::npos, log);
                BOOST_TEST(log.find(wrong.logged) != std::string::npos, log);
                BOOST_TEST(log.find("pass ") != std::string::npos, log);
            }
        }
        QCoreApplication::processEvents();
        BOOST_TEST(gallery.groups().size() == groups);
        BOOST_TEST(dropdown->actions().size() == entries);
        BOOST_TEST(w.page_control->currentIndex() == sheet_page);
        BOOST_TEST(control(w, s.add_note).text() == caption);
        BOOST_TEST(w.manager->find(control_name(s.item_plain)) != nullptr);
        // A number of the right kind is taken as before, without a refusal.
        UnicodeString earlier;
        append_user_actions(earlier);
        set_gallery_item_text(h, s.item_plain, u"Crack in slab", u"Level 1");
        add_separator(h, s.dropdown, nullptr);
        UnicodeString actions;
        append_user_actions(actions);
        BOOST_TEST(actions.to_utf8().find("call refused") == std::string::npos, actions.to_utf8());
        BOOST_TEST(dropdown->actions().size() == entries + 1);
    });
}

// A picture path that gives no picture (no file there, a file that is not a picture) leaves
// the control's picture as it was, and its author reads why; a picture is taken without a line.
BOOST_AUTO_TEST_CASE(a_picture_path_that_gives_no_picture_keeps_the_control_as_it_was_and_is_told) {
    if (!on_screen()) return;
    with_site_notes([](Tfrm_ifc_view& w, plugin::PluginContainer& c, Site_Notes_State& s) {
        PluginHolder* h = c.holders.front();
        const QString folder = QDir::tempPath() + QStringLiteral("/tessaline_pictures_%1").arg(::getpid());
        BOOST_TEST_REQUIRE(QDir().mkpath(folder));
        const QString picture = folder + QStringLiteral("/measure.png");
        QImage square(16, 16, QImage::Format_RGB32);
        square.fill(Qt::blue);
        BOOST_TEST_REQUIRE(square.save(picture));
        const QString text_file = folder + QStringLiteral("/notes.png");
        std::ofstream(text_file.toStdString()) << "not a picture";
        const std::u16string good = picture.toStdU16String();
        const std::u16string missing = (folder + QStringLiteral("/missing.png")).toStdU16String();
        const std::u16string not_picture = text_file.toStdU16String();
        using Setter = void (*)(PluginHolder*, std::int32_t, const char16_t*);
        struct Picture_Case {
            const char* function;
            Setter set;
            std::int32_t number;
            bool large;
        };
        const Picture_Case cases[] = {
            {"set_button_image", &set_button_image, s.small, true},
            {"set_button_small_image", &set_button_small_image, s.small, false},
            {"set_gallery_item_image", &set_gallery_item_image, s.item_plain, false},
        };
        for (const Picture_Case& row : cases) {
            BOOST_TEST_CONTEXT(row.function) {
                Bar_Item& item = control(w, row.number);
                const auto key = [&] { return (row.large ? item.large_icon() : item.icon()).cacheKey(); };
                const qint64 before = key();
                for (const std::u16string* path : {&missing, &not_picture}) {
                    UnicodeString earlier; // the log so far, taken out
                    append_user_actions(earlier);
                    row.set(h, row.number, path->c_str());
                    UnicodeString actions;
                    append_user_actions(actions);
                    const std::string log = actions.to_utf8();
                    BOOST_TEST(log.find("plugin call refused\tsite_notes.so: " + std::string(row.function) +
                                        " (no picture at the path") != std::string::npos,
                               log);
                    BOOST_TEST(key() == before);
                }
                UnicodeString earlier;
                append_user_actions(earlier);
                row.set(h, row.number, good.c_str());
                UnicodeString actions;
                append_user_actions(actions);
                BOOST_TEST(actions.to_utf8().find("call refused") == std::string::npos, actions.to_utf8());
                BOOST_TEST(key() != before);
            }
        }
        QDir(folder).removeRecursively();
    });
}

namespace {
std::vector<int> clicks_seen_by_hook;
Site_Notes_State* hooked_state = nullptr;
void hook() {
    clicks_seen_by_hook.push_back(hooked_state->clicks[hooked_state->small]);
}
} // namespace

BOOST_AUTO_TEST_CASE(items_answer_by_name_hooks_run_first_and_the_screenshot_matches_the_view) {
    if (!on_screen()) return;
    with_site_notes(
        [](Tfrm_ifc_view& w, plugin::PluginContainer& c, Site_Notes_State& s) {
            PluginHolder* h = c.holders.front();
            // The list of hidden buttons names plug-in items too.
            BOOST_TEST(!control(w, s.radio).isVisible());
            BOOST_TEST(item_command(h, u"btn_zoom_all", u"is_item") == 1);
            BOOST_TEST(item_command(h, u"btn_no_such_item", u"is_item") == 0);
            BOOST_TEST(item_command(h, u"tb_storey_x", u"is_checked") == 0);
            BOOST_TEST(item_command(h, u"tb_storey_x", u"is_item") == 1);
            // A click by name runs the hooks first, then the item's own handler; not while disabled.
            const std::u16string small = control_name(s.small).toStdU16String();
            hooked_state = &s;
            clicks_seen_by_hook.clear();
            BOOST_TEST(register_on_button_click(h, small.c_str(), &hook) == 1);
            control(w, s.small).setEnabled(false);
            BOOST_TEST(item_command(h, small.c_str(), u"click") == 0);
            BOOST_TEST(s.clicks[s.small] == 0);
            control(w, s.small).setEnabled(true);
            BOOST_TEST(item_command(h, small.c_str(), u"click") == 1);
            BOOST_TEST(s.clicks[s.small] == 1);
            BOOST_TEST(clicks_seen_by_hook == std::vector<int>{0}, boost::test_tools::per_element());
            // Values: the selected transparency in percent of 255, the field of view's range.
            set_item_value(h, u"btn_container_sel_transparency", 50);
            BOOST_TEST(w.renderer().view_options.colours.transparent_alpha == 127);
            BOOST_TEST(get_item_value(h, u"btn_container_sel_transparency", nullptr) ==
                       127 * 100.0 / 255 + 0.5);
            // From a plug-in's own thread the same answers come back, and controls are made.
            double worker_value = -1;
            std::int32_t worker_button = 0, worker_sheet = -1;
            on_worker([&] {
                worker_value = get_item_value(h, u"btn_container_sel_transparency", nullptr);
                worker_button = create_button(h, -1, nullptr);
                worker_sheet = is_active_tab_sheet(h, s.sheet);
            });
            BOOST_TEST(worker_value == 127 * 100.0 / 255 + 0.5);
            BOOST_TEST(worker_button > s.item_clear_all);
            BOOST_TEST(w.manager->find(control_name(worker_button)) != nullptr);
            BOOST_TEST(worker_sheet == is_active_tab_sheet(h, s.sheet));
            BOOST_TEST(get_item_value(h, u"tb_fov", u"min") == 45);
            BOOST_TEST(get_item_value(h, u"tb_fov", u"max") == 90);
            BOOST_TEST(get_gui_color(h, 19) == 0);
            // The active tab: the plug-in's own by its number, the program's by theirs.
            const QString own = QStringLiteral("p_tab_site_notes_so_1");
            QTest::mouseClick(w.ribbon, Qt::LeftButton, {}, w.ribbon->tab_rect(own).center());
            BOOST_TEST(get_active_tab(h) == 1);
            QTest::mouseClick(w.ribbon, Qt::LeftButton, {},
                              w.ribbon->tab_rect(QStringLiteral("tab_view")).center());
            BOOST_TEST(get_active_tab(h) == -1);
            QTest::mouseClick(w.ribbon, Qt::LeftButton, {},
                              w.ribbon->tab_rect(QStringLiteral("tab_changes")).center());
            BOOST_TEST(get_active_tab(h) == -13);

            IfcRenderer& view = show_marked_wall(w, s);
            plugin::View_Rect rect{};
            get_view_rect(h, &rect);
            const QPoint origin = view.control()->mapToGlobal(QPoint(0, 0));
            BOOST_TEST(rect.left == origin.x());
            BOOST_TEST(rect.bottom == origin.y() + view.control()->height() - 1);

            // The screenshot in memory is the view's own picture, rows from the bottom up.
            const QImage shown = view.control()->grabFramebuffer();
            const int width = shown.width(), height = shown.height();
            std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3);
            BOOST_TEST(render_screenshot(h, width, height, pixels.data()) == 1);
            Ifc_Tree_Node* target = c.find_object(s.target);
            OpenGL::Vector3d anchor, top;
            target->get_product()->get_bounding_box(anchor, top);
            const QPoint point = on_picture(view, mark_at(anchor, s.point_at));
            auto memory_pixel = [&](const QPoint& p) {
                const std::uint8_t* px =
                    &pixels[(static_cast<std::size_t>(height - 1 - p.y()) * width + p.x()) * 3];
                return QColor(px[0], px[1], px[2]);
            };
            QImage from_memory(pixels.data(), width, height, width * 3, QImage::Format_RGB888);
            from_memory.mirrored().save(
                QStringLiteral(TESSALINE_SCREENSHOT_DIR "/plugin_render_screenshot.png"));
            for (const QPoint& probe : {point, QPoint(5, 5), QPoint(width - 5, height / 2)}) {
                const QColor a = memory_pixel(probe), b = shown.pixelColor(probe);
                BOOST_TEST(std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                               std::abs(a.blue() - b.blue()) <
                           40);
            }
            BOOST_TEST(memory_pixel(point).red() > 180); // the plug-in's own point is in it
            BOOST_TEST(render_screenshot(h, 0, 10, pixels.data()) == 0);

            // The wall's box on the picture, and how much of it is seen; an unknown id gives zeros.
            const std::uint64_t ids[2] = {s.target, 0xFFFFFFFFFFFull};
            plugin::Bounds_2D bounds[2];
            get_2d_bounds(h, ids, bounds, 2, 0);
            const QPoint middle =
                on_picture(view, {(anchor.x + top.x) / 2, (anchor.y + top.y) / 2, (anchor.z + top.z) / 2});
            BOOST_TEST(bounds[0].min[0] <= middle.x());
            BOOST_TEST(bounds[0].max[0] >= middle.x());
            BOOST_TEST(bounds[0].min[1] <= middle.y());
            BOOST_TEST(bounds[0].max[1] >= middle.y());
            BOOST_TEST(bounds[0].min[2] > 1000.0); // pixels of the wall seen
            BOOST_TEST(bounds[0].min[2] == bounds[0].max[2]);
            for (double v : {bounds[1].min[0], bounds[1].max[1], bounds[1].min[2]})
                BOOST_TEST(v == 0.0);
            const plugin::Projection_Point corner{s.target, {0, 0, 0}};
            plugin::Screen_Point at{};
            project_to_2d(h, &corner, &at, 1, 2);
            const QPoint expected = on_picture(view, anchor);
            BOOST_TEST(std::abs(at.x - expected.x()) <= 1.0);
            BOOST_TEST(std::abs(at.y - expected.y()) <= 1.0);

            // A solid of the plug-in's own: the wall's common part with itself is the wall.
            BOOST_TEST(create_intersection_solid(h, s.target, 0xFFFFFFFFFFFull) == 0u);
            const std::uint64_t solid = create_intersection_solid(h, s.target, s.target);
            BOOST_TEST_REQUIRE(solid != 0u);
            const double volume = get_solid_volume(h, solid);
            BOOST_TEST(volume > 0.0);
            BOOST_TEST(get_solid_area(h, solid) > 0.0);
            double centre[3] = {};
            get_solid_center_point(h, solid, centre);
            BOOST_TEST(
                (centre[0] >= anchor.x && centre[0] <= top.x && centre[2] >= anchor.z && centre[2] <= top.z));
            delete_solid(h, solid);
            BOOST_TEST(get_solid_volume(h, solid) == 0.0);

            // F2 takes the colours plug-ins gave back to the view's own.
            Ifc_Product& wall = *target->get_product();
            set_color(h, s.target, 0xFF0000, 0);
            BOOST_TEST(wall.face_override.present == 1);
            w.activateWindow();
            BOOST_TEST(QTest::qWaitForWindowActive(&w));
            QTest::keyClick(view.control(), Qt::Key_F2);
            BOOST_TEST(wall.face_override.present == 0);
            BOOST_TEST(wall.edge_override.present == 0);
            BOOST_TEST(entry(*w.item("btn_use_colors").DropDownMenu(),
                             w.item("btn_restore_default_colors").text()) != nullptr);
        },
        "p_site_notes_so4\n");
}

namespace {
plugin::PluginHolder* fourth = nullptr;
std::uint32_t fourth_saw = 0;
void fourth_clicked() {
    fourth_saw = get_draw_object_id(fourth);
}
} // namespace

BOOST_AUTO_TEST_CASE(a_drawn_item_number_names_the_plugin_and_its_id_and_without_a_window_nothing_is_made) {
    Program_Folder folder;
    Scoped_Settings settings;
    for (const char* name : {"a.so", "b.so", "c.so", "d.so"})
        install(folder, "good_plugin", name);
    plugin::PluginContainer c(nullptr, folder.options());
    c.load_plugins();
    BOOST_TEST_REQUIRE(c.holders.size() == 4u);
    fourth = c.holders[3];
    on_draw_object_click(fourth, &fourth_clicked);
    fourth_saw = 0;
    c.notify_draw_object_click(30005, 0);
    BOOST_TEST(fourth_saw == 5u);
    BOOST_TEST(get_draw_object_id(fourth) == 0u);
    // Hovering only notes the item; a number past the last plug-in reaches nobody.
    fourth_saw = 0;
    c.notify_draw_object_click(30007, 1);
    c.notify_draw_object_click(40001, 0);
    BOOST_TEST(fourth_saw == 0u);
    BOOST_TEST(c.loaded()[3]->hovered_draw_object_id == 7u);

    PluginHolder* h = c.holders.front();
    BOOST_TEST(create_tab(h, u"Tab") == 0);
    BOOST_TEST(create_button(h, -1, nullptr) == 0);
    BOOST_TEST(create_tab_sheet(h, u"Sheet", 1) == 0);
    BOOST_TEST(activate_tab_sheet(h, 1) == 0);
    BOOST_TEST((get_entity_type_name(h, nullptr) == nullptr));
    BOOST_TEST(is_touch_mode(h) == 0);
    main_config->touch_mode = true;
    BOOST_TEST(is_touch_mode(h) == 1);
    main_config->center_view = true;
    std::int32_t worker_answer = -1;
    std::uint8_t worker_centre = 0;
    on_worker([&] {
        // Drawing serves the GUI thread only: off it nothing is drawn, and the answer says so (it
        // answered 0, "drawn"); the settings come back from it.
        const plugin::Draw_Image_Record image{nullptr, 0, 1, {}, {}, {}, 1.0};
        worker_answer = draw_image(h, &image);
        worker_centre = is_center_view(h);
    });
    BOOST_TEST(worker_answer == plugin::image_not_drawn);
    BOOST_TEST(worker_centre == 1);
    // Outside a drawing pass, the checks still answer: no record, a bad size.
    BOOST_TEST(draw_image(h, nullptr) == 4);
    const plugin::Draw_Image_Record flat{nullptr, 0, 1, {}, {}, {}, 0.0};
    BOOST_TEST(draw_image(h, &flat) == 5);
    BOOST_TEST(draw_image_file(h, nullptr) == 4);
    c.unload_all();
}

// A picture file is a regular file of at most 256 MiB. A FIFO (whose open waited for a writer: the
// program hung in the plug-in's on_draw) and a file past that size (a device such as /dev/zero
// was read into memory until the system killed the program) cannot be read: answer 2 at once,
// and nothing is read of them.
BOOST_AUTO_TEST_CASE(a_picture_path_that_names_no_regular_file_of_a_picture_size_cannot_be_read) {
    namespace fs = std::filesystem;
    Program_Folder folder;
    Scoped_Settings settings;
    install(folder, "good_plugin", "a.so");
    plugin::PluginContainer c(nullptr, folder.options());
    c.load_plugins();
    BOOST_TEST_REQUIRE(c.holders.size() == 1u);
    PluginHolder* h = c.holders.front();
    // Past the size, and sparse: no disk is spent on it.
    const fs::path large = folder.path / "large.png";
    std::ofstream(large).put('x');
    fs::resize_file(large, 300u * 1024 * 1024);
    const std::u16string large_path = large.u16string();
    const plugin::Draw_Image_File_Record past{large_path.c_str(), 0, 1, {}, {0, 1, 0}, {0, 0, 1}, 1.0};
    BOOST_TEST(draw_image_file(h, &past) == plugin::image_unreadable_file);
    // A FIFO whose writer comes after ten seconds with bytes that are no picture, should the
    // call be waiting in its open by then.
    const fs::path fifo = folder.path / "fifo.png";
    BOOST_TEST_REQUIRE(::mkfifo(fifo.c_str(), 0600) == 0);
    std::mutex lock;
    std::condition_variable changed;
    bool answered = false, written = false;
    std::thread writer([&] {
        std::unique_lock<std::mutex> held(lock);
        if (changed.wait_for(held, std::chrono::seconds(10), [&] { return answered; })) return;
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) return;
        written = ::write(fd, "no picture", 10) == 10;
        ::close(fd);
    });
    const std::u16string fifo_path = fifo.u16string();
    const plugin::Draw_Absolute_Image_File_Record piped{fifo_path.c_str(), 0, {}, {0, 1, 0}, {0, 0, 1}, 1.0};
    const std::int32_t answer = draw_absolute_image_file(h, &piped);
    {
        const std::lock_guard<std::mutex> held(lock);
        answered = true;
    }
    changed.notify_all();
    writer.join();
    BOOST_TEST(answer == plugin::image_unreadable_file);
    BOOST_TEST(!written);
    c.unload_all();
}

BOOST_AUTO_TEST_CASE(copy_guid_puts_each_selected_global_id_followed_by_a_semicolon_on_the_clipboard) {
    if (!on_screen()) return;
    with_site_notes([](Tfrm_ifc_view& w, plugin::PluginContainer&, Site_Notes_State&) {
        open_sample(w, "grid-placement.ifc");
        std::vector<Ifc_Tree_Node*> products;
        for (Smp_Node* n = w.model()->first(); n != nullptr && products.size() < 2; n = n->next())
            if (auto* node = static_cast<Ifc_Tree_Node*>(n); node->has_product()) products.push_back(node);
        BOOST_TEST_REQUIRE(products.size() == 2u);
        // Two objects chosen, as a click and a Ctrl+click choose them.
        w.renderer().selection.clear_selection();
        for (Ifc_Tree_Node* node : products)
            w.renderer().selection.select_node(node, true, false, false);
        BOOST_TEST_REQUIRE(w.renderer().selected_nodes.size() == 2u);
        QString expected;
        for (const Ifc_Tree_Node* node : w.renderer().selected_nodes)
            expected += QString::fromUtf16(node->get_global_id()) + u';';
        BOOST_TEST(expected.count(u';') == 2);
        w.item("btn_copy_guid_to_clipboard").trigger();
        BOOST_TEST(QGuiApplication::clipboard()->text() == expected);
        w.renderer().selection.clear_selection();
        w.item("btn_copy_guid_to_clipboard").trigger();
        BOOST_TEST(QGuiApplication::clipboard()->text().isEmpty());
    });
}

namespace {
int walls_clicked = 0, slabs_clicked = 0;
void walls_click() {
    ++walls_clicked;
}
void slabs_click() {
    ++slabs_clicked;
}

// Opens the drop-down of the large split button by its arrow.
template <typename Then> void with_drop_down_open(Ribbon_Group& group, Bar_Item& button_item, Then then) {
    with_menu_open(group, button_item, true, then);
}

// The window with the open menus drawn over it where they stand on the screen.
void save_with_menus(QWidget& window, std::initializer_list<QMenu*> menus, const char* name) {
    QPixmap picture = window.grab();
    {
        QPainter paint(&picture);
        for (QMenu* menu : menus)
            paint.drawPixmap(menu->pos() - window.mapToGlobal(QPoint(0, 0)), menu->grab());
    }
    QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
    BOOST_TEST(picture.save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/") + QLatin1String(name)));
}
} // namespace

BOOST_AUTO_TEST_CASE(a_sub_menu_made_nowhere_opens_its_items_inside_a_drop_down_and_their_clicks_arrive) {
    if (!on_screen()) return;
    with_site_notes([](Tfrm_ifc_view& w, plugin::PluginContainer& c, Site_Notes_State& s) {
        PluginHolder* h = c.holders.front();
        const std::int32_t kinds = create_sub_button(h, -1, 0);
        set_button_text(h, kinds, u"Kinds", nullptr);
        const std::int32_t walls = create_button(h, -1, walls_click);
        set_button_text(h, walls, u"Walls", nullptr);
        const std::int32_t slabs = create_small_button(h, -1, slabs_click);
        set_button_text(h, slabs, u"Slabs", nullptr);
        add_button(h, s.dropdown, kinds);
        add_button(h, kinds, walls);
        add_button(h, kinds, slabs);
        const QString tab = QStringLiteral("p_tab_site_notes_so_1");
        QTest::mouseClick(w.ribbon, Qt::LeftButton, {}, w.ribbon->tab_rect(tab).center());
        Ribbon_Group* second = w.ribbon->find_group(QStringLiteral("p_bar_site_notes_so_2"));
        BOOST_TEST_REQUIRE(second != nullptr);
        QMenu* inner = control(w, kinds).DropDownMenu();
        BOOST_TEST_REQUIRE(inner != nullptr);
        walls_clicked = slabs_clicked = 0;
        const struct {
            const char* caption;
            const int* clicked;
        } picks[] = {{"Walls", &walls_clicked}, {"Slabs", &slabs_clicked}};
        bool shown = false;
        for (const auto& pick : picks) {
            BOOST_TEST_CONTEXT(pick.caption) {
                with_drop_down_open(*second, control(w, s.dropdown), [&](QMenu& menu) {
                    QAction* sub = entry(menu, QStringLiteral("Kinds"));
                    BOOST_TEST_REQUIRE(sub != nullptr);
                    QTest::mouseMove(&menu, menu.actionGeometry(sub).center());
                    click_entry(menu, *sub);
                    BOOST_TEST_REQUIRE(QTest::qWaitFor([inner] { return inner->isVisible(); }, 3000));
                    QAction* item = entry(*inner, QString::fromLatin1(pick.caption));
                    BOOST_TEST_REQUIRE(item != nullptr);
                    BOOST_TEST(inner->actionGeometry(item).isValid());
                    if (!shown) {
                        save_with_menus(w, {&menu, inner}, "plugin_sub_menu.png");
                        shown = true;
                    }
                    QTest::mouseMove(inner, inner->actionGeometry(item).center());
                    click_entry(*inner, *item);
                });
                BOOST_TEST(*pick.clicked == 1);
            }
        }
        BOOST_TEST(walls_clicked + slabs_clicked == 2);
    });
}

// The same sub-menu added to the view's context menu while it opens: listed there by its menu's
// entry too (it showed as a plain entry whose items could not be reached), its items' clicks arrive.
BOOST_AUTO_TEST_CASE(a_sub_menu_added_to_the_context_menu_opens_its_items_and_their_clicks_arrive) {
    if (!on_screen()) return;
    with_site_notes([](Tfrm_ifc_view& w, plugin::PluginContainer& c, Site_Notes_State& s) {
        QMenu popup;
        c.context_menu_links = static_cast<QWidget*>(&popup);
        add_context_button(c.holders.front(), s.sub_menu);
        c.context_menu_links = nullptr;
        QMenu* inner = control(w, s.sub_menu).DropDownMenu();
        BOOST_TEST_REQUIRE(inner != nullptr);
        const QList<QAction*> entries = popup.actions();
        BOOST_TEST_REQUIRE(entries.size() == 1);
        BOOST_TEST(entries[0] == inner->menuAction());
        BOOST_TEST(entries[0]->text() == QStringLiteral("Filters"));
        popup.popup(QPoint(60, 60));
        BOOST_TEST_REQUIRE(QTest::qWaitForWindowExposed(&popup));
        QTest::mouseMove(&popup, popup.actionGeometry(entries[0]).center());
        click_entry(popup, *entries[0]);
        BOOST_TEST_REQUIRE(QTest::qWaitFor([inner] { return inner->isVisible(); }, 3000));
        QAction* item = entry(*inner, QStringLiteral("Open only"));
        BOOST_TEST_REQUIRE(item != nullptr);
        const int before = s.clicks[s.in_sub_menu];
        QTest::mouseMove(inner, inner->actionGeometry(item).center());
        click_entry(*inner, *item);
        BOOST_TEST(QTest::qWaitFor([&] { return s.clicks[s.in_sub_menu] == before + 1; }, 3000));
        popup.close();
    });
}

namespace {
// A container and an item for add_button where the container is the item itself or lies inside it.
struct Cycle_Case {
    const char* name;
    std::function<std::pair<std::int32_t, std::int32_t>(PluginHolder*, const Site_Notes_State&)> make;
};
const Cycle_Case cycle_cases[] = {
    {"a sub-menu into itself",
     [](PluginHolder* h, const Site_Notes_State&) {
         const std::int32_t a = create_sub_button(h, -1, 0);
         return std::pair(a, a);
     }},
    {"a drop-down button into itself",
     [](PluginHolder*, const Site_Notes_State& s) { return std::pair(s.dropdown, s.dropdown); }},
    {"a gallery into itself",
     [](PluginHolder*, const Site_Notes_State& s) { return std::pair(s.gallery, s.gallery); }},
    {"a sub-menu into the one it holds",
     [](PluginHolder* h, const Site_Notes_State&) {
         const std::int32_t a = create_sub_button(h, -1, 0), b = create_sub_button(h, -1, 1);
         add_button(h, a, b);
         return std::pair(b, a);
     }},
    {"a sub-menu into one three levels down",
     [](PluginHolder* h, const Site_Notes_State&) {
         const std::int32_t a = create_sub_button(h, -1, 0), b = create_sub_button(h, -1, 0),
                            c = create_sub_button(h, -1, 0);
         add_button(h, a, b);
         add_button(h, b, c);
         return std::pair(c, a);
     }},
    {"a drop-down button into a sub-menu of its own drop-down",
     [](PluginHolder* h, const Site_Notes_State& s) {
         const std::int32_t a = create_sub_button(h, -1, 0);
         add_button(h, s.dropdown, a);
         return std::pair(a, s.dropdown);
     }},
    {"a gallery into a sub-menu it lists",
     [](PluginHolder* h, const Site_Notes_State& s) {
         const std::int32_t a = create_sub_button(h, -1, 0);
         add_button(h, s.gallery, a);
         return std::pair(a, s.gallery);
     }},
};

// What a container holds: the entries of its drop-down, and for a gallery those of its categories.
std::vector<QAction*> contents(Bar_Item& container) {
    std::vector<QAction*> held;
    if (QMenu* menu = container.DropDownMenu())
        for (QAction* a : menu->actions())
            held.push_back(a);
    if (auto* gallery = dynamic_cast<Gallery_Item*>(&container))
        for (Gallery_Group* g : gallery->groups())
            for (QAction* a : g->actions())
                held.push_back(a);
    return held;
}
} // namespace

BOOST_AUTO_TEST_CASE(a_container_that_is_the_item_or_lies_inside_it_is_refused_and_keeps_its_entries) {
    if (!on_screen()) return;
    with_site_notes([](Tfrm_ifc_view& w, plugin::PluginContainer& c, Site_Notes_State& s) {
        PluginHolder* h = c.holders.front();
        for (const Cycle_Case& cycle : cycle_cases) {
            BOOST_TEST_CONTEXT(cycle.name) {
                const auto [container, item] = cycle.make(h, s);
                Bar_Item& into = control(w, container);
                const std::vector<QAction*> before = contents(into);
                UnicodeString earlier; // the log so far, taken out
                append_user_actions(earlier);
                add_button(h, container, item);
                UnicodeString actions;
                append_user_actions(actions);
                const std::string log = actions.to_utf8();
                BOOST_TEST(log.find("plugin call refused\tsite_notes.so: add_button count " +
                                    std::to_string(container) + " (") != std::string::npos,
                           log);
                BOOST_TEST(log.find("lies inside") != std::string::npos, log);
                BOOST_TEST(log.find("pass ") != std::string::npos, log);
                BOOST_TEST((contents(into) == before));
            }
        }
        // One item in two containers side by side is no cycle: both take it, without a refusal.
        const std::int32_t a = create_sub_button(h, -1, 0), b = create_sub_button(h, -1, 0),
                           shared = create_button(h, -1, nullptr);
        UnicodeString earlier;
        append_user_actions(earlier);
        add_button(h, a, shared);
        add_button(h, b, shared);
        add_button(h, a, b);
        UnicodeString actions;
        append_user_actions(actions);
        BOOST_TEST(actions.to_utf8().find("call refused") == std::string::npos, actions.to_utf8());
        BOOST_TEST(contents(control(w, a)).size() == 2u);
        BOOST_TEST(contents(control(w, b)).size() == 1u);
    });
}

namespace {
PluginHolder* clearing_holder = nullptr;
std::vector<std::string> paths_while_clearing;
void record_path_while_clearing() {
    paths_while_clearing.push_back(UnicodeString(get_loaded_ifc_path(clearing_holder)).to_utf8());
}
} // namespace

BOOST_AUTO_TEST_CASE(while_the_model_closes_for_another_the_plugins_read_the_closing_models_path) {
    if (!on_screen()) return;
    with_site_notes([](Tfrm_ifc_view& w, plugin::PluginContainer& c, Site_Notes_State&) {
        clearing_holder = c.holders.front();
        paths_while_clearing.clear();
        on_model_clear(clearing_holder, record_path_while_clearing);
        const std::string folder =
            std::string(TESSALINE_SAMPLES_DIR) + "/buildingSMART-IFC4.3.x-sample-models/";
        const std::string first = folder + "wall-extruded-solid.ifc", second = folder + "slab-openings.ifc";
        open_sample(w, "wall-extruded-solid.ifc");
        BOOST_TEST(UnicodeString(get_loaded_ifc_path(clearing_holder)).to_utf8() == first);
        const std::size_t told = paths_while_clearing.size();
        open_sample(w, "slab-openings.ifc");
        BOOST_TEST_REQUIRE(paths_while_clearing.size() == told + 1);
        BOOST_TEST(paths_while_clearing.back() == first);
        BOOST_TEST(UnicodeString(get_loaded_ifc_path(clearing_holder)).to_utf8() == second);
        on_model_clear(clearing_holder, nullptr);
    });
}

BOOST_AUTO_TEST_SUITE_END()
