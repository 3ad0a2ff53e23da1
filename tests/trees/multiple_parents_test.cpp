// Elements placed under several parents keep one node, with the log offered of them, and
// products that no structure holds are reported when a file is added.
#include "trees_test_support.h"

#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"
#include "trees/model_loading.h"
#include "trees/multiple_parents.h"
#include "trees/spatial_tree_build.h"
#include "trees/step_record_store.h"

#include "core/ifc_config.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_project.h"
#include "model/registry/ifc_entity_table.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_file.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/address_sanitizer.h"

#ifdef TESSALINE_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

using namespace trees_test;
namespace bdata = boost::unit_test::data;

namespace {

const char* second_storey =
    "#46=IFCBUILDINGSTOREY('2Xj8ZrZ0nB8fKq2b8d0040',#5,'First floor',$,$,#44,$,$,.ELEMENT.,3000.);\n"
    "#53=IFCRELAGGREGATES('2Xj8ZrZ0nB8fKq2b8d0041',#5,$,$,#43,(#46));\n"
    "#91=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0042',#5,$,$,(#70),#46);\n";
const char* third_storey =
    "#47=IFCBUILDINGSTOREY('2Xj8ZrZ0nB8fKq2b8d0043',#5,'Second floor',$,$,#44,$,$,.ELEMENT.,6000.);\n"
    "#54=IFCRELAGGREGATES('2Xj8ZrZ0nB8fKq2b8d0044',#5,$,$,#43,(#47));\n"
    "#92=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0045',#5,$,$,(#70),#47);\n";
const char* chair_in_space_and_storey =
    "#140=IFCSPACE('2Xj8ZrZ0nB8fKq2b8d0050',#5,'Room',$,$,#44,$,$,.ELEMENT.,.INTERNAL.,$);\n"
    "#141=IFCRELAGGREGATES('2Xj8ZrZ0nB8fKq2b8d0051',#5,$,$,#45,(#140));\n"
    "#142=IFCFURNISHINGELEMENT('2Xj8ZrZ0nB8fKq2b8d0052',#5,'Chair',$,$,#44,$,$);\n"
    "#143=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0053',#5,$,$,(#142),#140);\n"
    "#144=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0054',#5,$,$,(#142),#45);\n";
const char* loose_walls =
    "#200=IFCWALL('2Xj8ZrZ0nB8fKq2b8d0060',#5,'Loose wall',$,$,#69,#66,$,.SOLIDWALL.);\n"
    "#201=IFCRELASSOCIATESMATERIAL('2Xj8ZrZ0nB8fKq2b8d0061',#5,$,$,(#200),#110);\n"
    "#202=IFCWALL('2Xj8ZrZ0nB8fKq2b8d0062',#5,'Other loose wall','Leaning',$,#69,#66,'T-7',.SOLIDWALL.);\n"
    "#203=IFCRELASSOCIATESMATERIAL('2Xj8ZrZ0nB8fKq2b8d0063',#5,$,$,(#202),#110);\n";
struct Built {
    explicit Built(Recording_Ui_Services& handler) : scope(handler) {}
    int load(const std::string& text) {
        file.path = u"several_parents.ifc";
        return load_model(tree, file, {}, nullptr, text.data(), text.size());
    }
    Scoped_Ui_Services scope;
    Ifc_Tree tree;
    Ifc_File file;
};

Ifc_Tree_Node* named(const Smp_Tree& tree, int16_t type_code, const char* name) {
    for (Ifc_Tree_Node* node : nodes_of_type(tree, type_code))
        if (node->get_name() != nullptr && UnicodeString(node->get_name()).to_utf8() == name) return node;
    return nullptr;
}

// Settings with silent_mode on for one scope, kept in a scratch file.
struct Silent_Settings {
    explicit Silent_Settings(const Scratch_Folder& folder)
        : config(UnicodeString::from_utf8(folder.file("main.cfg"))) {
        config.silent_mode = true;
        saved = main_config;
        main_config = &config;
    }
    ~Silent_Settings() { main_config = saved; }
    Ifc_Config config;
    Ifc_Config* saved = nullptr;
};

// The wall's type, placed under the wall by the first relation of each row.
const char* wall_type = "#300=IFCWALLTYPE('2Xj8ZrZ0nB8fKq2b8d0300',#5,'WT-300',$,$,$,$,$,$,.STANDARD.);\n";

// Type relations that ask for a second node of the placed wall type for an object that has no node.
struct Unplaced_Copy_Row {
    const char* what;
    const char* relations;
};
std::ostream& operator<<(std::ostream& out, const Unplaced_Copy_Row& row) {
    return out << row.what;
}
const Unplaced_Copy_Row unplaced_copy_rows[] = {
    {"type of the wall and a missing record",
     "#301=IFCRELDEFINESBYTYPE('2Xj8ZrZ0nB8fKq2b8d0301',#5,$,$,(#70,#999),#300);\n"},
    {"type of the wall and a record without a node",
     "#301=IFCRELDEFINESBYTYPE('2Xj8ZrZ0nB8fKq2b8d0301',#5,$,$,(#70,#5,#70),#300);\n"},
};

// Whether memory that nothing points to is left now (always false without the leak checker).
bool leaks_now() {
#ifdef TESSALINE_ADDRESS_SANITIZER
    return __lsan_do_recoverable_leak_check() != 0;
#else
    return false;
#endif
}

// Records that put a product's node below a node that is copied for each further object it is
// given to (a type, a layer set), or below a set of properties (a property set, a complex
// property, a material's properties); ports show under their element only with show_ports on.
struct Copied_Holder_Row {
    const char* what;
    const char* records;
    bool show_ports;
};
std::ostream& operator<<(std::ostream& out, const Copied_Holder_Row& row) {
    return out << row.what;
}
const Copied_Holder_Row copied_holder_rows[] = {
    {"layer set naming the wall, given to the wall and the slab",
     "#601=IFCMATERIALLAYERSET((#70),'LS');\n"
     "#602=IFCRELASSOCIATESMATERIAL('2Xj8ZrZ0nB8fKq2b8d0602',#5,$,$,(#70,#89),#601);\n",
     false},
    {"layer set naming the wall, given to the slab and the wall",
     "#601=IFCMATERIALLAYERSET((#70),'LS');\n"
     "#602=IFCRELASSOCIATESMATERIAL('2Xj8ZrZ0nB8fKq2b8d0602',#5,$,$,(#89,#70),#601);\n",
     false},
    {"layer set naming the storey, given to the slab and the storey",
     "#601=IFCMATERIALLAYERSET((#45),'LS');\n"
     "#602=IFCRELASSOCIATESMATERIAL('2Xj8ZrZ0nB8fKq2b8d0602',#5,$,$,(#89,#45),#601);\n",
     false},
    {"wall type aggregating the wall, given to the wall and the slab",
     "#300=IFCWALLTYPE('2Xj8ZrZ0nB8fKq2b8d0300',#5,'WT-300',$,$,$,$,$,$,.STANDARD.);\n"
     "#303=IFCRELAGGREGATES('2Xj8ZrZ0nB8fKq2b8d0303',#5,$,$,#300,(#70));\n"
     "#301=IFCRELDEFINESBYTYPE('2Xj8ZrZ0nB8fKq2b8d0301',#5,$,$,(#70,#89),#300);\n",
     false},
    {"wall type nesting a port, given to the wall and the slab",
     "#300=IFCWALLTYPE('2Xj8ZrZ0nB8fKq2b8d0300',#5,'WT-300',$,$,$,$,$,$,.STANDARD.);\n"
     "#900=IFCDISTRIBUTIONPORT('2Xj8ZrZ0nB8fKq2b8d0900',#5,'Port',$,$,$,$,.SOURCE.);\n"
     "#901=IFCRELNESTS('2Xj8ZrZ0nB8fKq2b8d0901',#5,$,$,#300,(#900));\n"
     "#301=IFCRELDEFINESBYTYPE('2Xj8ZrZ0nB8fKq2b8d0301',#5,$,$,(#70,#89),#300);\n",
     true},
    {"property set naming a wall that nothing contains, given to a material layer",
     "#200=IFCWALL('2Xj8ZrZ0nB8fKq2b8d0200',#5,'Loose wall',$,$,#69,#66,$,.SOLIDWALL.);\n"
     "#301=IFCMATERIALLAYER(#110,0.2,$);\n"
     "#304=IFCPROPERTYSET('2Xj8ZrZ0nB8fKq2b8d0304',#5,'S',$,(#200));\n"
     "#305=IFCRELDEFINESBYPROPERTIES('2Xj8ZrZ0nB8fKq2b8d0305',#5,$,$,(#301),#304);\n",
     false},
    {"complex property naming a port, its set given to the wall",
     "#900=IFCDISTRIBUTIONPORT('2Xj8ZrZ0nB8fKq2b8d0900',#5,'Port',$,$,$,$,.SOURCE.);\n"
     "#401=IFCCOMPLEXPROPERTY('c',$,'u',(#900));\n"
     "#402=IFCPROPERTYSET('2Xj8ZrZ0nB8fKq2b8d0402',#5,'S',$,(#401));\n"
     "#403=IFCRELDEFINESBYPROPERTIES('2Xj8ZrZ0nB8fKq2b8d0403',#5,$,$,(#70),#402);\n",
     false},
    {"property set naming a placement that an opening relation made the parent of a proxy",
     "#308=IFCBUILDINGELEMENTPROXY('2Xj8ZrZ0nB8fKq2b8d0308',#5,'X',$,$,#69,#66,$,$);\n"
     "#309=IFCRELVOIDSELEMENT('2Xj8ZrZ0nB8fKq2b8d0309',#5,$,$,#44,#308);\n"
     "#304=IFCPROPERTYSET('2Xj8ZrZ0nB8fKq2b8d0304',#5,'S',$,(#44));\n"
     "#305=IFCRELDEFINESBYPROPERTIES('2Xj8ZrZ0nB8fKq2b8d0305',#5,$,$,(#70),#304);\n",
     false},
    {"material properties naming a placement that an opening relation made the parent of a proxy",
     "#308=IFCBUILDINGELEMENTPROXY('2Xj8ZrZ0nB8fKq2b8d0308',#5,'X',$,$,#69,#66,$,$);\n"
     "#309=IFCRELVOIDSELEMENT('2Xj8ZrZ0nB8fKq2b8d0309',#5,$,$,#44,#308);\n"
     "#700=IFCMATERIALPROPERTIES('MP',$,(#44),#110);\n",
     false},
    {"property set named as the structure containing a wall, given to another wall",
     "#200=IFCWALL('2Xj8ZrZ0nB8fKq2b8d0200',#5,'Loose wall',$,$,#69,#66,$,.SOLIDWALL.);\n"
     "#400=IFCPROPERTYSINGLEVALUE('p',$,IFCLABEL('v'),$);\n"
     "#304=IFCPROPERTYSET('2Xj8ZrZ0nB8fKq2b8d0304',#5,'S',$,(#400));\n"
     "#306=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0306',#5,$,$,(#200),#304);\n"
     "#305=IFCRELDEFINESBYPROPERTIES('2Xj8ZrZ0nB8fKq2b8d0305',#5,$,$,(#70),#304);\n",
     false},
    {"wall type given to a property set, the type aggregating a wall that nothing contains",
     "#200=IFCWALL('2Xj8ZrZ0nB8fKq2b8d0200',#5,'Loose wall',$,$,#69,#66,$,.SOLIDWALL.);\n"
     "#300=IFCWALLTYPE('2Xj8ZrZ0nB8fKq2b8d0300',#5,'WT-300',$,$,$,$,$,$,.STANDARD.);\n"
     "#303=IFCRELAGGREGATES('2Xj8ZrZ0nB8fKq2b8d0303',#5,$,$,#300,(#200));\n"
     "#400=IFCPROPERTYSINGLEVALUE('p',$,IFCLABEL('v'),$);\n"
     "#304=IFCPROPERTYSET('2Xj8ZrZ0nB8fKq2b8d0304',#5,'S',$,(#400));\n"
     "#301=IFCRELDEFINESBYTYPE('2Xj8ZrZ0nB8fKq2b8d0301',#5,$,$,(#304),#300);\n"
     "#305=IFCRELDEFINESBYPROPERTIES('2Xj8ZrZ0nB8fKq2b8d0305',#5,$,$,(#70),#304);\n",
     false},
    {"material properties naming a wall that nothing contains",
     "#200=IFCWALL('2Xj8ZrZ0nB8fKq2b8d0200',#5,'Loose wall',$,$,#69,#66,$,.SOLIDWALL.);\n"
     "#700=IFCMATERIALPROPERTIES('MP',$,(#200),#110);\n",
     false},
};

// The nodes that show a product other than through the product's own node, in the model tree and
// in the entities' property trees, and the products whose own node lies outside the model tree.
std::vector<std::string> misplaced_product_nodes(const Ifc_Tree& tree) {
    std::vector<std::string> found;
    for (uint32_t id = 1; id < tree.entities.count(); ++id)
        if (const Ifc_Node* entity = tree.entities.at(static_cast<int32_t>(id));
            entity != nullptr && entity->is_product())
            if (const Ifc_Tree_Node* own = static_cast<const Ifc_Product*>(entity)->tree_node;
                own != nullptr && own->tree() != &tree)
                found.push_back("#" + std::to_string(id) + " outside the tree");
    const auto check = [&found](const Smp_Node* n) {
        const auto* node = static_cast<const Ifc_Tree_Node*>(n);
        if (Ifc_Product* product = node->get_product(); product != nullptr && product->tree_node != node)
            found.push_back(
                "#" + std::to_string(product->id) + " under " +
                (node->parent() != nullptr
                     ? std::to_string(static_cast<const Ifc_Tree_Node*>(node->parent())->type_code)
                     : std::string("nothing")));
    };
    for (const Smp_Node* n = tree.first(); n != nullptr; n = n->next())
        check(n);
    for (uint32_t id = 1; id < tree.entities.count(); ++id) {
        const Ifc_Node* entity = tree.entities.at(static_cast<int32_t>(id));
        const Ifc_Tree_Node* own = entity != nullptr ? entity->get_tree_node() : nullptr;
        if (own == nullptr || own->tree() != nullptr) continue;
        // The root of an entity's own tree holds the entity: the rows below are the tree's.
        const Smp_Node* end = own->next_skip_children();
        for (const Smp_Node* n = own->next(); n != nullptr && n != end; n = n->next())
            check(n);
    }
    return found;
}

struct Cause_Row {
    const char* name;
    std::string records;
    int placed_twice; // the count message 47 names, 0 for none
    int cycles;       // the count message 63 names, 0 for none
};
std::ostream& operator<<(std::ostream& os, const Cause_Row& r) {
    return os << r.name;
}
const Cause_Row cause_rows[] = {
    {"wall in two storeys", second_storey, 1, 0},
    {"storey that aggregates its building",
     "#300=IFCRELAGGREGATES('2Xj8ZrZ0nB8fKq2b8d0300',#5,$,$,#45,(#43));\n", 0, 1},
    {"both",
     std::string(second_storey) + "#300=IFCRELAGGREGATES('2Xj8ZrZ0nB8fKq2b8d0300',#5,$,$,#45,(#43));\n", 1,
     1},
};

// The count a message of the calls named, 0 when it was not shown.
int named_count(const Recording_Ui_Services& ui, int number) {
    for (const Ui_Call& call : ui.calls())
        if (call.kind == "show_warning_buttons" && call.number == number)
            return call.args.empty() ? -1 : std::stoi(call.args.at(0).to_utf8());
    return 0;
}

} // namespace

BOOST_AUTO_TEST_SUITE(multiple_parents)

BOOST_DATA_TEST_CASE(a_second_node_that_cannot_be_placed_is_freed,
                     boost::unit_test::data::make(unplaced_copy_rows), row) {
    {
        Recording_Ui_Services ui;
        Built built(ui);
        BOOST_TEST_REQUIRE(built.load(small_building_with(std::string(wall_type) + row.relations)) ==
                           model_load_ok);
        const std::vector<Ifc_Tree_Node*> types = nodes_of_type(built.tree, IfcWallType);
        BOOST_TEST_REQUIRE(types.size() == 1u);
        BOOST_TEST(types[0]->parent() == nodes_of_type(built.tree, IfcWall).at(0));
    }
    BOOST_TEST(!leaks_now());
}

// A product named below a node that is given to several objects (a type aggregating a wall or
// nesting a port, a layer set naming a wall or a storey) or as a property keeps one node, in the
// model tree where the file contains it: the copies of the type for the further objects held
// copies of the wall's node, read after the wall's own node had freed it; a layer set took the
// wall out of its storey; a property set's tree freed the node of a wall it named, or held below
// its own node (a set, a placement or a type that a relationship made the parent of a product),
// while the product still pointed to it.
BOOST_DATA_TEST_CASE(a_product_below_a_node_given_to_several_objects_keeps_one_node,
                     bdata::make(copied_holder_rows), row) {
    struct Ports_Shown {
        explicit Ports_Shown(bool on) : saved(tree_node_settings.show_ports) {
            tree_node_settings.show_ports = on;
        }
        ~Ports_Shown() { tree_node_settings.show_ports = saved; }
        bool saved;
    } ports(row.show_ports);
    Recording_Ui_Services ui;
    Built built(ui);
    BOOST_TEST_REQUIRE(built.load(small_building_with(row.records)) == model_load_ok);
    std::string others;
    for (const std::string& line : misplaced_product_nodes(built.tree))
        others += line + "; ";
    BOOST_TEST(others == "");
    const Ifc_Tree_Node* storey = named(built.tree, IfcBuildingStorey, "Ground floor");
    BOOST_TEST(storey != nullptr);
    // The wall and the slab stay where the file contains them, in the storey (or its category group).
    for (const auto& [code, name] : {std::pair{IfcWall, "Wall A"}, std::pair{IfcSlab, "Floor slab"}}) {
        const Ifc_Tree_Node* node = named(built.tree, code, name);
        BOOST_TEST_REQUIRE(node != nullptr, name);
        const auto* up = static_cast<const Ifc_Tree_Node*>(node->parent());
        while (up != nullptr && up->entity == nullptr)
            up = static_cast<const Ifc_Tree_Node*>(up->parent());
        BOOST_TEST(up == storey, name);
    }
}

BOOST_DATA_TEST_CASE(an_object_placed_twice_and_a_cycle_of_the_structure_are_each_named_for_what_they_are,
                     bdata::make(cause_rows), row) {
    Recording_Ui_Services ui;
    Built built(ui);
    BOOST_TEST_REQUIRE(built.load(small_building_with(row.records)) == model_load_ok);
    BOOST_TEST(named_count(ui, message_duplicated_products) == row.placed_twice);
    BOOST_TEST(named_count(ui, message_structure_cycle) == row.cycles);
    // The building stays under its site whatever the storey claims.
    const std::vector<Ifc_Tree_Node*> buildings = nodes_of_type(built.tree, IfcBuilding);
    BOOST_TEST_REQUIRE(buildings.size() == 1u);
    BOOST_TEST(buildings[0]->find_ancestor_of_type(IfcSite) != nullptr);
}

BOOST_AUTO_TEST_CASE(a_wall_in_two_storeys_stays_in_the_second_and_the_first_forgets_its_empty_group) {
    Recording_Ui_Services ui;
    Built built(ui);
    BOOST_TEST_REQUIRE(built.load(small_building_with(second_storey)) == model_load_ok);
    const std::vector<Ifc_Tree_Node*> walls = nodes_of_type(built.tree, IfcWall);
    BOOST_TEST_REQUIRE(walls.size() == 1u);
    auto* ground = dynamic_cast<Tree_Kv_Building_Node*>(named(built.tree, IfcBuildingStorey, "Ground floor"));
    Ifc_Tree_Node* first = named(built.tree, IfcBuildingStorey, "First floor");
    BOOST_TEST_REQUIRE(ground != nullptr);
    BOOST_TEST_REQUIRE(first != nullptr);
    BOOST_TEST(walls[0]->find_ancestor_of_type(IfcBuildingStorey) == first);
    BOOST_TEST(walls[0]->get_product()->tree_node == walls[0]);
    BOOST_TEST(built.tree.entities.at(int32_t(walls[0]->step_id)) == walls[0]->entity);
    BOOST_TEST(ground->group_node(entity_category(walls[0]->entity)) == nullptr);
    // The slab keeps its own group under the ground floor.
    BOOST_TEST(nodes_of_type(built.tree, IfcSlab).at(0)->find_ancestor_of_type(IfcBuildingStorey) == ground);
    BOOST_TEST(count_calls(ui, "show_warning_buttons", message_duplicated_products) == 1);
    // The default answer declines the offer: no dialog, no log.
    BOOST_TEST(count_calls(ui, "save_dialog", 0) == 0);
}

BOOST_AUTO_TEST_CASE(a_wall_placed_three_times_keeps_one_node_in_the_last_storey) {
    Recording_Ui_Services ui;
    Built built(ui);
    BOOST_TEST_REQUIRE(built.load(small_building_with(std::string(second_storey) + third_storey)) ==
                       model_load_ok);
    const std::vector<Ifc_Tree_Node*> walls = nodes_of_type(built.tree, IfcWall);
    BOOST_TEST_REQUIRE(walls.size() == 1u);
    BOOST_TEST(walls[0]->find_ancestor_of_type(IfcBuildingStorey) ==
               named(built.tree, IfcBuildingStorey, "Second floor"));
    for (const Ui_Call& call : ui.calls())
        if (call.kind == "show_warning_buttons") BOOST_TEST(call.args.at(0).to_utf8() == "2");
}

// Each listing after the first makes a second node and a pair; every resolved pair updated every
// later one, so a wall listed 300,000 times in one list (a 2 MB file) took the square of that,
// over a minute, and a few million listings hours. The wall keeps one node, in its storey, and the
// offer counts every extra listing.
BOOST_AUTO_TEST_CASE(a_wall_listed_three_hundred_thousand_times_keeps_one_node_in_linear_time) {
    constexpr int listings = 300000;
    std::string walls;
    walls.reserve(6 * listings);
    for (int i = 0; i < listings; ++i)
        walls += i == 0 ? "#70" : ",#70";
    Recording_Ui_Services ui;
    Built built(ui);
    BOOST_TEST_REQUIRE(
        built.load(small_building_with("#93=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0046',"
                                       "#5,$,$,(" +
                                       walls + "),#45);\n")) == model_load_ok);
    const std::vector<Ifc_Tree_Node*> placed = nodes_of_type(built.tree, IfcWall);
    BOOST_TEST_REQUIRE(placed.size() == 1u);
    BOOST_TEST(placed[0]->find_ancestor_of_type(IfcBuildingStorey) ==
               named(built.tree, IfcBuildingStorey, "Ground floor"));
    BOOST_TEST(placed[0]->get_product()->tree_node == placed[0]);
    BOOST_TEST(built.tree.entities.at(int32_t(placed[0]->step_id)) == placed[0]->entity);
    BOOST_TEST(nodes_of_type(built.tree, IfcSlab).size() == 1u);
    int offers = 0;
    for (const Ui_Call& call : ui.calls())
        if (call.kind == "show_warning_buttons") {
            ++offers;
            BOOST_TEST(call.args.at(0).to_utf8() == std::to_string(listings));
        }
    BOOST_TEST(offers == 1);
}

// A listing of a wall by the storey it hangs under already made a second node, at a fresh id, for
// the resolution to delete again (a containment naming a wall a million times, 6 MB, took 151 MB
// and 0.4 s, now 74 MB and 0.1 s). No node is made for it, and the offer still counts it; the wall
// listed once more by another storey is still a second placement, and goes there.
BOOST_AUTO_TEST_CASE(a_wall_listed_again_by_its_own_storey_makes_no_second_node) {
    const auto listed = [](int times) {
        std::string walls;
        for (int i = 0; i < times; ++i)
            walls += i == 0 ? "#70" : ",#70";
        return "#93=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0046',#5,$,$,(" + walls +
               "),#45);\n";
    };
    Recording_Ui_Services once_ui;
    Built once(once_ui);
    BOOST_TEST_REQUIRE(once.load(small_building_with(listed(1))) == model_load_ok);
    Recording_Ui_Services ui;
    Built again(ui);
    BOOST_TEST_REQUIRE(again.load(small_building_with(listed(1000))) == model_load_ok);
    BOOST_TEST(again.tree.highest_id() == once.tree.highest_id());
    BOOST_TEST(named_count(ui, message_duplicated_products) == 1000);
    BOOST_TEST(nodes_of_type(again.tree, IfcWall).size() == 1u);

    Recording_Ui_Services second_ui;
    Built second(second_ui);
    BOOST_TEST_REQUIRE(second.load(small_building_with(listed(1000) + second_storey)) == model_load_ok);
    BOOST_TEST(named_count(second_ui, message_duplicated_products) == 1001);
    const std::vector<Ifc_Tree_Node*> walls = nodes_of_type(second.tree, IfcWall);
    BOOST_TEST_REQUIRE(walls.size() == 1u);
    BOOST_TEST(walls[0]->find_ancestor_of_type(IfcBuildingStorey) ==
               named(second.tree, IfcBuildingStorey, "First floor"));
}

// A product listed many times by a parent other than its own made a second node, at a fresh id,
// for each listing, all of them deleted again by the resolution (a site aggregating a storey of
// its building 500,000 times, 2.5 MB, took 190 MB): the listings after the first find the second
// node made for that parent. The offer still counts every listing, and the product stays where
// one listing leaves it.
BOOST_AUTO_TEST_CASE(a_product_listed_again_by_a_second_parent_makes_one_second_node) {
    const struct {
        const char* what;
        const char* relation; // %s: the list
        const char* listed;
        int type;
        int parent_type; // of the product's parent as one listing leaves it
    } rows[] = {
        {"a storey aggregated by the site",
         "#93=IFCRELAGGREGATES('2Xj8ZrZ0nB8fKq2b8d0046',#5,$,$,#41,(%s));\n", "#45", IfcBuildingStorey,
         IfcBuilding},
        {"a wall contained in the building",
         "#93=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0046',#5,$,$,(%s),#43);\n", "#70", IfcWall,
         IfcBuildingStorey},
    };
    for (const auto& row : rows) {
        BOOST_TEST_CONTEXT(row.what) {
            const auto listed = [&row](int times) {
                std::string list;
                for (int i = 0; i < times; ++i)
                    list += std::string(i == 0 ? "" : ",") + row.listed;
                std::string text = row.relation;
                text.replace(text.find("%s"), 2, list);
                return text;
            };
            Recording_Ui_Services once_ui;
            Built once(once_ui);
            BOOST_TEST_REQUIRE(once.load(small_building_with(listed(1))) == model_load_ok);
            Recording_Ui_Services ui;
            Built again(ui);
            BOOST_TEST_REQUIRE(again.load(small_building_with(listed(1000))) == model_load_ok);
            BOOST_TEST(again.tree.highest_id() == once.tree.highest_id());
            BOOST_TEST(named_count(once_ui, message_duplicated_products) == 1);
            BOOST_TEST(named_count(ui, message_duplicated_products) == 1000);
            const std::vector<Ifc_Tree_Node*> nodes = nodes_of_type(again.tree, row.type);
            BOOST_TEST_REQUIRE(nodes.size() == 1u);
            BOOST_TEST(nodes[0]->find_ancestor_of_type(row.parent_type) != nullptr);
        }
    }
}

BOOST_AUTO_TEST_CASE(a_chair_in_a_space_and_a_storey_leaves_the_space) {
    Recording_Ui_Services ui;
    Built built(ui);
    BOOST_TEST_REQUIRE(built.load(small_building_with(chair_in_space_and_storey)) == model_load_ok);
    const std::vector<Ifc_Tree_Node*> chairs = nodes_of_type(built.tree, IfcFurnishingElement);
    BOOST_TEST_REQUIRE(chairs.size() == 1u);
    BOOST_TEST(chairs[0]->find_ancestor_of_type(IfcSpace) == nullptr);
    BOOST_TEST(chairs[0]->find_ancestor_of_type(IfcBuildingStorey) != nullptr);
    auto* space = dynamic_cast<Tree_Kv_Building_Node*>(nodes_of_type(built.tree, IfcSpace).at(0));
    BOOST_TEST_REQUIRE(space != nullptr);
    BOOST_TEST(space->group_node(entity_category(chairs[0]->entity)) == nullptr);
    BOOST_TEST((space->first_child() == nullptr));
}

BOOST_AUTO_TEST_CASE(an_accepted_offer_writes_the_multiple_products_log) {
    Scratch_Folder folder("multiple_products_log");
    Accepting_Ui_Services ui(folder.file("chosen.log"));
    Built built(ui);
    BOOST_TEST_REQUIRE(built.load(small_building_with(second_storey)) == model_load_ok);
    for (const Ui_Call& call : ui.calls())
        if (call.kind == "save_dialog") {
            BOOST_TEST(call.text.to_utf8() == "multiple products");
            BOOST_TEST(call.args.at(0).to_utf8() == "log");
        }
    const std::string log = read_text(folder.file("chosen.log"));
    BOOST_TEST(log.rfind("The log identifies elements incorrectly assigned in the IFC file structure.\r\n",
                         0) == 0u);
    BOOST_TEST(log.find("#nr\t\tGUID,\t\t\tIfcEntity,\tName\r\n\r\n") != std::string::npos);
    const std::size_t element = log.find("#70\t2Xj8ZrZ0nB8fKq2b8d0008\t");
    BOOST_TEST_REQUIRE(element != std::string::npos);
    BOOST_TEST(log.find("\tWall A\r\n   first parent  #nr=", element) != std::string::npos);
    BOOST_TEST(log.find("\r\n   second parent #nr=", element) != std::string::npos);
    BOOST_TEST(log.find('\n', log.find("second parent")) == log.size() - 1);
    BOOST_TEST(log.find("\n\n") == std::string::npos); // every line end is CR LF
}

BOOST_AUTO_TEST_CASE(silent_mode_asks_nothing_and_still_resolves_the_pairs) {
    Scratch_Folder folder("multiple_parents_silent");
    Silent_Settings silent(folder);
    Accepting_Ui_Services ui(folder.file("never.log"));
    Built built(ui);
    BOOST_TEST_REQUIRE(built.load(small_building_with(second_storey)) == model_load_ok);
    BOOST_TEST(nodes_of_type(built.tree, IfcWall).size() == 1u);
    BOOST_TEST(count_calls(ui, "show_warning_buttons", message_duplicated_products) == 0);
    BOOST_TEST(!std::filesystem::exists(folder.file("never.log")));
}

BOOST_AUTO_TEST_CASE(relation_index_entries_follow_the_kept_node_id) {
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    const std::string text = small_building_with(second_storey);
    Step_Record_Store table;
    Ifc_Tree tree;
    Ifc_File file;
    file.path = u"several_parents.ifc";
    uint32_t dropped_id = 0;
    uint32_t kept_id = 0;
    Ifc_Project* project = nullptr;
    const Ifc_Node* slab = nullptr;
    load_model_file(
        file, table,
        [&] {
            tree.prepare_tables(table.count());
            tree.build_entities(table);
            BOOST_TEST_REQUIRE(build_spatial_tree(tree, {}) == tree_build_ok);
            BOOST_TEST_REQUIRE(second_parent_pairs.count() == 1u);
            const TNODE_pair pair = second_parent_pairs[0];
            dropped_id = pair.first->step_id;
            kept_id = pair.second->step_id;
            project = dynamic_cast<Ifc_Project*>(static_cast<Ifc_Tree_Node*>(tree.first())->entity);
            slab = nodes_of_type(tree, IfcSlab).at(0)->entity;
            // The wall is the relating side of one member and the related side of another.
            project->relation_index.register_relation(slab, pair.first->entity, slab);
            project->relation_index.register_relation(slab, slab, pair.first->entity);
            check_multiple_parents(tree);
        },
        text.data(), text.size());
    BOOST_TEST_REQUIRE(project != nullptr);
    BOOST_TEST(dropped_id != kept_id);
    const Ifc_Node* wall = tree.entities.at(int32_t(kept_id));
    BOOST_TEST_REQUIRE(wall != nullptr);
    BOOST_TEST(wall->type_code == IfcWall);
    BOOST_TEST(tree.entities.at(int32_t(dropped_id)) == nullptr);
    const Dptr_vct<REL_MEMBER>* relating = project->relation_index.relations_as_relating(wall);
    BOOST_TEST_REQUIRE(relating != nullptr);
    BOOST_TEST(relating->count() == 1u);
    const Dptr_vct<REL_MEMBER>* of_slab = project->relation_index.relations_as_relating(slab);
    BOOST_TEST_REQUIRE(of_slab != nullptr);
    BOOST_TEST((*of_slab)[0].other == kept_id);
    BOOST_TEST(project->relation_index.size() == 2u);
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(unreferenced_items)

BOOST_AUTO_TEST_CASE(an_added_file_offers_the_log_of_its_loose_products) {
    Scratch_Folder folder("unreferenced_items_log");
    Accepting_Ui_Services ui(folder.file("loose.log"));
    Scoped_Ui_Services scope(ui);
    const std::string path = folder.write("loose.ifc", small_building_with(loose_walls));
    Ifc_Tree model;
    Ifc_File_Tree pending;
    queue_file(pending, path);
    BOOST_TEST_REQUIRE(load_files(model, pending, {}).loaded == 1u);
    BOOST_TEST(count_calls(ui, "show_warning_buttons", message_unreferenced_items) == 1);
    for (const Ui_Call& call : ui.calls())
        if (call.kind == "show_warning_buttons") BOOST_TEST(call.args.at(0).to_utf8() == "2");
    const std::string log = read_text(folder.file("loose.log"));
    BOOST_TEST(log.find("#200\t2Xj8ZrZ0nB8fKq2b8d0060\t") != std::string::npos);
    BOOST_TEST(log.find("\tLoose wall\t\t\r\n") != std::string::npos);
    BOOST_TEST(log.find("\tOther loose wall\tLeaning\tT-7\r\n") != std::string::npos);
    BOOST_TEST(nodes_of_type(model, IfcWall).size() == 1u);
}

// The reader refuses files with two projects, and load_model deletes the nodes nobody holds:
// detached project and product nodes are made by hand.
struct Detached_Projects {
    Detached_Projects(Recording_Ui_Services& ui, int projects) : built(ui) {
        BOOST_TEST_REQUIRE(built.load(small_building_with(loose_walls)) == model_load_ok);
        for (int i = 0; i < projects; ++i) {
            const uint32_t id = built.tree.nodes.count();
            built.tree.nodes.set_at(id, new Ifc_Tree_Node(id, IfcProject));
        }
        // A second node of the slab that no parent holds; the slab keeps its own node.
        const uint32_t id = built.tree.nodes.count();
        auto* loose = new Ifc_Tree_Node(id, IfcSlab);
        loose->entity = nodes_of_type(built.tree, IfcSlab).at(0)->entity;
        built.tree.nodes.set_at(id, loose);
        ui.clear_calls();
        check_unreferenced_items(built.tree, true);
    }
    Built built;
};

BOOST_AUTO_TEST_CASE(two_detached_projects_give_message_49_even_in_silent_mode) {
    Scratch_Folder folder("unreferenced_projects");
    Silent_Settings silent(folder);
    Recording_Ui_Services ui;
    Detached_Projects detached(ui, 2);
    BOOST_TEST(count_calls(ui, "show_warning", message_too_many_projects) == 1);
    BOOST_TEST(count_calls(ui, "show_warning_buttons", message_unreferenced_items) == 0);
}

BOOST_AUTO_TEST_CASE(one_detached_project_lists_the_products_only) {
    Recording_Ui_Services ui;
    Detached_Projects detached(ui, 1);
    BOOST_TEST(count_calls(ui, "show_warning", message_too_many_projects) == 0);
    BOOST_TEST(count_calls(ui, "show_warning_buttons", message_unreferenced_items) == 1);
}

BOOST_AUTO_TEST_CASE(without_log_nothing_is_shown_and_the_node_table_is_released) {
    Recording_Ui_Services ui;
    Built built(ui);
    BOOST_TEST_REQUIRE(built.load(small_building_with(loose_walls)) == model_load_ok);
    ui.clear_calls();
    check_unreferenced_items(built.tree, false);
    BOOST_TEST(ui.calls().empty());
    BOOST_TEST(built.tree.nodes.capacity() == 0u);
    BOOST_TEST((current_node_table == nullptr));
    // A second call finds no table and does nothing.
    check_unreferenced_items(built.tree, true);
    BOOST_TEST(ui.calls().empty());
}

BOOST_AUTO_TEST_SUITE_END()
