// Tfrm_options: the advanced options dialog over the settings that concern reading,
// geometry generation, the model tree and display. It edits copies in its controls;
// only OK (or the restart button) writes them back and saves the settings file.
#pragma once

#include <QtWidgets/QDialog>

#include <array>
#include <functional>
#include <memory>

class Geometry_Create_Param;
class Ifc_Config;
class KV_Panel;
class KV_combo;
class KV_custom_button;
class QCheckBox;
class QLabel;
class QSpinBox;
class QTabWidget;
class QVBoxLayout;
class QToolButton;

class Tfrm_options : public QDialog {
public:
    // Loads every control from config, which must outlive the dialog.
    Tfrm_options(QWidget* owner, Ifc_Config& config);
    ~Tfrm_options() override;

    void btn_okClick();
    void btn_restore_defaultsClick();
    void btn_restart_appClick();
    void btn_select_classif_dirClick();

    // Called by the restart button after the settings are stored; the main window
    // asks for the restart and closes there. Unset: the button only stores.
    std::function<void()> OnRestart;
    // Asks for a folder (title, starting folder); an empty answer keeps the shown one.
    // The folder dialog unless replaced.
    std::function<QString(const QString& title, const QString& start)> choose_folder;

    // The element types whose segment counts the dialog edits, in the order of
    // cmb_element_type.
    static constexpr int element_type_count = 5;
    // The counts restore-defaults puts in: circle, trim, revolve and round segments per type.
    static const std::array<std::array<int, 4>, element_type_count> default_segments;

    QTabWidget* page_control = nullptr;
    KV_combo* combo_codepage = nullptr;
    QCheckBox* silent_mode = nullptr;
    QCheckBox* use_cache = nullptr;
    QCheckBox* chb_always_use_newer_in_tsf = nullptr;
    QSpinBox* edt_refresh_file_timer = nullptr;
    QLabel* lbl_classif_dir = nullptr;
    QToolButton* btn_select_classif_dir = nullptr;
    KV_combo* cmb_element_type = nullptr;
    QSpinBox* edt_circle_segments = nullptr;
    QSpinBox* edt_trim_segments = nullptr;
    QSpinBox* edt_revolve_segments = nullptr;
    QSpinBox* edt_round_segments = nullptr;
    QCheckBox* use_remesh = nullptr;
    QCheckBox* check_cut_openings_with_children = nullptr;
    QCheckBox* check_use_advaced_edge_detection = nullptr;
    QLabel* lbl_show_max_cut = nullptr;
    KV_combo* combo_never_show_max_cut = nullptr;
    QSpinBox* cxSpinExp = nullptr;
    QCheckBox* calc_loc_properties = nullptr;
    QCheckBox* chb_show_ports = nullptr;
    QCheckBox* chb_merge_prop_sets = nullptr;
    QCheckBox* chb_create_stuct_groups = nullptr;
    QCheckBox* remember_3d_cam_settings = nullptr;
    QCheckBox* chb_hide_volume_and_area_measurement_options = nullptr;
    QCheckBox* chb_hide_2d_options = nullptr;
    QCheckBox* chb_fast_fill = nullptr;
    QCheckBox* chb_bilboard_text = nullptr;
    QCheckBox* chb_scale_text = nullptr;
    QCheckBox* chb_frustum_culling = nullptr;
    QCheckBox* chb_screen_space_culling = nullptr;
    QCheckBox* chb_occlusion_culling = nullptr;
    KV_Panel* pnl_buttons = nullptr;
    KV_custom_button* btn_restore_defaults = nullptr;
    KV_custom_button* btn_restart_app = nullptr;
    KV_custom_button* btn_ok = nullptr;
    KV_custom_button* btn_cancel = nullptr;

    // The working copy of an element type's counts (0 .. element_type_count - 1).
    const Geometry_Create_Param& segment_copy(int type) const;

protected:
    void showEvent(QShowEvent* e) override;
    // Enter presses OK, the dialog's default button, unless a number field takes it to confirm
    // what was typed; on one of the dialog's buttons it presses that button.
    void keyPressEvent(QKeyEvent* e) override;

private:
    struct Pages;
    void build_general_page(Pages& pages);
    void build_geometry_page(Pages& pages);
    void build_cutting_groups(QWidget& page, QVBoxLayout& column);
    void build_tree_page(Pages& pages);
    void build_additional_page(Pages& pages);
    void build_buttons();
    void fill_combos();
    void load_from_config();
    void store_into_config();
    void element_type_changed();
    void show_current_copy();
    void update_max_cut_enabled();

    Ifc_Config& config_;
    std::array<std::unique_ptr<Geometry_Create_Param>, element_type_count> copies_;
    Geometry_Create_Param* current_copy_ = nullptr;
};

// What the options command does: shows the dialog modally over owner and frees it.
// on_restart runs when the user chose the restart button. True when the settings were
// stored (OK or restart).
bool show_options_dialog(QWidget* owner, Ifc_Config& config, std::function<void()> on_restart);
