/*
 * Builds ProductArea on small meshes and checks the plane areas it collects, the ratios it derives
 * and the state it ends in. The meshes reach it through Fake_Solids, which stands in for the
 * product's solid iterator, and the work is done by the constructor, so each test fills its solids
 * before it makes the Area. In these cases state 1 comes with a value, 3 with no usable area, 4
 * with a largest pair that differs too much and 5 with other faces too large beside that pair.
 */
#include "geometry/face_pool.h"
#include "geometry/product_area.h"
#include "geometry/solid.h"
#include "solid_fixtures.h"

#include <boost/test/unit_test.hpp>

#include <memory>

using OpenGL::Solid;
using OpenGL::Vector3d;
using namespace solid_fixtures;
namespace tt = boost::test_tools;

namespace {

// The meshes of a product as the entity model's solid iterator would give them.
struct Fake_Solids : OpenGL::Product_Solids {
    // Held by pointer so that the reference returned by add() stays valid when a later add() makes
    // the vector grow.
    std::vector<std::unique_ptr<Solid>> meshes;
    std::size_t index = 0;
    bool orient = false;
    Ifc_Product* product = nullptr;

    Solid& add() { return *meshes.emplace_back(std::make_unique<Solid>()); }
    void set_orient_outward(bool on) override { orient = on; }
    // Turns the meshes outward just when set_orient_outward(true) came first; called in the other
    // order, they stay as they are.
    void set_product(Ifc_Product* p) override {
        product = p;
        if (orient) {
            for (auto& m : meshes)
                m->orient_outward();
        }
    }
    Solid* first() override {
        index = 0;
        return index < meshes.size() ? meshes[index].get() : nullptr;
    }
    // The index stops at the number of meshes, so further calls after the end keep returning null.
    // A walk has to start with first(), or mesh 0 is skipped.
    Solid* next() override {
        if (index < meshes.size()) ++index;
        return index < meshes.size() ? meshes[index].get() : nullptr;
    }
};

using Area = ProductArea<>;

// No object lives at this address. Fake_Solids stores the pointer and the tests compare it;
// nothing may dereference it.
Ifc_Product* const some_product = reinterpret_cast<Ifc_Product*>(0x1000);

} // namespace

BOOST_AUTO_TEST_SUITE(product_area)

BOOST_AUTO_TEST_CASE(slab_is_plate_like_with_its_large_face_area) {
    Fake_Solids solids;
    add_box(solids.add(), {0, 0, 0}, {4, 3, 0.2});
    Area area(some_product, solids);
    BOOST_TEST(solids.product == some_product);
    BOOST_TEST(area.state == 1);
    BOOST_TEST(area.result.set == 1);
    BOOST_TEST(area.result.value == 12.0, tt::tolerance(1e-9));
    // Largest first: 4 * 3 twice, 4 * 0.2 twice, 3 * 0.2 twice. planes is sorted along with areas,
    // and its len holds the same number.
    const double expected[6] = {12, 12, 0.8, 0.8, 0.6, 0.6};
    BOOST_REQUIRE(area.areas.size() == 6u);
    BOOST_REQUIRE(area.planes.size() == 6u);
    for (int i = 0; i < 6; ++i) {
        BOOST_TEST(area.areas[i] == expected[i], tt::tolerance(1e-9));
        BOOST_TEST(area.planes[i].len == expected[i], tt::tolerance(1e-9));
    }
    BOOST_TEST(area.pair_difference.value == 0.0, tt::tolerance(1e-12));
    // The third area over the largest: what is left beside the two big faces has to be small for a
    // plate.
    BOOST_TEST(area.rest_ratio.value == 0.8 / 12, tt::tolerance(1e-9));
    BOOST_TEST(area.total_area == 2 * (12 + 0.8 + 0.6), tt::tolerance(1e-9));
    // Top and bottom are equally large, so either may come first and the sign of the normal is
    // left open.
    BOOST_TEST(std::fabs(area.planes[0].plane->n.z) == 1.0f);
}

BOOST_AUTO_TEST_CASE(inward_slab_split_into_many_triangles_still_gives_six_planes) {
    Fake_Solids solids;
    Solid& s = solids.add();
    add_box(s, {0, 0, 0.5}, {4, 3, 0.7}); // away from the origin, so that d matters
    // Replace nothing: add the top face again as a fan of 8 thin triangles over a copy of itself.
    Solid fan;
    // Eight strips, each 0.5 wide and 3 long, cover the 4 by 3 top. They share one plane and must
    // add up to a single area of 12.
    for (int i = 0; i < 8; ++i) {
        const double x0 = 0.5 * i, x1 = 0.5 * (i + 1);
        fan.add_quad({x0, 0, 0.7}, {x1, 0, 0.7}, {x1, 3, 0.7}, {x0, 3, 0.7});
    }
    Solid top_removed;
    for (OpenGL::Face* f : faces_of(s)) {
        if (f->normal.z < 0.5f) top_removed.add_triangle(f->p0, f->p1, f->p2);
    }
    s.clear_faces();
    s.append_copy(top_removed);
    s.append_copy(fan);
    s.flip_faces();
    Area area(some_product, solids);
    BOOST_TEST(solids.orient);
    BOOST_TEST(area.areas.size() == 6u);
    BOOST_TEST(area.state == 1);
    BOOST_TEST(area.result.value == 12.0, tt::tolerance(1e-9));
}

BOOST_AUTO_TEST_CASE(cube_is_not_plate_like) {
    Fake_Solids solids;
    add_unit_cube(solids.add());
    Area area(some_product, solids);
    // The largest pair matches exactly, but the third face is as large as they are. The ratio of 1
    // rules the cube out, and no result is set.
    BOOST_TEST(area.state == 5);
    BOOST_TEST(area.result.set == 0);
    BOOST_TEST(area.pair_difference.value == 0.0, tt::tolerance(1e-12));
    BOOST_TEST(area.rest_ratio.value == 1.0, tt::tolerance(1e-12));
}

BOOST_AUTO_TEST_CASE(single_triangle_is_its_own_area) {
    Fake_Solids solids;
    solids.add().add_triangle({0, 0, 0}, {2, 0, 0}, {0, 3, 0});
    Area area(some_product, solids);
    BOOST_TEST(area.state == 1);
    BOOST_TEST(area.result.value == 3.0, tt::tolerance(1e-12));
    // One plane has no partner to be compared with, so the difference stays unset.
    BOOST_TEST(area.pair_difference.set == 0);
}

BOOST_AUTO_TEST_CASE(product_without_faces_has_state_3) {
    Fake_Solids none;
    Area empty(some_product, none);
    BOOST_TEST(empty.state == 3);
    BOOST_TEST(empty.total_area == 0.0);
    BOOST_TEST(empty.areas.empty());
    Fake_Solids hollow;
    hollow.add();
    BOOST_TEST(Area(some_product, hollow).state == 3);
}

BOOST_AUTO_TEST_CASE(planes_of_zero_area_only_do_not_divide_by_zero) {
    Fake_Solids solids;
    Solid& s = solids.add();
    for (int k = 0; k < 2; ++k) {
        OpenGL::Face* f = OpenGL::new_face();
        // Three equal points have no area and give no normal, so the normal is set by hand. k puts
        // the faces on two planes, z = 0 and z = 1, and a ratio of their areas would be 0 / 0.
        f->p0 = f->p1 = f->p2 = Vector3d(0, 0, k);
        f->normal = OpenGL::Vector3f(0, 0, 1);
        f->next = nullptr;
        f->clear_texture();
        s.add_face(f);
    }
    s.oriented = 1;
    Area area(some_product, solids);
    BOOST_TEST(area.areas.size() == 2u);
    BOOST_TEST(area.state == 3);
    BOOST_TEST(area.pair_difference.set == 0);
}

BOOST_AUTO_TEST_CASE(corrupt_coordinates_sort_last_and_leave_a_valid_state) {
    Fake_Solids solids;
    Solid& s = solids.add();
    add_box(s, {0, 0, 0}, {4, 3, 0.2});
    OpenGL::Face* f = OpenGL::new_face();
    f->p0 = Vector3d(std::nan(""), 0, 0);
    f->p1 = Vector3d(1, 0, 0);
    f->p2 = Vector3d(0, 1, 0);
    f->normal = OpenGL::Vector3f(0, 0, 1);
    f->next = nullptr;
    f->clear_texture();
    s.add_face(f);
    s.oriented = 1;
    Area area(some_product, solids);
    // Six planes of the box and one for the broken face. A NaN compares false with every number,
    // so a plain comparison would not order the areas validly; it has to be placed last
    // explicitly.
    BOOST_REQUIRE(area.areas.size() == 7u);
    BOOST_TEST(area.areas[0] == 12.0, tt::tolerance(1e-9));
    BOOST_TEST(std::isnan(area.areas.back()));
}

struct Combine_Row {
    int type;
    double result;
};
std::ostream& operator<<(std::ostream& os, const Combine_Row& r) {
    return os << "auto_move_plane_type " << r.type;
}
// For the areas 10 and 9, type 0 gives the larger, 1 the smaller, 2 their mean and 3 zero.
const Combine_Row combine_rows[] = {{0, 10}, {1, 9}, {2, 9.5}, {3, 0}};

BOOST_DATA_TEST_CASE(two_unequal_faces_follow_the_settings, boost::unit_test::data::make(combine_rows), row) {
    Fake_Solids solids;
    Solid& s = solids.add();
    s.add_quad({0, 0, 0}, {10, 0, 0}, {10, 1, 0}, {0, 1, 0});
    s.add_quad({0, 0, 5}, {0, 1, 5}, {9, 1, 5}, {9, 0, 5});
    s.oriented = 1;
    {
        // Has to run before the override below, as it relies on the default limit. The difference
        // is (10 - 9) / 10.
        Area area(some_product, solids);
        BOOST_TEST(area.state == 4); // 0.1 above the default 0.05
        BOOST_TEST(area.pair_difference.value == 0.1, tt::tolerance(1e-12));
        BOOST_TEST(area.result.set == 0);
    }
    Config_Override settings;
    settings.config.max_planes_difference = 0.1; // a ratio at its limit passes
    settings.config.auto_move_plane_type = static_cast<std::uint8_t>(row.type);
    Area area(some_product, solids);
    BOOST_TEST(area.state == 1);
    BOOST_TEST(area.result.value == row.result, tt::tolerance(1e-12));
}

BOOST_AUTO_TEST_SUITE_END()
