#include "model/product/ifc_product.h"

#include "geometry/face.h"
#include "geometry/polygon_routines.h"
#include "geometry/solid.h"
#include "geometry/tessellation.h"
#include "model/product/ifc_solid_iterator.h"

#include <cmath>
#include <utility>

std::uint8_t plane_side(const OpenGL::Plane& plane, const OpenGL::Vector3d& point) {
    const double v = OpenGL::plane_distance(plane, point);
    if (std::fabs(v) < 1e-6) return 2;
    return v > 0 ? 0 : 1;
}

using OpenGL::Vector3d;

bool box_is_cut(const std::vector<OpenGL::Plane>& planes, const Vector3d& min, const Vector3d& max) {
    const Vector3d corners[8] = {min,
                                 max,
                                 {max.x, min.y, min.z},
                                 {min.x, max.y, min.z},
                                 {max.x, max.y, min.z},
                                 {min.x, min.y, max.z},
                                 {max.x, min.y, max.z},
                                 {min.x, max.y, max.z}};
    for (const OpenGL::Plane& plane : planes) {
        const std::uint8_t first = plane_side(plane, corners[0]);
        for (int i = 1; i < 8; ++i) {
            if (plane_side(plane, corners[i]) != first) return true;
        }
    }
    return false;
}

namespace {

bool turns(const Vector3d& d1, const Vector3d& d2) {
    const Vector3d c = OpenGL::cross(d1, d2);
    return c.length() > 0.0001 && !std::isnan(c.x) && !std::isnan(c.y) && !std::isnan(c.z);
}

// The loop step before corners are collected: the loops of chain_segments_into_loops repeat their
// first point at the end, which would hide the turn at the start; the repeat is dropped.
void normalise_section_loop(OpenGL::Point_Loop& loop) {
    if (loop.size() > 3 && OpenGL::Vector3d::near_equal(loop.front(), loop.back())) loop.pop_back();
}

// The loop's points where the outline turns; collinear points along an edge are not corners.
void collect_loop_corners(const OpenGL::Point_Loop& loop, std::vector<Vector3d>& corners) {
    const std::size_t n = loop.size();
    const Vector3d& first = loop.front();
    const Vector3d& last = loop.back();
    if (turns(first - last, loop[1] - first)) corners.push_back(first);
    for (std::size_t j = 0; j < n; ++j) {
        const Vector3d& from = corners.empty() ? first : corners.back();
        const Vector3d& next = j + 1 < n ? loop[j + 1] : first;
        if (turns(loop[j] - from, next - loop[j])) corners.push_back(loop[j]);
    }
    // The last point was already looked at against the first; a loop whose last point is a corner
    // must not list it twice.
    const bool last_listed = !corners.empty() && OpenGL::Vector3d::near_equal(corners.back(), last);
    if (!last_listed && turns(first - last, last - loop[n - 2])) corners.push_back(last);
}

// The tessellator's callbacks see the signal only while the caps are built, also when building throws.
struct Signal_Scope {
    explicit Signal_Scope(OpenGL::Tess_Done_Signal& signal) { OpenGL::set_tessellation_done_signal(&signal); }
    ~Signal_Scope() { OpenGL::set_tessellation_done_signal(nullptr); }
    Signal_Scope(const Signal_Scope&) = delete;
    Signal_Scope& operator=(const Signal_Scope&) = delete;
};

// The closed outlines of the pairs from first on, each without the repeat of its first point.
void chain_loops(const std::vector<Vector3d>& pairs, std::size_t first, uint32_t plane,
                 std::vector<Section_Loop>& out) {
    if (pairs.size() - first < 2) return;
    const std::vector<Vector3d> segments(pairs.begin() + static_cast<std::ptrdiff_t>(first), pairs.end());
    std::vector<OpenGL::Point_Loop> loops;
    OpenGL::chain_segments_into_loops(segments, loops);
    for (OpenGL::Point_Loop& loop : loops) {
        if (loop.size() > 1 && OpenGL::Vector3d::near_equal(loop.front(), loop.back())) loop.pop_back();
        if (loop.size() > 2) out.push_back({plane, std::move(loop)});
    }
}

void release_records(Seldom_Vector<Render_Record>& records) {
    for (Render_Record& r : records)
        release_display_lists(r);
    records.clear();
}

// The cuts of the mesh's faces by the plane, appended as pairs, each turned by its face so that the
// solid lies on its left seen from the side the plane's normal points to (faces run counter-clockwise
// seen from outside). The turn comes from the corners, which copies of mapped meshes carry.
void oriented_section_segments(const OpenGL::Solid& mesh, const OpenGL::Plane& plane, std::vector<Vector3d>& out) {
    const Vector3d n(plane.n.x, plane.n.y, plane.n.z);
    Vector3d a, b;
    for (const OpenGL::Face* f = mesh.first_face; f; f = f->next) {
        if (!f->intersect_plane(plane, a, b)) continue;
        const Vector3d face_normal = OpenGL::cross(f->p1 - f->p0, f->p2 - f->p0);
        if ((b - a).dot(OpenGL::cross(n, face_normal)) < 0) std::swap(a, b);
        out.push_back(a);
        out.push_back(b);
    }
}

struct Cap_Builder {
    OpenGL::Tess_Done_Signal& signal;
    std::vector<Vector3d>& section_points;
    std::vector<Vector3d>& corners;
    std::vector<Vector3d> cap_vertices;
    std::vector<Section_Loop> outlines;

    void cut(const OpenGL::Solid& mesh, const OpenGL::Plane& plane, uint32_t plane_index,
             std::size_t first_point) {
        // Just off the plane, so that faces lying in the plane itself do not cut.
        const OpenGL::Plane moved(plane.n, plane.d - 0.001);
        const std::size_t plane_first = section_points.size();
        oriented_section_segments(mesh, moved, section_points);
        if (section_points.size() - first_point < 3) return;
        // The loops of this plane only, as the contours of one polygon. Segments of the planes before
        // lie in other planes and were capped there.
        const std::vector<Vector3d> segments(
            section_points.begin() + static_cast<std::ptrdiff_t>(plane_first), section_points.end());
        std::vector<OpenGL::Point_Loop> loops;
        OpenGL::chain_segments_into_loops(segments, loops);
        // Loops that run as their faces turn them: an outline runs counter-clockwise, an opening or a
        // void the other way, and the outlines of parts of one mesh set into one another (a clip in
        // its plate) overlap as one area under the non-zero rule. A mesh whose faces do not agree on
        // a side falls back to the odd rule, under which a loop inside another is a hole.
        const OpenGL::Tess_Winding winding = OpenGL::orient_loops_along(segments, loops)
                                                 ? OpenGL::Tess_Winding::nonzero
                                                 : OpenGL::Tess_Winding::odd;
        OpenGL::Solid cap;
        bool tessellated = false;
        for (OpenGL::Point_Loop& loop : loops) {
            if (loop.size() <= 2) continue;
            if (tessellated)
                OpenGL::tess_next_contour();
            else
                OpenGL::tess_begin_polygon(cap, winding);
            for (const Vector3d& p : loop)
                OpenGL::tess_add_vertex(p);
            tessellated = true;
            normalise_section_loop(loop);
            collect_loop_corners(loop, corners);
            outlines.push_back({plane_index, std::move(loop)});
        }
        if (tessellated) OpenGL::tess_end_polygon();
        cap.oriented = 1;
        // The tessellation ran on this thread, so a completed polygon has already signalled; a
        // blocking wait would hang when no polygon produced a primitive or the mode is off.
        if (tessellated) signal.try_acquire();
        for (const OpenGL::Face* f = cap.first_face; f; f = f->next)
            cap_vertices.insert(cap_vertices.end(), {f->p0, f->p1, f->p2});
    }
};

} // namespace

void Ifc_Product::build_section_lines(const std::vector<OpenGL::Plane>& planes) {
    release_records(section_line_records);
    section_lines.clear();
    section_points.clear();
    Vector3d min, max;
    if (!get_mesh_bounds(min, max) || !box_is_cut(planes, min, max)) return;
    std::vector<Vector3d>& points = section_points.vector();
    Ifc_Solid_Iterator meshes;
    meshes.set_product(this);
    for (OpenGL::Solid* mesh = meshes.first(); mesh; mesh = meshes.next()) {
        const std::size_t first_point = points.size();
        Section_Line line;
        for (std::size_t i = 0; i < planes.size(); ++i) {
            const std::size_t plane_first = points.size();
            mesh->section_segments(planes[i], points);
            chain_loops(points, plane_first, static_cast<uint32_t>(i), line.loops);
        }
        if (points.size() == first_point) continue;
        line.lines.assign(points.begin() + static_cast<std::ptrdiff_t>(first_point),
                          points.end());
        Render_Record record;
        record.base_colour = mesh->second_colour;
        record.own_colour = mesh->colour_set;
        section_line_records.push_back(record);
        section_lines.push_back(std::move(line));
    }
}

void Ifc_Product::build_section_caps(const std::vector<OpenGL::Plane>& planes) {
    release_records(section_cap_records);
    section_caps.clear();
    section_points.clear();
    Vector3d min, max;
    if (!get_mesh_bounds(min, max) || !box_is_cut(planes, min, max)) return;

    OpenGL::Tess_Done_Signal signal;
    const Signal_Scope scope(signal);
    std::vector<Vector3d> corners;
    Cap_Builder builder{signal, section_points.vector(), corners, {}, {}};
    Ifc_Solid_Iterator meshes;
    meshes.set_product(this);
    for (OpenGL::Solid* mesh = meshes.first(); mesh; mesh = meshes.next()) {
        const std::size_t first_point = section_points.size();
        for (std::size_t i = 0; i < planes.size(); ++i)
            builder.cut(*mesh, planes[i], static_cast<uint32_t>(i), first_point);
        if (builder.cap_vertices.empty()) {
            builder.outlines.clear();
            continue;
        }
        Section_Cap cap;
        cap.triangles = std::move(builder.cap_vertices);
        builder.cap_vertices.clear();
        cap.loops = std::move(builder.outlines);
        builder.outlines.clear();
        cap.lines.assign(section_points.begin() + static_cast<std::ptrdiff_t>(first_point),
                         section_points.end());
        cap.base_colour = mesh->second_colour;
        cap.own_colour = mesh->colour_set;
        if (mesh->colour_set) cap.face_colour = mesh->colour;
        Render_Record record;
        record.draw_weight = static_cast<uint32_t>(cap.triangles.size());
        record.base_colour = cap.base_colour;
        record.own_colour = cap.own_colour;
        record.face_colour = cap.face_colour;
        record.edge_colour = cap.edge_colour;
        section_cap_records.push_back(record);
        section_caps.push_back(std::move(cap));
    }
    if (corners.size() > 2) section_points = std::move(corners);
}
