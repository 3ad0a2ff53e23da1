// start_time: how long the program takes from its process start until the main
// window is first painted. Prints one line, window_shown_ms=T. Run it with a
// display (under Xvfb: see bench/README.md). The settings go to a folder of
// their own, so a run changes nothing of the user's.
// start_time FILE: the program opens FILE from its command line, as a user starts it with
// a file, and the run goes on until the view shows the whole model (its first complete frame
// painted); a second line gives full_picture_ms=T from the process start and the frames'
// paints on the way after the view's first, view_paints=N, and the milliseconds the model's
// complete frame itself took, model_frame_ms=T (its paints' drawing, the waits for the lists made
// ahead included): the rest of full_picture_ms is the start, the load and the schedule around them.
// With START_TIME_PAINTS set in the environment a last line view_paints_at gives each paint of the
// view, [start model=M end complete=C]: ms from the process start at the paint and once the event
// loop runs again after it (the window's composition done), whether a model was set, and whether
// the frame was complete.
#include "app/Ifc_view_3d.h"
#include "app/program_application.h"
#include "app/program_main.h"
#include "core/command_line.h"
#include "platform/thread_heap.h"
#include "render/ifc_renderer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Milliseconds since the kernel started this process: its start time from
// /proc/self/stat (in clock ticks since boot) against the boot-time clock, so
// that loading the shared libraries counts too. Tick resolution (10 ms).
double ms_since_process_start() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name in parentheses may hold blanks: count fields after it.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long start_ticks = 0;
    for (int i = 3; i <= 22 && rest >> field; ++i)
        if (i == 22) start_ticks = std::stoull(field);
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double now_ms = static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
    return now_ms - static_cast<double>(start_ticks) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Notes when the main window is about to show (built, before its 3D view is set up), its first
// paint and when that paint is done, and the first paint of its 3D view (which shows once the
// window has painted, and fills in when its OpenGL context is ready); then ends the run.
class First_Paint final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (frm_ifc_view == nullptr) return false;
        if (watched == frm_ifc_view) {
            if (event->type() == QEvent::Show && built_ms < 0) built_ms = ms_since_process_start();
            if (event->type() == QEvent::Paint && shown_ms < 0) {
                shown_ms = ms_since_process_start();
                QTimer::singleShot(0, [this] {
                    painted_ms = ms_since_process_start();
                    end_when_done();
                });
            }
        } else if (event->type() == QEvent::Paint && watched->objectName() == QStringLiteral("view_3d") &&
                   watched->parent() != nullptr && shown_ms >= 0) {
            const bool first = !view_seen;
            if (first) {
                view_seen = true;
                // Runs once the view's first frame is painted.
                QTimer::singleShot(0, [this] {
                    view_ms = ms_since_process_start();
                    end_when_done();
                });
            }
            if (trace_paints) {
                char mark[64];
                std::snprintf(mark, sizeof mark, " [%.1f model=%d", ms_since_process_start(),
                              frm_ifc_view->model() != nullptr ? 1 : 0);
                paints += mark;
                QTimer::singleShot(0, [this] {
                    if (frm_ifc_view == nullptr) return;
                    char after[64];
                    std::snprintf(after, sizeof after, " %.1f complete=%d]", ms_since_process_start(),
                                  frm_ifc_view->renderer().frame.is_complete() ? 1 : 0);
                    paints += after;
                });
            }
            if (wait_for_model && full_picture_ms < 0) {
                // After each paint of the view (the first too: a model opened before the view
                // showed may be drawn whole in it): is the model's whole picture on the screen?
                if (!first) ++view_paints;
                QTimer::singleShot(0, [this] {
                    if (full_picture_ms >= 0 || frm_ifc_view == nullptr || frm_ifc_view->model() == nullptr)
                        return;
                    const IfcRenderer& renderer = frm_ifc_view->renderer();
                    if (!renderer.frame.is_complete() || renderer.drawable_products().empty()) return;
                    full_picture_ms = ms_since_process_start();
                    model_frame_ms = renderer.frame.last_frame_time * 1000.0;
                    end_when_done();
                });
            }
        }
        return false;
    }
    void end_when_done() {
        if (painted_ms >= 0 && view_ms >= 0 && (!wait_for_model || full_picture_ms >= 0)) request_program_exit(0);
    }
    bool wait_for_model = false;
    bool trace_paints = false;
    std::string paints;
    double full_picture_ms = -1;
    double model_frame_ms = -1;
    int view_paints = 0;
    bool view_seen = false;
    double built_ms = -1;
    double shown_ms = -1;
    double painted_ms = -1;
    double view_ms = -1;
};

} // namespace

int main(int argc, char** argv) {
    // The program's heaps, as its main sets them (src/app/Tessaline.cpp).
    limit_heap_arenas();
    const double at_main = ms_since_process_start();
    QTemporaryDir settings;
    if (!settings.isValid()) return 1;
    ::setenv("XDG_CONFIG_HOME", settings.path().toUtf8().constData(), 1);
    // A software OpenGL driver would stop the run at the view's first frame with its warning;
    // the bench times the window, so the warning is switched off as users can.
    std::vector<char*> arguments(argv, argv + argc);
    char ignore_gpu[] = "-ignore_GPU";
    arguments.push_back(ignore_gpu);
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    set_program_arguments(count, arguments.data());
    // The program's own application object, with the GL driver loading beside the start-up.
    Program_Application program_application(count, arguments.data());
    QApplication& application = program_application.application();
    const double at_application = ms_since_process_start();
    const QString lang = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../lang"));
    Program_Run run(UnicodeString::from_utf8(lang.toStdString()));
    // On the application, so that the window's show event during start_up is seen too.
    First_Paint first_paint;
    first_paint.wait_for_model = argc > 1;
    first_paint.trace_paints = std::getenv("START_TIME_PAINTS") != nullptr;
    application.installEventFilter(&first_paint);
    if (!run.start_up()) return 1;
    const double at_window = ms_since_process_start();
    run.run();
    run.shut_down();
    if (first_paint.shown_ms < 0) {
        std::fprintf(stderr, "start_time: the main window was never painted\n");
        return 1;
    }
    // The steps on the way: to main (loading), the application object, the main window
    // built, the start-up up to the shown window (with the 3D view set up), and the first paint;
    // painted_ms: the first paint done; view_painted_ms: the 3D view's first frame painted.
    std::printf("window_shown_ms=%.0f main_ms=%.0f application_ms=%.0f built_ms=%.0f start_up_ms=%.0f "
                "painted_ms=%.0f view_painted_ms=%.0f\n",
                first_paint.shown_ms, at_main, at_application, first_paint.built_ms, at_window,
                first_paint.painted_ms, first_paint.view_ms);
    if (first_paint.wait_for_model)
        std::printf("full_picture_ms=%.0f view_paints=%d model_frame_ms=%.0f\n", first_paint.full_picture_ms,
                    first_paint.view_paints, first_paint.model_frame_ms);
    if (first_paint.trace_paints) std::printf("view_paints_at%s\n", first_paint.paints.c_str());
    return 0;
}
