#include "model/core/ifc_directrix_sweeps.h"

#include "model/core/ifc_curves.h"
#include "model/core/ifc_model_globals.h"
#include "model/core/ifc_placements.h"
#include "model/core/ifc_polyline.h"
#include "model/core/ifc_profiles.h"
#include "model/core/ifc_surfaces.h"
#include "model/geometry/ifc_gradient_curve.h"
#include "model/geometry/ifc_linear_placement.h"
#include "model/registry/ifc_entity_registry.h"

#include "core/kv_buff.h"
#include "geometry/tessellation.h"
#include "step/step_entity.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

using OpenGL::Vector3d;

namespace {

constexpr uint8_t parameter_kind = 79;
constexpr uint8_t length_kind = 51;
constexpr uint8_t non_negative_length_kind = 76;
constexpr uint8_t non_negative_length_tag = 30;
// A directrix of absurd length against its step must not become millions of rings.
constexpr int max_rings = 100000;

// A fixed reference that runs along the directrix at every sample gives the sections no direction
// across it: every ring is a line, and the solid was left without faces and without a word.
constexpr Reason_Text limit_reference_along_directrix{
    "txt_limit_reference_along_directrix",
    u"A sweep whose fixed reference runs along its directrix at every point has sections of no width."};
// The sine of the angle between reference and tangent below which the two run along each other.
constexpr double reference_along_sine = 1e-9;

Sweep_Parameter parameter_of(const Step_Entity& record, uint32_t i) {
    Sweep_Parameter out;
    const Step_Param* p = step_param_at(record.params, i);
    if (p == nullptr) return out;
    if (p->tag == step_tag::real) out.kind = parameter_kind;
    if (p->tag == step_tag::length_measure) out.kind = length_kind;
    if (p->tag == non_negative_length_tag) out.kind = non_negative_length_kind;
    if (out.kind == 0) return out;
    out.set = true;
    out.value = p->payload.real;
    return out;
}

void write_parameter(KvBuff& block, const Sweep_Parameter& m) {
    block.write_byte(m.set ? 1 : 0);
    block.write_byte(m.kind);
    block.write_double(m.value);
}

void read_parameter(KvBuff& block, Sweep_Parameter& m) {
    if (block.remaining() < 10) return;
    m.set = block.read_byte() != 0;
    m.kind = block.read_byte();
    m.value = block.read_double();
}

Vector3d unit(Vector3d v) {
    v.normalize();
    return v;
}

// Where one ring of the profile stands: its frame, then its translation.
struct Ring_Place {
    OpenGL::Matrix frame;
    Vector3d origin{0, 0, 0};

    Vector3d apply(const Vector3d& p) const { return frame.transformed_point(p) + origin; }
    Outline apply(const Outline& list) const {
        Outline out;
        for (const Vector3d& p : list)
            out.add(apply(p));
        return out;
    }
};

// The untransformed outline and holes of one sub-profile.
struct Section {
    Outline outer;
    std::vector<Outline> holes;
};

std::size_t section_points(const Section& section) {
    std::size_t points = section.outer.count();
    for (const Outline& hole : section.holes)
        points += hole.count();
    return points;
}

std::size_t section_face_making_points(const Section& section) {
    std::size_t points = face_making_points_within(section.outer, 0);
    for (const Outline& hole : section.holes)
        points += face_making_points_within(hole, 0);
    return points;
}

// The rings that make walls to the ring before them: one placed within merge distance of the last
// ring counted (by the rings' places and the section's reach), and turned as it is, makes none (a
// directrix of a million points 1E-300 apart has two such rings at most).
std::size_t face_making_rings(const std::vector<Ring_Place>& rings, const Section& section) {
    if (rings.empty()) return 0;
    double reach = 0;
    for (const Vector3d& p : section.outer)
        reach = std::max({reach, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    std::vector<Vector3d> origins;
    origins.reserve(rings.size());
    for (const Ring_Place& ring : rings)
        origins.push_back(ring.origin);
    const double merge = face_merge_distance(origins, reach);
    std::size_t counted = 1, last = 0;
    for (std::size_t k = 1; k < rings.size(); ++k) {
        const Vector3d d = rings[k].origin - rings[last].origin;
        const bool near = std::max({std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)}) <= merge;
        if (near && std::equal(std::begin(rings[k].frame.m), std::end(rings[k].frame.m),
                               std::begin(rings[last].frame.m)))
            continue;
        ++counted;
        last = k;
    }
    return counted;
}

bool collect_section(Ifc_Profile_Def& profile, Section& out) {
    collect_closed_outline(profile, out.outer);
    if (out.outer.count() < 4) return false;
    for (int k = 0; k < profile.inner_boundary_count(); ++k) {
        out.holes.emplace_back();
        collect_closed_hole(profile, k, out.holes.back());
    }
    return true;
}

void add_placed_cap(OpenGL::Solid& mesh, const Section& section, const Ring_Place& place, bool outer_forward,
                    bool holes_forward) {
    OpenGL::tess_begin_polygon(mesh);
    add_outline_to_tessellator(mesh, place.apply(section.outer), outer_forward);
    for (const Outline& hole : section.holes) {
        OpenGL::tess_next_contour();
        add_outline_to_tessellator(mesh, place.apply(hole), holes_forward);
    }
    OpenGL::tess_end_polygon();
}

void add_quad_with_sides(OpenGL::Solid& mesh, const Vector3d (&q)[4]) {
    mesh.add_quad(q[0], q[1], q[2], q[3]);
    for (int i = 0; i < 4; ++i) {
        const Vector3d& a = q[i];
        const Vector3d& b = q[(i + 1) % 4];
        if (Vector3d::near_equal(a, b)) continue;
        mesh.edges.push_back(a);
        mesh.edges.push_back(b);
    }
}

// Walls between two placed rings, each ring transformed afresh from the
// untransformed outline.
void add_ring_walls(OpenGL::Solid& mesh, const Section& section, const Ring_Place& prev,
                    const Ring_Place& next) {
    const Outline& o = section.outer;
    for (uint32_t j = 0; j + 1 < o.count(); ++j) {
        const Vector3d q[4] = {prev.apply(o[j + 1]), next.apply(o[j + 1]), next.apply(o[j]),
                               prev.apply(o[j])};
        add_quad_with_sides(mesh, q);
    }
    for (const Outline& h : section.holes)
        for (uint32_t j = 0; j + 1 < h.count(); ++j) {
            const Vector3d q[4] = {prev.apply(h[j]), next.apply(h[j]), next.apply(h[j + 1]),
                                   prev.apply(h[j + 1])};
            add_quad_with_sides(mesh, q);
        }
}

OpenGL::Solid& working_mesh(OpenGL::Solid& item_mesh, int parts, std::unique_ptr<OpenGL::Solid>& temp) {
    if (parts < 2) return item_mesh;
    temp = std::make_unique<OpenGL::Solid>();
    return *temp;
}

// One place on a directrix: its parameter, point, unit tangent and distance along.
struct Directrix_Place {
    double parameter = 0;
    Vector3d point{0, 0, 0};
    Vector3d tangent{1, 0, 0};
    double distance = 0;
};

// The places of a directrix from parameter start to end. A gradient curve is walked by distance at
// its own stations (those of its base curve and of its vertical segments), its points and tangents
// at the heights of its vertical segments: its samples by parameter lie on the straight lines
// between its segments' starts, a metre under a crest. Any other curve by its samples, the
// distance asked only where a cant needs it. Along a cant's stretches the points are moved by their
// offsets off the base curve.
std::vector<Directrix_Place> directrix_places(Ifc_Curve& directrix, double start, double end,
                                              const Cant_Stretches& cant) {
    std::vector<Directrix_Place> out;
    const bool distances = !cant.empty();
    if (auto* gradient = entity_cast<Ifc_Gradient_Curve>(&directrix); gradient != nullptr) {
        const double d0 = gradient->length_at_parameter(start);
        const double d1 = gradient->length_at_parameter(end);
        const std::vector<Gradient_Station> stations = gradient->walk(d0, d1, max_rings, true);
        check_curve_walk_points(swept_kind_sweep, stations.size());
        for (const Gradient_Station& station : stations) {
            Directrix_Place place;
            place.distance = station.distance;
            place.parameter = station.parameter;
            place.point = station.point;
            place.tangent = station.tangent;
            if (distances) place.point = cant_point(cant, place.distance, place.point, place.tangent);
            out.push_back(place);
        }
        return out;
    }
    for (const Curve_Sample& sample : directrix.sample_range(start, end)) {
        Directrix_Place place;
        place.parameter = sample.parameter;
        place.point = sample.point;
        place.tangent = unit(directrix.tangent_at_parameter(sample.parameter));
        if (distances) {
            place.distance = directrix.length_at_parameter(sample.parameter);
            place.point = cant_point(cant, place.distance, place.point, place.tangent);
        }
        out.push_back(place);
    }
    return out;
}

// A length on the directrix turned into its parameter; a parameter value as it is (times the
// closed curve's angle factor).
double parameter_of_measure(Ifc_Curve& directrix, const Sweep_Parameter& m, bool lengths_allowed) {
    if (lengths_allowed && (m.kind == non_negative_length_kind || m.kind == length_kind))
        return directrix.parameter_at_length(m.value);
    return m.value * (directrix.is_closed() ? plane_angle_factor : 1.0);
}

// Every part of a profile swept through its rings: a cap at the first, walls from each ring to
// the next, a cap at the last; each part's faces checked against the bound as `checked_rings`
// steps before they are made.
void sweep_profile_through(Ifc_Profile_Def& area, OpenGL::Solid& item_mesh,
                           const std::vector<Ring_Place>& rings, std::size_t checked_rings, bool descends) {
    area.build_outline();
    const int parts = area.sub_profile_count();
    for (int i = 0; i < parts; ++i) {
        Ifc_Profile_Def* part = area.sub_profile(i);
        Section section;
        if (part == nullptr || !collect_section(*part, section)) continue;
        check_swept_faces(swept_kind_sweep, section_points(section), checked_rings,
                          section_face_making_points(section), face_making_rings(rings, section));
        drop_merged_points(section.outer, face_making_points_within(section.outer, 0), 0);
        if (section.outer.count() < 4) continue;
        for (Outline& hole : section.holes)
            drop_merged_points(hole, face_making_points_within(hole, 0), 0);
        std::unique_ptr<OpenGL::Solid> temp;
        OpenGL::Solid& work = working_mesh(item_mesh, parts, temp);
        add_placed_cap(work, section, rings.front(), descends, descends);
        for (std::size_t k = 1; k < rings.size(); ++k) {
            // A sweep of many rings is one item's build of seconds: a cancelled load ends it here.
            OpenGL::end_item_if_walk_stopped();
            add_ring_walls(work, section, rings[k - 1], rings[k]);
        }
        add_placed_cap(work, section, rings.back(), true, false);
        merge_working_mesh(item_mesh, work);
    }
}

} // namespace

OpenGL::Matrix frame_matrix(const Vector3d& x, const Vector3d& y, const Vector3d& z) {
    OpenGL::Matrix m;
    m.m[0] = x.x, m.m[1] = x.y, m.m[2] = x.z;
    m.m[4] = y.x, m.m[5] = y.y, m.m[6] = y.z;
    m.m[8] = z.x, m.m[9] = z.y, m.m[10] = z.z;
    return m;
}

// ---------------------------------------------------------------- directrix base

Ifc_Directrix_Curve_Swept_Area_Solid::Ifc_Directrix_Curve_Swept_Area_Solid(const Step_Entity& record)
    : Ifc_Swept_Area_Solid(record) {
    Directrix = curve_and_cant_of(record, 2, cant);
    reference_in_cycle = reference_curve_in_cycle(record, 2);
    StartParam = parameter_of(record, 3);
    EndParam = parameter_of(record, 4);
}

void Ifc_Directrix_Curve_Swept_Area_Solid::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(Directrix, target, source);
    Ifc_Swept_Area_Solid::renumber(target, source);
}

void Ifc_Directrix_Curve_Swept_Area_Solid::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    write_referenced_entity(Directrix, scratch, file);
    Ifc_Geometric_Representation_Item::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_uint(cache_id_of(Directrix));
    write_parameter(block, StartParam);
    write_parameter(block, EndParam);
    record.write_buffer(block);
}

void Ifc_Directrix_Curve_Swept_Area_Solid::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Geometric_Representation_Item::read_cache(record, scratch);
    record.read_buffer(scratch);
    Directrix = cached_entity_as<Ifc_Curve>(scratch.read_uint_or(0));
    read_parameter(scratch, StartParam);
    read_parameter(scratch, EndParam);
}

OpenGL::Matrix Ifc_Directrix_Curve_Swept_Area_Solid::section_axis(const Vector3d&) {
    return OpenGL::Matrix();
}

void Ifc_Directrix_Curve_Swept_Area_Solid::parameter_range(bool lengths_allowed, double& start, double& end,
                                                           double& step) {
    const double closed_factor = Directrix->is_closed() ? plane_angle_factor : 1.0;
    auto convert = [&](const Sweep_Parameter& m) {
        if (lengths_allowed && m.kind == non_negative_length_kind)
            return Directrix->parameter_at_length(m.value);
        return m.value * closed_factor;
    };
    const double curve_start = Directrix->start_parameter();
    const double curve_end = Directrix->end_parameter();
    start = StartParam.set ? convert(StartParam) : curve_start;
    end = EndParam.set ? convert(EndParam) : curve_end;
    if (end > curve_end) end = curve_end;
    if (start < curve_start) start = curve_start;
    step = Directrix->parameter_step();
}

// ---------------------------------------------------------------- fixed reference

Ifc_Fixed_Reference_Swept_Area_Solid::Ifc_Fixed_Reference_Swept_Area_Solid(const Step_Entity& record)
    : Ifc_Directrix_Curve_Swept_Area_Solid(record) {
    FixedReference = referenced_as<Ifc_Direction>(record, 5);
}

void Ifc_Fixed_Reference_Swept_Area_Solid::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(FixedReference, target, source);
    Ifc_Directrix_Curve_Swept_Area_Solid::renumber(target, source);
}

// The profile's X is the fixed reference carried onto the plane square to the tangent, its Y the
// tangent across it: the reference as it is, where it leans along a climbing directrix, sheared
// the section by the lean and stretched it by the reference's length.
OpenGL::Matrix Ifc_Fixed_Reference_Swept_Area_Solid::section_axis(const Vector3d& tangent) {
    const Vector3d r = FixedReference != nullptr ? FixedReference->ratios : Vector3d(1, 0, 0);
    const Vector3d x = unit(r - Vector3d::scaled(tangent, r.dot(tangent)));
    return frame_matrix(x, unit(cross(tangent, x)), tangent);
}

void Ifc_Fixed_Reference_Swept_Area_Solid::build_mesh() {
    // Without a directrix or a reference there is nothing to sweep along.
    if (mesh().face_count > 0 || SweptArea == nullptr || Directrix == nullptr || FixedReference == nullptr)
        return;
    refuse_reference_curve_in_cycle(reference_in_cycle);
    Directrix->build_mesh();
    double start = 0, end = 0, step = 0;
    parameter_range(true, start, end, step);
    const std::vector<Directrix_Place> samples = directrix_places(*Directrix, start, end, cant);
    if (samples.size() < 2) return;
    const Vector3d reference = unit(FixedReference->ratios);
    // Most sweeps answer at their first sample.
    const bool across = std::any_of(samples.begin(), samples.end(), [&](const Directrix_Place& place) {
        return cross(place.tangent, reference).length() > reference_along_sine;
    });
    if (!across) throw OpenGL::Tess_Limit_Error({limit_reference_along_directrix, {}});
    const bool descends =
        entity_cast<Ifc_Gradient_Curve>(Directrix) != nullptr
            ? unit(samples[1].point - samples[0].point).z < 0
            : unit(Directrix->point_at_parameter(start + step) - Directrix->point_at_parameter(start)).z < 0;
    // The frame for a tangent, turned by the cant at a place's distance.
    const auto frame_at = [&](const Vector3d& tangent, const Directrix_Place& place) {
        OpenGL::Matrix frame = section_axis(tangent);
        if (!cant.empty()) turn_frame_by_cant(frame, tangent, cant, place.distance);
        return frame;
    };
    // Each ring where its sample lies from the one before, the last along the last step.
    std::vector<Ring_Place> rings;
    rings.reserve(samples.size());
    rings.push_back(Ring_Place{frame_at(samples[0].tangent, samples[0]), samples[0].point});
    for (std::size_t k = 0; k + 2 < samples.size(); ++k)
        rings.push_back(Ring_Place{frame_at(samples[k].tangent, samples[k + 1]),
                                   rings.back().origin + (samples[k + 1].point - samples[k].point)});
    const Vector3d d = samples.back().point - samples[samples.size() - 2].point;
    rings.push_back(Ring_Place{frame_at(unit(d), samples.back()), rings.back().origin + d});
    sweep_profile_through(*SweptArea, mesh(), rings, samples.size(), descends);
    finish_swept_mesh(mesh(), Position);
}

// ---------------------------------------------------------------- surface curve

Ifc_Surface_Curve_Swept_Area_Solid::Ifc_Surface_Curve_Swept_Area_Solid(const Step_Entity& record)
    : Ifc_Directrix_Curve_Swept_Area_Solid(record) {
    ReferenceSurface = referenced_as<Ifc_Surface>(record, 5);
}

void Ifc_Surface_Curve_Swept_Area_Solid::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(ReferenceSurface, target, source);
    Ifc_Directrix_Curve_Swept_Area_Solid::renumber(target, source);
}

OpenGL::Matrix Ifc_Surface_Curve_Swept_Area_Solid::section_axis(const Vector3d& point) {
    const Vector3d t = Directrix->tangent_at_point(point);
    const Vector3d n = ReferenceSurface->normal_at(point);
    return frame_matrix(unit(cross(n, t)), n, t);
}

void Ifc_Surface_Curve_Swept_Area_Solid::build_mesh() {
    if (mesh().face_count > 0 || SweptArea == nullptr || Directrix == nullptr || ReferenceSurface == nullptr)
        return;
    refuse_reference_curve_in_cycle(reference_in_cycle);
    Directrix->build_mesh();
    double start = 0, end = 0, step = 0;
    parameter_range(false, start, end, step);
    if (!(step > 0)) return;
    const double rings = std::trunc(std::fabs(std::fabs(end - start) / step));
    const int count = rings < max_rings ? static_cast<int>(rings) : max_rings;
    check_curve_walk_points(swept_kind_sweep, static_cast<std::size_t>(std::max(count, 1)));
    const bool descends =
        unit(Directrix->point_at_parameter(start + step) - Directrix->point_at_parameter(start)).z < 0;
    std::vector<Ring_Place> places;
    const Vector3d pa = Directrix->point_at_parameter(start);
    places.push_back(Ring_Place{section_axis(pa), pa});
    double s = start;
    for (int ring = 0; ring + 1 < count && s < end && Directrix->end_parameter() > s; ++ring) {
        const Vector3d pk = Directrix->point_at_parameter(s);
        const Vector3d pk1 = Directrix->point_at_parameter(s + step);
        s += step;
        places.push_back(Ring_Place{section_axis(pk), places.back().origin + (pk1 - pk)});
    }
    const Vector3d pe = Directrix->point_at_parameter(end);
    places.push_back(
        Ring_Place{section_axis(pe), places.back().origin + (pe - Directrix->point_at_parameter(s))});
    sweep_profile_through(*SweptArea, mesh(), places, static_cast<std::size_t>(std::max(count, 1)), descends);
    finish_swept_mesh(mesh(), Position);
}

// ---------------------------------------------------------------- distance sweeps

Ifc_Directrix_Distance_Swept_Area_Solid::Ifc_Directrix_Distance_Swept_Area_Solid(const Step_Entity& record)
    : Ifc_Swept_Area_Solid(record) {
    Directrix = entity_of_attribute(record, 2);
    StartDistance = entity_of_attribute(record, 3);
    EndDistance = entity_of_attribute(record, 4);
}

void Ifc_Directrix_Distance_Swept_Area_Solid::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(Directrix, target, source);
    renumber_entity(StartDistance, target, source);
    renumber_entity(EndDistance, target, source);
    Ifc_Swept_Area_Solid::renumber(target, source);
}

void Ifc_Directrix_Distance_Swept_Area_Solid::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    write_referenced_entity(Directrix, scratch, file);
    write_referenced_entity(StartDistance, scratch, file);
    write_referenced_entity(EndDistance, scratch, file);
    Ifc_Geometric_Representation_Item::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_uint(cache_id_of(Directrix));
    block.write_uint(cache_id_of(StartDistance));
    block.write_uint(cache_id_of(EndDistance));
    record.write_buffer(block);
}

void Ifc_Directrix_Distance_Swept_Area_Solid::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Geometric_Representation_Item::read_cache(record, scratch);
    record.read_buffer(scratch);
    Directrix = entity_by_cached_id(scratch.read_uint_or(0));
    StartDistance = entity_by_cached_id(scratch.read_uint_or(0));
    EndDistance = entity_by_cached_id(scratch.read_uint_or(0));
}

Ifc_Inclined_Reference_Swept_Area_Solid::Ifc_Inclined_Reference_Swept_Area_Solid(const Step_Entity& record)
    : Ifc_Directrix_Distance_Swept_Area_Solid(record) {
    const Optional_Byte fixed = optional_boolean_of(record, 5);
    fixed_axis_vertical_set = fixed.set;
    fixed_axis_vertical = fixed.value;
    Inclinating = entity_of_attribute(record, 6);
    directrix_curve = curve_and_cant_of(record, 2, cant);
    reference_in_cycle = reference_curve_in_cycle(record, 2);
    StartParam = parameter_of(record, 3);
    EndParam = parameter_of(record, 4);
}

void Ifc_Inclined_Reference_Swept_Area_Solid::build_mesh() {
    Ifc_Curve* directrix = directrix_curve;
    if (directrix == nullptr) directrix = entity_cast<Ifc_Curve>(Directrix);
    if (mesh().face_count > 0 || SweptArea == nullptr || directrix == nullptr) return;
    refuse_reference_curve_in_cycle(reference_in_cycle);
    directrix->build_mesh();
    // The ends: a parameter or a length as the final schema writes them, or the pre-release
    // distance expressions' distances along; the whole directrix without them.
    const double curve_start = directrix->start_parameter();
    const double curve_end = directrix->end_parameter();
    const auto end_of = [&](const Sweep_Parameter& m, Ifc_Node* distance, double otherwise) {
        if (m.set) return parameter_of_measure(*directrix, m, true);
        if (const auto* expression = entity_cast<Ifc_Distance_Expression>(distance); expression != nullptr)
            return directrix->parameter_at_length(expression->distance_along);
        return otherwise;
    };
    const double start = std::max(end_of(StartParam, StartDistance, curve_start), curve_start);
    const double end = std::min(end_of(EndParam, EndDistance, curve_end), curve_end);
    if (!std::isfinite(start) || !std::isfinite(end) || !(end > start)) return;
    const std::vector<Directrix_Place> places = directrix_places(*directrix, start, end, cant);
    if (places.size() < 2) return;
    const bool vertical = fixed_axis_vertical_set == 0 || fixed_axis_vertical != 0;
    const auto ring_at = [&](const Directrix_Place& place) {
        const Vector3d& t = place.tangent;
        Vector3d across(-t.y, t.x, 0);
        if (across.length() < 1e-12) across = Vector3d(0, 1, 0);
        across.normalize();
        const Vector3d up = vertical ? Vector3d(0, 0, 1) : unit(cross(t, across));
        OpenGL::Matrix frame = frame_matrix(across, up, t);
        if (!cant.empty()) turn_frame_by_cant(frame, t, cant, place.distance);
        return Ring_Place{frame, place.point};
    };
    const bool descends = places[1].point.z < places[0].point.z;
    std::vector<Ring_Place> rings;
    rings.reserve(places.size());
    for (const Directrix_Place& place : places)
        rings.push_back(ring_at(place));
    sweep_profile_through(*SweptArea, mesh(), rings, places.size(), descends);
    finish_swept_mesh(mesh(), Position);
}

void Ifc_Inclined_Reference_Swept_Area_Solid::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(Inclinating, target, source);
    Ifc_Directrix_Distance_Swept_Area_Solid::renumber(target, source);
}

void Ifc_Inclined_Reference_Swept_Area_Solid::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    write_referenced_entity(Inclinating, scratch, file);
    Ifc_Directrix_Distance_Swept_Area_Solid::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_uint(cache_id_of(Inclinating));
    block.write_byte(fixed_axis_vertical_set);
    block.write_byte(fixed_axis_vertical);
    record.write_buffer(block);
}

void Ifc_Inclined_Reference_Swept_Area_Solid::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Directrix_Distance_Swept_Area_Solid::read_cache(record, scratch);
    record.read_buffer(scratch);
    Inclinating = entity_by_cached_id(scratch.read_uint_or(0));
    fixed_axis_vertical_set = 0;
    fixed_axis_vertical = 0;
    if (scratch.remaining() < 2) return;
    fixed_axis_vertical_set = scratch.read_byte();
    fixed_axis_vertical = scratch.read_byte();
}
