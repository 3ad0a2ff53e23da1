// The mouse input the OpenGL control hands to the renderer: the button and the shift state, with
// positions in client pixels, y from the top.
#pragma once

#include <cstdint>

enum class Mouse_Button : uint8_t { left, right, middle };

// Bits of the shift state.
enum Shift_Bits : unsigned {
    shift_key = 1,
    alt_key = 2,
    ctrl_key = 4,
    left_button = 8,
    right_button = 16,
    middle_button = 32,
    double_click = 64,
};

// The shift state's bit of a button.
constexpr unsigned button_flag(Mouse_Button b) {
    return b == Mouse_Button::left ? left_button : b == Mouse_Button::right ? right_button : middle_button;
}
