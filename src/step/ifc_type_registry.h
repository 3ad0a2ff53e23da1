// Entity type codes and enumeration literals: lookups by name, names by code.
// All tables are constant, so every function here may be called from any thread.
// The enumerators live in step/generated/ifc_entity_types.h and ifc_enum_literals.h.
#pragma once

#include <cstdint>
#include <string_view>

enum IFC_ENTITY_NAME_type : std::int32_t;
enum IFC_ENUM_type : std::int16_t;

// Type code of an entity name, ASCII letters compared without regard to case
// (IFCWALL, IfcWall, ifcwall); ifc_unknown_type (1118) when the name is not in
// the table. No allocation: the parsing threads call it for every record.
IFC_ENTITY_NAME_type find_ifc_type(std::string_view name) noexcept;

// Entity name of a type code as the table spells it; empty for a code outside 0 to 1117.
std::string_view ifc_type_name(int code) noexcept;

// Grouping pseudo-type of an entity type for the category tree, 0 when the type
// does not group. predefined_type is the entity's PredefinedType literal, which
// moves filter types and some slabs to another group; IFC_NULL when it has none.
int ifc_category_type(int code, int predefined_type) noexcept;

// Index of an enumeration literal, compared exactly (T is 1, t is not a literal);
// IFC_NULL (-1) when the literal is not in the table or is empty.
IFC_ENUM_type find_ifc_enum(std::string_view literal) noexcept;

// Literal of an index 0 to 1404; "IFC_NULL" for -1; empty for any other index.
std::string_view ifc_enum_name(int index) noexcept;
