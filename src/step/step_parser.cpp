#include "step/step_parser.h"

#include "step/detail/reader_texts.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_type_registry.h"
#include "step/step_id_map.h"
#include "step/step_reader_state.h"
#include "step/step_records.h"
#include "step/step_value_tables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string_view>

using detail::Reader_Text;

namespace {

// The characters of a number past its range kept for the message that names its record.
constexpr std::size_t out_of_range_text_kept = 40;

int32_t clamp_to_int32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Truncation toward zero that stays defined for any double.
int32_t truncate_to_int32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

bool ends_with_enum(std::string_view name) {
    if (name.size() < 4) return false;
    std::string_view tail = name.substr(name.size() - 4);
    const char* want = "ENUM";
    for (int k = 0; k < 4; ++k)
        if ((tail[k] & ~0x20) != want[k]) return false;
    return true;
}

std::string_view token_text(const Step_Tokenizer& t) {
    return {t.text(), t.text_length()};
}

void append_binary(Step_Param_Scratch& params, const std::vector<uint8_t>& bytes,
                   Step_Param_Slab& slab) {
    Step_Param p;
    uint32_t n = static_cast<uint32_t>(bytes.size());
    auto* data = static_cast<unsigned char*>(slab.allocate(Step_Param::binary_head_bytes + (n ? n : 1))) +
                 Step_Param::binary_head_bytes;
    if (n) std::memcpy(data, bytes.data(), n);
    p.set_binary(data, n);
    params.push_back(p);
}

// The typed integer: the kinds that hold whole numbers keep it, IfcCountMeasure
// becomes a plain integer as its real form does, and every other kind stores a
// double, so that a measure written without a point (IFCLENGTHMEASURE(3)) reads
// as 3.0 and never as the bits of an integer.
Step_Param typed_integer(uint8_t tag, int64_t value) {
    Step_Param p;
    int32_t v = clamp_to_int32(value);
    if (tag == param_unset || tag == param_count_measure || tag == param_string || is_list_tag(tag))
        p.set_int(param_integer, v);
    else if (is_integer_tag(tag))
        p.set_int(tag, v);
    else if (tag == param_boolean)
        p.set_boolean(v != 0);
    else if (tag == param_logical)
        p.set_logical(v < 0 || v > 2 ? 2 : static_cast<uint8_t>(v));
    else
        p.set_real(tag, static_cast<double>(value));
    return p;
}

Step_Param typed_real(uint8_t tag, double value) {
    Step_Param p;
    if (tag == param_unset || tag == param_string || is_list_tag(tag) || tag == param_boolean ||
        tag == param_logical)
        p.set_real(param_real, value);
    else if (tag == param_count_measure)
        p.set_int(param_integer, truncate_to_int32(value));
    else if (is_integer_tag(tag))
        p.set_int(tag, truncate_to_int32(value));
    else
        p.set_real(tag, value);
    return p;
}

bool expect(Step_Tokenizer& t, int kind) {
    return t.next_token() == kind;
}

bool fits_int32(int64_t v) {
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// The texts that name a bound or a number take the record number and the record.
bool takes_record_number(Reader_Text reason) {
    switch (reason) {
    case Reader_Text::string_coding_error_in_record:
    case Reader_Text::record_too_long:
    case Reader_Text::string_too_long:
    case Reader_Text::list_too_long:
    case Reader_Text::bad_number:
    case Reader_Text::out_of_memory_in_record:
    case Reader_Text::instance_number_too_large:
    case Reader_Text::list_too_deep:
    case Reader_Text::reference_too_large:
        return true;
    default:
        return false;
    }
}

void report_failure(Reader_Text reason, std::string_view text, bool entity, uint32_t record_number) {
    if (!step_error_text().is_empty()) return;
    UnicodeString record = step_record_text_for_message(text, entity);
    if (takes_record_number(reason))
        set_step_error_text_if_empty(
            detail::format_text(detail::reader_text(reason), {record_number, record}));
    else
        set_step_error_text_if_empty(detail::reader_text(reason) + record);
}

} // namespace

int Step_Type_Memo::find(std::string_view name) {
    return find_or_look_up(name, [](std::string_view n) { return static_cast<std::int16_t>(find_ifc_type(n)); });
}

Step_Value_Memo::Found Step_Value_Memo::find(std::string_view name) {
    return find_or_look_up(name, [](std::string_view n) {
        return Found{param_type_by_name(n), static_cast<int>(value_type_by_name(n))};
    });
}

void Step_Param_Scratch::grow() {
    const std::size_t capacity = capacity_ < 64 ? 128 : capacity_ * 2;
    const std::size_t bytes = capacity * sizeof(Step_Param);
    if (room_ != nullptr && items_ != nullptr && !owned_ &&
        reinterpret_cast<unsigned char*>(items_ + capacity_) == room_->next &&
        static_cast<std::size_t>(room_->end - room_->next) >= bytes - capacity_ * sizeof(Step_Param)) {
        // The last taken from the room (the list being parsed, most often): it grows where it lies.
        std::uninitialized_default_construct_n(items_ + capacity_, capacity - capacity_);
        room_->next += bytes - capacity_ * sizeof(Step_Param);
        capacity_ = capacity;
        return;
    }
    std::unique_ptr<Step_Param[]> owned;
    Step_Param* items = nullptr;
    if (room_ != nullptr && static_cast<std::size_t>(room_->end - room_->next) >= bytes) {
        static_assert(alignof(Step_Param) == 1); // packed: any address will do
        items = std::launder(reinterpret_cast<Step_Param*>(room_->next));
        std::uninitialized_default_construct_n(items, capacity);
        room_->next += bytes;
    } else {
        owned = std::make_unique<Step_Param[]>(capacity);
        items = owned.get();
    }
    if (size_ != 0) std::memcpy(static_cast<void*>(items), items_, size_ * sizeof(Step_Param));
    items_ = items;
    owned_ = std::move(owned); // the old items, when they were the heap's
    capacity_ = capacity;
}

Step_Parser::Step_Parser(std::size_t list_limit, std::size_t record_values_limit)
    : scratch_(step_max_list_depth + 2), list_limit_(list_limit), values_limit_(record_values_limit) {}

void Step_Parser::set_scratch_room(void* begin, void* end) {
    scratch_room_ = {static_cast<unsigned char*>(begin), static_cast<unsigned char*>(end)};
    for (Step_Param_Scratch& s : scratch_)
        s.set_room(&scratch_room_);
}

UnicodeString step_record_text_for_message(const Make_Entity& holder) {
    return step_record_text_for_message(holder.text, holder.record != nullptr);
}

UnicodeString step_record_text_for_message(std::string_view text, bool entity) {
    UnicodeString excerpt = step_record_excerpt(text);
    return entity ? UnicodeString(u"#") + excerpt : excerpt;
}

// NAMEENUM(.LITERAL.): the enumeration of an unnamed select type.
bool Step_Parser::parse_enum_value(Step_Param_Scratch& params) {
    Step_Tokenizer& t = tokenizer;
    if (!expect(t, step_token::open_paren)) return false;
    t.next_token();
    Step_Param p;
    p.set_enum_index(find_ifc_enum(token_text(t)));
    params.push_back(p);
    return expect(t, step_token::close_paren);
}

// Appends the value of a typed token (NAME(value)); false on a syntax error.
bool Step_Parser::parse_typed_value(Step_Param_Scratch& params, int depth) {
    Step_Tokenizer& t = tokenizer;
    std::string_view name = token_text(t);
    const Step_Value_Memo::Found found = values_by_name_.find(name);
    const int kind = found.kind;
    if (kind < 0 && ends_with_enum(name)) return parse_enum_value(params);
    uint8_t tag = kind < 0 ? uint8_t(param_unset) : static_cast<uint8_t>(kind);
    uint8_t value_type = static_cast<uint8_t>(found.value_type);
    if (!expect(t, step_token::open_paren)) return false;
    Step_Param p;
    bool append = true;
    switch (t.next_token()) {
    case step_token::open_paren: {
        Step_Param_List list{nullptr, 0};
        if (!parse_param_list(list, depth + 1)) return false;
        // A list is kept only under a kind that holds lists, so no accessor reads it as a number.
        set_parsed_list(p, is_list_tag(tag) ? tag : uint8_t(param_list), list);
        if (!expect(t, step_token::close_paren)) return false;
        break;
    }
    case step_token::integer:
        if (payload_form(tag) == Payload_Form::real && tag != param_count_measure && tag != param_unset) {
            // A measure written without a point: its digits as a real, however many.
            const double value = t.integer_as_real();
            if (std::isfinite(value))
                p.set_real(tag, value);
            else
                p = out_of_range_value(tag);
        } else if (fits_int32(t.integer_value())) {
            p = typed_integer(tag, t.integer_value());
        } else {
            p = out_of_range_value(tag);
        }
        break;
    case step_token::real:
        p = std::isfinite(t.real_value()) ? typed_real(tag, t.real_value()) : out_of_range_value(tag);
        break;
    case step_token::enumeration: {
        std::string_view literal = token_text(t);
        int value = literal == "F" ? 0 : literal == "T" ? 1 : literal == "U" ? 2 : -1;
        if (value < 0)
            append = false;
        else if (tag == param_boolean)
            p.set_boolean(value != 0);
        else
            p.set_logical(static_cast<uint8_t>(value));
        break;
    }
    case step_token::string:
        p.set_string(t.string_value(), t.string_pool_hash() != 0);
        break;
    default:
        append = false;
        break;
    }
    if (append) {
        if (p.tag != param_boolean && p.tag != param_logical) p.value_type = value_type;
        params.push_back(p);
    }
    return expect(t, step_token::close_paren);
}

inline uint32_t Step_Parser::id_of(uint32_t number) {
    return numbers_ ? numbers_->id(number, tally_) : renumber_step_id(number);
}

bool Step_Parser::append_reference(Step_Param_Scratch& params) {
    Step_Tokenizer& t = tokenizer;
    if (t.next_token() != step_token::integer) return false;
    int64_t n = t.integer_value();
    if (n < 0) return false;
    // The tokenizer gives a longer run of digits as the largest int64, never a wrapped number. A
    // number past those a record may have names no record: a reference to none (id 0, which no
    // record has), and its record noted.
    if (n > std::numeric_limits<uint32_t>::max()) {
        if (out_of_range_text_.empty()) {
            out_of_range_text_ = "#" + kept_token_text();
            out_of_range_reference_ = true;
        }
        params.push().set_int(param_reference, 0);
        return true;
    }
    const auto id = static_cast<int32_t>(id_of(static_cast<uint32_t>(n)));
    params.push().set_int(param_reference, id);
    return true;
}

std::string Step_Parser::kept_token_text() const {
    const std::size_t shown = std::min(tokenizer.text_length(), out_of_range_text_kept);
    std::string text(tokenizer.text(), shown);
    if (shown < tokenizer.text_length()) text += "...";
    return text;
}

Step_Param Step_Parser::out_of_range_value(uint8_t tag) {
    if (out_of_range_text_.empty()) out_of_range_text_ = kept_token_text();
    const bool holds_real = payload_form(tag) == Payload_Form::real && tag != param_unset &&
                            tag != param_count_measure && !is_list_tag(tag);
    Step_Param p;
    p.set_real(holds_real ? tag : uint8_t(param_real), std::numeric_limits<double>::quiet_NaN());
    return p;
}

void Step_Parser::append_number(Step_Param_Scratch& params, int kind) {
    const Step_Tokenizer& t = tokenizer;
    if (kind == step_token::integer && fits_int32(t.integer_value()))
        params.push().set_int(param_integer, static_cast<int32_t>(t.integer_value()));
    else if (kind != step_token::integer && std::isfinite(t.real_value()))
        params.push().set_real(param_real, t.real_value());
    else
        params.push() = out_of_range_value(param_unset);
}

bool Step_Parser::parse_param(Step_Param_Scratch& params, int depth) {
    Step_Tokenizer& t = tokenizer;
    for (;;) {
        // Checked before each value, so that a list that would pass a bound fails before
        // it takes the memory.
        if (params.size() >= list_limit_) return fail(Reader_Text::list_too_long);
        if (values_ >= values_limit_) return fail(Reader_Text::record_too_long);
        // The commonest tokens are told by their first byte here, as next_token would read them:
        // one jump for the token and what it makes, where the tokenizer's and then this one's
        // were two (each mostly unforeseen).
        switch (t.upcoming()) {
        case ',':
            t.take_byte(step_token::comma);
            t.push_back();
            return true;
        case ')':
            t.take_byte(step_token::close_paren);
            t.push_back();
            return true;
        case '$':
            t.take_byte(step_token::dollar);
            params.push();
            ++values_;
            continue;
        case '(': {
            t.take_byte(step_token::open_paren);
            Step_Param_List list{nullptr, 0};
            if (!parse_param_list(list, depth + 1)) return false;
            set_parsed_list(params.push(), param_list, list);
            if (!expect(t, step_token::close_paren)) return false;
            ++values_;
            continue;
        }
        case '#': {
            uint32_t number = 0;
            if (!t.take_short_reference(number)) break;
            params.push().set_int(param_reference, static_cast<int32_t>(id_of(number)));
            ++values_;
            continue;
        }
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            append_number(params, t.take_number());
            ++values_;
            continue;
        case '-': {
            const int kind = t.take_negative_number();
            if (kind < 0) break;
            append_number(params, kind);
            ++values_;
            continue;
        }
        default:
            break;
        }
        // Each value is written in its place in the list (push): one built aside and copied in
        // was read back whole before its parts were stored, a stall at every value.
        switch (const int kind = t.next_token()) {
        case step_token::comma:
        case step_token::close_paren:
            t.push_back();
            return true;
        case step_token::dollar:
            params.push();
            break;
        case step_token::star:
            params.push().set_tag(param_derived);
            break;
        case step_token::hash:
            if (!append_reference(params)) return false;
            break;
        case step_token::integer:
        case step_token::real:
            append_number(params, kind);
            break;
        case step_token::enumeration: {
            const auto index = find_ifc_enum(token_text(t));
            params.push().set_enum_index(index);
            break;
        }
        case step_token::string:
            params.push().set_string(t.string_value(), t.string_pool_hash() != 0);
            break;
        case step_token::binary:
            append_binary(params, t.binary_value(), slab_);
            break;
        case step_token::open_paren: {
            Step_Param_List list{nullptr, 0};
            if (!parse_param_list(list, depth + 1)) return false;
            set_parsed_list(params.push(), param_list, list);
            if (!expect(t, step_token::close_paren)) return false;
            break;
        }
        case step_token::keyword:
            if (!parse_typed_value(params, depth)) return false;
            break;
        default:
            return fail(Reader_Text::cannot_read_param_list);
        }
        ++values_;
    }
}

namespace {

// How a list of these values can hold them bare: all plain reals, all plain integers or all
// references, as the reader writes an untyped number or a reference (no value type, nothing in
// the payload but the number). Numbers only within a list within a list (depth 2 on): a record's
// own numbers (a point's coordinates) stay parameters.
List_Numbers bare_numbers(const Step_Param* items, std::size_t count, int depth) {
    const uint8_t tag = items[0].tag;
    if (tag != param_reference && (depth < 2 || (tag != param_real && tag != param_integer)))
        return List_Numbers::none;
    for (std::size_t k = 0; k < count; ++k)
        if (items[k].tag != tag || items[k].value_type != 0) return List_Numbers::none;
    if (tag == param_reference) return List_Numbers::references;
    return tag == param_real ? List_Numbers::reals : List_Numbers::integers;
}

} // namespace

void Step_Parser::set_parsed_list(Step_Param& p, uint8_t tag, const Step_Param_List& list) const {
    if (list_numbers_ != List_Numbers::none)
        p.set_number_list(tag, list.items, list.count, list_numbers_);
    else
        p.set_list(tag, list.items, list.count);
}

bool Step_Parser::parse_param_list(Step_Param_List& out, int depth) {
    out = {nullptr, 0};
    list_numbers_ = List_Numbers::none;
    if (depth > step_max_list_depth) return fail(Reader_Text::list_too_deep);
    Step_Param_Scratch& params = scratch_[static_cast<std::size_t>(depth)];
    params.clear();
    if (!parse_param(params, depth)) return false;
    while (tokenizer.next_token() == step_token::comma)
        if (!parse_param(params, depth)) return false;
    tokenizer.push_back();
    // The lists within it set this while they were read: the list's own answer follows.
    list_numbers_ = List_Numbers::none;
    if (params.empty()) return true;
    if (params.size() > std::numeric_limits<uint32_t>::max()) return false;
    uint32_t count = static_cast<uint32_t>(params.size());
    // A list within a record has its head (its count, how it holds its items) before its items.
    const std::size_t head = depth >= 1 ? Step_Param::list_head_bytes : 0;
    if (depth >= 1) {
        if (const List_Numbers kind = bare_numbers(params.data(), count, depth); kind != List_Numbers::none) {
            const bool reals = kind == List_Numbers::reals;
            const std::size_t width = reals ? sizeof(double) : sizeof(int32_t);
            auto* numbers =
                static_cast<unsigned char*>(slab_.allocate(head + std::size_t{count} * width)) + head;
            const Step_Param* items = params.data();
            for (uint32_t k = 0; k < count; ++k) {
                const unsigned char* value = reinterpret_cast<const unsigned char*>(&items[k].payload);
                std::memcpy(numbers + std::size_t{k} * width, value, width);
            }
            out = {reinterpret_cast<Step_Param*>(numbers), count};
            list_numbers_ = kind;
            return true;
        }
    }
    void* items =
        static_cast<unsigned char*>(slab_.allocate(head + std::size_t{count} * sizeof(Step_Param))) + head;
    std::memcpy(items, params.data(), count * sizeof(Step_Param));
    out = {static_cast<Step_Param*>(items), count};
    return true;
}

Step_Entity* Step_Parser::parse_entity_record(Make_Entity& holder) {
    return parse_record(holder.text, holder.record, holder.record_number);
}

Step_Entity* Step_Parser::parse_record(std::string_view text, Step_Entity* record, uint32_t record_number) {
    Step_Tokenizer& t = tokenizer;
    // A string that cannot be decoded fails its record before anything else can: the raw
    // bytes would load as text nobody wrote, and the file is refused.
    const auto fail_record = [&](Reader_Text reason) -> Step_Entity* {
        if (record && (t.broken_string() || step_record_has_broken_string(text)))
            reason = Reader_Text::string_coding_error_in_record;
        report_failure(reason, text, record != nullptr, record_number);
        return nullptr;
    };
    failure_ = Reader_Text::cannot_read_param_list;
    values_ = 0;
    out_of_range_text_.clear();
    out_of_range_reference_ = false;
    left_out_ = false;
    t.set_string_cache(&strings_);
    t.set_text(text.data(), text.size());
    const bool integer = t.next_token() == step_token::integer;
    bool numbered =
        integer && t.integer_value() >= 0 && t.integer_value() <= std::numeric_limits<uint32_t>::max();
    // Past the ids a record may have (a number of more digits saturates): no reference can name the
    // record, and it is left out with its type, the rest of the file read.
    if (record && integer && t.integer_value() > std::numeric_limits<uint32_t>::max()) {
        const std::string written = kept_token_text();
        int16_t type = 0;
        if (t.next_token() == step_token::equals && t.next_token() == step_token::keyword)
            if (const int code = types_.find(token_text(t)); code != ifc_unknown_type)
                type = static_cast<int16_t>(code);
        note_left_out_record(record_number, type, written);
        left_out_ = true;
        return nullptr;
    }
    uint32_t number = numbered ? static_cast<uint32_t>(t.integer_value()) : 0;
    if (!record || !numbered || t.next_token() != step_token::equals || t.next_token() != step_token::keyword)
        return fail_record(Reader_Text::expected_entity_name);
    record->number = number;
    record->id = numbers_ ? numbers_->record_id(number, tally_) : renumber_step_id(number);
    const auto code = static_cast<IFC_ENTITY_NAME_type>(types_.find(token_text(t)));
    if (code == ifc_unknown_type) return fail_record(Reader_Text::unknown_entity);
    record->type_code = static_cast<int16_t>(code);
    if (t.next_token() != step_token::open_paren || !parse_param_list(record->params, 0) ||
        t.next_token() != step_token::close_paren)
        return fail_record(failure_);
    while (t.next_token() != step_token::semicolon && t.kind() != step_token::end) {
    }
    if (t.broken_string()) return fail_record(failure_);
    if (t.replaced_string()) note_replaced_string(record_number);
    if (t.loose_number()) note_loose_number(record_number, number);
    if (!out_of_range_text_.empty())
        note_out_of_range_number(number, record->type_code, out_of_range_text_, out_of_range_reference_);
    return record;
}
