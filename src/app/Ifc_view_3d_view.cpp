// The view commands of the main window: 3D, 2D plans and 3D with plans with the cameras the
// window keeps for each, the projections, the standard view directions, showing and hiding the
// selection, edges, the cut, the list the structure panel shows and where that panel sits.
#include "app/Ifc_view_3d.h"

#include <QtWidgets/QMenu> // before the controls: their QPointer<QMenu> members need the class

#include "app/plugin_link.h"
#include "app/view_link.h"
#include "controls/Kv_captionpanel.h"
#include "controls/Kv_custom_button.h"
#include "controls/Kv_splitter.h"
#include "core/command_line.h"
#include "core/ifc_config.h"
#include "core/kv_undo_redo.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"
#include "render/ifc_renderer.h"
#include "trees/ifc_tree.h"

#include <QtCore/QTimer>
#include <QtWidgets/QLayout>
#include <QtWidgets/QTabWidget>

#include <string_view>

namespace {

// The selected objects' transparency of the 2D plans, where the selection must not hide the
// plan under it.
constexpr uint8_t plan_selection_alpha = 26;

// Pairs the object name of a merge button with the number that btn_show_tree_click writes to the
// model's storey_merge.
struct Merge_Row {
    const char* item;
    int32_t merge;
};
// The numbers here run from 0 to 4. The value 5 is also used, but btn_show_tree_click sets it when
// the structure list is chosen, so a new row must not take it.
const Merge_Row merge_items[] = {
    {"btn_merge_storey_id", 0},
    {"btn_merge_storey_elevation_up", 1},
    {"btn_merge_storey_elevation_down", 2},
    {"btn_merge_storey_name", 3},
    {"btn_merge_storey_revisions", 4},
};

// Accepts a null item and answers false, so the click handlers can test their sender without
// checking it first.
bool named(const Bar_Item* item, const char* name) {
    return item != nullptr && item->objectName() == QLatin1String(name);
}

} // namespace

// Switches the renderer from the 3D camera to the plan camera. It reads view_mode as the mode
// being left, so callers set view_mode to 1 after this call; setting it earlier would skip the
// exchange and lose the 3D camera.
void Tfrm_ifc_view::store_camera() {
    IfcRenderer& r = renderer();
    if (main_config->view_mode != 1) {
        *camera_3d_ = r.camera;
        // A scale of 0, set in bind_view_commands, marks a camera that has not been kept yet.
        if (camera_2d_->scale != 0) {
            r.camera = *camera_2d_;
        } else {
            // The renderer draws the plans through the camera: the first plan looks from the top.
            r.camera.field_of_view = 0;
            // The same angles as btn_view_top in btn_xy_click.
            r.camera.set_view_angles(90, 90);
            r.camera.apply();
            // The zoom comes before the copy below, so the plan camera kept for the next visit
            // already fits the model.
            r.zoom_to_products();
            *camera_2d_ = r.camera;
        }
    }
    // These overrides go to the renderer and leave main_config alone, which lets set_field_of_view
    // bring back the user's own transparency and edges when the plans are left.
    r.view_options.colours.transparent_alpha = plan_selection_alpha;
    r.view_options.colours.edges = 1;
    r.view_options.flattened_views = 0;
}

// Counterpart of store_camera as well as a setter: when view_mode is still 1 it keeps the plan
// camera and brings the 3D one back. Callers that leave the plans must therefore change view_mode
// after this call, not before.
void Tfrm_ifc_view::set_field_of_view(int degrees) {
    IfcRenderer& r = renderer();
    if (main_config->view_mode == 1) {
        r.view_options.colours.transparent_alpha =
            static_cast<uint8_t>(main_config->select_transparency & 0xFF);
        r.view_options.colours.edges = main_config->edges ? 1 : 0;
        *camera_2d_ = r.camera;
        if (camera_3d_->scale != 0) {
            r.camera = *camera_3d_;
        } else {
            // First visit to 3D with no camera kept: the field of view is set before the zoom, so
            // that the model is fitted with the projection it will be shown in.
            r.camera.field_of_view = degrees;
            r.camera.apply();
            r.zoom_to_products();
            *camera_3d_ = r.camera;
        }
    }
    // Set outside the branch because a camera just restored carries the field of view it was kept
    // with, which may differ from the one asked for.
    r.camera.field_of_view = degrees;
    // Turns the plans of the mixed mode off on each call, so a caller that wants them must call
    // show_plans afterwards.
    r.view_options.flattened_views = 0;
}

// The number is a code for 0 to 3 and an angle otherwise: 0 is perspective at 65 degrees, 1 the 2D
// plans, 2 orthogonal, 3 oblique, while 45, for example, is perspective at 45 degrees.
void Tfrm_ifc_view::set_camera_projection(int projection) {
    IfcRenderer& r = renderer();
    r.camera.oblique = 0;
    if (projection == 1) {
        if (main_config->view_mode != 1) store_camera();
        main_config->view_mode = 1;
    } else {
        const int degrees = projection == 0 ? 65 : projection == 2 || projection == 3 ? 0 : projection;
        set_field_of_view(degrees);
        // A field of view of 0 means a parallel projection and is not remembered, so
        // perspective_fov keeps the last real angle for the perspective button to return to.
        if (degrees != 0) main_config->perspective_fov = degrees;
        if (projection == 3) r.camera.oblique = 1;
        main_config->three_mode = projection == 3 ? TMT_OBLIQUE : degrees == 0 ? TMT_ORTHOGONAL : TMT_PERSPECTIVE;
        main_config->view_mode = 0;
    }
    apply_view_settings();
}

// The flag is set first so that the scene extent is worked out with the plans switched on.
void Tfrm_ifc_view::show_plans() {
    renderer().view_options.flattened_views = 1;
    renderer().update_scene_extent();
}

void Tfrm_ifc_view::reset_view() {
    IfcRenderer& r = renderer();
    r.zoom_to_products();
    if (main_config->view_mode == 2) show_plans();
    if (main_config->remember_3d_cam_settings) {
        switch (main_config->three_mode) {
        case TMT_PERSPECTIVE:
            set_field_of_view(main_config->perspective_fov);
            r.camera.oblique = 0;
            break;
        case TMT_ORTHOGONAL:
            set_field_of_view(0);
            r.camera.oblique = 0;
            break;
        case TMT_OBLIQUE:
            set_field_of_view(0);
            r.camera.oblique = 1;
            // The oblique projection starts from the front, with the same angles as
            // btn_view_front.
            r.camera.set_view_angles(0, 0);
            break;
        }
        // The projection and the angles may have changed since the first zoom, so the model is
        // fitted again.
        r.zoom_to_products();
    }
    view_link().redraw();
}

// Shared by the buttons for 3D, 2D and 3D with plans, told apart by object name. Each branch
// changes the camera while view_mode still holds the old mode, and sets the new mode last, because
// store_camera and set_field_of_view decide from the old one which camera to keep.
void Tfrm_ifc_view::btn_mode_click(Bar_Item* sender) {
    IfcRenderer& r = renderer();
    // A copy, not a reference: the branches below replace or alter the renderer's camera, and the
    // old projection and centre are needed afterwards.
    const CentralCam old_camera = r.camera;
    const int old_mode = main_config->view_mode;
    const bool from_plans = old_mode == 1;
    if (named(sender, "btn_mode_3d") || named(sender, "btn_perspective")) {
        set_field_of_view(main_config->perspective_fov);
        // Cleared after set_field_of_view, since the 3D camera it restores may have been kept
        // while oblique.
        r.camera.oblique = 0;
        main_config->three_mode = TMT_PERSPECTIVE;
        // Pressing the button while already in perspective keeps the user's zoom; the model is
        // fitted again only when the projection changes or the plans are left.
        if (!old_camera.is_perspective() || from_plans) r.zoom_to_products();
        main_config->view_mode = 0;
    } else if (named(sender, "btn_ortho") || named(sender, "btn_oblique")) {
        set_field_of_view(0);
        r.camera.oblique = 0;
        main_config->three_mode = TMT_ORTHOGONAL;
        if (old_camera.is_perspective() || from_plans) r.zoom_to_products();
        if (named(sender, "btn_oblique")) {
            r.camera.oblique = 1;
            r.camera.set_view_angles(0, 0);
            main_config->three_mode = TMT_OBLIQUE;
        }
        main_config->view_mode = 0;
    } else if (named(sender, "btn_mode_2d")) {
        if (from_plans) {
            // In the plans already, a further press switches the selection between faint (26) and
            // opaque (255) instead of changing the mode.
            uint8_t& alpha = r.view_options.colours.transparent_alpha;
            alpha = alpha == plan_selection_alpha ? 255 : plan_selection_alpha;
        } else {
            // The 3D camera is kept before oblique is cleared, so it is stored with its own
            // projection while the plans are drawn without it.
            store_camera();
            r.camera.oblique = 0;
            main_config->view_mode = 1;
        }
    } else {
        ViewOptions& vo = r.view_options;
        int layout = vo.flattened_kind;
        if (named(sender, "btn_mode_3d2d")) {
            // Repeated presses walk through the eight layouts, starting at 5, the layout of
            // btn_mode_3d2d_0: 5, 6, 7, 0, 1, 2, 3, 4 and back to 5. The plans flag is read here,
            // before set_field_of_view clears it.
            layout = vo.flattened_views ? (layout + 1) % 8 : 5;
            auto hidden = [this](const char* name) {
                Bar_Item* b = find_item(QString::fromLatin1(name));
                return b == nullptr || !b->isVisible();
            };
            // Layouts 3 and 4 are passed over when their buttons are missing or invisible. With
            // both hidden, 2 is followed by 5. The loop ends because no other layout is skipped.
            while ((layout == 3 && hidden("btn_mode_3d2d_front")) ||
                   (layout == 4 && hidden("btn_mode_3d2d_right")))
                layout = (layout + 1) % 8;
        } else if (sender != nullptr && sender->objectName().startsWith(QLatin1String("btn_mode_3d2d_")) &&
                   !named(sender, "btn_mode_3d2d_old")) {
            // The layout number put into Tag by bind_view_commands. The button btn_mode_3d2d_old
            // is excluded above and keeps the layout used last.
            layout = sender->Tag;
        }
        vo.flattened_kind = static_cast<uint8_t>(layout);
        vo.flattened_factor = layout == 6 || layout == 7 ? 1.1 : 1.0;
        set_field_of_view(main_config->perspective_fov);
        // Has to follow set_field_of_view, which switches the plans off.
        show_plans();
        r.camera.oblique = 0;
        if (!old_camera.is_perspective() || from_plans) r.zoom_to_products();
        main_config->view_mode = 2;
    }
    // The point looked at stays where it was.
    r.camera.centre = old_camera.centre;
    // Comes after the centre is put back, because the restored camera or the zoom may have moved
    // it.
    r.camera.apply();
    apply_view_settings();
    update_controls();
}

void Tfrm_ifc_view::btn_xy_click(Bar_Item* sender) {
    // Raises an error nobody catches, to see the error report at work.
    if (has_command_line_switch(u"-test_exception")) throw 1;
    struct Direction {
        const char* item;
        double first, second;
    };
    // The two numbers are the arguments of set_view_angles, in degrees.
    static const Direction directions[] = {{"btn_view_front", 0, 0},
                                           {"btn_view_left", 0, 90},
                                           {"btn_view_top", 90, 90},
                                           {"btn_view_back", 0, 180},
                                           {"btn_view_right", 0, 270}};
    IfcRenderer& r = renderer();
    bool turned = false;
    if (named(sender, "btn_view_default")) {
        // The slanted default view makes no sense for a plan, so in 2D mode the button neither
        // turns nor zooms the camera.
        if (main_config->view_mode != 1) {
            r.camera.set_view_angles(30, -45);
            turned = true;
        }
    } else {
        for (const Direction& d : directions)
            if (named(sender, d.item)) {
                r.camera.set_view_angles(d.first, d.second);
                turned = true;
            }
    }
    // A fixed view shows the whole model from its side, whatever the zoom was before.
    if (turned) r.zoom_to_products();
    r.camera.apply();
    r.redraw(true);
    update_controls();
}

// Any sender other than the three named ones, a null one included, shows everything again.
void Tfrm_ifc_view::btn_show_click(Bar_Item* sender) {
    IfcRenderer& r = renderer();
    if (named(sender, "btn_show_selected"))
        r.selection.show_selected();
    else if (named(sender, "btn_hide_selected"))
        r.selection.hide_selected();
    else if (named(sender, "btn_selected_alpha"))
        r.selection.set_selected_transparent();
    else
        r.selection.show_all();
    // The selection calls change what is visible, so the options are applied first and the extent
    // is then measured on the new state.
    r.apply_view_options();
    r.update_scene_extent();
    view_link().redraw();
    update_controls();
}

void Tfrm_ifc_view::btn_edges_click() {
    // Inverts what the renderer draws, not the stored setting. The two can differ in the 2D plans,
    // where store_camera forces edges on: a click there while edges show stores false.
    main_config->edges = renderer().view_options.colours.edges == 0;
    apply_view_settings();
    update_controls();
}

void Tfrm_ifc_view::btn_cut_slice_click() {
    ViewOptions& vo = renderer().view_options;
    const bool cut = vo.cutting != 0, slice = vo.slice != 0;
    // Slice and plain cut share the cutting flag. With nothing on, the cut is switched on; with a
    // plain cut, it is switched off; with a slice, cutting stays on and the slice becomes a plain
    // cut.
    vo.cutting = !cut || slice ? 1 : 0;
    vo.slice = 0;
    // Without a cut the view goes back to interaction mode 0.
    if (!vo.cutting) view_link().set_interaction_mode(0);
    renderer().section_caps_stale = true;
    view_link().redraw();
    update_controls();
}

void Tfrm_ifc_view::btn_resetuj_click() {
    undo_->clear();
    reset_view();
    update_controls();
}

void Tfrm_ifc_view::btn_center_view_click() {
    Bar_Item& button = item("btn_center_view");
    // The button is switched first and the setting is then read from it, so the two cannot drift
    // apart.
    toggle_check_button(button);
    main_config->center_view = is_check_button_on(button);
    update_controls();
}

// Chooses the list of the structure panel. A null sender, which the panel's close button passes,
// means no list; so does any button while no model is open.
void Tfrm_ifc_view::btn_show_tree_click(Bar_Item* sender) {
    if (sender == nullptr) {
        main_config->tree = CTT_NONE;
    } else {
        // Tag holds the CFG_TREE_type value itself. The range test below relies on the association
        // lists having consecutive values from CTT_ASSOCIATIONS to CTT_APPROVALS.
        const int t = sender->Tag;
        // The drop-down button remembers which of its lists was chosen last.
        if (t >= CTT_ASSOCIATIONS && t <= CTT_APPROVALS) item("btn_associations").Tag = t;
        if (model()) {
            main_config->tree = static_cast<CFG_TREE_type>(t);
            if (t == CTT_STRUCTURE) model()->storey_merge = 5;
            if (t == CTT_STOREY)
                for (const Merge_Row& row : merge_items)
                    if (named(sender, row.item)) model()->storey_merge = row.merge;
        } else {
            main_config->tree = CTT_NONE;
        }
        // The list of storeys is made by the merge mode chosen: it is made again, and the
        // renderer's storeys with it.
        if (model() && main_config->tree == CTT_STOREY)
            rebuild_storey_tree();
        else
            renderer().collect_storeys(layer_trees());
    }
    arrange_tree_panel();
}

// Brings the panel in line with main_config. Whether it floats now is read from the widget and
// whether it should float from undock_window, so the method handles both a change of state and a
// repeated call.
void Tfrm_ifc_view::arrange_tree_panel() {
    const bool floating = pnl_float->isWindow();
    if (main_config->tree == CTT_NONE) {
        pnl_grid->hide();
        pnl_float->hide();
        update_controls();
        return;
    }
    const bool undock = main_config->undock_window;
    pnl_grid->setVisible(!undock);
    if (floating) {
        const QRect g = pnl_float->geometry();
        // QRect::right() is left + width - 1, hence the + 1. A panel at 100 that is 300 wide gives
        // 399 and is stored as 400, and 400 - 100 is 300 again below; without it the panel would
        // shrink by a pixel each time.
        main_config->DockLeft = g.left(), main_config->DockTop = g.top();
        main_config->DockRight = g.right() + 1, main_config->DockBottom = g.bottom() + 1;
    }
    if (undock) {
        // Equal edges mean that no place has been stored yet: the floating window then opens over
        // the spot where the docked panel lies on the screen.
        if (main_config->DockRight == main_config->DockLeft) {
            const QRect g(pnl_float->mapToGlobal(QPoint(0, 0)), pnl_float->size());
            main_config->DockLeft = g.left(), main_config->DockTop = g.top();
            main_config->DockRight = g.right() + 1, main_config->DockBottom = g.bottom() + 1;
        }
        // A tool window owned by the main window. An already floating panel is left alone, since
        // setParent would hide it and build its window anew.
        if (!floating) pnl_float->setParent(this, Qt::Tool);
        pnl_float->setGeometry(main_config->DockLeft, main_config->DockTop,
                               std::max(100, main_config->DockRight - main_config->DockLeft),
                               std::max(100, main_config->DockBottom - main_config->DockTop));
    } else if (floating) {
        // Changing the parent does not put the widget into the layout, so it is added to the
        // column again, with a stretch of 1 to fill the free height.
        pnl_float->setParent(pnl_grid, Qt::Widget);
        if (auto* column = qobject_cast<QBoxLayout*>(pnl_grid->layout())) column->addWidget(pnl_float, 1);
    }
    // Needed even if the panel was visible before, because setParent hides a widget.
    pnl_float->show();
    page_control->setVisible(main_config->show_prop);
    fill_structure_grid();
    update_controls();
}

void Tfrm_ifc_view::btn_undock_window_click() {
    // Only the wish is changed here; arrange_tree_panel still sees the old state on the widget and
    // saves the floating position before docking.
    main_config->undock_window = !main_config->undock_window;
    arrange_tree_panel();
}

void Tfrm_ifc_view::ribbon_tab_changed() {
    // Backspace undoes a measurement on the measure tab alone; on other tabs the shortcut is
    // removed, leaving the key free.
    const QString tab = ribbon->active_tab();
    if (Bar_Item* undo = find_item(QStringLiteral("btn_undo_measure")))
        undo->setShortcut(tab == QLatin1String("tab_measure") ? QKeySequence(Qt::Key_Backspace)
                                                              : QKeySequence());
    // The changes tab shows the revision changes in the view; every other tab the model as it is.
    set_change_display(tab == QLatin1String("tab_changes"));
    update_controls();
    plugin_container().notify_tab_change();
    // With only the maker's own plug-ins the plug-ins tab advertises the store, once the
    // ribbon has finished switching.
    if (tab == QLatin1String("tab_plugins") && !plugin_container().has_updatable_plugins())
        QTimer::singleShot(0, this, [this] {
            // The tab is checked again because the user may have moved on before the timer fires.
            if (ribbon->active_tab() == QLatin1String("tab_plugins"))
                plugin_container().show_store_popup(*this);
        });
}

void Tfrm_ifc_view::btn_first_click() {
    update_controls();
}

// Has to run before any view command, since store_camera and set_field_of_view dereference the two
// cameras created here.
void Tfrm_ifc_view::bind_view_commands() {
    camera_3d_ = std::make_shared<CentralCam>();
    camera_2d_ = std::make_shared<CentralCam>();
    camera_3d_->scale = 0;
    camera_2d_->scale = 0;
    // Connects a button if the ribbon has it and skips it otherwise. The handler receives the
    // button itself, as one handler serves many and tells them apart by name or Tag.
    auto on_click = [this](const char* name, void (Tfrm_ifc_view::*handler)(Bar_Item*)) {
        if (Bar_Item* b = find_item(QString::fromLatin1(name)))
            connect(b, &QAction::triggered, this, [this, b, handler] { (this->*handler)(b); });
    };
    for (const char* name :
         {"btn_mode_3d", "btn_perspective", "btn_ortho", "btn_oblique", "btn_mode_2d", "btn_mode_3d2d",
          "btn_mode_3d2d_0", "btn_mode_3d2d_1", "btn_mode_3d2d_2", "btn_mode_3d2d_3", "btn_mode_3d2d_front",
          "btn_mode_3d2d_right", "btn_mode_3d2d_4", "btn_mode_3d2d_5", "btn_mode_3d2d_old"})
        on_click(name, &Tfrm_ifc_view::btn_mode_click);
    // The number in a button's name is not its layout: btn_mode_3d2d_0 stands for layout 5 and
    // btn_mode_3d2d_1 for layout 0. btn_mode_click reads the layout from Tag.
    const std::pair<const char*, int> layouts[] = {{"btn_mode_3d2d_0", 5},     {"btn_mode_3d2d_1", 0},
                                                   {"btn_mode_3d2d_2", 1},     {"btn_mode_3d2d_3", 2},
                                                   {"btn_mode_3d2d_front", 3}, {"btn_mode_3d2d_right", 4},
                                                   {"btn_mode_3d2d_4", 6},     {"btn_mode_3d2d_5", 7}};
    for (const auto& [name, layout] : layouts)
        if (Bar_Item* b = find_item(QString::fromLatin1(name))) b->Tag = layout;
    for (const char* name : {"btn_view_default", "btn_view_front", "btn_view_left", "btn_view_top",
                             "btn_view_back", "btn_view_right"})
        on_click(name, &Tfrm_ifc_view::btn_xy_click);
    for (const char* name : {"btn_show_all", "btn_show_selected", "btn_hide_selected", "btn_selected_alpha"})
        on_click(name, &Tfrm_ifc_view::btn_show_click);
    for (const char* name :
         {"btn_structure", "btn_types", "btn_groups", "btn_all_groups", "btn_systems", "btn_zones",
          "btn_other_groups", "btn_layers", "btn_merge_storey_id", "btn_merge_storey_elevation_up",
          "btn_merge_storey_elevation_down", "btn_merge_storey_name", "btn_merge_storey_revisions",
          "btn_merge_storey_none", "btn_classifications", "btn_associations", "btn_all_associations",
          "btn_documents", "btn_approvals"})
        on_click(name, &Tfrm_ifc_view::btn_show_tree_click);
    connect(btn_close, &QAbstractButton::clicked, this, [this] { btn_show_tree_click(nullptr); });
    connect(&item("btn_edges"), &QAction::triggered, this, [this] { btn_edges_click(); });
    connect(&item("btn_cut"), &QAction::triggered, this, [this] { btn_cut_slice_click(); });
    connect(&item("btn_center_view"), &QAction::triggered, this, [this] { btn_center_view_click(); });
    for (const char* name : {"btn_undock_window", "btn_undock"})
        if (Bar_Item* b = find_item(QString::fromLatin1(name)))
            connect(b, &QAction::triggered, this, [this] { btn_undock_window_click(); });
    if (Bar_Item* b = find_item(QStringLiteral("btn_reset")))
        connect(b, &QAction::triggered, this, [this] { btn_resetuj_click(); });
    ribbon->OnTabChanged = [this](Ribbon&) { ribbon_tab_changed(); };
    bind_minimap_commands();
}

// The minimap's settings (the renderer takes them at once).
void Tfrm_ifc_view::bind_minimap_commands() {
    struct Minimap_Switch {
        const char* item;
        // A pointer to the config field, so one handler can flip whichever setting belongs to its
        // row.
        bool Ifc_Config::*setting;
    };
    static const Minimap_Switch minimap_switches[] = {
        {"btn_minimap", &Ifc_Config::minimap_visible},
        {"btn_minimap_background", &Ifc_Config::minimap_background},
        {"btn_minimap_show_proxy", &Ifc_Config::minimap_show_proxy},
        {"btn_minimap_show_beam", &Ifc_Config::minimap_show_beam},
        {"btn_minimap_show_curtain_wall", &Ifc_Config::minimap_show_curtain_wall},
        {"btn_minimap_show_plate", &Ifc_Config::minimap_show_plate},
        {"btn_minimap_show_stair", &Ifc_Config::minimap_show_stair},
    };
    for (const Minimap_Switch& row : minimap_switches)
        if (Bar_Item* b = find_item(QString::fromLatin1(row.item)))
            connect(b, &QAction::triggered, this, [this, setting = row.setting] {
                main_config->*setting = !(main_config->*setting);
                apply_view_settings();
                update_controls();
            });
    for (const char* name : {"btn_minimap_small", "btn_minimap_medium", "btn_minimap_large"})
        if (Bar_Item* b = find_item(QString::fromLatin1(name)))
            connect(b, &QAction::triggered, this, [this, b] {
                // Tag is read at the click, not when the button is bound, so a later change of it
                // takes effect.
                main_config->minimap_size = b->Tag;
                apply_view_settings();
                update_controls();
            });
    for (const char* name : {"btn_minimap_bottom_left", "btn_minimap_top_left", "btn_minimap_top_right",
                             "btn_minimap_bottom_right"})
        if (Bar_Item* b = find_item(QString::fromLatin1(name)))
            connect(b, &QAction::triggered, this, [this, b] {
                main_config->minimap_position = b->Tag;
                apply_view_settings();
                update_controls();
            });
}
