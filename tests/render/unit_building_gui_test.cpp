// The building of bench/unit_building_model.h in metres, millimetres and feet, looked at from above
// under Xvfb as a user looks at it: a click on any piece of furniture (each a mapped copy of one
// chair, turned, scaled, mirrored or nested) picks that piece, not the first copy of the chair; a
// distance and an angle measured between seats with the point modes are the same in every unit,
// and the area of a scaled seat's top is its area in square metres.
#include "view_fixture.h"

#include "../../bench/unit_building_model.h"

#include "render/measure_modes.h"
#include "render/renderer_navigation.h"

#include <QtGui/QMouseEvent>

#include <boost/test/unit_test.hpp>

#include <cmath>
#include <map>
#include <string>
#include <vector>

using OpenGL::Vector3d;

namespace {

void send_click(QWidget* w, QPoint at) {
    for (const QEvent::Type type :
         {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent event(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(w, &event);
    }
}

// The middle of the top of the chair's seat (the first mesh its mapped item places), in model
// coordinates.
bool seat_top(Ifc_Product& chair, Vector3d& out) {
    std::vector<Mapped_Mesh> meshes;
    chair.collect_mapped_meshes(meshes);
    if (meshes.empty() || meshes.front().mesh == nullptr) return false;
    Vector3d lo, hi;
    if (!const_cast<OpenGL::Solid*>(meshes.front().mesh)->get_bounds(lo, hi)) return false;
    out = meshes.front().matrix.transformed_point(Vector3d((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, hi.z));
    return true;
}

// The chairs a test clicks: one of every operator at the start and at the end of the rows.
std::vector<int> clicked_chairs() {
    std::vector<int> k;
    for (int i = 0; i < 2 * unit_building::operator_kinds; ++i) {
        k.push_back(i);
        k.push_back(unit_building::furniture_count - 1 - i);
    }
    return k;
}

struct Unit_View {
    explicit Unit_View(const unit_building::Unit& unit)
        : text("unit_building_view_", (std::string("building-") + unit.name + ".ifc").c_str(),
               unit_building::building_text(unit)),
          view(text.path.string(), 1200, 900) {}
    Model_Text_File text;
    View_Fixture view;
};

} // namespace

BOOST_AUTO_TEST_SUITE(unit_building_gui, *boost::unit_test::label("gui"))

BOOST_AUTO_TEST_CASE(a_click_picks_the_copy_under_it_and_measures_alike_in_every_unit) {
    const unit_building::Unit units[] = {unit_building::metre, unit_building::millimetre,
                                         unit_building::foot};
    std::vector<double> lengths, angles;
    std::vector<std::vector<double>> areas;
    for (const unit_building::Unit& unit : units) {
        BOOST_TEST_CONTEXT(unit.name) {
            Unit_View u(unit);
            View_Fixture& view = u.view;
            BOOST_TEST_REQUIRE(view.loaded);
            view.plan_view();
            std::vector<QPoint> seats;
            for (const int k : clicked_chairs()) {
                BOOST_TEST_CONTEXT("chair " << k) {
                    Ifc_Product* chair = product_named(view, ("Chair " + std::to_string(k)).c_str());
                    BOOST_TEST_REQUIRE(chair != nullptr);
                    Vector3d top;
                    BOOST_TEST_REQUIRE(seat_top(*chair, top));
                    int x = 0, y = 0;
                    BOOST_TEST_REQUIRE(view.pixel_of(top, x, y));
                    Ifc_Product* picked = view.pick(x, y);
                    BOOST_TEST(picked == chair,
                               (picked == nullptr ? std::string("nothing")
                                                  : UnicodeString(picked->get_name()).to_utf8()));
                    seats.emplace_back(x, y);
                }
            }
            // A distance from the first chair's seat to the last one's, snapping off.
            view.renderer->navigation().state.mode = 10;
            view.renderer->measurement().kind = 10;
            view.renderer->measurement().snapping_off = true;
            for (const QPoint& at : {seats.front(), seats.back()}) {
                view.draw_frame();
                send_click(view.renderer->control(), at);
            }
            view.draw_frame();
            // A picture of the measured plan, for a look.
            view.renderer->save_screenshot_png(0, 0).save(
                QString::fromStdString(std::string("unit_building_plan_") + unit.name + ".png"));
            const auto& segments = view.renderer->measurement().segments.segments;
            BOOST_TEST_REQUIRE(segments.size() == 1u);
            lengths.push_back(segments.front().length());
            BOOST_TEST(segments.front().start.product == product_named(view, "Chair 0"));
            BOOST_TEST(segments.front().end.product ==
                       product_named(view, ("Chair " + std::to_string(clicked_chairs().back())).c_str()));
            // The angle at the first chair's seat between two others' (mode 27: three points).
            view.renderer->measurement().clear();
            view.renderer->navigation().state.mode = 27;
            view.renderer->measurement().kind = 27;
            for (const QPoint& at : {seats[2], seats[0], seats[4]}) {
                view.draw_frame();
                send_click(view.renderer->control(), at);
            }
            view.draw_frame();
            BOOST_TEST_REQUIRE(segments.size() == 2u);
            const Vector3d d1 = segments[0].start.position - segments[0].end.position;
            const Vector3d d2 = segments[1].end.position - segments[1].start.position;
            angles.push_back(std::acos(d1.dot(d2) / d1.length() / d2.length()) * 180 / OpenGL::pi);
            // The areas of the tops of two seats, one scaled, one scaled unevenly (mode 7).
            std::vector<double> tops;
            for (const int k : {1, 3}) {
                view.renderer->measurement().clear();
                view.renderer->navigation().state.mode = 7;
                view.renderer->measurement().kind = 7;
                Ifc_Product* chair = product_named(view, ("Chair " + std::to_string(k)).c_str());
                BOOST_TEST_REQUIRE(chair != nullptr);
                Vector3d top;
                BOOST_TEST_REQUIRE(seat_top(*chair, top));
                int x = 0, y = 0;
                BOOST_TEST_REQUIRE(view.pixel_of(top, x, y));
                view.draw_frame();
                send_click(view.renderer->control(), QPoint(x, y));
                view.draw_frame();
                BOOST_TEST_REQUIRE(view.renderer->measurement().areas.size() == 1u);
                std::vector<double> each;
                tops.push_back(view.renderer->measurement().areas.total_area(each, 1, 0));
            }
            areas.push_back(tops);
        }
    }
    BOOST_TEST_REQUIRE(lengths.size() == 3u);
    BOOST_TEST_REQUIRE(angles.size() == 3u);
    BOOST_TEST_REQUIRE(areas.size() == 3u);
    BOOST_TEST(lengths[0] > 10.0);
    // The same pixels on the same building: the same points, to the depth buffer's precision.
    BOOST_TEST(std::fabs(lengths[1] - lengths[0]) <= 1e-3, lengths[1] << " against " << lengths[0]);
    BOOST_TEST(std::fabs(lengths[2] - lengths[0]) <= 1e-3, lengths[2] << " against " << lengths[0]);
    BOOST_TEST(std::fabs(angles[1] - angles[0]) <= 1e-3, angles[1] << " against " << angles[0]);
    BOOST_TEST(std::fabs(angles[2] - angles[0]) <= 1e-3, angles[2] << " against " << angles[0]);
    // The seats' tops: 0.5 x 0.45 m scaled by 1.5 (chair 1) and by 1 x 0.5 (chair 3).
    for (const std::vector<double>& a : areas) {
        BOOST_TEST_REQUIRE(a.size() == 2u);
        BOOST_TEST(std::fabs(a[0] - 0.5 * 0.45 * 1.5 * 1.5) <= 1e-6, a[0]);
        BOOST_TEST(std::fabs(a[1] - 0.5 * 0.45 * 0.5) <= 1e-6, a[1]);
    }
}

BOOST_AUTO_TEST_SUITE_END()
