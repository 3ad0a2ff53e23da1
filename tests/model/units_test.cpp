/*
 * Checks how IFC unit records become symbols, scale factors and numeric codes by loading short
 * record texts into a fixture and reading the resulting unit objects. Fixed tables of rows drive
 * the data cases, and single cases cover names, lists and odd input. Several cases also write a
 * record to the binary cache and read it into an empty object, to show that the symbol survives.
 * Models are local to their case, while the cache sub-version is a global that one case changes
 * and sets again.
 */
#include "model_test_support.h"

#include "model/core/ifc_units.h"

#include "platform/unicode_string.h"
#include "step/generated/ifc_enum_literals.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>
#include <string>

namespace bdata = boost::unit_test::data;

namespace {

// The prefix is the bare enum word; the test adds the dots around it. The symbol is that of the
// prefixed metre, not of the prefix alone, so "MILLI" pairs with "mm".
struct Prefix_Row {
    const char* prefix;
    double factor;
    const char* symbol;
};
// Boost.Test prints the sample of a data case, so a row type without a stream operator would not
// compile there. The same holds for the other row types.
std::ostream& operator<<(std::ostream& os, const Prefix_Row& row) {
    return os << row.prefix;
}

// The factors are compared for exact equality, so a literal here must be the very double that the
// unit returns. DECA covers a prefix of two letters, "da" before "m", and MICRO expects the micro
// sign U+00B5, not the Greek letter mu, which has other bytes.
const Prefix_Row prefix_rows[] = {{"MILLI", 0.001, "mm"},
                                  {"ATTO", 1e-18, "am"},
                                  {"KILO", 1000, "km"},
                                  {"MICRO", 1e-6, "\u00b5m"},
                                  {"DECA", 10, "dam"}};

// A prefix and a unit name as enum values, with the code expected for the pair. IFC_NULL as prefix
// stands for a unit without one.
struct Code_Row {
    int16_t prefix;
    int16_t name;
    int code;
};
std::ostream& operator<<(std::ostream& os, const Code_Row& row) {
    return os << row.prefix << "/" << row.name;
}

// A code belongs to the pair, and 0 means the pair has none. The second alone gives 53 but the
// millisecond 0; nano gives 50 with the cubic metre but 0 with the metre. Neither half can
// therefore be looked up by itself.
const Code_Row code_rows[] = {{IFC_MILLI, IFC_METRE, 4},        {IFC_NULL, IFC_METRE, 2},
                              {IFC_DECI, IFC_SQUARE_METRE, 18}, {IFC_NANO, IFC_CUBIC_METRE, 50},
                              {IFC_HECTO, IFC_PASCAL, 33},      {IFC_KILO, IFC_RADIAN, 39},
                              {IFC_NULL, IFC_SECOND, 53},       {IFC_MILLI, IFC_SECOND, 0},
                              {IFC_NANO, IFC_METRE, 0},         {IFC_MEGA, IFC_DEGREE_CELSIUS, 34}};

// Derived units of a model in feet and pounds: each element named in words shows by the short
// symbol its unit shows with alone; SI elements and exponents read as in SI derived units.
constexpr const char* feet_and_pounds = "#1=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n"
                                        "#2=IFCSIUNIT(*,.TIMEUNIT.,$,.SECOND.);\n"
                                        "#3=IFCSIUNIT(*,.MASSUNIT.,.KILO.,.GRAM.);\n"
                                        "#4=IFCSIUNIT(*,.POWERUNIT.,$,.WATT.);\n"
                                        "#10=IFCCONVERSIONBASEDUNIT(*,.LENGTHUNIT.,'FOOT',$);\n"
                                        "#11=IFCCONVERSIONBASEDUNIT(*,.AREAUNIT.,'SQUARE FOOT',$);\n"
                                        "#12=IFCCONVERSIONBASEDUNIT(*,.VOLUMEUNIT.,'CUBIC FOOT',$);\n"
                                        "#13=IFCCONVERSIONBASEDUNIT(*,.MASSUNIT.,'POUND',$);\n"
                                        "#14=IFCCONVERSIONBASEDUNIT(*,.LENGTHUNIT.,'inch',$);\n"
                                        "#15=IFCCONVERSIONBASEDUNIT(*,.AREAUNIT.,'square_foot',$);\n"
                                        "#16=IFCCONVERSIONBASEDUNIT(*,.TIMEUNIT.,'HOUR',$);\n"
                                        "#17=IFCCONVERSIONBASEDUNIT(*,.LENGTHUNIT.,'FURLONG',$);\n"
                                        "#18=IFCCONTEXTDEPENDENTUNIT(*,.LENGTHUNIT.,'FOOT');\n"
                                        "#20=IFCDERIVEDUNITELEMENT(#10,1);\n"
                                        "#21=IFCDERIVEDUNITELEMENT(#2,-1);\n"
                                        "#22=IFCDERIVEDUNITELEMENT(#13,1);\n"
                                        "#23=IFCDERIVEDUNITELEMENT(#12,-1);\n"
                                        "#24=IFCDERIVEDUNITELEMENT(#10,-3);\n"
                                        "#25=IFCDERIVEDUNITELEMENT(#4,1);\n"
                                        "#26=IFCDERIVEDUNITELEMENT(#11,-1);\n"
                                        "#27=IFCDERIVEDUNITELEMENT(#14,1);\n"
                                        "#28=IFCDERIVEDUNITELEMENT(#2,-2);\n"
                                        "#29=IFCDERIVEDUNITELEMENT(#15,-1);\n"
                                        "#30=IFCDERIVEDUNITELEMENT(#16,-1);\n"
                                        "#31=IFCDERIVEDUNITELEMENT(#17,1);\n"
                                        "#32=IFCDERIVEDUNITELEMENT(#18,1);\n"
                                        "#33=IFCDERIVEDUNITELEMENT(#1,1);\n"
                                        "#34=IFCDERIVEDUNITELEMENT(#3,1);\n"
                                        "#40=IFCDERIVEDUNIT((#20,#21),.LINEARVELOCITYUNIT.,$);\n"
                                        "#41=IFCDERIVEDUNIT((#23,#22),.MASSDENSITYUNIT.,$);\n"
                                        "#42=IFCDERIVEDUNIT((#22,#24),.MASSDENSITYUNIT.,$);\n"
                                        "#43=IFCDERIVEDUNIT((#25,#26),.HEATFLUXDENSITYUNIT.,$);\n"
                                        "#44=IFCDERIVEDUNIT((#27,#28),.ACCELERATIONUNIT.,$);\n"
                                        "#45=IFCDERIVEDUNIT((#22,#29,#30),.USERDEFINED.,$);\n"
                                        "#46=IFCDERIVEDUNIT((#31,#21),.LINEARVELOCITYUNIT.,$);\n"
                                        "#47=IFCDERIVEDUNIT((#32,#21),.LINEARVELOCITYUNIT.,$);\n"
                                        "#48=IFCDERIVEDUNIT((#34,#33,#28),.FORCEUNIT.,$);\n"
                                        "#49=IFCDERIVEDUNIT((#34,#20,#28),.FORCEUNIT.,$);\n";

// The number is that of an IFCDERIVEDUNIT record in the text above, so renumbering the records
// means changing the rows too.
struct Derived_Row {
    int number;
    const char* symbol;
};
std::ostream& operator<<(std::ostream& os, const Derived_Row& row) {
    return os << "#" << row.number << " " << row.symbol;
}

// Rows 41 and 42 differ in where the power comes from: #41 uses 'CUBIC FOOT' with exponent -1,
// whose own symbol carries the raised three, while #42 uses 'FOOT' with exponent -3, which adds a
// plain digit. In #45 the pound has exponent 1 and both 'square_foot' and 'HOUR' have -1, so "lb"
// stands before the one slash and the other two are joined by a middle dot after it.
const Derived_Row derived_rows[] = {
    {40, "ft/s"},
    {41, "lb/ft\u00b3"},        // the positive element first, whatever the file's order
    {42, "lb/ft3"},             // the exponent's digits, as "m2" in SI units
    {43, "W/ft\u00b2"},         // an SI element as it stands
    {44, "in/s2"},              // the name's case ignored
    {45, "lb/ft\u00b2\u00b7h"}, // "_" for a space
    {46, "FURLONG/s"},          // a name the table does not list, as it stands
    {47, "ft/s"},               // the file's own unit named in words
    {48, "kg\u00b7m/s2"},       // SI alone: as ever
    {49, "kg\u00b7ft/s2"},
};

} // namespace

BOOST_AUTO_TEST_SUITE(units)

BOOST_DATA_TEST_CASE(a_derived_unit_of_units_in_feet_shows_their_short_symbols, bdata::make(derived_rows),
                     row) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(feet_and_pounds) == 0);
    const Ifc_Derived_Unit* unit = model.get<Ifc_Derived_Unit>(row.number);
    // REQUIRE ends the case on failure, so the symbol is not read through a null pointer.
    BOOST_REQUIRE(unit != nullptr);
    BOOST_TEST(unit->symbol == row.symbol);
    // The cache keeps the text as made.
    Ifc_Derived_Unit cached;
    // The target starts out empty, so the symbol checked next can only have come through the
    // cache.
    BOOST_TEST(cache_round_trips(*model.by_number(row.number), cached));
    BOOST_TEST(cached.symbol == row.symbol);
}

// The lookup by name returns a table entry or null. An entry keeps the power apart from the
// symbol, so "ft" serves the foot and the square foot alike.
BOOST_AUTO_TEST_CASE(a_unit_named_in_words_gives_its_short_symbol_and_its_word) {
    // Blanks at the ends, letter case and a doubled underscore are all passed over here, so this
    // text finds the same entry as 'SQUARE FOOT'.
    const Conversion_Unit_Symbol* foot = conversion_unit_symbol(" square__Foot ");
    BOOST_REQUIRE(foot != nullptr);
    BOOST_TEST(std::string(foot->word) == "txt_ft");
    BOOST_TEST(std::string(foot->symbol) == "ft");
    BOOST_TEST(std::string(foot->power) == "\u00b2");
    const Conversion_Unit_Symbol* gallon = conversion_unit_symbol("GALLON US");
    BOOST_REQUIRE(gallon != nullptr);
    // An entry may have a symbol but no word. Callers must test the word for null before making a
    // string of it.
    BOOST_TEST(gallon->word == nullptr);
    BOOST_TEST(std::string(gallon->symbol) == "gal (US)");
    // Short symbols such as "ft" are results, not names, and are not found. Neither is a name
    // without its space, nor a compound of a listed name with another.
    for (const char* other : {"", "FURLONG", "SQUAREFOOT", "m", "ft", "FOOT/SECOND"})
        BOOST_TEST(conversion_unit_symbol(other) == nullptr, other);
    // The unit codes keep their own matching: case ignored, the two spellings with "_" only.
    BOOST_TEST(int(conversion_unit_code("TON UK")) == 25);
    // Here the underscore is not taken for a space, unlike in the symbol lookup: "TON UK" has code
    // 25 but "TON_UK" has 0, while "cubic_foot" is matched.
    BOOST_TEST(int(conversion_unit_code("TON_UK")) == 0);
    BOOST_TEST(int(conversion_unit_code("cubic_foot")) == 23);
}

// Follows one record through its symbol, scale, enums and code. The symbol "mm" is the prefix
// symbol "m" followed by the metre's "m", and the code 4 agrees with the first row of the code
// table.
BOOST_AUTO_TEST_CASE(milli_metre_si_unit_gives_mm_factor_and_code) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n") == 0);
    auto* unit = model.get<Ifc_SI_Unit>(1);
    BOOST_REQUIRE(unit != nullptr);
    BOOST_TEST(unit->symbol == "mm");
    BOOST_TEST(unit->get_scale() == 0.001);
    BOOST_TEST(unit->get_unit_enum() == IFC_METRE);
    BOOST_TEST(unit->UnitType == IFC_LENGTHUNIT);
    BOOST_TEST(int(si_unit_code(unit->Prefix, unit->Name)) == 4);
    BOOST_TEST(std::string(unit->get_prefix_symbol()) == "m");
}

BOOST_DATA_TEST_CASE(si_prefix_gives_factor_and_symbol, bdata::make(prefix_rows), row) {
    Model_Fixture model;
    // For "KILO" the text becomes #1=IFCSIUNIT(*,.LENGTHUNIT.,.KILO.,.METRE.); so a row needs a
    // word that can stand between the dots.
    BOOST_REQUIRE(model.load(std::string("#1=IFCSIUNIT(*,.LENGTHUNIT.,.") + row.prefix + ".,.METRE.);\n") ==
                  0);
    auto* unit = model.get<Ifc_SI_Unit>(1);
    BOOST_REQUIRE(unit != nullptr);
    // No tolerance is set, so the factor must match to the last bit, even for 1e-18.
    BOOST_TEST(unit->get_scale() == row.factor);
    BOOST_TEST(unit->symbol == row.symbol);
}

BOOST_DATA_TEST_CASE(si_unit_code_follows_the_table, bdata::make(code_rows), row) {
    BOOST_TEST(int(si_unit_code(row.prefix, row.name)) == row.code);
}

// A prefix given as $ leaves the scale at 1. A name that is not in the enum does not make the load
// fail: the unit is still created, and its symbol is just the prefix part, "c" for CENTI.
BOOST_AUTO_TEST_CASE(unit_without_prefix_and_unknown_name) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCSIUNIT(*,.AREAUNIT.,$,.SQUARE_METRE.);\n"
                             "#2=IFCSIUNIT(*,.LENGTHUNIT.,.CENTI.,.NOSUCHUNIT.);\n") == 0);
    BOOST_TEST(model.get<Ifc_SI_Unit>(1)->symbol == "m2");
    BOOST_TEST(model.get<Ifc_SI_Unit>(1)->get_scale() == 1.0);
    BOOST_TEST(model.get<Ifc_SI_Unit>(2)->symbol == "c");
}

// Names without a code, such as "LITRE", give 0 instead of an error. The second half loads a
// degree defined by a factor and a radian, and checks both the code and the links between the
// records.
BOOST_AUTO_TEST_CASE(conversion_unit_names_compare_without_case) {
    BOOST_TEST(int(conversion_unit_code("square_foot")) == 22);
    BOOST_TEST(int(conversion_unit_code("Inch")) == 27);
    BOOST_TEST(int(conversion_unit_code("LITRE")) == 0);
    BOOST_TEST(int(conversion_unit_code("FURLONG")) == 0);
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCSIUNIT(*,.PLANEANGLEUNIT.,$,.RADIAN.);\n"
                             "#2=IFCMEASUREWITHUNIT(IFCPLANEANGLEMEASURE(0.0174532925199433),#1);\n"
                             "#3=IFCDIMENSIONALEXPONENTS(0,0,0,0,0,0,0);\n"
                             "#4=IFCCONVERSIONBASEDUNIT(#3,.PLANEANGLEUNIT.,'DEGREE',#2);\n") == 0);
    auto* degree = model.get<Ifc_Conversion_Based_Unit>(4);
    BOOST_REQUIRE(degree != nullptr);
    BOOST_TEST(int(degree->unit_code) == 28);
    // The unit itself keeps the name from the record as its symbol. A short symbol replaces such a
    // name when the unit is an element of a derived unit.
    BOOST_TEST(degree->symbol == "DEGREE");
    BOOST_REQUIRE(degree->ConversionFactor != nullptr);
    BOOST_TEST(degree->ConversionFactor->ValueComponent == 0.0174532925199433);
    // Compares addresses: the factor must point at the model's own object for #1, not at a copy of
    // it.
    BOOST_TEST(degree->ConversionFactor->UnitComponent == model.by_number(1));
}

// For #7 the exponents are 1, -2 and 1 in file order. The positive elements come first, joined by
// a middle dot, and the second follows the slash with the digit 2 and no sign: "kg·m/s2". With no
// positive element, as in #9, a "1" takes the place before the slash.
BOOST_AUTO_TEST_CASE(derived_unit_composes_its_symbol) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCSIUNIT(*,.MASSUNIT.,.KILO.,.GRAM.);\n"
                             "#2=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n"
                             "#3=IFCSIUNIT(*,.TIMEUNIT.,$,.SECOND.);\n"
                             "#4=IFCDERIVEDUNITELEMENT(#1,1);\n"
                             "#5=IFCDERIVEDUNITELEMENT(#3,-2);\n"
                             "#6=IFCDERIVEDUNITELEMENT(#2,1);\n"
                             "#7=IFCDERIVEDUNIT((#4,#5,#6),.FORCEUNIT.,$);\n"
                             "#8=IFCDERIVEDUNITELEMENT(#3,-1);\n"
                             "#9=IFCDERIVEDUNIT((#8),.FREQUENCYUNIT.,$);\n"
                             "#10=IFCDERIVEDUNITELEMENT(#2,0);\n"
                             "#11=IFCDERIVEDUNIT((#10,#99),.USERDEFINED.,$);\n") == 0);
    BOOST_TEST(model.get<Ifc_Derived_Unit>(7)->symbol == "kg\u00b7m/s2");
    BOOST_TEST(model.get<Ifc_Derived_Unit>(9)->symbol == "1/s");
    BOOST_TEST(model.get<Ifc_Derived_Unit>(11)->symbol == "m");
    // #99 names no record in the text, so the reference is dropped from the list instead of being
    // kept as a null entry.
    BOOST_TEST(model.get<Ifc_Derived_Unit>(11)->Elements.count() == 1u);
}

namespace {

// Gives an empty string for a count of 0 or less. Since the derived unit row writes its first "#2"
// itself, 99,999 repeats of ",#2" make 100,000 elements.
std::string repeated(const std::string& part, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += part;
    return text;
}

// Units whose symbol would run to megabytes: each symbol was copied with every row of a comparison
// or a plug-in's list in its unit (a 2 MB file gave 30 GB). Each is cut at the bound, at a
// character's end, and says so.
struct Long_Symbol_Row {
    // Printed as the row's label, because the records run to tens of thousands of bytes and more.
    const char* name;
    std::string records; // #9 the unit
    std::string starts;  // what the symbol starts with
};
std::ostream& operator<<(std::ostream& os, const Long_Symbol_Row& row) {
    return os << row.name;
}

// The strings are built during static initialisation, in order of definition within the file, so
// this table must stay above the data case that uses it. Uncut, the first row would give 12 bytes
// per element and a two-byte dot between elements, about 1.4 MB. The leading 'x' in the third row
// puts the two-byte characters at odd offsets, so a cut after an even number of bytes would split
// one.
const Long_Symbol_Row long_symbol_rows[] = {
    {"a derived unit of 100,000 elements",
     "#1=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n#2=IFCDERIVEDUNITELEMENT(#1,1000000000);\n"
     "#9=IFCDERIVEDUNIT((#2" +
         repeated(",#2", 99999) + "),.USERDEFINED.,$);\n",
     "mm1000000000\u00b7mm1000000000\u00b7"},
    {"a conversion-based unit named by 100,000 letters",
     "#1=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n#2=IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(0.3048),#1);\n"
     "#3=IFCDIMENSIONALEXPONENTS(1,0,0,0,0,0,0);\n#9=IFCCONVERSIONBASEDUNIT(#3,.LENGTHUNIT.,'" +
         std::string(100000, 'F') + "',#2);\n",
     "FFFFFFFF"},
    {"a context-dependent unit named by two-byte characters",
     "#3=IFCDIMENSIONALEXPONENTS(0,0,0,0,0,0,0);\n#9=IFCCONTEXTDEPENDENTUNIT(#3,.USERDEFINED.,'x" +
         repeated("\\X2\\00B5\\X0\\", 5000) + "');\n",
     "x\u00b5\u00b5"},
    {"a monetary unit of 100,000 letters", "#9=IFCMONETARYUNIT('" + std::string(100000, 'E') + "');\n",
     "EEEE"},
};

} // namespace

BOOST_DATA_TEST_CASE(a_units_symbol_is_cut_at_its_bound, bdata::make(long_symbol_rows), row) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(row.records) == 0);
    // The rows make four different classes of unit, so the test goes through their common base,
    // where the symbol is read.
    const auto* unit = dynamic_cast<const Ifc_Unit*>(model.by_number(9));
    BOOST_TEST_REQUIRE(unit != nullptr);
    const std::string& symbol = unit->symbol;
    BOOST_TEST(symbol.size() <= most_unit_symbol_bytes);
    // With the check above, this allows a length from three bytes under the bound up to the bound
    // itself. Room for whole characters may go unused at the end, but a symbol cut much too early
    // fails.
    BOOST_TEST(symbol.size() + 4 > most_unit_symbol_bytes);
    BOOST_TEST(symbol.starts_with(row.starts));
    BOOST_TEST(symbol.ends_with("\u2026"));
    // Whole characters only: the byte before the ellipsis ends one.
    const std::string kept = symbol.substr(0, symbol.size() - 3);
    BOOST_TEST((UnicodeString::from_utf8(kept).to_utf8() == kept));
    // A last byte below 0x80 is a whole character by itself. Otherwise both bytes of U+00B5 must
    // be there, so a lone first byte fails, and so does a middle dot left hanging before the
    // ellipsis.
    BOOST_TEST((static_cast<unsigned char>(kept.back()) < 0x80 || kept.ends_with("\u00b5")));
}

// #2 is a measure, not a unit, and #77 does not exist. Both are left out and the list closes up,
// so the fourth record's third entry, 'EUR', is found at index 1.
BOOST_AUTO_TEST_CASE(unit_assignment_keeps_only_units) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n"
                             "#2=IFCMEASUREWITHUNIT(IFCRATIOMEASURE(1.),#1);\n"
                             "#3=IFCMONETARYUNIT('EUR');\n"
                             "#4=IFCUNITASSIGNMENT((#1,#2,#3,#77));\n") == 0);
    auto* assignment = model.get<Ifc_Unit_Assignment>(4);
    BOOST_REQUIRE(assignment != nullptr);
    // Must hold before index 1 is used, hence REQUIRE.
    BOOST_REQUIRE(assignment->Units.count() == 2u);
    BOOST_TEST(assignment->Units[1]->symbol == "EUR");
    BOOST_TEST(assignment->Units[1]->get_unit_enum() == IFC_MONETARYUNIT);
}

// Takes four kinds of unit through the cache, each into a fresh object. The derived unit has one
// element, the millimetre with exponent 2, so its text is "mm2".
BOOST_AUTO_TEST_CASE(unit_records_round_trip_through_the_cache) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load("#1=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n"
                             "#2=IFCCONTEXTDEPENDENTUNIT(*,.USERDEFINED.,'piece');\n"
                             "#3=IFCMONETARYUNIT('EUR');\n"
                             "#4=IFCDERIVEDUNITELEMENT(#1,2);\n"
                             "#5=IFCDERIVEDUNIT((#4),.AREAUNIT.,$);\n") == 0);
    Ifc_SI_Unit si;
    BOOST_TEST(cache_round_trips(*model.by_number(1), si));
    BOOST_TEST(si.symbol == "mm");
    BOOST_TEST(si.Prefix == IFC_MILLI);
    Ifc_Context_Dependent_Unit context;
    BOOST_TEST(cache_round_trips(*model.by_number(2), context));
    BOOST_TEST(context.symbol == "piece");
    Ifc_Monetary_Unit money;
    BOOST_TEST(cache_round_trips(*model.by_number(3), money));
    BOOST_TEST(money.symbol == "EUR");
    Ifc_Derived_Unit derived;
    BOOST_TEST(cache_round_trips(*model.by_number(5), derived));
    BOOST_TEST(derived.symbol == "mm2");
    BOOST_TEST(derived.UnitType == IFC_AREAUNIT);
}

BOOST_AUTO_TEST_CASE(context_dependent_unit_of_sub_version_3_reads_its_extra_block) {
    Ifc_Context_Dependent_Unit unit;
    unit.id = 4;
    unit.UnitType = IFC_USERDEFINED;
    // The symbol is left empty before the bytes are made, so "piece" can only come from the block
    // appended below.
    std::vector<uint8_t> bytes = cache_bytes(unit);
    // Four bytes, low byte first, hold the number 6, which counts the five letters and the closing
    // zero after them.
    const uint8_t extra[] = {6, 0, 0, 0, 'p', 'i', 'e', 'c', 'e', 0};
    bytes.insert(bytes.end(), std::begin(extra), std::end(extra));
    // Reading depends on this global, so it has to be set before the read. It is set to 5 straight
    // afterwards, or the second read and later cases would still follow the layout of 3.
    cache_sub_version = 3;
    Ifc_Context_Dependent_Unit old;
    read_cache_bytes(old, bytes);
    cache_sub_version = 5;
    BOOST_TEST(old.symbol == "piece");
    Ifc_Context_Dependent_Unit current;
    read_cache_bytes(current, bytes);
    // The same bytes at sub-version 5 leave the symbol empty: the added block counts for 3 but not
    // for 5.
    BOOST_TEST(current.symbol.empty());
}

BOOST_AUTO_TEST_SUITE_END()
