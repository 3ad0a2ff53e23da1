// The wheel over the 3D view zooms towards the model point under the cursor: on the railway, a
// thin track kilometres long, the point under the cursor stays under it notch after notch.
#include "app_test_support.h"
#include "sample_window_support.h"
#include "x_server_support.h"

#include "app/Ifc_view_3d.h"
#include "core/command_line.h"
#include "core/ifc_config.h"
#include "core/ui_services.h"
#include "render/central_cam.h"
#include "render/ifc_renderer.h"
#include "render/render_context.h"
#include "step/ifc_file.h"

#include <QtCore/QDir>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <boost/test/unit_test.hpp>

#include <cmath>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>

namespace {

const char* const railway = "buildingSMART-IFC4.x-IF/01-ACCA-RFI-Track-Cancello-San-Felice-a-Cancello.ifc";

struct Railway_Window {
    Railway_Window() : scope(ui) {
        const char* argv[] = {"Tessaline", "-ignore_GPU"};
        set_program_arguments(2, argv);
        settings = std::make_unique<Ifc_Config>(UnicodeString());
        main_config = settings.get();
        window = std::make_unique<Tfrm_ifc_view>();
        show_drawn_sample(*window, file, railway);
        window->activateWindow();
        QApplication::processEvents();
    }
    ~Railway_Window() {
        window->close_model();
        window.reset();
        main_config = nullptr;
        const char* none[] = {"Tessaline"};
        set_program_arguments(1, none);
    }
    IfcRenderer& r() { return window->renderer(); }
    // Where the model point shows in the view, in widget pixels (y down).
    QPointF pixel_of(const OpenGL::Vector3d& point) {
        double projection[16];
        r().camera.apply();
        r().camera.projection_matrix(r().render()->aspect(), projection);
        const OpenGL::Viewport viewport{0, 0, r().render()->viewport_width(),
                                        r().render()->viewport_height()};
        OpenGL::Vector3d at;
        if (!OpenGL::project_point(point, r().camera.modelview, projection, viewport, at))
            return {-1e9, -1e9};
        return {at.x - 0.5, viewport.height - at.y - 0.5};
    }
    // Lets the view draw as it does between a user's wheel notches.
    void let_draw(int events) {
        for (int i = 0; i < events; ++i)
            QApplication::processEvents();
    }
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    std::unique_ptr<Ifc_Config> settings;
    std::unique_ptr<Tfrm_ifc_view> window;
    Ifc_File file;
};

void wheel(QWidget& view, QPoint at, int delta) {
    QWheelEvent e(QPointF(at), view.mapToGlobal(QPointF(at)), QPoint(), QPoint(0, delta), Qt::NoButton, {},
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &e);
}

double distance(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

} // namespace

BOOST_AUTO_TEST_SUITE(wheel_zoom_gl, *boost::unit_test::precondition(On_X_Server()))

// A user turns the wheel over the track, slides the cursor along it (the heavy picture is still
// being drawn) and turns the wheel again: each time the model point under the cursor stays
// under it, within a few pixels, and the view comes closer.
BOOST_AUTO_TEST_CASE(the_wheel_on_the_railway_keeps_the_track_point_under_the_cursor) {
    Railway_Window f;
    IfcRenderer& r = f.r();
    QWidget& view = *f.window->view;
    for (int i = 0; i < 400 && !r.frame.is_complete(); ++i)
        f.let_draw(1);
    BOOST_TEST_REQUIRE(r.frame.is_complete());
    const QImage before = view.grab().toImage();
    // Pixels of the track, found as hovering finds them: a first one well off the view's middle,
    // and a second on the track 80 to 300 pixels from it (the track runs across the view).
    const QPoint middle(view.width() / 2, view.height() / 2);
    auto on_track = [&](QPoint p) {
        return p.x() >= 0 && p.y() >= 0 && p.x() < view.width() && p.y() < view.height() &&
               r.pick_at_pixel(p.x(), p.y(), Mouse_Button::left, 0, true) != nullptr;
    };
    // A track pixel whose neighbours two pixels off are track too (the wheel then finds the track's
    // depth under the cursor, not the ground beside a rail's edge).
    auto inside_track = [&](QPoint p) {
        return on_track(p) && on_track(p + QPoint(2, 0)) && on_track(p - QPoint(2, 0)) &&
               on_track(p + QPoint(0, 2)) && on_track(p - QPoint(0, 2));
    };
    // Such a pixel 80 to 300 pixels from p, the nearest found on rings around it (2 pixels apart
    // along each ring).
    auto along = [&](QPoint a, QPoint& b) {
        for (int radius = 80; radius < 300; radius += 3) {
            const int points = static_cast<int>(std::ceil(std::numbers::pi * radius));
            for (int k = 0; k < points; ++k) {
                const double angle = 2 * std::numbers::pi * k / points;
                const QPoint c = a + QPoint(static_cast<int>(std::lround(radius * std::cos(angle))),
                                            static_cast<int>(std::lround(radius * std::sin(angle))));
                if (inside_track(c)) {
                    b = c;
                    return true;
                }
            }
        }
        return false;
    };
    QPoint first, second;
    bool found = false;
    for (int y = 20; y < view.height() - 20 && !found; y += 7)
        for (int x = 20; x < view.width() - 20 && !found; x += 7) {
            const QPoint a(x, y);
            if (std::hypot(x - middle.x(), y - middle.y()) < 120 || !on_track(a)) continue;
            found = along(a, second);
            first = a;
        }
    BOOST_TEST_REQUIRE(found);
    auto magnification = [&](const OpenGL::Vector3d& at) {
        return distance(f.pixel_of(at), f.pixel_of(at + OpenGL::Vector3d(1, 1, 1)));
    };
    // The first notch, then the cursor slides along the track before the picture is complete.
    QTest::mouseMove(&view, first);
    f.let_draw(2);
    r.pick_at_pixel(first.x(), first.y(), Mouse_Button::left, 0, true);
    const OpenGL::Vector3d first_point = r.picked_point();
    wheel(view, first, 120);
    BOOST_TEST(distance(f.pixel_of(first_point), QPointF(first)) <= 3.0);
    // Where the track lies now, 80 to 300 pixels from the first point.
    BOOST_TEST_REQUIRE(along(first, second));
    BOOST_TEST_MESSAGE("then at " << second.x() << "," << second.y());
    QMouseEvent move(QEvent::MouseMove, QPointF(second), view.mapToGlobal(QPointF(second)), Qt::NoButton,
                     Qt::NoButton, {});
    QApplication::sendEvent(&view, &move);
    BOOST_TEST_REQUIRE(r.pick_at_pixel(second.x(), second.y(), Mouse_Button::left, 0, true) != nullptr);
    const OpenGL::Vector3d target = r.picked_point();
    const double start = magnification(target);
    for (int notch = 1; notch <= 6; ++notch) {
        BOOST_TEST_CONTEXT("notch " << notch << (r.frame.is_complete() ? " on a complete picture" : "")) {
            wheel(view, second, 120);
            const QPointF seen = f.pixel_of(target);
            BOOST_TEST(distance(seen, QPointF(second)) <= 3.0, "at " << seen.x() << "," << seen.y());
        }
        f.let_draw(notch % 2);
    }
    BOOST_TEST(magnification(target) > 1.5 * start);
    for (int i = 0; i < 400 && !r.frame.is_complete(); ++i)
        f.let_draw(1);
    const QImage after = view.grab().toImage();
    QImage both(before.width() * 2 + 10, before.height(), QImage::Format_RGB32);
    both.fill(Qt::white);
    {
        QPainter painter(&both);
        painter.drawImage(0, 0, before);
        painter.drawImage(before.width() + 10, 0, after);
        painter.setPen(QPen(Qt::red, 2));
        for (const QPoint at : {first, second, second + QPoint(before.width() + 10, 0)}) {
            painter.drawLine(at.x() - 12, at.y(), at.x() + 12, at.y());
            painter.drawLine(at.x(), at.y() - 12, at.x(), at.y() + 12);
        }
    }
    QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
    BOOST_TEST(both.save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/wheel_zoom_railway.png")));
}

BOOST_AUTO_TEST_SUITE_END()
