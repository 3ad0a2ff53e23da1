// The functions the program exports to plug-ins under their plain names, as the
// program declares them. Plug-ins do not include this: they bind the names at load
// time through the plug-in framework, whose own header declares the same
// signatures in C. Texts are zero-terminated UTF-16 unless said; a returned text
// belongs to the program and stays valid until the same plug-in's next call of
// that function (get_text: until its table changes).
#pragma once

#include "plugins/plugin_draw_records.h"
#include "plugins/plugin_interface.h"

#include <cstdint>

#define TESSALINE_API extern "C" __attribute__((visibility("default")))

using plugin::PluginHolder;
struct MeasureRecord;
struct MeasureRecordV1;
namespace plugin {
struct DetailedMeasure;
struct MeasureDescription;
} // namespace plugin

// Object ids.
TESSALINE_API std::uint64_t get_selected_id(PluginHolder* handle);
TESSALINE_API std::uint64_t get_all_objects_id(PluginHolder* handle);
TESSALINE_API std::uint64_t calculate_object_id(PluginHolder* handle, const char* global_id);
TESSALINE_API double get_unit_factor(PluginHolder* handle);

// Plug-ins and their messages.
TESSALINE_API void get_plugin_status(PluginHolder* handle, const char16_t* file_name, void* status);
TESSALINE_API void get_plugin_status2(PluginHolder* handle, const char16_t* file_name, void* status);
TESSALINE_API std::uint8_t send_plugin_massage(PluginHolder* handle, const char16_t* target,
                                               const char16_t* text);

// Texts.
TESSALINE_API const char16_t* get_language(PluginHolder* handle);
TESSALINE_API std::uint8_t load_texts(PluginHolder* handle, const char16_t* path);
TESSALINE_API const char16_t* get_text(PluginHolder* handle, const char* key);
TESSALINE_API const char16_t* get_text_global(PluginHolder* handle, const char* key);

// Clicks and drawn items (GUI thread only: 0 elsewhere).
TESSALINE_API std::int32_t clicked_button(PluginHolder* handle);
TESSALINE_API std::uint32_t get_draw_object_id(PluginHolder* handle);
TESSALINE_API void set_draw_object_id(PluginHolder* handle, std::uint32_t id);
TESSALINE_API std::uint8_t register_on_button_click(PluginHolder* handle, const char16_t* item_name,
                                                    plugin::Plain_Fn callback);

// While the plug-in's on_model_load_v2 runs for a model from a project container:
// the names of the files in its own folder there, ending with null; null at any
// other time and when there is none (GUI thread only).
TESSALINE_API const char16_t* const* get_tsf_dir_file_list_v2(PluginHolder* handle);

// The plug-in's own files in the project container (GUI thread only: 0 elsewhere).
// A name is a plain file name (no "/", "\", ":", not "." or ".."), kept in the
// plug-in's folder; the v1 and v2 names are the same. Reading works while the
// plug-in's model-load handlers run for a model from a container, writing while
// its save turn runs (on_model_save_v2, on_save_tsf); reads and writes reach only
// an entry the plug-in began itself. 1 (or a count) on success, 0 otherwise.
TESSALINE_API std::uint8_t begin_read_tsf(PluginHolder* handle, const char16_t* name);
TESSALINE_API std::int32_t read_tsf(PluginHolder* handle, void* buffer, std::int32_t size);
TESSALINE_API std::int32_t get_tsf_size(PluginHolder* handle);
TESSALINE_API std::uint8_t begin_read_tsf_v2(PluginHolder* handle, const char16_t* name);
TESSALINE_API std::int64_t read_tsf_v2(PluginHolder* handle, void* buffer, std::uint64_t size,
                                       std::uint8_t allow_zero);
TESSALINE_API std::int64_t get_tsf_size_v2(PluginHolder* handle);
// The rest of the entry being read into the file at target (created or emptied,
// its folder made).
TESSALINE_API std::uint8_t save_tsf_sub_file_v2(PluginHolder* handle, const char16_t* target);
TESSALINE_API std::uint8_t begin_write_tsf(PluginHolder* handle, const char16_t* name);
TESSALINE_API std::uint8_t write_tsf(PluginHolder* handle, const void* buffer, std::int32_t size);
TESSALINE_API std::uint8_t begin_write_tsf_v2(PluginHolder* handle, const char16_t* name);
TESSALINE_API std::uint8_t write_tsf_v2(PluginHolder* handle, const void* buffer, std::uint64_t size,
                                        std::uint8_t allow_zero);
TESSALINE_API std::uint8_t write_file_to_tsf_v2(PluginHolder* handle, const char16_t* path);

// Zip archives on disk, without a handle, on the calling thread; each call opens
// the archive and closes it. ts_zip_add and ts_zip_write_buffer add to an existing
// archive or make one; ts_zip_get writes the entry into folder under the entry's
// file-name part (after the last "/", "\" or ":"). ts_zip_write_buffer refuses an entry
// name that is no path of a file below the archive's root (zip_entry_name_refusal) and answers 0
// when nothing was written. An entry added under a name the archive holds replaces it.
TESSALINE_API void ts_zip_add(const char16_t* archive, const char16_t* file);
TESSALINE_API std::uint8_t ts_zip_get(const char16_t* archive, const char16_t* entry, const char16_t* folder);
TESSALINE_API std::uint64_t ts_zip_get_file_length(const char16_t* archive, const char16_t* entry);
TESSALINE_API std::uint64_t ts_zip_read_buffer(const char16_t* archive, const char16_t* entry, void* buffer,
                                               std::uint64_t size);
TESSALINE_API std::uint8_t ts_zip_write_buffer(const char16_t* archive, const char16_t* entry,
                                               const void* buffer, std::uint64_t size);

// The save flags; they run on the calling thread.
TESSALINE_API void need_save_changes(PluginHolder* handle, std::uint8_t flag);
TESSALINE_API void need_save_tsf(PluginHolder* handle, std::uint8_t flag);

// Timers, without a handle. The timer is the program's; GUI thread.
TESSALINE_API void* set_new_timer(std::uint32_t interval_ms, plugin::Timer_Fn callback, std::int32_t user);
TESSALINE_API void reset_timer(void* timer, std::uint8_t enable, std::uint32_t interval_ms);

// Event registration: the callback replaces an earlier one, null unregisters.
TESSALINE_API void on_measure_change(PluginHolder* handle, plugin::Plain_Fn callback);
TESSALINE_API void on_model_clear(PluginHolder* handle, plugin::Plain_Fn callback);
TESSALINE_API void on_main_form_close(PluginHolder* handle, plugin::Plain_Fn callback);
TESSALINE_API void on_selection_change(PluginHolder* handle, plugin::Plain_Fn callback);
TESSALINE_API void on_hover(PluginHolder* handle, plugin::Plain_Fn callback);
TESSALINE_API void on_draw(PluginHolder* handle, plugin::Plain_Fn callback);
TESSALINE_API void on_draw_object_click(PluginHolder* handle, plugin::Plain_Fn callback);
TESSALINE_API void on_context_menu(PluginHolder* handle, plugin::Plain_Fn callback);
TESSALINE_API void on_gallery_item_context_menu(PluginHolder* handle, plugin::Plain_Fn callback);
TESSALINE_API void on_tab_change(PluginHolder* handle, plugin::Plain_Fn callback);
TESSALINE_API void on_tab_sheet_placement(PluginHolder* handle, plugin::Pointer_Fn callback);
TESSALINE_API void on_tab_sheet_change(PluginHolder* handle, plugin::Pointer_Fn callback);
TESSALINE_API void on_plugin_message(PluginHolder* handle, plugin::On_Plugin_Message_Fn callback);
TESSALINE_API void on_property_change(PluginHolder* handle, plugin::Plain_Fn callback);
TESSALINE_API void on_object_list_changed(PluginHolder* handle, plugin::Plain_Fn callback);
TESSALINE_API void on_model_load(PluginHolder* handle, plugin::Plain_Fn callback);
TESSALINE_API void on_save_tsf(PluginHolder* handle, plugin::Plain_Fn callback);
TESSALINE_API void can_clear_model(PluginHolder* handle, plugin::Can_Clear_Model_Fn callback);

// Object colours. A colour value holds red in bits 0-7, green 8-15, blue 16-23,
// alpha 24-31. The id may be the selection or the all-objects id where the
// function takes descendants.
TESSALINE_API void set_color(PluginHolder* handle, std::uint64_t id, std::uint32_t colour, std::uint8_t transparent);
TESSALINE_API void set_color_object(PluginHolder* handle, std::uint64_t id, std::uint32_t colour,
                                    std::uint8_t transparent);
TESSALINE_API void set_default_color(PluginHolder* handle, std::uint64_t id);
TESSALINE_API void set_object_color(PluginHolder* handle, std::uint64_t id, std::uint32_t colour,
                                    std::uint8_t with_descendants);
TESSALINE_API void set_object_color_rgb(PluginHolder* handle, std::uint64_t id, std::uint32_t colour,
                                        std::uint8_t with_descendants);
TESSALINE_API void set_object_default_color(PluginHolder* handle, std::uint64_t id, std::uint8_t with_descendants);
TESSALINE_API void set_object_edge_color(PluginHolder* handle, std::uint64_t id, std::uint32_t colour,
                                         std::uint8_t with_descendants);
TESSALINE_API void set_object_edge_default_color(PluginHolder* handle, std::uint64_t id,
                                                 std::uint8_t with_descendants);
TESSALINE_API std::uint8_t get_object_color(PluginHolder* handle, std::uint64_t id, plugin::Colour_Record* colour);
// part 1 surface, 2 edge; source 1 the colour drawn without the selection
// highlight, 2 the category's default, 4 the colour the view's state flags choose
// (0 when none applies), 8 the plug-in colour (flags bit 0: its RGB flag). Other
// sources answer 0.
TESSALINE_API std::uint8_t retrieve_color(PluginHolder* handle, std::uint64_t id, plugin::Colour_Record* colour,
                                          std::uint32_t* flags, std::int8_t part, std::int8_t source);
// kinds: bit 0 surface, bit 1 edge; options: bit 0 with descendants, bit 1 keep
// the colour, bit 2 keep the RGB flag. Only products with geometry count.
TESSALINE_API std::int32_t assign_color(PluginHolder* handle, std::uint64_t id, plugin::Colour_Record colour,
                                        std::int32_t rgb, std::int32_t kinds, std::int32_t options);
TESSALINE_API std::int32_t deactivate_color(PluginHolder* handle, std::uint64_t id, std::int32_t kinds,
                                            std::int32_t options);
// The category's surface colour; 0 for an object a plug-in coloured.
TESSALINE_API std::uint8_t get_object_deafult_color(PluginHolder* handle, std::uint64_t id,
                                                    plugin::Colour_Record* colour, std::int32_t unused);
TESSALINE_API std::uint8_t get_transparency(PluginHolder* handle);
TESSALINE_API void add_color_to_transparency_list(PluginHolder* handle, std::uint64_t id,
                                                  const plugin::Colour_Record* colour);

// Visibility (mode 0 hidden, 1 opaque, 2 transparent), activity and selection;
// the view shows what changed at the plug-in's next invalidate.
TESSALINE_API void set_visible(PluginHolder* handle, std::uint64_t id, std::int32_t mode);
TESSALINE_API void set_object_visible(PluginHolder* handle, std::uint64_t id, std::int32_t mode,
                                      std::uint8_t with_descendants);
TESSALINE_API void set_visible_object(PluginHolder* handle, std::uint64_t id, std::int32_t mode);
TESSALINE_API void set_visible_many(PluginHolder* handle, const std::uint64_t* ids, std::int32_t count,
                                    std::int32_t mode);
TESSALINE_API void set_visible_many_objects(PluginHolder* handle, const std::uint64_t* ids, std::int32_t count,
                                            std::int32_t mode);
TESSALINE_API void set_object_active(PluginHolder* handle, std::uint64_t id, std::uint8_t active,
                                     std::uint8_t with_descendants);
// Exported as "select": the program's own name keeps it apart from the C library's
// select() in every file that sees both (the export's version keeps libraries apart).
TESSALINE_API void select_object(PluginHolder* handle, std::uint64_t id, std::uint8_t selected) __asm__("select");
TESSALINE_API void select_many(PluginHolder* handle, const std::uint64_t* ids, std::int32_t count,
                               std::int32_t mode);
TESSALINE_API void unselect_openings(PluginHolder* handle, std::uint64_t id);

// The view's switches as the user's ribbon toggles set them: selected objects drawn in the
// selection colour, openings drawn and picked as other objects (the structure tree's check
// boxes and the what-to-show rules follow at once, the view at the plug-in's invalidate).
// apply_select_rules: the window's rules for a new selection (centre on it when the
// setting center_view is on, then the rest shown, hidden or transparent as the ribbon says).
TESSALINE_API void use_selection_color(PluginHolder* handle, std::uint8_t on);
TESSALINE_API void treat_openings_as_normal_objects(PluginHolder* handle, std::uint8_t on);
TESSALINE_API void apply_select_rules(PluginHolder* handle);

// The camera and fitting the view; invalidate applies what the plug-in left pending.
TESSALINE_API void get_camera_pos(PluginHolder* handle, plugin::Camera_Pos* camera);
TESSALINE_API void set_camera_pos(PluginHolder* handle, const plugin::Camera_Pos* camera);
TESSALINE_API void get_direction_camera(PluginHolder* handle, plugin::Camera_Direction_Record* camera);
TESSALINE_API void set_direction_camera(PluginHolder* handle, const plugin::Camera_Direction_Record* camera);
TESSALINE_API void zoom_to(PluginHolder* handle, std::uint64_t id);
TESSALINE_API void zoom_to_objects(PluginHolder* handle, const std::uint64_t* ids, std::int32_t count);
// Both corners and their objects must be known, else nothing happens.
TESSALINE_API void zoom_to_box(PluginHolder* handle, const plugin::Zoom_Box_Corner* a, const plugin::Zoom_Box_Corner* b);
// zoom_to as a view of width x height pixels would frame the object; the view keeps its
// own size. Sizes of 0 or less do nothing.
TESSALINE_API void zoom_to_in_view(PluginHolder* handle, std::uint64_t id, std::int32_t width,
                                   std::int32_t height);
// Fits the boxes of the plug-in's own solids (create_intersection_solid); unknown ids are
// skipped, a null array or a count of 0 does nothing.
TESSALINE_API void zoom_to_solids(PluginHolder* handle, const std::uint64_t* solid_ids, std::int32_t count);
// Seconds the last whole frame took to draw.
TESSALINE_API double get_draw_time(PluginHolder* handle);
TESSALINE_API void invalidate(PluginHolder* handle);

// Object queries. A list export returns the count of the whole list for a null
// array, else writes at most max ids and returns how many. The enclosing-node
// getters answer the all-objects id when none qualifies.
TESSALINE_API std::int32_t get_all_objects(PluginHolder* handle, std::uint64_t* ids, std::int32_t max);
TESSALINE_API std::int32_t get_selected(PluginHolder* handle, std::uint64_t* ids, std::int32_t max);
TESSALINE_API std::int32_t get_visible(PluginHolder* handle, std::uint64_t* ids, std::int32_t max);
TESSALINE_API std::int32_t get_active(PluginHolder* handle, std::uint64_t* ids, std::int32_t max);
// The object whose properties the property grid shows; the all-objects id when none.
TESSALINE_API std::uint64_t get_current_product(PluginHolder* handle);
// One record per id (zeros for an unknown one); nothing for null arrays.
TESSALINE_API void get_object_state(PluginHolder* handle, const std::uint64_t* ids,
                                    plugin::Object_State_Record* states, std::int32_t count);
TESSALINE_API std::uint8_t has_representation(PluginHolder* handle, std::uint64_t id);
TESSALINE_API std::uint8_t is_visible(PluginHolder* handle, std::uint64_t id);
TESSALINE_API std::uint8_t is_transparent(PluginHolder* handle, std::uint64_t id);
TESSALINE_API std::uint8_t is_selected(PluginHolder* handle, std::uint64_t id);
TESSALINE_API std::uint8_t is_active(PluginHolder* handle, std::uint64_t id);
// The nearest objects below, looking through grouping nodes; for the all-objects
// id, the projects at the top of the model tree.
TESSALINE_API std::int32_t get_childs(PluginHolder* handle, std::uint64_t id, std::uint64_t* ids, std::int32_t max);
TESSALINE_API std::int32_t get_all_branch_childrens(PluginHolder* handle, std::uint64_t id, std::uint64_t* ids,
                                                    std::int32_t max);
TESSALINE_API std::uint64_t get_project(PluginHolder* handle, std::uint64_t id);
TESSALINE_API std::uint64_t get_building(PluginHolder* handle, std::uint64_t id);
TESSALINE_API std::uint64_t get_storey(PluginHolder* handle, std::uint64_t id);
TESSALINE_API std::uint64_t get_parent(PluginHolder* handle, std::uint64_t id);
// Six doubles: the lowest corner, then the highest, of the objects below (model
// coordinates); 0 when there is no box.
TESSALINE_API std::uint8_t get_bounds(PluginHolder* handle, std::uint64_t id, double* bounds);

// One record per id; nothing for null arrays.
TESSALINE_API void get_object_info(PluginHolder* handle, const std::uint64_t* ids, plugin::Object_Info_Record* info,
                                   std::int32_t count);
TESSALINE_API void get_object_info2(PluginHolder* handle, const std::uint64_t* ids,
                                    plugin::Object_Info2_Record* info, std::int32_t count);
// A value kept with the object (the selection, all objects, or the object and,
// when asked, the objects below it) until the model goes.
TESSALINE_API void set_user_data(PluginHolder* handle, std::uint64_t id, std::intptr_t value,
                                 std::uint8_t with_descendants);
TESSALINE_API std::intptr_t get_user_data(PluginHolder* handle, std::uint64_t id);
// The product's own offset, three doubles; get_offset answers 0 for anything else.
TESSALINE_API std::int32_t get_offset(PluginHolder* handle, std::uint64_t id, double* offset);
TESSALINE_API void set_offset(PluginHolder* handle, std::uint64_t id, const double* offset);

// Property and quantity sets: the object's sets in order, and the values below
// the set of the request (complex properties' members included).
TESSALINE_API std::int32_t get_property_sets(PluginHolder* handle, std::uint64_t id, plugin::Property_Set_Info* sets,
                                             std::int32_t max);
TESSALINE_API std::int32_t get_properties(PluginHolder* handle, const plugin::Property_Request* request,
                                          plugin::Property_Value_Info* values, std::int32_t max);
// The set's direct children with unit texts: get_properties2 without nested sets
// and reference values and with no defined type, get_properties3 all of them.
TESSALINE_API std::int32_t get_properties2(PluginHolder* handle, const plugin::Property_Request* request,
                                           plugin::Property_Value_Info2* values, std::int32_t max);
TESSALINE_API std::int32_t get_properties3(PluginHolder* handle, const plugin::Property_Request* request,
                                           plugin::Property_Value_Info2* values, std::int32_t max);
// The values of the sets of that name (a null name: the sets without one) whose
// name is the property name (null: all), both ignoring case; with neither array
// nor property name, the count of the matching sets' direct children.
TESSALINE_API std::int32_t filter_properties(PluginHolder* handle, const plugin::Property_Address* address,
                                             plugin::Property_Value_Info* values, std::int32_t max);

// The main window: the plug-in's undo entries (the number of the new entry, 0 off
// the GUI thread; the plug-in's on_undo_redo_action hears of its undo, redo and
// release), the ribbon control for selector 1, and two calls without effect.
TESSALINE_API std::int32_t register_undo_action(PluginHolder* handle, const char16_t* caption);
TESSALINE_API void* debug_test(PluginHolder* handle, std::int32_t selector);
TESSALINE_API void set_rendering_window(PluginHolder* handle, std::uint64_t value);
TESSALINE_API void rendering_window_set_size(PluginHolder* handle, std::int32_t width, std::int32_t height);

// Dialogs over the main window. flags as the message-box flags (button set, icon,
// default button); the answer is the pressed button's code. A filter lists
// description and pattern pairs separated by "|". The texts handed back stay
// valid until the plug-in's next call of the same function.
TESSALINE_API std::int32_t message_box(PluginHolder* handle, const char16_t* caption, const char16_t* text,
                                       std::int32_t flags);
TESSALINE_API void set_open_dialog_params(PluginHolder* handle, const char16_t* filter, const char16_t* folder);
TESSALINE_API std::uint8_t open_file_dialog(PluginHolder* handle, std::uint8_t multiple);
TESSALINE_API std::int32_t get_open_dialog_file_count(PluginHolder* handle);
TESSALINE_API const char16_t* get_open_dialog_file_nr(PluginHolder* handle, std::int32_t index);
TESSALINE_API void set_save_dialog_params(PluginHolder* handle, const char16_t* filter, const char16_t* folder,
                                          const char16_t* name);
TESSALINE_API void set_save_dialog_default_extension(PluginHolder* handle, const char16_t* extension);
// folder set: the folder dialog, starting in the save dialog's folder.
TESSALINE_API std::uint8_t save_dialog(PluginHolder* handle, std::uint8_t folder);
TESSALINE_API const char16_t* get_save_dialog_name(PluginHolder* handle);
// A progress window of two bars when double_marker is not null, else of one.
TESSALINE_API void show_progress_bar(PluginHolder* handle, std::uint8_t show, const void* double_marker,
                                     const char16_t* caption);
// 0 once the user pressed the window's stop button, and without a window.
TESSALINE_API std::uint8_t update_progress_bar(PluginHolder* handle, std::int32_t position, const char16_t* text,
                                               std::int32_t position2, const char16_t* text2);
// Materials and the type object of an object, the layers, zones, systems and
// groups of the model and their members. Handles are accepted back only until the
// next model load; a member list writes the ids of the members that are objects,
// and counts every member for a null array.
TESSALINE_API std::int32_t get_object_materials(PluginHolder* handle, std::uint64_t id, plugin::Material_Info* out,
                                                std::int32_t max);
TESSALINE_API std::int32_t get_object_materials2(PluginHolder* handle, std::uint64_t id,
                                                 plugin::Material_Info2* out, std::int32_t max);
TESSALINE_API std::int32_t get_object_materials3(PluginHolder* handle, std::uint64_t id,
                                                 plugin::Material_Info3* out, std::int32_t max);
TESSALINE_API std::uint8_t get_object_type_style(PluginHolder* handle, std::uint64_t id,
                                                 plugin::Type_Style_Info* out);
TESSALINE_API std::uint8_t get_object_type_style2(PluginHolder* handle, std::uint64_t id,
                                                  plugin::Type_Style_Info2* out);
TESSALINE_API std::int32_t get_layers(PluginHolder* handle, plugin::Group_Info* out, std::int32_t max);
TESSALINE_API std::int32_t get_layer_objects(PluginHolder* handle, std::uint64_t layer, std::uint64_t* ids,
                                             std::int32_t max);
TESSALINE_API std::int32_t get_zones(PluginHolder* handle, plugin::Group_Info* out, std::int32_t max);
TESSALINE_API std::int32_t get_zones2(PluginHolder* handle, plugin::Group_Info2* out, std::int32_t max);
TESSALINE_API std::int32_t get_zone_objects(PluginHolder* handle, std::uint64_t zone, std::uint64_t* ids,
                                            std::int32_t max);
TESSALINE_API std::int32_t get_systems(PluginHolder* handle, plugin::Group_Info2* out, std::int32_t max);
TESSALINE_API std::int32_t get_system_objects(PluginHolder* handle, std::uint64_t system, std::uint64_t* ids,
                                              std::int32_t max);
TESSALINE_API std::int32_t get_groups(PluginHolder* handle, plugin::Group_Info2* out, std::int32_t max);
// The members of the systems, zones and groups together; their handles are
// accepted by get_group_objects.
TESSALINE_API std::int32_t get_all_groups1(PluginHolder* handle, plugin::Group_Info3* out, std::int32_t max);
TESSALINE_API std::int32_t get_group_objects(PluginHolder* handle, std::uint64_t group, std::uint64_t* ids,
                                             std::int32_t max);

// The rows of the property panel (mode 1 set rows only, 0 or below without the
// members of complex properties, 2 with them), of an object, a material or a type
// style; select_property picks the row the next invalidate selects.
TESSALINE_API void select_property(PluginHolder* handle, std::int32_t set_index, std::int32_t property_index,
                                   std::uint8_t second_column);
TESSALINE_API std::int32_t get_object_properties(PluginHolder* handle, std::uint64_t id, std::int32_t mode,
                                                 plugin::Property_Row* rows, std::int32_t max);
TESSALINE_API std::int32_t get_object_properties2(PluginHolder* handle, std::uint64_t id, std::int32_t mode,
                                                  plugin::Property_Row2* rows, std::int32_t max);
TESSALINE_API std::int32_t get_material_properties(PluginHolder* handle, std::uint64_t material, std::int32_t mode,
                                                   plugin::Property_Row* rows, std::int32_t max);
TESSALINE_API std::int32_t get_type_style_properties(PluginHolder* handle, std::uint64_t type_style,
                                                     std::int32_t mode, plugin::Property_Row* rows, std::int32_t max);
// Property edits; the grids and on_property_change hear of the first two at the
// next invalidate. add_del_or_change_property answers the resulting node's handle
// (null for none) and writes no undo entry.
TESSALINE_API std::uint8_t delete_object_property_or_set(PluginHolder* handle, const plugin::Property_Address* address);
TESSALINE_API void add_or_change_object_property(PluginHolder* handle, const plugin::Property_Address* address,
                                                 const plugin::Property_Value_Input* value);
TESSALINE_API void* add_del_or_change_property(PluginHolder* handle, const plugin::Property_Edit* edit,
                                               const plugin::Property_Value_Input* value);

// Classifications (named "Name - Edition", or "Name" without an Edition), their
// references, an object's references, the loaded files' placements, and the
// model's coordinate offset with the user's coordinate centre.
TESSALINE_API std::int32_t get_classifications(PluginHolder* handle, plugin::Classification_Info* out,
                                               std::int32_t max);
TESSALINE_API std::int32_t get_classification_references(PluginHolder* handle, const char16_t* classification,
                                                         plugin::Classification_Reference_Info* out, std::int32_t max);
TESSALINE_API std::int32_t get_object_classification_references(PluginHolder* handle, std::uint64_t id,
                                                                plugin::Classification_Reference_Info* out,
                                                                std::int32_t max);
TESSALINE_API std::uint8_t get_classification_data(PluginHolder* handle, const void* classification,
                                                   plugin::Classification_Info* out);
TESSALINE_API std::uint8_t get_classification_reference_data(PluginHolder* handle, const void* reference,
                                                             plugin::Classification_Reference_Info* out);
TESSALINE_API std::int32_t get_projects_offsets(PluginHolder* handle, plugin::Project_Offset* out, std::int32_t max);
TESSALINE_API void get_project_and_coordinate_center(PluginHolder* handle, double* offset, double* centre);
// The exports of the model geometry.
#include "plugins/plugin_api_geometry.h"
// The view's measurement: the record the main window filled last (nothing for a
// null record), the measured objects and element values (a null array counts),
// the number of measurements, clearing it, and a measure type code 0 to 20 (any
// other switches measuring off) with the measure tab brought up unless keep_tab.
TESSALINE_API void get_measure(PluginHolder* handle, MeasureRecord* record);
TESSALINE_API void get_measure_v1(PluginHolder* handle, MeasureRecordV1* record);
TESSALINE_API std::uint32_t get_measure_objects(PluginHolder* handle, std::uint64_t* ids, std::uint32_t max);
TESSALINE_API std::uint32_t get_measure_elements(PluginHolder* handle, double* values, std::uint32_t max);
TESSALINE_API std::int32_t get_measure_count(PluginHolder* handle);
TESSALINE_API void clear_measure(PluginHolder* handle);
TESSALINE_API void set_measure_type(PluginHolder* handle, std::int32_t code, std::uint8_t keep_tab);

// Measurement states: little-endian bytes (a 53-byte header, then the elements).
// The getters answer the size (a null buffer only asks); a buffer too small is
// left alone and logged as a refused count. The readers take the state's length: a state cut short, too long,
// of another version or counting more than it holds is refused and nothing
// changes (set_measure_state then answers null, else the end of the state).
// Restoring changes the units, density and rounding the view shows; the user's
// own settings are kept in the settings file.
TESSALINE_API std::int32_t get_measure_state(PluginHolder* handle, void* buffer, std::uint32_t size);
TESSALINE_API const void* set_measure_state(PluginHolder* handle, std::int32_t refresh, const void* state,
                                            std::uint32_t size);
TESSALINE_API std::int32_t get_detailed_measure_state(PluginHolder* handle, std::uint32_t index, void* buffer,
                                                      std::uint32_t size, plugin::DetailedMeasure* record);
TESSALINE_API void set_detailed_measure_state(PluginHolder* handle, std::uint32_t flags, const void* state,
                                              std::uint32_t size);
TESSALINE_API void change_measure_state_density(PluginHolder* handle, void* state, double density,
                                                std::uint32_t size);
TESSALINE_API std::int32_t construct_measure_state(PluginHolder* handle,
                                                   const plugin::MeasureDescription* element, void* buffer,
                                                   std::uint32_t size);

// The loaded files: the window's current file, a project's file (a file in a
// project container as "<container>|<entry>"; null for another id), its model
// entry copied out of the container (1 when written), the visible files and their
// paths (empty text beyond them). Opening and adding go as the user's would, with
// the window's answer; file_was_added (GUI thread) tells a model-load notice that
// follows add_ifc.
TESSALINE_API const char16_t* get_loaded_ifc_path(PluginHolder* handle);
TESSALINE_API const char16_t* get_project_path(PluginHolder* handle, std::uint64_t id);
TESSALINE_API std::uint8_t extract_file_from_tsf(PluginHolder* handle, std::uint64_t id,
                                                 const char16_t* target);
TESSALINE_API std::int32_t get_loaded_ifc_files_count(PluginHolder* handle);
TESSALINE_API const char16_t* get_loaded_ifc_filename(PluginHolder* handle, std::int32_t index);
TESSALINE_API std::uint8_t load_ifc(PluginHolder* handle, const char16_t* path);
TESSALINE_API std::uint8_t load_ifc_from_buffer(PluginHolder* handle, const char16_t* name,
                                                const char* buffer, std::int32_t size);
TESSALINE_API std::uint8_t add_ifc(PluginHolder* handle, const char16_t* path);
TESSALINE_API std::uint8_t file_was_added(PluginHolder* handle);

// The look of the 3D view as one state (little-endian bytes, the same in every
// build). get_view_state with a null buffer builds the plug-in's state anew; with
// a buffer it copies the one built when it fits (a buffer too small is left alone
// and logged as a refused count); the length either way (0 before any).
// set_view_state reads size bytes and applies them; a state of another version,
// cut inside one of its parts or longer than its parts is refused and changes
// nothing. The second argument is not used.
TESSALINE_API std::int32_t get_view_state(PluginHolder* handle, std::int32_t reserved, void* buffer,
                                          std::int32_t size);
TESSALINE_API void set_view_state(PluginHolder* handle, std::int32_t reserved, const void* state,
                                  std::int32_t size);
// The plug-in's own ribbon: tabs, groups (a group number from create_group; -1
// places a control nowhere, an unknown one in the common plug-in group) and
// controls, numbered from 1 in one sequence per plug-in (galleries, their
// categories and items included). Functions taking a number do nothing for one
// the plug-in did not make.
TESSALINE_API std::int32_t create_tab(PluginHolder* handle, const char16_t* caption);
TESSALINE_API std::int32_t create_group(PluginHolder* handle, std::int32_t tab, const char16_t* caption);
TESSALINE_API void show_group(PluginHolder* handle, std::int32_t group, std::uint8_t visible);
TESSALINE_API std::int32_t create_button(PluginHolder* handle, std::int32_t group, plugin::Plain_Fn callback);
TESSALINE_API std::int32_t create_small_button(PluginHolder* handle, std::int32_t group,
                                               plugin::Plain_Fn callback);
TESSALINE_API std::int32_t create_checkbox(PluginHolder* handle, std::int32_t group,
                                           plugin::Plain_Fn callback);
TESSALINE_API std::int32_t create_radio_button(PluginHolder* handle, std::int32_t group,
                                               plugin::Plain_Fn callback);
TESSALINE_API std::int32_t create_dropdown_button(PluginHolder* handle, std::int32_t group,
                                                  plugin::Plain_Fn callback);
TESSALINE_API std::int32_t create_sub_button(PluginHolder* handle, std::int32_t group, std::uint8_t small);
TESSALINE_API std::int32_t create_sub_button2(PluginHolder* handle, std::int32_t group, std::uint8_t small,
                                              plugin::Plain_Fn callback);
TESSALINE_API std::int32_t create_separator(PluginHolder* handle, const char16_t* caption);
TESSALINE_API void add_button(PluginHolder* handle, std::int32_t container, std::int32_t item);
TESSALINE_API void add_separator(PluginHolder* handle, std::int32_t container, const char16_t* caption);
TESSALINE_API void set_button_text(PluginHolder* handle, std::int32_t number, const char16_t* caption,
                                   const char16_t* hint);
TESSALINE_API void set_button_image(PluginHolder* handle, std::int32_t number, const char16_t* path);
TESSALINE_API void set_button_small_image(PluginHolder* handle, std::int32_t number, const char16_t* path);
TESSALINE_API void set_button_shortcut(PluginHolder* handle, std::int32_t number, const char16_t* shortcut);
TESSALINE_API void set_button_state(PluginHolder* handle, std::int32_t number, std::uint8_t enabled,
                                    std::uint8_t checked);
TESSALINE_API void set_button_down(PluginHolder* handle, std::int32_t number, std::uint8_t down);
// The control's name becomes "plugin_btn_" + the GUID (8-bit); other characters than letters and digits
// become "_".
TESSALINE_API void set_button_guid(PluginHolder* handle, std::int32_t number, const char* guid);
TESSALINE_API void enable_button(PluginHolder* handle, std::int32_t number, std::uint8_t enabled);
TESSALINE_API void show_button(PluginHolder* handle, std::int32_t number, std::uint8_t visible);
TESSALINE_API void begin_control_group(PluginHolder* handle);

// Galleries: a drop-down of categories holding items with caption, description
// and picture. Removing an item or a category takes effect after the event that
// is running, so a plug-in may remove the item being clicked.
TESSALINE_API std::int32_t create_gallery_button(PluginHolder* handle, std::int32_t group, std::uint8_t small,
                                                 plugin::Plain_Fn callback);
TESSALINE_API void set_gallery_style(PluginHolder* handle, std::int32_t gallery, std::int32_t columns,
                                     std::int32_t reserved);
TESSALINE_API std::int32_t create_gallery_category(PluginHolder* handle, std::int32_t gallery);
TESSALINE_API void set_gallery_category_text(PluginHolder* handle, std::int32_t category,
                                             const char16_t* caption);
// text kind 0 none, 1 caption, 2 caption and description; image position 0 to 3.
TESSALINE_API void set_gallery_category_style(PluginHolder* handle, std::int32_t category,
                                              std::int32_t text_kind, std::int32_t image_position);
TESSALINE_API void delete_gallery_category(PluginHolder* handle, std::int32_t category);
TESSALINE_API std::int32_t create_gallery_item(PluginHolder* handle, std::int32_t category,
                                               plugin::Plain_Fn callback);
TESSALINE_API void set_gallery_item_text(PluginHolder* handle, std::int32_t item, const char16_t* caption,
                                         const char16_t* description);
TESSALINE_API void set_gallery_item_image(PluginHolder* handle, std::int32_t item, const char16_t* path);
TESSALINE_API void delete_gallery_item(PluginHolder* handle, std::int32_t item);
TESSALINE_API void clear_gallery(PluginHolder* handle, std::int32_t gallery);
// Inside on_context_menu and on_gallery_item_context_menu only (GUI thread).
TESSALINE_API void add_context_button(PluginHolder* handle, std::int32_t number);
TESSALINE_API void add_context_button_with_separator(PluginHolder* handle, std::int32_t number);
TESSALINE_API void clear_context_menu(PluginHolder* handle);

// Tab sheets beside the view, numbered from 1 per plug-in, never reused. The
// placement record's window is the sheet's QWidget.
TESSALINE_API std::int32_t create_tab_sheet(PluginHolder* handle, const char16_t* caption,
                                            std::uint8_t closable);
TESSALINE_API std::int32_t activate_tab_sheet(PluginHolder* handle, std::int32_t number);
TESSALINE_API void close_tab_sheet(PluginHolder* handle, std::int32_t number);
TESSALINE_API void show_tab_sheet(PluginHolder* handle, std::int32_t number, std::uint8_t visible);
TESSALINE_API std::int32_t is_active_tab_sheet(PluginHolder* handle, std::int32_t number);

// Drawing from inside on_draw (GUI thread only). Marks are anchored at the lowest
// corner of the object's box plus the record's offset; absolute ones take points as
// plug-ins see them. Image results: 0 drawn, 1 not a picture, 2 the file cannot be
// read, 4 no record, 5 size not above 0, 6 no such object.
TESSALINE_API void draw_point(PluginHolder* handle, const plugin::Draw_Point_Record* record);
TESSALINE_API void draw_line(PluginHolder* handle, const plugin::Draw_Line_Record* record);
TESSALINE_API void draw_absolute_line(PluginHolder* handle, const plugin::Draw_Absolute_Line_Record* record);
TESSALINE_API std::int32_t draw_image(PluginHolder* handle, const plugin::Draw_Image_Record* record);
TESSALINE_API std::int32_t draw_absolute_image(PluginHolder* handle,
                                               const plugin::Draw_Absolute_Image_Record* record);
TESSALINE_API std::int32_t draw_image_file(PluginHolder* handle,
                                           const plugin::Draw_Image_File_Record* record);
TESSALINE_API std::int32_t draw_absolute_image_file(PluginHolder* handle,
                                                    const plugin::Draw_Absolute_Image_File_Record* record);
TESSALINE_API void draw_sphere(PluginHolder* handle, const plugin::Draw_Sphere_Record* record);
TESSALINE_API void draw_pyramid(PluginHolder* handle, const plugin::Draw_Pyramid_Record* record);
// Icons by their number in the order of load_icon_image, from 0; the picture is read once.
TESSALINE_API void load_icon_image(PluginHolder* handle, const char16_t* path);
TESSALINE_API void draw_icon(PluginHolder* handle, const plugin::Draw_Icon_Record* record);
TESSALINE_API void draw_label(PluginHolder* handle, const plugin::Draw_Label_Record* record);
// Each factor times the extent of the object's box along its axis.
TESSALINE_API void get_element_pos(PluginHolder* handle, plugin::Element_Pos_Record* record);
// The product under the screen point; the all-objects id when there is none.
TESSALINE_API std::uint64_t get_object_below_mouse(PluginHolder* handle, std::int32_t x, std::int32_t y);

// The window as a user drives it. get_active_tab: 0 the plug-ins' tab, -1 view, -2
// objects, -3 sections, -11 measure, the number of one of the plug-in's own tabs,
// else -13. Item names are the ribbon's component names (and "tb_storey_x", "_y",
// "_z", "round_picker"); commands "click", "check", "uncheck", "is_enabled",
// "is_visible", "is_checked", "is_checkable", "is_item".
TESSALINE_API std::int32_t get_active_tab(PluginHolder* handle);
TESSALINE_API std::int32_t get_gui_color(PluginHolder* handle, std::int32_t index);
TESSALINE_API std::int32_t get_gui_theme(PluginHolder* handle);
TESSALINE_API void get_view_rect(PluginHolder* handle, plugin::View_Rect* rect);
TESSALINE_API void show_ifc_structure_grid(PluginHolder* handle, std::uint8_t with_properties);
TESSALINE_API void set_ribbon_state(PluginHolder* handle, std::intptr_t show);
TESSALINE_API void set_grids_state(PluginHolder* handle, std::intptr_t show);
TESSALINE_API std::uint8_t get_grids_state(PluginHolder* handle);
TESSALINE_API std::int32_t item_command(PluginHolder* handle, const char16_t* name, const char16_t* command);
TESSALINE_API void set_item_value(PluginHolder* handle, const char16_t* name, double value);
// selector "min", "max", "count" (combos) or null for the value.
TESSALINE_API double get_item_value(PluginHolder* handle, const char16_t* name, const char16_t* selector);
// RGB, 3 bytes a pixel, rows from the bottom up; the plug-in's own drawing included.
TESSALINE_API std::uint8_t render_screenshot(PluginHolder* handle, std::int32_t width, std::int32_t height,
                                             void* buffer);
TESSALINE_API void set_screenshot_style(PluginHolder* handle, std::int32_t style);
TESSALINE_API void close_application(PluginHolder* handle);
// mode 1: for the size of the plug-in's last screenshot; 0: the view, its depth image
// brought up to date first; other: the view as it is.
TESSALINE_API void get_2d_bounds(PluginHolder* handle, const std::uint64_t* ids, plugin::Bounds_2D* bounds,
                                 std::uint32_t count, std::int32_t mode);
TESSALINE_API void project_to_2d(PluginHolder* handle, const plugin::Projection_Point* points,
                                 plugin::Screen_Point* out, std::uint32_t count, std::int32_t mode);
TESSALINE_API void recalc_cross_sections(PluginHolder* handle, std::intptr_t unused);
TESSALINE_API void set_cross_sections_style(PluginHolder* handle, std::int32_t colour_mode,
                                            std::int32_t colour, std::uint8_t bold);
// The program's text of an entity type key (8-bit); null for a null key.
TESSALINE_API const char16_t* get_entity_type_name(PluginHolder* handle, const char* key);
TESSALINE_API std::uint8_t is_center_view(PluginHolder* handle);
TESSALINE_API std::uint8_t is_touch_mode(PluginHolder* handle);
// The common part of two objects' geometry as a solid of the plug-in's own (0 when they do not
// meet); its id is valid until delete_solid or the plug-in goes. GUI thread, not checked.
TESSALINE_API std::uint64_t create_intersection_solid(PluginHolder* handle, std::uint64_t first,
                                                      std::uint64_t second);
TESSALINE_API void delete_solid(PluginHolder* handle, std::uint64_t id);
TESSALINE_API double get_solid_volume(PluginHolder* handle, std::uint64_t id);
TESSALINE_API double get_solid_area(PluginHolder* handle, std::uint64_t id);
TESSALINE_API void get_solid_center_point(PluginHolder* handle, std::uint64_t id, double* point);
// Inside on_draw: the solid in the colour of the four bytes.
TESSALINE_API void draw_solid(PluginHolder* handle, std::uint64_t id, const std::uint8_t* rgba);
