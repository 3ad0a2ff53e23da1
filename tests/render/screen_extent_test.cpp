// Which boxes the passes may leave out or draw as their boxes: outside the frustum, below half a
// pixel, or visible.
#include "render/screen_extent.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>

namespace {

using OpenGL::Screen_Extent;

// Sixteen values in OpenGL's column order, so the translation would stand in the last four. As
// projection and view both, it makes a box's coordinates the normalised device coordinates
// themselves, with the view running from -1 to 1.
const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// A perspective of 90 degrees, aspect 1, near 1, far 100, as glFrustum(-1, 1, -1, 1, 1, 100).
const double perspective[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -101.0 / 99, -1, 0, 0, -200.0 / 99, 0};

// One box with the class it must get; the box is placed by no matrix of its own.
struct Extent_Case {
    const char* name;
    // Chooses the projection only. The view matrix is the identity either way, so in perspective
    // the eye sits at the origin and looks down negative z.
    bool perspective;
    // Opposite corners; a min above its max stands for an empty box.
    OpenGL::Vector3d min, max;
    Screen_Extent expected;
};
// Boost prints each sample of a data test through this operator, so a failure shows the case's
// name.
std::ostream& operator<<(std::ostream& out, const Extent_Case& c) {
    return out << c.name;
}

// The viewport is 100 x 100 pixels: one unit of normalised device coordinates is 50 pixels.
const Extent_Case extent_cases[] = {
    {"a box in the middle is visible", false, {-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}, Screen_Extent::visible},
    {"a box right of the view is outside", false, {1.5, 0, 0}, {3, 1, 0}, Screen_Extent::outside},
    {"a box above the view is outside", false, {0, 1.01, 0}, {1, 2, 0}, Screen_Extent::outside},
    {"a box beyond the far plane is outside", false, {0, 0, 1.5}, {1, 1, 2}, Screen_Extent::outside},
    {"a box across the view's edge is visible", false, {0.9, 0.9, 0}, {1.5, 1.5, 0}, Screen_Extent::visible},
    // 0.008 units are 0.4 pixels.
    {"a box of 0.4 pixels is below a pixel",
     false,
     {0.1, 0.1, 0},
     {0.108, 0.108, 0.5},
     Screen_Extent::below_a_pixel},
    {"0.6 pixels across is visible", false, {0.1, 0.1, 0}, {0.112, 0.108, 0}, Screen_Extent::visible},
    {"0.6 pixels high is visible", false, {0.1, 0.1, 0}, {0.108, 0.112, 0}, Screen_Extent::visible},
    {"a tiny box outside is outside", false, {2, 2, 0}, {2.001, 2.001, 0}, Screen_Extent::outside},
    {"an empty box is visible", false, {1, 1, 1}, {0, 0, 0}, Screen_Extent::visible},
    {"far away in perspective a box shrinks below a pixel",
     true,
     {0, 0, -90},
     {0.5, 0.5, -89.5},
     Screen_Extent::below_a_pixel},
    {"near in perspective the same box is visible",
     true,
     {0, 0, -5},
     {0.5, 0.5, -4.5},
     Screen_Extent::visible},
    {"a box behind the eye is outside", true, {-1, -1, 2}, {1, 1, 3}, Screen_Extent::outside},
    {"a tiny box around the eye lies before the near plane",
     true,
     {-0.001, -0.001, -0.001},
     {0.001, 0.001, 0.001},
     Screen_Extent::outside},
    {"a box reaching from behind the eye into the view is visible",
     true,
     {-0.1, -0.1, -5},
     {0.1, 0.1, 2},
     Screen_Extent::visible},
};

} // namespace

BOOST_AUTO_TEST_SUITE(screen_extent)

BOOST_DATA_TEST_CASE(box_classes, boost::unit_test::data::make(extent_cases), c) {
    // In perspective x and y are divided by the distance -z: a corner at 0.5 lies 0.5 / 89.5 * 50
    // = 0.28 pixels from the centre at z -89.5, but 5.6 pixels at z -4.5.
    const OpenGL::Screen_Extent_Test test(c.perspective ? perspective : identity, identity, 100, 100);
    // The inner parentheses hand BOOST_TEST a plain bool, so Screen_Extent needs no output
    // operator.
    BOOST_TEST((test.classify(c.min, c.max, OpenGL::Matrix()) == c.expected));
}

// Unplaced, both boxes here would be visible, so a classify that ignored its matrix would fail
// both checks.
BOOST_AUTO_TEST_CASE(the_placement_moves_the_box_before_the_test) {
    const OpenGL::Screen_Extent_Test test(identity, identity, 100, 100);
    OpenGL::Matrix moved;
    // Puts the box at x 4.5 to 5.5, wholly past the right edge at 1.
    moved.translate(5, 0, 0);
    BOOST_TEST((test.classify({-0.5, -0.5, 0}, {0.5, 0.5, 0}, moved) == Screen_Extent::outside));
    OpenGL::Matrix shrunk;
    // The box, 2 units wide, shrinks to 0.002 units, which is 0.1 pixels.
    shrunk.scale(0.001, 0.001, 1);
    BOOST_TEST((test.classify({-1, -1, 0}, {1, 1, 0}, shrunk) == Screen_Extent::below_a_pixel));
}

BOOST_AUTO_TEST_SUITE_END()
