// The measurement read-out over every measurement mode: clicks on a unit cube and a low box beside
// it, the value the panel shows, the labels the view draws, and both again after undoing the last
// step. Then the angles and the rounding by precision.
#include "../render/measure_fixture.h"
#include "app_test_support.h"

#include "app/measure_results.h"
#include "platform/unicode_string.h"
#include "render/measure_labels.h"
#include "render/measure_modes.h"

#include <QtWidgets/QLineEdit>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>
#include <string>
#include <vector>

namespace bdata = boost::unit_test::data;
using OpenGL::Vector3d;

namespace {

// The point is in model coordinates and should lie on the surface of the box it names. Any box
// value other than 0 picks the low box, because click() tests only for 0.
struct Click {
    int box; // 0 the cube [0,1]³, 1 the low box [2,3]x[0,1]x[0,0.5]
    Vector3d at;
};

// One row drives one run of the data test: the clicks are replayed in order, the read-out is
// checked, then one undo must give value_after_undo. One undo is enough even after three clicks:
// in mode 22 it leaves two points, which enclose no area, so 0.500 falls back to 0.000.
struct Mode_Row {
    std::uint8_t mode;
    std::vector<Click> clicks;
    const char* value;               // the value edit after the clicks
    // Compared element by element, so both the number of labels and their order count.
    std::vector<const char*> labels; // the label texts (three coordinate lines joined by "|")
    const char* components;          // "x|y|z" of the component edits, or null not to check
    const char* value_after_undo;
};
// Boost.Test prints the row with this when a check fails. The cast matters: a std::uint8_t would
// be streamed as a character, not as a number.
std::ostream& operator<<(std::ostream& os, const Mode_Row& r) {
    return os << "mode " << int(r.mode);
}

// These points lie slightly off the corners on purpose, so the expected values hold only if a pick
// snaps to the corner. In mode 10 the raw clicks are sqrt(0.96² + 0.98²) = 1.372 apart, while the
// corners give sqrt(2) = 1.414.
const Vector3d near_origin_top{0.02, 0.01, 1}, near_x_top{0.98, 0.01, 1}, near_xy_top{0.98, 0.99, 1};
const Vector3d cube_top{0.5, 0.5, 1}, cube_bottom{0.5, 0.5, 0};

// Expected values follow from the two boxes. Mode 19 adds up six faces of 1 m², two for each axis.
// Mode 20 drops from the corner at z = 1 to the low top at z = 0.5, so 0.500. Mode 29 runs from
// (0,0,1) to (2,0,0.5): sqrt(4 + 0.25) = 2.062. Mode 30 spans the gap between the top faces, 1
// across and 0.5 down: sqrt(1.25) = 1.118. Modes 33 and 34 match the cube's 12 edges and 8
// corners.
const Mode_Row mode_rows[] = {
    {6, {{0, cube_top}}, "1.000", {"1 [m³]"}, nullptr, "0.000"},
    {7, {{0, cube_top}}, "1.000", {"1 [m²]"}, "1.000|0.000|0.000", "0.000"},
    {8, {{0, {0.5, 0.01, 1}}}, "1.000", {"1.000 [m]"}, "1.000|0.000|0.000", "0.000"},
    {9, {{0, {0.5, 0.01, 1}}}, "1.000", {"1.000 [m]"}, nullptr, "0.000"},
    {10, {{0, near_origin_top}, {0, near_xy_top}}, "1.414", {"1.414 [m]"}, "1.000|1.000|0.000", "0.000"},
    {11, {{0, cube_top}, {0, cube_bottom}}, "1.000", {"1.000 [m]"}, "0.000|0.000|1.000", "0.000"},
    {12, {{0, cube_top}, {0, cube_bottom}}, "1.000", {"1.000 [m]"}, nullptr, "0.000"},
    {13, {{0, cube_top}}, "7\u00A0860.000", {"7860 [kg]"}, nullptr, "0.000"},
    {14, {{0, cube_top}}, "1.000", {"1 [m²]"}, nullptr, "0.000"},
    {15, {{0, cube_top}}, "1.000", {"1 [m²]"}, nullptr, "0.000"},
    {16, {{0, cube_top}}, "1", {"1 [pcs]"}, nullptr, "0"},
    {17, {{0, near_origin_top}}, "0.000", {"x: 0.000|y: 0.000|z: 1.000"}, "0.000|0.000|1.000", "0.000"},
    {18,
     {{0, near_origin_top}, {0, near_xy_top}},
     "0.000",
     {"x: 1.000|y: 1.000|z: 0.000"},
     "1.000|1.000|0.000",
     "0.000"},
    {19, {{0, cube_top}}, "6.000", {"6 [m²]"}, "2.000|2.000|2.000", "0.000"},
    {20, {{0, near_origin_top}, {1, {2.5, 0.5, 0.5}}}, "0.500", {"0.500 [m]"}, nullptr, "0.000"},
    {21, {{0, near_origin_top}, {1, {2.5, 0.01, 0.5}}}, "0.500", {"0.500 [m]"}, nullptr, "0.000"},
    {22,
     {{0, near_origin_top}, {0, near_x_top}, {0, near_xy_top}},
     "0.500",
     {"0.500 [m²]"},
     "0.500|0.000|0.000",
     "0.000"},
    {23, {{0, {1, 0.5, 0.5}}}, "90.000", {"90 [°]"}, nullptr, "0.000"},
    {24, {{0, {1, 0.5, 0.5}}, {0, cube_top}}, "90.000", {"90 [°]"}, nullptr, "0.000"},
    {25, {{0, {0.5, 1, 0.5}}}, "270.000", {"270 [°]"}, nullptr, "0.000"},
    {26, {{0, {0.01, 0, 0.5}}}, "90.000", {"90.000 [°]"}, nullptr, "0.000"},
    {27,
     {{0, near_origin_top}, {0, near_x_top}, {0, near_xy_top}},
     "90.000",
     {"90.000 [°]"},
     nullptr,
     "0.000"},
    {28, {{0, cube_top}}, "1.414", {"1.414 [m]"}, nullptr, "0.000"},
    // The foot of the point on the plane lies outside the low box's top: its nearest corner counts.
    {29, {{0, near_origin_top}, {1, {2.5, 0.5, 0.5}}}, "2.062", {"2.062 [m]"}, nullptr, "0.000"},
    {30, {{0, cube_top}, {1, {2.5, 0.5, 0.5}}}, "1.118", {"1.118 [m]"}, nullptr, "0.000"},
    {31, {{0, near_origin_top}}, "0.000", {"x: 0.000|y: 0.000|z: 1.000"}, "0.000|0.000|1.000", "0.000"},
    {32,
     {{0, near_origin_top}, {0, near_x_top}, {0, near_xy_top}},
     "45.000",
     {"45.000 [°]"},
     nullptr,
     "0.000"},
    {33, {{0, cube_top}}, "12.000", {"12 [pcs]"}, nullptr, "0.000"},
    {34, {{0, cube_top}}, "8.000", {"8 [pcs]"}, nullptr, "0.000"},
};

// Flattens a label to one string so that rows can list plain text. A block label carries its text
// in three lines, and its text field is not read here.
std::string joined(const Measure_Label& l) {
    if (!l.block) return UnicodeString::from_utf32(l.text).to_utf8();
    return UnicodeString::from_utf32(l.lines[0]).to_utf8() + "|" +
           UnicodeString::from_utf32(l.lines[1]).to_utf8() + "|" +
           UnicodeString::from_utf32(l.lines[2]).to_utf8();
}

// Holds everything one run needs, with no window or view: clicks change the measurement, update()
// computes the panel from it, and labels() and components() read what the panel last computed.
// After any direct change to m, call update() before reading.
struct Two_Boxes {
    Box_Product cube{{0, 0, 0}, {1, 1, 1}};
    Box_Product low{{2, 0, 0}, {3, 1, 0.5}};
    Measurement m;
    Measure_Results_Panel panel;
    Measure_Results_Settings settings;
    Measure_Label_Settings label_settings;
    std::uint8_t mode;

    // The centres are set by hand to the middle of each box, so they must follow if a box's
    // corners change. The low box is 0.5 high, hence z = 0.25.
    explicit Two_Boxes(std::uint8_t mode_) : mode(mode_) {
        cube->centre = {0.5, 0.5, 0.5};
        low->centre = {2.5, 0.5, 0.25};
        m.kind = mode;
        label_settings.units.counting_unit = u"pcs";
        // Taken from the panel's settings so that the label and the value edit give a weight in
        // the same unit.
        label_settings.units.unit_kg = settings.unit_kg;
    }
    // Runs before the members are destroyed, so the measurement is emptied while both products
    // still exist.
    ~Two_Boxes() { m.clear(); }

    // A click as the view hands it over, then the read-out as the main window runs it.
    void click(const Click& c) {
        Measure_Pick_Input in;
        in.mode = mode;
        in.hovered = c.box == 0 ? &cube.product : &low.product;
        in.point = c.at;
        m.measure_pick(in);
        // Updating after each click also runs the read-out on half-finished measurements, such as
        // one point of a three-point angle.
        update();
    }
    void update() { panel.update_measure_results(m, mode, settings); }
    std::vector<std::string> labels() {
        // The labels get the panel's own results, not a second computation, so a wrong value there
        // shows up in both checks.
        Measure_Label_Values v;
        v.value = panel.results().value;
        for (int i = 0; i < 3; ++i)
            v.offset[i] = panel.results().components[i];
        std::vector<std::string> out;
        for (const Measure_Label& l : measurement_labels(m, mode, v, label_settings, false))
            out.push_back(joined(l));
        return out;
    }
    std::string components() {
        return (panel.edit_offset_x->text() + "|" + panel.edit_offset_y->text() + "|" +
                panel.edit_offset_z->text())
            .toStdString();
    }
};

} // namespace

BOOST_AUTO_TEST_SUITE(measure_results)

BOOST_DATA_TEST_CASE(each_mode_shows_its_value_and_labels_and_undoes_its_last_step, bdata::make(mode_rows),
                     row) {
    Two_Boxes view(row.mode);
    for (const Click& c : row.clicks)
        view.click(c);
    BOOST_TEST(view.panel.edit_measure->text().toStdString() == row.value);
    // Turned into strings because comparing the const char* entries would compare addresses.
    const std::vector<std::string> expected(row.labels.begin(), row.labels.end());
    BOOST_TEST(view.labels() == expected, boost::test_tools::per_element());
    if (row.components != nullptr) BOOST_TEST(view.components() == row.components);
    BOOST_TEST(view.panel.results().has_measurement);
    if (row.mode == 10) view.panel.grab().save("measure_results_point_mode.png");
    // Undo changes only the measurement; the edit keeps its old text until the update that
    // follows.
    view.m.undo_last();
    view.update();
    BOOST_TEST(view.panel.edit_measure->text().toStdString() == row.value_after_undo);
}

BOOST_AUTO_TEST_CASE(edge_angles_measure_inclination_and_parallels_give_zero) {
    // b0 and b1 are used only when segments is 2.
    struct Row {
        Vector3d a0, a1, b0, b1;
        int segments;
        double angle;
    };
    // A single segment is measured against the horizontal: (1,0,1) rises 1 over a run of 1, so 45.
    // Two segments are measured against each other regardless of their sense: the last row's
    // directions are +x and -x, and the result is 0, not 180.
    const Row rows[] = {
        {{0, 0, 0}, {0, 0, 2}, {}, {}, 1, 90},              // vertical
        {{0, 0, 0}, {2, 1, 0}, {}, {}, 1, 0},               // horizontal
        {{0, 0, 0}, {1, 0, 1}, {}, {}, 1, 45},              // inclined
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 1, 0}, 2, 0}, // parallel
        {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {0, 1, 0}, 2, 0}, // opposite
    };
    for (const Row& r : rows) {
        Measurement m;
        // The points name no product, so the angle has to come from the coordinates alone.
        m.segments.segments.push_back({measure_point_at(r.a0, nullptr), measure_point_at(r.a1, nullptr)});
        if (r.segments == 2)
            m.segments.segments.push_back({measure_point_at(r.b0, nullptr), measure_point_at(r.b1, nullptr)});
        BOOST_TEST(compute_measure_results(m, 26, {}).value == r.angle, boost::test_tools::tolerance(1e-9));
    }
}

// The angle is the one at the shared middle point, between the arms to either end. From (1,0) the
// arms (-1,0) and (0,1) enclose 90; (-1,0) and (1,0) enclose 180. Taking both segments in their
// drawing direction would give 0 for the straight line.
BOOST_AUTO_TEST_CASE(vertex_angles_of_a_right_angle_and_a_straight_line) {
    Measurement m;
    auto point = [](double x, double y) { return measure_point_at({x, y, 0}, nullptr); };
    m.segments.segments = {{point(0, 0), point(1, 0)}, {point(1, 0), point(1, 1)}};
    BOOST_TEST(compute_measure_results(m, 27, {}).value == 90, boost::test_tools::tolerance(1e-9));
    m.segments.segments = {{point(0, 0), point(1, 0)}, {point(1, 0), point(2, 0)}};
    BOOST_TEST(compute_measure_results(m, 27, {}).value == 180, boost::test_tools::tolerance(1e-9));
}

BOOST_AUTO_TEST_CASE(two_walls_at_a_known_angle_give_that_angle) {
    // A wall along x and one turned by 30 degrees about the vertical axis: their side faces.
    Box_Product a({0, 0, 0}, {4, 0.2, 3});
    // Built in the same place as the first wall; only its solid is turned afterwards.
    Box_Product b({0, 0, 0}, {4, 0.2, 3});
    OpenGL::Matrix turn;
    turn.rotate_degrees(30, 0, 0, 1);
    b->solids.front()->transform(turn);
    Measurement m;
    m.kind = 24;
    auto pick = [&](Ifc_Product* p, const Vector3d& at) {
        Measure_Pick_Input in;
        in.mode = 24;
        in.hovered = p;
        in.point = at;
        m.measure_pick(in);
    };
    pick(&a.product, {2, 0, 1.5}); // the face y = 0, normal -y
    // The first pick's point turned with the wall: (2, 0) becomes about (1.732, 1), which lies on
    // the turned face.
    const double c = std::cos(30 * OpenGL::pi / 180), s = std::sin(30 * OpenGL::pi / 180);
    pick(&b.product, {2 * c, 2 * s, 1.5}); // its face through the origin, normal turned from -y
    const Measure_Results r = compute_measure_results(m, 24, {});
    BOOST_TEST(r.value == 30, boost::test_tools::tolerance(1e-4));
    // The same two picked faces are read again as mode 23, without a new pick.
    BOOST_TEST(compute_measure_results(m, 23, {}).value == 30, boost::test_tools::tolerance(1e-4));
    m.clear();
}

BOOST_AUTO_TEST_CASE(the_value_edit_rounds_by_each_precision_of_the_picker) {
    // Thousands are grouped by a no-break space.
    const char* const expected[] = {"1\u00A0235",       "1\u00A0234.6",    "1\u00A0234.57",
                                    "1\u00A0234.568",   "1\u00A0234.5679", "1\u00A0234.56789",
                                    "1\u00A0234.567890"};
    Measure_Results r;
    r.value = 1234.56789;
    // The precision is also the index into expected, so the loop's end must match the array's
    // length. Precision 0 rounds 1234.56789 up to 1235, and 6 pads it with a zero.
    for (int precision = 0; precision <= 6; ++precision) {
        Measure_Results_Settings s;
        s.precision = precision;
        BOOST_TEST(measure_value_text(r, 10, s).toStdString() == expected[precision]);
    }
}

BOOST_AUTO_TEST_CASE(weights_of_two_products_one_without_volume_carry_a_star) {
    Box_Product cube({0, 0, 0}, {1, 1, 1});
    Ifc_Product flat; // no mesh: counted, weighs nothing
    flat.solids.push_back(std::make_unique<OpenGL::Solid>());
    flat.solids.back()->add_triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    Measurement m;
    add_measured_product(m.measured_products, &cube.product);
    add_measured_product(m.measured_products, &flat);
    Measure_Results_Settings s;
    // Without kilograms the weight is in tonnes: 1 m³ at 7860 kg gives 7.86.
    s.unit_kg = false;
    s.precision = 2;
    const Measure_Results r = compute_measure_results(m, 13, s);
    BOOST_TEST(r.value == 7.86, boost::test_tools::tolerance(1e-9));
    BOOST_TEST(r.zero_volume_found);
    BOOST_TEST(measure_value_text(r, 13, s).toStdString() == "7.86*");
    // Only the text changes: the same result, still flagged for its zero volume, loses the star
    // once multiple is set.
    s.multiple = true;
    BOOST_TEST(measure_value_text(r, 13, s).toStdString() == "7.86");
    // In pounds of the imperial system.
    s.unit_kg = true;
    s.unit_system = 2;
    BOOST_TEST(compute_measure_results(m, 13, s).value == 7860 * 2.2046226218,
               boost::test_tools::tolerance(1e-9));
    // Emptied while both products are still alive, since the list refers to them by pointer.
    clear_measured_products(m.measured_products);
}

struct Rounding_Row {
    double value;
    int precision;
    const char* shown;
};
std::ostream& operator<<(std::ostream& os, const Rounding_Row& r) {
    return os << r.value << " to " << r.precision;
}
// Values whose binary form lies just below the half the decimal text shows.
const Rounding_Row rounding_rows[] = {
    {16.8675, 3, "16.868"}, {2.0005, 3, "2.001"}, {0.125, 2, "0.13"},
    {-3.4445, 3, "-3.445"}, {7.25, 1, "7.3"},
};

// The panel and the view format through different functions, so each row holds both to one text; a
// change to the rounding of one has to be made in the other.
BOOST_DATA_TEST_CASE(the_read_out_and_the_view_label_round_a_value_alike, bdata::make(rounding_rows), row) {
    Measure_Results_Settings s;
    s.precision = row.precision;
    BOOST_TEST(measure_component_text(row.value, s).toStdString() == row.shown);
    const std::u32string label = general_label_text(row.value, row.precision, UnicodeString(u"m"));
    BOOST_TEST(UnicodeString::from_utf32(label).to_utf8() == std::string(row.shown) + " [m]");
}

BOOST_AUTO_TEST_CASE(a_horizontal_face_has_no_direction_about_the_vertical_axis) {
    Box_Product cube({0, 0, 0}, {1, 1, 1});
    Measurement m;
    Measure_Pick_Input in;
    in.mode = 25;
    in.hovered = &cube.product;
    in.point = {0.5, 0.5, 1};
    m.measure_pick(in);
    // Required first, so that the empty list further down shows that the computation dropped the
    // face, not that the pick missed.
    BOOST_REQUIRE(!m.areas.empty());
    // Computing may change the measurement: the top face's normal is vertical and has no
    // horizontal direction to measure, so the face is removed, cleared is set and the value stays
    // 0. Compare the cube's +y side in the table, which gives 270.
    const Measure_Results r = compute_measure_results(m, 25, {});
    BOOST_TEST(r.cleared);
    BOOST_TEST(m.areas.empty());
    BOOST_TEST(r.value == 0);
}

BOOST_AUTO_TEST_SUITE_END()
