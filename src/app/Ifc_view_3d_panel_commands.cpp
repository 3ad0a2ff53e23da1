// The structure panel's own commands (the expansion level, its two menus, floating the panel out
// and docking it back with the mouse), the 3D view's context menu and double click, and the
// classification modes.
#include "app/Ifc_view_3d.h"
#include "app/Ifc_location_bar.h"
#include "app/plugin_link.h"

#include <QtWidgets/QMenu> // before the controls: their QPointer<QMenu> members need the class

#include "controls/Kv_captionpanel.h"
#include "controls/Kv_custom_button.h"
#include "controls/Kv_tree_grid.h"
#include "core/Localization.h"
#include "core/ifc_config.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "render/ifc_renderer.h"
#include "render/opengl_control.h"
#include "trees/ifc_tree.h"
#include "trees/lay_tree.h"
#include "trees/multiple_parents.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QWidgetAction>

namespace {

constexpr int expand_level_max = 98;

// The floating panel docks again when its left edge is dropped this close to the window's left
// edge (pixels), within the window's height.
constexpr int dock_again_px = 48;

// Where a drag of the docked panel's caption started, and whether one is under way.
struct Caption_Drag {
    QPoint start;
    bool armed = false;
};

// Watches the docked panel's caption for a drag out of the window and the floating panel for a
// drop on the window's left edge.
class Panel_Dock_Filter final : public QObject {
public:
    explicit Panel_Dock_Filter(Tfrm_ifc_view& window) : QObject(&window), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        // A window being freed is no longer the main window; its panels' last events pass by.
        if (frm_ifc_view != &window_) return false;
        if (watched == window_.pnl_float) {
            if (e->type() == QEvent::Move && window_.pnl_float->isWindow()) window_.grid_drag_drop();
            return false;
        }
        auto* mouse = dynamic_cast<QMouseEvent*>(e);
        if (mouse == nullptr) return false;
        if (e->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            drag_.start = mouse->globalPosition().toPoint();
            drag_.armed = true;
        } else if (e->type() == QEvent::MouseButtonRelease && drag_.armed) {
            drag_.armed = false;
            const QPoint at = mouse->globalPosition().toPoint();
            const QRect docked(window_.pnl_grid->mapToGlobal(QPoint(0, 0)), window_.pnl_grid->size());
            if ((at - drag_.start).manhattanLength() >= QApplication::startDragDistance() &&
                !docked.contains(at))
                float_panel_at(at);
        }
        return false;
    }

private:
    // The panel floats with its caption's left end where the mouse let go.
    void float_panel_at(QPoint at) {
        const QSize size = window_.pnl_float->size();
        main_config->DockLeft = at.x(), main_config->DockTop = at.y();
        main_config->DockRight = at.x() + size.width(), main_config->DockBottom = at.y() + size.height();
        window_.btn_undock_window_click();
    }

    Tfrm_ifc_view& window_;
    Caption_Drag drag_;
};

QString text(const char* key) {
    return to_qstring(program_texts.get(key));
}

} // namespace

void Tfrm_ifc_view::spin_expand_change() {
    try {
        const int a = spin_expand->value();
        const int deepest = deepest_tree_level(a - 1);
        const QSignalBlocker quiet(spin_expand);
        if (deepest + 1 < a) spin_expand->setValue(deepest + 1);
        if (a <= 0) spin_expand->setValue(1);
    } catch (...) {
        // A tree that changes while it is walked keeps the level it had.
    }
}

void Tfrm_ifc_view::btn_menu_click() {
    popup_expand->popup(btn_menu->mapToGlobal(QPoint(0, btn_menu->height())));
}

void Tfrm_ifc_view::btn_expand_click() {
    popup_menu->popup(btn_expand->mapToGlobal(QPoint(0, btn_expand->height())));
}

void Tfrm_ifc_view::viewer_popupPopup() {
    viewer_popup->clear();
    Ifc_Product* picked = renderer().hovered;
    Ifc_Tree_Node* node = picked != nullptr ? picked->tree_node : renderer().selection.last_selected();
    if (node != nullptr) {
        viewer_popup->addAction(&item(node->is_transparent() ? "btn_show_selected" : "btn_selected_alpha"));
        for (const char* name : {"btn_hide_selected", "btn_rest_hide", "btn_select_group"})
            viewer_popup->addAction(&item(name));
        // The plug-ins add their entries below the program's own.
        const OpenGL::Vector3d at = picked != nullptr ? renderer().picked_point() : OpenGL::Vector3d{};
        Ifc_Node* object = picked != nullptr ? static_cast<Ifc_Node*>(picked) : node->entity;
        plugin_container().notify_context_menu(static_cast<QWidget*>(viewer_popup), object, {at.x, at.y, at.z});
    }
}

void Tfrm_ifc_view::renderer_dbl_click() {
    // On the changes tab a double click only picks.
    if (change_display_on()) return;
    renderer().selection.go_to_selected();
    renderer_after_mouse();
}

void Tfrm_ifc_view::grid_drag_drop() {
    const QRect window_area(mapToGlobal(QPoint(0, 0)), size());
    auto at_left_edge = [&window_area](int left, int top) {
        return std::abs(left - window_area.left()) <= dock_again_px && top >= window_area.top() &&
               top < window_area.bottom();
    };
    // Only a move onto the edge docks: the panel floated from its docked place starts there.
    const bool was_at_edge = at_left_edge(main_config->DockLeft, main_config->DockTop);
    // The frame is the window manager's: the rectangle is the panel's own, as it is floated again.
    const QRect g = pnl_float->geometry();
    main_config->DockLeft = g.left(), main_config->DockTop = g.top();
    main_config->DockRight = g.left() + g.width(), main_config->DockBottom = g.top() + g.height();
    if (main_config->undock_window && !was_at_edge && at_left_edge(g.left(), g.top()))
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (main_config->undock_window) btn_undock_window_click();
            },
            Qt::QueuedConnection);
}

void Tfrm_ifc_view::btn_classif_standard_on_click() {
    if (!model_ || model_->user_classification != 1) return;
    model_->user_classification = 0;
    rebuild_derived_trees();
    arrange_tree_panel();
    if (Ifc_Tree_Node* last = renderer().selection.last_selected()) select_node_in_tree(last, false, false);
}

void Tfrm_ifc_view::btn_classif_user_def_on_click() {
    if (!model_) return;
    model_->user_classification = 1;
    const auto& define = program_parts().define_classifications;
    if (define && define(*this, *model_, layer_trees_.get())) {
        rebuild_derived_trees();
        arrange_tree_panel();
    }
}

void Tfrm_ifc_view::rebuild_derived_trees() {
    if (!model_) return;
    Ifc_Tree_Node* shown = release_layer_holders();
    model_->make_current();
    model_->rebuild_node_table();
    Group_Tree_Hooks hooks;
    hooks.build_classification_tree = program_parts().build_classification_tree;
    build_group_trees(model_.get(), layer_trees_.get(), false, false, hooks);
    check_unreferenced_items(*model_, false);
    clear_current_entity_table();
    fill_structure_grid();
    // The location bar walks the new tree's nodes to the object it showed.
    if (shown != nullptr && location_bar) {
        Lay_Tree_Node* again = main_config->tree == CTT_STOREY ? find_layer_node_of_kind(shown) : nullptr;
        location_bar->set_node(again != nullptr ? static_cast<Smp_Node*>(again) : shown);
    }
}

void Tfrm_ifc_view::rebuild_storey_tree() {
    if (!model_ || !layer_trees_) return;
    Ifc_Tree_Node* shown = release_layer_holders();
    Group_Tree_Hooks hooks;
    IfcRenderer* view = &renderer();
    // The renderer's storeys point into the list: they are collected from the new one.
    hooks.collect_storeys = [view](Lay_Tree& layers) { view->collect_storeys(&layers); };
    rebuild_storeys_tree(*model_, *layer_trees_, hooks);
    clear_current_entity_table();
    fill_structure_grid();
    if (shown != nullptr && location_bar) {
        Lay_Tree_Node* again = main_config->tree == CTT_STOREY ? find_layer_node_of_kind(shown) : nullptr;
        location_bar->set_node(again != nullptr ? static_cast<Smp_Node*>(again) : shown);
    }
}

void Tfrm_ifc_view::bind_panel_commands() {
    popup_expand = new QMenu(this);
    popup_expand->setObjectName(QStringLiteral("popup_expand"));
    auto* level = new QWidget(popup_expand);
    auto* row = new QHBoxLayout(level);
    row->setContentsMargins(8, 2, 8, 2);
    row->addWidget(new QLabel(text("txt_expand_level"), level));
    spin_expand = new QSpinBox(level);
    spin_expand->setObjectName(QStringLiteral("spin_expand"));
    spin_expand->setRange(0, expand_level_max);
    spin_expand->setValue(1);
    row->addWidget(spin_expand);
    auto* holder = new QWidgetAction(popup_expand);
    holder->setDefaultWidget(level);
    popup_expand->addAction(holder);
    popup_expand->addSeparator();
    for (const char* name : {"btn_expand_all", "btn_collapse_all", "btn_expand_storey"})
        popup_expand->addAction(&item(name));
    connect(spin_expand, &QSpinBox::valueChanged, this, [this] { spin_expand_change(); });

    popup_menu = new QMenu(this);
    popup_menu->setObjectName(QStringLiteral("popup_menu"));
    for (const char* name : {"btn_structure", "btn_types", "btn_groups", "btn_systems", "btn_zones",
                             "btn_layers", "btn_classifications"})
        popup_menu->addAction(&item(name));
    popup_menu->addSeparator();
    for (const char* name : {"btn_show_prop", "btn_undock_window"})
        popup_menu->addAction(&item(name));
    connect(btn_menu, &QAbstractButton::clicked, this, [this] { btn_menu_click(); });
    connect(btn_expand, &QAbstractButton::clicked, this, [this] { btn_expand_click(); });

    if (Bar_Item* b = find_item(QStringLiteral("btn_classif_standard")))
        connect(b, &QAction::triggered, this, [this] { btn_classif_standard_on_click(); });
    if (Bar_Item* b = find_item(QStringLiteral("btn_classif_user_def")))
        connect(b, &QAction::triggered, this, [this] { btn_classif_user_def_on_click(); });

    auto* dock = new Panel_Dock_Filter(*this);
    pnl_name->installEventFilter(dock);
    pnl_float->installEventFilter(dock);
    install_view_events();
}

void Tfrm_ifc_view::install_view_events() {
    viewer_popup = new QMenu(this);
    viewer_popup->setObjectName(QStringLiteral("viewer_popup"));
    connect(viewer_popup, &QMenu::aboutToShow, this, [this] { viewer_popupPopup(); });
    renderer().popup_menu = viewer_popup;
    if (OpenGL::TOpenGl* control = renderer().control())
        control->OnDblClick = [this, dbl = std::move(control->OnDblClick)] {
            if (dbl) dbl();
            renderer_dbl_click();
        };
}
