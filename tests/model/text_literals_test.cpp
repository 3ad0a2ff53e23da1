// Text literals of annotation representations: their attributes, text frame and cache record.
#include "model_test_support.h"

#include "model/product/ifc_product.h"
#include "model/product/ifc_text_literals.h"
#include "model/product/text_object.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <string>

namespace bdata = boost::unit_test::data;

namespace {

// The tolerance is an absolute distance, so the test coordinates have to stay small, as the single
// digits used below do.
bool near(const OpenGL::Vector3d& a, const OpenGL::Vector3d& b) {
    return (a - b).length() < 1e-9;
}

// Null and empty text both come back as an empty string. A test that must tell them apart compares
// the pointer itself, as the round trip of the empty literal does.
std::u16string text_of(Pooled_Text t) {
    return t != nullptr ? std::u16string(t) : std::u16string();
}

// Loads the file anew for each test case and looks up the three literals the cases share. The
// required checks end a case in the constructor, so the test bodies use the pointers without
// checking them again.
struct Text_Fixture : Model_Fixture {
    Text_Fixture() {
        BOOST_TEST_REQUIRE(load_file(std::string(TESSALINE_SOURCE_DIR) + "/tests/data/text-literals.ifc") ==
                           0);
        door = get<Ifc_Text_Literal_With_Extent>(40);
        plain = get<Ifc_Text_Literal>(50);
        odd = get<Ifc_Text_Literal_With_Extent>(60);
        BOOST_TEST_REQUIRE(door != nullptr);
        BOOST_TEST_REQUIRE(plain != nullptr);
        BOOST_TEST_REQUIRE(odd != nullptr);
    }
    Ifc_Text_Literal_With_Extent* door = nullptr;
    Ifc_Text_Literal* plain = nullptr;
    Ifc_Text_Literal_With_Extent* odd = nullptr;
};

struct Alignment_Row {
    const char16_t* text;
    int index;
};
// Prints the index because the text may be null and its char16_t characters do not print on a
// narrow stream. The rows that expect -1 therefore look alike in a report.
std::ostream& operator<<(std::ostream& os, const Alignment_Row& row) {
    return os << row.index;
}
// The index counts along the rows from the top: three times the row plus the column, so
// "middle-right" is 3 * 1 + 2 = 5. The texts expecting -1 differ in case, spelling or a trailing
// blank, or are empty or null.
const Alignment_Row alignment_rows[] = {
    {u"top-left", 0},    {u"top-middle", 1},    {u"top-right", 2},
    {u"middle-left", 3}, {u"center", 4},        {u"middle-right", 5},
    {u"bottom-left", 6}, {u"bottom-middle", 7}, {u"bottom-right", 8},
    {u"Center", -1},     {u"centre", -1},       {u"top-left ", -1},
    {u"", -1},           {nullptr, -1},
};

} // namespace

BOOST_AUTO_TEST_SUITE(text_literals)

BOOST_DATA_TEST_CASE(box_alignment_texts_name_their_index_exactly, bdata::make(alignment_rows), row) {
    BOOST_TEST(box_alignment_index(row.text) == row.index);
}

BOOST_FIXTURE_TEST_CASE(literals_keep_their_text_placement_path_extent_and_alignment, Text_Fixture) {
    BOOST_TEST((text_of(door->Literal) == u"Door 1"));
    BOOST_TEST(door->Placement != nullptr);
    BOOST_TEST(door->Path >= 0);
    BOOST_TEST_REQUIRE(door->Extent != nullptr);
    BOOST_TEST(door->Extent->SizeInX == 1.5);
    BOOST_TEST(door->Extent->SizeInY == 0.25);
    // 4 is the index of "center" in the table above.
    BOOST_TEST(door->BoxAlignment == 4);
    // "Center" is none of the nine texts.
    BOOST_TEST(odd->BoxAlignment == -1);
    BOOST_TEST(plain->Path >= 0);
    // Two literals with different paths, so a reader that stored one fixed value for every literal
    // would fail here.
    BOOST_TEST(plain->Path != odd->Path);
}

BOOST_FIXTURE_TEST_CASE(the_text_frame_follows_the_placement, Text_Fixture) {
    TextObject turned;
    BOOST_TEST(door->text_frame(turned));
    BOOST_TEST(turned.text == "Door 1");
    BOOST_TEST(near(turned.position, {2, 3, 0}));
    // A quarter turn about +Z takes +X to +Y.
    BOOST_TEST(near(turned.x_direction, {0, 1, 0}));
    BOOST_TEST(near(turned.z_direction, {0, 0, 1}));
    // Without rotation: at the origin of the placement, along +X, +Z as the plane's normal.
    TextObject straight;
    BOOST_TEST(plain->text_frame(straight));
    BOOST_TEST(straight.text == "Plain");
    BOOST_TEST(near(straight.position, {1, 0, 0}));
    BOOST_TEST(near(straight.x_direction, {1, 0, 0}));
    BOOST_TEST(near(straight.z_direction, {0, 0, 1}));
    BOOST_TEST((straight.colour == OpenGL::Color{192, 192, 192, 255}));
}

BOOST_FIXTURE_TEST_CASE(literal_and_extent_round_trip_through_the_cache, Text_Fixture) {
    // The door has an extent but is read back into the base type, so only text, placement and path
    // are compared here. The extent goes through a round trip of its own below.
    Ifc_Text_Literal back;
    BOOST_TEST(cache_round_trips(*door, back));
    BOOST_TEST((text_of(back.Literal) == u"Door 1"));
    BOOST_TEST((back.Placement == door->Placement));
    BOOST_TEST(back.Path == door->Path);
    Ifc_Planar_Extent extent;
    BOOST_TEST(cache_round_trips(*door->Extent, extent));
    BOOST_TEST(extent.SizeInX == 1.5);
    BOOST_TEST(extent.SizeInY == 0.25);
    // A literal with neither text nor placement reads back empty.
    Ifc_Text_Literal empty, empty_back;
    BOOST_TEST(cache_round_trips(empty, empty_back));
    BOOST_TEST((empty_back.Literal == nullptr));
    BOOST_TEST(empty_back.Placement == nullptr);
    // -1 stands for no path, which is why the loaded literals are checked for a path of at least
    // 0.
    BOOST_TEST(empty_back.Path == -1);
}

BOOST_FIXTURE_TEST_CASE(an_annotation_makes_one_text_object_per_literal, Text_Fixture) {
    auto* note = get<Ifc_Product>(30);
    BOOST_TEST_REQUIRE(note != nullptr);
    note->build_text_objects();
    // Required, since the lines below index the first three objects.
    BOOST_TEST_REQUIRE(note->text_objects.size() == 3u);
    BOOST_TEST(note->text_objects[0]->text == "Door 1");
    BOOST_TEST(near(note->text_objects[0]->x_direction, {0, 1, 0}));
    BOOST_TEST(note->text_objects[1]->text == "Plain");
    BOOST_TEST(note->text_objects[2]->text == "Odd");
}

BOOST_AUTO_TEST_SUITE_END()
