/*
 * Works out camera scale, position and depth range from a box or scene extent, and turns the
 * camera about its centre. A fit resets the camera, loads the projection values, then searches for
 * the scale by projecting the box's corners after each trial zoom. The animation derives its
 * frames from a copy of the starting camera, so rounding does not build up from frame to frame.
 */
#include "render/fit_view.h"

#include <algorithm>
#include <cmath>

std::string driver_report;
std::string driver_line;

void prepare_projection(CentralCam& camera, const Fit_View_Context& c, Zoom_Limits& limits) {
    // The fallback keeps the division for max_scale defined; a detail of 10 gives a largest scale
    // of 400.
    const double detail = c.detail_size > 0 ? c.detail_size : 10;
    camera.near_plane = detail;
    // Twice the scene's extent in the camera's units reaches its farthest corner from any fit
    // (a model 4,500 km from the one beside it, placed by its site's coordinates, was fitted
    // beyond the far plane and nothing was drawn). Scenes within it keep the plane as it was.
    camera.far_plane = CentralCam::default_far_plane;
    if (camera.field_of_view != 0 && c.scene_extent > 0 && camera.scale > 0)
        camera.far_plane = std::max(camera.far_plane, 2 * c.scene_extent * camera.scale);
    limits.max_scale = 4000.0 / detail;
    // An extent of 100 gives 0.04. For a tiny scene this can exceed max_scale; the clamp below
    // tests the maximum last, so the maximum wins.
    limits.min_scale = c.scene_extent != 0 ? 4.0 / c.scene_extent : 1e-6;
    if (camera.field_of_view == 0) {
        if (camera.scale < limits.min_scale) camera.scale = limits.min_scale;
        if (camera.scale > limits.max_scale) camera.scale = limits.max_scale;
    }
}

bool box_fits(const CentralCam& camera, const OpenGL::Vector3d& min, const OpenGL::Vector3d& max, int margin,
              const Fit_View_Context& c) {
    double projection[16];
    camera.projection_matrix(c.aspect(), projection);
    const double w = c.viewport.width - margin, h = c.viewport.height - margin;
    for (int i = 0; i < 8; ++i) {
        // The bits of i pick the corner: i = 5 takes max.x, min.y and max.z.
        const OpenGL::Vector3d corner((i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y,
                                      (i & 4) ? max.z : min.z);
        OpenGL::Vector3d win;
        if (!OpenGL::project_point(corner, camera.modelview, projection, c.viewport, win)) return false;
        if (win.x < margin || win.x > w || win.y < margin || win.y > h) return false;
        // A corner exactly on the far plane, at depth 1, counts as not fitting.
        if (win.z < 0 || win.z >= 1) return false;
    }
    return true;
}

void fit_box(CentralCam& camera, const OpenGL::Vector3d& min, const OpenGL::Vector3d& max, int margin,
             const Fit_View_Context& c, Zoom_Limits& limits) {
    camera.position = OpenGL::Vector3d(0, 0, 0);
    camera.scale = 1000;
    // The reset above has already happened, so an empty box or a view without a context still ends
    // in a defined state.
    if (!c.has_render || min.x == DBL_MAX) return;
    // Runs while the scale is 1000, which the perspective far plane is computed from. It may clamp
    // an orthographic scale, so the position below is derived only afterwards.
    prepare_projection(camera, c, limits);
    const OpenGL::Vector3d mid((min.x + max.x) / 2, (min.y + max.y) / 2, (min.z + max.z) / 2);
    camera.position = OpenGL::Vector3d::scaled(mid, camera.scale);
    if (camera.scale != 0) camera.centre = camera.scaled_position();
    CameraZoom zoom(camera);
    // Coarse to fine: doubling steps first, then ever smaller ones, each time stepping back once
    // from the first size that fits.
    double step = 2;
    // The steps are 2, 1.5, 1.25, 1.125 and 1.0625. A stage gives up after 32 zooms, so a box that
    // never fits cannot hang the loop, and it steps back only if it found a fit.
    for (int n = 1; n <= 16; n *= 2) {
        step = 1.0 / n + 1;
        bool fitted = false;
        for (int k = 0; k < 32 && !fitted; ++k) {
            zoom.zoom_out(step);
            camera.apply();
            fitted = box_fits(camera, min, max, margin, c);
        }
        if (fitted) zoom.zoom_in(step);
    }
    // The last stage also stepped back, to a size that was too large; zooming out by the same
    // 1.0625 returns to the one that fitted.
    zoom.zoom_out(step);
    camera.apply();
    if (camera.field_of_view == 0 && camera.scale != 0) camera.centre = camera.scaled_position();
}

void turn_camera(CentralCam& camera, const CentralCam& start, double angle) {
    camera.assign(start);
    if (camera.field_of_view == 0) {
        // fmod keeps the sign of its argument: 350 + 30 + 360 gives 20, but 10 - 800 + 360 gives
        // -70, which the next line lifts to 290.
        double z = std::fmod(start.angle_z + angle + 360, 360);
        if (z < 0) z += 360;
        camera.angle_z = z;
    } else {
        const OpenGL::Vector3d pivot = OpenGL::Vector3d::scaled(start.centre, start.scale);
        camera.rotate_about(pivot, 0, -angle);
    }
}

void animate_rotation(CentralCam& camera, double angle, bool animate, double last_frame_time,
                      const std::function<void()>& repaint, const std::function<double()>& clock,
                      bool& animating) {
    const CentralCam start = camera;
    if (animate && last_frame_time <= 0.1 && repaint && clock) {
        const double speed = 4.0; // turns per second
        double t = 0.1;
        double before = clock();
        while (t < 1) {
            turn_camera(camera, start, t * angle);
            animating = true;
            repaint();
            camera.assign(start);
            const double now = clock();
            // A clock that does not move would never end the turn.
            t += std::max(now - before, 0.001) * speed;
            before = now;
        }
        animating = false;
    }
    turn_camera(camera, start, angle);
}

std::string gl_driver_report(const std::string& renderer, const std::string& vendor,
                             const std::string& version) {
    return "Renderer : " + renderer + "\nVendor   : " + vendor + "\nVersion  : " + version + "\n";
}

std::string gl_driver_line(const std::string& renderer, const std::string& version) {
    return renderer + "\nOpenGL " + version;
}
