// Materials, lists, layers and layer sets: texts, optional values and cache records.
#include "model/product/ifc_classifications.h"
#include "model/product/ifc_materials.h"

#include "model_test_support.h"

#include "platform/unicode_string.h"

#include <boost/test/unit_test.hpp>

#include <string>

namespace {

// A missing text gets a visible marker, so a test can tell null from an empty string.
std::string utf8(Pooled_Text text) {
    return text == nullptr ? "<null>" : UnicodeString(text).to_utf8();
}

// Takes the base type, so the same helper serves a material list and a layer; the text comes from
// the entity's own get_display_text.
std::string display(const Ifc_Node* entity) {
    UnicodeString text;
    entity->get_display_text(text);
    return text.to_utf8();
}

} // namespace

BOOST_AUTO_TEST_SUITE(materials)

BOOST_AUTO_TEST_CASE(material_texts_by_schema) {
    Model_Fixture model;
    // The first material has one attribute and the second has three. Both spellings load in the
    // same text, and the attributes missing from the short one are treated as unset.
    BOOST_TEST_REQUIRE(model.load("#1=IFCMATERIAL('Beton');\n"
                                  "#2=IFCMATERIAL('Steel','S235','Metal');\n"
                                  "#3=IFCMATERIALLIST((#1,#2));\n") == 0);
    const auto* concrete = model.get<Ifc_Material>(1);
    BOOST_TEST_REQUIRE(concrete != nullptr);
    BOOST_TEST(utf8(concrete->get_description()) == "<null>");
    // Description and category are joined with the category in brackets. With neither present, as
    // for the first material, the result is null rather than an empty pair of brackets.
    BOOST_TEST(utf8(model.get<Ifc_Material>(2)->get_description()) == "S235(Metal)");
    // A list shows its members' names in list order, joined by a semicolon and a space.
    BOOST_TEST(display(model.by_number(3)) == "Beton; Steel");
}

BOOST_AUTO_TEST_CASE(layer_optional_values_and_their_cache_record) {
    Model_Fixture model;
    // Layer 2 has no thickness and an unknown (.U.) ventilation, while layer 3 gives both. The
    // pair shows that .U. becomes an empty optional and .F. a set value of false.
    BOOST_TEST_REQUIRE(model.load("#1=IFCMATERIAL('Brick',$,$);\n"
                                  "#2=IFCMATERIALLAYER(#1,$,.U.,'Outer',$,$,$);\n"
                                  "#3=IFCMATERIALLAYER(#1,0.2,.F.,'Inner',$,$,4);\n"
                                  "#4=IFCMATERIALLAYERSET((#2,#3),'Wall 300',$);\n") == 0);
    const auto* unknown = model.get<Ifc_Material_Layer>(2);
    const auto* inner = model.get<Ifc_Material_Layer>(3);
    BOOST_TEST_REQUIRE(unknown != nullptr);
    BOOST_TEST_REQUIRE(inner != nullptr);
    BOOST_TEST(!unknown->IsVentilated.has_value());
    BOOST_TEST(!unknown->LayerThickness.has_value());
    // The getter turns an unset thickness into 0.0, so callers that must tell unset from zero have
    // to look at LayerThickness itself.
    BOOST_TEST(unknown->get_thickness() == 0.0);
    BOOST_TEST((inner->IsVentilated == std::optional<bool>(false)));
    BOOST_TEST((inner->Priority == std::optional<int32_t>(4)));
    // A layer displays the name of its material, not its own name 'Inner'.
    BOOST_TEST(display(inner) == "Brick");
    BOOST_TEST(model.get<Ifc_Material_Layer_Set>(4)->MaterialLayers.count() == 2u);

    // Reads layer 2 back, the one with unset values, since that is where the cache record loses
    // information.
    Ifc_Material_Layer read_back;
    BOOST_TEST(cache_round_trips(*model.by_number(2), read_back));
    // The cache keeps values, not whether they were set.
    BOOST_TEST((read_back.LayerThickness == std::optional<double>(0.0)));
    // Ventilation was unset before the round trip and is a set false after it, so the difference
    // between unknown and false does not survive the cache.
    BOOST_TEST((read_back.IsVentilated == std::optional<bool>(false)));
    // The reference comes back as the very node the model holds, not as a copy, so the model has
    // to be alive while the record is read.
    BOOST_TEST(read_back.Material == model.by_number(1));
    Ifc_Material_Layer_Set set_back;
    BOOST_TEST(cache_round_trips(*model.by_number(4), set_back));
    BOOST_TEST(set_back.MaterialLayers.count() == 2u);
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(classifications)

BOOST_AUTO_TEST_CASE(ifc2x3_edition_date_comes_from_the_calendar_date) {
    Model_Fixture model;
    // The calendar date lists day, month, year. 5,3,2009 therefore becomes 2009-03-05, with month
    // and day padded to two digits. The second argument selects the schema, whose classification
    // has four attributes.
    BOOST_TEST_REQUIRE(model.load("#1=IFCCALENDARDATE(5,3,2009);\n"
                                  "#2=IFCCLASSIFICATION('NL-SfB','2005',#1,'NL-SfB');\n",
                                  "IFC2X3") == 0);
    const auto* classification = model.get<Ifc_Classification>(2);
    BOOST_TEST_REQUIRE(classification != nullptr);
    BOOST_TEST(utf8(classification->EditionDate) == "2009-03-05");
    // The caption joins name, edition and edition date, so it depends on the date having been
    // resolved from the other entity first.
    BOOST_TEST(utf8(classification->caption) == "NL-SfB - 2005 - 2009-03-05");
    // The four-attribute form carries neither a description nor a location, so both stay null.
    BOOST_TEST((classification->Description == nullptr));
    BOOST_TEST((classification->Location == nullptr));
}

BOOST_AUTO_TEST_CASE(reference_chain_finds_its_classification_once) {
    Model_Fixture model;
    // Reference 3 reaches classification 1 through reference 2, while 4 and 5 point at each other.
    // Number 4 also names 5 before it is defined, so references have to resolve forwards as well.
    BOOST_TEST_REQUIRE(model.load("#1=IFCCLASSIFICATION('src','1','2020-01-01','Uniclass',$,$,$);\n"
                                  "#2=IFCCLASSIFICATIONREFERENCE($,'Ss','Systems',#1,$,$);\n"
                                  "#3=IFCCLASSIFICATIONREFERENCE($,'Ss_25','Wall systems',#2,$,$);\n"
                                  "#4=IFCCLASSIFICATIONREFERENCE($,'X',$,#5,$,$);\n"
                                  "#5=IFCCLASSIFICATIONREFERENCE($,'Y',$,#4,$,$);\n") == 0);
    auto* reference = model.get<Ifc_Classification_Reference>(3);
    BOOST_TEST_REQUIRE(reference != nullptr);
    // This first call stores the answer that the check after the cut relies on; without it the cut
    // chain would have nothing to return.
    BOOST_TEST(reference->find_classification() == model.by_number(1));
    // Remembered: cutting the chain does not change the answer.
    model.get<Ifc_Classification_Reference>(2)->ReferencedSource = nullptr;
    BOOST_TEST(reference->find_classification() == model.by_number(1));
    // A chain that loops ends without a classification.
    auto* looping = model.get<Ifc_Classification_Reference>(4);
    // The loop is examined only when the load built the entity. Without a visited check or a
    // limit, the walk from 4 to 5 and back would never end.
    if (looping != nullptr) BOOST_TEST(looping->find_classification() == nullptr);
}

BOOST_AUTO_TEST_CASE(classification_round_trips_with_levels_and_item_texts) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load("#1=IFCCLASSIFICATION('src','1','2020-01-01','Uniclass',$,$,$);\n") == 0);
    auto* classification = model.get<Ifc_Classification>(1);
    BOOST_TEST_REQUIRE(classification != nullptr);
    // These fields are filled by hand because the loaded text does not supply them. The round trip
    // must then keep the level definition and item texts but drop the definition items.
    classification->level_definition.type = 2;
    classification->level_definition.delimiter = u'_';
    classification->level_definition.attributes = {{0, 2}, {3, 2}};
    classification->item_texts[model.pool.add(u"Ss")] = model.pool.add(u"Systems");
    classification->definition_items[u"Pr"] = Classif_Name_Parent{u"Products", u""};
    Ifc_Classification read_back;
    BOOST_TEST(cache_round_trips(*classification, read_back));
    BOOST_TEST(utf8(read_back.caption) == "Uniclass - 1 - 2020-01-01");
    BOOST_TEST(read_back.level_definition.attributes.size() == 2u);
    // The size is checked before the lookup below, because operator[] would quietly add a missing
    // key and hide the loss.
    BOOST_TEST(read_back.item_texts.size() == 1u);
    BOOST_TEST(utf8(read_back.item_texts[model.pool.add(u"Ss")]) == "Systems");
    // One item was put in before writing, so an empty map here means that the cache record leaves
    // these items out.
    BOOST_TEST(read_back.definition_items.empty());
}

BOOST_AUTO_TEST_SUITE_END()
