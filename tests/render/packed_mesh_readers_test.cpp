// The readers that walk a mesh's faces once read them packed in place: the same answers as from
// the mesh's own list.
#include "geometry/face.h"
#include "geometry/packed_faces.h"
#include "geometry/solid.h"
#include "render/closed_meshes.h"
#include "render/turned_away_lines.h"

#include "prism_faces.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <vector>

namespace bdata = boost::unit_test::data;
using OpenGL::Packed_Faces;
using OpenGL::Segment_Group;
using OpenGL::Solid;
using OpenGL::Vector3d;

namespace {

// Every edge of the faces once (a and b as the first face met runs along it).
std::vector<Vector3d> edges_once(const Solid& s) {
    // A flat list of pairs: ends[i] and ends[i + 1] with i even are one edge. Two triangles
    // sharing a side have six sides between them, of which five are kept, so the list holds ten
    // points.
    std::vector<Vector3d> ends;
    for (const OpenGL::Face* f = s.first_face; f != nullptr; f = f->next) {
        const Vector3d c[3] = {f->p0, f->p1, f->p2};
        for (int k = 0; k < 3; ++k) {
            bool listed = false;
            // Both directions are compared because neighbouring faces with the same winding run
            // along their shared edge in opposite ways. The search stops at the first match.
            for (std::size_t i = 0; i < ends.size() && !listed; i += 2)
                listed = (ends[i] == c[k] && ends[i + 1] == c[(k + 1) % 3]) ||
                         (ends[i] == c[(k + 1) % 3] && ends[i + 1] == c[k]);
            // For k = 2 the modulo pairs p2 with p0, which closes the triangle.
            if (!listed) ends.insert(ends.end(), {c[k], c[(k + 1) % 3]});
        }
    }
    return ends;
}

// One mesh for both tests: make adds its faces to an empty solid, and closed is the answer
// expected from faces_close_outwards. placed_by_matrix is read by the first test only.
struct Reader_Case {
    const char* name;
    std::function<void(Solid&)> make;
    std::uint8_t placed_by_matrix;
    bool closed;
};

// Boost's data tests print the sample with each case, so the type needs this operator.
std::ostream& operator<<(std::ostream& out, const Reader_Case& c) {
    return out << c.name;
}

// Being closed takes both a full set of faces and outward ones: the prism turned inside out and
// the open one each expect false.
const Reader_Case reader_cases[] = {
    {"a closed box", [](Solid& s) { add_prism(s, 4, 1.5, 0, false, false); }, 0, true},
    {"a 24-sided prism far out", [](Solid& s) { add_prism(s, 24, 3, 2.5e6, false, false); }, 0, true},
    {"a prism turned inside out", [](Solid& s) { add_prism(s, 8, 2, 0, true, false); }, 0, false},
    {"an open prism placed far by a matrix", [](Solid& s) { add_prism(s, 12, 1, 3e7, false, true); },
     OpenGL::placed_by_matrix_far, false},
    {"two prisms apart",
     [](Solid& s) {
         // Both prisms go into one solid, so a mesh of two separate shells still has to count as
         // closed.
         add_prism(s, 6, 1, 0, false, false);
         add_prism(s, 6, 0.2, 10, false, false);
     },
     0, true},
};

bool same_groups(const std::vector<Segment_Group>& a, const std::vector<Segment_Group>& b) {
    // The sizes must match first, since the loop indexes b by the length of a. Groups are then
    // compared byte by byte, so even 0.0 and -0.0 would differ.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(Segment_Group)) != 0) return false;
    return true;
}

} // namespace

BOOST_AUTO_TEST_SUITE(packed_mesh_readers)

BOOST_DATA_TEST_CASE(packed_faces_read_in_place_answer_as_the_face_list, bdata::make(reader_cases), c) {
    Solid listed;
    c.make(listed);
    listed.placed_by_matrix = c.placed_by_matrix;
    // The mesh as a packed holder leaves it: its flags and no list, the faces beside it.
    Solid held;
    held.placed_by_matrix = c.placed_by_matrix;
    // The packed faces belong to this owner and the readers get a plain pointer from it, so it has
    // to outlive the last call made on held.
    const Packed_Faces::Owner packed = Packed_Faces::pack(listed);
    BOOST_TEST_REQUIRE(packed->face_count() == listed.face_count);

    const Vector3d origin = listed.render_origin();
    const Vector3d held_origin = held.render_origin(packed.get());
    BOOST_TEST(std::memcmp(&origin, &held_origin, sizeof origin) == 0);
    BOOST_TEST(OpenGL::faces_close_outwards(listed) == c.closed);
    BOOST_TEST(OpenGL::faces_close_outwards(held, packed.get()) == c.closed);

    // Each call gets its own copy of the ends and the copies are compared afterwards, so any
    // change made to the list in place has to come out the same both ways. Both calls also take
    // the same origin.
    std::vector<Vector3d> ends = edges_once(listed), held_ends = ends;
    const std::vector<Segment_Group> groups = OpenGL::group_segments_by_faces(listed, ends, origin);
    const std::vector<Segment_Group> held_groups =
        OpenGL::group_segments_by_faces(held, held_ends, origin, packed.get());
    BOOST_TEST(!groups.empty());
    BOOST_TEST(same_groups(groups, held_groups));
    BOOST_TEST((ends == held_ends));
}

// The ray hits and the nearest face planes the measures ask, over a grid of points through and
// beside the mesh, from its packed faces as from its list.
BOOST_DATA_TEST_CASE(packed_faces_answer_rays_and_face_planes_as_the_face_list, bdata::make(reader_cases),
                     c) {
    Solid listed;
    c.make(listed);
    Solid held;
    const Packed_Faces::Owner packed = Packed_Faces::pack(listed);
    BOOST_TEST_REQUIRE(packed->face_count() == listed.face_count);
    listed.oriented = 1; // as the measures leave it before they ask for planes
    Vector3d lo, hi;
    BOOST_TEST_REQUIRE(listed.get_bounds(lo, hi));
    std::size_t hits = 0, planes = 0;
    // The fractions i / 6.3 and j / 6.1 run from about -0.16 to 1.11 and 1.15, so the grid passes
    // the box on both sides. That makes 81 points, at half the height, with two rays each.
    for (int i = -1; i <= 7; ++i)
        for (int j = -1; j <= 7; ++j) {
            const Vector3d through(lo.x + (hi.x - lo.x) * i / 6.3, lo.y + (hi.y - lo.y) * j / 6.1,
                                   (lo.z + hi.z) / 2);
            // The first ray comes straight down from 9 above the point, the second from the side
            // at a slight slant.
            for (const Vector3d& from : {through + Vector3d(0, 0, 9), through + Vector3d(7, 0.3, 0.1)}) {
                // Both hits start at zero, so the byte comparison below also holds for a miss that
                // leaves them untouched.
                Vector3d hit(0, 0, 0), held_hit(0, 0, 0);
                const bool found = listed.intersect_ray(from, through, hit);
                BOOST_TEST(held.intersect_ray(from, through, held_hit, packed.get()) == found);
                BOOST_TEST(std::memcmp(&hit, &held_hit, sizeof hit) == 0);
                hits += found ? 1 : 0;
            }
            // The second plane starts as a copy of the first, so the two still compare equal if
            // neither call writes to its plane.
            OpenGL::Plane plane{OpenGL::Vector3f(0, 0, 0), 0}, held_plane = plane;
            const double d = listed.nearest_face_plane(through, plane);
            const double held_d = held.nearest_face_plane(through, held_plane, packed.get());
            BOOST_TEST(std::memcmp(&d, &held_d, sizeof d) == 0);
            BOOST_TEST(std::memcmp(&plane.n, &held_plane.n, sizeof plane.n) == 0);
            BOOST_TEST(std::memcmp(&plane.d, &held_plane.d, sizeof plane.d) == 0);
            // A distance of DBL_MAX is counted as no plane found.
            planes += d < DBL_MAX ? 1 : 0;
        }
    // Two readers that find nothing also agree, so at least one hit and one plane are needed for
    // the comparisons to mean anything.
    BOOST_TEST(hits > 0u);
    BOOST_TEST(planes > 0u);
}

BOOST_AUTO_TEST_SUITE_END()
