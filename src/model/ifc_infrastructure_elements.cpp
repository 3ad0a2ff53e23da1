/*
 * Fills infrastructure entities from STEP records by parameter index and keeps the optional flags
 * of kerbs and pavements in the model cache. Those two let the base class write or read first,
 * then use one shared pair of helpers for a block of their own.
 */
#include "model/ifc_infrastructure_elements.h"

#include "model/ifc_alignment_segments.h"

#include "core/kv_buff.h"
#include "core/strings_pool.h"
#include "step/step_entity.h"

#include <string>

// Both bytes are written even when the value is unset, so the block has the same two-byte layout
// in either case.
void write_optional_bool_block(KvBuff& record, const Optional_Byte& value) {
    KvBuff block;
    block.write_byte(value.set);
    block.write_byte(value.value);
    record.write_buffer(block);
}

void read_optional_bool_block(KvBuff& record, KvBuff& scratch, Optional_Byte& value) {
    record.read_buffer(scratch);
    value = Optional_Byte{};
    // A block of fewer than two bytes leaves the value at the default just assigned, not half
    // filled.
    if (scratch.remaining() < 2) return;
    value.set = scratch.read_byte();
    value.value = scratch.read_byte();
}

// Joins with a fixed separator: the name "Deck" and the text "North" give "Deck - North". With no
// text or no current pool the name stays unchanged. The joined string is local, so the name has to
// point at the pool's text.
void append_to_name(Ifc_Root& entity, const Step_Entity& record, uint32_t i) {
    const char16_t* text = record.get_string_ptr(i);
    if (text == nullptr || *text == 0 || current_strings_pool == nullptr) return;
    std::u16string joined = entity.name != nullptr ? std::u16string(entity.name) : std::u16string();
    joined += u" - ";
    joined += text;
    entity.name = current_strings_pool->add(joined.c_str(), static_cast<int>(joined.size()));
}

Ifc_Kerb::Ifc_Kerb(const Step_Entity& record) : Ifc_Built_Element(record) {
    Mountable = optional_boolean_of(record, 8);
}

void Ifc_Kerb::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Built_Element::write_cache(record, scratch, file);
    write_optional_bool_block(record, Mountable);
}

void Ifc_Kerb::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Built_Element::read_cache(record, scratch);
    read_optional_bool_block(record, scratch, Mountable);
}

Ifc_Pavement::Ifc_Pavement(const Step_Entity& record) : Ifc_Built_Element(record) {
    Flexible = optional_boolean_of(record, 8);
}

void Ifc_Pavement::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Built_Element::write_cache(record, scratch, file);
    write_optional_bool_block(record, Flexible);
}

void Ifc_Pavement::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Built_Element::read_cache(record, scratch);
    read_optional_bool_block(record, scratch, Flexible);
}

Ifc_Built_System::Ifc_Built_System(const Step_Entity& record) : Ifc_Object(record) {
    predefined_type = record.get_optional_enum(5);
    // The Ifc_Object constructor has already run, so the text follows any name it has read.
    append_to_name(*this, record, 6);
}

Ifc_Bridge::Ifc_Bridge(const Step_Entity& record) : Ifc_Facility(record) {
    PredefinedType = record.get_optional_enum(9);
}

Ifc_Swept_Disk_Solid_Polygonal::Ifc_Swept_Disk_Solid_Polygonal(const Step_Entity& record)
    : Ifc_Swept_Disk_Solid(record) {
    FilletRadius = set_number_of(record, 5);
    // Set after the base constructors have run, so it replaces any code they gave.
    type_code = 295;
}
