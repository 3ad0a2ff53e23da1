// The order of the storeys the view keeps: by elevation when both have one and they differ, else by
// the lowest z of their boxes.
#include "render/ifc_renderer.h"

#include <ostream>

namespace {

// Describes two storeys, a and b, and whether a sorts before b. The rows set elevation and box
// against each other where they can, so that using the wrong one turns the result round.
struct Storey_Order_Case {
    const char* name;
    bool a_has, b_has;
    double a_elevation, b_elevation;
    double a_min_z, b_min_z;
    bool a_first;
};

std::ostream& operator<<(std::ostream& out, const Storey_Order_Case& c) {
    return out << c.name;
}

// In the row with only one elevation, a has -5 and would come first if that counted. The boxes
// decide instead, and with 4 against 1 a comes second.
const Storey_Order_Case order_cases[] = {
    {"both elevations, lower first", true, true, 3.0, 6.0, 9.0, 0.0, true},
    {"both elevations, higher second", true, true, 6.0, 3.0, 0.0, 9.0, false},
    {"equal elevations fall back to box", true, true, 3.0, 3.0, 1.0, 2.0, true},
    {"equal elevations fall back to box, reversed", true, true, 3.0, 3.0, 2.0, 1.0, false},
    {"only one elevation uses the box", true, false, -5.0, 0.0, 4.0, 1.0, false},
    {"neither elevation uses the box", false, false, 0.0, 0.0, -1.0, 1.0, true},
};

Storey make_storey(bool has, double elevation, double min_z) {
    Storey s;
    s.has_elevation = has;
    s.elevation = elevation;
    s.min.z = min_z;
    return s;
}

} // namespace

BOOST_AUTO_TEST_SUITE(storeys)

BOOST_DATA_TEST_CASE(storey_order, boost::unit_test::data::make(order_cases), c) {
    Storey a = make_storey(c.a_has, c.a_elevation, c.a_min_z);
    Storey b = make_storey(c.b_has, c.b_elevation, c.b_min_z);
    BOOST_TEST((a < b) == c.a_first);
    // Checks the opposite order too, so each row needs a clear winner: for two storeys that tie
    // completely both comparisons would be false and this line would fail.
    BOOST_TEST((b < a) == !c.a_first);
}

BOOST_AUTO_TEST_SUITE_END()

namespace {

// Sets the box alone, since the expected offsets follow from the boxes and the model's height.
Storey box_storey(double x0, double x1, double y0, double y1, double z0, double z1) {
    Storey s;
    s.min = {x0, y0, z0};
    s.max = {x1, y1, z1};
    return s;
}

// One set of spread factors with the offsets it must give. The first storey is left out because it
// stays where it is in every row.
struct Explode_Case {
    const char* name;
    double fx, fy, fz;
    // The offset of the second and third storey.
    OpenGL::Vector3d second, third;
};
std::ostream& operator<<(std::ostream& out, const Explode_Case& c) {
    return out << c.name;
}

// Three storeys 10 wide, 3 high, the upper ones 2 further along x each; the model is 0 .. 9 high.
const Explode_Case explode_cases[] = {
    {"no spread leaves every storey", 0, 0, 0, {0, 0, 0}, {0, 0, 0}},
    {"vertical spread lifts by the model height", 0, 0, 0.5, {0, 0, 4.5}, {0, 0, 9}},
    {"a negative vertical factor lifts as well", 0, 0, -0.5, {0, 0, 4.5}, {0, 0, 9}},
    // fx > 0: fx (P.max.x - S.min.x) = 0.5 (10 - 2) = 4, then 0.5 (12 - 4) = 4.
    {"positive x spread moves past the storey below", 0.5, 0, 0, {4, 0, 0}, {8, 0, 0}},
    // fx < 0: fx (S.max.x - P.min.x) = -0.5 (12 - 0) = -6, then -0.5 (14 - 2) = -6.
    {"negative x spread moves back past it", -0.5, 0, 0, {-6, 0, 0}, {-12, 0, 0}},
    // 1.24 x (10 - 2) = 9.92; the storeys come down to the model's bottom (0 - 3, 0 - 6).
    {"a wide spread stands the storeys side by side", 1.24, 0, 0, {9.92, 0, -3}, {19.84, 0, -6}},
    {"a wide y spread does so too", 0, 1.24, 0, {0, 12.4, -3}, {0, 24.8, -6}},
    {"with a vertical factor they stay stacked", 1.24, 0, 0.1, {9.92, 0, 0.9}, {19.84, 0, 1.8}},
};

} // namespace

BOOST_AUTO_TEST_SUITE(storey_explode)

BOOST_DATA_TEST_CASE(offsets_by_factor, boost::unit_test::data::make(explode_cases), c) {
    // The storeys are named locals because the function is given their addresses. Each is shifted
    // by 2 along x, so the x rows tell a storey's own edge from its neighbour's.
    const Storey a = box_storey(0, 10, 0, 10, 0, 3), b = box_storey(2, 12, 0, 10, 3, 6),
                 s3 = box_storey(4, 14, 0, 10, 6, 9);
    // 0 and 9 are the model's bottom and top. A vertical factor of 0.5 lifts each storey by 0.5 x
    // 9 = 4.5 more than the one below, so the third rises by 9; a factor of 0.1 gives 0.9 and 1.8.
    const std::vector<OpenGL::Vector3d> offsets =
        storey_explode_offsets({&a, &b, &s3}, 0, 9, c.fx, c.fy, c.fz);
    BOOST_TEST_REQUIRE(offsets.size() == 3u);
    const OpenGL::Vector3d expected[3] = {{0, 0, 0}, c.second, c.third};
    for (int i = 0; i < 3; ++i) {
        // The tolerance is relative, so an expected offset of 0 has to be met exactly.
        BOOST_TEST(offsets[i].x == expected[i].x, boost::test_tools::tolerance(1e-12));
        BOOST_TEST(offsets[i].y == expected[i].y, boost::test_tools::tolerance(1e-12));
        BOOST_TEST(offsets[i].z == expected[i].z, boost::test_tools::tolerance(1e-12));
    }
}

// The factors are not zero, so the empty result comes from the empty list and not from a spread of
// nothing.
BOOST_AUTO_TEST_CASE(no_storeys_give_no_offsets) {
    BOOST_TEST(storey_explode_offsets({}, 0, 9, 1, 1, 1).empty());
}

BOOST_AUTO_TEST_SUITE_END()
