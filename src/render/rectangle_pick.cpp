/*
 * Products are picked by projecting points of their bounding boxes to pixels and comparing those
 * with a rectangle or a single pixel; their real faces are not tested. Both product searches run
 * the caller's filter first, then rectangle_selectable, and only then use the box. Projected y
 * counts from the bottom and client y from the top, so y is flipped with the viewport height
 * before comparing. The grid search works the same way on cell centres.
 */
#include "render/rectangle_pick.h"

#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "render/view_options.h"
#include "step/generated/ifc_entity_types.h"

#include <cfloat>

bool point_in_rectangle(const OpenGL::Vector3d& p, const CentralCam& camera, const double projection[16],
                        const OpenGL::Viewport& viewport, const Pick_Rectangle& rect,
                        const ViewOptions& options) {
    if (options.cutting && !options.slice_mode()) {
        // With normal (0, 0, 1) through z = 3, a point at z = 2 gives -1 and is out, while one at
        // z = 3 gives 0 and stays. A single plane is enough to reject.
        for (const CuttingPlane& c : options.cutting_planes)
            if (c.normal.dot(p) - c.normal.dot(c.point) < 0) return false;
    }
    OpenGL::Vector3d w;
    if (!OpenGL::project_point(p, camera.modelview, projection, viewport, w)) return false;
    const double y = viewport.height - w.y;
    // The borders count as inside, but left must not exceed right, nor top exceed bottom, or
    // nothing matches. Depths of exactly 0 or 1 are out.
    return rect.left <= w.x && w.x <= rect.right && rect.top <= y && y <= rect.bottom && w.z > 0 && w.z < 1;
}

bool rectangle_selectable(Ifc_Product& p) {
    const int t = p.type_code;
    if (t == IfcProject || t == IfcBuilding || t == IfcBuildingStorey || t == IfcSite) return false;
    // The tree node's entity may be a site although the product's own type code is not.
    if (p.tree_node != nullptr && p.tree_node->entity != nullptr && p.tree_node->entity->type_code == IfcSite)
        return false;
    if (p.solid_records.empty() && p.item_records.empty()) return false;
    OpenGL::Vector3d min, max;
    p.get_bounding_box(min, max);
    // A minimum above the maximum in x means there is no box; a flat box with equal values passes.
    return min.x <= max.x;
}

std::vector<Ifc_Product*> products_in_rectangle(const std::vector<Ifc_Product*>& products,
                                                const std::function<bool(const Ifc_Product&)>& pickable,
                                                const CentralCam& camera, const double projection[16],
                                                const OpenGL::Viewport& viewport, const Pick_Rectangle& rect,
                                                bool crossing, const ViewOptions& options) {
    std::vector<Ifc_Product*> taken;
    for (Ifc_Product* p : products) {
        if (!pickable(*p) || !rectangle_selectable(*p)) continue;
        OpenGL::Vector3d min, max;
        p->get_bounding_box(min, max);
        int inside = 0;
        for (int i = 0; i < 8; ++i) {
            // The bits of i choose the corner: i = 5 (binary 101) gives max.x, min.y, max.z.
            const OpenGL::Vector3d corner((i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y,
                                          (i & 4) ? max.z : min.z);
            if (point_in_rectangle(corner, camera, projection, viewport, rect, options)) ++inside;
        }
        const OpenGL::Vector3d centre((min.x + max.x) / 2, (min.y + max.y) / 2, (min.z + max.z) / 2);
        // The centre catches a small rectangle drawn within a large box, where no corner falls
        // inside. Without crossing, one corner that is cut away or fails to project drops the
        // product.
        const bool take =
            crossing ? inside > 0 || point_in_rectangle(centre, camera, projection, viewport, rect, options)
                     : inside == 8;
        if (take) taken.push_back(p);
    }
    return taken;
}

Ifc_Product* nearest_product(const std::vector<Ifc_Product*>& products,
                             const std::function<bool(const Ifc_Product&)>& pickable,
                             const CentralCam& camera, const double projection[16],
                             const OpenGL::Viewport& viewport, int x, int y) {
    Ifc_Product* best = nullptr;
    double best_distance = DBL_MAX;
    for (Ifc_Product* p : products) {
        if (!pickable(*p) || !rectangle_selectable(*p)) continue;
        OpenGL::Vector3d min, max;
        p->get_bounding_box(min, max);
        const OpenGL::Vector3d centre((min.x + max.x) / 2, (min.y + max.y) / 2, (min.z + max.z) / 2);
        OpenGL::Vector3d w;
        if (!OpenGL::project_point(centre, camera.modelview, projection, viewport, w)) continue;
        const double dx = w.x - x, dy = (viewport.height - w.y) - y;
        // Squared distance gives the same order as the distance itself, without a root.
        const double d = dx * dx + dy * dy;
        if (d < best_distance) {
            best_distance = d;
            best = p;
        }
    }
    return best;
}

bool nearest_grid_cell(const std::vector<double>& x_lines, const std::vector<double>& y_lines, double z,
                       const CentralCam& camera, const double projection[16],
                       const OpenGL::Viewport& viewport, int x, int y, int& i, int& j) {
    if (x_lines.size() < 2 || y_lines.size() < 2) return false;
    // The first x spacing serves both directions, so lines at 0, 5, 10 give centres at 2.5 and
    // 7.5.
    const double cell = x_lines[1] - x_lines[0];
    double best = DBL_MAX;
    // The last line of each direction closes the grid; no cell lies beyond it.
    for (std::size_t a = 0; a + 1 < x_lines.size(); ++a)
        for (std::size_t b = 0; b + 1 < y_lines.size(); ++b) {
            OpenGL::Vector3d w;
            const OpenGL::Vector3d centre(x_lines[a] + cell / 2, y_lines[b] + cell / 2, z);
            if (!OpenGL::project_point(centre, camera.modelview, projection, viewport, w)) continue;
            const double dx = w.x - x, dy = (viewport.height - w.y) - y;
            if (dx * dx + dy * dy < best) {
                best = dx * dx + dy * dy;
                i = static_cast<int>(a);
                j = static_cast<int>(b);
            }
        }
    // If no centre projected, best is unchanged and i and j keep the caller's values.
    return best != DBL_MAX;
}
