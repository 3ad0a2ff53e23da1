// plugin::Plugin_Timer: a timer a plug-in asked for; each tick calls the plug-in's
// function with the value it chose. The container owns every one.
#pragma once

#include "platform/forms/callback_timer.h"
#include "plugins/plugin_interface.h"

namespace plugin {

class Plugin_Timer {
public:
    // Running from the start, unless the interval is 0.
    Plugin_Timer(std::uint32_t interval_ms, Timer_Fn callback, std::int32_t user);
    void on_plugin_timer();

    Timer_Fn callback;
    std::int32_t user;
    Callback_Timer timer;
};

} // namespace plugin
