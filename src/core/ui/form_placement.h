// A form as the settings' window placements see it: the placement is read from
// and applied to the form's client geometry, and the desktop is the union of
// all screens.
#pragma once

#include "core/kv_windows_config.h"

class QWidget;

class Form_Placement final : public Window_Placement_Target {
public:
    explicit Form_Placement(QWidget& form) : form_(form) {}

    Window_Rect desktop_rect() const override;
    void set_left(int left) override;
    void set_top(int top) override;
    void set_width(int width) override;
    void set_height(int height) override;
    int width() const override;
    int height() const override;
    void set_window_state(Window_State state) override;
    bool placement(Window_State& state, Window_Rect& current, Window_Rect& normal) const override;

private:
    QWidget& form_;
};

// The placements that every TIniForm restores and stores (the settings' window
// list, set at start-up); null until then. GUI thread only.
void set_window_config(KV_windows_config* config);
KV_windows_config* window_config();
