// The program's application object, made as the program makes it: the context the views of every
// window share is made on a thread beside the start-up. A program of its own, since a process makes
// one application object (the other app tests bring theirs). Runs on an X server.
#define BOOST_TEST_MODULE app_start
#include <boost/test/unit_test.hpp>

#include "app/program_application.h"
#include "render/opengl_control.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtGui/QOpenGLContext>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

namespace {

// A window holding one 3D view, as the main window and the revision comparison each hold theirs.
struct View_Window {
    View_Window() {
        auto* layout = new QVBoxLayout(&window);
        view = new OpenGL::TOpenGl(0, &window);
        view->OnRenderReady = [this] { ready = true; };
        layout->addWidget(view);
        window.resize(320, 240);
        window.show();
    }
    QWidget window;
    OpenGL::TOpenGl* view = nullptr;
    bool ready = false;
};

bool wait_until_ready(const std::vector<std::unique_ptr<View_Window>>& windows) {
    QElapsedTimer clock;
    clock.start();
    const auto all_ready = [&] {
        for (const auto& w : windows)
            if (!w->ready) return false;
        return true;
    };
    while (!all_ready() && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return all_ready();
}

} // namespace

BOOST_AUTO_TEST_SUITE(program_application)

BOOST_AUTO_TEST_CASE(views_of_two_windows_share_the_context_made_beside_the_start) {
    int argc = 1;
    char name[] = "test_app_start";
    char* argv[] = {name, nullptr};
    Program_Application program(argc, argv);
    // The context Qt hands the views is the one the thread makes: Qt made none of its own.
    QOpenGLContext* shared = QOpenGLContext::globalShareContext();
    BOOST_REQUIRE(shared != nullptr);
    wait_for_shared_gl_context();
    BOOST_TEST(QOpenGLContext::globalShareContext() == shared);
    BOOST_REQUIRE(shared->isValid());
    // Made on the thread, it and its group belong to the GUI thread, where the views join the group
    // and where both are freed.
    BOOST_TEST(shared->thread() == QThread::currentThread());
    BOOST_REQUIRE(shared->shareGroup() != nullptr);
    BOOST_TEST(shared->shareGroup()->thread() == QThread::currentThread());
    BOOST_TEST(shared->screen() == QGuiApplication::primaryScreen());

    std::vector<std::unique_ptr<View_Window>> windows;
    windows.push_back(std::make_unique<View_Window>());
    windows.push_back(std::make_unique<View_Window>());
    BOOST_REQUIRE(wait_until_ready(windows));
    for (const auto& w : windows) {
        BOOST_REQUIRE(w->view->context() != nullptr);
        BOOST_TEST(w->view->context()->shareGroup() == shared->shareGroup());
    }
    windows.clear();
}

BOOST_AUTO_TEST_SUITE_END()
