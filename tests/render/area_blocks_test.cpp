// Selecting every area of products placed alike as blocks, and the pruned search for the nearest
// points of two areas, against the plain forms they stand for: one area record per plane, and
// every triangle of one area offered against every triangle of the other.
#include "../geometry/solid_fixtures.h"
#include "geometry/face.h"
#include "geometry/polygon_routines.h"
#include "geometry/solid.h"
#include "model/product/ifc_product.h"
#include "render/measure_areas.h"
#include "render/measure_points.h"
#include "vector_output.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <vector>

namespace bdata = boost::unit_test::data;
namespace tt = boost::test_tools;
using OpenGL::Matrix;
using OpenGL::Vector3d;

namespace {

// A box with a finely meshed top, and a smaller box standing on it: their tops and sides share
// planes, so the two placements' areas merge.
struct Placed_Meshes {
    OpenGL::Solid base, post;
    Placed_Meshes() {
        solid_fixtures::add_box(base, {0, 0, 0}, {2, 1, 0.5});
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 4; ++j) {
                const double x0 = i * 0.25, y0 = j * 0.25;
                base.add_quad({x0, y0, 0.5}, {x0 + 0.25, y0, 0.5}, {x0 + 0.25, y0 + 0.25, 0.5},
                              {x0, y0 + 0.25, 0.5});
            }
        solid_fixtures::add_box(post, {0, 0, 0.5}, {0.5, 1, 1.5});
    }
};

struct Placement_Row {
    const char* name;
    Matrix matrix;
};
std::ostream& operator<<(std::ostream& os, const Placement_Row& r) {
    return os << r.name;
}

Placement_Row row(const char* name, double angle, double scale, double shear, bool mirror) {
    Placement_Row r{name, Matrix()};
    r.matrix.translate(12.5, -3, 0.75);
    r.matrix.rotate(angle, 0, 0, 1);
    r.matrix.scale(scale, mirror ? -scale : scale, scale);
    // A track on a gradient: x tilts a little towards z.
    r.matrix.m[2] = shear;
    return r;
}

const Placement_Row placement_rows[] = {
    row("moved", 0, 1, 0, false),
    row("turned and scaled", 0.4, 2, 0, false),
    row("sheared", 0.1, 1, -0.000528, false),
    row("mirrored", 0.7, 0.001, 0, true),
};

// Sorted values of a selection's areas.
std::vector<double> sorted_values(const AreaSelection& s) {
    std::vector<double> values;
    s.total_area(values, 1, 0);
    std::sort(values.begin(), values.end());
    return values;
}

std::size_t run_count(const AreaSelection& s) {
    std::size_t n = 0;
    s.for_each_face_run([&](const Ifc_Product*, const Matrix&, const Face_Run&) { ++n; });
    return n;
}

Vector3d centroid_sum(const AreaSelection& s) {
    Vector3d sum(0, 0, 0);
    s.for_each_area([&](double, const MeasurePoint& c, const OpenGL::Vector3f&) { sum += c.position; });
    return sum;
}

// The plain search: every triangle pair's candidates in order, then the crossings and the
// projections of each area's corners onto the other, as the pruned search must give them.
Segment exhaustive_closest_points(const SelectedArea& a, const SelectedArea& b) {
    Vector3d pa = Segment::world_point(a.centroid()), pb = Segment::world_point(b.centroid());
    auto corners = [](const SelectedArea& s, const OpenGL::Face* f) {
        const Vector3d o = s.product->offset;
        return std::vector<Vector3d>{f->p0 + o, f->p1 + o, f->p2 + o};
    };
    for (const OpenGL::Face* fb : b.faces)
        for (const OpenGL::Face* fa : a.faces) {
            const auto A = corners(a, fa), B = corners(b, fb);
            for (int i = 0; i < 3; ++i)
                for (int e = 0; e < 3; ++e)
                    keep_nearer_pair(pa, pb, A[i],
                                     OpenGL::closest_point_on_segment(A[i], B[e], B[(e + 1) % 3]));
            for (int i = 0; i < 3; ++i)
                for (int e = 0; e < 3; ++e)
                    keep_nearer_pair(pa, pb, B[i],
                                     OpenGL::closest_point_on_segment(B[i], A[e], A[(e + 1) % 3]));
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    keep_nearer_pair(pa, pb, A[i], B[j]);
            for (int e = 0; e < 3; ++e)
                for (int f = 0; f < 3; ++f) {
                    Vector3d p, q;
                    OpenGL::closest_points_of_segments(A[e], A[(e + 1) % 3], B[f], B[(f + 1) % 3], p, q);
                    keep_nearer_pair(pa, pb, p, q);
                }
        }
    auto project = [&](const SelectedArea& from, const SelectedArea& onto) {
        const OpenGL::Plane plane = onto.world_plane();
        for (const OpenGL::Face* f : from.faces)
            for (const Vector3d& w : corners(from, f)) {
                const Vector3d q = project_point_to_plane(w, plane.n, plane.d);
                if (onto.contains_point(q - onto.product->offset)) keep_nearer_pair(pa, pb, w, q);
            }
    };
    project(a, b);
    project(b, a);
    return Segment{measure_point_at(pa, a.product), measure_point_at(pb, b.product)};
}

std::unique_ptr<SelectedArea> area_at(Ifc_Product& p, const Vector3d& world) {
    Area_List out;
    collect_nearest_product_area(&p, world, out);
    BOOST_TEST_REQUIRE(out.size() == 1u);
    return std::move(out.front());
}

// n x n quads of side 1/n facing up at height z from (x, y), each corner lifted by tilt times its x.
void add_tilted_square(OpenGL::Solid& s, double x, double y, double z, double tilt, int n) {
    const double step = 1.0 / n;
    auto at = [&](double px, double py) { return Vector3d(px, py, z + tilt * (px - x)); };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double x0 = x + i * step, y0 = y + j * step;
            s.add_quad(at(x0, y0), at(x0 + step, y0), at(x0 + step, y0 + step), at(x0, y0 + step));
        }
}

struct Pair_Row {
    const char* name;
    Vector3d b_origin;
    double b_tilt;
    Vector3d on_b;
};
std::ostream& operator<<(std::ostream& os, const Pair_Row& r) {
    return os << r.name;
}
const Pair_Row pair_rows[] = {
    {"beside", {1.3, 0.2, 0.4}, 0, {1.8, 0.7, 0.41}},
    {"above, overlapping", {0.25, 0.25, 0.7}, 0, {0.5, 0.5, 0.71}},
    {"tilted, across a corner", {1.1, 1.05, 0.2}, 0.3, {1.5, 1.5, 0.4}},
};

} // namespace

BOOST_AUTO_TEST_SUITE(area_blocks)

BOOST_DATA_TEST_CASE(a_placed_product_selected_whole_has_the_areas_of_its_plane_records,
                     bdata::make(placement_rows), r) {
    Placed_Meshes meshes;
    Ifc_Product p;
    p.offset = Vector3d(1, 2, 3);
    p.mapped_meshes = {{&meshes.base, r.matrix}, {&meshes.post, r.matrix}};

    AreaSelection plain;
    Area_List found;
    collect_product_areas(&p, p.centre, found);
    for (auto& a : found)
        plain.toggle(std::move(a));
    AreaSelection fast;
    fast.toggle_product(&p);

    BOOST_TEST_REQUIRE(plain.size() > 6u);
    // Held as one block: a run of faces per placement, not one per area.
    BOOST_TEST(run_count(fast) == 2u);
    BOOST_TEST(fast.size() == plain.size());
    std::vector<double> ignored;
    const double expected = plain.total_area(ignored, 1, 0);
    BOOST_TEST(fast.total_area() == expected, tt::tolerance(1e-9));
    const std::vector<double> got_values = sorted_values(fast), expected_values = sorted_values(plain);
    BOOST_TEST_REQUIRE(got_values.size() == expected_values.size());
    for (std::size_t i = 0; i < got_values.size(); ++i)
        BOOST_TEST(got_values[i] == expected_values[i], tt::tolerance(1e-9));
    BOOST_TEST((centroid_sum(fast) - centroid_sum(plain)).length() <
               1e-7 * std::max(1.0, centroid_sum(plain).length()));

    // Asked for as records, the block gives the plain records' areas and planes.
    const std::vector<const SelectedArea*> records = fast.areas();
    const std::vector<const SelectedArea*> expected_records = plain.areas();
    BOOST_TEST_REQUIRE(records.size() == expected_records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        BOOST_TEST(records[i]->area() == expected_records[i]->area(), tt::tolerance(1e-9));
        BOOST_TEST(records[i]->faces.size() == expected_records[i]->faces.size());
    }
    BOOST_TEST(run_count(fast) == records.size());
    BOOST_TEST(fast.total_area() == expected, tt::tolerance(1e-9));
}

BOOST_AUTO_TEST_CASE(a_block_toggles_out_whole_and_one_of_its_areas_alone) {
    Placed_Meshes meshes;
    Ifc_Product p, q;
    Matrix there;
    there.translate(5, 0, 0);
    p.mapped_meshes = {{&meshes.post, Matrix()}};
    q.mapped_meshes = {{&meshes.post, there}};
    AreaSelection s;
    s.push_stamp(measure_now());
    s.toggle_product(&p);
    s.toggle_product(&q);
    // Six sides of 0.5 x 1 x 1 each.
    BOOST_TEST(s.size() == 12u);
    BOOST_TEST(s.total_area() == 8.0, tt::tolerance(1e-9));
    s.toggle_product(&q);
    BOOST_TEST(s.size() == 6u);
    // Clicking the top of the block's product takes that one area out.
    s.toggle(*area_at(p, {0.25, 0.5, 1.51}));
    BOOST_TEST(s.size() == 5u);
    BOOST_TEST(s.total_area() == 3.5, tt::tolerance(1e-9));
    s.push_stamp(measure_now());
    s.toggle_product(&q);
    BOOST_TEST(s.size() == 11u);
    s.undo_last();
    BOOST_TEST(s.size() == 5u);
    s.undo_last();
    BOOST_TEST(s.empty());
}

BOOST_DATA_TEST_CASE(the_pruned_search_finds_the_pair_of_the_exhaustive_one, bdata::make(pair_rows), r) {
    Ifc_Product a, b;
    a.solids.push_back(std::make_unique<OpenGL::Solid>());
    b.solids.push_back(std::make_unique<OpenGL::Solid>());
    add_tilted_square(*a.solids.back(), 0, 0, 0, 0, 24);
    add_tilted_square(*b.solids.back(), r.b_origin.x, r.b_origin.y, r.b_origin.z, r.b_tilt, 17);
    b.offset = Vector3d(0.01, 0, 0);
    const auto fa = area_at(a, {0.5, 0.5, 0.01});
    const auto fb = area_at(b, r.on_b);
    const Segment expected = exhaustive_closest_points(*fa, *fb);
    const Segment got = closest_points_between_areas(*fa, *fb);
    BOOST_TEST(got.length() == expected.length(), tt::tolerance(1e-12));
    BOOST_TEST(Segment::world_point(got.start) == Segment::world_point(expected.start));
    BOOST_TEST(Segment::world_point(got.end) == Segment::world_point(expected.end));
}

BOOST_AUTO_TEST_SUITE_END()
