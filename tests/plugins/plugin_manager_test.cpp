// The plug-in manager window as the user sees it, over a plug-ins folder holding
// the framework's sample plug-in, a good test plug-in, one for another interface
// version and a file that is no library: the states and versions, the check box of
// all plug-ins, the details, the links, and the flags that survive a restart. The
// store's popup with its picture and its links.
#include "plugins_test_support.h"

#include "app/program_main.h"
#include "controls/Kv_tree_grid.h"
#include "core/Kv_localization.h"
#include "core/Localization.h"
#include "platform/forms/qt_strings.h"
#include "plugins/Ifc_plugin_manager.h"
#include "plugins/Ifc_plugin_popup.h"
#include "services/ui/web_link.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionButton>

#include <boost/test/data/test_case.hpp>

#include <ostream>
#include <vector>

namespace bdata = boost::unit_test::data;
namespace fs = std::filesystem;

namespace {

// Records what would reach the desktop while it lives.
struct Opened_Links {
    Opened_Links() {
        previous = install_link_opener([this](const QUrl& url) {
            urls.push_back(url.toString().toStdString());
            return true;
        });
    }
    ~Opened_Links() { install_link_opener(std::move(previous)); }
    std::vector<std::string> urls;
    Link_Opener previous;
};

void save_picture(QWidget& window, const char* name) {
    // As the user sees it: once the layouts have taken the texts in.
    QTest::qWait(50);
    QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
    window.grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/") + QLatin1String(name));
}

// The plug-ins folder and a container that has loaded it, with the English texts.
struct Manager_Fixture {
    Manager_Fixture() {
        BOOST_TEST_REQUIRE(
            program_texts.load_file(UnicodeString::from_utf8(TESSALINE_LANG_DIR "/English.lang")));
        KV_column_grid::EnableColumnLocalization = true;
        set_kv_text_callback(translate_kv_text);
        install(folder, "selection_watch", "selection_watch.so");
        install(folder, "good_plugin", "good.so");
        install(folder, "new_major_plugin", "future.so");
        folder.write("plugins/readme.so", "not a library");
        // Switched off at the last start.
        main_config->plugins.set_active(u"future.so", false);
        main_config->plugins.set_active(u"gone.so", true);
        container = std::make_unique<plugin::PluginContainer>(nullptr, folder.options());
        container->load_plugins();
    }
    ~Manager_Fixture() {
        window.reset();
        container->unload_all();
        KV_column_grid::EnableColumnLocalization = false;
        set_kv_text_callback(nullptr);
        program_texts.clear();
    }
    Tfrm_plugin_manager& open(Tfrm_plugin_manager::Links links = {}) {
        window = std::make_unique<Tfrm_plugin_manager>(nullptr, *container, std::move(links));
        window->show();
        return *window;
    }
    // The text of a cell, by column id and plug-in index.
    std::string cell(int col_id, int index) {
        KV_tree_grid& grid = *window->grid;
        grid.GetCellState(grid.get_col_nr(col_id), index + 2);
        return grid.cell_data().text.toStdString();
    }
    int check_state(int row) {
        KV_tree_grid& grid = *window->grid;
        grid.GetCellState(grid.get_col_nr(1), row);
        return grid.cell_data().checkState;
    }
    void click_check(int row) {
        KV_tree_grid& grid = *window->grid;
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                          grid.CellRect(grid.get_col_nr(1), row).center());
    }
    int index_of(const char* file) const {
        const auto& list = window->list();
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].file_name.to_utf8() == file) return static_cast<int>(i);
        return -1;
    }

    Program_Folder folder;
    Scoped_Settings settings;
    std::unique_ptr<plugin::PluginContainer> container;
    std::unique_ptr<Tfrm_plugin_manager> window;
};

} // namespace

BOOST_AUTO_TEST_SUITE(plugin_manager)

BOOST_FIXTURE_TEST_CASE(every_plugin_file_shows_with_its_state_and_version, Manager_Fixture) {
    Tfrm_plugin_manager& w = open();
    BOOST_TEST_REQUIRE(w.list().size() == 4u);
    BOOST_TEST(w.windowTitle().toStdString() == "Plug-ins (plug-in interface 5.52)");
    const int sample = index_of("selection_watch.so"), future = index_of("future.so"),
              text = index_of("readme.so");
    BOOST_TEST_REQUIRE((sample >= 0 && future >= 0 && text >= 0));
    BOOST_TEST(cell(0, 2) == "3.");
    BOOST_TEST(cell(2, sample) == "selection_watch.so");
    BOOST_TEST(cell(5, sample) == "loaded");
    // The version the sample states of itself, and 2.3.4 of the C plug-in's entry point.
    BOOST_TEST(cell(4, sample) == "1.4.2");
    BOOST_TEST(cell(4, index_of("good.so")) == "2.3.4");
    // A file switched off is not loaded at all: its interface version stays unknown.
    BOOST_TEST(cell(5, future) == "was not loaded (switched off, or on the ignore list)");
    // With the system loader's reason, which tells the author what to mend.
    BOOST_TEST(cell(5, text).rfind("not a plug-in library (", 0) == 0u, cell(5, text));
    BOOST_TEST(cell(5, text).find("/plugins/readme.so: ") != std::string::npos, cell(5, text));
    BOOST_TEST(cell(4, text).empty());
    // Some on, some off: the check box of all shows both.
    BOOST_TEST(check_state(1) == 2);
    // The details of the row the user picks.
    const int good = index_of("good.so");
    QTest::mouseClick(w.grid->viewport(), Qt::LeftButton, {},
                      w.grid->CellRect(w.grid->get_col_nr(3), good + 2).center());
    BOOST_TEST(w.grid->getRow() == good + 2);
    BOOST_TEST(w.lbl_producer_txt->text().toStdString() == "Korvanet");
    // The sample's own maker.
    QTest::mouseClick(w.grid->viewport(), Qt::LeftButton, {},
                      w.grid->CellRect(w.grid->get_col_nr(3), sample + 2).center());
    BOOST_TEST(w.lbl_producer_txt->text().toStdString() == "Selection watch authors");
    save_picture(w, "plugin_manager.png");
    click_check(1);
    for (int i = 0; i < 4; ++i)
        BOOST_TEST(check_state(i + 2) == 0);
    BOOST_TEST(check_state(1) == 0);
    click_check(1);
    BOOST_TEST(check_state(1) == 1);
    click_check(future + 2);
    BOOST_TEST(check_state(future + 2) == 0);
    BOOST_TEST(check_state(1) == 2);
}

// A plug-in file that others may write is never opened; its row says why.
BOOST_FIXTURE_TEST_CASE(a_plugin_others_may_write_shows_why_it_was_not_loaded, Manager_Fixture) {
    container->unload_all();
    install(folder, "good_plugin", "planted.so");
    std::filesystem::permissions(folder.plugins() / "planted.so", std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::add);
    container = std::make_unique<plugin::PluginContainer>(nullptr, folder.options());
    container->load_plugins();
    Tfrm_plugin_manager& w = open();
    const int planted = index_of("planted.so");
    BOOST_TEST_REQUIRE(planted >= 0);
    BOOST_TEST(cell(5, planted) == "not loaded: others may write to \"plugins/planted.so\"");
    BOOST_TEST(cell(5, index_of("good.so")) == "loaded");
    w.grid->setRow(planted + 2);
    w.gridSelectCell(planted + 2);
    save_picture(w, "plugin_manager_unsafe_place.png");
}

namespace {

// The texts of the window's labels and buttons that do not fit their controls, each as
// "<control>: <text>" (a word-wrapped label wraps, so it is measured by the lines it needs).
std::vector<std::string> cut_texts(QWidget& window) {
    std::vector<std::string> cut;
    const QRect whole = window.rect();
    const auto note = [&](const QWidget& w, const QString& text) {
        cut.push_back(w.objectName().toStdString() + ": " + text.toStdString());
    };
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&window) || label->text().isEmpty()) continue;
        const QRect room = label->contentsRect();
        const QRect needed = label->fontMetrics().boundingRect(
            room, int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0), label->text());
        const QRect on_window(label->mapTo(&window, room.topLeft()), room.size());
        if (needed.width() > room.width() || needed.height() > room.height() || !whole.contains(on_window))
            note(*label, label->text());
    }
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        if (!button->isVisibleTo(&window) || button->text().isEmpty()) continue;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        const QRect on_window(button->mapTo(&window, QPoint()), button->size());
        if (button->fontMetrics().horizontalAdvance(button->text()) > room.width() ||
            !whole.contains(on_window))
            note(*button, button->text());
    }
    return cut;
}

struct Manager_Language_Row {
    const char* language;
};
std::ostream& operator<<(std::ostream& os, const Manager_Language_Row& row) {
    return os << row.language;
}
const Manager_Language_Row manager_language_rows[] = {{"English"}, {"Polski"}};

} // namespace

// Found in a Polish window: the bottom line's hint ran under the store link and the restart
// button, and the restart button's caption was wider than the button. At its first size, in each
// language, every label and button of the window shows its whole text, with a plug-in picked.
BOOST_DATA_TEST_CASE_F(Manager_Fixture, no_text_is_cut_at_the_first_size_in_either_language,
                       boost::unit_test::data::make(manager_language_rows), row) {
    program_texts.clear();
    BOOST_TEST_REQUIRE(program_texts.load_file(
        UnicodeString::from_utf8(std::string(TESSALINE_LANG_DIR "/") + row.language + ".lang")));
    Tfrm_plugin_manager& w = open();
    BOOST_TEST((w.size() == QSize(825, 565)));
    const int good = index_of("good.so");
    BOOST_TEST_REQUIRE(good >= 0);
    QTest::mouseClick(w.grid->viewport(), Qt::LeftButton, {},
                      w.grid->CellRect(w.grid->get_col_nr(3), good + 2).center());
    BOOST_TEST(!w.lbl_producer_txt->text().isEmpty());
    save_picture(w, (std::string("plugin_manager_") + row.language + ".png").c_str());
    const std::vector<std::string> cut = cut_texts(w);
    for (const std::string& text : cut)
        BOOST_TEST_MESSAGE("cut: " << text);
    BOOST_TEST(cut.empty());
    // The bottom line's hint and the store link stand side by side, not over each other.
    const QRect hint(w.lbl_plugin_restart->mapTo(&w, QPoint()), w.lbl_plugin_restart->size());
    const QRect link(w.btn_get_plugins->mapTo(&w, QPoint()), w.btn_get_plugins->size());
    BOOST_TEST(!hint.intersects(link));
    // At the smallest size the window takes the hint wraps onto a second line.
    w.resize(w.minimumSize());
    save_picture(w, (std::string("plugin_manager_smallest_") + row.language + ".png").c_str());
    BOOST_TEST(cut_texts(w) == std::vector<std::string>{});
}

namespace {

// The first row below the all-plug-ins row, in a folder of one module (none: an empty folder).
struct First_Row_Case {
    const char* what;
    const char* variant; // null: no module
    const char* name;    // the Name cell
    bool all_box;        // the row of all plug-ins has its check box
};
std::ostream& operator<<(std::ostream& os, const First_Row_Case& row) {
    return os << row.what;
}
const First_Row_Case first_row_cases[] = {
    {"no plug-in", nullptr, "The plug-ins folder holds no plug-in.", false},
    {"refused, without get_plugin_info", "api_only_plugin", "x.so", true},
    {"loaded, with a null name", "null_info_plugin", "x.so", true},
    {"its object threw before it was asked", "framework_throws_in_constructor", "x.so", true},
    {"another interface version", "new_major_plugin", "x.so", true},
    {"a name of its own", "good_plugin", "Test", true},
};

} // namespace

// Found by a plug-in author: the first row showed blank cells, a row without a plug-in, and a
// plug-in that gave no name without its name, also once the plug-ins had unloaded.
BOOST_DATA_TEST_CASE(the_first_row_is_never_blank, bdata::make(first_row_cases), row) {
    BOOST_TEST_REQUIRE(program_texts.load_file(UnicodeString::from_utf8(TESSALINE_LANG_DIR "/English.lang")));
    Scoped_Settings settings;
    Program_Folder folder;
    if (row.variant != nullptr) install(folder, row.variant, "x.so");
    plugin::PluginContainer container(nullptr, folder.options());
    container.load_plugins();
    Tfrm_plugin_manager w(nullptr, container, {});
    KV_tree_grid& grid = *w.grid;
    const auto name_cell = [&grid] {
        grid.GetCellState(grid.get_col_nr(3), 2);
        return grid.cell_data().text.toStdString();
    };
    const auto all_box = [&grid] {
        grid.GetCellState(grid.get_col_nr(1), 1);
        return grid.cell_data().has_flag(gcsCheckBox);
    };
    for (const bool unloaded : {false, true}) {
        if (unloaded) {
            w.hide();
            container.unload_all();
        }
        w.show();
        BOOST_TEST(name_cell() == row.name, (unloaded ? "after unload" : "loaded"));
        BOOST_TEST(all_box() == row.all_box);
    }
    program_texts.clear();
}

// A file that is no library, in a program folder deep down the user's folders: the loader's
// reason names its whole path, which ran past the Status column and was cut off with nothing to
// say so. At the first and at the smallest size, in each language, a status wider than its cell
// ends in an ellipsis and shows whole under the mouse.
BOOST_DATA_TEST_CASE(a_status_wider_than_its_cell_shows_whole_under_the_mouse,
                     boost::unit_test::data::make(manager_language_rows), row) {
    BOOST_TEST_REQUIRE(program_texts.load_file(
        UnicodeString::from_utf8(std::string(TESSALINE_LANG_DIR "/") + row.language + ".lang")));
    KV_column_grid::EnableColumnLocalization = true;
    set_kv_text_callback(translate_kv_text);
    Program_Folder folder;
    Scoped_Settings settings;
    const fs::path program = folder.path / "Programs of the office for building models" /
                             "Tessaline viewer with the plug-ins of every project" / "version five";
    fs::create_directories(program / "plugins");
    std::ofstream(program / "plugins" / "readme.so") << "not a library";
    plugin::Host_Options options = folder.options();
    options.program_folder = UnicodeString::from_utf8(program.string());
    plugin::PluginContainer container(nullptr, options);
    container.load_plugins();
    {
        Tfrm_plugin_manager w(nullptr, container, {});
        w.show();
        BOOST_TEST_REQUIRE(QTest::qWaitForWindowExposed(&w));
        BOOST_TEST_REQUIRE(w.list().size() == 1u);
        KV_tree_grid& grid = *w.grid;
        const int col = grid.get_col_nr(5), line = 2;
        grid.GetCellState(col, line);
        const QString status = grid.cell_data().text;
        BOOST_TEST_REQUIRE(status.contains(QString::fromStdString(program.string())));
        KV_HintWindow* hint = KV_common_grid::hint_window();
        BOOST_TEST_REQUIRE(hint != nullptr);
        for (const QSize size : {w.size(), w.minimumSize()}) {
            BOOST_TEST_CONTEXT(row.language << " at " << size.width() << " x " << size.height()) {
                w.resize(size);
                QApplication::processEvents();
                save_picture(w, (std::string("plugin_manager_long_status_") + row.language + "_" +
                                 std::to_string(size.width()) + ".png")
                                    .c_str());
                const QRect cell = grid.CellRect(col, line);
                BOOST_TEST_REQUIRE(!cell.isNull());
                // The whole cell is in sight, its ellipsis too: no column runs out of the list.
                BOOST_TEST(grid.viewport()->rect().contains(cell));
                // The path alone is wider than the column: the cell cannot show it whole.
                BOOST_TEST_REQUIRE(grid.fontMetrics().horizontalAdvance(status) > cell.width());
                grid.GetCellState(col, line);
                const unsigned format = grid.cell_data().textFormat;
                BOOST_TEST((format & KV::DT_END_ELLIPSIS) != 0u);
                BOOST_TEST((format & KV::DT_WORDBREAK) == 0u);
                QTest::mouseMove(grid.viewport(), cell.center());
                BOOST_TEST_REQUIRE(hint->isVisible());
                BOOST_TEST(hint->text() == status);
                const QScreen* screen = w.screen();
                BOOST_TEST_REQUIRE(screen != nullptr);
                // Whole: on one line as wide as the text, or wrapped across the screen's width.
                BOOST_TEST((hint->width() > QFontMetrics(hint->font()).horizontalAdvance(status) ||
                            hint->multi_line()));
                BOOST_TEST(screen->geometry().contains(hint->geometry()));
                QEvent leave(QEvent::Leave);
                QApplication::sendEvent(grid.viewport(), &leave);
                KV_common_grid::hide_hint();
            }
        }
    }
    container.unload_all();
    KV_column_grid::EnableColumnLocalization = false;
    set_kv_text_callback(nullptr);
    program_texts.clear();
}

BOOST_AUTO_TEST_CASE(the_version_and_status_texts_follow_the_record) {
    program_texts.set("plugin.incompatible", u"made for %d.%d");
    plugin::PluginInfo p;
    p.state = plugin::state_incompatible_api;
    p.api_major = 6;
    p.major = 2, p.minor = 1, p.release = 0, p.build = 15;
    BOOST_TEST(plugin_status_text(p).to_utf8() == "made for 6.0");
    BOOST_TEST(plugin_version_text(p).to_utf8() == "2.1.0");
    p.prerelease = true;
    BOOST_TEST(plugin_version_text(p).to_utf8() == "2.1.0.15");
    // The pair the viewer handed over to be filled came back as it went: no version was written.
    program_texts.set("plugin.no_api_version", u"no version given");
    p.state = plugin::state_incompatible_api;
    p.api_major = 0, p.api_minor = 0;
    BOOST_TEST(plugin_status_text(p).to_utf8() == "no version given");
    p.state = plugin::state_not_dll;
    BOOST_TEST(plugin_version_text(p).is_empty());
    p.state = 9;
    BOOST_TEST(plugin_status_text(p).is_empty());
    program_texts.clear();
}

BOOST_FIXTURE_TEST_CASE(closing_writes_the_flags_and_drops_entries_of_plugins_gone, Manager_Fixture) {
    Tfrm_plugin_manager& w = open();
    const int good = index_of("good.so");
    click_check(good + 2);
    QTest::keyClick(&w, Qt::Key_Escape);
    BOOST_TEST(!w.isVisible());
    Cfg_Plugins& saved = main_config->plugins;
    BOOST_TEST(saved.count() == 4);
    BOOST_TEST(saved.find(u"gone.so") == nullptr);
    BOOST_TEST(!saved.is_active(u"good.so"));
    BOOST_TEST(!saved.is_active(u"future.so"));
    BOOST_TEST(saved.is_active(u"selection_watch.so"));
    BOOST_TEST(!listed_info(*container, "good.so")->enabled);
    // The next start loads what the user left switched on, and not the one switched off.
    container->unload_all();
    window.reset();
    container = std::make_unique<plugin::PluginContainer>(nullptr, folder.options());
    container->load_plugins();
    BOOST_TEST(listed_info(*container, "good.so")->state == plugin::state_not_loaded);
    BOOST_TEST(listed_info(*container, "selection_watch.so")->state == plugin::state_loaded);
}

BOOST_FIXTURE_TEST_CASE(the_details_links_and_restart_do_what_they_say, Manager_Fixture) {
    Opened_Links opened;
    int restarts = 0;
    Tfrm_plugin_manager::Links links;
    links.store_address = "https://store.example.org/plugins";
    links.restart = [&restarts] { ++restarts; };
    // The sample's data folder holds a help file.
    Test_Folder data;
    std::ofstream(data.path / "help.html") << "<p>help</p>";
    for (plugin::PluginInfo& p : container->plugin_infos)
        if (p.file_name == UnicodeString(u"selection_watch.so")) p.data_folder = data.text() + u"/";
    Tfrm_plugin_manager& w = open(links);
    const int sample = index_of("selection_watch.so");
    w.grid->setRow(index_of("good.so") + 2);
    w.gridSelectCell(index_of("good.so") + 2);
    BOOST_TEST(!w.btn_help->isVisible());
    w.grid->setRow(sample + 2);
    w.gridSelectCell(sample + 2);
    BOOST_TEST(w.btn_help->isVisible());
    QTest::mouseClick(w.btn_help, Qt::LeftButton);
    BOOST_TEST_REQUIRE(opened.urls.size() == 1u);
    BOOST_TEST(opened.urls[0] == "file://" + (data.path / "help.html").string());
    opened.urls.clear();
    BOOST_TEST(w.lbl_producer_txt->text() == to_qstring(w.list()[static_cast<std::size_t>(sample)].vendor));
    BOOST_TEST(w.lbl_description_txt->text() ==
               to_qstring(w.list()[static_cast<std::size_t>(sample)].description));
    w.lbl_www_txt->setText(QStringLiteral("plugins.example.org"));
    QTest::mouseClick(w.lbl_www_txt, Qt::LeftButton);
    w.lbl_email_txt->setText(QStringLiteral("help@example.org"));
    QTest::mouseClick(w.lbl_email_txt, Qt::LeftButton);
    QTest::mouseClick(w.btn_get_plugins, Qt::LeftButton);
    // A plug-in's text that is no web address never reaches the desktop.
    w.lbl_www_txt->setText(QStringLiteral("file:///etc/passwd"));
    QTest::mouseClick(w.lbl_www_txt, Qt::LeftButton);
    BOOST_TEST(opened.urls ==
                   (std::vector<std::string>{"https://plugins.example.org", "mailto:help@example.org",
                                             "https://store.example.org/plugins?branding=TS"}),
               boost::test_tools::per_element());
    QTest::mouseClick(w.btn_restart_app, Qt::LeftButton);
    BOOST_TEST(restarts == 1);
    BOOST_TEST(!w.isVisible());
}

BOOST_FIXTURE_TEST_CASE(in_safe_mode_the_caption_says_so, Manager_Fixture) {
    Scoped_Arguments arguments({"-dont_load_plugins"});
    Tfrm_plugin_manager& w = open();
    BOOST_TEST(w.windowTitle().toStdString() ==
               "Plug-ins (plug-in interface 5.52) - safe mode, no plug-ins loaded");
}

BOOST_FIXTURE_TEST_CASE(without_internet_the_store_and_web_links_are_off_and_mail_stays, Manager_Fixture) {
    Opened_Links opened;
    Tfrm_plugin_manager::Links links;
    links.internet_disabled = true;
    Tfrm_plugin_manager& w = open(links);
    BOOST_TEST(!w.btn_get_plugins->isEnabled());
    BOOST_TEST(!w.lbl_www_txt->isEnabled());
    BOOST_TEST(w.lbl_email_txt->isEnabled());
    w.btn_get_pluginsClick();
    BOOST_TEST(opened.urls.empty());
}

BOOST_AUTO_TEST_CASE(the_help_file_follows_the_language) {
    Test_Folder data;
    std::ofstream(data.path / "help.pdf") << "x";
    std::ofstream(data.path / "help_en.pdf") << "x";
    const UnicodeString folder = data.text() + u"/";
    BOOST_TEST(fs::path(Tfrm_plugin_manager::find_help_file(folder, u"pl").to_utf8()).filename() ==
               "help.pdf");
    BOOST_TEST(fs::path(Tfrm_plugin_manager::find_help_file(folder, u"en").to_utf8()).filename() ==
               "help_en.pdf");
    BOOST_TEST(Tfrm_plugin_manager::find_help_file(u"", u"en").is_empty());
}

// The help button and the help menu hand the desktop only documents that lie in
// the plug-in's data folder: a desktop entry or a script would be run by it.
BOOST_FIXTURE_TEST_CASE(a_help_file_that_is_no_document_or_lies_outside_is_never_opened, Manager_Fixture) {
    Opened_Links opened;
    Test_Folder data;
    Test_Folder outside;
    std::ofstream(data.path / "help.desktop") << "[Desktop Entry]\nType=Application\nExec=sh -c id\n";
    std::ofstream(data.path / "help.sh") << "#!/bin/sh\nid\n";
    std::ofstream(outside.path / "help_pl.html") << "<p>elsewhere</p>";
    fs::create_symlink(outside.path / "help_pl.html", data.path / "help_pl.html");
    const UnicodeString folder = data.text() + u"/";
    BOOST_TEST(Tfrm_plugin_manager::find_help_file(folder, u"en").is_empty());
    BOOST_TEST(Tfrm_plugin_manager::find_help_file(folder, u"pl").is_empty());
    for (plugin::PluginInfo& p : container->plugin_infos)
        if (p.file_name == UnicodeString(u"selection_watch.so")) p.data_folder = folder;
    Tfrm_plugin_manager& w = open();
    const int sample = index_of("selection_watch.so");
    w.grid->setRow(sample + 2);
    w.gridSelectCell(sample + 2);
    BOOST_TEST(!w.btn_help->isVisible());
    w.btn_helpClick();
    BOOST_TEST(opened.urls.empty());
    // A document beside them is the one opened.
    std::ofstream(data.path / "help.txt") << "help";
    w.gridSelectCell(sample + 2);
    BOOST_TEST(w.btn_help->isVisible());
    QTest::mouseClick(w.btn_help, Qt::LeftButton);
    BOOST_TEST(opened.urls ==
                   std::vector<std::string>{"file://" + fs::canonical(data.path / "help.txt").string()},
               boost::test_tools::per_element());
}

BOOST_AUTO_TEST_CASE(the_store_popup_opens_the_store_from_its_picture_and_text_but_not_its_title) {
    BOOST_TEST_REQUIRE(program_texts.load_file(UnicodeString::from_utf8(TESSALINE_LANG_DIR "/English.lang")));
    Opened_Links opened;
    Tfrm_plugin_popup popup(nullptr, "https://store.example.org/");
    popup.show();
    BOOST_TEST(popup.width() == 550);
    BOOST_TEST(popup.height() == 420);
    BOOST_TEST(!popup.lbl_plugins_popup_text->text().isEmpty());
    save_picture(popup, "plugin_store_popup.png");
    QTest::mouseClick(popup.lbl_plugins_popup_title, Qt::LeftButton);
    BOOST_TEST(opened.urls.empty());
    QTest::mouseClick(popup.lbl_plugins_popup_text, Qt::LeftButton);
    QTest::mouseClick(popup.image, Qt::LeftButton, {}, QPoint(20, 400));
    BOOST_TEST(opened.urls ==
                   (std::vector<std::string>{"https://store.example.org/", "https://store.example.org/"}),
               boost::test_tools::per_element());
    BOOST_TEST(popup.isVisible());
    program_texts.clear();
}

BOOST_AUTO_TEST_SUITE_END()
