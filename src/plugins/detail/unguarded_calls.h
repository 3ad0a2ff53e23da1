// The exports whose work may call the plug-in back during the call (its own
// callbacks must reach it then) or that touch nothing the guard protects.
#pragma once

#include "plugins/detail/api_calls.h"

namespace plugin {

// As marshalled, without the guard: the plug-in's callbacks that the work causes reach it
// (its texts checked as there).
template <typename R, typename Work, typename... A>
R marshalled_unguarded(std::uint8_t operation, Api_Handle handle, Work work, A... args) noexcept {
    const Plugin_Call_Scope call(handle.function, handle.caller);
    try {
        if (is_plugin_main_thread()) {
            PluginContainer* host = api_host();
            Plugin* p = known_plugin(host, handle.holder);
            if (p == nullptr || !(text_parameter_ends(*p, handle.function, args) && ...)) return R();
            return work(*p, args...);
        }
        const std::uint64_t packed[5] = {to_slot(args)...};
        const std::uint64_t result = marshal_plugin_call(handle.holder, operation, packed);
        if constexpr (std::is_void_v<R>)
            return (void)result;
        else
            return from_slot<R>(result);
    } catch (...) {
        return R();
    }
}

} // namespace plugin
