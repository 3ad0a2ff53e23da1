// The progress helpers of long operations: each opens a wait window of the
// installed UI services, drives it and closes it when it is destroyed. With
// progress dialogs off every call does nothing and the position calls say "go on".
#pragma once

#include "core/ui_services.h"

#include <memory>

class Common_Bar {
public:
    // bar_count 1 or 2; the text is numbered message message_number with args.
    Common_Bar(int bar_count, bool show_stop, int message_number, const Message_Args& args = {});
    virtual ~Common_Bar();
    Common_Bar(const Common_Bar&) = delete;
    Common_Bar& operator=(const Common_Bar&) = delete;

    // False once the user pressed stop.
    bool set_position(int percent, bool forced = false);
    bool set_position2(int percent, bool forced = false);
    void set_line_text(int line, const UnicodeString& text);
    bool is_shown() const { return bar_ != nullptr; }

private:
    std::unique_ptr<Wait_Bar> bar_;
};

// One bar that counts steps.
class Progress_Bar : public Common_Bar {
public:
    Progress_Bar(int steps, bool show_stop, int message_number, const Message_Args& args = {});

    // Shows the current step as a percentage of the steps (forced), then adds
    // step. Returns false once stop was pressed, and false without showing
    // anything when there are no steps or they are used up.
    bool advance(int step = 1);
    int current_step() const { return current_; }

private:
    int steps_;
    int current_ = 0;
};

// Two bars: the first for the current part of the work, the second for the
// whole of it when overall_total is set.
class Double_Progress_Bar : public Common_Bar {
public:
    explicit Double_Progress_Bar(int message_number, const Message_Args& args = {}, bool show_stop = true);

    // First bar at value * 100 / first_total (value itself when first_total is
    // 0); with overall_total set and value not 0 the second bar at
    // (value + 100 * steps_done) / overall_total. False once stop was pressed.
    bool set_position(int value, bool forced = false);
    // The first text line from numbered message message_number.
    void set_text(int message_number, const Message_Args& args = {});
    // The second text line, above the second bar.
    void set_text2(const UnicodeString& text);

    int first_total = 0;
    int overall_total = 0; // parts times steps per part; 0 leaves the second bar alone
    int steps_done = 0;
};
