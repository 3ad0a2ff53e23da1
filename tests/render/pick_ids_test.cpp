/*
 * Checks the arithmetic that turns a pick index into a 24-bit colour and back, and the one that
 * packs a plug-in's position and object id into such an index behind the products. Two tables
 * drive the data tests; the plain cases cover the limits, where an index stops being a colour and
 * where products end and plug-in items begin. It needs no GL context.
 */
#include "render/pick_ids.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>

namespace bdata = boost::unit_test::data;

namespace {

struct Colour_Row {
    uint32_t index;
    uint8_t r, g, b;
};
// Boost prints the row through this when a check fails, so the failing row can be told from the
// log.
std::ostream& operator<<(std::ostream& os, const Colour_Row& row) {
    return os << "index " << row.index;
}
const Colour_Row colour_rows[] = {
    {0, 0, 0, 0}, // product 0 is pure black
    {1, 1, 0, 0},
    {255, 255, 0, 0},
    {256, 0, 1, 0},
    {0x123456, 0x56, 0x34, 0x12},
    {0xFFFFFE, 0xFE, 0xFF, 0xFF}, // the last index that still differs from the background
};

struct Plugin_Row {
    uint32_t products, position, object;
    bool fits;
    uint32_t index;
};
std::ostream& operator<<(std::ostream& os, const Plugin_Row& row) {
    return os << row.products << " products, plug-in " << row.position << " object " << row.object;
}
// A fitting index is products + position * 10000 + object: 100 + 2 * 10000 + 7 = 20107. The
// largest that fits is 16777214, one below the background.
const Plugin_Row plugin_rows[] = {
    {100, 0, 0, true, 100},
    {100, 2, 7, true, 20107},
    {100, 0, 9999, true, 10099},
    // An id of 10000 would name object 0 of the next plug-in.
    {100, 0, 10000, false, 0},
    // Past 24 bits the index would alias a product or the background.
    {16777000, 0, 300, false, 0},
    {0, 1677, 7214, true, 16777214},
    {0, 1677, 7215, false, 0},
    // A huge position must not wrap around 32 bits into the product range.
    {10, 429497, 0, false, 0},
};

} // namespace

BOOST_AUTO_TEST_SUITE(pick_ids)

BOOST_DATA_TEST_CASE(index_round_trips_through_its_colour, bdata::make(colour_rows), row) {
    // Filled with 9, a value no row expects, so a channel left unwritten fails even for product 0.
    uint8_t rgb[3] = {9, 9, 9};
    BOOST_TEST(encode_pick_index(row.index, rgb));
    BOOST_TEST(rgb[0] == row.r);
    BOOST_TEST(rgb[1] == row.g);
    BOOST_TEST(rgb[2] == row.b);
    BOOST_TEST(decode_pick_index(rgb) == row.index);
}

BOOST_AUTO_TEST_CASE(indices_from_the_background_up_are_never_encoded) {
    // Cut to 24 bits, 0x1000000 and 0x1000001 would become products 0 and 1.
    for (uint32_t index : {0xFFFFFFu, 0x1000000u, 0x1000001u, 0xFFFFFFFFu}) {
        uint8_t rgb[3] = {1, 2, 3};
        BOOST_TEST(!encode_pick_index(index, rgb));
        // A refused index must leave the caller's bytes as they were.
        BOOST_TEST((rgb[0] == 1 && rgb[1] == 2 && rgb[2] == 3));
    }
    const uint8_t white[3] = {255, 255, 255};
    BOOST_TEST(decode_pick_index(white) == pick_background_index);
}

BOOST_DATA_TEST_CASE(plugin_item_index_is_guarded, bdata::make(plugin_rows), row) {
    uint32_t index = 0;
    BOOST_TEST(plugin_pick_index(row.products, row.position, row.object, index) == row.fits);
    if (row.fits) {
        BOOST_TEST(index == row.index);
        // Classifying must undo the packing with the same product count: 20107 - 100 = 20007 gives
        // plug-in 2, object 7.
        const Pick_Target t = classify_pick_index(index, row.products);
        BOOST_TEST(t.kind == Pick_Target::plugin_item);
        BOOST_TEST(t.plugin_position == row.position);
        BOOST_TEST(t.object_id == row.object);
    }
}

BOOST_AUTO_TEST_CASE(background_and_outside_pixels_name_nothing) {
    BOOST_TEST(classify_pick_index(pick_background_index, 10).kind == Pick_Target::none);
    // The value read_pick_index gives for a pixel outside the view.
    BOOST_TEST(classify_pick_index(0xFFFFFFFFu, 10).kind == Pick_Target::none);
    // With 10 products, 9 is the last product and 10 already the first plug-in item.
    const Pick_Target p = classify_pick_index(9, 10);
    BOOST_TEST(p.kind == Pick_Target::product);
    BOOST_TEST(p.product_index == 9u);
    BOOST_TEST(classify_pick_index(10, 10).kind == Pick_Target::plugin_item);
}

BOOST_AUTO_TEST_SUITE_END()
