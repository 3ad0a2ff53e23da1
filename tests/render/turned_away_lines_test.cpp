// The segments of closed meshes grouped by the way their faces turn: a group is left out only when
// both faces of every segment in it turn away from the eye, the groups still list every segment
// once, segments without a face each way round are never grouped, and the eye is found in a list's
// coordinates under perspective and orthographic projections. In the view: with samples the groups
// turned away go where the back faces are culled (the view's context and the workers alike), the
// picture changes only in a few samples where a back segment came through a front face seen
// nearly edge-on, and nothing goes without samples, under a cutting plane or with see-through faces.
#include "pixel_compare.h"
#include "view_fixture.h"

#include "../../bench/furniture_model.h"

#include "core/ifc_config.h"
#include "geometry/face.h"
#include "geometry/solid.h"
#include "render/turned_away_lines.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

namespace bdata = boost::unit_test::data;
using OpenGL::Segment_Group;
using OpenGL::Vector3d;

namespace {

// A prism of `sides` sides about the z axis (radius 1, from z 0 to height), its caps fanned from
// their first corner, every face counter-clockwise seen from outside; turned about an axis
// through (1, 2, 3) when `turned`. Without its top cap when `open`; moved `x` along x.
void add_prism(OpenGL::Solid& s, int sides, double height, bool turned, bool open, double x = 0) {
    const auto at = [&](int k, double z) {
        const double a = 2 * std::numbers::pi * k / sides;
        Vector3d p(std::cos(a) + x, std::sin(a), z);
        if (!turned) return p;
        // 30 degrees about x, then 50 about z, then moved.
        const double c1 = std::cos(0.5236), s1 = std::sin(0.5236), c2 = std::cos(0.8727),
                     s2 = std::sin(0.8727);
        const Vector3d q(p.x, c1 * p.y - s1 * p.z, s1 * p.y + c1 * p.z);
        return Vector3d(c2 * q.x - s2 * q.y + 1, s2 * q.x + c2 * q.y + 2, q.z + 3);
    };
    for (int k = 0; k < sides; ++k) {
        const int n = (k + 1) % sides;
        s.add_triangle(at(k, 0), at(n, 0), at(n, height));
        s.add_triangle(at(k, 0), at(n, height), at(k, height));
    }
    for (int k = 1; k + 1 < sides; ++k) {
        s.add_triangle(at(0, 0), at(k + 1, 0), at(k, 0));
        if (!open) s.add_triangle(at(0, height), at(k, height), at(k + 1, height));
    }
}

// Every edge of the mesh's faces once, as a list of each segment once holds them.
std::vector<Vector3d> edges_once(const OpenGL::Solid& s) {
    std::vector<Vector3d> ends;
    const auto listed = [&ends](const Vector3d& a, const Vector3d& b) {
        for (std::size_t i = 0; i < ends.size(); i += 2)
            if ((ends[i] == a && ends[i + 1] == b) || (ends[i] == b && ends[i + 1] == a)) return true;
        return false;
    };
    for (const OpenGL::Face* f = s.first_face; f != nullptr; f = f->next) {
        const Vector3d c[3] = {f->p0, f->p1, f->p2};
        for (int k = 0; k < 3; ++k)
            if (!listed(c[k], c[(k + 1) % 3])) ends.insert(ends.end(), {c[k], c[(k + 1) % 3]});
    }
    return ends;
}

// Whether the face running from a to b turns its front towards the eye (w 1 a point, w 0 the
// direction towards the viewer), by brute force over the faces; `found` tells whether there is one.
bool front_along(const OpenGL::Solid& s, const Vector3d& a, const Vector3d& b, const double eye[4],
                 bool& found) {
    for (const OpenGL::Face* f = s.first_face; f != nullptr; f = f->next) {
        const Vector3d c[3] = {f->p0, f->p1, f->p2};
        for (int k = 0; k < 3; ++k)
            if (c[k] == a && c[(k + 1) % 3] == b) {
                found = true;
                const Vector3d n = cross(f->p1 - f->p0, f->p2 - f->p0);
                double worst = -1e300;
                for (const Vector3d& p : {a, b}) {
                    const Vector3d to_eye(eye[0] - eye[3] * p.x, eye[1] - eye[3] * p.y,
                                          eye[2] - eye[3] * p.z);
                    worst = std::max(worst, n.dot(to_eye));
                }
                return worst >= 0;
            }
    }
    found = false;
    return false;
}

struct Shape_Case {
    const char* name;
    int sides;
    double height;
    bool turned;
    double second_height = 0; // a second prism beside it, 10 along x, of this height
};

std::ostream& operator<<(std::ostream& out, const Shape_Case& c) {
    return out << c.name;
}

const Shape_Case shapes[] = {
    {"a box", 4, 1.5, false},
    {"a 24-sided prism", 24, 3, false},
    {"a 24-sided prism turned and moved", 24, 3, true},
    {"a flat 64-sided disc, turned", 64, 0.05, true},
    {"a box and a lower box apart (one group holds both tops)", 4, 1, false, 0.2},
};

// Eyes all round: points from near to far, and directions (orthographic views).
std::vector<std::array<double, 4>> eyes_around() {
    std::vector<std::array<double, 4>> eyes;
    for (int i = 0; i < 60; ++i) {
        const double a = 0.7 * i, b = std::acos(1 - 2 * (i + 0.5) / 60);
        const double x = std::sin(b) * std::cos(a), y = std::sin(b) * std::sin(a), z = std::cos(b);
        for (double r : {4.0, 12.0, 80.0})
            eyes.push_back({1 + r * x, 2 + r * y, 3 + r * z, 1});
        eyes.push_back({x, y, z, 0});
    }
    return eyes;
}

// Eyes close to the shapes, some between a group's far-apart faces.
std::vector<std::array<double, 4>> eyes_near() {
    std::vector<std::array<double, 4>> eyes;
    for (double x = -3; x <= 13; x += 2)
        for (double y : {-3.0, -0.5, 0.5, 3.0})
            for (double z : {-1.0, 0.1, 0.5, 0.8, 2.0, 4.0})
                eyes.push_back({x, y, z, 1});
    return eyes;
}

} // namespace

BOOST_AUTO_TEST_SUITE(turned_away_lines)

BOOST_DATA_TEST_CASE(a_group_left_out_holds_only_segments_whose_faces_both_turn_away, bdata::make(shapes),
                     c) {
    OpenGL::Solid s;
    add_prism(s, c.sides, c.height, c.turned, false);
    if (c.second_height > 0) add_prism(s, c.sides, c.second_height, c.turned, false, 10);
    const std::vector<Vector3d> listed = edges_once(s);
    std::vector<Vector3d> ends = listed;
    const Vector3d origin(0.5, -0.25, 1);
    const std::vector<Segment_Group> groups = OpenGL::group_segments_by_faces(s, ends, origin);
    BOOST_REQUIRE(!groups.empty());
    // The same segments, each once, the groups one after another from the start.
    BOOST_TEST(ends.size() == listed.size());
    for (std::size_t i = 0; i < listed.size(); i += 2) {
        std::size_t times = 0;
        for (std::size_t j = 0; j < ends.size(); j += 2)
            times += (ends[j] == listed[i] && ends[j + 1] == listed[i + 1]);
        BOOST_TEST(times == 1u);
    }
    uint32_t at = 0;
    for (const Segment_Group& g : groups) {
        BOOST_TEST(g.first == at);
        BOOST_TEST(g.count % 2 == 0u);
        at = g.first + g.count;
    }
    BOOST_TEST(at == ends.size()); // every segment of a closed mesh has its two faces
    std::size_t eyes_leaving_out = 0, segments_left_out = 0, wrongly = 0;
    std::vector<std::array<double, 4>> eyes = eyes_around();
    const std::size_t around = eyes.size();
    for (const auto& eye : eyes_near())
        eyes.push_back(eye);
    for (std::size_t i = 0; i < eyes.size(); ++i) {
        const auto& eye = eyes[i];
        // The groups see the list's coordinates, the mesh less the origin; the brute force the mesh's.
        const double in_list[4] = {eye[0] - eye[3] * origin.x, eye[1] - eye[3] * origin.y,
                                   eye[2] - eye[3] * origin.z, eye[3]};
        bool any = false;
        for (const Segment_Group& g : groups) {
            if (!OpenGL::group_turned_away(g, in_list)) continue;
            any = true;
            for (uint32_t e = g.first; e < g.first + g.count; e += 2) {
                bool one = false, other = false;
                const bool front = front_along(s, ends[e], ends[e + 1], eye.data(), one) ||
                                   front_along(s, ends[e + 1], ends[e], eye.data(), other);
                wrongly += front || !one || !other;
                ++segments_left_out;
            }
        }
        eyes_leaving_out += any && i < around;
    }
    BOOST_TEST(wrongly == 0u);
    // Not a test that leaves nothing out: most eyes see a group's back.
    BOOST_TEST(eyes_leaving_out * 4 > around * 3);
    BOOST_TEST(segments_left_out > 0u);
}

// The round bodies of the furniture export's meshes (their legs' boxes with them), seen from afar all
// round: every segment of a group left out has both faces turned away (each face's normal found by
// its directed edge), and the groups leave out nearly a third of the segments on the mean (34 %),
// where half of a closed body's segments lie behind it. With the directions binned four by four on
// each side of a cube instead of eight by eight the groups' wider spread left out 26 to 27 % here.
struct Body_Case {
    unsigned mesh;     // furniture_model::make_shape's number
    std::size_t faces; // about
};

std::ostream& operator<<(std::ostream& out, const Body_Case& c) {
    return out << "mesh " << c.mesh << " of about " << c.faces << " faces";
}

const Body_Case bodies[] = {{0, 1360}, {7, 1360}, {16, 700}, {33, 2000}};

BOOST_DATA_TEST_CASE(a_round_body_seen_from_afar_leaves_out_nearly_a_third_of_its_segments,
                     bdata::make(bodies), c) {
    const furniture_model::Shape shape = furniture_model::make_shape(c.mesh, c.faces);
    OpenGL::Solid s;
    const auto corner = [&shape](unsigned k) {
        return Vector3d(shape.xyz[3 * (k - 1)], shape.xyz[3 * (k - 1) + 1], shape.xyz[3 * (k - 1) + 2]);
    };
    std::map<std::array<double, 6>, Vector3d> normal_along;
    for (std::size_t t = 0; t < shape.corners.size(); t += 3) {
        const Vector3d p[3] = {corner(shape.corners[t]), corner(shape.corners[t + 1]),
                               corner(shape.corners[t + 2])};
        s.add_triangle(p[0], p[1], p[2]);
        const Vector3d n = cross(p[1] - p[0], p[2] - p[0]);
        for (int k = 0; k < 3; ++k) {
            const Vector3d& a = p[k];
            const Vector3d& b = p[(k + 1) % 3];
            normal_along[{a.x, a.y, a.z, b.x, b.y, b.z}] = n;
        }
    }
    std::vector<Vector3d> ends = edges_once(s);
    const Vector3d origin(0.25, 0.5, -0.5);
    const std::vector<Segment_Group> groups = OpenGL::group_segments_by_faces(s, ends, origin);
    BOOST_REQUIRE(!groups.empty());
    const auto turns_away = [&](const Vector3d& a, const Vector3d& b, const std::array<double, 4>& eye) {
        const auto it = normal_along.find({a.x, a.y, a.z, b.x, b.y, b.z});
        if (it == normal_along.end()) return false;
        for (const Vector3d& p : {a, b}) {
            const Vector3d to_eye(eye[0] - eye[3] * p.x, eye[1] - eye[3] * p.y, eye[2] - eye[3] * p.z);
            if (it->second.dot(to_eye) >= 0) return false;
        }
        return true;
    };
    std::size_t left_out = 0, seen = 0, wrongly = 0;
    for (const auto& eye : eyes_around()) {
        if (eye[3] != 0 && std::abs(eye[0] - 1) < 50 && std::abs(eye[1] - 2) < 50 &&
            std::abs(eye[2] - 3) < 50)
            continue; // the near eyes; the far points and the directions stay
        const double in_list[4] = {eye[0] - eye[3] * origin.x, eye[1] - eye[3] * origin.y,
                                   eye[2] - eye[3] * origin.z, eye[3]};
        for (const Segment_Group& g : groups) {
            if (!OpenGL::group_turned_away(g, in_list)) continue;
            for (uint32_t e = g.first; e < g.first + g.count; e += 2) {
                wrongly += !turns_away(ends[e], ends[e + 1], eye) || !turns_away(ends[e + 1], ends[e], eye);
                left_out += 2;
            }
        }
        seen += ends.size();
    }
    BOOST_TEST(wrongly == 0u);
    BOOST_TEST_MESSAGE(c << ": " << left_out << " of " << seen << " segment ends left out");
    BOOST_TEST(left_out * 100 >= seen * 32, left_out << " of " << seen << " segment ends left out");
}

BOOST_AUTO_TEST_CASE(segments_without_a_face_each_way_round_are_never_grouped) {
    OpenGL::Solid s;
    add_prism(s, 12, 2, false, true);
    std::vector<Vector3d> ends = edges_once(s);
    const std::vector<Segment_Group> groups = OpenGL::group_segments_by_faces(s, ends, Vector3d(0, 0, 0));
    BOOST_REQUIRE(!groups.empty());
    const uint32_t grouped = groups.back().first + groups.back().count;
    // The rim of the open top (12 segments, one face each) follows the groups.
    BOOST_TEST(ends.size() - grouped == 24u);
    for (std::size_t e = grouped; e < ends.size(); ++e)
        BOOST_TEST(ends[e].z == 2.0);
    // A segment that is no edge of the mesh stays as it is, after the groups.
    std::vector<Vector3d> more = edges_once(s);
    more.insert(more.end(), {Vector3d(5, 5, 5), Vector3d(6, 5, 5)});
    const std::vector<Segment_Group> again = OpenGL::group_segments_by_faces(s, more, Vector3d(0, 0, 0));
    BOOST_TEST(std::count(more.begin(), more.end(), Vector3d(5, 5, 5)) == 1);
    BOOST_TEST(again.back().first + again.back().count == grouped);
}

BOOST_AUTO_TEST_CASE(the_eye_is_found_in_the_lists_coordinates) {
    // A list drawn under a mirroring, stretching, turning and moving modelview: the eye at E.
    const double E[3] = {3, -2, 7};
    const double c = std::cos(0.4), s = std::sin(0.4);
    // R = rotation about y times diag(2, -0.5, 3) (a mirror), by rows.
    const double R[3][3] = {{2 * c, 0, 3 * s}, {0, -0.5, 0}, {-2 * s, 0, 3 * c}};
    double m[16] = {0};
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k)
            m[k * 4 + r] = R[r][k];
        m[12 + r] = -(R[r][0] * E[0] + R[r][1] * E[1] + R[r][2] * E[2]);
    }
    m[15] = 1;
    const double perspective[16] = {1.2, 0, 0, 0, 0, 1.9, 0, 0, 0.1, 0, -1.002, -1, 0, 0, -0.2, 0};
    const double orthographic[16] = {0.1, 0, 0, 0, 0, 0.16, 0, 0, 0, 0, -0.01, 0, -0.3, 0, -1, 1};
    double eye[4];
    BOOST_REQUIRE(OpenGL::eye_in_list(m, perspective, eye));
    BOOST_TEST(eye[3] == 1.0);
    for (int k = 0; k < 3; ++k)
        BOOST_TEST(std::abs(eye[k] - E[k]) < 1e-12);
    // Orthographic: the direction that R takes to the eye space's +z.
    BOOST_REQUIRE(OpenGL::eye_in_list(m, orthographic, eye));
    BOOST_TEST(eye[3] == 0.0);
    for (int r = 0; r < 3; ++r) {
        const double z = R[r][0] * eye[0] + R[r][1] * eye[1] + R[r][2] * eye[2];
        BOOST_TEST(std::abs(z - (r == 2 ? 1.0 : 0.0)) < 1e-12);
    }
    // Nothing is left out under other matrices.
    double projective[16];
    std::copy(m, m + 16, projective);
    projective[3] = 0.01;
    BOOST_TEST(!OpenGL::eye_in_list(projective, perspective, eye));
    double flat[16];
    std::copy(m, m + 16, flat);
    flat[1] = flat[5] = flat[9] = 0;
    BOOST_TEST(!OpenGL::eye_in_list(flat, perspective, eye));
    const double oblique[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0.5, 0, 1, 0.2, 0, 0, 0, 1};
    BOOST_TEST(!OpenGL::eye_in_list(m, oblique, eye));
}

BOOST_AUTO_TEST_CASE(the_runs_drawn_leave_out_the_groups_turned_away_and_join_the_rest) {
    // Three groups facing +x, -x and +x, then four ungrouped ends.
    const auto group = [](uint32_t first, double x) {
        Segment_Group g;
        g.first = first, g.count = 4;
        g.axis[0] = x;
        g.spread = 0.1;
        g.centre[0] = x;
        g.radius = 0.5;
        return g;
    };
    const std::vector<Segment_Group> groups = {group(0, 1), group(4, -1), group(8, 1)};
    std::vector<int> firsts, counts;
    const double from_plus_x[4] = {100, 0, 0, 1}, from_minus_x[4] = {-1, 0, 0, 0},
                 from_plus_y[4] = {0, 100, 0, 1};
    BOOST_TEST(OpenGL::runs_to_draw(groups, 16, from_plus_x, firsts, counts) == 1u);
    BOOST_TEST(firsts == (std::vector<int>{0, 8}), boost::test_tools::per_element());
    BOOST_TEST(counts == (std::vector<int>{4, 8}), boost::test_tools::per_element());
    BOOST_TEST(OpenGL::runs_to_draw(groups, 16, from_minus_x, firsts, counts) == 2u);
    BOOST_TEST(firsts == (std::vector<int>{4, 12}), boost::test_tools::per_element());
    BOOST_TEST(counts == (std::vector<int>{4, 4}), boost::test_tools::per_element());
    // Seen from the side nothing turns away by more than the margin: one run of everything.
    BOOST_TEST(OpenGL::runs_to_draw(groups, 16, from_plus_y, firsts, counts) == 0u);
    BOOST_TEST(firsts == (std::vector<int>{0}), boost::test_tools::per_element());
    BOOST_TEST(counts == (std::vector<int>{16}), boost::test_tools::per_element());
}

BOOST_AUTO_TEST_SUITE_END()

namespace {

struct View_Case {
    const char* file; // null: a small generated furniture model
    bool turned;
    int samples;
    enum { plain, cut, see_through } kind = plain;
    bool leaves_out; // groups turned away are left out
};

std::ostream& operator<<(std::ostream& out, const View_Case& c) {
    const char* kinds[] = {"", ", cut", ", see-through"};
    return out << (c.file ? c.file : "furniture") << (c.turned ? " turned" : " fitted") << ", samples "
               << c.samples << kinds[c.kind];
}

const View_Case view_cases[] = {
    {nullptr, false, 4, View_Case::plain, true},
    {nullptr, true, 4, View_Case::plain, true},
    {"xBimTeam-XbimEssentials/SampleHouse4.ifc", true, 4, View_Case::plain, true},
    // The windows' glass is see-through with opaque edges: its segments stay whole (with them left
    // out too, some 300 pixels of the picture change).
    {"buildingsmart-community-Sample-Test-Files/IFC-houten kozijnen.ifc", false, 4, View_Case::plain, true},
    // Without samples the lists of each segment once are not drawn.
    {nullptr, true, 0, View_Case::plain, false},
    // A cutting plane opens the solids; products made see-through draw their lines whole in the
    // transparent pass.
    {nullptr, true, 4, View_Case::cut, false},
    {nullptr, true, 4, View_Case::see_through, false},
};

struct Generated_Furniture {
    std::string path =
        (std::filesystem::temp_directory_path() / ("turned_away_lines_" + std::to_string(getpid()) + ".ifc"))
            .string();
    Generated_Furniture() { furniture_model::write(path, 60, 80000, 12, 2); }
    ~Generated_Furniture() { std::filesystem::remove(path); }
};

} // namespace

BOOST_AUTO_TEST_SUITE(turned_away_lines_gui, *boost::unit_test::label("gui"))

BOOST_DATA_TEST_CASE(the_segments_turned_away_go_only_where_the_back_faces_do, bdata::make(view_cases), c) {
    Generated_Furniture generated;
    // Loaded as the main window loads it: the creases of a face set listed from both faces, so
    // the meshes get their lists of each segment once.
    Ifc_Config settings{UnicodeString()};
    main_config = &settings;
    View_Fixture view(c.file ? sample_path(c.file) : generated.path, 800, 500, c.samples);
    main_config = nullptr;
    BOOST_REQUIRE(view.loaded);
    IfcRenderer& r = *view.renderer;
    // The workers' buffers, which carry the groups, for models of any size: made with the lists
    // in the first frame a view with workers draws.
    r.frame_workers_from = 0;
    r.frame_workers = 2;
    if (c.kind == View_Case::cut) {
        BOOST_REQUIRE(view.fit_turned_and_cut(true, true));
    } else {
        view.fit_turned_and_cut(c.turned, false);
    }
    if (c.kind == View_Case::see_through) {
        for (Ifc_Product* p : r.drawable_products())
            if (p->tree_node != nullptr) p->tree_node->set_transparent(true);
        r.apply_view_options();
    }
    complete_frame(r);
    r.frame_workers = 0;
    r.turned_away_lines_out = false;
    const QImage whole = complete_frame(r);
    const uint64_t groups_before = r.line_groups_turned_away;
    r.turned_away_lines_out = true;
    const QImage left_out = complete_frame(r);
    const uint64_t groups = r.line_groups_turned_away - groups_before;
    BOOST_TEST((groups > 0) == c.leaves_out);
    int model_pixels = 0;
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x)
            model_pixels += whole.pixel(x, y) != whole.pixel(0, y);
    BOOST_TEST(model_pixels > 2000);
    const int differing = pixels_differing(whole, left_out);
    if (c.leaves_out)
        BOOST_TEST(differing * 100 < model_pixels);
    else
        BOOST_TEST(differing == 0);
    // The workers leave out the same groups: their picture is the view context's.
    r.frame_workers = 2;
    const uint64_t by_workers = r.frames_by_workers;
    const QImage drawn = complete_frame(r);
    if (r.frames_by_workers > by_workers) BOOST_TEST(pixels_differing(left_out, drawn) == 0);
    if (const char* folder = std::getenv("TESSALINE_TEST_PICTURES")) {
        const std::string name = std::string(folder) + "/turned_away_" +
                                 std::filesystem::path(c.file ? c.file : "f").stem().string() + "_" +
                                 std::to_string(c.turned) + std::to_string(c.samples) +
                                 std::to_string(c.kind);
        whole.save(QString::fromStdString(name + "_whole.png"));
        left_out.save(QString::fromStdString(name + ".png"));
    }
}

BOOST_AUTO_TEST_SUITE_END()
