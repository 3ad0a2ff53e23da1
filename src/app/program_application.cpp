#include "app/program_application.h"

#include "platform/dynamic_library.h"

#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtGui/QGuiApplication>
#include <QtGui/QOpenGLContext>
#include <QtGui/QScreen>
#include <QtGui/QSurfaceFormat>
#include <QtWidgets/QApplication>

// Qt's own handle on the context its views share: exported by QtGui for this use (Qt WebEngine sets
// its context the same way), though not declared in a public header.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

// The thread of the application object that makes the shared context (null when there is none);
// joined by the first wait on the GUI thread, else by the object.
std::jthread* shared_context_maker = nullptr;

void make_shared_context(QOpenGLContext& context) {
    context.create();
    // The context's group was made on this thread: it joins the GUI thread, where the views'
    // contexts join it and where it is freed.
    if (QOpenGLContextGroup* group = context.shareGroup();
        group != nullptr && group->thread() != context.thread())
        group->moveToThread(context.thread());
    keep_gl_driver_loaded();
}

} // namespace

void wait_for_shared_gl_context() {
    if (shared_context_maker != nullptr && shared_context_maker->joinable()) shared_context_maker->join();
}

bool shared_gl_context_pending() {
    return shared_context_maker != nullptr && shared_context_maker->joinable();
}

Program_Application::Program_Application(int& argc, char** argv)
    : shared_context_(std::make_unique<QOpenGLContext>()) {
    // Qt makes a shared context of its own only while none is set (and the views' attribute asks
    // for one): this one, not made yet, takes its place.
    shared_context_->setFormat(QSurfaceFormat::defaultFormat());
    qt_gl_set_global_share_context(shared_context_.get());
    application_ = std::make_unique<QApplication>(argc, argv);
    // Made before the application object, the context has no screen yet: the one Qt's would have.
    shared_context_->setScreen(QGuiApplication::primaryScreen());
    if (shared_context_->screen() == nullptr) return;
    // Xlib runs threaded under Qt's X11 platform, and the GLX context is made there without the
    // GUI thread; elsewhere the context is made here, as Qt makes its own.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        make_shared_context(*shared_context_);
        return;
    }
    // The window's first widgets ask the accessibility bridge, whose start connects to the session
    // bus: a thread of Qt's own that the GUI thread waits for, and that could not even start while
    // the driver loads (a new thread waits for the loader's lock). Connected here, before the
    // thread: the connection may fork a helper (the bus's autolaunch), which is safe only while no
    // other thread of the program holds a lock (the loader's, the allocator's).
    QDBusConnection::sessionBus();
    maker_ = std::jthread([context = shared_context_.get()] { make_shared_context(*context); });
    shared_context_maker = &maker_;
}

Program_Application::~Program_Application() {
    wait_for_shared_gl_context();
    if (shared_context_maker == &maker_) shared_context_maker = nullptr;
    // As Qt frees its own: before the application object and its window system go.
    qt_gl_set_global_share_context(nullptr);
    shared_context_.reset();
    application_.reset();
}
