/*
 * Carries out what the view's navigation asks for: picks, redraws, selection changes, product and
 * cutting plane moves, drags and the popup menu. The renderer's mouse handlers fetch this object
 * through navigation(), which runs sync_in first. The View_Navigation member then works on the
 * event and calls back through the View_Host overrides here. The hovered product lives twice:
 * navigation.hovered is the working copy, and the renderer's own field lags behind it until the
 * next sync_out. Methods that need the widget do nothing while control() is null.
 */
#include "render/renderer_navigation.h"

#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "render/ifc_renderer.h"
#include "render/measure_modes.h"
#include "render/opengl_control.h"
#include "render/rectangle_pick.h"

#include <QtCore/QMimeData>
#include <QtGui/QCursor>
#include <QtGui/QDrag>
#include <QtWidgets/QMenu>

#include <chrono>

// The header declares state before navigation and r_ last, so state is ready to be passed here
// while r_ is not yet bound. That is why the parameter is used, and why an override that reads r_
// must not run during navigation's construction.
Renderer_Navigation::Renderer_Navigation(IfcRenderer& renderer)
    : navigation(renderer.camera, renderer.drag_camera, renderer.frame, renderer.view_options, state, *this),
      r_(renderer) {}

void Renderer_Navigation::sync_in() {
    navigation.limits = r_.zoom_limits;
    // Addresses are handed over, not copies, so navigation sees later changes to the lists.
    navigation.drawable = &r_.drawable_products();
    navigation.draw_order = &r_.draw_order;
}

void Renderer_Navigation::sync_out() {
    r_.hovered = navigation.hovered;
    r_.hover_list = navigation.hover_list;
}

void Renderer_Navigation::refresh_hover() {
    if (r_.control() == nullptr) return;
    // The cursor goes from screen to widget to view pixels; show_popup_menu makes the same journey
    // backwards.
    const QPoint at = r_.control()->pixel_of(r_.control()->mapFromGlobal(QCursor::pos()));
    navigation.mouse_move(0, at.x(), at.y());
    sync_out();
}

Fit_View_Context Renderer_Navigation::view_context() const {
    return r_.fit_context();
}

Ifc_Product* Renderer_Navigation::pick(int x, int y, Mouse_Button button, unsigned shift, bool hover) {
    return r_.pick_at_pixel(x, y, button, shift, hover);
}

bool Renderer_Navigation::uses_offscreen_framebuffers() const {
    return r_.uses_offscreen_framebuffers();
}

void Renderer_Navigation::redraw(bool rebuild) {
    r_.redraw(rebuild);
}

void Renderer_Navigation::invalidate() {
    if (r_.control() != nullptr) r_.control()->update();
}

Ifc_Undo_Redo* Renderer_Navigation::history() {
    return r_.selection.history;
}

int64_t Renderer_Navigation::now_ms() const {
    // The steady clock does not jump when the system time is set, so differences between two calls
    // hold; the value alone is no time of day.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Until the measurement and cut modes exist a click selects: the product under the cursor alone,
// or with Ctrl added to (or taken from) the selection; a click on empty space clears it.
void Renderer_Navigation::hit_processing(int kind, bool measure, bool hover) {
    // True means the measurement or cut mode has dealt with the click, so the selection must stay
    // as it is.
    if (r_.measure_hit(kind, measure, hover, navigation.hovered)) return;
    if (hover) return;
    Ifc_Tree_Node* node = navigation.hovered != nullptr ? navigation.hovered->tree_node : nullptr;
    if (kind == 3) {
        // A toggle: a selected node is taken out, another is added. With no node under the pointer
        // this kind leaves the selection alone, unlike a plain click.
        if (node != nullptr) r_.selection.select_node(node, !node->is_selected(), true, false);
    } else if (node != nullptr) {
        r_.selection.select_only(node);
    } else {
        r_.selection.clear_selection();
    }
    r_.apply_view_options();
}

void Renderer_Navigation::select_by_rectangle(int left, int top, int right, int bottom, bool crossing) {
    const Fit_View_Context c = view_context();
    double projection[16];
    r_.camera.projection_matrix(c.aspect(), projection);
    r_.camera.apply();
    // is_pickable refuses a product without a tree node, so what passes it has a node to select.
    const auto pickable = [this](const Ifc_Product& p) { return r_.is_pickable(p); };
    const std::vector<Ifc_Product*> taken =
        products_in_rectangle(r_.drawable_products(), pickable, r_.camera, projection, c.viewport,
                              Pick_Rectangle{left, top, right, bottom}, crossing, r_.view_options);
    // An empty rectangle keeps the old selection, where a plain click on empty space clears it.
    if (taken.empty()) return;
    r_.selection.clear_selection();
    navigation.hovered = nullptr;
    for (Ifc_Product* p : taken)
        r_.selection.select_node(p->tree_node, true, true, false);
    r_.apply_view_options();
}

void Renderer_Navigation::zoom_to_nearest_product(int x, int y) {
    const Fit_View_Context c = view_context();
    double projection[16];
    r_.camera.projection_matrix(c.aspect(), projection);
    r_.camera.apply();
    const auto pickable = [this](const Ifc_Product& p) { return r_.is_pickable(p); };
    Ifc_Product* p =
        nearest_product(r_.drawable_products(), pickable, r_.camera, projection, c.viewport, x, y);
    // With nothing found, both selection and view stay untouched.
    if (p == nullptr) return;
    r_.selection.clear_selection();
    navigation.hovered = nullptr;
    r_.selection.zoom_to_node(p->tree_node);
}

bool Renderer_Navigation::has_selection() const {
    return !r_.selected_nodes.empty();
}

bool Renderer_Navigation::is_product_selected(Ifc_Product* product) const {
    return product != nullptr && product->tree_node != nullptr && product->tree_node->is_selected();
}

void Renderer_Navigation::fit_box(const OpenGL::Vector3d& min, const OpenGL::Vector3d& max, int margin) {
    r_.fit_box(min, max, margin);
}

// Drop targets know model objects by this text and work on the current selection.
void Renderer_Navigation::start_drag_out() {
    if (r_.control() == nullptr) return;
    auto* drag = new QDrag(r_.control());
    auto* mime = new QMimeData;
    mime->setText(QStringLiteral("2CC50DFB-AC97-45C7-92C3-704F54AA6572"));
    drag->setMimeData(mime);
    // exec returns only when the drag has ended. Qt disposes of the drag object, which owns its
    // mime data.
    drag->exec(Qt::CopyAction | Qt::MoveAction);
}

namespace {

// The matrix must follow the offset, since drawing and picking read the matrix. Its change also
// alters the identification signature, so the pick image is drawn anew.
void move_product(Ifc_Product& p, const OpenGL::Vector3d& offset) {
    p.offset += offset;
    p.update_offset_matrix();
}

} // namespace

// The openings of a moved element go with it unless they are objects of their own.
void Renderer_Navigation::move_selected(const OpenGL::Vector3d& offset) {
    // Walks a copy of the selection, so the loop does not depend on the container staying
    // unchanged.
    for (Ifc_Tree_Node* node :
         std::vector<Ifc_Tree_Node*>(r_.selected_nodes.begin(), r_.selected_nodes.end())) {
        Ifc_Product* p = node->get_product();
        if (p == nullptr) continue;
        move_product(*p, offset);
        if (r_.view_options.openings_as_objects) continue;
        for (Smp_Node* c = node->first_child(); c != nullptr; c = c->next_sibling()) {
            auto* child = static_cast<Ifc_Tree_Node*>(c);
            Ifc_Product* opening = child->get_product();
            // A selected opening gets its own turn in the outer loop; moved here too, an offset of
            // 1 would shift it by 2.
            if (opening != nullptr && child->is_opening() && !child->is_selected())
                move_product(*opening, offset);
        }
    }
    r_.selection.reset_selection_extent();
}

void Renderer_Navigation::cutting_plane_moved(double offset) {
    ViewOptions& v = r_.view_options;
    if (!v.current_plane_valid()) return;
    CuttingPlane& c = v.cutting_planes[static_cast<std::size_t>(v.current_plane)];
    // A positive offset moves the plane against its normal: with normal (0, 0, 1) and offset 2, a
    // point at z = 5 goes to z = 3.
    c.point -= OpenGL::Vector3d::scaled(c.normal, offset);
}

// A double click on the shown ground grid zooms to the cell under the cursor, 10 units above and
// below the grid's height.
bool Renderer_Navigation::nearest_grid_cell(int x, int y, OpenGL::Vector3d& min, OpenGL::Vector3d& max) {
    const std::vector<double>& xs = r_.grid_x_lines();
    const std::vector<double>& ys = r_.grid_y_lines();
    if (!r_.view_options.show_grid) return false;
    const Fit_View_Context c = view_context();
    double projection[16];
    r_.camera.projection_matrix(c.aspect(), projection);
    r_.camera.apply();
    int i = -1, j = -1;
    const double z = r_.grid_elevation();
    // The leading :: reaches the free function, which this member's name would otherwise hide.
    if (!::nearest_grid_cell(xs, ys, z, r_.camera, projection, c.viewport, x, y, i, j)) return false;
    r_.grid_cell_x = i;
    r_.grid_cell_y = j;
    const double cell = xs[1] - xs[0];
    min = {xs[std::size_t(i)], ys[std::size_t(j)], z - 10};
    max = {xs[std::size_t(i)] + cell, ys[std::size_t(j)] + cell, z + 10};
    return true;
}

// Each hover starts its preview afresh.
void Renderer_Navigation::clear_hover_measurement() {
    // Reads the member itself, so a hover before any measurement exists has nothing to clear.
    if (!r_.measurement_) return;
    r_.measurement_->hover_segments.segments.clear();
    r_.measurement_->hover_areas.clear();
}

void Renderer_Navigation::notify_hover(Ifc_Product* product) {
    // Off the model the picked point keeps its last value, so it may belong to an earlier hover.
    r_.plugins->notify_hover(product, r_.picked_point());
}

// Qt opens no menu of its own on the view: a right drag pans, only a click on a product shows it.
void Renderer_Navigation::show_popup_menu(int x, int y) {
    if (r_.popup_menu == nullptr || r_.control() == nullptr) return;
    r_.popup_menu->popup(r_.control()->mapToGlobal(r_.control()->widget_point_of(QPoint(x, y))));
}
