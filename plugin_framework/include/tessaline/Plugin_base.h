// The C++ framework of a Tessaline plug-in. A plug-in derives one class from
// cpp::PluginBase, overrides the events it cares about and names the class once
// with TESSALINE_PLUGIN_CLASS; the framework exports the entry points the viewer
// looks for, binds the viewer's functions and turns every event into a virtual
// call on the one object. Link the static library tessaline_plugin_framework.
//
// Threads: the viewer calls the entry points and events on its GUI thread. The
// wrappers below may be called on any thread (see host_api.h for those that serve
// the GUI thread only). Nothing thrown by an override leaves the framework: an
// exception ends that one call, and one out of the plug-in's constructor or its
// on_plugin_load ends its start: the framework tells the viewer (get_start_failure),
// which unloads the plug-in and leaves it closed at the next starts until the user
// ticks it again in the plug-in manager or the file changes.
#pragma once

#include "tessaline/Plugin_ui.h"
#include "tessaline/host_api.h"
#include "tessaline/plugin_entry.h"
#include "tessaline/Plugin_geometry.h"

#include <cstdint>
#include <string>

namespace cpp {

using Text = std::u16string;
using Host_Handle = tessaline_handle;

// The records of host_api.h hold texts as tessaline_char (uint16_t), which a u"..."
// literal or a Text (char16_t) does not convert to by itself; both are UTF-16 code
// units, so the pointer only changes its type: record.name = cpp::c_text(u"Wall").
inline const tessaline_char* c_text(const char16_t* text) {
    return reinterpret_cast<const tessaline_char*>(text);
}
inline const char16_t* from_c_text(const tessaline_char* text) {
    return reinterpret_cast<const char16_t*>(text);
}

class PluginBase {
public:
    // module is the plug-in's own shared object (dlopen handle); display_name is
    // what the viewer lists. Works out the folders; no call reaches the viewer yet.
    PluginBase(void* module, const char16_t* display_name);
    virtual ~PluginBase();
    PluginBase(const PluginBase&) = delete;
    PluginBase& operator=(const PluginBase&) = delete;

    virtual std::int32_t get_api_major() { return 5; }
    virtual std::int32_t get_api_minor() { return 49; }
    virtual void check_host_version(const tessaline_api_version& host) { (void)host; }
    // Fills name, vendor, web_address, email_address (an empty member gives no
    // text) and the data folder.
    virtual void get_plugin_info(tessaline_plugin_info& info);
    // Fills version.
    virtual void get_plugin_version(tessaline_plugin_version& out) { out = version; }
    virtual std::int32_t on_drag_enter(const char* text, std::int32_t a, std::int32_t b);
    virtual std::int32_t on_drag_over(std::int32_t a, std::int32_t b, std::int32_t c);
    virtual std::int32_t on_drop(const char* text, std::int32_t x, std::int32_t y, std::int32_t c);
    // Keeps the handle and the window and loads the texts: an override calls it first.
    virtual void on_plugin_load(Host_Handle handle, bool flag, void* main_window);
    // The program is ending: join the plug-in's threads here. Only the calls that read or free
    // the plug-in's own things are answered now (plugin_entry.h); save before, in
    // on_main_form_close or on_model_clear.
    virtual void on_plugin_unload() {}
    virtual void on_gui_colors_change() {}
    virtual void on_measure_change() {}
    virtual void on_model_clear() {}
    virtual void on_main_form_close() {}
    virtual void on_selection_change() {}
    virtual void on_hover() {}
    virtual void on_draw() {}
    virtual void on_draw_object_click(std::uint32_t id) { (void)id; }
    virtual void on_context_menu() {}
    virtual void on_gallery_item_context_menu(std::int32_t number) { (void)number; }
    virtual void on_tab_change() {}
    virtual void on_property_change() {}
    virtual void on_object_list_changed() {}
    virtual void on_button_click(std::int32_t number) { (void)number; }
    virtual void on_tab_sheet_placement(const void* record) { (void)record; }
    virtual void on_tab_sheet_change(const void* record) { (void)record; }
    virtual void on_plugin_message(const char16_t* sender, const char16_t* text) { (void)sender, (void)text; }
    // True tells the viewer the new model was handled here and on_model_load is not called.
    virtual bool on_model_load_v2(bool from_container) {
        (void)from_container;
        return false;
    }
    virtual void on_model_save_v2() {}
    // Keeps the two pseudo-ids: an override calls it first.
    virtual void on_model_load();
    virtual void on_save_tsf() {}
    // Asked before the model is closed or replaced and before the window closes: false keeps
    // the open model (and the window) as it is; the user is not told why, so say it. While the
    // plug-in is inside a call of its own to the viewer it is not asked (that counts as true).
    virtual bool can_clear_model() { return true; }
    // The file name of the shared object without its extension, followed by "_data".
    virtual Text get_data_path();

    // data_folder / user_folder followed by name (null: the folder alone).
    Text get_data_file(const char16_t* name) const;
    Text get_user_file(const char16_t* name) const;
    // Has the viewer load "lang.<language id>" from the data folder, else "lang.en".
    void load_texts();
    // The plug-in's own text of key and the viewer's; empty for a null key. The
    // pointer belongs to the viewer.
    const char16_t* get_text(const char* key) const;
    const char16_t* get_text_global(const char* key) const;

    void* module;
    // Pass it as the click callback of the controls the plug-in makes: each click
    // then reaches on_button_click.
    tessaline_event_fn button_click_callback = nullptr;
    Host_Handle plugin_handle = nullptr;
    // Each ends in "/": beside the shared object ("<stem>_data/"), per user and
    // shared by all users ("Tessaline/plugins/<stem>/" under the data folders).
    Text data_folder, user_folder, common_folder;
    std::uint64_t all_objects_id = 0, selected_id = 0;
    Text name;
    // What the plug-in manager lists as the plug-in's maker and version: set them
    // in the constructor. Empty (0.0.0.0) unless set.
    Text vendor, web_address, email_address;
    tessaline_plugin_version version{};
    // The main window's native window id as on_plugin_load got it (Qt's WId, not a
    // QWidget pointer: QWidget::find(reinterpret_cast<WId>(main_window)) gives the widget).
    void* main_window = nullptr;
};

// The one object of the plug-in; null before the shared object is attached.
extern PluginBase* plugin_instance;
// Defined by TESSALINE_PLUGIN_CLASS: makes the plug-in's object.
PluginBase* create_plugin(void* module);

// The shared object's path, the folder part (up to, without, the last "/") and the
// file name part; the whole path when it holds no "/".
Text module_path(void* module);
Text module_folder(void* module);
Text module_name(void* module);
// The per-user (local) or the all-users application data folder, without "/" at the end.
Text special_folder(bool local);

// Whether the viewer that loaded the plug-in exports the function of that name
// (binding list order, see host_api_names); for tests and diagnostics.
bool host_has(const char* name);
// Binds the viewer's functions; a second call changes nothing.
void bind_host_api();
void bind_host_api_late();

// The viewer's functions; each answers 0 (false, null) and does nothing when the
// viewer does not export it.
std::uint64_t get_selected_id(Host_Handle h);
std::uint64_t get_all_objects_id(Host_Handle h);
std::uint64_t calculate_object_id(Host_Handle h, const char* global_id);
double get_unit_factor(Host_Handle h);
void get_plugin_status(Host_Handle h, const char16_t* file_name, void* status);
void get_plugin_status2(Host_Handle h, const char16_t* file_name, void* status);
bool send_plugin_massage(Host_Handle h, const char16_t* target, const char16_t* text);
const char16_t* get_language(Host_Handle h);
bool load_texts(Host_Handle h, const char16_t* path);
const char16_t* get_text(Host_Handle h, const char* key);
const char16_t* get_text_global(Host_Handle h, const char* key);
std::int32_t clicked_button(Host_Handle h);
std::uint32_t get_draw_object_id(Host_Handle h);
void set_draw_object_id(Host_Handle h, std::uint32_t id);
bool register_on_button_click(Host_Handle h, const char16_t* item_name, tessaline_event_fn callback);
// Null-terminated; valid during on_model_load_v2 only.
const char16_t* const* get_tsf_dir_file_list_v2(Host_Handle h);
void need_save_changes(Host_Handle h, bool flag);
void need_save_tsf(Host_Handle h, bool flag);

// Object colours (a colour value: red in bits 0-7 ... alpha in bits 24-31).
void set_color(Host_Handle h, std::uint64_t id, std::uint32_t colour, bool transparent);
void set_color_object(Host_Handle h, std::uint64_t id, std::uint32_t colour, bool transparent);
void set_default_color(Host_Handle h, std::uint64_t id);
void set_object_color(Host_Handle h, std::uint64_t id, std::uint32_t colour, bool with_descendants);
void set_object_color_rgb(Host_Handle h, std::uint64_t id, std::uint32_t colour, bool with_descendants);
void set_object_default_color(Host_Handle h, std::uint64_t id, bool with_descendants);
void set_object_edge_color(Host_Handle h, std::uint64_t id, std::uint32_t colour, bool with_descendants);
void set_object_edge_default_color(Host_Handle h, std::uint64_t id, bool with_descendants);
bool get_object_color(Host_Handle h, std::uint64_t id, tessaline_colour* colour);
bool retrieve_color(Host_Handle h, std::uint64_t id, tessaline_colour* colour, std::uint32_t* flags,
                    std::int8_t part, std::int8_t source);
void add_color_to_transparency_list(Host_Handle h, std::uint64_t id, const tessaline_colour* colour);

// Visibility, activity and selection; applied to the view by invalidate.
void set_visible(Host_Handle h, std::uint64_t id, std::int32_t mode);
void set_object_visible(Host_Handle h, std::uint64_t id, std::int32_t mode, bool with_descendants);
void set_visible_object(Host_Handle h, std::uint64_t id, std::int32_t mode);
void set_visible_many(Host_Handle h, const std::uint64_t* ids, std::int32_t count, std::int32_t mode);
void set_visible_many_objects(Host_Handle h, const std::uint64_t* ids, std::int32_t count, std::int32_t mode);
void set_object_active(Host_Handle h, std::uint64_t id, bool active, bool with_descendants);
void select(Host_Handle h, std::uint64_t id, bool selected);
void select_many(Host_Handle h, const std::uint64_t* ids, std::int32_t count, std::int32_t mode);
void unselect_openings(Host_Handle h, std::uint64_t id);
// The view's switches as the ribbon's toggles set them, and the window's selection rules.
void use_selection_color(Host_Handle h, bool on);
void treat_openings_as_normal_objects(Host_Handle h, bool on);
void apply_select_rules(Host_Handle h);

// The camera.
void get_camera_pos(Host_Handle h, tessaline_camera_pos* camera);
void set_camera_pos(Host_Handle h, const tessaline_camera_pos* camera);
void zoom_to(Host_Handle h, std::uint64_t id);
void zoom_to_objects(Host_Handle h, const std::uint64_t* ids, std::int32_t count);
void zoom_to_box(Host_Handle h, const tessaline_zoom_box_corner* a, const tessaline_zoom_box_corner* b);
void zoom_to_in_view(Host_Handle h, std::uint64_t id, std::int32_t width, std::int32_t height);
void zoom_to_solids(Host_Handle h, const std::uint64_t* solid_ids, std::int32_t count);
void invalidate(Host_Handle h);
double get_draw_time(Host_Handle h);

// Object queries.
std::int32_t get_all_objects(Host_Handle h, std::uint64_t* ids, std::int32_t max);
std::int32_t get_selected(Host_Handle h, std::uint64_t* ids, std::int32_t max);
bool is_visible(Host_Handle h, std::uint64_t id);
bool is_transparent(Host_Handle h, std::uint64_t id);
bool is_selected(Host_Handle h, std::uint64_t id);
bool is_active(Host_Handle h, std::uint64_t id);
std::int32_t get_childs(Host_Handle h, std::uint64_t id, std::uint64_t* ids, std::int32_t max);
std::int32_t get_all_branch_childrens(Host_Handle h, std::uint64_t id, std::uint64_t* ids, std::int32_t max);
std::uint64_t get_project(Host_Handle h, std::uint64_t id);
std::uint64_t get_building(Host_Handle h, std::uint64_t id);
std::uint64_t get_storey(Host_Handle h, std::uint64_t id);
std::uint64_t get_parent(Host_Handle h, std::uint64_t id);
bool get_bounds(Host_Handle h, std::uint64_t id, double* bounds);
std::int32_t assign_color(Host_Handle h, std::uint64_t id, tessaline_colour colour, std::int32_t rgb,
                          std::int32_t kinds, std::int32_t options);
std::int32_t deactivate_color(Host_Handle h, std::uint64_t id, std::int32_t kinds, std::int32_t options);
bool get_object_deafult_color(Host_Handle h, std::uint64_t id, tessaline_colour* colour);
std::uint8_t get_transparency(Host_Handle h);
void get_direction_camera(Host_Handle h, tessaline_camera_direction* camera);
void set_direction_camera(Host_Handle h, const tessaline_camera_direction* camera);
std::int32_t get_visible(Host_Handle h, std::uint64_t* ids, std::int32_t max);
std::int32_t get_active(Host_Handle h, std::uint64_t* ids, std::int32_t max);
std::uint64_t get_current_product(Host_Handle h);
void get_object_state(Host_Handle h, const std::uint64_t* ids, tessaline_object_state* states, std::int32_t count);
bool has_representation(Host_Handle h, std::uint64_t id);
void get_object_info(Host_Handle h, const std::uint64_t* ids, tessaline_object_info* info, std::int32_t count);
void get_object_info2(Host_Handle h, const std::uint64_t* ids, tessaline_object_info2* info, std::int32_t count);
void set_user_data(Host_Handle h, std::uint64_t id, std::intptr_t value, bool with_descendants);
std::intptr_t get_user_data(Host_Handle h, std::uint64_t id);
bool get_offset(Host_Handle h, std::uint64_t id, double* offset);
void set_offset(Host_Handle h, std::uint64_t id, const double* offset);
std::int32_t get_property_sets(Host_Handle h, std::uint64_t id, tessaline_property_set_info* sets, std::int32_t max);
std::int32_t get_properties(Host_Handle h, const tessaline_property_request* request,
                            tessaline_property_value_info* values, std::int32_t max);
std::int32_t filter_properties(Host_Handle h, const tessaline_property_address* address,
                               tessaline_property_value_info* values, std::int32_t max);
std::int32_t get_properties2(Host_Handle h, const tessaline_property_request* request,
                             tessaline_property_value_info2* values, std::int32_t max);
std::int32_t get_properties3(Host_Handle h, const tessaline_property_request* request,
                             tessaline_property_value_info2* values, std::int32_t max);

// Timers (GUI thread, no handle), undo entries, the main window and dialogs.
void* set_new_timer(std::uint32_t interval_ms, tessaline_timer_fn callback, std::int32_t user);
void reset_timer(void* timer, bool enable, std::uint32_t interval_ms);
std::int32_t register_undo_action(Host_Handle h, const char16_t* caption);
void* debug_test(Host_Handle h, std::int32_t selector);
void set_rendering_window(Host_Handle h, std::uint64_t value);
void rendering_window_set_size(Host_Handle h, std::int32_t width, std::int32_t height);
std::int32_t message_box(Host_Handle h, const char16_t* caption, const char16_t* text, std::int32_t flags);
void set_open_dialog_params(Host_Handle h, const char16_t* filter, const char16_t* folder);
bool open_file_dialog(Host_Handle h, bool multiple);
std::int32_t get_open_dialog_file_count(Host_Handle h);
const char16_t* get_open_dialog_file_nr(Host_Handle h, std::int32_t index);
void set_save_dialog_params(Host_Handle h, const char16_t* filter, const char16_t* folder, const char16_t* name);
void set_save_dialog_default_extension(Host_Handle h, const char16_t* extension);
bool save_dialog(Host_Handle h, bool folder);
const char16_t* get_save_dialog_name(Host_Handle h);
void show_progress_bar(Host_Handle h, bool show, const void* double_marker, const char16_t* caption);
bool update_progress_bar(Host_Handle h, std::int32_t position, const char16_t* text, std::int32_t position2,
                         const char16_t* text2);
// Materials, the type object, layers, zones, systems and groups; property rows
// and edits; classifications, file placements and the coordinate centres.
std::int32_t get_object_materials(Host_Handle h, std::uint64_t id, tessaline_material_info* out, std::int32_t max);
std::int32_t get_object_materials2(Host_Handle h, std::uint64_t id, tessaline_material_info2* out, std::int32_t max);
std::int32_t get_object_materials3(Host_Handle h, std::uint64_t id, tessaline_material_info3* out, std::int32_t max);
bool get_object_type_style(Host_Handle h, std::uint64_t id, tessaline_type_style_info* out);
bool get_object_type_style2(Host_Handle h, std::uint64_t id, tessaline_type_style_info2* out);
std::int32_t get_layers(Host_Handle h, tessaline_group_info* out, std::int32_t max);
std::int32_t get_layer_objects(Host_Handle h, std::uint64_t layer, std::uint64_t* ids, std::int32_t max);
std::int32_t get_zones(Host_Handle h, tessaline_group_info* out, std::int32_t max);
std::int32_t get_zones2(Host_Handle h, tessaline_group_info2* out, std::int32_t max);
std::int32_t get_zone_objects(Host_Handle h, std::uint64_t zone, std::uint64_t* ids, std::int32_t max);
std::int32_t get_systems(Host_Handle h, tessaline_group_info2* out, std::int32_t max);
std::int32_t get_system_objects(Host_Handle h, std::uint64_t system, std::uint64_t* ids, std::int32_t max);
std::int32_t get_groups(Host_Handle h, tessaline_group_info2* out, std::int32_t max);
std::int32_t get_all_groups1(Host_Handle h, tessaline_group_info3* out, std::int32_t max);
std::int32_t get_group_objects(Host_Handle h, std::uint64_t group, std::uint64_t* ids, std::int32_t max);
void select_property(Host_Handle h, std::int32_t set_index, std::int32_t property_index, bool second_column);
std::int32_t get_object_properties(Host_Handle h, std::uint64_t id, std::int32_t mode, tessaline_property_row* rows, std::int32_t max);
std::int32_t get_object_properties2(Host_Handle h, std::uint64_t id, std::int32_t mode, tessaline_property_row2* rows, std::int32_t max);
std::int32_t get_material_properties(Host_Handle h, std::uint64_t material, std::int32_t mode, tessaline_property_row* rows, std::int32_t max);
std::int32_t get_type_style_properties(Host_Handle h, std::uint64_t type_style, std::int32_t mode, tessaline_property_row* rows, std::int32_t max);
bool delete_object_property_or_set(Host_Handle h, const tessaline_property_address* address);
void add_or_change_object_property(Host_Handle h, const tessaline_property_address* address, const tessaline_property_value* value);
void* add_del_or_change_property(Host_Handle h, const tessaline_property_edit* edit, const tessaline_property_value* value);
std::int32_t get_classifications(Host_Handle h, tessaline_classification_info* out, std::int32_t max);
std::int32_t get_classification_references(Host_Handle h, const char16_t* classification, tessaline_classification_reference_info* out, std::int32_t max);
std::int32_t get_object_classification_references(Host_Handle h, std::uint64_t id, tessaline_classification_reference_info* out, std::int32_t max);
bool get_classification_data(Host_Handle h, const void* classification, tessaline_classification_info* out);
bool get_classification_reference_data(Host_Handle h, const void* reference, tessaline_classification_reference_info* out);
std::int32_t get_projects_offsets(Host_Handle h, tessaline_project_offset* out, std::int32_t max);
void get_project_and_coordinate_center(Host_Handle h, double* offset, double* centre);

// The loaded files and the measurement.
const char16_t* get_loaded_ifc_path(Host_Handle h);
const char16_t* get_project_path(Host_Handle h, std::uint64_t id);
std::int32_t get_loaded_ifc_files_count(Host_Handle h);
const char16_t* get_loaded_ifc_filename(Host_Handle h, std::int32_t index);
bool load_ifc(Host_Handle h, const char16_t* path);
// The model's text in memory (size bytes, no 0 needed after them) under name, which ends in ".ifc".
bool load_ifc_from_buffer(Host_Handle h, const char16_t* name, const char* buffer, std::int32_t size);
// During the model-load notice that follows add_ifc (GUI thread): whether a file was added.
bool file_was_added(Host_Handle h);
// A project's model entry copied out to the file target (id: a project's, get_projects_offsets).
bool extract_file_from_tsf(Host_Handle h, std::uint64_t id, const char16_t* target);
void get_measure(Host_Handle h, tessaline_measure_record* record);
void get_measure_v1(Host_Handle h, tessaline_measure_record_v1* record);
std::uint32_t get_measure_objects(Host_Handle h, std::uint64_t* ids, std::uint32_t max);
std::uint32_t get_measure_elements(Host_Handle h, double* values, std::uint32_t max);
std::int32_t get_measure_count(Host_Handle h);
void clear_measure(Host_Handle h);
void set_measure_type(Host_Handle h, std::int32_t code, bool keep_tab);

// The plug-in's files in the project container (names plain, in its own folder),
// zip archives on disk, and the measurement and view states.
// The first interface's entries (sizes of 32 bits); the _v2 ones below take 64.
bool begin_read_tsf(Host_Handle h, const char16_t* name);
std::int32_t read_tsf(Host_Handle h, void* buffer, std::int32_t size);
std::int32_t get_tsf_size(Host_Handle h);
bool begin_write_tsf(Host_Handle h, const char16_t* name);
bool write_tsf(Host_Handle h, const void* buffer, std::int32_t size);
bool begin_read_tsf_v2(Host_Handle h, const char16_t* name);
std::int64_t read_tsf_v2(Host_Handle h, void* buffer, std::uint64_t size, bool allow_zero = false);
std::int64_t get_tsf_size_v2(Host_Handle h);
bool save_tsf_sub_file_v2(Host_Handle h, const char16_t* target);
bool begin_write_tsf_v2(Host_Handle h, const char16_t* name);
bool write_tsf_v2(Host_Handle h, const void* buffer, std::uint64_t size, bool allow_zero = false);
bool write_file_to_tsf_v2(Host_Handle h, const char16_t* path);
bool ts_zip_write_buffer(const char16_t* archive, const char16_t* entry, const void* buffer,
                         std::uint64_t size);
std::uint64_t ts_zip_read_buffer(const char16_t* archive, const char16_t* entry, void* buffer,
                                 std::uint64_t size);
std::uint64_t ts_zip_get_file_length(const char16_t* archive, const char16_t* entry);
// ts_zip_add copies the file at path into the archive, the entry named after the file;
// ts_zip_get writes the entry into folder under its last name part, true when written.
void ts_zip_add(const char16_t* archive, const char16_t* path);
bool ts_zip_get(const char16_t* archive, const char16_t* entry, const char16_t* folder);
std::int32_t get_measure_state(Host_Handle h, void* buffer, std::uint32_t size);
const void* set_measure_state(Host_Handle h, std::int32_t refresh, const void* state, std::uint32_t size);
std::int32_t get_view_state(Host_Handle h, void* buffer, std::int32_t size);
void set_view_state(Host_Handle h, const void* state, std::int32_t size);

} // namespace cpp

// Names the plug-in's class: TESSALINE_PLUGIN_CLASS(Plugin) in one source file.
#define TESSALINE_PLUGIN_CLASS(Class)                                                                        \
    cpp::PluginBase* cpp::create_plugin(void* module) {                                                      \
        return new Class(module);                                                                            \
    }
