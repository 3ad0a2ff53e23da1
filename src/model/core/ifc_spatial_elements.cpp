/*
 * Loads spatial elements from STEP records, stores and restores them through the binary cache, and
 * lists their attributes in the property panel. Each override runs its parent's step first and
 * then adds its own part, so a cache record is a chain of blocks from the product down to the most
 * derived class. Reading must take the blocks in the order in which writing added them. In the
 * panel, the outermost call picks the group node and hands it up the chain, so that inherited and
 * own rows share one group.
 */
#include "model/core/ifc_spatial_elements.h"

#include "model/registry/ifc_attribute_rows.h"
#include "model/registry/ifc_entity_registry.h"
#include "model/core/ifc_roots.h"

#include "core/kv_buff.h"
#include "step/step_entity.h"
#include "step/step_reader_state.h"

#include <type_traits>

namespace {

// The product is a rooted entity in the full class tree; these reach the root's
// fields through it and do nothing while the product's base stops short of it.
template <typename Product> void set_root_description(Product& product, Pooled_Text text) {
    // The test is made at compile time on a template parameter, so for a product without Ifc_Root
    // the assignment is not instantiated and the field need not exist.
    if constexpr (std::is_base_of_v<Ifc_Root, Product>) product.description = text;
}

template <typename Product> void set_root_category(Product& product, uint8_t category) {
    if constexpr (std::is_base_of_v<Ifc_Root, Product>) product.category = category;
}

} // namespace

Ifc_Spatial_Element::Ifc_Spatial_Element(const Step_Entity& record) : Ifc_Product(record) {
    // Argument 7 is the last one common to all spatial elements here; the derived classes read
    // theirs from 8 on.
    LongName = pooled_or_null(record.get_string(7));
}

void Ifc_Spatial_Element::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Product::write_cache(record, scratch, file);
    // LongName gets a block of its own after the product's blocks, and read_cache takes it from
    // the same place.
    Kv_Record_Block block;
    block.write_wstr(LongName);
    record.write_buffer(block);
}

void Ifc_Spatial_Element::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Product::read_cache(record, scratch);
    // This loads the next block into scratch, replacing what the parent read there, so it must
    // come after the parent has finished and before LongName is taken.
    record.read_buffer(scratch);
    LongName = read_interned_wstr(scratch);
}

Ifc_External_Spatial_Element::Ifc_External_Spatial_Element(const Step_Entity& record)
    : Ifc_External_Spatial_Structure_Element(record) {
    PredefinedType = record.get_enum(8);
}

void Ifc_External_Spatial_Element::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_External_Spatial_Structure_Element::write_cache(record, scratch, file);
    write_short_block(record, PredefinedType);
}

void Ifc_External_Spatial_Element::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_External_Spatial_Structure_Element::read_cache(record, scratch);
    // The fallback -1 equals the field's default, the value for no enumeration.
    PredefinedType = read_short_block_or(record, scratch, -1);
}

Ifc_Spatial_Structure_Element::Ifc_Spatial_Structure_Element() {
    CompositionType = Optional_Enum{true, -1};
}

Ifc_Spatial_Structure_Element::Ifc_Spatial_Structure_Element(const Step_Entity& record)
    : Ifc_Spatial_Element(record) {
    CompositionType = Optional_Enum{true, record.get_enum(8)};
}

void Ifc_Spatial_Structure_Element::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Spatial_Element::write_cache(record, scratch, file);
    // Just the value is stored: the set flag is true in both constructors, and read_cache puts it
    // back as true.
    write_short_block(record, CompositionType.value);
}

void Ifc_Spatial_Structure_Element::read_cache(KvBuff& record, KvBuff& scratch) {
    // Records of sub-version 0 have no composition block. The early return matters: reading one
    // anyway would take the block that belongs to the derived class, such as the description of a
    // space, and shift all later reads.
    if (cache_sub_version == 0) {
        Ifc_Product::read_cache(record, scratch);
        record.read_buffer(scratch);
        LongName = read_interned_wstr(scratch);
        CompositionType = Optional_Enum{true, -1};
        return;
    }
    Ifc_Spatial_Element::read_cache(record, scratch);
    CompositionType = Optional_Enum{true, read_short_block_or(record, scratch, -1)};
}

Ifc_Facility_Part::Ifc_Facility_Part(const Step_Entity& record) : Ifc_Spatial_Structure_Element(record) {
    // Usage comes first in the record's arguments, at 9, and the predefined type follows at 10.
    usage_type = record.get_enum(9);
    predefined_type = record.get_enum(10);
}

void Ifc_Facility_Part::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Spatial_Structure_Element::write_cache(record, scratch, file);
    Kv_Record_Block block;
    // Both values share one block, with the predefined type first, the reverse of the argument
    // order. read_cache must read them in this order, or the two would be swapped without any
    // error.
    block.write_short(predefined_type);
    block.write_short(usage_type);
    record.write_buffer(block);
}

void Ifc_Facility_Part::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Spatial_Structure_Element::read_cache(record, scratch);
    record.read_buffer(scratch);
    predefined_type = scratch.read_short_or(-1);
    usage_type = scratch.read_short_or(-1);
}

Ifc_Space::Ifc_Space() {
    // Both constructors set the category, so a space made without a record, to be filled by
    // read_cache, has it too.
    set_root_category(*this, space_category);
}

Ifc_Space::Ifc_Space(const Step_Entity& record) : Ifc_Spatial_Structure_Element(record) {
    PredefinedType = record.get_enum(9);
    // An absent elevation leaves the flag unset, which keeps it apart from a given elevation of 0.
    if (const auto elevation = record.get_optional_real(10)) {
        ElevationWithFlooring.set = 1;
        ElevationWithFlooring.value = *elevation;
    }
    set_root_category(*this, space_category);
}

void Ifc_Space::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Spatial_Structure_Element::write_cache(record, scratch, file);
    Kv_Record_Block block;
    // As the type and the elevation are not written, a default-made space filled from the cache
    // has PredefinedType -1 and no elevation row.
    block.write_wstr(get_description());
    record.write_buffer(block);
}

void Ifc_Space::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Spatial_Structure_Element::read_cache(record, scratch);
    record.read_buffer(scratch);
    // The text is read as the argument, before the helper decides whether to store it, so it is
    // taken from scratch even for a product without a root.
    set_root_description(*this, read_interned_wstr(scratch));
}

Ifc_Spatial_Zone::Ifc_Spatial_Zone(const Step_Entity& record) : Ifc_Spatial_Element(record) {
    PredefinedType = record.get_enum(8);
}

void Ifc_Spatial_Zone::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Spatial_Element::write_cache(record, scratch, file);
    write_short_block(record, PredefinedType);
}

void Ifc_Spatial_Zone::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Spatial_Element::read_cache(record, scratch);
    PredefinedType = read_short_block_or(record, scratch, -1);
}

// ---------------------------------------------------------------- property panel

Ifc_Tree_Node* Ifc_Spatial_Element::panel_group(Ifc_Tree_Node* node) {
    // Every override calls this first and passes the result to its parent. For a space opened with
    // a null node, the group is made in Ifc_Space and the parents then receive it and return it
    // unchanged, so no second group appears.
    return node != nullptr ? node : add_element_specific_node(this);
}

void Ifc_Spatial_Element::fill_property_panel(Ifc_Tree_Node* node) {
    node = panel_group(node);
    Ifc_Product::fill_property_panel(node);
    add_nonempty_text_row(node, u"LongName", LongName);
}

void Ifc_External_Spatial_Element::fill_property_panel(Ifc_Tree_Node* node) {
    node = panel_group(node);
    Ifc_External_Spatial_Structure_Element::fill_property_panel(node);
    add_enum_row(node, u"PredefinedType", PredefinedType);
}

void Ifc_Spatial_Structure_Element::fill_property_panel(Ifc_Tree_Node* node) {
    node = panel_group(node);
    Ifc_Spatial_Element::fill_property_panel(node);
    // The row depends on the flag, not on the value, so a value of -1 still reaches
    // add_optional_enum_row.
    if (CompositionType.set) add_optional_enum_row(node, u"CompositionType", CompositionType.value);
}

void Ifc_Facility_Part::fill_property_panel(Ifc_Tree_Node* node) {
    node = panel_group(node);
    Ifc_Spatial_Structure_Element::fill_property_panel(node);
    add_enum_row(node, u"PredefinedType", predefined_type);
    add_enum_row(node, u"UsageType", usage_type);
    // The group is closed after the last row, once parents and this class have added theirs.
    close_element_specific_node(property_node);
}

void Ifc_Space::fill_property_panel(Ifc_Tree_Node* node) {
    node = panel_group(node);
    Ifc_Spatial_Structure_Element::fill_property_panel(node);
    // The schema changes the label alone; both names show the same field, read from argument 9.
    add_enum_row(node, current_schema == 1 ? u"InteriorOrExteriorSpace" : u"PredefinedType", PredefinedType);
    if (ElevationWithFlooring.set)
        add_optional_length_value_row(node, u"ElevationWithFlooring", ElevationWithFlooring.value);
}

void Ifc_Spatial_Zone::fill_property_panel(Ifc_Tree_Node* node) {
    node = panel_group(node);
    Ifc_Spatial_Element::fill_property_panel(node);
    // Zones derive from the plain spatial element, so they show no CompositionType, and their
    // argument 8 is the predefined type instead.
    add_enum_row(node, u"PredefinedType", PredefinedType);
}
