// View_Navigation: the 3D view's mouse handlers and the navigation they drive - orbiting about the
// picked pivot, panning, zooming by wheel or drag, flying, the rubber band, clicks, double clicks,
// moving the current cutting plane or the selected objects, and the order of the draw list while
// the view moves - with the grouping of camera undo entries. Picking, hit processing, drawing and
// the main window stay behind View_Host, whose defaults do nothing. Positions are client pixels,
// y from the top. GUI thread only.
#pragma once

#include "render/central_cam.h"
#include "render/fit_view.h"
#include "render/mouse_input.h"
#include "trees/ifc_undo_redo.h"

#include <cstdint>
#include <vector>

class Frame_State;
class Ifc_Product;
class Ifc_Undo_Cam;
class Ifc_Undo_Redo;
class Interaction_State;
struct ViewOptions;

// Undo_View_Target's redraw(false) restarts the frame and repaints; invalidate lets it continue.
class View_Host : public Undo_View_Target {
public:
    // The client size and the view's projection setting (detail size, scene extent).
    virtual Fit_View_Context view_context() const { return Fit_View_Context{}; }
    // Picks at a client pixel: the product or null. Unless hover, the picked point becomes the
    // camera's orbit centre.
    virtual Ifc_Product* pick(int /*x*/, int /*y*/, Mouse_Button /*button*/, unsigned /*shift*/,
                              bool /*hover*/) {
        return nullptr;
    }
    virtual bool uses_offscreen_framebuffers() const { return false; }
    virtual void invalidate() {}
    virtual void camera_changed() {}
    virtual Ifc_Undo_Redo* history() { return nullptr; }
    // Milliseconds of a steady clock.
    virtual int64_t now_ms() const { return 0; }
    // The popup menu is detached while the right button is down and shown for a right click.
    virtual void detach_popup_menu() {}
    virtual void attach_popup_menu() {}
    virtual void show_popup_menu(int /*x*/, int /*y*/) {}
    // Hit processing of a click (kind 1, or 3 with Ctrl) or of a hover.
    virtual void hit_processing(int /*kind*/, bool /*measure*/, bool /*hover*/) {}
    virtual void show_rubber_band(int /*left*/, int /*top*/, int /*right*/, int /*bottom*/, bool /*shown*/) {}
    virtual void select_by_rectangle(int /*left*/, int /*top*/, int /*right*/, int /*bottom*/,
                                     bool /*crossing*/) {}
    virtual void select_product_in_tree(Ifc_Product* /*product*/, bool /*add*/) {}
    virtual void zoom_to_nearest_product(int /*x*/, int /*y*/) {}
    virtual bool has_selection() const { return false; }
    virtual bool is_product_selected(Ifc_Product* /*product*/) const { return false; }
    virtual void start_drag_out() {}
    virtual void notify_hover(Ifc_Product* /*product*/) {}
    virtual void clear_hover_measurement() {}
    // Moves the selected objects by a world offset (axes already locked by the options).
    virtual void move_selected(const OpenGL::Vector3d& /*offset*/) {}
    // The current cutting plane's point moved by the offset along its normal.
    virtual void cutting_plane_moved(double /*offset*/) {}
    virtual void fit_box(const OpenGL::Vector3d& /*min*/, const OpenGL::Vector3d& /*max*/, int /*margin*/) {}
    // A double click on the ground grid: the cell nearest to the cursor, false without a grid.
    virtual bool nearest_grid_cell(int /*x*/, int /*y*/, OpenGL::Vector3d& /*min*/,
                                   OpenGL::Vector3d& /*max*/) {
        return false;
    }
};

// Camera undo entries of one continuous drag or wheel turn are one entry.
constexpr int64_t undo_grouping_ms = 500;
// A release within this many pixels of the press is a click.
constexpr int click_slop_px = 3;
// A drag-out of the selection starts past this many pixels.
constexpr int drag_out_px = 4;

class View_Navigation {
public:
    View_Navigation(CentralCam& camera, CentralCam& drag_camera, Frame_State& frame,
                    const ViewOptions& options, Interaction_State& state, View_Host& host);

    void mouse_down(Mouse_Button button, unsigned shift, int x, int y);
    void mouse_move(unsigned shift, int x, int y);
    void mouse_up(Mouse_Button button, unsigned shift, int x, int y);
    void mouse_leave();
    void double_click() { double_click_ = true; }

    // One zoom step about the pivot: positive steps move away, negative closer.
    void wheel_zoom(int steps, int x, int y, bool half, bool repick);
    // The eye movement that shifts the orbit centre by (-dx, -dy) window pixels (y up), so that
    // pan(last x - x, y - last y) makes the scene follow the mouse.
    OpenGL::Vector3d pan_offset(int dx, int dy);
    void pan(int dx, int dy);
    void centre_view();
    // The orbit centre in client pixels (y from the top) and window depth.
    bool project_centre(OpenGL::Vector3d& client);
    // Moves the pivot onto the ray through the client pixel (x, y), at the depth it has on the
    // screen; false when it cannot be projected.
    bool centre_on_cursor_ray(int x, int y);

    // Draw orders: back to front, and near or large products first while the view moves.
    void sort_by_depth(std::vector<Ifc_Product*>& draw_order);
    void order_for_interaction(const std::vector<Ifc_Product*>& drawable,
                               std::vector<Ifc_Product*>& draw_order);

    Zoom_Limits limits;
    bool move_mode = false;
    bool fly_mode = false;
    bool height_lock = false;
    bool depth_sorting = true;
    double fly_max_step = 10000;
    Ifc_Product* hovered = nullptr;
    std::vector<Ifc_Product*> hover_list;
    // The draw lists the press and release reorder; null leaves them alone.
    const std::vector<Ifc_Product*>* drawable = nullptr;
    std::vector<Ifc_Product*>* draw_order = nullptr;

    // Interaction state, readable for the passes and tests.
    int press_x = 0, press_y = 0, last_x = 0, last_y = 0;
    bool hover_flag = true;
    bool repick = false;
    bool drag_armed = false;
    bool moved = false;
    bool band_shown = false;
    bool band_crossing = false;

private:
    void drag_move(unsigned shift, int x, int y);
    // Ends the press as its release does: the drag's restarting frames end.
    void end_press();
    void rotate_drag(unsigned shift, int x, int y);
    void hover_move(int x, int y);
    // Starts or continues the grouped camera entry of a drag; finish_camera_undo copies the camera in.
    void begin_camera_undo(const char* caption_key);
    void finish_camera_undo();
    void perspective_step(int steps, bool half);

    CentralCam& camera_;
    CentralCam& drag_camera_;
    Frame_State& frame_;
    const ViewOptions& options_;
    Interaction_State& state_;
    View_Host& host_;
    bool double_click_ = false;
    int64_t last_undo_ms_ = -undo_grouping_ms - 1;
    Ifc_Undo_Cam* pending_undo_ = nullptr;
};
