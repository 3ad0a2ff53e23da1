// Filled section caps that lie in one plane under Xvfb: a post standing in the slab that holds it,
// cut through both, shows the post's cap whole inside the slab's (not the two fighting into
// stripes); sleepers whose faces meet only to single precision, with fastenings of parts set into
// one another, show whole caps when cut upright; and the pictures of the house in a storey slice
// with the minimap and of the railway sample cut across a sleeper, written for a look.
#include "view_fixture.h"

#include "step/generated/ifc_entity_types.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <QtGui/QColor>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <ostream>
#include <string_view>

namespace bdata = boost::unit_test::data;

namespace {

struct Cut_Post : View_Fixture {
    Cut_Post()
        : View_Fixture(std::string(TESSALINE_SOURCE_DIR) + "/tests/data/cap-post-in-slab.ifc", 300, 300) {}

    // Everything above half the slab's height goes; the caps are the products' own.
    void cut_and_look_down() {
        CuttingPlane plane;
        plane.normal = {0, 0, -1};
        OpenGL::Vector3d lo, hi;
        BOOST_TEST_REQUIRE(renderer->products_box(lo, hi));
        plane.point = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, lo.z + 0.25 * (hi.z - lo.z)};
        renderer->view_options.cutting_planes.push_back(plane);
        renderer->view_options.cutting = 1;
        renderer->view_options.fill_slice = 1;
        renderer->fast_fill = false;
        renderer->section_caps_stale = true;
        plan_view();
        centre = plane.point;
    }
    OpenGL::Vector3d centre;
};

bool bluish(const QColor& c) {
    return c.blue() > 2 * c.red() && c.blue() > 2 * c.green();
}

// The caps of meshes without a colour of their own are pink (255, 192, 192, lit).
bool pinkish(const QColor& c) {
    return c.red() > c.green() + 25 && c.red() > c.blue() + 25;
}


// An upright cutting plane with the given normal through the point, filled caps on.
void cut_upright(IfcRenderer& r, const OpenGL::Vector3d& normal, const OpenGL::Vector3d& point) {
    CuttingPlane plane;
    plane.normal = normal;
    plane.point = point;
    r.view_options.cutting_planes.push_back(plane);
    r.view_options.cutting = 1;
    r.view_options.fill_slice = 1;
    r.fast_fill = false;
    r.section_caps_stale = true;
}

} // namespace

BOOST_AUTO_TEST_SUITE(cap_pictures_gui, *boost::unit_test::label("gui"))

BOOST_FIXTURE_TEST_CASE(a_post_cut_inside_its_slab_shows_its_own_cap_whole, Cut_Post) {
    BOOST_TEST_REQUIRE(loaded);
    cut_and_look_down();
    const QImage cut = renderer->control()->grabFramebuffer();
    cut.save("cap_post_in_slab.png");
    // The post is 0.5 m square in the middle; look at the inner part of its half of smaller x (the
    // plane's label is written from the middle on) and at the slab beside it.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0, sx = 0, sy = 0;
    BOOST_TEST_REQUIRE(pixel_of(centre + OpenGL::Vector3d(-0.2, -0.2, 0), x0, y0));
    BOOST_TEST_REQUIRE(pixel_of(centre + OpenGL::Vector3d(-0.04, 0.2, 0), x1, y1));
    BOOST_TEST_REQUIRE(pixel_of(centre + OpenGL::Vector3d(1.2, 1.2, 0), sx, sy));
    int seen = 0, post = 0;
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
        for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) {
            ++seen;
            post += bluish(cut.pixelColor(x, y)) ? 1 : 0;
        }
    BOOST_TEST_REQUIRE(seen > 50);
    BOOST_TEST(post == seen);
    const QColor slab = cut.pixelColor(sx, sy);
    BOOST_TEST((slab.red() > 2 * slab.blue() && slab.red() > 2 * slab.green()));
}

// The same kind of post, 1 m square in its 4 m slab, 2.5 km from the middle of the model, cut at
// half the slab's height and seen from a few metres at several angles: the post's cap stays whole.
struct Far_View_Row {
    const char* view;
    double back, side, up; // the eye from the post's middle, in metres
};
std::ostream& operator<<(std::ostream& out, const Far_View_Row& row) {
    return out << row.view;
}
const Far_View_Row far_view_rows[] = {
    {"steep", -2.0, -1.5, 5.0}, {"oblique", -4.0, -3.0, 3.0}, {"low", -5.0, -4.0, 1.0}};

BOOST_DATA_TEST_CASE(a_post_far_from_the_model_middle_shows_its_own_cap_whole, bdata::make(far_view_rows),
                     row) {
    View_Fixture view(std::string(TESSALINE_SOURCE_DIR) + "/tests/data/cap-post-in-slab-far-out.ifc", 400,
                      300);
    BOOST_REQUIRE(view.loaded);
    IfcRenderer& r = *view.renderer;
    Ifc_Product* slab = view.first_of_type(IfcSlab);
    BOOST_REQUIRE(slab != nullptr);
    OpenGL::Vector3d lo, hi;
    BOOST_REQUIRE(slab->get_mesh_bounds(lo, hi));
    BOOST_TEST_REQUIRE(std::fabs(lo.x) > 2000.0);
    const OpenGL::Vector3d middle{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    // The plane's label is drawn at its point, beyond the slab's far corner; the orbit centre's
    // mark at the target, on the slab off the post.
    cut_upright(r, {0, 0, -1}, {hi.x + 1, hi.y + 1, middle.z});
    look_at(r, middle + OpenGL::Vector3d(row.back, row.side, row.up), middle + OpenGL::Vector3d(1.2, 1.2, 0));
    view.draw_frame();
    const QImage shot = r.control()->grabFramebuffer();
    shot.save((std::string("cap_post_far_out_") + row.view + ".png").c_str());
    int seen = 0, post = 0;
    for (double u = -0.4; u <= 0.4; u += 0.05)
        for (double v = -0.4; v <= 0.4; v += 0.05) {
            int x = 0, y = 0;
            BOOST_TEST_REQUIRE(view.pixel_of(middle + OpenGL::Vector3d(u, v, -0.001), x, y));
            BOOST_TEST_REQUIRE((x >= 0 && y >= 0 && x < shot.width() && y < shot.height()));
            ++seen;
            post += bluish(shot.pixelColor(x, y)) ? 1 : 0;
        }
    BOOST_TEST(post == seen);
    int x = 0, y = 0;
    BOOST_TEST_REQUIRE(view.pixel_of(middle + OpenGL::Vector3d(-0.2, 1.2, -0.001), x, y));
    const QColor beside = shot.pixelColor(x, y);
    BOOST_TEST((beside.red() > 2 * beside.blue() && beside.red() > 2 * beside.green()));
}

BOOST_AUTO_TEST_CASE(the_house_in_a_storey_slice_shows_the_minimap) {
    View_Fixture view(sample_path("xBimTeam-XbimEssentials/SampleHouse4.ifc"), 800, 600);
    BOOST_REQUIRE(view.loaded);
    IfcRenderer& r = *view.renderer;
    OpenGL::Vector3d lo, hi;
    BOOST_REQUIRE(r.products_box(lo, hi));
    // A slice 1.2 m above the ground floor: a plane keeping what lies below, its cap on.
    CuttingPlane plane;
    plane.normal = {0, 0, -1};
    plane.point = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, lo.z + 1.2};
    r.view_options.cutting_planes.push_back(plane);
    r.view_options.cutting = 1;
    r.view_options.fill_slice = 1;
    r.section_caps_stale = true;
    r.view_options.slice = 1;
    r.minimap.visible = true;
    // The eye outside the house at ground-floor height, looking down into the slice: the minimap
    // takes the storey of the eye's height.
    const OpenGL::Vector3d target{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, -global_model_offset.z};
    const OpenGL::Vector3d eye{lo.x + 0.3 * (hi.x - lo.x), lo.y - 0.5 * (hi.y - lo.y),
                               1.5 - global_model_offset.z};
    look_at(r, eye, target);
    view.draw_frame();
    const QImage shot = r.control()->grabFramebuffer();
    shot.save("house_storey_slice_minimap.png");
    // The minimap's square (bottom left by default) is not the sky behind the house.
    BOOST_TEST(r.minimap_shown());
    const int size = r.minimap.size;
    BOOST_TEST_REQUIRE(size <= shot.width());
    BOOST_TEST(shot.pixel(size / 2, shot.height() - size / 2) != shot.pixel(shot.width() - 2, 2));
}

// Three sleepers 0.6 m apart across y (0.3 m wide at the foot, 0.22 at the top, 0.2 high, 2.4 long),
// each with a plate on top and a block set into it, cut upright at 0.5 m along their length.
BOOST_AUTO_TEST_CASE(sleepers_cut_upright_show_whole_caps_with_their_fastenings) {
    View_Fixture view(std::string(TESSALINE_SOURCE_DIR) + "/tests/data/cap-sleepers.ifc", 640, 400);
    BOOST_REQUIRE(view.loaded);
    IfcRenderer& r = *view.renderer;
    OpenGL::Vector3d lo, hi;
    BOOST_REQUIRE(r.products_box(lo, hi));
    const double cut_y = lo.y + 0.5, mid_x = (lo.x + hi.x) / 2;
    // The plane's label and the orbit centre's mark are drawn at the plane's point and the target:
    // above the sleepers and in a gap between two.
    cut_upright(r, {0, 1, 0}, {mid_x, cut_y, hi.z + 0.5});
    look_at(r, {mid_x + 0.3, cut_y - 2.0, lo.z + 0.6}, {mid_x + 0.3, cut_y, lo.z + 0.1});
    view.draw_frame();
    const QImage shot = r.control()->grabFramebuffer();
    shot.save("cap_sleepers_cut_upright.png");
    struct Probe {
        const char* where;
        double dx, z; // from the sleeper's axis, and height above its foot
    };
    // Inside each section (inset from its sloping sides), and where the block meets the plate.
    const Probe probes[] = {{"foot left", -0.12, 0.02},  {"foot right", 0.12, 0.02}, {"middle", 0, 0.1},
                            {"top left", -0.08, 0.18},   {"top right", 0.08, 0.18},  {"plate", -0.06, 0.21},
                            {"block in plate", 0, 0.21}, {"block above", 0, 0.24}};
    for (int sleeper = 0; sleeper < 3; ++sleeper) {
        const double axis = lo.x + 0.15 + 0.6 * sleeper;
        for (const Probe& probe : probes) {
            int x = 0, y = 0;
            BOOST_TEST_REQUIRE(view.pixel_of({axis + probe.dx, cut_y + 0.001, lo.z + probe.z}, x, y));
            BOOST_TEST_REQUIRE((x >= 0 && y >= 0 && x < shot.width() && y < shot.height()));
            BOOST_TEST_INFO("sleeper " << sleeper << ", " << probe.where << " at " << x << "," << y);
            BOOST_TEST(pinkish(shot.pixelColor(x, y)));
        }
    }
}

BOOST_AUTO_TEST_SUITE_END()

namespace {

// The last drawn product of that name, or null.
Ifc_Product* drawn_product_named(IfcRenderer& r, std::u16string_view wanted) {
    Ifc_Product* found = nullptr;
    for (Ifc_Product* p : r.drawable_products()) {
        const char16_t* name = p->get_name();
        if (name != nullptr && std::u16string_view(name) == wanted) found = p;
    }
    return found;
}

} // namespace

// The railway sample (some 37 million triangles) cut across one of its long sleepers, a picture
// for a look: too slow for the sanitizer builds, it runs only when asked for by its label
// (ctest -L pictures in the optimised build).
BOOST_AUTO_TEST_SUITE(cap_pictures_railway,
                      *boost::unit_test::label("pictures") * boost::unit_test::disabled())

BOOST_AUTO_TEST_CASE(the_railway_cut_across_a_sleeper_shows_its_cap_whole) {
    View_Fixture view(
        sample_path("buildingSMART-IFC4.x-IF/01-ACCA-RFI-Track-Cancello-San-Felice-a-Cancello.ifc"), 1200,
        800);
    BOOST_REQUIRE(view.loaded);
    IfcRenderer& r = *view.renderer;
    Ifc_Product* sleeper = drawn_product_named(r, u"Sleeper LO5800 #_0127");
    BOOST_REQUIRE(sleeper != nullptr);
    OpenGL::Vector3d lo, hi;
    BOOST_REQUIRE(sleeper->get_mesh_bounds(lo, hi));
    // The sleeper lies along x; the plane cuts it along its length, keeping the side of greater y.
    const OpenGL::Vector3d centre{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    cut_upright(r, {0, 1, 0}, {centre.x, centre.y, hi.z + 1});
    look_at(r, {centre.x, centre.y - 2.4, centre.z + 0.5}, {centre.x, centre.y, hi.z + 0.3});
    view.draw_frame();
    const QImage shot = r.control()->grabFramebuffer();
    shot.save("railway_sleeper_cut.png");
    // Its cap (the sleeper lies askew, so the cut is shorter than the sleeper) is one colour along
    // the middle of the cut, and not the colour of the ballast below it.
    BOOST_REQUIRE(!sleeper->section_caps.empty());
    OpenGL::Vector3d cap_lo{DBL_MAX, DBL_MAX, DBL_MAX}, cap_hi{-DBL_MAX, -DBL_MAX, -DBL_MAX};
    for (const OpenGL::Vector3d& v : sleeper->section_caps[0].triangles) {
        cap_lo = {std::min(cap_lo.x, v.x), std::min(cap_lo.y, v.y), std::min(cap_lo.z, v.z)};
        cap_hi = {std::max(cap_hi.x, v.x), std::max(cap_hi.y, v.y), std::max(cap_hi.z, v.z)};
    }
    const double foot = cap_lo.z + 0.3 * (cap_hi.z - cap_lo.z);
    int x = 0, y = 0;
    BOOST_REQUIRE(view.pixel_of({(cap_lo.x + cap_hi.x) / 2, cap_lo.y, foot}, x, y));
    const QRgb cap = shot.pixel(x, y);
    for (double along = 0.3; along <= 0.7; along += 0.05) {
        BOOST_REQUIRE(view.pixel_of({cap_lo.x + along * (cap_hi.x - cap_lo.x), cap_lo.y, foot}, x, y));
        BOOST_TEST_INFO("at " << along << " of the cut, pixel " << x << "," << y);
        BOOST_TEST(shot.pixel(x, y) == cap);
    }
    BOOST_REQUIRE(view.pixel_of({centre.x, centre.y + 0.001, lo.z - 0.1}, x, y));
    BOOST_TEST(shot.pixel(x, y) != cap);
}

// Cut level with the sleepers of a turnout 800 m from the model's middle and seen from above at
// some 35 degrees, each sleeper's cap lies in the plane of the ballast's, far larger, and is drawn
// whole over it.
BOOST_AUTO_TEST_CASE(the_railway_cut_level_with_its_sleepers_shows_their_caps_whole) {
    View_Fixture view(
        sample_path("buildingSMART-IFC4.x-IF/01-ACCA-RFI-Track-Cancello-San-Felice-a-Cancello.ifc"), 1000,
        700);
    BOOST_REQUIRE(view.loaded);
    IfcRenderer& r = *view.renderer;
    Ifc_Product* sleeper = drawn_product_named(r, u"Sleeper TR7800 #_2552");
    BOOST_REQUIRE(sleeper != nullptr);
    OpenGL::Vector3d lo, hi;
    BOOST_REQUIRE(sleeper->get_mesh_bounds(lo, hi));
    const OpenGL::Vector3d centre{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, lo.z + 0.3 * (hi.z - lo.z)};
    // The plane's label at its point, away from the sleeper; the orbit centre's mark is hidden
    // below the cut.
    cut_upright(r, {0, 0, -1}, {lo.x - 3, lo.y - 3, centre.z});
    const double away = 1.4 * OpenGL::distance(lo, hi) / std::sqrt(2.64);
    const OpenGL::Vector3d middle{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    look_at(r, middle + OpenGL::Vector3d(away, -away, 0.8 * away), middle);
    view.draw_frame();
    const QImage shot = r.control()->grabFramebuffer();
    shot.save("railway_sleepers_cut_level.png");
    BOOST_REQUIRE(!sleeper->section_caps.empty());
    const std::vector<OpenGL::Vector3d>& t = sleeper->section_caps[0].triangles;
    // The middle of every triangle of the cap but the slivers, in the cap's colour.
    int x = 0, y = 0;
    std::vector<QRgb> seen;
    for (std::size_t v = 0; v + 2 < t.size(); v += 3) {
        const double area = 0.5 * OpenGL::cross(t[v + 1] - t[v], t[v + 2] - t[v]).length();
        if (area < 0.002) continue;
        BOOST_REQUIRE(view.pixel_of(OpenGL::Vector3d::scaled(t[v] + t[v + 1] + t[v + 2], 1.0 / 3), x, y));
        BOOST_REQUIRE((x >= 0 && y >= 0 && x < shot.width() && y < shot.height()));
        seen.push_back(shot.pixel(x, y));
    }
    BOOST_REQUIRE(seen.size() >= 5u);
    for (std::size_t i = 1; i < seen.size(); ++i) {
        BOOST_TEST_INFO("triangle middle " << i);
        BOOST_TEST(seen[i] == seen[0]);
    }
    BOOST_REQUIRE(view.pixel_of({centre.x, lo.y - 0.3, centre.z - 0.001}, x, y));
    BOOST_TEST(shot.pixel(x, y) != seen[0]);
}

BOOST_AUTO_TEST_SUITE_END()
