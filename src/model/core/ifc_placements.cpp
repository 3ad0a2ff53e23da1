#include "model/core/ifc_placements.h"

#include "model/geometry/ifc_spirals.h"
#include "model/registry/ifc_entity_registry.h"

#include "core/ifc_config.h"
#include "core/kv_buff.h"
#include "core/text_reason.h"
#include "step/step_entity.h"
#include "step/step_reader_state.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <vector>

OpenGL::Vector3d coordinate_offset{0, 0, 0};

namespace {

// A list item as Step_Entity::get_list_real takes it.
double list_real(const Step_Param* p) {
    if (p == nullptr) return 0.0;
    if (p->tag == param_real) return p->payload.real;
    if (p->tag == param_integer) return p->payload.integer;
    return 0.0;
}

// Three coordinates of a list argument; z only from a list of exactly three items. The list is
// found once for its three items (every point and direction of a model comes here).
OpenGL::Vector3d read_triple(const Step_Entity& record) {
    const Step_Param* list = step_param_at(record.params, 0);
    if (list == nullptr) return OpenGL::Vector3d(0.0, 0.0, 0.0);
    const auto item = [list](uint32_t j) { return list->holds_list() ? list->item(j) : list; };
    const double z = list->list_size() == 3 ? list_real(item(2)) : 0.0;
    return OpenGL::Vector3d(list_real(item(0)), list_real(item(1)), z);
}

bool is_zero(const OpenGL::Vector3d& v) {
    return v.x == 0 && v.y == 0 && v.z == 0;
}

// The direction's ratios, or null when there is none or it is zero.
const OpenGL::Vector3d* usable_ratios(const Ifc_Direction* direction) {
    if (direction == nullptr || is_zero(direction->ratios)) return nullptr;
    return &direction->ratios;
}

void write_point_block(KvBuff& record, const OpenGL::Vector3d& p) {
    Kv_Record_Block block;
    block.write_double(p.x);
    block.write_double(p.y);
    block.write_double(p.z);
    record.write_buffer(block);
}

// The three doubles of a point block; an empty block leaves the point as it is.
void read_point_block(KvBuff& record, KvBuff& scratch, OpenGL::Vector3d& p) {
    if (!record.read_buffer(scratch)) return;
    p.x = cached_placement_number(scratch.read_double());
    p.y = cached_placement_number(scratch.read_double());
    p.z = cached_placement_number(scratch.read_double());
}

constexpr Reason_Text cache_placement_number{
    "txt_cache_placement_number",
    u"a placement's coordinate, distance or offset is no number (the cache is damaged)"};

bool correct_locations_setting() {
    return main_config != nullptr && main_config->correct_invalid_locations;
}

} // namespace

double cached_placement_number(double value) {
    if (!std::isfinite(value)) throw Reason_Error(Text_Reason(cache_placement_number));
    return value;
}

double correct_far_coordinate(double x) {
    if (x > 1e10) return x / std::pow(10.0, std::trunc(std::log10(x) - 5));
    if (x < -1e10) return x / std::pow(10.0, std::trunc(std::log10(-x) - 5));
    return x;
}

// ---------------------------------------------------------------- points

OpenGL::Vector3d Ifc_Point::coordinates() const {
    return OpenGL::Vector3d(0, 0, 0);
}

void Ifc_Point::apply_as_origin(OpenGL::Matrix&, const OpenGL::Vector3d*, const OpenGL::Vector3d&) const {}

Ifc_Cartesian_Point::Ifc_Cartesian_Point() {
    item_kind = cartesian_point_kind;
}

Ifc_Cartesian_Point::Ifc_Cartesian_Point(const Step_Entity& record) : Ifc_Point(record) {
    item_kind = cartesian_point_kind;
    Coordinates = read_triple(record) - coordinate_offset;
}

void Ifc_Cartesian_Point::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Point::write_cache(record, scratch, file);
    write_point_block(record, Coordinates);
}

void Ifc_Cartesian_Point::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Point::read_cache(record, scratch);
    read_point_block(record, scratch, Coordinates);
}

namespace {

// Whether the direction runs along the axis (or is none): it then gives the plane no x axis.
bool along_axis(const OpenGL::Vector3d& direction, const OpenGL::Vector3d& axis) {
    const double cross = OpenGL::cross(axis, direction).length();
    return !(cross > 1e-12 * axis.length() * direction.length());
}

} // namespace

// Without a reference direction, or with one along the axis (which the schema forbids but
// exports write), the x axis is x projected onto the plane, or y where the axis runs along x,
// as the schema's first projected axis takes it: a placement whose axis points along x had no
// x and y axes and flattened its product to a line.
void Ifc_Cartesian_Point::apply_as_origin(OpenGL::Matrix& matrix, const OpenGL::Vector3d* x_direction,
                                          const OpenGL::Vector3d& z_axis) const {
    matrix.translate(Coordinates.x, Coordinates.y, Coordinates.z);
    OpenGL::Vector3d x = x_direction != nullptr ? *x_direction : OpenGL::Vector3d(1, 0, 0);
    // A reference direction that is no number (a ratio past what a double holds) is no x axis
    // along the z axis: it leaves the placement no number, as a point that is none does, so that
    // what it places is left out and named rather than drawn turned to the default x axis.
    const bool finite = OpenGL::is_finite_vector(x);
    if (finite && along_axis(x, z_axis)) {
        x = OpenGL::Vector3d(1, 0, 0);
        if (along_axis(x, z_axis)) x = OpenGL::Vector3d(0, 1, 0);
    }
    matrix.multiply_placement_axes(z_axis, x);
}

namespace {

// Ratios whose largest lies beyond this (or below its inverse) square to more than a double holds
// (or to nothing): a direction of (0, 0, 1E200) or (0, 0, 1E-200), which points up as (0, 0, 1)
// does, turned every placement of it into NaNs or a point.
constexpr double far_ratio = 1e150;

// The ratios brought near 1 by a power of two, which keeps their direction exactly; others stay
// as they are.
OpenGL::Vector3d ratios_in_range(OpenGL::Vector3d r) {
    const double largest = std::max({std::fabs(r.x), std::fabs(r.y), std::fabs(r.z)});
    if (!std::isfinite(largest) || largest == 0 || (largest <= far_ratio && largest >= 1 / far_ratio))
        return r;
    const int exponent = std::ilogb(largest);
    r.x = std::ldexp(r.x, -exponent);
    r.y = std::ldexp(r.y, -exponent);
    r.z = std::ldexp(r.z, -exponent);
    return r;
}

} // namespace

Ifc_Direction::Ifc_Direction(const Step_Entity& record) : Ifc_Representation_Item(record) {
    ratios = ratios_in_range(read_triple(record));
}

void Ifc_Direction::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Representation_Item::write_cache(record, scratch, file);
    write_point_block(record, ratios);
}

void Ifc_Direction::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Representation_Item::read_cache(record, scratch);
    read_point_block(record, scratch, ratios);
}

Ifc_Vector::Ifc_Vector(const Step_Entity& record) : Ifc_Representation_Item(record) {
    Orientation = referenced_as<Ifc_Direction>(record, 0);
    Magnitude = record.get_abs_real(1);
}

void Ifc_Vector::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(Orientation, target, source);
    Ifc_Representation_Item::renumber(target, source);
}

// ---------------------------------------------------------------- axis placements

Ifc_Placement::Ifc_Placement(const Step_Entity& record) : Ifc_Representation_Item(record) {
    Location = referenced_as<Ifc_Cartesian_Point>(record, 0);
    if (Location == nullptr) return;
    OpenGL::Vector3d& p = Location->Coordinates;
    if (!is_zero(coordinate_offset) && !is_zero(p) && !Location->offset_restored) {
        p += coordinate_offset;
        Location->offset_restored = true;
    }
    if (correct_locations_setting()) {
        p.x = correct_far_coordinate(p.x);
        p.y = correct_far_coordinate(p.y);
        p.z = correct_far_coordinate(p.z);
    }
}

void Ifc_Placement::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(Location, target, source);
    Ifc_Representation_Item::renumber(target, source);
}

void Ifc_Placement::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    write_referenced_entity(Location, scratch, file);
    Ifc_Representation_Item::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_uint(cache_id_of(Location));
    record.write_buffer(block);
}

void Ifc_Placement::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Representation_Item::read_cache(record, scratch);
    record.read_buffer(scratch);
    Location = cached_entity_as<Ifc_Cartesian_Point>(scratch.read_uint_or(0));
}

void Ifc_Placement::apply_to_matrix(OpenGL::Matrix& matrix) const {
    if (Location == nullptr) return;
    const OpenGL::Vector3d p = Location->coordinates();
    matrix.translate(p.x, p.y, p.z);
}

void Ifc_Placement::apply_reversed_to_matrix(OpenGL::Matrix& matrix) const {
    apply_to_matrix(matrix);
}

Ifc_Axis1_Placement::Ifc_Axis1_Placement(const Step_Entity& record) : Ifc_Placement(record) {
    Axis = referenced_as<Ifc_Direction>(record, 1);
}

void Ifc_Axis1_Placement::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(Axis, target, source);
    Ifc_Placement::renumber(target, source);
}

void Ifc_Axis1_Placement::apply_to_matrix(OpenGL::Matrix& matrix) const {
    if (Location == nullptr) return;
    const OpenGL::Vector3d* axis = usable_ratios(Axis);
    Location->apply_as_origin(matrix, nullptr, axis != nullptr ? *axis : OpenGL::Vector3d(0, 0, 1));
}

void Ifc_Axis1_Placement::apply_reversed_to_matrix(OpenGL::Matrix& matrix) const {
    if (Location == nullptr) return;
    const OpenGL::Vector3d* axis = usable_ratios(Axis);
    const OpenGL::Vector3d z =
        axis != nullptr ? OpenGL::Vector3d(-axis->x, -axis->y, -axis->z) : OpenGL::Vector3d(0, 0, -1);
    Location->apply_as_origin(matrix, nullptr, z);
}

Ifc_Axis2_Placement2D::Ifc_Axis2_Placement2D(const Step_Entity& record) : Ifc_Axis2_Placement(record) {
    RefDirection = referenced_as<Ifc_Direction>(record, 1);
}

void Ifc_Axis2_Placement2D::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(RefDirection, target, source);
    Ifc_Axis2_Placement::renumber(target, source);
}

void Ifc_Axis2_Placement2D::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    write_referenced_entity(RefDirection, scratch, file);
    Ifc_Axis2_Placement::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_uint(cache_id_of(RefDirection));
    record.write_buffer(block);
}

void Ifc_Axis2_Placement2D::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Axis2_Placement::read_cache(record, scratch);
    record.read_buffer(scratch);
    RefDirection = cached_entity_as<Ifc_Direction>(scratch.read_uint_or(0));
}

void Ifc_Axis2_Placement2D::apply_to_matrix(OpenGL::Matrix& matrix) const {
    if (Location == nullptr) return;
    Location->apply_as_origin(matrix, usable_ratios(RefDirection), OpenGL::Vector3d(0, 0, 1));
}

void Ifc_Axis2_Placement2D::apply_reversed_to_matrix(OpenGL::Matrix& matrix) const {
    if (Location == nullptr) return;
    const OpenGL::Vector3d* ref = usable_ratios(RefDirection);
    const OpenGL::Vector3d x =
        ref != nullptr ? OpenGL::Vector3d(-ref->x, -ref->y, -ref->z) : OpenGL::Vector3d(-1, 0, 0);
    Location->apply_as_origin(matrix, &x, OpenGL::Vector3d(0, 0, 1));
}

Ifc_Axis2_Placement3D::Ifc_Axis2_Placement3D(const Step_Entity& record) : Ifc_Axis2_Placement(record) {
    Axis = referenced_as<Ifc_Direction>(record, 1);
    RefDirection = referenced_as<Ifc_Direction>(record, 2);
}

void Ifc_Axis2_Placement3D::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(Axis, target, source);
    renumber_entity(RefDirection, target, source);
    Ifc_Axis2_Placement::renumber(target, source);
}

void Ifc_Axis2_Placement3D::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    write_referenced_entity(Axis, scratch, file);
    write_referenced_entity(RefDirection, scratch, file);
    Ifc_Axis2_Placement::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_uint(cache_id_of(Axis));
    block.write_uint(cache_id_of(RefDirection));
    record.write_buffer(block);
}

void Ifc_Axis2_Placement3D::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Axis2_Placement::read_cache(record, scratch);
    record.read_buffer(scratch);
    Axis = cached_entity_as<Ifc_Direction>(scratch.read_uint_or(0));
    RefDirection = cached_entity_as<Ifc_Direction>(scratch.read_uint_or(0));
}

void Ifc_Axis2_Placement3D::apply_to_matrix(OpenGL::Matrix& matrix) const {
    if (Location == nullptr) return;
    const OpenGL::Vector3d* axis = usable_ratios(Axis);
    Location->apply_as_origin(matrix, usable_ratios(RefDirection),
                              axis != nullptr ? *axis : OpenGL::Vector3d(0, 0, 1));
}

void Ifc_Axis2_Placement3D::apply_reversed_to_matrix(OpenGL::Matrix& matrix) const {
    if (Location == nullptr) return;
    const OpenGL::Vector3d* axis = usable_ratios(Axis);
    const OpenGL::Vector3d* ref = usable_ratios(RefDirection);
    const OpenGL::Vector3d x =
        ref != nullptr ? OpenGL::Vector3d(-ref->x, -ref->y, -ref->z) : OpenGL::Vector3d(-1, 0, 0);
    Location->apply_as_origin(matrix, &x, axis != nullptr ? *axis : OpenGL::Vector3d(0, 0, 1));
}

// ---------------------------------------------------------------- object placements

Ifc_Object_Placement::Ifc_Object_Placement() {
    matrix.m[0] = DBL_MAX;
}

Ifc_Object_Placement::Ifc_Object_Placement(const Step_Entity& record) : Ifc_Node(record) {
    matrix.m[0] = DBL_MAX;
    // From IFC4X2 on the attribute moved up from the local placement.
    if (current_schema > 3)
        PlacementRelTo = entity_of_step_id_as<Ifc_Object_Placement>(record.get_reference_id(0));
}

void Ifc_Object_Placement::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(PlacementRelTo, target, source);
    Ifc_Node::renumber(target, source);
}

void Ifc_Object_Placement::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Node::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_bytes(matrix.m, sizeof matrix.m);
    record.write_buffer(block);
}

void Ifc_Object_Placement::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Node::read_cache(record, scratch);
    record.read_buffer(scratch);
    scratch.read_bytes(matrix.m, sizeof matrix.m);
}

void Ifc_Object_Placement::apply_relative_placement(OpenGL::Matrix&) const {}
void Ifc_Object_Placement::apply_placement_chain(OpenGL::Matrix&) const {}

void Ifc_Object_Placement::get_matrix(OpenGL::Matrix& out) {
    if (!matrix_computed()) {
        // Ancestors are computed first, from the top of the chain down, so that each
        // level's chain is its parent's stored matrix and a long chain costs no recursion.
        std::vector<Ifc_Object_Placement*> pending;
        std::unordered_set<const Ifc_Object_Placement*> seen;
        for (Ifc_Object_Placement* p = this; p != nullptr && !p->matrix_computed() && seen.insert(p).second;
             p = p->PlacementRelTo)
            pending.push_back(p);
        for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
            const std::uint64_t refused_before = curve_steps_refused_here();
            OpenGL::Matrix m;
            (*it)->apply_placement_chain(m);
            (*it)->apply_relative_placement(m);
            (*it)->matrix = m;
            const Ifc_Object_Placement* parent = (*it)->PlacementRelTo;
            (*it)->points_refused =
                curve_steps_refused_here() != refused_before ||
                (parent != nullptr && parent->matrix_computed() && parent->points_refused);
        }
    }
    out.multiply(matrix);
}

Ifc_Local_Placement::Ifc_Local_Placement(const Step_Entity& record) : Ifc_Object_Placement(record) {
    if (current_schema <= 3)
        PlacementRelTo = entity_of_step_id_as<Ifc_Object_Placement>(record.get_reference_id(0));
    RelativePlacement = entity_of_step_id_as<Ifc_Placement>(record.get_reference_id(1));
}

void Ifc_Local_Placement::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(RelativePlacement, target, source);
    Ifc_Object_Placement::renumber(target, source);
}

void Ifc_Local_Placement::apply_relative_placement(OpenGL::Matrix& m) const {
    if (RelativePlacement != nullptr) RelativePlacement->apply_to_matrix(m);
}

// The parent's slot 30 followed by its slot 29 is exactly the parent's own matrix,
// which get_matrix keeps; using it keeps deep chains from recursing.
void Ifc_Local_Placement::apply_placement_chain(OpenGL::Matrix& m) const {
    if (PlacementRelTo == nullptr) return;
    if (PlacementRelTo->matrix_computed()) {
        m.multiply(PlacementRelTo->matrix);
        return;
    }
    PlacementRelTo->apply_placement_chain(m);
    PlacementRelTo->apply_relative_placement(m);
}
