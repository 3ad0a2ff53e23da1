/*
 * Checks how type names become captions for display. A table drives the shortening of plain text;
 * the other cases go through type codes, where a translation in the shared program_texts replaces
 * the built-in name and is then shown as it is.
 */
#include "step/ifc_type_captions.h"

#include "core/Localization.h"
#include "step/generated/ifc_entity_types.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>

namespace bdata = boost::unit_test::data;

namespace {

struct Caption_Row {
    const char* caption;
    const char* shown;
};
// Boost.Test prints the current row through this when a data case fails, so the row type must be
// streamable.
std::ostream& operator<<(std::ostream& os, const Caption_Row& r) {
    return os << r.caption << " -> " << r.shown;
}

// The exact prefix Ifc switches the shortening on: IfcBSplineCurve loses it and is split before
// its later capitals, B Spline Curve, while 2D stays together. Without the prefix, as in
// ifcWallType, nothing is split.
const Caption_Row caption_rows[] = {
    {"IfcRelAggregates", "Aggregates"},
    {"IfcWallStandardCase", "Wall Standard Case"},
    {"IfcRelContainedInSpatialStructure", "Contained In Spatial Structure"},
    {"IfcWall", "Wall"},
    {"Ifc2DCompositeCurve", "2D Composite Curve"},
    {"IfcBSplineCurve", "B Spline Curve"},
    // Only a leading Rel is dropped, and only right after Ifc.
    {"IfcReinforcingBar", "Reinforcing Bar"},
    {"IfcPropertyRelAssigns", "Property Rel Assigns"},
    // Translated captions stay as they are.
    {"\xC5\x9A"
     "ciana",
     "\xC5\x9A"
     "ciana"},
    {"Wall Standard Case", "Wall Standard Case"},
    {"ifcWallType", "ifcWallType"},
    {"", ""},
    {"Ifc", ""},
};

} // namespace

BOOST_AUTO_TEST_SUITE(ifc_type_captions)

BOOST_DATA_TEST_CASE(caption_shortened_for_display, bdata::make(caption_rows), row) {
    BOOST_TEST(shorten_type_caption(UnicodeString::from_utf8(row.caption)) ==
               UnicodeString::from_utf8(row.shown));
}

BOOST_AUTO_TEST_CASE(untranslated_types_show_their_shortened_names) {
    BOOST_TEST(ifc_type_caption(IfcRelContainedInSpatialStructure) ==
               UnicodeString(u"IfcRelContainedInSpatialStructure"));
    BOOST_TEST(ifc_type_display_name(IfcRelContainedInSpatialStructure) ==
               UnicodeString(u"Contained In Spatial Structure"));
    BOOST_TEST(ifc_type_display_name(KV_Belki) == UnicodeString(u"KV_Belki"));
    // Codes that name no type, here -1 and 1118, give an empty text instead of failing.
    BOOST_TEST(ifc_type_caption(-1).is_empty());
    BOOST_TEST(ifc_type_display_name(1118).is_empty());
}

BOOST_AUTO_TEST_CASE(translated_captions_are_shown_unchanged) {
    program_texts.set("IfcWallStandardCase", u"\u015Aciana standardowa");
    BOOST_TEST(ifc_type_caption(IfcWallStandardCase) == UnicodeString(u"\u015Aciana standardowa"));
    BOOST_TEST(ifc_type_display_name(IfcWallStandardCase) == UnicodeString(u"\u015Aciana standardowa"));
    // Puts the untranslated text back, as program_texts outlives this case. The shortened name
    // returns at once, so the text is looked up on each call.
    program_texts.set("IfcWallStandardCase", u"IfcWallStandardCase");
    BOOST_TEST(ifc_type_display_name(IfcWallStandardCase) == UnicodeString(u"Wall Standard Case"));
}

BOOST_AUTO_TEST_SUITE_END()
