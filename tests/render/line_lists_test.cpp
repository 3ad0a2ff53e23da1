// The segments a line list draws: each segment once, whichever way round it is listed, in the
// order of its first listing.
#include "render/gl_display_lists.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

namespace bdata = boost::unit_test::data;
using OpenGL::Vector3d;

namespace {

struct Segments_Case {
    const char* name;
    std::vector<Vector3d> points;
    std::vector<std::uint32_t> kept;
};

std::ostream& operator<<(std::ostream& out, const Segments_Case& c) {
    return out << c.name;
}

const Vector3d a(0, 0, 0), b(1, 0, 0), c(1, 1, 0), d(0, 1, 2);
const double nan = std::numeric_limits<double>::quiet_NaN();

// Kept numbers count segments, not points: segment k joins points 2k and 2k+1, and a last point
// without a partner makes none. In "listed each way round", segments 2 (c, b) and 3 (d, a) repeat
// 0 and 1 reversed, leaving 0 and 1. Plain == on coordinates would fail two rows: it holds 0.0 and
// -0.0 equal, though both segments must stay, and a NaN unequal to itself, though segment 1 must
// go as the reverse of 0.
const Segments_Case segment_cases[] = {
    {"none", {}, {}},
    {"a lone odd point", {a}, {}},
    {"distinct, in order", {c, d, a, b, b, c}, {0, 1, 2}},
    {"the reverse of an earlier one", {a, b, c, d, b, a}, {0, 1}},
    {"listed each way round, the first kept", {b, c, a, d, c, b, d, a}, {0, 1}},
    {"the same way round twice", {a, b, a, b, a, b}, {0}},
    {"sharing one end only", {a, b, a, c, c, a}, {0, 1}},
    {"an odd point after them", {a, b, b, a, c}, {0}},
    {"a signed zero is another end", {Vector3d(0, 0, 0), b, Vector3d(-0.0, 0, 0), b}, {0, 1}},
    {"not-a-number ends", {Vector3d(nan, 0, 0), b, b, Vector3d(nan, 0, 0), a, b}, {0, 2}},
    {"a point segment", {a, a, a, a, b, b}, {0, 2}},
};

} // namespace

BOOST_AUTO_TEST_SUITE(line_lists)

BOOST_DATA_TEST_CASE(each_segment_is_drawn_once_whichever_way_round, bdata::make(segment_cases), s) {
    const std::vector<std::uint32_t> kept = OpenGL::distinct_segments(s.points);
    // Compared position by position, so the order of the kept segments is checked too.
    BOOST_TEST(kept == s.kept, boost::test_tools::per_element());
}

BOOST_AUTO_TEST_SUITE_END()
