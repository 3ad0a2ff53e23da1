#include "model/geometry/ifc_linear_placement.h"

#include "model/core/ifc_curves.h"
#include "model/core/ifc_placements.h"
#include "model/geometry/ifc_alignment_segments.h"
#include "model/geometry/ifc_alignments.h"
#include "model/geometry/ifc_composite_curves.h"
#include "model/registry/ifc_entity_registry.h"

#include "core/kv_buff.h"
#include "step/generated/ifc_entity_types.h"
#include "step/generated/ifc_enum_literals.h"
#include "step/step_entity.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <vector>

namespace {

OpenGL::Vector3d scaled(const OpenGL::Vector3d& v, double s) {
    return OpenGL::Vector3d(v.x * s, v.y * s, v.z * s);
}

double value_or_zero(const Optional_Number& number) {
    return number.set != 0 ? number.value : 0.0;
}

// The offsets of a distance expression from the model cache, each a number when it is given.
void read_cached_offsets(KvBuff& block, Optional_Number& lateral, Optional_Number& vertical,
                         Optional_Number& longitudinal) {
    for (Optional_Number* offset : {&lateral, &vertical, &longitudinal}) {
        read_optional_number_record(block, *offset);
        if (offset->set != 0) cached_placement_number(offset->value);
    }
}

bool is_zero(const OpenGL::Vector3d& v) {
    return v.x == 0 && v.y == 0 && v.z == 0;
}

// The unit tangent of a curve at a distance, from its points 0.1 before and after; at is the
// point at the distance itself, has_at whether the curve gave it (asked from (0, 0, 0)).
OpenGL::Vector3d tangent_at(Ifc_Curve& curve, double s, const OpenGL::Vector3d& at, bool has_at) {
    OpenGL::Vector3d before(0, 0, 0);
    OpenGL::Vector3d after(0, 0, 0);
    if (!curve.point_at_distance(s - 0.1, before)) before = at;
    if (!curve.point_at_distance(s + 0.1, after)) after = at;
    OpenGL::Vector3d t = after - before;
    if (!has_at && is_zero(t)) return OpenGL::Vector3d(1, 0, 0);
    t.normalize();
    return is_zero(t) ? OpenGL::Vector3d(1, 0, 0) : t;
}

// The turn about the way ahead that takes the up axis (0, 0, 1) onto a cant segment's placement
// axis (0, -sin a, cos a), its X along the way; no turn without an axis. A turn past a quarter
// (the track on its side) is held there.
double cant_turn_of(const Ifc_Placement* placement) {
    const auto* axes = dynamic_cast<const Ifc_Axis2_Placement3D*>(placement);
    if (axes == nullptr || axes->Axis == nullptr) return 0;
    const OpenGL::Vector3d a = axes->Axis->ratios;
    if (!std::isfinite(a.y) || !std::isfinite(a.z) || (a.y == 0 && a.z == 0)) return 0;
    return std::clamp(std::atan2(-a.y, a.z), -std::numbers::pi / 2, std::numbers::pi / 2);
}

// The law of a cant stretch's parent curve: a cosine or sine spiral or a third-order polynomial
// spiral (a Bloss transition) by its own; a line, a clothoid (a linear transition) and any other
// curve evenly. The second-order spiral of a Helmert transition is one of its two halves, which
// its parent curve alone does not tell apart, and stays even as well.
Cant_Shape cant_shape_of(const Ifc_Curve* parent) {
    if (parent == nullptr) return Cant_Shape::linear;
    switch (parent->type_code) {
    case IfcCosineSpiral:
        return Cant_Shape::cosine;
    case IfcSineSpiral:
        return Cant_Shape::sine;
    case IfcThirdOrderPolynomialSpiral:
        return Cant_Shape::bloss;
    case IfcSeventhOrderPolynomialSpiral:
        return Cant_Shape::viennese;
    default:
        return Cant_Shape::linear;
    }
}

} // namespace

double cant_share(Cant_Shape shape, double u) {
    switch (shape) {
    case Cant_Shape::cosine:
        return (1 - std::cos(std::numbers::pi * u)) / 2;
    case Cant_Shape::sine:
        return u - std::sin(2 * std::numbers::pi * u) / (2 * std::numbers::pi);
    case Cant_Shape::bloss:
        return u * u * (3 - 2 * u);
    case Cant_Shape::viennese:
        return u * u * u * u * (35 + u * (-84 + u * (70 - 20 * u)));
    case Cant_Shape::linear:
        break;
    }
    return u;
}

Cant_Stretches cant_of_reference_curve(const Step_Entity& curve) {
    Dptr_vct<Ifc_Curve_Segment*> segments;
    read_reference_list<Ifc_Curve_Segment>(curve, 0, segments);
    Cant_Stretches out;
    // The placements' offsets off the base curve, (across, up) each.
    std::vector<OpenGL::Vector3d> offsets;
    double reach = 0;
    for (Ifc_Curve_Segment* segment : segments) {
        if (segment == nullptr) continue;
        Ifc_Point_By_Distance_Expression::Cant_Stretch stretch;
        const OpenGL::Vector3d at = segment->location();
        stretch.start = at.x;
        // Its length along the base curve: a circle's parameter is its angle, a line's, a
        // clothoid's and a spiral's their length.
        stretch.length = segment->stretch_length();
        if (!std::isfinite(stretch.start) || !std::isfinite(stretch.length)) continue;
        stretch.start_turn = cant_turn_of(segment->Placement);
        stretch.end_turn = stretch.start_turn;
        stretch.shape = cant_shape_of(segment->ParentCurve);
        if (!out.empty()) out.back().end_turn = stretch.start_turn;
        out.push_back(stretch);
        offsets.push_back(OpenGL::Vector3d(at.y, at.z, 0));
        reach = std::max({reach, std::fabs(stretch.start), std::fabs(stretch.start + stretch.length)});
    }
    const Ifc_Placement* end = referenced_as<Ifc_Placement>(curve, 3);
    if (end != nullptr && !out.empty()) out.back().end_turn = cant_turn_of(end);
    // An offset no number, or farther off the base curve than the curve reaches along it, is none:
    // no cant lifts a track by more than its length.
    const auto held = [reach](double v) { return std::isfinite(v) && std::fabs(v) <= reach ? v : 0.0; };
    for (std::size_t k = 0; k < out.size(); ++k) {
        out[k].start_across = held(offsets[k].x);
        out[k].start_up = held(offsets[k].y);
        OpenGL::Vector3d next = offsets[k];
        if (k + 1 < out.size())
            next = offsets[k + 1];
        else if (end != nullptr && end->Location != nullptr) {
            const OpenGL::Vector3d e = end->Location->coordinates();
            next = OpenGL::Vector3d(e.y, e.z, 0);
        }
        out[k].end_across = held(next.x);
        out[k].end_up = held(next.y);
    }
    return out;
}

Ifc_Curve* curve_and_cant_of(const Step_Entity& record, uint32_t i, Cant_Stretches& cant) {
    cant.clear();
    if (Ifc_Curve* curve = referenced_as<Ifc_Curve>(record, i); curve != nullptr) return curve;
    const Step_Entity* reference = record.get_referenced_record(i);
    if (reference == nullptr || reference->type_code != IfcSegmentedReferenceCurve) return nullptr;
    Ifc_Curve* base = referenced_as<Ifc_Curve>(*reference, 2);
    if (base != nullptr) cant = cant_of_reference_curve(*reference);
    return base;
}

bool reference_curve_in_cycle(const Step_Entity& record, uint32_t i) {
    const Step_Entity* reference = record.get_referenced_record(i);
    if (reference == nullptr || reference->type_code != IfcSegmentedReferenceCurve) return false;
    Dptr_vct<Ifc_Curve_Segment*> segments;
    read_reference_list<Ifc_Curve_Segment>(*reference, 0, segments);
    for (const Ifc_Curve_Segment* segment : segments)
        if (segment != nullptr && segment->in_reference_cycle) return true;
    const Ifc_Placement* end = referenced_as<Ifc_Placement>(*reference, 3);
    return end != nullptr && end->in_reference_cycle;
}

void turn_frame_by_cant(OpenGL::Matrix& frame, const OpenGL::Vector3d& t, const Cant_Stretches& cant,
                        double distance) {
    const double turn = cant_turn_along(cant, distance);
    if (turn == 0) return;
    const double c = std::cos(turn), s = std::sin(turn);
    for (int column = 0; column < 2; ++column) {
        double* m = frame.m + 4 * column;
        const OpenGL::Vector3d v = turned_about_tangent(OpenGL::Vector3d(m[0], m[1], m[2]), t, c, s);
        m[0] = v.x, m[1] = v.y, m[2] = v.z;
    }
}

// v turned about the unit axis t by the angle whose cosine and sine are c and s (Rodrigues).
OpenGL::Vector3d turned_about_tangent(const OpenGL::Vector3d& v, const OpenGL::Vector3d& t, double c,
                                      double s) {
    const OpenGL::Vector3d k = cross(t, v);
    const double along = t.x * v.x + t.y * v.y + t.z * v.z;
    return scaled(v, c) + scaled(k, s) + scaled(t, along * (1 - c));
}

namespace {

void write_optional_byte(KvBuff& block, const Optional_Byte& b) {
    block.write_byte(b.set);
    block.write_byte(b.value);
}

void read_optional_byte(KvBuff& block, Optional_Byte& b) {
    if (block.remaining() < 2) return;
    b.set = block.read_byte();
    b.value = block.read_byte();
}

} // namespace

Ifc_Measure_Value measure_value_of(const Step_Entity& record, uint32_t i) {
    Ifc_Measure_Value measure;
    const Step_Param* param = step_param_at(record.params, i);
    if (param == nullptr || !record.is_set(i)) return measure;
    const uint8_t type = param->value_type;
    if (type == parameter_value_type || type == length_measure_type ||
        type == non_negative_length_measure_type) {
        measure.value_type = type;
        measure.value = record.get_real(i);
    }
    return measure;
}

// The parser stores .T. and .F. as a boolean, a logical or, where the final schema
// has an enumeration at that place (a pre-release attribute), as the literals T and
// F; all count, an unknown (.U.) does not.
Optional_Byte optional_boolean_of(const Step_Entity& record, uint32_t i) {
    Optional_Byte b;
    const Step_Param* param = step_param_at(record.params, i);
    if (param == nullptr) return b;
    uint8_t value = 2;
    if (param->tag == step_tag::boolean || param->tag == step_tag::logical)
        value = param->payload.byte;
    else if (param->tag == step_tag::enumeration &&
             (param->payload.enumeration == IFC_T || param->payload.enumeration == IFC_F))
        value = param->payload.enumeration == IFC_T ? 1 : 0;
    if (value > 1) return b;
    b.set = 1;
    b.value = value;
    return b;
}

Ifc_Distance_Expression::Ifc_Distance_Expression(const Step_Entity& record) : Ifc_Point(record) {
    distance_along = record.get_real(0);
    offset_lateral = set_number_of(record, 1);
    offset_vertical = set_number_of(record, 2);
    offset_longitudinal = set_number_of(record, 3);
    along_horizontal.set = 1;
    along_horizontal.value = record.get_boolean(4);
}

void Ifc_Distance_Expression::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Point::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_double(distance_along);
    block.write_int(length_measure_type);
    write_optional_number_record(block, offset_lateral);
    write_optional_number_record(block, offset_vertical);
    write_optional_number_record(block, offset_longitudinal);
    write_optional_byte(block, along_horizontal);
    record.write_buffer(block);
}

void Ifc_Distance_Expression::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Point::read_cache(record, scratch);
    record.read_buffer(scratch);
    distance_along = cached_placement_number(scratch.read_double());
    scratch.read_int();
    read_cached_offsets(scratch, offset_lateral, offset_vertical, offset_longitudinal);
    read_optional_byte(scratch, along_horizontal);
}

// The vertical offset goes up the vertical axis (+z). The lateral offset needs
// the curve direction, so it is applied only along the horizontal, like the
// distance itself.
void Ifc_Distance_Expression::apply_along_curve(OpenGL::Matrix& matrix, Ifc_Node* curve_node) const {
    Ifc_Alignment_Curve* curve = dynamic_cast<Ifc_Alignment_Curve*>(curve_node);
    if (curve == nullptr) return;
    curve->build_mesh();
    if (along_horizontal.set == 0 || along_horizontal.value == 0) return;
    const OpenGL::Vector3d p = curve->horizontal_point_at(distance_along) + coordinate_offset;
    matrix.translate(p.x, p.y, p.z);
    matrix.translate(0, 0, value_or_zero(offset_vertical));
    const double w = value_or_zero(offset_lateral);
    if (w == 0) return;
    OpenGL::Vector3d d = curve->horizontal_direction_at(distance_along);
    OpenGL::Matrix turn;
    turn.rotate_degrees_axis(90, OpenGL::Vector3d(0, 0, 1));
    turn.transform_direction(d);
    matrix.translate(w * d.x, w * d.y, w * d.z);
}

Ifc_Orientation_Expression::Ifc_Orientation_Expression(const Step_Entity& record)
    : Ifc_Geometric_Representation_Item(record) {
    const Step_Entity* first = record.get_referenced_record(0);
    if (first != nullptr && first->type_code == IfcDirection) {
        lateral_axis = referenced_as<Ifc_Direction>(record, 0);
        vertical_axis = referenced_as<Ifc_Direction>(record, 1);
    } else {
        leading_item = entity_of_attribute(record, 0);
        lateral_axis = referenced_as<Ifc_Direction>(record, 1);
        vertical_axis = referenced_as<Ifc_Direction>(record, 2);
    }
}

void Ifc_Orientation_Expression::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(leading_item, target, source);
    renumber_entity(lateral_axis, target, source);
    renumber_entity(vertical_axis, target, source);
    Ifc_Geometric_Representation_Item::renumber(target, source);
}

Ifc_Point_By_Distance_Expression::Ifc_Point_By_Distance_Expression(const Step_Entity& record)
    : Ifc_Point(record) {
    distance_along = measure_value_of(record, 0);
    offset_lateral = optional_number_of(record, 1);
    offset_vertical = optional_number_of(record, 2);
    offset_longitudinal = optional_number_of(record, 3);
    // A segmented reference curve (the cant's, which has no class of its own) lies over its base
    // curve, the gradient curve: the point is there (its products were once placed at the file's
    // origin, thousands of kilometres from the track), and its curve segments give the cant, the
    // turn of the frame about the tangent.
    basis_curve = curve_and_cant_of(record, 4, cant);
}

// The first stretch that ends within a millimetre before the distance or after it, else the
// last; before the first stretch its start's turn. Along a stretch the turn goes from its start's
// to its end's by the stretch's law: evenly, as the cant of a linear transition does, unless its
// parent curve is a transition of another law.
namespace {

using Stretch = Ifc_Point_By_Distance_Expression::Cant_Stretch;

// The stretch that holds a distance and the share of its length there.
const Stretch& stretch_at(const Cant_Stretches& cant, double s, double& u) {
    const auto at = std::find_if(cant.begin(), cant.end(),
                                 [s](const Stretch& c) { return c.start + c.length >= s - 0.001; });
    const Stretch& c = at == cant.end() ? cant.back() : *at;
    u = c.length > 0 ? std::clamp((s - c.start) / c.length, 0.0, 1.0) : (s < c.start ? 0.0 : 1.0);
    return c;
}

} // namespace

double cant_turn_along(const Cant_Stretches& cant, double s) {
    if (cant.empty() || !std::isfinite(s)) return 0;
    double u = 0;
    const Stretch& c = stretch_at(cant, s, u);
    if (c.shape == Cant_Shape::linear) return c.start_turn + (c.end_turn - c.start_turn) * u;
    return c.start_turn + (c.end_turn - c.start_turn) * cant_share(c.shape, u);
}

void cant_offsets_along(const Cant_Stretches& cant, double s, double& across, double& up) {
    across = 0, up = 0;
    if (cant.empty() || !std::isfinite(s)) return;
    double u = 0;
    const Stretch& c = stretch_at(cant, s, u);
    if (c.start_across == 0 && c.end_across == 0 && c.start_up == 0 && c.end_up == 0) return;
    const double f = cant_share(c.shape, u);
    across = c.start_across + (c.end_across - c.start_across) * f;
    up = c.start_up + (c.end_up - c.start_up) * f;
}

OpenGL::Vector3d cant_point(const Cant_Stretches& cant, double s, const OpenGL::Vector3d& p,
                            const OpenGL::Vector3d& t) {
    double across = 0, up = 0;
    cant_offsets_along(cant, s, across, up);
    if (across == 0 && up == 0) return p;
    OpenGL::Vector3d n(-t.y, t.x, 0);
    const double plan = std::hypot(t.x, t.y);
    n = plan > 0 ? scaled(n, 1 / plan) : OpenGL::Vector3d(0, 1, 0);
    return p + scaled(n, across) + OpenGL::Vector3d(0, 0, up);
}

double Ifc_Point_By_Distance_Expression::cant_turn_at(double s) const {
    return cant_turn_along(cant, s);
}

void Ifc_Point_By_Distance_Expression::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(basis_curve, target, source);
    Ifc_Point::renumber(target, source);
}

void Ifc_Point_By_Distance_Expression::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Point::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_double(distance_along.value);
    block.write_int(distance_along.value_type);
    write_optional_number_record(block, offset_lateral);
    write_optional_number_record(block, offset_vertical);
    write_optional_number_record(block, offset_longitudinal);
    block.write_uint(cache_id_of(basis_curve));
    block.write_uint(static_cast<uint32_t>(cant.size()));
    for (const Cant_Stretch& c : cant) {
        block.write_double(c.start);
        block.write_double(c.length);
        block.write_double(c.start_turn);
        block.write_double(c.end_turn);
    }
    // The laws after the stretches, one byte each: a block without them reads every one as even.
    for (const Cant_Stretch& c : cant)
        block.write_byte(static_cast<uint8_t>(c.shape));
    for (const Cant_Stretch& c : cant) {
        block.write_double(c.start_across);
        block.write_double(c.start_up);
        block.write_double(c.end_across);
        block.write_double(c.end_up);
    }
    record.write_buffer(block);
}

void Ifc_Point_By_Distance_Expression::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Point::read_cache(record, scratch);
    record.read_buffer(scratch);
    distance_along.value = cached_placement_number(scratch.read_double());
    distance_along.value_type = static_cast<uint8_t>(scratch.read_int());
    read_cached_offsets(scratch, offset_lateral, offset_vertical, offset_longitudinal);
    basis_curve = cached_entity_as<Ifc_Curve>(scratch.read_uint_or(0));
    // The count is held to the stretches the block still holds.
    const uint32_t count = scratch.read_uint_or(0);
    cant.clear();
    if (count > scratch.remaining() / (4 * sizeof(double))) return;
    cant.resize(count);
    for (Cant_Stretch& c : cant) {
        // The file's stretches are kept only with numbers (a turn of no number turned the frame
        // into no numbers), so one of no number here is damage, as a distance or an offset is: the
        // cache is refused and the model read from its file again.
        c.start = cached_placement_number(scratch.read_double());
        c.length = cached_placement_number(scratch.read_double());
        c.start_turn = cached_placement_number(scratch.read_double());
        c.end_turn = cached_placement_number(scratch.read_double());
    }
    if (scratch.remaining() < cant.size()) return;
    for (Cant_Stretch& c : cant) {
        const uint8_t shape = scratch.read_byte();
        c.shape = shape <= static_cast<uint8_t>(Cant_Shape::viennese) ? static_cast<Cant_Shape>(shape)
                                                                      : Cant_Shape::linear;
    }
    if (scratch.remaining() / (4 * sizeof(double)) < cant.size()) return;
    for (Cant_Stretch& c : cant) {
        // As the turns: an offset of no number refuses the cache.
        c.start_across = cached_placement_number(scratch.read_double());
        c.start_up = cached_placement_number(scratch.read_double());
        c.end_across = cached_placement_number(scratch.read_double());
        c.end_up = cached_placement_number(scratch.read_double());
    }
}

double Ifc_Point_By_Distance_Expression::distance_on_curve() const {
    if (distance_along.value_type == parameter_value_type && basis_curve != nullptr)
        return basis_curve->length_at_parameter(distance_along.value);
    return distance_along.value;
}

void Ifc_Point_By_Distance_Expression::apply_as_origin(OpenGL::Matrix& matrix,
                                                       const OpenGL::Vector3d* x_direction,
                                                       const OpenGL::Vector3d& z_axis) const {
    if (basis_curve == nullptr) return;
    // Along a curve whose segment holds a number that is no number the point is at no finite
    // place, and its product is named so, not placed along the curve without the segment.
    if (auto* composite = dynamic_cast<Ifc_Composite_Curve*>(basis_curve);
        composite != nullptr && !composite->segments_finite()) {
        const double none = std::nan("");
        matrix.translate(none, none, none);
        return;
    }
    const double s = distance_on_curve();
    OpenGL::Vector3d p(0, 0, 0);
    const bool has_p = basis_curve->point_at_distance(s, p);
    const OpenGL::Vector3d t = tangent_at(*basis_curve, s, p, has_p);
    if (!cant.empty()) p = cant_point(cant, s, p, t);
    // Across the way in plan, of unit length also where the tangent climbs (on a grade of 6% the
    // tangent's plan part alone put a point 3 m aside 5 mm short).
    OpenGL::Vector3d n(-t.y, t.x, 0);
    const double plan = std::hypot(t.x, t.y);
    if (plan > 0) n = scaled(n, 1 / plan);
    OpenGL::Vector3d up(0, 0, 1);
    const OpenGL::Vector3d x = x_direction != nullptr ? *x_direction : t;
    OpenGL::Vector3d axes[3] = {x, OpenGL::Vector3d(-x.y, x.x, 0), z_axis};
    // The cant turns the frame about the tangent: the offsets across and up, and the axes.
    if (const double turn = cant_turn_at(s); turn != 0) {
        const double c = std::cos(turn), sn = std::sin(turn);
        n = turned_about_tangent(n, t, c, sn);
        up = turned_about_tangent(up, t, c, sn);
        for (OpenGL::Vector3d& axis : axes)
            axis = turned_about_tangent(axis, t, c, sn);
    }
    const OpenGL::Vector3d o = p + scaled(t, value_or_zero(offset_longitudinal)) +
                               scaled(n, value_or_zero(offset_lateral)) +
                               scaled(up, value_or_zero(offset_vertical)) + coordinate_offset;
    matrix.translate(o.x, o.y, o.z);
    matrix.multiply_axes(axes[0], axes[1], axes[2]);
}

Ifc_Axis2_Placement_Linear::Ifc_Axis2_Placement_Linear(const Step_Entity& record) : Ifc_Placement(record) {
    location = referenced_as<Ifc_Point>(record, 0);
    axis = referenced_as<Ifc_Direction>(record, 1);
    ref_direction = referenced_as<Ifc_Direction>(record, 2);
}

void Ifc_Axis2_Placement_Linear::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(location, target, source);
    renumber_entity(axis, target, source);
    renumber_entity(ref_direction, target, source);
    Ifc_Placement::renumber(target, source);
}

void Ifc_Axis2_Placement_Linear::apply_to_matrix(OpenGL::Matrix& matrix) const {
    if (location == nullptr) return;
    const OpenGL::Vector3d z =
        axis != nullptr && !is_zero(axis->ratios) ? axis->ratios : OpenGL::Vector3d(0, 0, 1);
    const bool has_x = ref_direction != nullptr && !is_zero(ref_direction->ratios);
    location->apply_as_origin(matrix, has_x ? &ref_direction->ratios : nullptr, z);
}

Ifc_Linear_Axis_With_Inclination::Ifc_Linear_Axis_With_Inclination(const Step_Entity& record)
    : Ifc_Geometric_Representation_Item(record) {
    directrix = entity_of_attribute(record, 0);
    inclinating = entity_of_attribute(record, 1);
}

void Ifc_Linear_Axis_With_Inclination::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(directrix, target, source);
    renumber_entity(inclinating, target, source);
    Ifc_Geometric_Representation_Item::renumber(target, source);
}

void Ifc_Linear_Axis_With_Inclination::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    write_referenced_entity(directrix, scratch, file);
    write_referenced_entity(inclinating, scratch, file);
    Ifc_Geometric_Representation_Item::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_uint(cache_id_of(directrix));
    block.write_uint(cache_id_of(inclinating));
    record.write_buffer(block);
}

void Ifc_Linear_Axis_With_Inclination::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Geometric_Representation_Item::read_cache(record, scratch);
    record.read_buffer(scratch);
    directrix = entity_by_cached_id(scratch.read_uint_or(0));
    inclinating = entity_by_cached_id(scratch.read_uint_or(0));
}

namespace {

template <typename T> void read_linear_fields(T& p, const Step_Entity& record, uint32_t first) {
    p.measured_along = entity_of_attribute(record, first);
    p.distance = referenced_as<Ifc_Distance_Expression>(record, first + 1);
    p.orientation = referenced_as<Ifc_Orientation_Expression>(record, first + 2);
    p.cartesian_position = entity_of_attribute(record, first + 3);
}

template <typename T> void renumber_linear_fields(T& p, Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    renumber_entity(p.measured_along, target, source);
    renumber_entity(p.distance, target, source);
    renumber_entity(p.orientation, target, source);
    renumber_entity(p.cartesian_position, target, source);
}

} // namespace

Ifc_Linear_Placement_4x1::Ifc_Linear_Placement_4x1(const Step_Entity& record) : Ifc_Linear_Placement(record) {
    read_linear_fields(*this, record, 0);
}

void Ifc_Linear_Placement_4x1::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_linear_fields(*this, target, source);
    Ifc_Linear_Placement::renumber(target, source);
}

void Ifc_Linear_Placement_4x1::apply_relative_placement(OpenGL::Matrix& matrix) const {
    if (distance != nullptr) distance->apply_along_curve(matrix, measured_along);
}

void Ifc_Linear_Placement_4x1::apply_placement_chain(OpenGL::Matrix& matrix) const {
    if (orientation == nullptr || orientation->lateral_axis == nullptr ||
        orientation->vertical_axis == nullptr)
        return;
    const OpenGL::Vector3d l = orientation->lateral_axis->ratios;
    const OpenGL::Vector3d v = orientation->vertical_axis->ratios;
    OpenGL::Vector3d y = cross(v, l);
    y.normalize();
    matrix.multiply_axes(l, y, v);
}

Ifc_Linear_Placement_4x2::Ifc_Linear_Placement_4x2(const Step_Entity& record) : Ifc_Linear_Placement(record) {
    read_linear_fields(*this, record, 1);
}

void Ifc_Linear_Placement_4x2::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_linear_fields(*this, target, source);
    Ifc_Linear_Placement::renumber(target, source);
}

Ifc_Linear_Placement_4x3::Ifc_Linear_Placement_4x3(const Step_Entity& record) : Ifc_Linear_Placement(record) {
    relative_placement = referenced_as<Ifc_Placement>(record, 1);
    cartesian_position = entity_of_attribute(record, 2);
}

void Ifc_Linear_Placement_4x3::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(relative_placement, target, source);
    renumber_entity(cartesian_position, target, source);
    Ifc_Linear_Placement::renumber(target, source);
}

void Ifc_Linear_Placement_4x3::apply_relative_placement(OpenGL::Matrix& matrix) const {
    if (relative_placement != nullptr) relative_placement->apply_to_matrix(matrix);
}

void Ifc_Linear_Placement_4x3::apply_placement_chain(OpenGL::Matrix& matrix) const {
    if (PlacementRelTo == nullptr) return;
    if (PlacementRelTo->matrix_computed()) {
        matrix.multiply(PlacementRelTo->matrix);
        return;
    }
    PlacementRelTo->apply_placement_chain(matrix);
    PlacementRelTo->apply_relative_placement(matrix);
}

Ifc_Linear_Placement_With_Inclination::Ifc_Linear_Placement_With_Inclination(const Step_Entity& record)
    : Ifc_Linear_Placement(record) {
    inclination = entity_of_attribute(record, 1);
}

void Ifc_Linear_Placement_With_Inclination::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(inclination, target, source);
    Ifc_Linear_Placement::renumber(target, source);
}

void Ifc_Linear_Placement_With_Inclination::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    write_referenced_entity(inclination, scratch, file);
    Ifc_Linear_Placement::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_uint(cache_id_of(inclination));
    record.write_buffer(block);
}

void Ifc_Linear_Placement_With_Inclination::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Linear_Placement::read_cache(record, scratch);
    record.read_buffer(scratch);
    inclination = entity_by_cached_id(scratch.read_uint_or(0));
}

Ifc_Linear_Span_Placement::Ifc_Linear_Span_Placement(const Step_Entity& record)
    : Ifc_Linear_Placement(record) {
    span = record.get_real(5);
}

void Ifc_Linear_Span_Placement::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Linear_Placement::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_double(span);
    record.write_buffer(block);
}

void Ifc_Linear_Span_Placement::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Linear_Placement::read_cache(record, scratch);
    record.read_buffer(scratch);
    span = cached_placement_number(scratch.read_double());
}
