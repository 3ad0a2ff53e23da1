// The take-off units dialog used with the keyboard and the mouse: densities typed in the display
// unit system are stored in kg/m³, the weight unit pairs with the metric systems, the user's counting
// unit is stored as it is typed, and "Defaults" puts steel and kilograms back.
#include "app_test_support.h"

#include "app/takeoff_dialog.h"
#include "core/Localization.h"
#include "core/ifc_config.h"
#include "platform/forms/qt_strings.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

#include <boost/test/unit_test.hpp>

namespace {

struct Dialog_Fixture {
    QTemporaryDir folder;
    Ifc_Config settings{UnicodeString::from_utf8((folder.path() + "/main.cfg").toStdString())};
    Takeoff_Dialog dialog{settings};
    int weight_changes = 0, counting_changes = 0;

    Dialog_Fixture() {
        dialog.on_weight_changed = [this] { ++weight_changes; };
        dialog.on_counting_changed = [this] { ++counting_changes; };
        dialog.show();
    }

    // Selects the edit's text and types the value as a user does.
    static void type_into(QDoubleSpinBox* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
};

} // namespace

BOOST_AUTO_TEST_SUITE(takeoff_dialog)

BOOST_AUTO_TEST_CASE(a_steel_density_typed_in_imperial_units_is_stored_in_kilograms_per_cubic_metre) {
    Dialog_Fixture f;
    f.settings.inter_unit = UTIN_UK;
    f.dialog.refresh();
    QDoubleSpinBox* steel = f.dialog.density_edits[0];
    BOOST_TEST(steel->objectName() == QString("edit_get_stal"));
    // The edit shows the density in pounds per cubic foot.
    BOOST_TEST(steel->value() == f.settings.stal_density * 0.062427960841,
               boost::test_tools::tolerance(1e-4));
    Dialog_Fixture::type_into(steel, "490");
    BOOST_TEST(f.settings.stal_density == 490 / 0.062427960841, boost::test_tools::tolerance(1e-9));
    BOOST_TEST(f.settings.density == f.settings.stal_density);
    BOOST_TEST(f.dialog.material_buttons[0]->isChecked());
    BOOST_TEST(f.weight_changes > 0);
}

BOOST_AUTO_TEST_CASE(choosing_concrete_makes_its_density_the_one_in_use) {
    Dialog_Fixture f;
    f.settings.inter_unit = UTIN_SI;
    f.dialog.refresh();
    QTest::mouseClick(f.dialog.material_buttons[1], Qt::LeftButton);
    BOOST_TEST(f.settings.density == f.settings.beton_density);
    BOOST_TEST(f.dialog.material_buttons[1]->isChecked());
    BOOST_TEST(!f.dialog.material_buttons[0]->isChecked());
    BOOST_TEST(f.dialog.weight_caption() == to_qstring(program_texts.get("takeof.concrete")));
}

BOOST_AUTO_TEST_CASE(kilograms_pair_with_metric_milli_and_tonnes_with_metric) {
    Dialog_Fixture f;
    int stored_system = -1;
    f.dialog.on_weight_unit_system = [&](int system) { stored_system = system; };
    f.settings.inter_unit = UTIN_SI;
    QTest::mouseClick(f.dialog.btn_unit_kg, Qt::LeftButton);
    BOOST_TEST(f.settings.unit_kg);
    BOOST_TEST(int(f.settings.inter_unit) == int(UTIN_SI_MILLI));
    BOOST_TEST(stored_system == int(UTIN_SI_MILLI));
    QTest::mouseClick(f.dialog.btn_unit_t, Qt::LeftButton);
    BOOST_TEST(!f.settings.unit_kg);
    BOOST_TEST(int(f.settings.inter_unit) == int(UTIN_SI));
    // An imperial system stays imperial.
    f.settings.inter_unit = UTIN_UK;
    QTest::mouseClick(f.dialog.btn_unit_kg, Qt::LeftButton);
    BOOST_TEST(f.settings.unit_kg);
    BOOST_TEST(int(f.settings.inter_unit) == int(UTIN_UK));
}

BOOST_AUTO_TEST_CASE(typing_a_user_unit_chooses_it_and_stores_each_change) {
    Dialog_Fixture f;
    QTest::mouseClick(f.dialog.btn_unit_kpl, Qt::LeftButton);
    BOOST_TEST(int(f.settings.counting_unit_type) == 1);
    f.dialog.edit_user_unit->setFocus();
    QTest::keyClicks(f.dialog.edit_user_unit, "box");
    BOOST_TEST(int(f.settings.counting_unit_type) == 3);
    BOOST_TEST(f.settings.counting_user_unit.to_utf8() == "box");
    BOOST_TEST(f.dialog.btn_user_unit->isChecked());
    BOOST_TEST(f.counting_changes >= 4);
    // Opening the menu again shows the stored text without choosing the user unit anew.
    QTest::mouseClick(f.dialog.btn_unit_szt, Qt::LeftButton);
    const int before = f.counting_changes;
    f.dialog.refresh();
    BOOST_TEST(f.dialog.edit_user_unit->text() == QString("box"));
    BOOST_TEST(int(f.settings.counting_unit_type) == 0);
    BOOST_TEST(f.counting_changes == before);
}

BOOST_AUTO_TEST_CASE(defaults_put_back_steel_kilograms_and_the_default_densities) {
    Dialog_Fixture f;
    f.settings.inter_unit = UTIN_SI;
    f.settings.unit_kg = false;
    f.settings.timber_density = 1;
    QTest::mouseClick(f.dialog.material_buttons[4], Qt::LeftButton);
    QTest::mouseClick(f.dialog.btn_set_default, Qt::LeftButton);
    BOOST_TEST(f.settings.stal_density == 7860.0);
    BOOST_TEST(f.settings.density == 7860.0);
    BOOST_TEST(f.settings.timber_density == 600.0);
    BOOST_TEST(f.settings.unit_kg);
    BOOST_TEST(f.dialog.material_buttons[0]->isChecked());
    BOOST_TEST(f.dialog.btn_unit_kg->isChecked());
    // The six edits show the defaults in display units.
    const double defaults[] = {7860, 2200, 2500, 2750, 600, 1};
    for (int i = 0; i < takeoff_material_count; ++i)
        BOOST_TEST(f.dialog.density_edits[static_cast<std::size_t>(i)]->value() == defaults[i]);
    f.dialog.grab().save("takeoff_dialog_defaults.png");
}

BOOST_AUTO_TEST_SUITE_END()
