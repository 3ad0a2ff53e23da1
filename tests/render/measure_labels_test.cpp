// The value labels of the view's measurement: rounding by each precision of the picker, the
// coordinate block, per-product weights and counts, and values converted only once.
#include "measure_fixture.h"
#include "render/cut_preview.h"
#include "render/measure_labels.h"
#include "render/measure_modes.h"
#include "vector_output.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace bdata = boost::unit_test::data;
using OpenGL::Vector3d;

namespace {

std::string utf8(const std::u32string& text) {
    return UnicodeString::from_utf32(text).to_utf8();
}

struct Rounding_Row {
    int decimals;
    const char* fixed;
    const char* general;
};
std::ostream& operator<<(std::ostream& os, const Rounding_Row& r) {
    return os << r.decimals << " decimals";
}
// 1234.56789 with each precision of the picker.
const Rounding_Row rounding_rows[] = {
    {0, "1235 [m]", "1235 [m]"},
    {1, "1234.6 [m]", "1234.6 [m]"},
    {2, "1234.57 [m]", "1234.57 [m]"},
    {3, "1234.568 [m]", "1234.568 [m]"},
    {4, "1234.5679 [m]", "1234.5679 [m]"},
    {5, "1234.56789 [m]", "1234.56789 [m]"},
    {6, "1234.567890 [m]", "1234.56789 [m]"},
};

// The weight label of a cubic metre of steel (7860 kg/m³) in each unit system and weight unit.
struct Weight_Row {
    int unit_system;
    bool kilograms;
    const char* text;
};
std::ostream& operator<<(std::ostream& os, const Weight_Row& r) {
    return os << "system " << r.unit_system << (r.kilograms ? " kg" : " t");
}
const Weight_Row weight_rows[] = {
    {0, true, "7860 [kg]"},     {0, false, "7.86 [t]"},     {1, true, "7860 [kg]"},
    {2, true, "17328.33 [lb]"}, {2, false, "7.74 [l.t.]"},  {3, true, "17328.33 [lb]"},
    {3, false, "8.66 [sh.t.]"}, {4, false, "8.66 [sh.t.]"},
};

MeasurePoint at(const Vector3d& p, Ifc_Product* product = nullptr) {
    return measure_point_at(p, product);
}

// A click of the user: on product 0 (the unit cube) or 1 (the tall box moved by its user offset),
// at a world point, with Ctrl or without.
struct Click {
    int product;
    Vector3d point;
    bool ctrl = false;
};

// One measurement mode clicked through on the two boxes: the labels it shows (text, then where it
// stands; a coordinate block as its three lines), and those left after undoing the last step. An
// expected label without a place is compared by its text only.
struct Mode_Row {
    int mode;
    bool multiple;
    std::vector<Click> clicks;
    double value; // the main window's result, in display units
    std::vector<std::string> shown;
    std::vector<std::string> after_undo;
};
std::ostream& operator<<(std::ostream& os, const Mode_Row& r) {
    return os << "mode " << r.mode << (r.multiple ? " multiple" : "");
}

// Near three corners of the cube's top: (0, 0, 1), (1, 0, 1) and (1, 1, 1).
const std::vector<Click> top_corners{
    {0, {0.01, 0.01, 0.999}}, {0, {0.99, 0.01, 0.999}}, {0, {0.99, 0.99, 0.999}}};
const Click cube_top{0, {0.5, 0.5, 1.001}};
const Click cube_side{0, {1.001, 0.5, 0.5}};        // the face x = 1
const Click cube_corner{0, {0.99, 0.99, 0.99}};     // the corner (1, 1, 1)
const Click box_top{1, {3.5, 0.5, 2.001}};          // the box's top, z = 2
const Click box_side{1, {2.999, 0.5, 1}};           // the face x = 3, 1 x 2
const Click box_corner{1, {3.01, 0.01, 0.01}};      // the corner (3, 0, 0)
const Click box_vertical_edge{1, {3.001, 0.01, 1}}; // near the edge from (3, 0, 0) to (3, 0, 2)

const Mode_Row mode_rows[] = {
    {6,
     true,
     {cube_top, box_top},
     0,
     {"1 [m³] @ 0.5 0.5 0.5", "2 [m³] @ 3.5 0.5 1"},
     {"1 [m³] @ 0.5 0.5 0.5"}},
    {7, true, {cube_top, box_side}, 0, {"1 [m²] @ 0.5 0.5 1", "2 [m²] @ 3 0.5 1"}, {"1 [m²] @ 0.5 0.5 1"}},
    {8,
     true,
     {{0, {0.5, 0.01, 0.999}}, box_vertical_edge},
     0,
     {"1.00 [m] @ 0.5 0 1", "2.00 [m] @ 3 0 1"},
     {"1.00 [m] @ 0.5 0 1"}},
    {9, false, {{1, {3.01, 0.01, 1.5}}}, 2, {"2.00 [m] @ 3 0 1"}, {}},
    {10, true, {cube_corner, box_corner}, 0, {"2.45 [m] @ 2 0.5 0.5"}, {}},
    {11, true, {cube_side, box_side}, 0, {"2.06 [m] @ 2 0.5 0.75"}, {}},
    {12, true, {cube_top, box_top}, 0, {"1.00 [m] @ 0.5 0.5 1.5"}, {}},
    {13,
     true,
     {cube_top, box_top},
     0,
     {"7.86 [t] @ 0.5 0.5 0.5", "15.72 [t] @ 3.5 0.5 1"},
     {"7.86 [t] @ 0.5 0.5 0.5"}},
    {14, true, {cube_top, box_top}, 0, {"1 [m²] @ 0.5 0.5 1", "1 [m²] @ 3.5 0.5 2"}, {"1 [m²] @ 0.5 0.5 1"}},
    {15, false, {cube_top}, 1, {"1 [m²] @ 0.5 0.5 1"}, {}},
    {16,
     true,
     {cube_top, box_top},
     0,
     {"1 [pcs] @ 0.5 0.5 0.5", "1 [pcs] @ 3.5 0.5 1"},
     {"1 [pcs] @ 0.5 0.5 0.5"}},
    // Coordinates are read in the product's own frame: the moved box's corner shows as unmoved.
    {17,
     true,
     {cube_corner, box_corner},
     0,
     {"x: 1.00 / y: 1.00 / z: 1.00 @ 1 1 1", "x: 0.00 / y: 0.00 / z: 0.00 @ 3 0 0"},
     {"x: 1.00 / y: 1.00 / z: 1.00 @ 1 1 1"}},
    {18, false, {cube_corner, box_corner}, 0, {"x: 2.00 / y: -1.00 / z: -1.00 @ 2 0.5 0.5"}, {}},
    {19, false, {cube_top}, 6, {"6 [m²] @ 0.5 0.5 0.5"}, {}},
    {20, false, {cube_corner, box_side}, 2, {"2.00 [m] @ 2 1 1"}, {}},
    {21, false, {{0, {0.01, 0.99, 0.99}}, {1, {3.5, 0.01, 2.001}}}, 1.41, {"1.41 [m] @ 0 0.5 1.5"}, {}},
    {22, false, top_corners, 0.5, {"0.50 [m²] @ 0.8333 0.5 1"}, {}},
    {23, true, {cube_top}, 90, {"90 [°] @ 0.5 0.5 1"}, {}},
    {24, true, {cube_top, cube_side}, 90, {"90 [°] @ 0.75 0.5 0.75"}, {"90 [°] @ 0.5 0.5 1"}},
    {25, false, {cube_side}, 45, {"45 [°] @ 1 0.5 0.5"}, {}},
    {26, false, {{1, {3.01, 0.02, 1.5}}}, 90, {"90.00 [°] @ 3 0 1"}, {}},
    {27, false, top_corners, 90, {"90.00 [°] @ 0.75 0.25 1"}, {}},
    {28, true, {cube_top}, 0, {"1.41 [m] @ 0.5 0.5 1"}, {}},
    // The box's top corner lies beside the cube's side: the nearest point of the side is its top edge.
    {29, false, {{1, {3.01, 0.01, 1.99}}, cube_side}, 2.236, {"2.24 [m] @ 2 0 1.5"}, {}},
    {30, true, {cube_side, box_side}, 0, {"2.00 [m]"}, {}},
    {31, false, {cube_corner}, 0, {"x: 1.00 / y: 1.00 / z: 1.00 @ 1 1 1"}, {}},
    {32, false, top_corners, 90, {"90.00 [°] @ 0.75 0.25 1"}, {"90.00 [°] @ 0.5 0 1"}},
    {33,
     false,
     {{0, cube_top.point, true}, {1, box_top.point, true}},
     2,
     {"2 [pcs] @ 2 0.5 0.75"},
     {"2 [pcs] @ 0.5 0.5 0.5"}},
    {34,
     false,
     {{0, cube_top.point, true}, {1, box_top.point, true}},
     2,
     {"2 [pcs] @ 2 0.5 0.75"},
     {"2 [pcs] @ 0.5 0.5 0.5"}},
};

double tidy(double x) {
    const double r = std::round(x * 1e6) / 1e6;
    return r == 0 ? 0 : r; // no "-0"
}

// "text @ x y z", the places in four significant digits.
std::string shown(const Measure_Label& l) {
    std::string text =
        l.block ? utf8(l.lines[0]) + " / " + utf8(l.lines[1]) + " / " + utf8(l.lines[2]) : utf8(l.text);
    char place[96];
    std::snprintf(place, sizeof place, " @ %.4g %.4g %.4g", tidy(l.at.x), tidy(l.at.y), tidy(l.at.z));
    return text + place;
}

// The labels as the row states them: sorted (areas and products are held by product, in no order
// the user sees), and cut to their text where the row gives no place.
std::vector<std::string> labels_as_in(const std::vector<Measure_Label>& labels,
                                      const std::vector<std::string>& row) {
    const bool places =
        std::all_of(row.begin(), row.end(), [](const std::string& t) { return t.find(" @ ") != t.npos; });
    std::vector<std::string> out;
    for (const Measure_Label& l : labels) {
        std::string t = shown(l);
        if (!places) t = t.substr(0, t.find(" @ "));
        out.push_back(t);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

BOOST_AUTO_TEST_SUITE(measure_labels)

BOOST_DATA_TEST_CASE(values_are_rounded_by_each_precision_of_the_picker, bdata::make(rounding_rows), row) {
    BOOST_TEST(utf8(fixed_label_text(1234.56789, row.decimals, u"m")) == row.fixed);
    BOOST_TEST(utf8(general_label_text(1234.56789, row.decimals, u"m")) == row.general);
}

BOOST_AUTO_TEST_CASE(coordinates_print_with_one_width_from_the_longest_value) {
    std::u32string lines[3];
    coordinate_lines({1.5, 10.25, 100.125}, 2, lines);
    // "100.13" is the longest "%.15g" text of the rounded values: six characters.
    BOOST_TEST(utf8(lines[0]) == "x:   1.50");
    BOOST_TEST(utf8(lines[1]) == "y:  10.25");
    BOOST_TEST(utf8(lines[2]) == "z: 100.13");
}

BOOST_AUTO_TEST_CASE(per_product_labels_show_each_products_weight_and_one_piece) {
    Box_Product a({0, 0, 0}, {1, 1, 1}), b({0, 0, 0}, {2, 1, 1}, {5, 0, 0});
    a->centre = {0.5, 0.5, 0.5};
    b->centre = {1, 0.5, 0.5};
    Measurement m;
    add_measured_product(m.measured_products, &a.product);
    add_measured_product(m.measured_products, &b.product);
    Measure_Label_Settings s;
    s.multiple = true;
    s.precision = 1;
    s.units.unit_kg = true;
    s.density = 7860;
    std::vector<Measure_Label> weights = measurement_labels(m, 13, {}, s, false);
    BOOST_REQUIRE(weights.size() == 2u);
    BOOST_TEST(utf8(weights[0].text) == "7860 [kg]");
    BOOST_TEST(utf8(weights[1].text) == "15720 [kg]");
    // Each label stands at its product's centre, moved with the product.
    BOOST_TEST(weights[1].at == Vector3d(6, 0.5, 0.5));
    s.units.unit_kg = false;
    weights = measurement_labels(m, 13, {}, s, false);
    BOOST_TEST(utf8(weights[1].text) == "15.7 [t]");
    s.units.counting_unit = u"pcs";
    const std::vector<Measure_Label> counts = measurement_labels(m, 16, {}, s, false);
    BOOST_REQUIRE(counts.size() == 2u);
    BOOST_TEST(utf8(counts[0].text) == "1 [pcs]");
    // Without multiple measurement one label at the mean of the centres carries the total.
    s.multiple = false;
    Measure_Label_Values v;
    v.value = 2;
    const std::vector<Measure_Label> total = measurement_labels(m, 16, v, s, false);
    BOOST_REQUIRE(total.size() == 1u);
    BOOST_TEST(utf8(total[0].text) == "2 [pcs]");
    BOOST_TEST(total[0].at == Vector3d(3.25, 0.5, 0.5));
    clear_measured_products(m.measured_products);
}

BOOST_DATA_TEST_CASE(a_products_weight_label_weighs_it_in_each_unit_system, bdata::make(weight_rows), row) {
    Box_Product cube({0, 0, 0}, {1, 1, 1});
    Measurement m;
    add_measured_product(m.measured_products, &cube.product);
    Measure_Label_Settings s;
    s.multiple = true;
    s.precision = 2;
    s.density = 7860;
    s.units.unit_system = row.unit_system;
    s.units.unit_kg = row.kilograms;
    const std::vector<Measure_Label> labels = measurement_labels(m, 13, {}, s, false);
    BOOST_REQUIRE(labels.size() == 1u);
    BOOST_TEST(utf8(labels[0].text) == row.text);
    clear_measured_products(m.measured_products);
}

BOOST_AUTO_TEST_CASE(segment_labels_convert_their_lengths_once) {
    Measurement m;
    m.segments.segments.push_back({at({0, 0, 0}), at({2, 0, 0})});
    m.segments.segments.push_back({at({2, 0, 0}), at({2, 1.5, 0})});
    Measure_Label_Settings s;
    s.multiple = true;
    s.precision = 0;
    s.units.unit_system = 1; // millimetres
    const std::vector<Measure_Label> lengths = measurement_labels(m, 10, {}, s, false);
    BOOST_REQUIRE(lengths.size() == 2u);
    BOOST_TEST(utf8(lengths[0].text) == "2000 [mm]");
    BOOST_TEST(utf8(lengths[1].text) == "1500 [mm]");
    BOOST_TEST(lengths[1].at == Vector3d(2, 0.75, 0));
    // The polygon's area arrives in display units and every segment shows it as it came.
    Measure_Label_Values v;
    v.value = 1500000;
    const std::vector<Measure_Label> areas = measurement_labels(m, 22, v, s, false);
    BOOST_REQUIRE(areas.size() == 2u);
    BOOST_TEST(utf8(areas[0].text) == "1500000 [mm²]");
    BOOST_TEST(utf8(areas[1].text) == "1500000 [mm²]");
}

BOOST_AUTO_TEST_CASE(suppressed_labels_and_the_first_point_show_nothing) {
    Measurement m;
    m.segments.segments.push_back({at({1, 1, 1}), at({1, 1, 1})});
    BOOST_TEST(measurement_labels(m, 10, {}, {}, false).empty());
    m.segments.segments.push_back({at({1, 1, 1}), at({2, 1, 1})});
    Measure_Label_Values v;
    v.value = 1;
    v.suppressed = true;
    BOOST_TEST(measurement_labels(m, 10, v, {}, false).empty());
}

BOOST_AUTO_TEST_CASE(the_hover_label_shows_the_length_to_the_cursor_from_the_first_point) {
    Measurement m;
    m.segments.segments.push_back({at({0, 0, 0}), at({0, 0, 0})});
    m.hover_segments.segments.push_back({at({0, 0, 0}), at({0, 3, 4})});
    Measure_Label_Settings s;
    s.hovering = true;
    s.precision = 2;
    const std::vector<Measure_Label> hover = measurement_labels(m, 10, {}, s, true);
    BOOST_REQUIRE(hover.size() == 1u);
    BOOST_TEST(utf8(hover[0].text) == "5.00 [m]");
    BOOST_TEST(hover[0].at == Vector3d(0, 1.5, 2));
    // Without a product under the cursor there is no hover label.
    s.hovering = false;
    BOOST_TEST(measurement_labels(m, 10, {}, s, true).empty());
}

BOOST_AUTO_TEST_CASE(the_offset_mode_shows_the_offset_as_a_coordinate_block) {
    Measurement m;
    m.segments.segments.push_back({at({0, 0, 0}), at({2, 4, 6})});
    Measure_Label_Values v;
    v.offset[0] = 2, v.offset[1] = 4, v.offset[2] = 6;
    Measure_Label_Settings s;
    s.precision = 1;
    const std::vector<Measure_Label> block = measurement_labels(m, 18, v, s, false);
    BOOST_REQUIRE(block.size() == 1u);
    BOOST_TEST(block[0].block);
    BOOST_TEST(utf8(block[0].lines[0]) == "x: 2.0");
    BOOST_TEST(block[0].at == Vector3d(1, 2, 3));
}

namespace {

// A corner 3,000,001 ft east of the file's origin (914,400.3048 m), a quarter foot north and three
// feet up, read in each unit system: the numbers and the symbol beside them in the same unit.
struct Coordinate_Unit_Row {
    int unit_system;
    const char* x;
    const char* y;
    const char* z;
    const char* unit;
};
std::ostream& operator<<(std::ostream& os, const Coordinate_Unit_Row& r) {
    return os << "system " << r.unit_system;
}
const Coordinate_Unit_Row coordinate_unit_rows[] = {
    {0, "x: 914400.305", "y:      0.076", "z:      0.914", "m"},
    {1, "x: 914400304.800", "y:      76.200", "z:     914.400", "mm"},
    {2, "x: 3000001.000", "y:   0.250", "z:   3.000", "ft"},
    {3, "x: 3000001.000", "y:   0.250", "z:   3.000", "ft"},
    {4, "x: 36000012.000", "y:    3.000", "z:   36.000", "in"},
};

} // namespace

BOOST_DATA_TEST_CASE(a_coordinate_block_names_the_unit_its_numbers_are_in, bdata::make(coordinate_unit_rows),
                     row) {
    Measurement m;
    const Vector3d corner(914400.3048, 0.0762, 0.9144);
    m.segments.segments.push_back({at(corner), at(corner)});
    Measure_Label_Settings s;
    s.units.unit_system = row.unit_system;
    for (const std::uint8_t mode : {std::uint8_t(17), std::uint8_t(31)}) {
        const std::vector<Measure_Label> block = measurement_labels(m, mode, {}, s, false);
        BOOST_REQUIRE(block.size() == 1u);
        BOOST_TEST(block[0].block);
        BOOST_TEST(utf8(block[0].lines[0]) == row.x);
        BOOST_TEST(utf8(block[0].lines[1]) == row.y);
        BOOST_TEST(utf8(block[0].lines[2]) == row.z);
        BOOST_TEST(utf8(block[0].unit) == row.unit);
    }
    // The offset mode's values come in display units already; its block names the same unit.
    Measure_Label_Values v;
    v.offset[0] = 1, v.offset[1] = 2, v.offset[2] = 3;
    const std::vector<Measure_Label> offset = measurement_labels(m, 18, v, s, false);
    BOOST_REQUIRE(offset.size() == 1u);
    BOOST_TEST(utf8(offset[0].unit) == row.unit);
}

BOOST_DATA_TEST_CASE(each_mode_labels_what_its_clicks_measured_and_undo_takes_back_the_last_step,
                     bdata::make(mode_rows), row) {
    Box_Product cube({0, 0, 0}, {1, 1, 1});
    Box_Product box({0, 0, 0}, {1, 1, 2}, {3, 0, 0});
    cube->centre = {0.5, 0.5, 0.5};
    box->centre = {0.5, 0.5, 1};
    Ifc_Product* products[] = {&cube.product, &box.product};
    Measurement m;
    m.kind = static_cast<std::uint8_t>(row.mode);
    m.multiple = row.multiple;
    for (const Click& c : row.clicks) {
        Measure_Pick_Input in;
        in.mode = static_cast<std::uint8_t>(row.mode);
        in.flags = measure_pick_act | (c.ctrl ? measure_pick_add : 0u);
        in.hovered = products[c.product];
        in.point = c.point;
        m.measure_pick(in);
    }
    Measure_Label_Values v;
    v.value = row.value;
    v.offset[0] = 2, v.offset[1] = -1, v.offset[2] = -1;
    Measure_Label_Settings s;
    s.precision = 2;
    s.multiple = row.multiple;
    const auto mode = static_cast<std::uint8_t>(row.mode);
    BOOST_TEST(labels_as_in(measurement_labels(m, mode, v, s, false), row.shown) == sorted(row.shown),
               boost::test_tools::per_element());
    m.undo_last();
    BOOST_TEST(labels_as_in(measurement_labels(m, mode, v, s, false), row.after_undo) ==
                   sorted(row.after_undo),
               boost::test_tools::per_element());
    clear_measured_products(m.measured_products);
}

BOOST_AUTO_TEST_CASE(the_offset_mode_hovering_shows_the_length_from_its_first_point) {
    Box_Product cube({0, 0, 0}, {1, 1, 1});
    Measurement m;
    m.kind = 18;
    Measure_Pick_Input in;
    in.mode = 18;
    in.hovered = &cube.product;
    in.point = {0.01, 0.01, 0.01};
    m.measure_pick(in);
    in.preview = true;
    in.point = {0.99, 0.99, 0.99};
    m.measure_pick(in);
    Measure_Label_Settings s;
    s.hovering = true;
    s.precision = 3;
    const std::vector<Measure_Label> hover = measurement_labels(m, 18, {}, s, true);
    BOOST_REQUIRE(hover.size() == 1u);
    BOOST_TEST(utf8(hover[0].text) == "1.732 [m]");
    BOOST_TEST(hover[0].at == Vector3d(0.5, 0.5, 0.5));
    // The position mode's hover is a point: no length to show.
    m.hover_segments.segments.clear();
    in.mode = 17;
    m.measure_pick(in);
    BOOST_TEST(m.hover_segments.segments.size() == 1u);
    BOOST_TEST(measurement_labels(m, 17, {}, s, true).empty());
}

BOOST_AUTO_TEST_CASE(the_current_plane_shows_its_position_with_three_decimals) {
    ViewOptions options;
    options.cutting = 1;
    CuttingPlane plane;
    plane.normal = {0, 0, -1};
    plane.point = {4, 5, 2.5};
    options.cutting_planes.push_back(plane);
    Measure_Label label;
    BOOST_TEST(current_plane_position(options, {0, 0, 0}) == 2.5);
    BOOST_REQUIRE(cutting_plane_offset_label(options, {0, 0, 0}, 0, label));
    BOOST_TEST(utf8(label.text) == "2.500 [m]");
    BOOST_TEST(label.at == Vector3d(4, 5, 2.5));
    BOOST_REQUIRE(cutting_plane_offset_label(options, {0, 0, 0}, 1, label));
    BOOST_TEST(utf8(label.text) == "2500.000 [mm]");
    // Through the coordinate origin the plane shows no position; nor with the offset display off.
    BOOST_TEST(!cutting_plane_offset_label(options, {0, 0, 2.5}, 0, label));
    options.draw_cutting_offset = 0;
    BOOST_TEST(!cutting_plane_offset_label(options, {0, 0, 0}, 0, label));
}

BOOST_AUTO_TEST_CASE(the_cut_preview_faces_the_previous_point_except_across_a_face) {
    Box_Product cube({0, 0, 0}, {1, 1, 1});
    Measurement m;
    // Across x the normal turns towards the previous preview point.
    BOOST_TEST(compute_cut_preview(1, {0.5, 0.5, 1}, m, {2, 0, 0}).normal == Vector3d(1, 0, 0));
    BOOST_TEST(compute_cut_preview(1, {0.5, 0.5, 1}, m, {-2, 0, 0}).normal == Vector3d(-1, 0, 0));
    // Without a hovered face or edge the square lies unrotated through the point.
    BOOST_TEST(compute_cut_preview(4, {0.5, 0.5, 1}, m, {0, 0, 5}).normal == Vector3d(0, 0, 0));
    BOOST_TEST(compute_cut_preview(5, {0.5, 0.5, 1}, m, {0, 0, 5}).point == Vector3d(0.5, 0.5, 1));
    // Across the hovered face its normal stands, wherever the previous point was.
    Area_List top;
    collect_nearest_product_area(&cube.product, {0.5, 0.5, 1}, top);
    BOOST_REQUIRE(top.size() == 1u);
    m.hover_areas.toggle(*top.front());
    BOOST_TEST(compute_cut_preview(4, {0.5, 0.5, 1}, m, {0, 0, -5}).normal == Vector3d(0, 0, 1));
    // Across the hovered edge: the point moves onto the edge, its nearer end is the second point.
    m.hover_segments.segments.push_back({at({0, 0, 1}), at({1, 0, 1})});
    const Cut_Preview edge = compute_cut_preview(5, {0.8, 0.1, 1}, m, {-3, 0, 0});
    BOOST_TEST(edge.normal == Vector3d(-1, 0, 0));
    BOOST_TEST(edge.point == Vector3d(0.8, 0, 1));
    BOOST_TEST(edge.has_second);
    BOOST_TEST(edge.second == Vector3d(1, 0, 1));
}

BOOST_AUTO_TEST_SUITE_END()
