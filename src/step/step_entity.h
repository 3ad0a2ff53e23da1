// Step_Entity: one parsed data record of a STEP file, kept in a pool until the
// model has been built from it, and the accessors entity constructors read it by.
#pragma once

#include "step/step_param.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#pragma pack(push, 1)

// Accessors take the 0-based attribute index i (and item index j inside a list)
// and never fail: an index past the end, a missing list item, a reference outside
// the record table or a parameter of another kind gives the neutral value
// (0, 0.0, -1 for enumerations, nullptr, the shared empty text).
// Accessors only read, so any thread may call them while no read is running.
struct Step_Entity {
    uint32_t id = 0;       // sequential id, index in step_record_table
    uint32_t number = 0;   // "#n" as written in the file
    int16_t type_code = 0; // IFC_ENTITY_NAME_type
    Step_Param_List params{nullptr, 0};

    uint32_t param_count() const { return params.count; }
    // Item j of parameter i: a list's item j, or parameter i itself when it is no list.
    const Step_Param* list_item(uint32_t i, uint32_t j) const;
    uint32_t list_count(uint32_t i) const;
    bool is_set(uint32_t i) const;

    int32_t get_integer(uint32_t i) const;
    std::optional<int32_t> get_optional_integer(uint32_t i) const;
    double get_real(uint32_t i) const;
    double get_abs_real(uint32_t i) const;
    std::optional<double> get_optional_real(uint32_t i) const;
    double get_list_real(uint32_t i, uint32_t j) const;
    uint8_t get_boolean(uint32_t i) const;
    uint8_t get_list_boolean(uint32_t i, uint32_t j) const;
    std::optional<bool> get_optional_boolean(uint32_t i) const;
    int16_t get_enum(uint32_t i) const;
    std::optional<int16_t> get_optional_enum(uint32_t i) const;
    int16_t get_list_enum(uint32_t i, uint32_t j) const;
    int32_t get_list_raw(uint32_t i, uint32_t j) const;

    // The text in the reader's pool (valid until free_step_records), or nullptr.
    // An enumeration parameter gives nullptr too.
    const char16_t* get_string_ptr(uint32_t i) const;
    // The text interned in current_strings_pool: the model keeps it. Absent or
    // empty texts give the pool's shared empty text. Needs current_strings_pool set.
    const char16_t* get_string(uint32_t i) const;
    const char16_t* get_list_string(uint32_t i, uint32_t j) const;
    // UTF-8 copy of a string parameter (the 8-bit text of this platform); "" otherwise.
    std::string get_ansi_string(uint32_t i) const;

    // The sequential id of a reference parameter; 0 for any other kind.
    int32_t get_reference_id(uint32_t i) const;
    int32_t get_list_reference_id(uint32_t i, uint32_t j) const;
    // The referenced record in step_record_table, or nullptr.
    Step_Entity* get_referenced_record(uint32_t i) const;
    Step_Entity* get_list_referenced_record(uint32_t i, uint32_t j) const;
};

#pragma pack(pop)

static_assert(sizeof(Step_Entity) == 22, "Step_Entity is packed: id, number, type code, parameters");

// Parameter i of an {items, count} array, or nullptr.
inline const Step_Param* step_param_at(const Step_Param_List& params, uint32_t i) {
    return params.items && i < params.count ? params.items + i : nullptr;
}

// The accessors the entities and the spatial tree call for nearly every parameter they read
// (hundreds of thousands of calls in a load of houten kozijnen), here so that they compile inline.
inline const Step_Param* Step_Entity::list_item(uint32_t i, uint32_t j) const {
    const Step_Param* p = step_param_at(params, i);
    if (!p) return nullptr;
    return p->holds_list() ? p->item(j) : p;
}

inline uint32_t Step_Entity::list_count(uint32_t i) const {
    const Step_Param* p = step_param_at(params, i);
    return p ? p->list_size() : 0;
}

inline int32_t Step_Entity::get_reference_id(uint32_t i) const {
    const Step_Param* p = step_param_at(params, i);
    if (p && p->tag == param_reference) return p->payload.integer;
    return 0;
}

// A list of bare record ids (a face's bounds, a loop's points, a relation's objects) is read in
// place, without the item made of it: that item's copy in and out of the thread's ring was a
// twelfth of the loading thread's time on a model of faceted B-reps.
inline int32_t Step_Entity::get_list_reference_id(uint32_t i, uint32_t j) const {
    const Step_Param* p = step_param_at(params, i);
    if (!p) return 0;
    if (p->holds_list()) {
        if (const unsigned char* numbers = p->list_number_bytes()) {
            if (j >= p->list_size() || p->list_numbers() != List_Numbers::references) return 0;
            int32_t id;
            std::memcpy(&id, numbers + std::size_t{j} * sizeof id, sizeof id);
            return id;
        }
        p = p->item(j);
    }
    if (p && p->tag == param_reference) return p->payload.integer;
    return 0;
}

// The texts joined with line feeds (a line feed only between non-empty joined
// text and the next text), interned in current_strings_pool; the shared empty
// text when nothing is joined. Needs current_strings_pool set.
const char16_t* join_lines_pooled(std::span<const char16_t* const> texts);
