// How an exported function of the plug-in API reaches its plug-in: the thread
// test, the handle checked against the container's own list, the guard that
// holds the plug-in's events back, the packing of a call into a record carried to
// the GUI thread, and the catch that keeps every exception on this side.
#pragma once

#include "geometry/math_types.h"
#include "platform/fatal_signals.h"
#include "plugins/Ifc_plugin.h"
#include "plugins/detail/counted_input.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

class IfcRenderer;
class Ifc_Product;

namespace plugin {

// The 3D view the plug-ins change (null for none), and the product of the object
// an id names (null for an unknown id and for an object without product).
IfcRenderer* view_of(const Plugin& p);
Ifc_Product* product_of(const Plugin& p, std::uint64_t id);

struct Camera_Pos;
// The length unit of the open model's project in metres (its first top-level node's
// project); 0 without a model or project.
double model_length_factor(const Plugin& p);
// Where a camera record puts the view's camera. A negative scale (the one get_camera_pos
// writes) is the camera as the view keeps it: the scale's size, the points less
// coordinate_offset. A positive scale with a positive length factor (model_length_factor)
// counts in metres: the scale is divided by the factor and the points lose
// coordinate_offset divided by it. Any other scale: its size, the offset as it stands.
struct Camera_Placement {
    OpenGL::Vector3d position, centre;
    double scale = 0;
};
Camera_Placement camera_placement(const Camera_Pos& record, double length_factor);
// Why a camera record cannot be shown, null when it can: a scale of 0 draws the scene
// as one point, and a perspective eye standing on the point it turns about has no
// direction to turn, pan or zoom towards (as the view places it, camera_placement: eye
// against target times the scale), and a scale outside smallest_camera_scale to
// largest_camera_scale draws the model as a point or past the far plane. An orthographic
// eye on its target is the usual state
// there. The record's numbers are finite and its projection fits.
const char* camera_record_fault(const Camera_Pos& record, double length_factor);
// The scales a camera may be given, in the view's units (CentralCam::scale): the view's
// own, from the widest model's orthographic zoom to a perspective's, lie far inside.
extern const double smallest_camera_scale;
extern const double largest_camera_scale;

// The container the exports serve: the one built last and not yet destroyed;
// null when there is none. Any thread.
PluginContainer* api_host();
// Makes host the one the exports serve when expected is the present one (the
// container's constructor: null; its destructor: itself, for null).
void set_api_host(PluginContainer* host, PluginContainer* expected);
// Whether the calling thread is the GUI thread of api_host(); false without one.
bool is_plugin_main_thread();

// The handle an export passes on, with the export's name and the address it
// returns to in its caller (the plug-in's code), both taken where an export
// passes its PluginHolder*: a crash report names a thread's last call by them.
// A helper between the export and the wrappers takes this type in place of
// PluginHolder*, so that the name stays the export's.
struct Api_Handle {
    Api_Handle(PluginHolder* handle, const char* export_name = __builtin_FUNCTION(),
               const void* return_address = __builtin_return_address(0)) noexcept
        : holder(handle), function(export_name), caller(return_address) {}
    PluginHolder* holder;
    const char* function;
    const void* caller;
};

// A parameter in its 64-bit slot: a 64-bit integer whole, signed integers
// sign-extended, unsigned ones, pointers and 4-byte records zero-extended, a
// boolean as 0 or 1, a double as its own 8 bytes.
template <typename T> std::uint64_t to_slot(T value) {
    if constexpr (std::is_same_v<T, bool>) {
        return value ? 1 : 0;
    } else if constexpr (std::is_floating_point_v<T>) {
        return std::bit_cast<std::uint64_t>(static_cast<double>(value));
    } else if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<std::uintptr_t>(value);
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
    } else if constexpr (std::is_integral_v<T>) {
        return static_cast<std::uint64_t>(value);
    } else {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= 8, "no slot encoding for this type");
        std::uint64_t slot = 0;
        std::memcpy(&slot, &value, sizeof value);
        return slot;
    }
}

// The value back from its slot, by the declared type.
template <typename T> T from_slot(std::uint64_t slot) {
    if constexpr (std::is_same_v<T, bool>) {
        return slot != 0;
    } else if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(std::bit_cast<double>(slot));
    } else if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<T>(static_cast<std::uintptr_t>(slot));
    } else if constexpr (std::is_integral_v<T>) {
        return static_cast<T>(slot);
    } else {
        T value;
        std::memcpy(&value, &slot, sizeof value);
        return value;
    }
}

// Fills a record on the calling thread's stack, has the GUI thread run it and
// returns its result; 0 when there is no container or it no longer serves calls.
// Never allocates.
std::uint64_t marshal_plugin_call(PluginHolder* handle, std::uint8_t operation,
                                  const std::uint64_t (&args)[5]);
// Until no thread is inside marshal_plugin_call (a container that goes).
void wait_for_calls_in_flight();
// Whether a thread other than the GUI thread that called the viewer from module's code
// is still running (a plug-in that did not join its threads in on_plugin_unload). Any
// thread.
bool plugin_thread_running_in(void* module);
// A call of a function that serves the GUI thread only, made on another thread: it
// answers 0 there, and standard error says so once per function (the export's name)
// and container, with where to call it instead. Any thread.
void report_off_gui_thread(const char* function) noexcept;

// What every API method opens: the plug-in's own events are held back and
// current_plugin_name names it until the call ends.
class DisableEvents {
public:
    explicit DisableEvents(Plugin& plugin) : plugin_(plugin), name_(plugin.file_name) {
        ++plugin_.in_call_count;
    }
    // The last guard of the plug-in's calls tells it what was held back meanwhile.
    ~DisableEvents() {
        if (--plugin_.in_call_count == 0 && (plugin_.model_clear_held || plugin_.model_load_held))
            plugin_.container->deliver_held_events(plugin_);
    }
    DisableEvents(const DisableEvents&) = delete;
    DisableEvents& operator=(const DisableEvents&) = delete;

private:
    Plugin& plugin_;
    Current_Plugin_Scope name_;
};

// Whether a parameter the work reads as a text (a zero-terminated const char16_t* or
// const char*) ends in memory the program may read; other parameters pass. A text
// that does not is logged as a refused call of function.
bool text_parameter_ends(const Plugin& p, const char* function, const char16_t* text);
bool text_parameter_ends(const Plugin& p, const char* function, const char* text);
template <typename T> bool text_parameter_ends(const Plugin&, const char*, const T&) {
    return true;
}

// The work of an export on the GUI thread: the plug-in of a handle that the
// container gave out, under the guard; 0 (false, null) for any other handle, and
// for a text parameter that runs into memory the program cannot read.
template <typename R, typename Work, typename... A>
R run_on_plugin(PluginHolder* handle, [[maybe_unused]] const char* function, Work& work, A... args) {
    PluginContainer* host = api_host();
    Plugin* p = known_plugin(host, handle);
    if (p == nullptr) return R();
    if (!(text_parameter_ends(*p, function, args) && ...)) return R();
    const DisableEvents guard(*p);
    return work(*p, args...);
}

// An export that runs on any thread: at once on the GUI thread, carried there
// under operation from any other. Nothing thrown leaves it: the answer is then 0.
template <typename R, typename Work, typename... A>
R marshalled(std::uint8_t operation, Api_Handle handle, Work work, A... args) noexcept {
    static_assert(sizeof...(A) <= 5, "a record has five argument slots");
    const Plugin_Call_Scope call(handle.function, handle.caller);
    try {
        if (is_plugin_main_thread()) return run_on_plugin<R>(handle.holder, handle.function, work, args...);
        const std::uint64_t packed[5] = {to_slot(args)...};
        const std::uint64_t result = marshal_plugin_call(handle.holder, operation, packed);
        if constexpr (std::is_void_v<R>)
            return;
        else
            return from_slot<R>(result);
    } catch (...) {
        return R();
    }
}

// An export that serves only the GUI thread: 0 (false, null) anywhere else.
template <typename R, typename Work, typename... A>
R gui_only(Api_Handle handle, Work work, A... args) noexcept {
    const Plugin_Call_Scope call(handle.function, handle.caller);
    try {
        if (!is_plugin_main_thread()) {
            report_off_gui_thread(handle.function);
            return R();
        }
        return run_on_plugin<R>(handle.holder, handle.function, work, args...);
    } catch (...) {
        return R();
    }
}

} // namespace plugin
