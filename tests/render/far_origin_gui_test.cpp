// A small building placed far from the coordinates' origin (a site's map coordinates), with and
// without a marker left at the origin, seen from half a metre: every product, edge, pick and cut
// lands on the pixels the camera's double-precision arithmetic puts it on. Drawn around one origin
// in single precision, a site 5,000 km out had its corners snapped a quarter metre apart.
#include "view_fixture.h"

#include <boost/test/data/test_case.hpp>

#include <QtGui/QImage>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace bdata = boost::unit_test::data;

namespace {

// A post of 0.2 by 0.2 m and a fin 2 cm thick 10 cm beside it, 0.7 m high, on a site placed at x
// metres; with a marker, a 0.3 m box at the file's own origin outside the site.
std::string far_site_model(double x, bool marker) {
    std::ostringstream out;
    out.precision(17);
    out << far_model_head
        << far_site_records(x);
    // An extruded box with its corner at (cx, cy, 0) of the placement given, sx by sy by sz.
    int id = 20;
    std::string contained;
    const auto box = [&](const char* name, const char* parent, double cx, double cy, double sx, double sy,
                         double sz) {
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
};
std::ostream& operator<<(std::ostream& out, const Far_Row& row) {
    return out << "site at " << row.site_x << " m" << (row.marker ? ", marker at the origin" : "");
}

// Without the marker the model is centred on its products and lies near the origin whatever the
// site's coordinates; with it the site stays half its distance out. At 200 km single precision
// spaces corners 1.6 cm apart (a fin's width on the screen), at 5,000 km 25 cm.
const Far_Row far_rows[] = {{0, false}, {0, true}, {2e5, false}, {2e5, true}, {5e6, false}, {5e6, true}};

struct Model_File : Model_Text_File {
    explicit Model_File(const std::string& text) : Model_Text_File("far_origin_", "far.ifc", text) {}
};


// The scene seen from 0.6 m in front of the post and the fin (looking along +y); site is the
// site's origin in model coordinates.
struct Far_Scene {
    // workers: the first frame is drawn with two worker contexts whatever its weight, so that the
    // products' buffers are made with their lists.
    explicit Far_Scene(const Far_Row& row, bool workers = false)
        : file(far_site_model(row.site_x, row.marker)), view(file.path.string()) {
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
                 << (row.marker ? "_marker" : "") << ".png";
            image.save(QString::fromStdString(name.str()));
        }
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
