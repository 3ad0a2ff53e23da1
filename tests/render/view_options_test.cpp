/*
 * Checks the view options and the plain functions built on them: clip equations from cutting
 * planes, the interaction mode byte, unit texts for measuring, and how products are coloured with
 * transparency overrides. Most tests fill a ViewOptions by hand, pass it to one function and
 * compare the result; unit texts, mode cycling and alpha shifts run from tables with a row per
 * case. Colouring goes through a callback that writes to the shared list coloured, so the tests
 * that read it clear it first.
 */
#include "render/view_options.h"

#include "model/product/ifc_product.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <memory>
#include <ostream>

namespace bdata = boost::unit_test::data;
using OpenGL::Vector3d;

namespace {

// The offset widens the kept side, against the direction of the normal; 0 leaves the boundary on
// the point.
CuttingPlane plane(Vector3d n, Vector3d p, double offset = 0) {
    CuttingPlane c;
    c.normal = n;
    c.point = p;
    c.offset = offset;
    return c;
}

// Value of the clip equation at x: zero on the boundary, positive on the side that is kept,
// negative where the point is cut away.
double keep_side(const Clip_Equation& e, const Vector3d& x) {
    return e[0] * x.x + e[1] * x.y + e[2] * x.z + e[3];
}

// Input and expected text of one measuring case. The text points to a literal, so rows can be
// copied freely.
struct Unit_Row {
    int mode, system;
    bool weight, unit_kg;
    const char16_t* text;
};
std::ostream& operator<<(std::ostream& os, const Unit_Row& r) {
    return os << "mode " << r.mode << " system " << r.system << " weight " << r.weight << " kg " << r.unit_kg;
}
// Modes without a unit give an empty text. Angles and piece counts read the same in the unit
// systems listed, while lengths, areas and weights follow the system.
const Unit_Row unit_rows[] = {
    {0, 0, false, false, u""},
    {5, 0, false, false, u""},
    {35, 0, false, false, u""},
    {6, 0, false, false, u"m\u00B3"},
    {7, 1, false, false, u"mm\u00B2"},
    {22, 2, false, false, u"ft\u00B2"},
    {24, 0, false, false, u"\u00B0"},
    {32, 3, false, false, u"\u00B0"},
    {17, 4, false, false, u"in"},
    {31, 0, false, false, u"m"},
    {8, 1, false, false, u"mm"},
    // Weight: without the flag by the unit system, with it by the kg setting.
    {13, 0, false, false, u"t"},
    {13, 2, false, false, u"lb"},
    {13, 0, true, true, u"kg"},
    {13, 3, true, false, u"sh.t."},
    {16, 0, false, false, u"pcs"},
    {34, 2, false, false, u"pcs"},
};

// Going by -1 raises the mode and wraps from 5 to 1; by 1 lowers it and wraps from 1 to 5. A
// direction of 0 lowers it as well, so 3 becomes 2. Modes outside 1 to 5 stay.
struct Cycle_Row {
    uint8_t from;
    int direction;
    uint8_t to;
};
std::ostream& operator<<(std::ostream& os, const Cycle_Row& r) {
    // A uint8_t would be printed as a character, hence the cast to int, here and in the checks.
    return os << int(r.from) << " by " << r.direction;
}
const Cycle_Row cycle_rows[] = {{1, -1, 2}, {5, -1, 1}, {5, 1, 4}, {1, 1, 5},
                                {3, 0, 2},  {0, -1, 0}, {6, 1, 6}, {17, -1, 17}};

// a is a product's own alpha, s0 and s the selected value before and after, min and max the
// smallest and largest override. The result is a + s - s0 if that lies within min and max,
// otherwise s.
struct Shift_Row {
    uint8_t a, s0, s, min, max, expected;
};
std::ostream& operator<<(std::ostream& os, const Shift_Row& r) {
    return os << "a " << int(r.a) << " from " << int(r.s0) << " to " << int(r.s);
}
const Shift_Row shift_rows[] = {
    {30, 26, 40, 30, 30, 40}, // 44 would pass the largest override: it becomes the new value
    {30, 26, 40, 30, 60, 44}, // room above: shifted by the change
    {60, 40, 30, 30, 60, 50}, // lowering shifts down
    {30, 40, 30, 30, 60, 30}, // 20 would fall below the smallest: the new value
    {77, 0, 40, 30, 90, 40},  // nothing applied before: every override takes the new value
    {77, 40, 40, 30, 90, 40}, // no change: the new value
};

// Records the alpha each product was coloured with.
std::vector<std::pair<Ifc_Product*, uint8_t>> coloured;
// The callback receives no test state, so it records into the list above. Alpha 0 stands for a
// call made without per-product transparency.
void record_colouring(Ifc_Product& p, const Colour_View_Options& o) {
    coloured.push_back({&p, o.per_product_transparency ? o.transparent_alpha : uint8_t(0)});
}

} // namespace

BOOST_AUTO_TEST_SUITE(view_options)

BOOST_AUTO_TEST_CASE(defaults) {
    ViewOptions v;
    BOOST_TEST(v.colours.general_alpha == 255);
    BOOST_TEST(v.colours.transparent_alpha == 26);
    BOOST_TEST(v.colours.opaque_alpha == 255);
    BOOST_TEST(v.filter_mask == 511u);
    BOOST_TEST(v.clip_plane_count == 6);
    BOOST_TEST(v.flattened_kind == 2);
    BOOST_TEST(v.flattened_factor == 1.0);
    BOOST_TEST((v.move_allowed[0] && v.move_allowed[1] && v.move_allowed[2]));
    BOOST_TEST(v.fill_slice == 1);
}

BOOST_AUTO_TEST_CASE(no_planes_with_slice_on_is_no_slice_mode_and_loads_nothing) {
    ViewOptions v;
    v.slice = 1;
    v.cutting = 1;
    // Both switches are on, yet without a plane there is nothing to slice, so the mode must not
    // count as active.
    BOOST_TEST(!v.has_slice_planes());
    BOOST_TEST(!v.slice_mode());
    BOOST_TEST(clip_plane_equations(v).empty());
    for (bool on : clip_planes_enabled(v, true, -1))
        BOOST_TEST(!on);
}

BOOST_AUTO_TEST_CASE(each_plane_keeps_the_side_its_normal_points_to_less_the_offset) {
    ViewOptions v;
    v.cutting_planes = {plane({0, 0, 1}, {0, 0, 3}, 0.5), plane({1, 0, 0}, {2, 0, 0})};
    const auto eq = clip_plane_equations(v);
    BOOST_REQUIRE(eq.size() == 2u);
    // The value is the distance from the point along the normal plus the offset: 0.5 at z = 3, 0
    // at 2.5 and -0.5 at 2.
    BOOST_TEST(keep_side(eq[0], {0, 0, 3}) == 0.5);
    BOOST_TEST(keep_side(eq[0], {7, 7, 2.5}) == 0.0);
    BOOST_TEST(keep_side(eq[0], {0, 0, 2}) < 0);
    BOOST_TEST(keep_side(eq[1], {3, 0, 0}) > 0);
}

BOOST_AUTO_TEST_CASE(slice_mode_keeps_a_thin_slab_of_the_current_plane) {
    ViewOptions v;
    v.cutting = 1;
    v.slice = 1;
    v.cutting_planes = {plane({0, 0, 1}, {0, 0, 3}), plane({1, 0, 0}, {2, 0, 0}, 0.2)};
    v.current_plane = 1;
    auto eq = clip_plane_equations(v);
    // These are the two faces of the slab, not one equation for each of the two planes.
    BOOST_REQUIRE(eq.size() == 2u);
    const auto kept = [&](double x) {
        return keep_side(eq[0], {x, 0, 0}) >= 0 && keep_side(eq[1], {x, 0, 0}) >= 0;
    };
    BOOST_TEST(kept(2.0));
    // The slab reaches from the offset behind the point to the offset plus 0.1 in front of it: 2 -
    // 0.2 = 1.8 and 2 + 0.2 + 0.1 = 2.3.
    BOOST_TEST(kept(1.8));
    BOOST_TEST(kept(2.3));
    BOOST_TEST(!kept(1.79));
    BOOST_TEST(!kept(2.31));
    // An index outside the planes slices with plane 0.
    v.current_plane = -1;
    eq = clip_plane_equations(v);
    BOOST_TEST(keep_side(eq[0], {0, 0, 3}) == 0.0);
    BOOST_TEST(keep_side(eq[1], {0, 0, 3.1}) == 0.0, boost::test_tools::tolerance(1e-12));
    // Two clip planes are in use while slicing.
    const auto on = clip_planes_enabled(v, true, -1);
    BOOST_TEST((on[0] && on[1] && !on[2]));
}

BOOST_AUTO_TEST_CASE(clip_planes_enabled_all_but_one_or_only_one) {
    ViewOptions v;
    // Three planes, but the answer has six entries, one for each possible clip plane. With true
    // the index names the plane left out, and -1 leaves out none; with false it names the only one
    // switched on, and an index without a plane gives none.
    v.cutting_planes = {plane({0, 0, 1}, {}), plane({1, 0, 0}, {}), plane({0, 1, 0}, {})};
    BOOST_TEST(
        (clip_planes_enabled(v, true, 1) == std::vector<bool>{true, false, true, false, false, false}));
    BOOST_TEST(
        (clip_planes_enabled(v, true, -1) == std::vector<bool>{true, true, true, false, false, false}));
    BOOST_TEST(
        (clip_planes_enabled(v, false, 2) == std::vector<bool>{false, false, true, false, false, false}));
    BOOST_TEST((clip_planes_enabled(v, false, 4) == std::vector<bool>(6, false)));
    BOOST_TEST((clip_planes_enabled(v, false, -1) == std::vector<bool>(6, false)));
    // Previewing planes draws them without clipping.
    v.plane_preview = 1;
    BOOST_TEST((clip_planes_enabled(v, true, -1) == std::vector<bool>(6, false)));
}

BOOST_AUTO_TEST_CASE(cutting_planes_become_kernel_planes_through_their_points) {
    ViewOptions v;
    v.cutting_planes = {plane({0, 0, 1}, {0, 0, 3}), plane({1, 0, 0}, {-2, 5, 5})};
    const auto planes = cutting_planes_as_planes(v);
    BOOST_REQUIRE(planes.size() == 2u);
    BOOST_TEST(OpenGL::plane_distance(planes[0], {9, 9, 3}) == 0.0);
    // The distance is signed and grows along the normal, so a point one unit above the plane gives
    // 1, not -1.
    BOOST_TEST(OpenGL::plane_distance(planes[0], {0, 0, 4}) == 1.0);
    BOOST_TEST(OpenGL::plane_distance(planes[1], {-2, 0, 0}) == 0.0);
}

BOOST_AUTO_TEST_CASE(six_planes_are_the_most) {
    ViewOptions v;
    for (int i = 0; i < 5; ++i)
        v.cutting_planes.push_back(plane({0, 0, 1}, {0, 0, double(i)}));
    BOOST_TEST(v.can_add_cutting_plane());
    v.cutting_planes.push_back(plane({0, 0, 1}, {0, 0, 9}));
    // The planes are a plain vector that accepts more, so the limit holds only where callers ask
    // this first.
    BOOST_TEST(!v.can_add_cutting_plane());
}

BOOST_DATA_TEST_CASE(cut_modes_cycle_and_other_modes_stay, bdata::make(cycle_rows), row) {
    Interaction_State s;
    s.mode = row.from;
    s.cycle_cut_mode(row.direction);
    BOOST_TEST(int(s.mode) == int(row.to));
}

BOOST_AUTO_TEST_CASE(mode_byte_operations) {
    Interaction_State s;
    s.set(7, true);
    BOOST_TEST(s.is(7));
    BOOST_TEST(s.is_measure_mode());
    BOOST_TEST(!s.is_cut_mode());
    // Clearing sets the byte to 0, whereas setting a mode replaces the one before: below, 34 takes
    // over from 5 without a clear in between.
    s.set(7, false);
    BOOST_TEST(s.mode == 0);
    s.set(5, true);
    BOOST_TEST(s.is_cut_mode());
    s.set(34, true);
    BOOST_TEST(s.is_measure_mode());
    s.set(35, true);
    BOOST_TEST(!s.is_measure_mode());
}

BOOST_DATA_TEST_CASE(unit_text_of_each_measurement_mode, bdata::make(unit_rows), row) {
    Measure_Unit_Settings settings;
    settings.unit_kg = row.unit_kg;
    // Compared as UTF-8, so that a failure can print both texts.
    BOOST_TEST(measure_unit_text(row.mode, row.system, row.weight, settings).to_utf8() ==
               UnicodeString(row.text).to_utf8());
}

BOOST_DATA_TEST_CASE(per_product_alpha_follows_the_selected_transparency, bdata::make(shift_rows), row) {
    BOOST_TEST(int(shifted_alpha(row.a, row.s0, row.s, row.min, row.max)) == int(row.expected));
}

BOOST_AUTO_TEST_CASE(applying_options_colours_every_product_then_the_overridden_ones_again) {
    Ifc_Product a, b, c;
    ViewOptions v;
    Product_Alpha_Map alphas{{&b, 30}, {&c, 60}};
    Alpha_Shift_State state;
    // The selected value goes from 26 to 40, so overrides shift by 14 within the limits 30 and 60
    // given by the two in the map.
    state.previous_selected = 26;
    v.colours.transparent_alpha = 40;
    coloured.clear();
    apply_view_options({&a, &b, &c}, v, alphas, state, record_colouring);
    // Three calls for all products, then two more for b and c, which have overrides. The first
    // call comes without per-product alpha and records 0.
    BOOST_REQUIRE(coloured.size() == 5u);
    BOOST_TEST(coloured[0].second == 0);
    // 30 + 14 stays below the largest override; 60 + 14 would pass it and takes the new value.
    BOOST_TEST(alphas[&b] == 44);
    BOOST_TEST(alphas[&c] == 40);
    // The new value is remembered as the base of the next shift; otherwise the same 14 would be
    // added again.
    BOOST_TEST(state.previous_selected == 40);
    BOOST_TEST(!state.busy);
    std::vector<Ifc_Product*> listed;
    list_products_with_alpha(alphas, listed);
    BOOST_TEST(listed.size() == 2u);
}

BOOST_AUTO_TEST_CASE(restoring_default_colours_drops_both_overrides) {
    Ifc_Product p;
    p.face_override.present = 1;
    p.face_override.colour = OpenGL::Color{1, 2, 3, 4};
    p.edge_override.present = 1;
    p.edge_override.keep_alpha = 1;
    ViewOptions v;
    coloured.clear();
    restore_default_colours({&p}, v, record_colouring);
    BOOST_TEST(!p.face_override.present);
    BOOST_TEST(!p.edge_override.present);
    BOOST_TEST(!p.edge_override.keep_alpha);
    // Besides dropping the flags, the stored colour returns to opaque grey, so the old one cannot
    // come back if the override is switched on later.
    BOOST_TEST((p.face_override.colour == OpenGL::Color{192, 192, 192, 255}));
    BOOST_TEST(coloured.size() == 1u);
}

BOOST_AUTO_TEST_SUITE_END()
