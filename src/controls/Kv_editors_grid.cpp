#include "controls/Kv_editors_grid.h"

#include "platform/forms/window_messages.h"

bool KV_editors_grid::event(QEvent* event) {
    if (event->type() == Window_Message_Event::event_type()) {
        auto* message = static_cast<Window_Message_Event*>(event);
        if (message->message().message == WM_GRID_TAKE_FOCUS) {
            setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return QWidget::event(event);
}
