// The 3D view of the frame benchmarks: a renderer shown at 1280x1024 (run under Xvfb) with a loaded
// tree fitted into it, and complete frames timed as the posted repaints would paint them.
#pragma once

#include "render/ifc_renderer.h"
#include "render/opengl_control.h"
#include "trees/ifc_tree.h"

#include <QtWidgets/QApplication>

#include <GL/gl.h>

#include <chrono>
#include <cstdio>

inline double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Paints until the frame is complete, each paint one slice; the milliseconds to a glFinish.
inline double complete_frame_ms(IfcRenderer& renderer) {
    renderer.redraw(false);
    renderer.control()->make_current();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100000 && !renderer.frame.is_complete(); ++i)
        renderer.paint();
    glFinish();
    return ms_since(start);
}

// Shows the view, waits for its OpenGL context and fits the tree's products into it; false (with a
// message naming the program) when no context comes.
inline bool show_fitted_view(IfcRenderer& renderer, Ifc_Tree& tree, const char* program, int width = 1280,
                             int height = 1024) {
    renderer.control()->resize(width, height);
    renderer.control()->show();
    for (int i = 0; i < 500 && renderer.render() == nullptr; ++i)
        QApplication::processEvents();
    if (renderer.render() == nullptr) {
        std::fprintf(stderr, "%s: no OpenGL context\n", program);
        return false;
    }
    renderer.set_tree(&tree);
    renderer.apply_view_options();
    renderer.zoom_to_products();
    return true;
}
