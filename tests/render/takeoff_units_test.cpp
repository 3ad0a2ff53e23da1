/*
 * Checks how volumes, densities and counting units are turned into what the user sees. Densities
 * are kept in kilograms per cubic metre whatever the unit system; conversion takes place when a
 * value is shown or typed in. All the state lies in an Ifc_Config that each test makes afresh,
 * except for the display factors, which need none. Setting the defaults also resets the unit
 * system and the weight unit, so tests that want other units choose them afterwards.
 */
#include "core/ifc_config.h"
#include "platform/exception.h"
#include "platform/unicode_string.h"
#include "render/takeoff_units.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>
#include <string>

namespace bdata = boost::unit_test::data;
namespace tt = boost::test_tools;

namespace {

// One unit system and weight unit with the weight they must show. The flag kilograms means the
// smaller unit of the system, so it stands for pounds in the imperial rows.
struct Weight_Row {
    CFG_SI_UK_US_UNIT_type system;
    bool kilograms;
    double weight; // of 2 m³ of steel at 7860 kg/m³
};
std::ostream& operator<<(std::ostream& os, const Weight_Row& r) {
    return os << "system " << int(r.system) << (r.kilograms ? " kg" : " t");
}
// All rows start from 2 x 7860 = 15720 kg, or 15.72 t. In UK units that is about 34656.67 pounds
// or 15.47 long tons.
const Weight_Row weight_rows[] = {
    {UTIN_SI, true, 15720},
    {UTIN_SI, false, 15.72},
    {UTIN_SI_MILLI, true, 15720},
    {UTIN_SI_MILLI, false, 15.72},
    {UTIN_UK, true, 15720 * 2.2046226218},   // pounds
    {UTIN_UK, false, 15.72 * 0.98420652761}, // long tons
    {UTIN_US, true, 15720 * 2.2046226218},   // pounds
    {UTIN_US, false, 15.72 * 1.1023113109},  // short tons
    {UTIN_IN, true, 15720 * 2.2046226218},   // pounds
    {UTIN_IN, false, 15.72 * 1.1023113109},  // short tons
};

struct Density_Row {
    Takeoff_Material material;
    CFG_SI_UK_US_UNIT_type system;
    double shown; // the default density in the edit's unit
};
std::ostream& operator<<(std::ostream& os, const Density_Row& r) {
    return os << "material " << int(r.material) << " system " << int(r.system);
}
// Imperial rows take pounds per cubic foot, about 156.07 for reinforced concrete; the inch system
// takes pounds per cubic inch, about 0.0217 for timber.
const Density_Row density_rows[] = {
    {Takeoff_Material::steel, UTIN_SI, 7860},
    {Takeoff_Material::concrete, UTIN_SI_MILLI, 2200},
    {Takeoff_Material::reinforced_concrete, UTIN_UK, 2500 * 0.062427960841},
    {Takeoff_Material::aluminium, UTIN_US, 2750 * 0.062427960841},
    {Takeoff_Material::timber, UTIN_IN, 600 * 3.612729215335648e-5},
    {Takeoff_Material::user, UTIN_SI, 1},
};

} // namespace

BOOST_AUTO_TEST_SUITE(takeoff_units)

BOOST_DATA_TEST_CASE(a_volume_weighs_its_density_in_each_unit_system_and_weight_unit,
                     bdata::make(weight_rows), row) {
    // The braces matter: with round brackets this line would declare a function and not an object.
    Ifc_Config settings{UnicodeString()};
    // Must come before the next two lines, because it sets millimetres and kilograms itself and
    // would overwrite the row's choice. It also puts steel in use, which the expected weights rely
    // on.
    set_default_densities(settings);
    settings.inter_unit = row.system;
    settings.unit_kg = row.kilograms;
    BOOST_TEST(displayed_weight(settings, 2.0) == row.weight, tt::tolerance(1e-9));
    BOOST_TEST(weight_quantity_kind(settings) == (row.kilograms ? quantity_mass_kg : quantity_mass_t));
}

BOOST_DATA_TEST_CASE(defaults_show_each_material_density_in_the_display_unit, bdata::make(density_rows),
                     row) {
    Ifc_Config settings{UnicodeString()};
    // Called before the unit system is set, since the defaults would otherwise put it back to
    // millimetres.
    set_default_densities(settings);
    settings.inter_unit = row.system;
    BOOST_TEST(material_density_in_display_units(settings, row.material) == row.shown, tt::tolerance(1e-9));
}

BOOST_AUTO_TEST_CASE(a_density_typed_in_imperial_units_is_stored_in_kilograms_per_cubic_metre) {
    Ifc_Config settings{UnicodeString()};
    settings.inter_unit = UTIN_UK;
    choose_takeoff_material(settings, Takeoff_Material::steel, 490);
    BOOST_TEST(settings.stal_density == 490 / 0.062427960841, tt::tolerance(1e-12));
    // The same density as a plain number, so the check does not rest on the conversion factor
    // alone. It is rounded to two decimals, hence the wider tolerance.
    BOOST_TEST(settings.stal_density == 7849.05, tt::tolerance(1e-5));
    BOOST_TEST(settings.density == settings.stal_density);
    // Choosing another material moves the density in use to timber but must leave the value typed
    // for steel as it was.
    choose_takeoff_material(settings, Takeoff_Material::timber, 40);
    BOOST_TEST(settings.density == settings.timber_density);
    BOOST_TEST(settings.stal_density == 490 / 0.062427960841, tt::tolerance(1e-12));
}

BOOST_AUTO_TEST_CASE(defaults_restore_the_densities_with_steel_in_use_and_kilograms) {
    Ifc_Config settings{UnicodeString()};
    settings.inter_unit = UTIN_SI;
    settings.unit_kg = false;
    // Moves the settings away from their defaults first, material in use included, so that the
    // call below has something to restore.
    choose_takeoff_material(settings, Takeoff_Material::concrete, 2400);
    settings.user_density = 5;
    set_default_densities(settings);
    BOOST_TEST(settings.density == 7860.0);
    BOOST_TEST(settings.stal_density == 7860.0);
    BOOST_TEST(settings.beton_density == 2200.0);
    BOOST_TEST(settings.zelbet_density == 2500.0);
    BOOST_TEST(settings.aluminium_density == 2750.0);
    BOOST_TEST(settings.timber_density == 2750.0 - 2150.0);
    BOOST_TEST(settings.user_density == 1.0);
    BOOST_TEST(settings.unit_kg);
    // The unit system was metres; the defaults switch it to millimetres along with kilograms, the
    // pairing the next test checks.
    BOOST_TEST(settings.inter_unit == UTIN_SI_MILLI);
    BOOST_TEST(takeoff_material_info(Takeoff_Material::reinforced_concrete).caption_key ==
               std::string("takeof.rf_concrete"));
}

BOOST_AUTO_TEST_CASE(kilograms_pair_with_millimetres_and_tonnes_with_metres) {
    Ifc_Config settings{UnicodeString()};
    settings.inter_unit = UTIN_SI;
    choose_weight_unit(settings, true);
    BOOST_TEST(settings.inter_unit == UTIN_SI_MILLI);
    choose_weight_unit(settings, false);
    BOOST_TEST(settings.inter_unit == UTIN_SI);
    BOOST_TEST(!settings.unit_kg);
    // The pairing holds for the metric systems only: in UK units the flag changes and the system
    // stays.
    settings.inter_unit = UTIN_UK;
    choose_weight_unit(settings, true);
    BOOST_TEST(settings.inter_unit == UTIN_UK);
    BOOST_TEST(settings.unit_kg);
}

BOOST_AUTO_TEST_CASE(the_user_counting_unit_keeps_its_text) {
    Ifc_Config settings{UnicodeString()};
    choose_counting_unit(settings, UT_KPL, UnicodeString(u"ignored"));
    BOOST_TEST(settings.counting_unit_type == UT_KPL);
    choose_counting_unit(settings, UT_USER, UnicodeString(u"rolls"));
    BOOST_TEST(settings.counting_unit_type == UT_USER);
    // The inner parentheses hand Boost.Test a plain bool, so it does not have to print a
    // UnicodeString.
    BOOST_TEST((settings.counting_user_unit == UnicodeString(u"rolls")));
}

BOOST_AUTO_TEST_CASE(display_factors_convert_both_ways_and_refuse_unknown_kinds) {
    // Multiplying by the factor goes from metres to the shown unit: 2.5 m x 1000 = 2500 mm.
    BOOST_TEST(display_unit_factor(quantity_length, UTIN_SI_MILLI) * 2.5 == 2500.0);
    BOOST_TEST(display_unit_factor(quantity_area, UTIN_IN) == 1550.003100048);
    // The kind and the system are passed as plain numbers here, so the function itself has to
    // refuse values outside its range, each of the two on its own.
    BOOST_CHECK_THROW(display_unit_factor(6, UTIN_SI), Exception);
    BOOST_CHECK_THROW(display_unit_factor(0, 5), Exception);
}

BOOST_AUTO_TEST_SUITE_END()
