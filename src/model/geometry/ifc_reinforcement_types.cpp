/*
 * Fills five element types from a STEP record, lists their values in the property panel, and saves
 * and restores them in the cache. Each type lets Ifc_Element_Type do its own part first and then
 * adds its own: the constructors read arguments from index 10 on, the cache methods handle one
 * further block after the base data, and the panel methods append rows to the shared group. A
 * cache block carries no field names, so write_cache and read_cache of a type must go through the
 * same fields in the same order. The row tables pair captions with values purely by position.
 */
#include "model/geometry/ifc_reinforcement_types.h"

#include "model/geometry/ifc_alignment_segments.h"
#include "model/registry/ifc_attribute_rows.h"
#include "model/registry/ifc_entity_registry.h"

#include "core/kv_buff.h"
#include "step/step_entity.h"

namespace {

void write_text(KvBuff& block, Pooled_Text text) {
    block.write_wstr(text);
}

// Clears the number before reading, so a value held earlier cannot survive whatever the record
// read leaves untouched.
void read_unset_optional(KvBuff& block, Optional_Number& number) {
    number = Optional_Number{};
    read_optional_number_record(block, number);
}

// The type's own rows go below the element type's, in the group that body left
// (made again when it removed it for being empty).
template <typename Rows> void add_type_rows(Ifc_Element_Type& type, Rows rows) {
    // The qualified name runs the element type's body directly. A plain virtual call would reach
    // the override that called this helper and recurse without end.
    type.Ifc_Element_Type::build_type_properties();
    Ifc_Tree_Node* group = open_element_specific_node(type.tree_node);
    rows(group);
    close_element_specific_node(type.tree_node);
}

} // namespace

// build_type_properties picks these rows by index, so a reordered table would put captions on the
// wrong values. For the last two rows it takes only the caption, as the enumeration and text
// helpers are given no kind.
const Attribute_Row_Spec reinforcing_bar_type_rows[5] = {{u"NominalDiameter", Attribute_Row_Kind::length},
                                                         {u"CrossSectionArea", Attribute_Row_Kind::area},
                                                         {u"BarLength", Attribute_Row_Kind::length},
                                                         {u"BarSurface", Attribute_Row_Kind::enumeration},
                                                         {u"BendingShapeCode", Attribute_Row_Kind::text}};
// Rows 0 to 7 run parallel to values[0..7], and row 8 is the text. For example, row 4 captions
// values[4], which the constructor read from argument 14, and shows it as an area.
const Attribute_Row_Spec reinforcing_mesh_type_rows[9] = {
    {u"MeshLength", Attribute_Row_Kind::length},
    {u"MeshWidth", Attribute_Row_Kind::length},
    {u"LongitudinalBarNominalDiameter", Attribute_Row_Kind::length},
    {u"TransverseBarNominalDiameter", Attribute_Row_Kind::length},
    {u"LongitudinalBarCrossSectionArea", Attribute_Row_Kind::area},
    {u"TransverseBarCrossSectionArea", Attribute_Row_Kind::area},
    {u"LongitudinalBarSpacing", Attribute_Row_Kind::length},
    {u"TransverseBarSpacing", Attribute_Row_Kind::length},
    {u"BendingShapeCode", Attribute_Row_Kind::text}};
const Attribute_Row_Spec tendon_type_rows[3] = {{u"NominalDiameter", Attribute_Row_Kind::length},
                                                {u"CrossSectionArea", Attribute_Row_Kind::area},
                                                {u"SheathDiameter", Attribute_Row_Kind::length}};

Optional_Number optional_measure_of(const Step_Entity& record, uint32_t i) {
    return optional_number_of(record, i);
}

void add_number_row(Ifc_Tree_Node* group, const Attribute_Row_Spec& spec, const Optional_Number& value) {
    // The test is on the set flag, not on the number, so a written 0 still gets its row while an
    // omitted argument gets none. The kind is passed on as its numeric code: 9 for a length, 10
    // for an area.
    if (value.set != 0) add_measure_row(group, spec.caption, value.value, static_cast<uint8_t>(spec.kind));
}

// Only the operation kind and its user-defined text become rows; ParameterTakesPrecedence is read
// and cached but not listed here.
void Ifc_Door_Type::build_type_properties() {
    add_type_rows(*this, [this](Ifc_Tree_Node* group) {
        add_enum_row(group, u"OperationType", OperationType);
        add_nonempty_text_row(group, u"UserDefinedOperationType", UserDefinedOperationType);
    });
}

void Ifc_Window_Type::build_type_properties() {
    add_type_rows(*this, [this](Ifc_Tree_Node* group) {
        add_enum_row(group, u"PartitioningType", PartitioningType);
        add_nonempty_text_row(group, u"UserDefinedPartitioningType", UserDefinedPartitioningType);
    });
}

void Ifc_Reinforcing_Bar_Type::build_type_properties() {
    add_type_rows(*this, [this](Ifc_Tree_Node* group) {
        const auto& rows = reinforcing_bar_type_rows;
        add_number_row(group, rows[0], NominalDiameter);
        add_number_row(group, rows[1], CrossSectionArea);
        add_number_row(group, rows[2], BarLength);
        add_enum_row(group, rows[3].caption, BarSurface);
        add_nonempty_text_row(group, rows[4].caption, BendingShapeCode);
    });
}

void Ifc_Reinforcing_Mesh_Type::build_type_properties() {
    add_type_rows(*this, [this](Ifc_Tree_Node* group) {
        // Stops at 8 because the ninth table row has no entry in values; its text is added
        // separately below.
        for (int i = 0; i < 8; ++i)
            add_number_row(group, reinforcing_mesh_type_rows[i], values[i]);
        add_nonempty_text_row(group, reinforcing_mesh_type_rows[8].caption, BendingShapeCode);
    });
}

void Ifc_Tendon_Type::build_type_properties() {
    add_type_rows(*this, [this](Ifc_Tree_Node* group) {
        add_number_row(group, tendon_type_rows[0], NominalDiameter);
        add_number_row(group, tendon_type_rows[1], CrossSectionArea);
        add_number_row(group, tendon_type_rows[2], SheathDiameter);
    });
}

Ifc_Door_Type::Ifc_Door_Type(const Step_Entity& record) : Ifc_Element_Type(record) {
    OperationType = record.get_enum(10);
    ParameterTakesPrecedence = record.get_boolean(11);
    UserDefinedOperationType = pooled_or_null(record.get_string(12));
}

// The type's fields go into a local block, appended to the record as one unit after the base data,
// while scratch is left to the base call.
void Ifc_Door_Type::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Element_Type::write_cache(record, scratch, file);
    Kv_Record_Block block;
    // The default of -1 survives the unsigned read: it is stored as 0xFFFF, read back as 65535 and
    // cast to int16_t, which gives -1 again.
    block.write_short(OperationType);
    block.write_bool(ParameterTakesPrecedence != 0);
    write_text(block, UserDefinedOperationType);
    record.write_buffer(block);
}

void Ifc_Door_Type::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Element_Type::read_cache(record, scratch);
    // Must follow the base call, which is handed the same scratch buffer; from here scratch holds
    // this type's block.
    record.read_buffer(scratch);
    OperationType = static_cast<int16_t>(scratch.read_ushort());
    ParameterTakesPrecedence = scratch.read_bool() ? 1 : 0;
    UserDefinedOperationType = read_interned_wstr(scratch);
}

Ifc_Window_Type::Ifc_Window_Type(const Step_Entity& record) : Ifc_Element_Type(record) {
    PartitioningType = record.get_enum(10);
    ParameterTakesPrecedence = record.get_boolean(11);
    UserDefinedPartitioningType = pooled_or_null(record.get_string(12));
}

// Same block layout as the door type: a short, a bool, then the text.
void Ifc_Window_Type::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Element_Type::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_short(PartitioningType);
    block.write_bool(ParameterTakesPrecedence != 0);
    write_text(block, UserDefinedPartitioningType);
    record.write_buffer(block);
}

void Ifc_Window_Type::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Element_Type::read_cache(record, scratch);
    record.read_buffer(scratch);
    PartitioningType = static_cast<int16_t>(scratch.read_ushort());
    ParameterTakesPrecedence = scratch.read_bool() ? 1 : 0;
    UserDefinedPartitioningType = read_interned_wstr(scratch);
}

Ifc_Reinforcing_Bar_Type::Ifc_Reinforcing_Bar_Type(const Step_Entity& record) : Ifc_Element_Type(record) {
    NominalDiameter = optional_measure_of(record, 10);
    CrossSectionArea = optional_measure_of(record, 11);
    BarLength = optional_measure_of(record, 12);
    // The enumeration sits between the numbers and the text in the record, and the cache block
    // keeps that order.
    BarSurface = record.get_enum(13);
    // Records of fourteen parameters end before the bending shape code.
    if (record.param_count() > 14) BendingShapeCode = pooled_or_null(record.get_string(14));
}

void Ifc_Reinforcing_Bar_Type::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Element_Type::write_cache(record, scratch, file);
    Kv_Record_Block block;
    write_optional_number_record(block, NominalDiameter);
    write_optional_number_record(block, CrossSectionArea);
    write_optional_number_record(block, BarLength);
    block.write_short(BarSurface);
    write_text(block, BendingShapeCode);
    record.write_buffer(block);
}

void Ifc_Reinforcing_Bar_Type::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Element_Type::read_cache(record, scratch);
    record.read_buffer(scratch);
    read_unset_optional(scratch, NominalDiameter);
    read_unset_optional(scratch, CrossSectionArea);
    read_unset_optional(scratch, BarLength);
    BarSurface = static_cast<int16_t>(scratch.read_ushort());
    BendingShapeCode = read_interned_wstr(scratch);
}

Ifc_Reinforcing_Mesh_Type::Ifc_Reinforcing_Mesh_Type(const Step_Entity& record) : Ifc_Element_Type(record) {
    // Arguments 10 to 17 land in values[0] to values[7], so the index here fixes which caption
    // each number gets in the panel.
    for (uint32_t i = 0; i < 8; ++i)
        values[i] = optional_measure_of(record, 10 + i);
    // Without a set argument 18 the code keeps its null default.
    if (record.is_set(18)) BendingShapeCode = pooled_or_null(record.get_string(18));
}

void Ifc_Reinforcing_Mesh_Type::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Element_Type::write_cache(record, scratch, file);
    Kv_Record_Block block;
    // No count is written: the reader relies on the array having the same eight entries, so
    // changing its size changes the block layout and shifts the text after it.
    for (const Optional_Number& value : values)
        write_optional_number_record(block, value);
    write_text(block, BendingShapeCode);
    record.write_buffer(block);
}

void Ifc_Reinforcing_Mesh_Type::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Element_Type::read_cache(record, scratch);
    record.read_buffer(scratch);
    for (Optional_Number& value : values)
        read_unset_optional(scratch, value);
    BendingShapeCode = read_interned_wstr(scratch);
}

// This type has three numbers and no enumeration or text, so its block consists of optional number
// records alone.
Ifc_Tendon_Type::Ifc_Tendon_Type(const Step_Entity& record) : Ifc_Element_Type(record) {
    NominalDiameter = optional_measure_of(record, 10);
    CrossSectionArea = optional_measure_of(record, 11);
    SheathDiameter = optional_measure_of(record, 12);
}

void Ifc_Tendon_Type::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Element_Type::write_cache(record, scratch, file);
    Kv_Record_Block block;
    // All three records have the same form, so a swap on one side only would still read without
    // complaint and show, say, the area as a diameter.
    write_optional_number_record(block, NominalDiameter);
    write_optional_number_record(block, CrossSectionArea);
    write_optional_number_record(block, SheathDiameter);
    record.write_buffer(block);
}

void Ifc_Tendon_Type::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Element_Type::read_cache(record, scratch);
    record.read_buffer(scratch);
    read_unset_optional(scratch, NominalDiameter);
    read_unset_optional(scratch, CrossSectionArea);
    read_unset_optional(scratch, SheathDiameter);
}
