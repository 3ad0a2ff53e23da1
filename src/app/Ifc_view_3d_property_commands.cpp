// The grids' context menu, whose property-editing items only ask the plug-ins that
// handle property changes (the window never changes a property itself), and the
// colour-source chooser in the colour button's drop-down.
#include "app/Ifc_view_3d.h"
#include "app/plugin_link.h"
#include "app/relation_panels.h"

#include <QtWidgets/QMenu> // before the controls: their QPointer<QMenu> members need the class

#include "controls/Kv_tree_grid.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_tree_node.h"
#include "platform/forms/ribbon/bar_item.h"
#include "render/ifc_renderer.h"
#include "step/ifc_type_registry.h"
#include "trees/ifc_tree.h"

#include "step/generated/ifc_entity_types.h"

#include <QtGui/QContextMenuEvent>

#include <array>
#include <string>

namespace {

// The name is also the key by which popup_gridPopup finds the item again, so a renamed entry has
// to be renamed there too.
struct Menu_Item {
    const char* name;
    const char16_t* caption;
};

// By action number: 0 edit, 1 add a set, 2 add a property, 3 delete.
constexpr Menu_Item edit_items[] = {{"btn_edit_property", u"Edit"},
                                    {"btn_add_set", u"Add Set"},
                                    {"btn_add_property", u"Add Property"},
                                    {"btn_delete_property", u"Delete"}};

// The chooser's force items in the order of the renderer's switches (styled item, material,
// layer), then the mapped-item check.
struct Colour_Item {
    const char* name;
    const char16_t* caption;
    const char16_t* hint;
};
// Position carries meaning here: apply_colour_switches writes entry i to switch i, and
// show_color_sources pairs entries 0, 1 and 2 with the styled, material and layer conflicts. A new
// order needs both changed.
constexpr Colour_Item force_items[] = {
    {"btn_multi_color_styled_item", u"Force styled item color", u"Override color with IfcStyledItem's color"},
    {"btn_multi_color_material", u"Force material color", u"Override color with IfcMaterial's color"},
    {"btn_multi_color_layer_with_style", u"Force layer color",
     u"Override color with IfcPresentationLayerWithStyle's color"}};
// Kept apart from force_items because it toggles independently: choosing a source leaves it alone,
// and it goes to switch 3.
constexpr Colour_Item skip_mapped_item{"btn_multi_color_skip_mapped_item", u"Prevent mapped item color",
                                       u"Skip the color provided by IfcMappedItem"};

// A row of the computed sets (the object's own attributes), or one of its rows.
bool in_computed_set(const Ifc_Tree_Node& row) {
    // Looks at the row and its direct parent only; a row nested two levels below the computed set
    // does not count as part of it.
    if (row.type_code == IfcKvPropertySet) return true;
    const auto* parent = dynamic_cast<const Ifc_Tree_Node*>(row.parent());
    return parent != nullptr && parent->type_code == IfcKvPropertySet;
}

// Accepts null, so the result of a dynamic_cast can be passed in unchecked.
bool is_set_definition(const Ifc_Tree_Node* node) {
    return node != nullptr && node->entity != nullptr && node->entity->is_property_set_definition();
}

// Notes which grid a context menu opens on, before the grid pops it up; a menu with nothing
// to show does not open.
class Grid_Popup_Filter final : public QObject {
public:
    // The window is the filter's QObject parent and so deletes it; the reference kept here relies
    // on that tie.
    explicit Grid_Popup_Filter(Tfrm_ifc_view& window) : QObject(&window), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        // Returning false passes the event on to the grid, which then opens its menu; returning
        // true swallows it. Every other kind of event leaves here untouched.
        if (e->type() != QEvent::ContextMenu || window_.popup_grid == nullptr) return false;
        // A grid's rows are on its viewport, whose events reach the grid past its filters.
        auto* grid = dynamic_cast<KV_tree_grid*>(watched);
        if (grid == nullptr) grid = dynamic_cast<KV_tree_grid*>(watched->parent());
        if (grid == nullptr) return false;
        // Has to run before the loop below, which judges the menu by the visibility this call has
        // just set for the grid.
        window_.popup_gridPopup(grid);
        for (const QAction* a : window_.popup_grid->actions())
            if (a->isVisible() && !a->isSeparator()) return false;
        return true;
    }

private:
    Tfrm_ifc_view& window_;
};

} // namespace

void Tfrm_ifc_view::bind_property_commands() {
    // On this early return popup_grid is not created, a state the event filter tests for before
    // using it.
    if (manager == nullptr || grid_relations == nullptr) return;
    popup_grid = new QMenu(this);
    popup_grid->setObjectName(QStringLiteral("popup_grid"));
    // Copy takes the cell the right-click made current (the ribbon's item of the same name).
    if (Bar_Item* copy = find_item(QStringLiteral("btn_copy"))) popup_grid->addAction(copy);
    // Starts hidden, like the edit items below; popup_gridPopup decides at each opening which of
    // them the clicked grid shows.
    Bar_Item* select = manager->add(QStringLiteral("btn_select"), item_text("btn_select", QStringLiteral("Select")));
    select->setVisible(false);
    popup_grid->addAction(select);
    connect(select, &QAction::triggered, this, [this] { relation_panels().grid_relationsDblClick(); });
    // The index is captured by value and travels as the request's action number, so the order of
    // edit_items is what the plug-ins get to see.
    for (int action = 0; action < static_cast<int>(std::size(edit_items)); ++action) {
        const Menu_Item& m = edit_items[action];
        Bar_Item* b = manager->add(QString::fromLatin1(m.name),
                                   item_text(m.name, QString::fromUtf16(m.caption)));
        b->setVisible(false);
        popup_grid->addAction(b);
        connect(b, &QAction::triggered, this, [this, action] { btn_add_edit_del_property_on_click(action); });
    }
    // One filter object serves all five grids, installed on the grid itself and on its viewport,
    // since a context menu event may be delivered to either.
    auto* filter = new Grid_Popup_Filter(*this);
    for (KV_tree_grid* g : {grid, grid_prop, grid_location, grid_classification, grid_relations}) {
        g->PopupMenu = popup_grid;
        g->installEventFilter(filter);
        g->viewport()->installEventFilter(filter);
    }
}

// Hides the edit items first and shows them again only at the end, so each early return leaves
// them hidden and nothing remains from the grid opened before.
void Tfrm_ifc_view::popup_gridPopup(KV_tree_grid* g) {
    Bar_Item& select = item("btn_select");
    select.setVisible(g == grid_relations);
    // Visibility and enabling differ on purpose: on the relations grid the item stays visible but
    // grey when nothing can be selected, and a visible item is enough for the menu to open.
    select.setEnabled(g == grid_relations && relation_panels().select_enabled());
    for (const Menu_Item& m : edit_items)
        item(m.name).setVisible(false);
    if (g != grid_prop) return;
    const auto* row = dynamic_cast<const Ifc_Tree_Node*>(grid_prop->get_current_node());
    if (row == nullptr || in_computed_set(*row) || !plugin_container().handles_property_edits()) return;
    for (const char* name : {"btn_edit_property", "btn_add_property", "btn_delete_property"})
        item(name).setVisible(true);
    // The entity's type wins over the row's own. Add Set is offered only on a row that is itself a
    // property set or element quantity; a property inside one gets Edit, Add Property and Delete.
    const int type = row->entity != nullptr ? row->entity->type_code : row->type_code;
    item("btn_add_set").setVisible(type == IfcPropertySet || type == IfcElementQuantity);
}

void Tfrm_ifc_view::btn_add_edit_del_property_on_click(int action) {
    // Rows below FixedRows are headings. With one fixed row, row 0 returns here and row 1 goes on.
    if (grid_prop == nullptr || grid_prop->getRow() < grid_prop->FixedRows()) return;
    auto* row = dynamic_cast<Ifc_Tree_Node*>(grid_prop->get_current_node());
    if (row == nullptr || row->entity == nullptr) return;
    const Ifc_Node& entity = *row->entity;
    // The request holds pointers only: what they point at lives until the plug-ins have answered.
    const std::string entity_name(ifc_type_name(entity.type_code));
    Property_Edit_Request edit;
    edit.action = action;
    edit.row = row;
    edit.entity_type = entity_name.c_str();
    edit.description = entity.get_description();
    // For a set, both names are the set's own, and no unit or value is filled in.
    if (entity.is_property_set_definition()) {
        edit.set_global_id = entity.get_global_id();
        edit.is_set = true;
        edit.set_name = entity.get_name();
        edit.name = entity.get_name();
    } else {
        edit.unit = row->get_unit_text(current_project_);
        if (plugin_container().form_property_value(&entity, edit.value_type, edit.text, edit.number)) {
            edit.name = entity.get_name();
            // The text means something for a text value only, the number for the others.
            if (edit.value_type != 0)
                edit.text = nullptr;
            else
                edit.number = 0;
        } else {
            // The failed call was given these three fields to fill, so they are reset and no
            // half-formed value reaches the plug-ins.
            edit.value_type = 0, edit.text = nullptr, edit.number = 0;
        }
        // Climbs until the nearest set definition. For a property inside a complex property inside
        // a set, the first step finds the complex property and passes it by, the second finds the
        // set and stops.
        for (Smp_Node* up = row->parent(); up != nullptr; up = up->parent())
            if (const auto* set = dynamic_cast<const Ifc_Tree_Node*>(up); is_set_definition(set)) {
                edit.set_global_id = set->entity->get_global_id();
                edit.set_name = set->entity->get_name();
                break;
            }
    }
    // The id is that of the object whose properties are shown, else of the project; with neither,
    // object_id is left as it was.
    if (property_entity_ != nullptr)
        edit.object_id = property_entity_->get_object_id();
    else if (current_project_ != nullptr)
        edit.object_id = current_project_->get_object_id();
    plugin_container().property_edit_asked(edit);
}

void Tfrm_ifc_view::bind_colour_source_commands(QMenu& menu) {
    auto add = [this](const char* name, const char16_t* caption, const char16_t* hint, int picture) {
        Bar_Item* b = manager->add(QString::fromLatin1(name), item_text(name, QString::fromUtf16(caption)));
        // The hint's text key is the item's name plus ".hint"; a null hint gives an empty default
        // text.
        b->setToolTip(item_text((std::string(name) + ".hint").c_str(),
                                hint != nullptr ? QString::fromUtf16(hint) : QString()));
        // The picture number packs two things: bit 1 gives the image index, bit 0 the check. So 3
        // is image 2 checked, 2 is image 2 unchecked, and 0 is image 0 unchecked.
        b->ImageIndex = picture & 2;
        set_check_button(*b, (picture & 1) != 0);
        connect(b, &QAction::triggered, this, [this, b] { btn_choose_color_type_on_click(*b); });
        return b;
    };
    menu.addAction(add("btn_multi_color_use_standard", u"Use standard colors", nullptr, 3));
    // Made without the helper because it has no click action: it only opens the sub-menu, and its
    // check mirrors whether a source is forced.
    Bar_Item* sub_item = manager->add(QStringLiteral("btn_multi_color_choose_subitem"),
                                      item_text("btn_multi_color_choose_subitem", QStringLiteral("Choose color type")));
    sub_item->setToolTip(item_text("btn_multi_color_choose_subitem.hint", QString()));
    sub_item->ImageIndex = 2;
    set_check_button(*sub_item, false);
    auto* sub = new QMenu(this);
    sub->setObjectName(QStringLiteral("popup_multi_color_choose"));
    // A QMenu does not show its actions' tool tips by default, so the hints would stay unseen
    // without this.
    sub->setToolTipsVisible(true);
    for (const Colour_Item& c : force_items)
        sub->addAction(add(c.name, c.caption, c.hint, 2));
    sub->addAction(add(skip_mapped_item.name, skip_mapped_item.caption, skip_mapped_item.hint, 0));
    sub_item->setMenu(sub);
    menu.addAction(sub_item);
    // Comes last because it finds the items by name and skips those not yet added.
    show_color_sources();
}

// The standard item and the three force items exclude one another, while the mapped-item check
// flips alone. Choosing material clears styled item and layer, giving switches 0, 1, 0; clicking
// material again keeps it on, and only the standard item clears all three.
void Tfrm_ifc_view::btn_choose_color_type_on_click(Bar_Item& chosen) {
    const QString name = chosen.Name();
    if (name == QLatin1String(skip_mapped_item.name)) {
        set_check_button(chosen, !is_check_button_on(chosen));
    } else {
        const bool standard = name == QLatin1String("btn_multi_color_use_standard");
        for (const Colour_Item& c : force_items)
            if (Bar_Item* b = find_item(QString::fromLatin1(c.name))) set_check_button(*b, !standard && b == &chosen);
    }
    apply_colour_switches();
    Bar_Item& colours = item("btn_use_colors");
    // The button is put down and its handler called directly, so choosing a source also turns the
    // use of colours on.
    colours.set_down(true);
    btn_use_colors_click();
    renderer().redraw(false);
}

// Derives everything from the checks of the force items and the mapped-item item, so those must be
// set before the call. An item that is not found counts as off.
void Tfrm_ifc_view::apply_colour_switches() {
    // The renderer goes by the pictures; the standard item and the sub-item show whether a
    // source is forced (the mapped-item check is no source).
    uint8_t* const switches = renderer().view_options.colours.state_flags;
    bool forced = false;
    for (std::size_t i = 0; i < std::size(force_items); ++i) {
        const Bar_Item* b = find_item(QString::fromLatin1(force_items[i].name));
        const bool on = b != nullptr && is_check_button_on(*b);
        switches[i] = on ? 1 : 0;
        forced = forced || on;
    }
    // Not added to forced: with only this check on, the switches are 0, 0, 0, 1 and the standard
    // item stays checked.
    const Bar_Item* skip = find_item(QString::fromLatin1(skip_mapped_item.name));
    switches[3] = skip != nullptr && is_check_button_on(*skip) ? 1 : 0;
    if (Bar_Item* b = find_item(QStringLiteral("btn_multi_color_use_standard"))) set_check_button(*b, !forced);
    if (Bar_Item* b = find_item(QStringLiteral("btn_multi_color_choose_subitem"))) set_check_button(*b, forced);
}

// Changes visibility only, not checks or switches. If only materials conflict, the standard item,
// the sub-item and the material item show, while styled item and layer are hidden. The mapped-item
// check is not listed, but it sits in the sub-menu and is out of reach when the sub-item is
// hidden.
void Tfrm_ifc_view::show_color_sources() {
    const Colour_Conflicts sources = model_ ? model_->colour_conflicts : Colour_Conflicts{};
    const bool any = sources.material || sources.layer || sources.styled;
    const std::array<std::pair<const char*, bool>, 5> shown{{{"btn_multi_color_use_standard", any},
                                                              {"btn_multi_color_choose_subitem", any},
                                                              {force_items[0].name, sources.styled},
                                                              {force_items[1].name, sources.material},
                                                              {force_items[2].name, sources.layer}}};
    for (const auto& [name, visible] : shown)
        if (Bar_Item* b = find_item(QString::fromLatin1(name))) b->setVisible(visible);
}
