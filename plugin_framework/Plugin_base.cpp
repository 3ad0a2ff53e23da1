// The entry points every plug-in exports, the callbacks it registers with the
// viewer, and the base plug-in object with its folders and texts.
#include "tessaline/Plugin_base.h"

#include "host_api_binding.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include <dlfcn.h>
#include <link.h>

// Connects the viewer's C calls to one C++ object per shared object. Loading the object runs
// attach, which binds the viewer's names and creates plugin_instance; the viewer then calls the
// exported on_plugin_load, which registers the callbacks around the plug-in's own override. From
// there, events and entry points reach the object through guarded or guarded_result, so that no
// exception crosses the C boundary. Failures during attach or on_plugin_load are kept as a text in
// start_failure instead. The base class derives its folders from the path of the shared object and
// needs the handle from on_plugin_load before it can ask the viewer for anything.
#define TESSALINE_ENTRY extern "C" __attribute__((visibility("default")))

namespace cpp {

// The object that all entry points and callbacks work on. It is null until attach has run, after a
// failed creation and after detach. The constant initial value matters: it is in place before any
// code runs, so no later initialiser overwrites what attach stored.
PluginBase* plugin_instance = nullptr;

namespace {

// Why the plug-in's own start failed (its object, or its on_plugin_load threw); the
// viewer asks get_start_failure and does not keep a plug-in that answers a text. A
// plain array: it is written by the attach below, which may run before the dynamic
// initialisers of this file.
char16_t start_failure[256];

// A member's text for the viewer; null when empty.
const tessaline_char* text_or_null(const Text& text) {
    // The pointer reaches into the member's own buffer and holds only until that member is changed
    // or destroyed.
    return text.empty() ? nullptr : reinterpret_cast<const tessaline_char*>(text.c_str());
}

// Joins each surrogate pair to one code point, then writes one to four bytes by its size. For D83D
// DE00 the pair gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80.
std::string to_utf8(const Text& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // The length is tested before the next unit is read. The ++i in the line below consumes
        // the low half, so that the loop does not write it again.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// What an override threw ends its call; the plug-in's author reads on standard error which
// one threw and what it said (the first twenty: one that throws at every frame does not fill
// it). The viewer's events come on its GUI thread alone.
void report_exception(const char* event, const char* what) {
    // Shared by all events of this plug-in, so the limit counts exceptions in total and not per
    // event.
    static std::atomic<int> told{0};
    // Counts 0 to 19 are printed in full, count 20 prints the closing notice, and later ones
    // return at once.
    const int count = told++;
    if (count > 20) return;
    try {
        // Building the name allocates memory and can throw. It stands inside the try because this
        // function is called from catch handlers, and nothing would stop an exception on its way
        // to the viewer.
        const std::string plugin =
            plugin_instance != nullptr ? to_utf8(module_name(plugin_instance->module)) : std::string("?");
        if (count == 20) {
            std::fprintf(stderr, "Tessaline: plug-in %s: further exceptions of its overrides are not told\n",
                         plugin.c_str());
            return;
        }
        // Cut to 200 bytes and then to the first line, so that a long or many-lined message still
        // makes one line of output.
        std::string text = what != nullptr ? std::string(what).substr(0, 200) : std::string();
        if (const std::size_t end = text.find_first_of("\r\n"); end != std::string::npos) text.resize(end);
        std::fprintf(
            stderr,
            "Tessaline: plug-in %s: %s threw an exception%s%s%s: the framework ended the call there; "
            "catch what the plug-in's overrides throw\n",
            plugin.c_str(), event, what != nullptr ? " (" : "", text.c_str(), what != nullptr ? ")" : "");
    } catch (...) {
        // Out of memory: not told.
    }
}

// Runs one call into the plug-in's object (the override of event); what it throws ends there
// and is told.
template <typename F> void guarded(const char* event, F&& call) {
    // Without an object the call is dropped and nothing is reported.
    if (plugin_instance == nullptr) return;
    try {
        call(*plugin_instance);
    } catch (const std::exception& e) {
        report_exception(event, e.what());
    } catch (...) {
        report_exception(event, nullptr);
    }
}

// Like guarded, for calls with an answer. Without an object or after an exception the answer is
// R(), which is 0 for the integer types used here, so 0 must be an acceptable answer for each call
// routed through it.
template <typename R, typename F> R guarded_result(const char* event, F&& call) {
    if (plugin_instance == nullptr) return R();
    try {
        return call(*plugin_instance);
    } catch (const std::exception& e) {
        report_exception(event, e.what());
        return R();
    } catch (...) {
        report_exception(event, nullptr);
        return R();
    }
}

// Expects a zero-terminated text that is not null; special_folder and set_start_failure see to
// that before they call.
Text from_utf8(const char* text) {
    // Paths and folders here are UTF-8 (or plain ASCII); decoded by code point.
    Text out;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    while (*s != 0) {
        char32_t c = *s++;
        // The lead byte tells how many bytes follow, and the mask below keeps its payload: 0x1F
        // for one, 0x0F for two, 0x07 for three. For C3 A9, C3 leaves 3, and 3 * 64 + 0x29 gives
        // 0xE9.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra > 0) c &= (0x3F >> extra);
        // Stops at the first byte that is not a continuation byte. The terminating zero is none
        // either, so a sequence cut short at the end does not lead the loop past the text.
        while (extra-- > 0 && (*s & 0xC0) == 0x80)
            c = (c << 6) | (*s++ & 0x3F);
        // Above 0xFFFF a code point needs two units: 0x1F600 less 0x10000 is 0xF600, whose upper
        // bits give D83D and lower ten bits DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// Keeps one text only: a later failure replaces an earlier one. A null or empty what still yields
// a text, so the failure does not go unseen.
void set_start_failure(const char16_t* prefix, const char* what) {
    Text text = prefix;
    if (what == nullptr || *what == 0)
        text += u"an exception";
    else
        text += from_utf8(what);
    // At most 255 units, which leaves the last of the 256 for the zero; copy does not write one
    // itself.
    const std::size_t n = text.size() < 255 ? text.size() : 255;
    text.copy(start_failure, n);
    start_failure[n] = 0;
}

// A text without c comes back whole: "walls" stays "walls", "a.b.so" becomes "a.b".
Text before_last(const Text& text, char16_t c) {
    const std::size_t at = text.rfind(c);
    return at == Text::npos ? text : text.substr(0, at);
}

// A text without c comes back whole, so a bare file name counts as its own last part.
Text after_last(const Text& text, char16_t c) {
    const std::size_t at = text.rfind(c);
    return at == Text::npos ? text : text.substr(at + 1);
}

// "walls.so" gives "walls". The data, user and common folders are all named after this stem, so
// renaming the shared object's file changes where the plug-in looks for each of them.
Text stem_of(void* module) {
    return before_last(module_name(module), u'.');
}

// The callbacks registered with the viewer, one per event.
void on_measure_change_callback() {
    guarded("on_measure_change", [](PluginBase& p) { p.on_measure_change(); });
}
void on_model_clear_callback() {
    guarded("on_model_clear", [](PluginBase& p) { p.on_model_clear(); });
}
void on_main_form_close_callback() {
    guarded("on_main_form_close", [](PluginBase& p) { p.on_main_form_close(); });
}
void on_selection_change_callback() {
    guarded("on_selection_change", [](PluginBase& p) { p.on_selection_change(); });
}
void on_hover_callback() {
    guarded("on_hover", [](PluginBase& p) { p.on_hover(); });
}
void on_draw_callback() {
    guarded("on_draw", [](PluginBase& p) { p.on_draw(); });
}
void on_draw_object_click_callback() {
    // The event itself carries no argument. The id is asked from the viewer inside the guarded
    // call, with the handle that PluginBase::on_plugin_load stored; an override of that method
    // which skips the base leaves this call without it.
    guarded("on_draw_object_click",
            [](PluginBase& p) { p.on_draw_object_click(get_draw_object_id(p.plugin_handle)); });
}
void on_context_menu_callback() {
    guarded("on_context_menu", [](PluginBase& p) { p.on_context_menu(); });
}
void on_gallery_item_context_menu_callback() {
    guarded("on_gallery_item_context_menu",
            [](PluginBase& p) { p.on_gallery_item_context_menu(clicked_button(p.plugin_handle)); });
}
void on_tab_change_callback() {
    guarded("on_tab_change", [](PluginBase& p) { p.on_tab_change(); });
}
void on_tab_sheet_placement_callback(const void* record) {
    guarded("on_tab_sheet_placement", [record](PluginBase& p) { p.on_tab_sheet_placement(record); });
}
void on_tab_sheet_change_callback(const void* record) {
    guarded("on_tab_sheet_change", [record](PluginBase& p) { p.on_tab_sheet_change(record); });
}
std::uint8_t on_plugin_message_callback(const tessaline_char* sender, const tessaline_char* text) {
    guarded("on_plugin_message", [sender, text](PluginBase& p) {
        // The texts are passed on as the viewer's own pointers, not copied here.
        p.on_plugin_message(reinterpret_cast<const char16_t*>(sender),
                            reinterpret_cast<const char16_t*>(text));
    });
    // Answered whatever happened above, even when the override threw or there is no object.
    return 1;
}
void on_property_change_callback() {
    guarded("on_property_change", [](PluginBase& p) { p.on_property_change(); });
}
void on_object_list_changed_callback() {
    guarded("on_object_list_changed", [](PluginBase& p) { p.on_object_list_changed(); });
}
void on_model_load_callback() {
    guarded("on_model_load", [](PluginBase& p) { p.on_model_load(); });
}
void on_save_tsf_callback() {
    guarded("on_save_tsf", [](PluginBase& p) { p.on_save_tsf(); });
}
std::uint8_t can_clear_model_callback() {
    // An override that threw lets the model go: the user is not kept by a fault.
    bool allowed = true;
    // Uses guarded with a preset result because guarded_result would answer 0 after an exception,
    // which here means that the model may not be cleared.
    guarded("can_clear_model", [&allowed](PluginBase& p) { allowed = p.can_clear_model(); });
    return allowed ? 1 : 0;
}
void on_button_click_callback() {
    // One callback serves every button that is created with it; the number asked from the viewer
    // tells them apart.
    guarded("on_button_click", [](PluginBase& p) { p.on_button_click(clicked_button(p.plugin_handle)); });
}

// Index selects the viewer's function and Register is the signature it is called with, so Register
// has to fit the callback's own parameters and result.
template <unsigned Index, typename Register, typename Fn> void register_with(Host_Handle h, Fn callback) {
    call_host<Index, Register>(h, callback);
}

// Rows 1 to 15 and can_clear_model, before the plug-in's own on_plugin_load.
void register_first_callbacks(Host_Handle h) {
    using E = tessaline_register_event;
    register_with<host_fn::on_measure_change, E>(h, &on_measure_change_callback);
    register_with<host_fn::on_model_clear, E>(h, &on_model_clear_callback);
    register_with<host_fn::on_main_form_close, E>(h, &on_main_form_close_callback);
    register_with<host_fn::on_selection_change, E>(h, &on_selection_change_callback);
    register_with<host_fn::on_hover, E>(h, &on_hover_callback);
    register_with<host_fn::on_draw, E>(h, &on_draw_callback);
    register_with<host_fn::on_draw_object_click, E>(h, &on_draw_object_click_callback);
    register_with<host_fn::on_context_menu, E>(h, &on_context_menu_callback);
    register_with<host_fn::on_gallery_item_context_menu, E>(h, &on_gallery_item_context_menu_callback);
    register_with<host_fn::on_tab_change, E>(h, &on_tab_change_callback);
    // The two tab sheet events hand over a record, and the plug-in message two texts with a byte
    // as answer, so these do not use the plain event type.
    register_with<host_fn::on_tab_sheet_placement, tessaline_register_pointer_event>(
        h, &on_tab_sheet_placement_callback);
    register_with<host_fn::on_tab_sheet_change, tessaline_register_pointer_event>(
        h, &on_tab_sheet_change_callback);
    register_with<host_fn::on_plugin_message, tessaline_register_message>(h, &on_plugin_message_callback);
    register_with<host_fn::on_property_change, E>(h, &on_property_change_callback);
    register_with<host_fn::on_object_list_changed, E>(h, &on_object_list_changed_callback);
    // Before the plug-in's own on_plugin_load, so that a can_clear_model it registers itself
    // there stays registered.
    register_with<host_fn::can_clear_model, tessaline_register_can_clear>(h, &can_clear_model_callback);
}

// Rows 16 and 17, after it.
void register_last_callbacks(Host_Handle h) {
    // Reached only when the plug-in's on_plugin_load returned normally; if it threw, neither of
    // these two events is registered.
    register_with<host_fn::on_model_load, tessaline_register_event>(h, &on_model_load_callback);
    register_with<host_fn::on_save_tsf, tessaline_register_event>(h, &on_save_tsf_callback);
}

// The plug-in's own shared object: the one holding this function.
void* own_module() {
    // Looks up the file that holds this function's address, then asks the loader for the handle of
    // that file.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&own_module), &info) == 0 || info.dli_fname == nullptr)
        return nullptr;
    // RTLD_NOLOAD finds an object that is already loaded and never loads one, yet it still adds a
    // reference. The handle stays usable after the dlclose because the object remains loaded.
    void* module = ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    // Only a name for the module: the extra reference goes again at once.
    if (module != nullptr) ::dlclose(module);
    return module;
}

// Attach and detach of the shared object. Only names are bound and the object is
// built here: no call reaches the viewer.
__attribute__((constructor)) void attach() {
    // Bound before the object is made, so the names are in place by the time a plug-in's
    // constructor runs.
    bind_host_api();
    bind_host_api_late();
    try {
        // The handle passed here reaches PluginBase, which derives its folders from it. Exceptions
        // end in this function, since it runs inside the loader while the object is being loaded;
        // the text is kept for get_start_failure.
        plugin_instance = create_plugin(own_module());
        if (plugin_instance == nullptr) set_start_failure(u"create_plugin: ", "it made no object");
    } catch (const std::exception& e) {
        plugin_instance = nullptr;
        set_start_failure(u"the plug-in's object: ", e.what());
    } catch (...) {
        plugin_instance = nullptr;
        set_start_failure(u"the plug-in's object: ", nullptr);
    }
}

// Deletes the object when the shared object goes. The pointer is then cleared, so that a late call
// finds null in guarded and not a deleted object.
__attribute__((destructor)) void detach() {
    delete plugin_instance;
    plugin_instance = nullptr;
}

} // namespace

// The loader's link map holds the path. For a null module or a failed query the result is empty,
// and module_folder and module_name are then empty too.
Text module_path(void* module) {
    link_map* map = nullptr;
    if (module == nullptr || ::dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr ||
        map->l_name == nullptr)
        return {};
    return from_utf8(map->l_name);
}

Text module_folder(void* module) {
    return before_last(module_path(module), u'/');
}

Text module_name(void* module) {
    return after_last(module_path(module), u'/');
}

Text special_folder(bool local) {
    // The viewer's own folders: settings under the configuration home, shared data
    // under the data home.
    const char* variable = local ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME";
    // Only an absolute path is accepted from the variable; an empty or relative one falls through
    // to the home folder.
    if (const char* set = std::getenv(variable); set != nullptr && *set == '/') return from_utf8(set);
    const char* home = std::getenv("HOME");
    // With HOME as /home/u this gives /home/u/.config or /home/u/.local/share. Without HOME the
    // result starts at the root: /.config.
    return from_utf8(home != nullptr ? home : "") + (local ? u"/.config" : u"/.local/share");
}

// Only puts names together; no folder is created or looked for here.
PluginBase::PluginBase(void* module_, const char16_t* display_name)
    : module(module_), name(display_name != nullptr ? display_name : u"") {
    Text folder = module_folder(module);
    // The 64-bit folder shares the data folders of the plain one.
    if (const std::size_t x64 = folder.rfind(u"_x64"); x64 != Text::npos) folder.erase(x64);
    // Named with its class because a virtual call made in a constructor does not reach a derived
    // class: overriding get_data_path does not change data_folder. All three folders end in a
    // slash, which get_data_file and get_user_file rely on when they append a name.
    data_folder = folder + u"/" + PluginBase::get_data_path() + u"/";
    const Text stem = stem_of(module);
    user_folder = special_folder(true) + u"/Tessaline/plugins/" + stem + u"/";
    common_folder = special_folder(false) + u"/Tessaline/plugins/" + stem + u"/";
}

PluginBase::~PluginBase() = default;

// Hands out pointers into the members, so the strings must stay unchanged for as long as the
// viewer reads them. Empty optional texts are passed as null, the display name and data folder
// never are.
void PluginBase::get_plugin_info(tessaline_plugin_info& info) {
    info.display_name = reinterpret_cast<const tessaline_char*>(name.c_str());
    info.vendor = text_or_null(vendor);
    info.web_address = text_or_null(web_address);
    info.email_address = text_or_null(email_address);
    info.description = nullptr;
    info.data_folder = reinterpret_cast<const tessaline_char*>(data_folder.c_str());
}

// The three drag calls answer 0 unless overridden, the same value that the entry points give when
// an override throws.
std::int32_t PluginBase::on_drag_enter(const char*, std::int32_t, std::int32_t) {
    return 0;
}

std::int32_t PluginBase::on_drag_over(std::int32_t, std::int32_t, std::int32_t) {
    return 0;
}

std::int32_t PluginBase::on_drop(const char*, std::int32_t, std::int32_t, std::int32_t) {
    return 0;
}

// An override calls this first: every later call to the viewer uses plugin_handle, and load_texts
// already needs it here.
void PluginBase::on_plugin_load(Host_Handle handle, bool, void* window) {
    plugin_handle = handle;
    main_window = window;
    load_texts();
}

// Reads both ids again for each model. An override that uses all_objects_id or selected_id calls
// this before it does.
void PluginBase::on_model_load() {
    all_objects_id = get_all_objects_id(plugin_handle);
    selected_id = get_selected_id(plugin_handle);
}

Text PluginBase::get_data_path() {
    return stem_of(module) + u"_data";
}

// A null name gives the folder itself, with its closing slash.
Text PluginBase::get_data_file(const char16_t* file) const {
    return file != nullptr ? data_folder + file : data_folder;
}

Text PluginBase::get_user_file(const char16_t* file) const {
    return file != nullptr ? user_folder + file : user_folder;
}

void PluginBase::load_texts() {
    // For the language "de" the file lang.de is tried first and lang.en when that does not load. A
    // null language goes straight to lang.en.
    const char16_t* language = cpp::get_language(plugin_handle);
    const Text first = get_data_file((u"lang." + Text(language != nullptr ? language : u"en")).c_str());
    if (!cpp::load_texts(plugin_handle, first.c_str()))
        cpp::load_texts(plugin_handle, get_data_file(u"lang.en").c_str());
}

const char16_t* PluginBase::get_text(const char* key) const {
    // A null key gives an empty text and is not passed to the viewer, so callers always have a
    // first character to read for it.
    if (key == nullptr) return u"";
    return cpp::get_text(plugin_handle, key);
}

const char16_t* PluginBase::get_text_global(const char* key) const {
    if (key == nullptr) return u"";
    return cpp::get_text_global(plugin_handle, key);
}

} // namespace cpp

using cpp::guarded;
using cpp::guarded_result;
using cpp::PluginBase;

TESSALINE_ENTRY void get_api_verion(const tessaline_api_version* host, tessaline_api_version* plugin) {
    guarded("get_api_verion", [host, plugin](PluginBase& p) {
        // The plug-in's own numbers are written before the host's are checked, so they have
        // arrived even if check_host_version throws.
        if (plugin != nullptr) *plugin = {p.get_api_major(), p.get_api_minor()};
        if (host != nullptr) p.check_host_version(*host);
    });
}

TESSALINE_ENTRY void get_plugin_info(tessaline_plugin_info* info) {
    guarded("get_plugin_info", [info](PluginBase& p) {
        if (info != nullptr) p.get_plugin_info(*info);
    });
}

TESSALINE_ENTRY void get_plugin_version(tessaline_plugin_version* version) {
    guarded("get_plugin_version", [version](PluginBase& p) {
        if (version != nullptr) p.get_plugin_version(*version);
    });
}

// Has its own try instead of guarded: a failure here has to reach the viewer through
// get_start_failure, not just standard error.
TESSALINE_ENTRY void on_plugin_load(tessaline_handle handle, bool flag, void* main_window) {
    if (cpp::plugin_instance == nullptr) return;
    PluginBase& p = *cpp::plugin_instance;
    try {
        // Set before the plug-in's on_plugin_load, because that is where it passes this pointer to
        // the buttons it creates.
        p.button_click_callback = &cpp::on_button_click_callback;
        cpp::register_first_callbacks(handle);
        p.on_plugin_load(handle, flag, main_window);
        cpp::register_last_callbacks(handle);
    } catch (const std::exception& e) {
        cpp::set_start_failure(u"on_plugin_load: ", e.what());
    } catch (...) {
        cpp::set_start_failure(u"on_plugin_load: ", nullptr);
    }
}

TESSALINE_ENTRY const tessaline_char* get_start_failure() {
    // An empty first unit means that nothing failed. Otherwise the answer points to a static
    // array, valid while the shared object is loaded.
    return cpp::start_failure[0] == 0 ? nullptr : reinterpret_cast<const tessaline_char*>(cpp::start_failure);
}

// Tells the object but does not delete it; that is left to detach.
TESSALINE_ENTRY void on_plugin_unload() {
    guarded("on_plugin_unload", [](PluginBase& p) { p.on_plugin_unload(); });
}

TESSALINE_ENTRY void on_gui_colors_change() {
    guarded("on_gui_colors_change", [](PluginBase& p) { p.on_gui_colors_change(); });
}

TESSALINE_ENTRY std::int32_t on_drag_enter(const char* text, std::int32_t a, std::int32_t b) {
    return guarded_result<std::int32_t>("on_drag_enter",
                                        [=](PluginBase& p) { return p.on_drag_enter(text, a, b); });
}

TESSALINE_ENTRY std::int32_t on_drag_over(std::int32_t a, std::int32_t b, std::int32_t c) {
    return guarded_result<std::int32_t>("on_drag_over",
                                        [=](PluginBase& p) { return p.on_drag_over(a, b, c); });
}

TESSALINE_ENTRY std::int32_t on_drop(const char* text, std::int32_t x, std::int32_t y, std::int32_t c) {
    return guarded_result<std::int32_t>("on_drop", [=](PluginBase& p) { return p.on_drop(text, x, y, c); });
}

TESSALINE_ENTRY std::uint8_t on_model_load_v2(std::uint8_t from_container) {
    return guarded_result<std::uint8_t>("on_model_load_v2", [=](PluginBase& p) -> std::uint8_t {
        // Turns the viewer's byte into a bool and the answer back into 1 or 0. An exception also
        // gives 0.
        return p.on_model_load_v2(from_container != 0) ? 1 : 0;
    });
}

TESSALINE_ENTRY void on_model_save_v2() {
    guarded("on_model_save_v2", [](PluginBase& p) { p.on_model_save_v2(); });
}
