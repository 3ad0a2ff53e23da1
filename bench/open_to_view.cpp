// open_to_view FILE: the main window opens a model as the open command does and draws it. Prints
// one line, load_ms=T first_frame_ms=T rss_mb=M: from the open command to the model installed
// with its trees filled, then to the first complete frame of the view, and the peak resident
// size. Run it with a display (under Xvfb: see bench/README.md); the settings stay in memory.
// The first line ends with click_ms=T: a pick at the view's centre posted right after that frame,
// until it has read its pixel (what a click or hover right after the picture waits for).
// A model with track elements (a railway's sleepers) then has them all selected as the tree's
// checked rows select them, and a further line gives the milliseconds of that selection and from
// it to the first complete frame: selected=N select_ms=T selected_frame_ms=T
// Last, every product selected by the Select all command and then none by a click on empty sky:
// select_all=N select_all_ms=T select_all_paint_ms=T deselect_ms=T deselect_paint_ms=T, the
// command's own milliseconds and from its end to the structure grid's next paint of its rows
// (-1: none within 10 s), the same for the click (both through the event loop, as the window's).
// Before it, a line orbit_full_picture_ms=T: an orbit dragged with the left button at the view's
// centre, from the button's release until the view's whole picture is back, and orbit_move_ms=T,
// the mean milliseconds of each of its ten moves with the paints it brings. The drag's paints are
// drawn with one sample a pixel on the software driver (IfcRenderer::one_sample_while_moving);
// with --samples-while-moving with the view's samples, as the resting frames are.
// With --workers N the view's worker contexts are N (IfcRenderer::frame_workers; 0: the view's
// context draws alone), and the orbit's line ends with frames_by_workers=N. With --plugin-drawing
// the view's plug-ins' container answers as it does with a plug-in loaded that has a draw
// callback (every plug-in built on the framework has one), which draws nothing here. With
// --two-stages the workers draw the faces and the lines of a frame in two stages also where
// nothing draws between them (IfcRenderer::faces_with_lines off); with --workers the orbit's line
// ends with frames_in_one_stage=N as well. With --timeline a line orbit_paints follows it: for each
// paint after the release, [start pass=P end pass=P restart=R], the milliseconds since the release
// and the frame's pass at the paint's start and end; then minor_faults=N, the process's fresh pages
// from the release to the picture, and release_monotonic_s, picture_monotonic_s, the two moments on
// the monotonic clock (for a profile's --time range).
// After the first line a line
// rss_before_open_mb=M heap_in_use_before_open_mb=M rss_first_frame_mb=M faces_live=N packed_meshes=N
// packed_mb=M lists_live=N buffers=N heap_in_use_mb=M heap_free_mb=M
// gives the resident size and the heaps' bytes in use before the open, then the resident size once
// that frame is drawn, its click answered, its idle work done and its identification image drawn
// (what an open model costs while the user looks at it), with the faces the face pool holds live,
// the packed meshes and their MiB, the display lists alive, the workers' buffers of them and the C
// library's heaps' bytes in use and free. With --reopen the model is then closed as the close
// command closes it and the same file opened and drawn again in the same process, and a line gives
// the resident size after the close, the second open's peak (the high-water mark set back at the
// close, where the kernel allows it) and its resident size after its first frame:
// closed_rss_mb=M reopen_peak_mb=M reopen_rss_first_frame_mb=M reopen_first_frame_ms=T peak_set_back=B
// (B 0: the kernel kept the mark, the peak is the whole process's), and a line
// closed_faces_live=N ... reopen_faces_live=N ..., the same counts after the close and after the
// second first frame. The orbit and the selections that follow draw the second model.
#include "bench_support.h"

#include "app/Ifc_view_3d.h"
#include "controls/Kv_tree_grid.h"
#include "core/command_line.h"
#include "core/ifc_config.h"
#include "geometry/face_pool.h"
#include "geometry/packed_faces.h"
#include "model/product/ifc_product.h"
#include "platform/thread_heap.h"
#include "render/frame_workers.h"
#include "render/gl_display_lists.h"
#include "render/ifc_renderer.h"
#include "render/opengl_control.h"
#include "render/view_plugins.h"
#include "step/generated/ifc_entity_types.h"
#include "trees/ifc_tree.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <malloc.h>
#include <string>

#include <sys/resource.h>

namespace {

// The system's monotonic clock in seconds, the clock `perf record -k CLOCK_MONOTONIC` stamps with.
double monotonic_seconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The window's container, as with a plug-in loaded whose draw callback draws nothing.
class Drawing_Plugins final : public View_Plugins {
public:
    explicit Drawing_Plugins(View_Plugins& container) : container_(container) {}
    void notify_draw(int phase, bool flattened) override { container_.notify_draw(phase, flattened); }
    bool draws_between_passes() const override { return true; }
    void draw_identification(uint32_t product_count) override {
        container_.draw_identification(product_count);
    }
    void notify_hover(Ifc_Product* product, const OpenGL::Vector3d& point) override {
        container_.notify_hover(product, point);
    }
    void notify_model_load() override { container_.notify_model_load(); }
    void notify_draw_object_click(uint32_t number, int mode) override {
        container_.notify_draw_object_click(number, mode);
    }

private:
    View_Plugins& container_;
};

// Sets the process's resident high-water mark back to its resident size now (Linux 4.0 on);
// false where the kernel refuses, the mark then left as it was.
bool reset_peak_rss() {
    std::ofstream refs("/proc/self/clear_refs");
    refs << "5";
    refs.flush();
    return static_cast<bool>(refs);
}

// The faces the models hold: those made in the face pool and not free, the meshes packed and
// their MiB; the display lists alive, the workers' buffers of them, and the C library's heaps'
// bytes in use and free.
std::string held_faces() {
    constexpr double mib = 1u << 20;
    const struct mallinfo2 heaps = mallinfo2();
    char out[256];
    std::snprintf(
        out, sizeof out,
        "faces_live=%zu packed_meshes=%zu packed_mb=%.2f lists_live=%zu buffers=%zu heap_in_use_mb=%.1f "
        "heap_free_mb=%.1f",
        OpenGL::face_pool().allocated() - OpenGL::face_pool().free_count(),
        OpenGL::Packed_Faces::held_count(), static_cast<double>(OpenGL::Packed_Faces::held_bytes()) / mib,
        OpenGL::gl_display_lists().live_lists(), OpenGL::product_buffers().size(),
        static_cast<double>(heaps.uordblks) / mib, static_cast<double>(heaps.fordblks) / mib);
    return out;
}

// Paints the view until its frame is complete; the window system's repaints continue an unfinished
// frame, a grab paints at once.
void complete_frame(IfcRenderer& renderer) {
    for (int i = 0; i < 100000 && !renderer.frame.is_complete(); ++i)
        renderer.control()->grabFramebuffer();
}

// Runs the event loop until the view's identification image is drawn (at most 10,000 turns).
void settle(IfcRenderer& renderer) {
    for (int i = 0; i < 10000 && !renderer.identification_ready(); ++i)
        QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv) {
    // The program's heaps, as its main sets them (src/app/Tessaline.cpp).
    limit_heap_arenas();
    int workers = -1;
    bool workers_given = false, plugin_drawing = false, two_stages = false, timeline = false, reopen = false,
         samples_while_moving = false, usage = argc < 2;
    for (int i = 2; i < argc && !usage; ++i) {
        if (std::strcmp(argv[i], "--workers") == 0 && i + 1 < argc) {
            workers_given = true;
            usage = std::sscanf(argv[++i], "%d", &workers) != 1 || workers < -1 || workers > 16;
        } else if (std::strcmp(argv[i], "--plugin-drawing") == 0) {
            plugin_drawing = true;
        } else if (std::strcmp(argv[i], "--two-stages") == 0) {
            two_stages = true;
        } else if (std::strcmp(argv[i], "--timeline") == 0) {
            timeline = true;
        } else if (std::strcmp(argv[i], "--reopen") == 0) {
            reopen = true;
        } else if (std::strcmp(argv[i], "--samples-while-moving") == 0) {
            samples_while_moving = true;
        } else {
            usage = true;
        }
    }
    if (usage) {
        std::fprintf(stderr, "usage: open_to_view FILE [--workers N] [--plugin-drawing] [--two-stages] "
                             "[--timeline] [--reopen] [--samples-while-moving]\n");
        return 2;
    }
    const std::string path = argv[1];
    const char* arguments[] = {"Tessaline", "-ignore_GPU", nullptr};
    set_program_arguments(2, arguments);
    QApplication application(argc, argv);
    Ifc_Config settings{UnicodeString()};
    main_config = &settings;
    int code = 0;
    {
        Tfrm_ifc_view window;
        window.renderer().frame_workers = workers;
        window.renderer().faces_with_lines = !two_stages;
        window.renderer().one_sample_while_moving = !samples_while_moving;
        View_Plugins* const own_plugins = window.renderer().plugins;
        Drawing_Plugins drawing(*own_plugins);
        if (plugin_drawing) window.renderer().plugins = &drawing;
        window.show();
        for (int i = 0; i < 500 && (window.renderer().render() == nullptr || !window.view->isVisible()); ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        const double before_open_mb = rss_mb();
        const double before_open_heap_mb = static_cast<double>(mallinfo2().uordblks) / (1u << 20);
        QElapsedTimer clock;
        clock.start();
        const bool opened = window.open_file(QString::fromStdString(path).toStdWString(), nullptr, true);
        const double load_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (!opened || window.model() == nullptr) {
            std::fprintf(stderr, "open_to_view: %s did not open\n", path.c_str());
            code = 1;
        } else {
            IfcRenderer& renderer = window.renderer();
            complete_frame(renderer);
            const double frame_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            QElapsedTimer click;
            click.start();
            double click_ms = -1;
            const int x = renderer.control()->width() / 2, y = renderer.control()->height() / 2;
            QTimer::singleShot(0, renderer.control(), [&] {
                renderer.pick_at_pixel(x, y, Mouse_Button::left, 0, true);
                click_ms = static_cast<double>(click.nsecsElapsed()) / 1e6;
            });
            for (int i = 0; i < 100000 && click_ms < 0; ++i)
                QApplication::processEvents();
            std::printf("load_ms=%.0f first_frame_ms=%.0f rss_mb=%.0f click_ms=%.1f\n", load_ms, frame_ms,
                        peak_rss_mb(), click_ms);
            // Let the frame's idle work run, as a user looks before turning the view.
            for (int i = 0; i < 200; ++i)
                QApplication::processEvents();
            // Its identification image too (the corner lists it compiles stay with the model).
            settle(renderer);
            std::printf(
                "rss_before_open_mb=%.1f heap_in_use_before_open_mb=%.1f rss_first_frame_mb=%.1f %s\n",
                before_open_mb, before_open_heap_mb, rss_mb(), held_faces().c_str());
            if (reopen) {
                window.close_model();
                for (int i = 0; i < 200; ++i)
                    QApplication::processEvents();
                const double closed_mb = rss_mb();
                const std::string closed_faces = held_faces();
                const bool peak_reset = reset_peak_rss();
                QElapsedTimer again;
                again.start();
                if (!window.open_file(QString::fromStdString(path).toStdWString(), nullptr, true) ||
                    window.model() == nullptr) {
                    std::fprintf(stderr, "open_to_view: %s did not open again\n", path.c_str());
                    code = 1;
                } else {
                    complete_frame(renderer);
                    const double again_ms = static_cast<double>(again.nsecsElapsed()) / 1e6;
                    for (int i = 0; i < 200; ++i)
                        QApplication::processEvents();
                    settle(renderer);
                    std::printf("closed_rss_mb=%.1f reopen_peak_mb=%.1f reopen_rss_first_frame_mb=%.1f "
                                "reopen_first_frame_ms=%.0f peak_set_back=%d\n",
                                closed_mb, peak_rss_mb(), rss_mb(), again_ms, peak_reset ? 1 : 0);
                    std::printf("closed_%s reopen_%s\n", closed_faces.c_str(), held_faces().c_str());
                }
            }
            // An orbit as a user drags it: the left button down at the centre, ten moves, each
            // drawn as the window system repaints, the button up; then from the release until
            // the view's whole picture is back, its paints through the event loop.
            if (code == 0) {
                QWidget* view = renderer.control();
                const auto send = [view](QEvent::Type type, QPoint at, Qt::MouseButton button,
                                         Qt::MouseButtons buttons) {
                    QMouseEvent event(type, QPointF(at), QPointF(view->mapToGlobal(at)), button, buttons,
                                      Qt::NoModifier);
                    QApplication::sendEvent(view, &event);
                };
                const QPoint centre(x, y);
                send(QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
                QElapsedTimer moving;
                moving.start();
                for (int k = 1; k <= 10; ++k) {
                    send(QEvent::MouseMove, centre + QPoint(8 * k, 3 * k), Qt::NoButton, Qt::LeftButton);
                    for (int i = 0; i < 20; ++i)
                        QApplication::processEvents();
                }
                const double move_ms = static_cast<double>(moving.nsecsElapsed()) / 1e6 / 10;
                QElapsedTimer released;
                std::string paints;
                const auto window_before = renderer.before_paint_hook;
                const auto window_after = renderer.after_paint_hook;
                if (timeline) {
                    renderer.before_paint_hook = [&](IfcRenderer& r) {
                        char line[96];
                        std::snprintf(line, sizeof line, " [%.1f pass=%d", released.nsecsElapsed() / 1e6,
                                      int(r.frame.pass));
                        paints += line;
                    };
                    renderer.after_paint_hook = [&](IfcRenderer& r) {
                        char line[96];
                        std::snprintf(line, sizeof line, " %.1f pass=%d restart=%d]",
                                      released.nsecsElapsed() / 1e6, int(r.frame.pass), int(r.frame.restart));
                        paints += line;
                    };
                }
                rusage usage_before{};
                getrusage(RUSAGE_SELF, &usage_before);
                const double release_monotonic_s = monotonic_seconds();
                released.start();
                send(QEvent::MouseButtonRelease, centre + QPoint(80, 30), Qt::LeftButton, Qt::NoButton);
                while (!(renderer.frame.is_complete() && !renderer.frame.restart) &&
                       released.elapsed() < 60000)
                    QApplication::processEvents(QEventLoop::AllEvents, 5);
                const double orbit_back_ms = static_cast<double>(released.nsecsElapsed()) / 1e6;
                renderer.before_paint_hook = window_before;
                renderer.after_paint_hook = window_after;
                rusage usage_after{};
                getrusage(RUSAGE_SELF, &usage_after);
                if (timeline)
                    std::printf(
                        "orbit_paints%s minor_faults=%ld release_monotonic_s=%.6f picture_monotonic_s=%.6f\n",
                        paints.c_str(), usage_after.ru_minflt - usage_before.ru_minflt, release_monotonic_s,
                        monotonic_seconds());
                if (workers_given)
                    std::printf("orbit_full_picture_ms=%.0f orbit_move_ms=%.1f frames_by_workers=%llu "
                                "frames_in_one_stage=%llu\n",
                                orbit_back_ms, move_ms,
                                static_cast<unsigned long long>(renderer.frames_by_workers),
                                static_cast<unsigned long long>(renderer.frames_with_lines_in_faces_stage));
                else
                    std::printf("orbit_full_picture_ms=%.0f orbit_move_ms=%.1f\n", orbit_back_ms, move_ms);
            }
            QElapsedTimer selecting;
            selecting.start();
            std::size_t selected = 0;
            for (Ifc_Product* p : renderer.drawable_products())
                if (p->type_code == IfcTrackElement && p->tree_node != nullptr) {
                    renderer.selection.select_node(p->tree_node, true, true, false);
                    ++selected;
                }
            if (selected > 0) {
                Tfrm_ifc_view::on_selection_changed(true);
                const double select_ms = static_cast<double>(selecting.nsecsElapsed()) / 1e6;
                renderer.control()->grabFramebuffer();
                for (int i = 0; i < 100000 && !renderer.frame.is_complete(); ++i)
                    renderer.control()->grabFramebuffer();
                const double selected_frame_ms =
                    static_cast<double>(selecting.nsecsElapsed()) / 1e6 - select_ms;
                std::printf("selected=%zu select_ms=%.0f selected_frame_ms=%.0f\n", selected, select_ms,
                            selected_frame_ms);
            }
        }
        if (code == 0) {
            // The grid's rows painted: a paint event of its viewport, counted as it arrives.
            struct Paint_Counter final : QObject {
                int paints = 0;
                bool eventFilter(QObject* watched, QEvent* event) override {
                    if (event->type() == QEvent::Paint) ++paints;
                    return QObject::eventFilter(watched, event);
                }
            } counter;
            window.grid->viewport()->installEventFilter(&counter);
            const auto until_painted = [&](const QElapsedTimer& since) {
                const int before = counter.paints;
                while (counter.paints == before && since.elapsed() < 10000)
                    QApplication::processEvents(QEventLoop::AllEvents, 5);
                return counter.paints > before ? static_cast<double>(since.nsecsElapsed()) / 1e6 : -1.0;
            };
            for (int i = 0; i < 200; ++i)
                QApplication::processEvents();
            QElapsedTimer selecting;
            selecting.start();
            window.btn_select_allClick();
            const double select_ms = static_cast<double>(selecting.nsecsElapsed()) / 1e6;
            QElapsedTimer after_select;
            after_select.start();
            const double select_paint_ms = until_painted(after_select);
            const std::size_t all = window.renderer().selected_nodes.size();
            IfcRenderer& renderer = window.renderer();
            for (int i = 0; i < 100000 && !renderer.frame.is_complete(); ++i)
                renderer.control()->grabFramebuffer();
            // A click on the view's top left corner, which the fitted model leaves empty.
            QWidget* view = renderer.control();
            const QPoint sky(2, 2);
            const auto send = [view, sky](QEvent::Type type, Qt::MouseButton button,
                                          Qt::MouseButtons buttons) {
                QMouseEvent event(type, QPointF(sky), QPointF(view->mapToGlobal(sky)), button, buttons,
                                  Qt::NoModifier);
                QApplication::sendEvent(view, &event);
            };
            send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
            for (int i = 0; i < 200; ++i)
                QApplication::processEvents();
            QElapsedTimer clicking;
            clicking.start();
            send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
            send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
            const double deselect_ms = static_cast<double>(clicking.nsecsElapsed()) / 1e6;
            QElapsedTimer after_click;
            after_click.start();
            const double deselect_paint_ms = until_painted(after_click);
            std::printf("select_all=%zu select_all_ms=%.1f select_all_paint_ms=%.1f deselect_ms=%.1f "
                        "deselect_paint_ms=%.1f left_selected=%zu\n",
                        all, select_ms, select_paint_ms, deselect_ms, deselect_paint_ms,
                        window.renderer().selected_nodes.size());
            window.grid->viewport()->removeEventFilter(&counter);
        }
        window.renderer().plugins = own_plugins;
    }
    main_config = nullptr;
    return code;
}
