#include "model/geometry/ifc_representations.h"

#include "model/core/ifc_geometry_quantities.h"
#include "model/core/ifc_placements.h"
#include "model/registry/ifc_entity_registry.h"

#include "core/kv_buff.h"
#include "geometry/tessellation.h"
#include "step/generated/ifc_entity_types.h"
#include "step/step_entity.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr int16_t mapped_item_kind = IfcMappedItem;

// Items the cache keeps as records of their own: those stored under their generic
// kind (the type code becomes the kind) and those stored as they are.
bool stored_under_kind(int16_t kind) {
    return kind == IfcCartesianPoint || kind == IfcCurve || kind == IfcFacetedBrep ||
           kind == IfcGeometricRepresentationItem || kind == IfcGeometricSet;
}
bool stored_as_is(int16_t kind) {
    return kind == IfcMappedItem || kind == IfcPolygonalFaceSet || kind == IfcTriangulatedFaceSet;
}
bool listed_in_cache(int16_t kind) {
    return stored_under_kind(kind) || stored_as_is(kind) || kind == IfcTessellatedFaceSet;
}

// The representation's type as 8-bit text, as Step_Entity::get_ansi_string gives it. The types
// are short ASCII words ("Body", "SweptSolid"), whose UTF-8 is their characters as they are:
// copied straight, without the 16-bit copy and code point walk the general conversion makes.
std::string representation_type_of(const Step_Entity& record) {
    const char16_t* text = record.get_string_ptr(2);
    if (text == nullptr) return {};
    std::string out;
    for (const char16_t* c = text; *c != 0; ++c) {
        if (*c >= 0x80) return record.get_ansi_string(2);
        out.push_back(static_cast<char>(*c));
    }
    return out;
}

// A 16-bit count (terminator included), then the 8-bit text and its zero.
std::string read_counted_ansi(KvBuff& block) {
    if (block.remaining() < 2) return {};
    const uint16_t count = block.read_ushort();
    if (count == 0) return {};
    std::string text(count, '\0');
    block.read_bytes(text.data(), count);
    text.resize(std::strlen(text.c_str()));
    return text;
}

// Below this a component of one axis along another is rounding: the axes are orthogonal as
// written and are taken as they are (so that a file's orthonormal axes place exactly as written),
// and a projection this short is no direction.
constexpr double axis_tolerance = 1e-12;

// Whether a ratio of the direction is no number or infinite (read past what a double holds).
bool not_finite(const Ifc_Direction* direction) {
    return direction != nullptr && !OpenGL::is_finite_vector(direction->ratios);
}

// The direction given, of unit length, or null: an axis left out, of no length (which the schema
// forbids and its normalisation leaves indeterminate) or not finite counts as not given.
bool given_unit(const Ifc_Direction* direction, OpenGL::Vector3d& out) {
    if (direction == nullptr) return false;
    out = direction->ratios;
    const double length = out.length();
    if (!(length > 0) || !std::isfinite(length)) return false;
    out *= 1 / length;
    return true;
}

// v less its part along the unit vector u; false when nothing is left (v along u). A v already
// orthogonal to u is left as it is.
bool project_off(OpenGL::Vector3d& v, const OpenGL::Vector3d& u) {
    const double along = v.dot(u);
    if (std::fabs(along) <= axis_tolerance) return true;
    v -= OpenGL::Vector3d::scaled(u, along);
    const double length = v.length();
    if (!(length > axis_tolerance)) return false;
    v *= 1 / length;
    return true;
}

// The axes IFC's BaseAxis makes of the operator's three, each optional: Axis3 normalised, else
// Z; Axis1 projected onto the plane normal to it (FirstProjAxis), else (1, 0, 0) so projected, or
// (0, 1, 0) where Axis3 is X; Axis2 projected off both (SecondProjAxis), else (0, 1, 0) so
// projected, which keeps the sense Axis2 gives (a mirror where it points against Axis3 x Axis1).
// Where the schema leaves an axis indeterminate (Axis1 along Axis3, Axis2 in the plane of the
// other two) the default stands in for Axis1, and Axis3 x Axis1 for Axis2.
void base_axes_3d(const Ifc_Direction* axis1, const Ifc_Direction* axis2, const Ifc_Direction* axis3,
                  OpenGL::Vector3d& x, OpenGL::Vector3d& y, OpenGL::Vector3d& z) {
    // An axis that is no number is no default axis: the operator places nothing finite, and what
    // it maps is left out and named (drawn with the default axis, it stood turned without a word).
    if (not_finite(axis1) || not_finite(axis2) || not_finite(axis3)) {
        const double none = std::numeric_limits<double>::quiet_NaN();
        x = y = z = OpenGL::Vector3d(none, none, none);
        return;
    }
    if (!given_unit(axis3, z)) z = OpenGL::Vector3d(0, 0, 1);
    if (!given_unit(axis1, x) || !project_off(x, z)) {
        x = OpenGL::Vector3d(1, 0, 0);
        if (!project_off(x, z)) {
            x = OpenGL::Vector3d(0, 1, 0);
            project_off(x, z);
        }
    }
    if (!given_unit(axis2, y)) y = OpenGL::Vector3d(0, 1, 0);
    if (!project_off(y, z) || !project_off(y, x)) y = OpenGL::cross(z, x);
}

// The direction given in the plane, of unit length, or false (as given_unit).
bool given_unit_2d(const Ifc_Direction* direction, OpenGL::Vector2d& out) {
    if (direction == nullptr) return false;
    OpenGL::Vector3d v(direction->ratios.x, direction->ratios.y, 0);
    const double length = v.length();
    if (!(length > 0) || !std::isfinite(length)) return false;
    v *= 1 / length;
    out = OpenGL::Vector2d(v.x, v.y);
    return true;
}

// BaseAxis in the plane: Axis1 normalised and its orthogonal complement, turned to the side Axis2
// points to; without Axis1, Axis2 normalised and the complement on its right. An Axis2 orthogonal
// to Axis1 as written is taken as it is.
void base_axes_2d(const Ifc_Direction* axis1, const Ifc_Direction* axis2, OpenGL::Vector2d& x,
                  OpenGL::Vector2d& y) {
    if (not_finite(axis1) || not_finite(axis2)) {
        const double none = std::numeric_limits<double>::quiet_NaN();
        x = y = OpenGL::Vector2d(none, none);
        return;
    }
    OpenGL::Vector2d a, b;
    const bool has_a = given_unit_2d(axis1, a), has_b = given_unit_2d(axis2, b);
    if (has_a) {
        x = a;
        y = OpenGL::Vector2d(-a.y, a.x);
        if (!has_b) return;
        if (std::fabs(b.x * a.x + b.y * a.y) <= axis_tolerance)
            y = b;
        else if (b.x * y.x + b.y * y.y < 0)
            y = OpenGL::Vector2d(-y.x, -y.y);
    } else if (has_b) {
        x = OpenGL::Vector2d(b.y, -b.x);
        y = b;
    } else {
        x = OpenGL::Vector2d(1, 0);
        y = OpenGL::Vector2d(0, 1);
    }
}

// The origin of a mapping is a position like a placement's Location: the coordinate
// offset of the pre-pass comes back once per point, as the placements do it.
void restore_offset(Ifc_Cartesian_Point* point) {
    if (point == nullptr || point->offset_restored) return;
    const OpenGL::Vector3d& o = coordinate_offset;
    if (o.x == 0 && o.y == 0 && o.z == 0) return;
    point->Coordinates += o;
    point->offset_restored = true;
}

double scale_or(double value, double otherwise) {
    return value == 0 ? otherwise : value;
}

// Whether a walk through the representation's mapped items would place more items than any
// product drawn does (max_placed_items): such a walk is not begun. Representations without
// mapped items, nearly all, are not counted.
bool places_too_many(const Ifc_Representation& representation) {
    bool holds_mapped = false;
    for (const Ifc_Representation_Item* item : representation.Items)
        holds_mapped = holds_mapped || (item != nullptr && item->item_kind == mapped_item_kind);
    if (!holds_mapped) return false;
    Placed_Counter counter;
    return counter.count(representation).items > max_placed_items;
}

} // namespace

// ---------------------------------------------------------------- representation

Ifc_Representation::Ifc_Representation(const Step_Entity& record) : Ifc_Node(record) {
    // "Body", "Axis" and a few more, the same text in thousands of records: through the memo of
    // reader texts, not the pool's hash and compare each time (the roof grid's 5,000 members).
    RepresentationIdentifier = pooled_string_of(record, 1);
    RepresentationType = representation_type_of(record);
    read_reference_list<Ifc_Representation_Item>(record, 3, Items);
    // The items are a set: one box listed 100,000 times (600 KB) was drawn 100,000 times over and,
    // as the shape of an opening, cut its wall with 100,000 boxes in one place (111 s, 2 GB).
    drop_repeated_entities(Items);
}

Ifc_Representation::~Ifc_Representation() = default;

void Ifc_Representation::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_items(Items, target, source);
    Ifc_Node::renumber(target, source);
}

void Ifc_Representation::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    for (Ifc_Representation_Item* item : Items) {
        if (stored_under_kind(item->item_kind)) {
            item->type_code = item->item_kind;
            write_referenced_entity(item, scratch, file);
        } else if (stored_as_is(item->item_kind)) {
            write_referenced_entity(item, scratch, file);
        }
    }
    type_code = IfcRepresentation;
    Ifc_Node::write_cache(record, scratch, file);
    Kv_Record_Block block;
    Dptr_vct<const Ifc_Node*> listed;
    for (Ifc_Representation_Item* item : Items)
        if (listed_in_cache(item->item_kind)) listed.add(item);
    write_item_id_list(listed.items(), listed.count(), block);
    block.write_counted_ansistring(RepresentationType);
    record.write_buffer(block);
}

void Ifc_Representation::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Node::read_cache(record, scratch);
    record.read_buffer(scratch);
    read_item_ids(Items, scratch);
    RepresentationType = read_counted_ansi(scratch);
}

void Ifc_Representation::add_quantities(Geometry_Quantities& quantities) {
    for (Ifc_Representation_Item* item : Items)
        item->add_quantities(quantities);
    // The product starts the counter at 1, so it ends at the number of items.
    if (Items.count() > 0) quantities.item_count += static_cast<int>(Items.count()) - 1;
}

double Ifc_Representation::get_thickness() const {
    return Items.count() == 0 ? 0 : Items[0]->get_thickness();
}
double Ifc_Representation::get_length() const {
    return Items.count() == 0 ? 0 : Items[0]->get_length();
}
double Ifc_Representation::get_height() const {
    return Items.count() == 0 ? 0 : Items[0]->get_height();
}

bool Ifc_Representation::update_item_map(int value, Ifc_Item_Map& map) {
    if (places_too_many(*this)) return map_item_to_product(map, this, value);
    return update_item_map_at(value, map, 0);
}

bool Ifc_Representation::update_item_map_at(int value, Ifc_Item_Map& map, int depth) {
    if (map_item_to_product(map, this, value)) return true;
    if (depth >= max_mapping_depth || OpenGL::walk_stopped()) return false;
    for (Ifc_Representation_Item* item : Items) {
        if (auto* mapped = entity_cast<Ifc_Mapped_Item>(item)) {
            if (map_item_to_product(map, mapped, value)) return true;
            Ifc_Representation* inner = mapped->mapped_representation();
            if (inner != nullptr && inner->update_item_map_at(value, map, depth + 1)) return true;
        } else if (item->update_item_map(value, map)) {
            return true;
        }
    }
    return false;
}

Ifc_Profile_Def* Ifc_Representation::get_swept_profile() {
    return Items.count() == 0 ? nullptr : Items[0]->get_swept_profile();
}

void Ifc_Representation::build_geometry() {
    if (places_too_many(*this)) return;
    build_geometry_at(0);
}

void Ifc_Representation::build_geometry_at(int depth) {
    if (depth > 0 && OpenGL::walk_stopped()) return;
    for (Ifc_Representation_Item* item : Items) {
        auto* mapped = entity_cast<Ifc_Mapped_Item>(item);
        if (mapped == nullptr) {
            item->build_geometry();
        } else if (depth < max_mapping_depth) {
            if (Ifc_Representation* inner = mapped->mapped_representation())
                inner->build_geometry_at(depth + 1);
        }
    }
}

void Ifc_Representation::compute_mesh_edges(int worker_index) {
    if (places_too_many(*this)) return;
    compute_mesh_edges_at(worker_index, 0);
}

void Ifc_Representation::compute_mesh_edges_at(int worker_index, int depth) {
    for (Ifc_Representation_Item* item : Items) {
        if (auto* mapped = entity_cast<Ifc_Mapped_Item>(item))
            mapped->compute_mesh_edges_at(worker_index, depth);
        else
            item->compute_mesh_edges(worker_index);
    }
}

bool Ifc_Representation::has_geometry() const {
    if (places_too_many(*this)) return false;
    return has_geometry_at(0);
}

bool Ifc_Representation::has_geometry_at(int depth) const {
    for (Ifc_Representation_Item* item : Items) {
        if (item->item_kind == mapped_item_kind) {
            const auto* mapped = entity_cast<Ifc_Mapped_Item>(item);
            const Ifc_Representation* inner = mapped == nullptr ? nullptr : mapped->mapped_representation();
            if (inner != nullptr && depth < max_mapping_depth && !OpenGL::walk_stopped() &&
                inner->has_geometry_at(depth + 1))
                return true;
        } else if (const Ifc_Geometric_Representation_Item* geometric = item->as_geometric_item()) {
            if (geometric->held_face_count() > 0) return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- placed counts

Placed_Count Placed_Counter::count(const Ifc_Representation& representation) {
    return count_at(representation, 0);
}

Placed_Count Placed_Counter::count_mapped(const Ifc_Representation& representation) {
    Placed_Count sum;
    for (Ifc_Representation_Item* item : representation.Items) {
        if (item == nullptr || item->item_kind != mapped_item_kind) continue;
        const auto* mapped = entity_cast<Ifc_Mapped_Item>(item);
        if (mapped != nullptr && mapped->maps_itself) {
            sum = Placed_Count{placed_count_cap, placed_count_cap, placed_count_cap, true};
            continue;
        }
        const Ifc_Representation* inner = mapped == nullptr ? nullptr : mapped->mapped_representation();
        if (inner == nullptr) continue;
        const Placed_Count below = count_at(*inner, 1);
        sum.items = add_placed(sum.items, add_placed(below.items, 1));
        sum.triangles = add_placed(sum.triangles, below.triangles);
        sum.faceless = add_placed(sum.faceless, below.faceless);
        sum.endless = sum.endless || below.endless;
    }
    return sum;
}

Placed_Count Placed_Counter::count_at(const Ifc_Representation& representation, int depth) {
    if (const auto at = counted_.find(&representation); at != counted_.end()) return at->second;
    // A map reached again inside itself, or deeper than the walks follow, places without end.
    if (depth > max_mapping_depth || OpenGL::walk_stopped() || !open_.insert(&representation).second)
        return Placed_Count{placed_count_cap, placed_count_cap, placed_count_cap, true};
    Placed_Count sum;
    for (Ifc_Representation_Item* item : representation.Items) {
        if (item == nullptr) continue;
        if (item->item_kind == mapped_item_kind) {
            const auto* mapped = entity_cast<Ifc_Mapped_Item>(item);
            if (mapped != nullptr && mapped->maps_itself) {
                sum = Placed_Count{placed_count_cap, placed_count_cap, placed_count_cap, true};
                continue;
            }
            const Ifc_Representation* inner = mapped == nullptr ? nullptr : mapped->mapped_representation();
            if (inner == nullptr) continue;
            const Placed_Count below = count_at(*inner, depth + 1);
            sum.items = add_placed(sum.items, add_placed(below.items, 1));
            sum.triangles = add_placed(sum.triangles, below.triangles);
            sum.faceless = add_placed(sum.faceless, below.faceless);
            sum.endless = sum.endless || below.endless;
        } else if (const Ifc_Geometric_Representation_Item* geometric = item->as_geometric_item()) {
            // Counted as held: packed faces are not unpacked for a count.
            if (geometric->holds_faces())
                sum.triangles = add_placed(sum.triangles, geometric->held_face_count());
            else
                sum.faceless = add_placed(sum.faceless, 1);
        }
    }
    open_.erase(&representation);
    counted_.emplace(&representation, sum);
    return sum;
}

// ---------------------------------------------------------------- representation map

Ifc_Representation_Map::Ifc_Representation_Map(const Step_Entity& record) : Ifc_Node(record) {
    MappingOrigin = referenced_as<Ifc_Placement>(record, 0);
    MappedRepresentation = referenced_as<Ifc_Representation>(record, 1);
}

void Ifc_Representation_Map::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(MappingOrigin, target, source);
    renumber_entity(MappedRepresentation, target, source);
    Ifc_Node::renumber(target, source);
}

void Ifc_Representation_Map::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    write_referenced_entity(MappingOrigin, scratch, file);
    write_referenced_entity(MappedRepresentation, scratch, file);
    Ifc_Node::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_uint(cache_id_of(MappingOrigin));
    block.write_uint(cache_id_of(MappedRepresentation));
    record.write_buffer(block);
}

void Ifc_Representation_Map::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Node::read_cache(record, scratch);
    record.read_buffer(scratch);
    MappingOrigin = cached_entity_as<Ifc_Placement>(scratch.read_uint());
    MappedRepresentation = cached_entity_as<Ifc_Representation>(scratch.read_uint());
}

Ifc_Profile_Def* Ifc_Representation_Map::get_swept_profile() {
    return MappedRepresentation == nullptr ? nullptr : MappedRepresentation->get_swept_profile();
}

// ---------------------------------------------------------------- mapped item

Ifc_Mapped_Item::Ifc_Mapped_Item(const Step_Entity& record) : Ifc_Representation_Item(record) {
    item_kind = mapped_item_kind;
    const uint64_t cuts = mapping_cycles_cut();
    MappingSource = referenced_as<Ifc_Representation_Map>(record, 0);
    MappingTarget = referenced_as<Ifc_Cartesian_Transformation_Operator>(record, 1);
    maps_itself = mapping_cycles_cut() != cuts;
}

Ifc_Representation* Ifc_Mapped_Item::mapped_representation() const {
    return MappingSource == nullptr ? nullptr : MappingSource->MappedRepresentation;
}

void Ifc_Mapped_Item::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(MappingSource, target, source);
    renumber_entity(MappingTarget, target, source);
    Ifc_Representation_Item::renumber(target, source);
}

void Ifc_Mapped_Item::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    write_referenced_entity(MappingSource, scratch, file);
    write_referenced_entity(MappingTarget, scratch, file);
    Ifc_Representation_Item::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_uint(cache_id_of(MappingSource));
    block.write_uint(cache_id_of(MappingTarget));
    write_optional_colour(block, explicit_colour);
    for (const Item_Colour& entry : optional_colours)
        write_optional_colour(block, entry);
    // The cut of a mapping cycle is kept by the references above; the mark that the walks take
    // the cut chain for a cycle is not in them. Last: a cache written before it ends here.
    block.write_byte(maps_itself ? 1 : 0);
    record.write_buffer(block);
}

void Ifc_Mapped_Item::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Representation_Item::read_cache(record, scratch);
    record.read_buffer(scratch);
    MappingSource = cached_entity_as<Ifc_Representation_Map>(scratch.read_uint());
    MappingTarget = cached_entity_as<Ifc_Cartesian_Transformation_Operator>(scratch.read_uint());
    read_optional_colour(scratch, explicit_colour);
    for (Item_Colour& entry : optional_colours)
        read_optional_colour(scratch, entry);
    maps_itself = scratch.read_byte_or(0) != 0;
}

void Ifc_Mapped_Item::add_quantities(Geometry_Quantities& quantities) {
    quantities.mapped_item = true;
    if (Ifc_Representation* inner = mapped_representation()) inner->add_quantities(quantities);
}

bool Ifc_Mapped_Item::update_item_map(int value, Ifc_Item_Map& map) {
    if (map_item_to_product(map, this, value)) return true;
    Ifc_Representation* inner = mapped_representation();
    return inner != nullptr && !places_too_many(*inner) && inner->update_item_map_at(value, map, 1);
}

void Ifc_Mapped_Item::build_geometry() {
    if (Ifc_Representation* inner = mapped_representation(); inner != nullptr && !places_too_many(*inner))
        inner->build_geometry_at(1);
}

void Ifc_Mapped_Item::compute_mesh_edges(double worker_index) {
    if (const Ifc_Representation* inner = mapped_representation();
        inner != nullptr && places_too_many(*inner))
        return;
    compute_mesh_edges_at(static_cast<int>(worker_index), 0);
}

void Ifc_Mapped_Item::compute_mesh_edges_at(int worker_index, int depth) {
    Ifc_Representation* inner = mapped_representation();
    if (inner == nullptr || depth >= max_mapping_depth || OpenGL::walk_stopped()) return;
    for (Ifc_Representation_Item* item : inner->Items) {
        if (Ifc_Geometric_Representation_Item* geometric = item->as_geometric_item())
            geometric->mesh().compute_edges(worker_index);
        else if (auto* mapped = entity_cast<Ifc_Mapped_Item>(item))
            mapped->compute_mesh_edges_at(worker_index, depth + 1);
        else
            item->compute_mesh_edges(worker_index);
    }
}

Ifc_Profile_Def* Ifc_Mapped_Item::get_swept_profile() {
    return MappingSource == nullptr ? nullptr : MappingSource->get_swept_profile();
}

void Ifc_Mapped_Item::apply_mapping(OpenGL::Matrix& matrix) const {
    if (MappingTarget != nullptr) MappingTarget->apply(matrix);
    if (MappingSource != nullptr && MappingSource->MappingOrigin != nullptr)
        MappingSource->MappingOrigin->apply_to_matrix(matrix);
}

// ---------------------------------------------------------------- transformation operators

Ifc_Cartesian_Transformation_Operator::Ifc_Cartesian_Transformation_Operator() {
    cached_.m[0] = DBL_MAX;
}

Ifc_Cartesian_Transformation_Operator::Ifc_Cartesian_Transformation_Operator(const Step_Entity& record)
    : Ifc_Node(record) {
    Axis1 = referenced_as<Ifc_Direction>(record, 0);
    Axis2 = referenced_as<Ifc_Direction>(record, 1);
    LocalOrigin = referenced_as<Ifc_Cartesian_Point>(record, 2);
    restore_offset(LocalOrigin);
    Scale = scale_or(record.get_real(3), 1.0);
    // A scale is above 0: one written as 0, below 0 or not finite is drawn as 1 and kept to be
    // named by the load (an unset one, which most writers leave, reads as 1 without a word).
    const double written = record.get_real(3);
    if (record.is_set(3) && !(written > 0 && std::isfinite(written))) {
        scale_as_written = written;
        number_as_written = record.number;
        Scale = 1.0;
    }
    cached_.m[0] = DBL_MAX;
}

void Ifc_Cartesian_Transformation_Operator::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(Axis1, target, source);
    renumber_entity(Axis2, target, source);
    renumber_entity(LocalOrigin, target, source);
    Ifc_Node::renumber(target, source);
}

void Ifc_Cartesian_Transformation_Operator::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Node::write_cache(record, scratch, file);
    Kv_Record_Block block;
    OpenGL::Matrix current;
    {
        const std::lock_guard<std::mutex> lock(cache_mutex_);
        current = cached_;
    }
    block.write_bytes(current.m, static_cast<int>(sizeof current.m));
    record.write_buffer(block);
}

void Ifc_Cartesian_Transformation_Operator::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Node::read_cache(record, scratch);
    record.read_buffer(scratch);
    OpenGL::Matrix stored;
    scratch.read_bytes(stored.m, static_cast<uint32_t>(sizeof stored.m));
    const std::lock_guard<std::mutex> lock(cache_mutex_);
    cached_ = stored;
    cache_ready_.store(false, std::memory_order_release);
}

void Ifc_Cartesian_Transformation_Operator::compute_matrix(OpenGL::Matrix&) const {}

void Ifc_Cartesian_Transformation_Operator::apply(OpenGL::Matrix& matrix) {
    // Two builder threads may apply one operator first at the same moment; the
    // lock is taken only until the matrix has been computed once.
    if (!cache_ready_.load(std::memory_order_acquire)) {
        const std::lock_guard<std::mutex> lock(cache_mutex_);
        if (cached_.m[0] == DBL_MAX) {
            OpenGL::Matrix computed;
            compute_matrix(computed);
            cached_ = computed;
        }
        cache_ready_.store(true, std::memory_order_release);
    }
    matrix.multiply(cached_);
}

void Ifc_Cartesian_Transformation_Operator::compute_2d(OpenGL::Matrix& matrix, double sx, double sy) const {
    if (LocalOrigin != nullptr) {
        const OpenGL::Vector3d o = LocalOrigin->coordinates();
        matrix.translate(o.x, o.y, o.z);
    }
    OpenGL::Vector2d x, y;
    base_axes_2d(Axis1, Axis2, x, y);
    matrix.multiply_2d_axes(x, y);
    matrix.scale(sx, sy, 1);
}

void Ifc_Cartesian_Transformation_Operator_2D::compute_matrix(OpenGL::Matrix& matrix) const {
    compute_2d(matrix, Scale, Scale);
}

Ifc_Cartesian_Transformation_Operator_2D_non_Uniform::Ifc_Cartesian_Transformation_Operator_2D_non_Uniform(
    const Step_Entity& record)
    : Ifc_Cartesian_Transformation_Operator_2D(record) {
    Scale2 = scale_or(record.get_real(4), Scale);
}

void Ifc_Cartesian_Transformation_Operator_2D_non_Uniform::compute_matrix(OpenGL::Matrix& matrix) const {
    compute_2d(matrix, Scale, Scale2);
}

Ifc_Cartesian_Transformation_Operator_3D::Ifc_Cartesian_Transformation_Operator_3D(const Step_Entity& record)
    : Ifc_Cartesian_Transformation_Operator(record) {
    Axis3 = referenced_as<Ifc_Direction>(record, 4);
}

void Ifc_Cartesian_Transformation_Operator_3D::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(Axis3, target, source);
    Ifc_Cartesian_Transformation_Operator::renumber(target, source);
}

void Ifc_Cartesian_Transformation_Operator_3D::compute_3d(OpenGL::Matrix& matrix, double sx, double sy,
                                                          double sz) const {
    if (LocalOrigin != nullptr) {
        const OpenGL::Vector3d o = LocalOrigin->coordinates();
        matrix.translate(o.x, o.y, o.z);
    }
    OpenGL::Vector3d x, y, z;
    base_axes_3d(Axis1, Axis2, Axis3, x, y, z);
    matrix.multiply_axes(x, y, z);
    matrix.scale(sx, sy, sz);
}

void Ifc_Cartesian_Transformation_Operator_3D::compute_matrix(OpenGL::Matrix& matrix) const {
    compute_3d(matrix, Scale, Scale, Scale);
}

Ifc_Cartesian_Transformation_Operator_3D_non_Uniform::Ifc_Cartesian_Transformation_Operator_3D_non_Uniform(
    const Step_Entity& record)
    : Ifc_Cartesian_Transformation_Operator_3D(record) {
    Scale2 = scale_or(record.get_real(5), Scale);
    Scale3 = scale_or(record.get_real(6), Scale);
}

void Ifc_Cartesian_Transformation_Operator_3D_non_Uniform::compute_matrix(OpenGL::Matrix& matrix) const {
    compute_3d(matrix, Scale, Scale2, Scale3);
}
