/*
 * Answers lookups from generated tables: hash tables turn names into codes, and arrays indexed by
 * code turn them back. A name not found gives a fallback code, which the reverse lookups accept
 * because they check the range before indexing.
 */
#include "step/ifc_type_registry.h"

#include "step/generated/ifc_entity_types.h"
#include "step/generated/ifc_enum_literals.h"
#include "step/generated/step_table_data.h"

IFC_ENTITY_NAME_type find_ifc_type(std::string_view name) noexcept {
    return static_cast<IFC_ENTITY_NAME_type>(
        detail::find_name(detail::ifc_type_hash, name, ifc_unknown_type));
}

std::string_view ifc_type_name(int code) noexcept {
    if (code < 0 || code >= ifc_type_count) return {};
    return detail::ifc_type_names[code];
}

int ifc_category_type(int code, int predefined_type) noexcept {
    // Guards the table index at the end; ifc_unknown_type (1118) also leaves here with 0.
    if (code < 0 || code >= ifc_type_count) return 0;
    // Filters carry air or water; slabs that are roofs, landings or base slabs
    // belong with roofs, stairs and footings rather than with the thick slabs.
    if (code == IfcFilterType) {
        const bool air = predefined_type == IFC_AIRPARTICLEFILTER ||
                         predefined_type == IFC_COMPRESSEDAIRFILTER || predefined_type == IFC_ODORFILTER;
        // Any filter not listed as air, one with IFC_NULL included, lands in the second group.
        return air ? KV_Wentyl : KV_Wodkan;
    }
    if (code == IfcSlab) {
        if (predefined_type == IFC_ROOF) return KV_Dachy;
        if (predefined_type == IFC_LANDING) return KV_Schody;
        if (predefined_type == IFC_BASESLAB) return KV_Lawy;
    }
    // Slabs with another predefined type arrive here too and take the group of their code.
    return detail::ifc_category_by_code[code];
}

IFC_ENUM_type find_ifc_enum(std::string_view literal) noexcept {
    return static_cast<IFC_ENUM_type>(detail::find_name(detail::ifc_enum_hash, literal, IFC_NULL));
}

std::string_view ifc_enum_name(int index) noexcept {
    // Must precede the range check, which would turn -1 into an empty name.
    if (index == IFC_NULL) return "IFC_NULL";
    if (index < 0 || index >= ifc_enum_count) return {};
    return detail::ifc_enum_names[index];
}
