// Copying the GlobalIds of the selected objects to the clipboard.
#include "app/Ifc_view_3d.h"

#include "model/product/ifc_tree_node.h"
#include "platform/forms/ribbon/bar_item.h"
#include "render/ifc_renderer.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

// Puts the ids of the selected nodes on the clipboard, each followed by a semicolon; nodes without
// an id are skipped, and if none has one the clipboard gets an empty text.
void Tfrm_ifc_view::btn_copy_guid_to_clipboard_on_click() {
    QString text;
    for (const Ifc_Tree_Node* node : renderer().selected_nodes)
        if (const char16_t* id = node->get_global_id(); id != nullptr && id[0] != 0)
            text += QString::fromUtf16(id) + u';';
    QGuiApplication::clipboard()->setText(text);
}

void Tfrm_ifc_view::bind_guid_command() {
    Bar_Item* copy = find_item(QStringLiteral("btn_copy_guid_to_clipboard"));
    // Without the button there is neither shortcut nor handler.
    if (copy == nullptr) return;
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    connect(copy, &QAction::triggered, this, [this] { btn_copy_guid_to_clipboard_on_click(); });
}
