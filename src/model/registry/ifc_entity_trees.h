// An entity's own tree of tree nodes (its property-panel groups and attribute rows)
// in the binary model cache, the walks over such a tree, and the inverse references
// that let a revision comparison null the fields that refer to a deleted entity.
#pragma once

#include <cstdint>
#include <vector>

class Ifc_Entity_Table;
class Ifc_Node;
class Ifc_Tree_Node;
class KvBuff;

// Node records nested deeper than this are refused with KvReadException: a crafted
// cache could otherwise nest them until the stack runs out.
constexpr int max_tree_node_depth = 256;

// Node record markers.
constexpr uint8_t tree_node_marker = 9;
constexpr uint8_t tree_children_start = 8;
constexpr uint8_t tree_children_end = 10;

// Appends the tree-node block of the entity: a 32-bit length, then the record of its
// tree node with the whole subtree (length 0 without a tree node). The entities the
// nodes refer to are written to the cache file first. GUI thread.
void write_tree_node_ref(Ifc_Node* entity, KvBuff& record, KvBuff& scratch, int file);
// Reads the block and gives the root node read from it to the entity (set_tree_node).
// Throws KvReadException on short data or nesting beyond max_tree_node_depth; the
// nodes read so far are then freed.
void read_tree_node_ref(Ifc_Node* entity, KvBuff& record);
// The same for an object's property node, whose subtree waits (model/registry/waiting_properties.h)
// when the thread has a waiting subtree sink and a deferred node list, and every node of the
// subtree below the root is one of a waiting entity: the root is made, the block checked as the
// read checks it (the same KvReadException) and copied, and its nodes' ids listed for the node
// table with the subtree's mark.
void read_property_tree_ref(Ifc_Node* entity, KvBuff& record);

void write_tree_node_record(Ifc_Tree_Node* node, KvBuff& out, KvBuff& scratch, int file);
void write_tree_node_fields(const Ifc_Tree_Node* node, KvBuff& out);
// Null, consuming nothing, unless the next byte is the node marker. The caller owns
// the node returned. A record that fails frees what it read (Read_Node_Deleter).
Ifc_Tree_Node* read_tree_node_record(KvBuff& in, int depth = 0);
// Unlinks a node read and then dropped, with its subtree, from the products whose tree nodes they
// became (by their entity or by their id): the products outlive them in the entity table.
void release_product_links(Ifc_Tree_Node* root);
// Deletes such a node after release_product_links.
struct Read_Node_Deleter {
    void operator()(Ifc_Tree_Node* node) const;
};
void read_tree_node_children(Ifc_Tree_Node* node, KvBuff& in, int depth = 0);
// A node from its fields block: registered under its STEP id when that is not 0. With a current
// node table, an id past it and the current entity table throws KvReadException.
Ifc_Tree_Node* read_tree_node_fields(KvBuff& fields);

// A new node with that STEP id whose entity is the one registered at the id (the
// product's tree node when it is a product), entered in the tree-node table.
Ifc_Tree_Node* ifc_tree_node_new(uint32_t step_id);

// While one is set on a thread, ifc_tree_node_new there makes its nodes and looks up their
// entities but leaves the rest (the tree-node table, the product's tree node) to
// register_deferred_tree_nodes: the model cache reader's helper threads make nodes side by side,
// and the reader enters them in the order of the records that made them (sequence, set by the
// caller before each record). A deferred node must not be freed before it is registered.
struct Deferred_Tree_Nodes {
    // 16 bytes, not 32 with the product's address: the railway cache's helpers keep 250,000 of them,
    // in arrays that double as they grow, and each first touch of fresh memory costs a page fault
    // for every 4 KiB.
    struct Node {
        std::uint32_t ordered; // the sequence, and in its top bit whether the node is its id's product's
        std::uint32_t step_id; // the node's (a run's first), kept here for the walks that share the ids
        // A node, or the mark of a waiting subtree (odd) for a run of ids from step_id: the run's
        // length less one in the top 16 bits, which no address of this process uses (checked when
        // the entry is made). A subtree's ids come in a few runs (the railway cache's 9,762
        // subtrees hold 253,306 ids in 28,830 runs): one entry a run, not one an id.
        Ifc_Tree_Node* node;
        std::uint32_t sequence() const { return ordered & ~product_bit; }
        // The node was made for the product at its id (found again there, in the entity table).
        bool for_product() const { return (ordered & product_bit) != 0; }
        // How many ids from step_id take what entered() gives.
        std::uint32_t id_count() const {
            const auto bits = reinterpret_cast<std::uintptr_t>(node);
            return (bits & 1) != 0 ? static_cast<std::uint32_t>(bits >> run_shift) + 1 : 1;
        }
        Ifc_Tree_Node* entered() const {
            const auto bits = reinterpret_cast<std::uintptr_t>(node);
            return (bits & 1) != 0 ? reinterpret_cast<Ifc_Tree_Node*>(bits & address_bits) : node;
        }
        // The entry of a subtree's mark for count ids from first_id (1 to most_run_ids). A mark
        // whose address uses the top bits fits no entry: its subtree is read at once.
        static bool run_fits(const Ifc_Tree_Node* mark, std::uint32_t count) {
            return count >= 1 && count <= most_run_ids &&
                   (reinterpret_cast<std::uintptr_t>(mark) & ~address_bits) == 0;
        }
        static Node waiting_run(std::uint32_t sequence, std::uint32_t first_id, std::uint32_t count,
                                Ifc_Tree_Node* mark) {
            const auto bits = reinterpret_cast<std::uintptr_t>(mark) | std::uintptr_t{count - 1} << run_shift;
            return {sequence, first_id, reinterpret_cast<Ifc_Tree_Node*>(bits)};
        }
        static constexpr std::uint32_t product_bit = std::uint32_t{1} << 31;
        static constexpr int run_shift = 48;
        static constexpr std::uintptr_t address_bits = (std::uintptr_t{1} << run_shift) - 1;
        static constexpr std::uint32_t most_run_ids = std::uint32_t{1} << 16;
        static_assert(sizeof(std::uintptr_t) == 8, "a run's length sits above a 48-bit address");
    };
    // The record being read: a cache of at most 4 GiB holds fewer than 2^31 records (an item takes
    // nine bytes at least), so the top bit of a node's sequence is free.
    std::uint32_t sequence = 0;
    std::vector<Node> nodes;
    // Set when a node was made for an earlier record than the one before it: only such a list is
    // put in order (a walk over a quarter of a million nodes to find each list in order already
    // held up the entering by more than a millisecond).
    bool out_of_order = false;
};
void set_deferred_tree_nodes(Deferred_Tree_Nodes* deferred) noexcept;
Deferred_Tree_Nodes* deferred_tree_nodes_of_thread() noexcept;
// Registers the nodes of all the lists in the order of their sequences (a list's own nodes in
// the order they were made), and empties the lists.
void register_deferred_tree_nodes(std::vector<Deferred_Tree_Nodes*> lists);
// The same in two steps, for threads that share the ids: the lists put in order once, then the
// nodes of ids from first_id up to end_id (a node's product is the entity at its id) entered in
// that order, which threads of ranges inside the current node table's count may do side by side.
// The caller empties the lists.
void order_deferred_tree_nodes(const std::vector<Deferred_Tree_Nodes*>& lists);
void enter_deferred_tree_nodes(const std::vector<Deferred_Tree_Nodes*>& lists, uint32_t first_id,
                               uint32_t end_id);
// Appends the entries of a waiting subtree's node ids (any order, repeats allowed) to the list, for
// the current record: one entry a run of consecutive ids. The ids are sorted on the way.
void defer_waiting_subtree_ids(Deferred_Tree_Nodes& list, std::vector<uint32_t>& ids, Ifc_Tree_Node* mark);

// Renumbers the entity of every node of the subtree, in pre-order.
void renumber_node_entities(Ifc_Entity_Table& target, Ifc_Entity_Table& source, Ifc_Tree_Node* node);
// Nulls the entity of every node of the subtree, so that deleting the nodes leaves
// the entities alone; returns null.
Ifc_Tree_Node* detach_node_entities(Ifc_Tree_Node* node);
// Deletes a holder node an entity owns, after clearing the entity pointers of its
// subtree (the row and set entities belong to the entity table, which may have freed
// them already), and nulls it.
void free_holder_node(Ifc_Tree_Node*& holder);
// Frees the old holder (unless it is the node) and keeps the node.
void replace_holder_node(Ifc_Tree_Node*& holder, Ifc_Tree_Node* node);
// Deletes the node and its children (their entities stay registered); with the
// flag, also the parent when it is left without children (not further up).
bool delete_tree_node(Ifc_Tree_Node* node, bool delete_empty_parent);

// Registers the address of a pointer field under the entity it points to (nothing
// for a null field or a null pointer). Revision comparison only, GUI thread.
void register_inverse_reference(Ifc_Node** field);
// Nulls every field registered under the entity, last first, and forgets them.
void clear_inverse_references(const Ifc_Node* entity);
// Forgets every registered field; the end of a revision comparison.
void clear_inverse_reference_map();
