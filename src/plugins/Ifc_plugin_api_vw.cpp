// The exported functions of the plug-in API, the table that runs them again on the
// GUI thread for calls made on other threads, and the carrying of those calls.
#include "plugins/plugin_api.h"

#include "core/hashes.h"
#include "platform/dynamic_library.h"
#include "platform/fatal_signals.h"
#include "platform/forms/gui_call_channel.h"
#include "plugins/detail/api_calls.h"
#include "plugins/generated/api_operations.h"
#include "plugins/plugin_status.h"
#include "plugins/plugin_timer.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace plugin {

namespace {

std::atomic<PluginContainer*> the_host{nullptr};
// The GUI thread of the_host (0 while there is none), kept beside it: a plug-in's own thread asks
// it on every call, and reading it from the container raced with the container's going.
std::atomic<std::uint32_t> host_gui_thread{0};
// Threads inside marshal_plugin_call: a container that stops serving waits for
// none to be left before it goes (their channel answers them at once by then).
std::atomic<int> calls_in_flight{0};

struct Call_In_Flight {
    Call_In_Flight() { calls_in_flight.fetch_add(1, std::memory_order_acq_rel); }
    ~Call_In_Flight() { calls_in_flight.fetch_sub(1, std::memory_order_acq_rel); }
    Call_In_Flight(const Call_In_Flight&) = delete;
    Call_In_Flight& operator=(const Call_In_Flight&) = delete;
};

// The threads other than the GUI thread that called the viewer, each with where its
// first call returned to in the plug-in's code, for as long as they run. The list is
// never freed: a thread may end after the program's static objects are gone.
struct Plugin_Threads {
    std::mutex lock;
    std::vector<const std::atomic<const void*>*> callers;
};

Plugin_Threads& plugin_threads() {
    static Plugin_Threads* const threads = new Plugin_Threads;
    return *threads;
}

// A thread's entry in that list, from its first carried call until it ends.
class Plugin_Thread {
public:
    Plugin_Thread() noexcept {
        try {
            Plugin_Threads& all = plugin_threads();
            const std::lock_guard<std::mutex> hold(all.lock);
            all.callers.push_back(&caller_);
        } catch (...) {
            // Out of memory: the thread goes unlisted.
        }
    }
    ~Plugin_Thread() {
        Plugin_Threads& all = plugin_threads();
        const std::lock_guard<std::mutex> hold(all.lock);
        std::erase(all.callers, &caller_);
    }
    Plugin_Thread(const Plugin_Thread&) = delete;
    Plugin_Thread& operator=(const Plugin_Thread&) = delete;
    void note(const void* caller) noexcept {
        if (caller_.load(std::memory_order_relaxed) == nullptr)
            caller_.store(caller, std::memory_order_release);
    }

private:
    std::atomic<const void*> caller_{nullptr};
};

void note_plugin_thread() noexcept {
    thread_local Plugin_Thread entry;
    entry.note(last_plugin_call.caller);
}

// One record's call as the channel runs it.
struct Carried_Call {
    Gui_Call_Channel::Call call;
    ApiCallRecord record;
    // Where the calling thread's call returns to in the plug-in's code.
    const void* caller;
};

void run_carried(void* context) {
    auto* carried = static_cast<Carried_Call*>(context);
    const void* outer = carried_caller;
    const int outer_depth = carried_depth;
    carried_caller = carried->caller;
    // The export run again for the record opens one call more.
    carried_depth = last_plugin_call.running + 1;
    PluginContainer::dispatch_api_call(&carried->record);
    carried_caller = outer;
    carried_depth = outer_depth;
}

// The export again, with its parameters decoded from the record's slots.
template <typename R, typename... P, std::size_t... I>
void call_export(R (*fn)(PluginHolder*, P...), ApiCallRecord& r, std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>)
        fn(r.handle, from_slot<P>(r.args[I])...);
    else
        r.result = to_slot(fn(r.handle, from_slot<P>(r.args[I])...));
}

template <typename R, typename... P> void call_export(R (*fn)(PluginHolder*, P...), ApiCallRecord& r) {
    call_export(fn, r, std::index_sequence_for<P...>{});
}

template <auto Export> void dispatch_row(ApiCallRecord& r) {
    call_export(Export, r);
}

using Dispatch_Row = void (*)(ApiCallRecord&);

constexpr std::array<Dispatch_Row, api_op::count> make_dispatch_table() {
    std::array<Dispatch_Row, api_op::count> table{};
#define TESSALINE_API_ROW(number, name) table[number] = &dispatch_row<&::name>;
#include "plugins/generated/api_dispatch_rows.h"
#undef TESSALINE_API_ROW
    return table;
}

constexpr std::array<Dispatch_Row, api_op::count> dispatch_table = make_dispatch_table();

// The registration exports: the callback goes into the plug-in's field of that event.
template <auto Field, typename Fn> void register_callback(std::uint8_t operation, Api_Handle h, Fn callback) {
    marshalled<void>(
        operation, h, [](Plugin& p, Fn f) { p.callbacks.*Field = f; }, callback);
}

// A text the plug-in passes in; null stays null.
UnicodeString text_of(const char16_t* text) {
    return text != nullptr ? UnicodeString(text) : UnicodeString();
}

} // namespace

void set_api_host(PluginContainer* host, PluginContainer* expected) {
    if (the_host.compare_exchange_strong(expected, host, std::memory_order_acq_rel))
        host_gui_thread.store(host != nullptr ? host->gui_thread_id : 0, std::memory_order_release);
}

PluginContainer* api_host() {
    return the_host.load(std::memory_order_acquire);
}

bool is_plugin_main_thread() {
    // A thread's id does not change: asked of the kernel once per thread.
    thread_local const auto this_thread = static_cast<std::uint32_t>(signal_safe_thread_id());
    // Only the GUI thread itself finds its id here; it is also the thread a container goes on.
    return host_gui_thread.load(std::memory_order_acquire) == this_thread && api_host() != nullptr;
}

void wait_for_calls_in_flight() {
    while (calls_in_flight.load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
}

bool plugin_thread_running_in(void* module) {
    Plugin_Threads& all = plugin_threads();
    const std::lock_guard<std::mutex> hold(all.lock);
    for (const std::atomic<const void*>* caller : all.callers)
        if (library_holds_address(module, caller->load(std::memory_order_acquire))) return true;
    return false;
}

void report_off_gui_thread(const char* function) noexcept {
    // Counted as a carried call is, so that the container stays while it is asked.
    const Call_In_Flight counted;
    note_plugin_thread();
    try {
        PluginContainer* host = api_host();
        if (host == nullptr) return;
        const std::string name = function != nullptr ? function : "a viewer function";
        {
            const std::lock_guard<std::mutex> hold(host->off_thread_reports_lock);
            if (!host->off_thread_reports.insert(name).second) return;
        }
        std::fprintf(stderr,
                     "Tessaline: a plug-in called %s on a thread of its own: it serves the GUI thread only "
                     "and answers 0 there; call it from on_plugin_load, a callback or a timer\n",
                     name.c_str());
    } catch (...) {
        // Out of memory: the call still answers 0, untold.
    }
}

std::uint64_t marshal_plugin_call(PluginHolder* handle, std::uint8_t operation,
                                  const std::uint64_t (&args)[5]) {
    const Call_In_Flight counted;
    note_plugin_thread();
    PluginContainer* host = api_host();
    Gui_Call_Channel* channel = host != nullptr ? host->call_channel() : nullptr;
    if (channel == nullptr) return 0;
    Carried_Call carried{
        {run_carried, nullptr, nullptr}, {handle, operation, {}, 0}, last_plugin_call.caller};
    carried.call.context = &carried;
    for (int i = 0; i < 5; ++i)
        carried.record.args[i] = args[i];
    // A closed channel runs nothing: the answer is 0, as in a program without the API.
    if (!channel->send(carried.call)) return 0;
    return carried.record.result;
}

void PluginContainer::dispatch_api_call(ApiCallRecord* record) {
    if (record == nullptr || record->operation >= api_op::count) return;
    const Dispatch_Row row = dispatch_table[record->operation];
    // The exports catch everything themselves; an unwritten number does nothing.
    if (row != nullptr) row(*record);
}

} // namespace plugin

using namespace plugin;

std::uint64_t get_selected_id(PluginHolder* h) {
    return marshalled<std::uint64_t>(api_op::get_selected_id, h,
                                     [](Plugin& p) { return p.container->get_selection_id(); });
}

std::uint64_t get_all_objects_id(PluginHolder* h) {
    return marshalled<std::uint64_t>(api_op::get_all_objects_id, h,
                                     [](Plugin& p) { return p.container->get_all_objects_id(); });
}

std::uint64_t calculate_object_id(PluginHolder* h, const char* global_id) {
    return marshalled<std::uint64_t>(
        api_op::calculate_object_id, h,
        [](Plugin& p, const char* id) {
            if (id == nullptr) return p.container->get_all_objects_id();
            return hash64_wstr(UnicodeString::from_utf8(id).c_str());
        },
        global_id);
}

double get_unit_factor(PluginHolder* h) {
    // Object coordinates reach plug-ins in the model's own units.
    return marshalled<double>(api_op::get_unit_factor, h, [](Plugin&) { return 1.0; });
}

void get_plugin_status(PluginHolder* h, const char16_t* file_name, void* status) {
    marshalled<void>(
        api_op::get_plugin_status, h,
        [](Plugin& p, const char16_t* name, void* out) {
            if (!record_given(p, "get_plugin_status", out, "status record", "pass room for the status") ||
                !writable_record(p, "get_plugin_status", "the status", out, short_status_size))
                return;
            fill_plugin_status(name != nullptr ? p.container->find_plugin_info(UnicodeString(name)) : nullptr,
                               out);
        },
        file_name, status);
}

void get_plugin_status2(PluginHolder* h, const char16_t* file_name, void* status) {
    marshalled<void>(
        api_op::get_plugin_status2, h,
        [](Plugin& p, const char16_t* name, void* out) {
            if (!record_given(p, "get_plugin_status2", out, "status record", "pass room for the status") ||
                !writable_record(p, "get_plugin_status2", "the status", out, long_status_size))
                return;
            fill_plugin_status2(
                name != nullptr ? p.container->find_plugin_info(UnicodeString(name)) : nullptr, out);
        },
        file_name, status);
}

std::uint8_t send_plugin_massage(PluginHolder* h, const char16_t* target, const char16_t* text) {
    return marshalled<std::uint8_t>(
        api_op::send_plugin_massage, h,
        [](Plugin& p, const char16_t* to, const char16_t* message) -> std::uint8_t {
            const UnicodeString sender = p.file_name;
            return p.container->send_plugin_message(sender.c_str(), to, message) ? 1 : 0;
        },
        target, text);
}

const char16_t* get_language(PluginHolder* h) {
    return marshalled<const char16_t*>(api_op::get_language, h,
                                       [](Plugin&) { return program_texts.get(".language.id").c_str(); });
}

std::uint8_t load_texts(PluginHolder* h, const char16_t* path) {
    return marshalled<std::uint8_t>(
        api_op::load_texts, h,
        [](Plugin& p, const char16_t* file) -> std::uint8_t {
            if (file == nullptr) return 0;
            p.texts.clear();
            if (p.texts.load_file(text_of(file))) return 1;
            p.texts.clear();
            return 0;
        },
        path);
}

const char16_t* get_text(PluginHolder* h, const char* key) {
    return marshalled<const char16_t*>(
        api_op::get_text, h, [](Plugin& p, const char* k) { return p.texts.get(k).c_str(); }, key);
}

const char16_t* get_text_global(PluginHolder* h, const char* key) {
    return marshalled<const char16_t*>(
        api_op::get_text_global, h, [](Plugin&, const char* k) { return program_texts.get(k).c_str(); }, key);
}

std::int32_t clicked_button(PluginHolder* h) {
    return gui_only<std::int32_t>(h, [](Plugin& p) { return p.clicked_control; });
}

std::uint32_t get_draw_object_id(PluginHolder* h) {
    return gui_only<std::uint32_t>(h, [](Plugin& p) { return p.draw_object_id; });
}

void set_draw_object_id(PluginHolder* h, std::uint32_t id) {
    gui_only<void>(
        h, [](Plugin& p, std::uint32_t value) { p.draw_object_id = value < 9999 ? value : 9999; }, id);
}

const char16_t* const* get_tsf_dir_file_list_v2(PluginHolder* h) {
    return gui_only<const char16_t* const*>(h, [](Plugin& p) -> const char16_t* const* {
        if (p.in_model_load == 0 || p.container->reading_container == nullptr) return nullptr;
        const char16_t* const* list = p.tsf_entry_list();
        return list[0] != nullptr ? list : nullptr;
    });
}

std::uint8_t register_on_button_click(PluginHolder* h, const char16_t* item_name, Plain_Fn callback) {
    return marshalled<std::uint8_t>(
        api_op::register_on_button_click, h,
        [](Plugin& p, const char16_t* name, Plain_Fn fn) -> std::uint8_t {
            if (name == nullptr || fn == nullptr) return 0;
            return p.container->register_click(p, UnicodeString(name), fn) ? 1 : 0;
        },
        item_name, callback);
}

void need_save_changes(PluginHolder* h, std::uint8_t flag) {
    const Plugin_Call_Scope call;
    try {
        PluginContainer* host = api_host();
        if (Plugin* p = known_plugin(host, h)) p->changes_to_save = flag != 0;
    } catch (...) {
    }
}

void need_save_tsf(PluginHolder* h, std::uint8_t flag) {
    const Plugin_Call_Scope call;
    try {
        PluginContainer* host = api_host();
        if (Plugin* p = known_plugin(host, h)) p->tsf_data_to_save = flag != 0;
    } catch (...) {
    }
}

namespace {

// A timer counts its interval in a signed int: a longer one (a negative int32_t the
// plug-in passed, say) would never tick, and Qt only warns.
bool timer_interval_fits(const PluginContainer& host, const char* function, std::uint32_t interval_ms) {
    constexpr std::uint32_t longest_ms = std::numeric_limits<std::int32_t>::max();
    if (interval_ms <= longest_ms) return true;
    plugin::log_refused_count(host, function, interval_ms, "milliseconds past the longest a timer counts",
                              ("pass at most " + std::to_string(longest_ms) + " ms").c_str());
    return false;
}

} // namespace

void* set_new_timer(std::uint32_t interval_ms, Timer_Fn callback, std::int32_t user) {
    const Plugin_Call_Scope call;
    try {
        // A timer ticks in the event loop of the thread that made it, and only the
        // GUI thread runs one here: other threads get none.
        PluginContainer* host = api_host();
        if (host == nullptr) return nullptr;
        if (!is_plugin_main_thread()) {
            plugin::report_off_gui_thread("set_new_timer");
            return nullptr;
        }
        // A timer made now would tick into a module that is about to close.
        if (plugin::refused_while_unloading(host, "set_new_timer") ||
            !timer_interval_fits(*host, "set_new_timer", interval_ms))
            return nullptr;
        // A timer without a callback would tick for nothing until the program ends.
        if (callback == nullptr) {
            plugin::log_refused_call(*host, "set_new_timer", "no callback",
                                     "pass the function the timer calls");
            return nullptr;
        }
        return host->set_new_plg_timer(interval_ms, callback, user);
    } catch (...) {
        return nullptr;
    }
}

void reset_timer(void* timer, std::uint8_t enable, std::uint32_t interval_ms) {
    const Plugin_Call_Scope call;
    try {
        PluginContainer* host = api_host();
        if (host == nullptr) return;
        if (!is_plugin_main_thread()) {
            plugin::report_off_gui_thread("reset_timer");
            return;
        }
        // Every timer stopped and went as the plug-ins began to unload: a plug-in that stops its
        // own in on_plugin_unload asks for what is done already, and one that starts it again is
        // told why nothing ticks (its pointer was one set_new_timer gave).
        if (host->unloading()) {
            if (enable != 0)
                plugin::log_refused_call(*host, "reset_timer", "while the plug-ins unload",
                                         "timers stop when the program ends");
            return;
        }
        if (!timer_interval_fits(*host, "reset_timer", interval_ms)) return;
        auto* known = static_cast<Plugin_Timer*>(timer);
        if (!host->reset_plg_timer(known, enable != 0, interval_ms)) {
            plugin::log_refused_call(*host, "reset_timer", "not a timer set_new_timer gave",
                                     "pass the pointer set_new_timer answered");
            return;
        }
        // Interval 0 keeps the old one; a timer made with 0 has none, so starting it so
        // would leave it silent, and its author waiting for a tick that never comes.
        if (enable != 0 && known->timer.interval() == 0)
            plugin::log_refused_call(*host, "reset_timer", "a timer without an interval, which never ticks",
                                     "pass the interval in milliseconds the first time a timer made with 0 "
                                     "starts");
    } catch (...) {
    }
}

#define TESSALINE_REGISTRATION(name, Fn)                                                                     \
    void name(PluginHolder* h, Fn callback) {                                                                \
        register_callback<&Event_Callbacks::name>(api_op::name, h, callback);                                \
    }
TESSALINE_REGISTRATION(on_measure_change, Plain_Fn)
TESSALINE_REGISTRATION(on_model_clear, Plain_Fn)
TESSALINE_REGISTRATION(on_main_form_close, Plain_Fn)
TESSALINE_REGISTRATION(on_selection_change, Plain_Fn)
TESSALINE_REGISTRATION(on_hover, Plain_Fn)
TESSALINE_REGISTRATION(on_draw, Plain_Fn)
TESSALINE_REGISTRATION(on_draw_object_click, Plain_Fn)
TESSALINE_REGISTRATION(on_context_menu, Plain_Fn)
TESSALINE_REGISTRATION(on_gallery_item_context_menu, Plain_Fn)
TESSALINE_REGISTRATION(on_tab_change, Plain_Fn)
TESSALINE_REGISTRATION(on_tab_sheet_placement, Pointer_Fn)
TESSALINE_REGISTRATION(on_tab_sheet_change, Pointer_Fn)
TESSALINE_REGISTRATION(on_plugin_message, On_Plugin_Message_Fn)
TESSALINE_REGISTRATION(on_property_change, Plain_Fn)
TESSALINE_REGISTRATION(on_object_list_changed, Plain_Fn)
TESSALINE_REGISTRATION(on_model_load, Plain_Fn)
TESSALINE_REGISTRATION(on_save_tsf, Plain_Fn)
TESSALINE_REGISTRATION(can_clear_model, Can_Clear_Model_Fn)
#undef TESSALINE_REGISTRATION
