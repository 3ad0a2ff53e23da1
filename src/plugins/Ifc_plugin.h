// The plug-in host of the main window: plugin::PluginContainer with the records of
// the plug-in files found at start-up, the loaded plug-ins (plugin::Plugin) and
// the handles given to them (plugin::PluginHolder), and the broadcasts through
// which the viewer's events reach them. GUI thread only, unless a function says
// otherwise.
#pragma once

#include "app/plugin_link.h"
#include "core/Localization.h"
#include "platform/dynamic_library.h"
#include "platform/unicode_string.h"
#include "plugins/measure_state_format.h"
#include "plugins/plugin_handles.h"
#include "plugins/plugin_info.h"
#include "plugins/plugin_interface.h"
#include "plugins/plugin_measure.h"
#include "plugins/plugin_updates.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class Gui_Call_Channel;
class IfcRenderer;
class KV_Undo_Redo;
class Ifc_Undo_Redo;
class Lay_Tree;
class Ifc_Product;
class View_Plugins;
class Ifc_Tree_Base;
class Ifc_Tree_Node;
class Smp_Node;
class Zip_File;
class Zip_Write_File;
struct Plugin_Measure_State;

namespace plugin {

class PluginContainer;
class Plugin_Timer;
struct Geometry_Walk;
class Plugin_Ui;
struct ApiCallRecord;
struct Plugin_Dialogs;
struct Gathered_Marks;
class Plugin_Dialog_Host;

// The file name of the plug-in whose code runs on the GUI thread, or null. Set and
// put back around every call into a plug-in; the crash hook reads it from any
// thread, so it is atomic and always points at a text that outlives the call.
extern std::atomic<const char16_t*> current_plugin_name;

// Sets current_plugin_name for its lifetime and puts the previous value back.
class Current_Plugin_Scope {
public:
    explicit Current_Plugin_Scope(const UnicodeString& file_name);
    ~Current_Plugin_Scope();
    Current_Plugin_Scope(const Current_Plugin_Scope&) = delete;
    Current_Plugin_Scope& operator=(const Current_Plugin_Scope&) = delete;

private:
    const char16_t* previous_;
};

// Tells the plug-in's author that a callback of the plug-in of file_name (empty: not known)
// threw (what: the exception's text, null when it is no std::exception): in the action log, and
// the first twenty times for each plug-in on standard error. The call ended there. GUI thread.
void report_callback_exception(const UnicodeString& file_name, const char* what);

// Runs call, code of the plug-in of file_name, as that plug-in (current_plugin_name set) and
// stops there whatever it throws, which is reported: false when it threw.
template <typename Call> bool call_as_plugin(const UnicodeString& file_name, Call call) {
    const Current_Plugin_Scope scope(file_name);
    try {
        call();
        return true;
    } catch (const std::exception& e) {
        report_callback_exception(file_name, e.what());
        return false;
    } catch (...) {
        report_callback_exception(file_name, nullptr);
        return false;
    }
}

// The callbacks a plug-in registers through the host API; null when not registered.
struct Event_Callbacks {
    Plain_Fn on_model_load = nullptr;
    Plain_Fn on_model_clear = nullptr;
    Plain_Fn on_main_form_close = nullptr;
    Plain_Fn on_save_tsf = nullptr;
    Plain_Fn on_selection_change = nullptr;
    Plain_Fn on_hover = nullptr;
    Plain_Fn on_draw = nullptr;
    Plain_Fn on_draw_object_click = nullptr;
    Plain_Fn on_tab_change = nullptr;
    Plain_Fn on_measure_change = nullptr;
    Plain_Fn on_context_menu = nullptr;
    Plain_Fn on_gallery_item_context_menu = nullptr;
    Plain_Fn on_property_change = nullptr;
    Plain_Fn on_object_list_changed = nullptr;
    Pointer_Fn on_tab_sheet_change = nullptr;
    Pointer_Fn on_tab_sheet_placement = nullptr;
    On_Plugin_Message_Fn on_plugin_message = nullptr;
    Can_Clear_Model_Fn can_clear_model = nullptr;
};

// The exports whose answer texts a plug-in keeps (Plugin::file_texts).
enum class Plugin_Text { loaded_path, project_path, file_name };

// The host's record of one loaded plug-in.
class Plugin {
public:
    explicit Plugin(PluginContainer& container);
    // Runs cleanup; the module is freed by whoever unloads the plug-in, not here.
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    void clear_callbacks();
    // Takes away what the plug-in put into the host and holds back every later event.
    void cleanup();

    // The events; each one held back while the plug-in is inside an API call of
    // its own (in_call_count not 0), which the plug-ins rely on, but the model clear,
    // told while the closing model can still be read. Nothing a plug-in throws
    // gets past them.
    // The model-load export and callback, not held back; from_container when the
    // model came from the project container open for reading (reading).
    void event_on_model_load(bool from_container, Zip_File* reading);
    void event_on_save_tsf();
    void event_on_model_clear();
    void event_on_main_form_close();
    void event_on_selection_change();
    void event_on_hover();
    void event_on_draw();
    void event_on_draw_object_click(std::uint32_t id);
    void event_on_tab_change();
    void event_on_color_scheme_change();
    void event_on_measure_change();
    void event_on_context_menu();
    void event_on_property_change();
    void event_on_object_list_changed();
    // False when not delivered (no callback, a null text, or held back).
    bool event_on_plugin_message(const char16_t* sender, const char16_t* text);
    // The callback's answer; true without one or while held back.
    bool event_can_clear_model();
    // A click on a control the plug-in made, or on a host item it hooked: the
    // callback runs with clicked_button answering control.
    void event_on_button_click(std::int32_t control, Plain_Fn callback);

    // The file names of the entries in this plug-in's own folder of the archive
    // ("<name>/<file>"), in archive order, for get_tsf_dir_file_list_v2; ends
    // with a null pointer.
    void update_tsf_file_list(Zip_File* archive);
    const char16_t* const* tsf_entry_list() const { return tsf_entry_pointers_.data(); }

    bool changes_to_save = false;
    bool tsf_data_to_save = false;
    std::uint32_t draw_object_id = 0;
    // While its on_draw runs: the frame is half drawn, and a screenshot asked for
    // now would draw a frame inside it (and call on_draw again).
    bool drawing = false;
    std::uint32_t hovered_draw_object_id = 0;
    std::int32_t drag_effect = 0;
    void* module = nullptr;
    // Where the module's code lies, taken at its load: a call returning there is the plug-in's.
    std::vector<Code_Range> code;
    UnicodeString file_name;
    UnicodeString display_name;
    UnicodeString name;
    std::int32_t in_call_count = 0;
    // Refused calls written to standard error so far: the author sees the first
    // ones, a plug-in that repeats a wrong call in a loop does not flood the output.
    mutable std::int32_t refusals_reported = 0;
    Entry_Points entry;
    PluginContainer* container;
    Event_Callbacks callbacks;
    std::unordered_set<std::uint64_t> user_object_ids;
    // The plug-in's own text table (load_texts, get_text).
    Strings texts;
    // Number of the control whose click callback runs; 0 otherwise.
    std::int32_t clicked_control = 0;
    // 1 while the plug-in's model-load handlers run.
    std::uint32_t in_model_load = 0;
    // A model that came while the plug-in was inside a call of its own (its load_ifc
    // among them): told once that call returns. The model that went then is told at
    // once (event_on_model_clear), but for one that went while the plug-ins unload.
    bool model_clear_held = false;
    bool model_load_held = false;
    // What the plug-in changed that its next invalidate applies: the view's colours
    // (and the visibility that follows the activity), and the node the structure
    // tree shows, by its id (0: the last selected one), so that a model dropped in
    // between leaves nothing to follow.
    bool pending_view_options = false;
    bool pending_activity = false;
    std::uint64_t chosen_id = 0;
    // The plug-in's own transparency per product, emptied at every model load.
    std::map<Ifc_Product*, std::uint8_t> transparency;
    // The plug-in's file dialogs, their answers and its progress window; made at
    // first use, closed and freed with the plug-in.
    Plugin_Dialogs& dialogs();
    // The tab-sheet events of one of the plug-in's sheets, held back while the
    // plug-in is inside an API call of its own.
    void event_on_tab_sheet_change(std::int32_t number, std::int32_t state);
    void event_on_tab_sheet_placement(std::int32_t number, void* window, std::int32_t width,
                                      std::int32_t height);
    // Property edits and the property row to select, applied by the next invalidate
    // (set index -1: none; a property index below 0 selects the set row).
    bool pending_property_change = false;
    std::int32_t selected_property_set = -1;
    std::int32_t selected_property = -1;
    bool selected_property_column = false;
    // The steps of invalidate for properties: the pending change heard by the grids
    // and the plug-ins, then the row asked for selected on the node shown (none:
    // nothing), after which no row is asked for.
    void apply_pending_property_change();
    void apply_selected_property(Ifc_Tree_Node* shown);

    // The geometry the plug-in reaches (plugin_api_geometry.h): the walk over one
    // object's meshes, made on first use and emptied whenever the model or a mesh
    // it walks may go; whether its user objects were added or removed since its
    // last invalidate.
    std::unique_ptr<Geometry_Walk> geometry;
    void reset_geometry();
    bool pending_objects_added = false;
    bool pending_objects_removed = false;
    // The view's selected areas as get_measure_count last copied them (records, no
    // pointers into the model).
    std::vector<State_Area> measure_areas;
    // The plug-in's view state, as get_view_state last built it.
    std::vector<std::uint8_t> view_state;
    // The texts the loaded-file exports answered last, one per export.
    std::array<UnicodeString, 3> file_texts;

    // The ribbon controls, galleries and tab sheets the plug-in made (plugin_ui.h);
    // made on first use, taken down with the plug-in.
    Plugin_Ui& ui();

private:
    std::shared_ptr<Plugin_Dialogs> dialogs_;
    std::unique_ptr<Plugin_Ui> ui_;
    std::vector<UnicodeString> tsf_entry_names_;
    std::vector<const char16_t*> tsf_entry_pointers_{nullptr};
};

// Whether folder is the package folder of the plug-in called name or one below
// it; "ab" never claims "abc".
bool is_package_folder(const UnicodeString& folder, const UnicodeString& name);
// An archive entry's name up to its last "/" or "\"; empty at the top level.
UnicodeString folder_part(const UnicodeString& entry_name);

// The handle object whose address a plug-in gets as its handle.
class PluginHolder {
public:
    virtual ~PluginHolder() = default;
    virtual Plugin* get_plugin() = 0;
};

// The loader's handle: points at a plug-in it does not own.
class FreePluginHolder final : public PluginHolder {
public:
    explicit FreePluginHolder(Plugin* plugin) : plugin_(plugin) {}
    Plugin* get_plugin() override { return plugin_; }

private:
    Plugin* plugin_;
};

// Where the container looks and what it asks of the program around it.
struct Host_Options {
    // The folder of the program file, without a trailing delimiter.
    UnicodeString program_folder;
    // The 64-bit program: plug-ins from "plugins_x64", their flags in the setting
    // plugins_x64.
    bool x64 = false;
    // The main window handle given to each plug-in's on_plugin_load.
    std::function<void*()> main_window_handle;
    // Called by unload_all before any plug-in goes: empties the undo history,
    // whose plug-in entries still call their plug-ins as they are released.
    std::function<void()> clear_undo_history;
    // The renderer's per-product transparency map.
    std::function<void()> clear_product_alpha_map;
    // The current model tree; null when none is open.
    std::function<Ifc_Tree_Base*()> model_tree;
    // The main window's current file path, and the path of the file added to the
    // model last (empty when none).
    std::function<UnicodeString()> current_file_path;
    std::function<UnicodeString()> last_added_file_path;
    // The product under the view's point (x, y) and the model point there, for a
    // drop; object null when no product lies there.
    std::function<void(std::int32_t x, std::int32_t y, Ifc_Node*& object, std::array<double, 3>& point)>
        pick_at;
    // Gives the 3D view the container's side of its drawing, hover and model-load
    // notices (null: the view's own silent one); called by load_plugins and by
    // unload_all.
    std::function<void(View_Plugins* plugins)> attach_view;
    // The 3D view whose nodes, colours and camera the plug-ins change; null for none.
    std::function<IfcRenderer*()> renderer;
    // After a plug-in's invalidate: the node the structure tree and the property
    // grid show (null for none) and whether objects changed their activity.
    std::function<void(Ifc_Tree_Node* shown, bool activity)> after_plugin_changes;
    // Runs before the click handler of the main window's item of that component
    // name, on every click; false when there is no such item.
    std::function<bool(const UnicodeString& item_name, std::function<void()> before_click)> hook_item_click;
    // The plug-in update check: the store's host (default_store_address when empty),
    // the file of pending updates (get_update_info_path() when empty), the key update
    // programs are checked with, and what runs on the check's thread when it found
    // something (the program posts WM_PLUGIN_UPDATES_FOUND).
    std::string store_address;
    UnicodeString update_info_path;
    std::string update_public_key;
    std::function<void()> plugin_updates_found;
    // The main window's undo history, which takes the plug-ins' undo entries; null for none.
    std::function<KV_Undo_Redo*()> undo_history;
    // The main window's ribbon control, handed out for diagnostics; null for none.
    std::function<void*()> ribbon_control;
    // The message box and file dialogs the plug-ins show; null: none shows and
    // each answers as cancelled.
    std::shared_ptr<Plugin_Dialog_Host> dialogs;
    // The current model's auxiliary trees (layers, groups, classifications); null for none.
    std::function<Lay_Tree*()> layer_trees;
    // The history whose detached-node map keeps the property nodes plug-ins take out; null for none.
    std::function<Ifc_Undo_Redo*()> property_history;
    // Selects the row of that property or set node in the property grid, in column 1 or 2.
    std::function<void(Ifc_Tree_Node* row, int column)> select_property_row;
    // Before a plug-in's edit takes property nodes out of the model: the grids that show
    // them let go (invalidate shows them again).
    std::function<void()> before_property_edit;

    // The main window's side of the geometry exports: after user objects came or
    // went (the structure grid and the selection's panels follow; removed: the
    // selection may have changed); the ribbon after the cutting planes changed;
    // saving the model at a path (mode 0 a project container, 1 a model cache
    // file; true when written) and saving the current project.
    std::function<void(bool removed)> after_objects_changed;
    // A user object's subtree a plug-in deletes, already out of the model and freed as soon as
    // this returns: the grids' rows, the location bar and the panels let go of it now, not at
    // the plug-in's invalidate (a resize or paint before it would read the freed nodes).
    std::function<void(Smp_Node* subtree)> release_removed_nodes;
    std::function<void()> update_controls;
    // The main window's projection for set_camera_pos's code (the plan mode among
    // them, Tfrm_ifc_view::set_camera_projection); empty: the camera's own field of view.
    std::function<void(int projection)> set_camera_projection;
    std::function<bool(const UnicodeString& path, int mode)> save_model_as;
    std::function<bool()> save_current;

    // ---- plug-in data: loaded files and the measurement (null hooks do nothing) ----
    // The visible loaded files and the path of one of them (empty when there is none).
    std::function<int()> visible_file_count;
    std::function<UnicodeString(int index)> loaded_file_path;
    // Opens a model as the user would (buffer null: from path; else the text at
    // buffer, named by path); adds a file to the open model. The window's answers.
    std::function<bool(const UnicodeString& path, const char* buffer, int size)> open_file;
    std::function<bool(const UnicodeString& path)> add_file;
    // The measurement read-out the main window fills for plug-ins.
    std::function<Plugin_Measure_State*()> measure_record;
    // Mode becomes the main window's measurement kind and interaction mode (-1:
    // the interaction mode alone goes to none).
    std::function<void(int mode)> set_measure_mode;
    // The window's read-out after a mouse action, its ribbon refresh, the measure
    // tab brought to the front, the rounding picker following the settings.
    std::function<void()> renderer_after_mouse;
    std::function<void()> show_measure_tab;
    std::function<void()> measure_settings_changed;
    // Whether the window's next measurement from the selection clears the measurement
    // first (a detailed state restored with flag 4).
    std::function<void(bool)> set_plugin_measure_shown;
    // After a restored state made the weight the measurement: the weight button names
    // no material (the state brought its own density).
    std::function<void()> weight_from_state;
    // The storey spread's reset button enabled or not (a view state's spread).
    std::function<void(bool)> enable_storey_reset;

    // ---- the window's view switches and selection rules (null hooks do nothing) ----
    // The entity whose properties the property grid shows; null for none.
    std::function<Ifc_Node*()> shown_object;
    // The window's rules after the selection changed: centre on it (center_view) and show,
    // hide or make transparent the rest as its ribbon chose; the view recoloured.
    std::function<void()> apply_select_rules;
    // The what-to-show rules (spaces, grids, openings, ...) over the whole model tree again,
    // and the structure tree redrawn.
    std::function<void()> apply_what_to_show;
};

// The folder of the plug-ins: "plugins" (or "plugins_x64") beside the program.
UnicodeString plugins_folder(const Host_Options& options);

class PluginContainer : public Ifc_Plugin_Link {
public:
    // Records the calling thread as the GUI thread; no plug-in is loaded yet.
    PluginContainer(Tfrm_ifc_view* main_window, Host_Options options);
    // Deletes no plug-in and frees no module: unload_all has to run first.
    ~PluginContainer() override;
    PluginContainer(const PluginContainer&) = delete;
    PluginContainer& operator=(const PluginContainer&) = delete;

    // Finds the plug-in files and loads each; once per run.
    void load_plugins() override;
    // Loads one file found by load_plugins and sets its record's state.
    void load_plugin(PluginInfo& info);
    // Whether the ignore list "Korvanet/Common/<list_name>" beside the program
    // names dll_name; false when the list is missing.
    bool check_list_str(const UnicodeString& list_name, const UnicodeString& dll_name) const;

    void unload_all() override;
    bool can_clear_model() override;
    bool any_needs_save() const override;
    bool any_needs_tsf_save() const override;
    UnicodeString names_needing_save() const override;
    UnicodeString names_needing_tsf_save() const override;
    void clear_save_flags() override;
    void clear_tsf_save_flags() override;

    // The plug-in of a handle that this container gave out and that is still
    // loaded; null for any other value, so a stale or foreign handle is never
    // followed.
    Plugin* get_plugin(PluginHolder* handle) const;
    void clear_transparency_maps();

    void notify_selection_change(Ifc_Node* object) override;
    void notify_hover(Ifc_Node* object, const std::array<double, 3>& point);
    void notify_draw(std::int32_t base);
    // Whether a loaded plug-in has a draw callback (what the view's drawing passes call).
    bool any_draw_callback() const;
    void clear_context_draw_object_id();
    void notify_draw_object_click(std::uint32_t value, int mode);
    void notify_tab_change() override;
    void notify_gui_colors_change() override;
    void notify_measure_change() override;
    void notify_property_change();
    void notify_context_menu(void* links, Ifc_Node* object, const std::array<double, 3>& point) override;
    void on_model_clear() override;
    void on_main_form_close() override;
    std::int32_t notify_drag_enter(const char* text, std::int32_t a, std::int32_t b) override;
    std::int32_t notify_drag_over(std::int32_t a, std::int32_t b, std::int32_t c) override;
    // Keeps the product and point under (x, y) for get_dropped_pos, then asks the
    // plug-ins whose on_drag_enter answered; the OR of their answers.
    std::int32_t notify_drop(const char* text, std::int32_t x, std::int32_t y, std::int32_t c) override;
    // While the user edits a property: the request goes to every plug-in's entry as the
    // interface's two records (Property_Edit, Property_Value_Input).
    void property_edit_asked(const Property_Edit_Request& request) override;
    void notify_changing_property_or_set(const void* change, const void* value);
    bool handles_property_edits() const override { return property_hook_present; }
    bool form_property_value(const Ifc_Node* entity, std::int32_t& type, const char16_t*& text,
                             double& number) const override;
    int on_error() override;
    bool send_plugin_message(const char16_t* sender, const char16_t* target, const char16_t* text);

    // Runs one record that marshal_plugin_call carried over (GUI thread): its
    // export runs again here and writes its result; a null record, a number
    // above 254 and 112 leave the record untouched.
    static void dispatch_api_call(ApiCallRecord* record);
    void dispatch_api_message(std::intptr_t record) override {
        dispatch_api_call(reinterpret_cast<ApiCallRecord*>(record));
    }
    // Calls of other threads wait here for the GUI thread; closed by unload_all
    // (sends then answer at once), freed with the container.
    Gui_Call_Channel* call_channel() const { return channel_.get(); }

    // Before the model's nodes go (the window's release of its model holders):
    // the clicked, hovered and dropped objects and every plug-in's geometry walk
    // let go of them; with the whole model, the plug-ins' user objects go too.
    void release_model_nodes(bool whole_model) override;

    // Object ids and the pseudo-ids of the loaded model.
    void notify_model_load() override;
    // The model events held back while p was inside its own call (DisableEvents),
    // told to p alone as its call returns.
    void deliver_held_events(Plugin& p);
    // The container of the model's file, when it is one (opened into archive); true
    // when the model comes from it rather than from a file added to it.
    bool open_loaded_container(std::unique_ptr<Zip_File>& archive) const;
    void rebuild_index(bool notify);
    // The node of an id; null for an id the index does not hold.
    Ifc_Tree_Node* find_object(std::uint64_t id) const;

    // Plug-in timers; the container owns them and frees them at unload_all, and
    // makes none from then on (null). The timer of a pointer the container did not
    // give out is left alone.
    Plugin_Timer* set_new_plg_timer(std::uint32_t interval_ms, void (*callback)(std::int32_t),
                                    std::int32_t user);
    // False for a pointer that is not one of the timers made.
    bool reset_plg_timer(Plugin_Timer* timer, bool enable, std::uint32_t interval_ms);
    // Hooks callback, for plugin, before the host item's own click; false without such
    // an item, and from unload_all on.
    bool register_click(Plugin& plugin, const UnicodeString& item_name, Plain_Fn callback);
    // Before a plug-in's module closes outside unload_all (a load that failed at
    // any step): its click hooks, and every timer whose function lies in its
    // module, go, so that no tick or click reaches unmapped code.
    void drop_registrations(const Plugin& plugin);

    // Plug-in packages of a project container being written to archive; previous
    // is the path of the container the model was opened from or saved to last
    // (empty when none). See plugin_packages.h.
    int on_model_save_v2(Zip_Write_File* archive, const UnicodeString& previous) override;
    // The entries of the previous container's packages the last save left out as damaged.
    std::vector<UnicodeString> left_out_entries;
    Zip_File* reading_container = nullptr;
    // Counts the model loads told: a plug-in that loads a model inside its on_model_load makes the
    // plug-ins after it hear of the new model there, and the older load is told no further.
    std::uint64_t model_loads_told = 0;
    Zip_Write_File* writing_container = nullptr;
    // Plug-ins' files in the container (Ifc_plugin_api_container.cpp): the plug-in
    // whose save turn runs, and the plug-ins that began the entry being read and
    // the one being written (null: nobody's).
    Project_Plugin_Entries* project_entries() override;
    Plugin* tsf_saving = nullptr;
    Plugin* tsf_read_owner = nullptr;
    Plugin* tsf_write_owner = nullptr;
    // The user's own measurement settings while restored states change them.
    Measure_Settings_Keeper measure_settings;

    // 0 until the first model-load notification rebuilds the index.
    std::uint64_t get_selection_id() const { return selection_id; }
    std::uint64_t get_all_objects_id() const { return all_objects_id; }
    // The first record whose file name equals file_name exactly; null when none.
    const PluginInfo* find_plugin_info(const UnicodeString& file_name) const;
    // Plug-in updates (plugin_updates.h): the one check of the run, on its thread;
    // the updates of "update.info" run before the plug-ins load; "name (dll)" per
    // pending update, one a line. The lists are read once update_info.done is set.
    void start_update_check() override;
    void run_pending_plugin_updates() override;
    UnicodeString update_list_text() const override { return plugin::update_list_text(update_info.updates); }
    bool plugin_updates_done() const override { return update_info.done.load(std::memory_order_acquire); }
    std::vector<Plugin_Upgrade> plugin_upgrades() const override;
    bool has_updatable_plugins() const override { return plugin::has_updatable_plugins(plugin_infos); }
    bool lists_plugin_files() const override { return !plugin_infos.empty(); }
    // The manager window (made on first use, owned by the main window) and the store's popup.
    bool show_plugin_manager(Tfrm_ifc_view& window) override;
    void show_store_popup(Tfrm_ifc_view& window) override;
    PluginUpdateInfo update_info;

    const std::vector<PluginInfo>& infos() const { return plugin_infos; }
    const std::vector<Plugin*>& loaded() const { return plugins; }
    // From the start of unload_all on: the program is ending. Any thread (the
    // handle-less exports ask it on the plug-ins' own threads).
    bool unloading() const { return unloading_.load(std::memory_order_acquire); }
    Tfrm_ifc_view* main_window() const { return main_window_; }
    const Host_Options& options() const { return options_; }

    // Read by the host API's thread test from any thread.
    const std::uint32_t gui_thread_id;
    std::int32_t draw_pass = 0;
    std::int32_t draw_keep_depth = 0;
    std::int32_t draw_base = 0;
    // The points and labels of the drawing step in progress (detail/gathered_marks.h).
    std::shared_ptr<Gathered_Marks> gathered_marks;
    bool keep_node_maps = false;
    bool property_hook_present = false;
    std::vector<PluginInfo> plugin_infos;
    std::unordered_map<std::uint64_t, Ifc_Tree_Node*> id_index;
    std::array<double, 3> click_point{};
    Ifc_Node* click_object = nullptr;
    std::array<double, 3> hover_point{};
    Ifc_Node* hover_object = nullptr;
    // While on_hover or on_context_menu is told (the hovered object may be none then).
    bool hover_told = false;
    std::array<double, 3> drop_point{};
    Ifc_Node* drop_object = nullptr;
    void* context_menu_links = nullptr;
    std::vector<Plugin*> plugins;
    std::vector<PluginHolder*> holders;
    // The plug-ins (by file name, empty for a call no plug-in's code made) and the kinds of
    // handle refusal (a handle the container never gave out, another plug-in's) reported on
    // standard error, once each. GUI thread.
    std::unordered_set<std::string> foreign_handle_reports;
    // The functions a thread other than the GUI thread called although they serve the
    // GUI thread alone, reported on standard error once each. Any thread, under the lock.
    std::mutex off_thread_reports_lock;
    std::unordered_set<std::string> off_thread_reports;
    std::uint64_t selection_id = 0;
    std::uint64_t all_objects_id = 0;
    // The values plug-ins keep with objects (set_user_data), by object id; shared
    // by all plug-ins, emptied with the model.
    std::unordered_map<std::uint64_t, std::intptr_t> user_values;
    // The material, type, group, classification and property handles handed out
    // since the model was loaded; emptied at every load and close.
    Handle_Registry handles;
    void release_model_handles() override { handles.clear(); }

private:
    // Calls event on every plug-in in order with current_plugin_name set to it.
    template <typename Event> void broadcast(Event event);
    UnicodeString names_with(bool Plugin::*flag) const;
    // Refreshes the plug-in list the crash hook writes.
    void prepare_crash_texts() const;

    Tfrm_ifc_view* main_window_;
    Host_Options options_;
    bool loaded_once_ = false;
    std::unique_ptr<Gui_Call_Channel> channel_;
    std::unique_ptr<View_Plugins> view_link_;
    std::vector<std::unique_ptr<Plugin_Timer>> timers_;
    // From unload_all on: no timer or click hook is made any more (a plug-in's
    // on_plugin_unload asking for one would leave it pointing into a closed module),
    // and the calls refused_while_unloading names answer their error.
    std::atomic<bool> unloading_{false};
    std::shared_ptr<Project_Plugin_Entries> plugin_entries_;
    // Per hooked host item, the plug-in callbacks in registration order.
    struct Click_Hook {
        Plugin* plugin;
        Plain_Fn callback;
    };
    using Click_Hooks = std::map<UnicodeString, std::vector<Click_Hook>>;
    std::shared_ptr<Click_Hooks> click_hooks_ = std::make_shared<Click_Hooks>();
    // Last: destroyed first, it waits for a check still writing update_info.
    std::unique_ptr<PluginUpdateThread> update_thread_;
};

template <typename Event> inline void PluginContainer::broadcast(Event event) {
    // Index, not iterator: a callback may reach the host, which may not add
    // plug-ins but must not leave us with a dangling iterator either.
    for (std::size_t i = 0; i < plugins.size(); ++i) {
        Plugin& p = *plugins[i];
        // What a plug-in throws stops here; the next plug-in still hears of the event.
        call_as_plugin(p.file_name, [&] { event(p, i); });
    }
}

// The pseudo-ids for an index: all is the lowest value from 1 up that no object
// has, selection the lowest above it.
void lowest_free_pseudo_ids(const std::unordered_map<std::uint64_t, Ifc_Tree_Node*>& index,
                            std::uint64_t& all, std::uint64_t& selection);

// The "Plugins" section of an error report: one line per plug-in file found.
UnicodeString plugin_list_report_text(const std::vector<PluginInfo>& infos);

// Called at the end of every load_plugins, once the plug-ins' modules are mapped (the
// crash hook's snapshot of the loaded objects, so that a fault in a plug-in's code is
// named after its module); null: nothing.
extern void (*plugin_modules_loaded)();

// For the crash hook, async-signal-safe from any thread: the lines naming the
// plug-in whose code was running ("error tag" and "plugin dll"; nothing when
// none), and the plug-in list as the last load_plugins left it.
void write_current_plugin_lines(int fd);
void write_plugin_list(int fd);

} // namespace plugin
