// The advanced options dialog used as a person uses it: clicks on its buttons, keys in its
// fields, then what the settings hold and what "main.cfg" holds after a write and a read.
#include "app_test_support.h"

#include <QtWidgets/QMenu>

#include "app/Ifc_options.h"
#include "controls/Kv_combo.h"
#include "controls/Kv_custom_button.h"
#include "core/ifc_config.h"
#include "platform/forms/qt_strings.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>

namespace bdata = boost::unit_test::data;

namespace {

void click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// A check box reacts to its box and its text only, which sit at its left.
void click(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

// Types a number into a spin edit as a user does: select all, type, Enter.
void type_into(QSpinBox* spin, int value) {
    spin->setFocus();
    QLineEdit* edit = spin->findChild<QLineEdit*>();
    edit->selectAll();
    QTest::keyClicks(edit, QString::number(value));
    QTest::keyClick(edit, Qt::Key_Return);
}

// A settings object without a file, or over a file in a scratch folder.
struct Settings_File {
    Settings_File()
        : folder(std::filesystem::temp_directory_path() /
                 ("tessaline_options_" + std::to_string(std::random_device{}()))) {
        std::filesystem::create_directories(folder);
    }
    ~Settings_File() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    UnicodeString path() const { return UnicodeString::from_utf8((folder / "main.cfg").string()); }
    std::filesystem::path folder;
};

struct Max_Cut_Row {
    int stored;
    int shown_item;
    int stored_after_ok;
};
std::ostream& operator<<(std::ostream& os, const Max_Cut_Row& row) {
    return os << "dont_show_yes_no_max_cut " << row.stored;
}
const Max_Cut_Row max_cut_rows[] = {{0, 0, 0}, {6, 1, 6}, {7, 2, 7}, {5, 0, 0}, {-1, 0, 0}};

struct Exponent_Row {
    double distance;
    int shown;
    double stored_after_ok;
};
std::ostream& operator<<(std::ostream& os, const Exponent_Row& row) {
    return os << "max_move_vector " << row.distance;
}
const Exponent_Row exponent_rows[] = {{123456789.0, 8, 1e8}, {1e8, 8, 1e8}, {50.0, 2, 100.0},
                                      {1e15, 12, 1e12},      {0.0, 8, 1e8}, {-5.0, 8, 1e8}};

void check_read_back(const Settings_File& file) {
    Ifc_Config read{file.path()};
    BOOST_TEST(read.default_codepage == kv::Codepage::iso_8859_2);
    BOOST_TEST(read.silent_mode);
    BOOST_TEST(!read.use_geometry_cache);
    // Off by default: the click turned it on.
    BOOST_TEST(read.always_use_newer_in_tsf);
    BOOST_TEST(read.file_refresh_time == 45);
    BOOST_TEST(read.classif_dir.to_utf8() == "/data/classifications");
    BOOST_TEST(read.geometry_distribution_element.trim_segments == 24);
    BOOST_TEST(read.geometry_default_element.trim_segments == 32);
    BOOST_TEST(read.use_remesh);
    BOOST_TEST(!read.cut_openings_with_children);
    BOOST_TEST(!read.use_fast_edge_detection);
    BOOST_TEST(read.dont_show_yes_no_max_cut == 7);
    BOOST_TEST(read.max_move_vector == 1e5);
    BOOST_TEST(read.calc_loc_properties);
    BOOST_TEST(read.show_ports);
    BOOST_TEST(read.merge_prop_sets);
    BOOST_TEST(!read.create_stuct_groups);
    BOOST_TEST(read.remember_3d_cam_settings);
    BOOST_TEST(read.fast_fill);
    BOOST_TEST(!read.use_bilboard_text);
    BOOST_TEST(!read.use_scale_text);
}

} // namespace

BOOST_AUTO_TEST_SUITE(options_dialog)

BOOST_AUTO_TEST_CASE(segment_counts_edited_for_beams_reach_only_the_beams) {
    Ifc_Config config{UnicodeString()};
    Tfrm_options dialog(nullptr, config);
    dialog.show();
    dialog.cmb_element_type->setCurrentIndex(4); // "geometry_beams"
    BOOST_TEST(dialog.edt_circle_segments->value() == 16);
    type_into(dialog.edt_circle_segments, 40);
    dialog.cmb_element_type->setCurrentIndex(0);
    BOOST_TEST(dialog.edt_circle_segments->value() == 36);
    click(dialog.btn_ok);
    BOOST_TEST(dialog.result() == QDialog::Accepted);
    BOOST_TEST(config.geometry_beam.circle_segments == 40);
    BOOST_TEST(config.geometry_default_element.circle_segments == 36);
    BOOST_TEST(config.geometry_column.circle_segments == 16);
}

BOOST_DATA_TEST_CASE(the_move_distance_shows_as_a_power_of_ten_and_is_stored_as_one,
                     bdata::make(exponent_rows), row) {
    Ifc_Config config{UnicodeString()};
    config.max_move_vector = row.distance;
    Tfrm_options dialog(nullptr, config);
    BOOST_TEST(dialog.cxSpinExp->value() == row.shown);
    click(dialog.btn_ok);
    BOOST_TEST(config.max_move_vector == row.stored_after_ok);
}

BOOST_DATA_TEST_CASE(the_remembered_max_cut_answer_shows_its_item_and_is_stored_back,
                     bdata::make(max_cut_rows), row) {
    Ifc_Config config{UnicodeString()};
    config.dont_show_yes_no_max_cut = static_cast<std::int8_t>(row.stored);
    config.use_fast_edge_detection = false;
    Tfrm_options dialog(nullptr, config);
    BOOST_TEST(dialog.combo_never_show_max_cut->currentIndex() == row.shown_item);
    click(dialog.btn_ok);
    BOOST_TEST(config.dont_show_yes_no_max_cut == row.stored_after_ok);
}

BOOST_AUTO_TEST_CASE(the_max_cut_choice_is_enabled_only_with_advanced_edge_detection) {
    Ifc_Config config{UnicodeString()};
    BOOST_TEST_REQUIRE(config.use_fast_edge_detection);
    Tfrm_options dialog(nullptr, config);
    dialog.show();
    BOOST_TEST(!dialog.check_use_advaced_edge_detection->isChecked());
    BOOST_TEST(!dialog.combo_never_show_max_cut->isEnabled());
    BOOST_TEST(!dialog.lbl_show_max_cut->isEnabled());
    click(dialog.check_use_advaced_edge_detection);
    BOOST_TEST(dialog.combo_never_show_max_cut->isEnabled());
    BOOST_TEST(dialog.lbl_show_max_cut->isEnabled());
    click(dialog.check_use_advaced_edge_detection);
    BOOST_TEST(!dialog.combo_never_show_max_cut->isEnabled());
    click(dialog.check_use_advaced_edge_detection);
    click(dialog.btn_ok);
    BOOST_TEST(!config.use_fast_edge_detection);
}

BOOST_AUTO_TEST_CASE(restore_defaults_then_cancel_leaves_every_setting_as_it_was) {
    Ifc_Config config{UnicodeString()};
    config.file_refresh_time = 90;
    config.silent_mode = true;
    config.use_geometry_cache = false;
    config.geometry_beam.circle_segments = 50;
    config.default_codepage = kv::Codepage::windows_1250;
    const std::string before = config.to_text();
    Tfrm_options dialog(nullptr, config);
    dialog.show();
    click(dialog.btn_restore_defaults);
    BOOST_TEST(dialog.edt_refresh_file_timer->value() == 30);
    click(dialog.btn_cancel);
    BOOST_TEST(dialog.result() == QDialog::Rejected);
    BOOST_TEST(config.file_refresh_time == 90);
    BOOST_TEST(config.to_text() == before);
}

// Enter pressed where the focus is after the user ticked "Fast filling of sections".
struct Enter_Row {
    const char* focus; // the object name of the focused control
    QDialog::DialogCode result;
    bool stored;
};
std::ostream& operator<<(std::ostream& os, const Enter_Row& row) {
    return os << "Enter on " << row.focus;
}
const Enter_Row enter_rows[] = {{"chb_fast_fill", QDialog::Accepted, true},
                                {"page_control", QDialog::Accepted, true},
                                {"btn_ok", QDialog::Accepted, true},
                                {"btn_cancel", QDialog::Rejected, false}};

BOOST_DATA_TEST_CASE(enter_presses_ok_or_the_focused_button, bdata::make(enter_rows), row) {
    Ifc_Config config{UnicodeString()};
    BOOST_TEST_REQUIRE(!config.fast_fill);
    Tfrm_options dialog(nullptr, config);
    dialog.show();
    BOOST_TEST_REQUIRE(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    dialog.page_control->setCurrentIndex(3);
    click(dialog.chb_fast_fill);
    BOOST_TEST_REQUIRE(dialog.chb_fast_fill->isChecked());
    auto* focus = dialog.findChild<QWidget*>(QString::fromLatin1(row.focus));
    BOOST_TEST_REQUIRE(focus != nullptr);
    focus->setFocus(Qt::TabFocusReason);
    QTest::keyClick(focus, Qt::Key_Return);
    BOOST_TEST(dialog.isHidden());
    BOOST_TEST(dialog.result() == row.result);
    BOOST_TEST(config.fast_fill == row.stored);
}

BOOST_AUTO_TEST_CASE(a_refresh_time_typed_and_cancelled_is_not_kept) {
    Ifc_Config config{UnicodeString()};
    config.file_refresh_time = 90;
    Tfrm_options dialog(nullptr, config);
    dialog.show();
    type_into(dialog.edt_refresh_file_timer, 12);
    BOOST_TEST(config.file_refresh_time == 90);
    click(dialog.btn_cancel);
    BOOST_TEST(config.file_refresh_time == 90);
}

BOOST_AUTO_TEST_CASE(restore_defaults_fills_the_controls_with_the_defaults_and_keeps_the_element_type) {
    Ifc_Config config{UnicodeString()};
    config.silent_mode = true;
    config.use_geometry_cache = false;
    config.always_use_newer_in_tsf = true;
    config.use_remesh = true;
    config.cut_openings_with_children = false;
    config.use_fast_edge_detection = false;
    config.dont_show_yes_no_max_cut = 7;
    config.max_move_vector = 1e4;
    config.calc_loc_properties = true;
    config.show_ports = true;
    config.merge_prop_sets = true;
    config.create_stuct_groups = false;
    config.remember_3d_cam_settings = true;
    config.fast_fill = true;
    config.use_bilboard_text = false;
    config.use_scale_text = false;
    config.default_codepage = kv::Codepage::windows_932;
    config.classif_dir = UnicodeString(u"/somewhere/else");
    for (Geometry_Create_Param* p :
         {&config.geometry_default_element, &config.geometry_distribution_element,
          &config.geometry_reinforcing_element, &config.geometry_column, &config.geometry_beam})
        p->circle_segments = 70;
    Tfrm_options dialog(nullptr, config);
    dialog.show();
    dialog.cmb_element_type->setCurrentIndex(2);
    click(dialog.btn_restore_defaults);
    BOOST_TEST(dialog.cmb_element_type->currentIndex() == 2);
    BOOST_TEST(dialog.edt_circle_segments->value() == 6);
    for (int type = 0; type < Tfrm_options::element_type_count; ++type) {
        const Geometry_Create_Param& copy = dialog.segment_copy(type);
        const auto& d = Tfrm_options::default_segments[static_cast<std::size_t>(type)];
        BOOST_TEST(copy.circle_segments == d[0]);
        BOOST_TEST(copy.trim_segments == d[1]);
        BOOST_TEST(copy.revolve_segments == d[2]);
        BOOST_TEST(copy.round_segments == d[3]);
    }
    BOOST_TEST(dialog.combo_codepage->currentData().toInt() == 0);
    BOOST_TEST(!dialog.silent_mode->isChecked());
    BOOST_TEST(dialog.use_cache->isChecked());
    // Outside files named by a received project are used only when the user says so.
    BOOST_TEST(!dialog.chb_always_use_newer_in_tsf->isChecked());
    BOOST_TEST(!dialog.use_remesh->isChecked());
    BOOST_TEST(dialog.check_cut_openings_with_children->isChecked());
    BOOST_TEST(!dialog.check_use_advaced_edge_detection->isChecked());
    BOOST_TEST(dialog.combo_never_show_max_cut->currentIndex() == 0);
    BOOST_TEST(dialog.cxSpinExp->value() == 8);
    BOOST_TEST(!dialog.calc_loc_properties->isChecked());
    BOOST_TEST(!dialog.chb_show_ports->isChecked());
    BOOST_TEST(!dialog.chb_merge_prop_sets->isChecked());
    BOOST_TEST(dialog.chb_create_stuct_groups->isChecked());
    BOOST_TEST(!dialog.remember_3d_cam_settings->isChecked());
    BOOST_TEST(!dialog.chb_fast_fill->isChecked());
    BOOST_TEST(dialog.chb_bilboard_text->isChecked());
    BOOST_TEST(dialog.chb_scale_text->isChecked());
    BOOST_TEST(dialog.lbl_classif_dir->text() == to_qstring(default_classification_folder()));
    // Nothing is stored before OK.
    BOOST_TEST(config.silent_mode);
    BOOST_TEST(config.geometry_beam.circle_segments == 70);
}

// The command buttons read as buttons: a frame of their own, not their caption alone on the panel.
BOOST_AUTO_TEST_CASE(the_command_buttons_are_drawn_with_a_frame) {
    Ifc_Config config{UnicodeString()};
    Tfrm_options dialog(nullptr, config);
    dialog.show();
    QApplication::processEvents();
    const QImage shown = dialog.grab().toImage();
    if (const char* out = std::getenv("TESSALINE_SCREENSHOT_DIR"))
        shown.save(QString::fromUtf8(out) + QStringLiteral("/options_dialog.png"));
    for (KV_custom_button* button : {dialog.btn_ok, dialog.btn_cancel, dialog.btn_restart_app}) {
        // Along the button's left edge, a frame differs from the panel just outside it.
        const QPoint left = button->mapTo(&dialog, QPoint(0, button->height() / 2));
        const QColor panel = shown.pixelColor(left.x() - 3, left.y());
        int framed = 0;
        for (int x = 0; x < 3; ++x)
            if (shown.pixelColor(left.x() + x, left.y()) != panel) ++framed;
        BOOST_TEST(framed > 0, button->objectName().toStdString());
    }
}

BOOST_AUTO_TEST_CASE(the_code_pages_are_listed_by_name_and_the_setting_is_selected) {
    Ifc_Config config{UnicodeString()};
    config.default_codepage = kv::Codepage::windows_1250;
    Tfrm_options dialog(nullptr, config);
    BOOST_TEST_REQUIRE(dialog.combo_codepage->count() == kv::Codepage::type_count);
    for (int i = 1; i < dialog.combo_codepage->count(); ++i)
        BOOST_TEST(dialog.combo_codepage->itemText(i - 1).compare(dialog.combo_codepage->itemText(i)) <= 0);
    BOOST_TEST(dialog.combo_codepage->currentData().toInt() == static_cast<int>(kv::Codepage::windows_1250));
    BOOST_TEST(dialog.combo_codepage->currentText() ==
               to_qstring(kv::Codepage::display_name(kv::Codepage::windows_1250)));
}

BOOST_AUTO_TEST_CASE(the_retired_switches_stay_hidden_and_are_stored_off) {
    Ifc_Config config{UnicodeString()};
    config.hide_2d_options = true;
    config.hide_volume_and_area_measurement_options = true;
    config.use_frustum_culling = true;
    config.use_occlusion_culling = true;
    Tfrm_options dialog(nullptr, config);
    dialog.show();
    dialog.page_control->setCurrentIndex(3);
    for (QCheckBox* box :
         {dialog.chb_hide_2d_options, dialog.chb_hide_volume_and_area_measurement_options,
          dialog.chb_frustum_culling, dialog.chb_screen_space_culling, dialog.chb_occlusion_culling}) {
        BOOST_TEST(!box->isVisible(), box->objectName());
        BOOST_TEST(!box->isChecked(), box->objectName());
    }
    BOOST_TEST(dialog.chb_fast_fill->isVisible());
    click(dialog.btn_ok);
    BOOST_TEST(!config.hide_2d_options);
    BOOST_TEST(!config.hide_volume_and_area_measurement_options);
    BOOST_TEST(!config.use_frustum_culling);
    BOOST_TEST(!config.use_occlusion_culling);
}

BOOST_AUTO_TEST_CASE(the_changed_options_survive_a_write_and_read_of_main_cfg) {
    Settings_File file;
    {
        Ifc_Config config{file.path()};
        Tfrm_options dialog(nullptr, config);
        dialog.choose_folder = [](const QString&, const QString&) {
            return QStringLiteral("/data/classifications");
        };
        dialog.show();
        dialog.combo_codepage->setCurrentIndex(
            dialog.combo_codepage->findData(static_cast<int>(kv::Codepage::iso_8859_2)));
        click(dialog.silent_mode);
        click(dialog.use_cache);
        click(dialog.chb_always_use_newer_in_tsf);
        type_into(dialog.edt_refresh_file_timer, 45);
        click(dialog.btn_select_classif_dir);
        dialog.page_control->setCurrentIndex(1);
        dialog.cmb_element_type->setCurrentIndex(1);
        type_into(dialog.edt_trim_segments, 24);
        click(dialog.use_remesh);
        click(dialog.check_cut_openings_with_children);
        click(dialog.check_use_advaced_edge_detection);
        dialog.combo_never_show_max_cut->setCurrentIndex(2);
        type_into(dialog.cxSpinExp, 5);
        dialog.page_control->setCurrentIndex(2);
        for (QCheckBox* box : {dialog.calc_loc_properties, dialog.chb_show_ports, dialog.chb_merge_prop_sets,
                               dialog.chb_create_stuct_groups})
            click(box);
        dialog.page_control->setCurrentIndex(3);
        for (QCheckBox* box : {dialog.remember_3d_cam_settings, dialog.chb_fast_fill,
                               dialog.chb_bilboard_text, dialog.chb_scale_text})
            click(box);
        click(dialog.btn_ok);
        BOOST_TEST_REQUIRE(std::filesystem::exists(file.folder / "main.cfg"));
        // Read while the edited object lives: what OK wrote, not what shut-down writes.
        check_read_back(file);
    }
}

BOOST_AUTO_TEST_CASE(a_cancelled_folder_choice_keeps_the_shown_folder) {
    Ifc_Config config{UnicodeString()};
    config.classif_dir = UnicodeString(u"/kept");
    Tfrm_options dialog(nullptr, config);
    QString asked_title, asked_start;
    dialog.choose_folder = [&](const QString& title, const QString& start) {
        asked_title = title;
        asked_start = start;
        return QString();
    };
    dialog.show();
    click(dialog.btn_select_classif_dir);
    BOOST_TEST(asked_start == QStringLiteral("/kept"));
    BOOST_TEST(!asked_title.isEmpty());
    BOOST_TEST(dialog.lbl_classif_dir->text() == QStringLiteral("/kept"));
}

BOOST_AUTO_TEST_CASE(the_restart_button_stores_like_ok_and_then_asks_for_the_restart) {
    Settings_File file;
    Ifc_Config config{file.path()};
    int restarts = 0;
    bool stored_before_restart = false;
    QTimer::singleShot(0, [] {
        auto* dialog = dynamic_cast<Tfrm_options*>(QApplication::activeModalWidget());
        BOOST_TEST_REQUIRE(dialog != nullptr);
        click(dialog->silent_mode);
        QTest::mouseClick(dialog->btn_restart_app, Qt::LeftButton, {},
                          dialog->btn_restart_app->rect().center());
    });
    const bool stored = show_options_dialog(nullptr, config, [&] {
        ++restarts;
        stored_before_restart = config.silent_mode && std::filesystem::exists(file.folder / "main.cfg");
    });
    BOOST_TEST(stored);
    BOOST_TEST(restarts == 1);
    BOOST_TEST(stored_before_restart);
}

BOOST_AUTO_TEST_CASE(cancel_through_the_options_command_stores_nothing_and_asks_no_restart) {
    Settings_File file;
    Ifc_Config config{file.path()};
    int restarts = 0;
    QTimer::singleShot(0, [] {
        auto* dialog = dynamic_cast<Tfrm_options*>(QApplication::activeModalWidget());
        BOOST_TEST_REQUIRE(dialog != nullptr);
        click(dialog->silent_mode);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    BOOST_TEST(!show_options_dialog(nullptr, config, [&] { ++restarts; }));
    BOOST_TEST(restarts == 0);
    BOOST_TEST(!config.silent_mode);
    BOOST_TEST(!std::filesystem::exists(file.folder / "main.cfg"));
}

// The keyboard alone: Tab to a choice field, then Escape closes the dialog unless it first takes
// back a choice made there, and Ctrl+Tab turns the page from the field.
struct Keyboard_Combo_Row {
    const char* field;
    int page;
    KV_combo* Tfrm_options::*combo;
};
std::ostream& operator<<(std::ostream& os, const Keyboard_Combo_Row& row) {
    return os << row.field;
}
const Keyboard_Combo_Row keyboard_combo_rows[] = {
    {"code page", 0, &Tfrm_options::combo_codepage},
    {"element type", 1, &Tfrm_options::cmb_element_type},
};

// Presses Tab until the keyboard reaches the field (at most once round the dialog).
bool tab_to(QWidget& dialog, QWidget* field) {
    for (int i = 0; i < 40 && QApplication::focusWidget() != field; ++i)
        QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &dialog,
                        Qt::Key_Tab);
    return QApplication::focusWidget() == field;
}

BOOST_DATA_TEST_CASE(escape_in_a_choice_field_takes_back_the_choice_then_closes_the_dialog,
                     bdata::make(keyboard_combo_rows), row) {
    Ifc_Config config{UnicodeString()};
    const auto codepage = config.default_codepage;
    QTimer::singleShot(0, [&row] {
        auto* dialog = dynamic_cast<Tfrm_options*>(QApplication::activeModalWidget());
        BOOST_TEST_REQUIRE(dialog != nullptr);
        QApplication::setActiveWindow(dialog);
        for (int turn = 0; turn < row.page; ++turn)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        BOOST_TEST_REQUIRE(dialog->page_control->currentIndex() == row.page);
        KV_combo* combo = dialog->*row.combo;
        BOOST_TEST_REQUIRE(tab_to(*dialog, combo));
        const int first = combo->currentIndex();
        QTest::keyClick(combo, Qt::Key_Down);
        BOOST_TEST(combo->currentIndex() != first);
        QTest::keyClick(combo, Qt::Key_Escape);
        BOOST_TEST(combo->currentIndex() == first);
        BOOST_TEST(dialog->isVisible());
        QTest::keyClick(combo, Qt::Key_Escape);
        BOOST_TEST(!dialog->isVisible());
        if (dialog->isVisible()) dialog->reject(); // the run goes on after a failed check
    });
    BOOST_TEST(!show_options_dialog(nullptr, config, {}));
    BOOST_TEST(config.default_codepage == codepage);
}

BOOST_AUTO_TEST_CASE(ctrl_tab_in_a_choice_field_turns_the_page_both_ways) {
    Ifc_Config config{UnicodeString()};
    Tfrm_options dialog(nullptr, config);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    dialog.page_control->setCurrentIndex(1);
    BOOST_TEST_REQUIRE(tab_to(dialog, dialog.cmb_element_type));
    const int type = dialog.cmb_element_type->currentIndex();
    QTest::keyClick(dialog.cmb_element_type, Qt::Key_Tab, Qt::ControlModifier);
    BOOST_TEST(dialog.page_control->currentIndex() == 2);
    dialog.page_control->setCurrentIndex(1);
    BOOST_TEST_REQUIRE(tab_to(dialog, dialog.cmb_element_type));
    QTest::keyClick(dialog.cmb_element_type, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    BOOST_TEST(dialog.page_control->currentIndex() == 0);
    BOOST_TEST(dialog.cmb_element_type->currentIndex() == type);
}

BOOST_AUTO_TEST_SUITE_END()
