// Finding the plug-in files beside the program and loading each one: its
// version, its entry points, its information record and the API version rule.
#include "plugins/Ifc_plugin.h"
#include "plugins/detail/api_calls.h"
#include "plugins/detail/counted_input.h"
#include "plugins/detail/gathered_marks.h"
#include "plugins/plugin_help.h"
#include "plugins/plugin_start_failures.h"
#include "plugins/plugin_ui.h"

#include "core/Localization.h"
#include "core/command_line.h"
#include "core/ifc_config.h"
#include "core/ui_services.h"
#include "model/product/ifc_product.h"
#include "platform/dynamic_library.h"
#include "platform/files.h"
#include "platform/owned_path.h"
#include "platform/replaced_files.h"
#include "platform/version_info.h"
#include "render/view_plugins.h"
#include "services/Error_report.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace plugin {

namespace {

// Plug-ins are shared objects here; a marker "x.plg" stands for "x/x.so".
constexpr char16_t library_extension[] = u".so";
constexpr char16_t marker_extension[] = u".plg";
constexpr char16_t ignore_list_name[] = u"ignore_dll.ini";
// Only this many characters of an ignore-list line are read.
constexpr std::size_t ignore_line_max = 259;

// One of the maker's plug-ins keeps its entries in the project container under
// the name it had before it was renamed.
struct Name_Alias {
    const char16_t* file_stem;
    const char16_t* stored_name;
};
constexpr Name_Alias name_aliases[] = {{u"tessaline_schedule", u"schedule"}};

UnicodeString stem_of(const UnicodeString& name) {
    const int dot = name.last_pos(u'.');
    return dot > 0 ? name.sub_string(1, dot - 1) : name;
}

UnicodeString extension_of(const UnicodeString& name) {
    const int dot = name.last_pos(u'.');
    return dot > 0 ? name.sub_string(dot, name.length() - dot + 1).lower_case() : UnicodeString();
}

UnicodeString short_name(const UnicodeString& file_name) {
    const UnicodeString stem = stem_of(file_name);
    for (const Name_Alias& alias : name_aliases)
        if (stem == alias.file_stem) return UnicodeString(alias.stored_name);
    return stem;
}

void copy_text(const char16_t* text, UnicodeString& into) {
    if (text != nullptr) into = UnicodeString(text);
}

// The plain files of the plug-ins folder in name order: the order a Windows
// folder lists them in, and one that does not change from run to run.
std::vector<UnicodeString> plugin_folder_entries(const UnicodeString& folder) {
    std::vector<UnicodeString> names;
    for (Find_File search(folder + u"/*", 0); search.found(); search.next())
        if ((search.attributes() & file_attribute_directory) == 0) names.emplace_back(search.name());
    std::sort(names.begin(), names.end());
    return names;
}

void read_version(const UnicodeString& path, PluginInfo& info) {
    try {
        VersionInfo version(path);
        info.major = static_cast<std::uint32_t>(version.major());
        info.minor = static_cast<std::uint32_t>(version.minor());
        info.release = static_cast<std::uint32_t>(version.release());
        info.build = static_cast<std::uint32_t>(version.build());
        info.prerelease = version.is_prerelease();
    } catch (...) {
        // A module without version information loads all the same, as 0.0.0.0.
    }
}

// The description file in the data folder may give, under the language in use,
// "description" or "description||display name".
void read_description_file(PluginInfo& info) {
    Strings texts;
    if (!texts.load_file(info.data_folder + u"plugin_description.lang")) return;
    const std::string key = program_texts.get(".language.id").to_latin1();
    UnicodeString value = texts.get(key.c_str());
    if (const int bar = value.pos(UnicodeString(u"||")); bar > 0) {
        info.display_name = value.sub_string(bar + 2, value.length());
        value = value.sub_string(1, bar - 1);
    }
    if (!value.is_empty() && value != UnicodeString::from_latin1(key)) info.description = value;
}

template <typename F> void bind(void* module, const char* name, F& into) {
    into = reinterpret_cast<F>(library_symbol(module, name));
}

// The version the plug-in states of itself, when it exports get_plugin_version;
// a negative number counts as 0.
void read_plugin_version(Plugin& plugin, PluginInfo& info) {
    bind(plugin.module, "get_plugin_version", plugin.entry.get_plugin_version);
    if (plugin.entry.get_plugin_version == nullptr) return;
    PluginVersionRecord record{};
    plugin.entry.get_plugin_version(&record);
    const auto number = [](std::int32_t n) { return static_cast<std::uint32_t>(n > 0 ? n : 0); };
    info.major = number(record.major);
    info.minor = number(record.minor);
    info.release = number(record.release);
    info.build = number(record.build);
    info.prerelease = record.prerelease != 0;
}

void read_information(Plugin& plugin, PluginInfo& info) {
    if (plugin.entry.get_plugin_info == nullptr) return;
    PluginInfoRecord record{};
    plugin.entry.get_plugin_info(&record);
    // Texts that run into memory the program cannot read are the plug-in's mistake: it loads
    // named by its file, without its information, and the action log says which text it was.
    if (!record_texts_end(plugin, "get_plugin_info",
                          {{"display_name", record.display_name},
                           {"vendor", record.vendor},
                           {"web_address", record.web_address},
                           {"email_address", record.email_address},
                           {"description", record.description},
                           {"data_folder", record.data_folder},
                           {"update_address", record.update_address}})) {
        info.display_name = info.file_name;
        return;
    }
    copy_text(record.display_name, info.display_name);
    copy_text(record.display_name, plugin.display_name);
    copy_text(record.vendor, info.vendor);
    copy_text(record.web_address, info.web_address);
    copy_text(record.email_address, info.email_address);
    copy_text(record.description, info.description);
    copy_text(record.update_address, info.update_address);
    if (record.data_folder == nullptr) return;
    UnicodeString folder = UnicodeString(record.data_folder).trim();
    if (folder.is_empty()) return;
    if (!folder.ends_with(u"/")) folder += u'/';
    info.data_folder = folder;
    read_description_file(info);
}

void bind_optional_entry_points(Plugin& p) {
    bind(p.module, "on_plugin_load", p.entry.on_plugin_load);
    bind(p.module, "on_plugin_unload", p.entry.on_plugin_unload);
    bind(p.module, "on_gui_colors_change", p.entry.on_gui_colors_change);
    bind(p.module, "on_drag_enter", p.entry.on_drag_enter);
    bind(p.module, "on_drag_over", p.entry.on_drag_over);
    bind(p.module, "on_drop", p.entry.on_drop);
    bind(p.module, "on_error", p.entry.on_error);
    bind(p.module, "on_model_load_v2", p.entry.on_model_load_v2);
    bind(p.module, "on_model_save_v2", p.entry.on_model_save_v2);
    bind(p.module, "on_undo_redo_action", p.entry.on_undo_redo_action);
    bind(p.module, "on_changing_property_or_set", p.entry.on_changing_property_or_set);
}

// The settings' flag of the first entry of that name without regard to case; a
// plug-in never seen is enabled.
bool is_enabled(Cfg_Plugins& settings, const UnicodeString& dll_path) {
    for (int i = 0; i < settings.count(); ++i)
        if (settings.item(i).name.equals_ic(dll_path)) return settings.item(i).active;
    return true;
}

bool api_version_fits(const ApiVersion& version) {
    return version.major == host_api_major && version.minor <= host_api_minor;
}

// The refusal as the manager shows it, the path from the plug-ins folder's own name
// on ("plugins/x.so") when it lies there.
UnicodeString unsafe_place_text(Owned_Path_Check check, const UnicodeString& offender,
                                const UnicodeString& plugins_folder) {
    const char* key = check == Owned_Path_Check::writable_by_others ? "plugin.unsafe_writable"
                      : check == Owned_Path_Check::foreign_owner    ? "plugin.unsafe_owner"
                                                                    : "plugin.unsafe_link";
    UnicodeString shown = offender;
    const int slash = plugins_folder.last_pos(u'/');
    const UnicodeString parent = slash > 0 ? plugins_folder.sub_string(1, slash) : UnicodeString();
    if (!parent.is_empty() &&
        (offender == plugins_folder || offender.starts_with((plugins_folder + u"/").view())))
        shown = offender.sub_string(parent.length() + 1, offender.length() - parent.length());
    return program_texts.get(key).replace_all(u"%s", shown);
}

// The same on standard error, in English, with what to do: an author who installed the plug-in
// with the wrong mode or owner sees why nothing happened without opening the manager.
std::string unsafe_place_reason(Owned_Path_Check check, const UnicodeString& offender) {
    const std::string path = offender.to_utf8();
    switch (check) {
        case Owned_Path_Check::writable_by_others:
            return "its group or others may write to " + path + ": make it writable by its owner alone (chmod go-w)";
        case Owned_Path_Check::foreign_owner:
            return path + " belongs to another user: install the plug-in as the user who runs the program";
        default:
            return path + " leads out of the plug-ins folder: copy the file there instead of linking it";
    }
}

// A plug-in that did not make it: what it registered goes, then its module, its
// object with it.
void reject(std::unique_ptr<Plugin>& plugin, PluginInfo& info, std::int32_t state) {
    plugin->container->drop_registrations(*plugin);
    // The object before the module, as at unload: what it keeps of the plug-in's
    // code (its ribbon pictures among them) must not outlive the module.
    void* module = plugin->module;
    plugin->module = nullptr;
    plugin.reset();
    // A thread the plug-in started would go on in code that is gone (see unload_all).
    if (!plugin_thread_running_in(module)) free_library(module);
    info.state = state;
}

// A module that lacks a needed entry point: the author learns which on standard error.
void not_a_plugin(const PluginInfo& info, const char* missing) {
    std::fprintf(stderr, "Tessaline: plug-in %s not loaded: it exports no %s (not a plug-in)\n",
                 info.dll_path.to_utf8().c_str(), missing);
}

// The settings' list of plug-ins whose start failed, of this build's folder; null
// without settings.
KV_config_list* start_failures(bool x64) {
    if (main_config == nullptr) return nullptr;
    return x64 ? &main_config->plugins_x64_failed : &main_config->plugins_failed;
}

// The markers of starts in progress lie beside the settings file (ending with a
// delimiter); none without one.
UnicodeString start_marker_folder() {
    if (main_config == nullptr || main_config->file_name().is_empty()) return {};
    const UnicodeString& settings = main_config->file_name();
    const int slash = settings.last_pos(u'/');
    return slash > 0 ? settings.sub_string(1, slash) : UnicodeString(u"./");
}

// While a plug-in's file is open and its start runs: this process's marker says
// which file, so that a start the plug-in crashes is known at the next one.
class Start_Marker_Scope {
public:
    Start_Marker_Scope(bool x64, const UnicodeString& dll_path,
                       const std::optional<File_Identity>& identity) {
        if (const UnicodeString folder = start_marker_folder(); identity && !folder.is_empty())
            held_.emplace(folder, Start_Marker(x64, dll_path, *identity));
    }
    Start_Marker_Scope(const Start_Marker_Scope&) = delete;
    Start_Marker_Scope& operator=(const Start_Marker_Scope&) = delete;

private:
    std::optional<Held_Start_Marker> held_;
};

// What the plug-in says of its own failed start (the framework's object could not
// be made, or its start threw inside the framework); empty when it started.
UnicodeString own_start_failure(Plugin& plugin) {
    if (plugin.entry.get_start_failure == nullptr) return {};
    const char16_t* text = plugin.entry.get_start_failure();
    if (text == nullptr) return {};
    // A text of the plug-in's own: at most a line's worth is kept.
    std::size_t length = 0;
    while (length < 400 && text[length] != 0)
        ++length;
    UnicodeString kept(std::u16string_view(text, length));
    return kept.is_empty() ? UnicodeString(u"-") : kept;
}

} // namespace

bool PluginContainer::check_list_str(const UnicodeString& list_name, const UnicodeString& dll_name) const {
    std::ifstream list((options_.program_folder + u"/Korvanet/Common/" + list_name).to_utf8(),
                       std::ios::binary);
    if (!list) return false;
    const std::string wanted = dll_name.to_latin1();
    std::string line;
    while (true) {
        line.clear();
        char c = 0;
        bool ended = false;
        while (list.get(c) && c != '\n') {
            if (line.size() == ignore_line_max) {
                ended = true;
                break;
            }
            line += c;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t start = line.find_first_not_of(" \t");
        const bool comment = start != std::string::npos && line[start] == '#';
        if (start != std::string::npos && !comment && line.substr(start) == wanted) return true;
        if (ended || !list) return false;
    }
}

namespace {

// What the 3D view tells the plug-ins: its drawing passes, its identification
// pass, the product under the pointer and the end of a model load.
class View_Notices final : public View_Plugins {
public:
    explicit View_Notices(PluginContainer& c) : c_(c) {}
    void notify_draw(int phase, bool flattened) override {
        c_.draw_pass = phase;
        c_.draw_keep_depth = flattened ? 1 : 0;
        {
            const Gathering_Marks gathering(c_);
            c_.notify_draw(0);
        }
        c_.draw_keep_depth = 0;
    }
    bool draws_between_passes() const override { return c_.any_draw_callback(); }
    void draw_identification(std::uint32_t product_count) override {
        c_.draw_pass = 3;
        const Gathering_Marks gathering(c_);
        c_.notify_draw(static_cast<std::int32_t>(product_count));
    }
    void notify_hover(Ifc_Product* product, const OpenGL::Vector3d& point) override {
        c_.notify_hover(product, {point.x, point.y, point.z});
    }
    void notify_model_load() override { c_.notify_model_load(); }
    void notify_draw_object_click(std::uint32_t number, int mode) override {
        c_.notify_draw_object_click(number, mode);
    }

private:
    PluginContainer& c_;
};

} // namespace

void PluginContainer::load_plugins() {
    if (loaded_once_) return;
    loaded_once_ = true;
    // The last start ended while a plug-in started: that file is not opened again
    // until the user says so or it changes.
    if (const UnicodeString folder = start_marker_folder(); !folder.is_empty()) {
        for (const Start_Marker& left : take_left_start_markers(folder)) {
            if (KV_config_list* failures = start_failures(left.x64)) {
                keep_start_failure(*failures, left.dll_path, left.identity, start_failure_ended);
                store_plugin_failures(*main_config);
                std::fprintf(stderr, "Tessaline: the last start ended while the plug-in %s started\n",
                             left.dll_path.to_utf8().c_str());
            }
        }
    }
    if (options_.attach_view) {
        view_link_ = std::make_unique<View_Notices>(*this);
        options_.attach_view(view_link_.get());
    }
    const UnicodeString folder = plugins_folder(options_);
    UnicodeString held_back;
    for (const UnicodeString& entry : plugin_folder_entries(folder)) {
        PluginInfo info;
        const UnicodeString extension = extension_of(entry);
        info.file_name = stem_of(entry) + library_extension;
        if (info.file_name != held_back && check_list_str(UnicodeString(ignore_list_name), info.file_name)) {
            held_back = info.file_name;
            ui_services().show_error_box(program_texts.get("plugin") + u": '" + info.file_name + u"' " +
                                             program_texts.get("plugin.not_loaded"),
                                         UnicodeString(ignore_list_name));
            continue;
        }
        if (extension == library_extension)
            info.dll_path = entry;
        else if (extension == marker_extension)
            // The sub-folder's other libraries are found through the plug-in's own
            // run path ($ORIGIN): the loader here has no per-process search folder.
            info.dll_path = stem_of(entry) + u"/" + info.file_name;
        else
            continue;
        info.folder = folder;
        // A second file of a loaded plug-in's name is never opened: messages, the
        // project container's folders and the manager would reach the first only.
        if (std::any_of(plugin_infos.begin(), plugin_infos.end(), [&](const PluginInfo& earlier) {
                return earlier.state == state_loaded && earlier.file_name == info.file_name;
            })) {
            info.state = state_same_name;
            info.unsafe_place = program_texts.get("plugin.same_name").replace_all(u"%s", info.dll_path);
            log_user_action(u"plugin refused\t", info.dll_path);
            std::fprintf(stderr,
                         "Tessaline: plug-in %s not loaded: a plug-in of the name %s is loaded already\n",
                         info.dll_path.to_utf8().c_str(), info.file_name.to_utf8().c_str());
            plugin_infos.push_back(std::move(info));
            continue;
        }
        if (main_config != nullptr)
            info.enabled =
                is_enabled(options_.x64 ? main_config->plugins_x64 : main_config->plugins, info.dll_path);
        {
            const Current_Plugin_Scope scope(info.file_name);
            load_plugin(info);
        }
        plugin_infos.push_back(std::move(info));
    }
    // Failures of files no longer there are forgotten, whichever copy of the program
    // they lay beside.
    if (KV_config_list* failures = start_failures(options_.x64);
        failures != nullptr && forget_gone_start_failures(*failures))
        store_plugin_failures(*main_config);
    add_plugin_help_items(*this);
    prepare_crash_texts();
    if (plugin_modules_loaded != nullptr) plugin_modules_loaded();
}

void PluginContainer::load_plugin(PluginInfo& info) {
    const UnicodeString path = info.folder + u"/" + info.dll_path;
    // A shared object runs code as soon as it is opened: only one that nobody but
    // the user (or root) could have put there is opened at all.
    UnicodeString offender;
    const Owned_Path_Check placed = check_owned_path(info.folder, info.dll_path, &offender);
    if (placed != Owned_Path_Check::safe && placed != Owned_Path_Check::missing) {
        info.state = state_unsafe_place;
        info.unsafe_place = unsafe_place_text(placed, offender, info.folder);
        log_user_action(u"plugin refused\t", info.file_name);
        std::fprintf(stderr, "Tessaline: plug-in %s not loaded: %s\n", info.dll_path.to_utf8().c_str(),
                     unsafe_place_reason(placed, offender).c_str());
        return;
    }
    // Opening a FIFO of the plug-in's name waited for a writer that never came: the program hung at
    // its start. Only a regular file can be a library.
    std::error_code unknown;
    const auto type = std::filesystem::status(std::filesystem::u8path(path.to_utf8()), unknown).type();
    if (type != std::filesystem::file_type::not_found && !regular_file_readable(path)) {
        info.state = state_not_dll;
        std::fprintf(stderr, "Tessaline: plug-in %s not loaded: it is not a regular file the program may read\n",
                     info.dll_path.to_utf8().c_str());
        return;
    }
    read_version(path, info);
    if (!info.enabled || has_command_line_switch(u"-dont_load_plugins")) {
        info.state = state_not_loaded;
        return;
    }
    const std::optional<File_Identity> identity = file_identity(path);
    KV_config_list* failures = start_failures(options_.x64);
    if (identity && failures != nullptr) {
        bool changed = false;
        info.start_failure = kept_start_failure(*failures, path, *identity, changed);
        if (changed) store_plugin_failures(*main_config);
        if (info.start_failure != start_failure_none) {
            info.state = state_failed_start;
            log_user_action(u"plugin held back\t", info.file_name);
            std::fprintf(stderr, "Tessaline: plug-in %s not loaded: its start failed before\n",
                         info.dll_path.to_utf8().c_str());
            return;
        }
    }
    // The start failed: the file is not opened again until it changes or the user
    // enables it in the manager.
    const auto failed_start = [&](const UnicodeString& why) {
        info.start_failure = start_failure_exception;
        info.start_failure_text = why;
        std::fprintf(stderr, "Tessaline: plug-in %s failed to start%s%s\n", info.dll_path.to_utf8().c_str(),
                     why.is_empty() ? "" : ": ", why.to_utf8().c_str());
        if (!identity || failures == nullptr) return;
        keep_start_failure(*failures, path, *identity, start_failure_exception);
        store_plugin_failures(*main_config);
    };
    const Start_Marker_Scope starting(options_.x64, path, identity);
    auto plugin = std::make_unique<Plugin>(*this);
    try {
        plugin->file_name = info.file_name;
        plugin->name = short_name(info.file_name);
        log_user_action(u"plugin start loading\t", info.file_name);
        plugin->module = load_library(path, &info.open_failure);
        if (plugin->module == nullptr) {
            info.state = state_not_dll;
            std::fprintf(stderr, "Tessaline: plug-in %s not loaded: it cannot be opened: %s\n",
                         info.dll_path.to_utf8().c_str(), info.open_failure.to_utf8().c_str());
            return;
        }
        plugin->code = library_code_ranges(plugin->module);
        bind(plugin->module, "get_api_verion", plugin->entry.get_api_verion);
        if (plugin->entry.get_api_verion == nullptr) {
            // The entry point's name is spelt as the interface always spelt it.
            if (library_symbol(plugin->module, "get_api_version") != nullptr)
                std::fprintf(
                    stderr,
                    "Tessaline: plug-in %s not loaded: it exports get_api_version, but the viewer asks for "
                    "get_api_verion (spelt so)\n",
                    info.dll_path.to_utf8().c_str());
            else
                not_a_plugin(info, "get_api_verion");
            return reject(plugin, info, state_not_plugin);
        }
        bind(plugin->module, "get_start_failure", plugin->entry.get_start_failure);
        const ApiVersion host{host_api_major, host_api_minor};
        ApiVersion version{0, 0};
        plugin->entry.get_api_verion(&host, &version);
        if (const UnicodeString why = own_start_failure(*plugin); !why.is_empty()) {
            failed_start(why);
            return reject(plugin, info, state_not_plugin);
        }
        bind(plugin->module, "get_plugin_info", plugin->entry.get_plugin_info);
        info.api_major = version.major;
        info.api_minor = version.minor;
        bind_optional_entry_points(*plugin);
        if (plugin->entry.get_plugin_info == nullptr || plugin->entry.on_plugin_load == nullptr ||
            plugin->entry.on_plugin_unload == nullptr) {
            not_a_plugin(info, plugin->entry.get_plugin_info == nullptr  ? "get_plugin_info"
                               : plugin->entry.on_plugin_load == nullptr ? "on_plugin_load"
                                                                         : "on_plugin_unload");
            if (api_version_fits(version))
                read_information(*plugin, info);
            else
                info.display_name = info.file_name;
            return reject(plugin, info, state_not_plugin);
        }
        // A plug-in made for another interface is not called again: its records may be laid out
        // otherwise than this viewer reads them. The manager names it by its file.
        if (!api_version_fits(version)) {
            info.display_name = info.file_name;
            if (version.major == 0 && version.minor == 0)
                std::fprintf(
                    stderr,
                    "Tessaline: plug-in %s not loaded: its get_api_verion wrote no interface version "
                    "(the pair it is to fill stayed 0.0): write TESSALINE_API_MAJOR and "
                    "TESSALINE_API_MINOR into its second argument\n",
                    info.dll_path.to_utf8().c_str());
            else
                std::fprintf(
                    stderr,
                    "Tessaline: plug-in %s not loaded: made for plug-in interface %d.%d; this viewer loads "
                    "%d.0 to %d.%d\n",
                    info.dll_path.to_utf8().c_str(), static_cast<int>(version.major),
                    static_cast<int>(version.minor), static_cast<int>(host_api_major),
                    static_cast<int>(host_api_major), static_cast<int>(host_api_minor));
            return reject(plugin, info, state_incompatible_api);
        }
        read_information(*plugin, info);
        read_plugin_version(*plugin, info);
        if (plugin->entry.on_changing_property_or_set != nullptr) property_hook_present = true;
    } catch (...) {
        failed_start({});
        return reject(plugin, info, state_not_plugin);
    }
    plugins.push_back(plugin.release());
    holders.push_back(new FreePluginHolder(plugins.back()));
    info.state = state_loaded;
    Plugin& loaded = *plugins.back();
    UnicodeString why;
    bool threw = false;
    try {
        loaded.entry.on_plugin_load(holders.back(), false,
                                    options_.main_window_handle ? options_.main_window_handle() : nullptr);
        why = own_start_failure(loaded);
        if (why.is_empty()) loaded.ui().apply_first_group_glyph();
    } catch (...) {
        threw = true;
    }
    if (threw || !why.is_empty()) {
        // The lists must not keep a plug-in whose start failed half-way.
        delete holders.back();
        holders.pop_back();
        plugins.pop_back();
        std::unique_ptr<Plugin> failed(&loaded);
        failed_start(why);
        reject(failed, info, state_not_plugin);
    }
}

} // namespace plugin
