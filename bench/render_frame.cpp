// render_frame FILE: loads a model, fits the view at 1280x1024 (run under Xvfb) and prints one line
// products=N lists=N first_frame_ms=T full_frame_ms=T orbit_frame_ms=T
// first: from the end of the load to the first complete frame (display lists compiled on the way);
// full: one more complete frame; orbit: the mean of 20 paints while the camera turns with the
// restart flag set (each paint draws as much as the restart budget allows).
#include "../tools/model_view/view_loading.h"

#include "render/gl_display_lists.h"
#include "render/ifc_renderer.h"
#include "render/opengl_control.h"
#include "step/ifc_file.h"
#include "trees/ifc_tree.h"

#include <QtWidgets/QApplication>

#include <chrono>
#include <cstdio>

namespace {

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Paints until the frame is complete, as the posted repaints would; each paint one slice.
void complete_frame(IfcRenderer& renderer) {
    renderer.redraw(false);
    renderer.control()->make_current();
    for (int i = 0; i < 100000 && !renderer.frame.is_complete(); ++i) renderer.paint();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: render_frame FILE\n");
        return 2;
    }
    Ifc_Tree tree;
    Ifc_File file;
    const std::string error = load_view_model(argv[1], tree, file);
    if (!error.empty()) {
        std::fprintf(stderr, "render_frame: %s\n", error.c_str());
        return 1;
    }
    const auto loaded = std::chrono::steady_clock::now();
    IfcRenderer renderer(nullptr, 0);
    renderer.control()->resize(1280, 1024);
    renderer.control()->show();
    for (int i = 0; i < 500 && renderer.render() == nullptr; ++i) QApplication::processEvents();
    if (renderer.render() == nullptr) {
        std::fprintf(stderr, "render_frame: no OpenGL context\n");
        return 1;
    }
    renderer.set_tree(&tree);
    renderer.apply_view_options();
    renderer.zoom_to_products();
    complete_frame(renderer);
    const double first_ms = ms_since(loaded);

    auto start = std::chrono::steady_clock::now();
    complete_frame(renderer);
    const double full_ms = ms_since(start);

    renderer.frame.restart = 1;
    renderer.control()->make_current();
    start = std::chrono::steady_clock::now();
    constexpr int orbit_frames = 20;
    for (int i = 0; i < orbit_frames; ++i) {
        renderer.camera.rotate_about(renderer.camera.centre, 0, 2);
        renderer.paint();
    }
    const double orbit_ms = ms_since(start) / orbit_frames;
    renderer.frame.restart = 0;

    std::printf("products=%zu lists=%zu first_frame_ms=%.1f full_frame_ms=%.1f orbit_frame_ms=%.1f\n",
                renderer.drawable_products().size(), OpenGL::gl_display_lists().compiled_lists(), first_ms,
                full_ms, orbit_ms);
    return 0;
}
