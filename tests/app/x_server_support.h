// The precondition of the suites that draw: the windows run on an X server (under Xvfb in the
// test run), not on the offscreen platform.
#pragma once

#include "render/ifc_renderer.h"
#include "render/opengl_control.h"

#include <QtCore/QLatin1String>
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
