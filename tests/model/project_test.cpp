/*
 * Loads small STEP texts through Model_Fixture and checks what a project derives from them:
 * length, area, volume and angle scales, unit codes, and the unit texts shown beside values and
 * quantities. Tables of rows feed the data-driven cases; project_with_units wraps a row's records
 * into a unit assignment and a project, which the case then fetches by number. Other cases send a
 * project or a layer through the cache and back, or drive a Relation_Index directly. The cache
 * sub-version, the plane angle factor and the program arguments are global, so the order in which
 * a case sets them, loads or reads, and puts them back matters.
 */
#include "model/core/ifc_model_globals.h"
#include "model/core/ifc_units.h"
#include "model/product/ifc_elements.h"
#include "model/product/ifc_presentation_layers.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_properties.h"
#include "model/product/ifc_relation_index.h"
#include "model_test_support.h"

#include "core/command_line.h"
#include "platform/unicode_string.h"
#include "step/generated/ifc_value_types.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>

namespace tt = boost::test_tools;
namespace bdata = boost::unit_test::data;

namespace {

// The list argument is the text inside the inner brackets, such as "#1,#2", and names the records
// that #100 assigns. A record left out of it, like the metre behind a foot, only serves as a
// building block. Units are numbered below 100 and a case's own entities from 200, so neither
// clashes with #100 and #101. LongName and Phase are filled because cases read them back.
std::string project_with_units(const std::string& units, const std::string& list) {
    return units + "#100=IFCUNITASSIGNMENT((" + list +
           "));\n#101=IFCPROJECT('0YvctVUKr0kugbFTf53O9L',$,'P',$,$,'Long','Phase 1',$,#100);\n";
}

// One file's units and what the load must make of them. The length scale is metres per file unit
// and the angle factor is radians per file angle unit.
struct Unit_Row {
    const char* name;
    const char* units;
    const char* list;
    double length_scale;
    // -1 leaves the code unchecked. 0 is a real expectation: the code a project keeps when no
    // usable length unit was assigned.
    int length_unit;
    // Compared with the global plane_angle_factor, not with a member of the project.
    double angle_factor;
};
// Boost prints the current sample of a data-driven case through this operator, so a failure names
// its row instead of dumping the records.
std::ostream& operator<<(std::ostream& out, const Unit_Row& row) {
    return out << row.name;
}

// Conversions multiply along their chain: an inch of 0.08333 feet of 0.3048 metres is 0.0254, and
// 17.4533 milliradians give one degree. A conversion that yields no usable factor leaves the
// default (1 for lengths, degrees for angles): 1E300 exametres would be 1E318, beyond a double;
// zero and negative angles are refused; a foot defined by itself never reaches a base unit; and an
// area cannot define a length. The degree of 0.0174533 differs from degrees_to_radians by about 4
// parts in ten million, so that row passes only if the file's own factor is used.
const Unit_Row unit_rows[] = {
    {"millimetre", "#1=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n", "#1", 0.001, 4, degrees_to_radians},
    {"metre and radian",
     "#1=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n#2=IFCSIUNIT(*,.PLANEANGLEUNIT.,$,.RADIAN.);\n", "#1,#2", 1.0,
     2, 1.0},
    {"second length unit wins",
     "#1=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n#2=IFCSIUNIT(*,.LENGTHUNIT.,.CENTI.,.METRE.);\n", "#1,#2",
     0.01, 3, degrees_to_radians},
    {"foot by conversion",
     "#1=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n#2=IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(0.3048),#1);\n"
     "#3=IFCDIMENSIONALEXPONENTS(1,0,0,0,0,0,0);\n#4=IFCCONVERSIONBASEDUNIT(#3,.LENGTHUNIT.,'FOOT',#2);\n",
     "#4", 0.3048, -1, degrees_to_radians},
    {"degree by conversion",
     "#1=IFCSIUNIT(*,.PLANEANGLEUNIT.,$,.RADIAN.);\n#2=IFCMEASUREWITHUNIT(IFCPLANEANGLEMEASURE(0.0174533),#1)"
     ";\n"
     "#3=IFCDIMENSIONALEXPONENTS(0,0,0,0,0,0,0);\n#4=IFCCONVERSIONBASEDUNIT(#3,.PLANEANGLEUNIT.,'DEGREE',#2);"
     "\n",
     "#4", 1.0, 0, 0.0174533},
    {"foot by a conversion that overflows keeps metres",
     "#1=IFCSIUNIT(*,.LENGTHUNIT.,.EXA.,.METRE.);\n#2=IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(1.E300),#1);\n"
     "#3=IFCDIMENSIONALEXPONENTS(1,0,0,0,0,0,0);\n#4=IFCCONVERSIONBASEDUNIT(#3,.LENGTHUNIT.,'FOOT',#2);\n",
     "#4", 1.0, 0, degrees_to_radians},
    {"degree by a conversion of 0 keeps degrees",
     "#1=IFCSIUNIT(*,.PLANEANGLEUNIT.,$,.RADIAN.);\n#2=IFCMEASUREWITHUNIT(IFCPLANEANGLEMEASURE(0.),#1);\n"
     "#3=IFCDIMENSIONALEXPONENTS(0,0,0,0,0,0,0);\n#4=IFCCONVERSIONBASEDUNIT(#3,.PLANEANGLEUNIT.,'DEGREE',#2);"
     "\n",
     "#4", 1.0, 0, degrees_to_radians},
    {"degree by a negative conversion keeps degrees",
     "#1=IFCSIUNIT(*,.PLANEANGLEUNIT.,$,.RADIAN.);\n"
     "#2=IFCMEASUREWITHUNIT(IFCPLANEANGLEMEASURE(-0.0174533),#1);\n"
     "#3=IFCDIMENSIONALEXPONENTS(0,0,0,0,0,0,0);\n#4=IFCCONVERSIONBASEDUNIT(#3,.PLANEANGLEUNIT.,'DEGREE',#2);"
     "\n",
     "#4", 1.0, 0, degrees_to_radians},
    {"inch given in feet",
     "#1=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n#2=IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(0.3048),#1);\n"
     "#3=IFCDIMENSIONALEXPONENTS(1,0,0,0,0,0,0);\n#4=IFCCONVERSIONBASEDUNIT(#3,.LENGTHUNIT.,'FOOT',#2);\n"
     "#5=IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(0.08333333333333333),#4);\n"
     "#6=IFCCONVERSIONBASEDUNIT(#3,.LENGTHUNIT.,'INCH',#5);\n",
     "#6", 0.0254, -1, degrees_to_radians},
    {"foot given in feet keeps metres",
     "#3=IFCDIMENSIONALEXPONENTS(1,0,0,0,0,0,0);\n#4=IFCCONVERSIONBASEDUNIT(#3,.LENGTHUNIT.,'FOOT',#5);\n"
     "#5=IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(0.3048),#4);\n",
     "#4", 1.0, 0, degrees_to_radians},
    {"inch given in square feet keeps metres",
     "#1=IFCSIUNIT(*,.AREAUNIT.,$,.SQUARE_METRE.);\n#2=IFCMEASUREWITHUNIT(IFCAREAMEASURE(0.092903),#1);\n"
     "#3=IFCDIMENSIONALEXPONENTS(2,0,0,0,0,0,0);\n#4=IFCCONVERSIONBASEDUNIT(#3,.AREAUNIT.,'SQUARE "
     "FOOT',#2);\n"
     "#5=IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(0.08333333333333333),#4);\n"
     "#7=IFCDIMENSIONALEXPONENTS(1,0,0,0,0,0,0);\n#6=IFCCONVERSIONBASEDUNIT(#7,.LENGTHUNIT.,'INCH',#5);\n",
     "#6", 1.0, 0, degrees_to_radians},
    {"milliradian", "#1=IFCSIUNIT(*,.PLANEANGLEUNIT.,.MILLI.,.RADIAN.);\n", "#1", 1.0, 0, 0.001},
    {"degree given in milliradians",
     "#1=IFCSIUNIT(*,.PLANEANGLEUNIT.,.MILLI.,.RADIAN.);\n"
     "#2=IFCMEASUREWITHUNIT(IFCPLANEANGLEMEASURE(17.453292519943295),#1);\n"
     "#3=IFCDIMENSIONALEXPONENTS(0,0,0,0,0,0,0);\n"
     "#4=IFCCONVERSIONBASEDUNIT(#3,.PLANEANGLEUNIT.,'DEGREE',#2);\n",
     "#4", 1.0, 0, degrees_to_radians},
    // A grad is 0.9 of a degree given in radians.
    {"grad given in degrees",
     "#1=IFCSIUNIT(*,.PLANEANGLEUNIT.,$,.RADIAN.);\n"
     "#2=IFCMEASUREWITHUNIT(IFCPLANEANGLEMEASURE(0.017453292519943295),#1);\n"
     "#3=IFCDIMENSIONALEXPONENTS(0,0,0,0,0,0,0);\n"
     "#4=IFCCONVERSIONBASEDUNIT(#3,.PLANEANGLEUNIT.,'DEGREE',#2);\n"
     "#5=IFCMEASUREWITHUNIT(IFCPLANEANGLEMEASURE(0.9),#4);\n"
     "#6=IFCCONVERSIONBASEDUNIT(#3,.PLANEANGLEUNIT.,'GRAD',#5);\n",
     "#6", 1.0, 0, 0.9 * degrees_to_radians},
    {"unsupported length unit keeps 1",
     "#3=IFCDIMENSIONALEXPONENTS(1,0,0,0,0,0,0);\n#4=IFCCONTEXTDEPENDENTUNIT(#3,.LENGTHUNIT.,'ell');\n", "#4",
     1.0, 0, degrees_to_radians},
};

constexpr const char* metre_records = "#1=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n";
// Foot, inch, yard and mile follow one pattern: #1 is the metre, #2 the factor in metres, #3 the
// exponents of a length and #4 the converted unit. As the numbers agree, a row can swap one for
// another and still assign "#4".
constexpr const char* foot_records =
    "#1=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n#2=IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(0.3048),#1);\n"
    "#3=IFCDIMENSIONALEXPONENTS(1,0,0,0,0,0,0);\n#4=IFCCONVERSIONBASEDUNIT(#3,.LENGTHUNIT.,'FOOT',#2);\n";
constexpr const char* inch_records =
    "#1=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n#2=IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(0.0254),#1);\n"
    "#3=IFCDIMENSIONALEXPONENTS(1,0,0,0,0,0,0);\n#4=IFCCONVERSIONBASEDUNIT(#3,.LENGTHUNIT.,'INCH',#2);\n";
constexpr const char* yard_records =
    "#1=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n#2=IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(0.9144),#1);\n"
    "#3=IFCDIMENSIONALEXPONENTS(1,0,0,0,0,0,0);\n#4=IFCCONVERSIONBASEDUNIT(#3,.LENGTHUNIT.,'YARD',#2);\n";
constexpr const char* mile_records =
    "#1=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n#2=IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(1609.344),#1);\n"
    "#3=IFCDIMENSIONALEXPONENTS(1,0,0,0,0,0,0);\n#4=IFCCONVERSIONBASEDUNIT(#3,.LENGTHUNIT.,'MILE',#2);\n";
// Numbered from #5 to #8 so that it can be appended to the foot records, which end at #4. The
// first exponent is 2, as this unit is a length squared.
constexpr const char* square_foot_records =
    "#5=IFCSIUNIT(*,.AREAUNIT.,$,.SQUARE_METRE.);\n#6=IFCMEASUREWITHUNIT(IFCAREAMEASURE(0.09290304),#5);\n"
    "#7=IFCDIMENSIONALEXPONENTS(2,0,0,0,0,0,0);\n"
    "#8=IFCCONVERSIONBASEDUNIT(#7,.AREAUNIT.,'SQUARE FOOT',#6);\n";

// A length unit with or without an area unit of its own: the area and volume quantities' unit
// texts (as shown) and the scales that convert square and cubic metres into them.
struct Area_Row {
    const char* name;
    // A std::string and not a pointer, because some rows join two sets of records.
    std::string units;
    const char* list;
    const char* area_text;
    // Square metres in one area unit, so 1 means that areas stay in square metres.
    double area_scale;
    // 0 where the project has no area code. Square metres that the file assigns itself give 6
    // instead, although both are shown as "m2".
    int area_unit;
    const char* volume_text;
    // Cubic metres in one volume unit, with 1 for plain cubic metres.
    double volume_scale;
    int volume_unit;
};
std::ostream& operator<<(std::ostream& out, const Area_Row& row) {
    return out << row.name;
}

// Each value is an exact power of the length factor: 0.3048 squared is 0.09290304 and cubed is
// 0.028316846592. They are written in full because the cases compare them to 1e-12, which a
// rounded factor would miss.
constexpr double square_foot = 0.09290304, cubic_foot = 0.028316846592;
constexpr double square_inch = 0.00064516, cubic_inch = 0.000016387064;
constexpr double square_yard = 0.83612736, cubic_yard = 0.764554857984;
constexpr double square_mile = 2589988.110336, cubic_mile = 4168181825.440579584;
// Area and volume are settled apart from each other. The inch file that assigns square metres
// keeps "m2" for areas, yet its volumes still follow the inch. Metres and millimetres both give
// plain square and cubic metres with scale 1: a millimetre file does not get square millimetres. A
// file that assigns only a mass unit gets the same result. The superscripts in the expected texts
// are compared with UTF-8, so the narrow literals have to be compiled as UTF-8 too.
const Area_Row area_rows[] = {
    {"foot", foot_records, "#4", "ft\u00b2", square_foot, 22, "ft\u00b3", cubic_foot, 23},
    {"inch", inch_records, "#4", "in\u00b2", square_inch, 54, "in\u00b3", cubic_inch, 55},
    {"yard", yard_records, "#4", "yd\u00b2", square_yard, 57, "yd\u00b3", cubic_yard, 58},
    {"mile", mile_records, "#4", "mi\u00b2", square_mile, 60, "mi\u00b3", cubic_mile, 61},
    {"millimetre", "#1=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n", "#1", "m2", 1, 0, "m3", 1, 0},
    {"metre", metre_records, "#1", "m2", 1, 0, "m3", 1, 0},
    {"foot with square feet", std::string(foot_records) + square_foot_records, "#4,#8", "ft\u00b2",
     square_foot, 22, "ft\u00b3", cubic_foot, 23},
    {"millimetre with square and cubic metres",
     "#1=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n#5=IFCSIUNIT(*,.AREAUNIT.,$,.SQUARE_METRE.);\n"
     "#6=IFCSIUNIT(*,.VOLUMEUNIT.,$,.CUBIC_METRE.);\n",
     "#1,#5,#6", "m2", 1, 6, "m3", 1, 10},
    {"inch with square metres", std::string(inch_records) + "#5=IFCSIUNIT(*,.AREAUNIT.,$,.SQUARE_METRE.);\n",
     "#4,#5", "m2", 1, 6, "in\u00b3", cubic_inch, 55},
    {"no length unit", "#5=IFCSIUNIT(*,.MASSUNIT.,.KILO.,.GRAM.);\n", "#5", "m2", 1, 0, "m3", 1, 0},
};

// A value of each measure whose unit the project assigns, in files in a length and an angle unit:
// the unit text shown beside it.
struct Measure_Row {
    const char* name;
    std::string units; // the unit records, #4 the length unit (or none), #9 the angle unit
    // Has to leave out #4 when the records define no length unit.
    const char* list;
    const char* value;      // the property's value
    const char* shown_text; // the unit shown beside it
};
std::ostream& operator<<(std::ostream& out, const Measure_Row& row) {
    return out << row.name;
}

// Uses #9 to #12 to stay clear of the length records joined in front of it. The assigned unit is
// #9, the same number as the plain radian, so both kinds of file share the list "#4,#9".
constexpr const char* degree_records =
    "#10=IFCSIUNIT(*,.PLANEANGLEUNIT.,$,.RADIAN.);\n"
    "#11=IFCMEASUREWITHUNIT(IFCPLANEANGLEMEASURE(0.017453292519943295),#10);\n"
    "#12=IFCDIMENSIONALEXPONENTS(0,0,0,0,0,0,0);\n"
    "#9=IFCCONVERSIONBASEDUNIT(#12,.PLANEANGLEUNIT.,'DEGREE',#11);\n";
constexpr const char* radian_records = "#9=IFCSIUNIT(*,.PLANEANGLEUNIT.,$,.RADIAN.);\n";
// Takes #4 and not #1, so that it can stand in for the foot records without a change to the list.
constexpr const char* millimetre_records = "#4=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n";

// The unit depends on the kind of measure and on the project, not on the number. The positive and
// non-negative kinds have types of their own but must show the unit of the plain length or angle.
// In the last row only an angle unit is assigned, so the length falls back to "m".
const Measure_Row measure_rows[] = {
    {"plane angle in degrees", std::string(foot_records) + degree_records, "#4,#9",
     "IFCPLANEANGLEMEASURE(30.)", "\u00b0"},
    {"positive plane angle in degrees", std::string(foot_records) + degree_records, "#4,#9",
     "IFCPOSITIVEPLANEANGLEMEASURE(30.)", "\u00b0"},
    {"positive plane angle in radians", std::string(millimetre_records) + radian_records, "#4,#9",
     "IFCPOSITIVEPLANEANGLEMEASURE(0.5)", "rad"},
    {"length in feet", std::string(foot_records) + degree_records, "#4,#9", "IFCLENGTHMEASURE(3.)", "ft"},
    {"positive length in feet", std::string(foot_records) + degree_records, "#4,#9",
     "IFCPOSITIVELENGTHMEASURE(3.)", "ft"},
    {"non-negative length in feet", std::string(foot_records) + degree_records, "#4,#9",
     "IFCNONNEGATIVELENGTHMEASURE(3.)", "ft"},
    {"non-negative length in millimetres", std::string(millimetre_records) + radian_records, "#4,#9",
     "IFCNONNEGATIVELENGTHMEASURE(3.)", "mm"},
    {"non-negative length without a length unit", radian_records, "#9", "IFCNONNEGATIVELENGTHMEASURE(3.)",
     "m"},
};

// The unit attribute of both quantities is $, which leaves the project as the source of their
// unit. With a unit of their own they would not test what the project derived.
const char* const quantity_records = "#200=IFCQUANTITYAREA('NetArea',$,$,12.,$);\n"
                                     "#201=IFCQUANTITYVOLUME('NetVolume',$,$,3.,$);\n";

} // namespace

BOOST_AUTO_TEST_SUITE(project)

// Where the file assigns no area (volume) unit, its areas (volumes) are in the square (cube) of
// its length unit, and say so; an area unit the file assigns is kept.
BOOST_DATA_TEST_CASE(areas_and_volumes_follow_the_length_unit_where_the_file_gives_none,
                     bdata::make(area_rows), row) {
    // A new fixture for each row, so that nothing loaded for one row is left in the next.
    Model_Fixture f;
    // A failed BOOST_TEST_REQUIRE ends the case at once. It guards the load and the pointers, as
    // the checks after them would otherwise read through null.
    BOOST_TEST_REQUIRE(f.load(project_with_units(row.units, row.list) + quantity_records) == 0);
    auto* project = f.get<Ifc_Project>(101);
    BOOST_TEST_REQUIRE(project != nullptr);
    // The tolerance is relative: for the square mile, 2589988.11, it allows about 0.0000026. A
    // fixed margin of that size would be useless for the cubic inch, 0.0000164.
    BOOST_TEST(project->area_scale == row.area_scale, tt::tolerance(1e-12));
    BOOST_TEST(project->volume_scale == row.volume_scale, tt::tolerance(1e-12));
    BOOST_TEST(project->area_unit == row.area_unit);
    BOOST_TEST(project->volume_unit == row.volume_unit);
    auto* area = f.get<Ifc_Node>(200);
    auto* volume = f.get<Ifc_Node>(201);
    BOOST_TEST_REQUIRE(area != nullptr);
    BOOST_TEST_REQUIRE(volume != nullptr);
    BOOST_TEST(shown_unit_text(area->get_unit_text(project)).to_utf8() == row.area_text);
    BOOST_TEST(shown_unit_text(volume->get_unit_text(project)).to_utf8() == row.volume_text);
}

// A bounded value shows the unit of its upper bound, or of its lower bound when it has only that.
BOOST_DATA_TEST_CASE(a_bounded_value_shows_the_unit_of_the_bound_it_has, bdata::make(measure_rows), row) {
    // Three records cover the ways a bound can be present: #200 has both, #201 only the upper and
    // #202 only the lower. The file gives the upper bound before the lower, so the empty $ comes
    // after the value in #201 and before it in #202.
    Model_Fixture f;
    const std::string value = row.value;
    const std::string records = "#200=IFCPROPERTYBOUNDEDVALUE('Both',$," + value + "," + value +
                                ",$,$);\n#201=IFCPROPERTYBOUNDEDVALUE('Upper',$," + value +
                                ",$,$,$);\n#202=IFCPROPERTYBOUNDEDVALUE('Lower',$,$," + value + ",$,$);\n";
    BOOST_TEST_REQUIRE(f.load(project_with_units(row.units, row.list) + records) == 0);
    auto* project = f.get<Ifc_Project>(101);
    BOOST_TEST_REQUIRE(project != nullptr);
    for (const int id : {200, 201, 202}) {
        auto* bounded = f.get<Ifc_Property_Bounded_Value>(id);
        BOOST_TEST_REQUIRE(bounded != nullptr);
        // The message adds the record number, since the row alone would not tell which of the
        // three bounds failed.
        BOOST_TEST(shown_unit_text(bounded->get_unit_text(project)).to_utf8() == row.shown_text, "#" << id);
    }
}

// The same rows as for bounded values, here with one value and no unit on the property itself, so
// both kinds of property have to agree on the unit text.
BOOST_DATA_TEST_CASE(a_measure_shows_the_unit_its_kind_is_assigned, bdata::make(measure_rows), row) {
    Model_Fixture f;
    BOOST_TEST_REQUIRE(f.load(project_with_units(row.units, row.list) + "#200=IFCPROPERTYSINGLEVALUE('P',$," +
                              row.value + ",$);\n") == 0);
    auto* project = f.get<Ifc_Project>(101);
    auto* value = f.get<Ifc_Property_Single_Value>(200);
    BOOST_TEST_REQUIRE(project != nullptr);
    BOOST_TEST_REQUIRE(value != nullptr);
    BOOST_TEST(shown_unit_text(value->get_unit_text(project)).to_utf8() == row.shown_text);
}

// A cache written before areas followed the length unit (area scale 1, no area code) reads as
// the file does now.
BOOST_AUTO_TEST_CASE(a_cached_project_in_feet_reads_its_areas_in_square_feet) {
    Model_Fixture f;
    BOOST_TEST_REQUIRE(f.load(project_with_units(foot_records, "#4")) == 0);
    auto* project = f.get<Ifc_Project>(101);
    BOOST_TEST_REQUIRE(project != nullptr);
    // Puts the loaded project into the state the old cache held. The length scale and code stay
    // those of the foot, and the reader has to derive the area from what is left.
    project->area_scale = 1.0;
    project->area_unit = 0;
    // The cache code goes by this global, so it has to be set before the round trip and put back
    // before any other case uses the cache.
    cache_sub_version = written_cache_sub_version;
    Ifc_Project read;
    // The result is left unchecked: the copy is meant to differ from the project here, with an
    // area scale of 0.0929 against 1.
    cache_round_trips(*project, read);
    cache_sub_version = 5;
    BOOST_TEST(read.area_scale == square_foot, tt::tolerance(1e-12));
    BOOST_TEST(read.area_unit == 22);
    BOOST_TEST(shown_unit_text(get_unit_text(param_area_measure, nullptr, &read)).to_utf8() == "ft\u00b2");
}

// A cache of a file in yards written before yards had a code (length code 0, areas in square
// metres) reads as the file does now.
BOOST_AUTO_TEST_CASE(a_cached_project_in_yards_reads_its_areas_in_square_yards) {
    Model_Fixture f;
    BOOST_TEST_REQUIRE(f.load(project_with_units(yard_records, "#4")) == 0);
    auto* project = f.get<Ifc_Project>(101);
    BOOST_TEST_REQUIRE(project != nullptr);
    // Only the codes and the area and volume scales are reset. The length scale stays at 0.9144,
    // so the cached data can still be told apart from a file in metres, whose length scale is 1.
    project->length_unit = 0;
    project->area_scale = project->volume_scale = 1.0;
    project->area_unit = project->volume_unit = 0;
    cache_sub_version = written_cache_sub_version;
    Ifc_Project read;
    cache_round_trips(*project, read);
    cache_sub_version = 5;
    // The yard's codes follow one another: 56 for the length, 57 for the area and 58 for the
    // volume. The length code was 0 in the cache, so the reader has to restore it as well as the
    // two that build on it.
    BOOST_TEST(read.length_unit == 56);
    BOOST_TEST(read.area_scale == square_yard, tt::tolerance(1e-12));
    BOOST_TEST(read.volume_unit == 58);
    // The stored name, before it is shortened for display. The next check takes the area's text
    // through both steps.
    BOOST_TEST(get_unit_text(param_volume_measure, nullptr, &read) == std::string("CUBIC YARD"));
    BOOST_TEST(shown_unit_text(get_unit_text(param_area_measure, nullptr, &read)).to_utf8() == "yd\u00b2");
}

BOOST_DATA_TEST_CASE(units_give_scales_and_codes, bdata::make(unit_rows), row) {
    Model_Fixture f;
    BOOST_TEST_REQUIRE(f.load(project_with_units(row.units, row.list)) == 0);
    auto* project = f.get<Ifc_Project>(101);
    BOOST_TEST_REQUIRE(project != nullptr);
    BOOST_TEST(project->length_scale == row.length_scale, tt::tolerance(1e-12));
    // Rows with -1, the feet and inches reached by conversion, check their scale only.
    if (row.length_unit >= 0) BOOST_TEST(project->length_unit == row.length_unit);
    // The load writes this factor to a global. In the row with radians it becomes 1.
    BOOST_TEST(plane_angle_factor == row.angle_factor, tt::tolerance(1e-12));
    // The inner brackets hand BOOST_TEST a plain bool. Without them it would try to print the
    // UTF-16 strings, which a narrow stream cannot do.
    BOOST_TEST((std::u16string(project->LongName) == u"Long"));
    // Put back so that the radian or milliradian of one row does not stay behind for later cases.
    // A failed BOOST_TEST does not end the case, so this line is reached even when a check above
    // fails.
    plane_angle_factor = degrees_to_radians;
}

// The name comes from the project's own attribute, "P", until a file record is attached; then the
// record's display name wins. The file name row joins the last part of the path and the entry name
// with a bar, "house.TSF|house.ifc", but gives "house.ifc" just once when the path itself ends in
// that name.
BOOST_AUTO_TEST_CASE(project_name_and_file_name_row_come_from_the_file_record) {
    Model_Fixture f;
    BOOST_TEST_REQUIRE(f.load("#101=IFCPROJECT('0YvctVUKr0kugbFTf53O9L',$,'P',$,$,$,$,$,$);\n") == 0);
    auto* project = f.get<Ifc_Project>(101);
    BOOST_TEST((std::u16string(project->get_name()) == u"P"));
    Project_File_Header file;
    file.path = u"/models/house.TSF";
    file.display_name = u"House";
    file.entry_name = u"house.ifc";
    // The project holds a bare pointer to a local variable.
    project->file = &file;
    BOOST_TEST((std::u16string(project->get_name()) == u"House"));
    BOOST_TEST((project->file_name_row() == u"house.TSF|house.ifc"));
    file.path = u"/models/house.ifc";
    BOOST_TEST((project->file_name_row() == u"house.ifc"));
    // The record is declared after the fixture and so is destroyed before it. Clearing the pointer
    // keeps the project from holding a dangling one while the fixture is torn down.
    project->file = nullptr;
}

// The units attribute of this project is $, so there is no assignment to read at all, unlike the
// rows whose assigned unit is refused. Both end in the same defaults: scale 1, code 0 and angles
// in degrees.
BOOST_AUTO_TEST_CASE(project_without_units_keeps_defaults) {
    Model_Fixture f;
    BOOST_TEST_REQUIRE(f.load("#101=IFCPROJECT('0YvctVUKr0kugbFTf53O9L',$,'P',$,$,$,$,$,$);\n") == 0);
    auto* project = f.get<Ifc_Project>(101);
    BOOST_TEST(project->length_scale == 1.0);
    BOOST_TEST(project->area_scale == 1.0);
    BOOST_TEST(project->length_unit == 0);
    BOOST_TEST(plane_angle_factor == degrees_to_radians);
}

BOOST_AUTO_TEST_CASE(force_mm_switch_makes_lengths_millimetres) {
    // The switch has to be in place before the load, because the scale is settled there. The file
    // says metres, which would give scale 1 and code 2; the switch overrides that with 0.001 and
    // 4.
    set_program_arguments(std::u16string_view(u"tessaline -force_mm"));
    Model_Fixture f;
    BOOST_TEST_REQUIRE(f.load(project_with_units("#1=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n", "#1")) == 0);
    // Put back straight after the load and ahead of the checks, so that a later case does not
    // inherit the switch. The loaded project keeps its scale.
    set_program_arguments(std::u16string_view(u"tessaline"));
    auto* project = f.get<Ifc_Project>(101);
    BOOST_TEST(project->length_scale == 0.001);
    BOOST_TEST(project->length_unit == 4);
}

BOOST_AUTO_TEST_CASE(project_cache_round_trips_scales_index_and_names) {
    Model_Fixture f;
    BOOST_TEST_REQUIRE(f.load(project_with_units("#1=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n", "#1")) ==
                       0);
    auto* project = f.get<Ifc_Project>(101);
    project->model_centre = OpenGL::Vector3d(1, 2, 3);
    project->first_id = 5;
    project->last_id = 90;
    Ifc_Product a, b, rel;
    // The ids come first, as the index files its entries under them. Entities registered without
    // ids of their own could not be told apart.
    a.id = 10, b.id = 11, rel.id = 12;
    project->relation_index.register_relation(&rel, &a, &b);
    cache_sub_version = written_cache_sub_version;
    Ifc_Project copy;
    const bool equal = cache_round_trips(*project, copy);
    cache_sub_version = 5;
    BOOST_TEST(equal);
    BOOST_TEST(copy.length_scale == 0.001);
    BOOST_TEST(copy.length_unit == 4);
    BOOST_TEST(copy.model_centre.z == 3.0);
    BOOST_TEST(copy.last_id == 90);
    BOOST_TEST((std::u16string(copy.Phase) == u"Phase 1"));
    // The copy is asked with the same local product, although it was read from bytes. This works
    // because the lookup goes by id (10) and not by address.
    BOOST_TEST_REQUIRE(copy.relation_index.relations_as_relating(&a) != nullptr);
    BOOST_TEST(copy.relation_index.relations_as_relating(&a)->count() == 1u);
    BOOST_TEST(copy.default_units.size() == 1u);
    // A sub-version 2 reader stops after the trees: defaults for the rest.
    // Such a cache has no tree-node block after the object block (node, root, object blocks).
    std::vector<uint8_t> bytes = cache_bytes(*project);
    std::size_t at = 0;
    // Each block is a 4-byte length followed by that many bytes, so three steps lead to the end of
    // the object block. With blocks of 20, 30 and 40 bytes, at would become 24, 58 and then 102.
    for (int block = 0; block < 3; ++block) {
        uint32_t n;
        // Copied out with memcpy because a block can end at any offset, and a uint32_t read
        // through a cast pointer there could be misaligned.
        std::memcpy(&n, bytes.data() + at, 4);
        at += 4 + n;
    }
    // Four bytes are the whole tree-node block here: a length word with nothing after it. If they
    // stayed, the older reader would take them for the start of the next field.
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
    // Set only after the bytes were made, so that it governs the reading alone. The length scale
    // is still found, while the relation index stays empty and the pressure scale keeps its
    // default of 1.
    cache_sub_version = 2;
    Ifc_Project old;
    read_cache_bytes(old, bytes);
    cache_sub_version = 5;
    BOOST_TEST(old.length_scale == 0.001);
    BOOST_TEST(old.relation_index.size() == 0u);
    BOOST_TEST(old.pressure_scale == 1.0);
}

BOOST_AUTO_TEST_CASE(relation_index_registers_both_sides) {
    Relation_Index index;
    Ifc_Product port, e1, e2, r1, r2;
    port.id = 1, e1.id = 2, e2.id = 3, r1.id = 4, r2.id = 5;
    index.register_relation(&r1, &port, &e1);
    index.register_relation(&r2, &port, &e2);
    // A relation with one end missing is ignored. The port's count below stays at 2 and does not
    // become 3.
    index.register_relation(&r2, &port, nullptr);
    BOOST_TEST(index.relations_as_relating(&port)->count() == 2u);
    BOOST_TEST(index.relations_as_related(&e1)->count() == 1u);
    // An entry stores the id of the opposite end, so from e2 it leads back to the port, 1.
    BOOST_TEST((*index.relations_as_related(&e2))[0].other == 1u);
    // The port was registered only as the relating side, yet its related side is an empty list and
    // not null. Null is the answer for a null entity, as the next check shows.
    BOOST_TEST(index.relations_as_related(&port)->count() == 0u);
    BOOST_TEST(index.relations_as_relating(nullptr) == nullptr);
}

BOOST_AUTO_TEST_CASE(relation_index_remap_drops_unknown_keys) {
    Relation_Index index;
    Ifc_Product a, b, r;
    a.id = 1, b.id = 2, r.id = 3;
    index.register_relation(&r, &a, &b);
    Dptr_vct<uint32_t> ids;
    // The position is the old id and the value the new one: 1 becomes 11 and 3 becomes 13.
    ids.set_at(1, 11);
    ids.set_at(3, 13);
    index.remap(ids); // b (2) was not renumbered
    // The lookup goes by the product's id, so it has to take its new number before the index is
    // asked.
    a.id = 11;
    BOOST_TEST(index.size() == 1u);
    BOOST_TEST_REQUIRE(index.relations_as_relating(&a) != nullptr);
    BOOST_TEST((*index.relations_as_relating(&a))[0].relationship == 13u);
    // The key of b is dropped, which leaves one of two. The entry under a survives, but its other
    // end has no new number and becomes 0, so code that follows an entry must expect 0.
    BOOST_TEST((*index.relations_as_relating(&a))[0].other == 0u);
}

BOOST_AUTO_TEST_CASE(relation_index_prune_checks_the_key_entity_first) {
    Ifc_Entity_Table table;
    // Entities placed in the table come from new, since prune can take them out of it. The
    // relation and the missing node stay on the stack and are never put in the table.
    auto* changed = new Ifc_Product();
    changed->id = 1;
    changed->revision_state = revision_added;
    auto* plain = new Ifc_Node();
    plain->id = 2;
    auto* unchanged = new Ifc_Product();
    unchanged->id = 3;
    table.set_at(1, changed);
    table.set_at(2, plain);
    table.set_at(3, unchanged);
    Relation_Index index;
    Ifc_Node rel;
    rel.id = 9;
    Ifc_Node missing;
    missing.id = 40;
    index.register_relation(&rel, plain, &missing);   // key 2 is no product: kept
    index.register_relation(&rel, &missing, changed); // key 40 missing from the table: kept
    // This key is a product with the default revision state, the one kind in this case that prune
    // removes.
    index.register_relation(&rel, unchanged, &missing);
    index.prune(table);
    BOOST_TEST(index.relations_as_relating(plain) != nullptr);
    BOOST_TEST(index.relations_as_relating(&missing) != nullptr);
    // Asks the table and not the pointer, because the product must not be used once prune has
    // dropped it.
    BOOST_TEST(table.at(3) == nullptr); // an unchanged product without an earlier revision goes
    BOOST_TEST(table.at(1) == changed);
}

BOOST_AUTO_TEST_CASE(crafted_relation_index_bytes_fail_cleanly) {
    // Each block claims more than its bytes can hold, at a different level: the keys, the block of
    // one entry, and the list within an entry. The reader has to compare a count with the bytes
    // left before it trusts it.
    const std::vector<std::vector<uint8_t>> cases = {
        {0xFF, 0xFF, 0xFF, 0x7F},                          // huge key count
        {1, 0, 0, 0, 12, 0, 0, 0, 5, 0, 0, 0, 4, 0, 0, 0}, // entry block past the end
        {1, 0, 0, 0, 16, 0, 0, 0, 5, 0, 0, 0, 8, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0, 0}, // huge list
    };
    for (const auto& bytes : cases) {
        KvBuff block;
        block.attach(bytes.data(), static_cast<uint32_t>(bytes.size()));
        // A new index for each block, so that whatever a failed read left behind cannot affect the
        // next one.
        Relation_Index index;
        BOOST_CHECK_THROW(index.read(block), KvReadException);
    }
}

BOOST_AUTO_TEST_CASE(presentation_layers_read_items_and_keep_cached_ids) {
    Model_Fixture f;
    BOOST_TEST_REQUIRE(f.load("#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCCARTESIANPOINT((1.,0.,0.));\n"
                              "#3=IFCPRESENTATIONLAYERWITHSTYLE('A-WALL',$,(#1,#2),$,.T.,.F.,.F.,());\n") ==
                       0);
    auto* layer = f.get<Ifc_Presentation_Layer_With_Style>(3);
    BOOST_TEST_REQUIRE(layer != nullptr);
    BOOST_TEST(layer->AssignedItems.count() == 2u);
    BOOST_TEST(layer->LayerOn == 1);
    // The ids are added by hand and belong to no record of the file. They show that the cache
    // carries this list as it stands, apart from the assigned items.
    layer->cached_item_ids.add(7);
    layer->cached_item_ids.add(9);
    Ifc_Presentation_Layer_With_Style copy;
    BOOST_TEST(cache_round_trips(*layer, copy));
    BOOST_TEST(copy.cached_item_ids.count() == 2u);
    BOOST_TEST((std::u16string(copy.get_name()) == u"A-WALL"));
    // A count the block cannot hold fails before anything is appended.
    std::vector<uint8_t> bytes = cache_bytes(*layer);
    const int32_t huge = 0x10000000;
    // The list closes the bytes: a 4-byte count and two ids of 4 bytes make 12, so the count
    // starts 12 from the end. The new count would need 0x10000000 times 4 bytes, a full gibibyte.
    // A third id above, or a field written after the list, would shift this offset.
    std::memcpy(bytes.data() + bytes.size() - 12, &huge, 4);
    Ifc_Presentation_Layer_Assignment broken;
    BOOST_CHECK_THROW(read_cache_bytes(broken, bytes), KvReadException);
    BOOST_TEST(broken.cached_item_ids.count() == 0u);
}

BOOST_AUTO_TEST_SUITE_END()
