// The progress windows' window: the core library's progress helpers
// (Common_Bar, Progress_Bar, Double_Progress_Bar) drive a Wait_Bar; this one
// opens the wait window Tdlg_wait_bar for them. GUI thread only.
#pragma once

#include "core/ui_services.h"

#include <memory>

class Tdlg_wait_bar;

class Wait_Window_Bar final : public Wait_Bar {
public:
    Wait_Window_Bar();
    ~Wait_Window_Bar() override;

    // Opens the window in mode (the bar count), shows it and paints it at once.
    void start(int mode, bool show_stop, int message_number, const Message_Args& args) override;
    bool set_position(int percent, bool forced) override;
    bool set_position2(int percent, bool forced) override;
    void set_line_text(int line, const UnicodeString& text) override;
    void set_caption(const UnicodeString& caption) override;
    void finish() override;

    Tdlg_wait_bar& window() { return *window_; }

private:
    std::unique_ptr<Tdlg_wait_bar> window_;
};
