// Relationships that name, among what they relate, a record the file never defines or a record that
// is no object (a point): the relationship passes it by and relates the rest, as it does for every
// other kind of relationship. The typing of objects stopped at such a record, and the objects listed
// after it got no type.
#include "group_tree_fixtures.h"

#include "model/product/ifc_product.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_property_sets.h"
#include "model/product/ifc_tree_node.h"
#include "step/generated/ifc_entity_types.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>
#include <string>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

// The nodes of the model's tree whose entity has the name.
std::vector<Ifc_Tree_Node*> nodes_named(const Loaded_Model& model, const char* name) {
    std::vector<Ifc_Tree_Node*> nodes;
    for (Smp_Node* n = model.tree.first(); n != nullptr; n = n->next())
        if (auto* node = static_cast<Ifc_Tree_Node*>(n); name_of(node->entity) == name) nodes.push_back(node);
    return nodes;
}

// Whether a node of the entity named parent holds a node of the entity named child (the groups of
// a storey's elements by kind may lie between them).
bool holds(const Loaded_Model& model, const char* parent, const char* child) {
    for (const Ifc_Tree_Node* node : nodes_named(model, child))
        for (const Smp_Node* above = node->parent(); above != nullptr; above = above->parent())
            if (name_of(static_cast<const Ifc_Tree_Node*>(above)->entity) == parent) return true;
    return false;
}

// Whether the entity named object holds a property set or quantity set of the name.
bool has_set(const Loaded_Model& model, const char* object, const char* set) {
    const Ifc_Tree_Node* holder = get_or_create_property_node(model.entity_named(object));
    for (const Smp_Node* n = holder == nullptr ? nullptr : holder->first_child(); n != nullptr;
         n = n->next_sibling())
        if (name_of(static_cast<const Ifc_Tree_Node*>(n)->entity) == set) return true;
    return false;
}

// Whether the group of the name under root holds the entity named member.
bool group_holds(const Grp_Tree_Node* root, const char* group, const Ifc_Node* member) {
    for (const Grp_Tree_Node* g : children_of(root))
        if (name_of(g->entity) == group)
            for (const Grp_Tree_Node* m : children_of(g))
                if (m->entity == member) return true;
    return false;
}

bool relates(const Ifc_Project& project, const Ifc_Node* relating, const Ifc_Node* related) {
    const Dptr_vct<REL_MEMBER>* relations = project.relation_index.relations_as_relating(relating);
    if (relations == nullptr || related == nullptr) return false;
    for (uint32_t k = 0; k < relations->count(); ++k)
        if ((*relations)[k].other == static_cast<uint32_t>(related->id)) return true;
    return false;
}

struct Relation_Row {
    const char* kind;
    // Records added to the small building; "MISSING" stands for the record passed by.
    const char* records;
    // Whether what the relationship relates after that record is related.
    bool (*related)(const Loaded_Model& model, const Ifc_Project& project);
};
std::ostream& operator<<(std::ostream& out, const Relation_Row& row) {
    return out << row.kind;
}

const Relation_Row relation_rows[] = {
    {"type",
     "#120=IFCWALLTYPE('2Xj8ZrZ0nB8fKq2b8d0120',#5,'Wall type',$,$,$,$,$,$,.SOLIDWALL.);\n"
     "#121=IFCRELDEFINESBYTYPE('2Xj8ZrZ0nB8fKq2b8d0121',#5,$,$,(MISSING,#70,#89),#120);\n",
     [](const Loaded_Model& m, const Ifc_Project&) {
         return holds(m, "Wall A", "Wall type") && holds(m, "Floor slab", "Wall type");
     }},
    {"aggregation",
     "#130=IFCBUILDINGELEMENTPROXY('2Xj8ZrZ0nB8fKq2b8d0130',#5,'Proxy',$,$,$,$,$,$);\n"
     "#131=IFCRELAGGREGATES('2Xj8ZrZ0nB8fKq2b8d0131',#5,$,$,#70,(MISSING,#130));\n",
     [](const Loaded_Model& m, const Ifc_Project&) { return holds(m, "Wall A", "Proxy"); }},
    {"containment",
     "#130=IFCBUILDINGELEMENTPROXY('2Xj8ZrZ0nB8fKq2b8d0130',#5,'Proxy',$,$,$,$,$,$);\n"
     "#131=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0131',#5,$,$,(MISSING,#130),#45);\n",
     [](const Loaded_Model& m, const Ifc_Project&) { return holds(m, "Ground floor", "Proxy"); }},
    {"voids",
     "#132=IFCOPENINGELEMENT('2Xj8ZrZ0nB8fKq2b8d0132',#5,'Hole',$,$,$,$,$,.OPENING.);\n"
     "#133=IFCRELVOIDSELEMENT('2Xj8ZrZ0nB8fKq2b8d0133',#5,$,$,#70,MISSING);\n"
     "#134=IFCRELVOIDSELEMENT('2Xj8ZrZ0nB8fKq2b8d0134',#5,$,$,#70,#132);\n",
     [](const Loaded_Model& m, const Ifc_Project&) { return holds(m, "Wall A", "Hole"); }},
    {"fillings",
     "#132=IFCOPENINGELEMENT('2Xj8ZrZ0nB8fKq2b8d0132',#5,'Hole',$,$,#69,#66,$,.OPENING.);\n"
     "#134=IFCRELVOIDSELEMENT('2Xj8ZrZ0nB8fKq2b8d0134',#5,$,$,#70,#132);\n"
     "#135=IFCDOOR('2Xj8ZrZ0nB8fKq2b8d0135',#5,'Door',$,$,$,$,$,$,$,$,$,$);\n"
     "#136=IFCRELFILLSELEMENT('2Xj8ZrZ0nB8fKq2b8d0136',#5,$,$,#132,MISSING);\n"
     "#137=IFCRELFILLSELEMENT('2Xj8ZrZ0nB8fKq2b8d0137',#5,$,$,#132,#135);\n"
     "#138=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0138',#5,$,$,(#135),#45);\n",
     [](const Loaded_Model& m, const Ifc_Project&) {
         // A door drawn by its opening's shape takes that shape.
         const auto* door = dynamic_cast<const Ifc_Product*>(m.entity_named("Door"));
         const auto* hole = dynamic_cast<const Ifc_Product*>(m.entity_named("Hole"));
         return door != nullptr && hole != nullptr && door->Representation != nullptr &&
                door->Representation == hole->Representation;
     }},
    {"property definitions",
     "#139=IFCRELDEFINESBYPROPERTIES('2Xj8ZrZ0nB8fKq2b8d0139',#5,$,$,(MISSING,#89),#102);\n",
     [](const Loaded_Model& m, const Ifc_Project&) { return has_set(m, "Floor slab", "Pset_WallCommon"); }},
    {"quantity definitions",
     "#140=IFCQUANTITYLENGTH('Length',$,$,5000.,$);\n"
     "#141=IFCELEMENTQUANTITY('2Xj8ZrZ0nB8fKq2b8d0141',#5,'Qto_SlabBaseQuantities',$,$,(#140));\n"
     "#142=IFCRELDEFINESBYPROPERTIES('2Xj8ZrZ0nB8fKq2b8d0142',#5,$,$,(MISSING,#89),#141);\n",
     [](const Loaded_Model& m, const Ifc_Project&) {
         return has_set(m, "Floor slab", "Qto_SlabBaseQuantities");
     }},
    {"materials",
     "#143=IFCMATERIAL('Steel',$,$);\n"
     "#144=IFCRELASSOCIATESMATERIAL('2Xj8ZrZ0nB8fKq2b8d0144',#5,$,$,(MISSING,#70),#143);\n",
     [](const Loaded_Model& m, const Ifc_Project&) { return holds(m, "Wall A", "Steel"); }},
    {"groups",
     "#150=IFCGROUP('2Xj8ZrZ0nB8fKq2b8d0150',#5,'Group 1',$,$);\n"
     "#151=IFCRELASSIGNSTOGROUP('2Xj8ZrZ0nB8fKq2b8d0151',#5,$,$,(MISSING,#70),$,#150);\n",
     [](const Loaded_Model& m, const Ifc_Project& p) {
         return group_holds(p.groups_root.get(), "Group 1", m.entity_named("Wall A"));
     }},
    {"zones",
     "#152=IFCZONE('2Xj8ZrZ0nB8fKq2b8d0152',#5,'Zone 1',$,$,$);\n"
     "#153=IFCRELASSIGNSTOGROUP('2Xj8ZrZ0nB8fKq2b8d0153',#5,$,$,(MISSING,#70),$,#152);\n",
     [](const Loaded_Model& m, const Ifc_Project& p) {
         return group_holds(p.zones_root.get(), "Zone 1", m.entity_named("Wall A"));
     }},
    {"systems",
     "#154=IFCSYSTEM('2Xj8ZrZ0nB8fKq2b8d0154',#5,'System 1',$,$);\n"
     "#155=IFCRELASSIGNSTOGROUP('2Xj8ZrZ0nB8fKq2b8d0155',#5,$,$,(MISSING,#89),$,#154);\n",
     [](const Loaded_Model& m, const Ifc_Project& p) {
         return group_holds(p.systems_root.get(), "System 1", m.entity_named("Floor slab"));
     }},
    {"layers", "#156=IFCPRESENTATIONLAYERASSIGNMENT('A-WALL',$,(MISSING,#64),$);\n",
     [](const Loaded_Model& m, const Ifc_Project& p) {
         return group_holds(p.layers_root.get(), "A-WALL", m.entity_named("Wall A"));
     }},
    {"classifications",
     "#160=IFCCLASSIFICATION('src','1.0',$,'Uniclass',$,$,$);\n"
     "#161=IFCCLASSIFICATIONREFERENCE('loc','Ss_25','Walls',#160,$,$);\n"
     "#162=IFCRELASSOCIATESCLASSIFICATION('2Xj8ZrZ0nB8fKq2b8d0162',#5,$,$,(MISSING,#70),#161);\n",
     [](const Loaded_Model& m, const Ifc_Project& p) {
         const Ifc_Node* reference = m.entity_named("Walls");
         if (reference == nullptr || p.classified_objects.count(static_cast<uint32_t>(reference->id)) == 0)
             return false;
         const Dptr_vct<uint32_t>& objects = p.classified_objects.at(static_cast<uint32_t>(reference->id));
         return objects.count() == 1u && objects[0] == static_cast<uint32_t>(m.entity_named("Wall A")->id);
     }},
    {"connections",
     "#163=IFCRELCONNECTSELEMENTS('2Xj8ZrZ0nB8fKq2b8d0163',#5,$,$,$,MISSING,#70);\n"
     "#164=IFCRELCONNECTSELEMENTS('2Xj8ZrZ0nB8fKq2b8d0164',#5,$,$,$,#89,#70);\n",
     [](const Loaded_Model& m, const Ifc_Project& p) {
         return relates(p, m.entity_named("Floor slab"), m.entity_named("Wall A"));
     }},
    {"ports",
     "#170=IFCDISTRIBUTIONPORT('2Xj8ZrZ0nB8fKq2b8d0170',#5,'P1',$,$,$,$,.SOURCE.,$,$);\n"
     "#171=IFCRELCONNECTSPORTS('2Xj8ZrZ0nB8fKq2b8d0171',#5,$,$,#170,MISSING,$);\n"
     "#172=IFCRELCONNECTSPORTTOELEMENT('2Xj8ZrZ0nB8fKq2b8d0172',#5,$,$,MISSING,#70);\n"
     "#173=IFCRELCONNECTSPORTTOELEMENT('2Xj8ZrZ0nB8fKq2b8d0173',#5,$,$,#170,#70);\n",
     [](const Loaded_Model& m, const Ifc_Project& p) {
         return relates(p, m.entity_named("P1"), m.entity_named("Wall A"));
     }},
};

// What stands in a related list in place of a record: one the file never defines, a point, and a
// property set (a record of the tree that is no object).
const char* const passed_by[] = {"#999", "#20", "#102"};

std::string with_passed_by(std::string records, const std::string& record) {
    for (std::size_t at = records.find("MISSING"); at != std::string::npos; at = records.find("MISSING"))
        records.replace(at, 7, record);
    return records;
}

} // namespace

BOOST_AUTO_TEST_SUITE(missing_related_records)

BOOST_DATA_TEST_CASE(a_relationship_passes_a_record_it_cannot_relate_by_and_relates_the_rest,
                     bdata::make(relation_rows) * bdata::make(passed_by), row, record) {
    Loaded_Model model;
    const Ifc_Project& project = require_project(model, building_with(with_passed_by(row.records, record)));
    BOOST_TEST(row.related(model, project));
    // Without the record passed by, as a check of the check.
    Loaded_Model plain;
    const Ifc_Project& plain_project =
        require_project(plain, building_with(with_passed_by(row.records, "$")));
    BOOST_TEST(row.related(plain, plain_project));
}

// An object listed again and again in one type relation: one node of the type under it, where each
// listing gave one more (a wall listed 2,000 times held 2,000 nodes of its type).
BOOST_DATA_TEST_CASE(an_object_listed_again_in_a_type_relation_gets_its_type_once, bdata::make({2, 3, 2000}),
                     times) {
    std::string listed;
    for (int k = 0; k < times; ++k)
        listed += std::string(k == 0 ? "" : ",") + "#70";
    Loaded_Model model;
    require_project(
        model, building_with("#120=IFCWALLTYPE('2Xj8ZrZ0nB8fKq2b8d0120',#5,'Wall type',$,$,$,$,$,$,"
                             ".SOLIDWALL.);\n#121=IFCRELDEFINESBYTYPE('2Xj8ZrZ0nB8fKq2b8d0121',#5,$,$,(" +
                             listed + ",#89),#120);\n"));
    BOOST_TEST(nodes_named(model, "Wall type").size() == 2u); // under the wall and under the slab
    BOOST_TEST(holds(model, "Wall A", "Wall type"));
    BOOST_TEST(holds(model, "Floor slab", "Wall type"));
}

BOOST_AUTO_TEST_SUITE_END()
