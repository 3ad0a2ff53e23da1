// The value labels of the view's measurement: rounding by each precision of the picker, the
// coordinate block, per-product weights and counts, and values converted only once.
#include "measure_fixture.h"
#include "render/cut_preview.h"
#include "render/measure_labels.h"
#include "render/measure_modes.h"
#include "vector_output.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>
#include <string>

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

MeasurePoint at(const Vector3d& p, Ifc_Product* product = nullptr) {
    return measure_point_at(p, product);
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
