/*
 * Helpers without state of their own: centring arithmetic, reading and building comma-separated
 * lists, and two ways of dealing with the insert mode of edits.
 */
#include "core/ui/Winlibkv.h"

#include "platform/forms/app_messages.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

#include <cstdlib>

namespace {

QSize screen_size() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->geometry().size() : QSize(0, 0);
}

} // namespace

// A width of 500 on a screen of 1920 gives 710; a window wider than the screen gives a negative
// position.
int center_x(int width, int screen_width) {
    if (screen_width == -1) screen_width = screen_size().width();
    return (screen_width - width) / 2;
}

int center_y(int height, int screen_height) {
    if (screen_height == -1) screen_height = screen_size().height();
    return (screen_height - height) / 2;
}

// From "12, 7, 3" it returns 12 and leaves " 7, 3"; the next call skips the leading blank and
// returns 7.
int take_int_item(std::string& text, int default_value) {
    if (text.empty()) return default_value;
    const int value = static_cast<int>(std::atol(text.c_str()));
    const std::size_t comma = text.find(',');
    text = comma == std::string::npos ? std::string() : text.substr(comma + 1);
    return value;
}

void append_item(std::string& text, const std::string& item, const char* delimiter) {
    if (item.empty()) return;
    if (!text.empty()) {
        text += delimiter != nullptr ? delimiter : ",";
        text += ' ';
    }
    text += item;
}

void append_int_item(std::string& text, int value) {
    append_item(text, std::to_string(value));
}

// The key is cleared only after the hook accepts the message, so a refused Insert stays available
// to the caller.
bool send_insert_mode_key(bool insert_mode, int& key, Qt::KeyboardModifiers modifiers) {
    constexpr Qt::KeyboardModifiers held = Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier;
    if (key != Qt::Key_Insert || (modifiers & held) || !has_app_message_hook()) return false;
    Window_Message message{WM_INSERT_MODE_KEY, 0, insert_mode ? 0 : 1, 0, false};
    if (!call_app_message_hook(message)) return false;
    key = 0;
    return true;
}

void set_insert_mode_in(QWidget* control, bool insert_mode) {
    if (control == nullptr) return;
    for (QWidget* child : control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The interface is unrelated to QWidget, so only a dynamic cast can find it. The control
        // passed in is not switched itself.
        if (auto* edit = dynamic_cast<Insert_Mode_Control*>(child)) edit->set_insert_mode(insert_mode);
        set_insert_mode_in(child, insert_mode);
    }
}
