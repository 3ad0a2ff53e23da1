// The section caps pass on a real wall cut at half its height: the upper half is gone and a cap
// closes the cut, by the stencil count and by the wall's own tessellated cap.
#include "view_fixture.h"

#include "step/generated/ifc_entity_types.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <QtGui/QColor>

#include <cmath>
#include <cstdlib>
#include <ostream>

namespace bdata = boost::unit_test::data;

namespace {

// The wall is 5 m long, 0.27 m thick and 2 m high, its foot at the origin.
constexpr double wall_length = 5.0, wall_thickness = 0.27, wall_height = 2.0;

// Every sample point is worked out from the products' box and not from fixed coordinates, so the
// tests hold wherever the model was moved to. The points are filled in only when products_box
// gives a box, which is why each test first requires loaded.
struct Cut_Wall : View_Fixture {
    Cut_Wall()
        : View_Fixture(sample_path("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc"), 400,
                       300) {
        renderer->camera.reset_angles();
        renderer->zoom_to_products();
        if (renderer->products_box(lo, hi)) {
            cap_centre = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
            // Off the middle, where the orbit centre's tripod is drawn.
            in_cap = {lo.x + 0.7 * (hi.x - lo.x), cap_centre.y, cap_centre.z};
            // A point on the face at the smallest y, a quarter along and at 0.9 of the height. On
            // the 2 m wall that is 1.8 m above the foot, well clear of the cut at 1.0 m.
            upper_front = {lo.x + 0.25 * (hi.x - lo.x), lo.y, lo.z + 0.9 * (hi.z - lo.z)};
            // 3 m past the far face at the height of the cut: a cap that spills out of the wall's
            // section would colour this point.
            beside_wall = {cap_centre.x, hi.y + 3.0, cap_centre.z};
        }
    }

    // Cuts away everything above half the height.
    void cut_at_half_height() {
        CuttingPlane plane;
        // The half the normal points into is kept. With the foot at 0 the plane stands at z = 1.0:
        // a point at 1.8 gives -(1.8 - 1.0) = -0.8 and is cut away, one at 0.5 gives +0.5 and
        // stays.
        plane.normal = {0, 0, -1};
        plane.point = cap_centre;
        renderer->view_options.cutting_planes.push_back(plane);
        renderer->view_options.cutting = 1;
        renderer->view_options.fill_slice = 1;
        // Marks the caps as out of date after the change of planes. The frame drawn next clears
        // the flag, as the filled cap test checks.
        renderer->section_caps_stale = true;
    }

    // The wall's box (the model may be moved from the file's origin), the middle of its cut, a point
    // inside the cap, one on its upper half and one beside it.
    OpenGL::Vector3d lo, hi, cap_centre, in_cap, upper_front, beside_wall;

    // Projects the point with the camera as it stands now, so the picture must have been drawn
    // with the same camera. A point that falls outside the picture ends the test here, before
    // QImage::pixel is asked for a pixel it does not have.
    QRgb colour_at(const QImage& picture, const OpenGL::Vector3d& point) {
        int x = 0, y = 0;
        BOOST_TEST_REQUIRE(pixel_of(point, x, y));
        // The second pair of parentheses is needed: Boost.Test cannot take apart an expression
        // joined by && and has to be given a plain bool.
        BOOST_TEST_REQUIRE((x >= 0 && y >= 0 && x < picture.width() && y < picture.height()));
        return picture.pixel(x, y);
    }

    // Draws a frame before grabbing, so changes made to the options since the last picture show in
    // this one. The picture is also written out when TESSALINE_TEST_PICTURES names a folder;
    // QImage::save does not create that folder.
    QImage picture(const char* name) {
        draw_frame();
        const QImage image = renderer->control()->grabFramebuffer();
        if (const char* out = std::getenv("TESSALINE_TEST_PICTURES")) image.save(QString(out) + "/" + name);
        return image;
    }
};

// Compares channel by channel and leaves alpha out. With the default tolerance an expected 128
// accepts 120 to 136, and one channel out of range is enough to fail.
bool near(QRgb c, int r, int g, int b, int tolerance = 8) {
    return std::abs(qRed(c) - r) <= tolerance && std::abs(qGreen(c) - g) <= tolerance &&
           std::abs(qBlue(c) - b) <= tolerance;
}

} // namespace

BOOST_AUTO_TEST_SUITE(section_caps_gui, *boost::unit_test::label("gui"))

BOOST_FIXTURE_TEST_CASE(stencil_cap_fills_the_cut_and_the_upper_half_is_not_drawn, Cut_Wall) {
    BOOST_TEST_REQUIRE(loaded);
    const QImage whole = picture("section_caps_whole_wall.png");
    // A pixel close to the corner stands for the background, which relies on the zoomed wall not
    // reaching that far.
    const QRgb background = whole.pixel(2, 2);
    // Shows that upper_front really lands on the wall. Without this, the later check that the
    // point is background would also pass for a point that never met the wall.
    BOOST_TEST(colour_at(whole, upper_front) != background);

    // The cut comes after the zoom and the camera is not touched again, so the same points fall on
    // the same pixels in both pictures.
    cut_at_half_height();
    // true chooses the cap drawn by stencil count, false the tessellated one that fills
    // section_caps.
    renderer->fast_fill = true;
    const QImage cut = picture("section_caps_stencil.png");
    BOOST_TEST(colour_at(cut, upper_front) == background);
    BOOST_TEST(near(colour_at(cut, in_cap), 128, 128, 255));
    BOOST_TEST(colour_at(cut, beside_wall) == background);
}

// A cap lies in its own cutting plane, so clipping it by that plane would leave rounding to decide
// which pixels survive. It must still be clipped by the other plane, or it would reach over the
// half that plane removes.
BOOST_FIXTURE_TEST_CASE(with_two_planes_each_cap_is_clipped_by_the_other_plane_only, Cut_Wall) {
    BOOST_TEST_REQUIRE(loaded);
    const QRgb background = picture("section_caps_two_before.png").pixel(2, 2);
    cut_at_half_height();
    // A second plane keeps the half of smaller x.
    CuttingPlane across;
    across.normal = {-1, 0, 0};
    across.point = cap_centre;
    renderer->view_options.cutting_planes.push_back(across);
    renderer->fast_fill = true;
    const QImage cut = picture("section_caps_two_planes.png");
    // On the 5 m wall a quarter is 1.25 m, so with the second plane at 2.5 m the points lie at
    // 1.25 m, on the kept side, and at 3.75 m, on the removed one. Both are at the height of the
    // horizontal cut.
    const double quarter = 0.25 * (hi.x - lo.x);
    const OpenGL::Vector3d kept{lo.x + quarter, cap_centre.y, cap_centre.z};
    const OpenGL::Vector3d cut_away{hi.x - quarter, cap_centre.y, cap_centre.z};
    BOOST_TEST(near(colour_at(cut, kept), 128, 128, 255));
    BOOST_TEST(colour_at(cut, cut_away) == background);
    // The vertical cut shows its own cap on the lower half's end.
    const OpenGL::Vector3d end_face{cap_centre.x, cap_centre.y, lo.z + 0.25 * (hi.z - lo.z)};
    // The point lies in the vertical plane at a quarter of the height, 0.5 m up, which is below
    // the horizontal cut, so only the second plane's cap can colour it.
    BOOST_TEST(near(colour_at(cut, end_face), 128, 128, 255));
}

BOOST_FIXTURE_TEST_CASE(without_caps_the_cut_wall_is_hollow, Cut_Wall) {
    BOOST_TEST_REQUIRE(loaded);
    cut_at_half_height();
    // Has to follow cut_at_half_height, which switches the caps on.
    renderer->view_options.fill_slice = 0;
    renderer->fast_fill = true;
    const QImage hollow = picture("section_caps_off.png");
    // Only the cap colour is ruled out; what shows through the open cut is left undecided.
    BOOST_TEST(!near(colour_at(hollow, in_cap), 128, 128, 255));
}

BOOST_FIXTURE_TEST_CASE(filled_cap_covers_the_wall_section_in_the_cap_colour, Cut_Wall) {
    BOOST_TEST_REQUIRE(loaded);
    const QRgb background = picture("section_caps_before_fill.png").pixel(2, 2);
    cut_at_half_height();
    renderer->fast_fill = false;
    const QImage filled = picture("section_caps_filled.png");
    BOOST_TEST(colour_at(filled, upper_front) == background);
    BOOST_TEST(colour_at(filled, beside_wall) == background);
    const QRgb cap = colour_at(filled, in_cap);
    // The exact colour is not checked here because lighting shades the filled cap; the slab test
    // further down compares it with a wide tolerance.
    BOOST_TEST(cap != background);
    // The cap's faces add up to the wall's cross-section.
    Ifc_Product* wall = renderer->drawable_products().front();
    // Looks for the product that carries caps. The first product is only a starting value, so the
    // requirement after the loop fails when none has a cap.
    for (Ifc_Product* p : renderer->drawable_products())
        if (!p->section_caps.empty()) wall = p;
    BOOST_TEST_REQUIRE(!wall->section_caps.empty());
    BOOST_TEST(wall->section_cap_records.size() == wall->section_caps.size());
    double area = 0;
    // The triangles are a flat list of three vertices each. Writing the limit as v + 2 < size
    // keeps an empty list from wrapping round, as size - 2 would with an unsigned type.
    for (const Section_Cap& c : wall->section_caps)
        for (std::size_t v = 0; v + 2 < c.triangles.size(); v += 3) {
            const OpenGL::Vector3d e1 = c.triangles[v + 1] - c.triangles[v],
                                   e2 = c.triangles[v + 2] - c.triangles[v];
            // The cross product of two edges; half its length is the triangle's area whichever way
            // the triangle is wound, so triangles cannot cancel each other out.
            const OpenGL::Vector3d n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z,
                                     e1.x * e2.y - e1.y * e2.x};
            area += 0.5 * n.length();
        }
    // 5.0 x 0.27 = 1.35 square metres. The tolerance is a fraction, so about 1.3487 to 1.3513
    // passes; a missing or doubled triangle would fall outside.
    BOOST_TEST(area == wall_length * wall_thickness, boost::test_tools::tolerance(0.001));
    BOOST_TEST(wall->section_cap_records.front().face_list != 0u);
    BOOST_TEST(!renderer->section_caps_stale);
}

BOOST_FIXTURE_TEST_CASE(moving_the_plane_rebuilds_the_filled_caps_at_the_next_frame, Cut_Wall) {
    BOOST_TEST_REQUIRE(loaded);
    cut_at_half_height();
    renderer->fast_fill = false;
    draw_frame();
    // section_caps_stale is deliberately not set here: the renderer has to notice by itself that
    // the plane moved. The new height is 0.25 x 2 = 0.5 m above the foot.
    renderer->view_options.cutting_planes.front().point.z = lo.z + 0.25 * wall_height;
    draw_frame();
    bool found = false;
    for (Ifc_Product* p : renderer->drawable_products())
        for (const Section_Cap& c : p->section_caps)
            for (const OpenGL::Vector3d& v : c.triangles) {
                found = true;
                // The cap lies 0.001 below its plane, on the kept side: with the foot at 0 and the
                // plane at 0.5, each vertex has z = 0.499.
                BOOST_TEST(v.z == lo.z + 0.25 * wall_height - 0.001, boost::test_tools::tolerance(1e-6));
            }
    // With no cap triangles the loops above would check nothing and the test would pass, so at
    // least one vertex must have been seen.
    BOOST_TEST(found);
}

BOOST_AUTO_TEST_SUITE_END()

namespace {

// The slab is 200 thick with a round opening whose centre lies 500 along and 300 across from its
// corner (millimetres).
struct Cut_Slab : View_Fixture {
    Cut_Slab()
        : View_Fixture(sample_path("buildingSMART-IFC4.3.x-sample-models/slab-openings.ifc"), 400, 300) {
        renderer->camera.field_of_view = 0;
        renderer->camera.reset_angles();
        renderer->zoom_to_products();
        // With several slabs the last one is taken; with none, slab stays null and the box keeps
        // its initial values.
        for (Ifc_Product* p : renderer->drawable_products())
            if (p->type_code == IfcSlab) slab = p;
        if (slab != nullptr) slab->get_mesh_bounds(lo, hi);
        CuttingPlane plane;
        plane.normal = {0, 0, -1};
        // Halfway through the 200 mm thickness, so the plane passes through the slab and its
        // opening 100 mm from either face.
        plane.point = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
        renderer->view_options.cutting_planes.push_back(plane);
        renderer->view_options.cutting = 1;
        renderer->section_caps_stale = true;
    }

    // Only x and y are given: z is the height of the cut, so the projected point lies in the plane
    // of the cap.
    QRgb colour_at(const QImage& picture, double x, double y) {
        int px = 0, py = 0;
        BOOST_TEST_REQUIRE(pixel_of({x, y, (lo.z + hi.z) / 2}, px, py));
        BOOST_TEST_REQUIRE((px >= 0 && py >= 0 && px < picture.width() && py < picture.height()));
        return picture.pixel(px, py);
    }

    Ifc_Product* slab = nullptr;
    OpenGL::Vector3d lo, hi;
};

struct Fill_Row {
    bool fast_fill;
    int r, g, b;
    const char* picture;
};
// Boost.Test prints the row of a data test case in its log, so the row type needs this operator.
std::ostream& operator<<(std::ostream& out, const Fill_Row& row) {
    return out << (row.fast_fill ? "stencil" : "filled");
}
const Fill_Row fill_rows[] = {{true, 128, 128, 255, "section_caps_slab_stencil.png"},
                              {false, 255, 192, 192, "section_caps_slab_filled.png"}};

} // namespace

// Opens the suite of the same name again; Boost.Test adds these cases to the ones above.
BOOST_AUTO_TEST_SUITE(section_caps_gui, *boost::unit_test::label("gui"))

BOOST_DATA_TEST_CASE(the_cap_of_a_slab_leaves_its_opening_empty, bdata::make(fill_rows), row) {
    Cut_Slab view;
    BOOST_TEST_REQUIRE(view.loaded);
    BOOST_TEST_REQUIRE(view.slab != nullptr);
    view.renderer->fast_fill = row.fast_fill;
    view.renderer->view_options.colours.edges = 0;
    view.draw_frame();
    const QImage image = view.renderer->control()->grabFramebuffer();
    if (const char* out = std::getenv("TESSALINE_TEST_PICTURES"))
        image.save(QString(out) + "/" + row.picture);
    // The opening is given in millimetres and the view works in metres: 500 x 0.001 = 0.5 along
    // and 0.3 across from the box's corner.
    const double s = 0.001;
    // Looking down, lit faces shade the filled cap: its hue is what tells it.
    const QRgb solid =
        view.colour_at(image, (view.lo.x + view.hi.x) / 2, view.lo.y + 0.7 * (view.hi.y - view.lo.y));
    // The stencil cap must match closely, the shaded one only roughly: with 60, an expected 192
    // accepts 132 to 252.
    BOOST_TEST(near(solid, row.r, row.g, row.b, row.fast_fill ? 8 : 60));
    const QRgb hole = view.colour_at(image, view.lo.x + 500 * s, view.lo.y + 300 * s);
    // The wide tolerance makes this check stricter, since at least one channel has to differ by
    // more than 60 from the cap colour.
    BOOST_TEST(!near(hole, row.r, row.g, row.b, 60));
}

BOOST_FIXTURE_TEST_CASE(the_section_lines_follow_the_planes_and_get_their_lists, Cut_Slab) {
    BOOST_TEST_REQUIRE(loaded);
    draw_frame();
    // Required first, because the loop below would pass without checking anything on an empty
    // list.
    BOOST_TEST_REQUIRE(!slab->section_line_records.empty());
    for (const Render_Record& r : slab->section_line_records)
        BOOST_TEST(r.line_list != 0u);
    renderer->view_options.cutting_planes.clear();
    // One metre above the slab's top, so the plane meets nothing. The number of planes and their
    // direction stay as they were and no flag is set, so the lines can only go away if the plane's
    // new position is noticed.
    renderer->view_options.cutting_planes.push_back(CuttingPlane{u"", {0, 0, -1}, {0, 0, hi.z + 1}, 1e-4});
    draw_frame();
    BOOST_TEST(slab->section_line_records.empty());
}

BOOST_AUTO_TEST_CASE(no_more_clip_planes_than_six_are_loaded) {
    ViewOptions options;
    options.cutting = 1;
    // Seven planes, pushed straight into the list without asking can_add_cutting_plane. OpenGL
    // guarantees no more than six clip planes, so the surplus one must be dropped when the
    // equations are made.
    for (int i = 0; i < 7; ++i)
        options.cutting_planes.push_back(CuttingPlane{u"", {0, 0, -1}, {0, 0, double(i)}, 1e-4});
    BOOST_TEST(!options.can_add_cutting_plane());
    BOOST_TEST(clip_plane_equations(options).size() == 6u);
    BOOST_TEST(clip_planes_enabled(options, true, -1).size() == 6u);
}

BOOST_AUTO_TEST_SUITE_END()
