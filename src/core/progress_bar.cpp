/*
 * Drives the wait windows of long operations. Common_Bar owns the window and passes texts and
 * positions on to it; once it holds none, texts are dropped and positions answer true. The two
 * derived classes turn steps or amounts into whole percentages first, then hand them to
 * Common_Bar. The switch behind no_progress is read only while a Double_Progress_Bar is
 * constructed, so changing it leaves existing bars as they are.
 */
#include "core/progress_bar.h"

#include <atomic>

namespace {

std::atomic<bool> no_progress_flag{false};

} // namespace

void set_no_progress(bool on) {
    no_progress_flag.store(on, std::memory_order_relaxed);
}

bool no_progress() {
    return no_progress_flag.load(std::memory_order_relaxed);
}

Common_Bar::Common_Bar(int bar_count, bool show_stop, int message_number, const Message_Args& args, bool open)
    : bar_(open ? ui_services().create_wait_bar() : nullptr), bar_count_(bar_count) {
    if (bar_) bar_->start(bar_count, show_stop, message_number, args);
}

Common_Bar::~Common_Bar() {
    close();
}

void Common_Bar::close() {
    // The destructor comes here again after an explicit close and must find nothing left to
    // finish.
    if (!bar_) return;
    bar_->finish();
    bar_.reset();
}

void Common_Bar::set_caption(const UnicodeString& text) {
    if (bar_) bar_->set_caption(text);
}

void Common_Bar::set_text(const UnicodeString& text) {
    set_line_text(bar_count_, text);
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

void Progress_Bar::set_text(int message_number, const Message_Args& args) {
    if (is_shown()) Common_Bar::set_text(ui_services().message_text(message_number, args));
}

bool Progress_Bar::set_percent(int value, bool force) {
    int percent = value;
    // The product is taken in double because it can pass the int range: 30000000 of 60000000 goes
    // through 3000000000 to give 50.
    if (total != 0)
        percent = static_cast<int>(static_cast<double>(static_cast<unsigned>(value)) * 100.0 / total);
    return set_position(percent, force);
}

bool Progress_Bar::step(bool force, int count, bool add) {
    if (count != 0) {
        steps_ = add ? steps_ + count : count;
        current_ = 0;
        return true;
    }
    if (steps_ == 0 || current_ > steps_) return false;
    ++current_;
    // total must be 0 here, or set_percent would scale this percentage a second time. Counting
    // comes before showing, so the first of 4 steps shows 25, where advance starts at 0.
    return set_percent(static_cast<int>(100LL * current_ / steps_), force);
}

bool Progress_Bar::advance(int step) {
    if (!is_shown()) return true;
    if (steps_ <= 0 || current_ >= steps_) return false;
    const bool go_on = set_percent(static_cast<int>(100LL * current_ / steps_), true);
    // The step counts even when stop was pressed.
    current_ += step;
    return go_on;
}

Double_Progress_Bar::Double_Progress_Bar(int message_number, const Message_Args& args, bool show_stop)
    : Common_Bar(2, show_stop, message_number, args, !no_progress()) {}

bool Double_Progress_Bar::set_position(int value, bool forced) {
    if (!is_shown()) return true;
    const long long first = first_total != 0 ? 100LL * value / first_total : value;
    if (!Common_Bar::set_position(static_cast<int>(first), forced)) return false;
    // value enters unscaled, not as the lower bar's percentage: value 50 with steps_done 1 and
    // overall_total 4 gives 150 / 4, so 37.
    if (overall_total != 0 && value != 0) {
        const long long overall = (value + 100LL * steps_done) / overall_total;
        return Common_Bar::set_position2(static_cast<int>(overall), false);
    }
    return true;
}

bool Double_Progress_Bar::set_inner_position(int value, bool forced) {
    if (!is_shown()) return true;
    // set_position builds on this count. Without a window it stays unchanged, so step_inner does
    // not count then.
    steps_done = value;
    const long long overall = overall_total != 0 ? 100LL * value / overall_total : value;
    return Common_Bar::set_position2(static_cast<int>(overall), forced);
}

bool Double_Progress_Bar::step_inner() {
    return set_inner_position(steps_done + 1, false);
}

void Double_Progress_Bar::set_text(int message_number, const Message_Args& args) {
    if (is_shown()) set_line_text(1, ui_services().message_text(message_number, args));
}

void Double_Progress_Bar::set_text1(const UnicodeString& text) {
    set_line_text(1, text);
}

void Double_Progress_Bar::set_text2(const UnicodeString& text) {
    set_line_text(2, text);
}
