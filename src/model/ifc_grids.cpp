/*
 * Builds grids, their axes and annotations from STEP records, and carries grids and axes through
 * renumbering and the model cache. A grid points to its axes and an axis to its curve; the cache
 * holds these links as ids. When writing, the referenced entities are handed on first, then the
 * base class writes its part, then the class adds its own block. Reading takes the base part and
 * the block back in that order.
 */
#include "model/ifc_grids.h"

#include "model/ifc_curves.h"
#include "model/ifc_entity_registry.h"

#include "core/kv_buff.h"
#include "step/step_entity.h"

namespace {

// Appends in list order. A reference that gives no axis is skipped, so the result can be shorter
// than the STEP list.
void read_axes(const Step_Entity& record, uint32_t i, Dptr_vct<Ifc_Grid_Axis*>& axes) {
    for (uint32_t j = 0; j < record.list_count(i); ++j)
        if (auto* axis = entity_of_step_id_as<Ifc_Grid_Axis>(record.get_list_reference_id(i, j)))
            axes.add(axis);
}

} // namespace

Ifc_Grid_Axis::Ifc_Grid_Axis(const Step_Entity& record) : Ifc_Node(record) {
    AxisTag = pooled_or_null(record.get_string(0));
    AxisCurve = referenced_as<Ifc_Curve>(record, 1);
    SameSense = record.get_boolean(2);
}

void Ifc_Grid_Axis::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(AxisCurve, target, source);
    Ifc_Node::renumber(target, source);
}

void Ifc_Grid_Axis::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    write_referenced_entity(AxisCurve, scratch, file);
    Ifc_Node::write_cache(record, scratch, file);
    KvBuff block;
    block.write_counted_wstr(AxisTag);
    block.write_uint(cache_id_of(AxisCurve));
    record.write_buffer(block);
}

void Ifc_Grid_Axis::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Node::read_cache(record, scratch);
    record.read_buffer(scratch);
    AxisTag = read_pooled_text(scratch);
    AxisCurve = cached_entity_as<Ifc_Curve>(scratch.read_uint_or(0));
}

Ifc_Grid::Ifc_Grid(const Step_Entity& record) : Ifc_Product(record) {
    read_axes(record, 7, UAxes);
    read_axes(record, 8, VAxes);
    read_axes(record, 9, WAxes);
    PredefinedType = record.get_enum(10);
}

void Ifc_Grid::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    // The loop goes over pointers to the members, so the grid's own lists are changed and not
    // copies.
    for (auto* axes : {&UAxes, &VAxes, &WAxes})
        renumber_items(*axes, target, source);
    Ifc_Product::renumber(target, source);
}

void Ifc_Grid::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    for (auto* axes : {&UAxes, &VAxes, &WAxes})
        write_item_records(*axes, scratch, file);
    Ifc_Product::write_cache(record, scratch, file);
    KvBuff block;
    // The three id lists share one block, so read_cache has to take them in this same U, V, W
    // order.
    for (auto* axes : {&UAxes, &VAxes, &WAxes})
        write_item_ids(*axes, block);
    record.write_buffer(block);
}

void Ifc_Grid::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Product::read_cache(record, scratch);
    // With no further block in the record, the three lists stay as they are.
    if (!record.read_buffer(scratch)) return;
    for (auto* axes : {&UAxes, &VAxes, &WAxes})
        read_item_ids(*axes, scratch);
}

Ifc_Annotation::Ifc_Annotation(const Step_Entity& record) : Ifc_Product(record) {
    PredefinedType = record.get_enum(7);
}
