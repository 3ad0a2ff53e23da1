/*
 * Passes each progress call on to the wait window it owns, which exists from construction on but
 * is opened by start.
 */
#include "controls/Mswaitba.h"

#include "core/ui/Tdlg_wait_bar.h"
#include "platform/forms/qt_strings.h"

Wait_Window_Bar::Wait_Window_Bar() : window_(std::make_unique<Tdlg_wait_bar>(nullptr)) {}

// Defined here, where Tdlg_wait_bar is a complete type, as unique_ptr needs that to delete it.
Wait_Window_Bar::~Wait_Window_Bar() = default;

void Wait_Window_Bar::start(int mode, bool show_stop, int message_number, const Message_Args& args) {
    window_->start(mode, show_stop, message_number, args);
    // Paints immediately, so the window appears even if the caller works on without returning to
    // the event loop.
    window_->repaint();
}

bool Wait_Window_Bar::set_position(int percent, bool forced) {
    return window_->set_position(percent, forced);
}

bool Wait_Window_Bar::set_position2(int percent, bool forced) {
    return window_->set_position2(percent, forced);
}

void Wait_Window_Bar::set_line_text(int line, const UnicodeString& text) {
    window_->set_line_text(line, text);
}

void Wait_Window_Bar::set_caption(const UnicodeString& caption) {
    window_->setWindowTitle(to_qstring(caption));
}

void Wait_Window_Bar::finish() {
    window_->finish();
}
