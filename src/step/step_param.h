// Step_Param: one value of a parsed STEP record, packed because a large model
// holds millions of them. The tag says which member of the payload is valid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "step/generated/ifc_value_types.h"

// Short names of the parameter kinds the reader itself writes (PARAM_type).
namespace step_tag {
constexpr uint8_t unset = param_unset;
constexpr uint8_t integer = param_integer;
constexpr uint8_t real = param_real;
constexpr uint8_t string = param_string;
constexpr uint8_t boolean = param_boolean;
constexpr uint8_t list = param_list;
constexpr uint8_t reference = param_reference;
constexpr uint8_t derived = param_derived;
constexpr uint8_t enumeration = param_enum;
constexpr uint8_t length_measure = param_length_measure;
constexpr uint8_t line_index = param_line_index;
constexpr uint8_t arc_index = param_arc_index;
constexpr uint8_t binary = param_binary;
constexpr uint8_t complex_number = param_complex_number;
constexpr uint8_t integer_count_rate = param_integer_count_rate_measure;
constexpr uint8_t logical = param_logical;
constexpr uint8_t count_measure = param_count_measure;
constexpr uint8_t timestamp = param_time_stamp;
} // namespace step_tag

// IFC_VALUE_type bytes the parser itself writes.
constexpr uint8_t value_type_boolean = 9;
constexpr uint8_t value_type_logical = 57;

// The parser keeps one payload form per tag, so that no accessor ever reads a
// number as a pointer: a typed value whose token does not fit its kind is
// stored under a plain kind instead (see parse_param).
enum class Payload_Form : uint8_t { none, int32, real, string, list, reference, enumeration, byte, binary };

constexpr bool is_list_tag(uint8_t tag) {
    return tag == param_list || tag == param_line_index || tag == param_arc_index ||
           tag == param_complex_number || tag == param_compound_plane_angle_measure; // a list of integers
}

constexpr bool is_integer_tag(uint8_t tag) {
    return tag == param_integer || tag == param_integer_count_rate_measure || tag == param_time_stamp;
}

namespace step_param_detail {

constexpr Payload_Form payload_form_by_cases(uint8_t tag) {
    switch (tag) {
    case param_unset:
    case param_derived:
        return Payload_Form::none;
    case param_string:
        return Payload_Form::string;
    case param_reference:
        return Payload_Form::reference;
    case param_enum:
        return Payload_Form::enumeration;
    case param_boolean:
    case param_logical:
        return Payload_Form::byte;
    case param_binary:
        return Payload_Form::binary;
    default:
        if (is_list_tag(tag)) return Payload_Form::list;
        if (is_integer_tag(tag)) return Payload_Form::int32;
        return Payload_Form::real;
    }
}

struct Payload_Forms {
    Payload_Form of[256];
};

constexpr Payload_Forms make_payload_forms() {
    Payload_Forms forms{};
    for (int tag = 0; tag < 256; ++tag)
        forms.of[tag] = payload_form_by_cases(static_cast<uint8_t>(tag));
    return forms;
}

inline constexpr Payload_Forms payload_forms = make_payload_forms();

} // namespace step_param_detail

// The form of a tag's payload: one load from a table of every tag's (every list and string
// accessor asks it, a few times for each item the entities read).
constexpr Payload_Form payload_form(uint8_t tag) {
    return step_param_detail::payload_forms.of[tag];
}

#pragma pack(push, 1)

struct Step_Param;

// How a list holds its items: as parameters, or as bare numbers of one kind. The reader holds a
// list of plain numbers within a list so (a point list's coordinates, a face set's index
// triples): 8 bytes a real and 4 an integer where a parameter takes 10, and a furniture export's
// 935,000 such numbers were 16 of the 24 MB its records' parameters took. A list of references
// alone, at any depth (a loop's points, a relationship's objects, a shape's items), holds their
// ids so, 4 bytes each: they were two fifths of SampleHouse4's parameters.
enum class List_Numbers : uint8_t { none = 0, reals = 1, integers = 2, references = 3 };

// A record's own parameters (Step_Entity::params), or the items of a list and their count as a
// parameter gives them (Step_Param::list): a list's count lies before its items, in its head.
struct Step_Param_List {
    Step_Param* items;
    uint32_t count;
};

// What lies just before the items of a list within a record, in the parameter arena: their count
// and how they are held. Kept there and not in each parameter, which then has room for one word.
struct Step_List_Head {
    uint32_t count;
    List_Numbers numbers;
};

// A binary's byte count lies before its bytes in the parameter arena, as a list's head does.
struct Step_Binary_Head {
    uint32_t length;
};

union Step_Payload {
    int32_t integer;
    double real;
    uint8_t byte;
    int16_t enumeration;
    // A list's items or a binary's bytes, just past their head (nullptr: an empty list).
    unsigned char* after_head;
    // A text's address, its lowest bit set when its pool hash lies before it (text_bits).
    std::uintptr_t text_bits;
};

struct Step_Param {
    uint8_t tag;
    Step_Payload payload;
    uint8_t value_type;

    Step_Param() : tag(0), value_type(0) { std::memset(&payload, 0, sizeof payload); }

    void set_tag(uint8_t t) {
        clear_payload();
        tag = t;
        if (t == param_boolean) value_type = value_type_boolean;
        if (t == param_logical) value_type = value_type_logical;
    }
    // A text. With pool_hash_before, the text is one the reader kept (keep_reader_string, which
    // writes the hash the model's string pool gives its units in the 8 bytes before it:
    // hash64_wstr_from fnv_offset_basis_32), and string_pool_hash reads it there.
    void set_string(const char16_t* text, bool pool_hash_before = false) {
        clear_payload();
        tag = param_string;
        payload.text_bits = reinterpret_cast<std::uintptr_t>(text) | (pool_hash_before && text ? 1u : 0u);
    }
    // The text of a string, else nullptr.
    const char16_t* string() const {
        if (tag != param_string) return nullptr;
        return reinterpret_cast<const char16_t*>(payload.text_bits & ~std::uintptr_t{1});
    }
    // A string's pool hash as the reader kept it; 0 when not known or no string.
    std::uint64_t string_pool_hash() const {
        std::uint64_t hash = 0;
        if (tag == param_string && (payload.text_bits & 1u) != 0)
            std::memcpy(&hash, reinterpret_cast<const unsigned char*>(string()) - sizeof hash, sizeof hash);
        return hash;
    }
    // Tag 1 or 6 (or another integer kind) keeps the value; any other tag gets a zero payload.
    void set_int(uint8_t t, int32_t value) {
        clear_payload();
        tag = t;
        if (t == param_reference || is_integer_tag(t)) payload.integer = value;
    }
    void set_enum_index(int16_t index) {
        clear_payload();
        tag = param_enum;
        payload.enumeration = index;
    }
    void set_real(uint8_t t, double value) {
        clear_payload();
        tag = t;
        payload.real = value;
    }
    void set_boolean(bool value) {
        clear_payload();
        tag = param_boolean;
        payload.byte = value ? 1 : 0;
        value_type = value_type_boolean;
    }
    // 0 false, 1 true, 2 unknown.
    void set_logical(uint8_t value) {
        clear_payload();
        tag = param_logical;
        payload.byte = value;
        value_type = value_type_logical;
    }
    // The list_head_bytes before items are the list's head, which this writes (none for an empty
    // list: items may then be nullptr).
    void set_list(uint8_t t, Step_Param* items, uint32_t count) {
        set_list_head(t, items, count, List_Numbers::none);
    }
    // A list of count bare numbers (doubles, int32_t or int32_t record ids as kind says, at any
    // alignment) that read as the parameters param_real, param_integer or param_reference with no
    // value type would (item). kind is not none; the list_head_bytes before numbers are the list's
    // head, as for set_list.
    void set_number_list(uint8_t t, const void* numbers, uint32_t count, List_Numbers kind) {
        set_list_head(t, const_cast<void*>(numbers), count, kind);
    }
    // count bytes at data, which follow binary_head_bytes bytes of room that this fills.
    void set_binary(unsigned char* data, uint32_t count) {
        clear_payload();
        tag = param_binary;
        const Step_Binary_Head head{count};
        std::memcpy(data - binary_head_bytes, &head, sizeof head);
        payload.after_head = data;
    }
    static constexpr std::size_t list_head_bytes = sizeof(Step_List_Head);
    static constexpr std::size_t binary_head_bytes = sizeof(Step_Binary_Head);

    bool holds_list() const { return payload_form(tag) == Payload_Form::list; }
    uint32_t list_size() const {
        return holds_list() && payload.after_head != nullptr ? list_head().count : 0;
    }
    // How a list holds its items; none for a list of parameters and for any other value.
    List_Numbers list_numbers() const {
        return holds_list() && payload.after_head != nullptr ? list_head().numbers : List_Numbers::none;
    }
    // The items and count of a list of parameters; {nullptr, 0} for any other value.
    Step_Param_List list() const {
        if (!holds_list() || payload.after_head == nullptr) return {nullptr, 0};
        const Step_List_Head head = list_head();
        if (head.numbers != List_Numbers::none) return {nullptr, 0};
        return {reinterpret_cast<Step_Param*>(payload.after_head), head.count};
    }
    // Item j of a list, or nullptr. An item of a list of bare numbers is made as the parameter it
    // was read as, in a ring of the calling thread's that the next numbered_ring_items such items
    // leave alone: read it at once (every reader takes the number and lets the item go).
    const Step_Param* item(uint32_t j) const {
        if (!holds_list() || payload.after_head == nullptr) return nullptr;
        const Step_List_Head head = list_head();
        if (j >= head.count) return nullptr;
        if (head.numbers != List_Numbers::none) return number_item(j, head.numbers);
        return reinterpret_cast<const Step_Param*>(payload.after_head) + j;
    }
    // The bare numbers of a list that holds them (list_numbers), else nullptr.
    const unsigned char* list_number_bytes() const {
        return list_numbers() != List_Numbers::none ? payload.after_head : nullptr;
    }
    // The bytes of a binary and their count; nullptr and 0 for any other value.
    const unsigned char* binary_data() const { return tag == param_binary ? payload.after_head : nullptr; }
    uint32_t binary_length() const {
        if (tag != param_binary || payload.after_head == nullptr) return 0;
        Step_Binary_Head head;
        std::memcpy(&head, payload.after_head - binary_head_bytes, sizeof head);
        return head.length;
    }
    static constexpr uint32_t numbered_ring_items = 64;

private:
    void clear_payload() { std::memset(&payload, 0, sizeof payload); }
    Step_List_Head list_head() const {
        Step_List_Head head;
        std::memcpy(&head, payload.after_head - list_head_bytes, sizeof head);
        return head;
    }
    void set_list_head(uint8_t t, void* items, uint32_t count, List_Numbers kind) {
        clear_payload();
        tag = t;
        if (count == 0 || items == nullptr) return;
        auto* after = static_cast<unsigned char*>(items);
        const Step_List_Head head{count, kind};
        std::memcpy(after - list_head_bytes, &head, sizeof head);
        payload.after_head = after;
    }
    const Step_Param* number_item(uint32_t j, List_Numbers kind) const;
};

#pragma pack(pop)

static_assert(sizeof(Step_Param) == 10, "Step_Param is packed: tag, 8-byte payload, value type");
static_assert(sizeof(Step_List_Head) == 5 && sizeof(Step_Binary_Head) == 4);
