/*
 * Reads connection, boundary, covering and nesting relationships from STEP records, and carries
 * the element and port connections through renumbering and the model cache. Three connection
 * classes share the helpers at the top: their renumber methods go through renumber_connection, and
 * their cache methods pass the same fields in the same order to the writing and the reading
 * helper. During a merge, connected_entities tells what a relationship joins, and
 * forget_entities_left_in clears the pointers to whatever stayed behind in the given table.
 */
#include "model/product/ifc_connection_relationships.h"

#include "core/kv_buff.h"
#include "model/registry/generated/ifc_built_element_classes.h"
#include "model/registry/ifc_entity_registry.h"
#include "model/registry/ifc_entity_table.h"
#include "model/core/ifc_model_globals.h"
#include "model/core/ifc_roots.h"
#include "step/step_entity.h"

#include <initializer_list>

namespace {

// The relationship moves only when both sides are set; its new id is noted for the relation
// index while a merge keeps the list of new ids.
void renumber_connection(Ifc_Node& relationship, bool both_set, Ifc_Entity_Table& target,
                         Ifc_Entity_Table& source) {
    // A relationship with one side unset keeps its id and its table, and so does any relationship
    // while renumber_lists_names() holds.
    if (!both_set || renumber_lists_names()) return;
    // Taken before the move, which changes the id; the map is indexed by the old one.
    const int32_t old_id = relationship.id;
    // The qualified call bypasses virtual dispatch. A plain renumber call would land in the
    // override that called this helper.
    relationship.Ifc_Node::renumber(target, source);
    // The sign is tested before the cast, since a negative id would turn into a huge unsigned
    // number. With a map of 100 entries, old ids 1 to 99 are noted and others are passed over.
    if (global_id_map != nullptr && old_id > 0 && static_cast<uint32_t>(old_id) < global_id_map->count())
        (*global_id_map)[static_cast<uint32_t>(old_id)] = static_cast<uint32_t>(relationship.id);
}

void write_connected(std::initializer_list<Ifc_Node*> entities, KvBuff& scratch, int file) {
    for (Ifc_Node* entity : entities)
        write_referenced_entity(entity, scratch, file);
}

// The ids carry no field names, so their position in the block is what ties them to a field. A new
// field has to go at the end of both the writing and the reading list.
void write_connected_ids(std::initializer_list<const Ifc_Node*> entities, KvBuff& record) {
    Kv_Record_Block block;
    for (const Ifc_Node* entity : entities)
        block.write_uint(cache_id_of(entity));
    record.write_buffer(block);
}

// Caches before sub-version 3 hold no id block.
void read_connected_ids(std::initializer_list<Ifc_Node**> fields, KvBuff& record, KvBuff& scratch) {
    // The version is tested first so that nothing is consumed from an older record: at sub-version
    // 2 the read position stays put and the fields keep their values.
    if (cache_sub_version < 3 || !record.read_buffer(scratch)) return;
    // A block that runs out early yields id 0 for the remaining fields.
    for (Ifc_Node** field : fields)
        *field = entity_by_cached_id(scratch.read_uint_or(0));
}

// Takes the pointer by reference to clear the field itself. The id alone would not do: an entity
// that moved may carry an id that another entity has in this table, so the pointers are compared
// too.
void forget_if_in(Ifc_Node*& entity, const Ifc_Entity_Table& table) {
    if (entity != nullptr && table.at(entity->id) == entity) entity = nullptr;
}

} // namespace

Ifc_Rel_Connects_Elements::Ifc_Rel_Connects_Elements(const Step_Entity& record) : Ifc_Rel_Connects(record) {
    // Attributes 0 to 3 are those every IFC root object has, so the relationship's own start at 4.
    ConnectionGeometry = entity_of_attribute(record, 4);
    RelatingElement = entity_of_attribute(record, 5);
    RelatedElement = entity_of_attribute(record, 6);
}

void Ifc_Rel_Connects_Elements::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    // The geometry is handled even if the relationship then stays because one of its elements is
    // unset.
    renumber_entity(ConnectionGeometry, target, source);
    renumber_connection(*this, RelatingElement != nullptr && RelatedElement != nullptr, target, source);
}

void Ifc_Rel_Connects_Elements::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    // The connected entities are dealt with before this record, whose last block refers to them by
    // id.
    write_connected({ConnectionGeometry, RelatingElement, RelatedElement}, scratch, file);
    Ifc_Rel_Connects::write_cache(record, scratch, file);
    write_connected_ids({ConnectionGeometry, RelatingElement, RelatedElement}, record);
}

void Ifc_Rel_Connects_Elements::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Rel_Connects::read_cache(record, scratch);
    read_connected_ids({&ConnectionGeometry, &RelatingElement, &RelatedElement}, record, scratch);
}

// The priorities and connection types are added to what the base class read. This class has no
// cache methods of its own, so the inherited ones save just the geometry and the two elements.
Ifc_Rel_Connects_Path_Elements::Ifc_Rel_Connects_Path_Elements(const Step_Entity& record)
    : Ifc_Rel_Connects_Elements(record) {
    for (uint32_t j = 0; j < record.list_count(7); ++j)
        RelatingPriorities.add(record.get_list_raw(7, j));
    for (uint32_t j = 0; j < record.list_count(8); ++j)
        RelatedPriorities.add(record.get_list_raw(8, j));
    // The schema puts the related type before the relating one, the reverse of the priority lists
    // above. An unset type is -1.
    RelatedConnectionType = record.is_set(9) ? record.get_enum(9) : int16_t{-1};
    RelatingConnectionType = record.is_set(10) ? record.get_enum(10) : int16_t{-1};
}

Ifc_Rel_Connects_Ports::Ifc_Rel_Connects_Ports(const Step_Entity& record) : Ifc_Rel_Connects(record) {
    RelatingPort = entity_of_attribute(record, 4);
    RelatedPort = entity_of_attribute(record, 5);
    // The realizing element is optional, so it may be null in a complete connection.
    RealizingElement = entity_of_attribute(record, 6);
}

void Ifc_Rel_Connects_Ports::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    // The two ports decide whether the relationship moves; a missing realizing element does not
    // hold it back. None of the three entities is renumbered here.
    renumber_connection(*this, RelatingPort != nullptr && RelatedPort != nullptr, target, source);
}

void Ifc_Rel_Connects_Ports::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    write_connected({RelatingPort, RelatedPort, RealizingElement}, scratch, file);
    Ifc_Rel_Connects::write_cache(record, scratch, file);
    write_connected_ids({RelatingPort, RelatedPort, RealizingElement}, record);
}

void Ifc_Rel_Connects_Ports::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Rel_Connects::read_cache(record, scratch);
    // The order has to match the list in write_cache, or ports and realizing element would trade
    // places.
    read_connected_ids({&RelatingPort, &RelatedPort, &RealizingElement}, record, scratch);
}

Ifc_Rel_Connects_Port_To_Element::Ifc_Rel_Connects_Port_To_Element(const Step_Entity& record)
    : Ifc_Rel_Connects(record) {
    RelatingPort = entity_of_attribute(record, 4);
    RelatedElement = entity_of_attribute(record, 5);
}

void Ifc_Rel_Connects_Port_To_Element::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    // One side is a port and the other an element, and both have to be set for the move.
    renumber_connection(*this, RelatingPort != nullptr && RelatedElement != nullptr, target, source);
}

void Ifc_Rel_Connects_Port_To_Element::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    write_connected({RelatingPort, RelatedElement}, scratch, file);
    Ifc_Rel_Connects::write_cache(record, scratch, file);
    write_connected_ids({RelatingPort, RelatedElement}, record);
}

void Ifc_Rel_Connects_Port_To_Element::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Rel_Connects::read_cache(record, scratch);
    read_connected_ids({&RelatingPort, &RelatedElement}, record, scratch);
}

Ifc_Rel_Space_Boundary::Ifc_Rel_Space_Boundary(const Step_Entity& record) : Ifc_Rel_Connects(record) {
    RelatingSpace = entity_of_attribute(record, 4);
    RelatedBuildingElement = entity_of_attribute(record, 5);
    // The geometry comes after the two connected objects here, at attribute 6, while element
    // connections have it first, at 4.
    ConnectionGeometry = entity_of_attribute(record, 6);
    // Unset boundary kinds become -1, which keeps them apart from enum values that were read.
    PhysicalOrVirtualBoundary = record.is_set(7) ? record.get_enum(7) : int16_t{-1};
    InternalOrExternalBoundary = record.is_set(8) ? record.get_enum(8) : int16_t{-1};
}

Ifc_Rel_Covers_Spaces::Ifc_Rel_Covers_Spaces(const Step_Entity& record) : Ifc_Rel_Connects(record) {
    RelatingSpace = entity_of_attribute(record, 4);
    // Attribute 5 is a list, so one relationship can tie several coverings to the space.
    read_reference_list(record, 5, RelatedCoverings);
}

Ifc_Rel_Nests::Ifc_Rel_Nests(const Step_Entity& record) : Ifc_Rel_Decomposes(record) {
    RelatingObject = entity_of_attribute(record, 4);
    read_reference_list(record, 5, RelatedObjects);
}

// The result has three slots whatever the type, so callers have to skip nulls. Path connections
// are caught by the first test through their base class. Connection geometry is not reported, as
// it is not one of the connected sides.
std::array<Ifc_Node*, 3> connected_entities(const Ifc_Node& relationship) {
    if (const auto* elements = dynamic_cast<const Ifc_Rel_Connects_Elements*>(&relationship))
        return {elements->RelatingElement, elements->RelatedElement, nullptr};
    if (const auto* ports = dynamic_cast<const Ifc_Rel_Connects_Ports*>(&relationship))
        return {ports->RelatingPort, ports->RelatedPort, ports->RealizingElement};
    if (const auto* port = dynamic_cast<const Ifc_Rel_Connects_Port_To_Element*>(&relationship))
        return {port->RelatingPort, port->RelatedElement, nullptr};
    return {nullptr, nullptr, nullptr};
}

// Needs the table and its entities still alive, because it reads each entity's id. If both ports
// moved but the realizing element did not, just that last pointer becomes null. Unlike
// connected_entities, it covers the connection geometry too. Relationships of other types are left
// unchanged.
void forget_entities_left_in(Ifc_Node& relationship, const Ifc_Entity_Table& table) {
    if (auto* elements = dynamic_cast<Ifc_Rel_Connects_Elements*>(&relationship)) {
        for (Ifc_Node** field :
             {&elements->ConnectionGeometry, &elements->RelatingElement, &elements->RelatedElement})
            forget_if_in(*field, table);
    } else if (auto* ports = dynamic_cast<Ifc_Rel_Connects_Ports*>(&relationship)) {
        for (Ifc_Node** field : {&ports->RelatingPort, &ports->RelatedPort, &ports->RealizingElement})
            forget_if_in(*field, table);
    } else if (auto* port = dynamic_cast<Ifc_Rel_Connects_Port_To_Element*>(&relationship)) {
        for (Ifc_Node** field : {&port->RelatingPort, &port->RelatedElement})
            forget_if_in(*field, table);
    }
}
