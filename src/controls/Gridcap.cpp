#include "controls/Gridcap.h"

#include "controls/Kv_editors_grid.h"
#include "controls/Kv_line_edit.h"
#include "controls/Kv_multi_edit.h"
#include "platform/forms/window_messages.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>

bool KV_grid_capability::BeepOnEnter = false;

KV_grid_capability::~KV_grid_capability() {
    if (grid) grid->RemoveEditor(control);
}

void KV_grid_capability::set_grid(KV_editors_grid* g) {
    grid = g;
    if (g == nullptr) return;
    g->editor_bound(control);
    // A combo box's list would be clipped inside the grid, so it lives beside it;
    // the other editors sit on the cells, inside the scrolled part of the grid.
    QWidget* parent = qobject_cast<QComboBox*>(control) != nullptr ? g->parentWidget() : g->viewport();
    if (parent != nullptr && control->parentWidget() != parent) control->setParent(parent);
    // Over a cell the editor is flat: the grid lines are its frame.
    if (auto* edit = dynamic_cast<KV_standard_edit*>(control)) edit->set_ctl3d(false);
    if (auto* memo = dynamic_cast<KV_multi_edit*>(control)) {
        memo->set_ctl3d(false);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    control->setFocusPolicy(Qt::ClickFocus);
}

bool KV_grid_capability::key_down(int key, Qt::KeyboardModifiers shift) {
    const bool exit_key = key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return ||
                          key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Up ||
                          key == Qt::Key_Down;
    if (!grid || !exit_key) {
        exitKey = 0;
        return false;
    }
    exitKey = key;
    exitShift = shift;
    post_message(grid, WM_GRID_TAKE_FOCUS);
    return true;
}

void KV_grid_capability::key_press(QChar& ch) {
    if (ch == QChar(u'\r')) {
        ch = QChar();
        if (BeepOnEnter) QApplication::beep();
    }
}

void KV_grid_capability::do_exit() {
    exitRefused = false;
    if (grid) {
        control->hide();
        grid->lastKey = exitKey;
        grid->editor_exit();
        grid->UpdateRowHeight(grid->getRow(), false);
        if (exitKey == Qt::Key_Up || exitKey == Qt::Key_Down) grid->grid_key_down(exitKey, exitShift);
    }
    exitKey = 0;
}
