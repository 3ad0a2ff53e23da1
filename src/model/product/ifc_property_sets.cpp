/*
 * Reads property sets, element quantities and single quantities from STEP records, stores them in
 * the binary cache, and builds the tree nodes that show them. In the cache, a class writes its
 * base's part first and then a block of its own, and reading must follow the same order, with
 * branches on cache_sub_version for older layouts. For the tree, an entity gets one holder node,
 * created on first request, and new set nodes are hung below it. Entities made here for display
 * must be accepted by the registry before a node points at them. Names and row texts are interned
 * in the current strings pool.
 */
#include "model/product/ifc_property_sets.h"

#include "model/product/ifc_properties.h"
#include "model/product/ifc_tree_node.h"
#include "model/registry/ifc_attribute_rows.h"
#include "model/registry/ifc_entity_registry.h"

#include "core/Kv_localization.h"
#include "core/kv_buff.h"
#include "core/number_format.h"
#include "core/strings_pool.h"
#include "platform/unicode_string.h"
#include "step/ifc_type_captions.h"
#include "step/step_entity.h"
#include "step/step_id_map.h"

#include <cmath>
#include <memory>

namespace {

constexpr int16_t property_set_type = 434; // IfcPropertySet

// A text row of the panel: an attribute-row entity under a fresh id, held by its node.
// Nothing is added when the current table refuses the entity, which then has no owner.
void add_text_row(Ifc_Tree_Node* parent, Pooled_Text caption, const UnicodeString& text) {
    auto* row = new Ifc_Property_Single_Value();
    row->id = static_cast<int32_t>(new_step_id());
    row->type_code = attribute_row_type;
    row->Name = caption;
    // The value keeps the interned text, so the caller's UnicodeString may go away after the call.
    row->NominalValue = Ifc_Value::from_text(current_strings_pool->add(text), 0);
    if (!register_entity(row)) {
        delete row;
        return;
    }
    // Built only after registration has succeeded, so no node can point at a deleted row.
    auto* node = new Ifc_Tree_Node_Not_Sortable(static_cast<uint32_t>(row->id), attribute_row_type);
    node->entity = row;
    parent->append_child(node);
}

} // namespace

Ifc_Property_Set_Definition::Ifc_Property_Set_Definition(const Step_Entity& record) : Ifc_Root(record) {
    GlobalId = pooled_or_null(record.get_string(0));
}

void Ifc_Property_Set_Definition::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Root::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_wstr(GlobalId);
    record.write_buffer(block);
}

void Ifc_Property_Set_Definition::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Root::read_cache(record, scratch);
    // Caches up to sub-version 2 have no GlobalId block; reading one here would take the block
    // that belongs to the derived class.
    if (cache_sub_version <= 2) return;
    record.read_buffer(scratch);
    GlobalId = read_interned_id_wstr(scratch);
}

// By default a definition adds no rows; a kind that has some overrides this.
void Ifc_Property_Set_Definition::add_property_rows(Ifc_Tree_Node*) {}

Ifc_Property_Set::Ifc_Property_Set(const Step_Entity& record) : Ifc_Property_Set_Definition(record) {
    read_reference_list(record, 4, HasProperties);
}

void Ifc_Property_Set::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Property_Set_Definition::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_byte(kind);
    record.write_buffer(block);
}

void Ifc_Property_Set::read_cache(KvBuff& record, KvBuff& scratch) {
    if (cache_sub_version <= 2) {
        // Older caches: the root part, then the Name in a block of its own.
        Ifc_Root::read_cache(record, scratch);
        record.read_buffer(scratch);
        name = read_interned_wstr(scratch);
        return;
    }
    Ifc_Property_Set_Definition::read_cache(record, scratch);
    // A record without this block, or with an empty one, gives kind 0.
    kind = record.read_buffer(scratch) ? scratch.read_byte_or(0) : 0;
}

// Each row holds the property's display text as plain text, without its unit. A property with an
// empty text, such as a reference value whose chain closes in a ring, gets no row.
void Ifc_Property_Set::add_property_rows(Ifc_Tree_Node* node) {
    if (node == nullptr) return;
    for (Ifc_Node* property : HasProperties) {
        UnicodeString text;
        property->get_display_text(text);
        if (!text.is_empty()) add_text_row(node, property->get_name(), text);
    }
}

Ifc_Element_Quantity::Ifc_Element_Quantity(const Step_Entity& record) : Ifc_Property_Set_Definition(record) {
    // In IFC argument 4 of an element quantity is its method of measurement, so the list sits at
    // 5, one later than in a property set.
    read_reference_list(record, 5, Quantities);
}

void Ifc_Element_Quantity::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Property_Set_Definition::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_wstr(name);
    record.write_buffer(block);
}

void Ifc_Element_Quantity::read_cache(KvBuff& record, KvBuff& scratch) {
    // The limit is 3 here, not the 2 of the base class: at sub-version 3 the base would expect a
    // GlobalId block, but these records go straight from the root part to the name.
    if (cache_sub_version <= 3)
        Ifc_Root::read_cache(record, scratch);
    else
        Ifc_Property_Set_Definition::read_cache(record, scratch);
    record.read_buffer(scratch);
    name = read_interned_wstr(scratch);
}

Ifc_Physical_Quantity::Ifc_Physical_Quantity(const Step_Entity& record) : Ifc_Node(record) {
    Name = pooled_string_of(record, 0);
}

void Ifc_Physical_Quantity::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Node::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_wstr(Name);
    record.write_buffer(block);
}

void Ifc_Physical_Quantity::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Node::read_cache(record, scratch);
    record.read_buffer(scratch);
    Name = read_interned_wstr(scratch);
}

Ifc_Physical_Simple_Quantity::Ifc_Physical_Simple_Quantity(const Step_Entity& record)
    : Ifc_Physical_Quantity(record) {
    Unit = entity_of_attribute(record, 2);
    value = record.get_real(3);
}

void Ifc_Physical_Simple_Quantity::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    renumber_entity(Unit, target, source);
    Ifc_Node::renumber(target, source);
}

void Ifc_Physical_Simple_Quantity::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    // The record keeps only the unit's id, so the unit itself is written separately, ahead of this
    // entity's own part.
    write_referenced_entity(Unit, scratch, file);
    Ifc_Physical_Quantity::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_double(value);
    block.write_uint(cache_id_of(Unit));
    record.write_buffer(block);
}

void Ifc_Physical_Simple_Quantity::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Physical_Quantity::read_cache(record, scratch);
    record.read_buffer(scratch);
    value = scratch.read_double();
    Unit = entity_by_cached_id(scratch.read_uint_or(0));
}

void Ifc_Physical_Simple_Quantity::get_display_text(UnicodeString& out) const {
    // A value the file wrote past what a double holds, which the reader keeps as none.
    out = std::isfinite(value) ? UnicodeString(format_decimals_trimmed(value, 6, 0))
                               : kv_translate("txt_value_out_of_range", u"(out of range)");
}

// Kind 0 means the quantity has no unit to show and gives null. Otherwise the shared lookup
// decides: the symbol of Unit if one is set, else the project's unit for the kind, else the
// built-in symbol.
const char* Ifc_Physical_Simple_Quantity::get_unit_text(Ifc_Project* project) const {
    const int kind = unit_kind();
    return kind == 0 ? nullptr : ::get_unit_text(kind, Unit, project);
}

Ifc_Physical_Complex_Quantity::Ifc_Physical_Complex_Quantity(const Step_Entity& record)
    : Ifc_Physical_Quantity(record) {
    // Only the usage is taken from the record's own arguments; the quantities grouped under it are
    // not read here.
    Usage = pooled_or_null(record.get_string(5));
}

void Ifc_Physical_Complex_Quantity::get_display_text(UnicodeString& out) const {
    out = UnicodeString(Usage == nullptr ? u"" : Usage);
}

Ifc_Tree_Node* get_or_create_property_node(Ifc_Node* entity) {
    if (entity == nullptr) return nullptr;
    if (Ifc_Tree_Node* node = entity->get_tree_node()) return node;
    auto holder = std::make_unique<Ifc_Tree_Node>(0, property_branch_type);
    holder->entity = entity;
    entity->set_tree_node(holder.get());
    // Reading the node back shows whether the entity kept it. If not, the unique_ptr frees the
    // node and the caller gets null; if so, it is released and later calls return the same node.
    if (entity->get_tree_node() != holder.get()) return nullptr;
    return holder.release();
}

// An unnamed set is called after the type it belongs to: with a caption of "Wall" it becomes
// "<Wall>". Returns null when the registry refuses the set, which is then freed.
Ifc_Tree_Node* new_property_set_node(int type_code, const UnicodeString& name, uint8_t kind) {
    auto owned = std::make_unique<Ifc_Property_Set>();
    owned->type_code = property_set_type;
    owned->kind = kind;
    const UnicodeString text =
        name.is_empty() ? UnicodeString(u"<") + ifc_type_caption(type_code) + u">" : name;
    owned->name = current_strings_pool->add(text);
    if (!register_new_row_entity(owned.get())) return nullptr;
    Ifc_Property_Set* set = owned.release();
    // The node takes its id from the set, which is given none in this function before
    // registration, so this must come after it.
    auto* node = new Ifc_Tree_Node(static_cast<uint32_t>(set->id), property_set_type);
    node->entity = set;
    node->set_expanded(true);
    return node;
}

Ifc_Tree_Node* Ifc_Object_Definition::get_or_create_tree_node(Ifc_Node* entity) {
    return get_or_create_property_node(entity);
}

Ifc_Tree_Node* Ifc_Object_Definition::add_property_set_node(Ifc_Node* entity, const UnicodeString& name,
                                                            uint8_t kind) {
    Ifc_Tree_Node* holder = get_or_create_property_node(entity);
    if (holder == nullptr) return nullptr;
    // The holder stays on the entity, with this flag set, even when creating the set below fails.
    holder->set_children_hidden(true);
    Ifc_Tree_Node* set = new_property_set_node(entity->type_code, name, kind);
    if (set != nullptr) holder->add_child(set);
    return set;
}

// The new set goes under the property node of the entity, which need not be the node passed in.
Ifc_Tree_Node* add_property_set_to_node(Ifc_Tree_Node* node, const UnicodeString& name, uint8_t kind) {
    if (node == nullptr || node->entity == nullptr) return nullptr;
    return Ifc_Object_Definition::add_property_set_node(node->entity, name, kind);
}
