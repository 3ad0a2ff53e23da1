#include "geometry/difference_series.h"
#include "geometry/solid.h"
#include "solid_fixtures.h"

#include <boost/test/unit_test.hpp>

#include <cstring>
#include <vector>

using OpenGL::Difference_Series;
using OpenGL::Solid;
using OpenGL::Vector3d;
using namespace solid_fixtures;

namespace {

// A wall 0.2 thick, columns x rows square holes of 0.2 on a 0.4 pitch through it, each hole a
// box running 0.1 beyond both faces.
struct Perforated_Wall {
    int columns, rows;
    double length() const { return 0.6 + (columns - 1) * 0.4 + 0.2; }
    double height() const { return 0.6 + (rows - 1) * 0.4 + 0.2; }
    void wall(Solid& s) const { add_box(s, {0, -0.1, 0}, {length(), 0.1, height()}); }
    std::vector<Vector3d> hole_corners() const {
        std::vector<Vector3d> out;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                out.push_back({0.3 + c * 0.4, -0.2, 0.3 + r * 0.4});
        return out;
    }
};

// The cuts as the cut stage makes them one by one, bounds tested first.
void cut_one_by_one(Solid& s, const std::vector<Vector3d>& holes, const Vector3d& size) {
    s.orient_outward();
    bool faces_valid = false;
    for (const Vector3d& h : holes) {
        Solid hole;
        add_box(hole, h, h + size);
        Vector3d a0, a1;
        s.reset_bounds();
        if (!s.get_bounds(a0, a1)) continue;
        s.subtract(hole, 0, true, faces_valid);
        faces_valid = true;
    }
}

bool same_faces(const Solid& a, const Solid& b) {
    const OpenGL::Face* f = a.first_face;
    const OpenGL::Face* g = b.first_face;
    for (; f && g; f = f->next, g = g->next) {
        if (std::memcmp(&f->p0, &g->p0, sizeof f->p0) != 0 ||
            std::memcmp(&f->p1, &g->p1, sizeof f->p1) != 0 ||
            std::memcmp(&f->p2, &g->p2, sizeof f->p2) != 0 ||
            std::memcmp(&f->normal, &g->normal, sizeof f->normal) != 0)
            return false;
    }
    return f == nullptr && g == nullptr;
}

bool same_points(const std::vector<Vector3d>& a, const std::vector<Vector3d>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

} // namespace

BOOST_AUTO_TEST_SUITE(difference_series)

// A wall of many openings was cut in time growing with the square of their number: each cut
// walked every face of the wall. The series must give the same faces in the same order and the
// same feature edges as the cuts one by one.
BOOST_AUTO_TEST_CASE(wall_with_many_openings_is_cut_as_one_by_one) {
    const Perforated_Wall wall{12, 10};
    const std::vector<Vector3d> holes = wall.hole_corners();

    Solid expected;
    wall.wall(expected);
    cut_one_by_one(expected, holes, {0.2, 0.4, 0.2});

    Solid cut;
    wall.wall(cut);
    cut.orient_outward();
    {
        Solid first;
        add_box(first, holes[0], {holes[0].x + 0.2, holes[0].y + 0.4, holes[0].z + 0.2});
        cut.subtract(first, 0, true, false);
    }
    bool held = false;
    {
        Difference_Series series(cut, 0, holes.size() - 1);
        for (std::size_t i = 1; i < holes.size(); ++i) {
            Solid hole;
            const Vector3d& h = holes[i];
            add_box(hole, h, {h.x + 0.2, h.y + 0.4, h.z + 0.2});
            Vector3d a0, a1;
            if (!series.get_bounds(a0, a1)) continue;
            BOOST_TEST(a0.x == 0.0);
            BOOST_TEST(a1.x == wall.length());
            series.subtract(hole);
            held = held || series.holds_faces();
        }
    }
    BOOST_TEST(held);
    BOOST_TEST(cut.face_count == expected.face_count);
    BOOST_TEST(same_faces(cut, expected));
    BOOST_TEST(same_points(cut.edges, expected.edges));
    BOOST_TEST(!cut.edges.empty());

    // The wall less its holes: 0.2 thick, each hole 0.2 x 0.2 through it.
    const double solid_volume = wall.length() * wall.height() * 0.2 - double(holes.size()) * 0.2 * 0.2 * 0.2;
    BOOST_TEST(volume_of(cut) == solid_volume, boost::test_tools::tolerance(1e-9));
    BOOST_TEST(is_closed(cut));
}

// A series that never holds the faces (a small mesh) passes every cut to the solid.
BOOST_AUTO_TEST_CASE(small_mesh_is_cut_by_the_solid) {
    Solid expected, cut;
    add_box(expected, {0, 0, 0}, {4, 1, 1});
    add_box(cut, {0, 0, 0}, {4, 1, 1});
    const std::vector<Vector3d> holes = {{0.5, -0.5, 0.25}, {2.5, -0.5, 0.25}};
    cut_one_by_one(expected, holes, {0.5, 2, 0.5});
    cut.orient_outward();
    Difference_Series series(cut, 0, holes.size());
    bool faces_valid = false;
    for (const Vector3d& h : holes) {
        Solid hole;
        add_box(hole, h, {h.x + 0.5, h.y + 2, h.z + 0.5});
        if (!faces_valid) {
            cut.subtract(hole, 0, true, false);
            faces_valid = true;
            continue;
        }
        series.subtract(hole);
        BOOST_TEST(!series.holds_faces());
    }
    series.finish();
    BOOST_TEST(same_faces(cut, expected));
    BOOST_TEST(volume_of(cut) == 4.0 - 2 * 0.25, boost::test_tools::tolerance(1e-9));
}

BOOST_AUTO_TEST_SUITE_END()
