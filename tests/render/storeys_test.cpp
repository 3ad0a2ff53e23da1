// The order of the storeys the view keeps: by elevation when both have one and they differ, else by
// the lowest z of their boxes.
#include "render/ifc_renderer.h"

#include <ostream>

namespace {

struct Storey_Order_Case {
    const char* name;
    bool a_has, b_has;
    double a_elevation, b_elevation;
    double a_min_z, b_min_z;
    bool a_first;
};

std::ostream& operator<<(std::ostream& out, const Storey_Order_Case& c) { return out << c.name; }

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
    BOOST_TEST((b < a) == !c.a_first);
}

BOOST_AUTO_TEST_SUITE_END()
