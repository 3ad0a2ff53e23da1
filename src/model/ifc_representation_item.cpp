/*
 * Holds the shared behaviour of representation items: their cache records, colours, mesh building,
 * display lists and quantities. The geometric item owns a mesh and a render record. build_geometry
 * fills the mesh through build_mesh under a lock and then colours it; compile_display_lists makes
 * the render record from the finished mesh. The cache stores the item's colours and mesh in one
 * block, using the point, colour and mesh helpers, whose write and read halves must agree field by
 * field.
 */
#include "model/ifc_representation_item.h"

#include "model/ifc_geometry_quantities.h"

#include "core/kv_buff.h"
#include "geometry/face_pool.h"

#include <cstdint>
#include <mutex>

void write_point(KvBuff& block, const OpenGL::Vector3d& p) {
    block.write_double(p.x);
    block.write_double(p.y);
    block.write_double(p.z);
}

// Reads into locals first, because C++ leaves open the order in which the arguments of one call
// are evaluated, and x, y and z could be swapped.
OpenGL::Vector3d read_point(KvBuff& block) {
    const double x = block.read_double();
    const double y = block.read_double();
    const double z = block.read_double();
    return OpenGL::Vector3d(x, y, z);
}

namespace {} // namespace

// An unset entry takes one byte and a set one five, so the reader has to test the flag before it
// reads on.
void write_colour_entry(KvBuff& block, const Item_Colour& entry) {
    block.write_byte(entry.set ? 1 : 0);
    if (!entry.set) return;
    block.write_byte(entry.colour.red);
    block.write_byte(entry.colour.green);
    block.write_byte(entry.colour.blue);
    block.write_byte(entry.colour.alpha);
}

// For an unset entry the colour keeps its former value; only the flag tells whether it counts.
void read_colour_entry(KvBuff& block, Item_Colour& entry) {
    entry.set = block.read_byte_or(0) != 0;
    if (!entry.set) return;
    entry.colour.red = block.read_byte();
    entry.colour.green = block.read_byte();
    entry.colour.blue = block.read_byte();
    entry.colour.alpha = block.read_byte();
}

void Ifc_Representation_Item::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Node::write_cache(record, scratch, file);
    KvBuff block;
    block.write_short(item_kind);
    record.write_buffer(block);
}

void Ifc_Representation_Item::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Node::read_cache(record, scratch);
    record.read_buffer(scratch);
    item_kind = scratch.read_short_or(0);
}

// Changes an existing entry only. An item that is not in the map is not added, and the result is
// false.
bool Ifc_Representation_Item::update_item_map(int value, Ifc_Item_Map& map) {
    const auto found = map.find(this);
    if (found == map.end()) return false;
    found->second = value;
    return true;
}

// Does nothing at this level; the geometric item supplies the version that builds a mesh.
void Ifc_Representation_Item::build_geometry() {}
void Ifc_Representation_Item::compute_mesh_edges(double) {}
Ifc_Profile_Def* Ifc_Representation_Item::get_swept_profile() {
    return nullptr;
}

Ifc_Geometric_Representation_Item::Ifc_Geometric_Representation_Item() = default;

// The display lists belong to the item's render record and are released with the item.
Ifc_Geometric_Representation_Item::~Ifc_Geometric_Representation_Item() {
    release_display_lists(render_record);
}

void Ifc_Geometric_Representation_Item::compile_display_lists() {
    // Without faces there is nothing to compile, and a nonzero weight or face list means it has
    // been done. Repeated calls therefore do not compile a second set of lists.
    if (mesh.first_face == nullptr || render_record.draw_weight != 0 || render_record.face_list != 0) return;
    compile_solid_display_lists(mesh, render_record);
}

Ifc_Geometric_Representation_Item::Ifc_Geometric_Representation_Item(const Step_Entity& record)
    : Ifc_Representation_Item(record) {}

void Ifc_Geometric_Representation_Item::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Representation_Item::write_cache(record, scratch, file);
    KvBuff block;
    write_colour_entry(block, explicit_colour);
    // The number of optional colours is not stored, so the reader must have as many entries as the
    // writer had.
    for (const Item_Colour& entry : optional_colours)
        write_colour_entry(block, entry);
    write_mesh(block, mesh);
    record.write_buffer(block);
}

void Ifc_Geometric_Representation_Item::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Representation_Item::read_cache(record, scratch);
    record.read_buffer(scratch);
    read_colour_entry(scratch, explicit_colour);
    for (Item_Colour& entry : optional_colours)
        read_colour_entry(scratch, entry);
    read_mesh(scratch, mesh);
}

// Adds to the totals and never resets them, so one Geometry_Quantities can collect several items.
// Only the quantities asked for are computed.
void Ifc_Geometric_Representation_Item::add_quantities(Geometry_Quantities& quantities) {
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

namespace {

// Builder threads may reach one item at the same time (an item of a representation map that
// several mapped items place): one builds it while the others wait, then find it built.
// Striped, so that items carry no lock of their own; build_mesh never builds another item
// through build_geometry, so a thread holds one stripe at a time.
std::mutex& item_build_lock(const void* item) {
    constexpr std::size_t stripes = 64;
    static std::mutex locks[stripes];
    // Shifting by 4 drops the low address bits, which are usually equal in aligned objects.
    // Address 0x1230 gives 291, and 291 % 64 is stripe 35. Two items on one stripe merely wait for
    // each other.
    return locks[(reinterpret_cast<std::uintptr_t>(item) >> 4) % stripes];
}

} // namespace

void Ifc_Geometric_Representation_Item::build_geometry() {
    const std::lock_guard<std::mutex> guard(item_build_lock(this));
    // Called each time, so an override of build_mesh has to notice by itself that the mesh is
    // already built.
    build_mesh();
    // The colours are set after build_mesh, so nothing it does to them remains.
    mesh.colour_set = explicit_colour.set ? 1 : 0;
    mesh.colour = explicit_colour.colour;
    const OpenGL::Color& c = explicit_colour.colour;
    // Halves red, green and blue and keeps alpha: 255 becomes 127 and 192 becomes 96. The casts
    // are needed because the division yields an int, which braces will not narrow.
    mesh.second_colour =
        OpenGL::Color{static_cast<std::uint8_t>(c.red / 2), static_cast<std::uint8_t>(c.green / 2),
                      static_cast<std::uint8_t>(c.blue / 2), c.alpha};
}

bool Ifc_Geometric_Representation_Item::has_line_geometry() const {
    return false;
}
void Ifc_Geometric_Representation_Item::draw_lines(const OpenGL::Matrix&) {}
// False means that this item adds nothing; the bounds passed in are left untouched.
bool Ifc_Geometric_Representation_Item::extend_line_bounds(const OpenGL::Matrix&, OpenGL::Vector3d&,
                                                           OpenGL::Vector3d&) {
    return false;
}
// With this default, build_geometry only sets the colours of the mesh.
void Ifc_Geometric_Representation_Item::build_mesh() {}
bool Ifc_Geometric_Representation_Item::text_frame(TextObject&) {
    return false;
}

void write_mesh(KvBuff& block, const OpenGL::Solid& mesh) {
    // The reader trusts this count, so it must equal the number of faces in the chain written
    // below.
    block.write_uint(mesh.face_count);
    for (const OpenGL::Face* f = mesh.first_face; f != nullptr; f = f->next) {
        write_point(block, f->p0);
        write_point(block, f->p1);
        write_point(block, f->p2);
        block.write_float(f->normal.x);
        block.write_float(f->normal.y);
        block.write_float(f->normal.z);
    }
    block.write_uint(static_cast<uint32_t>(mesh.edges.size()));
    for (const OpenGL::Vector3d& p : mesh.edges)
        write_point(block, p);
    block.write_byte(mesh.polyline);
    block.write_byte(mesh.edges_simplified);
    block.write_byte(mesh.edge_set_method);
}

void read_mesh(KvBuff& block, OpenGL::Solid& mesh) {
    mesh.clear_faces();
    mesh.edges.clear();
    const uint32_t face_count = block.read_uint_or(0);
    // Carries the tail from one append to the next, so the faces keep the order in which they were
    // written.
    OpenGL::Face* last = nullptr;
    // Every face is read before it is taken from the pool, so a count larger than
    // the data throws at the end of the data instead of allocating for it.
    for (uint32_t i = 0; i < face_count; ++i) {
        const OpenGL::Vector3d p0 = read_point(block);
        const OpenGL::Vector3d p1 = read_point(block);
        const OpenGL::Vector3d p2 = read_point(block);
        const float nx = block.read_float();
        const float ny = block.read_float();
        const float nz = block.read_float();
        OpenGL::Face* f = OpenGL::new_face();
        f->p0 = p0;
        f->p1 = p1;
        f->p2 = p2;
        f->normal = OpenGL::Vector3f(nx, ny, nz);
        // The cache holds neither links nor textures, so both pointers are set here;
        // append_face_at does the chaining.
        f->next = nullptr;
        f->texture = nullptr;
        last = mesh.append_face_at(last, f);
    }
    const uint32_t edge_count = block.read_uint_or(0);
    for (uint32_t i = 0; i < edge_count; ++i)
        mesh.edges.push_back(read_point(block));
    mesh.polyline = block.read_byte_or(0);
    mesh.edges_simplified = block.read_byte_or(0);
    mesh.edge_set_method = block.read_byte_or(0);
    // Comes last, since any bounds from before belong to the faces and edges that were replaced.
    mesh.reset_bounds();
}
