// Making a model's entities on several threads before the loading thread makes the rest, with
// the same entities as if the loading thread had made them all.
#pragma once

#include <cstdint>
#include <vector>

class Ifc_Node;
class Step_Record_Table;
struct Step_Entity;

struct Parallel_Creation_Report {
    // Entities made on the threads.
    uint32_t created = 0;
    // Rounds of creation: an entity is made in the round after every record it references.
    uint32_t rounds = 0;
    // Entities whose constructor asked for an entity the rounds had not made; each was freed
    // again and is left to the loading thread. Never more than 0 unless the list of classes
    // below is wrong.
    uint32_t refused = 0;
    // False when the records were left to the loading thread: one thread, a small file, or
    // references in a cycle or nested too deep, where the order of creation changes what the
    // loading thread makes.
    bool used = false;
};

// Makes, on `threads` threads (the calling one among them), the entities of the records of
// classes whose constructors read only their own record and the entities it references, and
// change nothing else but the texts of the string pool and the objects of the model's pool,
// when all they reference is of such classes too. Each is stored in the current entity table at
// its record's id, and create_or_find_entity finds it there afterwards. The current entity
// table must be the model's and hold nothing at those ids, step_record_table must be
// `records`, and current_strings_pool set. A class is listed only after its constructor and
// those of its bases were read for this: anything else they did, such as changing a
// referenced entity or taking a fresh id, would make the entities depend on the order of
// creation. Throws what a constructor throws (after all threads have stopped). Loading thread.
Parallel_Creation_Report create_independent_entities(const Step_Record_Table& records, unsigned threads);

// True on a thread of create_independent_entities while it makes entities: create_or_find_entity
// then only looks up what the rounds before made, through made_independent_entity.
bool making_independent_entities();
// On such a thread, the entity made of the record in an earlier round, null for a record that
// makes none. For any other record it gives null and marks the entity being made as refused.
Ifc_Node* made_independent_entity(const Step_Entity& record);

// Appends the ids of every record the record's parameters reference, its lists' items (nested up
// to 64 deep) too, in the order of its parameters: more than its constructor follows, never less.
void collect_record_references(const Step_Entity& record, std::vector<uint32_t>& out);

// Whether records of the type code are made by create_independent_entities (when all they
// reference is too). For tests.
bool is_independent_entity_type(int type_code);
