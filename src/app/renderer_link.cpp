// The main window's link to the renderer: the interaction mode lives in the renderer's
// navigation, the camera in its view camera, the cutting planes in its view options.
#include "app/view_link.h"

#include "app/Ifc_view_3d.h"

#include "render/ifc_renderer.h"
#include "render/renderer_navigation.h"
#include "render/view_selection.h"

#include <QtCore/Qt>

#include <limits>

namespace {

class Renderer_Link final : public Ifc_View_Link {
public:
    explicit Renderer_Link(IfcRenderer& renderer) : r_(renderer) {}

    int interaction_mode() const override { return r_.navigation().state.mode; }
    void set_interaction_mode(int mode) override { r_.navigation().state.mode = static_cast<uint8_t>(mode); }
    void redraw() override { r_.redraw(); }
    void key_press(int key, bool, bool) override {
        // The view's own keys act on the selection; the rest are the window's.
        switch (key) {
        case Qt::Key_Minus:
            r_.selection.key_press(u'-');
            break;
        case Qt::Key_Period:
            r_.selection.key_press(u'.');
            break;
        case Qt::Key_Backspace:
            r_.selection.key_press(u'\b');
            break;
        default:
            break;
        }
    }
    void refresh_hover() override { r_.navigation().refresh_hover(); }

    std::vector<double> camera() const override {
        const CentralCam& c = r_.camera;
        return {c.near_plane, c.field_of_view, c.scale,      c.angle_x,  c.angle_y,  c.angle_z,
                c.position.x, c.position.y,    c.position.z, c.centre.x, c.centre.y, c.centre.z};
    }
    void set_camera(const std::vector<double>& v) override {
        if (v.size() != 12) return;
        CentralCam& c = r_.camera;
        c.near_plane = v[0];
        c.field_of_view = v[1];
        c.scale = v[2];
        c.angle_x = v[3];
        c.angle_y = v[4];
        c.angle_z = v[5];
        c.position = {v[6], v[7], v[8]};
        c.centre = {v[9], v[10], v[11]};
        r_.redraw(false);
    }
    void wheel_zoom(int step, int x, int y, bool repick) override {
        r_.wheel_zoom(step, x, y, false, repick);
    }
    void turn_about_vertical(double degrees) override {
        CentralCam& c = r_.camera;
        c.rotate_about(OpenGL::Vector3d::scaled(c.centre, c.scale), 0, degrees);
    }
    void forget_press() override {
        View_Navigation& n = r_.navigation().navigation;
        // Far from any release, which then is no click (a tap would measure or select).
        n.press_x = n.press_y = std::numeric_limits<int>::min() / 2;
    }

    bool cutting_enabled() const override { return r_.view_options.cutting != 0; }
    int cutting_plane_count() const override {
        return static_cast<int>(r_.view_options.cutting_planes.size());
    }
    int current_cutting_plane() const override { return r_.view_options.current_plane; }
    void set_current_cutting_plane(int index) override { r_.view_options.current_plane = index; }
    void cycle_cut_mode(int direction) override { r_.navigation().state.cycle_cut_mode(direction); }
    // The section step and the coordinate origin the plane snaps to are the window's.
    void step_cutting_plane(int direction) override {
        if (frm_ifc_view != nullptr) frm_ifc_view->step_cutting_plane(direction);
    }
    void scale_projection_distance(int delta) override {
        if (frm_ifc_view != nullptr) frm_ifc_view->scale_projection_distance(delta);
    }

private:
    IfcRenderer& r_;
};

} // namespace

std::unique_ptr<Ifc_View_Link> make_renderer_link(IfcRenderer& renderer) {
    return std::make_unique<Renderer_Link>(renderer);
}
