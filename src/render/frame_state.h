// Frame_State: the progressive frame's pass number, resume index and time budget (placeholder until
// the frame state unit lands).
#pragma once

#include <cstdint>

class Frame_State {
public:
    static constexpr uint8_t last_pass = 17;
    uint8_t pass = 0;
    uint32_t resume_index = 0;
    uint32_t plane_index = 0;
    uint32_t check_interval = 1000;
    double time_budget = 0.25;
    uint8_t restart = 0;
    uint8_t interaction = 0;
    uint8_t offscreen = 0;
    uint32_t offscreen_options = 0;
    double frame_time = 0;
    double last_frame_time = 0;
};
