// The framework's table of the viewer's functions, bound by name at attach and
// read-only afterwards, and the call through one of its places.
#pragma once

#include "generated/host_api_names.h"

namespace cpp {

struct Host_Api {
    void* pointers[host_fn::count] = {};
    bool main_done = false;
    bool late_done = false;
};
extern Host_Api host_api;

// Calls the function at Index as type Fn; 0 (false, null) without it.
template <unsigned Index, typename Fn, typename... A> auto call_host(A... args) {
    using R = decltype(static_cast<Fn>(nullptr)(args...));
    const auto fn = reinterpret_cast<Fn>(host_api.pointers[Index]);
    if (fn == nullptr) return R();
    return fn(args...);
}

} // namespace cpp
