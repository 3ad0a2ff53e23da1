#include "trees/ifc_tree.h"

#include "model/ifc_entity_registry.h"

#include "step/step_record_table.h"

Ifc_Tree::~Ifc_Tree() {
    if (is_current()) current_entity_table = nullptr;
    entities.delete_all();
    if (current_strings_pool == &strings) current_strings_pool = nullptr;
}

void Ifc_Tree::make_current() {
    current_entity_table = &entities;
    current_strings_pool = &strings;
}

void Ifc_Tree::build_entities(const Step_Record_Table& records) {
    make_current();
    const uint32_t count = records.count();
    for (uint32_t id = 1; id < count; ++id)
        create_or_find_entity(records.at(id));
}

Ifc_Node* Ifc_Tree::take_entity(Ifc_Tree& model, int32_t id) {
    return model.entities.take(id);
}
