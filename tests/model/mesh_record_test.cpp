// The numbered form of the model cache's mesh records: written where it is smaller, read back
// bit for bit, read beside the plain form older caches hold, and refused when it lies.
#include "model/core/ifc_representation_item.h"

#include "core/kv_buff.h"
#include "geometry/face_pool.h"
#include "geometry/packed_faces.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <vector>

namespace bdata = boost::unit_test::data;
using OpenGL::Vector3d;

namespace {

// Sits in the first word of a record, where the plain form keeps its face count. A reader tells
// the two forms apart by this word, so a plain record can never use this value as a count.
constexpr uint32_t numbered_mark = 0xFFFFFFFFu;

// Copies the word out with memcpy because a byte offset need not be aligned for a uint32_t. The
// caller must keep at + 4 within the block.
uint32_t word_at(const KvBuff& block, uint32_t at) {
    uint32_t v;
    std::memcpy(&v, block.data() + at, sizeof v);
    return v;
}

// The bytes the plain form gives a mesh, as older caches hold it.
std::vector<uint8_t> plain_record(const OpenGL::Solid& mesh) {
    // A face takes 84 bytes here: nine doubles for its corners and three floats for its normal. An
    // edge point takes 24, and the tail 17: four flags, a double, the colour flag and four colour
    // bytes. A box of 12 faces and 48 edge points comes to 4 + 1008 + 4 + 1152 + 17 = 2185 bytes.
    KvBuff out;
    out.write_uint(mesh.face_count);
    for (const OpenGL::Face* f = mesh.first_face; f != nullptr; f = f->next) {
        for (const Vector3d& corner : {f->p0, f->p1, f->p2})
            for (const double v : {corner.x, corner.y, corner.z})
                out.write_double(v);
        for (const float v : {f->normal.x, f->normal.y, f->normal.z})
            out.write_float(v);
    }
    out.write_uint(static_cast<uint32_t>(mesh.edges.size()));
    for (const Vector3d& p : mesh.edges)
        for (const double v : {p.x, p.y, p.z})
            out.write_double(v);
    // The order of this tail is part of the record format. A swapped pair would still give the
    // right size but the wrong mesh.
    for (const uint8_t flag : {mesh.polyline, mesh.edges_simplified, mesh.edge_set_method, mesh.oriented})
        out.write_byte(flag);
    out.write_double(mesh.volume_factor);
    out.write_byte(mesh.colour_set);
    out.write_bytes(&mesh.colour, 4);
    return {out.data(), out.data() + out.size()};
}

// Compares bytes because == would call 0 and -0 equal and a NaN different from itself, and the
// test rows contain both.
bool same_bits(const Vector3d& a, const Vector3d& b) {
    return std::memcmp(&a.x, &b.x, 8) == 0 && std::memcmp(&a.y, &b.y, 8) == 0 &&
           std::memcmp(&a.z, &b.z, 8) == 0;
}

// Faces, normals, edge points and flags the same bit for bit.
bool same_mesh(const OpenGL::Solid& a, const OpenGL::Solid& b) {
    // Equal edge counts are settled first, since the loop below indexes both meshes by the length
    // of the first.
    if (a.face_count != b.face_count || a.edges.size() != b.edges.size()) return false;
    const OpenGL::Face* f = a.first_face;
    const OpenGL::Face* g = b.first_face;
    for (; f != nullptr && g != nullptr; f = f->next, g = g->next)
        if (!same_bits(f->p0, g->p0) || !same_bits(f->p1, g->p1) || !same_bits(f->p2, g->p2) ||
            std::memcmp(&f->normal, &g->normal, sizeof f->normal) != 0)
            return false;
    // The loop stops at the end of the shorter list, so one pointer left over means a list does
    // not match its own face_count.
    if (f != nullptr || g != nullptr) return false;
    for (std::size_t i = 0; i < a.edges.size(); ++i)
        if (!same_bits(a.edges[i], b.edges[i])) return false;
    return a.polyline == b.polyline && a.edges_simplified == b.edges_simplified &&
           a.edge_set_method == b.edge_set_method && a.oriented == b.oriented &&
           a.volume_factor == b.volume_factor && a.colour_set == b.colour_set && a.colour == b.colour;
}

// Adds 12 faces over 8 distinct corners. It also pushes 48 edge points, because the four sides of
// each quad are listed and a crease therefore appears once for each of the two quads it joins.
void add_box(OpenGL::Solid& mesh, double x0, double y0, double z0, double size) {
    const double x1 = x0 + size, y1 = y0 + size, z1 = z0 + size;
    const Vector3d c[8] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                           {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
    // The corners run counter-clockwise seen from outside, which makes the normals point outwards.
    const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                             {2, 3, 7, 6}, {1, 2, 6, 5}, {3, 0, 4, 7}};
    for (const auto& q : quads)
        mesh.add_quad(c[q[0]], c[q[1]], c[q[2]], c[q[3]]);
    for (const auto& q : quads)
        for (int i = 0; i < 4; ++i) {
            mesh.edges.push_back(c[q[i]]);
            // The modulo closes the outline: after corner 3 comes corner 0 again.
            mesh.edges.push_back(c[q[(i + 1) % 4]]);
        }
}

// A strip of quads along x: each quad shares two corners with the one before.
void add_strip(OpenGL::Solid& mesh, int quads) {
    for (int i = 0; i < quads; ++i) {
        // Steps of 0.25 are exact in a double, and the far corners use 0.001 * i here and 0.001 *
        // (i - 1) in the next quad. Neighbours therefore get the same bits, and n quads have 2 *
        // (n + 1) distinct corners: 299 give 600 and 34,999 give 70,000.
        const double x = i * 0.25 - 3.0;
        mesh.add_quad({x, 0, 1.0 / 3}, {x + 0.25, 0, 1.0 / 3}, {x + 0.25, 2, 1.0 / 3 + 0.001 * i},
                      {x, 2, 1.0 / 3 + 0.001 * (i - 1)});
    }
}

// One case of the data test: make fills an empty mesh, and the name identifies the case in the
// test output.
struct Mesh_Row {
    const char* name;
    std::function<void(OpenGL::Solid&)> make;
};
// Boost.Test prints the row of a data test through this operator, so the row type needs one.
std::ostream& operator<<(std::ostream& out, const Mesh_Row& row) {
    return out << row.name;
}

// The rows cover corner numbers of one, two and four bytes, which change width past 256 and 65,536
// distinct corners, and the values a careless comparison would merge or lose.
const Mesh_Row mesh_rows[] = {
    {"a box with its creases", [](OpenGL::Solid& m) { add_box(m, -1.5, 2.25, 1e-300, 0.7); }},
    {"corners of 0 and -0 told apart",
     [](OpenGL::Solid& m) {
         // The two quads differ only in the sign of some zeros. Merging corners with == would fold
         // them together and lose the sign on reading.
         m.add_quad({0.0, 0.0, 0}, {1, 0.0, 0}, {1, 1, 0}, {0.0, 1, 0});
         m.add_quad({-0.0, 0.0, 0}, {1, -0.0, 0}, {1, 1, -0.0}, {-0.0, 1, 0});
     }},
    {"edge points beside the corners",
     [](OpenGL::Solid& m) {
         // Adds two edge points that no face uses, so the numbering must also cover points from
         // the edges alone. One holds a NaN, which a search by == would never find again.
         add_box(m, 10, 20, 30, 1);
         m.edges.push_back(Vector3d(10.5, 20.5, 31.25));
         m.edges.push_back(Vector3d(std::numeric_limits<double>::quiet_NaN(), 0, 0));
         m.polyline = 1;
     }},
    {"numbers of two bytes (600 corners)", [](OpenGL::Solid& m) { add_strip(m, 299); }},
    {"creases of 70,000 distinct corners",
     [](OpenGL::Solid& m) {
         // Pushes four points per face, 279,992 in all for 69,998 faces, each of them already a
         // face corner. The edge numbers thus need four bytes too.
         add_strip(m, 34999);
         for (const OpenGL::Face* f = m.first_face; f != nullptr; f = f->next)
             for (const Vector3d* p : {&f->p0, &f->p1, &f->p1, &f->p2})
                 m.edges.push_back(*p);
     }},
    {"a line strip naming each of its points once",
     [](OpenGL::Solid& m) {
         // Thirty points used once each gain nothing from numbering. The record as a whole still
         // shrinks, because the strip's 40 faces share 42 corners.
         add_strip(m, 20);
         m.edges.clear();
         for (int i = 0; i < 30; ++i)
             m.edges.push_back(Vector3d(0.5 * i, -1.0 / (i + 1), 2));
         m.polyline = 1;
     }},
    {"numbers of four bytes (70,000 corners)", [](OpenGL::Solid& m) { add_strip(m, 34999); }},
    {"flags and colour",
     [](OpenGL::Solid& m) {
         // Boxes at x = 0, 1 and 2 touch, so they share corners: 16 distinct ones instead of 24.
         for (int i = 0; i < 3; ++i)
             add_box(m, i, 0, 0, 1);
         m.edges_simplified = 1;
         // A value of 2 would not survive a reader that treated this byte as true or false.
         m.edge_set_method = 2;
         m.oriented = 1;
         m.volume_factor = -0.75;
         m.colour_set = 1;
         m.colour = OpenGL::Color{1, 2, 3, 4};
     }},
};

// Faces currently in use: those allocated by the shared pool minus those lying free. Comparing it
// before and after a refused read shows whether any face was left behind.
std::size_t faces_held() {
    const OpenGL::Face_Pool& pool = OpenGL::face_pool();
    return pool.allocated() - pool.free_count();
}

} // namespace

BOOST_AUTO_TEST_SUITE(mesh_record)

BOOST_DATA_TEST_CASE(a_mesh_of_shared_corners_is_written_numbered_and_reads_back_bit_for_bit,
                     bdata::make(mesh_rows), row) {
    OpenGL::Solid mesh;
    row.make(mesh);
    BOOST_TEST_REQUIRE(mesh.face_count > 0u);
    KvBuff written;
    write_solid_record(written, mesh);
    const std::vector<uint8_t> plain = plain_record(mesh);
    BOOST_TEST(word_at(written, 0) == numbered_mark);
    BOOST_TEST(written.size() < plain.size());

    KvBuff in;
    in.attach(written.data(), written.size());
    OpenGL::Solid read;
    read_solid_record(in, read);
    // Nothing left over means the reader consumed exactly what the writer produced, including the
    // tail.
    BOOST_TEST(in.remaining() == 0u);
    BOOST_TEST(same_mesh(read, mesh));
    // The edge points held as the load holds them: packed where that pays, the same distinct
    // points, the same bytes.
    OpenGL::Edge_Points loaded = mesh.edges;
    loaded.pack();
    BOOST_TEST(read.edges.packed() == loaded.packed());
    BOOST_TEST(read.edges.distinct_points() == loaded.distinct_points());
    BOOST_TEST(read.edges.bytes() == loaded.bytes());
    // The same record again from the mesh read back.
    KvBuff again;
    // Writes from a mesh whose edge points may now be packed, so equal bytes show that the record
    // does not depend on how the points are held.
    write_solid_record(again, read);
    BOOST_TEST_REQUIRE(again.size() == written.size());
    BOOST_TEST(std::memcmp(again.data(), written.data(), written.size()) == 0);

    // The plain form, as a cache of before holds it, reads as the same mesh.
    KvBuff older;
    older.attach(plain.data(), static_cast<uint32_t>(plain.size()));
    OpenGL::Solid from_plain;
    read_solid_record(older, from_plain);
    BOOST_TEST(same_mesh(from_plain, mesh));

    // Faces held packed write the bytes their unpacked mesh writes.
    const OpenGL::Packed_Faces::Owner packed = OpenGL::Packed_Faces::pack(mesh);
    // Holds everything except the faces, which the writer takes from the packed form passed as
    // third argument. A field of the tail not copied here would make the byte comparison below
    // fail.
    OpenGL::Solid emptied;
    emptied.edges = mesh.edges;
    emptied.polyline = mesh.polyline;
    emptied.edges_simplified = mesh.edges_simplified;
    emptied.edge_set_method = mesh.edge_set_method;
    emptied.oriented = mesh.oriented;
    emptied.volume_factor = mesh.volume_factor;
    emptied.colour_set = mesh.colour_set;
    emptied.colour = mesh.colour;
    KvBuff from_packed;
    write_solid_record(from_packed, emptied, packed.get());
    BOOST_TEST_REQUIRE(from_packed.size() == written.size());
    BOOST_TEST(std::memcmp(from_packed.data(), written.data(), written.size()) == 0);
}

// The numbered record of a box: the mark, 12 faces, 8 corners, its normals, then one byte a
// number (the 36 corner numbers, the 12 normal numbers), the 48 edge points' numbers, the flags.
// Each row spoils one count or number; the record must throw before a face is taken.
enum class Spoilt {
    face_count,
    corner_count,
    normal_count,
    corner_number,
    normal_number,
    edge_count,
    edge_number,
    no_corners
};
struct Lie_Row {
    const char* name;
    Spoilt spoilt;
};
std::ostream& operator<<(std::ostream& out, const Lie_Row& row) {
    return out << row.name;
}

// Each row changes one place in an otherwise good record, so a failure points at the single check
// that did not catch it.
const Lie_Row lie_rows[] = {
    {"a face count past the record", Spoilt::face_count},
    {"a corner count past the record", Spoilt::corner_count},
    {"a normal count past the record", Spoilt::normal_count},
    {"a corner number past the corners", Spoilt::corner_number},
    {"a normal number past the normals", Spoilt::normal_number},
    {"an edge count past the record", Spoilt::edge_count},
    {"an edge number past the corners", Spoilt::edge_number},
    {"no corners", Spoilt::no_corners},
};

BOOST_DATA_TEST_CASE(a_numbered_record_that_lies_throws_before_any_face_is_taken, bdata::make(lie_rows),
                     row) {
    OpenGL::Solid box;
    add_box(box, 0, 0, 0, 1);
    KvBuff written;
    write_solid_record(written, box);
    BOOST_TEST_REQUIRE(word_at(written, 0) == numbered_mark);
    // These checks pin the layout that the offsets below assume. If the format changes, the test
    // stops here instead of spoiling the wrong bytes.
    BOOST_TEST_REQUIRE(word_at(written, 4) == 12u);
    BOOST_TEST_REQUIRE(word_at(written, 8) == 8u);
    // Mark, face count and corner count fill 12 bytes, then come 8 corners of three doubles, which
    // puts the normal count at 204.
    const uint32_t normal_count_at = 12 + 8 * 24;
    const uint32_t normals = word_at(written, normal_count_at);
    // Six sides need at least six normals. The two triangles of a side may differ in their bits,
    // which allows up to twelve.
    BOOST_TEST_REQUIRE(normals >= 6u);
    BOOST_TEST_REQUIRE(normals <= 12u);
    // With 6 normals the numbers start at 204 + 4 + 72 = 280, the edge count is at 328, and the
    // record ends at 328 + 4 + 48 + 17 = 397 bytes.
    const uint32_t numbers_at = normal_count_at + 4 + normals * 12;
    const uint32_t edge_count_at = numbers_at + 36 + 12;
    BOOST_TEST_REQUIRE(word_at(written, edge_count_at) == 48u);
    BOOST_TEST_REQUIRE(written.size() == edge_count_at + 4 + 48 + 17);
    std::vector<uint8_t> bytes(written.data(), written.data() + written.size());
    const auto put_word = [&bytes](uint32_t at, uint32_t value) {
        std::memcpy(bytes.data() + at, &value, 4);
    };
    switch (row.spoilt) {
    case Spoilt::face_count:
        // At four one-byte numbers a face this count needs 2^32 bytes, which wraps to 0 in 32
        // bits. A size check done in that width would let it through.
        put_word(4, 0x40000000u);
        break;
    case Spoilt::corner_count:
        // At 24 bytes a corner the product also passes 2^32 and would wrap to 0x80000000.
        put_word(8, 0x10000000u);
        break;
    case Spoilt::normal_count:
        put_word(normal_count_at, 0x10000000u);
        break;
    case Spoilt::corner_number:
        // Valid corner numbers are 0 to 7, so 8 is the first one out of range.
        bytes[numbers_at + 5] = 8;
        break;
    case Spoilt::normal_number:
        // Spoils the last of the twelve normal numbers with the first invalid value. A reader that
        // checked while building would already have taken faces by then.
        bytes[numbers_at + 36 + 11] = static_cast<uint8_t>(normals);
        break;
    case Spoilt::edge_count:
        put_word(edge_count_at, 0x10000000u);
        break;
    case Spoilt::edge_number:
        // The last of the 48 edge numbers lies behind all face data, so the edges too have to be
        // checked before the first face is taken.
        bytes[edge_count_at + 4 + 47] = 200;
        break;
    case Spoilt::no_corners:
        put_word(8, 0);
        break;
    }
    // Taken just before the read, as other meshes alive at this point, such as the box, hold faces
    // from the same pool.
    const std::size_t held = faces_held();
    KvBuff in;
    in.attach(bytes.data(), static_cast<uint32_t>(bytes.size()));
    OpenGL::Solid read;
    BOOST_CHECK_THROW(read_solid_record(in, read), KvReadException);
    BOOST_TEST(read.face_count == 0u);
    BOOST_TEST(read.first_face == nullptr);
    BOOST_TEST(faces_held() == held);
}

BOOST_AUTO_TEST_CASE(a_numbered_record_cut_short_throws_before_any_face_is_taken) {
    OpenGL::Solid mesh;
    // 402 distinct corners make the numbers two bytes wide, so a cut can also fall inside a
    // number.
    add_strip(mesh, 200);
    mesh.edges.push_back(Vector3d(0.5, 0.5, 0.5));
    KvBuff written;
    write_solid_record(written, mesh);
    BOOST_TEST_REQUIRE(word_at(written, 0) == numbered_mark);
    // Up to the end of the edge numbers; the flags after them may be missing (older records).
    const uint32_t numbered_end = written.size() - 17;
    int cuts = 0;
    // Starts at 4 so that the mark is complete and the numbered reader is chosen. A step of 7
    // shares no factor with the field sizes, so the cuts fall at varying places inside the fields.
    for (uint32_t size = 4; size < numbered_end; size += 7) {
        // Copies exactly size bytes, so a read past the cut leaves the allocation instead of
        // finding the rest of the good record.
        const std::vector<uint8_t> bytes(written.data(), written.data() + size);
        const std::size_t held = faces_held();
        KvBuff in;
        in.attach(bytes.data(), size);
        OpenGL::Solid read;
        BOOST_CHECK_THROW(read_solid_record(in, read), KvReadException);
        BOOST_TEST(read.face_count == 0u);
        BOOST_TEST(faces_held() == held);
        ++cuts;
    }
    // Guards against a loop that hardly runs. The corners alone take 402 * 24 = 9648 bytes, which
    // gives more than 1,300 cuts.
    BOOST_TEST(cuts > 100);
}

// A mesh whose faces share nothing stays plain: the numbered form would take more bytes.
BOOST_AUTO_TEST_CASE(a_mesh_of_faces_sharing_nothing_keeps_the_plain_form) {
    OpenGL::Solid mesh;
    // No two triangles share a corner. Numbering would cost 72 bytes of corners, 12 of normal and
    // 4 of numbers per face, 88 against 84 in the plain form.
    for (int i = 0; i < 40; ++i)
        mesh.add_triangle({i * 1.0, 0, 0}, {i + 0.5, 1.0 + i, 0}, {i + 0.25, 0.5, 1.0 + 0.1 * i});
    KvBuff written;
    write_solid_record(written, mesh);
    const std::vector<uint8_t> plain = plain_record(mesh);
    // The first word is the face count itself, so the record carries no mark.
    BOOST_TEST(word_at(written, 0) == 40u);
    BOOST_TEST_REQUIRE(written.size() == plain.size());
    BOOST_TEST(std::memcmp(written.data(), plain.data(), plain.size()) == 0);
}

BOOST_AUTO_TEST_SUITE_END()
