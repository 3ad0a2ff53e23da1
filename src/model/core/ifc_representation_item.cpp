#include "model/core/ifc_representation_item.h"

#include "model/core/ifc_geometry_quantities.h"
#include "model/core/striped_locks.h"

#include "core/kv_buff.h"
#include "geometry/face_pool.h"
#include "geometry/packed_faces.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

// The cache's numbers are little-endian; on such a machine runs of them are copied as they stand.
static_assert(std::endian::native == std::endian::little);

void write_vector3(KvBuff& block, const OpenGL::Vector3d& p) {
    block.write_double(p.x);
    block.write_double(p.y);
    block.write_double(p.z);
}

OpenGL::Vector3d read_vector3(KvBuff& block) {
    const double x = block.read_double();
    const double y = block.read_double();
    const double z = block.read_double();
    return OpenGL::Vector3d(x, y, z);
}

void write_optional_colour(KvBuff& block, const Item_Colour& entry) {
    block.write_byte(entry.set ? 1 : 0);
    if (!entry.set) return;
    block.write_byte(entry.colour.red);
    block.write_byte(entry.colour.green);
    block.write_byte(entry.colour.blue);
    block.write_byte(entry.colour.alpha);
}

bool read_optional_colour(KvBuff& block, Item_Colour& entry) {
    entry.set = block.read_byte_or(0) != 0;
    if (!entry.set) return false;
    entry.colour.red = block.read_byte();
    entry.colour.green = block.read_byte();
    entry.colour.blue = block.read_byte();
    entry.colour.alpha = block.read_byte();
    return true;
}

void write_vector3f(KvBuff& block, const OpenGL::Vector3f& p) {
    block.write_float(p.x);
    block.write_float(p.y);
    block.write_float(p.z);
}

OpenGL::Vector3f read_vector3f(KvBuff& block) {
    const float x = block.read_float();
    const float y = block.read_float();
    const float z = block.read_float();
    return OpenGL::Vector3f(x, y, z);
}

namespace {

template <typename Points> void write_vector3_points(KvBuff& block, const Points& points) {
    block.write_uint(static_cast<uint32_t>(points.size()));
    if (points.empty()) return;
    if (points.size() > std::numeric_limits<uint32_t>::max() / 24) throw std::bad_alloc();
    // The points' doubles as they stand, in one room (as write_vector3 puts each).
    uint8_t* at = block.append(static_cast<uint32_t>(points.size() * 24), nullptr);
    for (const OpenGL::Vector3d& p : points) {
        const double xyz[3] = {p.x, p.y, p.z};
        std::memcpy(at, xyz, sizeof xyz);
        at += sizeof xyz;
    }
}

} // namespace

void write_vector3_list(KvBuff& block, const std::vector<OpenGL::Vector3d>& points) {
    write_vector3_points(block, points);
}

void write_vector3_list(KvBuff& block, const OpenGL::Edge_Points& points) {
    write_vector3_points(block, points);
}

void read_vector3_list(KvBuff& block, std::vector<OpenGL::Vector3d>& points) {
    const uint32_t count = block.read_uint_or(0);
    if (uint64_t{count} * 24 > block.remaining()) throw KvReadException();
    // The points as they stand: three doubles each, checked to be there above.
    const uint8_t* at = block.position();
    points.reserve(points.size() + count);
    for (uint32_t i = 0; i < count; ++i, at += 24) {
        double xyz[3];
        std::memcpy(xyz, at, sizeof xyz);
        points.emplace_back(xyz[0], xyz[1], xyz[2]);
    }
    block.skip(count * 24);
}

void write_explicit_colour(KvBuff& block, const Explicit_Colour& colour) {
    block.write_byte(colour.present);
    if (!colour.present) return;
    block.write_bytes(&colour.colour, 4);
    block.write_int(colour.keep_alpha ? 1 : 0);
}

void read_explicit_colour(KvBuff& block, Explicit_Colour& colour) {
    colour.present = block.read_byte();
    if (!colour.present) return;
    block.read_bytes(&colour.colour, 4);
    colour.keep_alpha = static_cast<uint8_t>(block.read_int() & 1);
}

void Ifc_Representation_Item::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Node::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_short(item_kind);
    record.write_buffer(block);
}

void Ifc_Representation_Item::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Node::read_cache(record, scratch);
    record.read_buffer(scratch);
    item_kind = scratch.read_short_or(0);
}

bool map_item_to_product(Ifc_Item_Map& map, const Ifc_Node* key, int value) {
    const auto found = map.find(key);
    if (found == map.end()) return false;
    found->second = value;
    return true;
}

bool Ifc_Representation_Item::update_item_map(int value, Ifc_Item_Map& map) {
    return map_item_to_product(map, this, value);
}

void Ifc_Representation_Item::build_geometry() {}
void Ifc_Representation_Item::compute_mesh_edges(double) {}
Ifc_Profile_Def* Ifc_Representation_Item::get_swept_profile() {
    return nullptr;
}

Ifc_Geometric_Representation_Item::Ifc_Geometric_Representation_Item() = default;

namespace {

// The colours build_geometry gives the mesh of an item without an explicit colour.
void apply_default_build_colours(OpenGL::Solid& mesh) {
    const Item_Colour plain;
    const OpenGL::Color& c = plain.colour;
    mesh.colour_set = 0;
    mesh.colour = c;
    mesh.second_colour =
        OpenGL::Color{static_cast<std::uint8_t>(c.red / 2), static_cast<std::uint8_t>(c.green / 2),
                      static_cast<std::uint8_t>(c.blue / 2), c.alpha};
}

bool is_plain_colour(const Item_Colour& colour) {
    const Item_Colour plain;
    return !colour.set && colour.colour.red == plain.colour.red &&
           colour.colour.green == plain.colour.green && colour.colour.blue == plain.colour.blue &&
           colour.colour.alpha == plain.colour.alpha;
}

const OpenGL::Solid& unbuilt_empty_mesh() {
    static const OpenGL::Solid mesh;
    return mesh;
}

const OpenGL::Solid& built_empty_mesh() {
    struct Built_Empty {
        OpenGL::Solid mesh;
        Built_Empty() { apply_default_build_colours(mesh); }
    };
    static const Built_Empty made;
    return made.mesh;
}

// True when the rest of the block is the record an empty mesh writes (its colours plain).
bool is_empty_mesh_record(const KvBuff& block) {
    struct Empty_Record {
        KvBuff bytes;
        Empty_Record() { write_solid_record(bytes, built_empty_mesh()); }
    };
    static const Empty_Record empty;
    const std::uint32_t size = empty.bytes.size();
    return block.remaining() == size && std::memcmp(block.position(), empty.bytes.data(), size) == 0;
}

} // namespace

namespace {

struct Unpack_Locks;
struct Item_Build_Locks;

// Unpacking takes one of these by the mesh part's address: readers after the load may ask for
// one mesh on several threads. Held, it takes the face pool's lock and the packed store's (freeing
// the block), never one of these; those two take no lock.
std::mutex& unpack_lock(const void* item) {
    return striped_lock<Unpack_Locks, 6>(item);
}

} // namespace

Ifc_Geometric_Representation_Item::Mesh_Part::~Mesh_Part() {
    OpenGL::Packed_Faces::Free()(packed.exchange(nullptr, std::memory_order_acq_rel));
    Render_Record* record = render_record.load(std::memory_order_acquire);
    if (record == nullptr) return;
    release_display_lists(*record);
    delete record;
}

Ifc_Geometric_Representation_Item::~Ifc_Geometric_Representation_Item() {
    delete mesh_part_.load(std::memory_order_acquire);
}

Render_Record& Ifc_Geometric_Representation_Item::render_record() {
    std::atomic<Render_Record*>& slot = mesh_part().render_record;
    if (Render_Record* held = slot.load(std::memory_order_acquire)) return *held;
    auto made = std::make_unique<Render_Record>();
    Render_Record* expected = nullptr;
    if (slot.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel,
                                     std::memory_order_acquire))
        return *made.release();
    return *expected;
}

const Render_Record* Ifc_Geometric_Representation_Item::held_render_record() const noexcept {
    const Mesh_Part* part = mesh_part_.load(std::memory_order_acquire);
    return part != nullptr ? part->render_record.load(std::memory_order_acquire) : nullptr;
}

Ifc_Geometric_Representation_Item::Mesh_Part& Ifc_Geometric_Representation_Item::make_mesh_part() {
    auto made = std::make_unique<Mesh_Part>();
    if (built_without_mesh_ != 0) apply_default_build_colours(made->mesh);
    Mesh_Part* expected = nullptr;
    if (mesh_part_.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel,
                                           std::memory_order_acquire))
        return *made.release();
    return *expected;
}

const OpenGL::Solid& Ifc_Geometric_Representation_Item::mesh() const {
    Mesh_Part* part = mesh_part_.load(std::memory_order_acquire);
    if (part != nullptr) {
        if (part->packed.load(std::memory_order_acquire) != nullptr) unpack_faces(*part);
        return part->mesh;
    }
    return built_without_mesh_ != 0 ? built_empty_mesh() : unbuilt_empty_mesh();
}

const OpenGL::Solid& Ifc_Geometric_Representation_Item::held_mesh() const {
    if (const Mesh_Part* part = mesh_part_.load(std::memory_order_acquire)) return part->mesh;
    return built_without_mesh_ != 0 ? built_empty_mesh() : unbuilt_empty_mesh();
}

std::uint32_t Ifc_Geometric_Representation_Item::held_face_count() const noexcept {
    const Mesh_Part* part = mesh_part_.load(std::memory_order_acquire);
    if (part == nullptr) return 0;
    // The count of packed faces is written before they are published and never changes; the
    // mesh's is written by the unpacking before it clears the pointer.
    return part->packed.load(std::memory_order_acquire) != nullptr ? part->packed_faces
                                                                   : part->mesh.face_count;
}

bool Ifc_Geometric_Representation_Item::holds_faces() const noexcept {
    const Mesh_Part* part = mesh_part_.load(std::memory_order_acquire);
    return part != nullptr &&
           (part->packed.load(std::memory_order_acquire) != nullptr || part->mesh.first_face != nullptr);
}

void Ifc_Geometric_Representation_Item::read_held_faces_with(Held_Faces_Reader read, void* context) const {
    const Mesh_Part* part = mesh_part_.load(std::memory_order_acquire);
    if (part == nullptr) {
        read(context, held_mesh(), nullptr);
        return;
    }
    // Faces are packed only where no other thread reads the mesh: unpacked now, they stay so.
    if (part->packed.load(std::memory_order_acquire) == nullptr) {
        read(context, part->mesh, nullptr);
        return;
    }
    const std::lock_guard<std::mutex> hold(unpack_lock(part));
    read(context, part->mesh, part->packed.load(std::memory_order_acquire));
}

OpenGL::Packed_Faces::Owner Ifc_Geometric_Representation_Item::hold_packed_faces() const noexcept {
    const Mesh_Part* part = mesh_part_.load(std::memory_order_acquire);
    if (part == nullptr || part->packed.load(std::memory_order_acquire) == nullptr) return {};
    // Under the unpacking's lock: the faces cannot go between the look and the hold.
    const std::lock_guard<std::mutex> hold(unpack_lock(part));
    const OpenGL::Packed_Faces* packed = part->packed.load(std::memory_order_acquire);
    return packed != nullptr ? packed->hold_again() : OpenGL::Packed_Faces::Owner{};
}

bool Ifc_Geometric_Representation_Item::faces_packed() const noexcept {
    const Mesh_Part* part = mesh_part_.load(std::memory_order_acquire);
    return part != nullptr && part->packed.load(std::memory_order_acquire) != nullptr;
}

void Ifc_Geometric_Representation_Item::free_mesh() noexcept {
    delete mesh_part_.exchange(nullptr, std::memory_order_acq_rel);
}

bool Ifc_Geometric_Representation_Item::pack_faces() noexcept {
    Mesh_Part* part = mesh_part_.load(std::memory_order_acquire);
    if (part == nullptr || part->packed.load(std::memory_order_acquire) != nullptr) return false;
    OpenGL::Solid& own = part->mesh;
    std::uint32_t listed = 0;
    for (const OpenGL::Face* f = own.first_face; f != nullptr && listed <= own.face_count; f = f->next)
        ++listed;
    if (own.first_face == nullptr || listed != own.face_count) return false;
    OpenGL::Packed_Faces::Owner packed;
    try {
        packed = OpenGL::Packed_Faces::pack(own);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The rest of the mesh (edges, colours, flags, box) stays as it is.
    OpenGL::free_face_list(own.first_face);
    own.first_face = nullptr;
    own.face_count = 0;
    part->packed_faces = packed->face_count();
    part->packed.store(packed.release(), std::memory_order_release);
    return true;
}

void Ifc_Geometric_Representation_Item::take_packed_faces(OpenGL::Packed_Faces* faces) noexcept {
    Mesh_Part* part = mesh_part_.load(std::memory_order_acquire);
    if (part == nullptr || faces == nullptr) {
        OpenGL::Packed_Faces::Free()(faces);
        return;
    }
    part->packed_faces = faces->face_count();
    OpenGL::Packed_Faces::Free()(part->packed.exchange(faces, std::memory_order_acq_rel));
}

void Ifc_Geometric_Representation_Item::unpack_faces(Mesh_Part& part) {
    const std::lock_guard<std::mutex> hold(unpack_lock(&part));
    OpenGL::Packed_Faces* packed = part.packed.load(std::memory_order_acquire);
    if (packed == nullptr) return;
    // Throws std::bad_alloc with the faces still packed.
    packed->unpack_into(part.mesh);
    part.packed.store(nullptr, std::memory_order_release);
    OpenGL::Packed_Faces::Free()(packed);
}

void Ifc_Geometric_Representation_Item::compile_display_lists() {
    if (!holds_faces()) return;
    Render_Record& record = render_record();
    if (record.draw_weight != 0 || record.face_list != 0) return;
    const OpenGL::Packed_Faces::Owner packed = hold_packed_faces();
    compile_solid_display_lists(held_mesh(), record, packed.get());
}

void Ifc_Geometric_Representation_Item::decide_placed_origin(double scale) {
    if (!holds_mesh()) return;
    const OpenGL::Packed_Faces::Owner packed = hold_packed_faces();
    held_mesh().decide_placed_origin(scale, packed.get());
}

Ifc_Geometric_Representation_Item::Ifc_Geometric_Representation_Item(const Step_Entity& record)
    : Ifc_Representation_Item(record) {}

void Ifc_Geometric_Representation_Item::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Representation_Item::write_cache(record, scratch, file);
    Kv_Record_Block block;
    write_optional_colour(block, explicit_colour);
    for (const Item_Colour& entry : optional_colours)
        write_optional_colour(block, entry);
    if (Mesh_Part* part = mesh_part_.load(std::memory_order_acquire);
        part != nullptr && part->packed.load(std::memory_order_acquire) != nullptr) {
        // The record the unpacked mesh writes, without unpacking it.
        const std::lock_guard<std::mutex> hold(unpack_lock(part));
        const OpenGL::Packed_Faces* packed = part->packed.load(std::memory_order_acquire);
        // Faces another item's record of this cache holds whole are named by that item.
        Written_Packed_Faces* written = written_packed_faces();
        const auto holder =
            written != nullptr ? written->holders.find(packed) : decltype(written->holders)::iterator{};
        if (written != nullptr && holder != written->holders.end()) {
            write_solid_record_naming(block, part->mesh, *packed, holder->second);
        } else if (write_solid_record(block, part->mesh, packed, true) && written != nullptr && id > 0) {
            written->holders.emplace(packed, id);
        }
    } else {
        write_solid_record(block, std::as_const(*this).mesh());
    }
    record.write_buffer(block);
}

void Ifc_Geometric_Representation_Item::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Representation_Item::read_cache(record, scratch);
    record.read_buffer(scratch);
    read_optional_colour(scratch, explicit_colour);
    for (Item_Colour& entry : optional_colours)
        read_optional_colour(scratch, entry);
    if (!holds_mesh() && is_empty_mesh_record(scratch)) {
        // Reading it would give the mesh the build leaves an item of the plain colour.
        scratch.skip(scratch.remaining());
        built_without_mesh_ = 1;
        return;
    }
    read_solid_record(scratch, mesh(), this);
}

namespace {

void add_mesh_quantities(OpenGL::Solid& mesh, Geometry_Quantities& quantities) {
    if (quantities.want_area) quantities.area += mesh.area();
    if (quantities.want_volume) {
        std::uint8_t doubtful = 0;
        quantities.volume += mesh.volume(doubtful);
    }
    if (quantities.want_column_volumes) {
        double sums[6] = {};
        mesh.oriented_areas(sums);
        for (int i = 0; i < 6; ++i)
            quantities.column_volumes[i] += sums[i];
    }
}

} // namespace

void Ifc_Geometric_Representation_Item::add_quantities(Geometry_Quantities& quantities) {
    // A product's items add their own measures alone (its copies' areas and volumes are counted
    // from the copies): their meshes, packed or not, are not read.
    if (!quantities.want_area && !quantities.want_volume && !quantities.want_column_volumes) return;
    if (holds_mesh()) {
        add_mesh_quantities(mesh(), quantities);
        return;
    }
    // An item without a mesh counts as the empty mesh it would hold.
    OpenGL::Solid empty;
    add_mesh_quantities(empty, quantities);
}

namespace {

// Builder threads may reach one item at the same time (an item of a representation map that
// several mapped items place): one builds it while the others wait, then find it built.
// Striped, so that items carry no lock of their own; build_mesh never builds another item
// through build_geometry, so a thread holds one stripe at a time. The address is mixed before it
// picks a stripe: items of one class lie at a fixed distance from each other in the entity
// store, and its low bits alone put a third of a railway's sectioned solids behind two stripes,
// each worker waiting for others' unrelated items. A stripe is taken for a whole build, so there
// are many.
std::mutex& item_build_lock(const void* item) {
    return striped_lock<Item_Build_Locks, 9>(item);
}

} // namespace

void Ifc_Geometric_Representation_Item::build_geometry() {
    const std::lock_guard<std::mutex> guard(item_build_lock(this));
    build_mesh();
    if (!holds_mesh() && is_plain_colour(explicit_colour)) {
        // Nothing to keep: a mesh asked for later takes these colours when it is made.
        built_without_mesh_ = 1;
        return;
    }
    OpenGL::Solid& mesh = this->mesh();
    // Meshes that push their edges one by one leave up to half of the room unused: the list is
    // packed, or else its spare room given back.
    mesh.edges.pack();
    mesh.edges.shrink_to_fit();
    mesh.colour_set = explicit_colour.set ? 1 : 0;
    mesh.colour = explicit_colour.colour;
    const OpenGL::Color& c = explicit_colour.colour;
    mesh.second_colour =
        OpenGL::Color{static_cast<std::uint8_t>(c.red / 2), static_cast<std::uint8_t>(c.green / 2),
                      static_cast<std::uint8_t>(c.blue / 2), c.alpha};
}

bool Ifc_Geometric_Representation_Item::has_line_geometry() const {
    return false;
}
void Ifc_Geometric_Representation_Item::draw_lines(const OpenGL::Matrix&) {}
bool Ifc_Geometric_Representation_Item::extend_line_bounds(const OpenGL::Matrix&, OpenGL::Vector3d&,
                                                           OpenGL::Vector3d&) {
    return false;
}
void Ifc_Geometric_Representation_Item::build_mesh() {}
bool Ifc_Geometric_Representation_Item::text_frame(TextObject&) {
    return false;
}

namespace {
std::mutex parts_left_out_lock;
std::vector<std::string> parts_left_out;
} // namespace

void note_item_part_left_out(std::string line) {
    const std::lock_guard<std::mutex> guard(parts_left_out_lock);
    parts_left_out.push_back(std::move(line));
}

std::vector<std::string> take_item_parts_left_out() {
    const std::lock_guard<std::mutex> guard(parts_left_out_lock);
    return std::exchange(parts_left_out, {});
}
