/*
 * Builds type objects from STEP records, saves and restores them through the cache, and fills
 * their property trees with rows. Each class level handles its own fields and relies on its base
 * for the rest, so a cache record is a run of blocks from the root class down to the most derived
 * one, and a read has to take them in the order the write added them. The tree is made at the
 * lowest level only when there are property sets; the product level then opens a group of rows,
 * the subclass adds its own and closes it.
 */
#include "model/core/ifc_type_objects.h"

#include "model/registry/ifc_attribute_rows.h"
#include "model/registry/ifc_entity_registry.h"
#include "model/registry/ifc_entity_trees.h"
#include "model/product/ifc_tree_node.h"

#include "core/kv_buff.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_type_registry.h"
#include "step/step_entity.h"

namespace {

// The root of a type's own property tree (KV_PropertyBranch).
constexpr int16_t property_branch_node_type = 17;

} // namespace

// ---------------------------------------------------------------- type object

Ifc_Type_Object::Ifc_Type_Object(const Step_Entity& record) : Ifc_Object_Definition(record) {
    const uint32_t count = record.list_count(5);
    // A reference that yields no entity is skipped, so HasPropertySets can be shorter than the
    // record's list: three references with one unresolved give two items, and positions need not
    // match.
    for (uint32_t j = 0; j < count; ++j)
        if (Ifc_Node* set = create_or_find_entity(record.get_list_referenced_record(5, j)))
            HasPropertySets.add(set);
}

Ifc_Type_Object::~Ifc_Type_Object() {
    free_holder_node(tree_node);
}

// The tree is owned here, so it is exchanged through the holder helper; a plain assignment would
// leak the tree held before. The result is true for every node.
bool Ifc_Type_Object::set_tree_node(Ifc_Tree_Node* node) {
    replace_holder_node(tree_node, node);
    return true;
}

void Ifc_Type_Object::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_items(HasPropertySets, target, source);
    // The nodes of the tree refer to entities as well, so they have to follow the new numbering
    // together with the property sets.
    if (tree_node != nullptr) renumber_node_entities(target, source, tree_node);
    Ifc_Object_Definition::renumber(target, source);
}

void Ifc_Type_Object::write_type_object_block(KvBuff& record, KvBuff& scratch, int file) {
    write_item_records(HasPropertySets, scratch, file);
    Ifc_Object_Definition::write_cache(record, scratch, file);
    // The ids come first and the tree reference second; read_type_object_block depends on this
    // order.
    Kv_Record_Block block;
    write_item_ids(HasPropertySets, block);
    write_tree_node_ref(this, block, scratch, file);
    record.write_buffer(block);
}

// Caches before sub-version 3 have no type-object block.
void Ifc_Type_Object::read_type_object_block(KvBuff& record, KvBuff& scratch) {
    Ifc_Object_Definition::read_cache(record, scratch);
    // Returning before read_buffer matters: in such a cache the next block already belongs to a
    // subclass, and taking it here would shift every later read by one block.
    if (cache_sub_version < 3) return;
    record.read_buffer(scratch);
    read_item_ids(HasPropertySets, scratch);
    read_tree_node_ref(this, scratch);
}

void Ifc_Type_Object::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    write_type_object_block(record, scratch, file);
}

void Ifc_Type_Object::read_cache(KvBuff& record, KvBuff& scratch) {
    read_type_object_block(record, scratch);
}

void Ifc_Type_Object::build_type_properties() {
    // An existing tree, whether set from outside or read from the cache, is kept. Making a new one
    // over it would lose the owned nodes.
    if (HasPropertySets.empty() || tree_node != nullptr) return;
    tree_node = new Ifc_Tree_Node(0, property_branch_node_type);
}

// ---------------------------------------------------------------- type product and below

Ifc_Type_Product::Ifc_Type_Product(const Step_Entity& record) : Ifc_Type_Object(record) {
    Tag = pooled_or_null(record.get_string(7));
}

void Ifc_Type_Product::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Type_Object::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_wstr(Tag);
    record.write_buffer(block);
}

void Ifc_Type_Product::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Type_Object::read_cache(record, scratch);
    // The Tag block is missing under the same condition as the type-object block, so Tag then
    // keeps the value it had before the read.
    if (cache_sub_version < 3) return;
    record.read_buffer(scratch);
    Tag = read_interned_wstr(scratch);
}

Ifc_Tree_Node* Ifc_Type_Product::open_type_product_rows() {
    // The qualified name turns off virtual dispatch. An unqualified call would reach the
    // subclass's override, which calls this method again without end.
    Ifc_Type_Object::build_type_properties();
    Ifc_Tree_Node* group = open_element_specific_node(tree_node);
    add_nonempty_text_row(group, u"Name", name);
    add_nonempty_text_row(group, u"Description", description);
    add_nonempty_text_row(group, u"Tag", Tag);
    // The temporary string supplies the terminating zero and lives until the call returns, so the
    // row function must have finished with the pointer by then.
    add_ansi_text_row(group, u"IfcEntity", std::string(ifc_type_name(type_code)).c_str());
    return group;
}

void Ifc_Type_Product::build_type_properties() {
    open_type_product_rows();
    close_element_specific_node(tree_node);
}

Ifc_Element_Type::Ifc_Element_Type(const Step_Entity& record) : Ifc_Type_Product(record) {
    // ElementType is argument 8, so a record with only arguments 0 to 7 leaves it null.
    if (record.param_count() > 8) ElementType = pooled_or_null(record.get_string(8));
    PredefinedType = record.get_enum(9);
}

void Ifc_Element_Type::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Type_Product::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_short(PredefinedType);
    write_pooled_text(block, ElementType);
    record.write_buffer(block);
}

void Ifc_Element_Type::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Type_Product::read_cache(record, scratch);
    record.read_buffer(scratch);
    PredefinedType = scratch.read_short_or(-1);
    // A block that ends after the enumeration has fewer than 2 units remaining and gives a null
    // ElementType instead of a read past its end.
    ElementType = scratch.remaining() >= 2 ? read_pooled_text(scratch) : nullptr;
}

// TODO(issue 7): one node per property set of HasPropertySets, filled by the set's
// own rows, once property sets give them.
void Ifc_Element_Type::build_type_properties() {
    Ifc_Tree_Node* group = open_type_product_rows();
    // Furniture types get the product rows alone, although both fields are still read and cached
    // for them.
    if (type_code != IfcFurnitureType) {
        add_nonempty_text_row(group, u"ElementType", ElementType);
        add_enum_row(group, u"PredefinedType", PredefinedType);
    }
    close_element_specific_node(tree_node);
}

Ifc_Space_Type::Ifc_Space_Type(const Step_Entity& record) : Ifc_Element_Type(record) {
    if (record.param_count() > 10) LongName = pooled_or_null(record.get_string(10));
}

void Ifc_Space_Type::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    // Calls the type product directly, past the immediate base. The read must skip the same level,
    // or it would take the LongName block for the element type's.
    Ifc_Type_Product::write_cache(record, scratch, file);
    Kv_Record_Block block;
    write_pooled_text(block, LongName);
    record.write_buffer(block);
}

void Ifc_Space_Type::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Type_Product::read_cache(record, scratch);
    record.read_buffer(scratch);
    LongName = scratch.remaining() >= 2 ? read_pooled_text(scratch) : nullptr;
}

void Ifc_Space_Type::build_type_properties() {
    Ifc_Tree_Node* group = open_type_product_rows();
    add_nonempty_text_row(group, u"LongName", LongName);
    close_element_specific_node(tree_node);
}

Ifc_Door_Window_Style::Ifc_Door_Window_Style(const Step_Entity& record) : Ifc_Type_Product(record) {
    // The order is chosen by the record's type: for a door style argument 8 is OperationType, for
    // other records it is ConstructionType.
    if (record.type_code == IfcDoorStyle) {
        OperationType = record.get_enum(8);
        ConstructionType = record.get_enum(9);
    } else {
        ConstructionType = record.get_enum(8);
        OperationType = record.get_enum(9);
    }
}

void Ifc_Door_Window_Style::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Type_Product::write_cache(record, scratch, file);
    Kv_Record_Block block;
    // Unlike the STEP arguments, the cached order is the same for both styles, operation before
    // construction, so the read needs no test of the type.
    block.write_short(OperationType);
    block.write_short(ConstructionType);
    record.write_buffer(block);
}

void Ifc_Door_Window_Style::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Type_Product::read_cache(record, scratch);
    record.read_buffer(scratch);
    OperationType = scratch.read_short_or(-1);
    ConstructionType = scratch.read_short_or(-1);
}

void Ifc_Door_Window_Style::build_type_properties() {
    Ifc_Tree_Node* group = open_type_product_rows();
    add_enum_row(group, u"OperationType", OperationType);
    add_enum_row(group, u"ConstructionType", ConstructionType);
    close_element_specific_node(tree_node);
}
