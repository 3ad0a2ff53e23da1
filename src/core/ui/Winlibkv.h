// Small services for the program's forms: centring on the screen, lists of
// integers kept in one settings text ("12, 7, 3"), the edits' Insert key handed
// to the application, and the typing mode of all edits of a form at once.
#pragma once

#include <QtCore/Qt>

#include <string>

class QWidget;

// What an edit offers so that a form can switch its typing mode; the KV edits
// implement it.
class Insert_Mode_Control {
public:
    virtual ~Insert_Mode_Control() = default;
    virtual void set_insert_mode(bool insert_mode) = 0;
};

// (screen width - width) / 2; the primary screen's width when screen_width is -1.
int center_x(int width, int screen_width = -1);
int center_y(int height, int screen_height = -1);

// The integer at the start of text (0 when it has no digits), or default_value
// when text is empty; text loses everything up to and including its first ","
// (all of it when it has none).
int take_int_item(std::string& text, int default_value);
// Appends item after the delimiter ("," when null) and a blank, or alone when
// text is empty; an empty item changes nothing.
void append_item(std::string& text, const std::string& item, const char* delimiter = nullptr);
void append_int_item(std::string& text, int value);

// Offers the Insert key (without Shift, Alt and Ctrl) of an edit in insert_mode
// to the application's message hook as message 5032 with lParam the toggled
// mode; when the hook handles it, key becomes 0 and the answer is true. Any other
// key, modifier or a missing hook: false, key unchanged.
bool send_insert_mode_key(bool insert_mode, int& key, Qt::KeyboardModifiers modifiers);

// Sets the typing mode of every edit below control (recursively); other
// controls are left alone. A null control does nothing.
void set_insert_mode_in(QWidget* control, bool insert_mode);
