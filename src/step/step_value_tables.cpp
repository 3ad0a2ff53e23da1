/*
 * Looks names up in constant generated hash tables, with a fallback value for a miss, and turns
 * numbers into names, symbols or kinds by range-checked array indexing.
 */
#include "step/step_value_tables.h"

#include "step/generated/ifc_enum_literals.h"
#include "step/generated/ifc_value_types.h"
#include "step/generated/step_table_data.h"

int param_type_by_name(std::string_view name) noexcept {
    return detail::find_name(detail::param_type_hash, name, -1);
}

IFC_VALUE_type value_type_by_name(std::string_view name) noexcept {
    return static_cast<IFC_VALUE_type>(detail::find_name(detail::value_type_hash, name, IfcUnknownValueType));
}

std::string_view value_type_name(int value_type) noexcept {
    // IfcUnknownValueType (0) passes this check and reads the table's first entry.
    if (value_type < 0 || value_type >= ifc_value_type_count) return {};
    return detail::value_type_names[value_type];
}

std::string_view unit_symbol_by_kind(int kind) noexcept {
    // The -1 that param_type_by_name gives for an unknown name ends here as an empty symbol.
    if (kind < 0 || kind >= param_kind_count) return {};
    return detail::unit_symbols[kind];
}

int unit_kind_by_enum(int literal_index) noexcept {
    if (literal_index < 0 || literal_index >= ifc_enum_count) return 0;
    return detail::unit_kind_by_literal[literal_index];
}
