#include "model/core/ifc_roots.h"

#include "model/registry/held_rows.h"
#include "model/registry/ifc_entity_registry.h"
#include "model/registry/waiting_properties.h"

#include "core/kv_buff.h"
#include "core/strings_pool.h"
#include "model/product/ifc_tree_node.h"
#include "model/registry/ifc_entity_trees.h"
#include "step/step_entity.h"

#include <atomic>

Ifc_Root::Ifc_Root(const Step_Entity& record) : Ifc_Node(record) {
    name = pooled_string_of(record, 2);
    description = pooled_string_of(record, 3);
}

void Ifc_Root::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Node::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_char(static_cast<char>(category));
    block.write_wstr(name);
    block.write_wstr(description);
    record.write_buffer(block);
}

void Ifc_Root::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Node::read_cache(record, scratch);
    record.read_buffer(scratch);
    category = static_cast<uint8_t>(scratch.read_char());
    name = read_interned_wstr(scratch);
    description = read_interned_wstr(scratch);
}

void Ifc_Object_Definition::add_related(Ifc_Node* entity) {
    if (related_objects == nullptr) related_objects = std::make_unique<Dptr_vct<Ifc_Node*>>(1);
    related_objects->add(entity);
}

Ifc_Object::Ifc_Object(const Step_Entity& record) : Ifc_Object_Definition(record) {
    GlobalId = pooled_or_null(record.get_string(0));
    ObjectType = pooled_string_of(record, 4);
    file_number = record.number;
}

// The entities of the rows and sets belong to the entity table, which may have freed them
// already (renumbered rows come before their object): the nodes must not look at them.
Ifc_Object::~Ifc_Object() {
    free_holder_node(property_node);
}

namespace {

// A property node's marks as another thread that made its rows left them: the rows it made are
// in place once its mark is seen cleared (model/registry/held_rows.h).
uint8_t marks_of(Ifc_Tree_Node* node) {
    return std::atomic_ref<uint8_t>(node->view_flags).load(std::memory_order_acquire);
}

} // namespace

Ifc_Tree_Node* Ifc_Object::get_tree_node() const {
    if (property_node == nullptr) return nullptr;
    if (const uint8_t marks = marks_of(property_node);
        (marks & (node_rows_held | node_properties_waiting)) != 0) {
        if ((marks & node_properties_waiting) != 0) make_waiting_subtree(property_node);
        if (property_node != nullptr && (marks_of(property_node) & node_rows_held) != 0)
            make_held_rows(property_node);
    }
    return property_node;
}

// A cache may hold several records of one entity; each brings its own property tree.
bool Ifc_Object::set_tree_node(Ifc_Tree_Node* node) {
    replace_holder_node(property_node, node);
    return true;
}

// The rows and sets below the property node go first; the node itself may stand for this object.
void Ifc_Object::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    if (property_node != nullptr && !renumber_lists_names()) {
        if ((property_node->view_flags & node_properties_waiting) != 0) make_waiting_subtree(property_node);
        // Sets left to be made move along unmade, their ids renumbered where they will stand; held
        // computed rows come after every set, as they would have been made.
        renumber_property_children(*property_node, target, source);
    }
    Ifc_Object_Definition::renumber(target, source);
}

void Ifc_Object::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Object_Definition::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_wstr(GlobalId);
    block.write_uint(file_number);
    block.write_wstr(ObjectType);
    record.write_buffer(block);
    write_tree_node_ref(this, record, scratch, file);
}

void Ifc_Object::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Object_Definition::read_cache(record, scratch);
    record.read_buffer(scratch);
    GlobalId = read_interned_id_wstr(scratch);
    file_number = scratch.read_uint_or(0);
    if (cache_sub_version >= first_cache_sub_version_with_shown_texts && scratch.remaining() > 0)
        ObjectType = read_interned_wstr(scratch);
    // The property node with its subtree; caches before sub-version 3 have none.
    if (cache_sub_version >= 3) read_property_tree_ref(this, record);
}
