/*
 * Fills building elements, ports, circuits and furniture types from the numbered arguments of a
 * STEP record and, for the classes with a block of their own, moves their values to and from the
 * model cache. Construction and caching both run base class first, so a derived constructor can
 * replace what its base read, and the blocks of a cache record lie in inheritance order. Each
 * read_cache must therefore take its values in the order the matching write_cache put them.
 * cache_sub_version, shared by the readers here, decides which blocks or trailing bytes an older
 * cache is expected to hold.
 */
#include "model/product/ifc_elements.h"

#include "model/registry/ifc_entity_registry.h"
#include "model/product/ifc_tree_node.h"

#include "core/kv_buff.h"
#include "step/generated/ifc_entity_types.h"
#include "step/step_entity.h"
#include "step/step_reader_state.h"

#include <cstring>

namespace {

// An argument without a real leaves the default-constructed number, so absence stays distinct from
// a stored 0.
Optional_Number optional_of(const Step_Entity& record, uint32_t i) {
    Optional_Number n;
    if (const auto v = record.get_optional_real(i)) set_optional_number(n, *v);
    return n;
}

// Door and window blocks written before sub-version 6 kept the values only; they read as set.
Optional_Number read_value_as_set(KvBuff& block) {
    Optional_Number n;
    set_optional_number(n, block.read_double());
    return n;
}

} // namespace

// Arguments count from 0 and Tag is argument 7, so 8 is the usual place. Attributes a type has of
// its own push it back: a door's height and width take 8 and 9, which puts its PredefinedType at
// 10.
int predefined_type_argument(int type_code) {
    switch (type_code) {
    case IfcDoor:
    case IfcMechanicalFastener:
    case IfcWindow:
        return 10;
    case IfcElementAssembly:
    case IfcTendon:
    case IfcTendonAnchor:
    case IfcTendonConduit:
        return 9;
    case IfcReinforcingBar:
    case IfcStairFlight:
        return 12;
    case IfcReinforcingMesh:
        return 17;
    case IfcKerb:
    case IfcPavement:
        return -1;
    default:
        return 8;
    }
}

Ifc_Element::Ifc_Element(const Step_Entity& record) : Ifc_Product(record) {
    Tag = pooled_or_null(record.get_string(7));
    const int argument = predefined_type_argument(record.type_code);
    // The check has to come before the cast: -1 as uint32_t would ask for argument 4294967295.
    if (argument >= 0) PredefinedType = record.get_enum(static_cast<uint32_t>(argument));
    category = display_category_of_group(entity_category(this));
}

// The element's block follows those of the product part. A change to its fields has to be made in
// read_cache too, with a sub-version check if older caches are still to be read.
void Ifc_Element::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Product::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_wstr(Tag);
    block.write_short(PredefinedType);
    record.write_buffer(block);
}

void Ifc_Element::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Product::read_cache(record, scratch);
    // Leaving before read_buffer matters: the next block of such a record belongs to the derived
    // class, which reads it after this returns.
    if (cache_sub_version < 3) return;
    record.read_buffer(scratch);
    Tag = read_interned_wstr(scratch);
    PredefinedType = scratch.read_short_or(-1);
}

void write_optional_number(KvBuff& block, const Optional_Number& number) {
    // Zeroed first, so the seven unused bytes between flag and value are written as zeros.
    uint8_t raw[16] = {};
    raw[0] = number.set != 0 ? 1 : 0;
    std::memcpy(raw + 8, &number.value, 8);
    block.write_bytes(raw, 16);
}

Optional_Number read_optional_number(KvBuff& block) {
    Optional_Number n;
    // Nothing is consumed in this case; otherwise all 16 bytes are, even for an unset number, so
    // the field after it starts at the right place.
    if (block.remaining() < 16) return n;
    uint8_t raw[16];
    block.read_bytes(raw, 16);
    if (raw[0] != 0) {
        double v;
        std::memcpy(&v, raw + 8, 8);
        set_optional_number(n, v);
    }
    return n;
}

// The base constructor has already taken PredefinedType from argument 10, between the sizes and
// the operation type.
Ifc_Door::Ifc_Door(const Step_Entity& record)
    : Ifc_Built_Element(record), OverallHeight(optional_of(record, 8)), OverallWidth(optional_of(record, 9)) {
    OperationType = record.get_enum(11);
    UserDefinedOperationType = pooled_or_null(record.get_string(12));
}

void Ifc_Door::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Built_Element::write_cache(record, scratch, file);
    Kv_Record_Block block;
    // Both sizes are written whether set or not, which keeps the offsets fixed; the flag byte at
    // the end tells them apart. With only the height set that byte is 1, with only the width 2,
    // with both 3.
    block.write_double(OverallHeight.value);
    block.write_double(OverallWidth.value);
    block.write_short(OperationType);
    block.write_counted_wstr(UserDefinedOperationType);
    // Sub-version 6: whether each size was set, so an absent size stays absent.
    block.write_byte(static_cast<uint8_t>((OverallHeight.set ? 1 : 0) | (OverallWidth.set ? 2 : 0)));
    record.write_buffer(block);
}

void Ifc_Door::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Built_Element::read_cache(record, scratch);
    // Without a block the door's own fields keep the values they had; the base part has been read
    // by then.
    if (!record.read_buffer(scratch)) return;
    OverallHeight = read_value_as_set(scratch);
    OverallWidth = read_value_as_set(scratch);
    OperationType = scratch.read_short_or(-1);
    UserDefinedOperationType = scratch.remaining() > 0 ? read_pooled_text(scratch) : nullptr;
    // Both sizes count as set up to here, which is the final answer for a block without the flag
    // byte. A byte of 1 keeps the height and clears the width.
    if (cache_sub_version >= first_cache_sub_version_with_shown_texts && scratch.remaining() > 0) {
        const uint8_t set = scratch.read_byte();
        if (!(set & 1)) clear_optional_number(OverallHeight);
        if (!(set & 2)) clear_optional_number(OverallWidth);
    }
}

Ifc_Window::Ifc_Window(const Step_Entity& record)
    : Ifc_Built_Element(record), OverallHeight(optional_of(record, 8)), OverallWidth(optional_of(record, 9)) {
    PartitioningType = record.get_enum(11);
    UserDefinedPartitioningType = pooled_or_null(record.get_string(12));
}

// Unlike the door, each size carries its own flag in a 16-byte record, so the sizes take 32 bytes
// and no flag byte follows the text.
void Ifc_Window::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Built_Element::write_cache(record, scratch, file);
    Kv_Record_Block block;
    write_optional_number(block, OverallHeight);
    write_optional_number(block, OverallWidth);
    block.write_short(PartitioningType);
    block.write_counted_wstr(UserDefinedPartitioningType);
    record.write_buffer(block);
}

void Ifc_Window::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Built_Element::read_cache(record, scratch);
    if (!record.read_buffer(scratch)) return;
    OverallHeight = read_optional_number(scratch);
    OverallWidth = read_optional_number(scratch);
    PartitioningType = scratch.read_short_or(-1);
    UserDefinedPartitioningType = scratch.remaining() > 0 ? read_pooled_text(scratch) : nullptr;
}

// A proxy derives from the product, not from Ifc_Element, and its ProxyType sits at 7, where
// elements have their Tag; the Tag moves to 8.
Ifc_Proxy::Ifc_Proxy(const Step_Entity& record) : Ifc_Product(record) {
    ProxyType = record.get_enum(7);
    Tag = pooled_or_null(record.get_string(8));
}

Ifc_Element_Assembly::Ifc_Element_Assembly(const Step_Entity& record) : Ifc_Element(record) {
    AssemblyPlace = record.get_enum(8);
}

// The Ifc_Element constructor has already read argument 8 whatever the schema; this assignment
// replaces that value, which for IFC2X3 means resetting it to -1.
Ifc_Distribution_Flow_Element::Ifc_Distribution_Flow_Element(const Step_Entity& record)
    : Ifc_Distribution_Element(record) {
    // Schema codes: 1 IFC2X3, 2 and later IFC4 to IFC4X3.
    PredefinedType = current_schema >= 2 ? record.get_enum(8) : int16_t{-1};
}

Ifc_Mechanical_Fastener::Ifc_Mechanical_Fastener(const Step_Entity& record)
    : Ifc_Element_Component(record), NominalDiameter(optional_of(record, 8)),
      NominalLength(optional_of(record, 9)) {}

void Ifc_Mechanical_Fastener::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Element_Component::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_double(NominalDiameter.value);
    block.write_double(NominalLength.value);
    // Same bits as the door's flag byte: 1 for the first value, 2 for the second.
    block.write_byte(static_cast<uint8_t>((NominalDiameter.set ? 1 : 0) | (NominalLength.set ? 2 : 0)));
    record.write_buffer(block);
}

void Ifc_Mechanical_Fastener::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Element_Component::read_cache(record, scratch);
    if (!record.read_buffer(scratch)) return;
    NominalDiameter = read_value_as_set(scratch);
    NominalLength = read_value_as_set(scratch);
    // The length test also covers a block that ends after the two doubles; both values then stay
    // set.
    if (cache_sub_version >= first_cache_sub_version_with_shown_texts && scratch.remaining() > 0) {
        const uint8_t set = scratch.read_byte();
        if (!(set & 1)) clear_optional_number(NominalDiameter);
        if (!(set & 2)) clear_optional_number(NominalLength);
    }
}

// The counts at 8 and 9 come before the two lengths at 10 and 11; a count that is absent keeps set
// false, so it is not taken for 0.
Ifc_Stair_Flight::Ifc_Stair_Flight(const Step_Entity& record)
    : Ifc_Built_Element(record), RiserHeight(optional_of(record, 10)), TreadLength(optional_of(record, 11)) {
    if (const auto n = record.get_optional_integer(8)) NumberOfRiser = Optional_Integer{true, *n};
    if (const auto n = record.get_optional_integer(9)) NumberOfTreads = Optional_Integer{true, *n};
}

Ifc_Distribution_Port::Ifc_Distribution_Port(const Step_Entity& record) : Ifc_Port(record) {
    FlowDirection = record.get_enum(7);
    PredefinedType = record.get_enum(8);
    SystemType = record.get_enum(9);
}

void Ifc_Distribution_Port::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Port::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_short(FlowDirection);
    block.write_short(PredefinedType);
    block.write_short(SystemType);
    record.write_buffer(block);
}

// A value the block is too short to hold becomes -1, the same as an unset enumeration.
void Ifc_Distribution_Port::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Port::read_cache(record, scratch);
    if (!record.read_buffer(scratch)) return;
    FlowDirection = scratch.read_short_or(-1);
    PredefinedType = scratch.read_short_or(-1);
    SystemType = scratch.read_short_or(-1);
}

// Both constructors set the category, so a circuit made without a record gets the same one.
Ifc_Electrical_Circuit::Ifc_Electrical_Circuit() {
    category = 11;
}

Ifc_Electrical_Circuit::Ifc_Electrical_Circuit(const Step_Entity& record) : Ifc_Object(record) {
    category = 11;
}

Ifc_Furniture_Type::Ifc_Furniture_Type(const Step_Entity& record) : Ifc_Element_Type(record) {
    // Has to run before the next line, which overwrites the only copy of the value the base
    // constructor read.
    AssemblyPlace = PredefinedType;
    PredefinedType = record.get_enum(10);
}

void Ifc_Furniture_Type::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Element_Type::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_short(AssemblyPlace);
    record.write_buffer(block);
}

void Ifc_Furniture_Type::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Element_Type::read_cache(record, scratch);
    // Reset first, so that both early exits below leave -1 and not an earlier value.
    AssemblyPlace = -1;
    // The version is tested first, so read_buffer is not called on a record that has no such
    // block.
    if (cache_sub_version < 3 || !record.read_buffer(scratch)) return;
    AssemblyPlace = scratch.read_short_or(-1);
}
