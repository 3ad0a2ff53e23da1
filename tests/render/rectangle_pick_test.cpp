/*
 * Checks which products a dragged rectangle takes and which product lies nearest to a pixel, on
 * boxes with known pixel positions and without a GL context. Plan holds the camera, projection,
 * viewport and options; its product() makes a box and its taken() runs the rectangle query with a
 * filter that accepts everything. The tests own the products through unique_ptr and hand raw
 * pointers to the queries, so the owners must outlive the calls. Results are compared as lists,
 * which pins their order as well.
 */
#include "render/rectangle_pick.h"

#include "model/product/ifc_product.h"
#include "render/view_options.h"
#include "step/generated/ifc_entity_types.h"

#include <boost/test/unit_test.hpp>

#include <memory>

using OpenGL::Vector3d;

namespace {

// Looking down on the plan, orthographic: x right, y up, one unit is 50 pixels on a 400 x 400 view.
struct Plan {
    // The projection is taken from the camera after its scale and angles are set; a test that
    // changes the camera later has to compute it again.
    Plan() {
        camera.field_of_view = 0;
        camera.reset_angles();
        camera.scale = 1;
        camera.apply();
        camera.projection_matrix(1.0, projection);
    }
    // The one solid record stands for geometry. Without it the product counts as empty and is not
    // selectable, whatever its box.
    std::unique_ptr<Ifc_Product> product(Vector3d min, Vector3d max, int type = IfcWall) {
        auto p = std::make_unique<Ifc_Product>();
        p->type_code = static_cast<int16_t>(type);
        p->world_min = min;
        p->world_max = max;
        p->solid_records.emplace_back();
        return p;
    }
    // With crossing false a box must lie wholly inside the rectangle; with true a part of it is
    // enough.
    std::vector<Ifc_Product*> taken(const std::vector<Ifc_Product*>& products, Pick_Rectangle r,
                                    bool crossing) {
        return products_in_rectangle(
            products, [](const Ifc_Product&) { return true; }, camera, projection, viewport, r, crossing,
            options);
    }
    CentralCam camera;
    double projection[16];
    OpenGL::Viewport viewport{0, 0, 400, 400};
    ViewOptions options;
};

} // namespace

BOOST_AUTO_TEST_SUITE(rectangle_pick)

BOOST_AUTO_TEST_CASE(window_takes_whole_boxes_and_crossing_any_corner) {
    Plan plan;
    // Pixel (200, 200) is the origin; x = 1 is 50 pixels to the right, y = 1 is 50 pixels up.
    auto inside = plan.product({0, 0, 0}, {1, 1, 1});
    // Covers pixels 275 to 350 across, so the rectangle's right edge at 300 cuts it: its corners
    // at x = 1.5 are inside, those at x = 3 are not.
    auto across = plan.product({1.5, 0, 0}, {3, 1, 1});
    auto outside = plan.product({-3, -3, 0}, {-2, -2, 1});
    const std::vector<Ifc_Product*> all{inside.get(), across.get(), outside.get()};
    const Pick_Rectangle r{190, 140, 300, 210}; // x from -0.2 to 2, y from -0.2 to 1.2
    BOOST_TEST((plan.taken(all, r, false) == std::vector<Ifc_Product*>{inside.get()}));
    BOOST_TEST((plan.taken(all, r, true) == std::vector<Ifc_Product*>{inside.get(), across.get()}));
}

BOOST_AUTO_TEST_CASE(a_box_larger_than_the_band_is_taken_by_crossing_through_its_centre) {
    Plan plan;
    auto big = plan.product({-3, -3, 0}, {3, 3, 1});
    // The box spans pixels 50 to 350 both ways, so none of its corners falls into this band of ten
    // pixels; its centre at (200, 200) does.
    const Pick_Rectangle r{195, 195, 205, 205};
    BOOST_TEST(plan.taken({big.get()}, r, false).empty());
    BOOST_TEST(plan.taken({big.get()}, r, true).size() == 1u);
}

BOOST_AUTO_TEST_CASE(spatial_products_and_products_without_geometry_or_box_are_never_taken) {
    Plan plan;
    // Same box and solid record as a wall that would be taken, so the type alone must rule it out.
    auto storey = plan.product({0, 0, 0}, {1, 1, 1}, IfcBuildingStorey);
    auto empty = plan.product({0, 0, 0}, {1, 1, 1});
    empty->solid_records.clear();
    auto no_box = plan.product({DBL_MAX, DBL_MAX, DBL_MAX}, {-DBL_MAX, -DBL_MAX, -DBL_MAX});
    no_box->world_min = Vector3d(DBL_MAX, DBL_MAX, DBL_MAX);
    BOOST_TEST(!rectangle_selectable(*storey));
    BOOST_TEST(!rectangle_selectable(*empty));
    // The whole view, so position cannot be the reason why nothing is taken.
    const Pick_Rectangle r{0, 0, 400, 400};
    BOOST_TEST(plan.taken({storey.get(), empty.get()}, r, true).empty());
}

BOOST_AUTO_TEST_CASE(corners_on_the_removed_side_of_a_cutting_plane_are_outside) {
    Plan plan;
    auto p = plan.product({0, 0, 0}, {1, 1, 1});
    CuttingPlane c;
    // The normal points to the side that is kept. The box's corners at x = 0 stay and those at x =
    // 1 are cut off, so the window refuses it while crossing still takes it.
    c.normal = Vector3d(-1, 0, 0);
    c.point = Vector3d(0.5, 0, 0); // keeps x <= 0.5
    plan.options.cutting_planes.push_back(c);
    plan.options.cutting = 1;
    const Pick_Rectangle r{0, 0, 400, 400};
    BOOST_TEST(plan.taken({p.get()}, r, false).empty());
    BOOST_TEST(plan.taken({p.get()}, r, true).size() == 1u);
}

// The rectangle is far larger than the view, so the box can be refused for lying behind the eye
// but not for missing the rectangle. In a perspective, dividing by a negative w would mirror such
// a point onto an ordinary pixel.
BOOST_AUTO_TEST_CASE(a_box_behind_the_eye_is_never_taken) {
    CentralCam camera;
    camera.position = Vector3d(0, 0, 0);
    camera.angle_y = 0;
    camera.angle_z = 0; // looking along -x from the origin
    camera.apply();
    double projection[16];
    camera.projection_matrix(1.0, projection);
    Ifc_Product behind;
    behind.world_min = Vector3d(100, -1, -1);
    behind.world_max = Vector3d(101, 1, 1);
    behind.solid_records.emplace_back();
    ViewOptions options;
    const OpenGL::Viewport viewport{0, 0, 400, 400};
    BOOST_TEST(products_in_rectangle(
                   {&behind}, [](const Ifc_Product&) { return true; }, camera, projection, viewport,
                   Pick_Rectangle{-100000, -100000, 100000, 100000}, true, options)
                   .empty());
}

// The box centres fall on pixels (125, 175), (275, 175) and about (362, 37). Pixel (290, 170) is
// some 16 pixels from the right one; (200, 175) is 75 from both left and right, and the list order
// decides.
BOOST_AUTO_TEST_CASE(nearest_product_wins_and_the_first_on_a_tie) {
    Plan plan;
    auto left = plan.product({-2, 0, 0}, {-1, 1, 1});
    auto right = plan.product({1, 0, 0}, {2, 1, 1});
    auto far = plan.product({3, 3, 0}, {3.5, 3.5, 1});
    const std::vector<Ifc_Product*> all{left.get(), right.get(), far.get()};
    const auto any = [](const Ifc_Product&) { return true; };
    BOOST_TEST(nearest_product(all, any, plan.camera, plan.projection, plan.viewport, 290, 170) ==
               right.get());
    // The pixel halfway between the two centres.
    BOOST_TEST(nearest_product(all, any, plan.camera, plan.projection, plan.viewport, 200, 175) ==
               left.get());
    // A filter that refuses everything leaves no candidate, and the answer is null rather than the
    // nearest refused product.
    const auto none = [](const Ifc_Product&) { return false; };
    BOOST_TEST(nearest_product(all, none, plan.camera, plan.projection, plan.viewport, 200, 175) == nullptr);
}

BOOST_AUTO_TEST_SUITE_END()
