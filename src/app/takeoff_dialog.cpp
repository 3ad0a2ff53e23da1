/*
 * Builds the controls for material density, weight unit and counting unit, and passes each choice
 * on to the settings and then to the callbacks. The constructor wires every control to one of the
 * handlers and ends with refresh, which copies the settings back into the controls. Handlers
 * change the settings first and call back last, so a callback finds the new state. Programmatic
 * updates must not look like choices: setChecked emits no clicked signal, while the edits, which
 * signal on any change of value, are blocked during refresh.
 */
#include "app/takeoff_dialog.h"

#include "core/Localization.h"
#include "core/ifc_config.h"
#include "platform/forms/qt_strings.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

QString text_of(const char* key) {
    return to_qstring(program_texts.get(key));
}

// One name serves as both the object name and the key of the button's text, so renaming a button
// also needs a matching text entry.
QToolButton* check_button(const char* name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text_of(name));
    b->setCheckable(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

// Indexed by the numeric value of Takeoff_Material, as is the table below; the order of both must
// follow the enumeration or a button would choose another material's density.
constexpr const char* material_button_names[takeoff_material_count] = {
    "btn_stal", "btn_beton", "btn_zelbet", "btn_aluminium", "btn_timber", "btn_user_material"};
constexpr const char* density_edit_names[takeoff_material_count] = {
    "edit_get_stal",      "edit_get_beton",  "edit_get_zelbet",
    "edit_get_aluminium", "edit_get_timber", "edit_get_user_material"};

} // namespace

Takeoff_Dialog::Takeoff_Dialog(Ifc_Config& settings, QWidget* parent) : QDialog(parent), settings_(settings) {
    setObjectName(QStringLiteral("frm_takeoff"));
    setWindowTitle(text_of("takeof.title"));
    auto* layout = new QVBoxLayout(this);

    auto* material_box = new QGroupBox(text_of("takeof.materials"), this);
    auto* grid = new QGridLayout(material_box);
    materials_ = new QButtonGroup(this);
    materials_->setExclusive(true);
    for (int i = 0; i < takeoff_material_count; ++i) {
        const auto material = static_cast<Takeoff_Material>(i);
        QToolButton* b = check_button(material_button_names[i], material_box);
        material_buttons[static_cast<std::size_t>(i)] = b;
        materials_->addButton(b, i);
        auto* caption = new QLabel(material_box);
        density_captions[static_cast<std::size_t>(i)] = caption;
        auto* edit = new QDoubleSpinBox(material_box);
        edit->setObjectName(QString::fromLatin1(density_edit_names[i]));
        edit->setDecimals(4);
        edit->setRange(0, 1e9);
        // valueChanged fires at every keystroke: typing 7850 into an emptied edit reports 7, 78,
        // 785 and 7850, and each one goes through material_chosen to the settings.
        edit->setKeyboardTracking(true);
        density_edits[static_cast<std::size_t>(i)] = edit;
        grid->addWidget(b, i, 0);
        grid->addWidget(caption, i, 1);
        grid->addWidget(edit, i, 2);
        connect(b, &QToolButton::clicked, this, [this, material] { material_chosen(material); });
        // Editing a density also chooses its material, just as pressing its button does. The
        // connection comes after setRange, so setting up the edit chooses nothing.
        connect(edit, &QDoubleSpinBox::valueChanged, this, [this, material] { material_chosen(material); });
    }
    btn_set_default = new QToolButton(material_box);
    btn_set_default->setObjectName(QStringLiteral("btn_set_default"));
    btn_set_default->setText(text_of("btn_set_default"));
    // The materials fill rows 0 to takeoff_material_count - 1, so this is the first free row; the
    // button spans all three columns.
    grid->addWidget(btn_set_default, takeoff_material_count, 0, 1, 3);
    connect(btn_set_default, &QToolButton::clicked, this, [this] { defaults(); });
    layout->addWidget(material_box);

    auto* units = new QHBoxLayout;
    weight_units_ = new QButtonGroup(this);
    btn_unit_kg = check_button("btn_unit_kg", this);
    btn_unit_t = check_button("btn_unit_t", this);
    // A QButtonGroup is exclusive by default, so checking one unit unchecks the other.
    weight_units_->addButton(btn_unit_kg);
    weight_units_->addButton(btn_unit_t);
    units->addWidget(btn_unit_kg);
    units->addWidget(btn_unit_t);
    connect(btn_unit_kg, &QToolButton::clicked, this, [this] { weight_unit_chosen(true); });
    connect(btn_unit_t, &QToolButton::clicked, this, [this] { weight_unit_chosen(false); });
    layout->addLayout(units);

    auto* counting = new QHBoxLayout;
    counting_units_ = new QButtonGroup(this);
    btn_unit_szt = check_button("btn_unit_szt", this);
    btn_unit_kpl = check_button("btn_unit_kpl", this);
    btn_unit_zest = check_button("btn_unit_zest", this);
    btn_user_unit = check_button("btn_user_unit", this);
    edit_user_unit = new QLineEdit(this);
    edit_user_unit->setObjectName(QStringLiteral("edit_user_unit"));
    // The position in this array is the button's id in the group and the counting type handed to
    // the settings, so the order matters; 3 is the user's own unit.
    QToolButton* counting_buttons[4] = {btn_unit_szt, btn_unit_kpl, btn_unit_zest, btn_user_unit};
    for (int type = 0; type < 4; ++type) {
        counting_units_->addButton(counting_buttons[type], type);
        counting->addWidget(counting_buttons[type]);
        connect(counting_buttons[type], &QToolButton::clicked, this,
                [this, type] { counting_unit_chosen(type); });
    }
    counting->addWidget(edit_user_unit);
    // Typing a unit name chooses type 3 without a press of its button.
    connect(edit_user_unit, &QLineEdit::textChanged, this, [this] { counting_unit_chosen(3); });
    layout->addLayout(counting);
    refresh();
}

void Takeoff_Dialog::refresh() {
    // The unit system can change with the weight unit, so the symbol is fetched anew at each
    // refresh.
    const QString unit = to_qstring(unit_symbol_of_system(quantity_density, settings_.get_inter_unit()));
    for (int i = 0; i < takeoff_material_count; ++i) {
        const auto material = static_cast<Takeoff_Material>(i);
        density_captions[static_cast<std::size_t>(i)]->setText(
            QStringLiteral("%1[%2]").arg(text_of("takeof.density"), unit));
        QDoubleSpinBox* edit = density_edits[static_cast<std::size_t>(i)];
        // setValue rounds to the edit's 4 decimals and would signal a change. Unblocked, filling
        // the edits would choose each material in turn and write the rounded densities back.
        const QSignalBlocker quiet(edit);
        edit->setValue(material_density_in_display_units(settings_, material));
    }
    // The chosen material is taken from this dialog's own member, not read from the settings.
    material_buttons[static_cast<std::size_t>(chosen)]->setChecked(true);
    (settings_.unit_kg ? btn_unit_kg : btn_unit_t)->setChecked(true);
    // A stored type outside 0 to 3 would find no button and give a null pointer; 7 is shown as 3,
    // and the stored value stays as it is.
    const int type = std::clamp(static_cast<int>(settings_.counting_unit_type), 0, 3);
    counting_units_->button(type)->setChecked(true);
    const QSignalBlocker quiet(edit_user_unit);
    edit_user_unit->setText(to_qstring(settings_.counting_user_unit));
}

QString Takeoff_Dialog::weight_caption() const {
    return text_of(takeoff_material_info(chosen).caption_key);
}

void Takeoff_Dialog::material_chosen(Takeoff_Material material) {
    // Set before the callback runs, so that weight_caption already gives the new material's
    // caption there.
    chosen = material;
    // The density passed on is the number the edit shows, in display units and with at most 4
    // decimals.
    choose_takeoff_material(settings_, material, density_edits[static_cast<std::size_t>(material)]->value());
    material_buttons[static_cast<std::size_t>(material)]->setChecked(true);
    if (on_weight_changed) on_weight_changed();
}

void Takeoff_Dialog::defaults() {
    set_default_densities(settings_);
    chosen = Takeoff_Material::steel;
    refresh();
    if (on_weight_changed) on_weight_changed();
    // click() emits clicked even when kilograms is already checked, so weight_unit_chosen runs,
    // refreshes again and calls on_weight_changed a second time.
    btn_unit_kg->click();
}

void Takeoff_Dialog::weight_unit_chosen(bool kilograms) {
    // This has to come first: the callback below is given the unit system read back from the
    // settings, and refresh converts the densities to it.
    choose_weight_unit(settings_, kilograms);
    (kilograms ? btn_unit_kg : btn_unit_t)->setChecked(true);
    if (on_weight_unit_system) on_weight_unit_system(static_cast<int>(settings_.get_inter_unit()));
    refresh();
    if (on_weight_changed) on_weight_changed();
}

void Takeoff_Dialog::counting_unit_chosen(int type) {
    // The text goes along for every type, so choosing a fixed unit also hands over what the user's
    // edit holds.
    choose_counting_unit(settings_, type, UnicodeString::from_utf8(edit_user_unit->text().toStdString()));
    counting_units_->button(std::clamp(type, 0, 3))->setChecked(true);
    if (on_counting_changed) on_counting_changed();
}
