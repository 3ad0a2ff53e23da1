// Display units of measured quantities, and the take-off materials, densities, weight units and
// counting units that the weight and counting measurements read from the settings. No GL, no Qt.
#pragma once

#include <cstdint>

class Ifc_Config;
class UnicodeString;

// Quantity kinds of the unit table.
inline constexpr int quantity_length = 0;
inline constexpr int quantity_area = 1;
inline constexpr int quantity_volume = 2;
inline constexpr int quantity_mass_kg = 3;
inline constexpr int quantity_mass_t = 4;
inline constexpr int quantity_density = 5;

// The factor that turns a value in model units (metres, kilograms, tonnes, kg/m³) into the unit of
// the kind in the unit system (0 metric, 1 metric milli, 2 imperial, 3 US customary, 4 inches).
// Throws Exception for a kind or system outside the table.
double display_unit_factor(int kind, int unit_system);
// The same in main_config's unit system, read on every call (metric without settings).
double display_unit_factor(int kind);
double to_display_units(double value, int kind);
void to_display_units_in_place(double& value, int kind);
double from_display_units(double value, int kind);

enum class Takeoff_Material : std::uint8_t { steel, concrete, reinforced_concrete, aluminium, timber, user };
inline constexpr int takeoff_material_count = 6;

// One material of the weight measurement: its density key of the settings, the language key that
// captions the weight button while it is chosen, and the density "Defaults" writes (kg/m³).
struct Takeoff_Material_Info {
    const char* density_key;
    const char* caption_key;
    double default_density;
};
const Takeoff_Material_Info& takeoff_material_info(Takeoff_Material material);

// The settings field that holds the material's density in kg/m³.
double& material_density(Ifc_Config& settings, Takeoff_Material material);
// The material's density as its edit shows it: in the density unit of the settings' system.
double material_density_in_display_units(const Ifc_Config& settings, Takeoff_Material material);
// A density typed into a material's edit (display units of the settings' system) becomes the
// density in use and the material's own density, both in kg/m³.
void choose_takeoff_material(Ifc_Config& settings, Takeoff_Material material, double typed_density);
// "Defaults": every material density and the density in use back to their defaults (steel in
// use), weights in kilograms.
void set_default_densities(Ifc_Config& settings);
// Kilograms pair with the metric milli system and tonnes with the metric system; the other
// systems stay as they are.
void choose_weight_unit(Ifc_Config& settings, bool kilograms);
// 0 piece, 1 complete set, 2 set; any other type is the user's unit, whose text is stored.
void choose_counting_unit(Ifc_Config& settings, int type, const UnicodeString& user_text);

// The weight of a volume (cubic metres) at the settings' density in use, in the weight unit shown:
// kilograms or pounds with unit_kg, else tonnes (long tons for imperial, short tons for US
// customary and inches).
double displayed_weight(const Ifc_Config& settings, double volume);
// The quantity kind of the weight unit shown.
int weight_quantity_kind(const Ifc_Config& settings);
