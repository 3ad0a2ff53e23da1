/*
 * Builds group-tree nodes around entities, moves a tree's entities between entity tables, and
 * saves and restores the tree as tagged bytes. Nodes hold plain pointers to entities, so deleting
 * a tree leaves the entities alone. write_node and read_node mirror each other and share one depth
 * limit, so a change to the byte layout has to be made in both.
 */
#include "model/product/grp_tree_node.h"

#include "model/registry/ifc_creator_tables.h"
#include "model/registry/ifc_entity_registry.h"

#include "core/kv_buff.h"
#include "step/generated/ifc_entity_types.h"

#include <vector>

std::unique_ptr<Grp_Tree_Node> Grp_Tree_Node::for_record(const Step_Entity* record) {
    return std::make_unique<Grp_Tree_Node>(create_or_find_entity(record));
}

std::unique_ptr<Grp_Tree_Node> Grp_Tree_Node::for_type(int type_code) {
    return std::make_unique<Grp_Tree_Node>(new_registered_entity(type_code));
}

std::unique_ptr<Grp_Tree_Node> Grp_Tree_Node::for_step_id(int32_t id) {
    return std::make_unique<Grp_Tree_Node>(entity_by_id(id));
}

Smp_Node* Grp_Tree_Node::clone(const Clone_Callback& callback) const {
    auto* copy = new Grp_Tree_Node(entity);
    if (callback) callback(*this, *copy);
    return copy;
}

bool Grp_Tree_Node::is_self_or_ancestor(const Smp_Node* node) const {
    for (const Smp_Node* n = this; n != nullptr; n = n->parent())
        if (n == node) return true;
    return false;
}

void Grp_Tree_Node::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (entity != nullptr && entity->type_code == IfcProject) return;
    // Post-order without recursion: a hostile file can chain groups very deep. A subtree whose
    // node stands for the project is skipped whole.
    std::vector<Grp_Tree_Node*> order;
    // The walk lists parents before children, and the reversed loop below turns that round: a root
    // A with children B and C is listed A, B, C and renumbered C, B, A.
    for (Smp_Node* n = this; n != nullptr;) {
        auto* node = static_cast<Grp_Tree_Node*>(n);
        const bool skip = node != this && node->entity != nullptr && node->entity->type_code == IfcProject;
        if (!skip) order.push_back(node);
        Smp_Node* next = skip ? n->next_skip_children() : n->next();
        // The walk itself runs on past this subtree, so it stops at the first node that is no
        // deeper than the starting one.
        n = next != nullptr && next->depth() > depth() ? next : nullptr;
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (Ifc_Node* e = (*it)->entity) renumber_referenced(e, target, source);
}

namespace {

// Returns before writing a byte when the entity is null, which drops the node's children as well.
void write_node(const Grp_Tree_Node& node, KvBuff& out, KvBuff& scratch, int file, int depth) {
    if (node.entity == nullptr) return;
    out.write_byte(group_node_tag);
    if (node.entity->type_code != IfcProject) write_referenced_entity(node.entity, scratch, file);
    KvBuff id;
    id.write_int(node.entity->id);
    out.write_buffer(id);
    // Deeper levels than the reader accepts are left out rather than written unreadable.
    if (node.first_child() != nullptr && depth + 1 < max_group_tree_depth) {
        // With the limit at 256, a node at depth 255 is written without its children, because
        // read_node throws at depth 256.
        out.write_byte(group_children_tag);
        for (Grp_Tree_Node* c = node.first_group_child(); c != nullptr; c = c->next_group_sibling())
            write_node(*c, out, scratch, file, depth + 1);
        out.write_byte(group_children_end_tag);
    }
    out.write_byte(group_node_end_tag);
}

// Reads a node after its tag 19.
std::unique_ptr<Grp_Tree_Node> read_node(KvBuff& in, Ifc_Node* project, int depth) {
    if (depth >= max_group_tree_depth) throw KvReadException();
    KvBuff id_block;
    in.read_buffer(id_block);
    const int32_t id = id_block.read_int();
    // The project is matched by id before the table lookup, so the caller's own project object is
    // used for it.
    Ifc_Node* entity = project != nullptr && id == project->id ? project : entity_by_id(id);
    auto node = std::make_unique<Grp_Tree_Node>(entity);
    for (;;) {
        const uint8_t tag = in.read_byte();
        if (tag == group_node_end_tag) return node;
        if (tag != group_children_tag) continue;
        // Each nested call consumes its child's end tag, so the next byte seen here belongs to
        // this level. The child is released because the parent node owns it from then on.
        for (uint8_t t = in.read_byte(); t != group_children_end_tag; t = in.read_byte())
            if (t == group_node_tag) node->add_child(read_node(in, project, depth + 1).release());
    }
}

} // namespace

void Grp_Tree_Node::write_cache(KvBuff& out, KvBuff& scratch, int file) const {
    write_node(*this, out, scratch, file, 0);
}

std::unique_ptr<Grp_Tree_Node> Grp_Tree_Node::read_cache(KvBuff& input, Ifc_Node* project) {
    KvBuff block;
    // An empty block is what write_group_tree_block stores for a null root or a root without
    // entity, so both come back as null.
    if (!input.read_buffer(block)) return nullptr;
    if (block.read_byte() != group_node_tag) throw KvReadException();
    return read_node(block, project, 0);
}

void write_group_tree_block(const Grp_Tree_Node* root, KvBuff& record, KvBuff& scratch, int file) {
    Kv_Record_Block block;
    if (root != nullptr) root->write_cache(block, scratch, file);
    record.write_buffer(block);
}
