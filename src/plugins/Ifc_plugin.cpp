#include "plugins/Ifc_plugin.h"

#include "core/zip_file.h"
#include "platform/dynamic_library.h"
#include "platform/fatal_signals.h"
#include "platform/forms/gui_call_channel.h"
#include "plugins/detail/api_calls.h"
#include "plugins/detail/counted_input.h"
#include "plugins/detail/geometry_walk.h"
#include "plugins/plugin_timer.h"
#include "plugins/plugin_ui.h"
#include "render/view_plugins.h"
#include "services/Error_report.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

namespace plugin {

std::atomic<const char16_t*> current_plugin_name{nullptr};

namespace {

// The plug-in list as the crash hook writes it; filled after each scan.
Signal_Safe_Text<16384> crash_plugin_list;

// An empty name still marks that plug-in code runs.
constexpr char16_t no_name[] = u"";

} // namespace

const char* load_state_name(std::int32_t state) {
    switch (state) {
    case state_not_dll:
        return "not dll";
    case state_not_plugin:
        return "not plugin";
    case state_incompatible_api:
        return "incompatabile api version";
    case state_loaded:
        return "loaded";
    case state_not_loaded:
        return "not loaded";
    case state_needs_restart:
        return "needs restart";
    case state_unsafe_place:
        return "unsafe place";
    case state_same_name:
        return "same name";
    case state_failed_start:
        return "failed start";
    default:
        return "unknown";
    }
}

void report_callback_exception(const UnicodeString& file_name, const char* what) {
    try {
        // An exception's text is the plug-in's: bounded, and only up to its first line.
        std::string text = what != nullptr ? std::string(what).substr(0, 200) : std::string();
        if (const std::size_t end = text.find_first_of("\r\n"); end != std::string::npos) text.resize(end);
        const std::string plugin =
            file_name.is_empty() ? std::string("a plug-in") : "plug-in " + file_name.to_utf8();
        const std::string thrown =
            what != nullptr ? "an exception (" + text + ")" : std::string("an exception");
        const std::string line =
            plugin + ": a callback threw " + thrown +
            ": the viewer ended the callback there; catch what the plug-in's callbacks throw";
        log_user_action(u"plugin callback threw\t", UnicodeString::from_utf8(line));
        // The first twenty of each plug-in: one that throws at every frame does not fill it.
        static std::map<std::u16string, int> told;
        int& count = told[std::u16string(file_name.c_str())];
        if (count < 20)
            std::fprintf(stderr, "Tessaline: %s\n", line.c_str());
        else if (count == 20)
            std::fprintf(stderr,
                         "Tessaline: %s: further exceptions of its callbacks are in the action log only\n",
                         plugin.c_str());
        ++count;
    } catch (...) {
        // Out of memory: not told.
    }
}

Current_Plugin_Scope::Current_Plugin_Scope(const UnicodeString& file_name)
    : previous_(current_plugin_name.load(std::memory_order_relaxed)) {
    current_plugin_name.store(file_name.is_empty() ? no_name : file_name.c_str(), std::memory_order_release);
}

Current_Plugin_Scope::~Current_Plugin_Scope() {
    current_plugin_name.store(previous_, std::memory_order_release);
}

Plugin::Plugin(PluginContainer& owner) : container(&owner) {
    clear_callbacks();
}

Plugin::~Plugin() {
    cleanup();
}

void Plugin::event_on_model_load(bool from_container, Zip_File* reading) {
    in_model_load = 1;
    reset_geometry();
    // Whatever entry another plug-in began reading is not this one's.
    container->tsf_read_owner = nullptr;
    if (from_container) update_tsf_file_list(reading);
    bool handled = false;
    if (entry.on_model_load_v2 != nullptr) handled = entry.on_model_load_v2(from_container ? 1 : 0) != 0;
    tsf_entry_names_.clear();
    tsf_entry_pointers_.assign(1, nullptr);
    if (!handled && callbacks.on_model_load != nullptr) callbacks.on_model_load();
    in_model_load = 0;
    container->tsf_read_owner = nullptr;
}

bool is_package_folder(const UnicodeString& folder, const UnicodeString& name) {
    // The folder itself or one below it: "ab" never claims "abc".
    if (name.is_empty() || folder.length() < name.length()) return false;
    if (folder == name) return true;
    const std::u16string& f = folder.str();
    return f.compare(0, name.length(), name.str()) == 0 &&
           (f[name.length()] == u'/' || f[name.length()] == u'\\');
}

UnicodeString folder_part(const UnicodeString& entry_name) {
    const std::u16string& s = entry_name.str();
    const std::size_t cut = s.find_last_of(u"/\\");
    return cut == std::u16string::npos ? UnicodeString() : UnicodeString(s.substr(0, cut));
}

void Plugin::update_tsf_file_list(Zip_File* archive) {
    tsf_entry_names_.clear();
    tsf_entry_pointers_.clear();
    if (archive != nullptr && archive->is_open()) {
        for (bool more = archive->first_entry(); more; more = archive->next_entry()) {
            // The files of the plug-in's own folder, which are what its reads reach.
            const UnicodeString entry = UnicodeString::from_utf8(archive->entry_name());
            if (name.is_empty() || folder_part(entry) != name) continue;
            tsf_entry_names_.emplace_back(entry.view().substr(static_cast<std::size_t>(name.length()) + 1));
        }
    }
    for (const UnicodeString& n : tsf_entry_names_)
        tsf_entry_pointers_.push_back(n.c_str());
    tsf_entry_pointers_.push_back(nullptr);
}

void Plugin::event_on_save_tsf() {
    if (in_call_count == 0 && callbacks.on_save_tsf != nullptr) callbacks.on_save_tsf();
}

void Plugin::event_on_button_click(std::int32_t control, Plain_Fn callback) {
    if (callback == nullptr) return;
    clicked_control = control;
    call_as_plugin(file_name, callback);
    clicked_control = 0;
}

void Plugin::clear_callbacks() {
    callbacks = Event_Callbacks{};
}

void Plugin::cleanup() {
    in_call_count = 1;
    clear_callbacks();
    changes_to_save = false;
    tsf_data_to_save = false;
    drag_effect = 0;
    // Its progress window and dialogs go before its code does.
    dialogs_.reset();
}

namespace {
// Calls a registered callback unless the plug-in is inside a call of its own.
void call_if_free(const Plugin& p, Plain_Fn callback) {
    if (p.in_call_count == 0 && callback != nullptr) callback();
}
} // namespace

void Plugin::event_on_model_clear() {
    if (in_call_count != 0) {
        // A load held before belongs to the model now going.
        model_load_held = false;
        // Inside a call of its own that lets the model go (its load_ifc, a progress bar, a
        // box or a dialog it waits in) the plug-in hears it now, while the closing model can
        // still be read, as it would outside: told once the call returned, it found the new
        // model open under the old one's ids and path. Its own code is on the stack below
        // either way. Only while the plug-ins unload is it held (and then never told).
        if (container->unloading())
            model_clear_held = true;
        else if (callbacks.on_model_clear != nullptr)
            call_as_plugin(file_name, callbacks.on_model_clear);
    } else {
        call_if_free(*this, callbacks.on_model_clear);
    }
    // The user objects belong to the model going away, whenever the plug-in is told.
    user_object_ids.clear();
    reset_geometry();
}

void Plugin::event_on_main_form_close() {
    call_if_free(*this, callbacks.on_main_form_close);
}

void Plugin::event_on_selection_change() {
    call_if_free(*this, callbacks.on_selection_change);
}

void Plugin::event_on_hover() {
    call_if_free(*this, callbacks.on_hover);
}

void Plugin::event_on_draw() {
    if (in_call_count != 0 || callbacks.on_draw == nullptr) return;
    draw_object_id = 0;
    struct Drawing {
        explicit Drawing(bool& flag_) : flag(flag_) { flag = true; }
        ~Drawing() { flag = false; }
        bool& flag;
    } const scope(drawing);
    callbacks.on_draw();
    draw_object_id = 0;
}

void Plugin::event_on_draw_object_click(std::uint32_t id) {
    if (in_call_count != 0 || callbacks.on_draw_object_click == nullptr) return;
    draw_object_id = id;
    // What the plug-in throws stops at its own call, not in the view's mouse handling.
    call_as_plugin(file_name, callbacks.on_draw_object_click);
    draw_object_id = 0;
}

void Plugin::event_on_tab_change() {
    call_if_free(*this, callbacks.on_tab_change);
}

void Plugin::event_on_color_scheme_change() {
    if (in_call_count == 0 && entry.on_gui_colors_change != nullptr) entry.on_gui_colors_change();
}

void Plugin::event_on_measure_change() {
    call_if_free(*this, callbacks.on_measure_change);
}

void Plugin::event_on_context_menu() {
    call_if_free(*this, callbacks.on_context_menu);
}

void Plugin::event_on_property_change() {
    call_if_free(*this, callbacks.on_property_change);
}

void Plugin::event_on_object_list_changed() {
    call_if_free(*this, callbacks.on_object_list_changed);
}

bool Plugin::event_on_plugin_message(const char16_t* sender, const char16_t* text) {
    if (in_call_count != 0 || callbacks.on_plugin_message == nullptr || sender == nullptr || text == nullptr)
        return false;
    // Delivered all the same: what the receiver throws is not the sender's failure.
    call_as_plugin(file_name, [&] { callbacks.on_plugin_message(sender, text); });
    return true;
}

bool Plugin::event_can_clear_model() {
    if (in_call_count != 0 || callbacks.can_clear_model == nullptr) return true;
    // A plug-in that throws gave no refusal: it cannot keep the model open for good.
    bool refused = false;
    call_as_plugin(file_name, [&] { refused = callbacks.can_clear_model() == 0; });
    return !refused;
}

UnicodeString plugins_folder(const Host_Options& options) {
    return options.program_folder + (options.x64 ? u"/plugins_x64" : u"/plugins");
}

PluginContainer::PluginContainer(Tfrm_ifc_view* main_window, Host_Options options)
    : gui_thread_id(static_cast<std::uint32_t>(signal_safe_thread_id())), main_window_(main_window),
      options_(std::move(options)), channel_(std::make_unique<Gui_Call_Channel>()) {
    set_api_host(this, nullptr);
}

PluginContainer::~PluginContainer() {
    set_api_host(nullptr, this);
    // A plug-in thread that found this container before it stopped serving is
    // answered at once by the closed channel; the container goes once none is left.
    channel_->close();
    wait_for_calls_in_flight();
}

void PluginContainer::unload_all() {
    if (options_.clear_undo_history) options_.clear_undo_history();
    // Before the window writes the settings: the user's own measurement settings.
    measure_settings.give_back();
    for (Plugin* p : plugins)
        p->in_call_count = 1;
    // Calls of the plug-ins' threads are answered with 0 from here on, so that a
    // plug-in that waits for its threads while it unloads is not stuck with one
    // waiting for us; a call being carried is answered before close returns. The
    // channel itself lives on until the container goes, so that a thread calling
    // now still finds it. Timers and click hooks go before any module does, so
    // that no tick or click reaches code that is gone.
    channel_->close();
    // The view stops telling us first: its notices would reach plug-ins being taken down.
    if (view_link_ != nullptr && options_.attach_view) options_.attach_view(nullptr);
    view_link_.reset();
    unloading_.store(true, std::memory_order_release);
    timers_.clear();
    click_hooks_->clear();
    // One plug-in at a time, in load order: the one unloading still finds the others
    // that have not gone, and none that has (a message or a call with another's
    // handle during its on_plugin_unload must not reach a freed plug-in).
    while (!plugins.empty()) {
        Plugin* p = plugins.front();
        try {
            if (p->entry.on_plugin_unload != nullptr) p->entry.on_plugin_unload();
        } catch (...) {
        }
        plugins.erase(plugins.begin());
        for (auto h = holders.begin(); h != holders.end();) {
            if ((*h)->get_plugin() != p) {
                ++h;
                continue;
            }
            delete *h;
            h = holders.erase(h);
        }
        // The plug-in object goes first: what it keeps of the plug-in's code (its
        // icon textures among them) must not outlive the module.
        void* module = p->module;
        p->module = nullptr;
        const UnicodeString file_name = p->file_name;
        delete p;
        // A thread the plug-in left running would go on in code that is gone: its module
        // stays mapped until the program ends.
        if (plugin_thread_running_in(module))
            std::fprintf(stderr,
                         "Tessaline: plug-in %s left a thread running that calls the viewer: its module stays "
                         "loaded until the program ends; join the plug-in's threads in on_plugin_unload\n",
                         file_name.to_utf8().c_str());
        else
            free_library(module);
    }
    for (PluginHolder* h : holders)
        delete h;
    holders.clear();
}

bool PluginContainer::can_clear_model() {
    for (Plugin* p : plugins)
        if (!p->event_can_clear_model()) return false;
    return true;
}

bool PluginContainer::any_needs_save() const {
    for (const Plugin* p : plugins)
        if (p->changes_to_save) return true;
    return false;
}

bool PluginContainer::any_needs_tsf_save() const {
    for (const Plugin* p : plugins)
        if (p->tsf_data_to_save) return true;
    return false;
}

UnicodeString PluginContainer::names_with(bool Plugin::*flag) const {
    UnicodeString names;
    for (const Plugin* p : plugins) {
        if (!(p->*flag)) continue;
        if (!names.is_empty()) names += u", ";
        names += p->display_name;
    }
    return names;
}

UnicodeString PluginContainer::names_needing_save() const {
    return names_with(&Plugin::changes_to_save);
}

UnicodeString PluginContainer::names_needing_tsf_save() const {
    return names_with(&Plugin::tsf_data_to_save);
}

void PluginContainer::clear_save_flags() {
    for (Plugin* p : plugins)
        p->changes_to_save = false;
}

void PluginContainer::clear_tsf_save_flags() {
    for (Plugin* p : plugins)
        p->tsf_data_to_save = false;
}

Plugin* PluginContainer::get_plugin(PluginHolder* handle) const {
    if (handle == nullptr) return nullptr;
    // Only a handle we gave out is followed: anything else might be freed memory.
    for (PluginHolder* h : holders)
        if (h == handle) return h->get_plugin();
    return nullptr;
}

Plugin_Timer::Plugin_Timer(std::uint32_t interval_ms, Timer_Fn callback_, std::int32_t user_)
    : callback(callback_), user(user_), timer([this] { on_plugin_timer(); }) {
    timer.set_interval(interval_ms);
    timer.set_enabled(true);
}

void Plugin_Timer::on_plugin_timer() {
    if (callback == nullptr) return;
    // A timer names no plug-in: what its callback throws is told of the one whose module holds it.
    UnicodeString owner;
    if (const PluginContainer* host = api_host())
        if (const Plugin* p = plugin_with_code_at(*host, reinterpret_cast<std::uintptr_t>(callback)))
            owner = p->file_name;
    if (!owner.is_empty()) {
        call_as_plugin(owner, [this] { callback(user); });
        return;
    }
    try {
        callback(user);
    } catch (const std::exception& e) {
        report_callback_exception(owner, e.what());
    } catch (...) {
        report_callback_exception(owner, nullptr);
    }
}

Plugin_Timer* PluginContainer::set_new_plg_timer(std::uint32_t interval_ms, Timer_Fn callback,
                                                 std::int32_t user) {
    if (unloading_) return nullptr;
    timers_.push_back(std::make_unique<Plugin_Timer>(interval_ms, callback, user));
    return timers_.back().get();
}

bool PluginContainer::reset_plg_timer(Plugin_Timer* timer, bool enable, std::uint32_t interval_ms) {
    const auto known =
        std::find_if(timers_.begin(), timers_.end(), [timer](const auto& t) { return t.get() == timer; });
    if (known == timers_.end()) return false;
    timer->timer.set_enabled(false);
    if (interval_ms != 0) timer->timer.set_interval(interval_ms);
    if (enable) timer->timer.set_enabled(true);
    return true;
}

bool PluginContainer::register_click(Plugin& plugin, const UnicodeString& item_name, Plain_Fn callback) {
    if (unloading_) return false;
    auto known = click_hooks_->find(item_name);
    if (known == click_hooks_->end()) {
        if (!options_.hook_item_click) return false;
        // The item outlives nothing of ours for sure: it reaches the hooks through a
        // weak pointer, and after unload_all finds none.
        std::weak_ptr<Click_Hooks> hooks = click_hooks_;
        const bool found = options_.hook_item_click(item_name, [hooks, item_name] {
            const std::shared_ptr<Click_Hooks> live = hooks.lock();
            if (live == nullptr) return;
            const auto entry = live->find(item_name);
            if (entry == live->end()) return;
            // A copy: a callback may register more.
            const std::vector<Click_Hook> list = entry->second;
            for (const Click_Hook& h : list)
                h.plugin->event_on_button_click(0, h.callback);
        });
        if (!found) return false;
        known = click_hooks_->emplace(item_name, std::vector<Click_Hook>{}).first;
    }
    known->second.push_back({&plugin, callback});
    return true;
}

void PluginContainer::drop_registrations(const Plugin& plugin) {
    std::erase_if(timers_, [&plugin](const std::unique_ptr<Plugin_Timer>& t) {
        return library_holds_address(plugin.module, reinterpret_cast<const void*>(t->callback));
    });
    for (auto& [name, hooks] : *click_hooks_)
        std::erase_if(hooks, [&plugin](const Click_Hook& h) {
            return h.plugin == &plugin ||
                   library_holds_address(plugin.module, reinterpret_cast<const void*>(h.callback));
        });
}

void PluginContainer::clear_transparency_maps() {
    if (options_.clear_product_alpha_map) options_.clear_product_alpha_map();
    for (Plugin* p : plugins)
        p->transparency.clear();
    user_values.clear();
}

void PluginContainer::notify_selection_change(Ifc_Node* object) {
    if (events_suspended) return;
    click_object = object;
    record_click_point(*this, object);
    broadcast([](Plugin& p, std::size_t) { p.event_on_selection_change(); });
    click_object = nullptr;
    click_point = {};
}

void PluginContainer::notify_hover(Ifc_Node* object, const std::array<double, 3>& point) {
    if (events_suspended) return;
    hover_object = object;
    hover_point = object != nullptr ? point : std::array<double, 3>{};
    const bool was_told = std::exchange(hover_told, true);
    broadcast([](Plugin& p, std::size_t) { p.event_on_hover(); });
    hover_told = was_told;
    hover_object = nullptr;
    hover_point = {};
}

void PluginContainer::notify_draw(std::int32_t base) {
    if (events_suspended) return;
    broadcast([this, base](Plugin& p, std::size_t index) {
        draw_base = base + static_cast<std::int32_t>(index) * 10000;
        p.event_on_draw();
    });
}

bool PluginContainer::any_draw_callback() const {
    for (const Plugin* p : plugins)
        if (p->callbacks.on_draw != nullptr) return true;
    return false;
}

void PluginContainer::clear_context_draw_object_id() {
    for (Plugin* p : plugins)
        p->hovered_draw_object_id = 0;
}

void PluginContainer::notify_draw_object_click(std::uint32_t value, int mode) {
    if (events_suspended) return;
    const std::uint32_t index = value / 10000;
    const std::uint32_t id = value % 10000;
    if (index >= plugins.size()) return;
    if (mode == 1)
        plugins[index]->hovered_draw_object_id = id;
    else
        plugins[index]->event_on_draw_object_click(id);
}

void PluginContainer::notify_tab_change() {
    if (events_suspended) return;
    broadcast([](Plugin& p, std::size_t) { p.event_on_tab_change(); });
}

void PluginContainer::notify_gui_colors_change() {
    if (events_suspended) return;
    broadcast([](Plugin& p, std::size_t) {
        p.ui().refresh_tab_captions();
        p.event_on_color_scheme_change();
    });
}

void PluginContainer::notify_measure_change() {
    if (events_suspended) return;
    broadcast([](Plugin& p, std::size_t) { p.event_on_measure_change(); });
}

void PluginContainer::notify_property_change() {
    broadcast([](Plugin& p, std::size_t) { p.event_on_property_change(); });
}

void PluginContainer::notify_context_menu(void* links, Ifc_Node* object, const std::array<double, 3>& point) {
    if (events_suspended) return;
    context_menu_links = links;
    // The menu's object is told as the hovered one: get_hovered_pos is how a plug-in
    // learns what it was opened for (the pointer has left the view for the menu).
    hover_object = object;
    hover_point = object != nullptr ? point : std::array<double, 3>{};
    const bool was_told = std::exchange(hover_told, true);
    broadcast([](Plugin& p, std::size_t) {
        p.draw_object_id = p.hovered_draw_object_id;
        p.event_on_context_menu();
        p.draw_object_id = 0;
    });
    hover_told = was_told;
    hover_object = nullptr;
    hover_point = {};
    context_menu_links = nullptr;
}

void PluginContainer::on_model_clear() {
    broadcast([](Plugin& p, std::size_t) { p.event_on_model_clear(); });
    // The cleared model's nodes go next: no id may lead to them until the next load.
    id_index = {};
    handles.clear();
    for (Plugin* p : plugins)
        p->transparency.clear();
    user_values.clear();
}

void PluginContainer::on_main_form_close() {
    broadcast([](Plugin& p, std::size_t) { p.event_on_main_form_close(); });
}

std::int32_t PluginContainer::notify_drag_enter(const char* text, std::int32_t a, std::int32_t b) {
    std::int32_t effect = 0;
    broadcast([&](Plugin& p, std::size_t) {
        if (p.in_call_count != 0 || p.entry.on_drag_enter == nullptr) return;
        p.drag_effect = p.entry.on_drag_enter(text != nullptr ? text : "", a, b);
        effect |= p.drag_effect;
    });
    return effect;
}

std::int32_t PluginContainer::notify_drag_over(std::int32_t a, std::int32_t b, std::int32_t c) {
    std::int32_t effect = 0;
    broadcast([&](Plugin& p, std::size_t) {
        if (p.in_call_count != 0 || p.entry.on_drag_over == nullptr || p.drag_effect == 0) return;
        effect |= p.entry.on_drag_over(a, b, c);
    });
    return effect;
}

std::int32_t PluginContainer::notify_drop(const char* text, std::int32_t x, std::int32_t y, std::int32_t c) {
    drop_object = nullptr;
    drop_point = {};
    if (options_.pick_at) options_.pick_at(x, y, drop_object, drop_point);
    std::int32_t effect = 0;
    broadcast([&](Plugin& p, std::size_t) {
        if (p.in_call_count != 0 || p.entry.on_drop == nullptr || p.drag_effect == 0) return;
        effect |= p.entry.on_drop(text != nullptr ? text : "", x, y, c);
    });
    return effect;
}

void PluginContainer::property_edit_asked(const Property_Edit_Request& request) {
    // In these requests the interface's spare fields carry the set's Name (unused1) and the
    // address of the row entity's IFC type name (unused2).
    Property_Edit edit{};
    edit.action = request.action;
    edit.node = request.row;
    edit.unused2 = reinterpret_cast<std::uintptr_t>(request.entity_type);
    edit.global_id = request.set_global_id;
    edit.is_set = request.is_set ? 1 : 0;
    edit.unused1 = request.set_name;
    edit.id = request.object_id;
    Property_Value_Input value{};
    value.name = request.name;
    value.description = request.description;
    value.value_type = request.value_type;
    value.text = request.text;
    value.number = request.number;
    value.unit = request.unit;
    notify_changing_property_or_set(&edit, &value);
}

void PluginContainer::notify_changing_property_or_set(const void* change, const void* value) {
    broadcast([&](Plugin& p, std::size_t) {
        if (p.entry.on_changing_property_or_set != nullptr)
            p.entry.on_changing_property_or_set(change, value);
    });
}

int PluginContainer::on_error() {
    std::int32_t answer = 0;
    for (Plugin* p : plugins) {
        // One that throws gives no answer; the others still give theirs.
        if (p->entry.on_error != nullptr)
            call_as_plugin(p->file_name, [&] { answer = std::max(answer, p->entry.on_error()); });
    }
    return answer;
}

bool PluginContainer::send_plugin_message(const char16_t* sender, const char16_t* target,
                                          const char16_t* text) {
    if (sender == nullptr || target == nullptr || text == nullptr) return false;
    for (Plugin* p : plugins)
        if (p->file_name == target) return p->event_on_plugin_message(sender, text);
    return false;
}

const PluginInfo* PluginContainer::find_plugin_info(const UnicodeString& file_name) const {
    for (const PluginInfo& info : plugin_infos)
        if (info.file_name == file_name) return &info;
    return nullptr;
}

UnicodeString plugin_list_report_text(const std::vector<PluginInfo>& infos) {
    std::string text = "\nPlugins\n";
    for (const PluginInfo& info : infos) {
        char line[512];
        std::snprintf(line, sizeof line, "%-25s v %u.%u.%u.%u%s (%s)\n", info.file_name.to_utf8().c_str(),
                      info.major, info.minor, info.release, info.build,
                      info.enabled ? " - enabled " : " - disabled", load_state_name(info.state));
        text += line;
    }
    return UnicodeString::from_utf8(text);
}

void PluginContainer::prepare_crash_texts() const {
    const std::string text = plugin_list_report_text(plugin_infos).to_utf8();
    crash_plugin_list.set(text.data(), text.size());
}

void (*plugin_modules_loaded)() = nullptr;

void write_current_plugin_lines(int fd) {
    const char16_t* name = current_plugin_name.load(std::memory_order_acquire);
    if (name == nullptr) return;
    signal_safe_write(fd, "error tag            : kv_error_tag_plugin\n");
    signal_safe_write(fd, "plugin dll           : ");
    signal_safe_write_utf16(fd, name, 260);
    signal_safe_write(fd, "\n");
}

void write_plugin_list(int fd) {
    crash_plugin_list.write_to(fd);
}

} // namespace plugin
