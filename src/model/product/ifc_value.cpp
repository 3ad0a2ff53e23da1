/*
 * Turns a parsed parameter into a small self-contained value, and that value into panel text, a
 * comparison result or a cache block. The kind byte steers everything: the helpers below sort it
 * into text, integer, number or no payload, and each function uses them to pick the one member
 * that holds the payload. A kind moved from one group to another therefore changes loading,
 * display, comparison and the cache layout together. Texts are interned when they are loaded,
 * which is what lets the comparison look at pointers only.
 */
#include "model/product/ifc_value.h"

#include "core/Kv_localization.h"
#include "core/kv_buff.h"
#include "core/number_format.h"
#include "core/strings_pool.h"
#include "model/registry/ifc_entity_registry.h"
#include "platform/unicode_string.h"
#include "step/step_param.h"

#include <cmath>
#include <cstdio>
#include <ctime>

// One in every property row of a model (see the member order).
static_assert(sizeof(void*) != 8 || sizeof(Ifc_Value) == 24, "values take 24 bytes");

namespace {

// Kind 19 is stored, shown, compared and cached exactly like a string.
bool is_text_kind(uint8_t kind) {
    return kind == step_tag::string || kind == 19;
}

// Booleans are left out on purpose of the branches: they share the integer member, but callers
// test them separately because loading reduces them to 0 or 1.
bool is_integer_kind(uint8_t kind) {
    return kind == step_tag::integer || kind == step_tag::logical || kind == step_tag::timestamp;
}

// Kinds whose parameter holds no value of its own, or one that points into the
// reader's storage (lists, references, binaries), show nothing.
bool has_no_payload(uint8_t kind) {
    // Enumerations count as empty too, and kind 13 is excluded by number whatever its payload form
    // is.
    const Payload_Form form = payload_form(kind);
    return form == Payload_Form::none || form == Payload_Form::list || form == Payload_Form::reference ||
           form == Payload_Form::enumeration || form == Payload_Form::binary || kind == 13;
}

UnicodeString timestamp_text(int32_t seconds) {
    static const char* const days[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                       "Thursday", "Friday", "Saturday"};
    static const char* const months[] = {"January",   "February", "March",    "April",
                                         "May",       "June",     "July",     "August",
                                         "September", "October",  "November", "December"};
    // localtime uses the time zone of the machine, so the same stored seconds can read differently
    // elsewhere. Its result is a buffer shared by later calls and is used up before this function
    // returns.
    const std::time_t t = seconds;
    const std::tm* local = std::localtime(&t);
    // The weekday and month index the two arrays, so both are checked before use; a failed
    // conversion gives an empty text.
    if (local == nullptr || local->tm_wday < 0 || local->tm_wday > 6 || local->tm_mon < 0 ||
        local->tm_mon > 11)
        return UnicodeString();
    char text[64];
    // The day is padded to three places, so 5 March starts as "Mar  5", and tm_year counts from
    // 1900, so 124 prints as 2024. The text ends with a line break.
    std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", days[local->tm_wday],
                  months[local->tm_mon], local->tm_mday, local->tm_hour, local->tm_min, local->tm_sec,
                  local->tm_year + 1900);
    return UnicodeString::ascii(text);
}

} // namespace

void Ifc_Value::assign_param(const Step_Param* param) {
    *this = Ifc_Value();
    // The reset has already run, so a reused value keeps nothing from its earlier parameter.
    if (param == nullptr) return;
    // Kind and value type are kept even when the payload is dropped, so equals can still tell two
    // such values apart by kind.
    kind = param->tag;
    value_type = param->value_type;
    if (has_no_payload(kind)) return;
    if (is_text_kind(kind)) {
        is_text = true;
        text = pooled_reader_text(param->string(), param->string_pool_hash());
    } else if (kind == step_tag::boolean) {
        integer = param->payload.byte != 0 ? 1 : 0;
    } else if (kind == step_tag::logical) {
        // The byte is kept unreduced, unlike a boolean's, because to_text tells three states
        // apart: 0 is no, 1 is yes and anything else is unknown.
        integer = param->payload.byte;
    } else if (is_integer_kind(kind)) {
        integer = param->payload.integer;
    } else if (payload_form(kind) == Payload_Form::int32) {
        // The integer-valued measure kinds (count rates) read as numbers.
        number = param->payload.integer;
    } else {
        number = param->payload.real;
    }
}

bool Ifc_Value::to_text(UnicodeString& out) const {
    // Leaving before out is assigned lets a caller keep its own default text.
    if (has_no_payload(kind)) return false;
    if (is_text_kind(kind)) {
        out = UnicodeString(text == nullptr ? u"" : text);
    } else if (kind == step_tag::integer) {
        out = UnicodeString(format_int(integer));
    } else if (kind == step_tag::boolean) {
        out = integer != 0 ? kv_translate("txt.yes", u"Yes") : kv_translate("txt.no", u"No");
    } else if (kind == step_tag::logical) {
        if (integer == 0)
            out = kv_translate("txt.no", u"No");
        else if (integer == 1)
            out = kv_translate("txt.yes", u"Yes");
        else
            out = kv_translate("txt.unknown", u"Unknown");
    } else if (kind == step_tag::timestamp) {
        out = timestamp_text(integer);
    } else if (!std::isfinite(number)) {
        // A number the file wrote past what its kind holds (the reader keeps it as none).
        out = kv_translate("txt_value_out_of_range", u"(out of range)");
    } else {
        out = UnicodeString(format_decimals_trimmed(number, 6, 0));
    }
    return true;
}

// The value type is not compared: a number 2.5 equals another 2.5 of the same kind even if their
// IFC types differ. An integer 1 and a real 1.0 are different, since their kinds differ.
bool Ifc_Value::equals(const Ifc_Value& a, const Ifc_Value& b) {
    if (a.kind != b.kind) return false;
    if (has_no_payload(a.kind)) return true;
    if (is_text_kind(a.kind)) return a.text == b.text;
    if (a.kind == step_tag::boolean || is_integer_kind(a.kind)) return a.integer == b.integer;
    // Two values out of range are the same value.
    return a.number == b.number || (std::isnan(a.number) && std::isnan(b.number));
}

// The branches must stay in step with read_cache, because the kind byte alone tells the reader
// what follows. Kinds without payload take the last branch and write the untouched number, 0, so
// their block has the same layout as a numeric one.
void Ifc_Value::write_cache(KvBuff& record) const {
    Kv_Record_Block block;
    block.write_byte(kind);
    if (is_text_kind(kind)) {
        block.write_counted_wstr(text);
    } else if (kind == step_tag::boolean || is_integer_kind(kind)) {
        const int64_t wide = integer;
        block.write_int64(wide);
    } else {
        block.write_double(number);
    }
    // Written last so that read_cache can fall back to 0 when a block ends before it.
    block.write_byte(value_type);
    record.write_buffer(block);
}

void Ifc_Value::read_cache(KvBuff& record) {
    KvBuff block;
    // The block is fetched before the reset, so if this read throws the value still holds its old
    // content; a later short read leaves it partly filled.
    record.read_buffer(block);
    *this = Ifc_Value();
    kind = block.read_byte();
    if (is_text_kind(kind)) {
        is_text = true;
        text = read_pooled_text(block);
    } else if (kind == step_tag::boolean || is_integer_kind(kind)) {
        // Narrowing loses nothing for blocks from write_cache, which widened a 32-bit integer.
        integer = static_cast<int32_t>(block.read_int64());
    } else {
        number = block.read_double();
    }
    value_type = block.read_byte_or(0);
}
