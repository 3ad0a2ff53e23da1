// The dialogs and progress windows plug-ins show through the program: each is
// answered as a user answers it, from the plug-in's own thread as well as from
// the GUI thread, and the calls report what the user chose.
#include "plugins_test_support.h"

#include "controls/kv_ui_services.h"
#include "core/ui/Tdlg_wait_bar.h"
#include "plugins/plugin_api.h"
#include "plugins/ui/plugin_dialog_host.h"
#include "services/Error_report.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

namespace bdata = boost::unit_test::data;
using plugin::PluginContainer;

namespace {

// One plug-in object in a container whose dialogs are the program's.
struct Dialog_World {
    // The options are those of folder with one change, the Qt dialog host, so that a call which
    // needs a window opens a real one. The container has to exist before made, which takes a
    // reference to it, and the object p has to be added before handle() is called, because front()
    // of an empty list is undefined.
    Dialog_World() {
        plugin::Host_Options o = folder.options();
        o.dialogs = std::make_shared<plugin::Qt_Plugin_Dialog_Host>(nullptr);
        container = std::make_unique<PluginContainer>(nullptr, std::move(o));
        made = std::make_unique<Hand_Made>(*container);
        made->add(u"p");
    }
    // The windows shown on an X server have loaded the GL driver by now; it stays,
    // so that what it keeps is not reported as a leak of no library.
    ~Dialog_World() { keep_gl_driver_loaded(); }
    PluginHolder* handle() const { return container->holders.front(); }
    // The order of these members matters: they are destroyed from the last to the first, so made
    // goes before the container it was given, and the container before folder.
    Program_Folder folder;
    std::unique_ptr<PluginContainer> container;
    std::unique_ptr<Hand_Made> made;
};

// Runs act on the next modal window the call opens, once, as a user would.
class On_Modal {
public:
    // A dialog call does not return while its window is open, so this object has to exist before
    // the call. Its timer looks for a modal window every 10 ms on the thread that created it, here
    // the GUI thread, even when a worker makes the call. The handler captures this, so the object
    // must stay where it is; the connection ends with timer_.
    explicit On_Modal(std::function<void(QWidget&)> act) : act_(std::move(act)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            // A window that is not there yet, or not yet visible, is left for the next tick.
            if (modal == nullptr || !modal->isVisible() || done_) return;
            // Set before act_ runs, because act_ may process events and let the timer fire again
            // while the window is still open; the window would then be answered twice.
            done_ = true;
            act_(*modal);
        });
        timer_.start(10);
    }
    // Stays false when no modal window came up, which is how a test shows that a call was refused
    // without a box.
    bool done() const { return done_; }

private:
    std::function<void(QWidget&)> act_;
    QTimer timer_;
    bool done_ = false;
};

// Types text into a file dialog's name field and presses Return.
void type_into(QWidget& modal, const QString& text) {
    auto* dialog = qobject_cast<QFileDialog*>(&modal);
    BOOST_TEST_REQUIRE(dialog != nullptr);
    // Qt's own file dialog gives its name field this object name. A dialog drawn by the platform
    // has no such child, and the check below then ends the test before the null pointer is used.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    BOOST_TEST_REQUIRE(name != nullptr);
    name->setText(text);
    QTest::keyClick(name, Qt::Key_Return);
}

// Has the signature On_Modal expects, so it is passed as it is. Escape rejects a dialog, as its
// Cancel button does.
void press_cancel(QWidget& modal) {
    QTest::keyClick(&modal, Qt::Key_Escape);
}

// Where the screenshots of the windows go.
QString screenshot(const char* name) {
    // Saving an image does not create folders. The call does nothing when the folder is there
    // already, so it does not matter which test takes the first screenshot.
    std::filesystem::create_directories(TESSALINE_SCREENSHOT_DIR);
    return QString::fromUtf8(TESSALINE_SCREENSHOT_DIR "/") + QString::fromLatin1(name);
}

// A null text becomes a visible word, so a failed check can print it, and a check for an empty
// name does not pass on a null pointer.
std::string utf8(const char16_t* text) {
    return text != nullptr ? UnicodeString(text).to_utf8() : "(null)";
}

// One call and its outcome. The lowest hex digit of flags chooses the buttons, the next the icon
// and the third the default button: 0x124 is the set 4 (Yes and No), the icon 2 and the second
// button, No, as the default.
struct Box_Row {
    const char* case_name;
    std::int32_t flags;
    QMessageBox::StandardButton press; // NoButton: the Escape key
    std::int32_t answer;
    QMessageBox::StandardButton default_button;
};
// Boost prints the sample of a data test in its messages, so a row type needs this operator to
// compile.
std::ostream& operator<<(std::ostream& os, const Box_Row& r) {
    return os << r.case_name;
}
// Escape gives the code of the button that stands for leaving the box: 1 in a box with OK alone, 2
// where there is a Cancel. In the row with 0x124 the pressed button is not the default one, so an
// answer taken from the default would give 7 instead of 6.
const Box_Row box_rows[] = {
    {"OK", 0x00, QMessageBox::Ok, 1, QMessageBox::Ok},
    {"Escape in an OK box", 0x30, QMessageBox::NoButton, 1, QMessageBox::Ok},
    {"OK and Cancel, Cancel", 0x01, QMessageBox::Cancel, 2, QMessageBox::Ok},
    {"Abort Retry Ignore, Ignore", 0x12, QMessageBox::Ignore, 5, QMessageBox::Abort},
    {"Yes No Cancel, No", 0x23, QMessageBox::No, 7, QMessageBox::Yes},
    {"Escape in Yes No Cancel", 0x03, QMessageBox::NoButton, 2, QMessageBox::Yes},
    {"Yes and No, second default, Yes", 0x124, QMessageBox::Yes, 6, QMessageBox::No},
    {"Retry and Cancel, Retry", 0x45, QMessageBox::Retry, 4, QMessageBox::Retry},
};

// Flags that name no box: a set, an icon or a default button the header does not list, or bits above them.
struct Bad_Flags_Row {
    const char* case_name;
    std::int32_t flags;
    // The comma belongs to the searched text: without it "flags 0x6" would also be found in "flags
    // 0x60".
    const char* logged;
};
std::ostream& operator<<(std::ostream& os, const Bad_Flags_Row& r) {
    return os << r.case_name;
}
// The default button is checked against the chosen set: 0x204 asks for the third button of the set
// 4, which has two, and 0x100 for the second button of a box that has one. The value -1 is logged
// as its unsigned bits, 0xFFFFFFFF.
const Bad_Flags_Row bad_flags_rows[] = {
    {"a button set past Retry and Cancel", 0x06, "flags 0x6,"},
    {"an icon past information", 0x50, "flags 0x50,"},
    {"a second button of the OK box as the default", 0x100, "flags 0x100,"},
    {"a third button of Yes and No as the default", 0x204, "flags 0x204,"},
    {"a bit past the default button", 0x40000, "flags 0x40000,"},
    {"all bits", -1, "flags 0xFFFFFFFF,"},
};

struct Filter_Row {
    const char* case_name;
    const char16_t* filter;
    QStringList expected;
};
std::ostream& operator<<(std::ostream& os, const Filter_Row& r) {
    return os << r.case_name;
}
// The parts between the bars are taken two at a time. In a pair the semicolons turn into blanks
// and the patterns go into brackets after the description; "Other" in the third row has no partner
// and is dropped.
const Filter_Row filter_rows[] = {
    {"pairs", u"Models|*.ifc;*.ifczip|Tables|*.csv", {"Models (*.ifc *.ifczip)", "Tables (*.csv)"}},
    {"blanks around the parts", u" Models | *.ifc ; *.ifcxml ", {"Models (*.ifc *.ifcxml)"}},
    {"a description without its patterns", u"Models|*.ifc|Other", {"Models (*.ifc)"}},
    {"empty", u"", {}},
};

} // namespace

BOOST_AUTO_TEST_SUITE(dialogs)

BOOST_DATA_TEST_CASE(a_filter_of_description_and_pattern_pairs_becomes_the_dialogs_name_filters,
                     bdata::make(filter_rows), row) {
    // The inner brackets make Boost see a single bool, so it does not try to print the two string
    // lists.
    BOOST_TEST((plugin::qt_name_filters(UnicodeString(row.filter)) == row.expected));
}

// Each row runs twice, from the GUI thread with a title and from a worker with a null one. Either
// way the box is handled on the GUI thread by On_Modal, and the locals it fills are read after the
// call has returned.
BOOST_DATA_TEST_CASE(the_message_box_answers_the_code_of_the_pressed_button, bdata::make(box_rows), row) {
    Dialog_World w;
    for (const bool from_worker : {false, true}) {
        QString title, text;
        QMessageBox::StandardButton shown_default = QMessageBox::NoButton;
        On_Modal answer([&](QWidget& modal) {
            auto* box = qobject_cast<QMessageBox*>(&modal);
            BOOST_TEST_REQUIRE(box != nullptr);
            title = box->windowTitle();
            text = box->text();
            // Read while the box is open, as are the title and the text, because the key or click
            // below closes it.
            shown_default = box->standardButton(box->defaultButton());
            // One picture is enough, so just the Yes No Cancel row of the GUI pass saves it.
            if (!from_worker && row.flags == 0x23) box->grab().save(screenshot("plugin_message_box.png"));
            if (row.press == QMessageBox::NoButton)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->button(row.press)->click();
        });
        // No button has the code -1, so a call that never stores its answer fails the check.
        std::int32_t got = -1;
        if (from_worker)
            on_worker([&] { got = message_box(w.handle(), nullptr, u"Delete the 3 zones?", row.flags); });
        else
            got = message_box(w.handle(), u"Zones", u"Delete the 3 zones?", row.flags);
        BOOST_TEST(got == row.answer);
        // The null title of the worker pass has to give an empty window title.
        BOOST_TEST(title.toStdString() == (from_worker ? "" : "Zones"));
        BOOST_TEST(text.toStdString() == "Delete the 3 zones?");
        BOOST_TEST(shown_default == row.default_button);
    }
}

// Such a box was shown with OK alone (a set unknown) or without a default, and nothing said why.
BOOST_DATA_TEST_CASE(a_message_box_of_flags_that_name_no_box_is_refused_and_logged,
                     bdata::make(bad_flags_rows), row) {
    Dialog_World w;
    // A box that shows all the same is answered by its first button, so that the test goes on.
    On_Modal answer([](QWidget& modal) {
        if (auto* box = qobject_cast<QMessageBox*>(&modal); box != nullptr && !box->buttons().isEmpty())
            box->buttons().front()->click();
    });
    // 0 is none of the button codes, so a plug-in can tell a refusal from a choice.
    BOOST_TEST(message_box(w.handle(), u"Zones", u"Delete the 3 zones?", row.flags) == 0);
    BOOST_TEST(!answer.done(), "no box shows");
    UnicodeString actions;
    append_user_actions(actions);
    // A part of the text is searched for, so other entries in the list of actions do not disturb
    // the check.
    BOOST_TEST(actions.to_utf8().find(std::string("message_box (") + row.logged) != std::string::npos);
}

// The parameters are stored for the plug-in object first, the dialog call uses them, and the
// chosen files are then read back one by one through the same handle. The second dialog is
// cancelled to show that the two names of the first do not survive it.
BOOST_AUTO_TEST_CASE(the_open_dialog_lists_the_chosen_files_and_a_cancel_lists_none) {
    Dialog_World w;
    for (const char* name : {"a.ifc", "b.ifc", "notes.txt"})
        w.folder.write(name, "x");
    // Kept in a variable so that the pointer from c_str() stays valid through the calls that
    // follow.
    const std::u16string folder = w.folder.text().str();
    set_open_dialog_params(w.handle(), u"IFC models|*.ifc;*.ifczip|All files|*", folder.c_str());
    QStringList filters;
    On_Modal choose([&](QWidget& modal) {
        filters = static_cast<QFileDialog&>(modal).nameFilters();
        // Quoted names separated by a blank are how Qt's name field takes several files at once.
        // The filters are read before this, since Return closes the dialog.
        type_into(modal, QStringLiteral("\"a.ifc\" \"b.ifc\""));
    });
    // Neither 0 nor 1, so an answer that was never written shows up as a failure.
    std::uint8_t chosen = 9;
    on_worker([&] { chosen = open_file_dialog(w.handle(), 0x80); });
    BOOST_TEST(chosen == 1);
    BOOST_TEST((filters ==
                QStringList{QStringLiteral("IFC models (*.ifc *.ifczip)"), QStringLiteral("All files (*)")}));
    BOOST_TEST_REQUIRE(get_open_dialog_file_count(w.handle()) == 2);
    const std::string base = w.folder.path.string();
    BOOST_TEST(utf8(get_open_dialog_file_nr(w.handle(), 0)) == base + "/a.ifc");
    BOOST_TEST(utf8(get_open_dialog_file_nr(w.handle(), 1)) == base + "/b.ifc");
    // With two files the valid indexes are 0 and 1; one past the end and a negative one both give
    // null.
    BOOST_TEST((get_open_dialog_file_nr(w.handle(), 2) == nullptr));
    BOOST_TEST((get_open_dialog_file_nr(w.handle(), -1) == nullptr));

    // The first On_Modal is still alive and its timer still runs, but it has acted once and
    // ignores this second window.
    On_Modal cancel(press_cancel);
    BOOST_TEST(open_file_dialog(w.handle(), 0) == 0);
    BOOST_TEST(get_open_dialog_file_count(w.handle()) == 0);
}

BOOST_AUTO_TEST_CASE(the_save_dialog_adds_the_default_extension_and_a_cancel_empties_the_name) {
    Dialog_World w;
    const std::u16string folder = w.folder.text().str();
    // The last argument is the name the dialog proposes, and the extension is set by a call of its
    // own; both come before the dialog opens.
    set_save_dialog_params(w.handle(), u"Tables|*.csv", folder.c_str(), u"rooms");
    set_save_dialog_default_extension(w.handle(), u"csv");
    QString proposed;
    On_Modal save([&](QWidget& modal) {
        // Taken before type_into replaces the proposed name.
        proposed = modal.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        type_into(modal, QStringLiteral("room list"));
    });
    BOOST_TEST(save_dialog(w.handle(), 0) == 1);
    BOOST_TEST(proposed.toStdString() == "rooms");
    // The typed name has no extension, so "room list" comes back as "room list.csv". Its blank
    // does not split it, as this dialog gives one name.
    BOOST_TEST(utf8(get_save_dialog_name(w.handle())) == w.folder.path.string() + "/room list.csv");

    On_Modal cancel(press_cancel);
    std::uint8_t cancelled = 9;
    on_worker([&] { cancelled = save_dialog(w.handle(), 0); });
    BOOST_TEST(cancelled == 0);
    // The name from the first dialog has to be gone, and what replaces it is an empty text, not a
    // null pointer.
    BOOST_TEST(utf8(get_save_dialog_name(w.handle())).empty());
}

BOOST_AUTO_TEST_CASE(the_folder_dialog_starts_in_the_save_folder_and_gives_the_chosen_folder) {
    Dialog_World w;
    // The folder has to exist before the dialog opens, because it is chosen by name.
    std::filesystem::create_directories(w.folder.path / "exports");
    const std::u16string folder = w.folder.text().str();
    set_save_dialog_params(w.handle(), nullptr, folder.c_str(), nullptr);
    QString started_in;
    On_Modal choose([&](QWidget& modal) {
        started_in = static_cast<QFileDialog&>(modal).directory().absolutePath();
        type_into(modal, QStringLiteral("exports"));
    });
    // The second argument 1 turns the save dialog into one that chooses a folder. The relative
    // name "exports" is resolved against the folder it started in, and the result is read through
    // the same call as a file name.
    BOOST_TEST(save_dialog(w.handle(), 1) == 1);
    BOOST_TEST(started_in.toStdString() == w.folder.path.string());
    BOOST_TEST(utf8(get_save_dialog_name(w.handle())) == (w.folder.path / "exports").string());
}

// The options carry no dialog host here, and no On_Modal is set up: a window that opened would
// wait for an answer that nobody gives. The last check passes a null handle, which has to be
// answered in the same way.
BOOST_AUTO_TEST_CASE(without_dialogs_every_dialog_answers_as_cancelled) {
    Program_Folder folder;
    PluginContainer c(nullptr, folder.options());
    Hand_Made made(c);
    made.add(u"p");
    BOOST_TEST(message_box(c.holders.front(), u"a", u"b", 0) == 0);
    BOOST_TEST(open_file_dialog(c.holders.front(), 1) == 0);
    BOOST_TEST(save_dialog(c.holders.front(), 1) == 0);
    BOOST_TEST(utf8(get_save_dialog_name(c.holders.front())).empty());
    BOOST_TEST(message_box(nullptr, u"a", u"b", 0) == 0);
}

namespace {

// The progress windows of the program, as they show on the screen.
std::vector<Tdlg_wait_bar*> shown_wait_windows() {
    std::vector<Tdlg_wait_bar*> shown;
    // Qt lists hidden top-level windows too, so the visibility decides. The pointers are not owned
    // and are good only as long as the windows exist.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* bar = dynamic_cast<Tdlg_wait_bar*>(w); bar != nullptr && bar->isVisible())
            shown.push_back(bar);
    return shown;
}

} // namespace

BOOST_AUTO_TEST_CASE(one_bar_shows_the_plugins_text_and_position_until_the_user_stops_it) {
    // Declared before w, so that it is still in place when the container is destroyed at the end
    // of the test.
    const Scoped_Ui_Services windows(kv_ui_services());
    Dialog_World w;
    // Without a window there is nothing to update, and the answer 0 is the same one that tells a
    // plug-in to stop.
    BOOST_TEST(update_progress_bar(w.handle(), 10, u"none yet", 0, nullptr) == 0);
    on_worker([&] { show_progress_bar(w.handle(), 1, nullptr, u"Checking the walls"); });
    std::vector<Tdlg_wait_bar*> shown = shown_wait_windows();
    BOOST_TEST_REQUIRE(shown.size() == 1u);
    Tdlg_wait_bar& bar = *shown.front();
    BOOST_TEST(bar.windowTitle().toStdString() == "Checking the walls");
    BOOST_TEST(bar.mode() == 1);
    std::uint8_t going = 0;
    // The window has one bar, so the first position and text count; 90 and its text belong to a
    // second bar.
    on_worker([&] { going = update_progress_bar(w.handle(), 40, u"Wall 4 of 10", 90, u"ignored"); });
    BOOST_TEST(going == 1);
    BOOST_TEST(bar.position() == 40);
    BOOST_TEST(bar.line_label(1)->text().toStdString() == "Wall 4 of 10");
    bar.grab().save(screenshot("plugin_progress_one_bar.png"));
    // A null text leaves the line as it was.
    BOOST_TEST(update_progress_bar(w.handle(), 45, nullptr, 0, nullptr) == 1);
    BOOST_TEST(bar.line_label(1)->text().toStdString() == "Wall 4 of 10");
    BOOST_TEST(bar.position() == 45);
    // The click alone does not reach the plug-in: it learns of the stop from the 0 of its next
    // update. The reference bar is not used after that update, which takes the window away.
    QTest::mouseClick(bar.stop_button(), Qt::LeftButton);
    // The stop is answered once the window has gone, so that a plug-in that ends its work
    // without closing it leaves no window behind.
    BOOST_TEST(update_progress_bar(w.handle(), 50, nullptr, 0, nullptr) == 0);
    BOOST_TEST(shown_wait_windows().empty());
    // A plug-in may still close its window after a stop, so closing has to do nothing when no
    // window is left.
    show_progress_bar(w.handle(), 0, nullptr, nullptr);
    BOOST_TEST(shown_wait_windows().empty());
    BOOST_TEST(update_progress_bar(w.handle(), 60, nullptr, 0, nullptr) == 0);
}

BOOST_AUTO_TEST_CASE(a_double_marker_replaces_the_single_bar_by_two_bars_with_their_own_texts) {
    const Scoped_Ui_Services windows(kv_ui_services());
    Dialog_World w;
    // The value is 0 and still two bars appear: what counts is that the pointer is not null.
    int marker = 0;
    show_progress_bar(w.handle(), 1, nullptr, u"one");
    show_progress_bar(w.handle(), 1, &marker, nullptr);
    std::vector<Tdlg_wait_bar*> shown = shown_wait_windows();
    // The second call replaces the window of the first, so one is left, not two. Its title is
    // empty because the null title of the second call does not keep "one".
    BOOST_TEST_REQUIRE(shown.size() == 1u);
    Tdlg_wait_bar& bar = *shown.front();
    BOOST_TEST(bar.mode() == 2);
    BOOST_TEST(bar.windowTitle().toStdString().empty());
    std::uint8_t going = 0;
    // The position and text before the marker's pair drive the first bar, 30 and "Storey 2"; the
    // last two drive the second, 70 and "Building B".
    on_worker([&] { going = update_progress_bar(w.handle(), 30, u"Storey 2", 70, u"Building B"); });
    BOOST_TEST(going == 1);
    BOOST_TEST(bar.position() == 30);
    BOOST_TEST(bar.position2() == 70);
    BOOST_TEST(bar.line_label(1)->text().toStdString() == "Storey 2");
    BOOST_TEST(bar.line_label(2)->text().toStdString() == "Building B");
    bar.grab().save(screenshot("plugin_progress_two_bars.png"));
    QTest::mouseClick(bar.stop_button(), Qt::LeftButton);
    BOOST_TEST(update_progress_bar(w.handle(), 40, nullptr, 80, nullptr) == 0);
    BOOST_TEST(shown_wait_windows().empty());
    // Unloading the plug-in closes its window.
    show_progress_bar(w.handle(), 1, &marker, nullptr);
    // A stop ends just the window it was pressed in: a new call opens another one.
    BOOST_TEST(shown_wait_windows().size() == 1u);
    // The handle is not used after this, since its plug-in object is unloaded.
    w.container->unload_all();
    BOOST_TEST(shown_wait_windows().empty());
}

BOOST_AUTO_TEST_SUITE_END()
