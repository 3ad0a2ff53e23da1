// The mesh record of the model cache, in its two forms: the faces as they stand (nine doubles of
// corners and three floats of normal each), or numbered (each bitwise distinct corner and normal
// once, the faces and the edge points as their numbers). The writer takes whichever is smaller;
// a reader knows the numbered form by its first word, which no face count of the other can be.
#include "model/core/ifc_representation_item.h"

#include "core/kv_buff.h"
#include "geometry/face_pool.h"
#include "geometry/packed_faces.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace {

thread_local Mesh_Record_Sink* mesh_record_sink = nullptr;

// A face as the plain form holds it: nine doubles and three floats.
constexpr uint32_t face_record_bytes = 9 * 8 + 3 * 4;
constexpr uint32_t corner_bytes = 3 * 8;
constexpr uint32_t normal_bytes = 3 * 4;
// The first word of a numbered record. A plain record begins with its face count, and a count
// this high would need 360 GB of faces.
constexpr uint32_t numbered_mesh_mark = 0xFFFFFFFFu;
// The first word of a numbered record whose faces the saving model held packed (an item's mesh
// that nothing read again once its one placed copy was made): the reader packs them again as it
// reads them. Written from sub-version 8 on (a reader of 7 would take it for a face count past
// its record, which no record holds); like the numbered form's, it tells its own form.
constexpr uint32_t packed_numbered_mesh_mark = 0xFFFFFFFEu;
// The first word of a record whose packed faces another item's record holds, named by that item's
// id (sub-version 11 on): the record holds the mesh's edge points and fields alone.
constexpr uint32_t named_packed_mesh_mark = 0xFFFFFFFDu;

thread_local Named_Packed_Faces* named_faces_of_thread = nullptr;
thread_local Written_Packed_Faces* written_faces_of_thread = nullptr;

// The bytes of a number of a table of `count` entries.
uint32_t number_bytes(uint32_t count) {
    return count <= 0x100u ? 1u : count <= 0x10000u ? 2u : 4u;
}

void put_number(uint8_t*& at, uint32_t value, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; ++i)
        *at++ = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t number_at(const uint8_t* at, uint32_t bytes) {
    if (bytes == 1) return at[0];
    if (bytes == 2) return uint32_t{at[0]} | (uint32_t{at[1]} << 8);
    return uint32_t{at[0]} | (uint32_t{at[1]} << 8) | (uint32_t{at[2]} << 16) | (uint32_t{at[3]} << 24);
}

// Values told apart bit for bit (a corner of -0.0 is not one of 0.0, nor a NaN of another NaN's
// bits), numbered in the order first met. Its room is kept from mesh to mesh on the thread.
template <std::size_t Bytes> class Distinct_Values {
public:
    void clear(std::size_t most) {
        values_.clear();
        std::size_t room = 16;
        while (room < 2 * most)
            room *= 2;
        slots_.assign(room, 0);
    }
    uint32_t number_of(const void* value) {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash(value) & mask;; at = (at + 1) & mask) {
            const uint32_t slot = slots_[at];
            if (slot == 0) {
                const auto number = static_cast<uint32_t>(values_.size() / Bytes);
                const auto* bytes = static_cast<const uint8_t*>(value);
                values_.insert(values_.end(), bytes, bytes + Bytes);
                slots_[at] = number + 1;
                return number;
            }
            if (std::memcmp(values_.data() + std::size_t{slot - 1} * Bytes, value, Bytes) == 0)
                return slot - 1;
        }
    }
    uint32_t count() const { return static_cast<uint32_t>(values_.size() / Bytes); }
    const uint8_t* data() const { return values_.data(); }

private:
    static std::size_t hash(const void* value) {
        std::uint64_t h = 0x9E3779B97F4A7C15ull;
        const auto* bytes = static_cast<const uint8_t*>(value);
        for (std::size_t i = 0; i < Bytes; i += 4) {
            std::uint32_t word;
            std::memcpy(&word, bytes + i, 4);
            h = (h ^ word) * 0xFF51AFD7ED558CCDull;
            h ^= h >> 32;
        }
        return static_cast<std::size_t>(h);
    }
    std::vector<uint8_t> values_;
    std::vector<uint32_t> slots_;
};

// A mesh's faces and edge points numbered: first the tables, then which form is smaller.
struct Numbered_Mesh {
    static constexpr std::size_t large_room = std::size_t{1} << 16;
    Distinct_Values<corner_bytes> corners;
    Distinct_Values<normal_bytes> normals;
    // Per face its three corners' numbers and its normal's, then per edge point its corner's.
    std::vector<uint32_t> face_corners;
    std::vector<uint32_t> face_normals;
    std::vector<uint32_t> edge_corners;

    void add_face(const OpenGL::Vector3d& p0, const OpenGL::Vector3d& p1, const OpenGL::Vector3d& p2,
                  const OpenGL::Vector3f& n) {
        for (const OpenGL::Vector3d* p : {&p0, &p1, &p2}) {
            const double xyz[3] = {p->x, p->y, p->z};
            face_corners.push_back(corners.number_of(xyz));
        }
        const float normal[3] = {n.x, n.y, n.z};
        face_normals.push_back(normals.number_of(normal));
    }
    // The room of a large mesh is given back: a save must not keep it for the session.
    void release_if_large() {
        if (face_corners.capacity() <= large_room) return;
        *this = Numbered_Mesh();
    }
    uint64_t bytes() const {
        const uint64_t corner_number = number_bytes(corners.count());
        return 4 * 4 + uint64_t{corners.count()} * corner_bytes + uint64_t{normals.count()} * normal_bytes +
               face_normals.size() * (3 * corner_number + number_bytes(normals.count())) + 4 +
               edge_corners.size() * corner_number;
    }
};

Numbered_Mesh& numbered_mesh_room() {
    thread_local Numbered_Mesh room;
    return room;
}

void number_mesh(Numbered_Mesh& out, const OpenGL::Solid& mesh, const OpenGL::Packed_Faces* packed) {
    const uint32_t faces = packed != nullptr ? packed->face_count() : mesh.face_count;
    out.face_corners.clear();
    out.face_normals.clear();
    out.edge_corners.clear();
    out.corners.clear(std::size_t{3} * faces + mesh.edges.size());
    out.normals.clear(faces);
    if (packed != nullptr) {
        for (uint32_t i = 0; i < faces; ++i) {
            OpenGL::Vector3d p0, p1, p2;
            OpenGL::Vector3f n;
            std::uint32_t slot = 0;
            packed->face(i, p0, p1, p2, n, slot);
            out.add_face(p0, p1, p2, n);
        }
    } else {
        for (const OpenGL::Face* f = mesh.first_face; f != nullptr; f = f->next)
            out.add_face(f->p0, f->p1, f->p2, f->normal);
    }
    for (std::size_t i = 0; i < mesh.edges.size(); ++i) {
        const OpenGL::Vector3d p = mesh.edges[i];
        const double xyz[3] = {p.x, p.y, p.z};
        out.edge_corners.push_back(out.corners.number_of(xyz));
    }
}

void write_numbered_faces(KvBuff& block, const Numbered_Mesh& m, uint32_t mark) {
    const uint32_t corner_number = number_bytes(m.corners.count());
    const uint32_t normal_number = number_bytes(m.normals.count());
    block.write_uint(mark);
    block.write_uint(static_cast<uint32_t>(m.face_normals.size()));
    block.write_uint(m.corners.count());
    block.write_bytes(m.corners.data(), static_cast<int>(m.corners.count() * corner_bytes));
    block.write_uint(m.normals.count());
    block.write_bytes(m.normals.data(), static_cast<int>(m.normals.count() * normal_bytes));
    const auto face_bytes =
        static_cast<uint32_t>(m.face_normals.size() * (3 * corner_number + normal_number));
    uint8_t* at = block.append(face_bytes, nullptr);
    for (const uint32_t n : m.face_corners)
        put_number(at, n, corner_number);
    for (const uint32_t n : m.face_normals)
        put_number(at, n, normal_number);
    block.write_uint(static_cast<uint32_t>(m.edge_corners.size()));
    if (m.edge_corners.empty()) return;
    at = block.append(static_cast<uint32_t>(m.edge_corners.size() * corner_number), nullptr);
    for (const uint32_t n : m.edge_corners)
        put_number(at, n, corner_number);
}

void write_plain_faces(KvBuff& block, const OpenGL::Solid& mesh, const OpenGL::Packed_Faces* packed) {
    // Each face as it stands (the bytes of write_vector3 and write_vector3f), a run of faces to a
    // room.
    constexpr uint32_t faces_a_room = 1024;
    if (packed != nullptr) {
        // The mesh's list is empty: its faces are the packed ones.
        block.write_uint(packed->face_count());
        for (uint32_t first = 0; first < packed->face_count(); first += faces_a_room) {
            const uint32_t n = std::min(faces_a_room, packed->face_count() - first);
            uint8_t* at = block.append(n * face_record_bytes, nullptr);
            for (uint32_t i = first; i < first + n; ++i, at += face_record_bytes) {
                OpenGL::Vector3d p0, p1, p2;
                OpenGL::Vector3f n3;
                std::uint32_t slot = 0;
                packed->face(i, p0, p1, p2, n3, slot);
                const double corners[9] = {p0.x, p0.y, p0.z, p1.x, p1.y, p1.z, p2.x, p2.y, p2.z};
                const float normal[3] = {n3.x, n3.y, n3.z};
                std::memcpy(at, corners, sizeof corners);
                std::memcpy(at + sizeof corners, normal, sizeof normal);
            }
        }
    } else {
        block.write_uint(mesh.face_count);
    }
    for (const OpenGL::Face* f = packed != nullptr ? nullptr : mesh.first_face; f != nullptr;) {
        uint32_t n = 0;
        const OpenGL::Face* end = f;
        for (; end != nullptr && n < faces_a_room; end = end->next)
            ++n;
        uint8_t* at = block.append(n * face_record_bytes, nullptr);
        for (; f != end; f = f->next, at += face_record_bytes) {
            const double corners[9] = {f->p0.x, f->p0.y, f->p0.z, f->p1.x, f->p1.y,
                                       f->p1.z, f->p2.x, f->p2.y, f->p2.z};
            const float normal[3] = {f->normal.x, f->normal.y, f->normal.z};
            std::memcpy(at, corners, sizeof corners);
            std::memcpy(at + sizeof corners, normal, sizeof normal);
        }
    }
    write_vector3_list(block, mesh.edges);
}

OpenGL::Vector3d corner_at(const uint8_t* corners, uint32_t number) {
    double xyz[3];
    std::memcpy(xyz, corners + std::size_t{number} * corner_bytes, sizeof xyz);
    return OpenGL::Vector3d(xyz[0], xyz[1], xyz[2]);
}

// Every number of a run below its table's count; throws KvReadException otherwise.
void check_numbers(const uint8_t* at, uint64_t count, uint32_t bytes, uint32_t table) {
    for (uint64_t i = 0; i < count; ++i, at += bytes)
        if (number_at(at, bytes) >= table) throw KvReadException();
}

// The numbered form after its mark. Every count is held against the bytes left and every number
// against its table before a face is taken from the pool: a lying record throws with the mesh
// left empty.
void read_numbered_faces(KvBuff& block, OpenGL::Solid& mesh, OpenGL::Packed_Faces::Owner* packed) {
    const uint32_t face_count = block.read_uint();
    const uint32_t corner_count = block.read_uint();
    if (uint64_t{corner_count} * corner_bytes > block.remaining()) throw KvReadException();
    const uint8_t* corners = block.position();
    block.skip(corner_count * corner_bytes);
    const uint32_t normal_count = block.read_uint();
    if (uint64_t{normal_count} * normal_bytes > block.remaining()) throw KvReadException();
    const uint8_t* normals = block.position();
    block.skip(normal_count * normal_bytes);
    const uint32_t corner_number = number_bytes(corner_count);
    const uint32_t normal_number = number_bytes(normal_count);
    const uint64_t face_bytes = uint64_t{face_count} * (3 * corner_number + normal_number);
    if (face_bytes > block.remaining()) throw KvReadException();
    const uint8_t* face_corners = block.position();
    const uint8_t* face_normals = face_corners + uint64_t{face_count} * 3 * corner_number;
    check_numbers(face_corners, uint64_t{face_count} * 3, corner_number, corner_count);
    check_numbers(face_normals, face_count, normal_number, normal_count);
    block.skip(static_cast<uint32_t>(face_bytes));
    const uint32_t edge_count = block.read_uint();
    if (uint64_t{edge_count} * corner_number > block.remaining()) throw KvReadException();
    const uint8_t* edge_corners = block.position();
    check_numbers(edge_corners, edge_count, corner_number, corner_count);
    block.skip(edge_count * corner_number);

    if (packed != nullptr) {
        // The faces packed straight from their numbers, as the saving model held them: taken
        // from the pool and packed again, each corner was hashed to find what the numbers say.
        OpenGL::Packed_Faces::Numbered numbered;
        numbered.corners = corners;
        numbered.corner_count = corner_count;
        numbered.normals = normals;
        numbered.normal_count = normal_count;
        numbered.corner_numbers = face_corners;
        numbered.corner_number_bytes = corner_number;
        numbered.normal_numbers = face_normals;
        numbered.normal_number_bytes = normal_number;
        numbered.faces = face_count;
        *packed = OpenGL::Packed_Faces::from_numbers(numbered);
    }
    OpenGL::Face* f = packed != nullptr ? nullptr : OpenGL::new_face_chain(face_count);
    mesh.first_face = f;
    mesh.face_count = packed != nullptr ? 0 : face_count;
    for (; f != nullptr; f = f->next, face_corners += 3 * corner_number, face_normals += normal_number) {
        f->p0 = corner_at(corners, number_at(face_corners, corner_number));
        f->p1 = corner_at(corners, number_at(face_corners + corner_number, corner_number));
        f->p2 = corner_at(corners, number_at(face_corners + 2 * corner_number, corner_number));
        float normal[3];
        std::memcpy(normal, normals + std::size_t{number_at(face_normals, normal_number)} * normal_bytes,
                    sizeof normal);
        f->normal = OpenGL::Vector3f(normal[0], normal[1], normal[2]);
        f->clear_texture();
    }
    // The edge points packed from their numbers where that pays, as pack() would pack them (the
    // corners differ bit for bit): made as a plain list first, every point was copied twice and
    // hashed again into pack()'s index only to find what the numbers say.
    mesh.edges.assign_numbered(corners, corner_count, edge_corners, corner_number, edge_count);
}

void read_plain_faces(KvBuff& block, OpenGL::Solid& mesh, uint32_t face_count) {
    // The faces are taken from the pool in one run once the record is known to hold them all,
    // so that a count larger than the data throws instead of allocating for it.
    if (uint64_t{face_count} * face_record_bytes > block.remaining()) throw KvReadException();
    OpenGL::Face* f = OpenGL::new_face_chain(face_count);
    mesh.first_face = f;
    mesh.face_count = face_count;
    const uint8_t* at = block.position();
    for (; f != nullptr; f = f->next, at += face_record_bytes) {
        double corners[9];
        float normal[3];
        std::memcpy(corners, at, sizeof corners);
        std::memcpy(normal, at + sizeof corners, sizeof normal);
        f->p0 = OpenGL::Vector3d(corners[0], corners[1], corners[2]);
        f->p1 = OpenGL::Vector3d(corners[3], corners[4], corners[5]);
        f->p2 = OpenGL::Vector3d(corners[6], corners[7], corners[8]);
        f->normal = OpenGL::Vector3f(normal[0], normal[1], normal[2]);
        f->clear_texture();
    }
    block.skip(face_count * face_record_bytes);
    std::vector<OpenGL::Vector3d> edge_points;
    read_vector3_list(block, edge_points);
    mesh.edges = std::move(edge_points);
}

// The fields after the faces and edge points: the flags, the oriented flag, the volume factor and
// the colour.
void write_mesh_fields(KvBuff& block, const OpenGL::Solid& mesh);

// The form naming another item's faces after its mark: the faces' holder and count, then the edge
// points, every count held against the bytes left and every number against the table.
Named_Packed_Faces::Note read_named_faces(KvBuff& block, OpenGL::Solid& mesh,
                                          Ifc_Geometric_Representation_Item* packs) {
    const auto holder_id = static_cast<std::int32_t>(block.read_uint());
    const uint32_t faces = block.read_uint();
    if (faces == 0) throw KvReadException();
    const uint32_t corner_count = block.read_uint();
    if (uint64_t{corner_count} * corner_bytes > block.remaining()) throw KvReadException();
    const uint8_t* corners = block.position();
    block.skip(corner_count * corner_bytes);
    const uint32_t corner_number = number_bytes(corner_count);
    const uint32_t edge_count = block.read_uint();
    if (uint64_t{edge_count} * corner_number > block.remaining()) throw KvReadException();
    const uint8_t* edge_corners = block.position();
    check_numbers(edge_corners, edge_count, corner_number, corner_count);
    block.skip(edge_count * corner_number);
    mesh.edges.assign_numbered(corners, corner_count, edge_corners, corner_number, edge_count);
    return Named_Packed_Faces::Note{packs, holder_id, faces};
}

} // namespace

void set_mesh_record_sink(Mesh_Record_Sink* sink) noexcept {
    mesh_record_sink = sink;
}

void Named_Packed_Faces::note(const Note& note) {
    const std::lock_guard<std::mutex> hold(lock_);
    notes_.push_back(note);
}

std::vector<Named_Packed_Faces::Note> Named_Packed_Faces::take() {
    const std::lock_guard<std::mutex> hold(lock_);
    return std::exchange(notes_, {});
}

void set_named_packed_faces(Named_Packed_Faces* notes) noexcept {
    named_faces_of_thread = notes;
}

Named_Packed_Faces* named_packed_faces() noexcept {
    return named_faces_of_thread;
}

void set_written_packed_faces(Written_Packed_Faces* written) noexcept {
    written_faces_of_thread = written;
}

Written_Packed_Faces* written_packed_faces() noexcept {
    return written_faces_of_thread;
}

bool write_solid_record(KvBuff& block, const OpenGL::Solid& mesh, const OpenGL::Packed_Faces* packed,
                        bool keep_packed) {
    const uint32_t faces = packed != nullptr ? packed->face_count() : mesh.face_count;
    const uint64_t plain_bytes =
        4 + uint64_t{faces} * face_record_bytes + 4 + uint64_t{mesh.edges.size()} * corner_bytes;
    // A mesh without faces keeps the plain form: an item's empty mesh is known by its bytes.
    bool numbered = false;
    if (faces > 0) {
        Numbered_Mesh& room = numbered_mesh_room();
        number_mesh(room, mesh, packed);
        numbered = room.bytes() < plain_bytes;
        if (numbered)
            write_numbered_faces(block, room,
                                 keep_packed && packed != nullptr ? packed_numbered_mesh_mark
                                                                  : numbered_mesh_mark);
        room.release_if_large();
    }
    if (!numbered) write_plain_faces(block, mesh, packed);
    write_mesh_fields(block, mesh);
    return numbered && keep_packed && packed != nullptr;
}

void write_solid_record_naming(KvBuff& block, const OpenGL::Solid& mesh, const OpenGL::Packed_Faces& packed,
                               std::int32_t holder_id) {
    block.write_uint(named_packed_mesh_mark);
    block.write_uint(static_cast<uint32_t>(holder_id));
    block.write_uint(packed.face_count());
    // The edge points numbered into a table of their own points (each bitwise distinct one once).
    Numbered_Mesh& room = numbered_mesh_room();
    room.face_corners.clear();
    room.face_normals.clear();
    room.edge_corners.clear();
    room.corners.clear(mesh.edges.size());
    for (std::size_t i = 0; i < mesh.edges.size(); ++i) {
        const OpenGL::Vector3d p = mesh.edges[i];
        const double xyz[3] = {p.x, p.y, p.z};
        room.edge_corners.push_back(room.corners.number_of(xyz));
    }
    const uint32_t corner_number = number_bytes(room.corners.count());
    block.write_uint(room.corners.count());
    block.write_bytes(room.corners.data(), static_cast<int>(room.corners.count() * corner_bytes));
    block.write_uint(static_cast<uint32_t>(room.edge_corners.size()));
    if (!room.edge_corners.empty()) {
        uint8_t* at = block.append(static_cast<uint32_t>(room.edge_corners.size() * corner_number), nullptr);
        for (const uint32_t n : room.edge_corners)
            put_number(at, n, corner_number);
    }
    room.release_if_large();
    write_mesh_fields(block, mesh);
}

namespace {

void write_mesh_fields(KvBuff& block, const OpenGL::Solid& mesh) {
    block.write_byte(mesh.polyline);
    block.write_byte(mesh.edges_simplified);
    block.write_byte(mesh.edge_set_method);
    // Trailing fields, absent from older records: what the view takes from the mesh itself.
    block.write_byte(mesh.oriented);
    block.write_double(mesh.volume_factor);
    block.write_byte(mesh.colour_set);
    block.write_bytes(&mesh.colour, 4);
}

} // namespace

void read_solid_record(KvBuff& block, OpenGL::Solid& mesh, Ifc_Geometric_Representation_Item* packs) {
    mesh.clear_faces();
    mesh.edges.clear();
    if (Mesh_Record_Sink* sink = mesh_record_sink) {
        sink->take(mesh, block, packs);
        block.skip(block.remaining());
        return;
    }
    const uint32_t first = block.read_uint_or(0);
    // Faces the saving model held packed are packed again where the item is given; elsewhere
    // (a product's mesh under the mark: a crafted cache) they are read into the list.
    OpenGL::Packed_Faces::Owner packed_faces;
    std::optional<Named_Packed_Faces::Note> named;
    if (first == named_packed_mesh_mark) {
        // Only an item's record names another's faces, and only a cache's read gives them.
        if (packs == nullptr || named_faces_of_thread == nullptr) throw KvReadException();
        named = read_named_faces(block, mesh, packs);
    } else if (first == packed_numbered_mesh_mark && packs != nullptr)
        read_numbered_faces(block, mesh, &packed_faces);
    else if (first == numbered_mesh_mark || first == packed_numbered_mesh_mark)
        read_numbered_faces(block, mesh, nullptr);
    else
        read_plain_faces(block, mesh, first);
    // Read as points, then packed as the build packs them (a numbered record's are packed where
    // that pays already).
    mesh.edges.pack();
    mesh.polyline = block.read_byte_or(0);
    mesh.edges_simplified = block.read_byte_or(0);
    mesh.edge_set_method = block.read_byte_or(0);
    // Older records end here; the mesh ends its block in every record.
    if (block.remaining() > 0) {
        mesh.oriented = block.read_byte();
        mesh.volume_factor = block.read_double();
        mesh.colour_set = block.read_byte();
        OpenGL::Color c;
        block.read_bytes(&c, 4);
        mesh.colour = c;
        // The darker colour of the edges is not stored: it is half the face colour.
        mesh.second_colour = OpenGL::Color{static_cast<uint8_t>(c.red / 2), static_cast<uint8_t>(c.green / 2),
                                           static_cast<uint8_t>(c.blue / 2), c.alpha};
    }
    mesh.reset_bounds();
    // Read into the pool and kept there, the roof grid's 5,000 members' extrusions doubled the
    // faces an open made.
    if (packed_faces != nullptr) packs->take_packed_faces(packed_faces.release());
    if (named) named_faces_of_thread->note(*named);
}

std::unique_ptr<OpenGL::Solid> new_solid_from_record(KvBuff& block) {
    auto solid = std::make_unique<OpenGL::Solid>();
    read_solid_record(block, *solid);
    return solid;
}
