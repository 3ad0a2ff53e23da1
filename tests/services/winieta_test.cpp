// The splash and About window as a user sees it: its texts, its fade and its
// closing, and pictures of both roles.
#include "services/ui/Ifc_winieta.h"

#include <QtWidgets/QMenu> // before the button: its QPointer<QMenu> members need the class

#include "controls/Kv_custom_button.h"
#include "core/Localization.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <ostream>
#include <string>
#include <utility>

namespace bdata = boost::unit_test::data;

namespace {

// The numbers and flags stand in the order winieta_version_text takes them. The expected text also
// serves as the row's name in test output.
struct Version_Row {
    int major, minor, release, build;
    bool prerelease, updates_off, x64;
    const char* text;
};
std::ostream& operator<<(std::ostream& os, const Version_Row& r) {
    return os << r.text;
}
// The first row shows what a prerelease adds: the leading v, the build number and "beta". In the
// second the build number 5 is dropped and switched-off updates add " c".
const Version_Row version_rows[] = {
    {2, 3, 4, 5, true, false, false, "v 2.3.4.5 beta (32 bit)"},
    {2, 3, 4, 5, false, true, false, "2.3.4 c (32 bit)"},
    {1, 0, 7, 9, false, false, true, "1.0.7 (64 bit)"},
};

struct Credit_Row {
    const char* credit;
    const char* shown;
};
std::ostream& operator<<(std::ostream& os, const Credit_Row& r) {
    return os << r.credit;
}
// An empty expected text means that no credit is shown; a credit naming someone else passes
// unchanged.
const Credit_Row credit_rows[] = {
    {"Translated by KorvaNet", ""}, {"Translated by Anna Nowak", "Translated by Anna Nowak"}, {"", ""}};

// The directory is made first, because saving a picture does not create missing directories.
void save_picture(QWidget& window, const char* name) {
    QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
    window.grab().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/") + QLatin1String(name));
}

bool underlined(const QLabel* label) {
    return label->font().underline();
}

} // namespace

BOOST_AUTO_TEST_SUITE(winieta)

BOOST_DATA_TEST_CASE(the_version_text_names_the_build, bdata::make(version_rows), r) {
    BOOST_TEST(winieta_version_text(r.major, r.minor, r.release, r.build, r.prerelease, r.updates_off, r.x64)
                   .to_utf8() == r.text);
}

BOOST_DATA_TEST_CASE(a_credit_naming_the_maker_is_not_shown, bdata::make(credit_rows), r) {
    BOOST_TEST(winieta_translation_credit(UnicodeString::from_utf8(r.credit)).to_utf8() == r.shown);
}

BOOST_AUTO_TEST_CASE(the_splash_fades_in_26_steps_then_closes_and_frees_itself) {
    // The first argument picks the role, false for the splash and true for the About box. The
    // splash deletes itself, so it is held by a QPointer, which turns null when its object is
    // destroyed.
    QPointer<Tdlg_ifc_winieta> splash = new Tdlg_ifc_winieta(false, false, false);
    splash->show();
    BOOST_TEST(splash->timer->isActive());
    BOOST_TEST(!splash->btn_ok->isVisible());
    BOOST_TEST(!splash->lbl_opengl->isVisible());
    BOOST_TEST(splash->lbl_vebro_ver->text().endsWith(QStringLiteral("(32 bit)")));
    save_picture(*splash, "splash.png");
    // The timer's handler is called directly, with no event loop running, so the number of steps
    // is exact. After 25 steps alpha is 5, and the 26th takes it to 0.
    for (int tick = 1; tick <= 25; ++tick)
        splash->timerTimer();
    BOOST_TEST(splash->alpha() == 5);
    BOOST_TEST(splash->isVisible());
    // A key or the close button does nothing to the splash.
    splash->form_key_press();
    BOOST_TEST(splash->isVisible());
    // The last step also stops the timer, so no further tick can reach the closing window.
    splash->timerTimer();
    BOOST_TEST(splash->alpha() == 0);
    BOOST_TEST(!splash->timer->isActive());
    // The deletion is a posted event. No event loop runs here, so it has to be delivered by hand
    // before the QPointer can turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    BOOST_TEST(splash.isNull());
}

BOOST_AUTO_TEST_CASE(the_splash_fades_only_once_messages_run_and_takes_at_least_650_ms) {
    QPointer<Tdlg_ifc_winieta> splash = new Tdlg_ifc_winieta(false, false, false);
    QElapsedTimer clock;
    // The clock starts before the window is shown, so the measured time covers the whole fade.
    clock.start();
    splash->show();
    // qWaitFor processes events, so here the real timer drives the fade. It returns as soon as the
    // splash is gone; 60000 ms is just the limit for a slow machine.
    BOOST_TEST(QTest::qWaitFor([&] { return splash.isNull(); }, 60000));
    // 26 steps in 650 ms make 25 ms a step. There is no upper check, since a busy machine may take
    // longer.
    BOOST_TEST(clock.elapsed() >= 650);
}

BOOST_AUTO_TEST_CASE(the_about_box_shows_what_the_program_runs_on_and_closes_on_a_key) {
    BOOST_TEST_REQUIRE(program_texts.load_file(UnicodeString::from_utf8(TESSALINE_LANG_DIR "/English.lang")));
    // Set before the window is built, because the constructor already fills the labels.
    gl_renderer_summary = u"llvmpipe (LLVM 15.0.6, 256 bits)\nOpenGL 4.5 (Compatibility Profile) Mesa 22.3.6";
    Tdlg_ifc_winieta about(true, true, true);
    // open() returns at once, where exec() would block the test until the window closed.
    about.open();
    BOOST_TEST(about.btn_ok->isVisible());
    BOOST_TEST(about.btn_ok->text().toStdString() == "Close");
    BOOST_TEST(about.lbl_opengl->isVisible());
    BOOST_TEST(about.lbl_opengl->text().toStdString() ==
               "Runs on:\nllvmpipe (LLVM 15.0.6, 256 bits)\nOpenGL 4.5 (Compatibility Profile) Mesa 22.3.6");
    // The second argument gives the " c" of switched-off updates, the third the 64 bit.
    BOOST_TEST(about.lbl_vebro_ver->text().endsWith(QStringLiteral(" c (64 bit)")));
    BOOST_TEST(!about.timer->isActive());
    // The maker's own translation credits nobody.
    BOOST_TEST(about.lbl_translation->text().isEmpty());
    // Every visible text lies inside the window.
    for (QLabel* label : about.findChildren<QLabel*>())
        if (label->isVisible() && label != about.image_winieta)
            BOOST_TEST(about.rect().contains(label->geometry()), label->objectName().toStdString());
    save_picture(about, "about.png");
    // An ordinary letter key is enough to close the box. The window lives on the stack, so unlike
    // the splash it can still be asked for its result afterwards.
    QTest::keyClick(&about, Qt::Key_X);
    BOOST_TEST(about.result() == 1);
    BOOST_TEST(!about.isVisible());
    // Both globals outlive the case. A summary left here would show up in the later case that
    // expects nothing after "Runs on:".
    gl_renderer_summary.clear();
    program_texts.clear();
}

BOOST_AUTO_TEST_CASE(a_link_is_underlined_under_the_mouse_and_plain_again_off_it) {
    Tdlg_ifc_winieta about(true, false, false);
    about.show();
    QTest::mouseMove(about.lbl_http_tessaline, QPoint(5, 5));
    // The handler is called directly as well, so the underline does not depend on the mouse event
    // being delivered.
    about.linki_mouse_move(*about.lbl_http_tessaline);
    BOOST_TEST(underlined(about.lbl_http_tessaline));
    BOOST_TEST(!underlined(about.lbl_email));
    // Moving over the panel behind the links is what takes the underline off again.
    about.pnl_mouse_move();
    BOOST_TEST(!underlined(about.lbl_http_tessaline));
    // A link without a caption opens nothing.
    about.lbl_email->clear();
    about.email_click();
    BOOST_TEST(about.lbl_email->text().isEmpty());
}

BOOST_AUTO_TEST_CASE(before_the_3d_view_exists_the_about_box_says_runs_on_and_nothing_after_it) {
    program_texts.set("runs_on", u"Runs on:");
    Tdlg_ifc_winieta about(true, false, false);
    // The label is the caption, a line end and the renderer summary; with the summary still empty,
    // the line end comes last.
    BOOST_TEST(about.lbl_opengl->text().toStdString() == "Runs on:\n");
    program_texts.clear();
}

// Found in a Polish window: the about box gave the country of the address in English. It reads in
// the window's language.
BOOST_AUTO_TEST_CASE(the_about_box_gives_the_country_in_the_window_language) {
    // The texts are loaded before each window is built and cleared after it, so the second
    // language starts from an empty table.
    for (const auto& [language, country] : {std::pair{"English", "Poland"}, std::pair{"Polski", "Polska"}}) {
        BOOST_TEST_REQUIRE(program_texts.load_file(
            UnicodeString::from_utf8(std::string(TESSALINE_LANG_DIR "/") + language + ".lang")));
        Tdlg_ifc_winieta about(true, false, false);
        BOOST_TEST(about.lbl_poland->text().toStdString() == country, language);
        program_texts.clear();
    }
}

BOOST_AUTO_TEST_SUITE_END()
