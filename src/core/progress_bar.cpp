#include "core/progress_bar.h"

Common_Bar::Common_Bar(int bar_count, bool show_stop, int message_number, const Message_Args& args)
    : bar_(ui_services().create_wait_bar()) {
    if (bar_) bar_->start(bar_count, show_stop, message_number, args);
}

Common_Bar::~Common_Bar() {
    if (bar_) bar_->finish();
}

bool Common_Bar::set_position(int percent, bool forced) {
    return bar_ ? bar_->set_position(percent, forced) : true;
}

bool Common_Bar::set_position2(int percent, bool forced) {
    return bar_ ? bar_->set_position2(percent, forced) : true;
}

void Common_Bar::set_line_text(int line, const UnicodeString& text) {
    if (bar_) bar_->set_line_text(line, text);
}

Progress_Bar::Progress_Bar(int steps, bool show_stop, int message_number, const Message_Args& args)
    : Common_Bar(1, show_stop, message_number, args), steps_(steps) {}

bool Progress_Bar::advance(int step) {
    if (!is_shown()) return true;
    if (steps_ <= 0 || current_ >= steps_) return false;
    const bool go_on = set_position(static_cast<int>(100LL * current_ / steps_), true);
    current_ += step;
    return go_on;
}

Double_Progress_Bar::Double_Progress_Bar(int message_number, const Message_Args& args, bool show_stop)
    : Common_Bar(2, show_stop, message_number, args) {}

bool Double_Progress_Bar::set_position(int value, bool forced) {
    const long long first = first_total != 0 ? 100LL * value / first_total : value;
    bool go_on = Common_Bar::set_position(static_cast<int>(first), forced);
    if (overall_total != 0 && value != 0) {
        const long long overall = (value + 100LL * steps_done) / overall_total;
        go_on = Common_Bar::set_position2(static_cast<int>(overall), forced) && go_on;
    }
    return go_on;
}

void Double_Progress_Bar::set_text(int message_number, const Message_Args& args) {
    if (is_shown()) set_line_text(1, ui_services().message_text(message_number, args));
}

void Double_Progress_Bar::set_text2(const UnicodeString& text) {
    set_line_text(2, text);
}
