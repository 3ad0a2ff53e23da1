// The take-off units of the weight and counting measurements: the material whose density weighs
// the measured volume (six materials, each with its density edit in the display unit system), the
// defaults, the weight unit (kilograms or tonnes) and the counting unit (piece, complete set, set or
// the user's own). Every choice is written to the settings at once; the main window hears of it
// through the callbacks and makes the weight or counting measurement current. GUI thread only.
#pragma once

#include "render/takeoff_units.h"

#include <QtWidgets/QDialog>

#include <array>
#include <functional>

class Ifc_Config;
class QAbstractButton;
class QButtonGroup;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QToolButton;

class Takeoff_Dialog : public QDialog {
public:
    Takeoff_Dialog(Ifc_Config& settings, QWidget* parent = nullptr);

    // Reads the settings into the controls (as the weight and user-unit menus do when they open)
    // without choosing anything.
    void refresh();
    // The caption of the weight button for the chosen material.
    QString weight_caption() const;

    // A material or weight unit was chosen: the weight measurement becomes current.
    std::function<void()> on_weight_changed;
    // A counting unit was chosen: the counting measurement becomes current.
    std::function<void()> on_counting_changed;
    // The unit system was changed by the weight unit (kilograms pair with metric milli, tonnes
    // with metric); it is stored for the weight kind.
    std::function<void(int unit_system)> on_weight_unit_system;

    std::array<QToolButton*, takeoff_material_count> material_buttons{};
    std::array<QDoubleSpinBox*, takeoff_material_count> density_edits{};
    std::array<QLabel*, takeoff_material_count> density_captions{};
    QToolButton* btn_set_default = nullptr;
    QToolButton* btn_unit_kg = nullptr;
    QToolButton* btn_unit_t = nullptr;
    QToolButton* btn_unit_szt = nullptr;
    QToolButton* btn_unit_kpl = nullptr;
    QToolButton* btn_unit_zest = nullptr;
    QToolButton* btn_user_unit = nullptr;
    QLineEdit* edit_user_unit = nullptr;
    Takeoff_Material chosen = Takeoff_Material::steel;

private:
    void material_chosen(Takeoff_Material material);
    void defaults();
    void weight_unit_chosen(bool kilograms);
    void counting_unit_chosen(int type);

    Ifc_Config& settings_;
    QButtonGroup* materials_ = nullptr;
    QButtonGroup* weight_units_ = nullptr;
    QButtonGroup* counting_units_ = nullptr;
};
