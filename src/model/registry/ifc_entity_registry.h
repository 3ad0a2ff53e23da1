// Creation and lookup of entities by STEP id and type code, and the model-cache
// helpers for referenced entities and entity lists.
#pragma once

#include "core/dptr_vct.h"
#include "model/core/ifc_entity_cast.h"
#include "model/core/ifc_node.h"
#include "model/registry/ifc_entity_table.h"

#include <cstdint>
#include <unordered_set>

class KvBuff;
struct Step_Entity;

// The entity of a parsed record: the current table's entity at the record's id when
// there is one, else a new entity made by the record creator of its type code and
// registered. Null for a null record, a code without a class, no current table, and
// for a record met again while it is still being built (a reference cycle) or past
// max_reference_depth nested creations, so that hostile chains end.
Ifc_Node* create_or_find_entity(const Step_Entity* record);
// The references create_or_find_entity has refused so far because they close a cycle through a
// mapped item, a representation map or a shape representation (a mapped item whose map's
// representation holds that mapped item again): compared before and after a constructor, it tells
// whether a cycle of mappings was cut below it. Loading thread.
uint64_t mapping_cycles_cut();
// create_or_find_entity of the record that argument i references; null when unset.
Ifc_Node* entity_of_attribute(const Step_Entity& record, uint32_t i);
// create_or_find_entity of the record with that sequential id; null for -1 and 0.
Ifc_Node* entity_of_step_id(int32_t id);
// The referenced entity when it is of class T, else null (a reference to an entity
// of the wrong type leaves the attribute unset).
template <typename T> T* referenced_as(const Step_Entity& record, uint32_t i) {
    return entity_cast<T>(entity_of_attribute(record, i));
}
template <typename T> T* entity_of_step_id_as(int32_t id) {
    return entity_cast<T>(entity_of_step_id(id));
}
// The number of items of list argument i, and entity_of_step_id of item j.
uint32_t reference_list_count(const Step_Entity& record, uint32_t i);
Ifc_Node* entity_of_list_item(const Step_Entity& record, uint32_t i, uint32_t j);
// Appends the entities list argument i references, in the file's order: those of class T
// and, with keep_null, a null for every item that gives none, so that positions match the file's.
template <typename T>
void read_reference_list(const Step_Entity& record, uint32_t i, Dptr_vct<T*>& list, bool keep_null = false) {
    const uint32_t count = reference_list_count(record, i);
    // One block of the list's length instead of a realloc at every tripling; the count is that
    // of items the reader holds, so it is bounded by the file.
    if (count > list.capacity() - list.count()) list.grow(count - (list.capacity() - list.count()));
    for (uint32_t j = 0; j < count; ++j) {
        T* item = entity_cast<T>(entity_of_list_item(record, i, j));
        if (item != nullptr || keep_null) list.add(item);
    }
}

// Keeps the first of each entity a list holds, in the list's order: for the lists that are sets
// (a representation's items), where an entity listed again adds nothing but its cost.
template <typename T> void drop_repeated_entities(Dptr_vct<T*>& list) {
    const uint32_t count = list.count();
    if (count < 2) return;
    uint32_t kept = 0;
    if (count <= 32) {
        for (uint32_t i = 0; i < count; ++i) {
            T* entity = list[i];
            uint32_t j = 0;
            while (j < kept && list[j] != entity)
                ++j;
            if (j == kept) list[kept++] = entity;
        }
    } else {
        std::unordered_set<const T*> met;
        met.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            if (met.insert(list[i]).second) list[kept++] = list[i];
    }
    list.resize(kept);
}

constexpr int max_reference_depth = 1000;

// An empty entity of that type code with the code stored; null without an entry.
// The caller owns it.
Ifc_Node* new_empty_entity(int type_code);
// An empty entity made only to look at its class, on any thread: null also for the codes whose
// empty entity changes the model's state as it is made (a map conversion resets the map offset).
// The caller owns it.
Ifc_Node* new_class_probe(int type_code);

// Writes the record of an entity another one refers to, before the referring one:
// nothing for null or a visited entity.
void write_referenced_entity(Ifc_Node* entity, KvBuff& scratch, int file);

// The entity of the current table at an id read from the cache; null for 0, for
// ids outside the table and, through cached_entity_as, for an entity of another class.
Ifc_Node* entity_by_cached_id(uint32_t id);
template <typename T> T* cached_entity_as(uint32_t id) {
    return entity_cast<T>(entity_by_cached_id(id));
}
// The STEP id to store for a reference; 0 for none.
inline uint32_t cache_id_of(const Ifc_Node* entity) {
    return entity == nullptr ? 0u : static_cast<uint32_t>(entity->id);
}

// Lists of entities in the model cache: records first, then the count and ids.
template <typename T> void write_item_records(const Dptr_vct<T*>& list, KvBuff& scratch, int file) {
    for (T* item : list)
        write_referenced_entity(item, scratch, file);
}
void write_item_id_list(const Ifc_Node* const* items, uint32_t count, KvBuff& record);
template <typename T> void write_item_ids(const Dptr_vct<T*>& list, KvBuff& record) {
    Dptr_vct<const Ifc_Node*> nodes;
    for (T* item : list)
        nodes.add(item);
    write_item_id_list(nodes.items(), nodes.count(), record);
}
// Reads a count (0 when nothing is left) and that many ids, appending the entities
// found (of class T); throws KvReadException when the ids run past the data.
void read_item_id_list(KvBuff& record, Dptr_vct<Ifc_Node*>& found);
template <typename T> void read_item_ids(Dptr_vct<T*>& list, KvBuff& record) {
    Dptr_vct<Ifc_Node*> found;
    read_item_id_list(record, found);
    for (Ifc_Node* node : found)
        if (T* item = entity_cast<T>(node)) list.add(item);
}
// Renumbers an entity that another one's renumber names: by a nested call up to a depth, and
// below it by a loop over a stack of its own (a chain of references, which a file can make as
// long as it likes, would otherwise run out the thread's stack).
void renumber_referenced(Ifc_Node* entity, Ifc_Entity_Table& target, Ifc_Entity_Table& source);
// Whether renumber is being called only to list what the entity names (through
// renumber_referenced, in the order it names them): a renumber then changes nothing else, and
// does what it does besides (rows moved, ids noted) only when it is called to renumber.
bool renumber_lists_names();
template <typename T>
void renumber_items(const Dptr_vct<T*>& list, Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    for (T* item : list)
        if (item != nullptr) renumber_referenced(item, target, source);
}
inline void renumber_entity(Ifc_Node* entity, Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (entity != nullptr) renumber_referenced(entity, target, source);
}

// A 16-bit byte count and that many bytes of UTF-16 text, interned in the current
// pool; null for a count of 0. Throws KvReadException when the bytes run short.
// A class level whose cache block holds one 16-bit value (an enumeration code).
void write_short_block(KvBuff& record, int16_t value);
// Reads such a block; a block too short for the value throws KvReadException.
int16_t read_short_block(KvBuff& record, KvBuff& scratch);
// As read_short_block, but a block too short for the value gives fallback.
int16_t read_short_block_or(KvBuff& record, KvBuff& scratch, int16_t fallback);
Pooled_Text read_pooled_text(KvBuff& record);
// Writes the counted form read_pooled_text reads.
void write_pooled_text(KvBuff& record, Pooled_Text text);
// Zero-terminated UTF-16 text re-interned in the current pool; null when empty.
Pooled_Text read_interned_wstr(KvBuff& record);
// The same for a text that seldom comes twice (a GlobalId), pooled past the thread's recent texts
// (KV::Strings_Pool::add_seldom_repeated).
Pooled_Text read_interned_id_wstr(KvBuff& record);
// Texts of list argument i joined with CR LF into one pooled text; null when that is empty.
Pooled_Text join_step_text_list(const Step_Entity& record, uint32_t i);
// A text read through Step_Entity::get_string: null for the shared empty text.
Pooled_Text pooled_or_null(Pooled_Text text);

// While one lives on a thread, the texts that thread pools through pooled_reader_text are
// remembered by the reader's pointer, for the string pool current when it was made. The reader
// hands out one copy of a text that repeats nearby (a property's name in every set), so most
// names come back under a pointer met before, and finding that is one compare instead of
// hashing the text, probing the pool and comparing the text again. Only for the span in which
// the reader's texts stay where they are, unchanged: one read's records made into entities
// (Ifc_Tree::build_entities). Nested ones leave the outer one in charge.
class Reader_Text_Memo {
public:
    Reader_Text_Memo();
    ~Reader_Text_Memo();
    Reader_Text_Memo(const Reader_Text_Memo&) = delete;
    Reader_Text_Memo& operator=(const Reader_Text_Memo&) = delete;

    struct Table;

private:
    Table* owned_ = nullptr;
};
// current_strings_pool->add(reader_text) (the shared empty text for null or empty), through this
// thread's Reader_Text_Memo when one is live. current_strings_pool must be set.
Pooled_Text pooled_reader_text(const char16_t* reader_text);
// The same for a text whose pool hash the parser kept (Step_Param::string_pool_hash; 0: not known).
Pooled_Text pooled_reader_text(const char16_t* reader_text, std::uint64_t pool_hash);
// pooled_or_null(record.get_string(i)) through pooled_reader_text: for texts that repeat
// (names, descriptions), not for the unique GlobalIds, which would only crowd the memo.
Pooled_Text pooled_string_of(const Step_Entity& record, uint32_t i);
