// Numbers that are not finite (a record left unset, a division by zero in the plug-in) in the
// calls that place things in the model: refused with nothing changed and the author told, as the
// camera records are, so that the model keeps its boxes and the view what it shows.
#include "model_in_view.h"
#include "plugins_test_support.h"
#include "standard_error_capture.h"

#include "model/product/ifc_tree_node.h"
#include "plugins/plugin_api.h"
#include "plugins/plugin_api_geometry.h"
#include "plugins/plugin_draw_records.h"

#include <boost/test/data/monomorphic.hpp>
#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

namespace bdata = boost::unit_test::data;

namespace {

// The small building in a view, its wall, and a user object below the wall holding one
// triangle, indexed by the plug-in's invalidate.
struct Placed_World {
    Placed_World() {
        for (const Smp_Node* n = m.model.first(); n != nullptr; n = n->next()) {
            const auto* node = static_cast<const Ifc_Tree_Node*>(n);
            const char16_t* name = node->get_name();
            if (node->has_product() && name != nullptr && std::u16string(name) == u"Wall A")
                wall = node->get_object_id();
        }
        BOOST_TEST_REQUIRE(wall != 0u);
        object = create_user_object(m.h(), wall, "IfcFurniture", u"mark", u"");
        invalidate(m.h());
        BOOST_TEST_REQUIRE(add_geometry_user_object(m.h(), object, &triangle, 1, nullptr) == 1);
        invalidate(m.h());
        const plugin::Cutting_Plane_Record plane{{0, 0, -1}, {0, 0, 1}};
        set_cutting_planes(m.h(), &plane, 1);
    }
    // The project's box and the wall's offset are finite, and the one plane is the one set.
    bool as_it_was() {
        double box[6] = {}, offset[3] = {};
        std::uint64_t project = 0;
        const bool boxed = get_childs(m.h(), get_all_objects_id(m.h()), &project, 1) == 1 &&
                           get_bounds(m.h(), project, box) == 1;
        const bool placed = get_offset(m.h(), wall, offset) == 1;
        bool finite = true;
        for (double v : box)
            finite = finite && std::isfinite(v);
        plugin::Cutting_Plane_Record planes[2]{};
        const std::uint32_t cut = get_cutting_planes(m.h(), planes, 2);
        BOOST_TEST_INFO("box " << boxed << " finite " << finite << " offset " << placed << ' ' << offset[0]
                               << ' ' << offset[1] << ' ' << offset[2] << " planes " << cut << " normal z "
                               << planes[0].normal[2]);
        const bool same = boxed && finite && placed && offset[0] == 0 && offset[1] == 0 && offset[2] == 0 &&
                          cut == 1 && planes[0].normal[2] == -1.0;
        BOOST_TEST(same);
        return same;
    }

    Model_In_View m;
    std::uint64_t wall = 0, object = 0;
    plugin::Triangle_Record triangle{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}};
};

struct Not_Finite_Row {
    const char* name;
    // Makes the call with bad put into one of its numbers; answers what the call answered (-1
    // for a call without an answer).
    std::function<int(Placed_World&, double bad)> call;
    const char* refusal; // null: refused without a line (a query's answer 0)
};
std::ostream& operator<<(std::ostream& os, const Not_Finite_Row& row) {
    return os << row.name;
}

const Not_Finite_Row not_finite_rows[] = {
    {"set_offset",
     [](Placed_World& w, double bad) {
         const double offset[3] = {0, bad, 0};
         set_offset(w.m.h(), w.wall, offset);
         return -1;
     },
     "set_offset (a number that is not finite)"},
    {"set_cutting_planes, a normal",
     [](Placed_World& w, double bad) {
         const plugin::Cutting_Plane_Record plane{{bad, 0, 1}, {0, 0, 0}};
         set_cutting_planes(w.m.h(), &plane, 1);
         return -1;
     },
     "set_cutting_planes (a number that is not finite)"},
    {"set_cutting_planes, the second plane's point",
     [](Placed_World& w, double bad) {
         const plugin::Cutting_Plane_Record planes[2] = {{{1, 0, 0}, {0, 0, 0}}, {{0, 1, 0}, {0, 0, bad}}};
         set_cutting_planes(w.m.h(), planes, 2);
         return -1;
     },
     "set_cutting_planes (a number that is not finite)"},
    {"add_geometry_user_object, a corner of the second triangle",
     [](Placed_World& w, double bad) {
         plugin::Triangle_Record triangles[2] = {w.triangle, w.triangle};
         triangles[1].points[2][0] = bad;
         return int(add_geometry_user_object(w.m.h(), w.object, triangles, 2, nullptr));
     },
     "add_geometry_user_object (a number that is not finite)"},
    {"set_geometry_edges_user_object, an end",
     [](Placed_World& w, double bad) {
         const plugin::Edge_Segment_Record segment{{0, 0, 0}, {bad, 1, 1}};
         return int(set_geometry_edges_user_object(w.m.h(), w.object, &segment, 1));
     },
     "set_geometry_edges_user_object (a number that is not finite)"},
    {"check_triangle, a corner",
     [](Placed_World& w, double bad) {
         plugin::Triangle_Record t = w.triangle;
         t.points[0][2] = bad;
         return int(check_triangle(w.m.h(), &t));
     },
     nullptr},
};
const double not_finite_values[] = {std::numeric_limits<double>::quiet_NaN(),
                                    std::numeric_limits<double>::infinity(),
                                    -std::numeric_limits<double>::infinity()};

// The marks of on_draw and the calls that frame or project points from an offset: each with
// bad in one of its numbers, made as though inside the plug-in's on_draw.
struct Mark_Row {
    const char* name;
    std::function<void(plugin::PluginHolder*, std::uint64_t wall, double bad)> call;
};
std::ostream& operator<<(std::ostream& os, const Mark_Row& row) {
    return os << row.name;
}
const Mark_Row mark_rows[] = {
    {"draw_point",
     [](plugin::PluginHolder* h, std::uint64_t wall, double bad) {
         plugin::Draw_Point_Record r{};
         r.id = wall, r.offset[2] = bad, r.rgba[3] = 255;
         draw_point(h, &r);
     }},
    {"draw_line",
     [](plugin::PluginHolder* h, std::uint64_t wall, double bad) {
         plugin::Draw_Line_Record r{};
         r.id1 = r.id2 = wall, r.offset2[0] = bad, r.rgba[3] = 255;
         draw_line(h, &r);
     }},
    {"draw_absolute_line",
     [](plugin::PluginHolder* h, std::uint64_t, double bad) {
         plugin::Draw_Absolute_Line_Record r{};
         r.to[1] = bad;
         draw_absolute_line(h, &r);
     }},
    {"draw_sphere",
     [](plugin::PluginHolder* h, std::uint64_t wall, double bad) {
         plugin::Draw_Sphere_Record r{};
         r.id = wall, r.radius = static_cast<float>(bad), r.rgba[3] = 255;
         draw_sphere(h, &r);
     }},
    {"draw_pyramid",
     [](plugin::PluginHolder* h, std::uint64_t wall, double bad) {
         plugin::Draw_Pyramid_Record r{};
         r.id = wall, r.length = 1, r.horizontal_angle = static_cast<float>(bad), r.vertical_angle = 30;
         draw_pyramid(h, &r);
     }},
    {"draw_label",
     [](plugin::PluginHolder* h, std::uint64_t wall, double bad) {
         plugin::Draw_Label_Record r{};
         r.id = wall, r.offset[0] = bad, r.first = u"label";
         draw_label(h, &r);
     }},
    {"draw_image",
     [](plugin::PluginHolder* h, std::uint64_t wall, double bad) {
         static const unsigned char bytes[4] = {};
         plugin::Draw_Image_Record r{};
         r.id = wall, r.data = bytes, r.length = 4, r.offset[1] = bad, r.facing[2] = 1, r.up[1] = 1,
         r.size = 1;
         draw_image(h, &r);
     }},
    {"zoom_to_box",
     [](plugin::PluginHolder* h, std::uint64_t wall, double bad) {
         const plugin::Zoom_Box_Corner a{wall, {0, 0, 0}}, b{wall, {1, bad, 1}};
         zoom_to_box(h, &a, &b);
     }},
    {"project_to_2d",
     [](plugin::PluginHolder* h, std::uint64_t wall, double bad) {
         const plugin::Projection_Point points[2] = {{wall, {0, 0, 0}}, {wall, {bad, 0, 0}}};
         plugin::Screen_Point out[2]{};
         project_to_2d(h, points, out, 2, 0);
     }},
};

} // namespace

BOOST_AUTO_TEST_SUITE(not_finite_numbers)

// Found in a trial: marks of NaN went to GL and drew nothing (a sphere of infinite radius
// covered the view), a zoom box of NaN framed nothing sensible, and a point of NaN projected
// to NaN; none told the author.
BOOST_DATA_TEST_CASE(a_mark_or_point_that_is_not_finite_is_refused,
                     bdata::make(mark_rows) * bdata::make(not_finite_values), row, bad) {
    Placed_World w;
    const CentralCam camera = w.m.view.camera;
    plugin::Plugin* p = w.m.container->loaded().front();
    p->drawing = true;
    Standard_Error_Capture errors;
    row.call(w.m.h(), w.wall, bad);
    const std::string text = errors.text();
    p->drawing = false;
    BOOST_TEST(text.find(std::string(row.name) + " (a number that is not finite)") != std::string::npos,
               text);
    BOOST_TEST(w.m.view.camera.position.x == camera.position.x);
    BOOST_TEST(w.m.view.camera.scale == camera.scale);
}

// Found in a trial: each of these took a NaN or an infinity. An offset of NaN took the wall
// out of every box; a plane of NaN cut the whole model away; a corner of NaN passed
// check_triangle and joined the user object, whose box (and the model's) then ignored it.
BOOST_DATA_TEST_CASE(a_number_that_is_not_finite_changes_nothing,
                     bdata::make(not_finite_rows) * bdata::make(not_finite_values), row, bad) {
    Placed_World w;
    BOOST_TEST_REQUIRE(w.as_it_was());
    Standard_Error_Capture errors;
    const int answer = row.call(w, bad);
    invalidate(w.m.h());
    const std::string text = errors.text();
    BOOST_TEST(w.as_it_was(), row.name << " with " << bad);
    if (row.refusal != nullptr) BOOST_TEST(text.find(row.refusal) != std::string::npos, text);
    // A call with an answer answers its error value.
    if (answer != -1) BOOST_TEST(answer == 0);
}

BOOST_AUTO_TEST_CASE(a_cutting_plane_of_a_normal_0_changes_nothing) {
    Placed_World w;
    Standard_Error_Capture errors;
    const plugin::Cutting_Plane_Record plane{{0, 0, 0}, {0, 0, 1}};
    set_cutting_planes(w.m.h(), &plane, 1);
    const std::string text = errors.text();
    BOOST_TEST(w.as_it_was());
    BOOST_TEST(text.find("set_cutting_planes (a normal of length 0)") != std::string::npos, text);
}

BOOST_AUTO_TEST_SUITE_END()
