/*
 * Reads door, window, reinforcement and tendon types from STEP records and carries their
 * attributes through the model cache. Every class here follows one pattern: the base class handles
 * its part first, then the class writes or reads a single block of its own. The fields in a block
 * are told apart by position alone, so write_cache and read_cache of a class have to change
 * together. The row tables give the names and kinds of the reinforcement and tendon attributes.
 */
#include "model/ifc_reinforcement_types.h"

#include "model/ifc_alignment_segments.h"
#include "model/ifc_entity_registry.h"

#include "core/kv_buff.h"
#include "step/step_entity.h"

namespace {

// The counterpart of read_interned_wstr in the read_cache methods; a text written in another form
// would not read back.
void write_text(KvBuff& block, Pooled_Text text) {
    block.write_wstr(text);
}

// Resets the number first, so whatever the record reader leaves alone holds the default and not an
// earlier value.
void read_unset_optional(KvBuff& block, Optional_Number& number) {
    number = Optional_Number{};
    read_optional_number_record(block, number);
}

} // namespace

// The rows follow the order of STEP parameters 10 to 14, as the bar type's constructor reads them.
const Attribute_Row_Spec reinforcing_bar_type_rows[5] = {{u"NominalDiameter", Attribute_Row_Kind::length},
                                                         {u"CrossSectionArea", Attribute_Row_Kind::area},
                                                         {u"BarLength", Attribute_Row_Kind::length},
                                                         {u"BarSurface", Attribute_Row_Kind::enumeration},
                                                         {u"BendingShapeCode", Attribute_Row_Kind::text}};
// The first eight rows are in the order of the values array, so row 2 belongs to values[2], which
// comes from parameter 12. The ninth row is the bending shape code, a text kept outside that
// array.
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
// The same order as STEP parameters 10 to 12 in the tendon type's constructor.
const Attribute_Row_Spec tendon_type_rows[3] = {{u"NominalDiameter", Attribute_Row_Kind::length},
                                                {u"CrossSectionArea", Attribute_Row_Kind::area},
                                                {u"SheathDiameter", Attribute_Row_Kind::length}};

// Gives every measure of the types below one way in, so a change to how measures are read is made
// here.
Optional_Number optional_measure_of(const Step_Entity& record, uint32_t i) {
    return optional_number_of(record, i);
}

Ifc_Door_Type::Ifc_Door_Type(const Step_Entity& record) : Ifc_Element_Type(record) {
    // The parameters that this class reads itself start at index 10.
    OperationType = record.get_enum(10);
    ParameterTakesPrecedence = record.get_boolean(11);
    UserDefinedOperationType = pooled_or_null(record.get_string(12));
}

void Ifc_Door_Type::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Element_Type::write_cache(record, scratch, file);
    KvBuff block;
    block.write_short(OperationType);
    // Reduces the stored value to a bool; any nonzero value comes back from read_cache as 1.
    block.write_bool(ParameterTakesPrecedence != 0);
    write_text(block, UserDefinedOperationType);
    record.write_buffer(block);
}

void Ifc_Door_Type::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Element_Type::read_cache(record, scratch);
    record.read_buffer(scratch);
    // Written as a signed short and read as an unsigned one, so the cast restores the sign: -1 is
    // read as 65535 and becomes -1 again.
    OperationType = static_cast<int16_t>(scratch.read_ushort());
    ParameterTakesPrecedence = scratch.read_bool() ? 1 : 0;
    UserDefinedOperationType = read_interned_wstr(scratch);
}

// Has the same parameter layout as the door type, with the partitioning type at index 10 in place
// of the operation type.
Ifc_Window_Type::Ifc_Window_Type(const Step_Entity& record) : Ifc_Element_Type(record) {
    PartitioningType = record.get_enum(10);
    ParameterTakesPrecedence = record.get_boolean(11);
    UserDefinedPartitioningType = pooled_or_null(record.get_string(12));
}

void Ifc_Window_Type::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Element_Type::write_cache(record, scratch, file);
    // The same block layout as for a door type: short, bool, text.
    KvBuff block;
    block.write_short(PartitioningType);
    block.write_bool(ParameterTakesPrecedence != 0);
    write_text(block, UserDefinedPartitioningType);
    record.write_buffer(block);
}

void Ifc_Window_Type::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Element_Type::read_cache(record, scratch);
    record.read_buffer(scratch);
    // The cast brings negative values back, as in the door type.
    PartitioningType = static_cast<int16_t>(scratch.read_ushort());
    ParameterTakesPrecedence = scratch.read_bool() ? 1 : 0;
    UserDefinedPartitioningType = read_interned_wstr(scratch);
}

Ifc_Reinforcing_Bar_Type::Ifc_Reinforcing_Bar_Type(const Step_Entity& record) : Ifc_Element_Type(record) {
    NominalDiameter = optional_measure_of(record, 10);
    CrossSectionArea = optional_measure_of(record, 11);
    BarLength = optional_measure_of(record, 12);
    // An enumeration stands between the measures and the text, so it has a plain index here and a
    // short in the cache block.
    BarSurface = record.get_enum(13);
    // Records of fourteen parameters end before the bending shape code.
    if (record.param_count() > 14) BendingShapeCode = pooled_or_null(record.get_string(14));
}

void Ifc_Reinforcing_Bar_Type::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Element_Type::write_cache(record, scratch, file);
    KvBuff block;
    // The three measures go first, then the surface, then the text; read_cache relies on this
    // order.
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
    // Goes through read_unset_optional, so a measure that was unset when written does not keep an
    // older number.
    read_unset_optional(scratch, NominalDiameter);
    read_unset_optional(scratch, CrossSectionArea);
    read_unset_optional(scratch, BarLength);
    BarSurface = static_cast<int16_t>(scratch.read_ushort());
    BendingShapeCode = read_interned_wstr(scratch);
}

Ifc_Reinforcing_Mesh_Type::Ifc_Reinforcing_Mesh_Type(const Step_Entity& record) : Ifc_Element_Type(record) {
    // Parameters 10 to 17 fill values[0] to values[7], so i = 6 reads parameter 16, the
    // longitudinal spacing.
    for (uint32_t i = 0; i < 8; ++i)
        values[i] = optional_measure_of(record, 10 + i);
    // When parameter 18 is not set, the code keeps the default of its member.
    if (record.is_set(18)) BendingShapeCode = pooled_or_null(record.get_string(18));
}

void Ifc_Reinforcing_Mesh_Type::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Element_Type::write_cache(record, scratch, file);
    KvBuff block;
    // No count is stored. Reader and writer both loop over the whole array, so changing its size
    // changes the block layout.
    for (const Optional_Number& value : values)
        write_optional_number_record(block, value);
    write_text(block, BendingShapeCode);
    record.write_buffer(block);
}

void Ifc_Reinforcing_Mesh_Type::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Element_Type::read_cache(record, scratch);
    record.read_buffer(scratch);
    // Taking the entries by reference is what fills the array; a copy would lose the values read.
    for (Optional_Number& value : values)
        read_unset_optional(scratch, value);
    BendingShapeCode = read_interned_wstr(scratch);
}

// All three attributes are optional measures, so an absent one stays distinct from a measure of
// zero.
Ifc_Tendon_Type::Ifc_Tendon_Type(const Step_Entity& record) : Ifc_Element_Type(record) {
    NominalDiameter = optional_measure_of(record, 10);
    CrossSectionArea = optional_measure_of(record, 11);
    SheathDiameter = optional_measure_of(record, 12);
}

void Ifc_Tendon_Type::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Element_Type::write_cache(record, scratch, file);
    KvBuff block;
    // The block holds just three optional number records, in the order in which read_cache takes
    // them.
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
