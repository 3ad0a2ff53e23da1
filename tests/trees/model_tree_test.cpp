/*
 * Exercises a model's entity and node tables, its tree and its bounding boxes, on trees put
 * together by hand and on files read from disk. The helper build_file turns a file's records into
 * entities and nodes under the project's node and returns counts for two of the tests to check.
 * The other tests fill a model directly and then clear, delete, move, write or measure it. They
 * share global state: the current tables, the current strings pool and the model offset. A pointer
 * into a local model must be put back before that model is gone, so the closing lines of a test
 * matter.
 */
#include "trees_test_support.h"
#include "property_test_support.h"
#include "model/registry/ifc_entity_registry.h"
#include "model/core/ifc_placements.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_property_sets.h"
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"
#include "trees/model_loading.h"
#include "trees/step_record_store.h"

#include "core/kv_buff.h"
#include "core/kv_file.h"
#include "core/ui_services.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_file.h"
#include "step/step_entity.h"
#include "step/step_record_table.h"

#include <boost/test/unit_test.hpp>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using trees_test::sample;

namespace {

// What a loaded file gives: its products with tree nodes, hung under the project's node.
struct Built_File {
    // Stays -1 until the load returns, so a load that never finished cannot pass for the 0 the
    // tests expect.
    int result = -1;
    int products = 0;
    int placed = 0;
    int walked = 0;
    // Also true when no product has a placement, since no matrix is looked at then; the tests
    // therefore check placed as well.
    bool matrices_finite = true;
};

// Loads the file in two passes over its records, first the project, then the products, and
// afterwards walks the finished tree twice, by node links and by Product_Walker, so that the two
// counts can be compared.
Built_File build_file(const std::string& path) {
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Step_Record_Store table;
    Ifc_Tree model;
    Ifc_File_Frame frame;
    Built_File built;
    Ifc_File file;
    file.path = UnicodeString::from_utf8(path);
    // The pool belongs to the local model, so the previous one is kept and put back before the
    // return.
    KV::Strings_Pool* saved_pool = current_strings_pool;
    current_strings_pool = &model.strings;
    built.result = load_model_file(file, table, [&] {
        // The tables are prepared for the number of records before the passes below make any node
        // or entity.
        model.prepare_tables(table.count());
        current_loading_file = &frame;
        Ifc_Tree_Node* root = nullptr;
        // Ids start at 1. The loop does not stop at a hit, so with several projects the last one
        // becomes the root.
        for (uint32_t id = 1; id < table.count(); ++id)
            if (const Step_Entity* r = table.at(id); r != nullptr && r->type_code == IfcProject)
                root = tree_node_for_record(r, nullptr);
        BOOST_REQUIRE(root != nullptr);
        model.add(root);
        frame.root = root;
        for (uint32_t id = 1; id < table.count(); ++id) {
            const Step_Entity* r = table.at(id);
            Ifc_Node* e = create_or_find_entity(r);
            // A product whose id already has a node is skipped, so the loop does not hang it in
            // the tree a second time.
            if (e == nullptr || !e->is_product() || node_table_lookup(id) != nullptr) continue;
            root->add_child(tree_node_for_record(r, root));
        }
        // The frame is a local of build_file, so the global pointer to it is cleared as soon as
        // the nodes are built.
        current_loading_file = nullptr;
    });
    for (Smp_Node* n = model.first(); n != nullptr; n = n->next()) {
        Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
        if (p == nullptr) continue;
        ++built.products;
        // Holds for one node per product: if two nodes showed the same product, its single back
        // pointer could match just one of them.
        BOOST_TEST((p->tree_node == n));
        if (p->ObjectPlacement == nullptr) continue;
        ++built.placed;
        OpenGL::Matrix m;
        p->get_model_matrix(m);
        for (double v : m.m)
            built.matrices_finite = built.matrices_finite && std::isfinite(v);
    }
    // Must come before the model is cleared, as the walker goes through the same tree.
    Product_Walker walker;
    for (Ifc_Product* p = walker.first_in_tree(model); p != nullptr; p = walker.next())
        ++built.walked;
    model.clear();
    current_strings_pool = saved_pool;
    return built;
}

} // namespace

BOOST_AUTO_TEST_SUITE(model_tree)

BOOST_AUTO_TEST_CASE(new_model_has_its_defaults) {
    Ifc_Tree model;
    BOOST_TEST(model.storey_merge == 5);
    BOOST_TEST(model.user_classification == 1);
    BOOST_TEST(model.geometry_built == 1);
    BOOST_TEST(model.cache_counter == 1);
    BOOST_TEST(model.bounds_min.x == DBL_MAX);
    // Capacity is reserved up front while count stays 0: no slot is in use yet.
    BOOST_TEST(model.nodes.capacity() >= model_table_capacity);
    BOOST_TEST(model.nodes.count() == 0u);
}

BOOST_AUTO_TEST_CASE(deleting_a_current_model_clears_the_current_pointers) {
    // On the heap, so that the model's destructor runs in the middle of the test and its effect on
    // the globals can be seen.
    auto* model = new Ifc_Tree();
    model->make_current();
    current_strings_pool = &model->strings;
    delete model;
    BOOST_TEST(current_entity_table == nullptr);
    BOOST_TEST(current_node_table == nullptr);
    BOOST_TEST(current_strings_pool == nullptr);
    Ifc_Tree_Node loose(5, 0); // touches no table when it goes
}

BOOST_AUTO_TEST_CASE(highest_id_and_taking_entities) {
    Ifc_Tree model;
    auto* e = new Ifc_Node();
    e->id = 9;
    BOOST_TEST(!model.put_entity(e));
    // An empty slot in the node table counts too: the entity has id 9, yet the highest id becomes
    // 11.
    model.nodes.set_at(11, nullptr);
    BOOST_TEST(model.highest_id() == 11u);
    BOOST_TEST(model.take_entity(9) == e);
    BOOST_TEST(model.take_entity(500) == nullptr);
    // Taking the entity out leaves its ownership with the caller, so the test deletes it.
    delete e;
}

BOOST_AUTO_TEST_CASE(clearing_a_model_deletes_products_with_their_nodes) {
    Ifc_Tree model;
    model.make_current();
    auto* p = new Ifc_Product();
    p->id = 3;
    model.put_entity(p);
    auto* node = new Ifc_Tree_Node(3, 0);
    node->entity = p;
    p->tree_node = node;
    register_tree_node(node);
    auto* root = new Ifc_Tree_Node(1, 0);
    model.add(root);
    root->append_child(node);
    Product_Walker walker;
    BOOST_TEST(walker.first_in_tree(model) == p);
    BOOST_TEST(walker.next() == nullptr);
    // The node's own product is not returned, only what lies below it would be.
    BOOST_TEST(walker.first_in_node(node) == nullptr); // an empty subtree ends at once
    model.clear();
    BOOST_TEST(model.entities.at(3) == nullptr);
    BOOST_TEST(node_table_lookup(3) == nullptr);
    current_entity_table = nullptr;
    current_node_table = nullptr;
}

// The table frees entities in id order, so the set goes before the object whose property node
// shows it: closing the model must not reach the freed set through that node.
BOOST_AUTO_TEST_CASE(closing_a_model_frees_an_object_after_the_set_its_property_node_shows) {
    auto* model = new Ifc_Tree();
    model->make_current();
    auto* set = new Ifc_Property_Set();
    // The lower id makes the set go first. With the two ids swapped the owner would be freed while
    // the set still lives, and the case would go untested.
    set->id = 1;
    model->put_entity(set);
    auto* owner = new Ifc_Project();
    owner->id = 2;
    model->put_entity(owner);
    auto* holder = new Ifc_Tree_Node(0, 17);
    holder->entity = owner;
    owner->set_tree_node(holder);
    auto* set_node = new Ifc_Tree_Node(1, 434);
    set_node->entity = set;
    holder->append_child(set_node);
    BOOST_TEST(owner->get_tree_node() == holder);
    delete model;
    BOOST_TEST(current_entity_table == nullptr);
}

BOOST_AUTO_TEST_CASE(small_building_gives_placed_products_with_tree_nodes) {
    // The path is built from the source folder, so the test does not depend on the working
    // directory.
    const Built_File built = build_file(std::string(TESSALINE_SOURCE_DIR) + "/samples/small_building.ifc");
    BOOST_TEST(built.result == 0);
    BOOST_TEST(built.products == 5); // site, building, storey, wall and slab
    BOOST_TEST(built.placed > 0);
    BOOST_TEST(built.walked == built.products);
    BOOST_TEST(built.matrices_finite);
}

BOOST_AUTO_TEST_CASE(buildingsmart_sample_gives_placed_products_with_tree_nodes) {
    const Built_File built =
        build_file(sample("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc"));
    BOOST_TEST(built.result == 0);
    BOOST_TEST(built.products >= 1);
    BOOST_TEST(built.placed >= 1);
    BOOST_TEST(built.walked == built.products);
    BOOST_TEST(built.matrices_finite);
}

BOOST_AUTO_TEST_CASE(moving_the_origin_moves_meshes_and_boxes) {
    // A model loaded before may have left its own origin behind.
    global_model_offset = OpenGL::Vector3d(0, 0, 0);
    Ifc_Tree model;
    model.make_current();
    auto* p = new Ifc_Product();
    p->id = 2;
    p->solids.push_back(std::make_unique<OpenGL::Solid>());
    p->solids.back()->add_quad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0});
    model.put_entity(p);
    auto* root = new Ifc_Tree_Node(1, 0);
    model.add(root);
    auto* node = new Ifc_Tree_Node(2, 0);
    node->entity = p;
    p->tree_node = node;
    root->append_child(node);
    OpenGL::Vector3d lo, hi;
    // Asks for the box before the move, so that a box already made has to follow the mesh.
    p->get_bounding_box(lo, hi);
    move_model_origin(model, 5, 0, 0);
    BOOST_TEST(global_model_offset.x == 5.0);
    // The quad spans x from 0 to 1; with the origin moved to 5 it spans 0 - 5 = -5 to 1 - 5 = -4.
    BOOST_TEST(model.bounds_min.x == -5.0);
    BOOST_TEST(model.bounds_max.x == -4.0);
    // The offset is global and would otherwise shift models of later tests.
    global_model_offset = OpenGL::Vector3d(0, 0, 0);
    model.clear();
}

BOOST_AUTO_TEST_CASE(cache_entities_are_written_once_each_in_id_order) {
    Ifc_Tree model;
    model.make_current();
    auto* placement = new Ifc_Local_Placement();
    placement->id = 4; // after the wall: written before it as a referenced entity, then skipped
    placement->type_code = IfcLocalPlacement;
    auto* p = new Ifc_Product();
    p->id = 2;
    p->type_code = IfcWall;
    p->ObjectPlacement = placement;
    auto* other = new Ifc_Node();
    other->id = 3;
    other->type_code = IfcRelAggregates;
    model.put_entity(placement);
    model.put_entity(p);
    model.put_entity(other);
    // The model's address in the name keeps it apart from files of other models alive at the same
    // time in this process.
    const auto path = std::filesystem::temp_directory_path() /
                      ("tessaline_trees_cache_" + std::to_string(reinterpret_cast<std::uintptr_t>(&model)));
    const int file = kvfh_open(UnicodeString::from_utf8(path.string()), kvfh_mode_empty_image,
                               kvfl_read_write | kvfl_create | kvfl_truncate_flag | kvfl_temporary);
    BOOST_TEST_REQUIRE(file >= 0);
    KvBuff scratch;
    int steps = 0;
    // Id 2, the wall, pulls in placement 4 ahead of itself; id 3 is turned down by the type
    // filter; id 4 is already written. The last callback counts ids visited, not records written.
    write_cache_entities(
        model, file, scratch, [](int code) { return code != IfcRelAggregates; }, nullptr, [&] { ++steps; });
    BOOST_TEST(steps == 4); // ids 1 to 4, the empty slot 1 included
    // Records: tag 5, type code, size, bytes; the placement comes first and only once, the
    // relationship is not cacheable.
    std::vector<int> types;
    const uint32_t size = kvfh_size(file);
    const uint8_t* data = kvfh_data_at(file, 0);
    // A header takes 1 + 4 + 4 = 9 bytes, and the loop ends when fewer remain. A record with 20
    // bytes of content moves the position on by 29.
    for (uint32_t at = 0; at + 9 <= size;) {
        BOOST_TEST_REQUIRE(data[at] == 5);
        int32_t type, length;
        // Copied bytewise because the fields follow a one-byte tag and need not be aligned for an
        // int32_t.
        std::memcpy(&type, data + at + 1, 4);
        std::memcpy(&length, data + at + 5, 4);
        types.push_back(type);
        at += 9 + static_cast<uint32_t>(length);
    }
    // The data pointer is not used past this point; the type codes were copied out.
    kvfh_close(file);
    BOOST_TEST((types == std::vector<int>{IfcLocalPlacement, IfcWall}));
    current_entity_table = nullptr;
    current_node_table = nullptr;
}

// A model whose products' boxes nobody has asked for yet (as one read from its cache) has its box
// from their mesh boxes made on helper threads: every product's mesh box and the model's box the
// same, bit for bit, as the boxes asked for one after the other.
BOOST_AUTO_TEST_CASE(the_models_box_from_boxes_made_on_helpers_is_the_one_made_in_turn) {
    for (const char* file : {"xBimTeam-XbimEssentials/SampleHouse4.ifc",
                             "buildingsmart-community-Sample-Test-Files/IFC-houten kozijnen.ifc"}) {
        BOOST_TEST_CONTEXT(file) {
            Text_Model model;
            model.file.path = UnicodeString::from_utf8(sample(file));
            BOOST_TEST_REQUIRE(load_model(model.tree, model.file, {}) == model_load_ok);
            std::vector<Ifc_Product*> products;
            for (Smp_Node* n = model.tree.first(); n != nullptr; n = n->next())
                if (Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product()) products.push_back(p);
            // Enough products for the helpers.
            BOOST_TEST_REQUIRE(products.size() >= 64u);
            // Gives plain doubles, compared below with no tolerance.
            const auto bits = [](const OpenGL::Vector3d& v) {
                return std::vector<double>{v.x, v.y, v.z};
            };
            // Drops the boxes the load may have made, so that update_bounds has to make them anew.
            for (Ifc_Product* p : products)
                p->reset_bounding_box();
            model.tree.update_bounds();
            const std::vector<double> min = bits(model.tree.bounds_min), max = bits(model.tree.bounds_max);
            std::vector<std::vector<double>> boxes;
            // Two entries per product: product i has its minimum at 2 * i and its maximum at 2 * i
            // + 1.
            for (Ifc_Product* p : products) {
                boxes.push_back(bits(p->mesh_min));
                boxes.push_back(bits(p->mesh_max));
            }
            // Without this second reset the walk below could find the boxes update_bounds left and
            // compare them with themselves.
            for (Ifc_Product* p : products)
                p->reset_bounding_box();
            OpenGL::Vector3d in_turn_min, in_turn_max;
            static_cast<Ifc_Tree_Node*>(model.tree.first())->get_bounds(in_turn_min, in_turn_max);
            // Rules out an empty box, which could come out equal both ways and prove nothing.
            BOOST_TEST(min[0] <= max[0]);
            BOOST_TEST(bits(in_turn_min) == min);
            BOOST_TEST(bits(in_turn_max) == max);
            for (std::size_t i = 0; i < products.size(); ++i) {
                BOOST_TEST(bits(products[i]->mesh_min) == boxes[2 * i]);
                BOOST_TEST(bits(products[i]->mesh_max) == boxes[2 * i + 1]);
            }
        }
    }
}

BOOST_AUTO_TEST_SUITE_END()
