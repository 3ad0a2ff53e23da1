// The entity registry over parsed records: one object per record, the classes the
// type table gives, the schema-dependent classes, the property setting, the
// synthetic entities, and the sample models read whole.
#include "model/core/ifc_placements.h"
#include "model/core/ifc_units.h"
#include "model/registry/ifc_creator_tables.h"
#include "model/registry/ifc_entity_registry.h"
#include "model_test_support.h"

#include "core/ifc_config.h"
#include "core/kv_buff.h"
#include "core/strings_pool.h"
#include "step/generated/ifc_entity_types.h"
#include "step/generated/ifc_enum_literals.h"
#include "step/ifc_type_registry.h"
#include "step/step_reader_state.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cstdlib>
#include <cxxabi.h>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <typeinfo>

namespace bdata = boost::unit_test::data;

namespace {

// Gives the class of the object itself: typeid on a reference to a polymorphic type looks at the
// object, not at the declared Ifc_Node. If demangling fails, status is not 0 and the mangled name
// is returned instead.
std::string class_name(const Ifc_Node& entity) {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(entity).name(), nullptr, nullptr, &status);
    std::string result = status == 0 ? name : typeid(entity).name();
    // The demangler allocates the name with malloc, so it is released with free; after a failure
    // it is null, which free accepts.
    std::free(name);
    return result;
}

// Turns null into a visible mark, because a std::u16string can't be built from a null pointer and
// the tests must tell null from an empty text.
std::u16string text(const char16_t* t) {
    return t == nullptr ? u"<null>" : t;
}

} // namespace

BOOST_AUTO_TEST_SUITE(entity_registry)

BOOST_AUTO_TEST_CASE(two_references_to_one_record_give_one_object) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load("#1=IFCCARTESIANPOINT((1.,2.,3.));\n"
                                  "#2=IFCAXIS2PLACEMENT3D(#1,$,$);\n#3=IFCAXIS2PLACEMENT3D(#1,$,$);\n") ==
                       step_read_ok);
    auto* a = model.get<Ifc_Axis2_Placement3D>(2);
    auto* b = model.get<Ifc_Axis2_Placement3D>(3);
    BOOST_TEST_REQUIRE((a != nullptr && b != nullptr));
    BOOST_TEST(a->Location == b->Location);
    BOOST_TEST(a->Location == model.get<Ifc_Cartesian_Point>(1));
}

BOOST_AUTO_TEST_CASE(relationship_read_by_the_tree_builder_makes_no_entity) {
    Model_Fixture model;
    // The relationship names #3, which has no record, and the read still has to end in
    // step_read_ok.
    BOOST_TEST_REQUIRE(
        model.load("#1=IFCRELAGGREGATES('g',$,$,$,#2,(#3));\n#2=IFCOWNERHISTORY($,$,$,$,$,$,$,0);\n") ==
        step_read_ok);
    BOOST_TEST(model.by_number(1) == nullptr);
    BOOST_TEST(model.by_number(2) == nullptr);
    // Goes over the whole table, since the two lookups by number would miss an entity stored under
    // some other id.
    for (uint32_t id = 0; id < model.entities.count(); ++id)
        BOOST_TEST(model.entities.at(static_cast<int32_t>(id)) == nullptr);
}

struct Schema_Row {
    const char* schema;
    const char* record;
    const char* expected;
};

std::ostream& operator<<(std::ostream& os, const Schema_Row& row) {
    return os << row.schema << " " << row.expected;
}

// The first two rows name the same type with nine attributes for IFC2X3 and eight for IFC4, and
// expect different classes. The three placement rows share one record text, so there the schema
// alone decides.
const Schema_Row schema_rows[] = {
    {"IFC2X3", "IFCDISTRIBUTIONCONTROLELEMENT('g',$,$,$,$,$,$,$,$)", "Ifc_Distribution_Element"},
    {"IFC4", "IFCDISTRIBUTIONCONTROLELEMENT('g',$,$,$,$,$,$,$)", "Ifc_Distribution_Control_Element_4"},
    {"IFC4X1", "IFCLINEARPLACEMENT($,$,$)", "Ifc_Linear_Placement_4x1"},
    {"IFC4X2", "IFCLINEARPLACEMENT($,$,$)", "Ifc_Linear_Placement_4x2"},
    {"IFC4X3", "IFCLINEARPLACEMENT($,$,$)", "Ifc_Linear_Placement_4x3"},
};

BOOST_DATA_TEST_CASE(the_schema_of_the_file_picks_the_class, bdata::make(schema_rows), row) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(std::string("#1=") + row.record + ";\n", row.schema) == step_read_ok);
    Ifc_Node* entity = model.by_number(1);
    BOOST_TEST_REQUIRE(entity != nullptr);
    BOOST_TEST(class_name(*entity) == row.expected);
}

BOOST_AUTO_TEST_CASE(with_properties_off_the_set_is_made_without_its_members) {
    Ifc_Config config{UnicodeString()};
    Ifc_Config* previous = main_config;
    // main_config is global and config is a local, so the old pointer is kept and put back before
    // config goes away.
    main_config = &config;
    config.dont_read_properties = true;
    {
        // The inner block ends the model's life while main_config still points at config.
        Model_Fixture model;
        BOOST_TEST_REQUIRE(model.load("#1=IFCPROPERTYSINGLEVALUE('Width',$,IFCLENGTHMEASURE(2.),$);\n"
                                      "#2=IFCPROPERTYSET('g',$,'Pset',$,(#1));\n") == step_read_ok);
        BOOST_TEST(model.by_number(1) == nullptr);
        Ifc_Node* set = model.by_number(2);
        BOOST_TEST_REQUIRE(set != nullptr);
        BOOST_TEST(class_name(*set) == "Ifc_Property_Set");
    }
    main_config = previous;
}

BOOST_AUTO_TEST_CASE(empty_entities_of_pseudo_types_and_uncached_codes) {
    Model_Fixture model;
    // The caller owns an entity made this way, so a unique_ptr takes it.
    std::unique_ptr<Ifc_Node> set(new_empty_entity(934));
    BOOST_TEST_REQUIRE(set != nullptr);
    BOOST_TEST(class_name(*set) == "Ifc_Property_Set");
    BOOST_TEST(set->type_code == 934);
    BOOST_TEST(set->id == 0);
    // Code 13 gives a plain Ifc_Node, so the stored type_code is what still tells such an entity
    // apart.
    std::unique_ptr<Ifc_Node> windows(new_empty_entity(13));
    BOOST_TEST_REQUIRE(windows != nullptr);
    BOOST_TEST(class_name(*windows) == "Ifc_Node");
    BOOST_TEST(windows->type_code == 13);
    BOOST_TEST(new_empty_entity(33) == nullptr);
    BOOST_TEST(new_empty_entity(ifc_type_count) == nullptr);
    BOOST_TEST(entity_of_step_id(-1) == nullptr);
    BOOST_TEST(entity_of_step_id(0) == nullptr);
}

BOOST_AUTO_TEST_CASE(registered_entities_get_ids_no_record_has) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load("#1=IFCCARTESIANPOINT((1.,2.,3.));\n#50=IFCDIRECTION((1.,0.,0.));\n") ==
                       step_read_ok);
    Ifc_Node* unit = new_named_unit("kN");
    BOOST_TEST_REQUIRE(unit != nullptr);
    BOOST_TEST(class_name(*unit) == "Ifc_Context_Dependent_Unit");
    BOOST_TEST(unit->type_code == IfcContextDependentUnit);
    BOOST_TEST(static_cast<Ifc_Context_Dependent_Unit*>(unit)->UnitType == IFC_USERDEFINED);
    BOOST_TEST(static_cast<Ifc_Context_Dependent_Unit*>(unit)->symbol == "kN");
    BOOST_TEST(entity_by_id(unit->id) == unit);
    // Compares with the id of each record, a field apart from the number written after # in the
    // file. The list can hold null entries, which are passed over.
    for (Step_Entity* record : model.records.items()) {
        if (record == nullptr) continue;
        const uint32_t record_id = record->id; // the record is packed: no reference to its fields
        BOOST_TEST(static_cast<uint32_t>(unit->id) != record_id);
    }
    Ifc_Node* second = new_registered_entity(IfcPropertySingleValue);
    BOOST_TEST_REQUIRE(second != nullptr);
    BOOST_TEST(second->id != unit->id);
    // The creator answers null for a type it doesn't make, so a caller has to check the result.
    BOOST_TEST(new_registered_entity(IfcCircle) == nullptr);
}

BOOST_AUTO_TEST_CASE(text_lists_join_into_lines) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load("#1=IFCPOSTALADDRESS($,$,$,$,('Main St 1','Floor 2'),$,$,$,$,$);\n"
                                  "#2=IFCPOSTALADDRESS($,$,$,$,('Main St 1'),$,$,$,$,$);\n"
                                  "#3=IFCPOSTALADDRESS($,$,$,$,(),$,$,$,$,$);\n") == step_read_ok);
    // Finds a record by its number in the file. Index 4 counts from 0 and means the fifth
    // attribute, where the three records above have their list. The number has to be one of the
    // loaded text, as the found record is dereferenced.
    const auto lines = [&](uint32_t n) {
        const Step_Entity* record = nullptr;
        for (Step_Entity* r : model.records.items())
            if (r != nullptr && r->number == n) record = r;
        return text(join_step_text_list(*record, 4));
    };
    // CR LF stands between the lines and not after the last one, so a list of one text comes back
    // unchanged. An empty list gives null, not an empty text.
    BOOST_TEST((lines(1) == u"Main St 1\r\nFloor 2"));
    BOOST_TEST((lines(2) == u"Main St 1"));
    BOOST_TEST((lines(3) == u"<null>"));
}

// Texts of cache records (unaligned, zero-terminated or counted) come back whole whatever their
// length (the short ones are copied on the stack, longer ones on the heap), pooled once; an
// empty one is null with its zero passed, and one without its end fails, the record unmoved.
BOOST_DATA_TEST_CASE(cached_texts_are_read_whole_and_pooled_once, bdata::make({1, 22, 255, 256, 257, 600}),
                     length) {
    KV::Strings_Pool pool;
    KV::Strings_Pool* const was = current_strings_pool;
    // The readers put their texts in the pool this global points at. A pool of the test's own
    // starts empty, which makes the size check further down exact.
    current_strings_pool = &pool;
    std::u16string written;
    // Letters from A to Z with 0x3A0 added at every seventh place, so that some units need both
    // bytes: the first is 0x41 + 0x3A0 = 0x3E1. No unit is zero, which would end the text early.
    for (int i = 0; i < length; ++i)
        written += static_cast<char16_t>(u'A' + i % 26 + (i % 7 == 0 ? 0x3A0 : 0));
    KvBuff record;
    record.write_byte(1); // the texts start at an odd offset
    record.write_wstr(written.c_str());
    record.write_counted_wstr(written.c_str());
    record.write_wstr(u"");
    record.write_int(7);
    KvBuff in;
    in.attach(record.data(), record.size());
    in.read_byte();
    const char16_t* zero_ended = read_interned_wstr(in);
    BOOST_TEST((text(zero_ended) == written));
    const char16_t* counted = read_pooled_text(in);
    // Equal addresses show that the second read found the pooled text and made no other copy.
    BOOST_TEST(static_cast<const void*>(counted) == static_cast<const void*>(zero_ended));
    BOOST_TEST(static_cast<const void*>(pool.add(written.c_str())) == static_cast<const void*>(zero_ended));
    BOOST_TEST((read_interned_wstr(in) == nullptr));
    // The 7 comes out right only if the empty text took its two zero bytes with it.
    BOOST_TEST(in.read_int() == 7);
    // One text added three times leaves one entry, and the empty text adds none.
    BOOST_TEST(pool.size() == 1u);
    // The same text cut off before its zero.
    KvBuff cut;
    // Starts after the leading byte and covers the characters without their zero: for 22
    // characters, 44 bytes.
    cut.attach(record.data() + 1, static_cast<std::uint32_t>(2 * written.size()));
    BOOST_CHECK_THROW(read_interned_wstr(cut), KvReadException);
    BOOST_TEST(cut.remaining() == 2 * written.size());
    current_strings_pool = was;
}

// Every record of a sample whose type has a class becomes an entity of that class:
// per class, as many entities as records. The codes met that make nothing are
// reported in the test log.
void check_sample(const char* relative) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load_file(std::string(TESSALINE_SAMPLES_DIR) + "/" + relative) == step_read_ok);
    std::map<std::string, int> records_per_class;
    std::map<std::string, int> entities_per_class;
    std::set<int> without_entity;
    for (Step_Entity* record : model.records.items()) {
        if (record == nullptr) continue;
        // A type counts as having a class only when it has a creator for records; without one the
        // name table is not consulted.
        const char* expected = record_creator_table[record->type_code] == nullptr
                                   ? nullptr
                                   : entity_class_names[record->type_code].from_record;
        if (expected == nullptr) {
            without_entity.insert(record->type_code);
            continue;
        }
        // The classes of the schema-dependent codes have a test of their own.
        const int code = record->type_code;
        if (code == IfcAsymmetricIShapeProfileDef || code == IfcDistributionControlElement ||
            code == IfcIShapeProfileDef || code == IfcLinearPlacement)
            continue;
        ++records_per_class[expected];
        // A missing entity adds nothing, and one of another class is counted under that other
        // name. Either way the expected class falls short: three records with two right entities
        // compare as 2 == 3.
        if (Ifc_Node* entity = entity_by_id(static_cast<int32_t>(record->id)))
            ++entities_per_class[class_name(*entity)];
    }
    // Without this a sample with no countable record would pass, as the loop below would check
    // nothing.
    BOOST_TEST(!records_per_class.empty());
    for (const auto& [name, count] : records_per_class)
        BOOST_TEST(entities_per_class[name] == count, relative << ": " << name);
    std::string report;
    for (int code : without_entity)
        report += " " + std::string(ifc_type_name(code));
    BOOST_TEST_MESSAGE(relative << ": codes that make no entity:" << report);
}

const char* const sample_files[] = {
    "opensourceBIM-TestFiles/compare_by_name_rev_1.ifc",
    "opensourceBIM-TestFiles/ac16_unicode.ifc",
    "buildingSMART-IFC4.3.x-sample-models/mapped-shape-with-multiple-items.ifc",
    "buildingSMART-IFC4.3.x-sample-models/grid-placement.ifc",
    "buildingSMART-IFC4.3.x-sample-models/linear-placement-of-signal.ifc",
};

BOOST_DATA_TEST_CASE(every_record_of_a_sample_becomes_an_entity_of_its_class, bdata::make(sample_files),
                     file) {
    check_sample(file);
}

BOOST_AUTO_TEST_SUITE_END()
