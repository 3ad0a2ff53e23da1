// The framework's wrappers of the viewer's ribbon, gallery, context-menu and tab-sheet functions.
#pragma once

#include "tessaline/host_api.h"

#include <cstdint>

namespace cpp {

using Host_Handle = tessaline_handle;

// Ribbon tabs and groups: numbers from 1; a group of another tab number goes to the common plug-in
// tab.
std::int32_t create_tab(Host_Handle h, const char16_t* caption);
std::int32_t create_group(Host_Handle h, std::int32_t tab, const char16_t* caption);
void show_group(Host_Handle h, std::int32_t group, bool visible);
// Controls: numbered from 1 per plug-in in one sequence (galleries, categories and items too); group
// -1 places a control nowhere (add_button puts it into a drop-down), an unknown group in the common
// plug-in group.
std::int32_t create_button(Host_Handle h, std::int32_t group, tessaline_event_fn callback);
std::int32_t create_small_button(Host_Handle h, std::int32_t group, tessaline_event_fn callback);
std::int32_t create_checkbox(Host_Handle h, std::int32_t group, tessaline_event_fn callback);
std::int32_t create_radio_button(Host_Handle h, std::int32_t group, tessaline_event_fn callback);
std::int32_t create_dropdown_button(Host_Handle h, std::int32_t group, tessaline_event_fn callback);
std::int32_t create_sub_button(Host_Handle h, std::int32_t group, bool small);
std::int32_t create_sub_button2(Host_Handle h, std::int32_t group, bool small, tessaline_event_fn callback);
std::int32_t create_separator(Host_Handle h, const char16_t* caption);
void add_button(Host_Handle h, std::int32_t container, std::int32_t item);
void add_separator(Host_Handle h, std::int32_t container, const char16_t* caption);
void set_button_text(Host_Handle h, std::int32_t number, const char16_t* caption, const char16_t* hint);
// Pictures from PNG files; a file that cannot be read changes nothing (nor does a path that names
// no regular file, or a file past 256 MiB).
void set_button_image(Host_Handle h, std::int32_t number, const char16_t* path);
void set_button_small_image(Host_Handle h, std::int32_t number, const char16_t* path);
// A shortcut text such as "Ctrl+Shift+K"; null removes it.
void set_button_shortcut(Host_Handle h, std::int32_t number, const char16_t* shortcut);
void set_button_state(Host_Handle h, std::int32_t number, bool enabled, bool checked);
void set_button_down(Host_Handle h, std::int32_t number, bool down);
// The control's name becomes "plugin_btn_" + the 8-bit GUID text, each character other than an
// ASCII letter or digit made "_" (see host_api_ui.h).
void set_button_guid(Host_Handle h, std::int32_t number, const char* guid);
void enable_button(Host_Handle h, std::int32_t number, bool enabled);
void show_button(Host_Handle h, std::int32_t number, bool visible);
void begin_control_group(Host_Handle h);
// Galleries: categories of items with caption, description and picture. Removing an item, a category
// or all of them takes effect after the running event, so a click callback may remove its own item.
std::int32_t create_gallery_button(Host_Handle h, std::int32_t group, bool small,
                                   tessaline_event_fn callback);
void set_gallery_style(Host_Handle h, std::int32_t gallery, std::int32_t columns, std::int32_t reserved);
std::int32_t create_gallery_category(Host_Handle h, std::int32_t gallery);
void set_gallery_category_text(Host_Handle h, std::int32_t category, const char16_t* caption);
// text kind 0 none, 1 caption, 2 caption and description; image position 0 bottom, 1 left, 2 top, 3
// right.
void set_gallery_category_style(Host_Handle h, std::int32_t category, std::int32_t text_kind,
                                std::int32_t image_position);
void delete_gallery_category(Host_Handle h, std::int32_t category);
std::int32_t create_gallery_item(Host_Handle h, std::int32_t category, tessaline_event_fn callback);
void set_gallery_item_text(Host_Handle h, std::int32_t item, const char16_t* caption,
                           const char16_t* description);
void set_gallery_item_image(Host_Handle h, std::int32_t item, const char16_t* path);
void delete_gallery_item(Host_Handle h, std::int32_t item);
void clear_gallery(Host_Handle h, std::int32_t gallery);
// Context menus, inside on_context_menu and on_gallery_item_context_menu (GUI thread).
void add_context_button(Host_Handle h, std::int32_t number);
void add_context_button_with_separator(Host_Handle h, std::int32_t number);
void clear_context_menu(Host_Handle h);
// Tab sheets beside the view, numbered from 1 per plug-in, never reused. activate_tab_sheet calls
// on_tab_sheet_placement before it returns.
std::int32_t create_tab_sheet(Host_Handle h, const char16_t* caption, bool closable);
std::int32_t activate_tab_sheet(Host_Handle h, std::int32_t number);
void close_tab_sheet(Host_Handle h, std::int32_t number);
void show_tab_sheet(Host_Handle h, std::int32_t number, bool visible);
std::int32_t is_active_tab_sheet(Host_Handle h, std::int32_t number);

// Drawing from inside on_draw (see host_api_ui.h).
void draw_point(Host_Handle h, const tessaline_draw_point& record);
void draw_line(Host_Handle h, const tessaline_draw_line& record);
void draw_absolute_line(Host_Handle h, const tessaline_draw_absolute_line& record);
std::int32_t draw_image(Host_Handle h, const tessaline_draw_image& record);
std::int32_t draw_absolute_image(Host_Handle h, const tessaline_draw_absolute_image& record);
std::int32_t draw_image_file(Host_Handle h, const tessaline_draw_image_file& record);
std::int32_t draw_absolute_image_file(Host_Handle h, const tessaline_draw_absolute_image_file& record);
void draw_sphere(Host_Handle h, const tessaline_draw_sphere& record);
void draw_pyramid(Host_Handle h, const tessaline_draw_pyramid& record);
void load_icon_image(Host_Handle h, const char16_t* path);
void draw_icon(Host_Handle h, const tessaline_draw_icon& record);
void draw_label(Host_Handle h, const tessaline_draw_label& record);
void get_element_pos(Host_Handle h, tessaline_element_pos& record);
// The same by pointer, as the viewer's C functions and the framework's other wrappers take their
// records (cpp::get_camera_pos(h, &camera), cpp::draw_sphere(h, &ball)); a null record is passed
// on, and the viewer refuses it as it refuses a C plug-in's.
void draw_point(Host_Handle h, const tessaline_draw_point* record);
void draw_line(Host_Handle h, const tessaline_draw_line* record);
void draw_absolute_line(Host_Handle h, const tessaline_draw_absolute_line* record);
std::int32_t draw_image(Host_Handle h, const tessaline_draw_image* record);
std::int32_t draw_absolute_image(Host_Handle h, const tessaline_draw_absolute_image* record);
std::int32_t draw_image_file(Host_Handle h, const tessaline_draw_image_file* record);
std::int32_t draw_absolute_image_file(Host_Handle h, const tessaline_draw_absolute_image_file* record);
void draw_sphere(Host_Handle h, const tessaline_draw_sphere* record);
void draw_pyramid(Host_Handle h, const tessaline_draw_pyramid* record);
void draw_icon(Host_Handle h, const tessaline_draw_icon* record);
void draw_label(Host_Handle h, const tessaline_draw_label* record);
void get_element_pos(Host_Handle h, tessaline_element_pos* record);
std::uint64_t get_object_below_mouse(Host_Handle h, std::int32_t x, std::int32_t y);

// The window as a user drives it (see host_api_ui.h).
std::int32_t get_active_tab(Host_Handle h);
std::int32_t get_gui_color(Host_Handle h, std::int32_t index);
std::int32_t get_gui_theme(Host_Handle h);
void get_view_rect(Host_Handle h, tessaline_view_rect* rect);
void show_ifc_structure_grid(Host_Handle h, bool with_properties);
void set_ribbon_state(Host_Handle h, std::intptr_t show);
void set_grids_state(Host_Handle h, std::intptr_t show);
bool get_grids_state(Host_Handle h);
std::int32_t item_command(Host_Handle h, const char16_t* name, const char16_t* command);
void set_item_value(Host_Handle h, const char16_t* name, double value);
double get_item_value(Host_Handle h, const char16_t* name, const char16_t* selector);
bool render_screenshot(Host_Handle h, std::int32_t width, std::int32_t height, void* buffer);
void set_screenshot_style(Host_Handle h, std::int32_t style);
void close_application(Host_Handle h);
void get_2d_bounds(Host_Handle h, const uint64_t* ids, tessaline_bounds_2d* bounds, std::uint32_t count,
                   std::int32_t mode);
void project_to_2d(Host_Handle h, const tessaline_projection_point* points, tessaline_screen_point* out,
                   std::uint32_t count, std::int32_t mode);
void recalc_cross_sections(Host_Handle h, std::intptr_t unused);
void set_cross_sections_style(Host_Handle h, std::int32_t colour_mode, std::int32_t colour, bool bold);

const char16_t* get_entity_type_name(Host_Handle h, const char* key);
bool is_center_view(Host_Handle h);
bool is_touch_mode(Host_Handle h);

std::uint64_t create_intersection_solid(Host_Handle h, std::uint64_t first, std::uint64_t second);
void delete_solid(Host_Handle h, std::uint64_t id);
double get_solid_volume(Host_Handle h, std::uint64_t id);
double get_solid_area(Host_Handle h, std::uint64_t id);
void get_solid_center_point(Host_Handle h, std::uint64_t id, double* point);
void draw_solid(Host_Handle h, std::uint64_t id, const std::uint8_t* rgba);

} // namespace cpp
