/*
 * Runs the program's main window inside the test process and checks its ribbon, menus, open
 * dialog, panels, keys, wheel and stored settings. The window cases set up a Window_Fixture first,
 * load the texts where captions matter, build the window and then act on it by synthetic clicks
 * and keys, item triggers or direct handler calls. What happened is read back from the widgets,
 * main_config, opened_paths and the undo history. Settings pointer, program arguments and text
 * table are global, so the fixture resets the first two and cases that load texts empty the table
 * at their end. The fixture is declared before the window, which is thus destroyed while its
 * settings still exist.
 */
#include "app_test_support.h"

#include <QtWidgets/QMenu>

#include "app/Ifc_view_3d.h"
#include "app/view_link.h"
#include "controls/Kv_captionpanel.h"
#include "controls/Kv_splitter.h"
#include "controls/Kv_tree_grid.h"
#include "core/Localization.h"
#include "core/command_line.h"
#include "core/ifc_config.h"
#include "core/kv_undo_redo.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"
#include "platform/forms/ribbon/ribbon_widgets.h"
#include "ribbon_click_support.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cstdlib>

namespace bdata = boost::unit_test::data;

namespace {

// The view stand-in that records what the window hands it.
struct Recording_View : Ifc_View_Link {
    // Key codes in order of arrival; the two flags that come with a key are dropped.
    std::vector<int> keys;
    int redraws = 0;
    int planes = 0;
    int plane = 0;
    // Set by a case together with planes, so the wheel can be tried on cutting planes without a
    // model being loaded.
    bool cutting = false;
    std::vector<int> plane_steps;
    void key_press(int key, bool, bool) override { keys.push_back(key); }
    void redraw() override { ++redraws; }
    bool cutting_enabled() const override { return cutting; }
    int cutting_plane_count() const override { return planes; }
    int current_cutting_plane() const override { return plane; }
    // Takes the index as it is, without a range check, so wrapping round after the last plane has
    // to come from the window and shows up in plane.
    void set_current_cutting_plane(int index) override { plane = index; }
    // Only notes the direction and leaves plane alone, which keeps moving a plane apart from
    // choosing another one.
    void step_cutting_plane(int direction) override { plane_steps.push_back(direction); }
};

// Puts a recording view into the window in place of its own and returns it (owned by the window).
Recording_View& record_view(Tfrm_ifc_view& window) {
    auto recorder = std::make_unique<Recording_View>();
    // The reference is taken before the move, as recorder is empty afterwards. The object itself
    // stays where it is, so the reference holds for as long as the window keeps this link.
    Recording_View& view = *recorder;
    window.set_view_link(std::move(recorder));
    return view;
}

// Wheel steps at the given times and the number of undo entries they should leave.
struct Wheel_Row {
    std::vector<long long> times_ms;
    int entries;
};
// The data-driven cases print their row when they report, so each row type needs an output
// operator.
std::ostream& operator<<(std::ostream& os, const Wheel_Row& r) {
    os << "steps at";
    for (long long t : r.times_ms)
        os << " " << t;
    return os;
}
// The pause is counted from the previous step, not from the first. In the third row the gaps are
// 400, 500 and 600 ms: the first three steps join although the third comes 900 ms after the first,
// and the 600 ms gap begins a second entry.
const Wheel_Row wheel_rows[] = {
    {{0, 100, 200, 300, 400}, 1},
    {{0, 600}, 2},
    {{1000, 1400, 1900, 2500}, 2},
    {{0}, 1},
};

// Settings that live in memory only, and no arguments.
struct Window_Fixture {
    // The program name goes in at index 0, so that args begin at index 1 as on a real command
    // line. Arguments and settings must both be in place before a window is built, because the
    // window's start depends on them.
    Window_Fixture(std::initializer_list<const char*> args = {}) {
        std::vector<const char*> argv = {"Tessaline"};
        argv.insert(argv.end(), args.begin(), args.end());
        set_program_arguments(static_cast<int>(argv.size()), argv.data());
        settings = std::make_unique<Ifc_Config>(UnicodeString());
        main_config = settings.get();
    }
    // The body runs before the members are destroyed, so main_config is cleared while the settings
    // are still alive and never points at freed ones. The arguments go back to the bare program
    // name, so a switch of one case does not reach the next.
    ~Window_Fixture() {
        main_config = nullptr;
        const char* none[] = {"Tessaline"};
        set_program_arguments(1, none);
    }
    // Owns the settings; main_config only points at them.
    std::unique_ptr<Ifc_Config> settings;
};

QString source_dir() {
    return QStringLiteral(TESSALINE_SOURCE_DIR);
}

// Reads one of the main window's text files (UTF-8 source) into the program's table.
void load_texts(const char* language) {
    // Without this, a key lacking in the new language would still show the text of the one loaded
    // before.
    program_texts.clear();
    QFile file(source_dir() + QStringLiteral("/src/app/lang/%1.ribbon.txt").arg(QLatin1String(language)));
    BOOST_REQUIRE(file.open(QIODevice::ReadOnly));
    for (const QByteArray& raw : file.readAll().split('\n')) {
        // Trimming also takes off the carriage return that is left when a file with Windows line
        // ends is split at line feeds.
        QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1String("//"))) continue;
        // The split is at the first equals sign, so a text may itself contain further ones.
        qsizetype eq = line.indexOf(QLatin1Char('='));
        std::string key = line.left(eq).toStdString();
        program_texts.set(key.c_str(), to_unicode(line.mid(eq + 1).replace(QStringLiteral("{PROGRAM_NAME}"),
                                                                           QStringLiteral("Tessaline"))));
    }
}

// One expected group caption and one expected tab caption in a language. The captions are UTF-8,
// as the Polish ones need; the names are plain ASCII keys that stay the same in each language.
struct Text_Row {
    const char* language;
    const char* bar;
    const char* caption;
    const char* tab;
    const char* tab_caption;
};
std::ostream& operator<<(std::ostream& os, const Text_Row& r) {
    return os << r.language << " " << r.bar;
}
const Text_Row text_rows[] = {
    {"English", "bar_mode", "Mode", "tab_view", "View"},
    {"English", "bar_offset", "Offset length", "tab_measure", "Measure"},
    {"Polski", "bar_mode", "Tryb", "tab_view", "Widok"},
    {"Polski", "bar_wprowadz_zmiany", "Porównanie", "tab_changes", "Zmiany"},
};

// A window width, the stored panel width and the width the panel should get.
struct Size_Row {
    int window_width;
    int panel_grid_width;
    int expected;
};
std::ostream& operator<<(std::ostream& os, const Size_Row& r) {
    return os << r.window_width << " px, setting " << r.panel_grid_width;
}
// The stored 365 is kept in a window of 1000 pixels, cut to 200 in one of 300 and to 100 in one of
// 150. A stored 50 is raised to 100, so a panel cannot shrink out of reach.
const Size_Row size_rows[] = {{300, 365, 200}, {150, 365, 100}, {1000, 365, 365}, {1000, 50, 100}};

// A cell's text and whether it counts as a relative or an absolute path; both flags are false for
// text that is no path link.
struct Path_Row {
    const char* text;
    bool relative;
    bool absolute;
};
std::ostream& operator<<(std::ostream& os, const Path_Row& r) {
    return os << r.text;
}
// One leading slash of either kind makes a relative path. Two backslashes begin an absolute one,
// but two forward slashes are neither. A drive letter needs a slash of either kind after its
// colon, so "C:" alone is neither as well.
const Path_Row path_rows[] = {
    {"/docs/a.pdf", true, false}, {"\\docs", true, false},        {"//server", false, false},
    {"..\\up", true, false},      {"\\\\server\\x", false, true}, {"C:\\a.txt", false, true},
    {"c:/a", false, true},        {"C:", false, false},           {"x", false, false},
    {"", false, false},
};

} // namespace

BOOST_AUTO_TEST_SUITE(main_window_shell)

BOOST_DATA_TEST_CASE(the_ribbon_shows_the_texts_of_the_chosen_language, bdata::make(text_rows), row) {
    Window_Fixture fixture;
    // Loaded before the window is built, since the captions are read straight after construction
    // with no refresh in between.
    load_texts(row.language);
    Tfrm_ifc_view window;
    BOOST_TEST(window.ribbon->find_group(QString::fromLatin1(row.bar))->caption() ==
               QString::fromUtf8(row.caption));
    BOOST_TEST(window.ribbon->tab_at(0).name == QStringLiteral("tab_view"));
    // The loop checks a caption only where the name matches; without this flag a missing tab would
    // pass unnoticed.
    bool found = false;
    for (int i = 0; i < window.ribbon->tab_count(); ++i)
        if (window.ribbon->tab_at(i).name == QLatin1String(row.tab)) {
            BOOST_TEST(window.ribbon->tab_at(i).caption == QString::fromUtf8(row.tab_caption));
            found = true;
        }
    BOOST_TEST(found);
    program_texts.clear();
}

BOOST_AUTO_TEST_CASE(the_installed_language_files_bring_the_main_windows_texts) {
    for (auto [language, caption] : {std::pair{"English", "Measure"}, std::pair{"Polski", "Pomiar"}}) {
        // Made anew for each language. The window of a pass is destroyed before its fixture, so
        // the second language starts from fresh settings.
        Window_Fixture fixture;
        program_texts.clear();
        // Reads the finished language file from the language folder, where load_texts reads the
        // ribbon's source text. This catches texts that are in the source but did not get into the
        // file the program loads.
        BOOST_REQUIRE(program_texts.load_file(
            to_unicode(QStringLiteral(TESSALINE_LANG_DIR "/%1.lang").arg(QLatin1String(language)))));
        Tfrm_ifc_view window;
        BOOST_TEST(window.ribbon->find_group(QStringLiteral("bar_measure"))->caption() ==
                   QString::fromUtf8(caption));
        program_texts.clear();
    }
}

BOOST_AUTO_TEST_CASE(the_application_button_opens_the_menu_with_the_recent_files_pane) {
    Window_Fixture fixture;
    load_texts("English");
    Tfrm_ifc_view window;
    window.show();
    // A file that exists: an entry whose file is gone only says so.
    const std::string recent = TESSALINE_SAMPLES_DIR "/opensourceBIM-TestFiles/compare_by_name_rev_1.ifc";
    // Added after the window is shown, so the pane has to take up the list when the menu opens,
    // not when the window is built.
    main_config->ostatnio_otwarte.add(UnicodeString::from_utf8(recent));
    QTest::mouseClick(window.ribbon, Qt::LeftButton, {}, window.ribbon->application_button_rect().center());
    BOOST_TEST(window.ribbon->application_menu().isVisible());
    // The pane lists the recent files; choosing one opens it.
    QList<QAction*> files = window.ribbon->application_menu().pane_links().actions();
    BOOST_REQUIRE(files.size() == 1);
    files[0]->trigger();
    // The window notes each path it is asked to open; exactly one shows that the entry acted and
    // did so once.
    BOOST_REQUIRE(window.opened_paths().size() == 1u);
    BOOST_TEST(QString::fromStdWString(window.opened_paths()[0]).toStdString() == recent);
    QTest::mouseClick(window.ribbon, Qt::LeftButton, {}, window.ribbon->application_button_rect().center());
    BOOST_TEST(window.ribbon->application_menu().pane_header() == QStringLiteral("Recent files"));
    BOOST_TEST(window.ribbon->application_menu().actions().contains(&window.item("btn_open")));
    window.ribbon->application_menu().hide();
    program_texts.clear();
}

BOOST_AUTO_TEST_CASE(the_question_mark_of_the_tab_row_opens_the_help_menu) {
    Window_Fixture fixture;
    load_texts("English");
    Tfrm_ifc_view window;
    window.show();
    BOOST_REQUIRE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.ribbon, Qt::LeftButton, {}, window.ribbon->help_button_rect().center());
    // The menu opens as a popup of its own, so it is fetched from the application rather than
    // searched for among the window's children.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    BOOST_REQUIRE(menu != nullptr);
    // The very same menu object as the one behind the ribbon item is expected, not a copy with
    // equal entries. The inner parentheses make the test see a plain bool, so the pointers need
    // not be printable.
    BOOST_TEST((menu == window.item("btn_help2").DropDownMenu()));
    QStringList entries;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) entries << a->objectName();
    for (const char* name : {"btn_help_center", "btn_tutorials", "btn_contact"})
        BOOST_TEST(entries.contains(QString::fromLatin1(name)),
                   name << " in " << entries.join(QStringLiteral(", ")));
    menu->hide();
    program_texts.clear();
}

// Made about 300 pixels wide, the window's tab row ends before the question mark, which still
// opens the help menu, and each tab is a click away: in the row or in the list at its end.
BOOST_AUTO_TEST_CASE(a_narrow_window_keeps_its_tabs_clear_of_the_question_mark_and_each_tab_reachable) {
    Window_Fixture fixture;
    load_texts("English");
    Tfrm_ifc_view window;
    window.show();
    BOOST_REQUIRE(QTest::qWaitForWindowExposed(&window));
    window.resize(300, 600);
    QTest::qWait(50);
    Ribbon& ribbon = *window.ribbon;
    // 300 is what was asked for, but the layout or the window manager may hold the window wider.
    // Up to 420 still counts as narrow; beyond that the checks below would prove nothing.
    BOOST_TEST_REQUIRE(ribbon.width() <= 420);
    const QRect help = ribbon.help_button_rect();
    BOOST_TEST_REQUIRE(help.right() < ribbon.width());
    const QRect overflow = ribbon.overflow_button_rect();
    // An empty rectangle means there is no overflow button, which is fine as long as no tab is
    // missing from the row.
    BOOST_TEST((overflow.isEmpty() || overflow.right() < help.left()));
    std::vector<QString> listed;
    for (int i = 0; i < ribbon.tab_count(); ++i) {
        const Ribbon::Tab& tab = ribbon.tab_at(i);
        if (!tab.visible) continue;
        const QRect r = ribbon.tab_rect(tab.name);
        // A visible tab without a rectangle has no place in the row, so it must be found in the
        // overflow list below. Each visible tab thus goes through one of the two checks.
        if (r.isEmpty()) {
            listed.push_back(tab.name);
            continue;
        }
        BOOST_TEST(r.right() < help.left(), tab.caption.toStdString());
        BOOST_TEST((overflow.isEmpty() || r.right() < overflow.left()), tab.caption.toStdString());
    }
    for (const QString& name : listed) {
        BOOST_TEST_REQUIRE(!overflow.isEmpty());
        // The rectangle was read before the first click, so the button must stay where it is while
        // the active tab changes from one pass to the next.
        QTest::mouseClick(&ribbon, Qt::LeftButton, {}, overflow.center());
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        BOOST_TEST_REQUIRE(menu != nullptr);
        // The entries carry the tab's name as their object name, so they are found without
        // depending on the language.
        QAction* entry = menu->findChild<QAction*>(name);
        BOOST_TEST_REQUIRE(entry != nullptr, name.toStdString());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
        BOOST_TEST(ribbon.active_tab() == name);
    }
    QTest::mouseClick(&ribbon, Qt::LeftButton, {}, help.center());
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    BOOST_TEST_REQUIRE(menu != nullptr);
    BOOST_TEST((menu == window.item("btn_help2").DropDownMenu()));
    menu->hide();
    program_texts.clear();
}

// About 420 pixels wide even the folded groups of a tab do not fit: the row scrolls behind an arrow
// at each end with groups beyond it, each group can be brought whole into sight by clicking the
// arrows and is then the widget under the mouse at its button (nothing lies over it), and the
// arrows go once the window is wide again.
BOOST_AUTO_TEST_CASE(a_window_too_narrow_for_the_folded_groups_scrolls_them_behind_arrows) {
    Window_Fixture fixture;
    load_texts("English");
    Tfrm_ifc_view window;
    window.show();
    BOOST_REQUIRE(QTest::qWaitForWindowExposed(&window));
    window.resize(420, 600);
    QTest::qWait(50);
    Ribbon& ribbon = *window.ribbon;
    BOOST_TEST_REQUIRE(ribbon.width() <= 420);
    // Counts the tabs that really had to scroll. If none did, the checks in the loop would be
    // skipped and the case would pass for nothing; the test after the loop prevents that.
    int scrolled_tabs = 0;
    for (int t = 0; t < ribbon.tab_count(); ++t) {
        const Ribbon::Tab& tab = ribbon.tab_at(t);
        // A tab that is only in the overflow list has no rectangle to click, so it is passed over
        // here.
        if (!tab.visible || ribbon.tab_rect(tab.name).isEmpty()) continue;
        QTest::mouseClick(&ribbon, Qt::LeftButton, {}, ribbon.tab_rect(tab.name).center());
        BOOST_TEST_REQUIRE(ribbon.active_tab() == tab.name);
        QApplication::processEvents();
        QWidget& page = *tab.page;
        auto* left = page.findChild<QToolButton*>(QStringLiteral("ribbon_scroll_left"));
        auto* right = page.findChild<QToolButton*>(QStringLiteral("ribbon_scroll_right"));
        BOOST_TEST_REQUIRE(left != nullptr);
        BOOST_TEST_REQUIRE(right != nullptr);
        // With nothing beyond the right end the whole tab fits, and there is nothing to scroll.
        if (!right->isVisible()) continue;
        ++scrolled_tabs;
        BOOST_TEST(!left->isVisible(), tab.caption.toStdString() << " starts at its first group");
        for (Ribbon_Group* group : tab.page->groups()) {
            if (group->isHidden()) continue;
            const std::string name = tab.caption.toStdString() + "/" + group->caption().toStdString();
            // The arrow towards the group until the whole of it is in sight, clear of both arrows.
            const auto in_sight = [&] {
                // The group's place in page coordinates, taken anew on each call because a click
                // on an arrow moves the groups.
                const QRect r(group->mapTo(&page, QPoint(0, 0)), group->size());
                // The free stretch runs from the first pixel after the left arrow up to, but not
                // including, the right arrow. With a left arrow covering x 0 to 15 a group must
                // start at 16 or later; a hidden arrow takes no room.
                const int from = left->isVisible() ? left->geometry().right() + 1 : 0;
                const int to = right->isVisible() ? right->geometry().left() : page.width();
                return r.left() >= from && r.right() < to;
            };
            // The limit ends the loop should the arrows stop moving the row; the requirement after
            // it then fails with the group's name.
            for (int clicks = 0; clicks < 40 && !in_sight(); ++clicks) {
                // The group's left edge decides the way: on a page 420 wide, one starting at 300
                // lies beyond 210 and needs the right arrow, one starting at -50 the left.
                const bool beyond_right = group->mapTo(&page, QPoint(0, 0)).x() > page.width() / 2;
                QToolButton* arrow = beyond_right ? right : left;
                BOOST_TEST_REQUIRE(arrow->isVisible(), name);
                QTest::mouseClick(arrow, Qt::LeftButton, {}, arrow->rect().center());
            }
            BOOST_TEST_REQUIRE(in_sight(), name);
            // Its first shown button is what the mouse finds there.
            Ribbon_Button* button = group->collapsed() ? group->collapsed_button() : nullptr;
            for (Ribbon_Button* b : group->findChildren<Ribbon_Button*>())
                if (button == nullptr && b->isVisible()) button = b;
            BOOST_TEST_REQUIRE(button != nullptr, name);
            const QPoint at = button->mapTo(&window, button->rect().center());
            // childAt gives the topmost widget at that point, so an arrow or a neighbouring group
            // lying over the button would be returned in its place.
            BOOST_TEST(window.childAt(at) == button, name);
            // The group's caption is drawn in its own width: the next group starts after it.
            const QRect caption_row(group->mapTo(&window, QPoint(0, 0)), group->size());
            BOOST_TEST(QFontMetrics(group->font()).horizontalAdvance(group->caption()) <= caption_row.width(),
                       name);
        }
        // A folded group's button opens its links where it was clicked into sight.
        for (Ribbon_Group* group : tab.page->groups())
            if (!group->isHidden() && group->collapsed()) {
                Ribbon_Button& folded = *group->collapsed_button();
                bool opened = false;
                // Queued before the click, because a menu that runs its own event loop would hold
                // the click until it is closed. The timer then fires inside that loop, notes the
                // popup and closes it.
                QTimer::singleShot(0, [&opened] {
                    QWidget* popup = QApplication::activePopupWidget();
                    opened = popup != nullptr;
                    if (popup != nullptr) popup->close();
                });
                QTest::mouseClick(&folded, Qt::LeftButton, {}, folded.rect().center());
                // If the click came back at once, the timer fires here. It must have run before
                // the block ends, since it writes to the local variable opened.
                QApplication::processEvents();
                BOOST_TEST(opened, group->caption().toStdString());
                // One folded group for each tab is enough to show that the button works after
                // scrolling.
                break;
            }
    }
    BOOST_TEST(scrolled_tabs >= 1);
    // Wide enough for the groups to fit again, so both arrows have to go on each visible tab, also
    // on those that were not scrolled before.
    window.resize(1400, 600);
    QTest::qWait(50);
    for (int t = 0; t < ribbon.tab_count(); ++t) {
        const Ribbon::Tab& tab = ribbon.tab_at(t);
        if (!tab.visible) continue;
        ribbon.set_active_tab(tab.name);
        QApplication::processEvents();
        for (const char* arrow : {"ribbon_scroll_left", "ribbon_scroll_right"})
            BOOST_TEST(!tab.page->findChild<QToolButton*>(QString::fromLatin1(arrow))->isVisible(),
                       tab.caption.toStdString() << " " << arrow);
    }
    program_texts.clear();
}

// A placement stored on a larger screen, or at a smaller scale factor: the window fits the screen's
// free area as it shows, so its status bar and the question mark at the ribbon's end are seen.
BOOST_AUTO_TEST_CASE(a_stored_placement_larger_than_the_screen_is_made_to_fit_it_as_the_window_shows) {
    Window_Fixture fixture;
    load_texts("English");
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    // Stored before the window is built, under the id by which it looks up its placement. On a
    // free area of 1280 by 800 at the origin this asks for 1980 by 1300 starting at x -40, so it
    // is too large in both directions and also begins outside at the left.
    KV_window_config& placement = main_config->okna.add_item();
    placement.id = "Widok 3D";
    placement.left = free.left() - 40;
    placement.top = free.top() + 30;
    placement.width = free.width() + 700;
    placement.height = free.height() + 500;
    Tfrm_ifc_view window;
    window.show();
    BOOST_TEST_REQUIRE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(20);
    BOOST_TEST(free.contains(window.geometry()), window.geometry() << " on " << free);
    QStatusBar* status = window.statusBar();
    // Checked by itself in screen coordinates: the window's rectangle could fit while its layout
    // still pushes the status bar below the edge.
    const QRect bar(status->mapToGlobal(QPoint(0, 0)), status->size());
    BOOST_TEST(free.contains(bar), bar << " on " << free);
    const QRect help = window.ribbon->help_button_rect();
    BOOST_TEST(free.contains(help.translated(window.ribbon->mapToGlobal(QPoint(0, 0)))));
    // The question mark still opens its menu, and Escape closes it.
    QTest::mouseClick(window.ribbon, Qt::LeftButton, {}, help.center());
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    BOOST_TEST_REQUIRE(menu != nullptr);
    QTest::keyClick(menu, Qt::Key_Escape);
    BOOST_TEST(QApplication::activePopupWidget() == nullptr);
    // A size the code gives later is its own.
    window.resize(free.width() + 100, 300);
    // The fitting belongs to showing the window. A resize by code afterwards must not be cut back
    // to the screen, so a width 100 pixels beyond it is expected to stand.
    BOOST_TEST(window.width() == free.width() + 100);
    program_texts.clear();
}

// The open dialog shows the names and the size, type and date columns whole.
BOOST_AUTO_TEST_CASE(the_open_dialog_shows_its_detail_columns_whole) {
    Window_Fixture fixture;
    load_texts("English");
    Tfrm_ifc_view window;
    window.show();
    bool seen = false;
    // Triggering the item does not come back until the dialog is closed, so the checks are queued
    // first and run inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        BOOST_TEST_REQUIRE(dialog != nullptr);
        dialog->setDirectory(QStringLiteral(TESSALINE_SAMPLES_DIR "/opensourceBIM-TestFiles"));
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        BOOST_TEST_REQUIRE(view != nullptr);
        // The folder is listed by a thread of the toolkit's: wait for its rows.
        QDeadlineTimer listed(60000);
        while (view->model()->rowCount(view->rootIndex()) == 0 && !listed.hasExpired())
            QTest::qWait(20);
        // The rows can be there a moment before the columns are fitted to them; this pause lets
        // the sizes settle before they are measured.
        QTest::qWait(50);
        BOOST_TEST_REQUIRE(view->model()->rowCount(view->rootIndex()) > 0);
        QHeaderView* header = view->header();
        // Only on request: with this variable set, a picture of the dialog is kept in the folder
        // it names.
        if (const char* out = std::getenv("TESSALINE_SCREENSHOT_DIR"))
            dialog->grab().save(QString::fromUtf8(out) + QStringLiteral("/open_dialog.png"));
        for (int column = 0; column < header->count(); ++column) {
            if (header->isSectionHidden(column)) continue;
            // Each text of the column fits beside the margins of a cell (the name beside its icon).
            int wanted = header->sectionSizeHint(column);
            for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
                const QString text = view->model()->index(row, column, view->rootIndex()).data().toString();
                // The widest text counts, starting from what the header itself asks for. A text
                // 100 pixels wide needs 132 in the name column, where the icon stands beside it,
                // and 106 in the others.
                wanted =
                    std::max(wanted, view->fontMetrics().horizontalAdvance(text) + (column == 0 ? 32 : 6));
            }
            BOOST_TEST(header->sectionSize(column) >= wanted, "column " << column);
        }
        // Set only when the checks above were reached and went through, so a dialog that never
        // opened fails the case.
        seen = true;
        // Closes the dialog without choosing a file, which lets the trigger call below return.
        dialog->reject();
    });
    window.item("btn_open").trigger();
    BOOST_TEST(seen);
    program_texts.clear();
}

// The open dialog names a project a project in the type column, not by the zip archive it is inside,
// and offers projects and models each under their own filter, in both languages.
struct Type_Row {
    // The type names and the project filter expected in one language. They are compared as UTF-8
    // text.
    const char* language;
    const char* project_type;
    const char* model_type;
    const char* project_filter;
};
std::ostream& operator<<(std::ostream& os, const Type_Row& r) {
    return os << r.language;
}
const Type_Row type_rows[] = {
    {"English", "Tessaline project", "IFC model", "Tessaline projects (*.tsf *.TSF *.tbp *.TBP)"},
    {"Polski", "Projekt Tessaline", "Model IFC", "Projekty Tessaline (*.tsf *.TSF *.tbp *.TBP)"},
};

BOOST_DATA_TEST_CASE(the_open_dialog_names_projects_as_the_programs_own, bdata::make(type_rows), row) {
    Window_Fixture fixture;
    load_texts(row.language);
    QTemporaryDir folder;
    BOOST_TEST_REQUIRE(folder.isValid());
    // A project begins as every zip archive does, which is all the desktop's type database sees.
    const QByteArray empty_zip = QByteArray("PK\x03\x04", 4) + QByteArray(26, '\0');
    for (const char* name : {"house.TSF", "house.ifc"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        BOOST_TEST_REQUIRE(file.open(QIODevice::WriteOnly));
        // Index 6 is the first letter of the extension, after the five letters of "house" and the
        // dot: T for the project, i for the model.
        file.write(name[6] == 'T' ? empty_zip : QByteArray("ISO-10303-21;\n"));
    }
    Tfrm_ifc_view window;
    window.show();
    // Filled inside the timer and checked after the dialog has closed. They stay empty if the
    // dialog never came up, and the comparisons then fail.
    QString project_type, model_type;
    QStringList filters;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        BOOST_TEST_REQUIRE(dialog != nullptr);
        filters = dialog->nameFilters();
        dialog->setDirectory(folder.path());
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        BOOST_TEST_REQUIRE(view != nullptr);
        // Looks a file up by its name in column 0 and returns its type from column 2. An empty
        // result stands both for a file not listed yet and for a type not found yet, which is what
        // the wait below goes by.
        auto type_of = [&](const QString& name) {
            for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
                if (view->model()->index(r, 0, view->rootIndex()).data().toString() == name)
                    return view->model()->index(r, 2, view->rootIndex()).data().toString();
            return QString();
        };
        // The folder is listed, and its types found, by a thread of the toolkit's.
        QDeadlineTimer listed(60000);
        // Both files must have a type, as the rows may turn up before their types do.
        while ((type_of(QStringLiteral("house.TSF")).isEmpty() ||
                type_of(QStringLiteral("house.ifc")).isEmpty()) &&
               !listed.hasExpired())
            QTest::qWait(20);
        if (const char* out = std::getenv("TESSALINE_SCREENSHOT_DIR"))
            dialog->grab().save(QString::fromUtf8(out) + QStringLiteral("/open_dialog_types_") +
                                QString::fromLatin1(row.language) + QStringLiteral(".png"));
        project_type = type_of(QStringLiteral("house.TSF"));
        model_type = type_of(QStringLiteral("house.ifc"));
        dialog->reject();
    });
    window.item("btn_open").trigger();
    BOOST_TEST(project_type.toStdString() == row.project_type);
    BOOST_TEST(model_type.toStdString() == row.model_type);
    BOOST_TEST(filters.contains(QString::fromUtf8(row.project_filter)), filters.join(u'|').toStdString());
    program_texts.clear();
}

// The recent files follow their header at once, however tall the commands beside them make the menu,
// and a click on one opens it.
BOOST_AUTO_TEST_CASE(the_recent_files_follow_their_header_and_a_click_opens_one) {
    Window_Fixture fixture;
    load_texts("English");
    Tfrm_ifc_view window;
    window.show();
    BOOST_TEST_REQUIRE(QTest::qWaitForWindowExposed(&window));
    const std::string recent = TESSALINE_SAMPLES_DIR "/opensourceBIM-TestFiles/compare_by_name_rev_1.ifc";
    main_config->ostatnio_otwarte.add(UnicodeString::from_utf8(recent));
    Application_Menu& menu = window.ribbon->application_menu();
    QTest::mouseClick(window.ribbon, Qt::LeftButton, {}, window.ribbon->application_button_rect().center());
    BOOST_TEST_REQUIRE(menu.isVisible());
    QLabel* header = nullptr;
    // The header has no name to search by, so it is found by its English text; the texts loaded
    // above are needed for this.
    for (QLabel* label : menu.findChildren<QLabel*>())
        if (label->text() == QStringLiteral("Recent files")) header = label;
    BOOST_TEST_REQUIRE(header != nullptr);
    QToolButton* entry = only_recent_file_button(menu);
    // The header's text sits at the top of the pane, the entry right under it.
    const QRect text = header->fontMetrics().boundingRect(header->text());
    // The first row below the header, as height counts one past its last pixel. An entry that
    // starts exactly here touches the header without overlapping it.
    const int header_bottom = header->mapTo(&menu, QPoint(0, header->height())).y();
    const int entry_top = entry->mapTo(&menu, QPoint(0, 0)).y();
    // Twelve pixels are allowed for margins. A header stretched to fill a tall menu would be far
    // higher than its text and push the entries down.
    BOOST_TEST(header->height() <= text.height() + 12, header->height());
    BOOST_TEST(entry_top >= header_bottom);
    BOOST_TEST(entry_top - header_bottom <= 12, entry_top - header_bottom);
    QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
    // The click must both close the menu and open the file, and open it only once.
    BOOST_TEST(!menu.isVisible());
    BOOST_REQUIRE(window.opened_paths().size() == 1u);
    BOOST_TEST(QString::fromStdWString(window.opened_paths()[0]).toStdString() == recent);
    program_texts.clear();
}

// The application menu by the keyboard alone: it opens on the first command, the arrows walk the
// commands and go over to the recent files, Enter opens the chosen file and Escape closes the menu.
BOOST_AUTO_TEST_CASE(the_application_menu_is_walked_and_used_with_the_keyboard) {
    Window_Fixture fixture;
    load_texts("English");
    Tfrm_ifc_view window;
    window.show();
    BOOST_TEST_REQUIRE(QTest::qWaitForWindowExposed(&window));
    const std::string first = TESSALINE_SAMPLES_DIR "/opensourceBIM-TestFiles/compare_by_name_rev_1.ifc";
    const std::string second = TESSALINE_SAMPLES_DIR "/opensourceBIM-TestFiles/compare_by_name_rev_2.ifc";
    main_config->ostatnio_otwarte.add(UnicodeString::from_utf8(first));
    main_config->ostatnio_otwarte.add(UnicodeString::from_utf8(second));
    Application_Menu& menu = window.ribbon->application_menu();
    const auto open_menu = [&] {
        QTest::mouseClick(window.ribbon, Qt::LeftButton, {},
                          window.ribbon->application_button_rect().center());
        BOOST_TEST_REQUIRE(menu.isVisible());
    };
    // Gives the command behind the entry chosen by keyboard, or null when none is chosen, so the
    // comparisons below fail instead of crashing.
    const auto chosen = [&]() -> QAction* {
        Ribbon_Button* b = menu.keyboard_entry();
        return b != nullptr ? b->defaultAction() : nullptr;
    };
    open_menu();
    // Opening the menu already chooses the first command; no key has been pressed yet.
    BOOST_TEST(chosen() == &window.item("btn_open"));
    QTest::keyClick(&menu, Qt::Key_Down);
    BOOST_TEST(chosen() != &window.item("btn_open"));
    BOOST_TEST(menu.keyboard_entry()->keyboard_hot());
    // Up from the first command goes round to the last.
    QTest::keyClick(&menu, Qt::Key_Up);
    QTest::keyClick(&menu, Qt::Key_Up);
    BOOST_TEST(chosen() == menu.actions().back());
    // Escape closes the menu and leaves nothing chosen for the next time.
    QTest::keyClick(&menu, Qt::Key_Escape);
    BOOST_TEST(!menu.isVisible());
    open_menu();
    BOOST_TEST(chosen() == &window.item("btn_open"));
    // Over to the recent files: the newest first, then the one before it, which Enter opens.
    QTest::keyClick(&menu, Qt::Key_Right);
    const QList<QAction*> files = menu.pane_links().actions();
    BOOST_TEST_REQUIRE(files.size() == 2);
    BOOST_TEST(chosen() == files[0]);
    QTest::keyClick(&menu, Qt::Key_Down);
    BOOST_TEST(chosen() == files[1]);
    // Read from the chosen entry itself and before Enter, so the file opened is compared with what
    // the user had selected.
    const std::string picked = files[1]->data().toString().toStdString();
    QTest::keyClick(&menu, Qt::Key_Return);
    BOOST_TEST(!menu.isVisible());
    BOOST_REQUIRE(window.opened_paths().size() == 1u);
    BOOST_TEST(QString::fromStdWString(window.opened_paths()[0]).toStdString() == picked);
    program_texts.clear();
}

// The commands do not move down as the recent list grows.
BOOST_AUTO_TEST_CASE(the_menu_commands_stay_at_the_top_however_many_recent_files_there_are) {
    Window_Fixture fixture;
    load_texts("English");
    Tfrm_ifc_view window;
    window.show();
    const std::string recent = TESSALINE_SAMPLES_DIR "/opensourceBIM-TestFiles/compare_by_name_rev_1.ifc";
    Application_Menu& menu = window.ribbon->application_menu();
    // Opens the menu, measures how far down the open command's button lies and hides the menu
    // again, so that the next call opens it afresh with the list as it is then.
    auto open_top = [&] {
        QTest::mouseClick(window.ribbon, Qt::LeftButton, {},
                          window.ribbon->application_button_rect().center());
        BOOST_TEST_REQUIRE(menu.isVisible());
        QWidget* open = nullptr;
        // The button is known by the action it carries, not by its text or its place, as the place
        // is what is being measured.
        for (QWidget* w : menu.findChildren<QWidget*>())
            if (auto* b = dynamic_cast<QToolButton*>(w);
                b != nullptr && b->defaultAction() == &window.item("btn_open"))
                open = b;
        BOOST_TEST_REQUIRE(open != nullptr);
        const int top = open->mapTo(&menu, QPoint(0, 0)).y();
        menu.hide();
        return top;
    };
    main_config->ostatnio_otwarte.add(UnicodeString::from_utf8(recent));
    const int with_one = open_top();
    QDirIterator files(QStringLiteral(TESSALINE_SAMPLES_DIR), {QStringLiteral("*.ifc")}, QDir::Files,
                       QDirIterator::Subdirectories);
    // Fills the list with the sample models found in the folder and those below it.
    while (files.hasNext())
        main_config->ostatnio_otwarte.add(to_unicode(files.next()));
    // With only a few entries the pane might not be taller than the commands, and the comparison
    // would show nothing.
    BOOST_TEST_REQUIRE(main_config->ostatnio_otwarte.count() > 5);
    BOOST_TEST(open_top() == with_one);
    program_texts.clear();
}

BOOST_AUTO_TEST_CASE(a_bar_without_a_text_shows_its_key_and_items_keep_their_design_captions) {
    Window_Fixture fixture;
    program_texts.clear();
    Tfrm_ifc_view window;
    // The two fall back differently: a group without a text shows its key, while an item keeps the
    // caption it was designed with.
    BOOST_TEST(window.ribbon->find_group(QStringLiteral("bar_mode"))->caption() ==
               QStringLiteral("bar_mode"));
    BOOST_TEST(window.item("btn_zoom_all").text() == QStringLiteral("Pokaż wszystko"));
    program_texts.clear();
}

BOOST_AUTO_TEST_CASE(with_item_names_every_item_shows_its_component_name) {
    // The switch must win over the loaded texts, which is why the English ones are loaded as well.
    Window_Fixture fixture({"-item_names"});
    load_texts("English");
    Tfrm_ifc_view window;
    int seen = 0;
    for (Bar_Item* item : window.manager->items()) {
        BOOST_TEST(item->text() == item->objectName());
        ++seen;
    }
    // Makes sure the loop really went over the ribbon's items; with an empty list it would have
    // checked nothing.
    BOOST_TEST(seen > 100);
    program_texts.clear();
}

BOOST_AUTO_TEST_CASE(the_tabs_and_items_hidden_at_start_stay_hidden) {
    Window_Fixture fixture;
    Tfrm_ifc_view window;
    BOOST_TEST(!window.ribbon->tab_visible(QStringLiteral("tab_schedule")));
    BOOST_TEST(!window.ribbon->tab_visible(QStringLiteral("tab_debug")));
    BOOST_TEST(window.ribbon->tab_visible(QStringLiteral("tab_changes")));
    BOOST_TEST(window.ribbon->tab_visible(QStringLiteral("tab_plugins")));
    // These items are hidden one by one, apart from the tabs they belong to.
    for (const char* name :
         {"btn_unit_szt", "btn_move", "btn_filtr", "btn_hide_after_measure", "btn_light_back_faces"})
        BOOST_TEST(!window.item(name).isVisible(), name);
    // The Tags are compared as exact numbers, so giving these items other ones shows up here.
    BOOST_TEST(window.item("btn_structure").Tag == 1);
    BOOST_TEST(window.item("btn_merge_storey_revisions").Tag == 8);
    BOOST_TEST(window.item("btn_show_only_changed").Tag == 1);
    BOOST_TEST(window.item("btn_multiple_options").text() == window.item("btn_multiple_measure").text());
    BOOST_TEST(window.item("btndx_store").isVisible());
}

BOOST_AUTO_TEST_CASE(back_face_lighting_without_debug_starts_as_standard_lighting) {
    Window_Fixture fixture;
    // Set before the window is built, as a stored setting would be. Without the debug switch the
    // window puts 0 into the settings themselves, and the pressed button follows that value.
    main_config->lighting_type = 3;
    Tfrm_ifc_view window;
    BOOST_TEST(main_config->lighting_type == 0);
    BOOST_TEST(window.item("btn_light_standard").Down());
    BOOST_TEST(!window.item("btn_light_back_faces").Down());
}

BOOST_AUTO_TEST_CASE(every_shown_ribbon_button_has_a_picture) {
    Window_Fixture fixture;
    Tfrm_ifc_view window;
    int checked = 0;
    for (int i = 0; i < window.ribbon->tab_count(); ++i)
        for (Ribbon_Group* group : window.ribbon->tab_at(i).page->groups())
            for (Ribbon_Button* button : group->buttons()) {
                // Items hidden on purpose need no picture, as nobody sees them.
                if (!button->defaultAction()->isVisible()) continue;
                BOOST_TEST(!button->icon().isNull(), button->defaultAction()->objectName());
                ++checked;
            }
    BOOST_TEST(checked > 50);
}

BOOST_AUTO_TEST_CASE(clicking_a_two_state_ribbon_button_changes_its_setting) {
    Window_Fixture fixture;
    Tfrm_ifc_view window;
    window.show();
    bool before = main_config->edges;
    // The button must be on the shown tab to be clicked like a user would.
    window.ribbon->set_active_tab(QStringLiteral("tab_view"));
    Ribbon_Button* edges =
        window.ribbon->find_group(QStringLiteral("bar_view"))->button_of(&window.item("btn_edges"));
    BOOST_REQUIRE(edges);
    QTest::mouseClick(edges, Qt::LeftButton);
    // The old value is compared rather than a fixed one, so the case does not depend on the
    // default. Setting and pressed state have to change together.
    BOOST_TEST(main_config->edges == !before);
    BOOST_TEST(window.item("btn_edges").Down() == !before);
}

BOOST_AUTO_TEST_CASE(a_skin_button_changes_the_skin_and_the_ribbon_colours) {
    Window_Fixture fixture;
    Tfrm_ifc_view window;
    // What fresh settings give; the change below is measured against it.
    BOOST_TEST(window.ribbon->color_scheme().name == QStringLiteral("LightGray"));
    BOOST_TEST(window.item("btn_modern_white").Down());
    // No events are handled between the trigger and the checks, so setting, colours and pressed
    // buttons must all be up to date when it returns. The button of the old skin has to come up
    // again.
    window.item("btn_graphite").trigger();
    BOOST_TEST((main_config->skin == SkinType::Black2010));
    BOOST_TEST(window.ribbon->color_scheme().name == QStringLiteral("Black"));
    BOOST_TEST(window.item("btn_graphite").Down());
    BOOST_TEST(!window.item("btn_modern_white").Down());
}

BOOST_DATA_TEST_CASE(the_tree_panel_width_is_kept_within_the_window, bdata::make(size_rows), row) {
    BOOST_TEST(tree_panel_width(row.window_width, row.panel_grid_width) == row.expected);
    // The height of the property pages obeys the same limits as the width of the tree panel, so
    // one table serves both, with the first number read as a height here.
    BOOST_TEST(property_pages_height(row.window_width, row.panel_grid_width) == row.expected);
}

BOOST_AUTO_TEST_CASE(a_narrow_window_gets_a_narrower_tree_panel) {
    Window_Fixture fixture;
    main_config->panel_grid_width = 365;
    Tfrm_ifc_view window;
    window.show();
    window.resize(300, 600);
    QCoreApplication::processEvents();
    // The expected 200 only holds for a window of exactly 300, so the case stops here if the
    // window was not given that width.
    BOOST_REQUIRE(window.width() == 300);
    window.restore_panel_sizes();
    QCoreApplication::processEvents();
    BOOST_TEST(window.pnl_grid->width() == 200);
    window.resize(1000, 700);
    QCoreApplication::processEvents();
    window.restore_panel_sizes();
    QCoreApplication::processEvents();
    // Getting 365 back shows that the narrow panel was a matter of display only and did not
    // overwrite the stored width.
    BOOST_TEST(window.pnl_grid->width() == 365);
}

BOOST_AUTO_TEST_CASE(escape_ends_a_cut_mode_and_then_goes_to_the_view) {
    Window_Fixture fixture;
    Tfrm_ifc_view window;
    Recording_View& view = record_view(window);
    window.show();
    // Any mode other than 0 gives the first Escape something to end.
    view.set_interaction_mode(3);
    QTest::keyClick(window.view, Qt::Key_Escape);
    BOOST_TEST(view.interaction_mode() == 0);
    BOOST_TEST(view.redraws == 1);
    // The first Escape is used up by ending the mode. Only the second, pressed in mode 0, is
    // passed on to the view.
    BOOST_TEST(view.keys.empty());
    QTest::keyClick(window.view, Qt::Key_Escape);
    BOOST_REQUIRE(view.keys.size() == 1u);
    BOOST_TEST(view.keys[0] == Qt::Key_Escape);
}

BOOST_AUTO_TEST_CASE(backspace_in_the_tree_reaches_the_view_and_is_swallowed) {
    Window_Fixture fixture;
    Tfrm_ifc_view window;
    Recording_View& view = record_view(window);
    window.show();
    // The key is pressed in the tree, not in the view, so it reaches the view only if the window
    // passes it on.
    window.grid->setFocus();
    QTest::keyClick(window.grid, Qt::Key_Backspace);
    BOOST_REQUIRE(view.keys.size() == 1u);
    BOOST_TEST(view.keys[0] == Qt::Key_Backspace);
    // Other keys reach the view too and then the grid.
    QTest::keyClick(window.grid, Qt::Key_Down);
    BOOST_TEST(view.keys.size() == 2u);
}

BOOST_DATA_TEST_CASE(quick_wheel_steps_make_one_zoom_in_the_undo_history, bdata::make(wheel_rows), row) {
    Window_Fixture fixture;
    Tfrm_ifc_view window;
    // The camera as numbers before the first step, to compare with after undoing.
    std::vector<double> start = window.view_link().camera();
    for (long long t : row.times_ms)
        window.renderer_mouse_wheel(Qt::NoModifier, 120, QPoint(10, 10), t);
    // The times are handed in with each step, so the pauses are exact and the case need not wait
    // for them.
    BOOST_TEST(window.undo_history().count() == row.entries);
    std::vector<double> end = window.view_link().camera();
    BOOST_TEST(end != start);
    // Index 0 is the oldest entry, so this takes all of them back. The numbers must match exactly,
    // which calls for stored cameras rather than zooming back by calculation.
    window.undo_history().undo_to(0);
    BOOST_TEST(window.view_link().camera() == start, boost::test_tools::per_element());
    // Redoes up to and including the last entry: with two entries that is index 1.
    window.undo_history().redo_to(row.entries - 1);
    BOOST_TEST(window.view_link().camera() == end, boost::test_tools::per_element());
}

BOOST_AUTO_TEST_CASE(ctrl_shift_wheel_takes_the_next_cutting_plane_in_either_direction) {
    Window_Fixture fixture;
    Tfrm_ifc_view window;
    Recording_View& view = record_view(window);
    view.cutting = true;
    view.planes = 3;
    std::vector<int> seen;
    // The direction changes with each step, yet the plane goes 1, 2, 0, 1: only the fact of a step
    // counts, and after the last of the three planes comes the first again.
    for (int delta : {120, -120, 120, -120}) {
        window.renderer_mouse_wheel(Qt::ControlModifier | Qt::ShiftModifier, delta, QPoint(), 0);
        seen.push_back(view.plane);
    }
    BOOST_TEST(seen == (std::vector<int>{1, 2, 0, 1}), boost::test_tools::per_element());
    // With a single plane there is none to change to, so the index is left at the 1 from before.
    view.planes = 1;
    window.renderer_mouse_wheel(Qt::ControlModifier | Qt::ShiftModifier, 120, QPoint(), 0);
    BOOST_TEST(view.plane == 1);
    // Shift alone moves the current plane instead of choosing another; a turn of -120 arrives as a
    // single step of -1.
    window.renderer_mouse_wheel(Qt::ShiftModifier, -120, QPoint(), 0);
    BOOST_TEST(view.plane_steps == (std::vector<int>{-1}), boost::test_tools::per_element());
    // Neither choosing nor moving a plane may add a zoom to the undo history.
    BOOST_TEST(window.undo_history().count() == 0);
}

BOOST_AUTO_TEST_CASE(ctrl_wheel_in_a_cut_mode_steps_the_cut_mode) {
    Window_Fixture fixture;
    Tfrm_ifc_view window;
    // A turn towards the user (negative delta) takes the next mode, away from the user the previous.
    window.view_link().set_interaction_mode(5);
    window.renderer_mouse_wheel(Qt::ControlModifier, -120, QPoint(), 0);
    BOOST_TEST(window.view_link().interaction_mode() == 1);
    window.renderer_mouse_wheel(Qt::ControlModifier, 120, QPoint(), 0);
    BOOST_TEST(window.view_link().interaction_mode() == 5);
    window.renderer_mouse_wheel(Qt::ControlModifier, 120, QPoint(), 0);
    BOOST_TEST(window.view_link().interaction_mode() == 4);
}

BOOST_AUTO_TEST_CASE(ctrl_switches_to_multiple_measurement_while_it_is_held) {
    Window_Fixture fixture;
    Tfrm_ifc_view window;
    window.view_link().set_interaction_mode(6);
    // Calls the window's key handler directly, so the case depends neither on focus nor on a shown
    // window.
    window.form_key_down(Qt::Key_Control, Qt::ControlModifier);
    BOOST_TEST(window.item("btn_multiple_measure").Down());
    window.form_key_up(Qt::Key_Control, Qt::NoModifier);
    BOOST_TEST(!window.item("btn_multiple_measure").Down());
    // In this mode Ctrl must not touch the button, so the switch depends on the mode and not on
    // the key alone.
    window.view_link().set_interaction_mode(21);
    window.form_key_down(Qt::Key_Control, Qt::ControlModifier);
    BOOST_TEST(!window.item("btn_multiple_measure").Down());
}

BOOST_AUTO_TEST_CASE(a_program_update_shows_its_notice_unless_update_checks_are_off) {
    Window_Fixture fixture;
    Tfrm_ifc_view window;
    window.automatic_update_check_disabled = true;
    // The message is handled before the call returns, so the results can be read at once.
    send_message(&window, WM_PROGRAM_UPDATE_FOUND);
    BOOST_TEST(window.pnl_update->isHidden());
    BOOST_TEST(!window.update_available);
    // The notifications are rebuilt even when the notice itself is held back.
    BOOST_TEST(window.notification_rebuilds == 1);
    window.automatic_update_check_disabled = false;
    send_message(&window, WM_PROGRAM_UPDATE_FOUND);
    BOOST_TEST(!window.pnl_update->isHidden());
    BOOST_TEST(window.update_available);
    // The message only sets the flag and shows the panel; it is this call that brings the menu
    // item in line with the flag.
    window.update_controls();
    BOOST_TEST(window.item("btn_update_menu").isVisible());
}

BOOST_AUTO_TEST_CASE(gallery_messages_without_an_object_do_nothing) {
    Window_Fixture fixture;
    Tfrm_ifc_view window;
    // There is nothing to compare here: a handler that used the missing object without looking
    // would crash.
    send_message(&window, WM_DELETE_GALLERY_OBJECT, 0, 0);
    send_message(&window, WM_DELETE_GALLERY_ITEM, 0, 0);
    // The pointer clears itself when its object is destroyed. As no events run before the check,
    // the handler has to delete at once; the message hands the object over, and the sender must
    // not use it afterwards.
    QPointer<QObject> doomed = new QObject;
    send_message(&window, WM_DELETE_GALLERY_OBJECT, 0, reinterpret_cast<std::intptr_t>(doomed.data()));
    BOOST_TEST(!doomed);
}

BOOST_AUTO_TEST_CASE(the_caption_names_the_program_version_and_the_reading_state) {
    Window_Fixture fixture;
    load_texts("English");
    // The caption begins with the application's name, which is global and not set by the fixture.
    QCoreApplication::setApplicationName(QStringLiteral("Tessaline"));
    Tfrm_ifc_view window;
    BOOST_TEST(window.windowTitle().startsWith(QStringLiteral("Tessaline ")));
    window.update_caption(true);
    BOOST_TEST(window.windowTitle().endsWith(QStringLiteral(" - reading")));
    // Set directly, so the caption can be tried without a file on disk.
    window.current_file_name = L"/tmp/house.ifc";
    window.update_caption(false);
    BOOST_TEST(window.windowTitle().endsWith(QStringLiteral(" - /tmp/house.ifc")));
    program_texts.clear();
}

BOOST_AUTO_TEST_CASE(closing_stores_the_panel_sizes) {
    Window_Fixture fixture;
    {
        Tfrm_ifc_view window;
        window.resize(900, 700);
        window.show();
        window.main_splitter->setSizes({250, 640});
    }
    BOOST_TEST(main_config->panel_grid_width == 250);
}

// Two arguments for the program and the path it should open by itself; a null path means that
// nothing may be opened.
struct First_Paint_Row {
    const char* argument;
    const char* second;
    const wchar_t* opened;
    bool in_current_folder = false; // opened names the file in the folder the program started in
};
std::ostream& operator<<(std::ostream& os, const First_Paint_Row& r) {
    return os << r.argument;
}
// A switch's value does not count as a file, as "-lang English" opens nothing. A path with a step
// up in it is shortened before it is opened: "models/../model.ifc" gives model.ifc in the current
// folder. A "tessaline:" address is passed on as written, with its %2F left alone.
const First_Paint_Row first_paint_rows[] = {
    {"/models/my house.ifc", "-lang", L"/models/my house.ifc"},
    // Found by a new user: a file named without its folder ("build/Tessaline samples/a.ifc") went
    // into the recent files as it was written, so that a start from another folder could not open it
    // and the same file, opened again by its whole path, stood in the list twice. It opens by the
    // whole path, as a file handed over by a second start does.
    {"model.ifc", "-lang", L"model.ifc", true},
    {"models/../model.ifc", "-lang", L"model.ifc", true},
    {"tessaline:%2Fmodels%2Fa.ifc", "-lang", L"tessaline:%2Fmodels%2Fa.ifc"},
    {"-lang", "English", nullptr},
    // The file is the first argument that is no switch, also after the switches.
    {"-ignore_GPU", "/models/after a switch.ifc", L"/models/after a switch.ifc"},
    {"-debug", "tessaline:%2Fmodels%2Fb.ifc", L"tessaline:%2Fmodels%2Fb.ifc"},
    // A server-side start with a file opens it and runs on.
    {"/models/a.ifc", "-server_side", L"/models/a.ifc"},
};

// The window of this case is not the first of the process: the earlier cases built theirs.
BOOST_DATA_TEST_CASE(the_first_paint_opens_the_first_argument_also_when_it_is_an_absolute_path,
                     bdata::make(first_paint_rows), row) {
    Window_Fixture fixture{row.argument, row.second};
    // Opening from the arguments happens once in a process, and earlier cases have used that up.
    // It must be armed again before this window paints for the first time.
    arm_first_paint();
    Tfrm_ifc_view window;
    window.show();
    // A file that should open is waited for as long as a loaded machine may take; one that must
    // not is given the half second it had before.
    (void)QTest::qWaitFor([&] { return !window.opened_paths().empty(); },
                          row.opened == nullptr ? 500 : 60000);
    if (row.opened == nullptr) {
        BOOST_TEST(window.opened_paths().empty());
    } else {
        // Exactly one, so painting again while waiting must not open the file a second time.
        BOOST_REQUIRE(window.opened_paths().size() == 1u);
        const std::wstring opened =
            row.in_current_folder ? QDir::current().filePath(QString::fromWCharArray(row.opened)).toStdWString()
                                  : std::wstring(row.opened);
        BOOST_TEST((window.opened_paths()[0] == opened));
    }
    // It acts once: a window shown later opens nothing.
    Tfrm_ifc_view second;
    // The arguments are still set, so only the spent first paint keeps this window from opening
    // the file again.
    second.show();
    QTest::qWait(20);
    BOOST_TEST(second.opened_paths().empty());
}

BOOST_AUTO_TEST_CASE(the_quick_access_bar_is_stored_at_close_and_restored_at_the_next_start) {
    Window_Fixture fixture;
    {
        Tfrm_ifc_view window;
        Tool_Bar& bar = window.ribbon->quick_access_bar();
        // One built-in button is hidden and one other command is added, so both kinds of change
        // are stored.
        window.item("btn_redo").setVisible(false);
        bar.addAction(&window.item("btn_open_file"));
    }
    // One character for each built-in button, 0 for the one hidden above. Added buttons are kept
    // in a list of their own, by item name, so they can be found again in a new window.
    BOOST_TEST(main_config->qat_visible == "110");
    BOOST_REQUIRE(main_config->qat_buttons.count() == 1);
    BOOST_TEST(main_config->qat_buttons[0].to_utf8() == "btn_open_file");
    // A second window on the same settings stands for the next start; the block above has ended,
    // so the first one has stored its bar by now.
    Tfrm_ifc_view window;
    BOOST_TEST(!window.item("btn_redo").isVisible());
    BOOST_TEST(window.item("btn_undo").isVisible());
    BOOST_TEST(window.ribbon->quick_access_bar().actions().contains(&window.item("btn_open_file")));
}

BOOST_DATA_TEST_CASE(grid_cell_links_tell_relative_and_absolute_paths, bdata::make(path_rows), row) {
    QString text = QString::fromLatin1(row.text);
    // Both functions are asked about each text, so a path taken for the wrong kind, or for both at
    // once, shows up.
    BOOST_TEST(is_relative_path(text) == row.relative);
    BOOST_TEST(is_absolute_path(text) == row.absolute);
}

BOOST_AUTO_TEST_SUITE_END()
