/*
 * Finds corners, edges and ray hits on a product's meshes for the measurement. measure_meshes
 * lists the meshes with their placement, and each search carries the picked point through the
 * inverse matrix into the mesh's frame, asks the mesh, and carries the answer back. Candidates are
 * compared only after that return, because a mapping may scale and distances in two mesh frames
 * are not comparable. Results are points in the product's frame, except for the ray search, which
 * works in world coordinates. Packed meshes are searched through a shared hold that lives as long
 * as their Measure_Mesh entries.
 */
#include "render/measure_points.h"

#include "geometry/mesh_faces.h"
#include "geometry/packed_faces.h"
#include "geometry/solid.h"
#include "model/core/ifc_representation_item.h"
#include "model/product/ifc_product.h"
#include "render/measure_areas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using OpenGL::Matrix;
using OpenGL::Vector3d;

namespace {

constexpr double corner_tolerance = 0.001;

// The area's plane in the mesh's frame, with the plane tolerance scaled by the mesh matrix, so that
// 0.001 stays 0.001 in product units however the mapping scales.
OpenGL::Plane_Filter mesh_filter(const SelectedArea* area, const Measure_Mesh& m, const Matrix& inverse) {
    OpenGL::Plane_Filter filter;
    filter.tolerance = corner_tolerance;
    if (area == nullptr) return filter;
    filter.has_plane = true;
    filter.plane = area->plane;
    if (m.mapped) {
        inverse.transform_plane(filter.plane.n, filter.plane.d);
        // The image of the unit diagonal gives the scale. If the mapping doubles sizes, its
        // inverse turns (1,1,1) into a vector of length 0.866; divided by 1.732 that is 0.5, and
        // the tolerance becomes 0.0005 in mesh units.
        const Vector3d one = inverse.transformed_point(Vector3d(1, 1, 1));
        const Vector3d zero = inverse.transformed_point(Vector3d(0, 0, 0));
        filter.tolerance *= (one - zero).length() / std::sqrt(3.0);
    }
    return filter;
}

Matrix inverse_of(const Matrix& m) {
    Matrix inverse;
    // A matrix without an inverse, such as one that flattens an axis, gives the default matrix, so
    // the searches still have a defined one to work with.
    if (!m.invert(inverse)) inverse = Matrix();
    return inverse;
}

} // namespace

Vector3d Segment::world_point(const MeasurePoint& point) {
    if (point.product == nullptr) return point.position;
    return point.position + point.product->offset;
}

double Segment::length() const {
    return (world_point(end) - world_point(start)).length();
}

// The inverse of Segment::world_point. With an offset of (100,0,0), the world point (103,0,0) is
// stored as (3,0,0) and moves along when the offset changes. Without a product the position is the
// world point itself.
MeasurePoint measure_point_at(const Vector3d& world, Ifc_Product* product) {
    MeasurePoint point;
    point.product = product;
    point.position = product != nullptr ? world - product->offset : world;
    return point;
}

const OpenGL::Packed_Faces* Measure_Mesh::packed() const {
    // Once the mesh has a face list of its own, that list counts and the hold is ignored, even
    // though the entry still keeps it.
    return held != nullptr && mesh->first_face == nullptr ? held.get() : nullptr;
}

namespace {

// Whether a and b hold the same corners and normals, face by face in order.
bool same_face_shapes(const OpenGL::Solid& a, const OpenGL::Packed_Faces& b) {
    const OpenGL::Face* f = a.first_face;
    bool same = true;
    // The callback cannot end the walk, so it skips the remaining faces after the first
    // difference. Bytes are compared, not values, so even 0.0 and -0.0 differ. The final test of f
    // catches a list that is longer than the packed faces.
    OpenGL::Mesh_Faces(a, &b).for_each([&](const OpenGL::Face& g) {
        if (!same) return;
        same = f != nullptr && std::memcmp(&f->p0, &g.p0, sizeof f->p0) == 0 &&
               std::memcmp(&f->p1, &g.p1, sizeof f->p1) == 0 &&
               std::memcmp(&f->p2, &g.p2, sizeof f->p2) == 0 &&
               std::memcmp(&f->normal, &g.normal, sizeof f->normal) == 0;
        if (f != nullptr) f = f->next;
    });
    return same && f == nullptr;
}

} // namespace

void Measure_Mesh::orient_outward() const {
    // The flag makes this a one-time step per mesh. The method is const for the entry, but it does
    // change the shared mesh behind it.
    if (mesh->oriented) return;
    const OpenGL::Packed_Faces* faces = packed();
    if (faces == nullptr) {
        mesh->orient_outward();
        return;
    }
    // The turning is tried on a copy of the faces, in the order and with the flags the unpacked
    // mesh would have (the turning of each face depends on those before it); the copy's faces go
    // back to the pool at once.
    if (mesh->uncut == nullptr) {
        OpenGL::Solid copy;
        copy.take_copy_flags(*mesh);
        faces->unpack_into(copy);
        copy.orient_outward();
        // If the trial turned nothing, the packed faces are already right, and setting the flag
        // spares unpacking them.
        if (copy.oriented && same_face_shapes(copy, *faces)) {
            mesh->oriented = 1;
            return;
        }
    }
    // Some face turns: that is a change of the mesh itself, which needs its faces as a list.
    item->mesh();
    mesh->orient_outward();
}

void Measure_Mesh::group_faces_by_plane(OpenGL::Plane_Map<std::vector<OpenGL::Face*>>& groups,
                                        std::vector<std::vector<OpenGL::Face>>& copies) const {
    // Orientation comes first because the normal is part of the grouping key; a face turned later
    // would sit under the wrong plane.
    orient_outward();
    const OpenGL::Packed_Faces* faces = packed();
    if (faces == nullptr) {
        mesh->group_faces_by_plane(groups);
        return;
    }
    // As Solid::group_faces_by_plane groups a list, face by face.
    groups.clear();
    // For packed faces the groups point into this copy, so the caller must keep copies as long as
    // groups. Pointers are taken after the vector is full. Adding further vectors to copies moves
    // them but not their buffers, so earlier pointers stay valid.
    std::vector<OpenGL::Face>& copy = copies.emplace_back();
    copy.reserve(faces->face_count());
    OpenGL::Mesh_Faces(*mesh, faces).for_each([&](const OpenGL::Face& f) { copy.push_back(f); });
    for (OpenGL::Face& f : copy)
        groups[OpenGL::Plane(f.normal, -OpenGL::dot_float_double(f.normal, f.p0))].push_back(&f);
}

// A null or split product gives an empty list, which the searches treat as nothing found. Own
// solids exclude the mapped meshes. The entries point to meshes they do not own, so the list is
// meant for immediate use.
std::vector<Measure_Mesh> measure_meshes(Ifc_Product* product) {
    std::vector<Measure_Mesh> out;
    if (product == nullptr || product->split) return out;
    if (!product->solids.empty()) {
        for (const auto& s : product->solids)
            out.push_back({s.get(), Matrix(), false, nullptr, nullptr});
        return out;
    }
    std::vector<Mapped_Mesh> reached;
    product->collect_mapped_meshes(reached, true);
    // One hold for every placement of a mesh.
    std::vector<
        std::pair<const Ifc_Geometric_Representation_Item*, std::shared_ptr<const OpenGL::Packed_Faces>>>
        holds;
    for (const Mapped_Mesh& m : reached) {
        if (m.mesh == nullptr) continue;
        // The searches build corner sets and orient faces of the shared mesh; like every other
        // measurement of it, that happens on the GUI thread only.
        Measure_Mesh entry{const_cast<OpenGL::Solid*>(m.mesh), m.matrix, true, m.item, nullptr};
        // A mesh without a face list can be read only through its item's packed faces. It is left
        // out when there is no item or the item gives no hold.
        if (m.item != nullptr && m.mesh->first_face == nullptr) {
            auto it =
                std::find_if(holds.begin(), holds.end(), [&](const auto& h) { return h.first == m.item; });
            if (it == holds.end()) {
                OpenGL::Packed_Faces::Owner hold = m.item->hold_packed_faces();
                if (hold == nullptr) continue;
                // Ownership passes from the hold to a shared pointer with the matching deleter, so
                // the faces are freed when the last placement using them is gone.
                it = holds.insert(holds.end(), {m.item, std::shared_ptr<const OpenGL::Packed_Faces>(
                                                            hold.release(), OpenGL::Packed_Faces::Free())});
            }
            entry.held = it->second;
        } else if (m.mesh->first_face == nullptr) {
            continue;
        }
        out.push_back(std::move(entry));
    }
    return out;
}

// Returns the distance in product units, or DBL_MAX with out untouched when no corner was found.
double snap_to_corner(Ifc_Product* product, const Vector3d& p, MeasurePoint& out, const SelectedArea* area) {
    double best = DBL_MAX;
    if (product == nullptr) return best;
    const Vector3d local = p - product->offset;
    auto offer = [&](const Vector3d& corner) {
        const double d = (local - corner).length();
        if (d < best) {
            out = MeasurePoint{corner, product};
            best = d;
        }
    };
    // On a tie the point found first stays: own solids are searched before the section points, the
    // meshes of mapped items after them.
    const std::vector<Measure_Mesh> meshes = measure_meshes(product);
    auto search = [&](bool mapped) {
        for (const Measure_Mesh& m : meshes) {
            if (m.mapped != mapped) continue;
            const Matrix inverse = inverse_of(m.item_matrix);
            Vector3d corner = m.mapped ? inverse.transformed_point(local) : local;
            // corner goes in as the searched point and comes back as the corner found, still in
            // the mesh's frame; it is moved to the product's frame before its distance is taken.
            if (!m.mesh->nearest_corner(corner, mesh_filter(area, m, inverse))) continue;
            if (m.mapped) m.item_matrix.transform_point(corner);
            offer(corner);
        }
    };
    search(false);
    // Section points lie in the product frame like the meshes they were cut from.
    for (const Vector3d& v : product->section_points)
        offer(v);
    search(true);
    return best;
}

double snap_to_edge(Ifc_Product* product, const Vector3d& p, Segment& out, const SelectedArea* area) {
    if (product == nullptr) return DBL_MAX;
    const Vector3d local = p - product->offset;
    // Section points take precedence: while the product has them, its meshes are not searched for
    // edges.
    if (!product->section_points.empty()) {
        const auto [i, j] = nearest_section_edge(product->section_points, local);
        if (i < 0) return DBL_MAX;
        const Vector3d& a = product->section_points[static_cast<std::size_t>(i)];
        const Vector3d& b = product->section_points[static_cast<std::size_t>(j)];
        out = Segment{{a, product}, {b, product}};
        return (local - a).length();
    }
    double best = DBL_MAX;
    for (const Measure_Mesh& m : measure_meshes(product)) {
        const Matrix inverse = inverse_of(m.item_matrix);
        Vector3d a = m.mapped ? inverse.transformed_point(local) : local;
        Vector3d b;
        const double squared = m.mesh->nearest_edge(a, b, mesh_filter(area, m, inverse));
        if (squared == DBL_MAX) continue;
        double d = std::sqrt(squared);
        // A distance from the mesh's frame is off by the mapping's scale: 0.5 there is 1 in the
        // product if sizes double. It is measured anew to the foot on the edge's line. For an edge
        // of zero length u stays zero and the foot is a.
        if (m.mapped) {
            m.item_matrix.transform_point(a);
            m.item_matrix.transform_point(b);
            Vector3d u = b - a;
            if (u.length() != 0) u.normalize();
            const Vector3d foot = a + Vector3d::scaled(u, (local - a).dot(u));
            d = (local - foot).length();
        }
        if (d < best) {
            best = d;
            out = Segment{{a, product}, {b, product}};
        }
    }
    // The start becomes the end nearer to the pick. Without a hit, out was never set and must not
    // be read.
    if (best < DBL_MAX &&
        (p - Segment::world_point(out.end)).length() < (p - Segment::world_point(out.start)).length())
        std::swap(out.start, out.end);
    return best;
}

// Corners come back in the product's frame. Those shared by two meshes appear once for each, as
// results are not merged across meshes.
void corners_near_pick(Ifc_Product* product, std::vector<Vector3d>& out, const SelectedArea* area) {
    out.clear();
    std::vector<Vector3d> found;
    for (const Measure_Mesh& m : measure_meshes(product)) {
        const Matrix inverse = inverse_of(m.item_matrix);
        found.clear();
        m.mesh->corners_near(found, mesh_filter(area, m, inverse));
        for (Vector3d& c : found) {
            if (m.mapped) m.item_matrix.transform_point(c);
            out.push_back(c);
        }
    }
}

// p is the second point of the ray on entry and the hit on success. On failure it is unchanged,
// which pick_points relies on for its hover point.
bool ray_hit_product(Ifc_Product* product, const Vector3d& s, Vector3d& p, const Vector3d& screen_axis,
                     double near_distance) {
    if (product == nullptr) return false;
    double best = DBL_MAX;
    Vector3d result;
    for (const Measure_Mesh& m : measure_meshes(product)) {
        Matrix to_world = m.item_matrix;
        Matrix offset;
        offset.translate(product->offset.x, product->offset.y, product->offset.z);
        // The product matrix takes mesh points through the item's placement and then the product's
        // offset into the world. Its inverse brings both ray points into the mesh's frame.
        offset.multiply(to_world);
        const Matrix inverse = inverse_of(offset);
        Vector3d hit;
        if (!m.mesh->intersect_ray(inverse.transformed_point(s), inverse.transformed_point(p), hit,
                                   m.packed()))
            continue;
        offset.transform_point(hit);
        const Vector3d v = hit - s;
        const double squared = v.dot(v);
        if (squared < best) {
            best = squared;
            result = hit;
        }
    }
    if (best == DBL_MAX) return false;
    const Vector3d v = result - s;
    // The axis points towards the viewer, so a hit ahead has a negative component along it: with
    // axis (0,0,1), s at z = 10 and a hit at z = 4, ahead is 6. Only the nearest hit is tested; if
    // it fails, no farther one is tried.
    const auto ahead = static_cast<float>(-screen_axis.dot(v));
    if (!(ahead > near_distance / 1000)) return false;
    p = result;
    return true;
}

std::pair<int, int> nearest_section_edge(const std::vector<Vector3d>& points, const Vector3d& p) {
    const int n = static_cast<int>(points.size());
    std::pair<int, int> answer{-1, -1};
    if (n < 2) return answer;
    double best = DBL_MAX;
    for (int i = 0; i < n; ++i) {
        const int next = (i + 1) % n;
        // The points form a closed ring. Adding n keeps the index from going negative: with four
        // points, i = 0 has neighbours 1 and 3.
        const int previous = (i - 1 + n) % n;
        const auto& at = [&](int k) -> const Vector3d& { return points[static_cast<std::size_t>(k)]; };
        const double to_next = distance_to_segment(p, at(next), at(i));
        if (to_next < best) {
            best = to_next;
            answer = {i, next};
        }
        const double to_previous = distance_to_segment(p, at(i), at(previous));
        if (to_previous < best) {
            best = to_previous;
            answer = {i, previous};
        }
    }
    // Still -1 and -1 when all edges have zero length, which snap_to_edge takes as no edge.
    return answer;
}

double distance_to_segment(const Vector3d& p, const Vector3d& s, const Vector3d& e) {
    const Vector3d d = e - s;
    const double squared = d.dot(d);
    // An edge between two equal points reports DBL_MAX, so repeated points in a section never win
    // the search.
    if (squared == 0) return DBL_MAX;
    double t = (p - s).dot(d) / squared;
    // Beyond the ends the nearest end counts. For s = (0,0,0), e = (10,0,0) and p = (13,4,0), t is
    // 1.3, cut to 1, and the distance is 5.
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return (p - (s + Vector3d::scaled(d, t))).length();
}
