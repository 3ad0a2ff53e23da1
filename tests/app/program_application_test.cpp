// The program's application object, made as the program makes it: the context the views of every
// window share is made on a thread beside the start-up. A program of its own, since a process makes
// one application object (the other app tests bring theirs). Runs on an X server.
#define BOOST_TEST_MODULE app_start
#include <boost/test/unit_test.hpp>

#include "app/Ifc_view_3d.h"
#include "app/program_application.h"
#include "app/ribbon_items.h"
#include "core/command_line.h"
#include "render/ifc_renderer.h"
#include "render/opengl_control.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtGui/QImage>
#include <QtGui/QOpenGLContext>
#include <QtGui/QWindow>
#include <QtOpenGLWidgets/QOpenGLWidget>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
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

// Handles events until done() or 20 s.
template <class Done> bool wait_for(Done done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

// The main window of a start: built while the shared context is still being made, then shown.
// Its view has shown once the view is visible in the place the layout gives it.
void show_main_window(Tfrm_ifc_view& window) {
    window.resize(800, 600);
    window.show();
    BOOST_REQUIRE(wait_for([&] { return window.view->isVisible() && window.view->width() > 64; }));
}

// Whether an image format plug-in of Qt's is mapped into this process.
bool image_plugin_loaded() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("/imageformats/") != std::string::npos) return true;
    return false;
}

// Whether the spreadsheet writer's library is mapped into this process: the grids and the
// comparison open it when they first write a workbook.
bool spreadsheet_library_loaded() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("libxlsxwriter") != std::string::npos) return true;
    return false;
}

// Whether a library whose file name holds part is mapped into this process.
bool library_mapped(const char* part) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

// The program's application object, started as the program starts it (its arguments set first).
struct Started_Program {
    int argc = 1;
    char name[15] = "test_app_start";
    char* argv[2] = {name, nullptr};
    Program_Application program{(set_program_arguments(argc, argv), argc), argv};
};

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

// Each of the two cases below runs in a process of its own (one application object a process).
BOOST_AUTO_TEST_CASE(the_main_window_built_beside_the_context_holds_the_opengl_view) {
    const Started_Program started;
    BOOST_TEST(shared_gl_context_pending());
    Tfrm_ifc_view window;
    BOOST_TEST(!shared_gl_context_pending());
    OpenGL::TOpenGl* control = window.renderer().control();
    BOOST_TEST(window.view == static_cast<QWidget*>(control));
    BOOST_TEST(window.view->window() == &window);
    bool ready = false;
    control->OnRenderReady = [&ready, was = std::move(control->OnRenderReady)] {
        if (was) was();
        ready = true;
    };
    show_main_window(window);
    BOOST_TEST(wait_for([&] { return ready; }));
    BOOST_TEST(control->context()->shareGroup() == QOpenGLContext::globalShareContext()->shareGroup());
    // The ribbon's pictures were read without loading an image plug-in, and they are the pictures
    // Qt's own reader gives (which loads them).
    BOOST_TEST(!image_plugin_loaded());
    // Nor did the start load the spreadsheet writer, which no start needs.
    BOOST_TEST(!spreadsheet_library_loaded());
    // Nor the web library (opened by the first address checked or transfer made), nor Qt's network
    // library with its Kerberos and proxy libraries (the single-instance channel is a plain local
    // socket).
    BOOST_TEST(!library_mapped("libcurl"));
    BOOST_TEST(!library_mapped("libQt6Network"));
    const QString picture = ribbon_items::icon_theme_folder() +
                            QStringLiteral("/32x32/actions/document-open-symbolic.symbolic.png");
    const QIcon ours = ribbon_items::theme_png(picture);
    BOOST_REQUIRE(!ours.isNull());
    const QIcon qts(picture);
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled})
        BOOST_TEST((ours.pixmap(QSize(32, 32), mode).toImage() == qts.pixmap(QSize(32, 32), mode).toImage()));
}

// The window is built for OpenGL while the context is made; when it cannot be made after all (here
// Qt's X11 platform is left without a GL integration), the plain surface takes the view's place
// before the window shows, as when OpenGL is known to be missing.
BOOST_AUTO_TEST_CASE(a_window_built_before_the_context_failed_shows_the_plain_surface) {
    ::setenv("QT_XCB_GL_INTEGRATION", "none", 1);
    const Started_Program started;
    BOOST_TEST(shared_gl_context_pending());
    Tfrm_ifc_view window;
    BOOST_REQUIRE(QOpenGLContext::globalShareContext() != nullptr);
    BOOST_TEST(!QOpenGLContext::globalShareContext()->isValid());
    QWidget* control = window.renderer().control();
    BOOST_TEST(window.view != control);
    BOOST_TEST(!window.view->inherits("QOpenGLWidget"));
    BOOST_TEST(window.view->objectName() == QStringLiteral("view_3d"));
    BOOST_TEST(control->parent() == nullptr);
    QWidget* area = window.findChild<QWidget*>(QStringLiteral("view_area"));
    BOOST_REQUIRE(area != nullptr);
    BOOST_TEST(window.view->parentWidget() == area);
    BOOST_TEST(area->layout()->indexOf(window.view) >= 0);
    BOOST_TEST(area->layout()->indexOf(control) < 0);
    // No OpenGL view is left in the window, which shows as a plain one: the surface white.
    BOOST_TEST(window.findChildren<QOpenGLWidget*>().isEmpty());
    show_main_window(window);
    BOOST_TEST(window.windowHandle()->surfaceType() == QSurface::RasterSurface);
    const QImage shot = window.grab().toImage();
    const QPoint centre = window.view->mapTo(&window, window.view->rect().center());
    BOOST_TEST(shot.pixelColor(centre * shot.devicePixelRatio()).name() == QStringLiteral("#ffffff"));
}

BOOST_AUTO_TEST_SUITE_END()
