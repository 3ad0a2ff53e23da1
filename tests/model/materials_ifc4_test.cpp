/*
 * Loads short STEP texts through a fixture and checks the entities built from them: constituents,
 * map conversions, systems and material profiles. Each test requires the load to return 0 and then
 * fetches entities by the number they carry in the text. Map conversions also write the global
 * map_offset, which outlives a single fixture, so a test that relies on it has to set or load it
 * first.
 */
#include "model_test_support.h"

#include "model/geometry/ifc_materials_ifc4.h"
#include "model/core/ifc_profiles.h"

#include "step/generated/ifc_entity_types.h"

#include <boost/test/unit_test.hpp>

#include <string>

namespace {

// A null text becomes an empty string, because std::u16string must not be built from a null
// pointer. Null and empty names therefore compare alike here.
std::u16string text_of(Pooled_Text text) {
    return text != nullptr ? std::u16string(text) : std::u16string();
}

} // namespace

BOOST_AUTO_TEST_SUITE(materials_ifc4)

// Each constituent, constituent set and map conversion is its own entity at its
// own id: none takes another's slot, and the table frees each once (ASan).
BOOST_AUTO_TEST_CASE(constituents_and_map_conversions_are_registered_under_their_own_id) {
    Model_Fixture model;
    BOOST_REQUIRE_EQUAL(model.load("#1=IFCMATERIAL('Concrete',$,$);\n#2=IFCMATERIAL('Steel',$,$);\n"
                                   "#3=IFCMATERIALCONSTITUENT('Matrix',$,#1,0.9,'Body');\n"
                                   "#4=IFCMATERIALCONSTITUENT('Rebar',$,#2,$,'Body');\n"
                                   "#5=IFCMATERIALCONSTITUENTSET('Reinforced',$,(#3,#4));\n"
                                   "#6=IFCMAPCONVERSION($,$,1000.,2000.,100.,1.,0.,1.);\n"),
                        0);
    // The tests go on to dereference these pointers, so the REQUIRE checks below stop the case at
    // a missing entity instead of crashing.
    auto* first = model.get<Ifc_Material_Constituent>(3);
    auto* second = model.get<Ifc_Material_Constituent>(4);
    auto* set = model.get<Ifc_Material_Constituent_Set>(5);
    auto* conversion = model.get<Ifc_Map_Conversion>(6);
    BOOST_REQUIRE(first != nullptr);
    BOOST_REQUIRE(second != nullptr);
    BOOST_REQUIRE(set != nullptr);
    BOOST_REQUIRE(conversion != nullptr);
    BOOST_TEST(first != second);
    BOOST_TEST(first->type_code == IfcMaterialConstituent);
    BOOST_TEST(set->type_code == IfcMaterialConstituentSet);
    BOOST_TEST(conversion->type_code == IfcMapConversion);
    // Looks up by the entity's own id, not by its number in the text. If a later entity had taken
    // the slot, a different pointer would come back.
    BOOST_TEST(entity_by_id(first->id) == first);
    BOOST_TEST(entity_by_id(second->id) == second);
    BOOST_TEST(entity_by_id(set->id) == set);
    BOOST_TEST(first->Material == model.by_number(1));
    // The value_or(0) makes an unset fraction fail the comparison, while the $ of the second
    // constituent must stay unset rather than turn into 0.
    BOOST_TEST(first->Fraction.value_or(0) == 0.9);
    BOOST_TEST(!second->Fraction.has_value());
    BOOST_TEST((text_of(set->Name) == u"Reinforced"));
    // Loading alone has already applied the conversion: 1000, 2000 and 100 are its third to fifth
    // attributes.
    BOOST_TEST((map_offset == OpenGL::Vector3d(1000, 2000, 100)));
}

BOOST_AUTO_TEST_CASE(applying_a_map_conversion_sets_the_offset_without_a_second_entity) {
    Model_Fixture model;
    BOOST_REQUIRE_EQUAL(model.load("#6=IFCMAPCONVERSION($,$,1000.,2000.,100.,1.,0.,1.);\n"), 0);
    Ifc_Node* conversion = model.by_number(6);
    BOOST_REQUIRE(conversion != nullptr);
    // The load has already set the offset, so it is cleared here; otherwise the check after the
    // loop would pass even if apply_map_conversion did nothing.
    map_offset = OpenGL::Vector3d(0, 0, 0);
    const uint32_t before = model.entities.count();
    // The record list can hold null entries, hence the test before the type code is read.
    for (Step_Entity* record : model.records.items())
        if (record != nullptr && record->type_code == IfcMapConversion) apply_map_conversion(*record);
    BOOST_TEST((map_offset == OpenGL::Vector3d(1000, 2000, 100)));
    // An unchanged count and the same pointer for number 6 show that applying the record neither
    // adds an entity nor replaces the loaded one.
    BOOST_TEST(model.entities.count() == before);
    BOOST_TEST(model.by_number(6) == conversion);
    // An empty conversion for the model cache starts the offset from zero.
    Ifc_Map_Conversion cached;
    BOOST_TEST((map_offset == OpenGL::Vector3d(0, 0, 0)));
}

BOOST_AUTO_TEST_CASE(systems_lengthen_their_names_with_their_long_names) {
    Model_Fixture model;
    // The long name is the seventh attribute of a building system but the sixth of a distribution
    // system. The second record leaves it out, and its name must then stay without a trailing
    // separator.
    BOOST_REQUIRE_EQUAL(
        model.load("#1=IFCBUILDINGSYSTEM('0aaaaaaaaaaaaaaaaaaaaa',$,'HVAC',$,$,$,'Heating');\n"
                   "#2=IFCBUILDINGSYSTEM('0aaaaaaaaaaaaaaaaaaaab',$,'HVAC',$,$,$,$);\n"
                   "#3=IFCDISTRIBUTIONSYSTEM('0aaaaaaaaaaaaaaaaaaaac',$,'Water',$,$,'Cold',$);\n"),
        0);
    BOOST_TEST((text_of(model.get<Ifc_Building_System>(1)->name) == u"HVAC - Heating"));
    BOOST_TEST((text_of(model.get<Ifc_Building_System>(2)->name) == u"HVAC"));
    BOOST_TEST((text_of(model.get<Ifc_Distribution_System>(3)->name) == u"Water - Cold"));
}

BOOST_AUTO_TEST_CASE(profile_set_keeps_only_the_profiles_that_resolve) {
    Model_Fixture model;
    // Number 99 is defined nowhere. The load still returns 0, so a list member that does not
    // resolve is dropped without counting as a failure.
    BOOST_REQUIRE_EQUAL(
        model.load("#1=IFCMATERIAL('Steel',$,$);\n"
                   "#2=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,2.);\n"
                   "#3=IFCMATERIALPROFILE('Beam',$,#1,#2,$,$);\n"
                   "#4=IFCMATERIALPROFILESET('Set',$,(#3,#99),$);\n"
                   "#5=IFCMATERIALPROFILESETUSAGE(#4,5,$);\n"
                   "#6=IFCMATERIALLAYERWITHOFFSETS(#1,0.2,$,'Layer',$,$,$,.AXIS2.,(0.1,0.3));\n"),
        0);
    auto* set = model.get<Ifc_Material_Profile_Set>(4);
    BOOST_REQUIRE(set != nullptr);
    // Must hold before element 0 is read on the next line; a null entry kept for number 99 would
    // make the count 2.
    BOOST_TEST_REQUIRE(set->MaterialProfiles.count() == 1u);
    BOOST_TEST(set->MaterialProfiles[0] == model.by_number(3));
    BOOST_TEST(set->material_kind == material_kind_profile_set);
    auto* profile = model.get<Ifc_Material_Profile>(3);
    BOOST_REQUIRE(profile != nullptr);
    // The cast brings the profile to the node type that by_number returns, so both sides compare
    // as the same kind of pointer.
    BOOST_TEST(static_cast<Ifc_Node*>(profile->Profile) == model.by_number(2));
    // The priority is $ in the text and reads as 0.
    BOOST_TEST(profile->Priority == 0);
    auto* usage = model.get<Ifc_Material_Profile_Set_Usage>(5);
    BOOST_REQUIRE(usage != nullptr);
    BOOST_TEST(usage->ForProfileSet == set);
    BOOST_TEST(usage->CardinalPoint == 5);
    auto* layer = model.get<Ifc_Material_Layer_With_Offsets>(6);
    BOOST_REQUIRE(layer != nullptr);
    BOOST_TEST(layer->material_kind == material_kind_layer_with_offsets);
    // The two-value list (0.1,0.3) is split over two fields in the order written.
    BOOST_TEST(layer->first_offset == 0.1);
    BOOST_TEST(layer->second_offset == 0.3);
    BOOST_TEST(layer->get_thickness() > 0);
}

BOOST_AUTO_TEST_SUITE_END()
