// The progress helpers of long operations: each opens a wait window of the
// installed UI services, drives it and closes it when it is destroyed. With
// progress dialogs off every call does nothing and the position calls say "go on".
// GUI thread only: the position calls process window events, so callers must
// expect re-entrant events during them.
#pragma once

#include "core/ui_services.h"

#include <memory>

// Set once at start-up when the program runs with "-no_progress": every
// Double_Progress_Bar made afterwards shows no window (Progress_Bar still does).
void set_no_progress(bool on);
bool no_progress();

class Common_Bar {
public:
    // bar_count 1 or 2; the text is numbered message message_number with args.
    // With open false no window is made.
    Common_Bar(int bar_count, bool show_stop, int message_number, const Message_Args& args = {},
               bool open = true);
    virtual ~Common_Bar();
    Common_Bar(const Common_Bar&) = delete;
    Common_Bar& operator=(const Common_Bar&) = delete;

    // 1 or 2: the text line that belongs to the last bar.
    int bar_count() const { return bar_count_; }
    // Finishes and frees the window; later calls do nothing.
    void close();
    void set_caption(const UnicodeString& text);
    // The text line of the last bar.
    void set_text(const UnicodeString& text);

    // False once the user pressed stop.
    bool set_position(int percent, bool forced = false);
    bool set_position2(int percent, bool forced = false);
    void set_line_text(int line, const UnicodeString& text);
    bool is_shown() const { return bar_ != nullptr; }

private:
    std::unique_ptr<Wait_Bar> bar_;
    int bar_count_;
};

// One bar that shows percentages of a total, or counts steps.
class Progress_Bar : public Common_Bar {
public:
    Progress_Bar(int steps, bool show_stop, int message_number, const Message_Args& args = {});

    using Common_Bar::set_text;
    // The text line of the bar from numbered message message_number.
    void set_text(int message_number, const Message_Args& args = {});
    // value * 100 / total when a total is set (value taken as unsigned), else
    // value itself, as the bar's percentage. False once stop was pressed.
    bool set_percent(int value, bool force = false);
    // With count not 0: the step count becomes count (grows by it with add), the
    // current step 0, and the answer is true. With count 0: the next step's
    // percentage; false when there are no steps or the current step is past them.
    bool step(bool force = false, int count = 0, bool add = false);
    // Shows the current step as a percentage of the steps (forced), then adds
    // step. Returns false once stop was pressed, and false without showing
    // anything when there are no steps or they are used up.
    bool advance(int step = 1);
    int current_step() const { return current_; }

    int total = 0; // 0: positions are percentages already

private:
    int steps_;
    int current_ = 0;
};

// Two bars: the lower one for the current part of the work, the upper one for
// the whole of it when overall_total is set. Silent with "-no_progress".
class Double_Progress_Bar : public Common_Bar {
public:
    explicit Double_Progress_Bar(int message_number, const Message_Args& args = {}, bool show_stop = true);

    // Lower bar at value * 100 / first_total (value itself when first_total is
    // 0); with overall_total set and value not 0 the upper bar at
    // (value + 100 * steps_done) / overall_total. False once stop was pressed.
    bool set_position(int value, bool forced = false);
    // steps_done becomes value; the upper bar at value * 100 / overall_total
    // (value itself when that is 0).
    bool set_inner_position(int value, bool forced = false);
    // One more part done.
    bool step_inner();
    // The first text line from numbered message message_number.
    void set_text(int message_number, const Message_Args& args = {});
    void set_text1(const UnicodeString& text);
    // The second text line, above the upper bar.
    void set_text2(const UnicodeString& text);

    int first_total = 0;
    int overall_total = 0; // parts times steps per part; 0 leaves the upper bar alone
    int steps_done = 0;
};
