// Rows of the property panel of the infrastructure, door, window, reinforcement,
// document, approval and reference-system classes: one representative of each
// family per table row, with the captions it must show in order.
#include "model_test_support.h"

#include "model/geometry/ifc_actors_documents.h"
#include "model/registry/ifc_entity_trees.h"
#include "model/geometry/ifc_infrastructure_elements.h"
#include "model/product/ifc_properties.h"
#include "model/product/ifc_property_sets.h"
#include "model/product/ifc_tree_node.h"
#include "model/core/ifc_type_objects.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>
#include <string>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

// How the rows of a class are asked for.
enum class Panel_Call { panel, type_properties, property_rows };

// Inputs and expected outcome of one table case: data is loaded as schema, the entity with this
// number produces its rows through call, and the names that come back are compared with captions
// and absent.
struct Panel_Row {
    const char* name;
    const char* schema;
    // Not owned. It points at a literal or at documents.c_str(), so documents has to be defined
    // above the table and must not be changed afterwards, or these pointers would dangle.
    const char* data;
    uint32_t number;
    Panel_Call call;
    // Captions in pre-order, '|' between them. With exact, the whole tree; else they
    // must appear in this order among the rows (the base classes add their own).
    const char16_t* captions;
    bool exact;
    // Captions that must not occur among the rows, separated by '|' like captions. An empty text
    // means there is nothing to check.
    const char16_t* absent;
};

// Boost prints the sample of a data test case when a check fails, so the row type needs a stream
// operator. Only the short name is written, not the whole STEP text.
std::ostream& operator<<(std::ostream& out, const Panel_Row& row) {
    return out << row.name;
}

// Cuts a caption list at its bars: u"A|B" gives A and B, and a text ending in a bar gives an empty
// last piece. Null and empty text give an empty list, not one empty caption; an empty caption in
// the wanted list could only be met by a row with an empty name.
std::vector<std::u16string> split(const char16_t* text) {
    std::vector<std::u16string> out;
    if (text == nullptr || *text == 0) return out;
    std::u16string all(text);
    std::size_t start = 0;
    for (std::size_t bar = all.find(u'|'); bar != std::u16string::npos; bar = all.find(u'|', start)) {
        out.push_back(all.substr(start, bar - start));
        start = bar + 1;
    }
    // The last caption has no bar after it, so the loop leaves it for this line.
    out.push_back(all.substr(start));
    return out;
}

// Names of the entities of every node below the node (groups and rows), in pre-order.
void collect_names(const Ifc_Tree_Node* node, std::vector<std::u16string>& names) {
    // A null node adds nothing, so an entity that has no tree node yields an empty list.
    if (node == nullptr) return;
    for (const Smp_Node* n = node->first_child(); n != nullptr; n = n->next_sibling()) {
        // The cast is unchecked: it relies on every node in these trees being an Ifc_Tree_Node.
        const auto* child = static_cast<const Ifc_Tree_Node*>(n);
        if (child->entity != nullptr && child->entity->get_name() != nullptr)
            names.emplace_back(child->entity->get_name());
        // Recursion happens even when the child itself has no entity or no name, so rows under an
        // unnamed group are still collected. Because it comes after the child's own name, the
        // result is in pre-order.
        collect_names(child, names);
    }
}

// Subsequence test: k counts the wanted captions found so far, and other names may stand between
// them. Taking the earliest match is enough, since it leaves the most names for the rest.
// PredefinedType|UsageType|PredefinedType therefore needs two separate PredefinedType rows, one on
// each side of UsageType. An empty wanted list holds for any names.
bool in_order(const std::vector<std::u16string>& wanted, const std::vector<std::u16string>& names) {
    std::size_t k = 0;
    for (const std::u16string& name : names)
        if (k < wanted.size() && name == wanted[k]) ++k;
    return k == wanted.size();
}

// Joins the names into one UTF-8 text that Boost can print and compare. A bar follows each name,
// the last one too, so A and B become "A|B|" and an empty list becomes "".
std::string narrow(const std::vector<std::u16string>& names) {
    std::string out;
    for (const std::u16string& name : names)
        out += UnicodeString(name).to_utf8() + "|";
    return out;
}

// Searches depth first and returns the first property row with this caption, or null. Nodes whose
// entity is of another class, such as a group, cannot match but are still searched below. The
// result points into the tree and is not a copy, so it must not be used once the tree's entities
// are gone.
const Ifc_Property_Single_Value* row_named(const Ifc_Tree_Node* node, const char16_t* caption) {
    if (node == nullptr) return nullptr;
    for (const Smp_Node* n = node->first_child(); n != nullptr; n = n->next_sibling()) {
        const auto* child = static_cast<const Ifc_Tree_Node*>(n);
        // For a node without an entity the cast gives null as well, so this one test covers both
        // cases.
        const auto* row = dynamic_cast<const Ifc_Property_Single_Value*>(child->entity);
        if (row != nullptr && row->Name != nullptr && std::u16string(row->Name) == caption) return row;
        if (const Ifc_Property_Single_Value* below = row_named(child, caption)) return below;
    }
    return nullptr;
}

// Shared by the document cases: #14 ties person #12 to organization #13, so one reference can be
// followed to either a person, an organization or both.
const std::string person_and_organization = "#12=IFCPERSON($,'Smith','Ann',$,$,$,$,$);\n"
                                            "#13=IFCORGANIZATION($,'Acme',$,$,$);\n"
                                            "#14=IFCPERSONANDORGANIZATION(#12,#13,$);\n";

// One model for all document and approval cases; each case picks its entity by number. #15 lists
// #14 and then #12 as editors, so Ann Smith must appear twice: first inside a Person and
// Organization group, then as a plain Person. #19 has middle names and a role but no given name,
// which gives #20 a different set of person rows from #11.
const std::string documents = person_and_organization +
                              "#11=IFCDOCUMENTINFORMATION($,'Plan',$,$,$,$,$,$,#14,$,$,$,$,$,$,$,$);\n"
                              "#15=IFCDOCUMENTINFORMATION('D2',$,$,$,$,$,$,$,$,(#14,#12),$,$,$,$,$,$,$);\n"
                              "#16=IFCAPPROVAL('A1',$,$,$,'Approved',$,$,#13,$);\n"
                              "#17=IFCDOCUMENTREFERENCE('x.pdf','R1','Ref','About it',#11);\n"
                              "#18=IFCACTORROLE(.USERDEFINED.,'Checker',$);\n"
                              "#19=IFCPERSON($,'Lee',$,('Jo','Kim'),$,$,(#18),$);\n"
                              "#20=IFCAPPROVAL($,'Final',$,$,$,$,$,$,#19);\n";

// Attributes given as $ get no row. The window lining sets only 0.1 and 0.5 among its own
// arguments, so its exact tree is LiningDepth and FirstTransomOffset. Exact rows fix the whole
// tree, so adding a row to one of those classes means changing its captions here.
const Panel_Row panel_rows[] = {
    {"door type", "IFC4", "#1=IFCDOORTYPE('0d',$,'D',$,$,$,$,$,$,.DOOR.,.DOUBLE_DOOR_SINGLE_SWING.,.F.,$);\n",
     1, Panel_Call::type_properties, u"OperationType", false, u"UserDefinedOperationType"},
    {"reinforcing bar type of fourteen arguments", "IFC4",
     "#1=IFCREINFORCINGBARTYPE('0r',$,'R',$,$,$,$,$,$,.MAIN.,0.012,0.000113,$,.TEXTURED.);\n", 1,
     Panel_Call::type_properties, u"NominalDiameter|CrossSectionArea|BarSurface", false,
     u"BarLength|BendingShapeCode"},
    {"door panel", "IFC4", "#1=IFCDOORPANELPROPERTIES('0p',$,'P',$,0.05,.SWINGING.,0.5,.LEFT.,$);\n", 1,
     Panel_Call::property_rows, u"PanelDepth|PanelOperation|PanelWidth|PanelPosition", true, u""},
    {"window lining", "IFC4", "#1=IFCWINDOWLININGPROPERTIES('0w',$,'W',$,0.1,$,$,$,0.5,$,$,$,$,$,$,$);\n", 1,
     Panel_Call::property_rows, u"LiningDepth|FirstTransomOffset", true, u""},
    {"bridge", "IFC4X3", "#1=IFCBRIDGE('0b',$,'Br',$,$,$,$,'Long bridge',.ELEMENT.,.ARCHED.);\n", 1,
     Panel_Call::panel, u" Element Specific|LongName|CompositionType|PredefinedType", false, u""},
    {"alignment", "IFC4X3", "#1=IFCALIGNMENT('0a',$,'A',$,$,$,$,.USERDEFINED.);\n", 1, Panel_Call::panel,
     u" Element Specific|PredefinedType", false, u""},
    {"kerb", "IFC4X3", "#1=IFCKERB('0k',$,'K',$,$,$,$,'T',.T.);\n", 1, Panel_Call::panel, u"Mountable", false,
     u""},
    {"pavement without Flexible", "IFC4X3", "#1=IFCPAVEMENT('0v',$,'P',$,$,$,$,'T',$);\n", 1,
     Panel_Call::panel, u"", false, u"Flexible"},
    {"tunnel part", "IFC4X3",
     "#1=IFCTUNNELPART('0t',$,'TP',$,$,$,$,$,.ELEMENT.,.LONGITUDINAL.,.CROSSWAY.);\n", 1, Panel_Call::panel,
     u"PredefinedType|UsageType|PredefinedType", false, u""},
    {"projected reference system", "IFC4",
     "#1=IFCPROJECTEDCRS('EPSG:25833','UTM 33','ETRS89','DHHN92','UTM','33',$);\n", 1, Panel_Call::panel,
     u" Element Specific|GeodeticDatum|VerticalDatum|MapProjection|MapZone", true, u""},
    {"document owned by a person and organization", "IFC4", documents.c_str(), 11, Panel_Call::panel,
     u" Element Specific|Name|Document owner|Person|Family name|Given name|Organization|Name", true, u""},
    {"document of two editors", "IFC4", documents.c_str(), 15, Panel_Call::panel,
     u" Element Specific|Identification|Editors|Person and Organization|Person|Family name|Given name|"
     u"Organization|Name|Person|Family name|Given name",
     true, u""},
    {"approval", "IFC4", documents.c_str(), 16, Panel_Call::panel,
     u" Element Specific|Identifier|Status|Requesting approval|Organization|Name", true, u""},
    {"approval given by a person with a role", "IFC4", documents.c_str(), 20, Panel_Call::panel,
     u" Element Specific|Name|Giving approval|Person|Family name|Middle names|Actor role", true, u""},
    {"document reference", "IFC4", documents.c_str(), 17, Panel_Call::panel, u" Element Specific|Description",
     true, u""},
};

// The rows the call makes; property rows go under a node of the test's own.
std::vector<std::u16string> rows_of(Ifc_Node& entity, Panel_Call call, Ifc_Tree_Node& parent) {
    // The names are copies, so the caller may use them after the tree has changed. parent is
    // filled only for property_rows; the other two calls put their rows under the entity's own
    // tree node.
    std::vector<std::u16string> names;
    switch (call) {
    case Panel_Call::panel:
        entity.fill_property_panel(nullptr);
        collect_names(entity.get_tree_node(), names);
        break;
    case Panel_Call::type_properties:
        entity.build_type_properties();
        collect_names(entity.get_tree_node(), names);
        break;
    case Panel_Call::property_rows:
        // An entity of another class adds no rows, so a wrong table entry shows up as a failed
        // caption comparison instead of a bad call.
        if (auto* definition = dynamic_cast<Ifc_Property_Set_Definition*>(&entity))
            definition->add_property_rows(&parent);
        collect_names(&parent, names);
        break;
    }
    return names;
}

} // namespace

BOOST_AUTO_TEST_SUITE(infrastructure_rows)

BOOST_DATA_TEST_CASE(each_family_shows_its_rows_in_order, bdata::make(panel_rows), row) {
    // Every row loads a model of its own, so rows built for one case cannot show up in the next,
    // even where several cases share the documents text.
    Model_Fixture model;
    BOOST_REQUIRE_EQUAL(model.load(row.data, row.schema), 0);
    Ifc_Node* entity = model.by_number(row.number);
    BOOST_REQUIRE(entity != nullptr);
    Ifc_Tree_Node parent(0, 17);
    const std::vector<std::u16string> names = rows_of(*entity, row.call, parent);
    const std::vector<std::u16string> wanted = split(row.captions);
    // Exact rows are compared as joined texts, so a failure prints both complete lists.
    if (row.exact)
        BOOST_TEST(narrow(names) == narrow(wanted));
    else
        BOOST_TEST(in_order(wanted, names), "rows " << narrow(names));
    // Empty for most rows of the table, in which case no check is made. Where it is given, each
    // caption is held against every collected name.
    for (const std::u16string& missing : split(row.absent))
        for (const std::u16string& name : names)
            BOOST_TEST((name != missing), "unexpected row " << narrow({missing}));
    // Done while parent and model both still exist; parent is declared after model and is
    // therefore destroyed first.
    detach_node_entities(&parent);
}

// PanelWidth and the transom and mullion offsets are fractions of the window or door
// size: a ratio row carries no length unit, the linings' depths are lengths.
BOOST_AUTO_TEST_CASE(ratio_attributes_are_ratio_rows_and_lengths_length_rows) {
    Model_Fixture model;
    BOOST_REQUIRE_EQUAL(
        model.load("#1=IFCWINDOWLININGPROPERTIES('0w',$,'W',$,0.1,$,$,$,0.5,$,$,$,$,$,$,$);\n"
                   "#2=IFCDOORPANELPROPERTIES('0p',$,'P',$,0.05,.SWINGING.,0.25,.LEFT.,$);\n"),
        0);
    // Both property sets write under this one node. That works for the lookups below because
    // LiningDepth, FirstTransomOffset and PanelWidth are distinct captions.
    Ifc_Tree_Node parent(0, 17);
    model.get<Ifc_Property_Set_Definition>(1)->add_property_rows(&parent);
    model.get<Ifc_Property_Set_Definition>(2)->add_property_rows(&parent);
    const Ifc_Property_Single_Value* depth = row_named(&parent, u"LiningDepth");
    const Ifc_Property_Single_Value* offset = row_named(&parent, u"FirstTransomOffset");
    const Ifc_Property_Single_Value* width = row_named(&parent, u"PanelWidth");
    // The three pointers are dereferenced below, so a missing row has to end the test here.
    BOOST_REQUIRE(depth != nullptr);
    BOOST_REQUIRE(offset != nullptr);
    BOOST_REQUIRE(width != nullptr);
    BOOST_TEST(depth->NominalValue.kind == 9);
    BOOST_TEST(offset->NominalValue.kind == 20);
    // The value must arrive just as it stands in the file: 0.5 in, 0.5 out, with no unit factor
    // applied.
    BOOST_TEST(offset->NominalValue.number == 0.5);
    BOOST_TEST(width->NominalValue.kind == 20);
    BOOST_TEST(width->NominalValue.number == 0.25);
    // Compares the characters of the two unit texts. Only their difference is required, so the
    // test does not depend on what either text says.
    BOOST_TEST(std::string(offset->get_unit_text(nullptr)) != std::string(depth->get_unit_text(nullptr)));
    detach_node_entities(&parent);
}

BOOST_AUTO_TEST_CASE(holders_are_built_once_and_a_user_defined_role_shows_its_text) {
    Model_Fixture model;
    BOOST_REQUIRE_EQUAL(model.load(documents), 0);
    auto* reference = model.get<Ifc_Document_Reference>(17);
    BOOST_REQUIRE(reference != nullptr);
    reference->fill_property_panel(nullptr);
    // The second call must leave the tree as it is; if it appended again, Description would be
    // listed twice in the check below.
    reference->fill_property_panel(nullptr);
    std::vector<std::u16string> names;
    collect_names(reference->get_tree_node(), names);
    BOOST_TEST(narrow(names) == " Element Specific|Description|");
    auto* approval = model.get<Ifc_Approval>(20);
    approval->fill_property_panel(nullptr);
    const Ifc_Property_Single_Value* role = row_named(approval->get_tree_node(), u"Actor role");
    BOOST_REQUIRE(role != nullptr);
    // Role #18 is .USERDEFINED., so the row has to show its own text 'Checker' and not the
    // enumeration literal.
    BOOST_TEST(UnicodeString(role->NominalValue.text).to_utf8() == "Checker");
    const Ifc_Property_Single_Value* middle = row_named(approval->get_tree_node(), u"Middle names");
    BOOST_REQUIRE(middle != nullptr);
    // The list ('Jo','Kim') becomes a single row, with the names separated by a carriage return
    // and line feed.
    BOOST_TEST(UnicodeString(middle->NominalValue.text).to_utf8() == "Jo\r\nKim");
}

BOOST_AUTO_TEST_CASE(document_rows_come_back_from_the_cache_and_are_not_built_again) {
    Model_Fixture model;
    BOOST_REQUIRE_EQUAL(model.load(documents), 0);
    auto* document = model.get<Ifc_Document_Information>(11);
    // Filled before caching, so that the round trip starts from a document whose rows already
    // exist.
    document->fill_property_panel(nullptr);
    Ifc_Document_Information back;
    BOOST_TEST(cache_round_trips(*document, back));
    // Asks for the panel again on the copy read from the cache. Rows built a second time would
    // make its list longer than the original one.
    back.fill_property_panel(nullptr);
    std::vector<std::u16string> before, after;
    collect_names(document->get_tree_node(), before);
    collect_names(back.get_tree_node(), after);
    // Without this check, two empty lists would pass the comparison that follows.
    BOOST_TEST(!before.empty());
    BOOST_TEST(narrow(after) == narrow(before));
}

// The cache keeps a kerb's Mountable but not a bridge's PredefinedType.
BOOST_AUTO_TEST_CASE(kerb_keeps_its_mountable_row_through_the_cache_and_a_bridge_loses_its_type) {
    Model_Fixture model;
    BOOST_REQUIRE_EQUAL(model.load("#1=IFCKERB('0k',$,'K',$,$,$,$,'T',.T.);\n"
                                   "#2=IFCBRIDGE('0b',$,'Br',$,$,$,$,$,.ELEMENT.,.ARCHED.);\n",
                                   "IFC4X3"),
                        0);
    // Starts as a default object, so a Mountable row can only come from the cached bytes.
    Ifc_Kerb kerb;
    read_cache_bytes(kerb, cache_bytes(*model.get<Ifc_Kerb>(1)));
    kerb.fill_property_panel(nullptr);
    BOOST_TEST(row_named(kerb.get_tree_node(), u"Mountable") != nullptr);
    Ifc_Bridge bridge;
    read_cache_bytes(bridge, cache_bytes(*model.get<Ifc_Bridge>(2)));
    bridge.fill_property_panel(nullptr);
    // Shows that the panel of the cached bridge was filled, so the missing PredefinedType below is
    // not merely the result of an empty tree.
    BOOST_TEST(row_named(bridge.get_tree_node(), u"CompositionType") != nullptr);
    BOOST_TEST(row_named(bridge.get_tree_node(), u"PredefinedType") == nullptr);
}

BOOST_AUTO_TEST_SUITE_END()
