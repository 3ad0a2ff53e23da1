// Fitting the view camera to a box with a margin, the camera part of loading the projection (near
// plane and zoom limits), turning the view by an angle with an optional animation, and the texts
// that describe the GL driver. Plain arithmetic on the camera: the renderer supplies the viewport
// and does the drawing. GUI thread only.
#pragma once

#include "render/central_cam.h"

#include <functional>
#include <string>

// The margin in pixels the view commands fit boxes with.
constexpr int fit_margin_px = 40;

// The scale range of the view: the lower end from the model's size, the upper from the detail size.
struct Zoom_Limits {
    double min_scale = 1e-6;
    double max_scale = 1000000.0;
};

// What the projection and the fit need of the view.
struct Fit_View_Context {
    OpenGL::Viewport viewport;
    int detail_size = 10;
    // Distance from the minimum corner of the placed bounds to the maximum corner of the mesh
    // bounds; 0 when unknown.
    double scene_extent = 0;
    // The view has a GL context; without one a fit only resets the camera.
    bool has_render = true;
    double aspect() const { return viewport.height > 0 ? double(viewport.width) / viewport.height : 1.0; }
};

// The camera side of loading the projection: the near plane becomes the detail size, the limits
// are recomputed, and an orthographic scale is clamped into them.
void prepare_projection(CentralCam& camera, const Fit_View_Context& context, Zoom_Limits& limits);

// Moves the camera so that the box fills the view inside margin pixels on every side. An empty
// box (min.x DBL_MAX) leaves the camera at position 0 with scale 1000.
void fit_box(CentralCam& camera, const OpenGL::Vector3d& min, const OpenGL::Vector3d& max, int margin,
             const Fit_View_Context& context, Zoom_Limits& limits);
// Whether the eight corners of the box project inside the margins and the depth range.
bool box_fits(const CentralCam& camera, const OpenGL::Vector3d& min, const OpenGL::Vector3d& max, int margin,
              const Fit_View_Context& context);

// The camera turned from start by angle degrees about the vertical axis through the orbit centre:
// orthographic by angle_z (kept in 0 .. 360), perspective by orbiting.
void turn_camera(CentralCam& camera, const CentralCam& start, double angle);
// Turns the view by angle. With animate and a last frame of at most 0.1 s, repaint is called with
// the camera at the growing fractions of the turn first (the clock gives seconds); the camera ends
// fully turned either way. animating is set while the intermediate frames draw.
void animate_rotation(CentralCam& camera, double angle, bool animate, double last_frame_time,
                      const std::function<void()>& repaint, const std::function<double()>& clock,
                      bool& animating);

// "Renderer : ..., Vendor : ..., Version : ..." for error reports, and the renderer with the
// version for the about box.
std::string gl_driver_report(const std::string& renderer, const std::string& vendor,
                             const std::string& version);
std::string gl_driver_line(const std::string& renderer, const std::string& version);
// The texts of the context last made ready (empty before); written by the renderer when its
// context is ready, read by the about box and the error report.
extern std::string driver_report;
extern std::string driver_line;
