// The renderer's side of the cutting-plane, slice, split and merge commands: planes are added up
// to the number of GL clip planes and named "A" to "Z" in turn, removed, flipped and cleared;
// selected products are split by them and merged back, after which the drawable list is rebuilt.
#include "render/ifc_renderer.h"

#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "render/renderer_navigation.h"
#include "trees/ifc_tree.h"
#include "trees/ifc_undo_redo.h"

#include <GL/gl.h>

#include <chrono>
#include <unordered_set>

// At the plane limit this returns false before anything has changed. Otherwise the new plane goes
// to the end of the list and becomes the current one.
bool IfcRenderer::add_cutting_plane(const OpenGL::Vector3d& normal, const OpenGL::Vector3d& point,
                                    double offset) {
    if (!view_options.can_add_cutting_plane()) return false;
    CuttingPlane plane;
    // The counter counts additions, not the planes present: after A, B and C, removing B still
    // makes the next plane D. The 27th addition finds the counter at 26, and 26 % 26 = 0 gives "A"
    // again.
    plane.name = UnicodeString(1, static_cast<char16_t>(u'A' + plane_name_counter % 26));
    ++plane_name_counter;
    plane.normal = normal;
    plane.point = point;
    plane.offset = offset;
    view_options.cutting_planes.push_back(plane);
    view_options.current_plane = static_cast<int32_t>(view_options.cutting_planes.size()) - 1;
    section_caps_stale = true;
    return true;
}

bool IfcRenderer::add_anchored_cutting_plane(const OpenGL::Vector3d& normal, const OpenGL::Vector3d& point) {
    if (!add_cutting_plane(normal, point)) return false;
    // back() is the new plane only because add_cutting_plane appends.
    CuttingPlane& plane = view_options.cutting_planes.back();
    plane.anchor = point;
    plane.anchored = 1;
    return true;
}

// The validity test must stay ahead of the indexing, which relies on short-circuit evaluation.
// draw_plane_anchor indexes the same plane unchecked, so this has to hold before it is called.
bool IfcRenderer::plane_anchor_shown() const {
    const ViewOptions& v = view_options;
    return v.cutting != 0 && v.draw_cutting_offset != 0 && v.current_plane_valid() &&
           v.cutting_planes[static_cast<std::size_t>(v.current_plane)].anchored != 0;
}

void IfcRenderer::draw_plane_anchor(const OpenGL::Vector3d& o) {
    const CuttingPlane& plane =
        view_options.cutting_planes[static_cast<std::size_t>(view_options.current_plane)];
    const OpenGL::Color& c = view_colours::plane_offset;
    glColor4ub(c.red, c.green, c.blue, c.alpha);
    glPointSize(8);
    glBegin(GL_POINTS);
    // Vertices are given relative to o, subtracted while the coordinates are still doubles.
    glVertex3d(plane.anchor.x - o.x, plane.anchor.y - o.y, plane.anchor.z - o.z);
    glEnd();
    glLineWidth(3);
    glBegin(GL_LINES);
    glVertex3d(plane.point.x - o.x, plane.point.y - o.y, plane.point.z - o.z);
    glVertex3d(plane.anchor.x - o.x, plane.anchor.y - o.y, plane.anchor.z - o.z);
    glEnd();
    // Point size and line width are GL state that outlives this call, so both return to GL's
    // default of 1; the colour stays changed.
    glPointSize(1);
    glLineWidth(1);
}

void IfcRenderer::clear_cutting_planes() {
    view_options.cutting_planes.clear();
    view_options.current_plane = 0;
    // Naming starts again at "A".
    plane_name_counter = 0;
    section_caps_stale = true;
}

bool IfcRenderer::remove_current_plane() {
    std::vector<CuttingPlane>& planes = view_options.cutting_planes;
    if (!view_options.current_plane_valid()) return false;
    planes.erase(planes.begin() + view_options.current_plane);
    const auto count = static_cast<int32_t>(planes.size());
    // Removing the last of three planes (index 2) leaves count 2, and 2 >= 1 moves the index to 1.
    // Removing index 0 keeps 0, now the plane that followed. Removing the only plane gives -1.
    if (view_options.current_plane >= count - 1) view_options.current_plane = count - 1;
    if (planes.empty()) plane_name_counter = 0;
    section_caps_stale = true;
    return true;
}

bool IfcRenderer::flip_current_plane() {
    if (!view_options.current_plane_valid()) return false;
    CuttingPlane& plane = view_options.cutting_planes[static_cast<std::size_t>(view_options.current_plane)];
    // Normal and offset change sign together, so their product stays put: (0,0,1) with 2 and
    // (0,0,-1) with -2 both give (0,0,2). Only the facing turns.
    plane.normal = {-plane.normal.x, -plane.normal.y, -plane.normal.z};
    plane.offset = -plane.offset;
    section_caps_stale = true;
    return true;
}

void IfcRenderer::rebuild_product_list() {
    drawable_.clear();
    // These hold bare product pointers, which must not outlast a change to the products.
    hover_list.clear();
    hovered = nullptr;
    if (tree_ != nullptr) {
        for (Smp_Node* n = tree_->first(); n != nullptr; n = n->next()) {
            auto* node = static_cast<Ifc_Tree_Node*>(n);
            Ifc_Product* product = node->get_product();
            // A product reached through several nodes is listed once, at the node it names as its
            // own. A split product is left out, while the nodes below it are still visited and
            // judged separately.
            if (product == nullptr || product->split || product->tree_node != node) continue;
            drawable_.push_back(product);
        }
    }
    // Sorting works on a copy, so drawable_ keeps tree order.
    draw_order = drawable_;
    navigation().navigation.sort_by_depth(draw_order);
    update_model_bounds();
    section_caps_stale = true;
}

void IfcRenderer::split_selected() {
    selection.split_selected(cutting_planes_as_planes(view_options));
}

// The nodes are gathered and the history checked before the merge, while the pointers can still be
// followed.
void IfcRenderer::merge_selected() {
    // The parts that merging deletes must not stay behind in undo entries that name their nodes.
    std::unordered_set<const Ifc_Tree_Node*> parts;
    for (Ifc_Tree_Node* node : selected_nodes) {
        const Ifc_Product* p = node->get_product();
        if (p == nullptr || !p->split) continue;
        for (Smp_Node* c = node->first_child(); c != nullptr; c = c->next_sibling()) {
            const Ifc_Product* cp = static_cast<Ifc_Tree_Node*>(c)->get_product();
            if (cp == nullptr || !cp->split_part) continue;
            const Smp_Node* end = c->last_descendant();
            // next() would run on past the subtree, so the walk stops at its last descendant,
            // after inserting it.
            for (Smp_Node* d = c;; d = d->next()) {
                parts.insert(static_cast<Ifc_Tree_Node*>(d));
                if (d == end) break;
            }
        }
    }
    if (Ifc_Undo_Redo* history = selection.history; history != nullptr && !parts.empty()) {
        bool named = false;
        for (int i = 0; i < history->count() && !named; ++i) {
            const auto* entry = dynamic_cast<const Ifc_Undo_Show_Hide_Tnode*>(history->step(i));
            if (entry == nullptr) continue;
            for (uint32_t k = 0; k < entry->states.count() && !named; ++k)
                named = parts.count(entry->states[k].node) != 0;
        }
        // One entry naming a part empties the whole history, not just that entry.
        if (named) history->clear();
    }
    selection.merge_selected();
}

void IfcRenderer::animate_rotation(double degrees, bool animated) {
    bool animating = false;
    const auto started = std::chrono::steady_clock::now();
    // Elapsed time is measured from this call on a steady clock, which adjustments of the system
    // time don't disturb.
    const auto seconds = [started] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    ::animate_rotation(
        camera, degrees, animated, frame.last_frame_time, [this] { repaint_now(); }, seconds, animating);
    camera.apply();
}
