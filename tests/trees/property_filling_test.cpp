// Property nodes after loading: sorting by name, sets of one name merged, repeated rows removed,
// the rows of list, table and complex properties, computed change and membership sets, and the
// attribute rows of reinforcing elements.
#include "property_test_support.h"

#include "trees/lay_tree.h"
#include "trees/property_filling.h"
#include "trees/property_nodes.h"

#include "core/string_functions.h"
#include "model/product/ifc_product.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

using Names = std::vector<std::string>;

// Puts lines after the box's own records in a metre model. The texts in this file start their
// records at #100 or above and point at records of the model by fixed id: #70 is the box that the
// relations attach sets to, and #45 is the structure that products are placed in. A change of
// those ids in the support code breaks these texts.
std::string with_sets(const std::string& lines) {
    return metre_model(box_lines("1.", "1.", "1.") + lines);
}

// Two sets named "Pset_Z" on the box: the second repeats one row of the first exactly and has
// another of the same name with a different value.
const std::string two_sets_of_one_name =
    "#100=IFCPROPERTYSINGLEVALUE('b',$,IFCLABEL('x'),$);\n"
    "#101=IFCPROPERTYSINGLEVALUE('A',$,IFCLABEL('y'),$);\n"
    "#102=IFCPROPERTYSET('0000000000000000000102',$,'Pset_Z',$,(#100,#101));\n"
    "#103=IFCRELDEFINESBYPROPERTIES('0000000000000000000103',$,$,$,(#70),#102);\n"
    "#104=IFCPROPERTYSINGLEVALUE('A',$,IFCLABEL('y'),$);\n"
    "#105=IFCPROPERTYSINGLEVALUE('A',$,IFCLABEL('z'),$);\n"
    "#106=IFCPROPERTYSET('0000000000000000000106',$,'Pset_Z',$,(#104,#105));\n"
    "#107=IFCRELDEFINESBYPROPERTIES('0000000000000000000107',$,$,$,(#70),#106);\n";

// Looks only at the direct children of the node's property node and returns the matches in tree
// order, so the cases can tell a first set of a name from a second. The node needs a property
// node, since it is dereferenced without a check. The pointers belong to the loaded tree and are
// good only while the model lives.
std::vector<const Ifc_Tree_Node*> sets_named(const Ifc_Tree_Node* node, const std::string& name) {
    std::vector<const Ifc_Tree_Node*> sets;
    // The siblings are Smp_Node links, and the casts below rely on the children in a property tree
    // being Ifc_Tree_Node objects.
    for (const Smp_Node* c = node->property_node()->first_child(); c != nullptr; c = c->next_sibling())
        if (utf8(static_cast<const Ifc_Tree_Node*>(c)->get_name()) == name)
            sets.push_back(static_cast<const Ifc_Tree_Node*>(c));
    return sets;
}

// Returns the first direct child of that name, or null. A null node is accepted and gives null, so
// lookups can be nested, as in child_named(child_named(set, "L"), "Values").
const Ifc_Tree_Node* child_named(const Smp_Node* node, const std::string& name) {
    for (const Smp_Node* c = node == nullptr ? nullptr : node->first_child(); c != nullptr;
         c = c->next_sibling())
        if (utf8(static_cast<const Ifc_Tree_Node*>(c)->get_name()) == name)
            return static_cast<const Ifc_Tree_Node*>(c);
    return nullptr;
}

// The box's two sets of one name, a type with a set of its own whose rows are made by the load,
// and the type's rows under the box.
const std::string sets_and_a_type = two_sets_of_one_name +
                                    "#110=IFCPROPERTYSINGLEVALUE('Fire',$,IFCLABEL('EI60'),$);\n"
                                    "#111=IFCPROPERTYSINGLEVALUE('Fire',$,IFCLABEL('EI60'),$);\n"
                                    "#112=IFCPROPERTYSET('0000000000000000000112',$,'Pset_T',$,(#111,#110));\n"
                                    "#113=IFCWALLTYPE('0000000000000000000113',$,'WT',$,$,(#112),$,'t',$,"
                                    ".STANDARD.);\n"
                                    "#114=IFCRELDEFINESBYTYPE('0000000000000000000114',$,$,$,(#70),#113);\n";

// Loads text as file "m.ifc" into tree with so many geometry workers.
void load_text(Ifc_Tree& tree, Ifc_File& file, const std::string& text, int workers) {
    // The recording services stand in for the user interface during the load only. Both objects
    // end with this function, while the tree and the file belong to the caller and stay filled.
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    file.path = u"m.ifc";
    Model_Load_Options options;
    // This count is what the worker cases vary: with 1 the result is the reference, and with 4 the
    // property trees are tidied on several threads.
    options.geometry.workers = workers;
    BOOST_TEST_REQUIRE(load_model(tree, file, options, nullptr, text.data(), text.size()) == model_load_ok);
}

// Every entity's property tree, node by node: depth, node id, name, and the row's entity and
// text; and the number of entities.
std::vector<std::string> property_trees(const std::string& text, int workers) {
    // Tree and file are local, so the result holds copied strings and no node pointers. That lets
    // two loads of one text be compared after both trees are gone.
    Ifc_Tree tree;
    Ifc_File file;
    load_text(tree, file, text, workers);
    // The entity count goes first, so a load that makes more or fewer rows at fresh ids differs in
    // the first line already.
    std::vector<std::string> lines{"entities " + std::to_string(tree.entities.count())};
    // Walks by entity id, not by tree position, so the holders come out in the same sequence for
    // both loads. Ids without an entity and entities without a tree node add no line.
    for (uint32_t id = 0; id < tree.entities.count(); ++id) {
        const Ifc_Node* entity = tree.entities.at(static_cast<int32_t>(id));
        const Ifc_Tree_Node* holder = entity == nullptr ? nullptr : entity->get_tree_node();
        if (holder == nullptr) continue;
        lines.push_back("holder of #" + std::to_string(id));
        // The first node after the holder's subtree ends the walk. It is null when the holder's
        // subtree is the last one, hence the two conditions in the loop.
        const Smp_Node* end = holder->next_skip_children();
        for (const Smp_Node* n = holder; n != nullptr && n != end; n = n->next()) {
            const auto* node = static_cast<const Ifc_Tree_Node*>(n);
            UnicodeString shown;
            if (node->entity != nullptr) node->entity->get_display_text(shown);
            // Depth is counted from the holder, which is 0 itself, so a set is 1 and its rows are
            // 2. The node's step id and the entity's id are both written, so a row made under
            // another id shows up even if its name and text agree. A node without an entity is
            // written as #-1 with empty text.
            lines.push_back(std::to_string(n->depth() - holder->depth()) + " " + std::to_string(node->step_id) +
                            " " + utf8(node->get_name()) + " #" +
                            std::to_string(node->entity == nullptr ? -1 : node->entity->id) + " " + shown.to_utf8());
        }
    }
    return lines;
}

// Boxes of their own, each with a set whose rows, and a complex property's, stand out of name
// order with Names repeated (each row's text its place among the box's rows), more boxes than
// one sorting job takes.
std::string boxes_with_unsorted_sets(int boxes) {
    // Without case, 'A' and 'a' make one group of four and 'b' and 'B' one of two, so the sort has
    // ties to keep in file order. The $ stands for a property with no name.
    const char* names[] = {"'b'", "'A'", "'a'", "'Zed'", "'B'", "'a'", "$", "'d'", "'A'"};
    std::string lines;
    std::string contained;
    for (int box = 0; box < boxes; ++box) {
        // Twenty ids are set aside per box and thirteen are used: 0 for the box, 1 to 9 for the
        // rows, 10 for the complex property, 11 for the set and 12 for the relation. Box 1 thus
        // starts at #1020. The range begins above #999, which the containment relation takes.
        const int first = 1000 + box * 20;
        const auto id = [&](int i) { return "#" + std::to_string(first + i); };
        // The box shares placement #69 and shape #66 with the model's own box. The GlobalIds add
        // 1000000, 2000000 or 3000000 to the first id, so box, set and relation never get the same
        // one.
        lines += id(0) + "=IFCBUILDINGELEMENTPROXY('" + std::to_string(1000000 + first) +
                 "',$,'Box" + std::to_string(box) + "',$,$,#69,#66,$,$);\n";
        std::string members;
        std::string parts;
        // Rows 0 to 5 go to the set and rows 6 to 8 to the complex property. The comma is left out
        // at 0 and 6 because each of those starts a list.
        for (int i = 0; i < 9; ++i) {
            const int row = 1 + i;
            // The names are rotated by the box number while the text stays the row's place i. Box
            // 0 has 'b' at row 0, box 1 has 'A' there and 'b' at row 8, so the lists sorted
            // together do not share one permutation.
            lines += id(row) + "=IFCPROPERTYSINGLEVALUE(" + names[(i + box) % 9] + ",$,IFCLABEL('" +
                     std::to_string(i) + "'),$);\n";
            (i < 6 ? members : parts) += (i == 0 || i == 6 ? "" : ",") + id(row);
        }
        // The complex property comes last in the set's list and has to move in between the rows:
        // 'C' belongs after 'b' and before 'Zed'. Set names repeat every three boxes, so different
        // boxes have sets of one name.
        lines += id(10) + "=IFCCOMPLEXPROPERTY('C',$,'usage',(" + parts + "));\n" + id(11) +
                 "=IFCPROPERTYSET('" + std::to_string(2000000 + first) + "',$,'Pset_" +
                 std::to_string(box % 3) + "',$,(" + members + "," + id(10) + "));\n" + id(12) +
                 "=IFCRELDEFINESBYPROPERTIES('" + std::to_string(3000000 + first) + "',$,$,$,(" + id(0) +
                 ")," + id(11) + ");\n";
        contained += (box == 0 ? "" : ",") + id(0);
    }
    return lines + "#999=IFCRELCONTAINEDINSPATIALSTRUCTURE('0000000000000000000999',$,$,$,(" + contained +
           "),#45);\n";
}

// A row's text read as its place in the file; -1 for any other text.
int place_in_file(const Ifc_Tree_Node& node) {
    // A node without an entity leaves the text empty, which gives -1. The complex property's text
    // 'usage' gives -1 as well; no row beside it is named 'c' in either case, so that value never
    // decides a tie.
    UnicodeString text;
    if (node.entity != nullptr) node.entity->get_display_text(text);
    const std::string digits = text.to_utf8();
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stoi(digits);
}

// Whether the children of every node of the holder's sets from the file stand in the order a
// stable sort by compare_wstr_nocase of the file's order gives them (a row's place in the file is
// its text): empty, or the first pair out of order. Counts the lists of two children or more.
std::string first_pair_out_of_order(const Ifc_Tree_Node* holder, int& lists) {
    for (const Smp_Node* set = holder->first_child(); set != nullptr; set = set->next_sibling()) {
        // rfind with position 0 tests for a name that starts with "Pset_". Other sets, such as the
        // computed ones whose names start with a space, are passed over, as their rows carry no
        // place in the file.
        if (utf8(static_cast<const Ifc_Tree_Node*>(set)->get_name()).rfind("Pset_", 0) != 0) continue;
        const Smp_Node* end = set->next_skip_children();
        // The walk takes in the set itself and everything below it, so the children of a complex
        // property are checked as a list of their own.
        for (const Smp_Node* n = set; n != nullptr && n != end; n = n->next()) {
            if (n->first_child() == nullptr || n->first_child()->next_sibling() == nullptr) continue;
            ++lists;
            const Smp_Node* before = n->first_child();
            // Comparing neighbours is enough, since an order by name and then by place is
            // transitive. For box 0 the set should read A(1), a(2), a(5), b(0), B(4), C, Zed(3).
            for (const Smp_Node* c = before->next_sibling(); c != nullptr; before = c, c = c->next_sibling()) {
                const auto* a = static_cast<const Ifc_Tree_Node*>(before);
                const auto* b = static_cast<const Ifc_Tree_Node*>(c);
                const int order = compare_wstr_nocase(a->get_name(), b->get_name());
                // Two faults are caught: a larger name before a smaller one, and equal names whose
                // places run backwards. The second is what an unstable sort would produce.
                if (order > 0 || (order == 0 && place_in_file(*a) > place_in_file(*b)))
                    return utf8(static_cast<const Ifc_Tree_Node*>(n)->get_name()) + ": " + utf8(a->get_name()) +
                           " (" + std::to_string(place_in_file(*a)) + ") before " + utf8(b->get_name()) + " (" +
                           std::to_string(place_in_file(*b)) + ")";
            }
        }
    }
    return {};
}

} // namespace

BOOST_AUTO_TEST_SUITE(property_filling_workers)

// The trees of their own are tidied on the workers after the type properties are built in
// entity order: the same trees, row ids and order as with one worker, merged or not.
BOOST_DATA_TEST_CASE(four_workers_tidy_the_property_trees_as_one_does, bdata::make({false, true}), merge) {
    // The setting is changed before both loads, so the one-worker reference and the four-worker
    // result are built under the same merge rule.
    Settings_Scope settings;
    settings.config.merge_prop_sets = merge;
    // The type's set lists the equal rows #111 and #110, so the removal of repeated rows has work
    // in the type's set as well as in the box's.
    const std::string text = with_sets(sets_and_a_type);
    const std::vector<std::string> one = property_trees(text, 1);
    // The type's rows were made by the load, at ids above the file's.
    BOOST_TEST(one.size() > 12u);
    // The whole list is compared, entity count and ids included. Rows built in an order that
    // depends on the threads would get other ids and fail here even with the right names.
    BOOST_TEST((property_trees(text, 4) == one));
}

// Seventy boxes' trees sorted together, a level at a time: each list of children stands in the
// stable order by name (equal Names in the file's order), as on one thread.
BOOST_DATA_TEST_CASE(trees_sorted_together_order_each_list_of_children_by_name, bdata::make({1, 4}), workers) {
    const std::string text = with_sets(boxes_with_unsorted_sets(70));
    Ifc_Tree tree;
    Ifc_File file;
    load_text(tree, file, text, workers);
    int boxes = 0;
    int lists = 0;
    // This walks the product tree; the property rows are reached through each node's
    // property_node, which the check below takes as its holder.
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next()) {
        const auto* node = static_cast<const Ifc_Tree_Node*>(n);
        // Matches the model's own "Box" along with "Box0" to "Box69". Nodes without a product are
        // left out even when their name begins the same way.
        if (!node->has_product() || utf8(node->get_name()).rfind("Box", 0) != 0) continue;
        ++boxes;
        const Ifc_Tree_Node* holder = node->property_node();
        BOOST_TEST_REQUIRE(holder != nullptr);
        BOOST_TEST_INFO(utf8(node->get_name()));
        // The empty string means that no pair is out of order; otherwise the message shows both
        // names and their places. lists is passed by reference and adds up over the boxes.
        BOOST_TEST(first_pair_out_of_order(holder, lists) == std::string());
    }
    // Seventy generated boxes and the one that with_sets brings. A wrong count would mean that
    // some boxes were never checked.
    BOOST_TEST(boxes == 71);
    // Each box's set and the set's complex property at least.
    BOOST_TEST(lists >= 2 * 70);
    // Sorted lists alone would not show a difference in ids or depths, so the full trees are
    // compared too. With one worker that would compare a load with itself.
    if (workers > 1) BOOST_TEST((property_trees(text, workers) == property_trees(text, 1)));
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(property_filling)

BOOST_AUTO_TEST_CASE(sets_of_one_name_stay_apart_and_keep_rows_of_one_name_with_other_values) {
    Text_Model model;
    BOOST_TEST_REQUIRE(model.load(with_sets(two_sets_of_one_name)) == model_load_ok);
    Ifc_Tree_Node* box = model.node_named(u"Box");
    // Neither set is merged here, so the first is #102 and the second #106. The second keeps its
    // row A = y although the first set has the same one: repeats are looked for within a set, not
    // across sets that stay apart.
    const auto sets = sets_named(box, "Pset_Z");
    BOOST_TEST_REQUIRE(sets.size() == 2u);
    // Sorted by name without regard to case.
    BOOST_TEST((child_names(sets[0]) == Names{"A", "b"}));
    BOOST_TEST((child_names(sets[1]) == Names{"A", "A"}));
    BOOST_TEST((row_texts(sets[1]) == Names{"y", "z"}));
}

// The two sets bring b = x, A = y, A = y and A = z. Merging leaves one set, the second A = y goes,
// and sorting gives A = y, A = z, b = x. The two rows named 'A' with different values both stay,
// so a name alone does not make a row a repeat.
BOOST_AUTO_TEST_CASE(merged_sets_hold_the_rows_of_both_and_a_repeated_row_once) {
    Settings_Scope settings;
    settings.config.merge_prop_sets = true;
    Text_Model model;
    BOOST_TEST_REQUIRE(model.load(with_sets(two_sets_of_one_name)) == model_load_ok);
    const auto sets = sets_named(model.node_named(u"Box"), "Pset_Z");
    BOOST_TEST_REQUIRE(sets.size() == 1u);
    BOOST_TEST((child_names(sets[0]) == Names{"A", "A", "b"}));
    BOOST_TEST((row_texts(sets[0]) == Names{"y", "z", "x"}));
}

BOOST_AUTO_TEST_CASE(quantities_of_one_name_and_value_appear_once) {
    Text_Model model;
    // With one name for all four quantities the sort has nothing to move, so the texts keep the
    // file's order: length 2 from #100, length 3 from #102 and area 2 from #103. #101 equals #100
    // and goes. The area has the same name and number as the first length but is another type.
    BOOST_TEST_REQUIRE(model.load(with_sets("#100=IFCQUANTITYLENGTH('Width',$,$,2.,$);\n"
                                            "#101=IFCQUANTITYLENGTH('Width',$,$,2.,$);\n"
                                            "#102=IFCQUANTITYLENGTH('Width',$,$,3.,$);\n"
                                            "#103=IFCQUANTITYAREA('Width',$,$,2.,$);\n"
                                            "#104=IFCELEMENTQUANTITY('0000000000000000000104',$,'Qto',$,$,"
                                            "(#100,#101,#102,#103));\n"
                                            "#105=IFCRELDEFINESBYPROPERTIES('0000000000000000000105',$,$,$,"
                                            "(#70),#104);\n")) == model_load_ok);
    const auto sets = sets_named(model.node_named(u"Box"), "Qto");
    BOOST_TEST_REQUIRE(sets.size() == 1u);
    // The equal lengths become one row; a different value or another quantity type stays.
    BOOST_TEST((row_texts(sets[0]) == Names{"2", "3", "2"}));
}

// Every kind of member with and without a value: only those without one go.
const std::string members_with_and_without_values =
    "#100=IFCPROPERTYSINGLEVALUE('NoValue',$,$,$);\n"
    "#101=IFCPROPERTYSINGLEVALUE('Zero',$,IFCREAL(0.),$);\n"
    "#102=IFCPROPERTYSINGLEVALUE('False',$,IFCBOOLEAN(.F.),$);\n"
    "#103=IFCPROPERTYSINGLEVALUE('EmptyText',$,IFCLABEL(''),$);\n"
    "#104=IFCPROPERTYSINGLEVALUE('ZeroCount',$,IFCINTEGER(0),$);\n"
    "#105=IFCPROPERTYENUMERATEDVALUE('NoEnum',$,$,$);\n"
    "#106=IFCPROPERTYENUMERATEDVALUE('Enum',$,(IFCLABEL('A')),$);\n"
    "#107=IFCPROPERTYLISTVALUE('EmptyList',$,(),$);\n"
    "#108=IFCPROPERTYBOUNDEDVALUE('LowerOnly',$,$,IFCREAL(1.),$,$);\n"
    "#109=IFCPROPERTYBOUNDEDVALUE('NoBounds',$,$,$,$,$);\n"
    "#110=IFCPROPERTYSINGLEVALUE('Derived',$,*,$);\n"
    "#111=IFCPROPERTYSET('0000000000000000000111',$,'Pset_E',$,"
    "(#100,#101,#102,#103,#104,#105,#106,#107,#108,#109,#110));\n"
    "#112=IFCRELDEFINESBYPROPERTIES('0000000000000000000112',$,$,$,(#70),#111);\n"
    "#120=IFCQUANTITYLENGTH('Length',$,$,0.,$);\n"
    "#121=IFCQUANTITYAREA('NoArea',$,$,$,$);\n"
    "#122=IFCELEMENTQUANTITY('0000000000000000000122',$,'Qto_E',$,$,(#120,#121));\n"
    "#123=IFCRELDEFINESBYPROPERTIES('0000000000000000000123',$,$,$,(#70),#122);\n";

// Having a value is not the same as having a non-zero or non-empty one. Zero, ZeroCount, False and
// EmptyText carry a value and stay, and so does a bounded value with one bound. NoValue, NoEnum,
// EmptyList, NoBounds and the derived '*' go, which leaves six of eleven.
BOOST_AUTO_TEST_CASE(remove_empty_property_drops_the_members_without_a_value_only) {
    Settings_Scope settings;
    settings.config.remove_empty_property = true;
    Text_Model model;
    BOOST_TEST_REQUIRE(model.load(with_sets(members_with_and_without_values)) == model_load_ok);
    Ifc_Tree_Node* box = model.node_named(u"Box");
    const auto sets = sets_named(box, "Pset_E");
    BOOST_TEST_REQUIRE(sets.size() == 1u);
    BOOST_TEST(
        (child_names(sets[0]) == Names{"EmptyText", "Enum", "False", "LowerOnly", "Zero", "ZeroCount"}));
    // Quantities follow the same rule: a length of 0 is a value and stays, while the area given as
    // $ is dropped.
    const auto quantities = sets_named(box, "Qto_E");
    BOOST_TEST_REQUIRE(quantities.size() == 1u);
    BOOST_TEST((child_names(quantities[0]) == Names{"Length"}));
}

BOOST_AUTO_TEST_CASE(without_remove_empty_property_every_member_shows) {
    Settings_Scope settings;
    settings.config.remove_empty_property = false;
    Text_Model model;
    BOOST_TEST_REQUIRE(model.load(with_sets(members_with_and_without_values)) == model_load_ok);
    const auto sets = sets_named(model.node_named(u"Box"), "Pset_E");
    BOOST_TEST_REQUIRE(sets.size() == 1u);
    // The counterpart of the case above: the same text gives eleven rows, the empty list and the
    // derived value among them.
    BOOST_TEST(child_names(sets[0]).size() == 11u);
}

BOOST_AUTO_TEST_CASE(list_table_and_complex_properties_show_their_rows) {
    Text_Model model;
    BOOST_TEST_REQUIRE(model.load(with_sets(
                           "#100=IFCPROPERTYLISTVALUE('L',$,(IFCINTEGER(1),IFCINTEGER(2),IFCINTEGER(3)),$);\n"
                           "#101=IFCPROPERTYTABLEVALUE('T',$,(IFCREAL(3.),IFCREAL(1.),IFCREAL(2.)),"
                           "(IFCREAL(30.),IFCREAL(10.)),'y=10x',$,$,.LINEAR.);\n"
                           "#102=IFCPROPERTYSINGLEVALUE('z',$,IFCLABEL('last'),$);\n"
                           "#103=IFCPROPERTYSINGLEVALUE('a',$,IFCLABEL('first'),$);\n"
                           "#104=IFCCOMPLEXPROPERTY('C',$,'usage',(#102,#103));\n"
                           "#105=IFCPROPERTYSET('0000000000000000000105',$,'Pset_L',$,(#100,#101,#104));\n"
                           "#106=IFCRELDEFINESBYPROPERTIES('0000000000000000000106',$,$,$,(#70),#105);\n")) ==
                       model_load_ok);
    Ifc_Tree_Node* box = model.node_named(u"Box");
    const auto sets = sets_named(box, "Pset_L");
    BOOST_TEST_REQUIRE(sets.size() == 1u);
    BOOST_TEST((child_names(sets[0]) == Names{"C", "L", "T"}));
    // The rows hold a summary of their contents: the complex property its usage name, the list its
    // values joined by ": ", the table its pairs. The third defining value, 2, has no partner in
    // the second list and is left out of the table.
    BOOST_TEST((row_texts(sets[0]) == Names{"usage", "1: 2: 3", "[(3; 30), (1; 10)]"}));

    const Ifc_Tree_Node* list = child_named(sets[0], "L");
    // The list's values sit one level deeper, under a "Values" node, and are named by index from
    // 0.
    BOOST_TEST((child_names(list) == Names{"Values"}));
    BOOST_TEST((child_names(child_named(list, "Values")) == Names{"[0]", "[1]", "[2]"}));
    BOOST_TEST((row_texts(child_named(list, "Values")) == Names{"1", "2", "3"}));

    // The table keeps the order of the file, pairs only as far as both lists go.
    const Ifc_Tree_Node* table = child_named(sets[0], "T");
    // Sorting by name would put "Curve Interpolation" first, so these children show that the rows
    // made for a table are left in the order they were built. The pairs below stay 3, 1 for the
    // same reason.
    BOOST_TEST((child_names(table) == Names{"Values", "Expression", "Curve Interpolation"}));
    BOOST_TEST((child_names(child_named(table, "Values")) == Names{"3", "1"}));
    BOOST_TEST((row_texts(child_named(table, "Values")) == Names{"30", "10"}));

    // The members of a complex property are sorted like those of a set: the file lists z before a.
    BOOST_TEST((child_names(child_named(sets[0], "C")) == Names{"a", "z"}));
}

// C holds D and D holds C, so following the members blindly would never end. The expected tree is
// C, then D below it, and D has no children because C is not built again inside itself.
BOOST_AUTO_TEST_CASE(a_complex_property_that_contains_itself_is_built_once) {
    Text_Model model;
    BOOST_TEST_REQUIRE(model.load(with_sets(
                           "#100=IFCCOMPLEXPROPERTY('C',$,'outer',(#101));\n"
                           "#101=IFCCOMPLEXPROPERTY('D',$,'inner',(#100));\n"
                           "#105=IFCPROPERTYSET('0000000000000000000105',$,'Pset_C',$,(#100));\n"
                           "#106=IFCRELDEFINESBYPROPERTIES('0000000000000000000106',$,$,$,(#70),#105);\n")) ==
                       model_load_ok);
    const auto sets = sets_named(model.node_named(u"Box"), "Pset_C");
    BOOST_TEST_REQUIRE(sets.size() == 1u);
    const Ifc_Tree_Node* outer = child_named(sets[0], "C");
    BOOST_TEST((child_names(outer) == Names{"D"}));
    BOOST_TEST(child_named(outer, "D")->first_child() == nullptr);
}

BOOST_AUTO_TEST_CASE(a_product_both_deleted_and_changed_in_geometry_reads_old_deleted_geometry) {
    Text_Model model;
    BOOST_TEST_REQUIRE(model.load(metre_model(box_lines("1.", "1.", "1."))) == model_load_ok);
    Ifc_Tree_Node* box = model.node_named(u"Box");
    // revision_state is a set of bits, so one product can carry two changes at once. It is written
    // straight onto the loaded product, which avoids having to compare two files.
    box->get_product()->revision_state = revision_deleted | revision_geometry_old;
    model.tree.make_current();
    add_change_property_sets(model.tree);
    // The leading space is part of the name of a computed set; a lookup for "Changes" without it
    // would ask for a different name.
    const Ifc_Tree_Node* changes = box->find_property_set(u" Changes");
    BOOST_TEST_REQUIRE(changes != nullptr);
    BOOST_TEST(changes->property_set_kind() == changes_set_kind);
    // Two change bits give two rows named Type, "deleted" and "geometry", after a single Revision
    // row "old". A rule of one row per name would lose one of the changes.
    BOOST_TEST((child_names(changes) == Names{"Revision", "Type", "Type"}));
    BOOST_TEST((row_texts(changes) == Names{"old", "deleted", "geometry"}));
    // Products without changes get no set.
    BOOST_TEST(model.node_named(u"S")->find_property_set(u" Changes") == nullptr);

    // Removing has to take the change sets alone: " Location" was there after the load and must
    // still be found.
    remove_change_property_sets(model.tree);
    BOOST_TEST(box->find_property_set(u" Changes") == nullptr);
    BOOST_TEST(box->find_property_set(u" Location") != nullptr);
}

BOOST_AUTO_TEST_CASE(one_membership_set_holds_one_row_per_distinct_group) {
    Text_Model model;
    BOOST_TEST_REQUIRE(model.load(metre_model(box_lines("1.", "1.", "1."))) == model_load_ok);
    Ifc_Tree_Node* box = model.node_named(u"Box");
    // add_membership_row is given a node and no tree, so the loaded tree is made the current one
    // first, as in the other cases that build computed sets after a load.
    model.tree.make_current();
    // Four calls leave two rows: the second "Heating" repeats a text already there and the empty
    // text adds nothing. The rows share the name "System", and their texts stay in the order of
    // the calls, with "Heating" before "Cooling".
    add_membership_row(box, u"System", UnicodeString(u"Heating"));
    add_membership_row(box, u"System", UnicodeString(u"Heating"));
    add_membership_row(box, u"System", UnicodeString(u"Cooling"));
    add_membership_row(box, u"System", UnicodeString());
    BOOST_TEST(sets_named(box, " Membership").size() == 1u);
    BOOST_TEST((row_texts(box->find_property_set(u" Membership")) == Names{"Heating", "Cooling"}));
}

BOOST_AUTO_TEST_CASE(membership_sets_name_the_parent_of_every_member_below_the_root) {
    Text_Model model;
    BOOST_TEST_REQUIRE(model.load(metre_model(box_lines("1.", "1.", "1."))) == model_load_ok);
    Ifc_Tree_Node* box = model.node_named(u"Box");
    model.tree.make_current();
    // A view of Lay nodes: root > "Heating" > member showing the box, and a member without a node.
    Smp_Tree groups;
    // The Lay nodes are created with new and handed over through add and add_child; nothing in
    // this case deletes them.
    auto* root = new Lay_Tree_Node(int16_t{691});
    groups.add(root);
    auto* heating = new Lay_Tree_Node(int16_t{618});
    heating->text = UnicodeString(u"Heating");
    root->add_child(heating);
    auto* member = new Lay_Tree_Node();
    member->tree_node = box;
    heating->add_child(member);
    heating->add_child(new Lay_Tree_Node());
    // The row's text comes from the member's parent, here "Heating", and its name from the second
    // argument. The heading itself lies directly below the root and shows no product, and the last
    // member has no node to put a set on, so the box ends up with one row.
    add_membership_sets(*root, u"System");
    BOOST_TEST((row_texts(box->find_property_set(u" Membership")) == Names{"Heating"}));
    BOOST_TEST(utf8(row_of(box, u" Membership", u"System")->Name) == "System");
}

BOOST_AUTO_TEST_CASE(a_reused_set_takes_the_rows_of_a_second_generator) {
    Text_Model model;
    BOOST_TEST_REQUIRE(model.load(metre_model(box_lines("1.", "1.", "1."))) == model_load_ok);
    Ifc_Tree_Node* box = model.node_named(u"Box");
    model.tree.make_current();
    // The last argument asks for an existing set of that name to be used. The box has none called
    // " Extra" yet, so this generator makes it.
    Ifc_Specific_Property_Generator first(box, UnicodeString(u" Extra"), computed_set_kind, true);
    first.add_text_row(u"one", u"1");
    first.add_text_row(u"empty", u"");
    BOOST_TEST_REQUIRE(first.set_node() != nullptr);
    Ifc_Specific_Property_Generator second(box, UnicodeString(u" Extra"), computed_set_kind, true);
    // The same node comes back, not a second set of the same name, so rows from both generators
    // gather in one place.
    BOOST_TEST(second.set_node() == first.set_node());
    second.add_measure_row(u"two", 2.0, 9);
    second.add_bool_row(u"three", true);
    // The row named "empty" is missing because its text was empty. The others stand in the order
    // they were added; by name, "three" would come before "two".
    BOOST_TEST((child_names(first.set_node()) == Names{"one", "two", "three"}));
    // With false the existing " Extra" set is not picked up. No row has been added through this
    // generator, so it has no set node: constructing it does not make one.
    Ifc_Specific_Property_Generator fresh(box, UnicodeString(u" Extra"), computed_set_kind, false);
    BOOST_TEST(fresh.set_node() == nullptr);
}

// The key is for property set nodes: the product's node above and the row below both give null, so
// a caller has to test the result before using it as text.
BOOST_AUTO_TEST_CASE(the_expanded_set_key_is_the_name_of_a_property_set_only) {
    Text_Model model;
    BOOST_TEST_REQUIRE(model.load(with_sets(two_sets_of_one_name)) == model_load_ok);
    Ifc_Tree_Node* box = model.node_named(u"Box");
    const Ifc_Tree_Node* set = sets_named(box, "Pset_Z").front();
    BOOST_TEST(utf8(ExpandCollapsePropertySets(set)) == "Pset_Z");
    BOOST_TEST((ExpandCollapsePropertySets(box) == nullptr));
    BOOST_TEST(
        (ExpandCollapsePropertySets(static_cast<const Ifc_Tree_Node*>(set->first_child())) == nullptr));
}

// Reinforcing bars, meshes and tendons of both schemas.
const char* const reinforcement_lines =
    "#100=IFCREINFORCINGMESH('0000000000000000000100',$,'Mesh',$,$,$,$,$,'B500',2.5,$,0.01,0.008,$,$,0.15,0."
    "2,$);\n"
    "#101=IFCTENDON('0000000000000000000101',$,'Tendon',$,$,$,$,$,'Y1860',.STRAND.,0.015,1.4E-4,100.,1200.,0."
    "2,"
    "0.006,$);\n"
    "#102=IFCRELCONTAINEDINSPATIALSTRUCTURE('0000000000000000000102',$,$,$,(#100,#101,#103),#45);\n";

BOOST_AUTO_TEST_CASE(reinforcing_elements_show_their_attribute_rows) {
    Text_Model model;
    // The shared lines already list #103 among the contained elements, so the bar has to be given
    // exactly that id. The two cases supply different bars under it, one per schema.
    const std::string bar = "#103=IFCREINFORCINGBAR('0000000000000000000103',$,'Bar',$,$,$,$,$,'B500',0.012,"
                            "1.13E-4,2.5,.MAIN.,.TEXTURED.);\n";
    BOOST_TEST_REQUIRE(model.load(metre_model(std::string(reinforcement_lines) + bar, "IFC2X3")) ==
                       model_load_ok);
    const char16_t* group = u" Element Specific";
    Ifc_Tree_Node* bar_node = model.node_named(u"Bar");
    BOOST_TEST_REQUIRE(bar_node != nullptr);
    // row_of gives the row's property, or null when there is no such row. The checks on values
    // dereference it directly, so a missing row ends this case with a crash and not with a failed
    // comparison.
    BOOST_TEST(utf8(row_of(bar_node, group, u"SteelGrade")->NominalValue.text) == "B500");
    BOOST_TEST(row_of(bar_node, group, u"NominalDiameter")->NominalValue.number == 0.012);
    BOOST_TEST(row_of(bar_node, group, u"CrossSectionArea")->NominalValue.kind == 10);
    BOOST_TEST(row_of(bar_node, group, u"BarLength")->NominalValue.number == 2.5);
    BOOST_TEST(utf8(row_of(bar_node, group, u"BarSurface")->NominalValue.text) == "TEXTURED");
    // The entity takes its length from the BarLength attribute, the same 2.5 that the row shows.
    BOOST_TEST(bar_node->entity->get_length() == 2.5);

    Ifc_Tree_Node* mesh = model.node_named(u"Mesh");
    BOOST_TEST_REQUIRE(mesh != nullptr);
    // MeshWidth is absent and still shown, as 0.
    BOOST_TEST(row_of(mesh, group, u"MeshWidth")->NominalValue.number == 0.0);
    BOOST_TEST(row_of(mesh, group, u"MeshLength")->NominalValue.number == 2.5);
    BOOST_TEST(row_of(mesh, group, u"TransverseBarNominalDiameter")->NominalValue.number == 0.008);
    // Absence is treated attribute by attribute. This area is $ in the file just as MeshWidth is,
    // but it gets no row where the width shows 0.
    BOOST_TEST(row_of(mesh, group, u"LongitudinalBarCrossSectionArea") == nullptr);
    BOOST_TEST(row_of(mesh, group, u"TransverseBarSpacing")->NominalValue.number == 0.2);

    Ifc_Tree_Node* tendon = model.node_named(u"Tendon");
    BOOST_TEST_REQUIRE(tendon != nullptr);
    BOOST_TEST(row_of(tendon, group, u"TensionForce")->NominalValue.number == 100.0);
    BOOST_TEST(row_of(tendon, group, u"TensionForce")->NominalValue.kind == 2);
    BOOST_TEST(row_of(tendon, group, u"AnchorageSlip")->NominalValue.number == 0.006);
    // Absent numbers of a tendon count as set: its curvature radius shows 0.
    BOOST_TEST(row_of(tendon, group, u"MinCurvatureRadius")->NominalValue.number == 0.0);
}

// The bar gives .TEXTURED. here as in the IFC2X3 case, yet no BarSurface row is expected, so the
// schema decides and not the value. BarLength has no row for another reason: it is $ in this text.
BOOST_AUTO_TEST_CASE(a_reinforcing_bar_of_an_ifc4_file_shows_no_bar_surface) {
    Text_Model model;
    const std::string bar = "#103=IFCREINFORCINGBAR('0000000000000000000103',$,'Bar',$,$,$,$,$,'B500',0.012,$"
                            ",$,.MAIN.,.TEXTURED.);\n";
    BOOST_TEST_REQUIRE(model.load(metre_model(std::string(reinforcement_lines) + bar, "IFC4")) ==
                       model_load_ok);
    Ifc_Tree_Node* bar_node = model.node_named(u"Bar");
    BOOST_TEST_REQUIRE(bar_node != nullptr);
    BOOST_TEST(row_of(bar_node, u" Element Specific", u"NominalDiameter") != nullptr);
    BOOST_TEST(row_of(bar_node, u" Element Specific", u"BarSurface") == nullptr);
    BOOST_TEST(row_of(bar_node, u" Element Specific", u"BarLength") == nullptr);
}

BOOST_AUTO_TEST_CASE(a_material_layer_shows_its_rows_and_those_of_its_material) {
    Text_Model model;
    BOOST_TEST_REQUIRE(model.load(with_sets(
                           "#100=IFCMATERIAL('Brick','Red brick','Masonry');\n"
                           "#101=IFCMATERIALLAYER(#100,0.11,.F.,'Finish',$,$,$);\n"
                           "#102=IFCMATERIALLAYER($,0.05,.U.,'Gap',$,$,$);\n"
                           "#103=IFCMATERIALLAYERSET((#101,#102),'Wall',$);\n"
                           "#104=IFCRELASSOCIATESMATERIAL('0000000000000000000104',$,$,$,(#70),#103);\n")) ==
                       model_load_ok);
    const char16_t* group = u" Element Specific";
    Ifc_Tree_Node* finish = model.node_named(u"Finish");
    BOOST_TEST_REQUIRE(finish != nullptr);
    BOOST_TEST(row_of(finish, group, u"LayerThickness")->NominalValue.number == 0.11);
    // .F. is a real answer and gets a row holding 0. Only a row that exists can be told from the
    // unknown .U. of the other layer, which gets none.
    BOOST_TEST(row_of(finish, group, u"IsVentilated")->NominalValue.integer == 0);
    // "Name" is the material's name and not the layer's, which is 'Finish'. The category also
    // comes from the material, as the layer's own is $.
    BOOST_TEST(utf8(row_of(finish, group, u"Name")->NominalValue.text) == "Brick");
    BOOST_TEST(utf8(row_of(finish, group, u"Category")->NominalValue.text) == "Masonry");
    // IsVentilated .U. shows no row; a layer without material has no material rows.
    Ifc_Tree_Node* gap = model.node_named(u"Gap");
    BOOST_TEST_REQUIRE(gap != nullptr);
    BOOST_TEST(row_of(gap, group, u"IsVentilated") == nullptr);
    BOOST_TEST(row_of(gap, group, u"LayerThickness") != nullptr);
    // The layer has the name 'Gap' itself, so this also shows that a layer's own name is never
    // used to fill the material's Name row.
    BOOST_TEST(row_of(gap, group, u"Name") == nullptr);
}

// The nodes of the subtree at node, itself included.
std::size_t subtree_size(const Smp_Node* node) {
    // Starts at 1 for the node itself, so a leaf counts 1 and a set with 300 plain rows counts
    // 301. The recursion goes as deep as the tree does.
    std::size_t count = 1;
    for (const Smp_Node* c = node->first_child(); c != nullptr; c = c->next_sibling())
        count += subtree_size(c);
    return count;
}

// Layers of one material whose property set is large: each layer's panel copies the set, and
// together they copy what the file's records allow (as the property walks of its load may), not
// layers times properties.
BOOST_AUTO_TEST_CASE(the_layers_of_one_material_copy_its_sets_as_far_as_the_file_allows) {
    constexpr int layers = 300, properties = 300;
    std::string lines = "#100=IFCMATERIAL('Brick',$,$);\n";
    std::string members, layer_list;
    for (int k = 0; k < properties; ++k) {
        // Properties take #1000 to #1299 and layers #2000 to #2299, so neither range meets the
        // other or the few records from #100 to #103. Raising either count above 1000 would need
        // new ranges.
        const int id = 1000 + k;
        lines += "#" + std::to_string(id) + "=IFCPROPERTYSINGLEVALUE('p" + std::to_string(k) +
                 "',$,IFCLABEL('v'),$);\n";
        members += (k > 0 ? ",#" : "#") + std::to_string(id);
    }
    lines += "#101=IFCMATERIALPROPERTIES('Pset_Brick',$,(" + members + "),#100);\n";
    for (int k = 0; k < layers; ++k) {
        const int id = 2000 + k;
        lines += "#" + std::to_string(id) + "=IFCMATERIALLAYER(#100,0.01,.F.,'L" + std::to_string(k) +
                 "',$,$,$);\n";
        layer_list += (k > 0 ? ",#" : "#") + std::to_string(id);
    }
    lines += "#102=IFCMATERIALLAYERSET((" + layer_list +
             "),'Wall',$);\n"
             "#103=IFCRELASSOCIATESMATERIAL('0000000000000000000103',$,$,$,(#70),#102);\n";
    const std::string text = with_sets(lines);
    std::uint32_t records = 0;
    // Counts the records in the finished text, the box model's included, because the bound depends
    // on the size of the whole file and not on the lines added here.
    for (std::size_t at = text.find("=IFC"); at != std::string::npos; at = text.find("=IFC", at + 1))
        ++records;
    Text_Model model;
    BOOST_TEST_REQUIRE(model.load(text) == model_load_ok);
    std::size_t copied = 0;
    int seen = 0;
    for (int k = 0; k < layers; ++k) {
        std::u16string name = u"L";
        // The digits are widened one by one, which is enough for ASCII, to give names such as
        // u"L17" for the lookup.
        for (const char c : std::to_string(k))
            name += static_cast<char16_t>(c);
        const Ifc_Tree_Node* layer = model.node_named(name.c_str());
        // Skipped layers are not lost silently: seen has to reach 300 after the loop.
        if (layer == nullptr || layer->property_node() == nullptr) continue;
        ++seen;
        // Passing null as the row name asks for the group node itself, under which the material's
        // node is then searched. That node's name starts with the character U+009D, which has to
        // be part of the search text.
        const Ifc_Tree_Node* group = layer->find_property(u" Element Specific", nullptr);
        const Ifc_Tree_Node* set = group ? group->find_descendant_by_name(u"\u009DMaterial") : nullptr;
        if (set == nullptr) continue;
        // Children that have children of their own are the copied sets, and each is counted with
        // its rows. Plain rows directly below the material are left out. A full copy adds 301
        // nodes; a layer that got no copy adds none.
        for (const Smp_Node* c = set->first_child(); c != nullptr; c = c->next_sibling())
            if (static_cast<const Ifc_Tree_Node*>(c)->first_child() != nullptr) copied += subtree_size(c);
    }
    BOOST_TEST_REQUIRE(seen == layers);
    // The first layer shows the whole set; all of them 90,300 rows without a bound.
    const Ifc_Tree_Node* first = model.node_named(u"L0");
    // p299 is the last property written, so finding it shows that the first copy was not cut short
    // by the bound.
    BOOST_TEST(first->find_property(u" Element Specific", u"p299") != nullptr);
    // The bound counts the model's entities: the records and the few the load makes at fresh ids
    // (the project's group roots and the like).
    BOOST_TEST(copied <= property_walk_nodes_bound_for(records + 64), copied);
    // The lower limit keeps the check above from passing when almost nothing is copied: at least
    // half of what the file allows must have been used.
    BOOST_TEST(copied >= property_walk_nodes_bound_for(records) / 2, copied);
}

// Rows stand in the order of compare_wstr_nocase: letters fold to lower case before they are
// compared with other characters ('_' before 'Z'), accented capitals fold too, and equal names
// keep their file order.
BOOST_AUTO_TEST_CASE(rows_are_sorted_by_their_names_without_case) {
    Text_Model model;
    BOOST_TEST_REQUIRE(
        model.load(with_sets("#100=IFCPROPERTYSINGLEVALUE('Zed',$,IFCLABEL('1'),$);\n"
                             "#101=IFCPROPERTYSINGLEVALUE('_under',$,IFCLABEL('2'),$);\n"
                             "#102=IFCPROPERTYSINGLEVALUE('\\X2\\00E4\\X0\\b',$,IFCLABEL('3'),$);\n"
                             "#103=IFCPROPERTYSINGLEVALUE('\\X2\\00C4\\X0\\a',$,IFCLABEL('4'),$);\n"
                             "#104=IFCPROPERTYSINGLEVALUE('apple',$,IFCLABEL('5'),$);\n"
                             "#105=IFCPROPERTYSINGLEVALUE('Apple',$,IFCLABEL('6'),$);\n"
                             "#106=IFCPROPERTYSINGLEVALUE('[bracket',$,IFCLABEL('7'),$);\n"
                             "#107=IFCPROPERTYSINGLEVALUE('b',$,IFCLABEL('8'),$);\n"
                             "#108=IFCPROPERTYSET('0000000000000000000108',$,'Pset_Order',$,"
                             "(#100,#101,#102,#103,#104,#105,#106,#107));\n"
                             "#109=IFCRELDEFINESBYPROPERTIES('0000000000000000000109',$,$,$,(#70),"
                             "#108);\n")) == model_load_ok);
    const std::vector<const Ifc_Tree_Node*> sets = sets_named(model.node_named(u"Box"), "Pset_Order");
    BOOST_TEST_REQUIRE(sets.size() == 1u);
    // In lower case the first characters run '[' (5B), '_' (5F), 'a' (61), 'b' (62), 'z' (7A),
    // then the accented a (E4). Folding to upper case would put 'Zed' (5A) before both '[' and
    // '_'. 'apple' and 'Apple' are equal and keep their places 5 and 6, and the two accented names
    // are decided by their second letter, a before b.
    BOOST_TEST((row_texts(sets[0]) == Names{"7", "2", "5", "6", "8", "1", "4", "3"}));
}

// Names that share their first eight letters or more, differ in case only, end within eight
// letters of each other or are missing, each repeated: the rows stand as a stable sort of the
// file's order by compare_wstr_nocase puts them.
BOOST_AUTO_TEST_CASE(rows_sharing_long_beginnings_sort_as_compare_wstr_nocase_orders_them) {
    const std::vector<std::string> names = {"'Building Material / Composite'",
                                            "'building material / composite / Fill'",
                                            "'BUILDING'",
                                            "'Building'",
                                            "'Buildin'",
                                            "'Building '",
                                            "'Buildings'",
                                            "'a'",
                                            "'A'",
                                            "''",
                                            "'Zone Name'",
                                            "'Zone Number'",
                                            "'zone name'",
                                            "'\\X2\\00C4\\X0\\rea'",
                                            "'\\X2\\00E4\\X0\\rea'",
                                            "'Area'",
                                            "$",
                                            "'Building Material'"};
    std::string lines;
    std::string members;
    // Three rounds of eighteen names give 54 rows at #200 to #253, which stay below the set at
    // #300.
    const int rows = 3 * static_cast<int>(names.size());
    for (int i = 0; i < rows; ++i) {
        const int id = 200 + i;
        // The step 7 shares no factor with 18, so every round takes each name once, in a scattered
        // order: row 0 takes name 0, row 1 name 7, row 2 name 14, and row 19 name 7 again. Each
        // text is different, so no row counts as a repeat and is removed.
        lines += "#" + std::to_string(id) + "=IFCPROPERTYSINGLEVALUE(" + names[(i * 7) % names.size()] +
                 ",$,IFCLABEL('" + std::to_string(i) + "'),$);\n";
        members += (i == 0 ? "#" : ",#") + std::to_string(id);
    }
    lines += "#300=IFCPROPERTYSET('0000000000000000000300',$,'Pset_Long',$,(" + members +
             "));\n"
             "#301=IFCRELDEFINESBYPROPERTIES('0000000000000000000301',$,$,$,(#70),#300);\n";
    Text_Model model;
    BOOST_TEST_REQUIRE(model.load(with_sets(lines)) == model_load_ok);
    const std::vector<const Ifc_Tree_Node*> sets = sets_named(model.node_named(u"Box"), "Pset_Long");
    BOOST_TEST_REQUIRE(sets.size() == 1u);
    // Each row's Name by its place in the file, read from the loaded rows.
    std::vector<const char16_t*> row_names(static_cast<std::size_t>(rows), nullptr);
    // Kept apart from row_names, because a null there could mean a row without a name as well as a
    // row that never came.
    std::vector<bool> seen(static_cast<std::size_t>(rows), false);
    std::vector<std::string> shown;
    for (const Smp_Node* c = sets[0]->first_child(); c != nullptr; c = c->next_sibling()) {
        const auto* row = static_cast<const Ifc_Tree_Node*>(c);
        UnicodeString text;
        row->entity->get_display_text(text);
        // The text is the row's index in the file. The check after it has to come before the
        // writes, which index both vectors with this number.
        const std::size_t place = std::stoul(text.to_utf8());
        BOOST_TEST_REQUIRE(place < row_names.size());
        // The name is taken as the load stored it, decoded and possibly absent, so the reference
        // sort compares the same strings as the load did. The pointers rely on the model staying
        // alive until the end of the case.
        row_names[place] = row->get_name();
        seen[place] = true;
        shown.push_back(text.to_utf8());
    }
    // Every place must have been met. A row shown twice would pass here, but it makes shown longer
    // than expected and fails in the last comparison.
    BOOST_TEST_REQUIRE(std::count(seen.begin(), seen.end(), true) == rows);
    std::vector<int> order(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i)
        order[static_cast<std::size_t>(i)] = i;
    // The order starts as 0 to 53, the file's order, and a stable sort keeps it among equal names
    // such as 'a' and 'A'. With std::sort the expected order of those ties would be undefined and
    // the comparison below would mean nothing.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return compare_wstr_nocase(row_names[static_cast<std::size_t>(a)],
                                   row_names[static_cast<std::size_t>(b)]) < 0;
    });
    std::vector<std::string> expected;
    for (int i : order)
        expected.push_back(std::to_string(i));
    // Comparing element by element reports the positions that differ, which helps more with 54
    // rows than a single unequal result.
    BOOST_TEST(shown == expected, boost::test_tools::per_element());
}

BOOST_AUTO_TEST_SUITE_END()
