#include "solid_fixtures.h"

#include "geometry/difference_series.h"
#include "geometry/face.h"
#include "geometry/face_cells.h"
#include "geometry/solid.h"

#include <boost/test/data/monomorphic.hpp>
#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cmath>
#include <deque>
#include <functional>
#include <ostream>
#include <vector>

using namespace solid_fixtures;
using OpenGL::Difference_Series;
using OpenGL::Face;

namespace {

// A wall 100 long, 1 thick and 3 high cut by n slits 0.01 wide in one row along it, as the cut
// stage cuts it: the first cut by the solid, the faces split into cells for the cuts to come,
// the rest as a series.
void cut_slotted_wall(Solid& wall, int n) {
    add_box(wall, {-50, -0.5, 0}, {50, 0.5, 3});
    wall.orient_outward();
    std::deque<Solid> slits;
    std::vector<Solid*> cutters;
    for (int i = 0; i < n; ++i) {
        const double x = -50 + 100.0 * i / n;
        add_box(slits.emplace_back(), {x - 0.005, -1, 0.5}, {x + 0.005, 1, 2.5});
        cutters.push_back(&slits.back());
    }
    wall.subtract(slits[0], 0, true, false);
    const std::size_t left = cutters.size() - 1;
    if (left >= OpenGL::cell_split_min_cutters)
        OpenGL::split_faces_into_cells(wall, cutters.data() + 1, left);
    Difference_Series series(wall, 0, left);
    for (std::size_t i = 1; i < slits.size(); ++i)
        series.subtract(slits[i]);
}

bool all_valid(const Solid& s) {
    for (const Face* f = s.first_face; f; f = f->next)
        if (!f->is_valid()) return false;
    return true;
}

double area_of(const Solid& s) {
    double a = 0;
    for (const Face* f = s.first_face; f; f = f->next)
        a += 0.5 * OpenGL::cross(f->p1 - f->p0, f->p2 - f->p0).length();
    return a;
}

// A box split for a set of cutters, and what its cells are to be along x, y and z (0 for no
// split along that axis).
struct Split_Row {
    const char* name;
    std::function<void(Solid& box, std::deque<Solid>& cutters)> make;
    double cell[3];
};
std::ostream& operator<<(std::ostream& os, const Split_Row& row) {
    return os << row.name;
}

// The box from lo to hi turned about z by angle.
void add_turned_box(Solid& s, const Vector3d& lo, const Vector3d& hi, double angle) {
    Solid box;
    add_box(box, lo, hi);
    const double c = std::cos(angle), d = std::sin(angle);
    const auto turned = [&](const Vector3d& p) {
        return Vector3d(c * p.x - d * p.y, d * p.x + c * p.y, p.z);
    };
    for (const Face* f = box.first_face; f; f = f->next)
        s.add_triangle(turned(f->p0), turned(f->p1), turned(f->p2));
}

const Split_Row split_rows[] = {
    {"a row of twenty thin cutters along x",
     [](Solid& box, std::deque<Solid>& cutters) {
         add_box(box, {0, 0, 0}, {10, 1, 1});
         for (int i = 0; i < 20; ++i)
             add_box(cutters.emplace_back(), {0.5 * i + 0.2, -1, 0.2}, {0.5 * i + 0.21, 2, 0.8});
     },
     {0.5, 0, 0}},
    {"a grid of square holes through a slab",
     [](Solid& box, std::deque<Solid>& cutters) {
         add_box(box, {0, 0, 0}, {8, 0.2, 4});
         for (int i = 0; i < 8; ++i)
             for (int k = 0; k < 4; ++k)
                 add_box(cutters.emplace_back(), {i + 0.3, -1, k + 0.3}, {i + 0.6, 1, k + 0.6});
     },
     {0.6, 0, 0.6}},
    {"a turned box",
     [](Solid& box, std::deque<Solid>& cutters) {
         add_turned_box(box, {0, 0, 0}, {10, 1, 1}, 0.3);
         for (int i = 0; i < 20; ++i)
             add_box(cutters.emplace_back(), {0.45 * i, -1, 0.2}, {0.45 * i + 0.05, 5, 0.8});
     },
     {0, 0, 0}},
};

} // namespace

BOOST_AUTO_TEST_SUITE(face_cells)

// A wall cut by a row of slits grew with the square of its slits: each cut split the long faces
// every cut before had left reaching to the wall's far end (8,074 triangles for 100 slits,
// 1,218,267 for 2,000). Split into cells first, twice the slits give twice the triangles, and
// the wall is what it was: its volume less the slits', every face valid.
BOOST_AUTO_TEST_CASE(a_row_of_cuts_grows_the_mesh_with_the_cuts) {
    std::size_t triangles[2] = {0, 0};
    int k = 0;
    for (const int n : {72, 144}) {
        Solid wall;
        cut_slotted_wall(wall, n);
        triangles[k++] = wall.face_count;
        BOOST_TEST(all_valid(wall), n << " slits");
        // The first slit lies half outside the wall.
        const double volume = 300 - 0.01 * 1 * 2 * (n - 0.5);
        BOOST_TEST(volume_of(wall) == volume, boost::test_tools::tolerance(1e-9));
    }
    BOOST_TEST(triangles[0] > 72u * 8);
    BOOST_TEST(triangles[1] <= 2.1 * double(triangles[0]));
}

// The pieces cover the faces they come from, stay closed where the mesh was, keep the faces'
// normals and are valid; along an axis of cells no piece reaches across a cell's border.
BOOST_DATA_TEST_CASE(faces_split_into_cells_cover_the_same_closed_mesh,
                     boost::unit_test::data::make(split_rows), row) {
    Solid box;
    std::deque<Solid> cutters;
    row.make(box, cutters);
    box.orient_outward();
    std::vector<Solid*> list;
    for (Solid& c : cutters)
        list.push_back(&c);
    const std::uint32_t before = box.face_count;
    const double area = area_of(box);
    const double volume = volume_of(box);
    OpenGL::split_faces_into_cells(box, list.data(), list.size());
    BOOST_TEST(box.face_count > before);
    BOOST_TEST(area_of(box) == area, boost::test_tools::tolerance(1e-9));
    BOOST_TEST(volume_of(box) == volume, boost::test_tools::tolerance(1e-9));
    BOOST_TEST(is_closed(box));
    BOOST_TEST(all_valid(box));
    int checked = 0;
    for (const Face* f = box.first_face; f; f = f->next) {
        OpenGL::Vector3f n = f->normal;
        BOOST_TEST(std::fabs(n.length() - 1) < 1e-6);
        // The stored normal is the piece's own: the pieces run as their faces did.
        const OpenGL::Vector3d own = OpenGL::cross(f->p1 - f->p0, f->p2 - f->p0);
        BOOST_TEST(own.x * n.x + own.y * n.y + own.z * n.z > 0);
        for (int axis = 0; axis < 3; ++axis) {
            if (row.cell[axis] == 0) continue;
            const auto at = [axis](const Vector3d& p) { return axis == 0 ? p.x : (axis == 1 ? p.y : p.z); };
            const double lo = std::min({at(f->p0), at(f->p1), at(f->p2)});
            const double hi = std::max({at(f->p0), at(f->p1), at(f->p2)});
            BOOST_TEST(std::floor(lo / row.cell[axis] + 1e-9) >= std::floor(hi / row.cell[axis] - 1e-9));
            ++checked;
        }
    }
    BOOST_TEST((checked > 0 || (row.cell[0] == 0 && row.cell[1] == 0 && row.cell[2] == 0)));
}

// Cutters far smaller than their gaps, spread over a slab, make cells of the gaps: 400 of them
// cut each of its large sides into 160,000 cells. The triangles the split adds are bounded by the
// faces and cutters (64 each): the sides beyond that stay whole, the mesh closed.
BOOST_AUTO_TEST_CASE(tiny_cutters_spread_wide_add_triangles_within_a_bound) {
    Solid slab;
    add_box(slab, {0, 0, 0}, {100, 0.1, 100});
    slab.orient_outward();
    std::deque<Solid> cutters;
    std::vector<Solid*> list;
    for (int i = 0; i < 20; ++i)
        for (int k = 0; k < 20; ++k) {
            add_box(cutters.emplace_back(), {5.0 * i + 1, -1, 5.0 * k + 1},
                    {5.0 * i + 1.001, 1, 5.0 * k + 1.001});
            list.push_back(&cutters.back());
        }
    const double volume = volume_of(slab);
    OpenGL::split_faces_into_cells(slab, list.data(), list.size());
    BOOST_TEST(slab.face_count > 12u);
    BOOST_TEST(slab.face_count <= 12 + 64 * (12 + 400));
    BOOST_TEST(volume_of(slab) == volume, boost::test_tools::tolerance(1e-9));
    BOOST_TEST(is_closed(slab));
}

// A cell border a hair beside a cutter's side left the cut wedges thinner than the mesh's
// corners are welded by (a row of 80 slits, a border 0.0006 from a slit, two edges open after
// the cuts): a border nearer a side than a hundredth of a cell lies on the side, the others where
// they were, and no piece reaches across either.
BOOST_AUTO_TEST_CASE(a_border_beside_a_cutters_side_lies_on_the_side) {
    Solid box;
    add_box(box, {0, 0, 0}, {10, 1, 1});
    box.orient_outward();
    std::deque<Solid> cutters;
    std::vector<Solid*> list;
    for (int i = 0; i < 20; ++i) {
        // Cells of 0.5; the seventh cutter starts 0.003 past the border at 3.
        const double x = i == 6 ? 3.003 : 0.5 * i + 0.2;
        add_box(cutters.emplace_back(), {x, -1, 0.2}, {x + 0.01, 2, 0.8});
        list.push_back(&cutters.back());
    }
    OpenGL::split_faces_into_cells(box, list.data(), list.size());
    BOOST_TEST(is_closed(box));
    bool on_side = false, on_border = false, on_next_border = false;
    for (const Face* f = box.first_face; f; f = f->next) {
        const double lo = std::min({f->p0.x, f->p1.x, f->p2.x}), hi = std::max({f->p0.x, f->p1.x, f->p2.x});
        for (const double x : {f->p0.x, f->p1.x, f->p2.x}) {
            on_side = on_side || x == 3.003;
            on_border = on_border || x == 3.0;
            on_next_border = on_next_border || x == 3.5;
        }
        BOOST_TEST(!(lo < 3.003 && hi > 3.003));
        BOOST_TEST(!(lo < 3.5 && hi > 3.5));
    }
    BOOST_TEST(on_side);
    BOOST_TEST(!on_border);
    BOOST_TEST(on_next_border);
}

// Without a cutter that reaches the mesh nothing is split.
BOOST_AUTO_TEST_CASE(cutters_away_from_the_mesh_split_nothing) {
    Solid box, far;
    add_box(box, {0, 0, 0}, {10, 1, 1});
    add_box(far, {20, 0, 0}, {21, 1, 1});
    Solid* cutters[] = {&far};
    OpenGL::split_faces_into_cells(box, cutters, 1);
    OpenGL::split_faces_into_cells(box, cutters, 0);
    BOOST_TEST(box.face_count == 12u);
}

BOOST_AUTO_TEST_SUITE_END()
