// Measuring with the mouse under Xvfb: clicks a few pixels from a corner, beside an edge's middle
// and on a face of the wall snap to that corner, that edge and that face; the offset mode previews
// the length from its first corner while hovering; the measured distance, area and angle of the
// house are drawn with their labels (pictures written for a look).
#include "pixel_compare.h"
#include "view_fixture.h"

#include "geometry/face.h"
#include "geometry/mesh_faces.h"
#include "geometry/solid.h"
#include "render/area_drawing.h"
#include "render/cut_preview.h"
#include "render/measure_labels.h"
#include "render/measure_modes.h"
#include "render/renderer_navigation.h"
#include "render/takeoff_units.h"
#include "step/generated/ifc_entity_types.h"
#include "vector_output.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <climits>
#include <cmath>

using OpenGL::Vector3d;

namespace {

const char* const wall_file = "buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc";
const char* const house_file = "xBimTeam-XbimEssentials/SampleHouse4.ifc";

// The tolerance the snapping keeps to the plane of the clicked face and to the corners it finds.
constexpr double snap_tolerance = 0.001;

void send_mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

struct Measure_View : View_Fixture {
    explicit Measure_View(const char* file, int width = 400, int height = 300)
        : View_Fixture(sample_path(file), width, height) {}

    void set_mode(std::uint8_t mode) {
        renderer->navigation().state.mode = mode;
        renderer->measurement().kind = mode;
    }

    // The user moves onto the pixel (the hover preview follows) and clicks there.
    void click(QPoint at) {
        QWidget* w = renderer->control();
        draw_frame();
        send_mouse(w, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        send_mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        send_mouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        draw_frame();
    }

    QPoint pixel(const Vector3d& p) {
        int x = 0, y = 0;
        BOOST_REQUIRE(pixel_of(p, x, y));
        return QPoint(x, y);
    }

    // The pixel `pixels` away from p's towards the box centre's, so that the click lands on the wall.
    QPoint towards_centre(const Vector3d& p, const Vector3d& centre, double pixels) {
        const QPoint a = pixel(p), c = pixel(centre);
        const double dx = c.x() - a.x(), dy = c.y() - a.y();
        const double length = std::hypot(dx, dy);
        return QPoint(a.x() + static_cast<int>(std::lround(dx / length * pixels)),
                      a.y() + static_cast<int>(std::lround(dy / length * pixels)));
    }

    const std::vector<Segment>& segments() { return renderer->measurement().segments.segments; }
};

struct Wall {
    Ifc_Product* product = nullptr;
    std::vector<Vector3d> corners; // world
    Vector3d centre{0, 0, 0};
    // The corner nearest to the eye: no face hides it.
    Vector3d front{0, 0, 0};
};

Wall wall_of(Measure_View& view, int type = IfcWall) {
    Wall w;
    w.product = view.first_of_type(type);
    BOOST_REQUIRE(w.product != nullptr);
    corners_near_pick(w.product, w.corners, nullptr);
    BOOST_REQUIRE(w.corners.size() >= 8u);
    for (Vector3d& c : w.corners) {
        c += w.product->offset;
        w.centre += c;
    }
    w.centre = Vector3d::scaled(w.centre, 1.0 / static_cast<double>(w.corners.size()));
    const Vector3d eye = view.renderer->camera.scaled_position();
    double nearest = DBL_MAX;
    for (const Vector3d& c : w.corners)
        if ((c - eye).length() < nearest) nearest = (c - eye).length(), w.front = c;
    return w;
}

// The far ends of the two longest edges from the front corner (corners that differ from it along
// one box axis), longest first.
std::vector<Vector3d> edge_ends_from(const Wall& w) {
    std::vector<Vector3d> ends;
    for (const Vector3d& c : w.corners) {
        const Vector3d d = c - w.front;
        const int axes = (std::fabs(d.x) > 1e-6) + (std::fabs(d.y) > 1e-6) + (std::fabs(d.z) > 1e-6);
        const bool known =
            std::any_of(ends.begin(), ends.end(), [&](const Vector3d& e) { return (e - c).length() < 1e-6; });
        if (axes == 1 && !known) ends.push_back(c);
    }
    std::sort(ends.begin(), ends.end(), [&](const Vector3d& a, const Vector3d& b) {
        return (a - w.front).length() > (b - w.front).length();
    });
    if (ends.size() > 2) ends.resize(2);
    return ends;
}

// The distance from a world point to the nearest face plane of the product.
double distance_to_faces(Ifc_Product* product, const Vector3d& world) {
    double best = DBL_MAX;
    for (const Measure_Mesh& m : measure_meshes(product))
        OpenGL::Mesh_Faces(*m.mesh, m.packed()).for_each([&](const OpenGL::Face& f) {
            const Vector3d n(f.normal.x, f.normal.y, f.normal.z);
            best = std::min(best, std::fabs(n.dot(world - product->offset - f.p0)));
        });
    return best;
}

// The view's picture drawn with the selections' lists, or with every face sent at every frame as
// the view drew them before it had lists.
QImage picture(Measure_View& view, bool lists) {
    draw_areas_from_lists = lists;
    view.draw_frame();
    QImage shown = view.renderer->control()->grabFramebuffer();
    draw_areas_from_lists = true;
    return shown;
}

// The mean of the held areas' world centroids, area by area.
Vector3d mean_of_centroids(const AreaSelection& areas) {
    Vector3d sum(0, 0, 0);
    double n = 0;
    areas.for_each_area([&](double, const MeasurePoint& centroid, const OpenGL::Vector3f&) {
        sum += Segment::world_point(centroid);
        ++n;
    });
    return n == 0 ? sum : Vector3d::scaled(sum, 1 / n);
}

// The pictures of both ways agree to the pixel, with and without leaving out what cannot be seen
// (nothing of the house is below half a pixel in these views); the first is returned.
QImage same_both_ways(Measure_View& view, const char* what) {
    BOOST_TEST_CONTEXT(what) {
        const QImage lists = picture(view, true);
        BOOST_TEST(pixels_differing(lists, picture(view, false)) == 0);
        view.renderer->skip_unseen_detail = false;
        BOOST_TEST(pixels_differing(picture(view, true), picture(view, false)) == 0);
        view.renderer->skip_unseen_detail = true;
        return lists;
    }
    return {};
}

} // namespace

BOOST_AUTO_TEST_SUITE(measure_gui, *boost::unit_test::label("gui"))

BOOST_AUTO_TEST_CASE(a_click_beside_a_corner_of_the_wall_snaps_to_that_corner) {
    Measure_View view(wall_file);
    BOOST_REQUIRE(view.loaded);
    view.renderer->zoom_to_products();
    view.set_mode(10);
    const Wall wall = wall_of(view);
    view.click(view.towards_centre(wall.front, wall.centre, 4));
    BOOST_REQUIRE(view.segments().size() == 1u);
    const Segment& s = view.segments().front();
    BOOST_TEST(s.start.product == wall.product);
    BOOST_TEST((Segment::world_point(s.start) - wall.front).length() < snap_tolerance);
    BOOST_TEST((Segment::world_point(s.end) - wall.front).length() < snap_tolerance);
    // The point mode's first click is a point: no label, and a hover elsewhere previews the segment.
    BOOST_TEST(measurement_labels(view.renderer->measurement(), 10, {}, {}, false).empty());
}

BOOST_AUTO_TEST_CASE(a_click_beside_the_middle_of_an_edge_takes_that_edge) {
    Measure_View view(wall_file);
    BOOST_REQUIRE(view.loaded);
    view.renderer->zoom_to_products();
    view.set_mode(8);
    const Wall wall = wall_of(view);
    // The longest wall edge from the front corner.
    const Vector3d other = edge_ends_from(wall).front();
    const Vector3d middle = Vector3d::scaled(wall.front + other, 0.5);
    view.click(view.towards_centre(middle, wall.centre, 3));
    BOOST_REQUIRE(view.segments().size() == 1u);
    const Segment& s = view.segments().front();
    const Vector3d a = Segment::world_point(s.start), b = Segment::world_point(s.end);
    BOOST_TEST((Vector3d::scaled(a + b, 0.5) - middle).length() < snap_tolerance);
    BOOST_TEST(std::fabs((a - b).length() - (other - wall.front).length()) < snap_tolerance);
}

BOOST_AUTO_TEST_CASE(with_snapping_off_a_click_on_a_face_takes_the_point_on_that_face) {
    Measure_View view(wall_file);
    BOOST_REQUIRE(view.loaded);
    view.renderer->zoom_to_products();
    view.set_mode(10);
    view.renderer->measurement().snapping_off = true;
    const Wall wall = wall_of(view);
    const QPoint at = view.towards_centre(wall.front, wall.centre, 12);
    view.click(at);
    BOOST_REQUIRE(view.segments().size() == 1u);
    const Vector3d p = Segment::world_point(view.segments().front().end);
    BOOST_TEST(distance_to_faces(wall.product, p) < snap_tolerance);
    // The point lies under the clicked pixel, and not on any corner.
    const QPoint back = view.pixel(p);
    BOOST_TEST(std::abs(back.x() - at.x()) <= 1);
    BOOST_TEST(std::abs(back.y() - at.y()) <= 1);
    for (const Vector3d& c : wall.corners)
        BOOST_TEST((c - p).length() > snap_tolerance);
}

BOOST_AUTO_TEST_CASE(hovering_the_wall_in_a_cut_mode_shows_the_plane_a_click_would_create) {
    Measure_View view(wall_file);
    BOOST_REQUIRE(view.loaded);
    view.renderer->zoom_to_products();
    view.set_mode(4);
    const Wall wall = wall_of(view);
    QWidget* w = view.renderer->control();
    view.draw_frame();
    const QPoint at = view.towards_centre(wall.front, wall.centre, 12);
    send_mouse(w, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    const QImage shown = view.renderer->control()->grabFramebuffer();
    shown.save("measure_cut_preview_wall.png");
    // The hovered face gives the square its normal, through the point under the mouse (read from the
    // depth under it: a hover is not refined along the view ray as a click is).
    const Cut_Preview& c = view.renderer->cut_preview;
    BOOST_TEST(c.normal.length() == 1, boost::test_tools::tolerance(1e-6));
    BOOST_TEST(distance_to_faces(wall.product, c.point) < 0.01);
    int outline = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QColor p = shown.pixelColor(x, y);
            if (std::abs(p.red() - 128) < 20 && std::abs(p.green() - 128) < 20 && p.blue() > 235) ++outline;
        }
    BOOST_TEST(outline > 50);
}

BOOST_AUTO_TEST_CASE(hovering_in_the_offset_mode_shows_the_length_from_the_first_corner) {
    Measure_View view(wall_file);
    BOOST_REQUIRE(view.loaded);
    view.renderer->zoom_to_products();
    view.set_mode(18);
    const Wall wall = wall_of(view);
    const Vector3d other = edge_ends_from(wall).front();
    view.click(view.towards_centre(wall.front, wall.centre, 4));
    BOOST_REQUIRE(view.segments().size() == 1u);
    QWidget* w = view.renderer->control();
    send_mouse(w, QEvent::MouseMove, view.towards_centre(other, wall.centre, 4), Qt::NoButton, Qt::NoButton);
    const QImage shown = w->grab().toImage();
    shown.save("measure_offset_hover_wall.png");
    // The hover runs from the committed corner to the corner under the cursor; nothing is committed.
    Measurement& m = view.renderer->measurement();
    BOOST_TEST(view.segments().size() == 1u);
    BOOST_REQUIRE(m.hover_segments.segments.size() == 1u);
    const double length = m.hover_segments.segments.front().length();
    BOOST_TEST(length == (other - wall.front).length(), boost::test_tools::tolerance(1e-6));
    const std::vector<Measure_Label> labels =
        measurement_labels(m, 18, view.renderer->measure_values, view.renderer->label_settings(), true);
    BOOST_REQUIRE(labels.size() == 1u);
    const Measure_Label_Settings s = view.renderer->label_settings();
    BOOST_TEST((labels.front().text ==
                fixed_label_text(length * display_unit_factor(quantity_length, s.units.unit_system),
                                 s.precision, unit_symbol_of_system(quantity_length, s.units.unit_system))));
    // The label's text is drawn where it stands, in the measurement colour.
    const QPoint label_at = view.pixel(labels.front().at);
    int marked = 0;
    for (int y = std::max(0, label_at.y() - 40); y < std::min(shown.height(), label_at.y() + 10); ++y)
        for (int x = std::max(0, label_at.x() - 10); x < std::min(shown.width(), label_at.x() + 120); ++x) {
            const QColor c = shown.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() > 90 && c.blue() < 170) ++marked;
        }
    BOOST_TEST(marked > 20);
}

BOOST_AUTO_TEST_CASE(the_house_shows_a_distance_an_area_and_an_angle_with_their_labels) {
    QImage sheet(3 * 480, 360, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    const std::uint8_t modes[] = {10, 7, 27};
    for (int column = 0; column < 3; ++column) {
        const std::uint8_t mode = modes[column];
        Measure_View view(house_file, 480, 360);
        BOOST_REQUIRE(view.loaded);
        view.renderer->zoom_to_products();
        view.set_mode(mode);
        // The ground slab's front corner and its two long edges from there.
        const Wall slab = wall_of(view, IfcSlab);
        const std::vector<Vector3d> ends = edge_ends_from(slab);
        BOOST_REQUIRE(ends.size() == 2u);
        std::vector<QPoint> clicks;
        if (mode == 10)
            clicks = {view.towards_centre(slab.front, slab.centre, 4),
                      view.towards_centre(ends[0], slab.centre, 4)};
        if (mode == 7) clicks = {view.towards_centre(slab.front, slab.centre, 25)};
        if (mode == 27)
            clicks = {view.towards_centre(ends[0], slab.centre, 4),
                      view.towards_centre(slab.front, slab.centre, 4),
                      view.towards_centre(ends[1], slab.centre, 4)};
        for (const QPoint& at : clicks)
            view.click(at);
        Measurement& m = view.renderer->measurement();
        double value = 0;
        if (mode == 10) {
            BOOST_REQUIRE(m.segments.segments.size() == 1u);
            value = m.segments.segments.front().length();
            BOOST_TEST(value == (ends[0] - slab.front).length(), boost::test_tools::tolerance(1e-6));
        } else if (mode == 7) {
            BOOST_REQUIRE(m.areas.size() == 1u);
            std::vector<double> areas;
            value = m.areas.total_area(areas, 1, 0);
            BOOST_TEST(value > 0);
        } else {
            BOOST_REQUIRE(m.segments.segments.size() == 2u);
            const Vector3d d1 = m.segments.segments[0].start.position - m.segments.segments[0].end.position;
            const Vector3d d2 = m.segments.segments[1].end.position - m.segments.segments[1].start.position;
            value = std::acos(d1.dot(d2) / d1.length() / d2.length()) * 180 / OpenGL::pi;
            BOOST_TEST(value == 90, boost::test_tools::tolerance(1e-6));
        }
        view.renderer->measure_values.value = value;
        view.draw_frame();
        const QImage shot = view.renderer->save_screenshot_png(0, 0);
        BOOST_REQUIRE(!shot.isNull());
        painter.drawImage(480 * column, 0, shot);
        const std::vector<Measure_Label> labels = measurement_labels(m, mode, view.renderer->measure_values,
                                                                     view.renderer->label_settings(), false);
        BOOST_REQUIRE(labels.size() == 1u);
        // The label stands at what it measures, and its text is drawn there in the measurement colour.
        const QPoint label_at = view.pixel(labels.front().at);
        BOOST_TEST((label_at.x() >= 0 && label_at.x() < 480 && label_at.y() >= 0 && label_at.y() < 360));
        int marked = 0;
        for (int y = std::max(0, label_at.y() - 40); y < std::min(360, label_at.y() + 10); ++y)
            for (int x = std::max(0, label_at.x() - 10); x < std::min(480, label_at.x() + 120); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 60 && c.blue() > 90 && c.blue() < 170) ++marked;
            }
        BOOST_TEST(marked > 20);
    }
    painter.end();
    sheet.save("measure_house_distance_area_angle.png");
}

BOOST_AUTO_TEST_CASE(a_standing_selection_of_areas_is_drawn_from_lists_as_every_face_was) {
    Measure_View view(house_file, 480, 360);
    BOOST_REQUIRE(view.loaded);
    view.renderer->zoom_to_products();
    view.set_mode(19);
    const QImage bare = picture(view, true);
    // Every area of every product: the products of shared meshes held as blocks, the others as
    // one area record per plane.
    Measurement& m = view.renderer->measurement();
    const std::vector<Ifc_Product*> products = view.renderer->drawable_products();
    m.areas.push_stamp(measure_now());
    for (Ifc_Product* p : products)
        m.areas.toggle_product(p);
    BOOST_REQUIRE(m.areas.size() > 100u);
    const QImage all = same_both_ways(view, "every area");
    // The total's label stands at the mean of the areas' centroids.
    BOOST_TEST((m.areas.mean_centroid() - mean_of_centroids(m.areas)).length() < 1e-9);
    all.save("measure_areas_all_lists.png");
    BOOST_TEST(pixels_differing(all, bare) > 5000);

    // A standing selection keeps its lists from frame to frame; a change makes them again.
    const Area_Drawing& drawing = area_drawing_of(m.areas);
    const std::uint64_t builds = drawing.builds();
    picture(view, true);
    picture(view, true);
    BOOST_TEST(drawing.builds() == builds);
    BOOST_TEST(drawing.list_count() > 0u);

    for (std::size_t i = 0; i < products.size(); i += 2)
        m.areas.toggle_product(products[i]);
    const QImage half = same_both_ways(view, "every second product taken out");
    BOOST_TEST((m.areas.mean_centroid() - mean_of_centroids(m.areas)).length() < 1e-9);
    half.save("measure_areas_half_lists.png");
    BOOST_TEST(drawing.builds() > builds);
    BOOST_TEST(pixels_differing(half, all) > 1000);

    // A selected product moved by an offset takes its drawn areas along, without new lists.
    Ifc_Product* moved = nullptr;
    for (std::size_t i = 1; i < products.size() && moved == nullptr; i += 2) {
        OpenGL::Vector3d lo, hi;
        if (products[i]->get_mesh_bounds(lo, hi) && (hi - lo).length() > 2) moved = products[i];
    }
    BOOST_REQUIRE(moved != nullptr);
    const std::uint64_t before_move = drawing.builds();
    moved->offset = {0, 0, 3};
    moved->update_offset_matrix();
    const QImage lifted = same_both_ways(view, "a product lifted by 3 m");
    lifted.save("measure_areas_moved_lists.png");
    BOOST_TEST(drawing.builds() == before_move);
    BOOST_TEST((m.areas.mean_centroid() - mean_of_centroids(m.areas)).length() < 1e-9);
    BOOST_TEST(pixels_differing(lifted, half) > 500);
    // The areas follow the product: taking its areas out changes the picture only where the
    // lifted product now stands (beside the total's label).
    OpenGL::Vector3d lo, hi;
    BOOST_REQUIRE(moved->get_mesh_bounds(lo, hi));
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (int i = 0; i < 8; ++i) {
        int x = 0, y = 0;
        BOOST_REQUIRE(view.pixel_of(OpenGL::Vector3d(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z) +
                                        moved->offset,
                                    x, y));
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
    m.areas.toggle_product(moved);
    const QImage without = picture(view, true);
    m.areas.toggle_product(moved);
    int inside = 0;
    for (int y = std::max(0, top); y <= std::min(lifted.height() - 1, bottom); ++y)
        for (int x = std::max(0, left); x <= std::min(lifted.width() - 1, right); ++x)
            inside += lifted.pixel(x, y) != without.pixel(x, y);
    BOOST_TEST(inside > 500);

    // Closer in, products outside the view are left out of both the product passes and the areas.
    view.renderer->fit_box(lo + moved->offset, hi + moved->offset, 0);
    same_both_ways(view, "zoomed in").save("measure_areas_zoomed_lists.png");
    view.renderer->zoom_to_products();

    // The view moved into another window has a new context; the lists are those of the shared
    // group and still draw the same.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(view.renderer->control());
    window.resize(480, 360);
    window.show();
    for (int i = 0; i < 50; ++i)
        QApplication::processEvents();
    same_both_ways(view, "in another window");
    layout->removeWidget(view.renderer->control());
    view.renderer->control()->setParent(nullptr);
}

BOOST_AUTO_TEST_CASE(the_hovered_areas_are_drawn_from_lists_as_every_face_was) {
    Measure_View view(house_file, 480, 360);
    BOOST_REQUIRE(view.loaded);
    view.renderer->zoom_to_products();
    view.set_mode(19);
    const QImage bare = picture(view, true);
    // What a click of the all-areas mode would take: the whole slab, and then a whole product of
    // shared meshes.
    Measurement& m = view.renderer->measurement();
    Ifc_Product* slab = view.first_of_type(IfcSlab);
    BOOST_REQUIRE(slab != nullptr);
    m.hover_areas.toggle_product(slab);
    const QImage hovered = same_both_ways(view, "the slab hovered");
    hovered.save("measure_hover_areas_lists.png");
    BOOST_TEST(pixels_differing(hovered, bare) > 1000);
    Ifc_Product* placed = nullptr;
    for (Ifc_Product* p : view.renderer->drawable_products())
        if (p->solids.empty() && !measure_meshes(p).empty()) placed = p;
    BOOST_REQUIRE(placed != nullptr);
    m.hover_areas.clear();
    m.hover_areas.toggle_product(placed);
    BOOST_TEST(pixels_differing(same_both_ways(view, "a product of shared meshes hovered"), bare) > 0);
}

BOOST_AUTO_TEST_SUITE_END()
