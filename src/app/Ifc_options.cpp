/*
 * Lets the user edit the program's settings in a modal dialog of four tab pages. The constructor
 * builds the pages, fills the combos and loads the widgets from the Ifc_Config it was given; edits
 * then stay in the widgets and in copies_ until OK or the restart button calls store_into_config,
 * so Cancel has nothing to undo. The segment counts of the element types share one set of spin
 * edits, which show and change the copy that current_copy_ points to. show_options_dialog runs the
 * whole cycle and holds a restart request back until the dialog has closed.
 */
#include "app/Ifc_options.h"

#include "app/Form_skin.h"

#include <QtWidgets/QMenu>

#include "controls/Kv_captionpanel.h"
#include "controls/Kv_combo.h"
#include "controls/Kv_custom_button.h"
#include "controls/Kv_group_box.h"
#include "core/Localization.h"
#include "core/code_pages.h"
#include "core/ifc_config.h"
#include "platform/forms/font_mapping.h"
#include "platform/forms/qt_strings.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

QString text_of(const char* key) {
    return to_qstring(program_texts.get(key));
}

// The element-type items of cmb_element_type and the settings they edit, in one order.
const char* const element_type_keys[Tfrm_options::element_type_count] = {
    "geometry_default_element", "geometry_distribution", "geometry_reinforcing", "geometry_columns",
    "geometry_beams"};

// type indexes the array unchecked and must lie in 0 to element_type_count - 1. The order here has
// to match element_type_keys and the rows of default_segments; if one of them moves alone, the
// counts of one element type are shown or reset under the name of another.
Geometry_Create_Param* settings_of_type(Ifc_Config& config, int type) {
    Geometry_Create_Param* params[] = {
        &config.geometry_default_element, &config.geometry_distribution_element,
        &config.geometry_reinforcing_element, &config.geometry_column, &config.geometry_beam};
    return params[type];
}

// The remembered answers of the max-cut question by item of combo_never_show_max_cut.
constexpr std::int8_t max_cut_answers[] = {0, 6, 7};

constexpr int default_refresh_seconds = 30;
constexpr int default_move_exponent = 8;
constexpr int min_move_exponent = 2;
constexpr int max_move_exponent = 12;
constexpr int codepage_list_min_width_px = 220;

// The exponent the spin edit shows for a distance: the integer part of its decimal
// logarithm, kept inside the spin's range (a distance of 0 or less has none).
int move_exponent(double distance) {
    // Written as a negated test so that NaN is caught too; infinity is caught by isfinite. All of
    // these give the default 8.
    if (!(distance > 0) || !std::isfinite(distance)) return default_move_exponent;
    // 250000 has the logarithm 5.39 and gives 5; 5 gives 0 and is raised to 2; 1e20 is lowered to
    // 12. store_into_config writes back 10 to the shown exponent, so just whole powers of ten are
    // stored.
    const double exponent = std::floor(std::log10(distance));
    return static_cast<int>(std::clamp(exponent, double{min_move_exponent}, double{max_move_exponent}));
}

QCheckBox* check_box(QWidget* parent, const char* name, const char* key, const char* hint_key = nullptr) {
    auto* box = new QCheckBox(text_of(key), parent);
    box->setObjectName(QString::fromLatin1(name));
    // Without hint_key the hint is looked up beside the caption: "text.use_remesh" takes its hint
    // from "text.use_remesh.hint". Texts whose hint has another name must pass it.
    const std::string hint = hint_key ? std::string(hint_key) : std::string(key) + ".hint";
    box->setToolTip(text_of(hint.c_str()));
    return box;
}

QSpinBox* spin_edit(QWidget* parent, const char* name, int minimum, int maximum, int step) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(minimum, maximum);
    spin->setSingleStep(step);
    return spin;
}

KV_GroupBox* group_box(QWidget* page, QVBoxLayout& column, const char* name, const char* key) {
    auto* box = new KV_GroupBox(page);
    box->setObjectName(QString::fromLatin1(name));
    box->setTitle(text_of(key));
    column.addWidget(box);
    return box;
}

KV_custom_button* dialog_button(QWidget* parent, const char* name, const char* key, const char* hint_key) {
    auto* button = new KV_custom_button(parent);
    button->Framed = true;
    button->setObjectName(QString::fromLatin1(name));
    button->set_caption(text_of(key));
    if (hint_key) button->setToolTip(text_of(hint_key));
    button->setMinimumSize(90, 25);
    return button;
}

// A page of the page control, captioned by key, with the column its groups stack in.
QVBoxLayout* add_page(QTabWidget& pages, QWidget*& page, const char* name, const char* key) {
    page = new QWidget(&pages);
    page->setObjectName(QString::fromLatin1(name));
    pages.addTab(page, text_of(key));
    return new QVBoxLayout(page);
}

// Shows value without calling the spin's change handler.
void show_quietly(QSpinBox& spin, int value) {
    // QSpinBox forces a value into its range and reports the change. With signals on, a copy
    // holding 100 circle segments would be shown as 72 and the handler would write 72 into the
    // copy. The former blocking state is put back, not simply switched off, so a caller that
    // blocks signals itself is not disturbed.
    const bool was = spin.blockSignals(true);
    spin.setValue(value);
    spin.blockSignals(was);
}

} // namespace

// One row per element type, in the order of element_type_keys; the columns are circle, trim,
// revolve and round segments. Each number lies inside the range of its spin edit, so after a reset
// the spins show exactly what the copies hold. Keep that true when a range or a default changes.
const std::array<std::array<int, 4>, Tfrm_options::element_type_count> Tfrm_options::default_segments = {{
    {36, 32, 72, 4},
    {12, 8, 12, 4},
    {6, 8, 12, 4},
    {16, 8, 12, 4},
    {16, 8, 12, 4},
}};

// Carries the page widgets between the build methods. It lives only as long as the constructor
// runs; the widgets themselves belong to page_control.
struct Tfrm_options::Pages {
    QWidget* general = nullptr;
    QWidget* geometry = nullptr;
    QWidget* tree = nullptr;
    QWidget* additional = nullptr;
};

// config is kept by reference, so it must outlive the dialog.
Tfrm_options::Tfrm_options(QWidget* owner, Ifc_Config& config) : QDialog(owner), config_(config) {
    setObjectName(QStringLiteral("frm_options"));
    setWindowTitle(program_texts.contains("frm_options") ? text_of("frm_options")
                                                         : QStringLiteral("Opcje zaawansowane"));
    setFont(make_font({"Tahoma", 8}));
    // The copies and current_copy_ have to exist before fill_combos: adding the first item to
    // cmb_element_type makes it current, which already calls element_type_changed and shows a
    // copy. The zeros are placeholders until load_from_config.
    for (int i = 0; i < element_type_count; ++i)
        copies_[static_cast<std::size_t>(i)] = std::make_unique<Geometry_Create_Param>(0, 0, 0, 0);
    current_copy_ = copies_[0].get();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 0);
    // A dialog border: the size follows the contents and the user cannot change it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    page_control = new QTabWidget(this);
    page_control->setObjectName(QStringLiteral("page_control"));
    layout->addWidget(page_control, 1);
    Pages pages;
    build_general_page(pages);
    build_geometry_page(pages);
    build_tree_page(pages);
    build_additional_page(pages);
    build_buttons();
    layout->addWidget(pnl_buttons);

    // The items must be there before the settings are loaded, because load_from_config searches
    // the code page items and selects by index. In empty combos nothing could be selected.
    fill_combos();
    load_from_config();
    // The folder question is a replaceable function, so the button's handler does not depend on a
    // real file dialog. Like getExistingDirectory, a replacement returns an empty string for a
    // cancelled choice.
    choose_folder = [this](const QString& title, const QString& start) {
        return QFileDialog::getExistingDirectory(this, title, start, QFileDialog::ShowDirsOnly);
    };
}

Tfrm_options::~Tfrm_options() = default;

void Tfrm_options::build_general_page(Pages& pages) {
    QVBoxLayout* column = add_page(*page_control, pages.general, "sheet_general", "text.General");

    KV_GroupBox* read = group_box(pages.general, *column, "grp_read", "txt_grp_read");
    auto* read_grid = new QGridLayout(read);
    auto* codepage_label = new QLabel(text_of("txt_default_codepage") + QLatin1Char(':'), read);
    combo_codepage = new KV_combo(read);
    combo_codepage->setObjectName(QStringLiteral("combo_codepage"));
    combo_codepage->OnEnter = [this](QWidget&) {
        combo_codepage->SetDropdownMinWidth(codepage_list_min_width_px);
    };
    codepage_label->setBuddy(combo_codepage);
    silent_mode = check_box(read, "silent_mode", "text.silent_mode");
    read_grid->addWidget(codepage_label, 0, 0);
    read_grid->addWidget(combo_codepage, 0, 1);
    read_grid->addWidget(silent_mode, 1, 0, 1, 2);
    read_grid->setColumnStretch(1, 1);

    KV_GroupBox* tsf = group_box(pages.general, *column, "grp_tsf", "txt_grp_tsf");
    auto* tsf_grid = new QGridLayout(tsf);
    use_cache = check_box(tsf, "use_cache", "text.use_cache");
    chb_always_use_newer_in_tsf =
        check_box(tsf, "chb_always_use_newer_in_tsf", "lbl.always_use_newer_in_tsf");
    auto* refresh_label = new QLabel(text_of("txt_file_refresh_time"), tsf);
    edt_refresh_file_timer = spin_edit(tsf, "edt_refresh_file_timer", 0, 3600, 1);
    edt_refresh_file_timer->setSuffix(QLatin1Char(' ') + text_of("txt_seconds_short"));
    refresh_label->setBuddy(edt_refresh_file_timer);
    tsf_grid->addWidget(use_cache, 0, 0, 1, 2);
    tsf_grid->addWidget(chb_always_use_newer_in_tsf, 1, 0, 1, 2);
    tsf_grid->addWidget(refresh_label, 2, 0);
    tsf_grid->addWidget(edt_refresh_file_timer, 2, 1, Qt::AlignLeft);
    tsf_grid->setColumnStretch(1, 1);

    KV_GroupBox* classif = group_box(pages.general, *column, "grp_classif", "txt_classif");
    auto* classif_grid = new QGridLayout(classif);
    auto* classif_caption = new QLabel(text_of("txt_default_classif_dir"), classif);
    lbl_classif_dir = new QLabel(classif);
    lbl_classif_dir->setObjectName(QStringLiteral("lbl_classif_dir"));
    lbl_classif_dir->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbl_classif_dir->setMinimumWidth(200);
    btn_select_classif_dir = new QToolButton(classif);
    btn_select_classif_dir->setObjectName(QStringLiteral("btn_select_classif_dir"));
    btn_select_classif_dir->setText(QStringLiteral("..."));
    btn_select_classif_dir->setToolTip(text_of("btn_select_dir"));
    connect(btn_select_classif_dir, &QToolButton::clicked, this, [this] { btn_select_classif_dirClick(); });
    classif_grid->addWidget(classif_caption, 0, 0, 1, 2);
    classif_grid->addWidget(lbl_classif_dir, 1, 0);
    classif_grid->addWidget(btn_select_classif_dir, 1, 1);
    classif_grid->setColumnStretch(0, 1);
    column->addStretch(1);
}

void Tfrm_options::build_geometry_page(Pages& pages) {
    QVBoxLayout* column = add_page(*page_control, pages.geometry, "sheet_geometry", "text.Geometry");

    KV_GroupBox* generation =
        group_box(pages.geometry, *column, "grp_generation_params", "txt_generation_params");
    auto* grid = new QGridLayout(generation);
    cmb_element_type = new KV_combo(generation);
    cmb_element_type->setObjectName(QStringLiteral("cmb_element_type"));
    // The step sets how far the arrows move, not which numbers are allowed: with 6 to 72 in steps
    // of 2, a typed 7 is accepted.
    edt_circle_segments = spin_edit(generation, "edt_circle_segments", 6, 72, 2);
    edt_trim_segments = spin_edit(generation, "edt_trim_segments", 8, 144, 8);
    edt_revolve_segments = spin_edit(generation, "edt_revolve_segments", 12, 72, 12);
    edt_round_segments = spin_edit(generation, "edt_round_segments", 4, 8, 2);
    struct Row {
        const char* label;
        QWidget* control;
        const char* hint;
    };
    const Row rows[] = {{"lbl_elemnt_type", cmb_element_type, nullptr},
                        {"lbl_circle_segments", edt_circle_segments, "geometry_hint_360"},
                        {"lbl_trim_segments", edt_trim_segments, "geometry_hint_360"},
                        {"lbl_revolve_segments", edt_revolve_segments, "geometry_hint_360"},
                        {"lbl_round_segments", edt_round_segments, "geometry_hint_90"}};
    int r = 0;
    for (const Row& row : rows) {
        auto* label = new QLabel(text_of(row.label), generation);
        label->setBuddy(row.control);
        if (row.hint) row.control->setToolTip(text_of(row.hint));
        grid->addWidget(label, r, 0);
        grid->addWidget(row.control, r++, 1);
    }
    grid->setColumnStretch(1, 1);
    connect(cmb_element_type, &QComboBox::currentIndexChanged, this, [this] { element_type_changed(); });
    // Ties a spin edit to one field of Geometry_Create_Param through a member pointer. The handler
    // reads current_copy_ when the value changes, not when it is connected, so one connection per
    // spin serves all element types.
    auto write_copy = [this](QSpinBox* spin, std::int32_t Geometry_Create_Param::*field) {
        connect(spin, &QSpinBox::valueChanged, this,
                [this, field](int value) { current_copy_->*field = value; });
    };
    write_copy(edt_circle_segments, &Geometry_Create_Param::circle_segments);
    write_copy(edt_trim_segments, &Geometry_Create_Param::trim_segments);
    write_copy(edt_revolve_segments, &Geometry_Create_Param::revolve_segments);
    write_copy(edt_round_segments, &Geometry_Create_Param::round_segments);

    build_cutting_groups(*pages.geometry, *column);
    column->addStretch(1);
}

void Tfrm_options::build_cutting_groups(QWidget& page, QVBoxLayout& column) {
    KV_GroupBox* holes = group_box(&page, column, "grp_hole_cutting", "txt_grp_hole_cutting");
    auto* holes_grid = new QGridLayout(holes);
    use_remesh = check_box(holes, "use_remesh", "text.use_remesh");
    check_cut_openings_with_children =
        check_box(holes, "check_cut_openings_with_children", "txt_cut_openings_with_children",
                  "txt_cut_openings_with_children_hint");
    check_use_advaced_edge_detection =
        check_box(holes, "check_use_advaced_edge_detection", "text.UseAdvancedEdgeDetection");
    // toggled fires on a change of state alone, which is why load_from_config calls
    // update_max_cut_enabled itself as well.
    connect(check_use_advaced_edge_detection, &QCheckBox::toggled, this,
            [this] { update_max_cut_enabled(); });
    lbl_show_max_cut = new QLabel(text_of("lbl_show_max_cut"), holes);
    lbl_show_max_cut->setObjectName(QStringLiteral("lbl_show_max_cut"));
    combo_never_show_max_cut = new KV_combo(holes);
    combo_never_show_max_cut->setObjectName(QStringLiteral("combo_never_show_max_cut"));
    lbl_show_max_cut->setBuddy(combo_never_show_max_cut);
    holes_grid->addWidget(use_remesh, 0, 0, 1, 2);
    holes_grid->addWidget(check_cut_openings_with_children, 1, 0, 1, 2);
    holes_grid->addWidget(check_use_advaced_edge_detection, 2, 0, 1, 2);
    holes_grid->addWidget(lbl_show_max_cut, 3, 0);
    holes_grid->addWidget(combo_never_show_max_cut, 3, 1);
    holes_grid->setColumnStretch(1, 1);

    KV_GroupBox* large = group_box(&page, column, "grp_large", "txt_grp_large");
    auto* large_row = new QHBoxLayout(large);
    auto* exp_label = new QLabel(text_of("lbl_max_move_vector"), large);
    cxSpinExp = spin_edit(large, "cxSpinExp", min_move_exponent, max_move_exponent, 1);
    // The prefix is display only; value() still returns the bare exponent, so "10^8" is read as 8.
    cxSpinExp->setPrefix(QStringLiteral("10^"));
    exp_label->setBuddy(cxSpinExp);
    large_row->addWidget(exp_label);
    large_row->addWidget(cxSpinExp);
    large_row->addStretch(1);
}

void Tfrm_options::build_tree_page(Pages& pages) {
    QVBoxLayout* column = add_page(*page_control, pages.tree, "sheet_tree", "text.Tree");
    KV_GroupBox* info = group_box(pages.tree, *column, "grp_tree_ifc_info", "txt_grp_tree_ifc_info");
    auto* rows = new QVBoxLayout(info);
    calc_loc_properties = check_box(info, "calc_loc_properties", "text.calc_loc_properties");
    chb_show_ports = check_box(info, "chb_show_ports", "lbl.show_ports_on_tree");
    chb_merge_prop_sets = check_box(info, "chb_merge_prop_sets", "lbl.merge_prop_sets");
    chb_create_stuct_groups = check_box(info, "chb_create_stuct_groups", "lbl.create_stuct_groups");
    for (QCheckBox* box : {calc_loc_properties, chb_show_ports, chb_merge_prop_sets, chb_create_stuct_groups})
        rows->addWidget(box);
    column->addStretch(1);
}

void Tfrm_options::build_additional_page(Pages& pages) {
    QVBoxLayout* column = add_page(*page_control, pages.additional, "sheet_additional", "text.Additional");
    auto boxes = [](KV_GroupBox* box, std::initializer_list<QCheckBox*> checks) {
        auto* rows = new QVBoxLayout(box);
        for (QCheckBox* check : checks)
            rows->addWidget(check);
    };
    KV_GroupBox* view = group_box(pages.additional, *column, "grp_model_view", "txt_grp_model_view");
    remember_3d_cam_settings = check_box(view, "remember_3d_cam_settings", "text.remember_3d_cam_settings");
    boxes(view, {remember_3d_cam_settings});

    // These switches are no longer offered: hidden, off, and stored off by OK.
    KV_GroupBox* hidden = group_box(pages.additional, *column, "grp_hidden_options", "txt_grp_model_view");
    chb_hide_volume_and_area_measurement_options =
        check_box(hidden, "chb_hide_volume_and_area_measurement_options",
                  "lbl.hide_volume_and_area_measurement_options");
    chb_hide_2d_options = check_box(hidden, "chb_hide_2d_options", "lbl.hide_2d_options");
    boxes(hidden, {chb_hide_volume_and_area_measurement_options, chb_hide_2d_options});
    hidden->hide();

    KV_GroupBox* cut = group_box(pages.additional, *column, "grp_view_cut", "txt_grp_view_cut");
    chb_fast_fill = check_box(cut, "chb_fast_fill", "text.fast_fill");
    boxes(cut, {chb_fast_fill});

    KV_GroupBox* text = group_box(pages.additional, *column, "grp_view_text", "txt_grp_view_text");
    chb_bilboard_text = check_box(text, "chb_bilboard_text", "chb_bilboard_text");
    chb_scale_text = check_box(text, "chb_scale_text", "chb_scale_text");
    boxes(text, {chb_bilboard_text, chb_scale_text});

    KV_GroupBox* optimization =
        group_box(pages.additional, *column, "grp_view_optimization", "txt_grp_view_optimization");
    chb_frustum_culling =
        check_box(optimization, "chb_frustum_culling", "txt_frustum_culling", "lbl.chb_frustum_culling.hint");
    chb_screen_space_culling = check_box(optimization, "chb_screen_space_culling", "txt_screen_space_culling",
                                         "lbl.chb_screen_space_culling.hint");
    chb_occlusion_culling = check_box(optimization, "chb_occlusion_culling", "txt_occlusion_culling",
                                      "lbl.chb_occlusion_culling.hint");
    boxes(optimization, {chb_frustum_culling, chb_screen_space_culling, chb_occlusion_culling});
    // The group is hidden, but its boxes must still exist, since loading, storing and restoring
    // defaults all use them. load_from_config unticks them, so OK stores the three culling
    // settings as false whatever the configuration held.
    optimization->hide();
    column->addStretch(1);
}

void Tfrm_options::build_buttons() {
    pnl_buttons = new KV_Panel(this);
    pnl_buttons->setObjectName(QStringLiteral("pnl_buttons"));
    auto* row = new QHBoxLayout(pnl_buttons);
    row->setContentsMargins(0, 6, 0, 6);
    btn_restore_defaults = dialog_button(pnl_buttons, "btn_restore_defaults", "btn_restore_defaults",
                                         "btn_restore_defaults.hint");
    btn_restart_app =
        dialog_button(pnl_buttons, "btn_restart_app", "btn_restart_app", "btn_restart_app.hint");
    btn_ok = dialog_button(pnl_buttons, "btn_ok", "txt_ok", nullptr);
    btn_cancel = dialog_button(pnl_buttons, "btn_cancel", "txt_cancel", nullptr);
    for (KV_custom_button* button : {btn_restore_defaults, btn_restart_app}) {
        button->setAutoSize(true);
        row->addWidget(button);
    }
    row->addStretch(1);
    row->addWidget(btn_ok);
    row->addWidget(btn_cancel);
    connect(btn_restore_defaults, &QAbstractButton::clicked, this, [this] { btn_restore_defaultsClick(); });
    connect(btn_restart_app, &QAbstractButton::clicked, this, [this] { btn_restart_appClick(); });
    connect(btn_ok, &QAbstractButton::clicked, this, [this] { btn_okClick(); });
    // reject needs no cleaning up: until store_into_config runs, the edits are held in the widgets
    // and copies_ and config_ is untouched.
    connect(btn_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
}

void Tfrm_options::fill_combos() {
    std::vector<std::pair<QString, int>> pages;
    for (int type = 0; type < kv::Codepage::type_count; ++type)
        pages.emplace_back(
            to_qstring(kv::Codepage::display_text(static_cast<kv::Codepage::Type>(type)).shown_text()), type);
    // Sorted by the shown text, so an item's position says nothing about its code page; the type
    // number travels along as item data, and lookups must use that. The comparison is
    // case-sensitive by character code, and equal texts stay in type order.
    std::stable_sort(pages.begin(), pages.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    for (const auto& [name, type] : pages)
        combo_codepage->addItem(name, type);
    for (const char* key : element_type_keys)
        cmb_element_type->addItem(text_of(key));
    // The item order is the index into max_cut_answers, and load_from_config relies on it too. A
    // new item has to be added in all three places.
    for (const char* key : {"show_max_cut", "yes_max_cut", "no_max_cut"})
        combo_never_show_max_cut->addItem(text_of(key));
}

void Tfrm_options::load_from_config() {
    // From here on the spin edits work on these copies, so edits to several element types can be
    // collected and then stored or dropped together.
    for (int i = 0; i < element_type_count; ++i)
        copies_[static_cast<std::size_t>(i)]->assign(settings_of_type(config_, i));
    // If no item carries the stored code page, the index stays -1 and the combo shows no
    // selection.
    int codepage = -1;
    for (int i = 0; i < combo_codepage->count(); ++i)
        if (combo_codepage->itemData(i).toInt() == static_cast<int>(config_.default_codepage)) codepage = i;
    combo_codepage->setCurrentIndex(codepage);
    silent_mode->setChecked(config_.silent_mode);
    use_cache->setChecked(config_.use_geometry_cache);
    chb_always_use_newer_in_tsf->setChecked(config_.always_use_newer_in_tsf);
    // This number has no copy behind it: store_into_config reads the spin, so a stored 5000 is
    // shown as 3600 and OK writes 3600.
    show_quietly(*edt_refresh_file_timer, config_.file_refresh_time);
    lbl_classif_dir->setText(to_qstring(config_.classif_dir));
    use_remesh->setChecked(config_.use_remesh);
    check_cut_openings_with_children->setChecked(config_.cut_openings_with_children);
    // The box and the setting have opposite meanings: a ticked box is stored as
    // use_fast_edge_detection = false. store_into_config negates it again, so the two lines must
    // change together.
    check_use_advaced_edge_detection->setChecked(!config_.use_fast_edge_detection);
    const std::int8_t answer = config_.dont_show_yes_no_max_cut;
    // The stored answer 6 selects item 1 and 7 selects item 2; other values fall back to item 0,
    // which is stored as 0.
    combo_never_show_max_cut->setCurrentIndex(answer == 6 ? 1 : answer == 7 ? 2 : 0);
    cxSpinExp->setValue(move_exponent(config_.max_move_vector));
    calc_loc_properties->setChecked(config_.calc_loc_properties);
    chb_show_ports->setChecked(config_.show_ports);
    chb_merge_prop_sets->setChecked(config_.merge_prop_sets);
    chb_create_stuct_groups->setChecked(config_.create_stuct_groups);
    remember_3d_cam_settings->setChecked(config_.remember_3d_cam_settings);
    chb_fast_fill->setChecked(config_.fast_fill);
    chb_bilboard_text->setChecked(config_.use_bilboard_text);
    chb_scale_text->setChecked(config_.use_scale_text);
    for (QCheckBox* retired : {chb_hide_volume_and_area_measurement_options, chb_hide_2d_options,
                               chb_frustum_culling, chb_screen_space_culling, chb_occlusion_culling})
        retired->setChecked(false);
    // The copies were filled behind the spin edits' backs, which still show the placeholders from
    // the constructor.
    show_current_copy();
    // Needed even though the box has a toggled handler: a new box starts unticked, so setting it
    // to unticked sends no signal and the combo would stay enabled.
    update_max_cut_enabled();
}

void Tfrm_options::store_into_config() {
    // Writes the copies of all element types, not just the one on show, so edits made before
    // switching the type are stored too.
    for (int i = 0; i < element_type_count; ++i)
        settings_of_type(config_, i)->assign(copies_[static_cast<std::size_t>(i)].get());
    const QVariant codepage = combo_codepage->currentData();
    // With no code page selected currentData is invalid, and type 0 is stored.
    config_.default_codepage = static_cast<kv::Codepage::Type>(codepage.isValid() ? codepage.toInt() : 0);
    config_.cut_openings_with_children = check_cut_openings_with_children->isChecked();
    config_.use_fast_edge_detection = !check_use_advaced_edge_detection->isChecked();
    config_.use_geometry_cache = use_cache->isChecked();
    config_.silent_mode = silent_mode->isChecked();
    config_.calc_loc_properties = calc_loc_properties->isChecked();
    config_.use_remesh = use_remesh->isChecked();
    config_.remember_3d_cam_settings = remember_3d_cam_settings->isChecked();
    config_.fast_fill = chb_fast_fill->isChecked();
    config_.file_refresh_time = edt_refresh_file_timer->value();
    // The exponent 8 becomes 100000000. The spin's range keeps the result between 100 and
    // 1000000000000.
    config_.max_move_vector = std::pow(10.0, cxSpinExp->value());
    const int answer = combo_never_show_max_cut->currentIndex();
    // The test guards the array index: currentIndex is -1 when nothing is selected, and that is
    // stored as 0 like item 0.
    config_.dont_show_yes_no_max_cut = answer == 1 || answer == 2 ? max_cut_answers[answer] : 0;
    config_.always_use_newer_in_tsf = chb_always_use_newer_in_tsf->isChecked();
    config_.merge_prop_sets = chb_merge_prop_sets->isChecked();
    config_.create_stuct_groups = chb_create_stuct_groups->isChecked();
    config_.show_ports = chb_show_ports->isChecked();
    config_.hide_2d_options = chb_hide_2d_options->isChecked();
    config_.hide_volume_and_area_measurement_options =
        chb_hide_volume_and_area_measurement_options->isChecked();
    // The label is the one place that holds the chosen folder until now. Its text must stay the
    // full plain path; a shortened or decorated text would be stored as the folder.
    config_.classif_dir = to_unicode(lbl_classif_dir->text());
    config_.use_frustum_culling = chb_frustum_culling->isChecked();
    config_.use_screen_space_culling = chb_screen_space_culling->isChecked();
    config_.use_occlusion_culling = chb_occlusion_culling->isChecked();
    config_.use_bilboard_text = chb_bilboard_text->isChecked();
    config_.use_scale_text = chb_scale_text->isChecked();
    // Comes last, so that every field above already has its new value when the configuration is
    // saved.
    config_.save();
}

void Tfrm_options::btn_okClick() {
    store_into_config();
    accept();
}

// Resets the widgets and the copies but not config_: the defaults take effect with OK or restart,
// and Cancel still drops them. The counts of all element types are reset, whichever one is on
// show.
void Tfrm_options::btn_restore_defaultsClick() {
    for (int i = 0; i < element_type_count; ++i) {
        const auto& d = default_segments[static_cast<std::size_t>(i)];
        Geometry_Create_Param& copy = *copies_[static_cast<std::size_t>(i)];
        copy.circle_segments = d[0];
        copy.trim_segments = d[1];
        copy.revolve_segments = d[2];
        copy.round_segments = d[3];
    }
    show_quietly(*edt_refresh_file_timer, default_refresh_seconds);
    // The item data are plain ints, hence the cast for the search. findData gives -1 when there is
    // no such item, which leaves the combo without a selection.
    combo_codepage->setCurrentIndex(combo_codepage->findData(static_cast<int>(kv::Codepage::iso_8859_1)));
    silent_mode->setChecked(false);
    use_cache->setChecked(true);
    chb_always_use_newer_in_tsf->setChecked(false);
    use_remesh->setChecked(false);
    check_cut_openings_with_children->setChecked(true);
    // Unticked here means fast edge detection on. If the box was ticked, its toggled signal also
    // disables the max-cut question.
    check_use_advaced_edge_detection->setChecked(false);
    combo_never_show_max_cut->setCurrentIndex(0);
    cxSpinExp->setValue(default_move_exponent);
    for (QCheckBox* off : {calc_loc_properties, chb_show_ports, chb_merge_prop_sets, remember_3d_cam_settings,
                           chb_fast_fill, chb_hide_volume_and_area_measurement_options, chb_hide_2d_options,
                           chb_frustum_culling, chb_screen_space_culling, chb_occlusion_culling})
        off->setChecked(false);
    for (QCheckBox* on : {chb_create_stuct_groups, chb_bilboard_text, chb_scale_text})
        on->setChecked(true);
    lbl_classif_dir->setText(to_qstring(default_classification_folder()));
    // The loop above changed the copies directly, so the spin edits have to be refreshed. The
    // selected element type stays as it is.
    show_current_copy();
}

// Does the same as OK and then reports the wish to restart. The settings are saved before
// OnRestart is called, so a restart started from there finds them stored.
void Tfrm_options::btn_restart_appClick() {
    store_into_config();
    accept();
    if (OnRestart) OnRestart();
}

void Tfrm_options::btn_select_classif_dirClick() {
    if (!choose_folder) return;
    const QString folder =
        choose_folder(text_of("txt_select_folder_for_classification's_files"), lbl_classif_dir->text());
    // A cancelled choice returns an empty text and keeps the folder shown before.
    if (!folder.isEmpty()) lbl_classif_dir->setText(folder);
}

// Gives the dialog's own copy, with edits not stored yet. Unlike settings_of_type it checks its
// argument: at throws std::out_of_range, also for -1, which turns into a huge index.
const Geometry_Create_Param& Tfrm_options::segment_copy(int type) const {
    return *copies_.at(static_cast<std::size_t>(type));
}

void Tfrm_options::element_type_changed() {
    // The index is -1 when no item is selected; that and a number past the last type fall back to
    // copy 0, so current_copy_ never becomes null. It has to be switched before show_current_copy,
    // which reads through it.
    const int index = cmb_element_type->currentIndex();
    current_copy_ =
        copies_[static_cast<std::size_t>(index >= 1 && index < element_type_count ? index : 0)].get();
    show_current_copy();
}

void Tfrm_options::show_current_copy() {
    // Showing a copy is no edit: a count outside a spin's range stays as the file has it
    // until the user changes it.
    show_quietly(*edt_circle_segments, current_copy_->circle_segments);
    show_quietly(*edt_trim_segments, current_copy_->trim_segments);
    show_quietly(*edt_revolve_segments, current_copy_->revolve_segments);
    show_quietly(*edt_round_segments, current_copy_->round_segments);
}

void Tfrm_options::update_max_cut_enabled() {
    const bool on = check_use_advaced_edge_detection->isChecked();
    combo_never_show_max_cut->setEnabled(on);
    lbl_show_max_cut->setEnabled(on);
}

void Tfrm_options::showEvent(QShowEvent* e) {
    // Runs on each show, before the base class handles the event, so a skin changed while the
    // dialog was hidden is picked up.
    form_skin().skin_components(*this);
    QDialog::showEvent(e);
}

void Tfrm_options::keyPressEvent(QKeyEvent* e) {
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // The Enter of the numeric keypad arrives with KeypadModifier set; masking it makes both Enter
    // keys act alike. Combinations such as Ctrl+Enter go to QDialog, as do other keys, so Esc
    // still cancels.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (!enter || mods != Qt::NoModifier) {
        QDialog::keyPressEvent(e);
        return;
    }
    QWidget* focused = focusWidget();
    // A spin edit's own line edit hands its Enter on after confirming the number.
    const bool in_number_field =
        focused != nullptr && (qobject_cast<QAbstractSpinBox*>(focused) != nullptr ||
                               qobject_cast<QAbstractSpinBox*>(focused->parentWidget()) != nullptr);
    // Enter in a number field confirms the number and leaves the dialog open. Accepting the event
    // here keeps it from reaching the OK click below.
    if (in_number_field) {
        e->accept();
        return;
    }
    // Enter presses the focused button of the bottom panel, so with the focus on Cancel it
    // cancels. With the focus anywhere else, or nowhere, it acts as OK; the cast gives null for a
    // null focus widget.
    auto* button = dynamic_cast<KV_custom_button*>(focused);
    (button != nullptr && pnl_buttons->isAncestorOf(button) ? button : btn_ok)->click();
    e->accept();
}

bool show_options_dialog(QWidget* owner, Ifc_Config& config, std::function<void()> on_restart) {
    Tfrm_options dialog(owner, config);
    bool restart = false;
    // The handler just sets a flag, because it is called from a click inside exec. on_restart then
    // runs after the modal loop has ended.
    dialog.OnRestart = [&restart] { restart = true; };
    // Both OK and the restart button end in accept, so true means that the settings were stored;
    // Cancel gives false.
    const bool stored = dialog.exec() == QDialog::Accepted;
    if (restart && on_restart) on_restart();
    return stored;
}
