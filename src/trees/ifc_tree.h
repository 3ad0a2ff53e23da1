// Ifc_Tree: one open model. So far the part the entity model needs: the entity
// table by STEP id, which owns the entities, and the model's string pool.
#pragma once

#include "core/strings_pool.h"
#include "model/ifc_entity_table.h"

#include <cstdint>

class Ifc_Node;
class Step_Record_Table;

class Ifc_Tree {
public:
    Ifc_Tree() = default;
    // Deletes the entities; stops being current first.
    ~Ifc_Tree();
    Ifc_Tree(const Ifc_Tree&) = delete;
    Ifc_Tree& operator=(const Ifc_Tree&) = delete;

    // Makes this model's entity table and string pool the current ones, which
    // entity constructors and cache readers use. Loading (GUI) thread.
    void make_current();
    bool is_current() const { return current_entity_table == &entities; }

    // Builds the entity of every parsed record, in id order, into this model (made
    // current). Records of types without a class make none. Call while the records exist.
    void build_entities(const Step_Record_Table& records);

    // Removes and returns the entity at id; the caller owns it then. Null when none.
    static Ifc_Node* take_entity(Ifc_Tree& model, int32_t id);

    Ifc_Entity_Table entities;
    KV::Strings_Pool strings;
};
