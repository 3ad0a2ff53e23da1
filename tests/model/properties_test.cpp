// Property values, their texts, units and comparison; property sets and quantities.
#include "model/core/ifc_units.h"
#include "model/product/ifc_properties.h"
#include "model/product/ifc_property_sets.h"
#include "model/product/ifc_tree_node.h"
#include "model/product/ifc_value.h"

#include "model_test_support.h"

#include "core/kv_buff.h"
#include "platform/unicode_string.h"
#include "step/ifc_type_captions.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>
#include <string>

namespace bdata = boost::unit_test::data;

namespace {

// Returns the text as UTF-8. A missing entity gives a marker instead of a crash, so a record that
// failed to load shows up as a readable mismatch and cannot pass for an empty text.
std::string display(const Ifc_Node* entity) {
    if (entity == nullptr) return "<null>";
    UnicodeString text;
    entity->get_display_text(text);
    return text.to_utf8();
}

std::string unit_of(const Ifc_Node* entity, Ifc_Project* project = nullptr) {
    const char* text = entity->get_unit_text(project);
    return text == nullptr ? "<none>" : text;
}

// A value as the file writes it and the text a reader of the property sees.
struct Value_Row {
    const char* value;
    const char* text;
};
// Gives Boost a label such as "IFCREAL(0.) -> 0" for the row that failed.
std::ostream& operator<<(std::ostream& os, const Value_Row& row) {
    return os << row.value << " -> " << row.text;
}

// Numbers lose a trailing point, so "0." reads "0". Truth values become words, with "Unknown" for
// the third state of a logical. Measures show the bare number, since their unit is a text of its
// own.
const Value_Row value_rows[] = {
    {"IFCREAL(1.1)", "1.1"},
    {"IFCREAL(0.)", "0"},
    {"IFCINTEGER(-7)", "-7"},
    {"IFCBOOLEAN(.T.)", "Yes"},
    {"IFCBOOLEAN(.F.)", "No"},
    {"IFCLOGICAL(.U.)", "Unknown"},
    {"IFCLABEL('Beton C20/25')", "Beton C20/25"},
    {"IFCLENGTHMEASURE(2.5)", "2.5"},
    {"IFCTHERMALTRANSMITTANCEMEASURE(0.24)", "0.24"},
};

} // namespace

BOOST_AUTO_TEST_SUITE(properties)

BOOST_DATA_TEST_CASE(single_value_shows_its_nominal_value, bdata::make(value_rows), row) {
    Model_Fixture model;
    // The row's value is placed in the record as it is, so it has to be complete STEP syntax with
    // its type name.
    BOOST_TEST_REQUIRE(model.load(std::string("#1=IFCPROPERTYSINGLEVALUE('P',$,") + row.value + ",$);\n") ==
                       0);
    const auto* property = model.get<Ifc_Property_Single_Value>(1);
    BOOST_TEST_REQUIRE(property != nullptr);
    BOOST_TEST(display(property) == row.text);
    BOOST_TEST(UnicodeString(property->get_name()).to_utf8() == "P");
}

BOOST_AUTO_TEST_CASE(a_value_without_text_shows_nothing) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load("#1=IFCPROPERTYSINGLEVALUE('P',$,$,$);\n") == 0);
    // An empty result also shows that the record was loaded, because display would give "<null>"
    // for a missing one.
    BOOST_TEST(display(model.by_number(1)).empty());
}

// A reference value shows what its chain of references ends at. A ring of them (a crafted cache
// names any entity by its id) shows nothing: the walk recursed along the ring until the stack ran
// out, or for ever where the compiler made the call a jump.
BOOST_AUTO_TEST_CASE(reference_values_show_their_chains_end_and_nothing_in_a_ring) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load("#1=IFCPROPERTYREFERENCEVALUE('A',$,$,#2);\n"
                                  "#2=IFCPROPERTYREFERENCEVALUE('B',$,$,#3);\n"
                                  "#3=IFCPROPERTYREFERENCEVALUE('C',$,$,#4);\n"
                                  "#4=IFCMATERIAL('Concrete');\n") == 0);
    auto* a = model.get<Ifc_Property_Reference_Value>(1);
    auto* b = model.get<Ifc_Property_Reference_Value>(2);
    auto* c = model.get<Ifc_Property_Reference_Value>(3);
    BOOST_TEST_REQUIRE((a != nullptr && b != nullptr && c != nullptr));
    // The walk starts at the first of three references and has to pass through two more before it
    // reaches the material. From the third it is a single step, with the same result.
    BOOST_TEST(display(a) == "Concrete");
    BOOST_TEST(display(c) == "Concrete");
    for (Ifc_Node* closing :
         {static_cast<Ifc_Node*>(a), static_cast<Ifc_Node*>(b), static_cast<Ifc_Node*>(c)}) {
        // The last reference is turned to each of the three in turn, giving rings of three, two
        // and one. In the ring of two, a leads into the ring but is not part of it: a, b, c, b, c
        // and so on. A walk that only watched for its own starting point would therefore never end
        // from there.
        c->PropertyReference = closing;
        BOOST_TEST(display(a).empty());
        BOOST_TEST(display(b).empty());
        BOOST_TEST(display(c).empty());
    }
}

BOOST_AUTO_TEST_CASE(bounded_value_shows_lower_then_upper_in_brackets) {
    Model_Fixture model;
    // The file gives the upper bound first, so 10 stands before 2 in the record but after it in
    // the text.
    BOOST_TEST_REQUIRE(model.load("#1=IFCPROPERTYBOUNDEDVALUE('B',$,IFCREAL(10.),IFCREAL(2.),$,$);\n"
                                  "#2=IFCPROPERTYBOUNDEDVALUE('B',$,IFCREAL(10.),$,$,$);\n") == 0);
    BOOST_TEST(display(model.by_number(1)) == "[2; 10]");
    // A missing bound leaves its side empty but keeps the separator, so the text still tells an
    // upper bound from a lower one.
    BOOST_TEST(display(model.by_number(2)) == "[; 10]");
}

BOOST_AUTO_TEST_CASE(enumerated_and_list_values_join_their_items) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(
        model.load("#1=IFCPROPERTYENUMERATEDVALUE('E',$,(IFCLABEL('A'),IFCLABEL('B')),$);\n"
                   "#2=IFCPROPERTYENUMERATEDVALUE('E',$,(),$);\n"
                   "#3=IFCPROPERTYLISTVALUE('L',$,(IFCINTEGER(1),IFCINTEGER(2),IFCINTEGER(3)),$);\n") == 0);
    BOOST_TEST(display(model.by_number(1)) == "A; B");
    BOOST_TEST(display(model.by_number(2)).empty());
    // With no values there is no kind to take a unit from, so the unit text is null and not merely
    // empty.
    BOOST_TEST(unit_of(model.by_number(2)) == "<none>");
    auto* list = model.get<Ifc_Property_List_Value>(3);
    BOOST_TEST_REQUIRE(list != nullptr);
    BOOST_TEST(list->ListValues.size() == 3u);
    // The list's text is built by this call, ahead of display. The enumerated values above show
    // theirs without one. The separators differ as well: a semicolon there, a colon here.
    list->build_joined_text();
    BOOST_TEST(display(list) == "1: 2: 3");
}

// An enumerated value of a hundred thousand values made its whole text (600 KB) each time its row
// was shown, and one value of megabytes was as long: the joined text of an enumerated or a list
// value is made once and stops at 16,384 characters, with "..." where it stops and the count of
// the values left out wholly; a short one is as it was.
BOOST_AUTO_TEST_CASE(joined_texts_of_huge_enumerations_and_lists_stop_at_their_bound) {
    // Each label is "v" and one digit, so with its separator a value takes exactly four
    // characters. That makes the cut predictable: 16,384 / 4 = 4096 whole values fit.
    constexpr int count = 100000;
    std::string many;
    for (int i = 0; i < count; ++i)
        many += (i == 0 ? "" : ",") + std::string("IFCLABEL('v") + std::to_string(i % 10) + "')";
    // Three million characters in a single value test the cut inside a value, not between two. Its
    // first 16,383 characters also serve as record #4, one below the bound.
    const std::string huge(3000000, 'x');
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load("#1=IFCPROPERTYENUMERATEDVALUE('E',$,(" + many + "),$);\n" +
                                  "#2=IFCPROPERTYENUMERATEDVALUE('E',$,(IFCLABEL('" + huge +
                                  "'),IFCLABEL('b')),$);\n" + "#3=IFCPROPERTYLISTVALUE('L',$,(" + many +
                                  "),$);\n" + "#4=IFCPROPERTYENUMERATEDVALUE('E',$,(IFCLABEL('" +
                                  huge.substr(0, 16383) + "')),$);\n") == 0);
    auto* list = model.get<Ifc_Property_List_Value>(3);
    BOOST_TEST_REQUIRE(list != nullptr);
    list->build_joined_text();
    // "v0; v1; ..." in fours: the whole values that fit, then the cut one and the rest counted.
    const std::string enumerated = display(model.by_number(1));
    // The size counts UTF-8 bytes. The 40 spare bytes cover the tail: the ellipsis takes 3 and "
    // (+95903)" another 9.
    BOOST_TEST(enumerated.size() <= 16384u + 40u);
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix.
    BOOST_TEST(enumerated.rfind("v0; v1; v2; ", 0) == 0u);
    // The count is 100000 - 4096 - 1 = 95903. The value at which the text breaks off is not among
    // those left out, hence the extra 1. On failure the message prints only the end of the text,
    // not all 16 KB.
    BOOST_TEST(enumerated.find("\u2026 (+" + std::to_string(count - 4096 - 1) + ")") != std::string::npos,
               enumerated.substr(16300));
    const std::string one_huge = display(model.by_number(2));
    BOOST_TEST(one_huge.size() <= 16384u + 40u);
    BOOST_TEST(one_huge.rfind("xxxx", 0) == 0u);
    // Only the second value, "b", is counted. The first was cut but is partly shown.
    BOOST_TEST(one_huge.find("\u2026 (+1)") != std::string::npos);
    // The list joins with a colon and a blank, two characters like the other separator, and keeps
    // to the same bound.
    const std::string joined_list = display(list);
    BOOST_TEST(joined_list.size() <= 16384u + 40u);
    BOOST_TEST(joined_list.rfind("v0: v1: ", 0) == 0u);
    // Just within the bound: whole, nothing left out.
    BOOST_TEST(display(model.by_number(4)) == huge.substr(0, 16383));
}

BOOST_AUTO_TEST_CASE(table_value_pairs_the_shorter_list) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load("#1=IFCPROPERTYTABLEVALUE('T',$,(IFCREAL(1.),IFCREAL(2.),IFCREAL(3.)),"
                                  "(IFCLABEL('a'),IFCLABEL('b')),$,$,$);\n") == 0);
    auto* table = model.get<Ifc_Property_Table_Value>(1);
    BOOST_TEST_REQUIRE(table != nullptr);
    // The interpolation is $ in the file, and -1 marks it as not given.
    BOOST_TEST(table->CurveInterpolation == -1);
    // As with the list, the text has to be built before display shows it. Three defining values
    // meet two defined ones, so the pairing stops after (2; b) and the 3 is left out.
    table->build_joined_text();
    BOOST_TEST(display(table) == "[(1; a), (2; b)]");
}

BOOST_AUTO_TEST_CASE(unit_text_prefers_the_explicit_unit_then_the_builtin_symbol) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load("#1=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n"
                                  "#2=IFCPROPERTYSINGLEVALUE('W',$,IFCLENGTHMEASURE(200.),#1);\n"
                                  "#3=IFCPROPERTYSINGLEVALUE('W',$,IFCLENGTHMEASURE(200.),$);\n"
                                  "#4=IFCCONTEXTDEPENDENTUNIT(*,.LENGTHUNIT.,'');\n"
                                  "#5=IFCPROPERTYSINGLEVALUE('W',$,IFCLENGTHMEASURE(200.),#4);\n") == 0);
    const auto* unit = model.get<Ifc_Unit>(1);
    BOOST_TEST_REQUIRE(unit != nullptr);
    // Compared with the symbol the unit itself holds, so the case checks where the text comes from
    // and not how it is spelled.
    BOOST_TEST(unit_of(model.by_number(2)) == unit->symbol);
    BOOST_TEST(unit_of(model.by_number(3)) == std::string(get_unit_text(9, nullptr, nullptr)));
    // Guards the check above, which would also pass if both texts were empty.
    BOOST_TEST(!std::string(get_unit_text(9, nullptr, nullptr)).empty());
    // An explicit unit with an empty text shows no unit, whatever the defaults are.
    BOOST_TEST(unit_of(model.by_number(5)).empty());
}

BOOST_AUTO_TEST_CASE(equal_values_need_equal_kind_and_whole_payload) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load("#1=IFCPROPERTYSINGLEVALUE('A',$,IFCLABEL('x'),$);\n"
                                  "#2=IFCPROPERTYSINGLEVALUE('A',$,IFCLABEL('x'),$);\n"
                                  "#3=IFCPROPERTYSINGLEVALUE('A',$,IFCLABEL('y'),$);\n"
                                  "#4=IFCPROPERTYSINGLEVALUE('A',$,IFCREAL(1.5),$);\n"
                                  "#5=IFCPROPERTYSINGLEVALUE('A',$,IFCREAL(1.25),$);\n"
                                  "#6=IFCPROPERTYSINGLEVALUE('A',$,IFCINTEGER(1),$);\n"
                                  "#7=IFCPROPERTYSINGLEVALUE('A',$,IFCBOOLEAN(.T.),$);\n") == 0);
    // Fetches the value held by record n. The first two are separate records with the same label,
    // so their equality has to come from the content and not from a shared address. 1.5 and 1.25
    // need only the top bits of the fraction: the lower 32 bits of both are zero, and a comparison
    // of just that half would call them equal.
    auto value = [&](uint32_t n) { return model.get<Ifc_Property_Single_Value>(n)->NominalValue; };
    BOOST_TEST(Ifc_Value::equals(value(1), value(2)));
    BOOST_TEST(!Ifc_Value::equals(value(1), value(3)));
    // Doubles that agree in their low 32 bits still differ.
    BOOST_TEST(!Ifc_Value::equals(value(4), value(5)));
    // An integer 1 and a boolean true hold the same bits but are not the same value.
    BOOST_TEST(!Ifc_Value::equals(value(6), value(7)));
    // Asked in the other order too, because the answer must not depend on which side's kind is
    // looked at first.
    BOOST_TEST(!Ifc_Value::equals(value(7), value(6)));
}

BOOST_AUTO_TEST_CASE(property_set_keeps_resolved_properties_in_file_order) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(
        model.load("#1=IFCPROPERTYSINGLEVALUE('IsExternal',$,IFCBOOLEAN(.T.),$);\n"
                   "#2=IFCPROPERTYSINGLEVALUE('LoadBearing',$,IFCBOOLEAN(.F.),$);\n"
                   "#3=IFCPROPERTYSET('3Gtmbfwnn0gxaGBVeWVCUx',$,'Pset_WallCommon',$,(#2,#99,#1));\n") == 0);
    const auto* set = model.get<Ifc_Property_Set>(3);
    BOOST_TEST_REQUIRE(set != nullptr);
    BOOST_TEST(set->is_property_set_definition());
    BOOST_TEST(UnicodeString(set->get_name()).to_utf8() == "Pset_WallCommon");
    BOOST_TEST(UnicodeString(set->get_global_id()).to_utf8() == "3Gtmbfwnn0gxaGBVeWVCUx");
    // Record #99 does not exist in the text. It is dropped without leaving a null entry, so code
    // that walks the set meets only real properties.
    BOOST_TEST_REQUIRE(set->HasProperties.count() == 2u);
    // The order is that of the list in the set, #2 before #1, not the order of the record numbers.
    BOOST_TEST(set->HasProperties[0] == model.by_number(2));
    BOOST_TEST(set->HasProperties[1] == model.by_number(1));
}

BOOST_AUTO_TEST_CASE(quantities_show_their_value_and_the_unit_of_their_kind) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(
        model.load("#1=IFCQUANTITYLENGTH('Length',$,$,5000.,$);\n"
                   "#2=IFCQUANTITYCOUNT('Count',$,$,3,$);\n"
                   "#3=IFCQUANTITYVOLUME('NetVolume',$,$,3.,$);\n"
                   "#4=IFCELEMENTQUANTITY('0uA1kvC1n0TfNjqJ8cNnWq',$,'Qto_WallBaseQuantities',$,$,"
                   "(#1,#2,#3));\n") == 0);
    // Thousands are grouped by a no-break space.
    BOOST_TEST(display(model.by_number(1)) == "5\u00A0000");
    BOOST_TEST(display(model.by_number(2)) == "3");
    // A count is a bare number without a unit, so the text is null here, while the length and the
    // volume fall back to the built-in text of their kind.
    BOOST_TEST(unit_of(model.by_number(2)) == "<none>");
    BOOST_TEST(unit_of(model.by_number(1)) == std::string(get_unit_text(9, nullptr, nullptr)));
    BOOST_TEST(unit_of(model.by_number(3)) == std::string(get_unit_text(11, nullptr, nullptr)));
    const auto* quantities = model.get<Ifc_Element_Quantity>(4);
    BOOST_TEST_REQUIRE(quantities != nullptr);
    BOOST_TEST(quantities->Quantities.count() == 3u);
    BOOST_TEST(UnicodeString(model.by_number(3)->get_name()).to_utf8() == "NetVolume");
}

BOOST_AUTO_TEST_CASE(properties_and_quantities_round_trip_through_the_cache) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load("#1=IFCPROPERTYSINGLEVALUE('A',$,IFCLABEL('x'),$);\n"
                                  "#2=IFCPROPERTYLISTVALUE('L',$,(IFCREAL(1.5),IFCREAL(2.)),$);\n"
                                  "#3=IFCPROPERTYTABLEVALUE('T',$,(IFCREAL(1.)),(IFCLABEL('a')),'e',$,$,$);\n"
                                  "#4=IFCQUANTITYAREA('Area',$,$,12.5,$);\n"
                                  "#5=IFCPROPERTYSET('3Gtmbfwnn0gxaGBVeWVCUx',$,'Pset',$,(#1));\n") == 0);
    // Each target has the same type as the record written, since the bytes are read back by the
    // target's own reader.
    Ifc_Property_Single_Value single;
    Ifc_Property_List_Value list;
    Ifc_Property_Table_Value table;
    Ifc_Quantity_Area area;
    Ifc_Property_Set set;
    BOOST_TEST(cache_round_trips(*model.by_number(1), single));
    BOOST_TEST(cache_round_trips(*model.by_number(2), list));
    BOOST_TEST(cache_round_trips(*model.by_number(3), table));
    BOOST_TEST(cache_round_trips(*model.by_number(4), area));
    BOOST_TEST(cache_round_trips(*model.by_number(5), set));
    BOOST_TEST(display(&single) == "x");
    // Shown without a call to build_joined_text on the copy, so the text of a list or a table has
    // to be ready once the cache has been read.
    BOOST_TEST(display(&list) == "1.5: 2");
    BOOST_TEST(display(&table) == "[(1; a)]");
    BOOST_TEST(display(&area) == "12.5");
    BOOST_TEST(UnicodeString(set.get_global_id()).to_utf8() == "3Gtmbfwnn0gxaGBVeWVCUx");
}

BOOST_AUTO_TEST_CASE(synthetic_set_without_name_is_named_after_the_entity_type) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load("#1=IFCWALL('2Xj8ZrZ0nB8fKq2b8d0008',$,'Wall A',$,$,$,$,$,$);\n") == 0);
    Ifc_Node* wall = model.by_number(1);
    BOOST_TEST_REQUIRE(wall != nullptr);
    // A separate node that only carries the wall's number and type. The set ends up elsewhere: its
    // parent is the node the wall itself returns, as checked below.
    Ifc_Tree_Node node(static_cast<uint32_t>(wall->id), wall->type_code);
    node.entity = wall;
    // The empty name makes the set take the caption of the wall's type in angle brackets, which
    // sets it apart from a name that came from a file.
    Ifc_Tree_Node* set = add_property_set_to_node(&node, UnicodeString(), property_set_from_file);
    BOOST_TEST_REQUIRE(set != nullptr);
    BOOST_TEST(UnicodeString(set->entity->get_name()).to_utf8() ==
               "<" + ifc_type_caption(wall->type_code).to_utf8() + ">");
    BOOST_TEST(set->parent() == wall->get_tree_node());
    // The new set is registered as an entity: its step id leads back to it through the ordinary
    // lookup.
    BOOST_TEST(entity_by_id(static_cast<int32_t>(set->step_id)) == set->entity);
    // A second set goes to the same holder.
    Ifc_Tree_Node* named =
        add_property_set_to_node(&node, UnicodeString(u" Location"), property_set_from_file);
    BOOST_TEST_REQUIRE(named != nullptr);
    BOOST_TEST(named->parent() == set->parent());
    // The leading blank is part of the name and is kept. Only an empty name is replaced.
    BOOST_TEST(UnicodeString(named->entity->get_name()).to_utf8() == " Location");
    // The wall belongs to the loaded model. The local node is destroyed before the model and lets
    // go of the wall first.
    node.entity = nullptr;
}

BOOST_AUTO_TEST_CASE(a_lying_value_count_in_the_cache_is_refused) {
    Ifc_Property_Enumerated_Value property;
    KvBuff base;
    KvBuff scratch;
    Ifc_Property_Enumerated_Value source;
    // The source holds no values, so its bytes end with a 4-byte count of 0 and nothing after it.
    // This is what lets the count be replaced at the very end.
    source.write_cache(base, scratch, -1);
    std::vector<uint8_t> bytes(base.data(), base.data() + base.size());
    // Replace the empty value count with a huge one.
    bytes.resize(bytes.size() - 4);
    for (int i = 0; i < 4; ++i)
        bytes.push_back(0xff);
    // Four bytes of 0xff read as 4294967295, or as -1 if taken as signed. The reader has to refuse
    // either before it makes room for that many values.
    BOOST_CHECK_THROW(read_cache_bytes(property, bytes), KvReadException);
}

BOOST_AUTO_TEST_SUITE_END()
