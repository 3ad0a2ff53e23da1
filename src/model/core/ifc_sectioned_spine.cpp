#include "model/core/ifc_sectioned_spine.h"

#include "model/core/ifc_curves.h"
#include "model/core/ifc_placements.h"
#include "model/core/ifc_polyline.h"
#include "model/core/ifc_profiles.h"
#include "model/core/ifc_swept_solids.h"
#include "model/geometry/ifc_composite_curves.h"
#include "model/registry/ifc_entity_registry.h"

#include "geometry/tessellation.h"
#include "step/step_entity.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using OpenGL::Vector3d;

namespace {

// Spans of absurd length against the spine's step must not become millions of rings.
constexpr int max_rings_per_span = 100000;

constexpr Reason_Text limit_spine_place_tests{"txt_limit_spine_place_tests",
                                              u"A sectioned spine of %d sections along %d points is more "
                                              u"than the %d tests of where its sections lie one spine may "
                                              u"take."};

// List items whose record is missing are left out; a record that makes no entity
// of the class keeps its place as a null entry.
template <typename T> void read_list(const Step_Entity& record, uint32_t i, Dptr_vct<T*>& list) {
    const uint32_t n = record.list_count(i);
    for (uint32_t j = 0; j < n; ++j) {
        const Step_Entity* item = record.get_list_referenced_record(i, j);
        if (item == nullptr) continue;
        list.add(dynamic_cast<T*>(create_or_find_entity(item)));
    }
}

// The section frame: Z the Axis, X the RefDirection as stored, Y = X x Z (the
// section is mirrored about its X axis, as the files expect).
OpenGL::Matrix section_frame(const Ifc_Axis2_Placement3D& position) {
    const Vector3d z = position.Axis != nullptr ? position.Axis->ratios : Vector3d(0, 0, 1);
    const Vector3d x = position.RefDirection != nullptr ? position.RefDirection->ratios : Vector3d(1, 0, 0);
    Vector3d y = cross(x, z);
    y.normalize();
    OpenGL::Matrix m;
    m.m[0] = x.x, m.m[1] = x.y, m.m[2] = x.z;
    m.m[4] = y.x, m.m[5] = y.y, m.m[6] = y.z;
    m.m[8] = z.x, m.m[9] = z.y, m.m[10] = z.z;
    return m;
}

Vector3d origin_of(const Ifc_Axis2_Placement3D& position) {
    OpenGL::Matrix m;
    position.apply_to_matrix(m);
    return m.transformed_point(Vector3d(0, 0, 0));
}

double distance_squared(const Vector3d& a, const Vector3d& b) {
    const Vector3d d = a - b;
    return d.dot(d);
}

std::size_t nearest_from_first(const Curve_Samples& samples, const Vector3d& p) {
    std::size_t best = 0;
    for (std::size_t k = 1; k < samples.size(); ++k)
        if (distance_squared(samples[k].point, p) < distance_squared(samples[best].point, p)) best = k;
    return best;
}

std::size_t nearest_from_last(const Curve_Samples& samples, const Vector3d& p) {
    std::size_t best = samples.size() - 1;
    for (std::size_t k = samples.size() - 1; k-- > 0;)
        if (distance_squared(samples[k].point, p) < distance_squared(samples[best].point, p)) best = k;
    return best;
}

struct Placed {
    const OpenGL::Matrix* rotation;
    Vector3d origin;
    Vector3d apply(const Vector3d& p) const { return rotation->transformed_point(p) + origin; }
};

Vector3d morph(const Vector3d& a, const Vector3d& b, double f) {
    return a + Vector3d::scaled(b - a, f);
}

void add_quad_with_sides(OpenGL::Solid& mesh, const Vector3d (&q)[4]) {
    mesh.add_quad(q[0], q[1], q[2], q[3]);
    for (int i = 0; i < 4; ++i) {
        if (Vector3d::near_equal(q[i], q[(i + 1) % 4])) continue;
        mesh.edges.push_back(q[i]);
        mesh.edges.push_back(q[(i + 1) % 4]);
    }
}

struct Hole_Pair {
    Outline first;
    Outline second;
};

void add_cap(OpenGL::Solid& mesh, const Outline& outer, const std::vector<Hole_Pair>& holes, bool use_second,
             const Placed& at, bool forward) {
    Outline placed;
    for (const Vector3d& p : outer)
        placed.add(at.apply(p));
    OpenGL::tess_begin_polygon(mesh);
    add_outline_to_tessellator(mesh, placed, forward);
    // One contour per hole: holes joined into one contour would cross each other.
    for (const Hole_Pair& pair : holes) {
        Outline hole;
        for (const Vector3d& p : use_second ? pair.second : pair.first)
            hole.add(at.apply(p));
        OpenGL::tess_next_contour();
        add_outline_to_tessellator(mesh, hole, use_second ? false : forward);
    }
    OpenGL::tess_end_polygon();
}

void add_span_walls(OpenGL::Solid& mesh, const Outline& a, const Outline& b,
                    const std::vector<Hole_Pair>& holes, const Placed& prev, double fp, const Placed& next,
                    double f) {
    for (uint32_t j = 0; j + 1 < a.count(); ++j) {
        const Vector3d q[4] = {prev.apply(morph(a[j + 1], b[j + 1], fp)),
                               next.apply(morph(a[j + 1], b[j + 1], f)), next.apply(morph(a[j], b[j], f)),
                               prev.apply(morph(a[j], b[j], fp))};
        add_quad_with_sides(mesh, q);
    }
    for (const Hole_Pair& h : holes) {
        const uint32_t m = h.first.count() < h.second.count() ? h.first.count() : h.second.count();
        for (uint32_t j = 0; j + 1 < m; ++j) {
            const Vector3d q[4] = {prev.apply(morph(h.first[j], h.second[j], fp)),
                                   next.apply(morph(h.first[j], h.second[j], f)),
                                   next.apply(morph(h.first[j + 1], h.second[j + 1], f)),
                                   prev.apply(morph(h.first[j + 1], h.second[j + 1], fp))};
            add_quad_with_sides(mesh, q);
        }
    }
}

// Rings from t0 in steps of the spine, the outline morphing from a to b; a span
// whose ends fall on one sample (or run backwards) has no walls.
void sweep_span(Ifc_Curve& spine, OpenGL::Solid& mesh, const Outline& a, const Outline& b,
                const std::vector<Hole_Pair>& holes, Placed current, double t0, double t1, double step) {
    if (!(t1 > t0)) return;
    double fp = 0;
    double m = t0 + step < t1 ? t0 + step : t1;
    for (int ring = 0; m <= t1 && ring < max_rings_per_span; ++ring) {
        // A span of many rings is one item's build of seconds: a cancelled load ends it here.
        OpenGL::end_item_if_walk_stopped();
        const double f = (m - t0) / (t1 - t0);
        const Placed next{current.rotation, spine.point_at_parameter(m)};
        add_span_walls(mesh, a, b, holes, current, fp, next, f);
        current = next;
        fp = f;
        m += step;
    }
}

// Outer outlines of two sections with the same point count: the longer one is
// replaced by the shorter, so both ends of the span have the fewer points.
void paired_outlines(Ifc_Profile_Def& p0, Ifc_Profile_Def& p1, Outline& a, Outline& b) {
    collect_profile_points(p0, a);
    collect_profile_points(p1, b);
    if (a.count() > b.count()) collect_profile_points(p1, a);
    if (b.count() > a.count()) collect_profile_points(p0, b);
    close_outline(a);
    orient_outline_ccw(a);
    close_outline(b);
    orient_outline_ccw(b);
}

} // namespace

Ifc_Sectioned_Spine::Ifc_Sectioned_Spine(const Step_Entity& record)
    : Ifc_Geometric_Representation_Item(record) {
    SpineCurve = referenced_as<Ifc_Curve>(record, 0);
    read_list(record, 1, CrossSections);
    read_list(record, 2, CrossSectionPositions);
}

void Ifc_Sectioned_Spine::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(SpineCurve, target, source);
    renumber_items(CrossSections, target, source);
    renumber_items(CrossSectionPositions, target, source);
    Ifc_Geometric_Representation_Item::renumber(target, source);
}

void Ifc_Sectioned_Spine::build_mesh() {
    if (mesh().face_count > 0 || SpineCurve == nullptr) return;
    refuse_curve_in_cycle(*SpineCurve);
    SpineCurve->build_points();
    const double step = SpineCurve->parameter_step();
    if (!(step > 0)) return;
    const Curve_Samples samples =
        SpineCurve->sample_range(SpineCurve->start_parameter(), SpineCurve->end_parameter());
    if (samples.empty()) return;
    const uint32_t n = CrossSections.count() < CrossSectionPositions.count() ? CrossSections.count()
                                                                             : CrossSectionPositions.count();
    if (n > 1 && 2 * std::uint64_t{n - 1} * samples.size() > max_spine_place_tests)
        throw OpenGL::Tess_Limit_Error({limit_spine_place_tests, {n, samples.size(), max_spine_place_tests}});
    std::vector<Hole_Pair> holes;
    // The faces of the spans so far, for the bound of faces: each span's rings join the points of its
    // own pair of outlines (the most points of any span at every ring of all refused one dense span
    // among many small ones).
    std::size_t faces = 0;
    // The rings of the spans so far, points of the spine's curve at its steps.
    std::size_t walked = 0;
    for (uint32_t i = 0; i + 1 < n; ++i) {
        Ifc_Profile_Def* s0 = CrossSections[i];
        Ifc_Profile_Def* s1 = CrossSections[i + 1];
        const Ifc_Axis2_Placement3D* pos0 = CrossSectionPositions[i];
        const Ifc_Axis2_Placement3D* pos1 = CrossSectionPositions[i + 1];
        // A span with a missing section or position cannot be placed: it is left out.
        if (s0 == nullptr || s1 == nullptr || pos0 == nullptr || pos1 == nullptr) continue;
        s0->build_outline();
        s1->build_outline();
        Outline a, b;
        paired_outlines(*s0, *s1, a, b);
        if (a.count() < 4) continue;
        const Curve_Sample& first = samples[nearest_from_first(samples, origin_of(*pos0))];
        const Curve_Sample& second = samples[nearest_from_last(samples, origin_of(*pos1))];
        const double t0 = first.parameter, t1 = second.parameter;
        const OpenGL::Matrix rotation = section_frame(*pos0);
        const Placed current{&rotation, first.point};
        if (i == 0) {
            const int count = s0->inner_boundary_count();
            if (count > 0 && count == s1->inner_boundary_count())
                for (int k = 0; k < count; ++k) {
                    holes.emplace_back();
                    collect_closed_hole(*s0, k, holes.back().first);
                    collect_closed_hole(*s1, k, holes.back().second);
                }
            Vector3d tangent = SpineCurve->tangent_at_parameter(t0);
            tangent.normalize();
            add_cap(mesh(), a, holes, false, current, tangent.z < 0);
        }
        if (t1 > t0) {
            const auto rings = static_cast<std::size_t>(
                std::min(std::floor((t1 - t0) / step) + 1, double{max_rings_per_span}));
            std::size_t points = a.count(), charged = face_making_pairs(a, b);
            for (const Hole_Pair& pair : holes) {
                points += std::min(pair.first.count(), pair.second.count());
                charged += face_making_pairs(pair.first, pair.second);
            }
            add_swept_faces(swept_kind_sectioned_spine, faces, points, rings,
                            charged_points(points, charged));
            walked += rings;
            check_curve_walk_points(swept_kind_sectioned_spine, walked);
        }
        sweep_span(*SpineCurve, mesh(), a, b, holes, current, t0, t1, step);
        if (i + 2 == n) {
            Vector3d tangent = SpineCurve->tangent_at_parameter(t1);
            tangent.normalize();
            // The end cap faces away from the start cap; with the start cap's rule
            // both caps would face the same way and the mesh could not be oriented.
            add_cap(mesh(), b, holes, true, Placed{&rotation, samples.back().point}, !(tangent.z < 0));
        }
    }
}
