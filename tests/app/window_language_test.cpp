// The main window over a model in each language: what it shows reads in that language, the
// captions of the objects' types in the structure tree among it.
#include "app_test_support.h"
#include "ribbon_click_support.h"
#include "sample_window_support.h"
#include "x_server_support.h"

#include "../language_words.h"

#include "app/Ifc_view_3d.h"
#include "controls/Kv_tree_grid.h"
#include "core/Kv_localization.h"
#include "core/Localization.h"
#include "core/command_line.h"
#include "core/ifc_config.h"
#include "step/ifc_file.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <memory>
#include <ostream>
#include <string>

namespace {

struct Language_Row {
    const char* language;
    bool english;
    const char* sample;
    int rows; // at least this many rows of the expanded tree
};
std::ostream& operator<<(std::ostream& os, const Language_Row& row) {
    return os << row.language << " over " << row.sample;
}
const char* const house = "xBimTeam-XbimEssentials/SampleHouse4.ifc";
const char* const railway = "buildingSMART-IFC4.3.x-sample-models/linear-placement-of-signal.ifc";
const Language_Row language_rows[] = {{"English", true, house, 50},
                                      {"Polski", false, house, 50},
                                      {"English", true, railway, 20},
                                      {"Polski", false, railway, 20}};

// The window's texts of a language for the life of the fixture, and the window on the X server
// with settings in memory and the GPU warning off.
struct Window_In_Language {
    explicit Window_In_Language(const char* language) {
        set_kv_text_callback(get_program_text);
        for (const char* suffix : {".lang", ".ribbon"})
            BOOST_TEST_REQUIRE(program_texts.load_file(
                UnicodeString::from_utf8(std::string(TESSALINE_LANG_DIR) + "/" + language + suffix)));
        const char* argv[] = {"Tessaline", "-ignore_GPU"};
        set_program_arguments(2, argv);
        main_config = &settings;
        window = std::make_unique<Tfrm_ifc_view>();
    }
    Window_In_Language(const Window_In_Language&) = delete;
    Window_In_Language& operator=(const Window_In_Language&) = delete;
    ~Window_In_Language() {
        window->close_model();
        window.reset();
        main_config = nullptr;
        const char* none[] = {"Tessaline"};
        set_program_arguments(1, none);
        set_kv_text_callback(nullptr);
        program_texts.clear();
    }
    Ifc_Config settings{UnicodeString()};
    Ifc_File file;
    std::unique_ptr<Tfrm_ifc_view> window;
};

} // namespace

BOOST_AUTO_TEST_SUITE(window_language_gl, *boost::unit_test::precondition(On_X_Server()))

// Found by a new user: in the Polish window the structure tree's Type column read "Project",
// "Site", "Building", "Building Storey" and "Wall Standard Case" below a Polish "Ściany" (and a
// railway's "Alignment Horizontal" and "Railway Part" below a Polish "Oś trasy"), and the
// colour-source menu of the view's colours read "Use standard colors" and "Force material
// color". Every type caption of the expanded tree, every header of its columns, every caption,
// tip and tab of the window and every entry of its menus reads in the window's language (the
// names the model gives aside).
BOOST_DATA_TEST_CASE(the_window_and_its_structure_tree_read_in_the_chosen_language,
                     boost::unit_test::data::make(language_rows), row) {
    Window_In_Language s(row.language);
    Tfrm_ifc_view& w = *s.window;
    show_drawn_sample(w, s.file, row.sample);
    QApplication::processEvents();
    click_ribbon_item(w, "btn_expand_all");
    QApplication::processEvents();
    const language_test::Language_Words words;
    const auto check = [&](const QString& where, const QString& text) {
        const QStringList foreign = words.foreign(text, row.english);
        BOOST_TEST(foreign.isEmpty(), where.toStdString()
                                          << ": \"" << text.toStdString() << "\" ("
                                          << foreign.join(QLatin1Char(' ')).toStdString() << ')');
    };
    KV_tree_grid& grid = *w.grid;
    const int type_column = grid.get_col_nr(3);
    int types = 0;
    for (int r = grid.FixedRows(); r < grid.RowCount(); ++r)
        if (grid.getNode(r) != nullptr) {
            check(QStringLiteral("type of row %1").arg(r), grid.GetCellText(type_column, r));
            ++types;
        }
    BOOST_TEST(types > row.rows);
    for (int c = 0; c < grid.ColCount(); ++c)
        check(QStringLiteral("structure header %1").arg(c), grid.GetCellText(c, 0));
    int texts = 0;
    for (const language_test::Shown_Text& t : language_test::shown_texts(w)) {
        check(t.where, t.text);
        ++texts;
    }
    BOOST_TEST(texts > 100);
    // The menus the ribbon's arrows and the right button open, shown or not yet.
    std::vector<language_test::Shown_Text> menus;
    for (const QMenu* m : w.findChildren<QMenu*>()) {
        menus.push_back({QStringLiteral("title of ") + m->objectName(), m->title()});
        language_test::menu_texts(m->objectName(), m->actions(), menus);
    }
    BOOST_TEST(menus.size() > 100u);
    for (const language_test::Shown_Text& t : menus)
        check(QStringLiteral("menu ") + t.where, t.text);
}

BOOST_AUTO_TEST_SUITE_END()
