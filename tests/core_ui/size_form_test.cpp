/*
 * Checks the form base classes: the minimum size, the insert mode and safe focusing of TSizeForm,
 * the saved placement of TIniForm, and the design applied when a form is shown. Three pieces of
 * shared state link the tests to the code: the application message hook, the installed design and
 * the window configuration. A test that sets one of them resets it before it ends, or the next
 * test would start with it. Placement runs from save_layout() through the configuration to
 * init_layout() of another form with the same name.
 */
#include "core/ui/TIniForm.h"
#include "core/ui/TSizeForm.h"
#include "core/ui/Updtdsgn.h"
#include "core/ui/design_sets.h"
#include "core/ui/form_placement.h"
#include "platform/forms/app_messages.h"

#include <boost/test/unit_test.hpp>

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <ostream>

// Lets BOOST_TEST print both rectangles when a comparison of geometries fails.
std::ostream& operator<<(std::ostream& os, const QRect& r) {
    return os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

BOOST_AUTO_TEST_SUITE(size_form)

BOOST_AUTO_TEST_CASE(a_form_cannot_be_made_smaller_than_its_minimum) {
    TSizeForm form;
    form.set_min_size(400, 300);
    form.resize(500, 400);
    form.show();
    form.resize(120, 80);
    BOOST_TEST(form.width() == 400);
    BOOST_TEST(form.height() == 300);
    // Width and height are limited separately: 450 is kept while 280 is raised to 300.
    form.resize(450, 280);
    BOOST_TEST(form.width() == 450);
    BOOST_TEST(form.height() == 300);
}

BOOST_AUTO_TEST_CASE(edits_start_in_the_mode_the_application_answers) {
    {
        TSizeForm form;
        BOOST_TEST(form.insert_mode()); // no hook: insert mode
    }
    unsigned asked = 0;
    const App_Message_Hook previous = set_app_message_hook([&](Window_Message& m) {
        asked = m.message;
        if (m.message == WM_GET_INSERT_MODE) m.lparam = 0;
        return true;
    });
    TSizeForm form;
    // The form asks for the mode while it is constructed, so the hook can go at once; the answer
    // stays with the form.
    set_app_message_hook(previous);
    // asked holds the last message the hook saw, so this would also fail if the constructor sent a
    // different one afterwards.
    BOOST_TEST(asked == 5028u);
    BOOST_TEST(!form.insert_mode());
}

BOOST_AUTO_TEST_CASE(focusing_an_edit_inside_a_hidden_panel_does_nothing) {
    TSizeForm form;
    auto* layout = new QVBoxLayout(&form);
    auto* visible_edit = new QLineEdit(&form);
    auto* panel = new QFrame(&form);
    auto* hidden_edit = new QLineEdit(panel);
    layout->addWidget(visible_edit);
    layout->addWidget(panel);
    form.show();
    QApplication::setActiveWindow(&form);
    panel->hide();
    form.set_active_control_safe(visible_edit);
    BOOST_TEST(form.focusWidget() == visible_edit);
    form.set_active_control_safe(hidden_edit);
    // Focus stays where it was. The edit itself was not hidden, so looking at its own flag would
    // not be enough; its panel counts too.
    BOOST_TEST(form.focusWidget() == visible_edit);
    panel->show();
    // The panel is visible again but disabled, which is the second reason for refusing the focus.
    panel->setEnabled(false);
    form.set_active_control_safe(hidden_edit);
    BOOST_TEST(form.focusWidget() == visible_edit);
}

BOOST_AUTO_TEST_CASE(the_design_is_applied_at_every_show) {
    int applied = 0;
    // The lambda captures nothing, so it reaches the local count through a static pointer. The
    // pointer is assigned separately because a static initialiser runs only once.
    static int* counter = nullptr;
    counter = &applied;
    install_design([](QWidget*, bool, const Design_Sets&) { ++*counter; });
    {
        TSizeForm form;
        form.show();
        form.hide();
        form.show();
    }
    free_design();
    // Two shows give two calls; constructing and hiding the form add none.
    BOOST_TEST(applied == 2);
}

BOOST_AUTO_TEST_CASE(print_slot_10_is_a_one_point_arial_and_the_tables_hold_their_defaults) {
    install_design(apply_design_to_form);
    BOOST_TEST(print_fonts()[10].font.pointSize() == 1);
    BOOST_TEST(screen_fonts()[3].font.fixedPitch());
    BOOST_TEST(screen_fonts()[10].font.strikeOut());
    BOOST_TEST(screen_elements()[3].background == 0x0042AEFEu);
    BOOST_TEST(print_elements()[12].text_colour == 0x00808080u);
    BOOST_TEST(print_elements()[5].flags == 2);
    BOOST_TEST(print_elements()[4].flags == 3);
    // Design colours keep red in the lowest byte: 0x0042AEFE splits into blue 42, green AE and red
    // FE, while QColor takes red first.
    BOOST_TEST(design_colour(0x0042AEFE).rgb() == QColor(0xFE, 0xAE, 0x42).rgb());
    free_design();
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(ini_form)

namespace {

QRect screen_rect() {
    return QGuiApplication::primaryScreen()->geometry();
}

// Lends its own configuration to the forms of one test. The destructor body runs before config is
// destroyed, so the shared pointer is cleared while it is still valid. Declare it before the forms
// so that they are destroyed first.
struct Config_Scope {
    Config_Scope() { set_window_config(&config); }
    ~Config_Scope() { set_window_config(nullptr); }
    KV_windows_config config;
};

} // namespace

BOOST_AUTO_TEST_CASE(a_form_opened_the_first_time_is_centred_with_its_size) {
    Config_Scope scope;
    TIniForm form;
    BOOST_TEST(form.init_layout("compare", "", 300, 200, 350, 150).empty());
    BOOST_TEST(form.width() == 350); // raised to the minimum
    BOOST_TEST(form.height() == 200);
    // Centring uses the width after it was raised, 350 and not the 300 asked for.
    BOOST_TEST(form.x() == (screen_rect().width() - 350) / 2);
    BOOST_TEST(form.y() == (screen_rect().height() - 200) / 2);
}

BOOST_AUTO_TEST_CASE(a_placed_form_reopens_where_it_was_closed) {
    Config_Scope scope;
    {
        TIniForm form;
        form.init_layout("compare", "", 300, 200, 100, 100);
        form.show();
        form.setGeometry(40, 60, 420, 310);
        form.save_layout("columns=3");
    }
    // The first form is gone by now, so the placement and the text can come only from the
    // configuration.
    TIniForm again;
    BOOST_TEST(again.init_layout("compare", "", 300, 200, 100, 100) == "columns=3");
    again.show();
    // The saved 420 by 310 wins over the 300 by 200 passed to init_layout(), which counts only
    // when nothing is stored.
    BOOST_TEST(again.geometry() == QRect(40, 60, 420, 310));
    BOOST_TEST(!(again.windowState() & Qt::WindowMaximized));
}

BOOST_AUTO_TEST_CASE(a_maximised_form_keeps_its_normal_rectangle) {
    Config_Scope scope;
    {
        TIniForm form;
        form.init_layout("revisions", "", 300, 200, 100, 100);
        form.show();
        form.setGeometry(50, 70, 360, 240);
        form.showMaximized();
        // Lets the change to the maximised state be processed before the layout is saved.
        QApplication::processEvents();
        form.save_layout("");
    }
    const KV_window_config* entry = scope.config.find("revisions");
    BOOST_TEST_REQUIRE(entry != nullptr);
    BOOST_TEST(static_cast<int>(entry->window_state) == static_cast<int>(Window_State::maximised));
    // The entry holds the rectangle from before maximising. Storing the maximised one would leave
    // the reopened form nothing smaller to return to.
    BOOST_TEST(entry->left == 50);
    BOOST_TEST(entry->top == 70);
    BOOST_TEST(entry->width == 360);
    BOOST_TEST(entry->height == 240);
    TIniForm again;
    again.init_layout("revisions", "", 300, 200, 100, 100);
    again.show();
    QApplication::processEvents();
    BOOST_TEST(bool(again.windowState() & Qt::WindowMaximized));
    BOOST_TEST(again.normalGeometry() == QRect(50, 70, 360, 240));
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(design_rules)

namespace {

// Neither panel class declares Q_OBJECT, so Qt's meta-object calls both QFrame. The rule in the
// test below therefore recognises its class by dynamic_cast.
struct Own_Panel : QFrame {
    using QFrame::QFrame;
};
struct Registered_Panel : QFrame {
    using QFrame::QFrame;
};

} // namespace

BOOST_AUTO_TEST_CASE(a_control_takes_the_rule_of_its_nearest_listed_class) {
    install_design(apply_design_to_form);
    int registered_applied = 0;
    static int* counter = nullptr;
    counter = &registered_applied;
    // A rule pairs a test for the widget with the action to apply. It has to be in place before
    // form.show(), since that is when the design is applied.
    add_design_rule({[](const QWidget& w) { return dynamic_cast<const Registered_Panel*>(&w) != nullptr; },
                     [](QWidget&, const Design_Sets&) { ++*counter; }, false});
    TSizeForm form;
    auto* own = new Own_Panel(&form);
    auto* registered = new Registered_Panel(&form);
    auto* edit_in_registered = new QLineEdit(registered);
    form.show();
    // An unlisted frame class gets the frame's panel colour.
    BOOST_TEST(own->palette().color(QPalette::Window).rgb() == design_colour(design_colours::panel).rgb());
    BOOST_TEST(own->autoFillBackground());
    // The registered class gets its own rule only, and its children are not visited.
    BOOST_TEST(registered_applied == 1);
    // No filled background means that the frame rule was not applied on top of the registered one.
    BOOST_TEST(!registered->autoFillBackground());
    // Qt sets this attribute when a widget is given a font of its own, so its absence shows that
    // the design passed the edit by.
    BOOST_TEST(!edit_in_registered->testAttribute(Qt::WA_SetFont));
    // The palette was set on the panel itself and not just inherited from the form.
    BOOST_TEST(own->testAttribute(Qt::WA_SetPalette));
    form.hide();
    free_design();
}

BOOST_AUTO_TEST_SUITE_END()
