// Tree-node blocks of an entity's own tree in the model cache, the walks over such a
// tree, and the inverse references a revision comparison clears.
#include "model/registry/ifc_entity_trees.h"

#include "model/core/ifc_model_globals.h"
#include "model/core/ifc_roots.h"
#include "model/product/ifc_tree_node.h"
#include "model_test_support.h"

#include "core/kv_buff.h"

#include <boost/test/unit_test.hpp>

#include <memory>
#include <random>
#include <vector>

namespace {

struct Tree_Fixture : Model_Fixture {
    // The node table is the fixture's own, while the inverse reference map is a global that can
    // remain from an earlier test, so it is made only when still null.
    Tree_Fixture() {
        current_node_table = &nodes;
        if (inverse_reference_map == nullptr) init_model_globals();
    }
    // This runs before the member nodes is destroyed, so the global never points at a dead table.
    ~Tree_Fixture() { current_node_table = nullptr; }

    // An entity registered at the id.
    Ifc_Object* object(int32_t id) {
        auto* entity = new Ifc_Object();
        entity->id = id;
        register_entity(entity);
        return entity;
    }

    Dptr_vct<Ifc_Tree_Node*> nodes{16};
};

std::vector<uint8_t> block_bytes(Ifc_Node& entity) {
    KvBuff record;
    KvBuff scratch;
    write_tree_node_ref(&entity, record, scratch, -1);
    return std::vector<uint8_t>(record.data(), record.data() + record.size());
}

void read_block(Ifc_Node& entity, const std::vector<uint8_t>& bytes) {
    KvBuff record;
    record.attach(bytes.data(), static_cast<uint32_t>(bytes.size()));
    read_tree_node_ref(&entity, record);
}

// Steps i times from the first child, so 0 is the first. With too few children the walk ends at
// null, which dynamic_cast passes on.
Ifc_Tree_Node* child(const Smp_Node* node, int i) {
    Smp_Node* c = node->first_child();
    while (c != nullptr && i-- > 0)
        c = c->next_sibling();
    return dynamic_cast<Ifc_Tree_Node*>(c);
}

// A tree's records as nested calls write them, one call a node: the writer's loop must give
// these bytes.
void write_nested(Ifc_Tree_Node* node, KvBuff& out) {
    out.write_byte(tree_node_marker);
    KvBuff fields;
    write_tree_node_fields(node, fields);
    out.write_buffer(fields);
    if (node->first_child() == nullptr) return;
    out.write_byte(tree_children_start);
    for (Smp_Node* c = node->first_child(); c != nullptr; c = c->next_sibling())
        write_nested(static_cast<Ifc_Tree_Node*>(c), out);
    out.write_byte(tree_children_end);
}

std::vector<uint8_t> bytes_of(const KvBuff& buffer) {
    return std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.size());
}

} // namespace

BOOST_FIXTURE_TEST_SUITE(entity_trees, Tree_Fixture)

// Trees of any shape come out as nested calls wrote them: leaves, fans, runs of only children
// and siblings after deep subtrees; a chain of a million levels (which nested calls could not
// write on a thread's stack) too.
BOOST_AUTO_TEST_CASE(trees_of_any_depth_are_written_as_nested_calls_wrote_them) {
    std::minstd_rand random(7);
    auto root = std::make_unique<Ifc_Tree_Node>(1, 17);
    std::vector<Ifc_Tree_Node*> made{root.get()};
    Ifc_Tree_Node* deepest = root.get();
    for (uint32_t i = 2; i < 4000; ++i) {
        // Mostly below the last node made, so that the tree grows some hundreds of levels deep.
        Ifc_Tree_Node* parent = random() % 3 != 0 ? made.back() : made[random() % made.size()];
        // About one node in five goes below the deepest so far, which drives the depth, while the
        // others vary the shape. The fixed seed gives the same tree in each run.
        if (random() % 5 == 0) parent = deepest;
        auto* node = new Ifc_Tree_Node(i, static_cast<int16_t>(random() % 900));
        node->set_expanded(random() % 2 == 0);
        parent->append_child(node);
        made.push_back(node);
        // The depth counts from the root only once the node hangs below its parent, so this comes
        // after append_child.
        if (node->depth() > deepest->depth()) deepest = node;
    }
    BOOST_TEST_REQUIRE(deepest->depth() > 300);
    KvBuff written;
    KvBuff scratch;
    write_tree_node_record(root.get(), written, scratch, -1);
    KvBuff nested;
    write_nested(root.get(), nested);
    BOOST_TEST(bytes_of(written) == bytes_of(nested));

    constexpr std::size_t levels = 1000000;
    // Made from the leaf up: a node is put below one not in a tree yet.
    auto chain = std::make_unique<Ifc_Tree_Node>(static_cast<uint32_t>(levels), 436);
    for (std::size_t i = levels - 1; i > 0; --i) {
        auto parent = std::make_unique<Ifc_Tree_Node>(static_cast<uint32_t>(i), 17);
        // release hands the chain made so far to its new parent, which then becomes the chain. The
        // leaf has step id 1000000 and the top ends with 1.
        parent->append_child(chain.release());
        chain = std::move(parent);
    }
    KvBuff deep;
    write_tree_node_record(chain.get(), deep, scratch, -1);
    // A marker and the fields block of each node, the children's marks around all but the leaf's.
    constexpr std::size_t node_bytes = 1 + 4 + 18;
    // A node takes 1 + 4 + 18 = 23 bytes, and each node but the leaf adds two marks: 23000000 +
    // 1999998 = 24999998.
    BOOST_TEST(deep.size() == levels * node_bytes + (levels - 1) * 2);
    const std::vector<uint8_t> bytes = bytes_of(deep);
    BOOST_TEST(bytes[node_bytes] == tree_children_start);
    // Each level above the leaf puts 23 bytes and a start mark before its child, so the leaf's
    // marker is at 999999 * 24 = 23999976. Behind the leaf come the 999999 end marks.
    BOOST_TEST(bytes[(levels - 1) * (node_bytes + 1)] == tree_node_marker);
    BOOST_TEST(bytes.back() == tree_children_end);
}

BOOST_AUTO_TEST_CASE(entity_without_tree_node_writes_an_empty_block) {
    Ifc_Object* entity = object(3);
    const std::vector<uint8_t> bytes = block_bytes(*entity);
    // The four bytes are the block's length, 0, and nothing follows it.
    BOOST_TEST(bytes == std::vector<uint8_t>({0, 0, 0, 0}));
    Ifc_Object read;
    read_block(read, bytes);
    BOOST_TEST(read.get_tree_node() == nullptr);
}

BOOST_AUTO_TEST_CASE(node_with_two_children_round_trips_with_selection_cleared) {
    Ifc_Object* owner = object(3);
    Ifc_Object* first_row = object(11);
    auto* root = new Ifc_Tree_Node(0, 17);
    auto* a = new Ifc_Tree_Node(11, 436);
    a->entity = first_row;
    // The selected flag is set to see it gone after the read, while the visible flag has to
    // survive.
    a->view_flags = node_visible | node_selected | node_active;
    auto* b = new Ifc_Tree_Node(0, 934);
    b->set_expanded(true);
    root->append_child(a);
    root->append_child(b);
    owner->set_tree_node(root);

    const std::vector<uint8_t> bytes = block_bytes(*owner);
    // length, 9, 18-byte fields block, 8, two child records, 10
    const uint32_t record_size = 1 + 4 + 18;
    // 4 + 23 + 1 + 2 * 23 + 1 = 75 bytes; the two children are leaves and so have no marks of
    // their own.
    BOOST_TEST(bytes.size() == 4u + record_size + 1 + 2 * record_size + 1);
    BOOST_TEST(bytes[4] == tree_node_marker);
    BOOST_TEST(bytes[4 + record_size] == tree_children_start);
    BOOST_TEST(bytes[4 + record_size + 1] == tree_node_marker);
    BOOST_TEST(bytes.back() == tree_children_end);

    Ifc_Object read;
    read.id = 5;
    read_block(read, bytes);
    Ifc_Tree_Node* back = read.get_tree_node();
    BOOST_TEST_REQUIRE(back != nullptr);
    BOOST_TEST(back->type_code == 17);
    BOOST_TEST(back->step_id == 0u);
    BOOST_TEST(back->child_count() == 2);
    BOOST_TEST(child(back, 0)->type_code == 436);
    BOOST_TEST(child(back, 0)->step_id == 11u);
    // The entity comes back by its id: 11 is where object() registered first_row, so an entity has
    // to be registered before the tree that names it is read.
    BOOST_TEST(child(back, 0)->entity == first_row);
    BOOST_TEST(!child(back, 0)->is_selected());
    BOOST_TEST(child(back, 0)->is_visible());
    BOOST_TEST(child(back, 1)->type_code == 934);
    BOOST_TEST(child(back, 1)->is_expanded());
    BOOST_TEST(nodes[11] == child(back, 0)); // nodes with an id enter the node table
}

BOOST_AUTO_TEST_CASE(leaf_before_a_sibling_leaves_the_marker_for_the_parent) {
    auto* root = new Ifc_Tree_Node(0, 17);
    auto* leaf = new Ifc_Tree_Node(0, 436);
    // The node leaf has a child here, and a sibling follows it. In marks the tree reads 9, 8, 9,
    // 8, 9, 10, 9, 10, where the first 10 closes the children of leaf. The 9 after it starts the
    // second child of root and must not be taken for another child of leaf.
    leaf->append_child(new Ifc_Tree_Node(0, 1));
    root->append_child(leaf);
    root->append_child(new Ifc_Tree_Node(0, 437));
    Ifc_Object* owner = object(3);
    owner->set_tree_node(root);
    Ifc_Object read;
    read_block(read, block_bytes(*owner));
    BOOST_TEST_REQUIRE(read.get_tree_node() != nullptr);
    BOOST_TEST(read.get_tree_node()->child_count() == 2);
    BOOST_TEST(child(read.get_tree_node(), 0)->child_count() == 1);
    BOOST_TEST(child(read.get_tree_node(), 1)->type_code == 437);
}

BOOST_AUTO_TEST_CASE(record_that_is_no_node_gives_null_and_consumes_nothing) {
    // 7 is not the node marker. The reader has to look at the byte without taking it, so that its
    // caller can still read it.
    const uint8_t bytes[] = {7, 9};
    KvBuff in;
    in.attach(bytes, sizeof bytes);
    BOOST_TEST(read_tree_node_record(in) == nullptr);
    BOOST_TEST(in.remaining() == 2u);
}

BOOST_AUTO_TEST_CASE(nodes_nested_without_end_are_refused) {
    std::vector<uint8_t> block;
    for (int i = 0; i < 100000; ++i) {
        block.push_back(tree_node_marker);
        // Size 18 in four bytes, then 18 bytes of fields with type code 17. Each round opens a
        // children list and none is closed, so the block has 100000 open levels in 2400000 bytes
        // and reading it has to end with an exception.
        const uint8_t fields[] = {18, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 17, 0, 0, 0, 0, 0};
        block.insert(block.end(), std::begin(fields), std::end(fields));
        block.push_back(tree_children_start);
    }
    KvBuff in;
    in.attach(block.data(), static_cast<uint32_t>(block.size()));
    BOOST_CHECK_THROW(read_tree_node_record(in), KvReadException);
}

BOOST_AUTO_TEST_CASE(truncated_fields_throw) {
    // The size promises 18 bytes of fields and two follow.
    const uint8_t bytes[] = {tree_node_marker, 18, 0, 0, 0, 1, 2};
    KvBuff in;
    in.attach(bytes, sizeof bytes);
    BOOST_CHECK_THROW(read_tree_node_record(in), KvReadException);
}

BOOST_AUTO_TEST_CASE(deleting_the_last_row_deletes_its_group_but_not_the_groups_parent) {
    Ifc_Object* row_entity = object(12);
    auto root = std::make_unique<Ifc_Tree_Node>(0, 17);
    auto* group = new Ifc_Tree_Node(0, 934);
    auto* row = new Ifc_Tree_Node(12, 436);
    row->entity = row_entity;
    group->append_child(row);
    root->append_child(group);
    // Removing the row would leave its group empty, so the group is deleted with it, and neither
    // pointer may be used after this. The root ends up empty too but stays, still owned by the
    // test.
    BOOST_TEST(delete_tree_node(row, true));
    BOOST_TEST(root->first_child() == nullptr);
    BOOST_TEST(entity_by_id(12) == row_entity); // the entity stays registered
}

BOOST_AUTO_TEST_CASE(detach_and_renumber_walk_only_the_subtree) {
    Ifc_Object* inside = object(4);
    Ifc_Object* outside = object(6);
    auto top = std::make_unique<Ifc_Tree_Node>(0, 17);
    auto* root = new Ifc_Tree_Node(0, 17);
    auto* row = new Ifc_Tree_Node(4, 436);
    row->entity = inside;
    root->append_child(row);
    auto* sibling = new Ifc_Tree_Node(6, 436);
    sibling->entity = outside;
    // This gives root a parent and, with the next line, a sibling, so a walk that went on to the
    // sibling of its starting node would reach entity 6.
    top->append_child(root);
    top->append_child(sibling);
    BOOST_TEST(detach_node_entities(root) == nullptr);
    BOOST_TEST(row->entity == nullptr);
    BOOST_TEST(sibling->entity == outside);
}

BOOST_AUTO_TEST_CASE(clearing_inverse_references_nulls_the_fields_and_empties_the_map) {
    Ifc_Object* product = object(8);
    Ifc_Node* relating = product;
    Ifc_Node* related = product;
    Ifc_Node* other = object(9);
    // What is registered is the address of the pointer, filed under the entity it points at, which
    // lets a later clear null the field itself. The pointer has to stay in place for as long as it
    // is registered.
    register_inverse_reference(&relating);
    register_inverse_reference(&related);
    register_inverse_reference(&other);
    clear_inverse_references(product);
    BOOST_TEST(relating == nullptr);
    BOOST_TEST(related == nullptr);
    BOOST_TEST(other != nullptr);
    BOOST_TEST(inverse_reference_map->count(product) == 0u);
    // other is a local and still registered, so its address has to leave the global map before the
    // test ends.
    clear_inverse_reference_map();
    BOOST_TEST(inverse_reference_map->empty());
}

BOOST_AUTO_TEST_SUITE_END()
