// A small building placed far from the coordinates' origin (a site's map coordinates), with and
// without a marker left at the origin, seen from half a metre: every product, edge, pick and cut
// lands on the pixels the camera's double-precision arithmetic puts it on. Drawn around one origin
// in single precision, a site 5,000 km out had its corners snapped a quarter metre apart.
#include "view_fixture.h"

#include <boost/test/data/test_case.hpp>

#include "render/measure_modes.h"
#include "render/renderer_navigation.h"

#include <QtGui/QImage>
#include <QtGui/QMouseEvent>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>

#include <unistd.h>

namespace bdata = boost::unit_test::data;

namespace {

constexpr double foot = 0.3048;

// A post of 0.2 by 0.2 m and a fin 2 cm thick 10 cm beside it, 0.7 m high, on a site placed at x
// metres; with a marker, a 0.3 m box at the file's own origin outside the site. In feet every
// length is written in feet (the same building, x metres out).
std::string far_site_model(double x, bool marker, bool feet) {
    std::ostringstream out;
    out.precision(17);
    const double unit = feet ? foot : 1.0;
    std::string head = far_model_head;
    if (feet) {
        const std::string metre = "#6=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n";
        const std::size_t at = head.find(metre);
        BOOST_TEST_REQUIRE(at != std::string::npos);
        head.replace(at, metre.size(),
                     "#6=IFCCONVERSIONBASEDUNIT(#95,.LENGTHUNIT.,'FOOT',#96);\n"
                     "#95=IFCDIMENSIONALEXPONENTS(1,0,0,0,0,0,0);\n"
                     "#96=IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(0.3048),#97);\n"
                     "#97=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n");
    }
    out << head << far_site_records(x / unit);
    // An extruded box with its corner at (cx, cy, 0) of the placement given, sx by sy by sz.
    int id = 20;
    std::string contained;
    const auto box = [&](const char* name, const char* parent, double cx, double cy, double sx, double sy,
                         double sz) {
        cx /= unit, cy /= unit, sx /= unit, sy /= unit, sz /= unit;
        const int at = id;
        out << '#' << at << "=IFCCARTESIANPOINT((" << cx << ',' << cy << ",0.));\n"
            << '#' << at + 1 << "=IFCAXIS2PLACEMENT3D(#" << at << ",#2,#3);\n"
            << '#' << at + 2 << "=IFCLOCALPLACEMENT(" << parent << ",#" << at + 1 << ");\n"
            << '#' << at + 3 << "=IFCCARTESIANPOINT((" << sx / 2 << ',' << sy / 2 << "));\n"
            << '#' << at + 4 << "=IFCAXIS2PLACEMENT2D(#" << at + 3 << ",$);\n"
            << '#' << at + 5 << "=IFCRECTANGLEPROFILEDEF(.AREA.,$,#" << at + 4 << ',' << sx << ',' << sy
            << ");\n"
            << '#' << at + 6 << "=IFCEXTRUDEDAREASOLID(#" << at + 5 << ",#4,#2," << sz << ");\n"
            << '#' << at + 7 << "=IFCSHAPEREPRESENTATION(#5,'Body','SweptSolid',(#" << at + 6 << "));\n"
            << '#' << at + 8 << "=IFCPRODUCTDEFINITIONSHAPE($,$,(#" << at + 7 << "));\n"
            << '#' << at + 9 << "=IFCBUILDINGELEMENTPROXY('0ctDU20000G0000000" << at << "',$,'" << name
            << "',$,$,#" << at + 2 << ",#" << at + 8 << ",$,$);\n";
        contained += (contained.empty() ? "#" : ",#") + std::to_string(at + 9);
        id += 10;
    };
    box("Post", "#12", 0, 0, 0.2, 0.2, 0.7);
    box("Fin", "#12", 0.3, -0.1, 0.02, 0.4, 0.7);
    if (marker) box("Marker", "$", 0, 0, 0.3, 0.3, 0.3);
    out << "#99=IFCRELCONTAINEDINSPATIALSTRUCTURE('0ctDU20000G00000000099',$,$,$,(" << contained
        << "),#13);\nENDSEC;\nEND-ISO-10303-21;\n";
    return out.str();
}

struct Far_Row {
    double site_x; // metres
    bool marker;
    bool feet = false; // the file's lengths in feet
};
std::ostream& operator<<(std::ostream& out, const Far_Row& row) {
    return out << "site at " << row.site_x << " m" << (row.marker ? ", marker at the origin" : "")
               << (row.feet ? ", in feet" : "");
}

// Without the marker the model is centred on its products and lies near the origin whatever the
// site's coordinates; with it the site stays half its distance out. At 200 km single precision
// spaces corners 1.6 cm apart (a fin's width on the screen), at 5,000 km 25 cm.
// A file in feet (a Revit export on a georeferenced site) is the same building.
const Far_Row far_rows[] = {{0, false},         {0, true},        {2e5, false}, {2e5, true},
                            {5e6, false},       {5e6, true},      {1e6, false}, {1e6, false, true},
                            {5e6, false, true}, {5e6, true, true}};

struct Model_File : Model_Text_File {
    explicit Model_File(const std::string& text) : Model_Text_File("far_origin_", "far.ifc", text) {}
};


// The scene seen from 0.6 m in front of the post and the fin (looking along +y); site is the
// site's origin in model coordinates.
struct Far_Scene {
    // workers: the first frame is drawn with two worker contexts whatever its weight, so that the
    // products' buffers are made with their lists.
    explicit Far_Scene(const Far_Row& row, bool workers = false)
        : file(far_site_model(row.site_x, row.marker, row.feet)), view(file.path.string()) {
        BOOST_TEST_REQUIRE(view.loaded);
        post = product_named(view, "Post");
        fin = product_named(view, "Fin");
        BOOST_TEST_REQUIRE(post != nullptr);
        BOOST_TEST_REQUIRE(fin != nullptr);
        OpenGL::Vector3d hi;
        BOOST_TEST_REQUIRE(post->get_mesh_bounds(site, hi));
        look_at(*view.renderer, site + OpenGL::Vector3d(0.16, -0.6, 0.5),
                site + OpenGL::Vector3d(0.16, 0, 0.5));
        if (workers) {
            view.renderer->frame_workers_from = 0;
            view.renderer->frame_workers = 2;
        }
        view.draw_frame();
    }
    // The pixel of a point given in the site's frame.
    void pixel(double x, double y, double z, int& px, int& py) {
        BOOST_TEST_REQUIRE(view.pixel_of(site + OpenGL::Vector3d(x, y, z), px, py));
    }
    void save(const char* what, const Far_Row& row, const QImage& image) const {
        if (const char* folder = std::getenv("TESSALINE_TEST_PICTURES")) {
            std::ostringstream name;
            name << folder << "/far_origin_" << what << '_' << static_cast<long>(row.site_x)
                 << (row.marker ? "_marker" : "") << (row.feet ? "_feet" : "") << ".png";
            image.save(QString::fromStdString(name.str()));
        }
    }

    // The user moves onto the pixel and clicks there, as measuring takes its points.
    void click(int x, int y) {
        QWidget* w = view.renderer->control();
        view.draw_frame();
        for (const auto& [type, button, held] :
             {std::tuple{QEvent::MouseMove, Qt::NoButton, Qt::MouseButtons(Qt::NoButton)},
              std::tuple{QEvent::MouseButtonPress, Qt::LeftButton, Qt::MouseButtons(Qt::LeftButton)},
              std::tuple{QEvent::MouseButtonRelease, Qt::LeftButton, Qt::MouseButtons(Qt::NoButton)}}) {
            QMouseEvent event(type, QPointF(x, y), QPointF(w->mapToGlobal(QPoint(x, y))), button, held,
                              Qt::NoModifier);
            QApplication::sendEvent(w, &event);
        }
        view.draw_frame();
    }
    void set_mode(std::uint8_t mode) {
        view.renderer->navigation().state.mode = mode;
        view.renderer->measurement().kind = mode;
    }

    Model_File file;
    View_Fixture view;
    Ifc_Product* post = nullptr;
    Ifc_Product* fin = nullptr;
    OpenGL::Vector3d site;
};

// Far from the drawn products the picture shows the background, which changes from row to row
// only: a pixel is the background's when it matches the left column's pixel of its row.
bool background(const QImage& image, int x, int y) {
    const QRgb a = image.pixel(x, y), b = image.pixel(1, y);
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) <= 6;
}

} // namespace

BOOST_AUTO_TEST_SUITE(far_origin_gui, *boost::unit_test::label("gui"))

BOOST_DATA_TEST_CASE(picks_hit_the_post_the_fin_and_the_gap_between_them, bdata::make(far_rows), row) {
    Far_Scene scene(row);
    int x = 0, y = 0;
    scene.pixel(0.1, 0, 0.5, x, y);
    BOOST_TEST(scene.view.pick(x, y) == scene.post);
    scene.pixel(0.31, -0.1, 0.5, x, y);
    BOOST_TEST(scene.view.pick(x, y) == scene.fin);
    // The middle of the 10 cm gap, and just beside the fin's outer face: nothing behind them.
    scene.pixel(0.25, 0, 0.5, x, y);
    BOOST_TEST(scene.view.pick(x, y) == nullptr);
    scene.pixel(0.34, -0.1, 0.5, x, y);
    BOOST_TEST(scene.view.pick(x, y) == nullptr);
}

// The outlines seen from the eye: the post's left and top edges and the fin's right edge (their
// side and top faces turn away from it), two pixels in the product, three out the background.
BOOST_DATA_TEST_CASE(the_outlines_are_drawn_where_the_camera_puts_them, bdata::make(far_rows), row) {
    Far_Scene scene(row);
    const QImage image = scene.view.renderer->render_offscreen(400, 300);
    scene.save("outlines", row, image);
    BOOST_TEST_REQUIRE(!image.isNull());
    int left = 0, right = 0, fin_left = 0, top = 0, x = 0, y = 0;
    scene.pixel(0, 0, 0.5, left, y);
    BOOST_TEST(!background(image, left + 2, y));
    BOOST_TEST(background(image, left - 3, y));
    scene.pixel(0.3, -0.1, 0.5, fin_left, y);
    scene.pixel(0.32, -0.1, 0.5, right, y);
    BOOST_TEST_REQUIRE(right - fin_left >= 8);
    BOOST_TEST(!background(image, right - 2, y));
    BOOST_TEST(background(image, right + 3, y));
    scene.pixel(0.1, 0, 0.7, x, top);
    BOOST_TEST(!background(image, x, top + 2));
    BOOST_TEST(background(image, x, top - 3));
}

BOOST_DATA_TEST_CASE(a_cut_ends_the_post_at_its_row, bdata::make(far_rows), row) {
    Far_Scene scene(row);
    IfcRenderer& r = *scene.view.renderer;
    BOOST_TEST_REQUIRE(r.add_cutting_plane({0, 0, -1}, scene.site + OpenGL::Vector3d(0, 0, 0.6)));
    r.view_options.cutting = 1;
    r.apply_view_options();
    scene.view.draw_frame();
    const QImage image = r.render_offscreen(400, 300);
    scene.save("cut", row, image);
    int x = 0, cut = 0;
    scene.pixel(0.1, 0, 0.6, x, cut);
    BOOST_TEST(!background(image, x, cut + 3));
    BOOST_TEST(background(image, x, cut - 4));
    // The cut-away part cannot be picked.
    BOOST_TEST(scene.view.pick(x, cut - 4) == nullptr);
    BOOST_TEST(scene.view.pick(x, cut + 3) == scene.post);
}

// Two corners taken with clicks a few pixels inside them (the post's top left and the fin's top
// right), the distance between them, and the post's front face taken whole: the file's own
// numbers to the millimetre, and the corners at the file's coordinates (the model's offset added
// back, as the read-out shows them).
BOOST_DATA_TEST_CASE(a_measured_distance_and_area_and_the_points_coordinates_are_the_files,
                     bdata::make(far_rows), row) {
    Far_Scene scene(row);
    scene.set_mode(10);
    int x = 0, y = 0;
    scene.pixel(0, 0, 0.7, x, y);
    scene.click(x + 4, y + 4);
    scene.pixel(0.32, -0.1, 0.7, x, y);
    scene.click(x - 3, y + 4);
    Measurement& m = scene.view.renderer->measurement();
    BOOST_TEST_REQUIRE(m.segments.segments.size() == 1u);
    const Segment& s = m.segments.segments.front();
    BOOST_TEST(s.start.product == scene.post);
    BOOST_TEST(s.end.product == scene.fin);
    BOOST_TEST(std::fabs(s.length() - std::hypot(0.32, 0.1)) < 0.0005, s.length());
    const OpenGL::Vector3d file_origin(row.site_x, 0, 0);
    const OpenGL::Vector3d start = Segment::world_point(s.start) + global_model_offset - file_origin;
    const OpenGL::Vector3d end = Segment::world_point(s.end) + global_model_offset - file_origin;
    BOOST_TEST((start - OpenGL::Vector3d(0, 0, 0.7)).length() < 0.0005,
               start.x << " " << start.y << " " << start.z);
    BOOST_TEST((end - OpenGL::Vector3d(0.32, -0.1, 0.7)).length() < 0.0005,
               end.x << " " << end.y << " " << end.z);
    scene.view.draw_frame();
    scene.save("distance", row, scene.view.renderer->render_offscreen(400, 300));

    m.clear();
    scene.set_mode(7);
    scene.pixel(0.1, 0, 0.35, x, y);
    scene.click(x, y);
    BOOST_TEST_REQUIRE(m.areas.size() == 1u);
    std::vector<double> areas;
    BOOST_TEST(std::fabs(m.areas.total_area(areas, 1, 0) - 0.2 * 0.7) < 0.0002,
               m.areas.total_area(areas, 1, 0));
}

// The worker contexts join a far record's placement in double precision as the view does, and
// draw it from buffers given from the same origin: the same pixels as the view's context alone.
BOOST_DATA_TEST_CASE(the_worker_contexts_give_the_pixels_of_the_view_context, bdata::make(far_rows), row) {
    Far_Scene scene(row, true);
    IfcRenderer& r = *scene.view.renderer;
    const auto whole_frame = [&r] { return complete_frame(r); };
    r.frame_workers = 0;
    const QImage alone = whole_frame();
    r.frame_workers = 2;
    const uint64_t before = r.frames_by_workers;
    const QImage drawn = whole_frame();
    BOOST_TEST(r.frames_by_workers > before);
    BOOST_TEST_REQUIRE((alone.size() == drawn.size()));
    int differing = 0;
    for (int y = 0; y < alone.height(); ++y)
        for (int x = 0; x < alone.width(); ++x)
            differing += alone.pixel(x, y) != drawn.pixel(x, y);
    BOOST_TEST(differing == 0);
    r.frame_workers = 0;
}

BOOST_AUTO_TEST_SUITE_END()
