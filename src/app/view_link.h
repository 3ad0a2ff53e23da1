// What the main window asks of the 3D view: its interaction mode, redraws and key
// handling. The renderer's link implements it; the plain base keeps the mode and a
// zoom number and does nothing else (windows built without a view, and the tests'
// recorders).
#pragma once

#include <memory>
#include <vector>

class IfcRenderer;

class Ifc_View_Link {
public:
    virtual ~Ifc_View_Link() = default;
    // The renderer's interaction mode: 0 none, 1 to 5 the cut modes, 6 to 34 the measurements.
    virtual int interaction_mode() const { return mode_; }
    virtual void set_interaction_mode(int mode) { mode_ = mode; }
    bool is_cut_mode() const { return interaction_mode() >= 1 && interaction_mode() <= 5; }
    virtual void redraw() {}
    // A key of the main window that the view handles after the window; key is a Qt key code.
    virtual void key_press(int /*key*/, bool /*ctrl*/, bool /*shift*/) {}
    virtual void refresh_hover() {}

    // The camera as numbers the view can be set back to (undo of camera moves).
    virtual std::vector<double> camera() const { return {zoom_}; }
    virtual void set_camera(const std::vector<double>& camera) {
        if (!camera.empty()) zoom_ = camera[0];
    }
    // Zooms by step wheel units towards the point (x, y) of the view; repick finds the pivot anew.
    virtual void wheel_zoom(int step, int /*x*/, int /*y*/, bool /*repick*/) { zoom_ += step; }
    // Turns the camera by degrees about the vertical axis through its rotation centre.
    virtual void turn_about_vertical(double /*degrees*/) {}
    // The press under way became a touch gesture: its release is no click.
    virtual void forget_press() {}
    // Cutting planes: whether cutting is on, how many planes there are, which one is current.
    virtual bool cutting_enabled() const { return false; }
    virtual int cutting_plane_count() const { return 0; }
    virtual int current_cutting_plane() const { return 0; }
    virtual void set_current_cutting_plane(int /*index*/) {}
    // Moves the current plane one section step forward (direction 1) or back (-1).
    virtual void step_cutting_plane(int /*direction*/) {}
    // Steps the cut mode by the wheel's direction: a turn towards the user (negative) takes
    // the next mode, 5 wrapping to 1; away from the user the previous one.
    virtual void cycle_cut_mode(int direction) {
        if (is_cut_mode()) mode_ = (mode_ - 1 + 5 + (direction < 0 ? 1 : -1)) % 5 + 1;
    }
    // The plans' distance (Ctrl and the wheel outside the cut modes).
    virtual void scale_projection_distance(int /*delta*/) {}

private:
    int mode_ = 0;
    double zoom_ = 0;
};

// The link to the real 3D view; renderer must outlive it.
std::unique_ptr<Ifc_View_Link> make_renderer_link(IfcRenderer& renderer);
