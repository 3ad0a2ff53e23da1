// The measure group of the ribbon: the kind buttons gathered under the length, area, angle and
// coordinate group buttons (each shows the kind chosen last), the "from the selection" entries
// of the volume, weight, counting and total-area buttons, the take-off menus of the weight
// (materials, densities, weight unit) and the counting (counting unit), the multiple-measurement
// options, the filter menu, and the snap button.
#include "app/Ifc_view_3d.h"
#include "app/dlg_storage.h"
#include "app/ribbon_items.h"
#include "app/view_link.h"
#include "core/Localization.h"
#include "core/command_line.h"
#include "core/ifc_config.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"
#include "platform/forms/ribbon/ribbon_widgets.h"
#include "render/ifc_renderer.h"
#include "render/measure_modes.h"
#include "render/takeoff_units.h"

#include <QtCore/QSignalBlocker>
#include <QtCore/QTimer>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidgetAction>

#include <algorithm>
#include <initializer_list>

namespace {

// One group button that is created at start-up, with the existing kind buttons that move into its
// menu. The lists are written in place in a namespace-scope array, so their elements live as long
// as the program and can be read at any time.
struct Group_Row {
    const char* name;
    const char16_t* caption;
    // The key of the caption's prefix ("Length: Edge"); null shows the kind's caption alone.
    const char* prefix_key;
    // The kind button a click means until another one was chosen.
    const char* first_kind;
    // The names in menu order. Each must belong to an item that exists already, and first_kind
    // should be among them, as the group button otherwise shows a kind its own menu does not
    // offer.
    std::initializer_list<const char*> kinds;
};

// The rows also give the order of the buttons on the ribbon. The coordinates must stay the fourth
// row: lay_out_measure_group moves that button by its fixed position, so a row added or moved here
// needs the rotation there adapted.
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
// Matched by item name when the group is laid out. A name without an item is skipped, so a row may
// name a button that the layout lacks.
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
    // The kind may have a menu of its own, as btn_volume has, or be an entry in a group's menu, as
    // btn_surface_total is. The layout handles the two cases differently.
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

// The materials of the weight menu, each with its density edit and the caption the weight button
// takes while it weighs with it (design texts where the language has none).
struct Material_Row {
    // The button is the menu entry and the edit is the object name of its density field. Handlers
    // find the row again through these two names, so both must be unique in the table.
    const char* button;
    const char16_t* caption;
    const char* edit;
    Takeoff_Material material;
    const char16_t* weight_caption;
};
const Material_Row material_rows[] = {
    {"btn_stal", u"Stal", "edit_get_stal", Takeoff_Material::steel, u"Ciężar: Stal"},
    {"btn_beton", u"Beton", "edit_get_beton", Takeoff_Material::concrete, u"Ciężar: Beton"},
    {"btn_zelbet", u"Żelbet", "edit_get_zelbet", Takeoff_Material::reinforced_concrete, u"Ciężar: Żelbet"},
    {"btn_aluminium", u"Aluminium", "edit_get_aluminium", Takeoff_Material::aluminium, u"Ciężar: Aluminium"},
    {"btn_timber", u"Drewno", "edit_get_timber", Takeoff_Material::timber, u"Ciężar: Drewno"},
    {"btn_user_material", u"Inny", "edit_get_user_material", Takeoff_Material::user, u"Ciężar: Inny"},
};

// The counting units by their setting value; the user's unit last.
const char* const counting_buttons[] = {"btn_unit_szt", "btn_unit_kpl", "btn_unit_zest", "btn_user_unit"};

// Pounds per cubic inch are small numbers: the edit shows more decimals for them.
int density_decimals(int unit_system) {
    // Inches get 6 decimals, both SI systems 2 and all other systems 3. With 2 decimals a density
    // of 0.2836 would be shown, and on the next edit taken, as 0.28.
    return unit_system == UTIN_IN ? 6 : unit_system == UTIN_SI || unit_system == UTIN_SI_MILLI ? 2 : 3;
}

// The edit of a menu row: its caption and the edit side by side, indented under the entry above.
QWidgetAction* edit_row(QMenu& menu, QWidget* edit, QLabel*& caption) {
    // The menu owns the row, and the row becomes the parent of the edit, so a caller may create
    // the edit without a parent and need not delete it. The label comes back through caption for
    // the caller to name or fill.
    auto* row = new QWidget(&menu);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(28, 2, 8, 2);
    caption = new QLabel(row);
    caption->setBuddy(edit);
    edit->setParent(row);
    line->addWidget(caption);
    line->addStretch(1);
    line->addWidget(edit);
    // A plain QMenu entry cannot hold a widget; the QWidgetAction carries the row into the menu
    // and takes over its ownership.
    auto* link = new QWidgetAction(&menu);
    link->setDefaultWidget(row);
    menu.addAction(link);
    return link;
}

} // namespace

// Builds the group in a fixed order: pictures, then buttons with their menus, then the selection
// entries, then the insertion into the ribbon, and the take-off menus last. Later steps read what
// earlier ones made, such as a kind's icon or a button's drop-down menu.
void Tfrm_ifc_view::lay_out_measure_group() {
    Ribbon_Group* group = ribbon->find_group(QStringLiteral("bar_measure"));
    auto take = [group](Bar_Item* b) {
        // Only takes the button off the group; the item itself lives on and can be put into a menu
        // or inserted again at another place.
        if (b != nullptr) group->removeAction(b);
    };
    // Creates an item under its component name, with the language's caption or, failing that, the
    // design caption. The hint is looked up under the name plus ".hint", for example
    // "btn_area.hint", and falls back to the caption.
    auto new_item = [this](const char* name, const QString& design_caption, const char* icon, bool large) {
        // Under "-item_names" every item shows its component name, these too.
        const QString caption = has_command_line_switch(u"-item_names") ? QString::fromLatin1(name)
                                                                        : item_text(name, design_caption);
        Bar_Item* b = manager->add(QString::fromLatin1(name), caption, large);
        b->set_icons(image_store().glyph(icon, 16), image_store().glyph(icon, 32));
        b->setToolTip(item_text((std::string(name) + ".hint").c_str(), caption));
        return b;
    };
    auto new_menu = [this](Bar_Item& holder) {
        auto* menu = new QMenu(this);
        // The name follows from the holder, so btn_volume gets "btn_volume_menu". The weight menu
        // is renamed later on.
        menu->setObjectName(holder.Name() + QStringLiteral("_menu"));
        holder.set_drop_down_menu(menu);
        holder.set_button_style(Bar_Button_Style::bsCheckedDropDown);
        return menu;
    };
    // Must run before the group buttons are made: they copy the icons of their first kind at that
    // moment and would keep the old picture if it changed afterwards.
    for (const Picture_Row& row : kind_pictures)
        if (Bar_Item* b = find_item(QString::fromLatin1(row.item)))
            b->set_icons(image_store().glyph(row.icon, 16), image_store().glyph(row.icon, 32));
    // The layout's one length button stands for the length group now.
    take(find_item(QStringLiteral("btn_measure_length")));
    if (Bar_Item* b = find_item(QStringLiteral("btn_measure_length"))) b->setVisible(false);
    // The large buttons from left to right. They are collected first and inserted together at the
    // end, once it is known what remains in the group.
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
            // The same item goes into the menu, not a copy, so its checked state and the handlers
            // connected to it stay as they were.
            menu->addAction(&kind);
        }
        if (first != nullptr) show_measure_kind_on_group_button(*g, *first);
        // The call above copies the pressed state of the first kind as well; the group button is
        // released again so that it starts unpressed whatever that kind's state is.
        g->set_down(false);
        connect(g, &QAction::triggered, this, [this, g] { btn_measure_mode_click(g); });
        order.push_back(g);
    }
    // With these two the order is volume, length, area, angle, coordinates, weight, counting. The
    // rotation below starts at index 4 and brings index 5 to the front of that range, which gives
    // volume, length, area, angle, weight, counting, coordinates.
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
        // Null means "at the end", since insertAction appends when it gets no action to insert
        // before. That is the case for volume, weight and counting, whose kind is the holder of
        // the menu and not an entry in it.
        QAction* after_kind = nullptr;
        for (Bar_Item* g : order)
            if (QMenu* m = g->DropDownMenu(); m != nullptr && m->actions().contains(&kind)) {
                menu = m;
                // For btn_surface_total the area menu has the kind at index 3, so at is 4 and the
                // new entry goes before btn_polygon_area. Were the kind the last entry, at would
                // equal the size and the entry would be appended.
                const qsizetype at = m->actions().indexOf(&kind) + 1;
                after_kind = at < m->actions().size() ? m->actions().at(at) : nullptr;
            }
        if (menu == nullptr) menu = new_menu(kind);
        menu->insertAction(after_kind, b);
    }
    // Read after the measure buttons were taken out, so it is the first button that stays.
    // Inserting each button before this same one keeps their order; in an empty group it is null
    // and they are simply appended.
    QAction* before = group->actions().isEmpty() ? nullptr : group->actions().front();
    for (Bar_Item* b : order)
        group->insertAction(before, b);
    if (before != nullptr) {
        // Inserted before the same button as the others but after them, so the separator stands
        // between the measure buttons and the rest of the group.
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
    // Has to come last: it fetches the drop-down menus that the weight and counting buttons got
    // above, and adds its entries below the "from the selection" entry.
    lay_out_takeoff_menus();
}

// Fills the menus of weight, counting and multiple measurement and connects their entries. The
// density and unit fields are found later by object name inside popup_weight and popup_user_unit,
// so names given here must match those the handlers search for.
void Tfrm_ifc_view::lay_out_takeoff_menus() {
    auto new_item = [this](const char* name, const QString& design_caption, const char* icon) {
        const QString caption = has_command_line_switch(u"-item_names") ? QString::fromLatin1(name)
                                                                        : item_text(name, design_caption);
        Bar_Item* b = manager->add(QString::fromLatin1(name), caption, false);
        b->set_icons(image_store().glyph(icon, 16), image_store().glyph(icon, 32));
        b->setToolTip(item_text((std::string(name) + ".hint").c_str(), caption));
        return b;
    };
    // The unit buttons leave the value group for the menus of their measurements.
    Ribbon_Group* value_group = ribbon->find_group(QStringLiteral("bar_value"));
    // In a menu a choice shows its check mark, which a picture would cover.
    auto move_into = [value_group](QMenu& menu, Bar_Item& b) {
        // An item must leave the value group before it enters the menu, or it would show in both
        // places, as one action can sit in several widgets at once.
        value_group->removeAction(&b);
        b.set_button_style(Bar_Button_Style::bsChecked);
        b.set_icons(QIcon(), QIcon());
        menu.addAction(&b);
    };

    // This is the menu made for the weight button, kept in a member and given a new object name.
    // Its aboutToShow refreshes the densities and the unit marks each time it opens.
    popup_weight = item("btn_weight").DropDownMenu();
    popup_weight->setObjectName(QStringLiteral("popup_weight"));
    popup_weight->addSeparator();
    for (const Material_Row& row : material_rows) {
        Bar_Item* b = new_item(row.button, QString::fromUtf16(row.caption), "");
        b->set_button_style(Bar_Button_Style::bsChecked);
        // Steel is marked at the start; afterwards btn_weight_type_click moves the mark.
        b->set_down(row.material == Takeoff_Material::steel);
        popup_weight->addAction(b);
        connect(b, &QAction::triggered, this, [this, b] { btn_weight_type_click(b); });
        auto* edit = new QDoubleSpinBox;
        edit->setObjectName(QString::fromLatin1(row.edit));
        // A QDoubleSpinBox stops at 99.99 by default, which would cut a density of 7850 kg/m³ down
        // to 99.99.
        edit->setRange(0, 1e9);
        edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
        edit->setAlignment(Qt::AlignRight);
        // The value is reported with every key typed, so the weight follows the typing and does
        // not wait for Enter or for the field to lose focus.
        edit->setKeyboardTracking(true);
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000000.000000")));
        QLabel* caption = nullptr;
        edit_row(*popup_weight, edit, caption);
        caption->setObjectName(QString::fromLatin1(row.edit) + QStringLiteral("_caption"));
        // Passes the edit itself as the sender, which is how the handler tells a typed density
        // from a click on the material's entry.
        connect(edit, &QDoubleSpinBox::valueChanged, this, [this, edit] { btn_weight_type_click(edit); });
    }
    popup_weight->addSeparator();
    Bar_Item* defaults = new_item("btn_set_default", QStringLiteral("Defaults"), "edit-undo");
    popup_weight->addAction(defaults);
    connect(defaults, &QAction::triggered, this, [this] { btn_set_default_density_on_click(); });
    popup_weight->addSeparator();
    for (const char* name : {"btn_unit_kg", "btn_unit_t"}) {
        Bar_Item& b = item(name);
        move_into(*popup_weight, b);
        connect(&b, &QAction::triggered, this, [this, b = &b] { btn_unit_click(b); });
    }
    connect(popup_weight, &QMenu::aboutToShow, this, [this] { popup_weight_on_popup(); });

    QMenu* counting = item("btn_counting").DropDownMenu();
    counting->addSeparator();
    for (const char* name : counting_buttons) {
        Bar_Item& b = item(name);
        move_into(*counting, b);
        connect(&b, &QAction::triggered, this, [this, b = &b] { btn_counting_unit_click(b); });
    }
    // The stored value is used as an index into counting_buttons, so it is limited first: a stored
    // 7 becomes 3, the user's unit, and a negative value becomes 0.
    const int counting_type = std::clamp(static_cast<int>(main_config->counting_unit_type), 0, 3);
    item(counting_buttons[counting_type]).set_down(true);
    popup_user_unit = new QMenu(this);
    popup_user_unit->setObjectName(QStringLiteral("popup_user_unit"));
    auto* user_unit = new QLineEdit;
    user_unit->setObjectName(QStringLiteral("edit_user_unit"));
    user_unit->setMaxLength(32);
    QLabel* user_caption = nullptr;
    edit_row(*popup_user_unit, user_unit, user_caption);
    user_caption->setText(item_text("btn_user_unit", QStringLiteral("Własna")));
    // The user's unit entry opens this menu as a submenu of the counting menu, which is why Enter
    // in the edit closes both.
    item("btn_user_unit").setMenu(popup_user_unit);
    connect(popup_user_unit, &QMenu::aboutToShow, this, [this] { popup_user_uniton_popup(); });
    // Fires for every change of the text, including one made by setText from code;
    // popup_user_uniton_popup therefore blocks the signal while it fills the edit.
    connect(user_unit, &QLineEdit::textChanged, this,
            [this, user_unit] { btn_counting_unit_click(user_unit); });
    // Enter takes the unit as it stands and closes the menus, as a click on an entry does.
    connect(user_unit, &QLineEdit::returnPressed, this, [this, user_unit, counting] {
        btn_counting_unit_click(user_unit);
        popup_user_unit->close();
        counting->close();
    });
    // The counting units are hidden items of the ribbon: they show only in the counting menu,
    // while it is open. Hidden once the click on an entry has run.
    connect(counting, &QMenu::aboutToShow, this, [this] {
        for (const char* name : counting_buttons)
            item(name).setVisible(true);
    });
    connect(counting, &QMenu::aboutToHide, this, [this] {
        QTimer::singleShot(0, this, [this] {
            for (const char* name : counting_buttons)
                item(name).setVisible(false);
        });
    });

    // Multiple measurement and keeping the measurements are the two items of the options button,
    // which shows the one that is down.
    Bar_Item& options = item("btn_multiple_options");
    Bar_Item& multiple = item("btn_multiple_measure");
    ribbon->find_group(QStringLiteral("bar_measure"))->removeAction(&multiple);
    Bar_Item* keep = new_item("btn_keep_measure", QStringLiteral("Zachowaj pomiary "), "document-save");
    keep->set_button_style(Bar_Button_Style::bsChecked);
    // A menu that the options button already has is kept and extended; a new one is made only when
    // there is none.
    QMenu* options_menu = options.DropDownMenu();
    if (options_menu == nullptr) {
        options_menu = new QMenu(this);
        options_menu->setObjectName(QStringLiteral("btn_multiple_options_menu"));
        options.set_drop_down_menu(options_menu);
    }
    multiple.set_button_style(Bar_Button_Style::bsChecked);
    options_menu->addAction(&multiple);
    options_menu->addAction(keep);
    options.set_button_style(Bar_Button_Style::bsCheckedDropDown);
    // One handler serves all three and goes by the sender, because a click on the options button
    // acts for whichever item it shows.
    for (Bar_Item* b : {&options, &multiple, keep})
        connect(b, &QAction::triggered, this, [this, b] { btn_multiple_options_click(b); });
}

// Makes weight or counting the running measurement before a setting of it changes. A button that
// is already down stays down and the mode handler gets null; otherwise the button is pressed first
// and then passed on, as a user's click would do.
void Tfrm_ifc_view::make_measurement_current(Bar_Item& kind_button) {
    if (kind_button.Down()) {
        btn_measure_mode_click(nullptr);
    } else {
        kind_button.set_down(true);
        btn_measure_mode_click(&kind_button);
    }
}

// Serves both the material entries and their density edits. An entry is recognised by its address
// and an edit by its object name; a null or foreign sender finds no row and changes nothing.
void Tfrm_ifc_view::btn_weight_type_click(QObject* sender) {
    const Material_Row* chosen = nullptr;
    QDoubleSpinBox* edit = nullptr;
    for (const Material_Row& row : material_rows)
        if (sender != nullptr && (sender == find_item(QString::fromLatin1(row.button)) ||
                                  sender->objectName() == QLatin1String(row.edit))) {
            chosen = &row;
            edit = popup_weight->findChild<QDoubleSpinBox*>(QString::fromLatin1(row.edit));
        }
    if (chosen == nullptr || edit == nullptr) return;
    make_measurement_current(item("btn_weight"));
    if (sender == edit) {
        // A typed value is in the units on display, so it goes through choose_takeoff_material
        // together with the material and the configuration.
        choose_takeoff_material(*main_config, chosen->material, edit->value());
    } else {
        // The edit shows this density rounded to its decimals: the stored one keeps every digit.
        main_config->density = material_density(*main_config, chosen->material);
    }
    if (!has_command_line_switch(u"-item_names"))
        item("btn_weight")
            .setText(item_text(takeoff_material_info(chosen->material).caption_key,
                               QString::fromUtf16(chosen->weight_caption)));
    // Sets every mark from the chosen row, so exactly one material is down even if the click
    // itself has toggled its own entry.
    for (const Material_Row& row : material_rows)
        item(row.button).set_down(&row == chosen);
    renderer_after_mouse();
    renderer().apply_view_options();
    view_link().redraw();
}

// The densities are reset first, because the simulated click on steel reads its density from the
// configuration. Both simulated clicks also make weight the current measurement. An open menu is
// refilled at once, since its edits are otherwise loaded only on opening.
void Tfrm_ifc_view::btn_set_default_density_on_click() {
    set_default_densities(*main_config);
    btn_weight_type_click(&item("btn_stal"));
    btn_unit_click(&item("btn_unit_kg"));
    if (popup_weight->isVisible()) popup_weight_on_popup();
}

void Tfrm_ifc_view::btn_unit_click(Bar_Item* sender) {
    Bar_Item& kg = item("btn_unit_kg");
    Bar_Item& t = item("btn_unit_t");
    if (sender != &kg && sender != &t) return;
    choose_weight_unit(*main_config, sender == &kg);
    // Both marks are read back from the configuration and not from the sender, so they always
    // differ and agree with the stored unit, even after a second click on the unit in use.
    kg.set_down(main_config->unit_kg);
    t.set_down(!main_config->unit_kg);
    save_current_measure_unit(13, static_cast<int>(main_config->inter_unit));
    make_measurement_current(item("btn_weight"));
    update_unit_captions();
    renderer_after_mouse();
    renderer().apply_view_options();
    view_link().redraw();
}

void Tfrm_ifc_view::btn_counting_unit_click(QObject* sender) {
    if (sender == nullptr) return;
    make_measurement_current(item("btn_counting"));
    // Anything that is not one of the three fixed units counts as the user's unit, so its menu
    // entry and its text edit need no test of their own. A click on btn_unit_zest gives type 2.
    int type = UT_USER;
    for (int i = 0; i < 3; ++i)
        if (sender == find_item(QString::fromLatin1(counting_buttons[i]))) type = i;
    const auto* edit = popup_user_unit->findChild<QLineEdit*>(QStringLiteral("edit_user_unit"));
    choose_counting_unit(*main_config, type, UnicodeString::from_utf8(edit->text().toStdString()));
    // The position in counting_buttons is compared with the type, so the table order and the
    // setting values, UT_USER as 3 included, must stay in step.
    for (int i = 0; i < 4; ++i)
        item(counting_buttons[i]).set_down(i == type);
    update_unit_captions();
    view_link().redraw();
}

void Tfrm_ifc_view::popup_user_uniton_popup() {
    auto* edit = popup_user_unit->findChild<QLineEdit*>(QStringLiteral("edit_user_unit"));
    // Without the blocker setText would emit textChanged and run btn_counting_unit_click: merely
    // opening the menu would switch to counting in the user's unit.
    const QSignalBlocker detached(edit);
    edit->setText(to_qstring(main_config->counting_user_unit));
}

// Loads captions, densities and unit marks from the configuration, as the unit system may have
// changed since the menu was last open. It also runs from btn_set_default_density_on_click while
// the menu is visible.
void Tfrm_ifc_view::popup_weight_on_popup() {
    const int system = static_cast<int>(main_config->get_inter_unit());
    const QString caption =
        QStringLiteral("%1[%2]").arg(item_text("takeof.density", QStringLiteral("Gęstość")),
                                     to_qstring(unit_symbol_of_system(quantity_density, system)));
    for (const Material_Row& row : material_rows) {
        auto* edit = popup_weight->findChild<QDoubleSpinBox*>(QString::fromLatin1(row.edit));
        auto* label =
            popup_weight->findChild<QLabel*>(QString::fromLatin1(row.edit) + QStringLiteral("_caption"));
        label->setText(caption);
        // Both setDecimals and setValue can emit valueChanged, which would choose this row's
        // material; without the blocker the loop could end with the last material chosen and its
        // density rounded.
        const QSignalBlocker detached(edit);
        // The decimals come before the value, because a spin box rounds to the decimals it has
        // when the value is set: 0.2836 set at 2 decimals stays 0.28 even if more are allowed
        // later.
        edit->setDecimals(density_decimals(system));
        edit->setValue(material_density_in_display_units(*main_config, row.material));
    }
    item("btn_unit_kg").set_down(main_config->unit_kg);
    item("btn_unit_t").set_down(!main_config->unit_kg);
}

// Brings the two options, the measurement's flags and the options button into line after a click
// on any of the three. For example, with "keep" shown and released, a click on the options button
// presses it, releases "multiple" and sets keep to true and multiple to false.
void Tfrm_ifc_view::btn_multiple_options_click(Bar_Item* sender) {
    Bar_Item& options = item("btn_multiple_options");
    Bar_Item* const option_items[] = {&item("btn_multiple_measure"), &item("btn_keep_measure")};
    if (sender == &options) {
        // The options button stands for the item it shows.
        Bar_Item* shown = nullptr;
        // The shown item is recognised by its caption, so the two captions must differ. If neither
        // matches, nothing is toggled and the flags are just taken again from the items as they
        // are.
        for (Bar_Item* b : option_items)
            if (shown == nullptr && b->text() == options.text()) shown = b;
        sender = nullptr;
        if (shown != nullptr && shown->isEnabled()) {
            shown->set_down(!shown->Down());
            sender = shown;
        } else if (shown != nullptr) {
            // A disabled option cannot be switched on through the options button; the click only
            // makes sure that it is released.
            shown->set_down(false);
        }
    }
    // The two options exclude each other.
    if (sender == option_items[0]) option_items[1]->set_down(false);
    if (sender == option_items[1]) option_items[0]->set_down(false);
    Measurement& m = renderer().measurement();
    m.multiple = option_items[0]->Down();
    m.keep = option_items[1]->Down();
    // Released first and pressed again only if an option is down. With both released the caption
    // and icons stay as they were, so the next click on the button switches the same option on
    // again.
    options.set_down(false);
    for (Bar_Item* b : option_items)
        if (b->Down()) {
            options.setText(b->text());
            options.set_icons(b->icon(), b->large_icon());
            options.ImageIndex = b->ImageIndex;
            options.LargeImageIndex = b->LargeImageIndex;
            options.set_down(true);
        }
    view_link().redraw();
}

// Makes a group button look like the given kind. Caption, icons, hint and pressed state are
// copied, so the call is needed again when the kind changes.
void Tfrm_ifc_view::show_measure_kind_on_group_button(Bar_Item& group, Bar_Item& kind_button) {
    // For the length group the text becomes the group's caption, ": " and the kind's caption; the
    // coordinate group has no prefix key and shows the kind's caption alone.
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
    // Remembers which kind the group button stands for. This is a plain pointer to an item that
    // belongs elsewhere, so that item must outlive its use here.
    group.Data = &kind_button;
}

// To be called when the measurement kind or its segments change. Kinds 20 and 21 lock the button
// once a segment exists: kind 20 with one segment shows it disabled, kind 10 shows it enabled in
// any case, and a kind not listed hides and disables it.
void Tfrm_ifc_view::update_snap_button() {
    Bar_Item& snap = item("btn_snap_to_corner");
    const int kind = measurement_kind;
    const bool visible = mode_in(kind, {10, 22, 27, 31, 21, 20, 17});
    snap.setVisible(visible);
    const Measurement& m = renderer().measurement();
    snap.setEnabled(mode_in(kind, {20, 21}) ? visible && m.segments.segments.empty() : visible);
    // The measurement stores the opposite of what the button shows: pressed means snapping_off is
    // false. The click handler below inverts it in the same way, and the two must stay matched.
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
