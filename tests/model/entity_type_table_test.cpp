// The creator tables by type code: the counts of the type table, the class every
// creator makes, and the creators that pick a class by schema or by setting.
#include "model/core/ifc_node.h"
#include "model/registry/generated/ifc_entity_classes.h"
#include "model/registry/ifc_creator_tables.h"

#include "core/ifc_config.h"
#include "core/strings_pool.h"
#include "step/step_entity.h"
#include "step/step_reader_state.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <memory>
#include <ostream>
#include <string>
#include <typeinfo>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

std::string class_name(const Ifc_Node& entity) {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(entity).name(), nullptr, nullptr, &status);
    std::string result = status == 0 ? name : typeid(entity).name();
    std::free(name);
    return result;
}

// A record of the code without arguments: every accessor gives its neutral value.
Step_Entity bare_record(int code, uint32_t id = 7) {
    Step_Entity record;
    record.id = id;
    record.number = id;
    record.type_code = static_cast<int16_t>(code);
    return record;
}

// The pool the constructors intern texts in, and the schema the variants read.
struct Table_Fixture {
    Table_Fixture() : previous_schema(current_schema), previous_config(main_config) {
        current_strings_pool = &pool;
        current_schema = 2;
        main_config = nullptr;
    }
    ~Table_Fixture() {
        current_strings_pool = nullptr;
        current_schema = previous_schema;
        main_config = previous_config;
    }
    Table_Fixture(const Table_Fixture&) = delete;
    Table_Fixture& operator=(const Table_Fixture&) = delete;

    std::unique_ptr<Ifc_Node> from_record(int code) const {
        const Step_Entity record = bare_record(code);
        return std::unique_ptr<Ifc_Node>(record_creator_table[code](record));
    }

    KV::Strings_Pool pool;
    int previous_schema;
    Ifc_Config* previous_config;
};

int count_codes(bool (*test)(int code)) {
    int n = 0;
    for (int code = 0; code < ifc_type_count; ++code)
        if (test(code)) ++n;
    return n;
}

// The families of entities the cache deliberately does not make again: the program needs
// them only while a file loads (to build meshes, outlines and the trees' rows), and the
// cache keeps what it built from them instead. A record of such a code in the cache is
// skipped on reading.
bool not_kept_by_the_cache(const Ifc_Node& entity) {
    const Ifc_Node* e = &entity;
    return
        // Geometry and its presentation: the cache keeps the products' meshes, and the curves
        // of representations and grid axes as point lists under the generic curve code.
        dynamic_cast<const Ifc_Representation_Item*>(e) != nullptr ||
        dynamic_cast<const Ifc_Profile_Def*>(e) != nullptr ||
        dynamic_cast<const Ifc_Representation*>(e) != nullptr ||
        dynamic_cast<const Ifc_Product_Representation*>(e) != nullptr ||
        dynamic_cast<const Ifc_Presentation_Item*>(e) != nullptr ||
        dynamic_cast<const Ifc_Presentation_Style*>(e) != nullptr ||
        dynamic_cast<const Ifc_Presentation_Style_Assignment*>(e) != nullptr ||
        dynamic_cast<const Ifc_Object_Placement*>(e) != nullptr ||
        dynamic_cast<const Ifc_Alignment_Parameter_Segment*>(e) != nullptr ||
        dynamic_cast<const Ifc_Coordinate_Reference_System*>(e) != nullptr ||
        // Resources that only the loader reads (the concrete units have creators of their own).
        // The abstract address: files hold only postal and telecom addresses, which are kept.
        dynamic_cast<const Ifc_Address*>(e) != nullptr || dynamic_cast<const Ifc_Unit*>(e) != nullptr ||
        dynamic_cast<const Ifc_Material_Definition*>(e) != nullptr ||
        dynamic_cast<const Ifc_Physical_Quantity*>(e) != nullptr ||
        dynamic_cast<const Ifc_Structural_Load*>(e) != nullptr ||
        // Objects no tree makes a node for, and the relationships the trees are built from.
        dynamic_cast<const Ifc_Control*>(e) != nullptr || dynamic_cast<const Ifc_Process*>(e) != nullptr ||
        dynamic_cast<const Ifc_Relationship*>(e) != nullptr;
}

// Single codes outside those families that the cache does not keep either.
const std::vector<int> codes_not_kept = {
    IfcDerivedUnitElement, IfcMeasureWithUnit, IfcUnitAssignment, // unit resources, as above
    IfcStructuralConnectionCondition, IfcStructuralSteelProfileProperties, IfcStructuralProfileProperties,
    // Abstract definitions that no file holds as such; their kept subtypes have their own codes.
    IfcObject, IfcObjectDefinition, IfcTypeObject,
    // Structural groups: the group trees take only systems, plain groups and zones.
    IfcStructuralLoadGroup, IfcStructuralLoadCase, IfcStructuralResultGroup};

bool listed_as_not_kept(int code) {
    return std::find(codes_not_kept.begin(), codes_not_kept.end(), code) != codes_not_kept.end();
}

} // namespace

BOOST_FIXTURE_TEST_SUITE(entity_type_table, Table_Fixture)

BOOST_AUTO_TEST_CASE(table_counts_match_the_type_table) {
    BOOST_TEST(ifc_type_count == 1118);
    // 350 codes never make an entity; three abstract property codes share the
    // property creator and give none either.
    BOOST_TEST(count_codes([](int c) { return record_creator_table[c] == nullptr; }) == 350);
    BOOST_TEST(count_codes([](int c) { return entity_class_names[c].from_record == nullptr; }) == 353);
    BOOST_TEST(count_codes([](int c) { return empty_creator_table[c] == nullptr; }) == 590);
    BOOST_TEST(count_codes([](int c) {
                   return record_creator_table[c] != nullptr && empty_creator_table[c] == nullptr;
               }) == 253);
    BOOST_TEST(count_codes([](int c) {
                   const char* name = entity_class_names[c].from_record;
                   return name != nullptr && std::strcmp(name, "Ifc_Element_Type") == 0;
               }) == 141);
}

BOOST_AUTO_TEST_CASE(every_record_creator_makes_its_class_with_the_record_id_and_code) {
    int made = 0;
    for (int code = 0; code < ifc_type_count; ++code) {
        const char* expected = entity_class_names[code].from_record;
        if (record_creator_table[code] == nullptr || expected == nullptr) continue;
        const std::unique_ptr<Ifc_Node> entity = from_record(code);
        BOOST_TEST_REQUIRE(entity != nullptr, "code " << code);
        BOOST_TEST(class_name(*entity) == expected, "code " << code);
        // A triangulated irregular network is named and cached as a triangulated face set;
        // a revolved solid (tapered or not) and a polygonal swept disk record themselves as plain
        // geometric items.
        const int own_code = code == IfcTriangulatedIrregularNetwork ? IfcTriangulatedFaceSet
                             : code == IfcRevolvedAreaSolid          ? IfcGeometricRepresentationItem
                             : code == IfcRevolvedAreaSolidTapered   ? IfcGeometricRepresentationItem
                             : code == IfcSweptDiskSolidPolygonal    ? IfcGeometricRepresentationItem
                                                                     : code;
        BOOST_TEST(entity->type_code == own_code, "code " << code);
        BOOST_TEST(entity->id == 7);
        ++made;
    }
    BOOST_TEST(made == 765);
}

BOOST_AUTO_TEST_CASE(every_empty_creator_makes_a_neutral_object_of_its_class) {
    int made = 0;
    for (int code = 0; code < ifc_type_count; ++code) {
        if (empty_creator_table[code] == nullptr) continue;
        const std::unique_ptr<Ifc_Node> entity(empty_creator_table[code](static_cast<int16_t>(code)));
        BOOST_TEST_REQUIRE(entity != nullptr, "code " << code);
        BOOST_TEST(class_name(*entity) == entity_class_names[code].from_cache, "code " << code);
        BOOST_TEST(entity->id == 0);
        BOOST_TEST(entity->type_code == 0);
        ++made;
    }
    BOOST_TEST(made == 528);
}

// A code whose records make an entity the cache writes must come back from the cache as
// the same class: a gap drops the entity (and for a product its tree node and mesh) from
// every model read from the cache. Only the families listed above are left out.
BOOST_AUTO_TEST_CASE(every_code_the_loader_creates_and_caches_has_an_empty_creator) {
    int products = 0;
    for (int code = 0; code < ifc_type_count; ++code) {
        if (record_creator_table[code] == nullptr) continue;
        const std::unique_ptr<Ifc_Node> entity = from_record(code);
        if (entity == nullptr) continue; // the abstract property codes
        if (entity->is_product()) ++products;
        if (empty_creator_table[code] == nullptr) {
            if (entity->is_product())
                BOOST_ERROR("code " << code << " makes a product (" << class_name(*entity)
                                    << ") the cache loses");
            else
                BOOST_TEST((not_kept_by_the_cache(*entity) || listed_as_not_kept(code)),
                           "code " << code << " (" << class_name(*entity) << ") has no empty creator");
            continue;
        }
        BOOST_TEST(!listed_as_not_kept(code), "code " << code << " is kept but listed as not kept");
        if (!entity->is_product()) continue;
        const std::unique_ptr<Ifc_Node> empty(empty_creator_table[code](static_cast<int16_t>(code)));
        BOOST_TEST(class_name(*empty) == class_name(*entity), "code " << code);
    }
    BOOST_TEST(products == 252);
}

struct Creator_Row {
    int code;
    const char* from_record; // null: no entity
    const char* from_cache;  // null: not kept by the cache
};

std::ostream& operator<<(std::ostream& os, const Creator_Row& row) {
    return os << "code " << row.code;
}

const Creator_Row creator_rows[] = {
    {64, "Ifc_Element_Type", "Ifc_Element_Type"},  // IfcBeamType
    {671, "Ifc_Element_Type", "Ifc_Element_Type"}, // IfcWallType
    {301, "Ifc_Object", "Ifc_Object"},             // IfcGroup
    {102, "Ifc_Circle", nullptr},                  // IfcCircle
    {465, nullptr, nullptr},                       // IfcRelAggregates
    {370, nullptr, nullptr},                       // IfcOwnerHistory
    {33, "Ifc_Address", nullptr},                  // IfcAddress
    {13, nullptr, "Ifc_Node"},                     // KV_Okna
    {934, nullptr, "Ifc_Property_Set"},            // IfcKvPropertySet
    {97, "Ifc_Cartesian_Transformation_Operator_3D", "Ifc_Cartesian_Transformation_Operator"},
    {952, "Ifc_Linear_Placement_4x1", "Ifc_Linear_Placement"},
    {669, "Ifc_Wall", "Ifc_Wall"},
    {83, "Ifc_Building_Element", "Ifc_Building_Element"}, // IfcBuildingElementComponent
    {645, "Ifc_Shape_Representation", nullptr},           // IfcTopologyRepresentation
    {289, "Ifc_Furniture_Type", "Ifc_Furniture_Type"},
    {1049, "Ifc_Alignment_Cant", "Ifc_Alignment_Cant"},
};

BOOST_DATA_TEST_CASE(creators_of_single_codes, bdata::make(creator_rows), row) {
    Table_Fixture fixture;
    if (row.from_record == nullptr) {
        const Step_Entity record = bare_record(row.code);
        BOOST_TEST(
            (record_creator_table[row.code] == nullptr || record_creator_table[row.code](record) == nullptr));
    } else {
        const std::unique_ptr<Ifc_Node> entity = fixture.from_record(row.code);
        BOOST_TEST_REQUIRE(entity != nullptr);
        BOOST_TEST(class_name(*entity) == row.from_record);
        BOOST_TEST(entity->type_code == row.code);
    }
    if (row.from_cache == nullptr) {
        BOOST_TEST(empty_creator_table[row.code] == nullptr);
    } else {
        BOOST_TEST_REQUIRE(empty_creator_table[row.code] != nullptr);
        const std::unique_ptr<Ifc_Node> entity(empty_creator_table[row.code](static_cast<int16_t>(row.code)));
        BOOST_TEST(class_name(*entity) == row.from_cache);
    }
}

struct Schema_Row {
    int code;
    int schema;
    const char* from_record;
    const char* from_cache; // null: no empty creator
};

std::ostream& operator<<(std::ostream& os, const Schema_Row& row) {
    return os << "code " << row.code << " schema " << row.schema;
}

const Schema_Row schema_rows[] = {
    {186, 1, "Ifc_Distribution_Element", "Ifc_Distribution_Element"},
    {186, 2, "Ifc_Distribution_Control_Element_4", "Ifc_Distribution_Control_Element_4"},
    {186, 0, "Ifc_Distribution_Control_Element_4", "Ifc_Distribution_Control_Element_4"},
    {186, 5, "Ifc_Distribution_Control_Element_4", "Ifc_Distribution_Control_Element_4"},
    {59, 1, "Ifc_Asymmetric_IShape_Profile_Def_3", nullptr},
    {59, 3, "Ifc_Asymmetric_IShape_Profile_Def_4", nullptr},
    {310, 1, "Ifc_IShape_Profile_Def_3", nullptr},
    {310, 2, "Ifc_IShape_Profile_Def_4", nullptr},
    {952, 0, "Ifc_Linear_Placement_4x1", "Ifc_Linear_Placement"},
    {952, 3, "Ifc_Linear_Placement_4x1", "Ifc_Linear_Placement"},
    {952, 4, "Ifc_Linear_Placement_4x2", "Ifc_Linear_Placement"},
    {952, 5, "Ifc_Linear_Placement_4x3", "Ifc_Linear_Placement"},
};

BOOST_DATA_TEST_CASE(schema_dependent_codes_pick_their_class_by_current_schema, bdata::make(schema_rows),
                     row) {
    Table_Fixture fixture;
    current_schema = row.schema;
    const std::unique_ptr<Ifc_Node> entity = fixture.from_record(row.code);
    BOOST_TEST_REQUIRE(entity != nullptr);
    BOOST_TEST(class_name(*entity) == row.from_record);
    if (row.from_cache != nullptr) {
        const std::unique_ptr<Ifc_Node> empty(empty_creator_table[row.code](static_cast<int16_t>(row.code)));
        BOOST_TEST_REQUIRE(empty != nullptr);
        BOOST_TEST(class_name(*empty) == row.from_cache);
    }
}

BOOST_AUTO_TEST_CASE(empty_creator_of_a_distribution_control_element_serves_only_its_code) {
    BOOST_TEST(new_empty_distribution_control_element(IfcDistributionElement) == nullptr);
}

BOOST_AUTO_TEST_CASE(properties_make_no_entity_while_the_setting_skips_them) {
    Ifc_Config config{UnicodeString()};
    main_config = &config;
    config.dont_read_properties = true;
    BOOST_TEST(from_record(IfcPropertySingleValue) == nullptr);
    BOOST_TEST(from_record(IfcQuantityLength) == nullptr);
    // Sets and element quantities are still made; only their members give none.
    BOOST_TEST(from_record(IfcPropertySet) != nullptr);
    BOOST_TEST(from_record(IfcElementQuantity) != nullptr);
    config.dont_read_properties = false;
    BOOST_TEST(class_name(*from_record(IfcPropertySingleValue)) == "Ifc_Property_Single_Value");
    for (int code : {IfcPropertyDefinition, IfcPropertyEnumeration, IfcSimpleProperty})
        BOOST_TEST(from_record(code) == nullptr);
    main_config = nullptr;
}

BOOST_AUTO_TEST_SUITE_END()
