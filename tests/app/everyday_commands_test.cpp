// Commands a new user reaches first, driven as a person drives them: the arrows of the split
// ribbon buttons and the menus they open, "Show all", the view history's undo and redo from the
// ribbon, the quick-access bar and Ctrl+Z, and Ctrl+O with the folder its dialog starts in.
#include "app_test_support.h"
#include "sample_window_support.h"
#include "x_server_support.h"

#include <QtWidgets/QMenu>

#include "app/Ifc_view_3d.h"
#include "app/view_link.h"
#include "controls/Kv_captionpanel.h"
#include "controls/Kv_column_dialog.h"
#include "controls/Kv_custom_button.h"
#include "controls/Kv_tree_grid.h"
#include "controls/kv_ui_services.h"
#include "core/Kv_localization.h"
#include "core/Localization.h"
#include "core/command_line.h"
#include "core/ifc_config.h"
#include "core/kv_config_list.h"
#include "core/kv_undo_redo.h"
#include "core/ui_services.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"
#include "platform/forms/ribbon/ribbon_widgets.h"
#include "render/central_cam.h"
#include "render/ifc_renderer.h"
#include "step/ifc_file.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/lay_tree.h"
#include "trees/model_file_loading.h"

#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QHelpEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QWheelEvent>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QWidgetAction>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

// The window's texts of a language, as users read them, for the life of the fixture.
struct Language_Texts {
    explicit Language_Texts(const char* language) {
        set_kv_text_callback(get_program_text);
        for (const char* suffix : {".lang", ".ribbon"})
            BOOST_TEST_REQUIRE(program_texts.load_file(
                UnicodeString::from_utf8(std::string(TESSALINE_LANG_DIR) + "/" + language + suffix)));
    }
    Language_Texts(const Language_Texts&) = delete;
    Language_Texts& operator=(const Language_Texts&) = delete;
    ~Language_Texts() { program_texts.clear(); }
};
struct English_Texts : Language_Texts {
    English_Texts() : Language_Texts("English") {}
};

// A shown window with settings in memory; with a sample, its model drawn and fitted.
struct Shown_Window {
    explicit Shown_Window(const char* sample = nullptr) : scope(ui) {
        const char* argv[] = {"Tessaline", "-ignore_GPU"};
        set_program_arguments(2, argv);
        settings = std::make_unique<Ifc_Config>(UnicodeString());
        main_config = settings.get();
        window = std::make_unique<Tfrm_ifc_view>();
        if (sample != nullptr) {
            window->resize(1100, 750);
            window->show();
            BOOST_TEST_REQUIRE(QTest::qWaitForWindowExposed(window.get()));
            (void)QTest::qWaitFor([&] { return window->renderer().render() != nullptr; }, 60000);
            // With the group trees the ribbon's tree kinds show, as an open of the file builds them.
            auto tree = std::make_unique<Ifc_Tree>();
            file.path = UnicodeString::from_utf8(std::string(TESSALINE_SAMPLES_DIR) + "/" + sample);
            BOOST_TEST_REQUIRE(load_model(*tree, file, {}) == 0);
            tree->files.insert(new Ifc_File_Node(file.path));
            auto layers = std::make_unique<Lay_Tree>();
            build_group_trees(tree.get(), layers.get(), false, true);
            window->set_model_tree(std::move(tree), std::move(layers));
            window->renderer().zoom_to_products();
        } else {
            window->resize(1100, 750);
            window->show();
            BOOST_TEST_REQUIRE(QTest::qWaitForWindowExposed(window.get()));
        }
        window->activateWindow();
        BOOST_TEST(QTest::qWaitForWindowActive(window.get()));
        QApplication::processEvents();
    }
    ~Shown_Window() {
        window->close_model();
        window.reset();
        main_config = nullptr;
        const char* none[] = {"Tessaline"};
        set_program_arguments(1, none);
    }
    Tfrm_ifc_view& w() { return *window; }
    // The button that shows the item on its tab (the tab is opened first).
    Ribbon_Button& button(const char* item) {
        Bar_Item& it = window->item(item);
        for (int t = 0; t < window->ribbon->tab_count(); ++t) {
            const Ribbon::Tab& tab = window->ribbon->tab_at(t);
            if (!tab.visible || tab.page == nullptr) continue;
            for (Ribbon_Group* group : tab.page->groups())
                if (Ribbon_Button* b = group->button_of(&it)) {
                    window->ribbon->set_active_tab(tab.name);
                    QApplication::processEvents();
                    return *b;
                }
        }
        BOOST_TEST_REQUIRE(false, item << " is on a tab");
        throw std::logic_error("unreachable");
    }
    // The popup that a click at the point opens, closed again as soon as it shows; null when none
    // opens within wait_ms (a minute for a popup that should open: a loaded machine may take long
    // to show it, and a check made before it shows would leave it open for good).
    // The picture of the button with its menu is written when shot is given.
    QWidget* popup_of_click(QWidget& target, QPoint at, const QString& shot = {}, int wait_ms = 60000) {
        QWidget* seen = nullptr;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (seen != nullptr) return;
            seen = QApplication::activePopupWidget();
            if (seen == nullptr) return;
            poll.stop();
            if (!shot.isEmpty()) {
                QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
                // The part of the window under the menu and the menu itself, side by side as
                // they stand on the screen.
                const QPoint menu_at = window->mapFromGlobal(seen->mapToGlobal(QPoint(0, 0)));
                QRect area = QRect(menu_at, seen->size())
                                 .united(QRect(target.mapTo(window.get(), QPoint(0, 0)), target.size()));
                area.adjust(-40, -40, 40, 40);
                QImage picture = window->grab(area).toImage();
                QPainter p(&picture);
                p.drawPixmap(menu_at - area.topLeft(), seen->grab());
                p.end();
                BOOST_TEST(picture.save(shot));
            }
            seen->close();
        });
        poll.start();
        QTest::mouseMove(&target, at);
        QTest::mouseClick(&target, Qt::LeftButton, {}, at);
        (void)QTest::qWaitFor([&] { return seen != nullptr; }, wait_ms);
        poll.stop();
        return seen;
    }
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    std::unique_ptr<Ifc_Config> settings;
    Ifc_File file;
    std::unique_ptr<Tfrm_ifc_view> window;
};

// The middle of the part of a button its arrow is drawn in: below the caption of a large button,
// at the right end of a small one.
QPoint arrow_point(const Ribbon_Button& b) {
    if (b.size_kind() == Ribbon_Button::Size::large) return {b.width() / 2, b.height() - 6};
    return {b.width() - 6, b.height() / 2};
}

struct Arrow_Row {
    const char* item;
    bool split; // the rest of the button runs its command
};
std::ostream& operator<<(std::ostream& os, const Arrow_Row& r) {
    return os << r.item;
}
const Arrow_Row arrow_rows[] = {
    {"btn_length", true},
    {"btn_area", true},
    {"btn_add_plane", true},
    {"btn_unselected", false},
};

bool same_camera(const CentralCam& a, const CentralCam& b) {
    const auto near = [](double x, double y) { return std::abs(x - y) <= 1e-9 * std::max(1.0, std::abs(x)); };
    return near(a.angle_y, b.angle_y) && near(a.angle_z, b.angle_z) && near(a.position.x, b.position.x) &&
           near(a.position.y, b.position.y) && near(a.position.z, b.position.z);
}

// A left drag across the view as a hand makes it: press, some moves, release.
void drag_in_view(QWidget& view, QPoint from, QPoint to) {
    QTest::mouseMove(&view, from);
    QTest::mousePress(&view, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 8; ++i) {
        const QPoint at = from + (to - from) * i / 8;
        QMouseEvent move(QEvent::MouseMove, at, view.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&view, &move);
        QTest::qWait(5);
    }
    QTest::mouseRelease(&view, Qt::LeftButton, {}, to);
    QApplication::processEvents();
}

// What the user saw of the boxes while a command ran: each box's texts, and whether a wait
// window stood on the screen beside it. The picture of the screen with the first box is written
// when shot is given. Each box is answered with OK.
struct Seen_Boxes {
    std::vector<QString> texts;
    int with_wait_window = 0;
};
// shot pictures the screen while box number shot_box (from 1) shows.
Seen_Boxes boxes_during(const std::function<void()>& command, const QString& shot = {},
                        std::size_t shot_box = 1) {
    Seen_Boxes seen;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (box == nullptr || box->objectName() != QLatin1String("dlg_message") || !box->isVisible()) return;
        QString text;
        for (const QLabel* label : box->findChildren<QLabel*>())
            text += label->text() + QLatin1Char('\n');
        seen.texts.push_back(text);
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("dlg_wait_bar") && top->isVisible())
                ++seen.with_wait_window;
        if (!shot.isEmpty() && seen.texts.size() == shot_box) {
            QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
            BOOST_TEST(box->screen()->grabWindow(0).save(shot));
            // The screen of a virtual display may not show the box yet: the box alone beside it.
            BOOST_TEST(box->grab().save(
                QString(shot).replace(QStringLiteral(".png"), QStringLiteral("_alone.png"))));
        }
        box->accept();
    });
    poll.start();
    command();
    QTest::qWait(200);
    return seen;
}

struct Broken_Row {
    const char* name;
    const char* contents; // null: a truncated copy of a sample
    const char* reason;   // a piece of the one box's text
};
std::ostream& operator<<(std::ostream& os, const Broken_Row& r) {
    return os << r.name;
}
const Broken_Row broken_rows[] = {
    {"empty.ifc", "", "is empty"},
    {"truncated.ifc", nullptr, "is invalid"},
    {"not a zip.ifczip", "ISO-10303-21;\nHEADER;\n", "is invalid"},
};

const char* const house = "xBimTeam-XbimEssentials/SampleHouse4.ifc";

// The ribbon group a button stands in.
Ribbon_Group* group_of(QWidget& button) {
    for (QWidget* p = button.parentWidget(); p != nullptr; p = p->parentWidget())
        if (auto* group = dynamic_cast<Ribbon_Group*>(p)) return group;
    return nullptr;
}

// The product nodes of the open model.
std::vector<Ifc_Tree_Node*> product_nodes(Tfrm_ifc_view& w) {
    std::vector<Ifc_Tree_Node*> out;
    for (Smp_Node* n = w.model()->first(); n != nullptr; n = n->next())
        if (auto* node = static_cast<Ifc_Tree_Node*>(n); node->get_product() != nullptr) out.push_back(node);
    return out;
}

// A key the window's commands name, pressed in the view while a tab that does not show the
// command is open; what it does is seen on the model: one product without parts is selected alone
// and moved aside before the key.
enum class Others { as_they_were, hidden, transparent, shown };
struct Key_Row {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* item;
    const char* tab;    // the tab open while the key is pressed
    const char* before; // a command run before the key, or null
    Others others;      // the unselected products after the key
    bool first_keeps_its_offset;
};
std::ostream& operator<<(std::ostream& os, const Key_Row& r) {
    return os << r.name;
}
const Key_Row key_rows[] = {
    {"Ctrl+Shift+H hides the unselected", Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier, "btn_rest_hide",
     "tab_view", nullptr, Others::hidden, true},
    {"Ctrl+Shift+T makes the unselected transparent", Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier,
     "btn_rest_transparent", "tab_measure", nullptr, Others::transparent, true},
    {"Ctrl+Shift+D shows the unselected again", Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier,
     "btn_rest_show", "tab_view", "btn_rest_hide", Others::shown, true},
    {"F3 clears the offsets", Qt::Key_F3, Qt::NoModifier, "btn_clear_all_offsets_storeys", "tab_objects",
     nullptr, Others::as_they_were, false},
    {"F4 restores the defaults", Qt::Key_F4, Qt::NoModifier, "btn_clear_all", "tab_objects", "btn_rest_hide",
     Others::shown, false},
};

} // namespace

BOOST_AUTO_TEST_SUITE(everyday_commands, *boost::unit_test::precondition(On_X_Server()))

BOOST_DATA_TEST_CASE(a_click_on_the_arrow_of_a_ribbon_button_opens_its_menu, bdata::make(arrow_rows), row) {
    English_Texts texts;
    Shown_Window s;
    Ribbon_Button& b = s.button(row.item);
    Bar_Item& item = s.w().item(row.item);
    BOOST_TEST_REQUIRE(item.DropDownMenu() != nullptr);
    const QString shot = std::string_view(row.item) == "btn_length"
                             ? QStringLiteral(TESSALINE_SCREENSHOT_DIR "/length_menu_from_its_arrow.png")
                             : QString();
    BOOST_TEST(s.popup_of_click(b, arrow_point(b), shot) == item.DropDownMenu());
    if (!row.split) return;
    // The face of the button, also at its right edge where the style would put a menu part, runs
    // the button's command and opens nothing.
    int runs = 0;
    QObject::connect(&item, &QAction::triggered, [&] { ++runs; });
    const QPoint face = b.size_kind() == Ribbon_Button::Size::large ? QPoint(b.width() - 3, 12)
                                                                    : QPoint(b.width() / 3, b.height() / 2);
    BOOST_TEST(s.popup_of_click(b, face, {}, 300) == nullptr);
    BOOST_TEST(runs == 1);
}

// Found by a new user: in a window 1,280 pixels wide the view tab's "View" group folds into one
// button, and its menu listed "Colours" twice and "Minimap" twice: each switch and, below it, a
// sub-menu of the same caption. In the menu of every folded group no two entries read alike, and
// a split button's switch is the first entry of its sub-menu.
BOOST_AUTO_TEST_CASE(the_menu_of_a_folded_group_lists_each_command_once) {
    English_Texts texts;
    Shown_Window s(house);
    int folded = 0;
    for (int t = 0; t < s.w().ribbon->tab_count(); ++t) {
        const Ribbon::Tab& tab = s.w().ribbon->tab_at(t);
        if (!tab.visible || tab.page == nullptr) continue;
        s.w().ribbon->set_active_tab(tab.name);
        QApplication::processEvents();
        for (Ribbon_Group* group : tab.page->groups()) {
            if (!group->collapsed() || group->collapsed_button() == nullptr) continue;
            ++folded;
            Ribbon_Button& b = *group->collapsed_button();
            auto* menu = qobject_cast<QMenu*>(s.popup_of_click(b, arrow_point(b)));
            BOOST_TEST_REQUIRE(menu != nullptr, group->objectName().toStdString());
            std::set<QString> captions;
            for (QAction* entry : menu->actions()) {
                if (!entry->isVisible() || entry->isSeparator()) continue;
                const QString caption = entry->text().remove(QLatin1Char('&'));
                BOOST_TEST(captions.insert(caption).second, group->objectName().toStdString()
                                                                << ": \"" << caption.toStdString()
                                                                << "\" twice");
            }
        }
    }
    BOOST_TEST(folded > 0);
    // The colours' entry opens the colours' drop-down, led by their switch while the menu is open.
    s.w().ribbon->set_active_tab(QStringLiteral("tab_view"));
    QApplication::processEvents();
    Ribbon_Group* view = s.w().ribbon->find_group(QStringLiteral("bar_view"));
    BOOST_TEST_REQUIRE(view != nullptr);
    BOOST_TEST_REQUIRE(view->collapsed());
    Ribbon_Button& b = *view->collapsed_button();
    Bar_Item& colours = s.w().item("btn_use_colors");
    QMenu* drop_down = colours.DropDownMenu();
    BOOST_TEST_REQUIRE(drop_down != nullptr);
    bool led = false, in_group_menu = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) return;
        poll.stop();
        for (QAction* entry : menu->actions())
            if (entry->menu() == drop_down) in_group_menu = entry->text() == colours.text();
        const QList<QAction*> entries = drop_down->actions();
        led = entries.size() > 2 && entries[0] == &colours && entries[1]->isSeparator();
        menu->close();
    });
    poll.start(20);
    QTest::mouseClick(&b, Qt::LeftButton, {}, arrow_point(b));
    (void)QTest::qWaitFor([&] { return !poll.isActive(); }, 60000);
    poll.stop();
    BOOST_TEST(in_group_menu);
    BOOST_TEST(led);
    // Closed, the drop-down is as the button's arrow shows it.
    BOOST_TEST(!drop_down->actions().contains(&colours));
}

BOOST_AUTO_TEST_CASE(the_entries_of_the_length_menu_each_have_their_own_caption) {
    English_Texts texts;
    Shown_Window s;
    Ribbon_Button& b = s.button("btn_length");
    QMenu* menu = s.w().item("btn_length").DropDownMenu();
    BOOST_TEST_REQUIRE(s.popup_of_click(b, arrow_point(b)) == menu);
    std::set<QString> captions;
    int shown = 0;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible()) continue;
        ++shown;
        BOOST_TEST(captions.insert(a->text()).second, a->text());
    }
    BOOST_TEST(shown >= 8);
    BOOST_TEST(s.w().item("btn_length_pointplane_within_model").text() ==
               QStringLiteral("Point to plane inside the model"));
    BOOST_TEST(s.w().item("btn_length_planeplane_within_model").text() ==
               QStringLiteral("Plane to plane inside the model"));
}

BOOST_AUTO_TEST_CASE(a_turn_of_the_view_is_undone_by_ctrl_z_and_redone_from_the_quick_access_bar) {
    Shown_Window s(house);
    IfcRenderer& r = s.w().renderer();
    QWidget& view = *s.w().view;
    const CentralCam before = r.camera;
    BOOST_TEST(!s.w().item("btn_ifc_undo").isEnabled());
    drag_in_view(view, QPoint(view.width() / 2, view.height() / 2),
                 QPoint(view.width() / 2 + 120, view.height() / 2 + 40));
    const CentralCam turned = r.camera;
    BOOST_TEST_REQUIRE(!same_camera(before, turned));
    BOOST_TEST(s.w().item("btn_ifc_undo").isEnabled());
    BOOST_TEST(s.w().item("btn_undo").isEnabled());
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    QApplication::processEvents();
    BOOST_TEST(same_camera(r.camera, before));
    BOOST_TEST(s.w().item("btn_redo").isEnabled());
    Ribbon_Button* redo = s.w().ribbon->quick_access_bar().button_of(&s.w().item("btn_redo"));
    BOOST_TEST_REQUIRE(redo != nullptr);
    QTest::mouseClick(redo, Qt::LeftButton, {}, QPoint(redo->width() / 2, redo->height() / 2));
    BOOST_TEST(same_camera(r.camera, turned));
    Ribbon_Button* undo = s.w().ribbon->quick_access_bar().button_of(&s.w().item("btn_undo"));
    BOOST_TEST_REQUIRE(undo != nullptr);
    QTest::mouseClick(undo, Qt::LeftButton, {}, QPoint(undo->width() / 2, undo->height() / 2));
    BOOST_TEST(same_camera(r.camera, before));
}

BOOST_AUTO_TEST_CASE(show_all_fits_the_whole_model_again_and_is_a_step_of_the_view_history) {
    Shown_Window s(house);
    IfcRenderer& r = s.w().renderer();
    QWidget& view = *s.w().view;
    const CentralCam fitted = r.camera;
    // Far in and off to one side.
    for (int i = 0; i < 6; ++i) {
        QTest::mouseMove(&view, QPoint(40, 40));
        QWheelEvent wheel(QPointF(40, 40), view.mapToGlobal(QPointF(40, 40)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &wheel);
        QTest::qWait(600);
    }
    const CentralCam away = r.camera;
    BOOST_TEST_REQUIRE(!same_camera(away, fitted));
    Ribbon_Button& show_all = s.button("btn_zoom_all");
    QTest::mouseClick(&show_all, Qt::LeftButton, {}, QPoint(show_all.width() / 2, show_all.height() / 3));
    QApplication::processEvents();
    BOOST_TEST(same_camera(r.camera, fitted));
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    BOOST_TEST(same_camera(r.camera, away));
}

BOOST_AUTO_TEST_CASE(ctrl_o_opens_the_dialog_in_the_folder_of_the_last_file_opened) {
    QTemporaryDir folder;
    BOOST_TEST_REQUIRE(folder.isValid());
    Shown_Window s;
    main_config->ostatnio_otwarte.add(to_unicode(folder.filePath(QStringLiteral("earlier.ifc"))));
    QString started_in;
    bool seen = false;
    // Answered as soon as it shows: a check after a fixed time could come before the dialog on a
    // loaded machine and leave it open.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || seen) return;
        poll.stop();
        seen = true;
        started_in = dialog->directory().absolutePath();
        dialog->reject();
    });
    poll.start();
    QTest::keyClick(s.w().view, Qt::Key_O, Qt::ControlModifier);
    BOOST_TEST(QTest::qWaitFor([&] { return seen; }, 60000));
    poll.stop();
    BOOST_TEST(started_in == QDir(folder.path()).absolutePath());
}

BOOST_DATA_TEST_CASE(a_broken_file_gives_one_box_that_says_why_after_the_wait_window_has_gone,
                     bdata::make(broken_rows), row) {
    English_Texts texts;
    QTemporaryDir folder;
    BOOST_TEST_REQUIRE(folder.isValid());
    const QString path = folder.filePath(QString::fromLatin1(row.name));
    {
        std::ofstream out(path.toStdString(), std::ios::binary);
        if (row.contents != nullptr) {
            out << row.contents;
        } else {
            std::ifstream in(std::string(TESSALINE_SAMPLES_DIR) +
                                 "/opensourceBIM-TestFiles/compare_by_name_rev_1.ifc",
                             std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            BOOST_TEST_REQUIRE(text.size() > 1000u);
            out << text.substr(0, text.size() / 3);
        }
    }
    Shown_Window s;
    Scoped_Ui_Services real_boxes(kv_ui_services());
    const QString shot = std::string_view(row.name) == "truncated.ifc"
                             ? QStringLiteral(TESSALINE_SCREENSHOT_DIR "/broken_file_box.png")
                             : QString();
    bool opened = true;
    const Seen_Boxes seen = boxes_during([&] { opened = s.w().open_file(path.toStdWString()); }, shot);
    BOOST_TEST(!opened);
    for (const QString& t : seen.texts)
        BOOST_TEST_MESSAGE("box: " << t);
    BOOST_TEST_REQUIRE(seen.texts.size() == 1u);
    BOOST_TEST(seen.texts[0].contains(QString::fromLatin1(row.reason)), seen.texts[0]);
    BOOST_TEST(seen.texts[0].contains(QString::fromLatin1(row.name)), seen.texts[0]);
    BOOST_TEST(seen.with_wait_window == 0);
}

// A file whose every point lies at 1e308 opens, and one box says how many of its products were left
// out and why, instead of an empty view without a word.
BOOST_AUTO_TEST_CASE(a_file_placed_out_of_range_says_which_products_were_left_out) {
    English_Texts texts;
    QTemporaryDir folder;
    BOOST_TEST_REQUIRE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("far.ifc"));
    {
        std::ifstream in(std::string(TESSALINE_SOURCE_DIR) + "/samples/small_building.ifc", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string point = "IFCCARTESIANPOINT((";
        for (std::size_t at = text.find(point); at != std::string::npos; at = text.find(point, at + 1)) {
            const std::size_t open = at + point.size(), close = text.find(')', open);
            const bool flat = std::count(text.begin() + static_cast<std::ptrdiff_t>(open),
                                         text.begin() + static_cast<std::ptrdiff_t>(close), ',') == 1;
            text.replace(open, close - open, flat ? "1.E308,1.E308" : "1.E308,1.E308,1.E308");
        }
        std::ofstream out(path.toStdString(), std::ios::binary);
        out << text;
    }
    Shown_Window s;
    Scoped_Ui_Services real_boxes(kv_ui_services());
    bool opened = false;
    const Seen_Boxes seen = boxes_during([&] { opened = s.w().open_file(path.toStdWString()); },
                                         QStringLiteral(TESSALINE_SCREENSHOT_DIR "/far_file_box.png"), 2);
    BOOST_TEST(opened);
    for (const QString& t : seen.texts)
        BOOST_TEST_MESSAGE("box: " << t);
    // The question whether to move the far model comes first, then the products left out.
    BOOST_TEST_REQUIRE(seen.texts.size() == 2u);
    BOOST_TEST(seen.texts[0].contains(QStringLiteral("large coordinates")), seen.texts[0]);
    BOOST_TEST(seen.texts[1].contains(QStringLiteral("Parts of the file are left out (2)")), seen.texts[1]);
    BOOST_TEST(seen.texts[1].contains(QStringLiteral("'Wall A' is placed at coordinates out of range")),
               seen.texts[1]);
    BOOST_TEST(!seen.texts[1].contains(QStringLiteral("nan")), seen.texts[1]);
}

BOOST_AUTO_TEST_CASE(the_types_tree_fills_the_grid_alone_with_the_panel_named_for_it) {
    English_Texts texts;
    Shown_Window s(house);
    Ribbon_Button& types = s.button("btn_types");
    QTest::mouseClick(&types, Qt::LeftButton, {}, QPoint(types.width() / 2, types.height() / 3));
    QTest::qWait(300);
    QApplication::processEvents();
    QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
    BOOST_TEST(s.w().grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/main_window_after_types.png")));
    BOOST_TEST(s.w().pnl_name->Caption == QStringLiteral("Types"));
    // Every pixel of the rows is painted: drawn over a colour no cell uses, the grid leaves none of
    // it (a group row's caption drawn right of its first cell left the cells before it unpainted,
    // showing whatever the screen held there, such as the structure tree before).
    KV_tree_grid& g = *s.w().grid;
    QWidget& area = *g.viewport();
    QImage picture(area.size(), QImage::Format_RGB32);
    const QColor unpainted(255, 0, 255);
    picture.fill(unpainted);
    area.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    int rows = 0;
    for (int r = g.FixedRows(); r < g.RowCount(); ++r) {
        const QRect row(QPoint(0, g.CellRect(0, r).top()),
                        QPoint(area.width() - 1, g.CellRect(0, r).bottom()));
        if (row.height() <= 0 || row.bottom() >= area.height()) break;
        ++rows;
        BOOST_TEST(count_color(picture, row, unpainted) == 0, "row " << r);
    }
    BOOST_TEST(rows >= 10);
}

struct Hint_Row {
    const char* item;
    const char* hint; // English text
};
std::ostream& operator<<(std::ostream& os, const Hint_Row& r) {
    return os << r.item;
}
const Hint_Row hint_rows[] = {
    {"btn_grid", "The ground grid under the model"},
    {"btn_plugins", "Plug-ins that extend Tessaline"},
    // Found by a new user: the keys of the commands were told nowhere, so Ctrl+A, Ctrl+I, F3 and
    // F4 were found only by chance. A command with a key names it after its tip.
    {"btn_select_all", "Select every object of the model (Ctrl+A)"},
    {"btn_copy_guid_to_clipboard", "Copy the GlobalId of the selected object to the clipboard (Ctrl+I)"},
    {"btn_clear_all_offsets_storeys", "Put every moved object and storey back (F3)"},
    {"btn_clear_all", "Undo every change to the view and the objects (F4)"},
};

// The tip that comes while the pointer rests at the point of the widget; empty when none does.
QString tip_under_pointer(QWidget& widget, QPoint at) {
    QTest::mouseMove(&widget, at - QPoint(2, 0));
    QTest::mouseMove(&widget, at);
    if (!QTest::qWaitFor([] { return QToolTip::isVisible(); }, 3000)) return {};
    const QString text = QToolTip::text();
    QToolTip::hideText();
    return text;
}

// On its button, or on its entry in the menu of its group where the group is folded for want of room.
BOOST_DATA_TEST_CASE(a_ribbon_item_with_a_hint_shows_it_under_the_pointer, bdata::make(hint_rows), row) {
    English_Texts texts;
    Shown_Window s;
    Ribbon_Button& b = s.button(row.item);
    QString tip;
    if (b.isVisible()) {
        tip = tip_under_pointer(b, QPoint(b.width() / 2, b.height() / 3));
    } else {
        Ribbon_Group* group = group_of(b);
        BOOST_TEST_REQUIRE(group != nullptr);
        BOOST_TEST_REQUIRE(group->collapsed());
        Ribbon_Button& folded = *group->collapsed_button();
        const QString caption = s.w().item(row.item).text();
        // Read as soon as the menu shows (a check after a fixed time could come before it on a
        // loaded machine and leave it open).
        bool read = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr || read) return;
            poll.stop();
            read = true;
            // The entry opens its own menu under the pointer, so the rest is given as the help
            // event that a resting pointer brings.
            for (QAction* entry : menu->actions())
                if (entry->text() == caption) {
                    const QPoint at = menu->actionGeometry(entry).center();
                    QHelpEvent help(QEvent::ToolTip, at, menu->mapToGlobal(at));
                    QApplication::sendEvent(menu, &help);
                    if (QToolTip::isVisible()) tip = QToolTip::text();
                    QToolTip::hideText();
                }
            menu->close();
        });
        poll.start();
        QTest::mouseClick(&folded, Qt::LeftButton, {}, QPoint(folded.width() / 2, folded.height() / 3));
        BOOST_TEST(QTest::qWaitFor([&] { return read; }, 60000));
        poll.stop();
    }
    BOOST_TEST(tip.toStdString() == row.hint);
}

// Found by a new user: the four buttons in the caption of the structure panel show pictures
// alone and said nothing under the pointer.
BOOST_AUTO_TEST_CASE(the_buttons_of_the_structure_panel_caption_say_what_they_do_under_the_pointer) {
    English_Texts texts;
    Shown_Window s;
    const std::pair<KV_custom_button*, const char*> rows[] = {
        {s.w().btn_menu, "Expand or fold the tree by levels"},
        {s.w().btn_only_active, "Hide the objects whose box is cleared in the tree"},
        {s.w().btn_expand, "Choose what the panel lists"},
        {s.w().btn_close, "Close"}};
    for (const auto& [button, hint] : rows) {
        BOOST_TEST_CONTEXT(hint) {
            BOOST_TEST_REQUIRE(button != nullptr);
            BOOST_TEST_REQUIRE(button->isVisible());
            // The tip of the button before is gone first: a tip still up would be read again.
            QToolTip::hideText();
            BOOST_TEST_REQUIRE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 60000));
            BOOST_TEST(tip_under_pointer(*button, button->rect().center()).toStdString() == hint);
        }
    }
}

// Where the window is too narrow for the selection's commands, their group folds into one button
// whose caption counts the selection as the unfolded group's does.
BOOST_AUTO_TEST_CASE(the_folded_selection_group_counts_what_ctrl_a_selects_and_a_click_beside_clears) {
    English_Texts texts;
    Shown_Window s(house);
    Ribbon_Button& show = s.button("btn_show_selected");
    Ribbon_Group* group = group_of(show);
    BOOST_TEST_REQUIRE(group != nullptr);
    BOOST_TEST_REQUIRE(group->collapsed());
    Ribbon_Button& folded = *group->collapsed_button();
    BOOST_TEST(folded.text().toStdString() == "Selected");
    QWidget& view = *s.w().view;
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QApplication::processEvents();
    const std::size_t n = s.w().renderer().selected_nodes.size();
    BOOST_TEST_REQUIRE(n > 1);
    const std::string counted = "Selected (" + std::to_string(n) + ")";
    BOOST_TEST(group->caption().toStdString() == counted);
    BOOST_TEST(folded.text().toStdString() == counted);
    if (const char* out = std::getenv("TESSALINE_SCREENSHOT_DIR"))
        BOOST_TEST(s.w().ribbon->grab().save(QString::fromLocal8Bit(out) + "/folded_selection_group.png"));
    // A click on the empty background deselects everything.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(8, 8));
    BOOST_TEST_REQUIRE(QTest::qWaitFor([&] { return s.w().renderer().selected_nodes.empty(); }, 60000));
    BOOST_TEST(group->caption().toStdString() == "Selected");
    BOOST_TEST(folded.text().toStdString() == "Selected");
}

// The keys of the selection's commands work from every tab, not only from the one whose group
// shows their buttons: on the View tab, Ctrl+A selects, Ctrl+I copies the GlobalIds, Esc clears.
BOOST_AUTO_TEST_CASE(the_selection_keys_work_while_another_tab_is_open) {
    English_Texts texts;
    Shown_Window s(house);
    s.w().ribbon->set_active_tab(QStringLiteral("tab_view"));
    QApplication::processEvents();
    QWidget& view = *s.w().view;
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QApplication::processEvents();
    BOOST_TEST_REQUIRE(!s.w().renderer().selected_nodes.empty());
    QApplication::clipboard()->clear();
    QTest::keyClick(&view, Qt::Key_I, Qt::ControlModifier);
    QApplication::processEvents();
    BOOST_TEST(QApplication::clipboard()->text().count(QLatin1Char(';')) > 0);
    QTest::keyClick(&view, Qt::Key_Escape);
    QApplication::processEvents();
    BOOST_TEST(s.w().renderer().selected_nodes.empty());
}

// Found by a new user: the keys of the unselected objects' commands (in a drop-down of the
// objects tab) did nothing, and F3 and F4 worked only while the tab of their buttons was open.
// Each works from every tab.
BOOST_DATA_TEST_CASE(the_keys_of_the_visibility_and_offset_commands_work_from_every_tab,
                     bdata::make(key_rows), row) {
    English_Texts texts;
    Shown_Window s(house);
    const std::vector<Ifc_Tree_Node*> products = product_nodes(s.w());
    BOOST_TEST_REQUIRE(products.size() > 2u);
    // A product without parts, so that it alone is selected.
    const auto leaf = std::find_if(products.begin(), products.end(),
                                   [](const Ifc_Tree_Node* n) { return n->first_child() == nullptr; });
    BOOST_TEST_REQUIRE((leaf != products.end()));
    Ifc_Tree_Node* first = *leaf;
    s.w().renderer().selection.select_only(first);
    first->get_product()->offset = {1, 0, 0};
    first->get_product()->update_offset_matrix();
    if (row.before != nullptr) s.w().item(row.before).trigger();
    s.w().ribbon->set_active_tab(QString::fromLatin1(row.tab));
    QApplication::processEvents();
    QSignalSpy runs(&s.w().item(row.item), &QAction::triggered);
    QTest::keyClick(s.w().view, row.key, row.modifiers);
    QApplication::processEvents();
    BOOST_TEST(runs.count() == 1);
    int wrong = 0;
    for (const Ifc_Tree_Node* n : products) {
        if (n == first) continue;
        switch (row.others) {
        case Others::as_they_were:
            break;
        case Others::hidden:
            wrong += n->is_visible() ? 1 : 0;
            break;
        case Others::transparent:
            wrong += n->is_visible() && n->is_transparent() ? 0 : 1;
            break;
        case Others::shown:
            wrong += n->is_visible() && !n->is_transparent() ? 0 : 1;
            break;
        }
    }
    BOOST_TEST(wrong == 0);
    BOOST_TEST(first->is_visible());
    BOOST_TEST((first->get_product()->offset.x == 1) == row.first_keeps_its_offset);
}

// Found by a new user: with the offset between models chosen, the measure tab's group of the
// project moves was captioned in Polish in the English window. No group or shown command of
// a tab reads Polish in English.
BOOST_AUTO_TEST_CASE(the_english_ribbon_has_no_polish_caption) {
    English_Texts texts;
    Shown_Window s(house);
    const QString polish_letters = QStringLiteral(u"ąćęłńóśźżĄĆĘŁŃÓŚŹŻ");
    const auto polish = [&](const QString& text) {
        return std::any_of(text.begin(), text.end(), [&](QChar c) { return polish_letters.contains(c); });
    };
    int groups = 0;
    for (int t = 0; t < s.w().ribbon->tab_count(); ++t) {
        const Ribbon::Tab& tab = s.w().ribbon->tab_at(t);
        if (!tab.visible || tab.page == nullptr) continue;
        BOOST_TEST(!polish(tab.caption), tab.caption.toStdString());
        for (Ribbon_Group* group : tab.page->groups()) {
            ++groups;
            BOOST_TEST(!polish(group->caption()), group->objectName().toStdString()
                                                      << ": " << group->caption().toStdString());
            for (const QAction* a : group->actions())
                if (a->isVisible())
                    BOOST_TEST(!polish(a->text()), a->objectName().toStdString()
                                                       << ": " << a->text().toStdString());
        }
    }
    BOOST_TEST(groups > 20);
}

// What the ribbon shows on its tabs with a model open: the caption of each shown command, and
// of each field (the label before an edit), by group and name.
struct Shown_Caption {
    std::string group;
    std::string name;
    QString text;
};
std::vector<Shown_Caption> shown_captions(Tfrm_ifc_view& w) {
    std::vector<Shown_Caption> out;
    for (int t = 0; t < w.ribbon->tab_count(); ++t) {
        const Ribbon::Tab& tab = w.ribbon->tab_at(t);
        if (!tab.visible || tab.page == nullptr) continue;
        for (Ribbon_Group* group : tab.page->groups()) {
            const std::string g = group->objectName().toStdString();
            for (const QAction* a : group->actions()) {
                if (!a->isVisible() || a->isSeparator()) continue;
                if (const auto* field = qobject_cast<const QWidgetAction*>(a)) {
                    if (QWidget* widget = field->defaultWidget())
                        for (const QLabel* label : widget->findChildren<QLabel*>()) {
                            if (label->text().isEmpty()) continue;
                            // The caption is the field's; a unit beside the edit has a name of its own.
                            const QString name =
                                label->objectName().isEmpty() ? widget->objectName() : label->objectName();
                            out.push_back({g, name.toStdString(), label->text()});
                        }
                } else if (!a->text().isEmpty()) {
                    out.push_back({g, a->objectName().toStdString(), a->text()});
                }
            }
        }
    }
    return out;
}

// Found by a new user: in the Polish window "Copy Guid" (objects tab) and the "Offset" of a
// section plane (sections tab) read in English, and the sections group showed two large buttons
// both captioned "Przekrój", the section and the slice. In either language no shown command reads
// as in the other language (language-neutral captions such as "3D" or "10 cm" aside), and no two
// shown commands of one group share a caption.
BOOST_AUTO_TEST_CASE(the_ribbon_speaks_the_chosen_language_and_no_two_commands_of_a_group_read_alike) {
    std::map<std::string, QString> english;
    std::map<std::string, QString> polish;
    for (const char* language : {"English", "Polski"}) {
        BOOST_TEST_CONTEXT(language) {
            Language_Texts texts(language);
            Shown_Window s(house);
            s.w().resize(1600, 900);
            QApplication::processEvents();
            std::map<std::string, QString>& seen = language == std::string("English") ? english : polish;
            std::map<std::pair<std::string, QString>, std::string> in_group;
            for (const Shown_Caption& c : shown_captions(s.w())) {
                seen[c.name] = c.text;
                const auto [at, first] = in_group.emplace(std::pair{c.group, c.text}, c.name);
                BOOST_TEST(first, c.group << ": " << c.name << " and " << at->second << " both read \""
                                          << c.text.toStdString() << '"');
            }
        }
    }
    BOOST_TEST_REQUIRE(polish.size() > 60u);
    // A word of three letters or more is English or Polish; shorter captions are units and axes.
    const auto has_word = [](const QString& text) {
        int run = 0;
        for (const QChar c : text) {
            run = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                          (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                      ? run + 1
                      : 0;
            if (run >= 3) return true;
        }
        return false;
    };
    const std::set<QString> same_in_both = {QStringLiteral("Aluminium"), QStringLiteral("IFC"),
                                            QStringLiteral("Debug")};
    int compared = 0;
    for (const auto& [name, text] : polish) {
        const auto found = english.find(name);
        if (found == english.end()) continue;
        ++compared;
        if (has_word(text) && !same_in_both.contains(text))
            BOOST_TEST(text != found->second, name << " reads \"" << text.toStdString() << "\" in both");
    }
    BOOST_TEST(compared > 60);
}

// Found by a new user: "Colour scheme" and "Materials apart" in the Selected group of the objects
// tab did nothing when clicked (no command stands behind them). The group shows only the buttons
// that act.
BOOST_AUTO_TEST_CASE(the_selected_group_shows_no_button_that_does_nothing) {
    English_Texts texts;
    Shown_Window s(house);
    QTest::keyClick(s.w().view, Qt::Key_A, Qt::ControlModifier);
    QApplication::processEvents();
    BOOST_TEST_REQUIRE(!s.w().renderer().selected_nodes.empty());
    // Wide enough for the group to show its buttons (a narrower ribbon folds it).
    s.w().resize(1700, 750);
    s.w().ribbon->set_active_tab(QStringLiteral("tab_objects"));
    QApplication::processEvents();
    Ribbon_Group* group = s.w().ribbon->find_group(QStringLiteral("bar_selected"));
    BOOST_TEST_REQUIRE(group != nullptr);
    const auto shown = [&] {
        std::set<std::string> texts;
        for (Ribbon_Button* b : group->buttons())
            if (!b->isHidden()) texts.insert(b->text().toStdString());
        return texts;
    };
    BOOST_TEST_REQUIRE(QTest::qWaitFor([&] { return shown().count("Copy Guid") == 1u; }, 60000));
    BOOST_TEST(shown().count("Colour scheme") == 0u);
    BOOST_TEST(shown().count("Materials apart") == 0u);
}

// Found by a new user: with an object selected, Esc in a cut mode cleared the selection (the Esc
// of "Clear selection" took the key before the window saw it) and left the mode on, so the next
// click in the view made a plane. Esc leaves the cut mode first, the next Esc clears the selection,
// and a third goes to the view as before.
BOOST_AUTO_TEST_CASE(escape_leaves_a_cut_mode_before_it_clears_the_selection) {
    English_Texts texts;
    Shown_Window s(house);
    QWidget& view = *s.w().view;
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QApplication::processEvents();
    const std::size_t selected = s.w().renderer().selected_nodes.size();
    BOOST_TEST_REQUIRE(selected > 0u);
    BOOST_TEST_REQUIRE((s.w().item("btn_clear_all_selections").shortcut() == QKeySequence(Qt::Key_Escape)));
    Ribbon_Button& add = s.button("btn_add_plane");
    QTest::mouseClick(&add, Qt::LeftButton, {}, QPoint(add.width() / 2, add.height() / 4));
    QApplication::processEvents();
    BOOST_TEST_REQUIRE(s.w().view_link().is_cut_mode());
    BOOST_TEST_REQUIRE(s.w().item("btn_add_plane").Down());

    QTest::keyClick(&view, Qt::Key_Escape);
    QApplication::processEvents();
    BOOST_TEST(!s.w().view_link().is_cut_mode());
    BOOST_TEST(!s.w().item("btn_add_plane").Down());
    BOOST_TEST(s.w().renderer().selected_nodes.size() == selected);

    QTest::keyClick(&view, Qt::Key_Escape);
    QApplication::processEvents();
    BOOST_TEST(s.w().renderer().selected_nodes.empty());
    BOOST_TEST(!s.w().view_link().is_cut_mode());
}

BOOST_AUTO_TEST_CASE(the_file_open_when_the_window_closes_heads_the_recent_files) {
    const std::string path = std::string(TESSALINE_SAMPLES_DIR) + "/" + house;
    Shown_Window s;
    BOOST_TEST_REQUIRE(s.w().open_file(QString::fromStdString(path).toStdWString()));
    // Listed as soon as it opened, and still once, in front, when the window closes.
    BOOST_TEST(main_config->ostatnio_otwarte.count() == 1);
    s.window.reset();
    BOOST_TEST_REQUIRE(s.settings->ostatnio_otwarte.count() == 1);
    BOOST_TEST(QDir::cleanPath(to_qstring(s.settings->ostatnio_otwarte[0])) ==
               QDir::cleanPath(QString::fromStdString(path)));
    s.window = std::make_unique<Tfrm_ifc_view>(); // for the fixture to close
}

// A Cancel clicked while the wait window showed the edges with its bar full (the last step's
// progress call) was never asked for: the load went on, the model was shown, and the click,
// left in the queue, landed on the 3D view below. It now stops the load, and the model open
// before stays as it was.
BOOST_AUTO_TEST_CASE(a_cancel_clicked_when_the_edges_bar_is_full_stops_the_load) {
    English_Texts texts;
    Shown_Window s("opensourceBIM-TestFiles/compare_by_name_rev_1.ifc");
    Scoped_Ui_Services real_boxes(kv_ui_services());
    const Ifc_Tree* before = s.w().model();
    BOOST_TEST_REQUIRE(before != nullptr);
    const std::wstring shown_before = s.w().current_file_name;
    const QString edges = QStringLiteral("Computing the edges...");
    bool clicked = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (clicked) return;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() != QLatin1String("dlg_wait_bar") || !top->isVisible()) continue;
            bool showing_edges = false;
            for (const QLabel* label : top->findChildren<QLabel*>())
                showing_edges = showing_edges || label->text() == edges;
            bool full = false;
            for (const QProgressBar* bar : top->findChildren<QProgressBar*>())
                full = full || bar->value() >= 100;
            auto* stop = top->findChild<QPushButton*>(QStringLiteral("btn_stop"));
            if (!showing_edges || !full || stop == nullptr || !stop->isVisible()) continue;
            QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
            BOOST_TEST(
                top->grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/late_cancel_wait_window.png")));
            QTest::mouseClick(stop, Qt::LeftButton, {}, stop->rect().center());
            clicked = true;
        }
    });
    poll.start();
    const QString path = QString::fromStdString(std::string(TESSALINE_SAMPLES_DIR) +
                                                "/opensourceBIM-TestFiles/compare_by_name_rev_2.ifc");
    const bool opened = s.w().open_file(path.toStdWString());
    poll.stop();
    QApplication::processEvents();
    BOOST_TEST_REQUIRE(clicked);
    BOOST_TEST(!opened);
    BOOST_TEST(s.w().model() == before);
    BOOST_TEST((s.w().current_file_name == shown_before));
    BOOST_TEST(s.w().model()->files.count() == 1u);
}

// What stood on the screen when the view painted: whether the load's wait window was shown, and
// whether its Cancel could still be pressed.
struct Paint_Watch : QObject {
    std::function<bool()> counts;
    int under_wait_window = 0;
    int with_cancel_enabled = 0;
    int painted = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && counts()) {
            ++painted;
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->objectName() != QLatin1String("dlg_wait_bar") || !top->isVisible()) continue;
                ++under_wait_window;
                auto* stop = top->findChild<QPushButton*>(QStringLiteral("btn_stop"));
                with_cancel_enabled += stop != nullptr && stop->isEnabled();
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// The new model's first picture, drawn whole, takes seconds on a software driver. It was drawn
// once the wait window had hidden, and the screen went on showing the window meanwhile: a click
// on its Cancel landed on the view it had uncovered and selected an object. The picture is now
// drawn while the wait window stands, its Cancel greyed, so the window says the load goes on and
// a click there reaches no window below.
BOOST_AUTO_TEST_CASE(a_new_models_first_picture_is_drawn_under_the_wait_window_with_cancel_greyed) {
    English_Texts texts;
    Shown_Window s("opensourceBIM-TestFiles/compare_by_name_rev_1.ifc");
    Scoped_Ui_Services real_boxes(kv_ui_services());
    const Ifc_Tree* before = s.w().model();
    QWidget* view = s.w().renderer().control();
    BOOST_TEST_REQUIRE(view != nullptr);
    Paint_Watch watch;
    watch.counts = [&] { return s.w().model() != nullptr && s.w().model() != before; };
    view->installEventFilter(&watch);
    const QString path = QString::fromStdString(std::string(TESSALINE_SAMPLES_DIR) +
                                                "/opensourceBIM-TestFiles/compare_by_name_rev_2.ifc");
    BOOST_TEST_REQUIRE(s.w().open_file(path.toStdWString()));
    QApplication::processEvents();
    view->removeEventFilter(&watch);
    BOOST_TEST_REQUIRE(watch.painted > 0);
    BOOST_TEST(watch.under_wait_window > 0);
    BOOST_TEST(watch.with_cancel_enabled == 0);
    BOOST_TEST(s.w().renderer().frame.is_complete());
    BOOST_TEST(s.w().renderer().selected_nodes.empty());
}

// What the load's Cancel showed when it greyed and when the greyed button was first painted:
// whether the window still held the model open before.
struct Cancel_Watch : QObject {
    std::function<bool()> old_model_in;
    int greyed = 0, greyed_with_old_model = 0, painted_greyed_with_old_model = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* button = qobject_cast<QPushButton*>(watched);
        if (button != nullptr && event->type() == QEvent::EnabledChange && !button->isEnabled()) {
            ++greyed;
            greyed_with_old_model += old_model_in();
        }
        if (button != nullptr && event->type() == QEvent::Paint && !button->isEnabled())
            painted_greyed_with_old_model += old_model_in();
        return QObject::eventFilter(watched, event);
    }
};

// Tried in the program on a large model: a Cancel clicked while the wait window said "Sending the
// geometry to the graphics card..." with the button live did nothing. The load had asked its bar
// for the last time; the groups' trees, the model's install and its first picture followed
// without handling an event, and the click went with the window. The button now greys, painted
// at once, as soon as the load asks no more, before the model open until then goes.
BOOST_AUTO_TEST_CASE(cancel_greys_once_the_load_asks_no_more_before_the_new_model_goes_in) {
    English_Texts texts;
    Shown_Window s("opensourceBIM-TestFiles/compare_by_name_rev_1.ifc");
    Scoped_Ui_Services real_boxes(kv_ui_services());
    const Ifc_Tree* before = s.w().model();
    BOOST_TEST_REQUIRE(before != nullptr);
    Cancel_Watch watch;
    watch.old_model_in = [&] { return s.w().model() == before; };
    QPointer<QPushButton> watched;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (watched) return;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() != QLatin1String("dlg_wait_bar") || !top->isVisible()) continue;
            if (auto* stop = top->findChild<QPushButton*>(QStringLiteral("btn_stop")); stop != nullptr) {
                watched = stop;
                stop->installEventFilter(&watch);
            }
        }
    });
    poll.start();
    const QString path = QString::fromStdString(std::string(TESSALINE_SAMPLES_DIR) +
                                                "/opensourceBIM-TestFiles/compare_by_name_rev_2.ifc");
    BOOST_TEST_REQUIRE(s.w().open_file(path.toStdWString()));
    poll.stop();
    QApplication::processEvents();
    BOOST_TEST_REQUIRE(s.w().model() != before);
    BOOST_TEST(watch.greyed >= 1);
    BOOST_TEST(watch.greyed_with_old_model >= 1);
    BOOST_TEST(watch.painted_greyed_with_old_model >= 1);
}

// The commands that move the camera about a model, on the view tab's camera and navigation groups
// (and "Show all" in the radial menu too).
const char* const camera_items[] = {"btn_zoom_all",   "btn_reset",      "btn_view_default", "btn_view_top",
                                    "btn_view_front", "btn_view_back",  "btn_view_left",    "btn_view_right",
                                    "btn_turn_left",  "btn_turn_right", "btn_fly_mode"};

// The button a user sees for an item on a tab of the ribbon; null when no tab shows it.
Ribbon_Button* shown_button(Tfrm_ifc_view& w, const char* item) {
    Bar_Item& it = w.item(item);
    for (int t = 0; t < w.ribbon->tab_count(); ++t) {
        const Ribbon::Tab& tab = w.ribbon->tab_at(t);
        if (!tab.visible || tab.page == nullptr) continue;
        for (Ribbon_Group* group : tab.page->groups())
            if (Ribbon_Button* b = group->button_of(&it)) return b;
    }
    return nullptr;
}

// Found by a new user: the camera buttons were live with no model; a click on one did nothing.
// They are greyed until a model is open, live while one is, and greyed again once it is closed.
BOOST_AUTO_TEST_CASE(the_camera_buttons_are_greyed_with_no_model_and_live_while_one_is_open) {
    English_Texts texts;
    Shown_Window s;
    // Wide enough for the camera group to show its buttons (a narrower ribbon folds it).
    s.w().resize(1270, 750);
    s.w().ribbon->set_active_tab(QStringLiteral("tab_view"));
    QApplication::processEvents();
    const auto states = [&](bool enabled, const char* when) {
        int buttons = 0;
        for (const char* name : camera_items) {
            BOOST_TEST(s.w().item(name).isEnabled() == enabled, name << " " << when);
            if (Ribbon_Button* b = shown_button(s.w(), name)) {
                ++buttons;
                BOOST_TEST(b->isEnabled() == enabled, name << "'s button " << when);
            }
        }
        BOOST_TEST(buttons >= 8, when);
    };
    QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
    states(false, "with no model");
    BOOST_TEST(
        s.w().ribbon->grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/camera_buttons_no_model.png")));
    // A click on a greyed view button runs nothing.
    const CentralCam before = s.w().renderer().camera;
    if (Ribbon_Button* front = shown_button(s.w(), "btn_view_front"))
        QTest::mouseClick(front, Qt::LeftButton, {}, QPoint(front->width() / 2, front->height() / 2));
    BOOST_TEST(same_camera(s.w().renderer().camera, before));
    const QString path = QString::fromStdString(std::string(TESSALINE_SAMPLES_DIR) + "/" + house);
    BOOST_TEST_REQUIRE(s.w().open_file(path.toStdWString()));
    QApplication::processEvents();
    states(true, "with a model open");
    BOOST_TEST(
        s.w().ribbon->grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/camera_buttons_model.png")));
    // Live: the front view turns the camera to look from the front.
    Ribbon_Button* front = shown_button(s.w(), "btn_view_front");
    BOOST_TEST_REQUIRE(front != nullptr);
    QTest::mouseClick(front, Qt::LeftButton, {}, QPoint(front->width() / 2, front->height() / 2));
    QApplication::processEvents();
    BOOST_TEST(std::abs(s.w().renderer().camera.angle_y) < 1e-6);
    s.w().close_model();
    QApplication::processEvents();
    states(false, "after the model was closed");
}

// Found by a user: the column management dialog spoke Polish in an English window. It speaks the
// window's language.
struct Column_Dialog_Row {
    const char* language;
    const char* title;
    const char* name;
    const char* up;
    const char* restore_hint;
    const char* ok;
    const char* cancel;
};
std::ostream& operator<<(std::ostream& os, const Column_Dialog_Row& row) {
    return os << row.language;
}
const Column_Dialog_Row column_dialog_rows[] = {
    {"English", "Column layout", "Name", "Move up", "Restores the default column layout", "OK", "Cancel"},
    {"Polski", "Zarządzanie kolumnami", "Nazwa", "Przesuń w górę", "Przywraca domyślne ustawienie kolumn",
     "OK", "Anuluj"},
};

BOOST_DATA_TEST_CASE(the_column_management_dialog_speaks_the_window_language, bdata::make(column_dialog_rows),
                     row) {
    const Language_Texts texts(row.language);
    KV::TColumnDialog dialog;
    dialog.show();
    QApplication::processEvents();
    BOOST_TEST(dialog.windowTitle().toStdString() == row.title);
    BOOST_TEST(dialog.List()->headerItem()->text(1).toStdString() == row.name);
    BOOST_TEST(dialog.MoveUpButton()->toolTip().toStdString() == row.up);
    BOOST_TEST(dialog.RestoreButton()->statusTip().toStdString() == row.restore_hint);
    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("ok"));
    auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("cancel"));
    BOOST_TEST_REQUIRE(ok != nullptr);
    BOOST_TEST_REQUIRE(cancel != nullptr);
    BOOST_TEST(ok->text().toStdString() == row.ok);
    BOOST_TEST(cancel->text().toStdString() == row.cancel);
    // Every caption shows whole on its button.
    BOOST_TEST(cancel->fontMetrics().horizontalAdvance(cancel->text()) < cancel->width());
    dialog.grab().save(QString::fromStdString(std::string("column_dialog_") + row.language + ".png"));
}

BOOST_AUTO_TEST_SUITE_END()
