// The exports that reach the main window itself rather than the model: the
// plug-ins' entries in the undo history, the ribbon control for diagnostics,
// activating a plug-in's tab sheet, and two that have no effect and stay for
// plug-ins written against them.
#include "plugins/plugin_api.h"

#include "core/kv_undo_redo.h"
#include "plugins/detail/api_calls.h"
#include "plugins/generated/api_operations.h"
#include "trees/ifc_undo_redo.h"

#include <algorithm>

namespace plugin {

namespace {

// The plug-in's own undo entry point, reached only while the plug-in is loaded
// in the container that made the entry: an entry released after its plug-in
// went (the history outlives nothing, but a late release must not call freed code)
// calls nothing.
Plugin_Undo_Callback undo_callback(PluginContainer& container, Plugin& plugin) {
    return [&container, plugin_address = &plugin](std::int32_t number, std::int32_t operation) {
        if (api_host() != &container) return;
        const std::vector<Plugin*>& loaded = container.loaded();
        if (std::find(loaded.begin(), loaded.end(), plugin_address) == loaded.end()) return;
        Plugin& p = *plugin_address;
        if (p.entry.on_undo_redo_action == nullptr) return;
        // What the plug-in throws stops here; the history goes on.
        call_as_plugin(p.file_name, [&] { p.entry.on_undo_redo_action(number, operation); });
    };
}

} // namespace

void Plugin::event_on_tab_sheet_change(std::int32_t number, std::int32_t state) {
    if (in_call_count != 0 || callbacks.on_tab_sheet_change == nullptr) return;
    const TabSheetChange change{number, state};
    call_as_plugin(file_name, [&] { callbacks.on_tab_sheet_change(&change); });
}

void Plugin::event_on_tab_sheet_placement(std::int32_t number, void* window, std::int32_t width,
                                          std::int32_t height) {
    if (in_call_count != 0 || callbacks.on_tab_sheet_placement == nullptr) return;
    const TabSheetPlacement placement{number, window, width, height};
    call_as_plugin(file_name, [&] { callbacks.on_tab_sheet_placement(&placement); });
}

} // namespace plugin

using namespace plugin;

std::int32_t register_undo_action(PluginHolder* h, const char16_t* caption) {
    const Plugin_Call_Scope call;
    try {
        // The history belongs to the GUI thread; a call from elsewhere would race it.
        PluginContainer* host = api_host();
        if (!is_plugin_main_thread()) {
            report_off_gui_thread("register_undo_action");
            return 0;
        }
        Plugin* p = known_plugin(host, h);
        if (p == nullptr || !text_parameter_ends(*p, "register_undo_action", caption) ||
            !host->options().undo_history)
            return 0;
        KV_Undo_Redo* history = host->options().undo_history();
        if (history == nullptr) return 0;
        auto entry = std::make_unique<Ifc_Undo_Plugin>(
            undo_callback(*host, *p), caption != nullptr ? UnicodeString(caption) : UnicodeString());
        const std::int32_t number = entry->id();
        history->push(entry.release());
        return number;
    } catch (...) {
        return 0;
    }
}

void* debug_test(PluginHolder* h, std::int32_t selector) {
    const Plugin_Call_Scope call;
    (void)h;
    try {
        PluginContainer* host = api_host();
        if (selector != 1 || host == nullptr || refused_while_unloading(host, "debug_test") ||
            !host->options().ribbon_control)
            return nullptr;
        return host->options().ribbon_control();
    } catch (...) {
        return nullptr;
    }
}

void set_rendering_window(PluginHolder* h, std::uint64_t value) {
    const Plugin_Call_Scope call;
    (void)h, (void)value;
}

void rendering_window_set_size(PluginHolder* h, std::int32_t width, std::int32_t height) {
    const Plugin_Call_Scope call;
    (void)h, (void)width, (void)height;
}
