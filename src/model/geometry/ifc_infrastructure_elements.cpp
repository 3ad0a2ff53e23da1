/*
 * Fills several infrastructure entities from their step records, mostly by adding an attribute or
 * two to what the base class reads. Kerbs and pavements also carry one optional boolean through
 * the cache and into the property panel, using the shared block helpers. Their write_cache and
 * read_cache must keep the same order, base class first and then the flag's block, because the
 * record is read back in sequence.
 */
#include "model/geometry/ifc_infrastructure_elements.h"

#include "model/geometry/ifc_alignment_segments.h"
#include "model/registry/ifc_attribute_rows.h"

#include "core/kv_buff.h"
#include "core/strings_pool.h"
#include "step/step_entity.h"

#include <string>

namespace {

// Keeps "not given" apart from "false": set 0 gives nullopt whatever the value byte holds, while
// set 1 with value 0 gives false.
std::optional<bool> optional_bool(const Optional_Byte& value) {
    if (value.set == 0) return std::nullopt;
    return value.value != 0;
}

} // namespace

// Both bytes are written even for an unset flag, so the block has one layout for the reader.
void write_optional_bool_block(KvBuff& record, const Optional_Byte& value) {
    Kv_Record_Block block;
    block.write_byte(value.set);
    block.write_byte(value.value);
    record.write_buffer(block);
}

void read_optional_bool_block(KvBuff& record, KvBuff& scratch, Optional_Byte& value) {
    record.read_buffer(scratch);
    // Clearing first means that a block too short to hold both bytes leaves the flag at its
    // default and not at an earlier value.
    value = Optional_Byte{};
    if (scratch.remaining() < 2) return;
    value.set = scratch.read_byte();
    value.value = scratch.read_byte();
}

void append_to_name(Ifc_Root& entity, const Step_Entity& record, uint32_t i) {
    const char16_t* text = record.get_string_ptr(i);
    // With no text, or no pool to hold the result, the name stays as it was.
    if (text == nullptr || *text == 0 || current_strings_pool == nullptr) return;
    std::u16string joined = entity.name != nullptr ? std::u16string(entity.name) : std::u16string();
    joined += u" - ";
    joined += text;
    // name is a plain pointer, so it takes the pool's string; the storage of joined ends with this
    // call. "A1" and "North" become "A1 - North".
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

void Ifc_Kerb::fill_property_panel(Ifc_Tree_Node* node) {
    fill_panel_rows(
        *this, node, [this](Ifc_Tree_Node* n) { Ifc_Built_Element::fill_property_panel(n); },
        [this](Ifc_Tree_Node* n) { add_optional_bool_row(n, u"Mountable", optional_bool(Mountable)); });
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

void Ifc_Pavement::fill_property_panel(Ifc_Tree_Node* node) {
    fill_panel_rows(
        *this, node, [this](Ifc_Tree_Node* n) { Ifc_Built_Element::fill_property_panel(n); },
        [this](Ifc_Tree_Node* n) { add_optional_bool_row(n, u"Flexible", optional_bool(Flexible)); });
}

Ifc_Built_System::Ifc_Built_System(const Step_Entity& record) : Ifc_Object(record) {
    predefined_type = record.get_optional_enum(5);
    // The attribute gets no field of its own here and is shown as part of the name.
    append_to_name(*this, record, 6);
}

Ifc_Bridge::Ifc_Bridge(const Step_Entity& record) : Ifc_Facility(record) {
    PredefinedType = record.get_optional_enum(9);
}

// The PredefinedType row goes to the entity's own group even when a node is given.
void Ifc_Bridge::fill_property_panel(Ifc_Tree_Node* node) {
    fill_panel_rows(
        *this, node, [this](Ifc_Tree_Node* n) { Ifc_Facility::fill_property_panel(n); },
        [this](Ifc_Tree_Node*) {
            add_optional_enum_row(open_element_specific_node(property_node), u"PredefinedType",
                                  PredefinedType);
            // Pairs with the open call above and must follow the row added between them.
            close_element_specific_node(property_node);
        });
}

Ifc_Swept_Disk_Solid_Polygonal::Ifc_Swept_Disk_Solid_Polygonal(const Step_Entity& record)
    : Ifc_Swept_Disk_Solid(record) {
    FilletRadius = set_number_of(record, 5);
    // Set after the base constructor has run, so this code replaces the one in place by then.
    type_code = 295;
}
