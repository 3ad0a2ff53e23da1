// Tdlg_wait_bar: the window a long operation on the GUI thread shows while it
// works: a text, one or two progress bars (an animation when there is nothing to
// measure) and a stop button. Its progress calls keep the program alive by
// processing pending events at most every 200 ms unless the percentage changes;
// once stop was pressed they answer false. While it is shown the program's other
// windows take no input and the plain timers of all forms are paused.
// GUI thread only; the progress calls make the program re-entrant.
#pragma once

#include "core/ui/TSizeForm.h"
#include "core/ui_services.h"
#include "platform/forms/plain_timer.h"

#include <QtCore/QPointer>

#include <cstdint>
#include <functional>
#include <vector>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

class Tdlg_wait_bar : public TSizeForm {
public:
    // Milliseconds of a monotonic clock; the tests drive their own.
    using Clock = std::function<std::uint32_t()>;
    static constexpr std::uint32_t process_interval_ms = 200;
    static constexpr int min_bar_width = 500;

    // Centred on owner_control when shown (on the screen when null).
    explicit Tdlg_wait_bar(QWidget* owner_control = nullptr);
    ~Tdlg_wait_bar() override;

    // Mode 0 text with animation, 1 one bar, 2 two bars; the text is numbered
    // message message_number formatted with args.
    void set_mode(int mode, bool show_stop, int message_number, const Message_Args& args);
    // set_mode, then disables the program's other windows and shows itself (not modal).
    bool start(int mode, bool show_stop, int message_number, const Message_Args& args);
    // Enables the windows start disabled, activates the window that was active, hides.
    void finish();

    // For a last step that cannot be stopped: Cancel greys, and the window paints at once (the
    // step gives no progress calls that would paint it).
    void show_cannot_stop();

    bool keep_alive();
    bool set_position(int percent, bool force = false);
    bool set_position2(int percent, bool force = false);
    // Line 0 the animation text, 1 the text of the lower bar, 2 of the upper bar.
    void set_line_text(int line, const UnicodeString& text);

    void suspend_timers();
    void resume_timers();

    void apply_design() override;

    int mode() const { return mode_; }
    bool stopped() const { return stopped_; }
    int position() const { return main_position_; }
    int position2() const { return second_position_; }
    void set_clock(Clock clock) { clock_ = std::move(clock); }
    QPushButton* stop_button() const { return btn_stop; }
    QProgressBar* lower_bar() const { return progress; }
    QProgressBar* upper_bar() const { return progress_main; }
    QLabel* line_label(int line) const;

    void btn_stop_click();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void build();
    void process_messages();
    std::uint32_t tick() const;
    void centre_on_owner();

    QFrame* pnl_stop = nullptr;
    QPushButton* btn_stop = nullptr;
    QLabel* lbl_remaining_time = nullptr;
    QFrame* pnl_main = nullptr;
    QFrame* pnl_wait_bar = nullptr;
    QProgressBar* animate = nullptr;
    QLabel* lbl_wait_bar = nullptr;
    QFrame* pnl_progress_main = nullptr;
    QLabel* lbl_progress_main = nullptr;
    QProgressBar* progress_main = nullptr;
    QFrame* pnl_progress = nullptr;
    QLabel* lbl_progress = nullptr;
    QProgressBar* progress = nullptr;

    int mode_ = 0;
    bool show_stop_ = false;
    bool stopped_ = false;
    QPointer<QWidget> owner_window_;
    QPointer<QWidget> previous_active_;
    std::vector<QPointer<QWidget>> disabled_windows_;
    std::uint32_t main_clock_ = 0;
    std::uint32_t second_clock_ = 0;
    int main_position_ = 0;
    int second_position_ = 0;
    Paused_Timers paused_timers_;
    Clock clock_;
};
