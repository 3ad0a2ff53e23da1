/*
 * Builds simple prisms as product meshes, cuts them with planes and compares the resulting caps,
 * lines, loops, points and render records with areas and perimeters that can be worked out by
 * hand. A plane is a normal n and a distance d with n·p + d = 0, so (0, 0, 1) with -0.5 cuts at z
 * = 0.5. Results stay on the product, and each build call replaces those of the last. The
 * section-cap mode is global, so tests that need it switch it on through a scope object.
 */
#include "geometry/solid.h"
#include "geometry/tessellation.h"
#include "model/product/ifc_product.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <memory>
#include <ostream>

using OpenGL::Plane;
using OpenGL::Solid;
using OpenGL::Vector3d;
using OpenGL::Vector3f;
namespace tt = boost::test_tools;
namespace bdata = boost::unit_test::data;

namespace {

// A prism over the polygon outline (counter-clockwise seen from +z), from z0 to z1, with outward
// faces; the caps are fans, which is enough for convex and for the L outline below.
void add_prism(Solid& s, const std::vector<Vector3d>& outline, double z0, double z1) {
    // The modulo below joins the last point to the first. A counter-clockwise outline gives side
    // faces that look outward. A clockwise one turns them inward, which is how later tests make
    // the walls of an opening.
    const std::size_t n = outline.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Vector3d& a = outline[i];
        const Vector3d& b = outline[(i + 1) % n];
        s.add_quad({a.x, a.y, z0}, {b.x, b.y, z0}, {b.x, b.y, z1}, {a.x, a.y, z1});
    }
    // The vertex calls name no solid, so they belong to the polygon begun last. Each polygon must
    // be ended before the next is begun.
    OpenGL::tess_begin_polygon(s);
    for (const Vector3d& p : outline)
        OpenGL::tess_add_vertex({p.x, p.y, z1});
    OpenGL::tess_end_polygon();
    OpenGL::tess_begin_polygon(s);
    // The bottom takes the outline in reverse, so that it faces -z while the top faces +z.
    for (auto it = outline.rbegin(); it != outline.rend(); ++it)
        OpenGL::tess_add_vertex({it->x, it->y, z0});
    OpenGL::tess_end_polygon();
}

// Adds one more solid of height 1 to the product and returns the same product. Solids already
// there are kept.
Ifc_Product& product_with(Ifc_Product& p, const std::vector<Vector3d>& outline) {
    p.solids.push_back(std::make_unique<Solid>());
    add_prism(*p.solids.back(), outline, 0, 1);
    return p;
}

// Sums half the cross product length of each triangle. The length has no sign, so winding doesn't
// matter and overlapping triangles add up instead of cancelling: a section capped twice shows as
// double the area. A leftover of fewer than three points is ignored.
double cap_area(const Section_Cap& cap) {
    double a = 0;
    for (std::size_t i = 0; i + 2 < cap.triangles.size(); i += 3)
        a += 0.5 *
             OpenGL::cross(cap.triangles[i + 1] - cap.triangles[i], cap.triangles[i + 2] - cap.triangles[i])
                 .length();
    return a;
}

// The destructor also runs when a BOOST_REQUIRE throws, so the global mode doesn't leak into the
// next test. It switches the mode off and doesn't restore an earlier state.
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
    // The cut is at z = 0.5, but the cap is built with the plane moved by 0.001 along its normal.
    for (const Vector3d& v : cap.triangles)
        BOOST_TEST(v.z == 0.501, tt::tolerance(1e-9));
    // Line ends come in pairs, so the four sides need at least eight points. More are allowed,
    // since a side made of several triangles can give several segments.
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
    // The L is a 2 x 1 strip plus a 1 x 1 square, so 3. A fill that ignored the inward corner
    // would give more.
    BOOST_TEST(cap_area(p.section_caps[0]) == 3.0, tt::tolerance(1e-9));
    BOOST_TEST(p.section_points.size() == 6u);
}

BOOST_AUTO_TEST_CASE(products_the_planes_miss_get_no_caps) {
    Cap_Mode mode;
    Ifc_Product p;
    product_with(p, square);
    // A stale point is planted first, so that the empty list below proves it was cleared and not
    // merely left unfilled.
    p.section_points.push_back({9, 9, 9});
    p.build_section_caps({Plane(Vector3f(0, 0, 1), 5)}); // z = -5, the box lies in front
    BOOST_TEST(p.section_caps.empty());
    BOOST_TEST(p.section_points.empty());
}

BOOST_AUTO_TEST_CASE(a_box_resting_on_the_plane_counts_as_cut_without_hanging) {
    Ifc_Product p; // section-cap mode off: the caps are built all the same
    product_with(p, square);
    // The plane z = 0 coincides with the bottom faces of the box, where a cut has no clear inside
    // or outside.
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

namespace {

// The modulo adds the side from the last point back to the first, so the result is the full
// perimeter even though the start isn't repeated. A loop without points gives 0.
double loop_length(const Section_Loop& loop) {
    double length = 0;
    for (std::size_t i = 0; i < loop.points.size(); ++i)
        length += (loop.points[(i + 1) % loop.points.size()] - loop.points[i]).length();
    return length;
}

const std::vector<Vector3d> two_by_one = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}};

} // namespace

BOOST_AUTO_TEST_CASE(section_lines_close_into_loops_of_the_cross_section_perimeter_per_plane) {
    Ifc_Product p;
    product_with(p, two_by_one);
    p.solids[0]->second_colour = {4, 5, 6, 255};
    // Across the prism at half its height, and along its length at x = 0.5.
    p.build_section_lines({Plane(Vector3f(0, 0, 1), -0.5), Plane(Vector3f(1, 0, 0), -0.5)});
    BOOST_REQUIRE(p.section_lines.size() == 1u);
    BOOST_REQUIRE(p.section_line_records.size() == 1u);
    const Section_Line& line = p.section_lines[0];
    BOOST_REQUIRE(line.loops.size() == 2u);
    BOOST_TEST(line.loops[0].plane == 0u);
    // The horizontal cut is 2 x 1, with perimeter 2 * (2 + 1) = 6. The cut at x = 0.5 spans y and
    // z from 0 to 1, with perimeter 4.
    BOOST_TEST(loop_length(line.loops[0]) == 6.0, tt::tolerance(1e-9));
    // Unlike the caps, section lines lie on the plane itself, without the shift of 0.001.
    for (const Vector3d& v : line.loops[0].points)
        BOOST_TEST(v.z == 0.5, tt::tolerance(1e-12));
    BOOST_TEST(line.loops[1].plane == 1u);
    BOOST_TEST(loop_length(line.loops[1]) == 4.0, tt::tolerance(1e-9));
    // The pairs of both planes; their ends are the section points.
    BOOST_TEST(line.lines.size() % 2 == 0u);
    BOOST_TEST(line.lines.size() == p.section_points.size());
    double drawn = 0;
    for (std::size_t i = 0; i + 1 < line.lines.size(); i += 2)
        drawn += (line.lines[i + 1] - line.lines[i]).length();
    // Both perimeters together, 6 + 4. A segment drawn twice or left out would change the sum even
    // if the loops were right.
    BOOST_TEST(drawn == 10.0, tt::tolerance(1e-9));
    BOOST_TEST((p.section_line_records[0].base_colour == OpenGL::Color{4, 5, 6, 255}));
    // A second colour supplies the base colour of the lines but doesn't count as an own colour.
    BOOST_TEST(p.section_line_records[0].own_colour == 0);
    BOOST_TEST(p.section_line_records[0].line_list == 0u);
}

BOOST_AUTO_TEST_CASE(section_lines_of_a_product_the_planes_miss_are_emptied) {
    Ifc_Product p;
    product_with(p, square);
    // This cut fills the lists, so the second call has something to remove.
    p.build_section_lines({Plane(Vector3f(0, 0, 1), -0.5)});
    BOOST_REQUIRE(p.section_lines.size() == 1u);
    p.build_section_lines({Plane(Vector3f(0, 0, 1), 5)});
    BOOST_TEST(p.section_lines.empty());
    BOOST_TEST(p.section_line_records.empty());
    BOOST_TEST(p.section_points.empty());
}

BOOST_AUTO_TEST_CASE(each_cap_has_a_record_in_the_cap_colours_and_its_tessellated_outline) {
    Cap_Mode mode;
    Ifc_Product p;
    product_with(p, two_by_one);
    p.build_section_caps({Plane(Vector3f(0, 0, 1), -0.5)});
    BOOST_REQUIRE(p.section_caps.size() == 1u);
    BOOST_REQUIRE(p.section_cap_records.size() == 1u);
    const Render_Record& r = p.section_cap_records[0];
    // The weight counts triangle corners, three per triangle, and not triangles.
    BOOST_TEST(r.draw_weight == p.section_caps[0].triangles.size());
    BOOST_TEST((r.face_colour == OpenGL::Color{255, 192, 192, 255}));
    BOOST_TEST((r.edge_colour == OpenGL::Color{127, 127, 255, 255}));
    BOOST_REQUIRE(p.section_caps[0].loops.size() == 1u);
    BOOST_TEST(loop_length(p.section_caps[0].loops[0]) == 6.0, tt::tolerance(1e-9));
    // Planes that miss leave neither caps nor records.
    p.build_section_caps({Plane(Vector3f(0, 0, 1), 5)});
    BOOST_TEST(p.section_caps.empty());
    BOOST_TEST(p.section_cap_records.empty());
}

BOOST_AUTO_TEST_CASE(a_loop_inside_another_stays_a_hole_in_the_cap) {
    Cap_Mode mode;
    Ifc_Product p;
    // A 3 x 3 square with a 1 x 1 square hole through its middle.
    product_with(p, {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0}});
    // The second outline runs clockwise, so its walls face into the opening. Its end faces overlap
    // those of the large square but lie at z = 0 and z = 1, away from the cut. What remains is 9 -
    // 1 = 8 in area, with four corners on each of the two loops.
    add_prism(*p.solids[0], {{1, 1, 0}, {1, 2, 0}, {2, 2, 0}, {2, 1, 0}}, 0, 1);
    p.build_section_caps({Plane(Vector3f(0, 0, 1), -0.5)});
    BOOST_REQUIRE(p.section_caps.size() == 1u);
    BOOST_TEST(cap_area(p.section_caps[0]) == 8.0, tt::tolerance(1e-9));
    BOOST_TEST(p.section_caps[0].loops.size() == 2u);
    BOOST_TEST(p.section_points.size() == 8u);
}

BOOST_AUTO_TEST_CASE(two_planes_through_one_mesh_give_each_its_own_section_once) {
    Cap_Mode mode;
    Ifc_Product p;
    product_with(p, two_by_one);
    p.build_section_caps({Plane(Vector3f(0, 0, 1), -0.5), Plane(Vector3f(1, 0, 0), -0.5)});
    // There is one cap per mesh and not per plane. The sections of both planes share it, and each
    // loop carries the index of its plane.
    BOOST_REQUIRE(p.section_caps.size() == 1u);
    // 2 x 1 across, 1 x 1 along; neither section is capped twice.
    BOOST_TEST(cap_area(p.section_caps[0]) == 3.0, tt::tolerance(1e-9));
    BOOST_REQUIRE(p.section_caps[0].loops.size() == 2u);
    BOOST_TEST(p.section_caps[0].loops[0].plane == 0u);
    BOOST_TEST(p.section_caps[0].loops[1].plane == 1u);
}

BOOST_AUTO_TEST_CASE(a_loop_that_gives_the_tessellator_no_primitive_does_not_block) {
    Cap_Mode mode; // the callbacks release the signal, but only for a polygon that has an end
    Ifc_Product p;
    // A prism over three points on one line: a fin of no thickness whose sections chain into
    // loops along that line, with no area to tessellate.
    product_with(p, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    // The lines are built first to show that the cut does find loops. The empty caps below then
    // come from loops without area, not from a plane that missed.
    p.build_section_lines({Plane(Vector3f(0, 0, 1), -0.5)});
    BOOST_TEST_REQUIRE(!p.section_lines.empty());
    BOOST_TEST_REQUIRE(!p.section_lines[0].loops.empty());
    p.build_section_caps({Plane(Vector3f(0, 0, 1), -0.5)});
    BOOST_TEST(p.section_caps.empty());
    BOOST_TEST(p.section_cap_records.empty());
    // A real cut afterwards is unaffected by a signal left over.
    p.solids.clear();
    // The solids were swapped by hand, so the box has to be reset too. Otherwise it could keep the
    // extent of the fin, which has no depth in y.
    p.reset_bounding_box();
    product_with(p, square);
    p.build_section_caps({Plane(Vector3f(0, 0, 1), -0.5)});
    BOOST_REQUIRE(p.section_caps.size() == 1u);
    BOOST_TEST(cap_area(p.section_caps[0]) == 1.0, tt::tolerance(1e-9));
}

namespace {

// The faces of the solid again, each with its own corners: every corner moved by up to 3e-5 as
// when a file writes single-precision coordinates face by face, and every `flip`th face turned.
std::unique_ptr<Solid> refaced(const Solid& s, double rounding, int flip = 0) {
    auto out = std::make_unique<Solid>();
    int corner = 0, face = 0;
    const auto moved = [&](const Vector3d& p) {
        ++corner;
        // The remainder runs from 0 to 12, so the factor runs from -1 to 1 and the shift never
        // exceeds the rounding. Corner 1 gives 7919 % 13 = 2 and (2 - 6) / 6, or -2e-5 for a
        // rounding of 3e-5; corner 2 gives -1e-5. The shift depends on the running number and not
        // on the point, so faces that shared a corner no longer match exactly, yet each run gives
        // the same mesh.
        const double e = rounding * ((corner * 7919) % 13 - 6) / 6.0;
        return p + Vector3d(e, -0.5 * e, 0.25 * e);
    };
    for (const OpenGL::Face* f = s.first_face; f; f = f->next) {
        const Vector3d a = moved(f->p0), b = moved(f->p1), c = moved(f->p2);
        // With flip 0 the test stops at its first part, which also avoids a division by zero. With
        // flip 3, faces 3, 6, 9 and so on swap two corners and so face the other way.
        if (flip != 0 && ++face % flip == 0)
            out->add_triangle(a, c, b);
        else
            out->add_triangle(a, b, c);
    }
    return out;
}

struct Cap_Area_Row {
    const char* name;
    std::vector<std::vector<Vector3d>> outlines; // prisms from z 0 to 1, all in one mesh
    double rounding;
    int flip;
    double area;
};
// Boost.Test prints the row when it reports a data test case, so the row type needs this operator.
std::ostream& operator<<(std::ostream& os, const Cap_Area_Row& r) {
    return os << r.name;
}

// Parallel sides of 0.3 and 0.22 at a distance of 0.2 give (0.3 + 0.22) / 2 * 0.2 = 0.052.
const std::vector<Vector3d> trapezoid = {{-0.15, 0, 0}, {0.15, 0, 0}, {0.11, 0.2, 0}, {-0.11, 0.2, 0}};
const std::vector<Vector3d> plate = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}};
// Overlaps the plate in a 1 x 0.5 strip, so the two cover 2 + 1.5 - 0.5 = 3. Counting the strip
// twice would give 3.5.
const std::vector<Vector3d> block = {{0.5, 0.5, 0}, {1.5, 0.5, 0}, {1.5, 2, 0}, {0.5, 2, 0}};
const std::vector<Vector3d> frame = {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0}};
const std::vector<Vector3d> opening = {{1, 1, 0}, {1, 2, 0}, {2, 2, 0}, {2, 1, 0}}; // clockwise

const Cap_Area_Row cap_area_rows[] = {
    {"a sleeper whose faces meet only to single precision", {trapezoid}, 3e-5, 0, 0.052},
    {"a block set into a plate, in one mesh, fills as one", {plate, block}, 0, 0, 3},
    {"the same with its corners off by rounding", {plate, block}, 3e-5, 0, 3},
    {"an opening stays empty", {frame, opening}, 0, 0, 8},
    {"an opening stays empty though faces disagree on their side", {frame, opening}, 0, 3, 8},
};

} // namespace

BOOST_DATA_TEST_CASE(the_cap_covers_the_cross_section_once, bdata::make(cap_area_rows), row) {
    Cap_Mode mode;
    Ifc_Product p;
    Solid exact;
    // All outlines go into one solid before it is refaced, so the cut meets overlapping prisms
    // within a single mesh.
    for (const auto& outline : row.outlines)
        add_prism(exact, outline, 0, 1);
    p.solids.push_back(refaced(exact, row.rounding, row.flip));
    p.build_section_caps({Plane(Vector3f(0, 0, 1), -0.5)});
    BOOST_REQUIRE(p.section_caps.size() == 1u);
    // The tolerance is relative: 0.003 on an area of 3, which leaves room for the moved corners
    // but not for a strip counted twice.
    BOOST_TEST(cap_area(p.section_caps[0]) == row.area, tt::tolerance(1e-3));
}

BOOST_AUTO_TEST_SUITE_END()
