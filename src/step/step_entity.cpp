/*
 * Turns the parameters of a parsed record into plain values, texts and links to other records. An
 * accessor finds its parameter by index with step_param_at, or through list_item for lists, then
 * reads the payload according to the tag. Reference accessors go on from the id to
 * step_record_table, and text accessors intern what they find in current_strings_pool. Both
 * globals must therefore be set beforehand: without the table references give nullptr, and without
 * the pool texts come out empty.
 */
#include "step/step_entity.h"

#include "core/strings_pool.h"
#include "platform/unicode_string.h"
#include "step/step_record_table.h"

#include <cmath>
#include <cstring>

// Null until a table is set; record_at then answers nullptr for every id.
Step_Record_Table* step_record_table = nullptr;

// Builds item j of a list stored as bare numbers, in a ring of the calling thread. The pointer
// stays good until the same thread has made numbered_ring_items further calls, so copy the value
// out to keep it longer. j is not checked here and must lie inside the list. Item 3 is read at
// byte 24 for reals and at byte 12 for integers and references.
const Step_Param* Step_Param::number_item(uint32_t j, List_Numbers kind) const {
    struct Ring {
        Step_Param items[numbered_ring_items];
        uint32_t next = 0;
    };
    thread_local Ring ring;
    Step_Param& p = ring.items[ring.next];
    ring.next = (ring.next + 1) % numbered_ring_items;
    // The slot still holds an earlier item, so it is reset before the new tag and value go in.
    p = Step_Param();
    const unsigned char* numbers = payload.after_head;
    if (kind == List_Numbers::reals) {
        double value;
        // memcpy because the numbers are addressed as raw bytes, with no alignment assumed.
        std::memcpy(&value, numbers + std::size_t{j} * sizeof value, sizeof value);
        p.set_real(param_real, value);
    } else {
        int32_t value;
        std::memcpy(&value, numbers + std::size_t{j} * sizeof value, sizeof value);
        p.set_int(kind == List_Numbers::references ? param_reference : param_integer, value);
    }
    return &p;
}

namespace {

// A parameter's value as a double, by the payload form its tag implies.
double real_of(const Step_Param* p) {
    if (!p) return 0.0;
    switch (payload_form(p->tag)) {
    case Payload_Form::int32:
        return p->payload.integer;
    case Payload_Form::real:
        return p->payload.real;
    default:
        return 0.0;
    }
}

const char16_t* string_of(const Step_Param* p) {
    if (p) return p->string();
    return nullptr;
}

// A string parameter's text in the model's pool, hashed by the parser already where it could.
const char16_t* pooled_in_model(const Step_Param* p) {
    const char16_t* reader_text = string_of(p);
    // A null p ends here too, as string_of gives nullptr for it, so the hash call below has a
    // parameter.
    if (!reader_text || !*reader_text || !current_strings_pool) return KV::Strings_Pool::empty_text();
    return current_strings_pool->add_hashed(reader_text, p->string_pool_hash());
}

Step_Entity* record_at(int32_t id) {
    // Id 0 is what the reference getters return for a parameter that is no reference, so it ends
    // here as nullptr. Negative ids must stop before the cast, which would make them huge indexes.
    if (id < 1 || !step_record_table) return nullptr;
    return step_record_table->at(static_cast<uint32_t>(id));
}

} // namespace

bool Step_Entity::is_set(uint32_t i) const {
    const Step_Param* p = step_param_at(params, i);
    return p && p->tag != param_unset;
}

int32_t Step_Entity::get_integer(uint32_t i) const {
    const Step_Param* p = step_param_at(params, i);
    if (p && p->tag == param_integer) return p->payload.integer;
    return 0;
}

std::optional<int32_t> Step_Entity::get_optional_integer(uint32_t i) const {
    const Step_Param* p = step_param_at(params, i);
    // The conversion makes a temporary, so the optional's constructor binds no reference to the
    // payload field itself.
    if (p && p->tag == param_integer) return int32_t(p->payload.integer);
    return std::nullopt;
}

double Step_Entity::get_real(uint32_t i) const {
    return real_of(step_param_at(params, i));
}

double Step_Entity::get_abs_real(uint32_t i) const {
    return std::fabs(get_real(i));
}

std::optional<double> Step_Entity::get_optional_real(uint32_t i) const {
    const Step_Param* p = step_param_at(params, i);
    // Stricter than get_list_real: a parameter tagged as an integer gives nullopt, not a widened
    // number.
    if (p && p->tag == param_real) return double(p->payload.real);
    return std::nullopt;
}

double Step_Entity::get_list_real(uint32_t i, uint32_t j) const {
    // A parameter that is no list stands for its own item, whatever j is. An integer 5 comes back
    // as 5.0.
    const Step_Param* p = list_item(i, j);
    if (!p) return 0.0;
    if (p->tag == param_real) return p->payload.real;
    if (p->tag == param_integer) return p->payload.integer;
    return 0.0;
}

uint8_t Step_Entity::get_boolean(uint32_t i) const {
    const Step_Param* p = step_param_at(params, i);
    if (p) return p->payload.byte;
    return 0;
}

uint8_t Step_Entity::get_list_boolean(uint32_t i, uint32_t j) const {
    const Step_Param* p = list_item(i, j);
    if (p) return p->payload.byte;
    return 0;
}

std::optional<bool> Step_Entity::get_optional_boolean(uint32_t i) const {
    const Step_Param* p = step_param_at(params, i);
    // A stored false gives an optional holding false; only a missing or differently tagged
    // parameter gives nullopt.
    if (p && p->tag == param_boolean) return p->payload.byte != 0;
    return std::nullopt;
}

int16_t Step_Entity::get_enum(uint32_t i) const {
    const Step_Param* p = step_param_at(params, i);
    if (p && p->tag == param_enum) return p->payload.enumeration;
    // -1 keeps a missing enumeration apart from the value 0.
    return int16_t(-1);
}

std::optional<int16_t> Step_Entity::get_optional_enum(uint32_t i) const {
    const Step_Param* p = step_param_at(params, i);
    if (p && p->tag == param_enum) return int16_t(p->payload.enumeration);
    return std::nullopt;
}

int16_t Step_Entity::get_list_enum(uint32_t i, uint32_t j) const {
    const Step_Param* p = list_item(i, j);
    if (p) return p->payload.enumeration;
    return int16_t(-1);
}

int32_t Step_Entity::get_list_raw(uint32_t i, uint32_t j) const {
    const Step_Param* p = list_item(i, j);
    if (p) return p->payload.integer;
    return 0;
}

const char16_t* Step_Entity::get_string_ptr(uint32_t i) const {
    return string_of(step_param_at(params, i));
}

const char16_t* Step_Entity::get_string(uint32_t i) const {
    return pooled_in_model(step_param_at(params, i));
}

const char16_t* Step_Entity::get_list_string(uint32_t i, uint32_t j) const {
    return pooled_in_model(list_item(i, j));
}

std::string Step_Entity::get_ansi_string(uint32_t i) const {
    const char16_t* s = get_string_ptr(i);
    return s ? UnicodeString(s).to_utf8() : std::string();
}

Step_Entity* Step_Entity::get_referenced_record(uint32_t i) const {
    return record_at(get_reference_id(i));
}

Step_Entity* Step_Entity::get_list_referenced_record(uint32_t i, uint32_t j) const {
    return record_at(get_list_reference_id(i, j));
}

const char16_t* join_lines_pooled(std::span<const char16_t* const> texts) {
    std::u16string joined;
    for (const char16_t* t : texts) {
        // The test looks at the text joined so far, not at t: leading empty texts leave no line
        // feed, later ones do. {null, "a"} gives "a", while {"a", null, "b"} gives "a", two line
        // feeds, "b".
        if (!joined.empty()) joined += u'\n';
        if (t) joined += t;
    }
    if (joined.empty() || !current_strings_pool) return KV::Strings_Pool::empty_text();
    return current_strings_pool->add(joined.data(), static_cast<int>(joined.size()));
}
