/*
 * Derives the proposed plane from the mode: a fixed axis, the first hover area or the first hover
 * segment gives the normal, and a last step turns it towards the previous point.
 */
#include "render/cut_preview.h"

#include "render/measure_modes.h"

using OpenGL::Vector3d;

Cut_Preview compute_cut_preview(std::uint8_t mode, const Vector3d& hovered_point, const Measurement& m,
                                const Vector3d& previous_point) {
    Cut_Preview c;
    c.point = hovered_point;
    if (mode == 1) c.normal = {1, 0, 0};
    if (mode == 2) c.normal = {0, 1, 0};
    if (mode == 3) c.normal = {0, 0, 1};
    if (mode == 4) {
        const std::vector<const SelectedArea*> areas = m.hover_areas.areas();
        if (!areas.empty())
            c.normal = {areas.front()->plane.n.x, areas.front()->plane.n.y, areas.front()->plane.n.z};
        // Returning here skips the turn below, so a face keeps its own direction.
        return c;
    }
    if (mode == 5 && !m.hover_segments.segments.empty()) {
        const Segment& s = m.hover_segments.segments.front();
        const Vector3d a = Segment::world_point(s.start), b = Segment::world_point(s.end);
        Vector3d d = a - b;
        // An edge without length has no direction: the normal stays zero and the point stays under
        // the mouse.
        if (d.length() != 0) {
            d.normalize();
            c.normal = d;
            // The point moves onto the edge's line; the end nearer to the mouse is the second point.
            c.point = b + Vector3d::scaled(d, (hovered_point - b).dot(d));
            c.second = (hovered_point - a).length() < (hovered_point - b).length() ? a : b;
            c.has_second = true;
        }
    }
    // With normal (1, 0, 0), the point at x = 5 and the previous one at x = 2, the product is -3
    // and the normal becomes (-1, 0, 0).
    if (c.normal.dot(previous_point - c.point) < 0) c.normal = Vector3d::scaled(c.normal, -1);
    return c;
}
