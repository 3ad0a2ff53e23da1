/*
 * Reads the two texts that open a record, and puts them at the start of a cache block that the
 * derived class continues.
 */
#include "model/product/ifc_named_node.h"

#include "model/registry/ifc_entity_registry.h"

#include "core/kv_buff.h"
#include "step/step_entity.h"

Ifc_Named_Node::Ifc_Named_Node(const Step_Entity& record) : Ifc_Node(record) {
    Name = pooled_string_of(record, 0);
    Description = pooled_string_of(record, 1);
}

void Ifc_Named_Node::write_name_and_description(KvBuff& block) const {
    block.write_wstr(Name);
    block.write_wstr(Description);
}

// Must run before the derived class reads its own fields.
void Ifc_Named_Node::read_name_and_description(KvBuff& block) {
    Name = read_interned_wstr(block);
    Description = read_interned_wstr(block);
}
