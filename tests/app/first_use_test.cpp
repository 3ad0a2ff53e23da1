// What a new user meets in the first minutes with a model: keyboard shortcuts whose dialog takes
// the rest of the key strokes, driven as a person drives them on an X server where the view draws.
#include "app_test_support.h"
#include "sample_window_support.h"
#include "x_server_support.h"

#include "app/Ifc_view_3d.h"
#include "core/command_line.h"
#include "core/ifc_config.h"
#include "core/ui_services.h"
#include "platform/forms/ribbon/bar_item.h"
#include "render/ifc_renderer.h"
#include "render/measure_modes.h"
#include "step/ifc_file.h"

#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QStyleHints>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>

#include <boost/test/unit_test.hpp>

#include <memory>
#include <string>

namespace {

// The main window shown over a small drawn sample, with settings in memory.
struct First_Window {
    First_Window() : scope(ui) {
        const char* argv[] = {"Tessaline", "-ignore_GPU"};
        set_program_arguments(2, argv);
        settings = std::make_unique<Ifc_Config>(UnicodeString());
        main_config = settings.get();
        window = std::make_unique<Tfrm_ifc_view>();
        show_drawn_sample(*window, file, "buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc");
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window.get());
        QApplication::processEvents();
    }
    ~First_Window() {
        window->close_model();
        window.reset();
        main_config = nullptr;
        const char* none[] = {"Tessaline"};
        set_program_arguments(1, none);
    }
    First_Window(const First_Window&) = delete;
    First_Window& operator=(const First_Window&) = delete;
    Tfrm_ifc_view& w() { return *window; }
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    std::unique_ptr<Ifc_Config> settings;
    std::unique_ptr<Tfrm_ifc_view> window;
    Ifc_File file;
};

} // namespace

BOOST_AUTO_TEST_SUITE(first_use_gl, *boost::unit_test::precondition(On_X_Server()))

// The user holds Ctrl and presses O; the open dialog comes up, the hand lets go of Ctrl while
// the dialog has the keyboard, a file is typed in and opened. Ctrl held over the window turns
// multiple measurement on for as long as it is held, but its release went to the dialog: the
// window must not keep multiple measurement on for a Ctrl nobody holds any more.
BOOST_AUTO_TEST_CASE(ctrl_let_go_in_the_open_dialog_leaves_multiple_measurement_off) {
    First_Window f;
    QWidget& view = *f.w().view;
    bool answered = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || answered) return;
        poll.stop();
        answered = true;
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        BOOST_TEST_REQUIRE(name != nullptr);
        QTest::keyRelease(name, Qt::Key_O, Qt::ControlModifier);
        QTest::keyRelease(name, Qt::Key_Control);
        name->setText(QString::fromStdString(std::string(TESSALINE_SAMPLES_DIR) +
                                             "/buildingSMART-IFC4.3.x-sample-models/slab-openings.ifc"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    poll.start();
    QTest::keyPress(&view, Qt::Key_Control, Qt::ControlModifier);
    BOOST_TEST_REQUIRE(f.w().item("btn_multiple_measure").Down());
    QTest::keyPress(&view, Qt::Key_O, Qt::ControlModifier);
    BOOST_TEST_REQUIRE(QTest::qWaitFor([&] { return answered; }, 60000));
    poll.stop();
    BOOST_TEST_REQUIRE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == nullptr; }, 60000));
    BOOST_TEST_REQUIRE(f.w().model() != nullptr);
    // Back over the view the user clicks, without Ctrl.
    const QPoint at(view.width() / 2, view.height() / 2);
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    QTest::mouseMove(&view, at);
    QTest::mouseClick(&view, Qt::LeftButton, {}, at);
    QApplication::processEvents();
    BOOST_TEST(!f.w().item("btn_multiple_measure").Down());
    BOOST_TEST(!f.w().renderer().measurement().multiple);
    // Ctrl held again still turns it on, and letting go over the window turns it off.
    QTest::keyPress(&view, Qt::Key_Control, Qt::ControlModifier);
    BOOST_TEST(f.w().renderer().measurement().multiple);
    QTest::keyRelease(&view, Qt::Key_Control);
    BOOST_TEST(!f.w().renderer().measurement().multiple);
}

BOOST_AUTO_TEST_SUITE_END()
