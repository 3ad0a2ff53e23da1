#include "model/product/ifc_properties.h"

#include "model/registry/ifc_entity_registry.h"
#include "model/product/ifc_project.h"
#include "model/core/ifc_units.h"

#include "core/kv_buff.h"
#include "core/strings_pool.h"
#include "platform/unicode_string.h"
#include "step/generated/ifc_entity_types.h"
#include "step/step_entity.h"
#include "step/step_value_tables.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace {

// The built-in symbols copied once per kind, so that the returned pointer is a
// zero-terminated text whatever the table holds.
const char* builtin_symbol(int kind) {
    static std::array<std::string, 111> symbols;
    static std::array<bool, 111> filled{};
    if (kind < 0 || kind >= static_cast<int>(symbols.size())) return "";
    if (!filled[kind]) {
        symbols[kind] = std::string(unit_symbol_by_kind(kind));
        filled[kind] = true;
    }
    return symbols[kind].c_str();
}

const Ifc_Unit* project_unit_of_kind(const Ifc_Project& project, int kind) {
    for (const auto& [literal, unit] : project.default_units)
        if (unit != nullptr && unit_kind_by_enum(literal) == kind) return unit;
    return nullptr;
}

void read_values(const Step_Entity& record, uint32_t i, std::vector<Ifc_Value>& values) {
    const uint32_t count = record.list_count(i);
    values.resize(count);
    for (uint32_t j = 0; j < count; ++j)
        values[j].assign_param(record.list_item(i, j));
}

void write_values(const std::vector<Ifc_Value>& values, KvBuff& out) {
    out.write_uint(static_cast<uint32_t>(values.size()));
    for (const Ifc_Value& value : values)
        value.write_cache(out);
}

// Each value takes at least the few bytes of its block, so a count beyond what is
// left cannot be honest and is refused before anything is allocated.
void read_values(KvBuff& in, std::vector<Ifc_Value>& values) {
    const uint32_t count = in.read_uint_or(0);
    if (count > in.remaining() / 4) throw KvReadException();
    values.assign(count, Ifc_Value());
    for (Ifc_Value& value : values)
        value.read_cache(in);
}

// The unit of a bounded or an enumerated value ends its record, and only when it has one: caches
// written before kept none there (their values take the project's unit, as they did), and the
// records of values without a unit stay as they were.
void write_trailing_unit(const Ifc_Node* unit, KvBuff& record) {
    if (unit != nullptr) record.write_uint(cache_id_of(unit));
}

Ifc_Node* read_trailing_unit(KvBuff& record) {
    return entity_by_cached_id(record.read_uint_or(0));
}

UnicodeString value_text(const Ifc_Value& value) {
    UnicodeString text;
    value.to_text(text);
    return text;
}

// A joined text stops before it passes this many characters, with "..." where it stops and the
// count of the values left out wholly: an enumerated value of a million values (a 3 MB text) made
// its whole text each time its row was shown, and one value of megabytes was as long.
constexpr std::size_t max_joined_characters = 16384;

UnicodeString joined_values(const std::vector<Ifc_Value>& values, std::u16string_view separator) {
    std::u16string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::u16string value = value_text(values[i]).str();
        const std::size_t gap = i > 0 ? separator.size() : 0;
        if (text.size() + gap + value.size() <= max_joined_characters) {
            text.append(separator.substr(0, gap)).append(value);
            continue;
        }
        // The part of this value that fits, never half of a surrogate pair.
        std::size_t room = max_joined_characters - std::min(max_joined_characters, text.size() + gap);
        if (room > 0 && room < value.size() && value[room - 1] >= 0xD800 && value[room - 1] <= 0xDBFF) --room;
        text.append(separator.substr(0, gap)).append(value, 0, room).append(u"\u2026");
        if (const std::size_t left_out = values.size() - i - 1; left_out > 0)
            text += u" (+" + UnicodeString::from_int(static_cast<long long>(left_out)).str() + u")";
        break;
    }
    return UnicodeString(std::move(text));
}

} // namespace

namespace {

// The kind whose unit the project assigns for a measure of a narrower kind: a non-negative
// length is a length and a positive plane angle a plane angle, in the file's length and angle
// units (a slope of 30 in a file in degrees read "30 rad", a non-negative length in millimetres
// had no unit).
int assigned_kind(int kind) {
    if (kind == param_non_negative_length_measure) return param_length_measure;
    if (kind == param_positive_plane_angle_measure) return param_plane_angle_measure;
    return kind;
}

} // namespace

const char* get_unit_text(int kind, const Ifc_Node* unit, const Ifc_Project* project) {
    if (unit != nullptr) {
        const auto* named = dynamic_cast<const Ifc_Unit*>(unit);
        return named == nullptr ? "" : named->symbol.c_str();
    }
    if (project != nullptr) {
        kind = assigned_kind(kind);
        const Ifc_Unit* candidate = project_unit_of_kind(*project, kind);
        if (candidate != nullptr && !candidate->symbol.empty()) return candidate->symbol.c_str();
        if (candidate == nullptr)
            if (const char* derived = project->derived_unit_text(kind)) return derived;
    }
    return builtin_symbol(kind);
}

void Ifc_Property::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Node::write_cache(record, scratch, file);
    Kv_Record_Block block;
    write_name_and_description(block);
    record.write_buffer(block);
}

void Ifc_Property::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Node::read_cache(record, scratch);
    record.read_buffer(scratch);
    read_name_and_description(scratch);
}

Ifc_Property_Single_Value::Ifc_Property_Single_Value(const Step_Entity& record)
    : Ifc_Simple_Property(record) {
    NominalValue.assign_param(record.list_item(2, 0));
    Unit = entity_of_attribute(record, 3);
}

void Ifc_Property_Single_Value::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    renumber_entity(Unit, target, source);
    Ifc_Node::renumber(target, source);
}

void Ifc_Property_Single_Value::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    write_referenced_entity(Unit, scratch, file);
    Ifc_Property::write_cache(record, scratch, file);
    NominalValue.write_cache(record);
    record.write_uint(cache_id_of(Unit));
}

void Ifc_Property_Single_Value::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Property::read_cache(record, scratch);
    NominalValue.read_cache(record);
    Unit = entity_by_cached_id(record.read_uint_or(0));
}

void Ifc_Property_Single_Value::get_display_text(UnicodeString& out) const {
    out = value_text(NominalValue);
}

const char* Ifc_Property_Single_Value::get_unit_text(Ifc_Project* project) const {
    return ::get_unit_text(NominalValue.kind, Unit, project);
}

Ifc_Property_Bounded_Value::Ifc_Property_Bounded_Value(const Step_Entity& record)
    : Ifc_Simple_Property(record) {
    UpperBoundValue.assign_param(record.list_item(2, 0));
    LowerBoundValue.assign_param(record.list_item(3, 0));
    Unit = entity_of_attribute(record, 4);
}

void Ifc_Property_Bounded_Value::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    renumber_entity(Unit, target, source);
    Ifc_Node::renumber(target, source);
}

void Ifc_Property_Bounded_Value::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    write_referenced_entity(Unit, scratch, file);
    Ifc_Property::write_cache(record, scratch, file);
    UpperBoundValue.write_cache(record);
    LowerBoundValue.write_cache(record);
    write_trailing_unit(Unit, record);
}

void Ifc_Property_Bounded_Value::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Property::read_cache(record, scratch);
    UpperBoundValue.read_cache(record);
    LowerBoundValue.read_cache(record);
    Unit = read_trailing_unit(record);
}

void Ifc_Property_Bounded_Value::get_display_text(UnicodeString& out) const {
    out = UnicodeString(u"[") + value_text(LowerBoundValue) + u"; " + value_text(UpperBoundValue) + u"]";
}

// The upper bound's unit, or the lower bound's when only that is given (a minimum alone showed
// no unit).
const char* Ifc_Property_Bounded_Value::get_unit_text(Ifc_Project* project) const {
    const int kind = UpperBoundValue.kind != param_unset ? UpperBoundValue.kind : LowerBoundValue.kind;
    return ::get_unit_text(kind, Unit, project);
}

Ifc_Property_Enumerated_Value::Ifc_Property_Enumerated_Value(const Step_Entity& record)
    : Ifc_Simple_Property(record) {
    read_values(record, 2, EnumerationValues);
    build_joined_text();
    // The values are in the enumeration's unit (a list of sizes in millimetres in a file in
    // metres); a reference to anything but an enumeration is passed by.
    if (record.get_reference_id(3) > 0) {
        const Step_Entity* enumeration = record.get_referenced_record(3);
        if (enumeration != nullptr && enumeration->type_code == IfcPropertyEnumeration)
            Unit = entity_of_attribute(*enumeration, 2);
    }
}

void Ifc_Property_Enumerated_Value::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    renumber_entity(EnumerationReference, target, source);
    renumber_entity(Unit, target, source);
    Ifc_Node::renumber(target, source);
}

void Ifc_Property_Enumerated_Value::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    write_referenced_entity(Unit, scratch, file);
    Ifc_Property::write_cache(record, scratch, file);
    write_values(EnumerationValues, record);
    write_trailing_unit(Unit, record);
}

void Ifc_Property_Enumerated_Value::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Property::read_cache(record, scratch);
    read_values(record, EnumerationValues);
    Unit = read_trailing_unit(record);
    build_joined_text();
}

void Ifc_Property_Enumerated_Value::build_joined_text() {
    joined_text = current_strings_pool->add(joined_values(EnumerationValues, u"; "));
}

void Ifc_Property_Enumerated_Value::get_display_text(UnicodeString& out) const {
    out = UnicodeString(joined_text == nullptr ? u"" : joined_text);
}

const char* Ifc_Property_Enumerated_Value::get_unit_text(Ifc_Project* project) const {
    if (EnumerationValues.empty()) return nullptr;
    return ::get_unit_text(EnumerationValues.front().kind, Unit, project);
}

Ifc_Property_List_Value::Ifc_Property_List_Value(const Step_Entity& record) : Ifc_Simple_Property(record) {
    read_values(record, 2, ListValues);
    Unit = entity_of_attribute(record, 3);
}

void Ifc_Property_List_Value::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    renumber_entity(Unit, target, source);
    Ifc_Node::renumber(target, source);
}

void Ifc_Property_List_Value::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    write_referenced_entity(Unit, scratch, file);
    Ifc_Property::write_cache(record, scratch, file);
    write_values(ListValues, record);
    record.write_uint(cache_id_of(Unit));
}

void Ifc_Property_List_Value::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Property::read_cache(record, scratch);
    read_values(record, ListValues);
    Unit = entity_by_cached_id(record.read_uint_or(0));
    build_joined_text();
}

void Ifc_Property_List_Value::build_joined_text() {
    joined_text = current_strings_pool->add(joined_values(ListValues, u": "));
}

void Ifc_Property_List_Value::get_display_text(UnicodeString& out) const {
    out = UnicodeString(joined_text == nullptr ? u"" : joined_text);
}

const char* Ifc_Property_List_Value::get_unit_text(Ifc_Project* project) const {
    if (ListValues.empty()) return nullptr;
    return ::get_unit_text(ListValues.front().kind, Unit, project);
}

Ifc_Property_Reference_Value::Ifc_Property_Reference_Value(const Step_Entity& record)
    : Ifc_Simple_Property(record) {
    UsageName = pooled_or_null(record.get_string(2));
    PropertyReference = entity_of_attribute(record, 3);
}

void Ifc_Property_Reference_Value::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    renumber_entity(PropertyReference, target, source);
    Ifc_Node::renumber(target, source);
}

void Ifc_Property_Reference_Value::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    write_referenced_entity(PropertyReference, scratch, file);
    Ifc_Property::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_wstr(UsageName);
    block.write_uint(cache_id_of(PropertyReference));
    record.write_buffer(block);
}

void Ifc_Property_Reference_Value::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Property::read_cache(record, scratch);
    record.read_buffer(scratch);
    UsageName = read_interned_wstr(scratch);
    PropertyReference = entity_by_cached_id(scratch.read_uint_or(0));
}

void Ifc_Property_Reference_Value::get_display_text(UnicodeString& out) const {
    out.clear();
    // A file may chain reference values deeper than a stack holds, or close
    // them in a ring: the chain is walked, with a second walker at half the
    // pace that the first meets again only in a ring, which shows nothing.
    const Ifc_Node* target = PropertyReference;
    const Ifc_Property_Reference_Value* behind = this;
    bool step_behind = false;
    while (const auto* reference = dynamic_cast<const Ifc_Property_Reference_Value*>(target)) {
        if (reference == behind) return;
        target = reference->PropertyReference;
        if (step_behind) behind = static_cast<const Ifc_Property_Reference_Value*>(behind->PropertyReference);
        step_behind = !step_behind;
    }
    if (target != nullptr) target->get_display_text(out);
}

Ifc_Property_Table_Value::Ifc_Property_Table_Value(const Step_Entity& record) : Ifc_Simple_Property(record) {
    read_values(record, 2, DefiningValues);
    read_values(record, 3, DefinedValues);
    Expression = pooled_or_null(record.get_string(4));
    DefiningUnit = entity_of_attribute(record, 5);
    DefinedUnit = entity_of_attribute(record, 6);
    if (record.param_count() >= 8) CurveInterpolation = record.get_enum(7);
}

void Ifc_Property_Table_Value::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    renumber_entity(DefiningUnit, target, source);
    renumber_entity(DefinedUnit, target, source);
    Ifc_Node::renumber(target, source);
}

void Ifc_Property_Table_Value::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    write_referenced_entity(DefiningUnit, scratch, file);
    write_referenced_entity(DefinedUnit, scratch, file);
    Ifc_Property::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_wstr(Expression);
    write_values(DefiningValues, block);
    write_values(DefinedValues, block);
    block.write_uint(cache_id_of(DefiningUnit));
    block.write_uint(cache_id_of(DefinedUnit));
    record.write_buffer(block);
}

void Ifc_Property_Table_Value::read_cache(KvBuff& record, KvBuff& scratch) {
    // Caches before sub-version 3 hold a table layout of their own; the table stays empty.
    if (cache_sub_version < 3) return;
    Ifc_Property::read_cache(record, scratch);
    record.read_buffer(scratch);
    Expression = read_interned_wstr(scratch);
    read_values(scratch, DefiningValues);
    read_values(scratch, DefinedValues);
    DefiningUnit = entity_by_cached_id(scratch.read_uint_or(0));
    DefinedUnit = entity_by_cached_id(scratch.read_uint_or(0));
    build_joined_text();
}

void Ifc_Property_Table_Value::build_joined_text() {
    UnicodeString text;
    const std::size_t pairs = std::min(DefiningValues.size(), DefinedValues.size());
    for (std::size_t i = 0; i < pairs; ++i) {
        if (i > 0) text += UnicodeString(u", ");
        text +=
            UnicodeString(u"(") + value_text(DefiningValues[i]) + u"; " + value_text(DefinedValues[i]) + u")";
    }
    if (!text.is_empty()) text = UnicodeString(u"[") + text + u"]";
    joined_text = current_strings_pool->add(text);
}

void Ifc_Property_Table_Value::get_display_text(UnicodeString& out) const {
    out = UnicodeString(joined_text == nullptr ? u"" : joined_text);
}

Ifc_Complex_Property::Ifc_Complex_Property(const Step_Entity& record) : Ifc_Property(record) {
    UsageName = pooled_or_null(record.get_string(2));
    read_reference_list(record, 3, HasProperties);
}

void Ifc_Complex_Property::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Property::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_wstr(UsageName);
    record.write_buffer(block);
}

void Ifc_Complex_Property::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Property::read_cache(record, scratch);
    record.read_buffer(scratch);
    UsageName = read_interned_wstr(scratch);
}

void Ifc_Complex_Property::get_display_text(UnicodeString& out) const {
    out = UnicodeString(UsageName == nullptr ? u"" : UsageName);
}
