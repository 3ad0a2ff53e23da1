// The minimap's arithmetic: its corner, whether it fits, the reference height and the storey it
// chooses, and how product types are drawn on it.
#include "render/storey_minimap.h"
#include "step/generated/ifc_entity_types.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>

namespace bdata = boost::unit_test::data;

namespace {

struct Corner_Row {
    int position;
    int x, y;
};
std::ostream& operator<<(std::ostream& out, const Corner_Row& r) {
    return out << "position " << r.position;
}
// A 800 x 600 view with a 300 pixel minimap; y counts from the bottom as GL does.
const Corner_Row corner_rows[] = {{0, 0, 0}, {1, 0, 300}, {2, 500, 300}, {3, 500, 0}};

Storey storey_at(double elevation, bool has_elevation = true, double min_z = 0) {
    Storey s;
    s.has_elevation = has_elevation;
    s.elevation = elevation;
    s.min = {0, 0, min_z};
    s.max = {1, 1, min_z + 1};
    return s;
}

struct Drawing_Row {
    int32_t type, parent;
    Minimap_Drawing expected;
};
std::ostream& operator<<(std::ostream& out, const Drawing_Row& r) {
    return out << "type " << r.type << " parent " << r.parent;
}
const Drawing_Row drawing_rows[] = {
    {IfcWall, 0, Minimap_Drawing::filled},
    {IfcWallStandardCase, 0, Minimap_Drawing::filled},
    {IfcColumn, 0, Minimap_Drawing::filled},
    {IfcFooting, 0, Minimap_Drawing::filled},
    {IfcPile, 0, Minimap_Drawing::filled},
    {IfcDoor, 0, Minimap_Drawing::door},
    {IfcWindow, 0, Minimap_Drawing::window},
    {IfcStairFlight, 0, Minimap_Drawing::stair},
    {IfcBeam, 0, Minimap_Drawing::none}, // beams only when asked
    {IfcBuildingElementProxy, 0, Minimap_Drawing::none},
    {IfcSlab, 0, Minimap_Drawing::none},
    {IfcBuildingElementPart, IfcWall, Minimap_Drawing::filled},
    {IfcBuildingElementPart, IfcSlab, Minimap_Drawing::none},
    {IfcMember, IfcStair, Minimap_Drawing::none}, // a member is decided by its own type
    {IfcRailing, IfcStair, Minimap_Drawing::stair},
    {IfcPlate, IfcWindow, Minimap_Drawing::none},
};

} // namespace

BOOST_AUTO_TEST_SUITE(storey_minimap)

BOOST_DATA_TEST_CASE(the_square_sits_in_the_corner_of_its_position, bdata::make(corner_rows), row) {
    Minimap_Settings s;
    s.position = row.position;
    int x = -1, y = -1;
    minimap_corner(s, 800, 600, x, y);
    BOOST_TEST(x == row.x);
    BOOST_TEST(y == row.y);
}

BOOST_AUTO_TEST_CASE(a_view_smaller_than_the_minimap_in_either_direction_shows_none) {
    Minimap_Settings s;
    BOOST_TEST(minimap_fits(s, 300, 300));
    BOOST_TEST(!minimap_fits(s, 299, 800));
    BOOST_TEST(!minimap_fits(s, 800, 299));
    s.size = 500;
    BOOST_TEST(!minimap_fits(s, 800, 400));
}

BOOST_AUTO_TEST_CASE(a_selection_on_one_storey_decides_the_reference_height) {
    const Minimap_Reference r = minimap_reference({3.0f, 3.0005f}, 10.0);
    BOOST_TEST(r.from_selection);
    BOOST_TEST(r.height == 3.0, boost::test_tools::tolerance(1e-6));
}

BOOST_AUTO_TEST_CASE(a_selection_spread_over_two_storeys_leaves_the_eye_height) {
    const Minimap_Reference r = minimap_reference({0.0f, 3.0f}, 4.5);
    BOOST_TEST(!r.from_selection);
    BOOST_TEST(r.height == 4.5);
    BOOST_TEST(!minimap_reference({}, 1.0).from_selection);
}

BOOST_AUTO_TEST_CASE(the_storey_shown_is_the_highest_at_or_below_the_reference) {
    const std::multiset<Storey> storeys{storey_at(0), storey_at(3), storey_at(6)};
    BOOST_TEST(minimap_storey(storeys, 4.5, 0)->elevation == 3);
    BOOST_TEST(minimap_storey(storeys, 6.0, 0)->elevation == 6);
    BOOST_TEST(minimap_storey(storeys, 2.9995, 0)->elevation == 3); // within the tolerance
    BOOST_TEST(minimap_storey(storeys, 100, 0)->elevation == 6);
    // Every storey above the eye: the lowest one.
    BOOST_TEST(minimap_storey(storeys, -5, 0)->elevation == 0);
    BOOST_TEST(minimap_storey({}, 0, 0) == nullptr);
}

// A building whose site stands 91.44 m up (300 ft, a survey height): its storeys' elevations
// count from there for the eye, and as the file gives them for a selection's elevation.
BOOST_AUTO_TEST_CASE(an_elevation_counts_from_the_height_the_storey_is_placed_at) {
    std::multiset<Storey> storeys;
    for (double e : {0.0, 4.0, 8.0}) {
        Storey s = storey_at(e);
        s.base_z = 91.44;
        storeys.insert(s);
    }
    BOOST_TEST(minimap_storey(storeys, 92.94, 0)->elevation == 0);
    BOOST_TEST(minimap_storey(storeys, 96.94, 0)->elevation == 4);
    BOOST_TEST(minimap_storey(storeys, 120, 0)->elevation == 8);
    BOOST_TEST(minimap_storey(storeys, 1.5, 0)->elevation == 0); // below them all
    BOOST_TEST(minimap_storey(storeys, 4.0, 0, true)->elevation == 4);
    BOOST_TEST(minimap_storey_height(*storeys.begin(), 0) == 91.44);
    BOOST_TEST(minimap_storey_height(*storeys.begin(), 0, true) == 0);
}

BOOST_AUTO_TEST_CASE(a_storey_without_elevation_is_placed_by_its_box_and_the_model_offset) {
    const std::multiset<Storey> storeys{storey_at(0, false, 0), storey_at(0, false, 3)};
    // The model was moved down by 100: its storeys are compared in file heights.
    BOOST_TEST(minimap_storey(storeys, 101.5, 100)->min.z == 0);
    BOOST_TEST(minimap_storey(storeys, 103.5, 100)->min.z == 3);
}

BOOST_DATA_TEST_CASE(product_types_are_drawn_by_their_own_type_or_their_parent, bdata::make(drawing_rows),
                     row) {
    BOOST_TEST((minimap_drawing(row.type, row.parent, Minimap_Settings{}) == row.expected));
}

BOOST_AUTO_TEST_CASE(the_switches_add_beams_proxies_curtain_walls_plates_and_remove_stairs) {
    Minimap_Settings s;
    s.show_beam = s.show_proxy = s.show_curtain_wall = s.show_plate = true;
    s.show_stair = false;
    for (int32_t type : {IfcBeam, IfcMember, IfcBuildingElementProxy, IfcProxy, IfcCurtainWall, IfcPlate})
        BOOST_TEST((minimap_drawing(type, 0, s) == Minimap_Drawing::filled));
    BOOST_TEST((minimap_drawing(IfcStair, 0, s) == Minimap_Drawing::none));
}

BOOST_AUTO_TEST_SUITE_END()
