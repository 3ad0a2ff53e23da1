#include "project/cache_object_trees.h"

#include "model/core/ifc_node.h"
#include "model/core/model_object_pool.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "project/Storage_bim.h"
#include "project/cache_texts.h"
#include "step/generated/ifc_entity_types.h"
#include "step/step_id_map.h"
#include "trees/ifc_tree.h"

#include <string>

namespace cache_detail {

namespace {

bool names_other_than_its_product(const Ifc_Tree_Node& node) {
    const Ifc_Node* at_id = entity_by_id(static_cast<int32_t>(node.step_id));
    return at_id != nullptr && at_id != node.entity && at_id->is_product();
}

// A node made for a product's id became that product's tree node; when it names another entity
// it does not show that product, whose link would outlive it.
void release_foreign_product_link(Ifc_Tree_Node& node) {
    if (Ifc_Node* at_id = entity_by_id(static_cast<int32_t>(node.step_id));
        at_id != nullptr && at_id != node.entity && at_id->is_product() &&
        static_cast<Ifc_Product*>(at_id)->tree_node == &node)
        static_cast<Ifc_Product*>(at_id)->tree_node = nullptr;
}

} // namespace

void Object_Tree_Reader::fail(const Reason_Text& what) const {
    const uint32_t offset = static_cast<uint32_t>(stream_.position() - stream_.data());
    throw Cache_Error(cache_failure_at(what, offset));
}

void Object_Tree_Reader::read_item() {
    if (stream_.remaining() == 0 || stream_.read_byte() != node_start) fail(cache_tree_item_without_node);
    Read_Node node = read_node(0, true);
    if (set_aside_) {
        node->update_has_geometry();
        steps_.push_back({Step_Kind::top, nullptr, std::move(node)});
    } else {
        Ifc_Tree_Node* top = node.release();
        model_.add(top);
        top->update_has_geometry();
    }
    if (stream_.remaining() > 0) stream_.read_byte();
}

void Object_Tree_Reader::read_items() {
    while (stream_.remaining() > 0) {
        const uint8_t tag = *stream_.position();
        if (tag != cache_tag_tree && tag != cache_tag_trees && tag != 13 && tag != 15 && tag != 17) return;
        stream_.skip(1);
        if (tag == cache_tag_tree) read_item();
    }
}

// The nodes that hang in the model tree once read (parent_in_model, and not a property branch
// below the top, which goes to its parent's entity) are noted in the model tree's order, their
// products and projects, so that the finish walks no tree.
Read_Node Object_Tree_Reader::read_node(int depth, bool parent_in_model) {
    if (depth > max_object_tree_depth) fail(cache_trees_too_deep);
    if (!stream_.read_buffer(block_)) fail(cache_tree_node_without_record);
    // A node's fields are an id, a type code and a word, then what may be left out. Set aside, a
    // node must not be freed while it is listed: a record too short for them fails before one is
    // made, as reading the fields would fail.
    if (set_aside_ && block_.remaining() < 12) throw KvReadException();
    Read_Node node(read_tree_node_fields(block_));
    if (!set_aside_)
        release_foreign_product_link(*node);
    else if (names_other_than_its_product(*node))
        foreign_.push_back(node.get());
    const bool in_model = parent_in_model && (depth == 0 || node->type_code != KV_PropertyBranch);
    if (in_model) note_model_node(*node, depth);
    try {
        while (stream_.remaining() > 0) {
            const uint8_t b = *stream_.position();
            if (b == children_start) {
                stream_.skip(1);
                read_children(*node, depth, in_model);
            } else if (b == cache_tag_model_end || b == node_start || b == children_end ||
                       b == cache_tag_tree_end || b == 14 || b == 16 || b == 18) {
                break; // the byte belongs to the caller
            } else {
                stream_.skip(1);
            }
        }
    } catch (...) {
        // Set aside, a node read when the reading fails is freed by hand_over, as the reading
        // at once frees it, once it is entered.
        if (set_aside_) steps_.push_back({Step_Kind::dropped, nullptr, std::move(node)});
        throw;
    }
    return node;
}

void Object_Tree_Reader::note_model_node(Ifc_Tree_Node& node, int depth) {
    if (depth == 0) in_top_branch_ = node.type_code == KV_PropertyBranch;
    if (node.entity == nullptr) return;
    if (node.entity->is_product()) links_.tree_products.push_back(static_cast<Ifc_Product*>(node.entity));
    // Old caches kept no project below a property branch.
    if (node.type_code == IfcProject && node.entity->type_code == IfcProject &&
        !(in_top_branch_ && sub_version_ <= 3))
        links_.project_nodes.push_back(&node);
}

void Object_Tree_Reader::read_children(Ifc_Tree_Node& parent, int depth, bool in_model) {
    while (stream_.remaining() > 0) {
        const uint8_t b = stream_.read_byte();
        if (b == children_end) return;
        if (b != node_start) continue;
        Read_Node child = read_node(depth + 1, in_model);
        if (child->type_code == KV_PropertyBranch) {
            // A property branch is the entity's own tree, not a child of the node.
            if (set_aside_)
                steps_.push_back({parent.entity != nullptr ? Step_Kind::branch : Step_Kind::dropped,
                                  parent.entity, std::move(child)});
            else if (parent.entity != nullptr && parent.entity->set_tree_node(child.get()))
                child.release(); // else the entity keeps no tree and the branch is freed
        } else {
            parent.Smp_Node::add_child(child.release());
            parent.set_children_hidden(false);
        }
    }
}

// Entering the nodes in the order they were made and then releasing the links of those that name
// another entity leaves every slot and product link as the reading at once leaves it: each is the
// last node entered for it, or none when that one names another entity; the branches' former nodes
// and the dropped branches free only what still points to them. Also after a failed reading.
void Object_Tree_Reader::hand_over() {
    register_deferred_tree_nodes({&nodes_});
    for (Ifc_Tree_Node* node : foreign_)
        release_foreign_product_link(*node);
    foreign_.clear();
    for (Step& step : steps_) {
        switch (step.kind) {
        case Step_Kind::top:
            model_.add(step.node.release());
            break;
        case Step_Kind::branch:
            if (step.entity->set_tree_node(step.node.get()))
                step.node.release();
            else
                step.node.reset(); // an entity that keeps no tree: the branch is dropped
            break;
        case Step_Kind::dropped:
            step.node.reset();
            break;
        }
    }
    steps_.clear();
}

Side_Trees::Side_Trees(const KvBuff& whole, const uint8_t* first_item, Ifc_Tree& model, int sub_version)
    : reader(stream, model, sub_version, links, true) {
    stream.attach(whole.data(), whole.size());
    stream.skip(static_cast<uint32_t>(first_item - whole.data()));
    thread = std::jthread([this] {
        // The nodes come from runs of the pool's blocks, not under its lock each.
        const Model_Object_Thread_Cache objects;
        set_deferred_tree_nodes(&reader.deferred_nodes());
        try {
            reader.read_items();
        } catch (...) {
            failure = std::current_exception();
        }
        set_deferred_tree_nodes(nullptr);
    });
}

} // namespace cache_detail
