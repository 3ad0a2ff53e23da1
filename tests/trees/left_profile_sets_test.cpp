// The " Profile" sets of a product whose own representation holds many mapped items, left at the
// load to be made when the product's property node is first read: read in any order, they come
// out with the ids, places, node-table slots and values they get when made at the load.
#include "trees_test_support.h"

#include "model/core/ifc_roots.h"
#include "model/product/ifc_properties.h"
#include "model/product/ifc_property_sets.h"
#include "model/registry/held_rows.h"
#include "trees/model_merge.h"

#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <bit>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Objects that all show one representation of mapped boxes, with a property set of the file each
// and, for each name of shared_sets, one set of the file given to all of them.
std::string mapped_items_model(int objects, int items, const std::vector<std::string>& shared_sets = {}) {
    std::string text =
        "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('m.ifc','',(''),(''),'','','');\n"
        "FILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n"
        "#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCDIRECTION((0.,0.,1.));\n#3=IFCAXIS2PLACEMENT3D(#1,$,$);\n"
        "#4=IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-05,#3,$);\n"
        "#5=IFCGEOMETRICREPRESENTATIONSUBCONTEXT('Body','Model',*,*,*,*,#4,$,.MODEL_VIEW.,$);\n"
        "#6=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n#7=IFCUNITASSIGNMENT((#6));\n"
        "#8=IFCPROJECT('0Project00000000000000',$,'P',$,$,$,$,(#4),#7);\n#9=IFCLOCALPLACEMENT($,#3);\n"
        "#10=IFCBUILDINGSTOREY('0Storey00000000000000',$,'S',$,$,#9,$,$,.ELEMENT.,0.);\n"
        "#11=IFCRELAGGREGATES('0Aggregates0000000000',$,$,$,#8,(#10));\n"
        "#12=IFCAXIS2PLACEMENT2D(#13,$);\n#13=IFCCARTESIANPOINT((0.,0.));\n"
        "#14=IFCRECTANGLEPROFILEDEF(.AREA.,$,#12,8.,6.);\n#15=IFCEXTRUDEDAREASOLID(#14,#3,#2,20.);\n"
        "#16=IFCSHAPEREPRESENTATION(#5,'Body','SweptSolid',(#15));\n#17=IFCREPRESENTATIONMAP(#3,#16);\n";
    int id = 100;
    std::string mapped;
    for (int k = 0; k < items; ++k, id += 3) {
        text += "#" + std::to_string(id) + "=IFCCARTESIANPOINT((" + std::to_string(k * 12) + ".,0.,0.));\n";
        text += "#" + std::to_string(id + 1) + "=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#" +
                std::to_string(id) + ",1.,$);\n";
        text += "#" + std::to_string(id + 2) + "=IFCMAPPEDITEM(#17,#" + std::to_string(id + 1) + ");\n";
        mapped += (mapped.empty() ? "#" : ",#") + std::to_string(id + 2);
    }
    const int shape = id++;
    text += "#" + std::to_string(shape) + "=IFCSHAPEREPRESENTATION(#5,'Body','MappedRepresentation',(" +
            mapped + "));\n";
    const int product_shape = id++;
    text += "#" + std::to_string(product_shape) + "=IFCPRODUCTDEFINITIONSHAPE($,$,(#" +
            std::to_string(shape) + "));\n";
    std::string contained;
    for (int i = 0; i < objects; ++i, id += 6) {
        const std::string n = std::to_string(i);
        const std::string guid = "0Proxy" + std::string(16 - n.size(), '0') + n;
        text += "#" + std::to_string(id) + "=IFCCARTESIANPOINT((" + std::to_string(i * 150) + ".,0.,0.));\n";
        text += "#" + std::to_string(id + 1) + "=IFCAXIS2PLACEMENT3D(#" + std::to_string(id) + ",$,$);\n";
        text += "#" + std::to_string(id + 2) + "=IFCLOCALPLACEMENT(#9,#" + std::to_string(id + 1) + ");\n";
        text += "#" + std::to_string(id + 3) + "=IFCBUILDINGELEMENTPROXY('" + guid + "',$,'Rack " + n +
                "',$,$,#" + std::to_string(id + 2) + ",#" + std::to_string(product_shape) +
                ",$,.ELEMENT.);\n";
        text += "#" + std::to_string(id + 4) + "=IFCPROPERTYSINGLEVALUE('Load',$,IFCREAL(" + n + ".),$);\n";
        text += "#" + std::to_string(id + 5) + "=IFCPROPERTYSET('1Pset" + std::string(16 - n.size(), '0') +
                n + "',$,'Pset_Rack',$,(#" + std::to_string(id + 4) + "));\n";
        text += "#" + std::to_string(id + 6 + objects * 6) + "=IFCRELDEFINESBYPROPERTIES('2Rel" +
                std::string(18 - n.size(), '0') + n + "',$,$,$,(#" + std::to_string(id + 3) + "),#" +
                std::to_string(id + 5) + ");\n";
        contained += (contained.empty() ? "#" : ",#") + std::to_string(id + 3);
    }
    text += "#" + std::to_string(id + 6 + objects * 6 + 1) +
            "=IFCRELCONTAINEDINSPATIALSTRUCTURE('0Contained00000000000',$,$,$,(" + contained + "),#10);\n";
    int shared = id + 6 + objects * 6 + 10;
    for (std::size_t k = 0; k < shared_sets.size(); ++k, shared += 3) {
        const std::string n = std::to_string(k);
        text += "#" + std::to_string(shared) + "=IFCPROPERTYSINGLEVALUE('Note',$,IFCLABEL('" + n + "'),$);\n";
        text += "#" + std::to_string(shared + 1) + "=IFCPROPERTYSET('3Shared" + std::string(15 - n.size(), '0') +
                n + "',$,'" + shared_sets[k] + "',$,(#" + std::to_string(shared) + "));\n";
        text += "#" + std::to_string(shared + 2) + "=IFCRELDEFINESBYPROPERTIES('4Shared" +
                std::string(15 - n.size(), '0') + n + "',$,$,$,(" + contained + "),#" +
                std::to_string(shared + 1) + ");\n";
    }
    return text + "ENDSEC;\nEND-ISO-10303-21;\n";
}

std::string bits(double v) {
    return std::to_string(std::bit_cast<std::uint64_t>(v));
}

std::string utf8(const char16_t* text) {
    return text != nullptr ? UnicodeString(text).to_utf8() : std::string("(null)");
}

// Every node under the holder, depth first, with its id, type, flags, entity, node-table slot
// and value.
void add_holder_lines(std::vector<std::string>& lines, const Ifc_Tree& tree, const Ifc_Tree_Node& holder) {
    const int depth = holder.depth();
    for (const Smp_Node* n = holder.next(); n != nullptr && n->depth() > depth; n = n->next()) {
        const auto& node = *static_cast<const Ifc_Tree_Node*>(n);
        std::string line = std::to_string(n->depth() - depth) + " #" + std::to_string(node.step_id) + " " +
                           std::to_string(node.type_code) + " f" + std::to_string(node.flags()) + " " +
                           utf8(node.get_name());
        line +=
            node.step_id < tree.nodes.count() && tree.nodes[node.step_id] == &node ? " table" : " untabled";
        if (node.entity != nullptr) {
            line += " e#" + std::to_string(node.entity->id) + " t" + std::to_string(node.entity->type_code);
            if (tree.entities.at(node.entity->id) != node.entity) line += " unregistered";
        }
        if (const auto* value = dynamic_cast<const Ifc_Property_Single_Value*>(node.entity))
            line += " = " + std::to_string(value->NominalValue.kind) + " " + bits(value->NominalValue.number);
        lines.push_back(std::move(line));
    }
}

// The products' property nodes as a reader gets them, read first to last or last to first.
std::vector<std::string> property_lines(const Ifc_Tree& tree, bool backwards) {
    std::vector<const Ifc_Tree_Node*> nodes;
    for (const Smp_Node* n = tree.first(); n != nullptr; n = n->next())
        nodes.push_back(static_cast<const Ifc_Tree_Node*>(n));
    if (backwards)
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
            (*it)->property_node();
    std::vector<std::string> lines;
    lines.push_back("tables " + std::to_string(tree.entities.count()) + " " +
                    std::to_string(tree.nodes.count()));
    for (const Ifc_Tree_Node* node : nodes) {
        const Ifc_Tree_Node* holder = node->property_node();
        if (holder == nullptr || holder == node) continue;
        lines.push_back("node #" + std::to_string(node->step_id) + " f" + std::to_string(holder->flags()));
        add_holder_lines(lines, tree, *holder);
    }
    return lines;
}

std::size_t profile_sets_in(const std::vector<std::string>& lines) {
    std::size_t sets = 0;
    for (const std::string& line : lines)
        sets += line.find(" Profile ") != std::string::npos ? 1 : 0;
    return sets;
}

// The objects whose property nodes wait with " Profile" sets to be made; with groups, those whose
// " Element Specific" group waits with them.
std::size_t objects_waiting_with_sets(const Ifc_Tree& tree, bool groups = false) {
    std::size_t waiting = 0;
    for (uint32_t i = 1; i < tree.entities.count(); ++i)
        if (const auto* object = dynamic_cast<const Ifc_Object*>(tree.entities.made_at(static_cast<int32_t>(i)))) {
            Held_Maker maker{};
            bool waits = false;
            if (held_maker_of(object->property_node, maker, waits) && waits &&
                (!groups || maker.group_at != Held_Maker::no_second_place))
                ++waiting;
        }
    return waiting;
}

// Files read into trees of their own and merged one after the other into a model, as the viewer
// adds files; with made_first, the sets the products left are made in each file's tree before its
// merge (as every merge made them before).
struct Merged_Model {
    Merged_Model(const std::vector<std::string>& paths, int workers, bool made_first, bool groups = false) {
        Model_Load_Options options;
        options.geometry.workers = workers;
        for (const std::string& path : paths) {
            files.push_back(std::make_unique<Ifc_File_Node>(UnicodeString::from_utf8(path)));
            Ifc_Tree tree;
            const int result = load_file_into_tree(model, *files.back(), tree, options, [&](Ifc_Tree& built) {
                if (made_first && built.entities.held_rows != nullptr) built.entities.held_rows->make_made_runs();
                merge_model_tree(model, built);
                waiting_after_merges = objects_waiting_with_sets(model, groups);
                return model_load_ok;
            });
            BOOST_TEST_REQUIRE(result == model_load_ok);
        }
        model.make_current();
    }
    Merged_Model(const Merged_Model&) = delete;
    Merged_Model& operator=(const Merged_Model&) = delete;

    Recording_Ui_Services ui;
    Scoped_Ui_Services scope{ui};
    std::vector<std::unique_ptr<Ifc_File_Node>> files;
    Ifc_Tree model;
    std::size_t waiting_after_merges = 0;
};

} // namespace

BOOST_AUTO_TEST_SUITE(left_profile_sets)

// Sets a merge carries over unmade come out, when read in any order, with the ids, places,
// node-table slots and values of sets made before the merge and renumbered by it: a second file
// merged after the first, on one worker and eight.
BOOST_AUTO_TEST_CASE(sets_carried_unmade_by_merges_are_those_made_before_them) {
    const trees_test::Scratch_Folder folder("left_profile_merge");
    const std::vector<std::string> paths = {folder.write("first.ifc", mapped_items_model(160, 60)),
                                            folder.write("second.ifc", mapped_items_model(40, 25))};
    for (const int workers : {1, 8}) {
        BOOST_TEST_CONTEXT("workers " << workers) {
            const Merged_Model made_first(paths, workers, true);
            BOOST_TEST(made_first.waiting_after_merges == 0u);
            const std::vector<std::string> expected = property_lines(made_first.model, false);
            BOOST_TEST(profile_sets_in(expected) == 160u * 60u + 40u * 25u);
            for (const bool backwards : {false, true}) {
                const Merged_Model carried(paths, workers, false);
                // Every product of both files still waits with its sets after the merges.
                BOOST_TEST(carried.waiting_after_merges == 200u);
                BOOST_TEST(property_lines(carried.model, backwards) == expected, boost::test_tools::per_element());
            }
            // Made all at once, as a cache's writer makes them.
            const Merged_Model carried(paths, workers, false);
            BOOST_TEST_REQUIRE((carried.model.entities.held_rows != nullptr));
            carried.model.entities.held_rows->make_all();
            BOOST_TEST(objects_waiting_with_sets(carried.model) == 0u);
            BOOST_TEST(property_lines(carried.model, false) == expected, boost::test_tools::per_element());
        }
    }
}

// A file added as the viewer adds one keeps its products' sets waiting for their first reader.
BOOST_AUTO_TEST_CASE(a_file_added_to_a_model_keeps_its_sets_waiting) {
    const trees_test::Scratch_Folder folder("left_profile_added");
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Ifc_Tree model;
    Ifc_File_Tree pending;
    trees_test::queue_file(pending, folder.write("first.ifc", mapped_items_model(160, 60)));
    trees_test::queue_file(pending, folder.write("second.ifc", mapped_items_model(40, 25)));
    BOOST_TEST_REQUIRE(load_files(model, pending, {}).loaded == 2u);
    BOOST_TEST(objects_waiting_with_sets(model) == 200u);
    BOOST_TEST(profile_sets_in(property_lines(model, false)) == 160u * 60u + 40u * 25u);
    BOOST_TEST(objects_waiting_with_sets(model) == 0u);
}

// 160 objects of 60 mapped items: 28,000 rows, enough for the rows to be filled on the threads.
BOOST_AUTO_TEST_CASE(sets_read_in_any_order_are_those_made_at_the_load) {
    const trees_test::Scratch_Folder folder("left_profile_sets");
    const std::string path = folder.write("mapped.ifc", mapped_items_model(160, 60));
    Model_Load_Options one_worker;
    one_worker.geometry.workers = 1;
    trees_test::Loaded_File at_the_load(path, one_worker);
    BOOST_TEST_REQUIRE(at_the_load.result == model_load_ok);
    const std::vector<std::string> expected = property_lines(at_the_load.tree, false);
    BOOST_TEST(profile_sets_in(expected) == 160u * 60u);

    Model_Load_Options eight_workers;
    eight_workers.geometry.workers = 8;
    for (const bool backwards : {false, true}) {
        trees_test::Loaded_File threads(path, eight_workers);
        BOOST_TEST_REQUIRE(threads.result == model_load_ok);
        BOOST_TEST(property_lines(threads.tree, backwards) == expected, boost::test_tools::per_element());
    }
}

// The sets a product left stand among those of the file as the sort put them: after the object's
// own group, before the file's sets, their rows in name order.
BOOST_AUTO_TEST_CASE(sets_made_late_stand_where_the_sort_put_them) {
    const trees_test::Scratch_Folder folder("left_profile_place");
    const std::string path = folder.write("mapped.ifc", mapped_items_model(160, 60));
    Model_Load_Options eight_workers;
    eight_workers.geometry.workers = 8;
    trees_test::Loaded_File loaded(path, eight_workers);
    BOOST_TEST_REQUIRE(loaded.result == model_load_ok);
    std::size_t products = 0;
    for (const Smp_Node* n = loaded.tree.first(); n != nullptr; n = n->next()) {
        const auto* node = static_cast<const Ifc_Tree_Node*>(n);
        if (!node->has_product() || node->get_product()->Representation == nullptr) continue;
        const Ifc_Tree_Node* holder = node->property_node();
        BOOST_TEST_REQUIRE(holder != nullptr);
        std::vector<std::string> names;
        for (const Smp_Node* c = holder->first_child(); c != nullptr; c = c->next_sibling())
            names.push_back(utf8(static_cast<const Ifc_Tree_Node*>(c)->get_name()));
        BOOST_TEST_REQUIRE(names.size() >= 62u);
        BOOST_TEST(names.front() == " Element Specific");
        for (std::size_t i = 1; i <= 60; ++i)
            BOOST_TEST(names[i] == " Profile");
        BOOST_TEST(names[61] == "Pset_Rack");
        // The ids the sets take when made at the load: after the group's rows of the object itself
        // (Guid, Name, IfcEntity), a set and its two rows item after item, then the element's rows.
        const auto* group = static_cast<const Ifc_Tree_Node*>(holder->first_child());
        uint32_t own_rows_end = 0;
        uint32_t predefined_type = 0;
        for (const Smp_Node* r = group->first_child(); r != nullptr; r = r->next_sibling()) {
            const auto* row = static_cast<const Ifc_Tree_Node*>(r);
            if (utf8(row->get_name()) == "PredefinedType")
                predefined_type = row->step_id;
            else
                own_rows_end = std::max(own_rows_end, row->step_id + 1);
        }
        uint32_t next = own_rows_end;
        for (const Smp_Node* c = group->next_sibling(); c != nullptr && next != 0; c = c->next_sibling()) {
            const auto* set = static_cast<const Ifc_Tree_Node*>(c);
            if (utf8(set->get_name()) != " Profile") break;
            BOOST_TEST(set->step_id == next);
            BOOST_TEST_REQUIRE(set->child_count() == 2);
            const auto* x = static_cast<const Ifc_Tree_Node*>(set->first_child());
            BOOST_TEST(utf8(x->get_name()) == "XDim");
            BOOST_TEST(x->step_id == next + 1);
            BOOST_TEST(static_cast<const Ifc_Tree_Node*>(x->next_sibling())->step_id == next + 2);
            next += 3;
        }
        BOOST_TEST(next == own_rows_end + 3 * 60);
        BOOST_TEST(predefined_type == next);
        ++products;
    }
    BOOST_TEST(products == 160u);
}

// The built elements' own " Element Specific" groups wait with their " Profile" sets, one run of
// ids each, and come out where the sort put them and with the ids the fill gave them: with file
// sets named to sort before the group and between it and the " Profile" sets (the run's sets then
// stand at two places) or with none between, read in any order, made all at once, or carried by
// merges, on one worker or eight.
BOOST_AUTO_TEST_CASE(groups_left_with_their_sets_are_those_made_at_the_load) {
    const trees_test::Scratch_Folder folder("left_element_groups");
    const std::vector<std::vector<std::string>> shared_sets = {{}, {" Alpha", " Notes", "Pset_Shared"}};
    for (std::size_t v = 0; v < shared_sets.size(); ++v) {
        BOOST_TEST_CONTEXT("shared sets " << shared_sets[v].size()) {
            const std::vector<std::string> paths = {
                folder.write("first" + std::to_string(v) + ".ifc", mapped_items_model(1000, 4, shared_sets[v])),
                folder.write("second" + std::to_string(v) + ".ifc", mapped_items_model(700, 3, shared_sets[v]))};
            Model_Load_Options one_worker;
            one_worker.geometry.workers = 1;
            trees_test::Loaded_File first(paths[0], one_worker);
            BOOST_TEST_REQUIRE(first.result == model_load_ok);
            BOOST_TEST(objects_waiting_with_sets(first.tree, true) == 1000u);
            const std::vector<std::string> expected = property_lines(first.tree, false);
            BOOST_TEST(profile_sets_in(expected) == 1000u * 4u);
            // Where the sort put the group and the sets, and the ids the fill gave them: the
            // group, its rows Guid, Name and IfcEntity, a set and its two rows item after item,
            // then PredefinedType; the group's rows in name order.
            std::vector<std::string> names = {" Element Specific", " Profile", " Profile", " Profile", " Profile",
                                              "Pset_Rack"};
            if (!shared_sets[v].empty()) {
                names.insert(names.begin(), " Alpha");
                names.insert(names.begin() + 2, " Notes");
                names.push_back("Pset_Shared");
            }
            std::size_t products = 0;
            for (const Smp_Node* n = first.tree.first(); n != nullptr; n = n->next()) {
                const auto* node = static_cast<const Ifc_Tree_Node*>(n);
                if (!node->has_product() || node->get_product()->Representation == nullptr) continue;
                const Ifc_Tree_Node* holder = node->property_node();
                BOOST_TEST_REQUIRE(holder != nullptr);
                std::vector<std::string> standing;
                const Ifc_Tree_Node* group = nullptr;
                std::vector<const Ifc_Tree_Node*> sets;
                for (const Smp_Node* c = holder->first_child(); c != nullptr; c = c->next_sibling()) {
                    const auto* child = static_cast<const Ifc_Tree_Node*>(c);
                    standing.push_back(utf8(child->get_name()));
                    if (standing.back() == " Element Specific") group = child;
                    if (standing.back() == " Profile") sets.push_back(child);
                }
                // The computed rows' sets follow.
                BOOST_TEST_REQUIRE(standing.size() >= names.size());
                standing.resize(names.size());
                BOOST_TEST_REQUIRE(standing == names, boost::test_tools::per_element());
                std::vector<std::string> rows;
                for (const Smp_Node* r = group->first_child(); r != nullptr; r = r->next_sibling())
                    rows.push_back(utf8(static_cast<const Ifc_Tree_Node*>(r)->get_name()) + " #" +
                                   std::to_string(static_cast<const Ifc_Tree_Node*>(r)->step_id));
                const uint32_t g = group->step_id;
                const auto row = [g](const char* name, uint32_t after) {
                    return std::string(name) + " #" + std::to_string(g + after);
                };
                const std::vector<std::string> expected_rows = {row("Guid", 1), row("IfcEntity", 3), row("Name", 2),
                                                                row("PredefinedType", 4 + 3 * 4)};
                BOOST_TEST(rows == expected_rows, boost::test_tools::per_element());
                for (std::size_t k = 0; k < sets.size(); ++k) {
                    BOOST_TEST(sets[k]->step_id == g + 4 + 3 * k);
                    BOOST_TEST_REQUIRE(sets[k]->child_count() == 2);
                    BOOST_TEST(static_cast<const Ifc_Tree_Node*>(sets[k]->first_child())->step_id == g + 5 + 3 * k);
                }
                ++products;
            }
            BOOST_TEST(products == 1000u);

            Model_Load_Options eight_workers;
            eight_workers.geometry.workers = 8;
            for (const bool backwards : {false, true}) {
                trees_test::Loaded_File threads(paths[0], eight_workers);
                BOOST_TEST_REQUIRE(threads.result == model_load_ok);
                BOOST_TEST(objects_waiting_with_sets(threads.tree, true) == 1000u);
                BOOST_TEST(property_lines(threads.tree, backwards) == expected, boost::test_tools::per_element());
            }
            trees_test::Loaded_File all(paths[0], eight_workers);
            BOOST_TEST_REQUIRE((all.tree.entities.held_rows != nullptr));
            all.tree.entities.held_rows->make_all();
            BOOST_TEST(objects_waiting_with_sets(all.tree) == 0u);
            BOOST_TEST(property_lines(all.tree, false) == expected, boost::test_tools::per_element());

            const Merged_Model made_first(paths, 8, true, true);
            const std::vector<std::string> merged = property_lines(made_first.model, false);
            const Merged_Model carried(paths, 8, false, true);
            // Sets standing apart are made by the merge; together they go on waiting.
            BOOST_TEST(carried.waiting_after_merges == (shared_sets[v].empty() ? 1700u : 0u));
            BOOST_TEST(property_lines(carried.model, true) == merged, boost::test_tools::per_element());
        }
    }
}

BOOST_AUTO_TEST_SUITE_END()
