// What the far site's products do not show (far_origin_gui_test.cpp): a grid's axes, an
// annotation's curve and text, a mapped item whose corners hold the map coordinates under an
// identity placement (as some exports write them), and the flattened plan with a measurement in
// it, a plug-in's mark in that plan and the orbit centre's tripod, on a site 200 km and 5,000 km
// out with a marker left at the coordinates' origin. Each is
// drawn on the pixels the same scene gives on a site at the origin, within a pixel, also with the
// eye moved a few millimetres; drawn in single precision the far ones snapped by up to a quarter
// metre.
#include "view_fixture.h"

#include "render/measure_modes.h"
#include "render/measure_points.h"
#include "render/view_plugins.h"

#include <boost/test/data/test_case.hpp>

#include <QtGui/QImage>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>

namespace bdata = boost::unit_test::data;

namespace {

enum class Shown {
    grid,
    annotation_curve,
    annotation_text,
    mapped_map_coordinates,
    flattened_plan,
    plugin_mark_in_plan,
    orbit_tripod
};

const char* name_of(Shown s) {
    switch (s) {
    case Shown::grid: return "grid";
    case Shown::annotation_curve: return "annotation_curve";
    case Shown::annotation_text: return "annotation_text";
    case Shown::mapped_map_coordinates: return "mapped_map_coordinates";
    case Shown::flattened_plan: return "flattened_plan";
    case Shown::plugin_mark_in_plan: return "plugin_mark_in_plan";
    case Shown::orbit_tripod: return "orbit_tripod";
    }
    return "";
}

// A post of 0.2 by 0.2 by 0.7 m on a site placed at x metres, with what is shown; with a marker,
// a 0.3 m box at the file's origin outside the site. What lies beside the post is given in map
// coordinates (x added to its points) under the file's origin, or placed on the site.
std::string far_items_model(Shown shown, double x, bool marker) {
    std::ostringstream out;
    out.precision(17);
    out << far_model_head
        << "#9=IFCLOCALPLACEMENT($,#4);\n" << far_site_records(x);
    int id = 20;
    std::string contained;
    const auto add_product = [&](int at) { contained += (contained.empty() ? "#" : ",#") + std::to_string(at); };
    const auto point = [&](double px, double py, double pz) {
        out << '#' << id << "=IFCCARTESIANPOINT((" << px << ',' << py << ',' << pz << "));\n";
        return id++;
    };
    const auto point2 = [&](double px, double py) {
        out << '#' << id << "=IFCCARTESIANPOINT((" << px << ',' << py << "));\n";
        return id++;
    };
    // An extruded box sx by sy by sz with its corner at (cx, cy, 0) of position (an axis
    // placement's id).
    const auto box_solid = [&](int position, double sx, double sy, double sz) {
        const int centre = point2(sx / 2, sy / 2);
        out << '#' << id << "=IFCAXIS2PLACEMENT2D(#" << centre << ",$);\n";
        const int profile_place = id++;
        out << '#' << id << "=IFCRECTANGLEPROFILEDEF(.AREA.,$,#" << profile_place << ',' << sx << ',' << sy
            << ");\n";
        const int profile = id++;
        out << '#' << id << "=IFCEXTRUDEDAREASOLID(#" << profile << ",#" << position << ",#2," << sz << ");\n";
        return id++;
    };
    const auto axis_at = [&](double px, double py, double pz) {
        const int p = point(px, py, pz);
        out << '#' << id << "=IFCAXIS2PLACEMENT3D(#" << p << ",#2,#3);\n";
        return id++;
    };
    const auto product = [&](const char* entity, const char* name, const char* placement, int shape) {
        out << '#' << id << '=' << entity << "('0ctDU20000G0000000" << id << "',$,'" << name << "',$,$,"
            << placement << ",#" << shape << ",$" << (std::string(entity) == "IFCANNOTATION" ? "" : ",$")
            << ");\n";
        add_product(id);
        return id++;
    };
    const auto shape = [&](const char* identifier, const char* type, int item) {
        out << '#' << id << "=IFCSHAPEREPRESENTATION(#5,'" << identifier << "','" << type << "',(#" << item
            << "));\n";
        const int representation = id++;
        out << '#' << id << "=IFCPRODUCTDEFINITIONSHAPE($,$,(#" << representation << "));\n";
        return id++;
    };
    // The post on the site, and the marker at the origin.
    const auto placed_box = [&](const char* name, const char* parent, double sx, double sy, double sz) {
        const int solid = box_solid(4, sx, sy, sz);
        out << '#' << id << "=IFCLOCALPLACEMENT(" << parent << ",#4);\n";
        const std::string placement = "#" + std::to_string(id++);
        product("IFCBUILDINGELEMENTPROXY", name, placement.c_str(), shape("Body", "SweptSolid", solid));
    };
    placed_box("Post", "#12", 0.2, 0.2, 0.7);
    if (marker) placed_box("Marker", "$", 0.3, 0.3, 0.3);
    switch (shown) {
    case Shown::grid: {
        // Two axes along y at x 0.3 and 0.4 of the site, one along x at y 0.15, on the ground.
        const int a0 = point2(0.3, -0.3), a1 = point2(0.3, 0.3), b0 = point2(0.4, -0.3), b1 = point2(0.4, 0.3);
        const int c0 = point2(-0.1, 0.15), c1 = point2(0.6, 0.15);
        const int la = id++, lb = id++, lc = id++;
        out << '#' << la << "=IFCPOLYLINE((#" << a0 << ",#" << a1 << "));\n"
            << '#' << lb << "=IFCPOLYLINE((#" << b0 << ",#" << b1 << "));\n"
            << '#' << lc << "=IFCPOLYLINE((#" << c0 << ",#" << c1 << "));\n";
        const int ga = id++, gb = id++, gc = id++;
        out << '#' << ga << "=IFCGRIDAXIS('A',#" << la << ",.T.);\n"
            << '#' << gb << "=IFCGRIDAXIS('B',#" << lb << ",.T.);\n"
            << '#' << gc << "=IFCGRIDAXIS('1',#" << lc << ",.T.);\n";
        out << '#' << id << "=IFCLOCALPLACEMENT(#12,#4);\n";
        const int placement = id++;
        out << '#' << id << "=IFCGRID('0ctDU20000G0000000" << id << "',$,'Grid',$,$,#" << placement
            << ",$,(#" << ga << ",#" << gb << "),(#" << gc << "),$,$);\n";
        add_product(id++);
        break;
    }
    case Shown::annotation_curve: {
        // A line in the map's coordinates beside the post, under the file's origin.
        const int p0 = point(x + 0.3, -0.1, 0.3), p1 = point(x + 0.3, -0.1, 0.6), p2 = point(x + 0.42, -0.1, 0.6);
        out << '#' << id << "=IFCPOLYLINE((#" << p0 << ",#" << p1 << ",#" << p2 << "));\n";
        const int line = id++;
        product("IFCANNOTATION", "Curve", "#9", shape("Annotation", "Curve", line));
        break;
    }
    case Shown::annotation_text: {
        // A text standing in the plane y = -0.1 in the map's coordinates, under the file's origin.
        const int p = point(x + 0.25, -0.1, 0.35);
        const int up = id++, along = id++;
        out << '#' << up << "=IFCDIRECTION((0.,-1.,0.));\n#" << along << "=IFCDIRECTION((1.,0.,0.));\n";
        out << '#' << id << "=IFCAXIS2PLACEMENT3D(#" << p << ",#" << up << ",#" << along << ");\n";
        const int placement = id++;
        out << '#' << id << "=IFCTEXTLITERAL('AB',#" << placement << ",.RIGHT.);\n";
        const int text = id++;
        product("IFCANNOTATION", "Text", "#9", shape("Annotation", "Annotation2D", text));
        break;
    }
    case Shown::mapped_map_coordinates: {
        // A fin 2 cm thick in the map's coordinates, mapped under identities at the file's origin.
        const int solid = box_solid(axis_at(x + 0.3, -0.1, 0), 0.02, 0.4, 0.7);
        out << '#' << id << "=IFCSHAPEREPRESENTATION(#5,'Body','SweptSolid',(#" << solid << "));\n";
        const int inner = id++;
        out << '#' << id << "=IFCREPRESENTATIONMAP(#4,#" << inner << ");\n";
        const int map = id++;
        out << '#' << id << "=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#1,$,$);\n";
        const int target = id++;
        out << '#' << id << "=IFCMAPPEDITEM(#" << map << ",#" << target << ");\n";
        const int mapped = id++;
        product("IFCBUILDINGELEMENTPROXY", "Mapped", "#9", shape("Body", "MappedRepresentation", mapped));
        break;
    }
    case Shown::orbit_tripod:
        break;
    case Shown::flattened_plan:
    case Shown::plugin_mark_in_plan: {
        // A fin on the site, which the plan shows beside the post.
        const int solid = box_solid(axis_at(0.3, -0.1, 0), 0.02, 0.4, 0.7);
        out << '#' << id << "=IFCLOCALPLACEMENT(#12,#4);\n";
        const std::string placement = "#" + std::to_string(id++);
        product("IFCBUILDINGELEMENTPROXY", "Fin", placement.c_str(), shape("Body", "SweptSolid", solid));
        break;
    }
    }
    out << "#999=IFCRELCONTAINEDINSPATIALSTRUCTURE('0ctDU20000G00000000999',$,$,$,(" << contained
        << "),#13);\nENDSEC;\nEND-ISO-10303-21;\n";
    return out.str();
}

struct Items_Row {
    Shown shown;
    double site_x; // metres
    double eye_shift; // metres along x, the camera moved a little
};
std::ostream& operator<<(std::ostream& out, const Items_Row& row) {
    return out << name_of(row.shown) << ", site at " << row.site_x << " m, eye moved " << row.eye_shift << " m";
}

constexpr double plan_below = 0.5;

std::vector<Items_Row> items_rows() {
    std::vector<Items_Row> rows;
    for (Shown s : {Shown::grid, Shown::annotation_curve, Shown::annotation_text, Shown::mapped_map_coordinates,
                    Shown::flattened_plan, Shown::plugin_mark_in_plan, Shown::orbit_tripod})
        for (double x : {2e5, 5e6})
            for (double shift : {0.0, 0.004})
                rows.push_back({s, x, shift});
    return rows;
}


// A plug-in that draws a line in the flattened views as the plug-ins' drawing calls give their
// marks: in model coordinates less the view's plugin_marks_origin, 3 pixels wide.
struct Plan_Mark final : View_Plugins {
    void notify_draw(int phase, bool flattened) override {
        if (!flattened || phase != 1 || view == nullptr) return;
        const OpenGL::Vector3d o = view->plugin_marks_origin;
        glLineWidth(3);
        glColor3ub(200, 30, 30);
        glBegin(GL_LINES);
        for (const OpenGL::Vector3d& p : ends)
            glVertex3d(p.x - o.x, p.y - o.y, p.z - o.z);
        glEnd();
        glLineWidth(1);
    }
    IfcRenderer* view = nullptr;
    OpenGL::Vector3d ends[2];
};

// The scene of a row with the site at x (a marker at the origin with it when marker is set), seen
// from 0.6 m; the flattened plan from below it, a measurement or a plug-in's line along the fin's
// foot shown in it; the orbit centre in front of the post, its tripod in the window's picture.
struct Items_Scene {
    Items_Scene(const Items_Row& row, double x, bool marker)
        : shown(row.shown), file("far_origin_items_", "far.ifc", far_items_model(row.shown, x, marker)),
          view(file.path.string()) {
        BOOST_TEST_REQUIRE(view.loaded);
        Ifc_Product* post = product_named(view, "Post");
        BOOST_TEST_REQUIRE(post != nullptr);
        OpenGL::Vector3d hi;
        BOOST_TEST_REQUIRE(post->get_mesh_bounds(site, hi));
        IfcRenderer& r = *view.renderer;
        const OpenGL::Vector3d shift(row.eye_shift, 0, 0);
        if (row.shown == Shown::flattened_plan || row.shown == Shown::plugin_mark_in_plan) {
            r.view_options.flattened_views = 1;
            r.view_options.flattened_kind = 0;
            r.apply_view_options();
            r.update_scene_extent();
            // Below the site's foot by the same distance whatever else the model holds.
            r.view_options.flattened_offset = plan_below;
            look_at(r, site + shift + OpenGL::Vector3d(0.16, -0.45, -1.0),
                    site + shift + OpenGL::Vector3d(0.16, 0, -plan_below));
            // A measured line along the fin's foot, drawn 3 pixels wide, or a plug-in's line
            // beside it.
            if (row.shown == Shown::flattened_plan) {
                Segment s;
                s.start.position = site + OpenGL::Vector3d(0.3, -0.1, 0);
                s.end.position = site + OpenGL::Vector3d(0.3, 0.3, 0);
                r.measurement().segments.segments.push_back(s);
            } else {
                mark.view = &r;
                mark.ends[0] = site + OpenGL::Vector3d(0.36, -0.1, 0);
                mark.ends[1] = site + OpenGL::Vector3d(0.36, 0.3, 0);
                r.plugins = &mark;
            }
        } else {
            look_at(r, site + shift + OpenGL::Vector3d(0.2, -0.6, 0.55), site + shift + OpenGL::Vector3d(0.2, 0, 0.3));
            // The orbit centre (model coordinates) in front of the post and to its right.
            if (row.shown == Shown::orbit_tripod) r.camera.centre = site + OpenGL::Vector3d(0.3, -0.15, 0.35);
        }
        view.draw_frame();
    }
    ~Items_Scene() { view.renderer->plugins = &no_view_plugins(); }
    // The tripod belongs to the window alone.
    QImage picture() {
        if (shown == Shown::orbit_tripod) return view.renderer->control()->grabFramebuffer();
        return view.renderer->render_offscreen(400, 300);
    }

    Shown shown;
    Model_Text_File file;
    Plan_Mark mark;
    View_Fixture view;
    OpenGL::Vector3d site;
};

bool background(const QImage& image, int x, int y) {
    const QRgb a = image.pixel(x, y), b = image.pixel(1, y);
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) <= 24;
}

// The drawn pixels of a that b draws nothing at, nor at any pixel beside: none when b shows the
// same within a pixel.
int drawn_only_in_first(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 1; y + 1 < a.height(); ++y)
        for (int x = 2; x + 1 < a.width(); ++x) {
            if (background(a, x, y)) continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx)
                    near = !background(b, x + dx, y + dy);
            count += !near;
        }
    return count;
}

void save(const char* what, const Items_Row& row, double x, const QImage& image) {
    if (const char* folder = std::getenv("TESSALINE_TEST_PICTURES")) {
        std::ostringstream name;
        name << folder << "/far_items_" << name_of(row.shown) << '_' << what << '_' << static_cast<long>(x)
             << (row.eye_shift != 0 ? "_moved" : "") << ".png";
        image.save(QString::fromStdString(name.str()));
    }
}

} // namespace

BOOST_AUTO_TEST_SUITE(far_origin_items_gui, *boost::unit_test::label("gui"))

BOOST_DATA_TEST_CASE(drawn_where_the_same_scene_at_the_origin_is_drawn, bdata::make(items_rows()), row) {
    QImage near, far;
    {
        Items_Scene scene(row, 0, false);
        near = scene.picture();
    }
    {
        Items_Scene scene(row, row.site_x, true);
        far = scene.picture();
    }
    save("near", row, 0, near);
    save("far", row, row.site_x, far);
    BOOST_TEST_REQUIRE(!near.isNull());
    BOOST_TEST_REQUIRE((near.size() == far.size()));
    // Something beside the post is drawn at all.
    int drawn = 0;
    for (int y = 1; y < near.height(); ++y)
        for (int x = 2; x < near.width(); ++x)
            drawn += !background(near, x, y);
    BOOST_TEST(drawn > 500);
    BOOST_TEST(drawn_only_in_first(near, far) == 0);
    BOOST_TEST(drawn_only_in_first(far, near) == 0);
}

// The mapped fin whose corners hold the map coordinates is picked where it is drawn, and the gap
// between it and the post picks nothing.
BOOST_DATA_TEST_CASE(a_mapped_item_in_map_coordinates_is_picked_where_drawn, bdata::make({0.0, 2e5, 5e6}), x) {
    Items_Scene scene({Shown::mapped_map_coordinates, x, 0}, x, x != 0);
    Ifc_Product* mapped = product_named(scene.view, "Mapped");
    BOOST_TEST_REQUIRE(mapped != nullptr);
    int px = 0, py = 0;
    BOOST_TEST_REQUIRE(scene.view.pixel_of(scene.site + OpenGL::Vector3d(0.31, -0.1, 0.4), px, py));
    BOOST_TEST(scene.view.pick(px, py) == mapped);
    BOOST_TEST_REQUIRE(scene.view.pixel_of(scene.site + OpenGL::Vector3d(0.25, -0.1, 0.4), px, py));
    BOOST_TEST(scene.view.pick(px, py) == nullptr);
    BOOST_TEST_REQUIRE(scene.view.pixel_of(scene.site + OpenGL::Vector3d(0.335, -0.1, 0.4), px, py));
    BOOST_TEST(scene.view.pick(px, py) == nullptr);
}

BOOST_AUTO_TEST_SUITE_END()
