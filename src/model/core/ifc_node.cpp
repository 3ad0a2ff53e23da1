/*
 * Gives entities their shared base behaviour: taking a new id, framing the cache record, and
 * neutral answers for operations a class does not override, so callers can ask without casting
 * first. For the cache, write_cache collects blocks in a buffer and write_cache_record then puts
 * the framed buffer in the file. Renumbering and record writing mark an entity done in the same
 * visited flag, so it must be cleared between the two passes.
 */
#include "model/core/ifc_node.h"

#include "model/registry/ifc_entity_registry.h"
#include "model/registry/ifc_entity_table.h"

#include "core/Std_rdwr.h"
#include "core/kv_buff.h"
#include "core/kv_file.h"
#include "platform/unicode_string.h"
#include "step/step_entity.h"
#include "step/step_id_map.h"

int cache_sub_version = 5;
double current_length_scale = 1.0;

Ifc_Node::Ifc_Node() = default;

Ifc_Node::Ifc_Node(const Step_Entity& record)
    : id(static_cast<int32_t>(record.id)), type_code(static_cast<int16_t>(record.type_code)) {}

Ifc_Node::~Ifc_Node() = default;

void Ifc_Node::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited || renumber_lists_names()) return;
    // The entity leaves the source under its old id, so this has to come before id is overwritten.
    source.take(id);
    id = static_cast<int32_t>(renumber_step_id(static_cast<uint32_t>(id)));
    target.set_at(id, this);
    visited = true;
}

// The root block holds the id alone; the type code travels in the head that write_cache_record
// adds.
void Ifc_Node::write_cache(KvBuff& record, KvBuff& /*scratch*/, int /*file*/) {
    Kv_Record_Block block;
    block.write_uint(static_cast<uint32_t>(id));
    record.write_buffer(block);
}

void Ifc_Node::read_cache(KvBuff& record, KvBuff& scratch) {
    // scratch is filled with this level's block, so what an earlier level left in it is gone.
    record.read_buffer(scratch);
    id = static_cast<int32_t>(scratch.read_uint());
}

void Ifc_Node::write_cache_record(int file, KvBuff& record) {
    if (visited || file < 0 || record.size() == 0) return;
    // The tag, the type code and the record's size (little-endian) in one write, then the record.
    std::uint8_t head[9];
    // Byte 0 is the tag, 1 to 4 the type code, 5 to 8 the size. Type code 300 is stored as 44, 1,
    // 0, 0.
    head[0] = static_cast<std::uint8_t>(cache_entity_tag);
    const auto code = static_cast<std::uint32_t>(type_code);
    const std::uint32_t size = record.size();
    for (int i = 0; i < 4; ++i) {
        head[1 + i] = static_cast<std::uint8_t>(code >> (8 * i));
        head[5 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    }
    kvfh_write(file, head, sizeof head);
    std_write_bytes(file, record.data(), size);
    visited = true;
}

void Ifc_Node::build_type_properties() {}
Pooled_Text Ifc_Node::get_name() const {
    return nullptr;
}
Pooled_Text Ifc_Node::get_description() const {
    return nullptr;
}
void Ifc_Node::get_display_text(UnicodeString& out) const {
    // Emptied so that a string reused by the caller does not keep the text of another entity.
    out.clear();
}
const char* Ifc_Node::get_unit_text(Ifc_Project*) const {
    return nullptr;
}
Pooled_Text Ifc_Node::get_global_id() const {
    return nullptr;
}
void Ifc_Node::add_quantities(Geometry_Quantities&) {}
double Ifc_Node::get_thickness() const {
    return 0;
}
int Ifc_Node::get_is_ventilated() const {
    return 0;
}
double Ifc_Node::get_length() const {
    return 0;
}
double Ifc_Node::get_width() const {
    return 0;
}
double Ifc_Node::get_height() const {
    return 0;
}
double Ifc_Node::get_radius() const {
    return 0;
}
void Ifc_Node::reset_bounding_box() {}
bool Ifc_Node::is_property_set_definition() const {
    return false;
}
bool Ifc_Node::is_product() const {
    return false;
}
// The one boolean default here that is true.
bool Ifc_Node::update_item_map(int, Ifc_Item_Map&) {
    return true;
}
Ifc_Tree_Node* Ifc_Node::get_tree_node() const {
    return nullptr;
}
bool Ifc_Node::set_tree_node(Ifc_Tree_Node*) {
    return false;
}
Ifc_Geometric_Representation_Item* Ifc_Node::as_geometric_item() {
    return nullptr;
}
Ifc_Project* Ifc_Node::get_project() const {
    return nullptr;
}
void Ifc_Node::fill_property_panel(Ifc_Tree_Node*) {}
bool Ifc_Node::is_element_type() const {
    return false;
}
uint64_t Ifc_Node::get_object_id() const {
    return 0;
}
void Ifc_Node::set_object_id(uint64_t) {}
