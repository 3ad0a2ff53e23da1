// The renderer's mouse handlers hand the events to its navigation.
#include "render/ifc_renderer.h"
#include "render/renderer_navigation.h"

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
