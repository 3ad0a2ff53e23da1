// The precondition of the suites that draw: the windows run on an X server (under Xvfb in the
// test run), not on the offscreen platform.
#pragma once

#include "render/central_cam.h"
#include "render/ifc_renderer.h"
#include "render/opengl_control.h"
#include "render/render_context.h"

#include <QtCore/QLatin1String>
#include <QtCore/QPoint>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtGui/QGuiApplication>

#include <boost/test/unit_test.hpp>

inline bool on_x_server() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

struct On_X_Server {
    boost::test_tools::assertion_result operator()(boost::unit_test::test_unit_id) const {
        return on_x_server();
    }
};

// Redraws the view and lets it draw until a frame is complete (at most 200 steps); the picture
// of the last step.
inline QImage draw_complete_frame(IfcRenderer& renderer) {
    renderer.redraw(false);
    QImage picture;
    for (int i = 0; i < 200; ++i) {
        QApplication::processEvents();
        picture = renderer.control()->grabFramebuffer();
        if (renderer.frame.is_complete()) break;
    }
    return picture;
}

// The pixel (widget coordinates, top row 0) the view draws a point of the scene at, with the
// camera as it stands.
inline QPoint view_pixel_of(IfcRenderer& renderer, const OpenGL::Vector3d& point) {
    double projection[16];
    renderer.camera.apply();
    renderer.camera.projection_matrix(renderer.render()->aspect(), projection);
    const OpenGL::Viewport viewport{0, 0, renderer.render()->viewport_width(), renderer.render()->viewport_height()};
    OpenGL::Vector3d at;
    BOOST_TEST_REQUIRE(OpenGL::project_point(point, renderer.camera.modelview, projection, viewport, at));
    return {static_cast<int>(at.x), viewport.height - 1 - static_cast<int>(at.y)};
}
