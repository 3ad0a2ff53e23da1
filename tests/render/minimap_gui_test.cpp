// The storey minimap over a real house: the storey the eye is on, seen from above, with the eye's
// marker where the eye stands, in a view cut by a storey slice; and over a small storey far from the
// coordinates' origin, the marker where the eye stands as the eye walks.
#include "view_fixture.h"

#include "../../bench/furniture_model.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <QtGui/QColor>

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>

namespace bdata = boost::unit_test::data;

namespace {

struct House_With_Minimap : View_Fixture {
    House_With_Minimap() : View_Fixture(sample_path("xBimTeam-XbimEssentials/SampleHouse4.ifc"), 640, 480) {
        renderer->minimap.visible = true;
        renderer->camera.field_of_view = 65;
        renderer->camera.reset_angles();
        renderer->zoom_to_products();
    }

    // Puts the eye over a point of the house at the height above the file's origin (the model may
    // be moved down from it), looking as before.
    void stand_at(double file_height) {
        const double height = file_height - global_model_offset.z;
        // The fitted view looks at the orbit centre; moving the eye keeps that direction.
        look = renderer->camera.centre - renderer->camera.scaled_position();
        OpenGL::Vector3d lo, hi;
        BOOST_TEST_REQUIRE(renderer->products_box(lo, hi));
        eye = {lo.x + 0.3 * (hi.x - lo.x), lo.y + 0.6 * (hi.y - lo.y), height};
        renderer->camera.position = OpenGL::Vector3d::scaled(eye, renderer->camera.scale);
        renderer->camera.apply();
    }

    // The client pixel of a plan point in the minimap (its square in the bottom left corner).
    void minimap_pixel(const OpenGL::Vector3d& point, int& x, int& y) {
        const CentralCam& plan = renderer->minimap_camera;
        double projection[16];
        plan.projection_matrix(1.0, projection);
        const int size = renderer->minimap.size;
        OpenGL::Vector3d window;
        BOOST_TEST_REQUIRE(OpenGL::project_point(point, plan.modelview, projection,
                                                 OpenGL::Viewport{0, 0, size, size}, window));
        x = static_cast<int>(window.x);
        y = renderer->render()->viewport_height() - 1 - static_cast<int>(window.y);
    }

    QImage picture(const char* name) {
        draw_frame();
        const QImage image = renderer->control()->grabFramebuffer();
        if (const char* out = std::getenv("TESSALINE_TEST_PICTURES")) image.save(QString(out) + "/" + name);
        return image;
    }

    OpenGL::Vector3d eye{0, 0, 0};
    OpenGL::Vector3d look{0, 0, 0};
};

bool is_marker(const QColor& c) {
    return c.red() > 230 && c.green() < 40 && c.blue() > 230;
}

// A storey at elevation 0 in a building on a site placed at x metres, holding a wall 4 m long
// along x (0.2 m thick, 3 m high) from the site's point; a box on the site left at the file's
// origin (as map-coordinate exports leave one), so that the model is centred half way and the eye
// stands as far out in its coordinates.
std::string far_storey_model(double x) {
    std::ostringstream out;
    out.precision(17);
    out << far_model_head << far_site_records(x)
        << "#15=IFCLOCALPLACEMENT(#12,#4);\n"
           "#16=IFCBUILDING('0ctDU20000G00000000016',$,'Building',$,$,#15,$,$,.ELEMENT.,$,$,$);\n"
           "#17=IFCRELAGGREGATES('0ctDU20000G00000000017',$,$,$,#13,(#16));\n"
           "#18=IFCLOCALPLACEMENT(#15,#4);\n"
           "#19=IFCBUILDINGSTOREY('0ctDU20000G00000000019',$,'Ground',$,$,#18,$,$,.ELEMENT.,0.);\n"
           "#20=IFCRELAGGREGATES('0ctDU20000G00000000020',$,$,$,#16,(#19));\n"
           "#21=IFCCARTESIANPOINT((2.,0.1));\n#22=IFCAXIS2PLACEMENT2D(#21,$);\n"
           "#23=IFCRECTANGLEPROFILEDEF(.AREA.,$,#22,4.,0.2);\n"
           "#24=IFCEXTRUDEDAREASOLID(#23,#4,#2,3.);\n"
           "#25=IFCSHAPEREPRESENTATION(#5,'Body','SweptSolid',(#24));\n"
           "#26=IFCPRODUCTDEFINITIONSHAPE($,$,(#25));\n"
           "#27=IFCLOCALPLACEMENT(#18,#4);\n"
           "#28=IFCWALL('0ctDU20000G00000000028',$,'Wall',$,$,#27,#26,$,$);\n"
           "#29=IFCRELCONTAINEDINSPATIALSTRUCTURE('0ctDU20000G00000000029',$,$,$,(#28),#19);\n"
           "#30=IFCCARTESIANPOINT((0.15,0.15));\n#31=IFCAXIS2PLACEMENT2D(#30,$);\n"
           "#32=IFCRECTANGLEPROFILEDEF(.AREA.,$,#31,0.3,0.3);\n"
           "#33=IFCEXTRUDEDAREASOLID(#32,#4,#2,0.3);\n"
           "#34=IFCSHAPEREPRESENTATION(#5,'Body','SweptSolid',(#33));\n"
           "#35=IFCPRODUCTDEFINITIONSHAPE($,$,(#34));\n"
           "#36=IFCLOCALPLACEMENT($,#4);\n"
           "#37=IFCBUILDINGELEMENTPROXY('0ctDU20000G00000000037',$,'Marker',$,$,#36,#35,$,$);\n"
           "#38=IFCRELCONTAINEDINSPATIALSTRUCTURE('0ctDU20000G00000000038',$,$,$,(#37),#13);\n"
           "ENDSEC;\nEND-ISO-10303-21;\n";
    return out.str();
}

struct Walk_Row {
    double site_x; // metres
    double step;   // metres along the wall from where the walk starts
};
std::ostream& operator<<(std::ostream& out, const Walk_Row& row) {
    return out << "site at " << row.site_x << " m, eye " << row.step << " m along";
}

std::vector<Walk_Row> walk_rows() {
    std::vector<Walk_Row> rows;
    for (double x : {0.0, 2e5, 5e6})
        for (double step : {0.0, 0.052, 0.07, 0.138, 0.26, 0.381, 0.415})
            rows.push_back({x, step});
    return rows;
}

// What the minimap in the bottom left corner of a window picture shows: the middle of the eye's
// marker and of the wall's black pixels, in pixels of the square (x to the right, y down).
struct Minimap_Marks {
    Minimap_Marks(const QImage& image, int size) {
        double mx = 0, my = 0, wx = 0, wy = 0;
        for (int y = image.height() - size; y < image.height(); ++y)
            for (int x = 0; x < size; ++x) {
                const QColor c = image.pixelColor(x, y);
                const double sx = x, sy = y - (image.height() - size);
                if (is_marker(c)) mx += sx, my += sy, ++marker;
                // The square's own outline is black too: only what lies inside it.
                if (x > 1 && x + 2 < size && sy > 1 && sy + 2 < size && c.red() < 20 && c.green() < 20 &&
                    c.blue() < 20)
                    wx += sx, wy += sy, ++wall;
            }
        if (marker > 0) marker_x = mx / marker, marker_y = my / marker;
        if (wall > 0) wall_x = wx / wall, wall_y = wy / wall;
    }
    int marker = 0, wall = 0;
    double marker_x = 0, marker_y = 0, wall_x = 0, wall_y = 0;
};

// The storey far out seen from 1.5 m above its floor, 3 m in front of the wall, looking at it; the
// minimap following the eye over 10 m around it. The window's picture as the screen shows it.
Minimap_Marks far_walk_marks(const Walk_Row& row, double x) {
    Model_Text_File file("minimap_far_", "far.ifc", far_storey_model(x));
    View_Fixture view(file.path.string(), 640, 480);
    BOOST_TEST_REQUIRE(view.loaded);
    IfcRenderer& r = *view.renderer;
    BOOST_TEST_REQUIRE(r.storeys().size() == 1u);
    Ifc_Product* wall = product_named(view, "Wall");
    BOOST_TEST_REQUIRE(wall != nullptr);
    OpenGL::Vector3d lo, hi;
    BOOST_TEST_REQUIRE(wall->get_mesh_bounds(lo, hi));
    r.minimap.visible = true;
    r.minimap_follow_radius = 10;
    r.minimap_refit = true;
    const OpenGL::Vector3d eye = lo + OpenGL::Vector3d(1.0 + row.step, -3.0, 1.5);
    look_at(r, eye, eye + OpenGL::Vector3d(0, 3.0, 0));
    // The first frame fits the plan around the eye, the next follows it there.
    view.draw_frame();
    view.draw_frame();
    const QImage image = r.control()->grabFramebuffer();
    if (const char* folder = std::getenv("TESSALINE_TEST_PICTURES")) {
        std::ostringstream name;
        name << folder << "/minimap_far_" << static_cast<long>(x) << '_' << std::lround(row.step * 100)
             << ".png";
        image.save(QString::fromStdString(name.str()));
    }
    return Minimap_Marks(image, r.minimap.size);
}

} // namespace

BOOST_AUTO_TEST_SUITE(minimap_gui, *boost::unit_test::label("gui"))

BOOST_FIXTURE_TEST_CASE(the_minimap_shows_the_ground_floor_and_the_eye_where_it_stands_in_a_storey_slice,
                        House_With_Minimap) {
    BOOST_TEST_REQUIRE(loaded);
    BOOST_TEST_REQUIRE(renderer->storeys().size() >= 2u);
    stand_at(1.5);
    CuttingPlane slice;
    slice.normal = {0, 0, -1};
    slice.point = {eye.x, eye.y, 1.2 - global_model_offset.z};
    renderer->view_options.cutting_planes.push_back(slice);
    renderer->view_options.cutting = 1;
    renderer->view_options.slice = 1;
    const QImage image = picture("minimap_house_slice.png");

    BOOST_TEST(renderer->minimap_eye_height() == 1.5, boost::test_tools::tolerance(1e-9));
    bool from_selection = true;
    const Storey* shown = renderer->minimap_shown_storey(from_selection);
    BOOST_TEST_REQUIRE(shown != nullptr);
    BOOST_TEST(!from_selection);
    BOOST_TEST(shown->elevation == 0.0);
    int x = 0, y = 0;
    minimap_pixel({eye.x, eye.y, 0}, x, y);
    BOOST_TEST_REQUIRE((x >= 0 && x < renderer->minimap.size));
    BOOST_TEST_REQUIRE((y >= image.height() - renderer->minimap.size && y < image.height()));
    BOOST_TEST(is_marker(image.pixelColor(x, y)));
    // The walls of the ground floor are drawn in black inside the square, and nowhere is the marker
    // colour outside it.
    int black = 0, stray_markers = 0;
    for (int py = 0; py < image.height(); ++py)
        for (int px = 0; px < image.width(); ++px) {
            const QColor c = image.pixelColor(px, py);
            const bool inside = px < renderer->minimap.size && py >= image.height() - renderer->minimap.size;
            if (inside && c.red() < 20 && c.green() < 20 && c.blue() < 20) ++black;
            if (!inside && is_marker(c)) ++stray_markers;
        }
    BOOST_TEST(black > 200);
    BOOST_TEST(stray_markers == 0);
    // The arrow points where the eye looks.
    const double expected = std::atan2(look.y, look.x) * 180 / OpenGL::pi;
    BOOST_TEST(std::remainder(renderer->minimap_heading_degrees() - expected, 360.0) == 0.0,
               boost::test_tools::tolerance(1.0));
}

BOOST_FIXTURE_TEST_CASE(a_selection_on_the_roof_storey_shows_the_roof_storey, House_With_Minimap) {
    BOOST_TEST_REQUIRE(loaded);
    stand_at(1.5);
    const Storey& top = *renderer->storeys().rbegin();
    for (Ifc_Product* p : renderer->drawable_products())
        if (p->tree_node != nullptr && p->storey_elevation == static_cast<float>(top.elevation)) {
            renderer->selection.select_only(p->tree_node);
            break;
        }
    bool from_selection = false;
    const Storey* shown = renderer->minimap_shown_storey(from_selection);
    BOOST_TEST(from_selection);
    BOOST_TEST(shown == &top);
}

BOOST_FIXTURE_TEST_CASE(a_view_smaller_than_the_minimap_draws_no_minimap, House_With_Minimap) {
    BOOST_TEST_REQUIRE(loaded);
    renderer->minimap.size = 500;
    BOOST_TEST(!renderer->minimap_shown());
    renderer->minimap.size = 300;
    BOOST_TEST(renderer->minimap_shown());
}

// Walking along a wall far from the origin, the eye's marker stays where the same walk at the origin
// shows it: in the middle of the square the minimap follows it with, the wall beside it as far as
// the eye is. Placed in single precision, 5,000 km out the marker jumped by up to a quarter metre
// (several pixels of the 10 m square) as the eye moved.
BOOST_DATA_TEST_CASE(the_eye_s_marker_far_out_stays_where_the_eye_stands_as_it_walks,
                     bdata::make(walk_rows()), row) {
    const Minimap_Marks near = far_walk_marks(row, 0);
    const Minimap_Marks far = far_walk_marks(row, row.site_x);
    BOOST_TEST_REQUIRE(near.marker > 16);
    BOOST_TEST_REQUIRE(near.wall > 100);
    BOOST_TEST(far.marker == near.marker);
    BOOST_TEST(far.wall > near.wall / 2);
    BOOST_TEST(std::fabs(far.marker_x - near.marker_x) <= 0.5);
    BOOST_TEST(std::fabs(far.marker_y - near.marker_y) <= 0.5);
    // The wall 3 m in front of the eye, its middle 1 m to the right less the step.
    BOOST_TEST(std::fabs(far.wall_x - near.wall_x) <= 1.0);
    BOOST_TEST(std::fabs(far.wall_y - near.wall_y) <= 1.0);
    // Within the frame of the square: the marker in its middle, as the plan follows the eye.
    const double middle = 0.5 * 300;
    BOOST_TEST(std::fabs(near.marker_x - middle) <= 1.0);
    BOOST_TEST(std::fabs(near.marker_y - middle) <= 1.0);
}

// The furniture export on three storeys 4 m apart, in metres or feet, its site at the origin or
// standing 300 ft up (a survey height; the storeys' elevations count from the building): the
// minimap shows the storey the eye stands in, and a selection's storey whatever the eye's height.
struct Survey_Row {
    bool feet;
    double site_z; // metres
};
std::ostream& operator<<(std::ostream& out, const Survey_Row& row) {
    return out << (row.feet ? "feet" : "metres") << ", site " << row.site_z << " m up";
}
const Survey_Row survey_rows[] = {{false, 0}, {false, 91.44}, {true, 91.44}, {true, 0}};

BOOST_DATA_TEST_CASE(the_minimap_shows_the_storey_of_the_eye_on_a_site_at_a_survey_height,
                     bdata::make(survey_rows), row) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("minimap_survey_" + std::to_string(getpid()) + ".ifc"))
            .string();
    furniture_model::Options options;
    options.meshes = 5;
    options.feet = row.feet;
    options.site[0] = 609600, options.site[1] = 152400, options.site[2] = row.site_z;
    BOOST_TEST_REQUIRE(furniture_model::write(path, 30, 3000, options));
    View_Fixture view(path, 640, 480);
    std::filesystem::remove(path);
    BOOST_TEST_REQUIRE(view.loaded);
    IfcRenderer& r = *view.renderer;
    BOOST_TEST_REQUIRE(r.storeys().size() == 3u);
    OpenGL::Vector3d lo, hi;
    BOOST_TEST_REQUIRE(r.products_box(lo, hi));
    for (int level = 1; level <= 3; ++level) {
        // 1.5 m above the storey's floor, in model heights.
        const double z = row.site_z + 4.0 * (level - 1) + 1.5 - global_model_offset.z;
        look_at(r, {lo.x - 2, lo.y - 2, z}, {hi.x, hi.y, z});
        bool from_selection = true;
        const Storey* shown = r.minimap_shown_storey(from_selection);
        BOOST_TEST_REQUIRE(shown != nullptr);
        BOOST_TEST(!from_selection);
        BOOST_TEST(UnicodeString(shown->node->get_name()).to_utf8() == "Level " + std::to_string(level));
    }
    // A product of the second storey selected, the eye on the third.
    Ifc_Product* second = product_named(view, "Furniture 2");
    BOOST_TEST_REQUIRE(second != nullptr);
    r.selection.select_only(second->tree_node);
    bool from_selection = false;
    const Storey* shown = r.minimap_shown_storey(from_selection);
    BOOST_TEST(from_selection);
    BOOST_TEST_REQUIRE(shown != nullptr);
    BOOST_TEST(UnicodeString(shown->node->get_name()).to_utf8() == "Level 2");
}

BOOST_AUTO_TEST_SUITE_END()
