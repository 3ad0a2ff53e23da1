#include "geometry_test_support.h"

#include "core/ifc_config.h"
#include "geometry/tessellation.h"
#include "model/core/ifc_model_globals.h"
#include "model/geometry/ifc_advanced_brep.h"
#include "model/geometry/ifc_elementary_surfaces.h"

#include <boost/test/data/monomorphic.hpp>
#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>

namespace bdata = boost::unit_test::data;

namespace {

constexpr double pi = 3.141592653589793;

bool near(double a, double b, double tolerance = 1e-9) {
    return std::fabs(a - b) < tolerance;
}

bool same(const OpenGL::Vector3d& p, const OpenGL::Vector3d& q, double tolerance = 1e-9) {
    return OpenGL::distance(p, q) < tolerance;
}

const std::string frame = "#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCDIRECTION((0.,0.,1.));\n"
                          "#3=IFCDIRECTION((1.,0.,0.));\n#4=IFCAXIS2PLACEMENT3D(#1,#2,#3);\n";

// A unit square in z = 0 bounded by four polyline edges.
const std::string square_face =
    "#10=IFCCARTESIANPOINT((0.,0.,0.));\n#11=IFCCARTESIANPOINT((1.,0.,0.));\n"
    "#12=IFCCARTESIANPOINT((1.,1.,0.));\n#13=IFCCARTESIANPOINT((0.,1.,0.));\n"
    "#20=IFCVERTEXPOINT(#10);\n#21=IFCVERTEXPOINT(#11);\n#22=IFCVERTEXPOINT(#12);\n#23=IFCVERTEXPOINT(#13);\n"
    "#30=IFCPOLYLINE((#10,#11));\n#31=IFCPOLYLINE((#11,#12));\n#32=IFCPOLYLINE((#12,#13));\n"
    "#33=IFCPOLYLINE((#13,#10));\n"
    "#40=IFCEDGECURVE(#20,#21,#30,.T.);\n#41=IFCEDGECURVE(#21,#22,#31,.T.);\n"
    "#42=IFCEDGECURVE(#22,#23,#32,.T.);\n#43=IFCEDGECURVE(#23,#20,#33,.T.);\n"
    "#50=IFCORIENTEDEDGE(*,*,#40,.T.);\n#51=IFCORIENTEDEDGE(*,*,#41,.T.);\n"
    "#52=IFCORIENTEDEDGE(*,*,#42,.T.);\n#53=IFCORIENTEDEDGE(*,*,#43,.T.);\n"
    "#60=IFCEDGELOOP((#50,#51,#52,#53));\n#61=IFCFACEOUTERBOUND(#60,.T.);\n#62=IFCPLANE(#4);\n"
    "#63=IFCADVANCEDFACE((#61),#62,.T.);\n#64=IFCCLOSEDSHELL((#63));\n#65=IFCADVANCEDBREP(#64);\n";

// The side of a cylinder of radius 1 between z = 0 and z = 2, bounded by two full circles.
const std::string cylinder_side =
    "#10=IFCCARTESIANPOINT((1.,0.,0.));\n#11=IFCCARTESIANPOINT((1.,0.,2.));\n"
    "#12=IFCCARTESIANPOINT((0.,0.,2.));\n#13=IFCAXIS2PLACEMENT3D(#12,#2,#3);\n"
    "#14=IFCCIRCLE(#4,1.);\n#15=IFCCIRCLE(#13,1.);\n#20=IFCVERTEXPOINT(#10);\n#21=IFCVERTEXPOINT(#11);\n"
    "#30=IFCEDGECURVE(#20,#20,#14,.T.);\n#31=IFCEDGECURVE(#21,#21,#15,.T.);\n"
    "#40=IFCORIENTEDEDGE(*,*,#30,.T.);\n#41=IFCORIENTEDEDGE(*,*,#31,.T.);\n"
    "#50=IFCEDGELOOP((#40));\n#51=IFCEDGELOOP((#41));\n#52=IFCFACEBOUND(#50,.T.);\n#53=IFCFACEBOUND(#51,.F.);"
    "\n"
    "#60=IFCCYLINDRICALSURFACE(#4,1.);\n#61=IFCADVANCEDFACE((#52,#53),#60,.T.);\n"
    "#64=IFCCLOSEDSHELL((#61));\n#65=IFCADVANCEDBREP(#64);\n";

// The cylinder side with its two discs: a closed solid whose faces meet on the two
// circle edges, the side running round without a seam edge.
const std::string closed_cylinder =
    cylinder_side.substr(0, cylinder_side.find("#64=")) +
    "#70=IFCPLANE(#4);\n#71=IFCPLANE(#13);\n"
    "#72=IFCFACEOUTERBOUND(#50,.F.);\n#73=IFCFACEOUTERBOUND(#51,.T.);\n"
    "#74=IFCADVANCEDFACE((#72),#70,.F.);\n#75=IFCADVANCEDFACE((#73),#71,.T.);\n"
    "#64=IFCCLOSEDSHELL((#61,#74,#75));\n#65=IFCADVANCEDBREP(#64);\n";

// Half circles of radius 1 about the origin from (1, 0, 0) to (-1, 0, 0).
const std::string half_circles =
    "#10=IFCCARTESIANPOINT((1.,0.,0.));\n#11=IFCCARTESIANPOINT((-1.,0.,0.));\n#14=IFCCIRCLE(#4,1.);\n"
    "#20=IFCVERTEXPOINT(#10);\n#21=IFCVERTEXPOINT(#11);\n#30=IFCEDGECURVE(#20,#21,#14,.T.);\n"
    "#31=IFCEDGECURVE(#20,#21,#14,.F.);\n#32=IFCEDGECURVE(#20,#20,#14,.T.);\n";

// Half a cylinder side of radius 1 between z = 0 and z = 2 (y >= 0) on a surface of
// linear extrusion of a half circle, bounded by the half circles and two lines.
const std::string extruded_half_cylinder =
    "#10=IFCCARTESIANPOINT((1.,0.,0.));\n#11=IFCCARTESIANPOINT((-1.,0.,0.));\n"
    "#12=IFCCARTESIANPOINT((1.,0.,2.));\n#13=IFCCARTESIANPOINT((-1.,0.,2.));\n"
    "#14=IFCCIRCLE(#4,1.);\n#16=IFCCARTESIANPOINT((0.,0.,2.));\n#17=IFCAXIS2PLACEMENT3D(#16,#2,#3);\n"
    "#18=IFCCIRCLE(#17,1.);\n#20=IFCVERTEXPOINT(#10);\n#21=IFCVERTEXPOINT(#11);\n#22=IFCVERTEXPOINT(#12);\n"
    "#23=IFCVERTEXPOINT(#13);\n#30=IFCEDGECURVE(#20,#21,#14,.T.);\n#31=IFCEDGECURVE(#22,#23,#18,.T.);\n"
    "#34=IFCVECTOR(#2,1.);\n#35=IFCLINE(#10,#34);\n#36=IFCLINE(#11,#34);\n"
    "#37=IFCEDGECURVE(#20,#22,#35,.T.);\n#38=IFCEDGECURVE(#21,#23,#36,.T.);\n"
    "#50=IFCORIENTEDEDGE(*,*,#30,.T.);\n#51=IFCORIENTEDEDGE(*,*,#38,.T.);\n"
    "#52=IFCORIENTEDEDGE(*,*,#31,.F.);\n#53=IFCORIENTEDEDGE(*,*,#37,.F.);\n"
    "#60=IFCEDGELOOP((#50,#51,#52,#53));\n#61=IFCFACEOUTERBOUND(#60,.T.);\n"
    "#70=IFCTRIMMEDCURVE(#14,(#10),(#11),.T.,.CARTESIAN.);\n#71=IFCARBITRARYOPENPROFILEDEF(.CURVE.,$,#70);\n"
    "#72=IFCSURFACEOFLINEAREXTRUSION(#71,#4,#2,2.);\n#73=IFCADVANCEDFACE((#61),#72,.T.);\n"
    "#74=IFCCLOSEDSHELL((#73));\n#75=IFCADVANCEDBREP(#74);\n";

// A planar face in y = 0 whose top side is two edges in a row, (1, 0, 2) to
// (0.5, 0, 2) to (0, 0, 2): the tessellator makes a flat triangle of the three.
const std::string face_with_a_vertex_in_a_row =
    "#10=IFCCARTESIANPOINT((0.,0.,2.));\n#11=IFCCARTESIANPOINT((0.,0.,0.));\n"
    "#12=IFCCARTESIANPOINT((1.,0.,0.));\n#13=IFCCARTESIANPOINT((1.,0.,2.));\n"
    "#14=IFCCARTESIANPOINT((0.5,0.,2.));\n#20=IFCVERTEXPOINT(#10);\n#21=IFCVERTEXPOINT(#11);\n"
    "#22=IFCVERTEXPOINT(#12);\n#23=IFCVERTEXPOINT(#13);\n#24=IFCVERTEXPOINT(#14);\n"
    "#30=IFCPOLYLINE((#10,#11));\n#31=IFCPOLYLINE((#11,#12));\n#32=IFCPOLYLINE((#12,#13));\n"
    "#33=IFCPOLYLINE((#13,#14));\n#34=IFCPOLYLINE((#14,#10));\n"
    "#40=IFCEDGECURVE(#20,#21,#30,.T.);\n#41=IFCEDGECURVE(#21,#22,#31,.T.);\n"
    "#42=IFCEDGECURVE(#22,#23,#32,.T.);\n#43=IFCEDGECURVE(#23,#24,#33,.T.);\n"
    "#44=IFCEDGECURVE(#24,#20,#34,.T.);\n#50=IFCORIENTEDEDGE(*,*,#40,.T.);\n"
    "#51=IFCORIENTEDEDGE(*,*,#41,.T.);\n#52=IFCORIENTEDEDGE(*,*,#42,.T.);\n"
    "#53=IFCORIENTEDEDGE(*,*,#43,.T.);\n#54=IFCORIENTEDEDGE(*,*,#44,.T.);\n"
    "#60=IFCEDGELOOP((#50,#51,#52,#53,#54));\n#61=IFCFACEOUTERBOUND(#60,.T.);\n"
    "#62=IFCDIRECTION((0.,-1.,0.));\n#63=IFCAXIS2PLACEMENT3D(#11,#62,#3);\n#64=IFCPLANE(#63);\n"
    "#65=IFCADVANCEDFACE((#61),#64,.T.);\n#66=IFCCLOSEDSHELL((#65));\n#67=IFCADVANCEDBREP(#66);\n";

// The sides of a mesh's triangles that no other triangle of it shares, each as a
// pair of corners rounded to 1e-9.
std::set<std::pair<std::array<long long, 3>, std::array<long long, 3>>>
open_sides(const OpenGL::Solid& mesh) {
    using Key = std::array<long long, 3>;
    const auto key = [](const OpenGL::Vector3d& p) {
        return Key{std::llround(p.x * 1e9), std::llround(p.y * 1e9), std::llround(p.z * 1e9)};
    };
    std::map<std::pair<Key, Key>, int> uses;
    for (const OpenGL::Face* f = mesh.first_face; f != nullptr; f = f->next) {
        const Key k[3] = {key(f->p0), key(f->p1), key(f->p2)};
        for (int i = 0; i < 3; ++i)
            ++uses[std::minmax(k[i], k[(i + 1) % 3])];
    }
    std::set<std::pair<Key, Key>> open;
    for (const auto& [side, count] : uses)
        if (count == 1) open.insert(side);
    return open;
}

} // namespace

BOOST_AUTO_TEST_SUITE(advanced_brep)

BOOST_AUTO_TEST_CASE(face_on_a_surface_of_linear_extrusion_is_meshed_on_the_surface) {
    update_tessellation_settings(nullptr);
    Model_Fixture model;
    BOOST_REQUIRE(model.load(frame + extruded_half_cylinder) == 0);
    auto* brep = model.get<Ifc_Advanced_Brep>(75);
    BOOST_REQUIRE(brep != nullptr);
    brep->build_mesh();
    BOOST_TEST(brep->mesh().face_count > 20u);
    // Half the side of the cylinder: pi r h, a little less for the inscribed polygon.
    BOOST_TEST(brep->mesh().area() > 0.97 * 2 * pi);
    BOOST_TEST(brep->mesh().area() < 2 * pi + 1e-9);
    for (const OpenGL::Face* f = brep->mesh().first_face; f != nullptr; f = f->next)
        for (const OpenGL::Vector3d& p : {f->p0, f->p1, f->p2}) {
            BOOST_TEST(near(std::hypot(p.x, p.y), 1, 1e-9));
            BOOST_TEST((p.y > -1e-9 && p.z > -1e-9 && p.z < 2 + 1e-9));
        }
    // The four boundary curves are the only open sides: nothing is left uncovered.
    BOOST_TEST(open_sides(brep->mesh()).size() == 2 * 36u + 2);
}

BOOST_AUTO_TEST_CASE(planar_face_keeps_a_boundary_vertex_that_lies_in_a_row) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(frame + face_with_a_vertex_in_a_row) == 0);
    auto* brep = model.get<Ifc_Advanced_Brep>(67);
    BOOST_REQUIRE(brep != nullptr);
    brep->build_mesh();
    BOOST_TEST(near(brep->mesh().area(), 2));
    // The five loop segments, the two halves of the top side among them, and no
    // side running past the middle vertex.
    const auto open = open_sides(brep->mesh());
    BOOST_TEST(open.size() == 5u);
    const std::array<long long, 3> middle{500000000, 0, 2000000000};
    int at_middle = 0;
    for (const auto& [a, b] : open)
        if (a == middle || b == middle) ++at_middle;
    BOOST_TEST(at_middle == 2);
}

BOOST_AUTO_TEST_CASE(edge_is_sampled_once_along_its_sense) {
    update_tessellation_settings(nullptr);
    Model_Fixture model;
    BOOST_REQUIRE(model.load(frame + half_circles) == 0);
    auto* upper = model.get<Ifc_Edge_Curve>(30);
    auto* lower = model.get<Ifc_Edge_Curve>(31);
    auto* full = model.get<Ifc_Edge_Curve>(32);
    BOOST_REQUIRE((upper != nullptr && lower != nullptr && full != nullptr));
    Edge_Samples samples;
    const std::vector<OpenGL::Vector3d>& a = samples.of(*upper);
    BOOST_TEST(&samples.of(*upper) == &a);
    const std::vector<OpenGL::Vector3d>& b = samples.of(*lower);
    const std::vector<OpenGL::Vector3d>& c = samples.of(*full);
    // Five-degree steps: 36 of them on a half circle, 72 round the full one.
    BOOST_REQUIRE(a.size() == 37u);
    BOOST_REQUIRE(b.size() == 37u);
    BOOST_REQUIRE(c.size() == 73u);
    BOOST_TEST((a.front() == OpenGL::Vector3d(1, 0, 0) && a.back() == OpenGL::Vector3d(-1, 0, 0)));
    BOOST_TEST((c.front() == c.back()));
    for (std::size_t i = 1; i + 1 < a.size(); ++i) {
        BOOST_TEST(a[i].y > 0);
        BOOST_TEST(b[i].y < 0);
        BOOST_TEST(near(std::hypot(a[i].x, a[i].y), 1));
    }
    BOOST_TEST(c[18].y > 0.99);
    BOOST_TEST(c[54].y < -0.99);
}

BOOST_AUTO_TEST_CASE(void_shells_add_their_faces_to_the_one_mesh) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(frame + square_face +
                             "#66=IFCCLOSEDSHELL((#63));\n#67=IFCADVANCEDBREPWITHVOIDS(#64,(#66));\n") == 0);
    auto* plain = model.get<Ifc_Advanced_Brep>(65);
    auto* hollow = model.get<Ifc_Advanced_Brep_With_Voids>(67);
    BOOST_REQUIRE((plain != nullptr && hollow != nullptr));
    plain->build_mesh();
    hollow->build_mesh();
    BOOST_TEST(plain->mesh().face_count == 2u);
    BOOST_TEST(hollow->mesh().face_count == 4u);
    BOOST_TEST(near(hollow->mesh().area(), 2));
}

// A face without a surface is meshed as a plain face from its polygon.
BOOST_AUTO_TEST_CASE(face_without_a_surface_is_plain) {
    const std::string without_surface =
        frame + square_face +
        "#70=IFCPOLYLOOP((#10,#11,#12,#13));\n#71=IFCFACEOUTERBOUND(#70,.T.);\n"
        "#72=IFCADVANCEDFACE((#71),$,.T.);\n#73=IFCCLOSEDSHELL((#72));\n"
        "#74=IFCADVANCEDBREP(#73);\n";
    Model_Fixture model;
    BOOST_REQUIRE(model.load(without_surface) == 0);
    auto* brep = model.get<Ifc_Advanced_Brep>(74);
    BOOST_REQUIRE(brep != nullptr);
    brep->build_mesh();
    BOOST_TEST(brep->mesh().face_count == 2u);
}

// An advanced face is to be bounded by edge loops, but files give poly loops too: such a face
// made no triangle and said nothing. On a plane its poly loops are its outline and holes, as
// the edge loops of the same points would be; on another surface the points do not tell where
// the face runs between them, and the build fails naming the face.
struct Poly_Loop_Row {
    const char* name;
    const char* records; // #72 the face, on #62 (the plane of square_face) or #80 (a cylinder)
    uint32_t triangles;
    double area;
};
std::ostream& operator<<(std::ostream& os, const Poly_Loop_Row& row) {
    return os << row.name;
}
const Poly_Loop_Row poly_loop_rows[] = {
    {"a poly loop on a plane", "#71=IFCFACEOUTERBOUND(#70,.T.);\n#72=IFCADVANCEDFACE((#71),#62,.T.);\n", 2,
     1},
    {"a poly loop the other way round",
     "#71=IFCFACEOUTERBOUND(#70,.F.);\n#72=IFCADVANCEDFACE((#71),#62,.T.);\n", 2, 1},
    {"an edge loop with a hole of a poly loop",
     "#75=IFCCARTESIANPOINT((0.25,0.25,0.));\n#76=IFCCARTESIANPOINT((0.75,0.25,0.));\n"
     "#77=IFCCARTESIANPOINT((0.75,0.75,0.));\n#78=IFCCARTESIANPOINT((0.25,0.75,0.));\n"
     "#79=IFCPOLYLOOP((#75,#76,#77,#78));\n#71=IFCFACEBOUND(#79,.F.);\n"
     "#72=IFCADVANCEDFACE((#61,#71),#62,.T.);\n",
     8, 0.75},
    {"a poly loop on a cylinder",
     "#71=IFCFACEOUTERBOUND(#70,.T.);\n#80=IFCCYLINDRICALSURFACE(#4,1.);\n"
     "#72=IFCADVANCEDFACE((#71),#80,.T.);\n",
     0, 0},
};

BOOST_DATA_TEST_CASE(face_bounded_by_a_poly_loop_is_built_on_a_plane_and_named_elsewhere,
                     bdata::make(poly_loop_rows), row) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(frame + square_face + "#70=IFCPOLYLOOP((#10,#11,#12,#13));\n" + row.records +
                             "#73=IFCCLOSEDSHELL((#72));\n#74=IFCADVANCEDBREP(#73);\n") == 0);
    auto* brep = model.get<Ifc_Advanced_Brep>(74);
    BOOST_REQUIRE(brep != nullptr);
    if (row.triangles == 0) {
        BOOST_CHECK_EXCEPTION(brep->build_mesh(), OpenGL::Tess_Limit_Error, [](const auto& e) {
            return std::string(e.what()).find("The advanced face #72 is bounded by a poly loop on a surface "
                                              "that is not a plane") != std::string::npos;
        });
        return;
    }
    brep->build_mesh();
    BOOST_TEST(brep->mesh().face_count == row.triangles);
    BOOST_TEST(near(brep->mesh().area(), row.area));
    // Every loop segment is an open side and a feature edge, as an edge loop's would be.
    const std::size_t segments = row.area < 1 ? 8 : 4;
    BOOST_TEST(open_sides(brep->mesh()).size() == segments);
    BOOST_TEST(brep->mesh().edges.size() == 2 * segments);
    // The poly loop's square gives the triangles the edge loop's gives.
    if (row.area == 1) {
        auto* by_edges = model.get<Ifc_Advanced_Brep>(65);
        BOOST_REQUIRE(by_edges != nullptr);
        by_edges->build_mesh();
        std::set<std::array<long long, 9>> a, b;
        const auto corners = [](const OpenGL::Solid& mesh, std::set<std::array<long long, 9>>& out) {
            for (const OpenGL::Face* f = mesh.first_face; f != nullptr; f = f->next) {
                std::array<long long, 9> k{};
                int i = 0;
                for (const OpenGL::Vector3d& p : {f->p0, f->p1, f->p2})
                    for (double c : {p.x, p.y, p.z})
                        k[static_cast<std::size_t>(i++)] = std::llround(c * 1e9);
                out.insert(k);
            }
        };
        corners(brep->mesh(), a);
        corners(by_edges->mesh(), b);
        if (std::string(row.name).find("other way") == std::string::npos) BOOST_TEST((a == b));
        BOOST_TEST(a.size() == 2u);
    }
}

// A plane face of a square and 200 holes of poly loops, some of no area, some repeated, some
// outside the square: the tessellator's flat triangles along the holes that lie in rows had
// their sides split at the loop points and the halves split again, 64 deep, without end. The
// splits of a face are bounded by its points; the face is built and covers the square less
// its holes.
BOOST_AUTO_TEST_CASE(face_of_many_degenerate_poly_loop_holes_is_built) {
    std::string text = frame + square_face +
                       "#1000=IFCCARTESIANPOINT((0.,0.,0.));\n#1001=IFCCARTESIANPOINT((1000.,0.,0.));\n"
                       "#1002=IFCCARTESIANPOINT((1000.,1000.,0.));\n#1003=IFCCARTESIANPOINT((0.,1000.,0.));\n"
                       "#1004=IFCPOLYLOOP((#1000,#1001,#1002,#1003));\n#1005=IFCFACEOUTERBOUND(#1004,.T.);\n";
    std::string bounds = "#1005";
    int n = 2000;
    constexpr int holes = 200, side = 14;
    for (int i = 0; i < holes; ++i) {
        const double x = 1 + (i % side) * 998.0 / side, y = 1 + (i / side) * 998.0 / side,
                     d = 998.0 / side / 2;
        std::vector<std::pair<double, double>> corners{{x, y}, {x + d, y}, {x, y + d}};
        if (i % 11 == 5)
            corners = {{x, y}, {x, y}, {x, y}};
        else if (i % 13 == 7)
            corners = {{x + 5000, y}, {x + 5001, y}, {x + 5000, y + 1}};
        else if (i % 17 == 3)
            corners = {{1, 1}, {1 + d, 1}, {1, 1 + d}};
        std::string loop;
        for (const auto& [px, py] : corners) {
            std::ostringstream point;
            point.precision(17);
            point << "#" << n << "=IFCCARTESIANPOINT((" << px << "," << py << ",0.));\n";
            text += point.str();
            loop += (loop.empty() ? "#" : ",#") + std::to_string(n++);
        }
        text += "#" + std::to_string(n) + "=IFCPOLYLOOP((" + loop + "));\n";
        text += "#" + std::to_string(n + 1) + "=IFCFACEBOUND(#" + std::to_string(n) + ",.T.);\n";
        bounds += ",#" + std::to_string(n + 1);
        n += 2;
    }
    text += "#1006=IFCADVANCEDFACE((" + bounds + "),#62,.T.);\n#1007=IFCCLOSEDSHELL((#1006));\n" +
            "#1008=IFCADVANCEDBREP(#1007);\n";
    Model_Fixture model;
    BOOST_REQUIRE(model.load(text) == 0);
    auto* brep = model.get<Ifc_Advanced_Brep>(1008);
    BOOST_REQUIRE(brep != nullptr);
    brep->build_mesh();
    BOOST_TEST(brep->mesh().face_count > 0u);
    BOOST_TEST(brep->mesh().area() < 1e6);
    BOOST_TEST(brep->mesh().area() > 0.8e6);
}

BOOST_AUTO_TEST_CASE(edge_samples_stop_at_three_hundred_steps) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(frame + half_circles) == 0);
    std::vector<OpenGL::Vector3d> full;
    {
        Ifc_Config config{UnicodeString()};
        config.geometry_default_element.revolve_segments = 1000;
        Ifc_Config* previous = main_config;
        main_config = &config;
        Edge_Samples samples;
        full = samples.of(*model.get<Ifc_Edge_Curve>(32));
        main_config = previous;
    }
    // 300 even steps round the circle, from the vertex back to it.
    BOOST_REQUIRE(full.size() == 301u);
    BOOST_TEST((full.front() == full.back()));
    BOOST_TEST(near(full[75].y, 1, 1e-9));
}

BOOST_AUTO_TEST_CASE(cylinder_with_its_discs_is_closed) {
    update_tessellation_settings(nullptr);
    Model_Fixture model;
    BOOST_REQUIRE(model.load(frame + closed_cylinder) == 0);
    auto* brep = model.get<Ifc_Advanced_Brep>(65);
    BOOST_REQUIRE(brep != nullptr);
    brep->build_mesh();
    BOOST_TEST(unpaired_edges(brep->mesh(), 1e-9) == 0);
    BOOST_TEST(mesh_is_closed(brep->mesh()));
    // Between the inscribed 72-gon prism and the cylinder itself.
    const double prism = 72 * std::sin(2 * pi / 72);
    BOOST_TEST(mesh_volume(brep->mesh()) > prism - 1e-9);
    BOOST_TEST(mesh_volume(brep->mesh()) < 2 * pi);
}

// The closed cylinder with one face given the wrong way round by the file: a disc
// whose bound runs the wrong way, or the side with the wrong SameSense.
struct Misturned_Face {
    const char* what;
    std::string from, to;
};

std::ostream& operator<<(std::ostream& out, const Misturned_Face& c) {
    return out << c.what;
}

const Misturned_Face misturned_faces[] = {
    {"bottom disc bound", "#72=IFCFACEOUTERBOUND(#50,.F.);", "#72=IFCFACEOUTERBOUND(#50,.T.);"},
    {"side SameSense", "#61=IFCADVANCEDFACE((#52,#53),#60,.T.);", "#61=IFCADVANCEDFACE((#52,#53),#60,.F.);"},
};

BOOST_DATA_TEST_CASE(misturned_face_is_turned_to_its_neighbours, bdata::make(misturned_faces), c) {
    update_tessellation_settings(nullptr);
    std::string text = frame + closed_cylinder;
    const std::size_t at = text.find(c.from);
    BOOST_REQUIRE(at != std::string::npos);
    text.replace(at, c.from.size(), c.to);
    Model_Fixture model;
    BOOST_REQUIRE(model.load(text) == 0);
    auto* brep = model.get<Ifc_Advanced_Brep>(65);
    BOOST_REQUIRE(brep != nullptr);
    brep->build_mesh();
    BOOST_TEST(unpaired_edges(brep->mesh(), 1e-9) == 0);
    BOOST_TEST(mesh_is_closed(brep->mesh()));
    BOOST_TEST(mesh_volume(brep->mesh()) > 6);
}

// A shell that lists its faces hundreds of times runs every side of the cylinder in hundreds of
// faces each way: each copy is turned as the faces listed once are (the whole mesh encloses the
// volume as often as the faces are listed), in a time that grows with the copies, not with the
// square of their count (which ran for minutes and took gigabytes at a thousand listings).
const Misturned_Face listed_again_faces[] = {
    {"faces as the file gives them", "", ""},
    misturned_faces[0],
    misturned_faces[1],
};

BOOST_DATA_TEST_CASE(shell_listing_its_faces_hundreds_of_times_turns_every_copy_alike,
                     bdata::make(listed_again_faces), c) {
    update_tessellation_settings(nullptr);
    constexpr int listings = 400;
    std::string text = frame + closed_cylinder;
    if (!c.from.empty()) {
        const std::size_t at = text.find(c.from);
        BOOST_REQUIRE(at != std::string::npos);
        text.replace(at, c.from.size(), c.to);
    }
    Model_Fixture once;
    BOOST_REQUIRE(once.load(text) == 0);
    auto* single = once.get<Ifc_Advanced_Brep>(65);
    BOOST_REQUIRE(single != nullptr);
    single->build_mesh();
    const double volume = mesh_volume(single->mesh());
    BOOST_TEST(volume > 6);

    std::string faces = "#61,#74,#75";
    for (int i = 1; i < listings; ++i)
        faces += ",#61,#74,#75";
    text += "#80=IFCCLOSEDSHELL((" + faces + "));\n#81=IFCADVANCEDBREP(#80);\n";
    Model_Fixture many;
    BOOST_REQUIRE(many.load(text) == 0);
    auto* repeated = many.get<Ifc_Advanced_Brep>(81);
    BOOST_REQUIRE(repeated != nullptr);
    repeated->build_mesh();
    BOOST_TEST(repeated->mesh().face_count == listings * single->mesh().face_count);
    BOOST_TEST(std::fabs(mesh_volume(repeated->mesh()) - listings * volume) < 1e-6 * listings * volume);
}

// A face whose loops hold more points than one polygon may have, the bottom disc of the closed
// cylinder (a loop of 72 points) made of its circle listed again and again: it is refused when its
// points pass the bound, not after it has sampled every copy (forty thousand copies held three
// million points and hundreds of megabytes before the polygon refused them).
struct Long_Loop_Row {
    const char* name;
    std::string records;
};

std::ostream& operator<<(std::ostream& out, const Long_Loop_Row& row) {
    return out << row.name;
}

std::string listed(const std::string& item, int times) {
    std::string out = item;
    for (int i = 1; i < times; ++i)
        out += "," + item;
    return out;
}

const Long_Loop_Row long_loop_rows[] = {
    {"one bound listed forty thousand times",
     "#90=IFCADVANCEDFACE((" + listed("#72", 40000) + "),#70,.F.);\n"},
    {"one loop of the circle forty thousand times", "#89=IFCEDGELOOP((" + listed("#40", 40000) +
                                                        "));\n#88=IFCFACEOUTERBOUND(#89,.F.);\n"
                                                        "#90=IFCADVANCEDFACE((#88),#70,.F.);\n"},
};

BOOST_DATA_TEST_CASE(face_of_more_loop_points_than_a_polygon_may_have_is_refused_at_the_bound,
                     bdata::make(long_loop_rows), row) {
    update_tessellation_settings(nullptr);
    Model_Fixture model;
    BOOST_REQUIRE(model.load(frame + closed_cylinder + row.records +
                             "#91=IFCCLOSEDSHELL((#90));\n#92=IFCADVANCEDBREP(#91);\n") == 0);
    auto* brep = model.get<Ifc_Advanced_Brep>(92);
    BOOST_REQUIRE(brep != nullptr);
    std::size_t points = 0;
    BOOST_CHECK_EXCEPTION(brep->build_mesh(), OpenGL::Tess_Limit_Error, [&points](const auto& e) {
        const std::string text = e.what();
        const std::string lead = "A polygon of ";
        const std::size_t at = text.find(lead);
        if (at == std::string::npos || text.find("points is more than the 1000000") == std::string::npos)
            return false;
        points = std::stoul(text.substr(at + lead.size()));
        return true;
    });
    BOOST_TEST(points > OpenGL::tess_max_polygon_vertices);
    BOOST_TEST(points <= OpenGL::tess_max_polygon_vertices + 300);
}

BOOST_AUTO_TEST_CASE(cylinder_maps_parameters_to_points_and_back) {
    Model_Fixture model;
    BOOST_REQUIRE(
        model.load(frame + "#5=IFCCYLINDRICALSURFACE(#4,2.);\n#6=IFCCYLINDRICALSURFACE(#4,1.);\n") == 0);
    auto* c = model.get<Ifc_Cylindrical_Surface>(5);
    auto* unit = model.get<Ifc_Cylindrical_Surface>(6);
    BOOST_REQUIRE(c != nullptr);
    BOOST_REQUIRE(unit != nullptr);
    BOOST_TEST(same(c->point_at(pi / 2, 3), OpenGL::Vector3d(0, 2, 3)));
    const Surface_Parameters below = c->parameters_of_point(OpenGL::Vector3d(0, -2, 1));
    BOOST_TEST((near(below.u, 3 * pi / 2) && near(below.v, 1)));
    const Surface_Parameters axis = c->parameters_of_point(OpenGL::Vector3d(0, 0, 4));
    BOOST_TEST((axis.u == 0 && near(axis.v, 4)));
    BOOST_TEST(near(unit->parameters_of_point(OpenGL::Vector3d(2, 0.5, 0)).u, std::atan2(0.5, 1)));
    BOOST_TEST(near(c->u_step(), 2 * pi / 72));
    Surface_Parameters uv{0.1, 0};
    c->unwrap_parameter(uv, {OpenGL::Vector3d(6.2, 0, 0)});
    BOOST_TEST(near(uv.u, 0.1 + 2 * pi));
    uv = Surface_Parameters{6.2, 0};
    c->unwrap_parameter(uv, {OpenGL::Vector3d(0.1, 0, 0)});
    BOOST_TEST(near(uv.u, 6.2 - 2 * pi));
}

BOOST_AUTO_TEST_CASE(sphere_and_torus_without_position_use_the_identity_frame) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#5=IFCSPHERICALSURFACE($,2.);\n#6=IFCTOROIDALSURFACE($,5.,1.);\n") == 0);
    auto* sphere = model.get<Ifc_Spherical_Surface>(5);
    auto* torus = model.get<Ifc_Toroidal_Surface>(6);
    BOOST_REQUIRE(sphere != nullptr);
    BOOST_REQUIRE(torus != nullptr);
    BOOST_TEST(same(sphere->point_at(0, pi / 2), OpenGL::Vector3d(0, 0, 2)));
    BOOST_TEST(same(torus->point_at(0, 0), OpenGL::Vector3d(6, 0, 0)));
    // A point of the lower half: v in (3 pi / 2, 2 pi), and back to the point.
    const OpenGL::Vector3d p = torus->point_at(1, -0.5);
    const Surface_Parameters uv = torus->parameters_of_point(p);
    BOOST_TEST((uv.v > 3 * pi / 2 && uv.v < 2 * pi));
    BOOST_TEST(same(torus->point_at(uv.u, uv.v), p));
    BOOST_TEST(near(torus->u_start(), -pi / 2));
}

BOOST_AUTO_TEST_CASE(planar_face_goes_through_the_tessellator_with_its_edges) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(frame + square_face) == 0);
    auto* brep = model.get<Ifc_Advanced_Brep>(65);
    BOOST_REQUIRE(brep != nullptr);
    brep->build_mesh();
    BOOST_TEST(brep->mesh().face_count == 2u);
    BOOST_TEST(near(brep->mesh().area(), 1));
    BOOST_TEST(brep->mesh().edges.size() == 8u);
}

BOOST_AUTO_TEST_CASE(cylinder_side_between_two_circles_is_covered) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(frame + cylinder_side) == 0);
    auto* brep = model.get<Ifc_Advanced_Brep>(65);
    BOOST_REQUIRE(brep != nullptr);
    brep->build_mesh();
    BOOST_TEST(brep->mesh().face_count > 20u);
    // The inscribed prism's area lies a little below 2 pi r h.
    BOOST_TEST(brep->mesh().area() > 0.97 * 4 * pi);
    BOOST_TEST(brep->mesh().area() < 4 * pi + 1e-9);
    BOOST_TEST(brep->mesh().oriented == 1);
    for (const OpenGL::Face* f = brep->mesh().first_face; f != nullptr; f = f->next)
        for (const OpenGL::Vector3d& p : {f->p0, f->p1, f->p2}) {
            BOOST_TEST(near(std::hypot(p.x, p.y), 1, 1e-9));
            BOOST_TEST((p.z > -1e-9 && p.z < 2 + 1e-9));
        }
}

BOOST_AUTO_TEST_CASE(shared_brep_is_built_once_by_concurrent_builders) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(frame + cylinder_side) == 0);
    auto* brep = model.get<Ifc_Advanced_Brep>(65);
    BOOST_REQUIRE(brep != nullptr);
    std::vector<std::thread> builders;
    for (int i = 0; i < 4; ++i)
        builders.emplace_back([brep] { brep->build_mesh(); });
    for (std::thread& t : builders)
        t.join();
    Model_Fixture again;
    BOOST_REQUIRE(again.load(frame + cylinder_side) == 0);
    auto* single = again.get<Ifc_Advanced_Brep>(65);
    single->build_mesh();
    BOOST_TEST(brep->mesh().face_count == single->mesh().face_count);
}

// A B-spline face on the square [0, 10] x [0, 10] of z = 0 (u along x, v along y),
// bounded by a loop of line edges that runs 0.5 beyond the surface's range at
// x = 10. Of the range, (10, 0), (10.25, 0) and (10.5, 0) are all nearest to its
// corner (1, 0), and three points at y = 10 to (1, 1): the loop collapses there.
const double loop_beyond_range[][2] = {{0, 0},     {5, 0},      {10, 0},  {10.25, 0}, {10.5, 0}, {10.5, 5},
                                       {10.5, 10}, {10.25, 10}, {10, 10}, {5, 10},    {0, 10},   {0, 5}};

std::string face_beyond_the_range() {
    const int n = static_cast<int>(std::size(loop_beyond_range));
    std::ostringstream out;
    out << frame << "#5=IFCCARTESIANPOINT((0.,0.,0.));\n#6=IFCCARTESIANPOINT((0.,10.,0.));\n"
        << "#7=IFCCARTESIANPOINT((10.,0.,0.));\n#8=IFCCARTESIANPOINT((10.,10.,0.));\n"
        << "#9=IFCBSPLINESURFACEWITHKNOTS(1,1,((#5,#6),(#7,#8)),.UNSPECIFIED.,.F.,.F.,.F.,(2,2),(2,2),"
           "(0.,1.),(0.,1.),.UNSPECIFIED.);\n";
    // Per loop point k: its point 100 + k, vertex 200 + k; per edge k from it to
    // the next: direction 300 + k, vector 400 + k, line 500 + k, edge 600 + k and
    // oriented edge 700 + k.
    std::string edges;
    for (int k = 0; k < n; ++k) {
        const double* a = loop_beyond_range[k];
        const double* b = loop_beyond_range[(k + 1) % n];
        const double dx = b[0] - a[0], dy = b[1] - a[1], length = std::hypot(dx, dy);
        out << "#" << 100 + k << "=IFCCARTESIANPOINT((" << a[0] << "," << a[1] << ",0.));\n"
            << "#" << 200 + k << "=IFCVERTEXPOINT(#" << 100 + k << ");\n"
            << "#" << 300 + k << "=IFCDIRECTION((" << dx / length << "," << dy / length << ",0.));\n"
            << "#" << 400 + k << "=IFCVECTOR(#" << 300 + k << "," << length << ");\n"
            << "#" << 500 + k << "=IFCLINE(#" << 100 + k << ",#" << 400 + k << ");\n"
            << "#" << 600 + k << "=IFCEDGECURVE(#" << 200 + k << ",#" << 200 + (k + 1) % n << ",#" << 500 + k
            << ",.T.);\n"
            << "#" << 700 + k << "=IFCORIENTEDEDGE(*,*,#" << 600 + k << ",.T.);\n";
        edges += (k == 0 ? "#" : ",#") + std::to_string(700 + k);
    }
    out << "#800=IFCEDGELOOP((" << edges << "));\n#801=IFCFACEOUTERBOUND(#800,.T.);\n"
        << "#803=IFCADVANCEDFACE((#801),#9,.T.);\n#806=IFCCLOSEDSHELL((#803));\n#807=IFCADVANCEDBREP(#806);"
           "\n";
    return out.str();
}

// The face's mesh covers it once: every loop segment is a side of one triangle,
// every other side is shared by two triangles running it in opposite directions.
BOOST_AUTO_TEST_CASE(loop_beyond_a_bspline_range_is_covered_once) {
    update_tessellation_settings(nullptr);
    Model_Fixture model;
    BOOST_REQUIRE(model.load(face_beyond_the_range()) == 0);
    auto* brep = model.get<Ifc_Advanced_Brep>(807);
    BOOST_REQUIRE(brep != nullptr);
    brep->build_mesh();
    BOOST_TEST(brep->mesh().face_count > 4u);
    using Key = std::array<long long, 2>;
    const auto key = [](const OpenGL::Vector3d& p) {
        return Key{std::llround(p.x * 1e6), std::llround(p.y * 1e6)};
    };
    std::map<std::pair<Key, Key>, int> sides;
    for (const OpenGL::Face* f = brep->mesh().first_face; f != nullptr; f = f->next) {
        const Key k[3] = {key(f->p0), key(f->p1), key(f->p2)};
        for (int i = 0; i < 3; ++i)
            ++sides[{k[i], k[(i + 1) % 3]}];
    }
    std::set<std::pair<Key, Key>> loop;
    const std::size_t n = std::size(loop_beyond_range);
    for (std::size_t i = 0; i < n; ++i) {
        const Key a = key(OpenGL::Vector3d(loop_beyond_range[i][0], loop_beyond_range[i][1], 0));
        const Key b =
            key(OpenGL::Vector3d(loop_beyond_range[(i + 1) % n][0], loop_beyond_range[(i + 1) % n][1], 0));
        loop.insert({a, b});
        loop.insert({b, a});
    }
    int faults = 0;
    for (const auto& [side, count] : sides) {
        const auto back = sides.find({side.second, side.first});
        const int returns = back == sides.end() ? 0 : back->second;
        if (loop.count(side) != 0 ? count + returns != 1 : count != 1 || returns != 1) ++faults;
    }
    for (const auto& side : loop)
        if (sides.count(side) == 0 && sides.count({side.second, side.first}) == 0) ++faults;
    BOOST_TEST(faults == 0);
}

BOOST_AUTO_TEST_CASE(sample_advanced_breps_give_non_empty_meshes) {
    {
        Model_Fixture model;
        BOOST_REQUIRE(load_sample(model, "buildingSMART-IFC4.3.x-sample-models/cube-advanced-brep.ifc") == 0);
        int breps = 0;
        for (Step_Entity* record : model.records.items())
            if (auto* brep = dynamic_cast<Ifc_Advanced_Brep*>(
                    record == nullptr ? nullptr : entity_by_id(static_cast<int32_t>(record->id)))) {
                brep->build_mesh();
                BOOST_TEST(brep->mesh().face_count > 10u);
                BOOST_TEST(mesh_is_closed(brep->mesh()));
                BOOST_TEST(mesh_volume(brep->mesh()) > 0);
                ++breps;
            }
        BOOST_TEST(breps == 1);
    }
    Model_Fixture model;
    BOOST_REQUIRE(load_sample_path(model, "xBimTeam-XbimEssentials/Ifc4WithNestedLists.ifczip") == 0);
    // Some faces there lie on rational B-spline surfaces whose edges run beyond the
    // surface's parameter range, and some face the wrong way by their SameSense or
    // loop orientation; every B-rep still closes, consistently oriented.
    int breps = 0, meshed = 0, closed = 0, oriented = 0;
    for (Step_Entity* record : model.records.items())
        if (auto* brep = dynamic_cast<Ifc_Advanced_Brep*>(
                record == nullptr ? nullptr : entity_by_id(static_cast<int32_t>(record->id)))) {
            brep->build_mesh();
            ++breps;
            if (brep->mesh().face_count > 0) ++meshed;
            const uint32_t number = record->number;
            const int unpaired = unpaired_edges(brep->mesh(), 1e-6);
            BOOST_TEST(unpaired == 0, "B-rep #" << number << ": " << unpaired << " unpaired edges");
            if (unpaired == 0) ++closed;
            const bool alike = mesh_is_closed(brep->mesh());
            BOOST_TEST(alike, "B-rep #" << number << " is not consistently oriented");
            if (alike) ++oriented;
            BOOST_TEST(mesh_volume(brep->mesh()) > 0, "B-rep #" << number << " faces inwards");
        }
    BOOST_TEST(breps == 27);
    BOOST_TEST(meshed == 27);
    BOOST_TEST(closed == 27);
    BOOST_TEST(oriented == 27);
}

BOOST_AUTO_TEST_SUITE_END()
