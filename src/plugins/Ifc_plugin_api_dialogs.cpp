// The exports through which plug-ins show the program's message box, file and
// folder dialogs and a progress window of one or two bars. Each plug-in keeps its
// own dialog settings, answers and window; the texts handed back stay valid until
// the same plug-in's next call that hands back a text of that kind.
#include "plugins/plugin_api.h"

#include "core/progress_bar.h"
#include "plugins/detail/api_calls.h"
#include "plugins/detail/counted_input.h"
#include "plugins/generated/api_operations.h"
#include "plugins/plugin_dialogs.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace plugin {

struct Plugin_Dialogs {
    UnicodeString open_filter, open_folder;
    std::vector<UnicodeString> chosen_files;
    UnicodeString returned_file;
    UnicodeString save_filter, save_folder, save_name, save_extension;
    UnicodeString chosen_name;
    // At most one of the two is open.
    std::unique_ptr<Progress_Bar> single_bar;
    std::unique_ptr<Double_Progress_Bar> double_bar;
    const void* double_marker = nullptr;
};

Plugin_Dialogs& Plugin::dialogs() {
    if (dialogs_ == nullptr) dialogs_ = std::make_shared<Plugin_Dialogs>();
    return *dialogs_;
}

namespace {

UnicodeString text_or_empty(const char16_t* text) {
    return text != nullptr ? UnicodeString(text) : UnicodeString();
}

Plugin_Dialog_Host* dialog_host(const Plugin& p) {
    return p.container->options().dialogs.get();
}

// The progress windows carry no numbered message: the plug-in writes their texts.
constexpr int no_message = 0;

void show_bar(Plugin_Dialogs& d, bool twin, const UnicodeString& caption) {
    if (twin) {
        d.single_bar.reset();
        if (d.double_bar == nullptr) d.double_bar = std::make_unique<Double_Progress_Bar>(no_message);
        d.double_bar->set_text1(UnicodeString());
        d.double_bar->set_caption(caption);
    } else {
        d.double_bar.reset();
        if (d.single_bar == nullptr) d.single_bar = std::make_unique<Progress_Bar>(0, true, no_message);
        d.single_bar->set_text(UnicodeString());
        d.single_bar->set_caption(caption);
    }
}

std::uint8_t update_bars(Plugin_Dialogs& d, std::int32_t position, const char16_t* text,
                         std::int32_t position2, const char16_t* text2) {
    if (d.double_marker != nullptr && d.double_bar != nullptr) {
        Common_Bar& bar = *d.double_bar;
        if (text != nullptr) bar.set_line_text(1, UnicodeString(text));
        if (text2 != nullptr) bar.set_line_text(2, UnicodeString(text2));
        // Both bars move even when the first reports the stop button.
        const bool inner = bar.set_position(position);
        const bool outer = bar.set_position2(position2);
        if (inner && outer) return 1;
        // Stopped: the window goes with the answer (below).
        d.double_bar.reset();
        return 0;
    }
    if (d.single_bar != nullptr) {
        if (text != nullptr) d.single_bar->set_text(UnicodeString(text));
        if (d.single_bar->set_position(position)) return 1;
        // Stopped, by the user or by a close of the window (which stops every progress window
        // and waits for it to go): the window goes as the plug-in hears of the stop. Left up
        // by a plug-in that ends its work without closing it, it held the close for good: the
        // window's Close and close_application did nothing, and the program never ended.
        d.single_bar.reset();
        return 0;
    }
    return 0;
}

// Flags that name a button set, an icon and one of the set's buttons as the default, and nothing
// else: the box of any other flags would not be the one the plug-in meant (a Windows flag passed
// on, a shift gone wrong), so it is refused and the author told.
bool box_flags_known(const Plugin& p, std::int32_t flags) {
    constexpr int buttons_of_set[] = {1, 2, 3, 3, 2, 2};
    const std::int32_t set = flags & 0xF, icon = (flags >> 4) & 0xF, default_button = (flags >> 8) & 0xF;
    if ((flags & ~0xFFF) == 0 && set <= 5 && icon <= 4 && default_button < buttons_of_set[set]) return true;
    char why[80];
    std::snprintf(why, sizeof why, "flags 0x%X, which name no box", static_cast<unsigned>(flags));
    log_refused_call(p, "message_box", why,
                     "pass a button set 0-5 in bits 0-3, an icon 0-4 in bits 4-7 and one of the set's "
                     "buttons (0 the first) in bits 8-11");
    return false;
}

// A progress window or a project saved inside the plug-in's own on_draw would paint its window
// inside the frame being drawn (Qt refuses such a repaint and warns): refused and told.
bool may_show_window(const Plugin& p, const char* function, const char* advice) {
    if (!p.drawing) return true;
    log_refused_call(p, function, "inside on_draw", advice);
    return false;
}

constexpr char progress_advice[] = "show and move the progress bar outside on_draw, from a click or a timer";

} // namespace

} // namespace plugin

using namespace plugin;

std::int32_t message_box(PluginHolder* h, const char16_t* caption, const char16_t* text, std::int32_t flags) {
    return marshalled<std::int32_t>(
        api_op::message_box, h,
        [](Plugin& p, const char16_t* c, const char16_t* t, std::int32_t f) -> std::int32_t {
            if (!box_flags_known(p, f)) return 0;
            Plugin_Dialog_Host* host = dialog_host(p);
            return host != nullptr ? host->message_box(text_or_empty(c), text_or_empty(t), f) : 0;
        },
        caption, text, flags);
}

void set_open_dialog_params(PluginHolder* h, const char16_t* filter, const char16_t* folder) {
    marshalled<void>(
        api_op::set_open_dialog_params, h,
        [](Plugin& p, const char16_t* f, const char16_t* dir) {
            p.dialogs().open_filter = text_or_empty(f);
            p.dialogs().open_folder = text_or_empty(dir);
        },
        filter, folder);
}

std::uint8_t open_file_dialog(PluginHolder* h, std::uint8_t multiple) {
    return marshalled<std::uint8_t>(
        api_op::open_file_dialog, h,
        [](Plugin& p, std::uint8_t several) -> std::uint8_t {
            Plugin_Dialogs& d = p.dialogs();
            Plugin_Dialog_Host* host = dialog_host(p);
            d.chosen_files = host != nullptr ? host->open_files(d.open_filter, d.open_folder, several != 0)
                                             : std::vector<UnicodeString>{};
            return d.chosen_files.empty() ? 0 : 1;
        },
        multiple);
}

std::int32_t get_open_dialog_file_count(PluginHolder* h) {
    return marshalled<std::int32_t>(api_op::get_open_dialog_file_count, h, [](Plugin& p) {
        return static_cast<std::int32_t>(p.dialogs().chosen_files.size());
    });
}

const char16_t* get_open_dialog_file_nr(PluginHolder* h, std::int32_t index) {
    return marshalled<const char16_t*>(
        api_op::get_open_dialog_file_nr, h,
        [](Plugin& p, std::int32_t i) -> const char16_t* {
            Plugin_Dialogs& d = p.dialogs();
            if (i < 0 || static_cast<std::size_t>(i) >= d.chosen_files.size()) return nullptr;
            d.returned_file = d.chosen_files[static_cast<std::size_t>(i)];
            return d.returned_file.c_str();
        },
        index);
}

void set_save_dialog_params(PluginHolder* h, const char16_t* filter, const char16_t* folder,
                            const char16_t* name) {
    marshalled<void>(
        api_op::set_save_dialog_params, h,
        [](Plugin& p, const char16_t* f, const char16_t* dir, const char16_t* n) {
            Plugin_Dialogs& d = p.dialogs();
            d.save_filter = text_or_empty(f);
            d.save_folder = text_or_empty(dir);
            d.save_name = text_or_empty(n);
        },
        filter, folder, name);
}

void set_save_dialog_default_extension(PluginHolder* h, const char16_t* extension) {
    marshalled<void>(
        api_op::set_save_dialog_default_extension, h,
        [](Plugin& p, const char16_t* e) { p.dialogs().save_extension = text_or_empty(e); }, extension);
}

std::uint8_t save_dialog(PluginHolder* h, std::uint8_t folder) {
    return marshalled<std::uint8_t>(
        api_op::save_dialog, h,
        [](Plugin& p, std::uint8_t choose_folder) -> std::uint8_t {
            Plugin_Dialogs& d = p.dialogs();
            d.chosen_name = UnicodeString();
            Plugin_Dialog_Host* host = dialog_host(p);
            if (host == nullptr) return 0;
            d.chosen_name = choose_folder != 0 ? host->choose_folder(d.save_folder)
                                               : host->save_file(d.save_filter, d.save_folder, d.save_name,
                                                                 d.save_extension);
            return d.chosen_name.is_empty() ? 0 : 1;
        },
        folder);
}

const char16_t* get_save_dialog_name(PluginHolder* h) {
    return marshalled<const char16_t*>(api_op::get_save_dialog_name, h,
                                       [](Plugin& p) { return p.dialogs().chosen_name.c_str(); });
}

void show_progress_bar(PluginHolder* h, std::uint8_t show, const void* double_marker,
                       const char16_t* caption) {
    marshalled<void>(
        api_op::show_progress_bar, h,
        [](Plugin& p, std::uint8_t on, const void* marker, const char16_t* c) {
            Plugin_Dialogs& d = p.dialogs();
            // Closing a bar paints nothing: allowed everywhere.
            if (on != 0 && !may_show_window(p, "show_progress_bar", progress_advice)) return;
            d.double_marker = marker;
            if (on == 0) {
                d.single_bar.reset();
                d.double_bar.reset();
                return;
            }
            show_bar(d, marker != nullptr, text_or_empty(c));
        },
        show, double_marker, caption);
}

std::uint8_t update_progress_bar(PluginHolder* h, std::int32_t position, const char16_t* text,
                                 std::int32_t position2, const char16_t* text2) {
    return marshalled<std::uint8_t>(
        api_op::update_progress_bar, h,
        [](Plugin& p, std::int32_t a, const char16_t* t, std::int32_t b, const char16_t* t2) -> std::uint8_t {
            if (!may_show_window(p, "update_progress_bar", progress_advice)) return 0;
            return update_bars(p.dialogs(), a, t, b, t2);
        },
        position, text, position2, text2);
}
