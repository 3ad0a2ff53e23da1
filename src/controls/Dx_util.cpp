/*
 * Connects a menu to a control, loads pictures from the Qt resources and empties the action lists
 * of bars. A KV grid receives the menu in its own fields and opens it itself; for another control
 * TdxPopup listens to the context-menu signal and calls Popup.
 */
#include "controls/Dx_util.h"

#include "controls/Kv_standard_grid.h"

#include <QtCore/QFile>
#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>

bool load_png_resource_bitmap(QPixmap& bitmap, const QString& name, const QString& type) {
    QFile file(QStringLiteral(":/%1/%2").arg(type, name));
    if (!file.open(QIODevice::ReadOnly)) return false;
    QImage image;
    if (!image.loadFromData(file.readAll(), "PNG")) return false;
    bitmap = QPixmap::fromImage(image);
    return true;
}

void clear_bar_item_links(QWidget& links) {
    QList<QAction*> all = links.actions();
    // Deleting a QAction also takes it off the widget; the loop runs over a copy of the list, so
    // its indexes stay valid.
    for (qsizetype i = all.size() - 1; i >= 0; --i)
        delete all[i];
    // Items owned elsewhere and shared are gone too; what is left are links to
    // items that a deletion above could not reach (none in practice).
    for (QAction* a : links.actions())
        links.removeAction(a);
}

void remove_unnamed_item_links(QWidget& links) {
    QList<QAction*> all = links.actions();
    for (qsizetype i = all.size() - 1; i >= 0; --i)
        if (all[i]->objectName().isEmpty()) delete all[i];
}

// The control's window owns this object; without a control it has no parent.
TdxPopup::TdxPopup(QWidget* control, Ribbon* ribbon, QMenu* menu)
    : QObject(control ? control->window() : nullptr), control_(control), ribbon_(ribbon), menu_(menu) {
    if (!control) return;
    if (auto* grid = dynamic_cast<KV_standard_grid*>(control)) {
        grid->PopupMenu = menu;
        grid->PopupMenuHead = menu;
        return;
    }
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(control, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The QPointer turns null when the control is destroyed. The signal gives widget
        // coordinates, Popup wants screen ones.
        if (control_) {
            QPoint global = control_->mapToGlobal(pos);
            Popup(global.x(), global.y());
        }
    });
}

void TdxPopup::Popup(int x, int y) {
    if (menu_) menu_->popup(QPoint(x, y));
}
