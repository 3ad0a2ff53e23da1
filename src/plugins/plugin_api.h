// The functions the program exports to plug-ins under their plain names, as the
// program declares them. Plug-ins do not include this: they bind the names at load
// time through the plug-in framework, whose own header declares the same
// signatures in C. Texts are zero-terminated UTF-16 unless said; a returned text
// belongs to the program and stays valid until the same plug-in's next call of
// that function (get_text: until its table changes).
#pragma once

#include "plugins/plugin_interface.h"

#include <cstdint>

#define TESSALINE_API extern "C" __attribute__((visibility("default")))

using plugin::PluginHolder;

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
// the sub-folders of its package there, one per entry, ending with null; null at
// any other time and when there is none (GUI thread only).
TESSALINE_API const char16_t* const* get_tsf_dir_file_list_v2(PluginHolder* handle);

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
