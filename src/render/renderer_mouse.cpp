// The renderer's mouse handlers hand the events to its navigation.
#include "render/ifc_renderer.h"
#include "render/renderer_navigation.h"

#include "model/product/ifc_product.h"
#include "render/measure_modes.h"

Renderer_Navigation& IfcRenderer::navigation() {
    if (!navigation_) navigation_ = std::make_shared<Renderer_Navigation>(*this);
    navigation_->sync_in();
    return *navigation_;
}

void IfcRenderer::mouse_move(unsigned shift, int x, int y) {
    Renderer_Navigation& n = navigation();
    n.navigation.mouse_move(shift, x, y);
    n.sync_out();
}

void IfcRenderer::mouse_leave() {
    Renderer_Navigation& n = navigation();
    n.navigation.mouse_leave();
    n.sync_out();
}

void IfcRenderer::mouse_down(Mouse_Button button, unsigned shift, int x, int y) {
    Renderer_Navigation& n = navigation();
    n.navigation.mouse_down(button, shift, x, y);
    n.sync_out();
}

void IfcRenderer::mouse_up(Mouse_Button button, unsigned shift, int x, int y) {
    Renderer_Navigation& n = navigation();
    n.navigation.mouse_up(button, shift, x, y);
    n.sync_out();
}

void IfcRenderer::double_click() {
    navigation().navigation.double_click();
}

void IfcRenderer::mouse_wheel(unsigned shift, int delta, int x, int y, bool& handled) {
    if (wheel_hook) {
        wheel_hook(shift, delta, x, y, handled);
        return;
    }
    handled = false;
}

void IfcRenderer::wheel_zoom(int steps, int x, int y, bool half, bool repick) {
    Renderer_Navigation& n = navigation();
    n.navigation.wheel_zoom(steps, x, y, half, repick);
    n.sync_out();
}

// A click is refined onto the hovered product along the view ray before it is measured, unless the
// product is cut (its section points then stand for the cut surface).
bool IfcRenderer::measure_hit(int kind, bool measure, bool hover, Ifc_Product* hovered_product) {
    const Interaction_State& state = navigation().state;
    // A click in a cut mode places a plane (the window does that after the click) and never
    // selects what lies under the pointer.
    if (!hover && state.is_cut_mode()) return true;
    if (!hover && !measure) return false;
    if (!state.is_measure_mode() && !(hover && state.is_cut_mode())) return hover;
    Measure_Pick_Input in;
    in.mode = state.mode;
    in.flags = hover ? measure_pick_act : static_cast<unsigned>(kind);
    in.measuring = true;
    in.preview = hover;
    in.hovered = hovered_product;
    in.eye = camera.scaled_position();
    in.screen_axis = camera.screen_axis();
    in.field_of_view = camera.field_of_view;
    in.near_distance = camera.near_plane;
    if (!hover && hovered_product != nullptr && hovered_product->section_points.empty()) {
        const OpenGL::Vector3d from =
            camera.field_of_view != 0 ? in.eye : picked_point_ + in.screen_axis;
        ray_hit_product(hovered_product, from, picked_point_, in.screen_axis, in.near_distance);
    }
    in.point = picked_point_;
    const Measure_Pick_Outcome out = measurement().measure_pick(in);
    if (out.apply_view_options) apply_view_options();
    if (out.redraw) redraw(false);
    if (out.notify && after_mouse) after_mouse(*this);
    return !out.selection_click;
}

// The hover form of hit processing at the pixel, as a hover there runs it, so that a press that no
// movement went before (the first touch of a pen, a click right after a key) proposes the same plane.
Cut_Preview IfcRenderer::cut_preview_at(int x, int y) {
    Renderer_Navigation& n = navigation();
    if (!n.state.is_cut_mode()) return Cut_Preview{};
    Ifc_Product* product = pick_at_pixel(x, y, Mouse_Button::left, 0, true);
    n.clear_hover_measurement();
    n.navigation.hovered = product;
    n.sync_out();
    measure_hit(0, false, true, product);
    if (product == nullptr || !picked_point_on_model_) return Cut_Preview{};
    return compute_cut_preview(n.state.mode, picked_point(), measurement(), cut_preview.point);
}
