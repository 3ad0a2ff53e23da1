// The link between an in-cell editor control and the KV editors grid it serves:
// it knows its grid and hands the editor's exit keys to it.
#pragma once

#include "controls/Kv_editors_grid.h"

#include <QtCore/QPointer>
#include <QtCore/Qt>

class QWidget;
class QChar;

class KV_grid_capability {
public:
    explicit KV_grid_capability(QWidget* control) : control(control) {}
    ~KV_grid_capability();
    KV_grid_capability(const KV_grid_capability&) = delete;
    KV_grid_capability& operator=(const KV_grid_capability&) = delete;

    // Attaches the editor to grid (none detaches): the editor goes onto the grid's
    // cells (a combo beside the grid), loses its 3-D border and leaves the tab order.
    void set_grid(KV_editors_grid* grid);
    bool attached() const { return grid != nullptr; }
    // Tab, Enter, Escape, Up and Down are the grid's: they are remembered and the
    // grid is asked to take the focus; true when the key went to the grid.
    bool key_down(int key, Qt::KeyboardModifiers shift);
    // Swallows Enter (with a beep when BeepOnEnter is on).
    void key_press(QChar& ch);
    // The editor lost the focus: it is hidden and the grid goes on with the exit key.
    void do_exit();

    QPointer<KV_editors_grid> grid;
    QWidget* control;
    int exitKey = 0;
    // The editor refused its last exit and takes the focus back; the grid keeps it open.
    bool exitRefused = false;
    Qt::KeyboardModifiers exitShift;
    static bool BeepOnEnter;
};
