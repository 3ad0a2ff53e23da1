#include "model/geometry/ifc_sectioned_solids.h"

#include "model/core/ifc_curves.h"
#include "model/core/ifc_polyline.h"
#include "model/core/ifc_swept_solids.h"
#include "model/geometry/ifc_gradient_curve.h"
#include "model/geometry/ifc_linear_placement.h"
#include "model/geometry/ifc_spirals.h"
#include "model/registry/ifc_entity_registry.h"

#include "geometry/tessellation.h"
#include "step/generated/ifc_entity_types.h"
#include "step/step_entity.h"
#include "step/step_reader_state.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <utility>

namespace {

// entity_cast of a cross-section position, which the solid only reads.
template <typename T> const T* position_cast(const Ifc_Node* position) {
    return entity_cast<T>(const_cast<Ifc_Node*>(position));
}

constexpr int schema_ifc4x2 = 4;

OpenGL::Vector3d tangent_at(Ifc_Curve& curve, double s) {
    OpenGL::Vector3d at(0, 0, 0);
    OpenGL::Vector3d before(0, 0, 0);
    OpenGL::Vector3d after(0, 0, 0);
    curve.point_at_distance(s, at);
    if (!curve.point_at_distance(s - 0.1, before)) before = at;
    if (!curve.point_at_distance(s + 0.1, after)) after = at;
    OpenGL::Vector3d t = after - before;
    t.normalize();
    if (t.x == 0 && t.y == 0 && t.z == 0) t = OpenGL::Vector3d(1, 0, 0);
    return t;
}

OpenGL::Vector3d lerp(const OpenGL::Vector3d& a, const OpenGL::Vector3d& b, double f) {
    return OpenGL::Vector3d(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f);
}

bool apart(const OpenGL::Vector3d& a, const OpenGL::Vector3d& b) {
    const OpenGL::Vector3d d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z >= 1e-12;
}

void outline_of(Ifc_Profile_Def* profile, Dptr_vct<OpenGL::Vector3d>& list) {
    list.clear();
    if (profile == nullptr) return;
    profile->build_outline();
    collect_profile_points(*profile, list);
    close_outline(list);
    orient_outline_ccw(list);
}

// The start cap is fed backwards so that it faces against the direction of travel,
// the end cap forwards so that it faces along it: both face out of the solid. Its triangles are
// weighed by the outline's own size: a fixed area in file units took the cap triangles of a
// profile's fillets of 0.1 mm for degenerate in metres and kept them in millimetres and feet.
void add_cap(OpenGL::Solid& mesh, const Dptr_vct<OpenGL::Vector3d>& outline, const OpenGL::Matrix& m,
             bool forward) {
    if (outline.count() < 3) return;
    Dptr_vct<OpenGL::Vector3d> placed;
    for (const OpenGL::Vector3d& p : outline)
        placed.add(m.transformed_point(p));
    OpenGL::tess_begin_polygon(mesh, OpenGL::Tess_Winding::odd, degenerate_bound_of(placed));
    add_outline_to_tessellator(mesh, placed, forward);
    OpenGL::tess_end_polygon();
}

void add_edge(OpenGL::Solid& mesh, const OpenGL::Vector3d& a, const OpenGL::Vector3d& b) {
    if (!apart(a, b)) return;
    mesh.edges.push_back(a);
    mesh.edges.push_back(b);
}

// One ring of quads between two placed states of the profile pair.
void add_ring(OpenGL::Solid& mesh, const Dptr_vct<OpenGL::Vector3d>& q, const Dptr_vct<OpenGL::Vector3d>& r,
              const OpenGL::Matrix& previous, double u, const OpenGL::Matrix& current, double g) {
    const uint32_t n = std::min(q.count(), r.count());
    for (uint32_t i = 0; i + 1 < n; ++i) {
        const OpenGL::Vector3d p0 = previous.transformed_point(lerp(q[i], r[i], u));
        const OpenGL::Vector3d p1 = previous.transformed_point(lerp(q[i + 1], r[i + 1], u));
        const OpenGL::Vector3d c0 = current.transformed_point(lerp(q[i], r[i], g));
        const OpenGL::Vector3d c1 = current.transformed_point(lerp(q[i + 1], r[i + 1], g));
        mesh.add_quad(p1, c1, c0, p0);
        add_edge(mesh, p1, c1);
        add_edge(mesh, c1, c0);
        add_edge(mesh, c0, p0);
        add_edge(mesh, p0, p1);
    }
}

Section_Offsets mix(const Section_Offsets& a, const Section_Offsets& b, double g) {
    return Section_Offsets{a.longitudinal + (b.longitudinal - a.longitudinal) * g,
                           a.lateral + (b.lateral - a.lateral) * g,
                           a.vertical + (b.vertical - a.vertical) * g};
}

// The stations of the directrix from the first section to the last: where the
// curve's own steps land, and every section distance. The walk covers only this
// stretch and asks the directrix nothing but points and steps, so solids that
// share one alignment neither walk all of it each time nor rewrite its station
// lists while another builder thread reads them.
//
// A gradient curve answers no step of its own (its own steps are those of its base
// curve and its vertical segments together); walking it by that answer alone made
// one straight block between the sections however far the alignment bent.
void walk_stations(Ifc_Curve& directrix, const std::vector<double>& d, std::vector<double>& s,
                   std::vector<OpenGL::Vector3d>& b) {
    auto* gradient = entity_cast<Ifc_Gradient_Curve>(&directrix);
    const double end = d.back();
    std::size_t next = 1;
    double at = d.front();
    for (uint32_t count = 0; count < max_section_stations; ++count) {
        OpenGL::Vector3d p(0, 0, 0);
        if (directrix.point_at_distance(at, p)) {
            s.push_back(at);
            b.push_back(p);
        }
        if (at >= end - 0.001) return;
        while (next < d.size() && d[next] <= at + 0.001)
            ++next;
        double step = gradient != nullptr ? gradient->station_step(at) : directrix.next_step_length(at);
        if (!(step >= 0.0001) || !std::isfinite(step)) step = DBL_MAX;
        const double target = next < d.size() ? d[next] : end;
        at = step < target - at ? at + step : target;
    }
}

// Sorts the first m sections by their distances, equal distances in their file order: the order
// the adjacent swaps that sorted them before gave, in n log n (a solid of 20,000 sections made
// 400 million comparisons). A distance that is not a number keeps the sections before and after
// it apart, as those swaps did.
void sort_sections(std::vector<double>& d, std::vector<Ifc_Profile_Def*>& sections,
                   std::vector<Ifc_Node*>& positions, std::size_t m) {
    std::vector<std::size_t> order(m);
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto by_distance = [&d](std::size_t x, std::size_t y) { return d[x] < d[y]; };
    std::size_t begin = 0;
    while (begin < m) {
        std::size_t end = begin;
        while (end < m && !std::isnan(d[end]))
            ++end;
        std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(begin),
                         order.begin() + static_cast<std::ptrdiff_t>(end), by_distance);
        begin = end + 1;
    }
    std::vector<double> sorted_d(m);
    std::vector<Ifc_Profile_Def*> sorted_sections(m);
    std::vector<Ifc_Node*> sorted_positions(m);
    for (std::size_t i = 0; i < m; ++i) {
        sorted_d[i] = d[order[i]];
        sorted_sections[i] = sections[order[i]];
        sorted_positions[i] = positions[order[i]];
    }
    std::copy(sorted_d.begin(), sorted_d.end(), d.begin());
    std::copy(sorted_sections.begin(), sorted_sections.end(), sections.begin());
    std::copy(sorted_positions.begin(), sorted_positions.end(), positions.begin());
}

} // namespace

Ifc_Sectioned_Solid_Horizontal::Ifc_Sectioned_Solid_Horizontal(const Step_Entity& record)
    : Ifc_Sectioned_Solid(record) {
    read_reference_list(record, 2, CrossSectionPositions);
    // A segmented reference curve (the cant's, which has no class of its own) lies over its base
    // curve, the gradient curve: the sections stand on it, turned about its tangent by the cant.
    if (Directrix == nullptr)
        if (const Step_Entity* reference = record.get_referenced_record(0);
            reference != nullptr && reference->type_code == IfcSegmentedReferenceCurve) {
            Directrix = entity_of_attribute(*reference, 2);
            if (entity_cast<Ifc_Curve>(Directrix) != nullptr) cant = cant_of_reference_curve(*reference);
            reference_in_cycle = reference_curve_in_cycle(record, 0);
        }
}

void Ifc_Sectioned_Solid_Horizontal::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_items(CrossSectionPositions, target, source);
    Ifc_Sectioned_Solid::renumber(target, source);
}

void Ifc_Sectioned_Solid_Horizontal::section_frame(OpenGL::Matrix& out, const OpenGL::Vector3d& on_directrix,
                                                   const Section_Offsets& offsets, double distance) {
    Ifc_Curve* directrix = entity_cast<Ifc_Curve>(Directrix);
    const OpenGL::Vector3d t =
        directrix != nullptr ? tangent_at(*directrix, distance) : OpenGL::Vector3d(1, 0, 0);
    OpenGL::Vector3d l(-t.y, t.x, 0);
    OpenGL::Vector3d up(0, 0, 1);
    // The reference curve's point: the station moved by the cant's offsets off the base curve.
    const OpenGL::Vector3d station =
        cant.empty() ? on_directrix : cant_point(cant, distance, on_directrix, t);
    OpenGL::Vector3d o(station.x + offsets.lateral * l.x + offsets.longitudinal * t.x,
                       station.y + offsets.lateral * l.y + offsets.longitudinal * t.y,
                       station.z + offsets.vertical);
    if (const double turn = cant_turn_along(cant, distance); turn != 0) {
        const double c = std::cos(turn), s = std::sin(turn);
        l = turned_about_tangent(l, t, c, s);
        up = turned_about_tangent(up, t, c, s);
        o = station + OpenGL::Vector3d::scaled(l, offsets.lateral) +
            OpenGL::Vector3d::scaled(up, offsets.vertical) +
            OpenGL::Vector3d(offsets.longitudinal * t.x, offsets.longitudinal * t.y, 0);
    }
    out = OpenGL::Matrix();
    out.translate(o.x, o.y, o.z);
    out.multiply_axes(l, up, t);
}

bool Ifc_Sectioned_Solid_Horizontal::position_offsets(Section_Offsets& out, const Ifc_Node* position) const {
    const auto value = [](const Optional_Number& n) { return n.set != 0 ? n.value : 0.0; };
    if (current_schema > schema_ifc4x2) {
        const auto* linear = position_cast<Ifc_Axis2_Placement_Linear>(position);
        const auto* point =
            linear != nullptr ? entity_cast<Ifc_Point_By_Distance_Expression>(linear->location) : nullptr;
        if (point == nullptr) return false;
        out = Section_Offsets{value(point->offset_longitudinal), value(point->offset_lateral),
                              value(point->offset_vertical)};
        return true;
    }
    const auto* expression = position_cast<Ifc_Distance_Expression>(position);
    if (expression == nullptr) return false;
    out = Section_Offsets{value(expression->offset_longitudinal), value(expression->offset_lateral),
                          value(expression->offset_vertical)};
    return true;
}

std::vector<double> Ifc_Sectioned_Solid_Horizontal::position_distances(Ifc_Curve& directrix) const {
    std::vector<double> distances;
    const uint32_t n = CrossSectionPositions.count();
    for (uint32_t i = 0; i < n; ++i) {
        const Ifc_Node* position = CrossSectionPositions[i];
        if (current_schema > schema_ifc4x2) {
            const auto* linear = position_cast<Ifc_Axis2_Placement_Linear>(position);
            if (linear == nullptr) continue;
            if (const auto* point = entity_cast<Ifc_Point_By_Distance_Expression>(linear->location))
                distances.push_back(point->distance_on_curve());
            else
                distances.push_back((directrix.end_parameter() - directrix.start_parameter()) / n * i);
        } else if (const auto* expression = position_cast<Ifc_Distance_Expression>(position)) {
            distances.push_back(expression->distance_along);
        }
    }
    return distances;
}

void Ifc_Sectioned_Solid_Horizontal::build_mesh() {
    Ifc_Curve* directrix = entity_cast<Ifc_Curve>(Directrix);
    if (mesh().face_count != 0 || directrix == nullptr) return;
    refuse_reference_curve_in_cycle(reference_in_cycle);
    refuse_curve_in_cycle(*directrix);
    std::vector<double> d = position_distances(*directrix);
    std::vector<Ifc_Profile_Def*> sections(CrossSections.begin(), CrossSections.end());
    std::vector<Ifc_Node*> positions(CrossSectionPositions.begin(), CrossSectionPositions.end());
    const std::size_t m = std::min({d.size(), sections.size(), positions.size()});
    if (m < 2) return;
    sort_sections(d, sections, positions, m);
    std::vector<double> s;
    std::vector<OpenGL::Vector3d> b;
    // A station or a frame's tangent the curves' budget of steps had no room for would bend the
    // solid wrong: it is not built, and its product named.
    const std::uint64_t refused_before = curve_steps_refused_here();
    const auto check_refused = [refused_before] {
        if (curve_steps_refused_here() != refused_before)
            throw OpenGL::Tess_Limit_Error(Text_Reason(limit_curve_steps_budget));
    };
    walk_stations(*directrix, d, s, b);
    check_refused();
    Section_Offsets offsets;
    std::vector<Section_Offsets> a(m);
    for (std::size_t i = 0; i < m; ++i) {
        position_offsets(offsets, positions[i]);
        a[i] = offsets;
    }
    OpenGL::Matrix current;
    OpenGL::Matrix previous;
    std::size_t k = 0;
    Dptr_vct<OpenGL::Vector3d> q;
    Dptr_vct<OpenGL::Vector3d> r;
    // The outlines in q and r are those of these sections (m for none), so that a stretch between
    // two stations, which makes no faces, builds none, and the next stretch takes r as its q.
    std::size_t in_q = m;
    std::size_t in_r = m;
    const auto outlines_of = [&](std::size_t j) {
        if (in_r == j) {
            std::swap(q, r);
            in_q = j;
            in_r = m;
        }
        if (in_q != j) {
            outline_of(sections[j], q);
            in_q = j;
        }
        if (in_r != j + 1) {
            outline_of(sections[j + 1], r);
            in_r = j + 1;
        }
    };
    // The faces of the rings so far, for the bound of faces: a ring joins as many points of its two
    // sections as the smaller has (counting the larger section's at every ring refused a solid of one
    // dense section among small ones that makes few faces).
    std::size_t faces = 0;
    for (std::size_t j = 0; j + 1 < m; ++j) {
        std::size_t last = k;
        while (last < s.size() && s[last] <= d[j + 1] + 0.001)
            ++last;
        const bool first_cap = j == 0 && k < s.size();
        if (first_cap && last == k) ++last;
        if (last == k && j + 2 < m) continue;
        outlines_of(j);
        if (first_cap) {
            section_frame(current, b[k], a[0], d[0]);
            add_cap(mesh(), q, current, false);
            ++k;
        }
        if (k < last)
            add_swept_faces(swept_kind_sectioned_solid, faces, std::min(q.count(), r.count()), last - k,
                            charged_points(std::min(q.count(), r.count()), face_making_pairs(q, r)));
        previous = current;
        double u = 0;
        while (k < s.size() && s[k] <= d[j + 1] + 0.001) {
            OpenGL::end_item_if_walk_stopped();
            const double g = d[j + 1] != d[j] ? (s[k] - d[j]) / (d[j + 1] - d[j]) : 0.0;
            section_frame(current, b[k], mix(a[j], a[j + 1], g), s[k]);
            add_ring(mesh(), q, r, previous, u, current, g);
            previous = current;
            u = g;
            ++k;
        }
        if (j + 2 == m) add_cap(mesh(), r, current, true);
    }
    check_refused();
}

Ifc_Sectioned_Surface::Ifc_Sectioned_Surface(const Step_Entity& record) : Ifc_Surface(record) {
    Directrix = entity_of_attribute(record, 0);
    read_reference_list(record, 1, CrossSectionPositions);
    read_reference_list<Ifc_Profile_Def>(record, 2, CrossSections);
}

void Ifc_Sectioned_Surface::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(Directrix, target, source);
    renumber_items(CrossSectionPositions, target, source);
    renumber_items(CrossSections, target, source);
    Ifc_Surface::renumber(target, source);
}

Ifc_Open_Cross_Profile_Def::Ifc_Open_Cross_Profile_Def(const Step_Entity& record) : Ifc_Profile_Def(record) {
    HorizontalWidths = record.get_boolean(2);
    for (uint32_t j = 0; j < record.list_count(3); ++j)
        Widths.add(record.get_list_real(3, j));
    for (uint32_t j = 0; j < record.list_count(4); ++j)
        Slopes.add(record.get_list_real(4, j));
    if (record.param_count() > 5)
        for (uint32_t j = 0; j < record.list_count(5); ++j)
            Tags.add(pooled_or_null(record.get_list_string(5, j)));
}
