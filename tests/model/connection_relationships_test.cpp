// Connection relationships keep what they connect: read from the record, written to the model
// cache after the entities they refer to, and moved into another model only when both sides are set.
#include "model_test_support.h"

#include "model/registry/generated/ifc_built_element_classes.h"
#include "model/product/ifc_connection_relationships.h"
#include "model/core/ifc_model_globals.h"
#include "model/core/ifc_roots.h"

#include "step/step_id_map.h"

#include <boost/test/unit_test.hpp>

#include <memory>

namespace {

// The records cover the full and the half-filled case of a connection: #3 names two ports and a
// realizing element, while #4 names one port and #9 one element, with $ for the other side. #3, #5
// and #8 point ahead to records further down the text, so a reference has to resolve whatever the
// order.
const char* connections = "#1=IFCDISTRIBUTIONPORT('0a',$,'A',$,$,$,$,.SOURCE.,$,$);\n"
                          "#2=IFCDISTRIBUTIONPORT('0b',$,'B',$,$,$,$,.SINK.,$,$);\n"
                          "#3=IFCRELCONNECTSPORTS('0c',$,$,$,#1,#2,#6);\n"
                          "#4=IFCRELCONNECTSPORTS('0d',$,$,$,#1,$,$);\n"
                          "#5=IFCRELCONNECTSPORTTOELEMENT('0e',$,$,$,#1,#6);\n"
                          "#6=IFCBUILDINGELEMENTPROXY('0f',$,'P',$,$,$,$,$,$);\n"
                          "#7=IFCBUILDINGELEMENTPROXY('0g',$,'Q',$,$,$,$,$,$);\n"
                          "#8=IFCRELCONNECTSPATHELEMENTS('0h',$,$,$,$,#6,#7,(1,2),(3),.ATSTART.,.ATEND.);\n"
                          "#9=IFCRELCONNECTSELEMENTS('0i',$,$,$,$,#6,$);\n";

// Two lists hold an entry that must drop out: #4 names a wall (#3) beside the covering #2, and #7
// names #99, which no record defines.
const char* spaces_and_nests = "#1=IFCSPACE('0s',$,'101',$,$,$,$,$,.ELEMENT.,.INTERNAL.,$);\n"
                               "#2=IFCCOVERING('0c',$,'Ceiling',$,$,$,$,$,.CEILING.);\n"
                               "#3=IFCWALL('0w',$,'W',$,$,$,$,$,.SOLIDWALL.);\n"
                               "#4=IFCRELCOVERSSPACES('0r',$,$,$,#1,(#2,#3));\n"
                               "#5=IFCRELSPACEBOUNDARY('0b',$,$,$,#1,#3,$,.PHYSICAL.,.EXTERNAL.);\n"
                               "#6=IFCDISTRIBUTIONPORT('0p',$,'Outlet',$,$,$,$,.SOURCE.,$,$);\n"
                               "#7=IFCRELNESTS('0n',$,$,$,#3,(#6,#99));\n";

// Sub-version of the cache being read, for one scope.
struct Cache_Version {
    // The member initialiser saves the old value before the body overwrites the global, so the
    // destructor has the right value to put back.
    explicit Cache_Version(int version) : saved(cache_sub_version) { cache_sub_version = version; }
    ~Cache_Version() { cache_sub_version = saved; }
    // A copy would restore the global a second time, at the end of its own scope, so copying is
    // ruled out.
    Cache_Version(const Cache_Version&) = delete;
    Cache_Version& operator=(const Cache_Version&) = delete;
    int saved;
};

} // namespace

BOOST_AUTO_TEST_SUITE(connection_relationships)

BOOST_AUTO_TEST_CASE(connections_read_the_entities_they_connect) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(connections) == 0);
    const auto* ports = model.get<Ifc_Rel_Connects_Ports>(3);
    BOOST_REQUIRE(ports != nullptr);
    BOOST_TEST(ports->RelatingPort == model.by_number(1));
    BOOST_TEST(ports->RelatedPort == model.by_number(2));
    BOOST_TEST(ports->RealizingElement == model.by_number(6));
    const auto* port = model.get<Ifc_Rel_Connects_Port_To_Element>(5);
    BOOST_REQUIRE(port != nullptr);
    BOOST_TEST(port->RelatedElement == model.by_number(6));
    const auto* path = model.get<Ifc_Rel_Connects_Path_Elements>(8);
    BOOST_REQUIRE(path != nullptr);
    BOOST_TEST(path->RelatingElement == model.by_number(6));
    BOOST_TEST(path->RelatedElement == model.by_number(7));
    BOOST_TEST(path->ConnectionGeometry == nullptr);
    BOOST_REQUIRE(path->RelatingPriorities.count() == 2u);
    BOOST_TEST(path->RelatingPriorities[1] == 2);
    BOOST_REQUIRE(path->RelatedPriorities.count() == 1u);
    BOOST_TEST(path->RelatedPriorities[0] == 3);
    // The checks rest on -1 meaning that no value was read. The text gives two different words,
    // .ATSTART. and .ATEND., so the two fields must also differ.
    BOOST_TEST(path->RelatedConnectionType != -1);
    BOOST_TEST(path->RelatingConnectionType != -1);
    BOOST_TEST(path->RelatedConnectionType != path->RelatingConnectionType);
    // The result is ordered: slot 0 is the relating port and slot 2 the realizing element. The
    // cache case below compares whole results, so it depends on this order too.
    const auto entities = connected_entities(*ports);
    BOOST_TEST(entities[0] == ports->RelatingPort);
    BOOST_TEST(entities[2] == ports->RealizingElement);
}

BOOST_AUTO_TEST_CASE(space_boundaries_coverings_and_nests_read_what_they_relate) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(spaces_and_nests) == 0);
    const auto* covers = model.get<Ifc_Rel_Covers_Spaces>(4);
    BOOST_REQUIRE(covers != nullptr);
    BOOST_TEST(covers->RelatingSpace == model.by_number(1));
    // Only coverings are kept.
    BOOST_REQUIRE(covers->RelatedCoverings.count() == 1u);
    // The cast to the base pointer lets the list's element type compare with the Ifc_Node pointer
    // that by_number gives.
    BOOST_TEST(static_cast<const Ifc_Node*>(covers->RelatedCoverings[0]) == model.by_number(2));
    const auto* boundary = model.get<Ifc_Rel_Space_Boundary>(5);
    BOOST_REQUIRE(boundary != nullptr);
    BOOST_TEST(boundary->RelatedBuildingElement == model.by_number(3));
    BOOST_TEST(boundary->ConnectionGeometry == nullptr);
    BOOST_TEST(boundary->PhysicalOrVirtualBoundary != -1);
    BOOST_TEST(boundary->InternalOrExternalBoundary != -1);
    const auto* nests = model.get<Ifc_Rel_Nests>(7);
    BOOST_REQUIRE(nests != nullptr);
    BOOST_TEST(nests->RelatingObject == model.by_number(3));
    // The reference to a record that is not in the file is skipped.
    BOOST_REQUIRE(nests->RelatedObjects.count() == 1u);
    BOOST_TEST(static_cast<const Ifc_Node*>(nests->RelatedObjects[0]) == model.by_number(6));
}

BOOST_AUTO_TEST_CASE(connections_keep_their_entities_through_the_cache_from_sub_version_3) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(connections) == 0);
    // One number for each of three relationship classes whose entities are all set: ports (#3),
    // port to element (#5) and path elements (#8).
    for (const uint32_t number : {3u, 5u, 8u}) {
        Ifc_Node* entity = model.by_number(number);
        BOOST_REQUIRE(entity != nullptr);
        // The empty entity is made from the type code, so one loop serves three classes; the
        // unique_ptr frees it at the end of each pass.
        std::unique_ptr<Ifc_Node> empty(new_empty_entity(entity->type_code));
        BOOST_REQUIRE(empty != nullptr);
        // This call also fills the empty entity from the cache, so it has to come before the
        // comparison of connected entities on the next line.
        BOOST_TEST(cache_round_trips(*entity, *empty), "#" << number);
        BOOST_TEST((connected_entities(*empty) == connected_entities(*entity)), "#" << number);
    }
    // An older cache has no block of ids: the connection reads back without its entities.
    Ifc_Node* ports = model.by_number(3);
    // The bytes are taken before the sub-version drops to 2, so the older version governs just the
    // read that follows.
    const std::vector<uint8_t> bytes = cache_bytes(*ports);
    Cache_Version older(2);
    Ifc_Rel_Connects_Ports empty;
    KvBuff record;
    KvBuff scratch;
    record.attach(bytes.data(), static_cast<uint32_t>(bytes.size()));
    empty.read_cache(record, scratch);
    BOOST_TEST(empty.RelatingPort == nullptr);
    // The id still matches, which shows that leaving out the connected entities does not upset the
    // rest of the record.
    BOOST_TEST(empty.id == ports->id);
}

BOOST_AUTO_TEST_CASE(a_connection_moves_only_when_both_sides_are_set_and_notes_its_new_id) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(connections) == 0);
    Ifc_Node* both = model.by_number(3);
    Ifc_Node* one_side = model.by_number(4);
    Ifc_Node* half_elements = model.by_number(9);
    // Kept because renumber overwrites the id with 500; the old one is needed to look up new_ids
    // and to put the entity back.
    const int32_t old_id = both->id;
    Dptr_vct<uint32_t> new_ids;
    // The map is indexed by old id, so it gets as many slots as the source table has.
    new_ids.resize(model.entities.count());
    Dptr_vct<uint32_t>* saved = global_id_map;
    // The global now points at a local, so it must be restored before this case ends. No check
    // stands between here and the restore, so a failed one cannot leave it dangling.
    global_id_map = &new_ids;
    reset_step_id_map();
    set_next_step_id(500);
    Ifc_Entity_Table target;
    // The complete connection goes first and therefore takes 500, the first id handed out.
    both->renumber(target, model.entities);
    one_side->renumber(target, model.entities);
    half_elements->renumber(target, model.entities);
    global_id_map = saved;
    free_step_id_map();
    BOOST_TEST(both->id == 500);
    BOOST_TEST(target.at(500) == both);
    BOOST_TEST(new_ids[static_cast<uint32_t>(old_id)] == 500u);
    // The connected ports are moved by whoever moves the relationship (the merge), not by it.
    BOOST_TEST(model.entities.at(model.by_number(1)->id) == model.by_number(1));
    // A connection missing a side stays where it was.
    BOOST_TEST(model.entities.at(one_side->id) == one_side);
    BOOST_TEST(model.entities.at(half_elements->id) == half_elements);
    // Give the moved one back to the fixture's table, which frees it.
    target.take(500);
    model.entities.set_at(old_id, both);
    // The id must name the slot the entity sits in, so it goes back from 500 to old_id together
    // with the table entry.
    both->id = old_id;
}

BOOST_AUTO_TEST_SUITE_END()
