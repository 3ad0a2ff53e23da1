#include "geometry/solid.h"
#include "geometry/tessellation.h"
#include "model/product/ifc_product.h"

#include <boost/test/unit_test.hpp>

#include <memory>

using OpenGL::Plane;
using OpenGL::Solid;
using OpenGL::Vector3d;
using OpenGL::Vector3f;
namespace tt = boost::test_tools;

namespace {

// A prism over the polygon outline (counter-clockwise seen from +z), from z0 to z1, with outward
// faces; the caps are fans, which is enough for convex and for the L outline below.
void add_prism(Solid& s, const std::vector<Vector3d>& outline, double z0, double z1) {
    const std::size_t n = outline.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Vector3d& a = outline[i];
        const Vector3d& b = outline[(i + 1) % n];
        s.add_quad({a.x, a.y, z0}, {b.x, b.y, z0}, {b.x, b.y, z1}, {a.x, a.y, z1});
    }
    OpenGL::tess_begin_polygon(s);
    for (const Vector3d& p : outline)
        OpenGL::tess_add_vertex({p.x, p.y, z1});
    OpenGL::tess_end_polygon();
    OpenGL::tess_begin_polygon(s);
    for (auto it = outline.rbegin(); it != outline.rend(); ++it)
        OpenGL::tess_add_vertex({it->x, it->y, z0});
    OpenGL::tess_end_polygon();
}

Ifc_Product& product_with(Ifc_Product& p, const std::vector<Vector3d>& outline) {
    p.solids.push_back(std::make_unique<Solid>());
    add_prism(*p.solids.back(), outline, 0, 1);
    return p;
}

double cap_area(const Section_Cap& cap) {
    double a = 0;
    for (std::size_t i = 0; i + 2 < cap.triangles.size(); i += 3)
        a += 0.5 *
             OpenGL::cross(cap.triangles[i + 1] - cap.triangles[i], cap.triangles[i + 2] - cap.triangles[i])
                 .length();
    return a;
}

struct Cap_Mode {
    Cap_Mode() { OpenGL::set_section_cap_mode(true); }
    ~Cap_Mode() { OpenGL::set_section_cap_mode(false); }
};

const std::vector<Vector3d> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

} // namespace

BOOST_AUTO_TEST_SUITE(section_caps)

BOOST_AUTO_TEST_CASE(cut_box_gets_a_cap_of_its_cross_section) {
    Cap_Mode mode;
    Ifc_Product p;
    product_with(p, square);
    p.build_section_caps({Plane(Vector3f(0, 0, 1), -0.5)});
    BOOST_REQUIRE(p.section_caps.size() == 1u);
    const Section_Cap& cap = p.section_caps[0];
    BOOST_TEST(cap_area(cap) == 1.0, tt::tolerance(1e-9));
    for (const Vector3d& v : cap.triangles)
        BOOST_TEST(v.z == 0.501, tt::tolerance(1e-9));
    BOOST_TEST(cap.lines.size() >= 8u);
    BOOST_TEST(cap.face_colour.red == 255);
    BOOST_TEST(cap.face_colour.green == 192);
    // The four corners of the section replace the segment ends.
    BOOST_TEST(p.section_points.size() == 4u);
}

BOOST_AUTO_TEST_CASE(l_shaped_section_gives_its_six_corners) {
    Cap_Mode mode;
    Ifc_Product p;
    product_with(p, {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}});
    p.build_section_caps({Plane(Vector3f(0, 0, 1), -0.5)});
    BOOST_REQUIRE(p.section_caps.size() == 1u);
    BOOST_TEST(cap_area(p.section_caps[0]) == 3.0, tt::tolerance(1e-9));
    BOOST_TEST(p.section_points.size() == 6u);
}

BOOST_AUTO_TEST_CASE(products_the_planes_miss_get_no_caps) {
    Cap_Mode mode;
    Ifc_Product p;
    product_with(p, square);
    p.section_points.push_back({9, 9, 9});
    p.build_section_caps({Plane(Vector3f(0, 0, 1), 5)}); // z = -5, the box lies in front
    BOOST_TEST(p.section_caps.empty());
    BOOST_TEST(p.section_points.empty());
}

BOOST_AUTO_TEST_CASE(a_box_resting_on_the_plane_counts_as_cut_without_hanging) {
    Ifc_Product p; // section-cap mode off: the caps are built all the same
    product_with(p, square);
    p.build_section_caps({Plane(Vector3f(0, 0, 1), 0)});
    // The plane moved by 0.001 lies inside the box just above its bottom.
    BOOST_REQUIRE(p.section_caps.size() == 1u);
    BOOST_TEST(cap_area(p.section_caps[0]) == 1.0, tt::tolerance(1e-9));
}

BOOST_AUTO_TEST_CASE(own_colour_of_the_mesh_colours_its_cap) {
    Cap_Mode mode;
    Ifc_Product p;
    product_with(p, square);
    p.solids[0]->colour_set = 1;
    p.solids[0]->colour = {1, 2, 3, 255};
    p.build_section_caps({Plane(Vector3f(0, 0, 1), -0.5)});
    BOOST_REQUIRE(p.section_caps.size() == 1u);
    BOOST_TEST(p.section_caps[0].own_colour == 1);
    BOOST_TEST(p.section_caps[0].face_colour.blue == 3);
}

BOOST_AUTO_TEST_SUITE_END()
