// The measure group of the ribbon: the kind buttons gathered under the length, area, angle and
// coordinate group buttons (each shows the kind chosen last), the "from the selection" entries
// of the volume, weight, counting and total-area buttons, the filter menu, and the snap button.
#include "app/Ifc_view_3d.h"
#include "app/ribbon_items.h"
#include "app/view_link.h"
#include "core/Localization.h"
#include "core/command_line.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"
#include "platform/forms/ribbon/ribbon_widgets.h"
#include "render/ifc_renderer.h"
#include "render/measure_modes.h"

#include <QtWidgets/QMenu>

#include <algorithm>
#include <initializer_list>

namespace {

struct Group_Row {
    const char* name;
    const char16_t* caption;
    // The key of the caption's prefix ("Length: Edge"); null shows the kind's caption alone.
    const char* prefix_key;
    // The kind button a click means until another one was chosen.
    const char* first_kind;
    std::initializer_list<const char*> kinds;
};

const Group_Row group_rows[] = {
    {"btn_length",
     u"Długość",
     "txt_length",
     "btn_edge",
     {"btn_edge", "btn_point", "btn_largest_edge", "btn_centroid", "btn_distance",
      "btn_length_planeplane_within_model", "btn_point_plane", "btn_length_pointplane_within_model",
      "btn_point_edge", "btn_diameter"}},
    {"btn_area",
     u"Powierzchnia",
     "txt_area",
     "btn_surface",
     {"btn_surface", "btn_curved", "btn_same_normal", "btn_surface_total", "btn_polygon_area"}},
    {"btn_angle",
     u"Kąt",
     "txt_angle",
     "btn_angle_plane",
     {"btn_angle_plane", "btn_angle_two_planes", "btn_angle_axis_plane", "btn_angle_edge",
      "btn_angle_vertex"}},
    {"btn_coordinates",
     u"Współrzędne",
     nullptr,
     "btn_position",
     {"btn_position", "btn_offset", "btn_rotate"}},
};

// Each kind its own picture, so that a group button shows which kind it stands for.
struct Picture_Row {
    const char* item;
    const char* icon;
};
const Picture_Row kind_pictures[] = {
    {"btn_volume", "package-x-generic"},
    {"btn_surface", "view-paged"},
    {"btn_curved", "object-flip-vertical"},
    {"btn_same_normal", "view-dual"},
    {"btn_surface_total", "view-app-grid"},
    {"btn_polygon_area", "x-office-drawing"},
    {"btn_point", "mark-location"},
    {"btn_edge", "format-text-strikethrough"},
    {"btn_largest_edge", "zoom-fit-best"},
    {"btn_centroid", "zoom-original"},
    {"btn_distance", "format-indent-more"},
    {"btn_weight", "x-package-repository"},
    {"btn_counting", "view-list-ordered"},
    {"btn_position", "find-location"},
    {"btn_offset", "go-jump"},
    {"btn_rotate", "object-rotate-right"},
    {"btn_length_pointplane_within_model", "go-bottom"},
    {"btn_length_planeplane_within_model", "view-fullscreen"},
    {"btn_point_edge", "go-last"},
    {"btn_point_plane", "go-down"},
    {"btn_angle_plane", "object-rotate-left"},
    {"btn_angle_two_planes", "view-mirror"},
    {"btn_angle_axis_plane", "object-flip-horizontal"},
    {"btn_angle_edge", "view-sort-ascending"},
    {"btn_angle_vertex", "media-playback-start"},
    {"btn_diameter", "media-optical"},
};

// The entries that measure the selection, under the button of their kind.
struct Selection_Row {
    const char* name;
    const char* kind_button;
};
const Selection_Row selection_rows[] = {
    {"btn_volume_from_selection", "btn_volume"},
    {"btn_weight_from_selection", "btn_weight"},
    {"btn_counting_from_selection", "btn_counting"},
    {"btn_area_from_selection", "btn_surface_total"},
};

struct Filter_Row {
    const char* name;
    const char16_t* caption;
};
const Filter_Row filter_rows[] = {
    {"btn_filtr_without_measure", u"Bez zmierzonych"},
    {"btn_filtr_without_trans", u"Zmierzone przezroczyste"},
    {"btn_filtr_with_measure", u"Tylko zmierzone"},
    {"btn_filtr_with_trans", u"Pozostałe przezroczyste"},
    {"btn_filtr_all", u"Pokaż wszystko"},
};

bool mode_in(int mode, std::initializer_list<int> modes) {
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

} // namespace

void Tfrm_ifc_view::lay_out_measure_group() {
    Ribbon_Group* group = ribbon->find_group(QStringLiteral("bar_measure"));
    auto take = [group](Bar_Item* b) {
        if (b != nullptr) group->removeAction(b);
    };
    auto new_item = [this](const char* name, const QString& design_caption, const char* icon, bool large) {
        // Under "-item_names" every item shows its component name, these too.
        const QString caption = has_command_line_switch(u"-item_names") ? QString::fromLatin1(name)
                                                                        : item_text(name, design_caption);
        Bar_Item* b = manager->add(QString::fromLatin1(name), caption, large);
        b->set_icons(ribbon_items::theme_icon(icon, 16), ribbon_items::theme_icon(icon, 32));
        return b;
    };
    auto new_menu = [this](Bar_Item& holder) {
        auto* menu = new QMenu(this);
        menu->setObjectName(holder.Name() + QStringLiteral("_menu"));
        holder.set_drop_down_menu(menu);
        holder.set_button_style(Bar_Button_Style::bsCheckedDropDown);
        return menu;
    };
    for (const Picture_Row& row : kind_pictures)
        if (Bar_Item* b = find_item(QString::fromLatin1(row.item)))
            b->set_icons(ribbon_items::theme_icon(row.icon, 16), ribbon_items::theme_icon(row.icon, 32));
    // The design's one length button stands for the length group now.
    take(find_item(QStringLiteral("btn_measure_length")));
    if (Bar_Item* b = find_item(QStringLiteral("btn_measure_length"))) b->setVisible(false);
    std::vector<Bar_Item*> order;
    Bar_Item& volume = item("btn_volume");
    take(&volume);
    new_menu(volume);
    order.push_back(&volume);
    for (const Group_Row& row : group_rows) {
        Bar_Item* first = find_item(QString::fromLatin1(row.first_kind));
        Bar_Item* g = new_item(row.name, QString::fromUtf16(row.caption), "applications-science", true);
        QMenu* menu = new_menu(*g);
        for (const char* name : row.kinds) {
            Bar_Item& kind = item(name);
            take(&kind);
            menu->addAction(&kind);
        }
        if (first != nullptr) show_measure_kind_on_group_button(*g, *first);
        g->set_down(false);
        connect(g, &QAction::triggered, this, [this, g] { btn_measure_mode_click(g); });
        order.push_back(g);
    }
    for (const char* name : {"btn_weight", "btn_counting"}) {
        Bar_Item& b = item(name);
        take(&b);
        new_menu(b);
        b.large = true;
        order.push_back(&b);
    }
    // The coordinates after the take-off kinds, as the tab reads from left to right.
    std::rotate(order.begin() + 4, order.begin() + 5, order.end());
    for (const Selection_Row& row : selection_rows) {
        Bar_Item* b = new_item(row.name, QStringLiteral("Z zaznaczenia"), "edit-select-all", false);
        connect(b, &QAction::triggered, this, [this, b] { btn_from_selection_click(b); });
        Bar_Item& kind = item(row.kind_button);
        // A kind inside a group's menu has no menu of its own on screen: its entry follows it there.
        QMenu* menu = kind.DropDownMenu();
        QAction* after_kind = nullptr;
        for (Bar_Item* g : order)
            if (QMenu* m = g->DropDownMenu(); m != nullptr && m->actions().contains(&kind)) {
                menu = m;
                const qsizetype at = m->actions().indexOf(&kind) + 1;
                after_kind = at < m->actions().size() ? m->actions().at(at) : nullptr;
            }
        if (menu == nullptr) menu = new_menu(kind);
        menu->insertAction(after_kind, b);
    }
    QAction* before = group->actions().isEmpty() ? nullptr : group->actions().front();
    for (Bar_Item* b : order)
        group->insertAction(before, b);
    if (before != nullptr) {
        auto* separator = new QAction(group);
        separator->setSeparator(true);
        group->insertAction(before, separator);
    }
    // The filter of measured objects.
    Bar_Item& filter = item("btn_filtr");
    auto* filter_menu = new QMenu(this);
    filter_menu->setObjectName(QStringLiteral("btn_filtr_menu"));
    filter.set_drop_down_menu(filter_menu);
    filter.set_button_style(Bar_Button_Style::bsDropDown);
    for (const Filter_Row& row : filter_rows) {
        Bar_Item* b = new_item(row.name, QString::fromUtf16(row.caption), "edit-find", false);
        filter_menu->addAction(b);
        connect(b, &QAction::triggered, this, [this, b] { btn_filtr_click(b); });
    }
}

void Tfrm_ifc_view::show_measure_kind_on_group_button(Bar_Item& group, Bar_Item& kind_button) {
    QString caption = kind_button.text();
    for (const Group_Row& row : group_rows)
        if (group.Name() == QLatin1String(row.name) && row.prefix_key != nullptr)
            caption =
                item_text(row.prefix_key, QString::fromUtf16(row.caption)) + QStringLiteral(": ") + caption;
    group.set_icons(kind_button.icon(), kind_button.large_icon());
    group.ImageIndex = kind_button.ImageIndex;
    group.LargeImageIndex = kind_button.LargeImageIndex;
    if (!has_command_line_switch(u"-item_names")) {
        group.setText(caption);
        group.setToolTip(kind_button.toolTip());
    }
    group.set_down(kind_button.Down());
    group.Data = &kind_button;
}

void Tfrm_ifc_view::update_snap_button() {
    Bar_Item& snap = item("btn_snap_to_corner");
    const int kind = measurement_kind;
    const bool visible = mode_in(kind, {10, 22, 27, 31, 21, 20, 17});
    snap.setVisible(visible);
    const Measurement& m = renderer().measurement();
    snap.setEnabled(mode_in(kind, {20, 21}) ? visible && m.segments.segments.empty() : visible);
    snap.set_down(!m.snapping_off);
}

void Tfrm_ifc_view::btn_snap_to_corner_click() {
    renderer().measurement().snapping_off = !item("btn_snap_to_corner").Down();
}

void Tfrm_ifc_view::btn_filtr_click(Bar_Item* sender) {
    // The four filters of measured objects do nothing yet; only showing everything acts.
    if (sender != nullptr && sender->Name() == QLatin1String("btn_filtr_all"))
        renderer().selection.show_all();
    renderer().apply_view_options();
    view_link().redraw();
}
