// Construction, revision links, renumbering, quantities and the model-cache record of products.
#include "model/product/ifc_product.h"

#include "geometry/face.h"
#include "geometry/solid.h"
#include "model/core/ifc_geometry_quantities.h"
#include "model/core/ifc_model_globals.h"
#include "model/core/ifc_placements.h"
#include "model/geometry/ifc_representations.h"
#include "model/product/ifc_product_representation.h"
#include "model/product/ifc_solid_iterator.h"
#include "model/product/ifc_tree_node.h"
#include "model/registry/ifc_entity_registry.h"

#include "core/kv_buff.h"
#include "core/strings_pool.h"
#include "model/core/ifc_representation_item.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>

OpenGL::Vector3d global_model_offset{0, 0, 0};
Ifc_File_Frame* current_loading_file = nullptr;

namespace {
// Products are read on several threads at once; each moves the counter past its identity.
std::atomic<uint64_t> cache_identity_counter{0};
} // namespace

uint64_t next_cache_identity() {
    return cache_identity_counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

void note_read_cache_identity(uint64_t identity) {
    uint64_t seen = cache_identity_counter.load(std::memory_order_relaxed);
    while (seen < identity &&
           !cache_identity_counter.compare_exchange_weak(seen, identity, std::memory_order_relaxed)) {
    }
}

// Counterparts may be written after this product, so identities are handed out on first need.
int64_t identity_of(Ifc_Product* p) {
    if (p == nullptr) return 0;
    if (p->cache_identity == 0) p->cache_identity = next_cache_identity();
    return static_cast<int64_t>(p->cache_identity);
}

Ifc_Product::Ifc_Product() = default;

Ifc_Product::Ifc_Product(const Step_Entity& record) : Ifc_Object(record) {
    ObjectPlacement = referenced_as<Ifc_Object_Placement>(record, 5);
    Representation = referenced_as<Ifc_Product_Representation>(record, 6);
    owning_file = current_loading_file;
}

Ifc_Product::~Ifc_Product() {
    delete offset_matrix_.exchange(nullptr, std::memory_order_acq_rel);
    solids.clear();
    release_display_lists();
    if (previous_revision != nullptr) {
        previous_revision->next_revision = next_revision;
        if (revision_state != revision_unchanged) {
            if (next_revision == nullptr) previous_revision->remove_revision_flags(0xA8);
        } else if (global_id_map != nullptr && global_id_map->count() > 0 && id > 0 &&
                   previous_revision->id > 0) {
            // An unchanged product freed while a merge renumbers stands for its earlier
            // counterpart: what referred to it goes on to that one.
            global_id_map->set_at(static_cast<uint32_t>(id), static_cast<uint32_t>(previous_revision->id));
        }
    }
    if (next_revision != nullptr) {
        next_revision->previous_revision = previous_revision;
        if (previous_revision == nullptr) next_revision->remove_revision_flags(0x150);
    }
    if (tree_node != nullptr && tree_node->entity == this) tree_node->entity = nullptr;
}

Ifc_Product* Ifc_Product::newest_revision() {
    Ifc_Product* p = this;
    // The links form a chain; a crafted cache could close it into a ring, so the walk is bounded.
    for (int guard = 0; p->next_revision != nullptr && guard < 1 << 20; ++guard)
        p = p->next_revision;
    return p;
}

bool Ifc_Product::differs_from_revision() const {
    if (next_revision != nullptr && next_revision->owning_file != nullptr &&
        next_revision->owning_file->visible)
        return false;
    return (revision_state & revision_deleted) == 0;
}

uint8_t Ifc_Product::revision_file_flag() const {
    if ((revision_state & ~1u) != 0 && owning_file != nullptr) return owning_file->visible;
    return 1;
}

void Ifc_Product::add_revision_flags(uint16_t bits) {
    revision_state = static_cast<uint16_t>(bits | (revision_state & ~1u));
}

void Ifc_Product::remove_revision_flags(uint16_t bits) {
    revision_state = static_cast<uint16_t>(revision_state & ~bits);
    if ((revision_state & 0x1FE) == 0) revision_state = revision_unchanged;
}

bool Ifc_Product::has_geometry() const {
    if (!solids.empty()) return true;
    for (const Mapped_Mesh& m : mapped_meshes)
        if (m.mesh != nullptr && m.mesh->first_face != nullptr) return true;
    if (Representation == nullptr || placements_left_out()) return false;
    // Within the limits (counted above): the representations need not be counted again.
    for (const Ifc_Representation* r : Representation->shapes)
        if (r != nullptr && r->has_geometry_at(0)) return true;
    return false;
}

void Ifc_Product::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(ObjectPlacement, target, source);
    renumber_entity(Representation, target, source);
    const int32_t old_id = id;
    Ifc_Object::renumber(target, source);
    if (global_id_map != nullptr && global_id_map->count() > 0 && old_id > 0 && !renumber_lists_names())
        global_id_map->set_at(static_cast<uint32_t>(old_id), static_cast<uint32_t>(id));
}

void Ifc_Product::add_quantities(Geometry_Quantities& q) {
    q.area = q.volume = 0;
    q.item_count = q.solid_count = 0;
    for (double& v : q.column_volumes)
        v = 0;
    bool doubtful = false;
    Ifc_Solid_Iterator meshes;
    meshes.set_product(this);
    for (OpenGL::Solid* mesh = meshes.first(); mesh; mesh = meshes.next()) {
        if (q.want_area) q.area += mesh->area();
        if (q.want_volume) {
            std::uint8_t unsure = 0;
            q.volume += mesh->volume(unsure);
            doubtful = doubtful || unsure != 0;
        }
        if (q.want_column_volumes) {
            double sums[6] = {};
            mesh->oriented_areas(sums);
            for (int i = 0; i < 6; ++i)
                q.column_volumes[i] += sums[i];
        }
        ++q.solid_count;
    }
    // A mesh whose volume cannot be trusted (not closed) makes the product's volume unknown.
    if (doubtful) q.volume = 0;
    if (Representation == nullptr || own_geometry || placements_left_out()) return;
    // The meshes walked above are the placed copies of the items' meshes: the items add only their
    // own measures (heights, profile sizes), or every area and volume would count twice.
    const bool area = q.want_area, volume = q.want_volume, columns = q.want_column_volumes;
    q.want_area = q.want_volume = q.want_column_volumes = false;
    for (Ifc_Representation* r : Representation->shapes) {
        if (r == nullptr) continue;
        q.item_count = 1;
        r->add_quantities(q);
    }
    q.want_area = area;
    q.want_volume = volume;
    q.want_column_volumes = columns;
}

namespace {

// The area and the six oriented sums of the product's meshes (its own, else its items' meshes as
// placed), measured where they lie: no placed copies are made, so comparing two revisions walks
// each mesh once.
void shape_measures(Ifc_Product& product, double& area, double sums[6]) {
    area = 0;
    std::fill(sums, sums + 6, 0.0);
    if (product.split) return;
    double a = 0, s[6];
    auto add = [&] {
        area += a;
        for (int i = 0; i < 6; ++i)
            sums[i] += s[i];
    };
    if (!product.solids.empty()) {
        for (const auto& solid : product.solids) {
            solid->measure_shape(nullptr, a, s);
            add();
        }
        return;
    }
    // Packed faces are measured where they are packed.
    std::vector<Mapped_Mesh> reached;
    product.collect_mapped_meshes(reached, true);
    for (const Mapped_Mesh& m : reached) {
        if (m.mesh == nullptr) continue;
        bool faced = false;
        const auto measure = [&](const OpenGL::Solid& mesh, const OpenGL::Packed_Faces* packed) {
            faced = mesh.first_face != nullptr || packed != nullptr;
            if (faced) mesh.measure_shape(&m.matrix, a, s, packed);
        };
        if (m.item != nullptr)
            m.item->read_held_faces(measure);
        else
            measure(*m.mesh, nullptr);
        if (faced) add();
    }
}

// The corners and the normal lie side by side, without padding: one comparison of their bytes.
constexpr std::size_t face_shape_bytes = offsetof(OpenGL::Face, texture_slot) - offsetof(OpenGL::Face, p0);
static_assert(offsetof(OpenGL::Face, p1) == offsetof(OpenGL::Face, p0) + sizeof(OpenGL::Vector3d) &&
              offsetof(OpenGL::Face, p2) == offsetof(OpenGL::Face, p1) + sizeof(OpenGL::Vector3d) &&
              offsetof(OpenGL::Face, normal) == offsetof(OpenGL::Face, p2) + sizeof(OpenGL::Vector3d) &&
              face_shape_bytes == 3 * sizeof(OpenGL::Vector3d) + sizeof(OpenGL::Vector3f));

bool same_faces(const OpenGL::Solid& a, const OpenGL::Solid& b) {
    const OpenGL::Face* x = a.first_face;
    const OpenGL::Face* y = b.first_face;
    for (; x != nullptr && y != nullptr; x = x->next, y = y->next)
        if (std::memcmp(&x->p0, &y->p0, face_shape_bytes) != 0) return false;
    return x == nullptr && y == nullptr;
}

// Whether shape_measures reads the very same numbers from both products' own meshes, face for
// face: their measures then come out alike without being taken. False leaves it to the measures.
bool same_own_shapes(const Ifc_Product& a, const Ifc_Product& b) {
    if (a.split || b.split) return a.split && b.split;
    if (a.solids.empty() || a.solids.size() != b.solids.size()) return false;
    for (std::size_t i = 0; i < a.solids.size(); ++i)
        if (a.solids[i] == nullptr || b.solids[i] == nullptr || !same_faces(*a.solids[i], *b.solids[i]))
            return false;
    return true;
}

enum class Boxes { differ, no_meshes, alike };

// The first steps of geometry_differs, from the two boxes.
Boxes compare_boxes(bool mine, const OpenGL::Vector3d& a0, const OpenGL::Vector3d& a1, bool theirs,
                    const OpenGL::Vector3d& b0, const OpenGL::Vector3d& b1) {
    if (!mine) return theirs ? Boxes::differ : Boxes::no_meshes;
    if (!theirs) return Boxes::differ;
    if (OpenGL::distance(a0, b0) >= 0.01 || OpenGL::distance(a1, b1) >= 0.01) return Boxes::differ;
    return Boxes::alike;
}

} // namespace

bool Ifc_Product::geometry_alike_unmeasured(const Ifc_Product& other) const {
    // get_mesh_bounds computes a box again while it has none.
    if (mesh_min.x == DBL_MAX || other.mesh_min.x == DBL_MAX) return false;
    return compare_boxes(mesh_min.x <= mesh_max.x, mesh_min, mesh_max, other.mesh_min.x <= other.mesh_max.x,
                         other.mesh_min, other.mesh_max) == Boxes::alike &&
           same_own_shapes(*this, other);
}

bool Ifc_Product::geometry_differs(Ifc_Product* other) {
    if (other == nullptr) return true;
    OpenGL::Vector3d a0, a1, b0, b1;
    const bool mine = get_mesh_bounds(a0, a1);
    const bool theirs = other->get_mesh_bounds(b0, b1);
    if (const Boxes told = compare_boxes(mine, a0, a1, theirs, b0, b1); told != Boxes::alike)
        return told == Boxes::differ;
    // Same box: the area, then the areas facing each way, tell a turned or reshaped element apart.
    if (same_own_shapes(*this, *other)) return false;
    double area_a = 0, area_b = 0, sums_a[6], sums_b[6];
    shape_measures(*this, area_a, sums_a);
    shape_measures(*other, area_b, sums_b);
    if (std::fabs(area_a - area_b) >= 0.01) return true;
    for (int i = 0; i < 6; ++i)
        if (std::fabs(sums_a[i] - sums_b[i]) >= (i < 3 ? 0.001 : 0.1)) return true;
    return false;
}

void Ifc_Product::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    write_referenced_entity(ObjectPlacement, scratch, file);
    write_referenced_entity(Representation, scratch, file);
    Ifc_Object::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_uint(cache_id_of(ObjectPlacement));
    block.write_uint(cache_id_of(Representation));
    block.write_wstr(nullptr);
    block.write_ushort(revision_state);
    block.write_byte(own_geometry);
    block.write_int(owning_file != nullptr ? owning_file->index : -1);
    block.write_byte(split ? 1 : 0);
    block.write_byte(split_part);
    block.write_int(static_cast<int32_t>(text_objects.size()));
    for (const auto& text : text_objects)
        write_text_object(block, *text);
    KvBuff colours;
    write_explicit_colour(colours, face_override);
    write_explicit_colour(colours, edge_override);
    block.write_buffer(colours);
    // Whether the load left the product's placements out: past what all products together may
    // place, or reaching out of range, is no count of the product alone, which is all a reader
    // could make again. Last: a cache written before it ends here.
    block.write_byte(placements_left_out() ? 1 : 0);
    record.write_buffer(block);
    // A product drawing a shared representation's items keeps no copies; its record holds them
    // as the copies it would own, before any solid added to it, so that the project reads back what
    // own copies would give.
    std::vector<std::unique_ptr<OpenGL::Solid>> shared;
    if (!own_geometry) make_shared_item_copies(shared);
    record.write_int(static_cast<int32_t>(shared.size() + solids.size()));
    for (const auto* list : {&shared, &solids})
        for (const auto& s : *list) {
            KvBuff mesh;
            write_solid_record(mesh, *s);
            record.write_buffer(mesh);
        }
    record.write_int(added_in_revision);
    record.write_int64(identity_of(this));
    // Links not resolved yet (a record read back and written again) keep their identities.
    record.write_int64(previous_revision ? identity_of(previous_revision)
                                         : static_cast<int64_t>(previous_identity));
    record.write_int64(next_revision ? identity_of(next_revision) : static_cast<int64_t>(next_identity));
    record.write_ushort(deleted_in_revision);
}

void Ifc_Product::read_colour_block(KvBuff& scratch) {
    KvBuff colours;
    if (!scratch.read_buffer(colours)) return;
    if (cache_sub_version <= 4) {
        // A short block reads as no colours.
        const uint8_t kind = colours.read_byte_or(0);
        const uint32_t packed = colours.read_uint_or(0);
        const OpenGL::Color c{static_cast<uint8_t>(packed >> 24), static_cast<uint8_t>(packed >> 16),
                              static_cast<uint8_t>(packed >> 8), static_cast<uint8_t>(packed)};
        face_override = Explicit_Colour{static_cast<uint8_t>(kind != 0 && kind != 4), c,
                                        static_cast<uint8_t>(c.alpha == 1)};
        edge_override =
            Explicit_Colour{static_cast<uint8_t>(kind != 0 && kind != 3), c, face_override.keep_alpha};
        if (kind == 1)
            edge_override.colour =
                OpenGL::Color{static_cast<uint8_t>(c.red / 2), static_cast<uint8_t>(c.green / 2),
                              static_cast<uint8_t>(c.blue / 2), 255};
        return;
    }
    read_explicit_colour(colours, face_override);
    read_explicit_colour(colours, edge_override);
}

void Ifc_Product::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Object::read_cache(record, scratch);
    record.read_buffer(scratch);
    ObjectPlacement = cached_entity_as<Ifc_Object_Placement>(scratch.read_uint());
    Representation = cached_entity_as<Ifc_Product_Representation>(scratch.read_uint());
    if (Pooled_Text text = read_interned_id_wstr(scratch)) GlobalId = text;
    revision_state = static_cast<uint16_t>(scratch.read_short_or(static_cast<int16_t>(revision_unchanged)));
    own_geometry = scratch.read_byte_or(0);
    if (cache_sub_version >= 3) owning_file_index = scratch.read_int_or(-1);
    split = scratch.read_byte_or(0) != 0;
    split_part = scratch.read_byte_or(0);
    const int32_t texts = scratch.read_int_or(0);
    // A count the block cannot hold is refused before anything is made.
    if (texts < 0 || static_cast<uint32_t>(texts) > max_cached_text_objects ||
        static_cast<uint64_t>(texts) * cached_text_object_min_bytes > scratch.remaining())
        throw KvReadException();
    text_objects.clear();
    for (int32_t i = 0; i < texts; ++i) {
        auto text = std::make_unique<TextObject>();
        read_text_object(scratch, *text);
        text_objects.push_back(std::move(text));
    }
    read_colour_block(scratch);
    // Only ever leaves out: a product the mark calls drawn is still counted on its first walk.
    if (scratch.read_byte_or(0) != 0) set_placements_left_out(true);
    const int32_t count = record.read_int_or(0);
    // A mesh record is a 4-byte count and at least 21 bytes of content.
    if (count < 0 || static_cast<uint32_t>(count) > max_cached_solids ||
        static_cast<uint64_t>(count) * 25 > record.remaining())
        throw KvReadException();
    for (int32_t i = 0; i < count; ++i) {
        KvBuff mesh;
        record.read_buffer(mesh);
        solids.push_back(new_solid_from_record(mesh));
    }
    added_in_revision = record.read_int_or(0);
    cache_identity = static_cast<uint64_t>(record.read_int64_or(0));
    previous_identity = static_cast<uint64_t>(record.read_int64_or(0));
    next_identity = static_cast<uint64_t>(record.read_int64_or(0));
    // Products added to this model later are written beside these: their identities come after.
    note_read_cache_identity(std::max({cache_identity, previous_identity, next_identity}));
    if (cache_sub_version >= 3) deleted_in_revision = static_cast<uint16_t>(record.read_short_or(0));
}
