// The application object of a run of the program, made so that the OpenGL driver loads beside
// the rest of the start-up instead of before it.
#pragma once

#include <memory>
#include <thread>

class QApplication;
class QOpenGLContext;

// The views of every window share one context group (their display lists), so Qt makes a context
// for them to share when the application object is made; making it loads and starts the GL
// driver (with the software driver, Mesa and LLVM: some 50 ms). Here the application object is
// made with that context's object already in place but not yet made, so that Qt leaves it alone,
// and a thread of its own makes it while the start-up reads the settings and the language and
// builds the main window. Everything that asks the driver first calls
// wait_for_shared_gl_context(). Platforms other than X11 make it at once, as Qt would.
class Program_Application {
public:
    // argc must outlive the object (Qt keeps a reference to it).
    Program_Application(int& argc, char** argv);
    // Waits for the thread, then frees the shared context before the application object.
    ~Program_Application();
    Program_Application(const Program_Application&) = delete;
    Program_Application& operator=(const Program_Application&) = delete;

    QApplication& application() { return *application_; }

private:
    std::unique_ptr<QOpenGLContext> shared_context_;
    std::unique_ptr<QApplication> application_;
    // Makes shared_context_ on X11; joined by the first wait or by the destructor.
    std::jthread maker_;
};

// Returns once the shared context that a Program_Application makes beside the start-up is made
// (valid or not); at once when none is being made. GUI thread, before anything that may ask the
// GL driver (a context, a window with an OpenGL surface, the OpenGL check).
void wait_for_shared_gl_context();
// Whether the shared context is still being made beside the start-up (its answer not known yet).
bool shared_gl_context_pending();
