// The object trees of a model cache (the model tree's top nodes with their subtrees), read at
// once on the reading thread or set aside on a thread of their own beside the records.
#pragma once

#include "core/kv_buff.h"
#include "model/registry/ifc_entity_trees.h"
#include "project/detail/cache_items.h"
#include "project/project_files.h"

#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

class Ifc_Node;
struct Reason_Text;
class Ifc_Tree;
class Ifc_Tree_Node;

namespace cache_detail {

// Reads the object trees' items (the model tree's top nodes with their subtrees) from a cache.
// Read at once, each node enters the node table and becomes its product's tree node as it is
// made, property branches go to their nodes' entities, and each top node joins the model. Read
// beside the records (set aside: a thread of its own, with this reader's list of deferred nodes
// set on it), the reader touches nothing the records' reading touches: the nodes are listed, and
// hand_over does the rest on the reading thread in the order of the reading, once the records
// and their nodes are in.
class Object_Tree_Reader {
public:
    Object_Tree_Reader(KvBuff& stream, Ifc_Tree& model, int sub_version, Cache_Read_Links& links,
                       bool set_aside)
        : stream_(stream), model_(model), sub_version_(sub_version), links_(links), set_aside_(set_aside) {}

    // The item whose tag was just read.
    void read_item();
    // The items from the stream's position with the markers between them, up to the first item
    // of another kind, where the stream stays.
    void read_items();
    Deferred_Tree_Nodes& deferred_nodes() { return nodes_; }
    // Reading thread; after the records' nodes are entered.
    void hand_over();

private:
    enum class Step_Kind : uint8_t { top, branch, dropped };
    struct Step {
        Step_Kind kind;
        Ifc_Node* entity; // the branch's
        Read_Node node;
    };
    Read_Node read_node(int depth, bool parent_in_model);
    void read_children(Ifc_Tree_Node& parent, int depth, bool in_model);
    void note_model_node(Ifc_Tree_Node& node, int depth);
    [[noreturn]] void fail(const Reason_Text& what) const;

    KvBuff& stream_;
    KvBuff block_;
    Ifc_Tree& model_;
    int sub_version_;
    // Filled in the model tree's order: the products and projects of its nodes.
    Cache_Read_Links& links_;
    bool set_aside_;
    // Whether the model tree's top node being read is a property branch.
    bool in_top_branch_ = false;
    // Set aside: the nodes made, and what becomes of the top nodes and branches, in read order.
    Deferred_Tree_Nodes nodes_;
    std::vector<Step> steps_;
    // The nodes made for a product's id that name another entity, in read order.
    std::vector<Ifc_Tree_Node*> foreign_;
};

// The object trees read on a thread of their own from the first tree item on, while the records
// are read; the thread is joined before the rest goes.
struct Side_Trees {
    Side_Trees(const KvBuff& whole, const uint8_t* first_item, Ifc_Tree& model, int sub_version);
    Side_Trees(const Side_Trees&) = delete;
    Side_Trees& operator=(const Side_Trees&) = delete;

    KvBuff stream;
    Cache_Read_Links links;
    Object_Tree_Reader reader;
    std::exception_ptr failure; // what ended the reading, where the stream stands
    std::jthread thread;
};

} // namespace cache_detail
