#include "geometry/face.h"
#include "geometry/face_pool.h"
#include "geometry/mesh_faces.h"
#include "geometry/packed_faces.h"
#include "geometry/solid.h"
#include "solid_fixtures.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace bdata = boost::unit_test::data;
using OpenGL::Face;
using OpenGL::Packed_Faces;
using OpenGL::Solid;
using OpenGL::Vector3d;
using OpenGL::Vector3f;

namespace {

// A face's bytes as the packing must give them back: corners, normal and texture slot.
struct Face_Bytes {
    unsigned char bytes[3 * sizeof(Vector3d) + sizeof(Vector3f) + 4];
    bool operator==(const Face_Bytes& o) const { return std::memcmp(bytes, o.bytes, sizeof bytes) == 0; }
};

Face_Bytes bytes_of(const Vector3d& p0, const Vector3d& p1, const Vector3d& p2, const Vector3f& n,
                    std::uint32_t slot) {
    Face_Bytes out{};
    unsigned char* at = out.bytes;
    for (const Vector3d* p : {&p0, &p1, &p2}) {
        std::memcpy(at, p, sizeof(Vector3d));
        at += sizeof(Vector3d);
    }
    std::memcpy(at, &n, sizeof n);
    std::memcpy(at + sizeof n, &slot, 4);
    return out;
}

std::vector<Face_Bytes> list_of(const Solid& mesh) {
    std::vector<Face_Bytes> out;
    for (const Face* f = mesh.first_face; f != nullptr; f = f->next)
        out.push_back(bytes_of(f->p0, f->p1, f->p2, f->normal, f->texture_slot));
    return out;
}

std::vector<Face_Bytes> packed_list_of(const Packed_Faces& packed) {
    std::vector<Face_Bytes> out;
    for (std::uint32_t i = 0; i < packed.face_count(); ++i) {
        Vector3d p0, p1, p2;
        Vector3f n;
        std::uint32_t slot = 7;
        packed.face(i, p0, p1, p2, n, slot);
        out.push_back(bytes_of(p0, p1, p2, n, slot));
    }
    return out;
}

// Appends a face as a builder would, with the given normal and slot (not checked against the
// corners: the packing keeps whatever the face holds).
void add_raw(Solid& mesh, const Vector3d& p0, const Vector3d& p1, const Vector3d& p2, const Vector3f& n,
             std::uint32_t slot = 0) {
    Face* f = OpenGL::new_face();
    f->p0 = p0;
    f->p1 = p1;
    f->p2 = p2;
    f->normal = n;
    f->texture_slot = slot;
    f->next = nullptr;
    mesh.add_face(f);
}

struct Mesh_Case {
    const char* name;
    std::function<void(Solid&)> make;
    std::uint32_t corners; // distinct corners the packing keeps
    std::uint32_t normals; // distinct normals
};

std::ostream& operator<<(std::ostream& out, const Mesh_Case& c) {
    return out << c.name;
}

const double nan_a = std::bit_cast<double>(UINT64_C(0x7ff8000000000001));
const double nan_b = std::bit_cast<double>(UINT64_C(0x7ff8000000000002));

const Mesh_Case mesh_cases[] = {
    {"a box: eight corners, six normals", [](Solid& s) { solid_fixtures::add_unit_cube(s); }, 8, 6},
    {"zero and minus zero, NaNs of two payloads told apart by their bytes",
     [](Solid& s) {
         add_raw(s, {0.0, 0.0, 0.0}, {-0.0, 0.0, 0.0}, {nan_a, 1, 1}, {0.0f, 0.0f, 1.0f});
         add_raw(s, {nan_b, 1, 1}, {nan_a, 1, 1}, {0.0, 0.0, -0.0}, {-0.0f, 0.0f, 1.0f});
     },
     5, 2},
    {"texture slots kept face by face",
     [](Solid& s) {
         solid_fixtures::add_unit_cube(s);
         std::uint32_t slot = 0;
         for (Face* f = s.first_face; f != nullptr; f = f->next, ++slot)
             f->texture_slot = slot % 3 == 0 ? 0 : 40 + slot;
     },
     8, 6},
    {"more than 65,536 corners: four-byte numbers",
     [](Solid& s) {
         for (int i = 0; i < 30000; ++i) {
             const double x = i;
             add_raw(s, {x, 0, 0}, {x, 1, 0}, {x, 0, 1}, {1.0f, 0.0f, 0.0f});
         }
     },
     90000, 1},
    {"more than 65,536 normals and few corners",
     [](Solid& s) {
         for (int i = 0; i < 70000; ++i)
             add_raw(s, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {static_cast<float>(i), 0.0f, 1.0f});
     },
     3, 70000},
    {"no faces", [](Solid&) {}, 0, 0},
};

} // namespace

namespace {

// A mesh's faces as a numbered record holds them: tables of corners and normals, then per face
// its three corners' numbers and per face its normal's, of 1, 2 or 4 bytes by the tables' sizes.
struct Numbered_Record {
    std::vector<unsigned char> corners, normals, corner_numbers, normal_numbers;
    std::uint32_t corner_count = 0, normal_count = 0, faces = 0;

    static std::uint32_t bytes_for(std::uint32_t count) {
        return count <= 0x100u ? 1u : count <= 0x10000u ? 2u : 4u;
    }
    Packed_Faces::Numbered view() const {
        Packed_Faces::Numbered v;
        v.corners = corners.data();
        v.corner_count = corner_count;
        v.normals = normals.data();
        v.normal_count = normal_count;
        v.corner_numbers = corner_numbers.data();
        v.corner_number_bytes = bytes_for(corner_count);
        v.normal_numbers = normal_numbers.data();
        v.normal_number_bytes = bytes_for(normal_count);
        v.faces = faces;
        return v;
    }
};

// How the record's tables are laid out: as the cache's writer lays them (each distinct value
// once, in the order first met), with points only the edges name after them, or as a crafted
// record might (each face's corners and normal entries of their own, the table reversed).
enum class Tables { as_written, with_edge_points_after, own_entries_reversed };

std::ostream& operator<<(std::ostream& out, Tables tables) {
    return out << (tables == Tables::as_written               ? "as written"
                   : tables == Tables::with_edge_points_after ? "edge points after"
                                                              : "own entries, reversed");
}

void put_number(std::vector<unsigned char>& out, std::uint32_t value, std::uint32_t bytes) {
    for (std::uint32_t i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

Numbered_Record numbered_record_of(const Solid& mesh, Tables tables) {
    std::vector<Vector3d> corners;
    std::vector<Vector3f> normals;
    std::vector<std::uint32_t> corner_places, normal_places;
    // Each value's place by its bytes (told apart bit for bit, as the writer tells them).
    std::map<std::string, std::uint32_t> corner_at, normal_at;
    const auto place_of = [](auto& table, auto& places, const auto& value, bool own) {
        const std::string key(reinterpret_cast<const char*>(&value), sizeof value);
        if (!own)
            if (const auto found = places.find(key); found != places.end()) return found->second;
        table.push_back(value);
        const auto place = static_cast<std::uint32_t>(table.size() - 1);
        places.emplace(key, place);
        return place;
    };
    const bool own = tables == Tables::own_entries_reversed;
    for (const Face* f = mesh.first_face; f != nullptr; f = f->next) {
        for (const Vector3d* p : {&f->p0, &f->p1, &f->p2})
            corner_places.push_back(place_of(corners, corner_at, *p, own));
        normal_places.push_back(place_of(normals, normal_at, f->normal, own));
    }
    if (tables == Tables::with_edge_points_after) {
        corners.push_back({-7, -7, -7});
        corners.push_back({1e9, 0, 0});
    }
    if (own) {
        std::reverse(corners.begin(), corners.end());
        std::reverse(normals.begin(), normals.end());
        for (std::uint32_t& p : corner_places)
            p = static_cast<std::uint32_t>(corners.size()) - 1 - p;
        for (std::uint32_t& p : normal_places)
            p = static_cast<std::uint32_t>(normals.size()) - 1 - p;
    }
    Numbered_Record r;
    r.corner_count = static_cast<std::uint32_t>(corners.size());
    r.normal_count = static_cast<std::uint32_t>(normals.size());
    r.faces = static_cast<std::uint32_t>(normal_places.size());
    r.corners.resize(corners.size() * sizeof(Vector3d));
    if (!corners.empty()) std::memcpy(r.corners.data(), corners.data(), r.corners.size());
    r.normals.resize(normals.size() * sizeof(Vector3f));
    if (!normals.empty()) std::memcpy(r.normals.data(), normals.data(), r.normals.size());
    for (const std::uint32_t p : corner_places)
        put_number(r.corner_numbers, p, Numbered_Record::bytes_for(r.corner_count));
    for (const std::uint32_t p : normal_places)
        put_number(r.normal_numbers, p, Numbered_Record::bytes_for(r.normal_count));
    return r;
}

struct Numbered_Case {
    const char* name;
    std::function<void(Solid&)> make;
};

std::ostream& operator<<(std::ostream& out, const Numbered_Case& c) {
    return out << c.name;
}

// The faces of the mesh cases above without texture slots (a record holds none), and a mesh of
// more than 256 corners (numbers of two bytes).
const Numbered_Case numbered_cases[] = {
    {"a box", [](Solid& s) { solid_fixtures::add_unit_cube(s); }},
    {"zero and minus zero, NaNs of two payloads",
     [](Solid& s) {
         add_raw(s, {0.0, 0.0, 0.0}, {-0.0, 0.0, 0.0}, {nan_a, 1, 1}, {0.0f, 0.0f, 1.0f});
         add_raw(s, {nan_b, 1, 1}, {nan_a, 1, 1}, {0.0, 0.0, -0.0}, {-0.0f, 0.0f, 1.0f});
     }},
    {"400 faces: two-byte numbers",
     [](Solid& s) {
         for (int i = 0; i < 400; ++i) {
             const double x = i;
             add_raw(s, {x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}, {0.0f, 0.0f, i % 2 == 0 ? 1.0f : -1.0f});
         }
     }},
    {"more than 65,536 corners: four-byte numbers",
     [](Solid& s) {
         for (int i = 0; i < 30000; ++i) {
             const double x = i;
             add_raw(s, {x, 0, 0}, {x, 1, 0}, {x, 0, 1}, {1.0f, 0.0f, 0.0f});
         }
     }},
};

} // namespace

BOOST_AUTO_TEST_SUITE(packed_faces)

BOOST_DATA_TEST_CASE(unpacked_faces_are_the_packed_ones_to_the_byte_in_their_order, bdata::make(mesh_cases),
                     c) {
    Solid mesh;
    c.make(mesh);
    const std::vector<Face_Bytes> before = list_of(mesh);
    const Packed_Faces::Owner packed = Packed_Faces::pack(mesh);
    BOOST_TEST_REQUIRE(packed != nullptr);
    // The mesh is left as it was.
    BOOST_TEST((list_of(mesh) == before));
    BOOST_TEST(packed->face_count() == before.size());
    BOOST_TEST(packed->corner_count() == c.corners);
    BOOST_TEST(packed->normal_count() == c.normals);
    BOOST_TEST((packed_list_of(*packed) == before));
    Solid again;
    packed->unpack_into(again);
    BOOST_TEST(again.face_count == before.size());
    BOOST_TEST((list_of(again) == before));
}

// A walk hands out the same faces in the same order from either form, with the count.
BOOST_DATA_TEST_CASE(a_walk_reads_packed_faces_as_the_list_holds_them, bdata::make(mesh_cases), c) {
    Solid mesh;
    c.make(mesh);
    const Packed_Faces::Owner packed = Packed_Faces::pack(mesh);
    BOOST_TEST_REQUIRE(packed != nullptr);
    const auto walked = [](const OpenGL::Mesh_Faces& faces) {
        std::vector<Face_Bytes> out;
        faces.for_each(
            [&out](const Face& f) { out.push_back(bytes_of(f.p0, f.p1, f.p2, f.normal, f.texture_slot)); });
        return out;
    };
    const Solid held;
    const OpenGL::Mesh_Faces from_list(mesh), from_packed(held, packed.get());
    BOOST_TEST((walked(from_list) == list_of(mesh)));
    BOOST_TEST((walked(from_packed) == list_of(mesh)));
    BOOST_TEST(from_packed.count() == mesh.face_count);
    BOOST_TEST(from_packed.empty() == (mesh.first_face == nullptr));
    BOOST_TEST(from_packed.packed() == (mesh.first_face != nullptr));
}

// What a box of twelve faces takes packed, against the pool's 96 bytes a face (1,152).
BOOST_AUTO_TEST_CASE(a_box_packs_into_under_400_bytes) {
    Solid mesh;
    solid_fixtures::add_box(mesh, {0.5, 0.25, 0.125}, {3, 2, 1});
    const Packed_Faces::Owner packed = Packed_Faces::pack(mesh);
    BOOST_TEST(mesh.face_count == 12u);
    BOOST_TEST(packed->bytes() < 400u);
}

BOOST_AUTO_TEST_CASE(faces_are_appended_after_the_faces_a_mesh_holds) {
    Solid source;
    solid_fixtures::add_box(source, {0, 0, 0}, {1, 2, 3});
    const Packed_Faces::Owner packed = Packed_Faces::pack(source);
    Solid target;
    add_raw(target, {9, 9, 9}, {8, 9, 9}, {9, 8, 9}, {0.0f, 0.0f, 1.0f}, 3);
    std::vector<Face_Bytes> expected = list_of(target);
    for (const Face_Bytes& f : list_of(source))
        expected.push_back(f);
    packed->unpack_into(target);
    BOOST_TEST(target.face_count == 13u);
    BOOST_TEST((list_of(target) == expected));
}

// The faces of a list longer than its count (a mesh whose count lags its list) are packed as a
// copy takes them: the first face_count.
BOOST_AUTO_TEST_CASE(a_list_longer_than_its_count_packs_its_first_counted_faces) {
    Solid mesh;
    solid_fixtures::add_unit_cube(mesh);
    const std::vector<Face_Bytes> all = list_of(mesh);
    mesh.face_count = 5;
    const Packed_Faces::Owner packed = Packed_Faces::pack(mesh);
    BOOST_TEST(packed->face_count() == 5u);
    BOOST_TEST((packed_list_of(*packed) == std::vector<Face_Bytes>(all.begin(), all.begin() + 5)));
    mesh.face_count = 12;
}

// Meshes alike to the byte share one block while any holds it; a mesh differing in one bit of
// one corner gets its own. The last release frees the block.
BOOST_AUTO_TEST_CASE(meshes_alike_to_the_byte_share_one_block_until_the_last_release) {
    const std::size_t held_before = Packed_Faces::held_count();
    Solid a, b, c;
    solid_fixtures::add_box(a, {0.1, 0.2, 0.3}, {1.7, 2.9, 3.1});
    solid_fixtures::add_box(b, {0.1, 0.2, 0.3}, {1.7, 2.9, 3.1});
    solid_fixtures::add_box(c, {0.1, 0.2, 0.3}, {1.7, 2.9, std::nextafter(3.1, 4.0)});
    Packed_Faces::Owner pa = Packed_Faces::pack(a);
    Packed_Faces::Owner pb = Packed_Faces::pack(b);
    Packed_Faces::Owner pc = Packed_Faces::pack(c);
    BOOST_TEST(pa.get() == pb.get());
    BOOST_TEST(pa.get() != pc.get());
    BOOST_TEST(pa->holders() == 2u);
    BOOST_TEST(pc->holders() == 1u);
    BOOST_TEST(Packed_Faces::held_count() == held_before + 2);
    pa.reset();
    BOOST_TEST(pb->holders() == 1u);
    BOOST_TEST(Packed_Faces::held_count() == held_before + 2);
    // The one left still unpacks to its faces.
    Solid again;
    pb->unpack_into(again);
    BOOST_TEST((list_of(again) == list_of(b)));
    pb.reset();
    pc.reset();
    BOOST_TEST(Packed_Faces::held_count() == held_before);
    // Packed again after every hold went, the faces take a block of their own again.
    Packed_Faces::Owner pd = Packed_Faces::pack(a);
    BOOST_TEST(pd->holders() == 1u);
    BOOST_TEST((packed_list_of(*pd) == list_of(a)));
}

// A reader's hold keeps the faces as they were once the holder that packed them lets go (a mesh
// unpacked while its lists are still to be compiled from them).
BOOST_AUTO_TEST_CASE(faces_held_again_outlive_the_hold_they_were_taken_from) {
    const std::size_t held_before = Packed_Faces::held_count();
    Solid a;
    solid_fixtures::add_box(a, {0.4, 0.5, 0.6}, {2.7, 1.9, 3.3});
    Packed_Faces::Owner first = Packed_Faces::pack(a);
    Packed_Faces::Owner again = first->hold_again();
    BOOST_TEST(again.get() == first.get());
    BOOST_TEST(again->holders() == 2u);
    first.reset();
    BOOST_TEST(again->holders() == 1u);
    BOOST_TEST(Packed_Faces::held_count() == held_before + 1);
    BOOST_TEST((packed_list_of(*again) == list_of(a)));
    again.reset();
    BOOST_TEST(Packed_Faces::held_count() == held_before);
}

// Workers packing alike faces at the same moment are given one block: the one that comes second
// finds the first one's when it adds its own, whichever that is.
BOOST_AUTO_TEST_CASE(alike_faces_packed_at_once_on_several_threads_share_one_block) {
    constexpr int threads = 4;
    constexpr int rounds = 200;
    const std::size_t held_before = Packed_Faces::held_count();
    std::vector<std::vector<Packed_Faces::Owner>> packed(threads);
    std::atomic<int> ready{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int r = 0; r < rounds; ++r) {
                Solid mesh;
                solid_fixtures::add_box(mesh, {0.25, 0.5, 0.75}, {1.0 + r, 2.5, 3.5});
                // Every thread waits for the others at each round, then packs the round's box.
                ready.fetch_add(1);
                while (ready.load() < threads * (r + 1))
                    std::this_thread::yield();
                packed[t].push_back(Packed_Faces::pack(mesh));
            }
        });
    for (std::thread& w : workers)
        w.join();
    for (int r = 0; r < rounds; ++r)
        for (int t = 1; t < threads; ++t)
            BOOST_TEST(packed[t][r].get() == packed[0][r].get(), "round " << r << ", thread " << t);
    BOOST_TEST(Packed_Faces::held_count() == held_before + rounds);
    BOOST_TEST(packed[0][rounds - 1]->holders() == std::uint32_t{threads});
}

// Many meshes packed and released in turn, some alike: every block unpacks to its own mesh's
// faces, whichever were released before (the store's removed entries are passed, not taken for
// the end of a search).
BOOST_AUTO_TEST_CASE(blocks_packed_and_released_in_turn_each_unpack_to_their_mesh) {
    constexpr int meshes = 300;
    std::vector<Solid> sources(meshes);
    std::vector<Packed_Faces::Owner> packed(meshes);
    for (int i = 0; i < meshes; ++i) {
        const double size = 1 + (i % 37);
        solid_fixtures::add_box(sources[i], {0, 0, 0}, {size, 2, 3});
        packed[i] = Packed_Faces::pack(sources[i]);
        if (i % 3 == 1) packed[i - 1].reset();
    }
    for (int i = 0; i < meshes; ++i) {
        if (packed[i] == nullptr) continue;
        BOOST_TEST((packed_list_of(*packed[i]) == list_of(sources[i])), "mesh " << i);
    }
}

// Packed from a numbered record's tables and numbers, the faces unpack to the mesh's faces bit
// for bit; from the tables its writer makes (edge points' corners after the faces' or not) they
// are the block pack() makes of the mesh, held once by both.
BOOST_DATA_TEST_CASE(faces_packed_from_a_records_numbers_are_the_faces_pack_makes,
                     bdata::make(numbered_cases) *
                         bdata::make({Tables::as_written, Tables::with_edge_points_after,
                                      Tables::own_entries_reversed}),
                     c, tables) {
    Solid mesh;
    c.make(mesh);
    const Numbered_Record record = numbered_record_of(mesh, tables);
    const Packed_Faces::Owner from_numbers = Packed_Faces::from_numbers(record.view());
    BOOST_TEST_REQUIRE(from_numbers != nullptr);
    BOOST_TEST(from_numbers->face_count() == mesh.face_count);
    BOOST_TEST((packed_list_of(*from_numbers) == list_of(mesh)));
    Solid again;
    from_numbers->unpack_into(again);
    BOOST_TEST((list_of(again) == list_of(mesh)));
    const Packed_Faces::Owner packed = Packed_Faces::pack(mesh);
    if (tables == Tables::own_entries_reversed) {
        // A value twice in the tables is kept twice: the same faces, a block of their own.
        BOOST_TEST(from_numbers->corner_count() >= packed->corner_count());
    } else {
        BOOST_TEST(from_numbers.get() == packed.get());
        BOOST_TEST(packed->holders() == 2u);
    }
}

BOOST_AUTO_TEST_SUITE_END()
