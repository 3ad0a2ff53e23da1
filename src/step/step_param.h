// Step_Param: one value of a parsed STEP record, packed because a large model
// holds millions of them. The tag says which member of the payload is valid.
#pragma once

#include <cstdint>
#include <cstring>

// PARAM_type numbers of the reader's own kinds; the typed-value kinds (measure
// types and the like) come from param_type_by_name.
namespace step_tag {
constexpr uint8_t unset = 0;
constexpr uint8_t integer = 1;
constexpr uint8_t real = 2;
constexpr uint8_t string = 3;
constexpr uint8_t boolean = 4;
constexpr uint8_t list = 5;
constexpr uint8_t reference = 6;
constexpr uint8_t derived = 7;
constexpr uint8_t enumeration = 8;
constexpr uint8_t length_measure = 9;
constexpr uint8_t line_index = 14;
constexpr uint8_t arc_index = 15;
constexpr uint8_t binary = 17;
constexpr uint8_t complex_number = 27;
constexpr uint8_t integer_count_rate = 54;
constexpr uint8_t logical = 106;
constexpr uint8_t count_measure = 107;
constexpr uint8_t timestamp = 110;
} // namespace step_tag

// IFC_VALUE_type bytes the parser itself writes.
constexpr uint8_t value_type_boolean = 9;
constexpr uint8_t value_type_logical = 57;

// The parser keeps one payload form per tag, so that no accessor ever reads a
// number as a pointer: a typed value whose token does not fit its kind is
// stored under a plain kind instead (see parse_param).
enum class Payload_Form : uint8_t { none, int32, real, string, list, reference, enumeration, byte, binary };

constexpr bool is_list_tag(uint8_t tag) {
    return tag == step_tag::list || tag == step_tag::line_index || tag == step_tag::arc_index ||
           tag == step_tag::complex_number || tag == 39; // IfcCompoundPlaneAngleMeasure is a list of integers
}

constexpr bool is_integer_tag(uint8_t tag) {
    return tag == step_tag::integer || tag == step_tag::integer_count_rate || tag == step_tag::timestamp;
}

constexpr Payload_Form payload_form(uint8_t tag) {
    switch (tag) {
    case step_tag::unset:
    case step_tag::derived:
        return Payload_Form::none;
    case step_tag::string:
        return Payload_Form::string;
    case step_tag::reference:
        return Payload_Form::reference;
    case step_tag::enumeration:
        return Payload_Form::enumeration;
    case step_tag::boolean:
    case step_tag::logical:
        return Payload_Form::byte;
    case step_tag::binary:
        return Payload_Form::binary;
    default:
        if (is_list_tag(tag)) return Payload_Form::list;
        if (is_integer_tag(tag)) return Payload_Form::int32;
        return Payload_Form::real;
    }
}

#pragma pack(push, 1)

struct Step_Param;

// Bytes of a STEP binary ("0A1"). The bytes live in the parameter arena once the
// record is stored, so they are released with the records.
struct Step_Binary {
    uint32_t length;
    uint32_t capacity;
    uint8_t* data;
};

struct Step_Param_List {
    Step_Param* items;
    uint32_t count;
};

union Step_Payload {
    int32_t integer;
    double real;
    const char16_t* string;
    uint8_t byte;
    int16_t enumeration;
    Step_Param_List list;
    Step_Binary binary;
};

struct Step_Param {
    uint8_t tag;
    Step_Payload payload;
    uint8_t value_type;

    Step_Param() : tag(0), value_type(0) { std::memset(&payload, 0, sizeof payload); }

    void set_tag(uint8_t t) {
        clear_payload();
        tag = t;
        if (t == step_tag::boolean) value_type = value_type_boolean;
        if (t == step_tag::logical) value_type = value_type_logical;
    }
    void set_string(const char16_t* text) {
        clear_payload();
        tag = step_tag::string;
        payload.string = text;
    }
    // Tag 1 or 6 (or another integer kind) keeps the value; any other tag gets a zero payload.
    void set_int(uint8_t t, int32_t value) {
        clear_payload();
        tag = t;
        if (t == step_tag::reference || is_integer_tag(t)) payload.integer = value;
    }
    void set_enum_index(int16_t index) {
        clear_payload();
        tag = step_tag::enumeration;
        payload.enumeration = index;
    }
    void set_real(uint8_t t, double value) {
        clear_payload();
        tag = t;
        payload.real = value;
    }
    void set_boolean(bool value) {
        clear_payload();
        tag = step_tag::boolean;
        payload.byte = value ? 1 : 0;
        value_type = value_type_boolean;
    }
    // 0 false, 1 true, 2 unknown.
    void set_logical(uint8_t value) {
        clear_payload();
        tag = step_tag::logical;
        payload.byte = value;
        value_type = value_type_logical;
    }
    void set_list(uint8_t t, Step_Param* items, uint32_t count) {
        clear_payload();
        tag = t;
        payload.list.items = items;
        payload.list.count = count;
    }

    bool holds_list() const { return payload_form(tag) == Payload_Form::list; }
    uint32_t list_size() const { return holds_list() ? payload.list.count : 0; }
    // Item j of a list, or nullptr.
    const Step_Param* item(uint32_t j) const {
        return holds_list() && j < payload.list.count ? payload.list.items + j : nullptr;
    }

private:
    void clear_payload() { std::memset(&payload, 0, 8); }
};

#pragma pack(pop)

static_assert(sizeof(Step_Param) == 18, "Step_Param is packed: tag, 16-byte payload, value type");
