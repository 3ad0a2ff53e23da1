// Renderer_Navigation: ties the view's mouse navigation to one IfcRenderer - picking, redrawing,
// its camera, frame, options, draw lists and undo history - and gives clicks and rubber bands
// their selection. GUI thread only.
#pragma once

#include "render/view_navigation.h"
#include "render/view_options.h"

class IfcRenderer;

class Renderer_Navigation : public View_Host {
public:
    explicit Renderer_Navigation(IfcRenderer& renderer);

    // Before and after each handler: the zoom limits in, the hovered product out.
    void sync_in();
    void sync_out();
    // Runs a hover at the cursor's position, so that the hover state follows a model or mode change.
    void refresh_hover();

    Fit_View_Context view_context() const override;
    Ifc_Product* pick(int x, int y, Mouse_Button button, unsigned shift, bool hover) override;
    bool uses_offscreen_framebuffers() const override;
    void redraw(bool rebuild) override;
    void invalidate() override;
    Ifc_Undo_Redo* history() override;
    int64_t now_ms() const override;
    void hit_processing(int kind, bool measure, bool hover) override;
    void select_by_rectangle(int left, int top, int right, int bottom, bool crossing) override;
    void zoom_to_nearest_product(int x, int y) override;
    bool has_selection() const override;
    bool is_product_selected(Ifc_Product* product) const override;
    void fit_box(const OpenGL::Vector3d& min, const OpenGL::Vector3d& max, int margin) override;
    void start_drag_out() override;
    void move_selected(const OpenGL::Vector3d& offset) override;
    void cutting_plane_moved(double offset) override;
    void notify_hover(Ifc_Product* product) override;
    void clear_hover_measurement() override;
    void show_popup_menu(int x, int y) override;
    bool nearest_grid_cell(int x, int y, OpenGL::Vector3d& min, OpenGL::Vector3d& max) override;

    Interaction_State state;
    View_Navigation navigation;

private:
    IfcRenderer& r_;
};
