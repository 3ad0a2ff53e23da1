// Parameter kinds, IFC defined-value types and unit tables of typed STEP values.
// All tables are constant, so every function here may be called from any thread.
// The enumerators live in step/generated/ifc_value_types.h.
#pragma once

#include <cstdint>
#include <string_view>

enum IFC_VALUE_type : std::uint8_t;
enum PARAM_type : std::uint8_t;

// Parameter kind of a typed-value name (IFCLENGTHMEASURE gives 9), ASCII letters
// compared without regard to case; -1 when the name is not a known type.
int param_type_by_name(std::string_view name) noexcept;

// Value-type byte of a defined-type name (IFCLABEL gives IfcLabel, 49), ASCII
// letters compared without regard to case; IfcUnknownValueType (0) when unknown.
IFC_VALUE_type value_type_by_name(std::string_view name) noexcept;

// Mixed-case name of a value type (IfcLabel); empty outside 0 to 132.
std::string_view value_type_name(int value_type) noexcept;

// Unit symbol (UTF-8) shown for a value of a parameter kind when no unit of the
// model applies; empty for kinds without one and for kinds outside 0 to 110.
std::string_view unit_symbol_by_kind(int kind) noexcept;

// Parameter kind of a unit named by an enumeration literal index (METRE gives 9,
// PLANEANGLEUNIT 103); 0 for a literal that names no unit and for any bad index.
int unit_kind_by_enum(int literal_index) noexcept;
