/*
 * Fills presentation layers from STEP records and caches their texts and item ids. The constructor
 * fills AssignedItems, while the cache methods use cached_item_ids alone, so that list must be
 * filled before write_cache.
 */
#include "model/product/ifc_presentation_layers.h"

#include "model/registry/ifc_entity_registry.h"

#include "core/kv_buff.h"
#include "step/step_entity.h"

Ifc_Presentation_Layer_Assignment::Ifc_Presentation_Layer_Assignment(const Step_Entity& record)
    : Ifc_Named_Node(record) {
    // Entries without a positive id are skipped, so positions in AssignedItems may differ from
    // those in the record.
    for (uint32_t j = 0; j < record.list_count(2); ++j)
        if (const int32_t id = record.get_list_reference_id(2, j); id > 0) AssignedItems.add(id);
}

void Ifc_Presentation_Layer_Assignment::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Node::write_cache(record, scratch, file);
    Kv_Record_Block block;
    write_name_and_description(block);
    block.write_int(static_cast<int32_t>(cached_item_ids.count()));
    for (int32_t id : cached_item_ids)
        block.write_int(id);
    record.write_buffer(block);
}

void Ifc_Presentation_Layer_Assignment::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Node::read_cache(record, scratch);
    record.read_buffer(scratch);
    read_name_and_description(scratch);
    const int32_t n = scratch.read_int_or(0);
    // The product is taken in 64 bits so that a large count cannot wrap past the check.
    if (n < 0 || static_cast<uint64_t>(n) * 4 > scratch.remaining()) throw KvReadException();
    for (int32_t i = 0; i < n; ++i)
        cached_item_ids.add(scratch.read_int());
}

Ifc_Presentation_Layer_With_Style::Ifc_Presentation_Layer_With_Style(const Step_Entity& record)
    : Ifc_Presentation_Layer_Assignment(record) {
    // The base constructor has read attributes 0 to 2; attribute 3 is not read.
    LayerOn = record.get_boolean(4);
    LayerFrozen = record.get_boolean(5);
    LayerBlocked = record.get_boolean(6);
    read_reference_list(record, 7, LayerStyles);
}
