/*
 * Reads and changes the position, size and window state of one Qt widget for the settings' window
 * placements, and holds the process-wide pointer to the list of those placements. Each setter
 * changes one value and passes the widget's present value for its partner, so left, top, width and
 * height can be applied in any order.
 */
#include "core/ui/form_placement.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

namespace {

KV_windows_config* installed_config = nullptr;

Window_Rect to_rect(const QRect& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}

} // namespace

Window_Rect Form_Placement::desktop_rect() const {
    // The union starts from a null rectangle, which united() ignores. Two 1920x1080 screens side
    // by side give {0, 0, 3840, 1080}; a screen to the left of the primary one makes x negative.
    QRect desktop;
    for (const QScreen* screen : QGuiApplication::screens())
        desktop = desktop.united(screen->geometry());
    return to_rect(desktop);
}

void Form_Placement::set_left(int left) {
    form_.move(left, form_.y());
}

void Form_Placement::set_top(int top) {
    form_.move(form_.x(), top);
}

void Form_Placement::set_width(int width) {
    form_.resize(width, form_.height());
}

void Form_Placement::set_height(int height) {
    form_.resize(form_.width(), height);
}

int Form_Placement::width() const {
    return form_.width();
}

int Form_Placement::height() const {
    return form_.height();
}

void Form_Placement::set_window_state(Window_State state) {
    switch (state) {
    case Window_State::maximised:
        form_.setWindowState(Qt::WindowMaximized);
        break;
    case Window_State::minimised:
        form_.setWindowState(Qt::WindowMinimized);
        break;
    case Window_State::normal:
        form_.setWindowState(Qt::WindowNoState);
        break;
    }
}

bool Form_Placement::placement(Window_State& state, Window_Rect& current, Window_Rect& normal) const {
    const Qt::WindowStates states = form_.windowState();
    // Qt can set both flags at once, so the order decides: a maximised window that was then
    // minimised is reported as maximised.
    state = states & Qt::WindowMaximized   ? Window_State::maximised
            : states & Qt::WindowMinimized ? Window_State::minimised
                                           : Window_State::normal;
    current = {form_.x(), form_.y(), form_.width(), form_.height()};
    // Qt keeps the restored rectangle of a maximised or minimised window; it is
    // empty for a window that never left the normal state.
    const QRect restored = form_.normalGeometry();
    normal = restored.isValid() && state != Window_State::normal ? to_rect(restored) : current;
    return true;
}

void set_window_config(KV_windows_config* config) {
    // Only the pointer is stored; the caller keeps ownership.
    installed_config = config;
}

KV_windows_config* window_config() {
    return installed_config;
}
