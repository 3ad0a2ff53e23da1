/*
 * Converts quantities through one table of factors and keeps the density, weight and counting
 * choices in the settings. Densities are stored in kg/m³: they are multiplied by the factor on the
 * way to an edit and divided by it on the way back. Conversions given only a kind follow
 * main_config, while the functions that take settings use that object's own unit system, so the
 * two can differ. Weights are computed from the density in use, which is a separate field from the
 * materials' own densities.
 */
#include "render/takeoff_units.h"

#include "core/ifc_config.h"
#include "platform/exception.h"

#include <array>
#include <cstddef>
#include <string>

namespace {

// By kind (rows) and unit system (columns): the factor from model units to the displayed unit.
// Imperial weights in tonnes are long tons, US customary and inch weights short tons.
constexpr std::array<std::array<double, unit_system_count>, unit_kind_count> unit_factors = {{
    {1, 1000, 3.280839895, 3.280839895, 39.37007874},
    {1, 1000000, 10.763910417, 10.763910417, 1550.003100048},
    {1, 1000000000, 35.314666721, 35.314666721, 61023.744093888},
    {1, 1, 2.2046226218, 2.2046226218, 2.2046226218},
    {1, 1, 0.98420652761, 1.1023113109, 1.1023113109},
    {1, 1, 0.062427960841, 0.062427960841, 3.612729215335648e-5},
}};

// Indexed by the value of Takeoff_Material, so the rows must keep the enumerators' order.
constexpr std::array<Takeoff_Material_Info, takeoff_material_count> materials = {{
    {"stal_density", "takeof.steel", 7860.0},
    {"beton_density", "takeof.concrete", 2200.0},
    {"zelbet_density", "takeof.rf_concrete", 2500.0},
    {"aluminium_density", "takeof.aluminium", 2750.0},
    {"timber_density", "takeof.timber", 600.0},
    {"user_density", "takeof.user_material", 1.0},
}};

int settings_unit_system() {
    // System 0 has a factor of 1 for each kind, so without settings values pass through unchanged.
    return main_config != nullptr ? static_cast<int>(main_config->get_inter_unit()) : 0;
}

} // namespace

double display_unit_factor(int kind, int unit_system) {
    // Tested before the casts below, where a negative number would turn into a huge index that
    // operator[] does not check.
    if (kind < 0 || kind >= unit_kind_count || unit_system < 0 || unit_system >= unit_system_count)
        throw Exception("No display unit for quantity kind " + std::to_string(kind) + " in unit system " +
                        std::to_string(unit_system));
    return unit_factors[static_cast<std::size_t>(kind)][static_cast<std::size_t>(unit_system)];
}

double display_unit_factor(int kind) {
    return display_unit_factor(kind, settings_unit_system());
}

double to_display_units(double value, int kind) {
    return value * display_unit_factor(kind);
}

void to_display_units_in_place(double& value, int kind) {
    value *= display_unit_factor(kind);
}

double from_display_units(double value, int kind) {
    return value / display_unit_factor(kind);
}

const Takeoff_Material_Info& takeoff_material_info(Takeoff_Material material) {
    // at() throws std::out_of_range for a value cast from outside the six materials.
    return materials.at(static_cast<std::size_t>(material));
}

double& material_density(Ifc_Config& settings, Takeoff_Material material) {
    switch (material) {
    case Takeoff_Material::steel:
        return settings.stal_density;
    case Takeoff_Material::concrete:
        return settings.beton_density;
    case Takeoff_Material::reinforced_concrete:
        return settings.zelbet_density;
    case Takeoff_Material::aluminium:
        return settings.aluminium_density;
    case Takeoff_Material::timber:
        return settings.timber_density;
    // Leaves the switch for the last return, which also serves a value that matches no enumerator.
    case Takeoff_Material::user:
        break;
    }
    return settings.user_density;
}

double material_density_in_display_units(const Ifc_Config& settings, Takeoff_Material material) {
    // material_density only hands out a reference; nothing is written here.
    const double kg_per_m3 = material_density(const_cast<Ifc_Config&>(settings), material);
    // Steel at 7860 kg/m³ in system 2 gives 7860 * 0.062427960841, about 490.68.
    return kg_per_m3 * display_unit_factor(quantity_density, settings.get_inter_unit());
}

void choose_takeoff_material(Ifc_Config& settings, Takeoff_Material material, double typed_density) {
    // Dividing undoes the factor of the edit: 490.68 typed in system 2 is stored as about 7860.
    const double kg_per_m3 = typed_density / display_unit_factor(quantity_density, settings.get_inter_unit());
    settings.density = kg_per_m3;
    material_density(settings, material) = kg_per_m3;
}

void set_default_densities(Ifc_Config& settings) {
    for (int i = 0; i < takeoff_material_count; ++i) {
        const auto material = static_cast<Takeoff_Material>(i);
        material_density(settings, material) = takeoff_material_info(material).default_density;
    }
    // Has to follow the loop, or the density in use would take steel's value from before the
    // reset.
    settings.density = settings.stal_density;
    choose_weight_unit(settings, true);
}

void choose_weight_unit(Ifc_Config& settings, bool kilograms) {
    settings.unit_kg = kilograms;
    // The two tests need opposite values of kilograms, so the second cannot undo the first.
    if (kilograms && settings.inter_unit == UTIN_SI) settings.inter_unit = UTIN_SI_MILLI;
    if (!kilograms && settings.inter_unit == UTIN_SI_MILLI) settings.inter_unit = UTIN_SI;
}

void choose_counting_unit(Ifc_Config& settings, int type, const UnicodeString& user_text) {
    // A listed type returns before user_text is stored, so the user's earlier text survives the
    // choice.
    if (type >= UT_SZT && type <= UT_ZEST) {
        settings.counting_unit_type = static_cast<CFG_UNIT_type>(type);
        return;
    }
    settings.counting_unit_type = UT_USER;
    settings.counting_user_unit = user_text;
}

int weight_quantity_kind(const Ifc_Config& settings) {
    return settings.unit_kg ? quantity_mass_kg : quantity_mass_t;
}

double displayed_weight(const Ifc_Config& settings, double volume) {
    // The row picked below expects kilograms or tonnes according to unit_kg, so mass must already
    // be in that unit. With a mass factor of 1, 2 m³ at 7860 give 15720 kg, shown in system 3 as
    // about 34657.
    const double mass = volume * settings.density * settings.mass_unit_factor();
    return mass * display_unit_factor(weight_quantity_kind(settings), settings.get_inter_unit());
}
