#include "app/Ifc_location_bar.h"
#include "app/Ifc_view_3d.h"
#include "app/program_main.h"
#include "controls/Kv_tree_grid.h"
#include "controls/Messagedialog.h"
#include "core/Localization.h"
#include "core/ifc_config.h"
#include "core/kv_config.h"
#include "core/progress_bar.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "program_support.h"
#include "render/ifc_renderer.h"
#include "step/generated/ifc_entity_types.h"
#include "structure_grid_support.h"
#include "trees/ifc_tree.h"
#include "trees/models_at_exit.h"

#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <set>
#include <thread>

#include <signal.h>
#include <sys/types.h>

namespace bdata = boost::unit_test::data;

namespace {

struct Language_Row {
    const char* setting;
    const char* registry;
    bool polish_system;
    std::vector<const char*> arguments;
    const char* expected;
};
std::ostream& operator<<(std::ostream& out, const Language_Row& row) {
    out << "setting '" << row.setting << "', registry '" << row.registry << "', polish " << row.polish_system
        << ", arguments";
    for (const char* a : row.arguments)
        out << " " << a;
    return out;
}
const Language_Row language_rows[] = {
    {"Deutsch", "Polski", false, {}, "Deutsch"},
    {"", "Polski", false, {}, "Polski"},
    {"", "", true, {}, "Polski"},
    {"", "", false, {}, "English"},
    {"Polski", "", false, {"-lang", "English"}, "English"},
    {"Polski", "", false, {"model.ifc", "-lang", "Klingon"}, "Klingon"},
    // "-lang" as the last argument changes nothing; the first "-lang" counts.
    {"Polski", "", false, {"-lang"}, "Polski"},
    {"", "", false, {"-lang", "Polski", "-lang", "English"}, "Polski"},
    // Names that would reach outside the language folder are passed over.
    {"", "", false, {"-lang", "../../etc/passwd"}, "English"},
    {"../secret", "", true, {}, "Polski"},
    {"", "/tmp/x", false, {}, "English"},
    {"", "", false, {"-lang", "..\\English"}, "English"},
};

struct Name_Row {
    const char16_t* name;
    bool valid;
};
std::ostream& operator<<(std::ostream& out, const Name_Row& row) {
    return out << UnicodeString(row.name).to_utf8();
}
const Name_Row name_rows[] = {
    {u"English", true},
    {u"Polski", true},
    {u"Português do Brasil", true},
    {u"", false},
    {u"..", false},
    {u"a/b", false},
    {u"a\\b", false},
    {u".hidden", false},
    {u"x..y", false},
    {u"line\nbreak", false},
    {u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false}, // 65 characters
};

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One run of the program inside the test: start-up, then the loop until
// finish runs on it, then the shut-down's exit code.
int run_program(const std::function<void()>& finish) {
    Program_Run run(UnicodeString::from_utf8(TESSALINE_LANG_DIR));
    BOOST_TEST_REQUIRE(run.start_up());
    QTimer::singleShot(0, finish);
    run.run();
    const int code = run.shut_down();
    program_texts.clear(); // the next test chooses its own language
    return code;
}

// A program run's settings and runtime folders, in a test folder of its own.
struct Program_Folders {
    Test_Folder dir;
    Scoped_Environment config{"XDG_CONFIG_HOME", dir.file("config")};
    Scoped_Environment runtime{"XDG_RUNTIME_DIR", dir.path.string()};
};

const std::string wall_sample =
    TESSALINE_SAMPLES_DIR "/buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc";

} // namespace

BOOST_AUTO_TEST_SUITE(program_start)

BOOST_DATA_TEST_CASE(language_of_a_start, bdata::make(language_rows), row) {
    Scoped_Arguments arguments(row.arguments);
    BOOST_TEST(choose_language_name(UnicodeString::from_utf8(row.setting),
                                    UnicodeString::from_utf8(row.registry), row.polish_system)
                   .to_utf8() == row.expected);
}

BOOST_DATA_TEST_CASE(language_names_stay_inside_the_language_folder, bdata::make(name_rows), row) {
    BOOST_TEST(is_language_name(UnicodeString(row.name)) == row.valid);
}

BOOST_AUTO_TEST_CASE(a_language_that_names_no_file_falls_back_to_english_and_the_setting_follows) {
    Ifc_Config settings{UnicodeString()};
    Ifc_Config* const previous = main_config;
    main_config = &settings;
    for (const char16_t* name : {u"Klingon", u"Polski"}) {
        settings.language = UnicodeString(name);
        program_texts.clear();
        choose_language(UnicodeString::from_utf8(TESSALINE_LANG_DIR));
        const bool exists = UnicodeString(name) == UnicodeString(u"Polski");
        BOOST_TEST(settings.language.to_utf8() == (exists ? "Polski" : "English"));
        // The texts are those of a language, not their keys.
        BOOST_TEST(program_texts.get("update.caption").to_utf8() ==
                   (exists ? "Aktualizacja programu" : "Program update"));
    }
    program_texts.clear();
    main_config = previous;
}

BOOST_AUTO_TEST_CASE(a_language_file_cannot_include_a_file_outside_its_folder) {
    Test_Folder dir;
    std::filesystem::create_directories(dir.path / "lang" / "extra");
    const auto utf16 = [](const std::string& text) {
        std::string bytes = "\xFF\xFE";
        for (char c : text) {
            bytes += c;
            bytes += '\0';
        }
        return bytes;
    };
    std::ofstream(dir.file("lang/Test.lang"), std::ios::binary)
        << utf16("a=1\n#include ../outside.lang\n#include /etc/outside.lang\n#include extra/inside.lang\n");
    std::ofstream(dir.file("lang/extra/inside.lang"), std::ios::binary) << utf16("inside=yes\n");
    std::ofstream(dir.file("outside.lang"), std::ios::binary) << utf16("outside=yes\n");
    Strings texts;
    texts.confine_includes(true);
    BOOST_TEST(texts.load_file(UnicodeString::from_utf8(dir.file("lang/Test.lang"))));
    BOOST_TEST(texts.contains("inside"));
    BOOST_TEST(!texts.contains("outside"));
    BOOST_TEST(texts.files().size() == 2u);
}

BOOST_AUTO_TEST_CASE(a_file_argument_is_the_first_argument_that_is_no_switch) {
    {
        Scoped_Arguments arguments({"/models/house.ifc", "-lang", "English"});
        BOOST_TEST(first_file_argument().to_utf8() == "/models/house.ifc");
    }
    {
        Scoped_Arguments arguments({"tessaline:%2Fm%2Fa.ifc"});
        BOOST_TEST(first_file_argument().to_utf8() == "tessaline:%2Fm%2Fa.ifc");
    }
    {
        // After the switches too; the name after "-lang" is a language, not a file.
        Scoped_Arguments arguments({"-lang", "English", "-ignore_GPU", "house.ifc"});
        BOOST_TEST(first_file_argument().to_utf8() == "house.ifc");
    }
    {
        Scoped_Arguments arguments({"-lang", "English", "-ignore_GPU"});
        BOOST_TEST(first_file_argument().is_empty());
    }
    {
        // As a desktop entry's %u receives a local file.
        Scoped_Arguments arguments({"file:///models/my%20house.ifc"});
        BOOST_TEST(first_file_argument().to_utf8() == "/models/my house.ifc");
    }
    {
        // "--" ends the switches: a name that starts with '-' is then a file, as it is to a shell's
        // programs; a "--" with nothing after it names none.
        Scoped_Arguments arguments({"-ignore_GPU", "--", "-Plan ż.ifc"});
        BOOST_TEST(first_file_argument().to_utf8() == "-Plan ż.ifc");
    }
    {
        Scoped_Arguments arguments({"-ignore_GPU", "--"});
        BOOST_TEST(first_file_argument().is_empty());
    }
}

BOOST_AUTO_TEST_CASE(a_second_start_sends_absolute_paths) {
    const std::string here = std::filesystem::current_path().string();
    BOOST_TEST(hand_over_text(u"models/house.ifc").to_utf8() == here + "/models/house.ifc");
    BOOST_TEST(hand_over_text(u"/m/../m/a.ifc").to_utf8() == "/m/a.ifc");
    BOOST_TEST(hand_over_text(u"tessaline:%2Fm%2Fa.ifc").to_utf8() == "tessaline:%2Fm%2Fa.ifc");
}

BOOST_AUTO_TEST_CASE(settings_without_a_folder_keep_their_values_and_are_never_written) {
    Test_Folder dir;
    std::ofstream(dir.file("not_a_folder")) << "x";
    Scoped_Environment config("XDG_CONFIG_HOME", dir.file("not_a_folder"));
    load_settings();
    BOOST_TEST_REQUIRE(main_config != nullptr);
    BOOST_TEST(main_config->file_name().is_empty());
    BOOST_TEST(main_config->edges);
    free_settings();
    BOOST_TEST(main_config == nullptr);
    BOOST_TEST(!std::filesystem::exists("main.cfg"));
    BOOST_TEST(!std::filesystem::exists("grids.cfg"));
}

BOOST_AUTO_TEST_CASE(a_restart_passes_the_model_path_as_one_argument) {
    const UnicodeString program = UnicodeString::from_utf8("/opt/Tessaline");
    const auto with_path = restart_arguments(program, UnicodeString::from_utf8("/m/my \"best\" house.ifc"));
    BOOST_TEST_REQUIRE(with_path.size() == 2u);
    BOOST_TEST(with_path[1].to_utf8() == "/m/my \"best\" house.ifc");
    BOOST_TEST(restart_arguments(program, UnicodeString()).size() == 1u);
}

struct Restart_Row {
    std::vector<const char*> started_with;
    bool language_picked;
    const char* expected; // the arguments after the program, each followed by "|"
};
std::ostream& operator<<(std::ostream& os, const Restart_Row& r) {
    for (const char* a : r.started_with)
        os << a << " ";
    return os << (r.language_picked ? "(language picked)" : "");
}
const Restart_Row restart_rows[] = {
    {{"-ignore_GPU", "/m/first.ifc", "-debug"}, false, "-ignore_GPU|-debug|/m/now.ifc|"},
    {{"-lang", "English", "-ignore_GPU"}, false, "-lang|English|-ignore_GPU|/m/now.ifc|"},
    // The picked language is in the settings; the old switch would override it.
    {{"-lang", "English", "-ignore_GPU"}, true, "-ignore_GPU|/m/now.ifc|"},
    {{"-noaa", "-lang"}, true, "-noaa|/m/now.ifc|"},
    {{}, false, "/m/now.ifc|"},
};

BOOST_DATA_TEST_CASE(a_restart_keeps_the_switches_it_was_started_with, bdata::make(restart_rows), row) {
    Scoped_Arguments arguments(row.started_with);
    const auto restart = restart_arguments(UnicodeString::from_utf8("/opt/Tessaline"),
                                           UnicodeString::from_utf8("/m/now.ifc"), row.language_picked);
    BOOST_REQUIRE(!restart.empty());
    BOOST_TEST(restart[0].to_utf8() == "/opt/Tessaline");
    std::string rest;
    for (std::size_t i = 1; i < restart.size(); ++i)
        rest += restart[i].to_utf8() + "|";
    BOOST_TEST(rest == row.expected);
}

BOOST_AUTO_TEST_CASE(a_restart_starts_the_program_with_the_model_and_reports_a_failed_start) {
    Test_Folder dir;
    const std::string script = dir.file("program.sh");
    const std::string out = dir.file("arguments.txt");
    std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$@\" > '" << out << ".tmp'\nmv '" << out << ".tmp' '"
                          << out << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    BOOST_TEST_REQUIRE(
        restart_program(UnicodeString::from_utf8(script), UnicodeString::from_utf8("/m/a b;$(x).ifc")));
    // The started copy is not waited for; give it the time it needs to write (a loaded machine may
    // take seconds to start it).
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !std::filesystem::exists(out) && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    BOOST_TEST(read_file(out) == "/m/a b;$(x).ifc|");
    BOOST_TEST(!restart_program(UnicodeString::from_utf8(dir.file("missing_program")), UnicodeString()));
}

BOOST_AUTO_TEST_SUITE_END()

namespace {

// A program that writes its arguments into out and ends.
std::string recording_program(const Test_Folder& dir, const std::string& out) {
    const std::string script = dir.file("restarted.sh");
    std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$@\" > '" << out << ".tmp'\nmv '" << out << ".tmp' '"
                          << out << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
}

std::string wait_for_file(const std::string& path) {
    // The restarted copy is not waited for; give it the time it needs to write (a loaded machine
    // may take seconds to start it).
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !std::filesystem::exists(path) && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return read_file(path);
}

} // namespace

BOOST_AUTO_TEST_SUITE(program_run, *boost::unit_test::fixture<Gpu_Warning_Taken>())

namespace {

// The shown dialog windows (the wait window among them).
std::vector<QDialog*> shown_dialogs() {
    std::vector<QDialog*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d != nullptr && d->isVisible()) out.push_back(d);
    return out;
}

// The user picks Polski from the language menu of the running window.
void pick_polski() {
    Bar_Item polski(QString(), frm_ifc_view);
    polski.setText(QStringLiteral("Polski"));
    frm_ifc_view->language_button_click(polski);
}

} // namespace

BOOST_FIXTURE_TEST_CASE(progress_windows_show_over_the_main_window_and_no_progress_silences_two_bars,
                        Program_Folders) {
    for (const bool silent : {false, true}) {
        Scoped_Arguments arguments(silent ? std::vector<const char*>{"-no_progress"}
                                          : std::vector<const char*>{});
        const int code = run_program([silent] {
            QApplication::setActiveWindow(frm_ifc_view);
            BOOST_TEST(no_progress() == silent);
            {
                Progress_Bar one(10, true, 0);
                const auto dialogs = shown_dialogs();
                BOOST_TEST_REQUIRE(dialogs.size() == 1u);
                const QRect main(frm_ifc_view->mapToGlobal(QPoint(0, 0)), frm_ifc_view->size());
                BOOST_TEST(main.contains(dialogs[0]->geometry().center()));
                BOOST_TEST(one.set_position(50));
            }
            BOOST_TEST(shown_dialogs().empty());
            {
                Double_Progress_Bar two(0);
                BOOST_TEST(two.is_shown() == !silent);
                BOOST_TEST(shown_dialogs().size() == (silent ? 0u : 1u));
            }
            frm_ifc_view->close();
        });
        BOOST_TEST(code == exit_code_ok);
    }
    BOOST_TEST(!no_progress());
}

struct Language_Restart_Row {
    std::vector<const char*> started_with;
    const wchar_t* model;
    const char* restarted_with; // the arguments after the program, each followed by "|"
};
std::ostream& operator<<(std::ostream& os, const Language_Restart_Row& r) {
    for (const char* a : r.started_with)
        os << a << " ";
    return os;
}
const Language_Restart_Row language_restart_rows[] = {
    {{"-lang", "English"}, L"/models/my house.ifc", "/models/my house.ifc|"},
    // The other switches of the run are kept; "-lang" would override the picked language.
    {{"-no_progress", "-lang", "English", "-ignore_GPU"},
     L"/models/a.ifc",
     "-no_progress|-ignore_GPU|/models/a.ifc|"},
};

BOOST_DATA_TEST_CASE(a_language_picked_from_the_menu_is_stored_and_the_program_starts_again_with_its_model,
                     bdata::make(language_restart_rows), row) {
    Test_Folder dir;
    Scoped_Environment config("XDG_CONFIG_HOME", dir.file("config"));
    Scoped_Environment runtime("XDG_RUNTIME_DIR", dir.path.string());
    Scoped_Arguments arguments(row.started_with);
    const std::string out = dir.file("restart.txt");
    Program_Run run(UnicodeString::from_utf8(TESSALINE_LANG_DIR));
    run.set_restart_program(UnicodeString::from_utf8(recording_program(dir, out)));
    BOOST_TEST_REQUIRE(run.start_up());
    QTimer::singleShot(0, [&] {
        frm_ifc_view->current_file_name = row.model;
        pick_polski();
    });
    run.run();
    BOOST_TEST(run.shut_down() == exit_code_ok);
    program_texts.clear();
    BOOST_TEST(wait_for_file(out) == row.restarted_with);
    BOOST_TEST(read_file(dir.file("config/Tessaline/main.cfg")).find(">Polski<") != std::string::npos);
}

namespace {

// Answers the message box the next command opens with the button captioned caption.
void answer_box_with(const std::string& caption) {
    QTimer::singleShot(0, [caption] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        BOOST_TEST_REQUIRE(box != nullptr);
        for (QAbstractButton* b : box->buttons())
            if (b->text().toStdString() == caption) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        BOOST_ERROR("no button " + caption);
        box->reject();
    });
}

} // namespace

BOOST_FIXTURE_TEST_CASE(picking_a_language_with_unsaved_work_asks_first, Program_Folders) {
    Scoped_Arguments arguments({"-lang", "English"});
    const std::string out = dir.file("restart.txt");
    const std::string model = wall_sample;
    Program_Run run(UnicodeString::from_utf8(TESSALINE_LANG_DIR));
    run.set_restart_program(UnicodeString::from_utf8(recording_program(dir, out)));
    BOOST_TEST_REQUIRE(run.start_up());
    bool asked = false;
    QTimer::singleShot(0, [&] {
        BOOST_TEST_REQUIRE(frm_ifc_view->open_file(QString::fromStdString(model).toStdWString()));
        Bar_Item polski(QString(), frm_ifc_view);
        polski.setText(QStringLiteral("Polski"));
        // Nothing changed: no question, straight to the restart... after a change, first a question.
        frm_ifc_view->model()->changed = 1;
        BOOST_TEST(frm_ifc_view->has_unsaved_work());
        answer_box_with("Cancel");
        frm_ifc_view->language_button_click(polski);
        BOOST_TEST(!frm_ifc_view->restart_requested());
        BOOST_TEST(frm_ifc_view->picked_language().isEmpty());
        BOOST_TEST(frm_ifc_view->isVisible());
        BOOST_TEST(frm_ifc_view->has_unsaved_work());
        asked = true;
        answer_box_with("Restart without saving");
        frm_ifc_view->language_button_click(polski);
    });
    run.run();
    BOOST_TEST(asked);
    BOOST_TEST(run.shut_down() == exit_code_ok);
    program_texts.clear();
    BOOST_TEST(wait_for_file(out) == model + "|");
    BOOST_TEST(read_file(dir.file("config/Tessaline/main.cfg")).find(">Polski<") != std::string::npos);
}

namespace {

// What the user left of a model in the window, by the nodes' places in the model tree: the
// expanded rows, the selected objects and the current row.
struct Left_Rows {
    std::set<std::size_t> expanded, selected;
    std::size_t current = std::size_t(-1);
    static Left_Rows of(Tfrm_ifc_view& w) {
        Left_Rows rows;
        std::size_t at = 0;
        for (Smp_Node* n = w.model()->first(); n != nullptr; n = n->next(), ++at) {
            if (n->is_expanded() && n->first_child() != nullptr) rows.expanded.insert(at);
            if (w.renderer().selected_nodes.count(static_cast<Ifc_Tree_Node*>(n)) != 0)
                rows.selected.insert(at);
            if (w.grid->get_current_node() == n) rows.current = at;
        }
        return rows;
    }
};

// The run in which the user picks Polski from the menu: the model opened in English, chosen
// (which may end the test's case with a failed requirement), the rows it leaves kept, and the
// restart it asks for recorded in out.
Left_Rows run_until_restart_in_polski(const Test_Folder& dir, const std::string& model,
                                      const std::string& out,
                                      const std::function<void(Tfrm_ifc_view&)>& choose) {
    Left_Rows left;
    Scoped_Arguments arguments({"-lang", "English", "-ignore_GPU"});
    Program_Run run(UnicodeString::from_utf8(TESSALINE_LANG_DIR));
    run.set_restart_program(UnicodeString::from_utf8(recording_program(dir, out)));
    BOOST_TEST_REQUIRE(run.start_up());
    QTimer::singleShot(0, [&] {
        BOOST_TEST_REQUIRE(frm_ifc_view->open_file(QString::fromStdString(model).toStdWString()));
        choose(*frm_ifc_view);
        left = Left_Rows::of(*frm_ifc_view);
        pick_polski();
    });
    run.run();
    BOOST_TEST(run.shut_down() == exit_code_ok);
    program_texts.clear();
    return left;
}

// The run the restart starts, with the arguments it was given: a new process, whose first paint
// opens the model named; look sees the window once the model is open, which is saved as picture.
// False when the model did not open.
bool run_restarted(const std::string& model, const char* picture,
                   const std::function<void(Tfrm_ifc_view&)>& look) {
    Scoped_Arguments arguments({"-ignore_GPU", model.c_str()});
    arm_first_paint();
    Program_Run run(UnicodeString::from_utf8(TESSALINE_LANG_DIR));
    BOOST_TEST_REQUIRE(run.start_up());
    bool opened = false;
    QTimer::singleShot(0, [&] {
        opened = QTest::qWaitFor([] { return frm_ifc_view->model() != nullptr; }, 120000);
        if (opened) {
            QApplication::processEvents();
            look(*frm_ifc_view);
            QDir().mkpath(QStringLiteral("screenshots"));
            frm_ifc_view->grab().save(QStringLiteral("screenshots/") + QString::fromUtf8(picture));
        }
        frm_ifc_view->close();
    });
    run.run();
    BOOST_TEST(run.shut_down() == exit_code_ok);
    program_texts.clear();
    return opened;
}

} // namespace

// Found by a new user: a language picked from the menu started the program again with its model,
// but with nothing selected and the tree collapsed. The next run shows the model with the same
// objects selected, the same rows expanded and the same current row.
BOOST_FIXTURE_TEST_CASE(a_language_restart_keeps_the_selection_the_expanded_rows_and_the_current_row,
                        Program_Folders) {
    const std::string model = TESSALINE_SAMPLES_DIR "/xBimTeam-XbimEssentials/SampleHouse4.ifc";
    const std::string out = dir.file("restart.txt");
    const Left_Rows left = run_until_restart_in_polski(dir, model, out, [](Tfrm_ifc_view& w) {
        // The storeys shown, and the first one opened with Shift and the right arrow.
        w.item("btn_expand_storey").trigger();
        QApplication::processEvents();
        int storey = -1;
        for (int r = w.grid->FixedRows(); r < w.grid->RowCount() && storey < 0; ++r)
            if (auto* node = dynamic_cast<Ifc_Tree_Node*>(w.grid->getNode(r));
                node != nullptr && node->type_code == IfcBuildingStorey)
                storey = r;
        BOOST_TEST_REQUIRE(storey >= 0);
        // The storey's objects stand under a row for each kind: the first kind is opened too.
        for (int r : {storey, storey + 1}) {
            click_structure_row(w, r);
            QTest::keyClick(w.grid, Qt::Key_Right, Qt::ShiftModifier);
            QApplication::processEvents();
        }
        // Two objects of that kind: the first clicked, the second added with Ctrl; the
        // second's row is current.
        std::vector<int> product_rows;
        for (int r = w.grid->FixedRows(); r < w.grid->RowCount() && product_rows.size() < 6; ++r) {
            auto* node = dynamic_cast<Ifc_Tree_Node*>(w.grid->getNode(r));
            if (node != nullptr && node->get_product() != nullptr && r > storey + 1)
                product_rows.push_back(r);
        }
        BOOST_TEST_REQUIRE(product_rows.size() >= 4u);
        click_structure_row(w, product_rows[1]);
        click_structure_row(w, product_rows[3], Qt::ControlModifier);
    });
    BOOST_TEST(left.selected.size() >= 2u);
    BOOST_TEST(left.expanded.size() >= 2u);
    BOOST_TEST(left.current != std::size_t(-1));
    BOOST_TEST_REQUIRE(wait_for_file(out) == "-ignore_GPU|" + model + "|");
    Left_Rows found;
    BOOST_TEST_REQUIRE(run_restarted(model, "after_language_restart.png",
                                     [&](Tfrm_ifc_view& w) { found = Left_Rows::of(w); }));
    BOOST_TEST(found.expanded == left.expanded, boost::test_tools::per_element());
    BOOST_TEST(found.selected == left.selected, boost::test_tools::per_element());
    BOOST_TEST(found.current == left.current);
    // Read once: nothing is left for a later start.
    BOOST_TEST(!std::filesystem::exists(dir.file("Tessaline_restart_rows.txt")));
}

// Found by a new user: with the zones listed and a zone clicked, a language picked from the menu
// started the program again with the zone's spaces selected, but the property panel showed the
// project and the location bar nothing. The new run lists the structure (the tree kind starts
// afresh), and the first selected object there leads the location bar and the panels.
BOOST_FIXTURE_TEST_CASE(after_a_language_restart_from_a_list_the_panels_show_a_selected_object,
                        Program_Folders) {
    const std::string model = TESSALINE_SAMPLES_DIR "/opensourceBIM-TestFiles/AC11-Institute-Var-2-IFC.ifc";
    const std::string out = dir.file("restart.txt");
    const Left_Rows left = run_until_restart_in_polski(dir, model, out, [](Tfrm_ifc_view& w) {
        w.item("btn_zones").trigger();
        QApplication::processEvents();
        click_structure_row(w, w.grid->FixedRows());
    });
    BOOST_TEST_REQUIRE(left.selected.size() >= 2u);
    BOOST_TEST_REQUIRE(wait_for_file(out) == "-ignore_GPU|" + model + "|");
    Left_Rows found;
    const Smp_Node* shown = nullptr;
    const Ifc_Node* properties_of = nullptr;
    const Ifc_Node* product_shown = nullptr;
    const Smp_Node* current_row = nullptr;
    bool shown_selected = false;
    BOOST_TEST_REQUIRE(run_restarted(model, "after_language_restart_from_zones.png", [&](Tfrm_ifc_view& w) {
        found = Left_Rows::of(w);
        shown = w.location_bar->current_node();
        properties_of = w.property_entity();
        current_row = w.grid->get_current_node();
        auto* node = dynamic_cast<Ifc_Tree_Node*>(w.location_bar->current_node());
        shown_selected = node != nullptr && w.renderer().selected_nodes.count(node) != 0;
        product_shown = node != nullptr ? node->get_product() : nullptr;
    }));
    BOOST_TEST(found.selected == left.selected, boost::test_tools::per_element());
    BOOST_TEST(shown_selected);
    BOOST_TEST(current_row == shown);
    BOOST_TEST(shown != nullptr);
    BOOST_TEST(product_shown != nullptr);
    BOOST_TEST(properties_of == product_shown);
}

struct Qt_Text_Row {
    const char* language;
    bool english;
};
std::ostream& operator<<(std::ostream& os, const Qt_Text_Row& r) {
    return os << r.language;
}
const Qt_Text_Row qt_text_rows[] = {{"Polski", false}, {"English", true}};

BOOST_DATA_TEST_CASE(qt_dialogs_speak_the_chosen_language, bdata::make(qt_text_rows), row) {
    Test_Folder dir;
    Scoped_Environment config("XDG_CONFIG_HOME", dir.file("config"));
    Scoped_Environment runtime("XDG_RUNTIME_DIR", dir.path.string());
    Scoped_Arguments arguments({"-lang", row.language});
    QString open_caption;
    QString cancel_caption;
    QString file_name_label;
    const int code = run_program([&] {
        // A box of Qt's own with the buttons of its file dialogs, as the user sees it. (A file dialog
        // itself would store its state through QSettings into the folder of whichever test first
        // asked for one, long removed.)
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            BOOST_TEST_REQUIRE(box != nullptr);
            open_caption = box->button(QMessageBox::Open)->text();
            cancel_caption = box->button(QMessageBox::Cancel)->text();
            QTest::mouseClick(box->button(QMessageBox::Cancel), Qt::LeftButton);
        });
        QMessageBox::question(frm_ifc_view, QStringLiteral("t"), QStringLiteral("t"),
                              QMessageBox::Open | QMessageBox::Cancel);
        file_name_label = QCoreApplication::translate("QFileDialog", "File &name:");
        frm_ifc_view->close();
    });
    BOOST_TEST(code == exit_code_ok);
    BOOST_TEST(!open_caption.isEmpty());
    BOOST_TEST((QString(open_caption).remove(QLatin1Char('&')) == QStringLiteral("Open")) == row.english,
               open_caption.toStdString());
    BOOST_TEST((QString(cancel_caption).remove(QLatin1Char('&')) == QStringLiteral("Cancel")) == row.english,
               cancel_caption.toStdString());
    BOOST_TEST((file_name_label == QStringLiteral("File &name:")) == row.english,
               file_name_label.toStdString());
    // After the run Qt speaks its own language again.
    BOOST_TEST(QCoreApplication::translate("QPlatformTheme", "Cancel") == QStringLiteral("Cancel"));
}

BOOST_FIXTURE_TEST_CASE(a_restart_without_a_model_starts_the_program_alone_and_a_failed_one_is_reported,
                        Program_Folders) {
    Scoped_Arguments arguments({"-lang", "English"});
    const std::string out = dir.file("restart.txt");
    {
        Program_Run run(UnicodeString::from_utf8(TESSALINE_LANG_DIR));
        run.set_restart_program(UnicodeString::from_utf8(recording_program(dir, out)));
        BOOST_TEST_REQUIRE(run.start_up());
        QTimer::singleShot(0, [] {
            Bar_Item english(QString(), frm_ifc_view);
            english.setText(QStringLiteral("English"));
            frm_ifc_view->language_button_click(english);
        });
        run.run();
        BOOST_TEST(run.shut_down() == exit_code_ok);
        BOOST_TEST(wait_for_file(out) == "|"); // printf of no arguments
    }
    Program_Run run(UnicodeString::from_utf8(TESSALINE_LANG_DIR));
    run.set_restart_program(UnicodeString::from_utf8(dir.file("no such program")));
    BOOST_TEST_REQUIRE(run.start_up());
    QTimer::singleShot(0, [] {
        Bar_Item english(QString(), frm_ifc_view);
        english.setText(QStringLiteral("English"));
        frm_ifc_view->language_button_click(english);
    });
    run.run();
    BOOST_TEST(run.shut_down() == exit_code_restart_failed);
    program_texts.clear();
}

BOOST_FIXTURE_TEST_CASE(a_run_loads_its_language_writes_its_settings_and_ends_with_the_requested_code,
                        Program_Folders) {
    {
        Scoped_Arguments arguments({"-lang", "Polski"});
        const int code = run_program([] {
            BOOST_TEST(frm_ifc_view != nullptr);
            BOOST_TEST(frm_ifc_view->isVisible());
            BOOST_TEST(program_texts.get(".language.id").to_utf8() == "pl");
            BOOST_TEST(program_texts.get("undo.undo").to_utf8() == "Cofnij");
            main_config->skin = SkinType::Black2010;
            request_program_exit(exit_code_plugin_update);
        });
        BOOST_TEST(code == exit_code_plugin_update);
        BOOST_TEST(frm_ifc_view == nullptr);
        BOOST_TEST(main_config == nullptr);
    }
    const std::string settings = read_file(dir.file("config/Tessaline/main.cfg"));
    BOOST_TEST(settings.find(">Polski<") != std::string::npos);
    BOOST_TEST(std::filesystem::exists(dir.file("config/Tessaline/grids.cfg")));
    // The next start reads what the last one stored; closing the window ends with 0.
    Scoped_Arguments arguments({});
    const int code = run_program([] {
        BOOST_TEST((main_config->skin == SkinType::Black2010));
        BOOST_TEST(main_config->language.to_utf8() == "Polski");
        BOOST_TEST(program_texts.get(".language.id").to_utf8() == "pl");
        frm_ifc_view->close();
    });
    BOOST_TEST(code == exit_code_ok);
}

BOOST_FIXTURE_TEST_CASE(the_program_end_leaves_the_open_model_to_the_system_whole, Program_Folders) {
    Scoped_Arguments arguments({"-lang", "English"});
    const std::string model = wall_sample;
    const std::size_t before = models_left_to_process_end();
    const Ifc_Tree* open = nullptr;
    const Smp_Node* first = nullptr;
    const int code = run_program([&] {
        BOOST_TEST_REQUIRE(frm_ifc_view->open_file(QString::fromStdString(model).toStdWString()));
        open = frm_ifc_view->model();
        BOOST_TEST_REQUIRE(open != nullptr);
        first = open->first();
        frm_ifc_view->close();
    });
    BOOST_TEST(code == exit_code_ok);
    BOOST_TEST(models_left_to_process_end() == before + 1);
    // Not freed: the model's tree is as the window left it (the sanitizer build reads freed
    // memory here when it was freed).
    BOOST_TEST_REQUIRE(open != nullptr);
    BOOST_TEST((first != nullptr && open->first() == first));
    BOOST_TEST(!models_left_at_program_end());
}

// The window's close button with a model open: "main.cfg" and "grids.cfg" are written once each
// (each write waits for the disk), and "main.cfg" still names the model first among the recent
// files. The window's last lists used to be written three times over, twice a list, before the
// settings' own save.
BOOST_FIXTURE_TEST_CASE(closing_the_window_with_a_model_open_writes_each_settings_file_once,
                        Program_Folders) {
    Scoped_Arguments arguments({"-lang", "English"});
    const std::string model = wall_sample;
    std::uint64_t before_close = 0;
    const int code = run_program([&] {
        BOOST_TEST_REQUIRE(frm_ifc_view->open_file(QString::fromStdString(model).toStdWString()));
        before_close = KV_config::saves_written();
        // What the window system sends for the title bar's close button.
        QCloseEvent close;
        QCoreApplication::sendEvent(frm_ifc_view->windowHandle(), &close);
    });
    BOOST_TEST(code == exit_code_ok);
    BOOST_TEST(KV_config::saves_written() - before_close == 2u);
    Ifc_Config written(UnicodeString::from_utf8(dir.file("config/Tessaline/main.cfg")));
    BOOST_TEST_REQUIRE(written.ostatnio_otwarte.count() == 1);
    BOOST_TEST(QDir::cleanPath(to_qstring(written.ostatnio_otwarte[0])) ==
               QDir::cleanPath(QString::fromStdString(model)));
    BOOST_TEST(std::filesystem::exists(dir.file("config/Tessaline/grids.cfg")));
}

// The window's close button while a load's wait window shows (a load that a busy processor makes
// long): the program ends once the load is over. The wait window is a window of its own; the
// program used to go on running then with no window left, until it was killed.
BOOST_FIXTURE_TEST_CASE(closing_the_window_while_a_wait_window_shows_ends_the_program, Program_Folders) {
    Scoped_Arguments arguments({"-lang", "English"});
    bool told_to_end = false;
    bool wait_window_shown = false;
    bool window_closed = false;
    const int code = run_program([&] {
        {
            Progress_Bar bar(10, true, 0);
            wait_window_shown = bar.is_shown();
            QCloseEvent close;
            QCoreApplication::sendEvent(frm_ifc_view->windowHandle(), &close);
            bar.advance();
        }
        window_closed = !frm_ifc_view->isVisible();
        // An event loop asked to end returns at once (-1); one that was not runs the event queued
        // for it. The run that was not asked to end is ended here, so that the test goes on.
        QEventLoop probe;
        QTimer::singleShot(0, &probe, [&probe] { probe.exit(1); });
        told_to_end = probe.exec() == -1;
        if (!told_to_end) QCoreApplication::exit(exit_code_ok);
    });
    BOOST_TEST(wait_window_shown);
    BOOST_TEST(told_to_end);
    BOOST_TEST(window_closed);
    BOOST_TEST(code == exit_code_ok);
}

// The window's close button while a large model loads, at a step of the load: the load stops as
// its Cancel stops it, and the program ends then, the model open before kept as the user had it
// (still the first of the recent files written). The load used to run to its end, a minute for a
// large model on a slow machine, before the program could end.
const char* const load_steps_closed_in[] = {"Reading file", "Creating the geometry..."};

BOOST_DATA_TEST_CASE_F(Program_Folders, closing_the_window_during_a_load_stops_the_load_and_ends_the_program,
                       bdata::make(load_steps_closed_in), step) {
    Scoped_Arguments arguments({"-lang", "English"});
    const std::string first = wall_sample;
    const std::string large =
        TESSALINE_SAMPLES_DIR "/buildingsmart-community-Sample-Test-Files/IFC-houten kozijnen.ifc";
    const QString shown_step = QString::fromUtf8(step);
    bool closed_during_load = false;
    bool opened = true;
    bool shown_after = true;
    bool told_to_end = false;
    const Ifc_Tree* before = nullptr;
    const Ifc_Tree* after = nullptr;
    const int code = run_program([&] {
        BOOST_TEST_REQUIRE(frm_ifc_view->open_file(QString::fromStdString(first).toStdWString()));
        before = frm_ifc_view->model();
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (closed_during_load) return;
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->objectName() != QLatin1String("dlg_wait_bar") || !top->isVisible()) continue;
                const auto* stop = top->findChild<QPushButton*>(QStringLiteral("btn_stop"));
                if (stop == nullptr || !stop->isVisible() || !stop->isEnabled()) continue;
                bool at_step = false;
                for (const QLabel* label : top->findChildren<QLabel*>())
                    at_step = at_step || (label->isVisible() && label->text().startsWith(shown_step));
                if (!at_step) continue;
                closed_during_load = true;
                QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
                BOOST_TEST(top->grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/closed_during_load_") +
                                            QString::number(shown_step.size()) + QStringLiteral(".png")));
                // What the window system sends for the title bar's close button.
                QCloseEvent close;
                QCoreApplication::sendEvent(frm_ifc_view->windowHandle(), &close);
                return;
            }
        });
        poll.start();
        opened = frm_ifc_view->open_file(QString::fromStdString(large).toStdWString());
        poll.stop();
        after = frm_ifc_view->model();
        shown_after = frm_ifc_view->isVisible();
        QEventLoop probe;
        QTimer::singleShot(0, &probe, [&probe] { probe.exit(1); });
        told_to_end = probe.exec() == -1;
        if (!told_to_end) QCoreApplication::exit(exit_code_ok);
    });
    BOOST_TEST_REQUIRE(closed_during_load);
    BOOST_TEST(!opened);
    BOOST_TEST((after == before && before != nullptr));
    BOOST_TEST(!shown_after);
    BOOST_TEST(told_to_end);
    BOOST_TEST(code == exit_code_ok);
    Ifc_Config written(UnicodeString::from_utf8(dir.file("config/Tessaline/main.cfg")));
    BOOST_TEST_REQUIRE(written.ostatnio_otwarte.count() >= 1);
    BOOST_TEST(QDir::cleanPath(to_qstring(written.ostatnio_otwarte[0])) ==
               QDir::cleanPath(QString::fromStdString(first)));
}

BOOST_FIXTURE_TEST_CASE(the_end_of_the_session_closes_the_window_as_the_user_would_and_stores_the_settings,
                        Program_Folders) {
    Scoped_Arguments arguments({"-lang", "English"});
    bool closed_by_the_window = false;
    const QMetaObject::Connection closed =
        QObject::connect(qApp, &QApplication::lastWindowClosed, [&] { closed_by_the_window = true; });
    const int code = run_program([] { ::raise(SIGTERM); });
    QObject::disconnect(closed);
    BOOST_TEST(code == exit_code_ok);
    BOOST_TEST(closed_by_the_window);
    BOOST_TEST(read_file(dir.file("config/Tessaline/main.cfg")).find(">English<") != std::string::npos);
    // Outside a run the signal is the system's again.
    struct sigaction now {};
    sigaction(SIGTERM, nullptr, &now);
    BOOST_TEST((now.sa_handler == SIG_DFL));
}

BOOST_FIXTURE_TEST_CASE(the_end_of_the_session_closes_an_open_question_and_keeps_the_recent_files,
                        Program_Folders) {
    Scoped_Arguments arguments({"-lang", "English"});
    const std::string model = wall_sample;
    bool question_ended = false;
    const int code = run_program([&] {
        BOOST_TEST_REQUIRE(frm_ifc_view->open_file(QString::fromStdString(model).toStdWString()));
        // The signal comes while a question waits for its answer; should the question stay, it is
        // closed after a while so that the run still ends (and the check below fails).
        QTimer::singleShot(0, [] { ::raise(SIGTERM); });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        });
        guard.start(20000);
        QMessageBox::question(frm_ifc_view, QStringLiteral("Question"),
                              QStringLiteral("Nobody answers this."));
        question_ended = frm_ifc_view->session_ending();
    });
    BOOST_TEST(code == exit_code_ok);
    BOOST_TEST(question_ended);
    BOOST_TEST(read_file(dir.file("config/Tessaline/main.cfg")).find(model) != std::string::npos);
}

BOOST_AUTO_TEST_CASE(sigterm_ends_the_program_through_its_shut_down_keeping_settings_and_recent_files) {
    Test_Folder dir;
    std::filesystem::create_directories(dir.path / "config/Tessaline");
    std::filesystem::create_directories(dir.path / "runtime");
    std::filesystem::permissions(dir.path / "runtime", std::filesystem::perms::owner_all);
    // The settings of an earlier run: one recent file.
    const std::string earlier = wall_sample;
    std::ofstream(dir.file("config/Tessaline/main.cfg"))
        << "<?xml version=\"1.0\"  encoding=\"none\"?>\n\n<Object>\n"
           "   <Property Name=\"ostatnio_otwarte.Strings\" Type=\"1\">\n      <Property Type=\"18\">"
        << earlier << "</Property>\n   </Property>\n</Object>\n";
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(dir.file("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(dir.file("runtime")));
    environment.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    program.setProcessEnvironment(environment);
    // A file that is not there: its message box waits for an answer when the signal comes.
    program.start(QStringLiteral(TESSALINE_PROGRAM), {QStringLiteral("-lang"), QStringLiteral("English"),
                                                      QString::fromStdString(dir.file("gone.ifc"))});
    BOOST_TEST_REQUIRE(program.waitForStarted(30000));
    // Running once its single-instance lock is taken; its first paint opens the file soon after.
    const auto wait_until = [](const std::function<bool()>& done, int steps) {
        for (int i = 0; i < steps && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return done();
    };
    BOOST_TEST_REQUIRE(
        wait_until([&] { return std::filesystem::exists(dir.path / "runtime/Tessaline_is_running"); }, 1200));
    wait_until([] { return false; }, 40);
    BOOST_TEST_REQUIRE(::kill(static_cast<pid_t>(program.processId()), SIGTERM) == 0);
    // Its end is waited for without a limit of its own beyond a generous one.
    BOOST_TEST_REQUIRE(program.waitForFinished(60000));
    // Exit code 0: the orderly shut-down, not the deadline's end (143) nor the signal's (crash).
    BOOST_TEST((program.exitStatus() == QProcess::NormalExit));
    BOOST_TEST(program.exitCode() == exit_code_ok, program.readAllStandardError().toStdString());
    const std::string settings = read_file(dir.file("config/Tessaline/main.cfg"));
    BOOST_TEST(settings.find(earlier) != std::string::npos);
    // Written by this run: the language it was started with and the window's placement.
    BOOST_TEST(settings.find(">English<") != std::string::npos);
    BOOST_TEST(settings.find("\"okna\"") != std::string::npos);
}

BOOST_FIXTURE_TEST_CASE(a_language_without_a_file_falls_back_to_english_which_is_stored, Program_Folders) {
    Scoped_Arguments arguments({"-lang", "Klingon"});
    program_texts.clear();
    const int code = run_program([] {
        BOOST_TEST(program_texts.get("undo.undo").to_utf8() == "Undo");
        frm_ifc_view->close();
    });
    BOOST_TEST(code == exit_code_ok);
    const std::string stored = read_file(dir.file("config/Tessaline/main.cfg"));
    BOOST_TEST(stored.find(">English<") != std::string::npos);
    BOOST_TEST(stored.find(">Klingon<") == std::string::npos);
}

BOOST_FIXTURE_TEST_CASE(a_damaged_settings_file_starts_with_defaults_and_is_rewritten_only_at_shut_down,
                        Program_Folders) {
    std::filesystem::create_directories(dir.path / "config" / "Tessaline");
    const std::string damaged =
        "<?xml version=\"1.0\"?>\n<Object>\n<Property Name=\"skin\" Type=\"7\">Silver";
    std::ofstream(dir.file("config/Tessaline/main.cfg"), std::ios::binary) << damaged;
    Scoped_Arguments arguments({"-lang", "English"});
    const int code = run_program([&] {
        BOOST_TEST((main_config->skin == SkinType::White2013));
        BOOST_TEST(read_file(dir.file("config/Tessaline/main.cfg")) == damaged);
        // The box that says so is up first.
        if (auto* box = dynamic_cast<Tdlg_message*>(QApplication::activeModalWidget())) box->reject();
        QTimer::singleShot(0, [] { frm_ifc_view->close(); });
    });
    BOOST_TEST(code == exit_code_ok);
    BOOST_TEST(read_file(dir.file("config/Tessaline/main.cfg")).find(">English<") != std::string::npos);
}

// The program's first size is 1280 by 800; a smaller screen (or one scaled for high density) gets
// a window that fits its free area, with the status bar on the screen.
BOOST_FIXTURE_TEST_CASE(the_first_window_fits_the_screen_it_starts_on, Program_Folders) {
    Scoped_Arguments arguments({"-lang", "English"});
    QRect shown;
    QRect free;
    const int code = run_program([&] {
        free = frm_ifc_view->screen()->availableGeometry();
        shown = frm_ifc_view->geometry();
        frm_ifc_view->close();
    });
    BOOST_TEST(code == exit_code_ok);
    BOOST_TEST(free.contains(shown),
               shown.width() << "x" << shown.height() << " on " << free.width() << "x" << free.height());
    if (free.width() >= 1280 && free.height() >= 800) BOOST_TEST((shown.size() == QSize(1280, 800)));
}

BOOST_FIXTURE_TEST_CASE(an_unreadable_settings_file_is_kept_beside_itself_and_the_user_told_where,
                        Program_Folders) {
    std::filesystem::create_directories(dir.path / "config" / "Tessaline");
    // What a user's settings look like when a disk filled up in the middle of their last save.
    const std::string damaged = "<?xml version=\"1.0\"?>\n<Object>\n<Property Name=\"classif_dir\" "
                                "Type=\"18\">/home/me/classifications/</Property>\n<Property Name=\"sk";
    const std::string file = dir.file("config/Tessaline/main.cfg");
    std::ofstream(file, std::ios::binary) << damaged;
    Scoped_Arguments arguments({"-lang", "English"});
    std::string told;
    bool left_with_escape = false;
    const int code = run_program([&] {
        auto* box = dynamic_cast<Tdlg_message*>(QApplication::activeModalWidget());
        BOOST_TEST_REQUIRE(box != nullptr);
        told = box->message().to_utf8();
        BOOST_TEST(box->icon_kind() == 3); // a warning, the program goes on
        QTest::keyClick(box, Qt::Key_Escape);
        left_with_escape = !box->isVisible();
        if (!left_with_escape) box->reject();
        QTimer::singleShot(0, [] { frm_ifc_view->close(); });
    });
    BOOST_TEST(code == exit_code_ok);
    BOOST_TEST(left_with_escape);
    BOOST_TEST(told.find("\"" + file + "\" cannot be read") != std::string::npos, told);
    BOOST_TEST(told.find("default settings") != std::string::npos, told);
    BOOST_TEST(told.find("kept as \"" + file + ".unreadable\"") != std::string::npos, told);
    // What the user had is still there, byte for byte; the run's own settings are written as always.
    BOOST_TEST(read_file(file + ".unreadable") == damaged);
    BOOST_TEST(read_file(file).find(">English<") != std::string::npos);
    // A readable file is not copied again at the next start, and no box is waited for.
    std::filesystem::remove(file + ".unreadable");
    const int again = run_program([] {
        BOOST_TEST(dynamic_cast<Tdlg_message*>(QApplication::activeModalWidget()) == nullptr);
        frm_ifc_view->close();
    });
    BOOST_TEST(again == exit_code_ok);
    BOOST_TEST(!std::filesystem::exists(file + ".unreadable"));
}

// Found by a new user: settings that could not be read at two starts, the kept copy not yet
// mended, lost the first copy (the one with what the user had) under the second. A kept copy is
// never written over: the second goes beside it under a name of its own, and the box names that.
BOOST_FIXTURE_TEST_CASE(a_second_unreadable_settings_file_is_kept_beside_the_first_copy, Program_Folders) {
    std::filesystem::create_directories(dir.path / "config" / "Tessaline");
    const std::string file = dir.file("config/Tessaline/main.cfg");
    const std::string first = "<?xml version=\"1.0\"?>\n<Object>\n<Property Name=\"classif_dir\" "
                              "Type=\"18\">/home/me/classifications/</Property>\n<Property Name=\"sk";
    const std::string second = "<?xml version=\"1.0\"?>\n<Object>\n<Property Name=\"lang";
    Scoped_Arguments arguments({"-lang", "English"});
    const auto start_with = [&](const std::string& damaged) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;
        std::string told;
        const int code = run_program([&] {
            if (auto* box = dynamic_cast<Tdlg_message*>(QApplication::activeModalWidget())) {
                told = box->message().to_utf8();
                box->reject();
            }
            QTimer::singleShot(0, [] { frm_ifc_view->close(); });
        });
        BOOST_TEST(code == exit_code_ok);
        return told;
    };
    const std::string told_first = start_with(first);
    BOOST_TEST(told_first.find("kept as \"" + file + ".unreadable\"") != std::string::npos, told_first);
    const std::string told_second = start_with(second);
    BOOST_TEST(told_second.find("kept as \"" + file + ".unreadable.2\"") != std::string::npos, told_second);
    BOOST_TEST(read_file(file + ".unreadable") == first);
    BOOST_TEST(read_file(file + ".unreadable.2") == second);
    // The same bytes again are kept once: the box names the copy that holds them.
    const std::string told_again = start_with(first);
    BOOST_TEST(told_again.find("kept as \"" + file + ".unreadable\"") != std::string::npos, told_again);
    BOOST_TEST(!std::filesystem::exists(file + ".unreadable.3"));
}

BOOST_AUTO_TEST_SUITE_END()
