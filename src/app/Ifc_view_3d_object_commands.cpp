// Commands on the objects in front of the user: their GlobalIds to the clipboard, the
// colours plug-ins gave them taken away again, and the selection's highlight colour.
#include "app/Ifc_view_3d.h"

#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "platform/forms/ribbon/bar_item.h"
#include "render/ifc_renderer.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QMenu>

void Tfrm_ifc_view::btn_copy_guid_to_clipboard_on_click() {
    QString text;
    for (const Ifc_Tree_Node* node : renderer().selected_nodes)
        if (const char16_t* id = node->get_global_id(); id != nullptr && id[0] != 0)
            text += QString::fromUtf16(id) + u';';
    QGuiApplication::clipboard()->setText(text);
}

void Tfrm_ifc_view::btn_restore_default_colors_click() {
    IfcRenderer& view = renderer();
    for (Ifc_Product* product : view.drawable_products()) {
        product->face_override = Explicit_Colour{};
        product->edge_override = Explicit_Colour{};
        if (view.colouring) view.colouring(*product, view.view_options.colours);
    }
    view.redraw(false);
}

// The selection drawn in the selection colour or in the objects' own colours (its outline stays).
void Tfrm_ifc_view::btn_selected_color_click() {
    Bar_Item& button = item("btn_selected_color");
    toggle_check_button(button);
    renderer().view_options.colours.selection_highlight = is_check_button_on(button) ? 1 : 0;
    renderer().apply_view_options();
    renderer().redraw();
}

void Tfrm_ifc_view::bind_guid_command() {
    if (Bar_Item* copy = find_item(QStringLiteral("btn_copy_guid_to_clipboard"))) {
        copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
        connect(copy, &QAction::triggered, this, [this] { btn_copy_guid_to_clipboard_on_click(); });
    }
    if (Bar_Item* highlight = find_item(QStringLiteral("btn_selected_color")))
        connect(highlight, &QAction::triggered, this, [this] { btn_selected_color_click(); });
    // The colour button's drop-down ends with the command that takes the plug-ins' colours away.
    Bar_Item* colours = find_item(QStringLiteral("btn_use_colors"));
    if (colours == nullptr || manager == nullptr) return;
    QMenu* menu = colours->DropDownMenu();
    // The button keeps its switch; its arrow opens the drop-down.
    if (colours->ButtonStyle() == Bar_Button_Style::bsChecked)
        colours->set_button_style(Bar_Button_Style::bsCheckedDropDown);
    if (menu == nullptr) {
        menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("popup_use_colors"));
        colours->set_drop_down_menu(menu);
    }
    Bar_Item* restore =
        manager->add(QStringLiteral("btn_restore_default_colors"),
                     item_text("btn_restore_default_colors", QStringLiteral("Przywróć domyślne kolory")));
    restore->setShortcut(QKeySequence(Qt::Key_F2));
    addAction(restore);
    bind_colour_source_commands(*menu);
    // Not isEmpty(): that counts shown entries, and the colour sources stay hidden until a model
    // that has them is open. A separator with nothing shown above it is not drawn.
    if (!menu->actions().isEmpty()) menu->addSeparator();
    menu->addAction(restore);
    connect(restore, &QAction::triggered, this, [this] { btn_restore_default_colors_click(); });
}
