// IfcRenderer: the 3D view of one model. It owns the OpenGL control it draws on, holds what the
// drawing passes and the interaction need (drawable products, draw order, cameras, view options,
// the progressive frame's state, selection, storeys) and receives the control's events.
#pragma once

#include "geometry/math_types.h"
#include "render/central_cam.h"
#include "render/frame_state.h"
#include "render/mouse_input.h"
#include "render/view_options.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

class Ifc_Product;
class Ifc_Tree;
class Ifc_Tree_Node;
class QImage;
class QWidget;

namespace OpenGL {
class TOpenGl;
class Render;
} // namespace OpenGL

// A storey of the attached model, ordered by elevation, else by the lowest z of its box.
struct Storey {
    Ifc_Tree_Node* node = nullptr;
    bool has_elevation = false;
    double elevation = 0;
    OpenGL::Vector3d min{DBL_MAX, DBL_MAX, DBL_MAX}, max{-DBL_MAX, -DBL_MAX, -DBL_MAX};
};
bool operator<(const Storey& a, const Storey& b);

class IfcRenderer {
public:
    // owner: the widget the view's control is placed in (may be null); samples: multisampling.
    IfcRenderer(QWidget* owner, int samples);
    virtual ~IfcRenderer();
    IfcRenderer(const IfcRenderer&) = delete;
    IfcRenderer& operator=(const IfcRenderer&) = delete;

    // ---- the paint entry, frame and passes (GL side) ----
    virtual void paint();
    virtual void resize(int width, int height);
    // Draws passes until the budget is spent; true when the frame is complete or restarting.
    bool draw_scene();
    // Restarts the progressive draw and schedules a repaint; a plain update() continues it.
    void redraw(bool rebuild = true);
    OpenGL::TOpenGl* control() const { return control_; }
    OpenGL::Render* render() const { return render_; }

    // ---- model, storeys, screenshots ----
    // Attaches a model tree (null detaches): rebuilds the drawable products and the storeys.
    void set_tree(Ifc_Tree* tree);
    Ifc_Tree* tree() const { return tree_; }
    // Draws one whole frame of width x height off screen (sizes clamped to the GL limits).
    QImage render_offscreen(std::size_t width, std::size_t height, uint32_t options = 0);
    const std::vector<Ifc_Product*>& drawable_products() const { return drawable_; }
    const std::multiset<Storey>& storeys() const { return storeys_; }

    // ---- picking (GL side) ----
    // The identification index at a pixel in GL window coordinates (y from the bottom);
    // 0xFFFFFFFF outside the viewport.
    uint32_t read_pick_index(int x, int y);
    // The product under a client pixel (y from the top), or null; sets the picked point.
    Ifc_Product* pick_at_pixel(int x, int y, Mouse_Button button, unsigned shift, bool hover);
    // Renders the identification image when the frame in progress has not drawn it yet.
    void refresh_identification();
    const OpenGL::Vector3d& picked_point() const { return picked_point_; }

    // ---- mouse and navigation (headless side) ----
    virtual void mouse_move(unsigned shift, int x, int y);
    virtual void mouse_leave();
    virtual void mouse_down(Mouse_Button button, unsigned shift, int x, int y);
    virtual void mouse_up(Mouse_Button button, unsigned shift, int x, int y);
    void double_click();
    void mouse_wheel(unsigned shift, int delta, int x, int y, bool& handled);

    // ---- selection, visibility, fit (headless side) ----
    // (r2 adds its operations here)

    CentralCam camera;
    CentralCam minimap_camera;
    CentralCam drag_camera;
    ViewOptions view_options;
    Frame_State frame;
    std::vector<Ifc_Product*> draw_order;
    std::unordered_set<Ifc_Tree_Node*> selected_nodes;
    std::vector<Ifc_Product*> hover_list;
    Ifc_Product* hovered = nullptr;
    int detail_size = 10;
    std::function<void(IfcRenderer&)> before_paint_hook;
    std::function<void(IfcRenderer&)> after_paint_hook;

private:
    void bind_control();
    void on_gl_ready();

    OpenGL::TOpenGl* control_ = nullptr;
    OpenGL::Render* render_ = nullptr;
    Ifc_Tree* tree_ = nullptr;
    std::vector<Ifc_Product*> drawable_;
    std::multiset<Storey> storeys_;
    OpenGL::Vector3d picked_point_{0, 0, 0};
    // The identification image of the frame on screen is complete.
    bool identification_done_ = false;
};
