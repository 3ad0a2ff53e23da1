// The wrappers of the viewer's ribbon, gallery, context-menu and tab-sheet functions.
#include "host_api_binding.h"

#include "tessaline/Plugin_ui.h"

namespace cpp {

namespace {

const tessaline_char* as_c_text(const char16_t* text) {
    return reinterpret_cast<const tessaline_char*>(text);
}

std::uint8_t byte(bool flag) {
    return flag ? 1 : 0;
}

} // namespace

#define TESSALINE_CALL(name, type, ...) call_host<host_fn::name, type>(__VA_ARGS__)

std::int32_t create_tab(Host_Handle h, const char16_t* caption) {
    return TESSALINE_CALL(create_tab, tessaline_create_tab, h, as_c_text(caption));
}
std::int32_t create_group(Host_Handle h, std::int32_t tab, const char16_t* caption) {
    return TESSALINE_CALL(create_group, tessaline_create_group, h, tab, as_c_text(caption));
}
void show_group(Host_Handle h, std::int32_t group, bool visible) {
    TESSALINE_CALL(show_group, tessaline_show_group, h, group, byte(visible));
}
std::int32_t create_button(Host_Handle h, std::int32_t group, tessaline_event_fn callback) {
    return TESSALINE_CALL(create_button, tessaline_create_button, h, group, callback);
}
std::int32_t create_small_button(Host_Handle h, std::int32_t group, tessaline_event_fn callback) {
    return TESSALINE_CALL(create_small_button, tessaline_create_small_button, h, group, callback);
}
std::int32_t create_checkbox(Host_Handle h, std::int32_t group, tessaline_event_fn callback) {
    return TESSALINE_CALL(create_checkbox, tessaline_create_checkbox, h, group, callback);
}
std::int32_t create_radio_button(Host_Handle h, std::int32_t group, tessaline_event_fn callback) {
    return TESSALINE_CALL(create_radio_button, tessaline_create_radio_button, h, group, callback);
}
std::int32_t create_dropdown_button(Host_Handle h, std::int32_t group, tessaline_event_fn callback) {
    return TESSALINE_CALL(create_dropdown_button, tessaline_create_dropdown_button, h, group, callback);
}
std::int32_t create_sub_button(Host_Handle h, std::int32_t group, bool small) {
    return TESSALINE_CALL(create_sub_button, tessaline_create_sub_button, h, group, byte(small));
}
std::int32_t create_sub_button2(Host_Handle h, std::int32_t group, bool small, tessaline_event_fn callback) {
    return TESSALINE_CALL(create_sub_button2, tessaline_create_sub_button2, h, group, byte(small), callback);
}
std::int32_t create_separator(Host_Handle h, const char16_t* caption) {
    return TESSALINE_CALL(create_separator, tessaline_create_separator, h, as_c_text(caption));
}
void add_button(Host_Handle h, std::int32_t container, std::int32_t item) {
    TESSALINE_CALL(add_button, tessaline_add_button, h, container, item);
}
void add_separator(Host_Handle h, std::int32_t container, const char16_t* caption) {
    TESSALINE_CALL(add_separator, tessaline_add_separator, h, container, as_c_text(caption));
}
void set_button_text(Host_Handle h, std::int32_t number, const char16_t* caption, const char16_t* hint) {
    TESSALINE_CALL(set_button_text, tessaline_set_button_text, h, number, as_c_text(caption),
                   as_c_text(hint));
}
void set_button_image(Host_Handle h, std::int32_t number, const char16_t* path) {
    TESSALINE_CALL(set_button_image, tessaline_set_button_image, h, number, as_c_text(path));
}
void set_button_small_image(Host_Handle h, std::int32_t number, const char16_t* path) {
    TESSALINE_CALL(set_button_small_image, tessaline_set_button_small_image, h, number, as_c_text(path));
}
void set_button_shortcut(Host_Handle h, std::int32_t number, const char16_t* shortcut) {
    TESSALINE_CALL(set_button_shortcut, tessaline_set_button_shortcut, h, number, as_c_text(shortcut));
}
void set_button_state(Host_Handle h, std::int32_t number, bool enabled, bool checked) {
    TESSALINE_CALL(set_button_state, tessaline_set_button_state, h, number, byte(enabled), byte(checked));
}
void set_button_down(Host_Handle h, std::int32_t number, bool down) {
    TESSALINE_CALL(set_button_down, tessaline_set_button_down, h, number, byte(down));
}
void set_button_guid(Host_Handle h, std::int32_t number, const char* guid) {
    TESSALINE_CALL(set_button_guid, tessaline_set_button_guid, h, number, guid);
}
void enable_button(Host_Handle h, std::int32_t number, bool enabled) {
    TESSALINE_CALL(enable_button, tessaline_enable_button, h, number, byte(enabled));
}
void show_button(Host_Handle h, std::int32_t number, bool visible) {
    TESSALINE_CALL(show_button, tessaline_show_button, h, number, byte(visible));
}
void begin_control_group(Host_Handle h) {
    TESSALINE_CALL(begin_control_group, tessaline_begin_control_group, h);
}
std::int32_t create_gallery_button(Host_Handle h, std::int32_t group, bool small,
                                   tessaline_event_fn callback) {
    return TESSALINE_CALL(create_gallery_button, tessaline_create_gallery_button, h, group, byte(small),
                          callback);
}
void set_gallery_style(Host_Handle h, std::int32_t gallery, std::int32_t columns, std::int32_t reserved) {
    TESSALINE_CALL(set_gallery_style, tessaline_set_gallery_style, h, gallery, columns, reserved);
}
std::int32_t create_gallery_category(Host_Handle h, std::int32_t gallery) {
    return TESSALINE_CALL(create_gallery_category, tessaline_create_gallery_category, h, gallery);
}
void set_gallery_category_text(Host_Handle h, std::int32_t category, const char16_t* caption) {
    TESSALINE_CALL(set_gallery_category_text, tessaline_set_gallery_category_text, h, category,
                   as_c_text(caption));
}
void set_gallery_category_style(Host_Handle h, std::int32_t category, std::int32_t text_kind,
                                std::int32_t image_position) {
    TESSALINE_CALL(set_gallery_category_style, tessaline_set_gallery_category_style, h, category, text_kind,
                   image_position);
}
void delete_gallery_category(Host_Handle h, std::int32_t category) {
    TESSALINE_CALL(delete_gallery_category, tessaline_delete_gallery_category, h, category);
}
std::int32_t create_gallery_item(Host_Handle h, std::int32_t category, tessaline_event_fn callback) {
    return TESSALINE_CALL(create_gallery_item, tessaline_create_gallery_item, h, category, callback);
}
void set_gallery_item_text(Host_Handle h, std::int32_t item, const char16_t* caption,
                           const char16_t* description) {
    TESSALINE_CALL(set_gallery_item_text, tessaline_set_gallery_item_text, h, item, as_c_text(caption),
                   as_c_text(description));
}
void set_gallery_item_image(Host_Handle h, std::int32_t item, const char16_t* path) {
    TESSALINE_CALL(set_gallery_item_image, tessaline_set_gallery_item_image, h, item, as_c_text(path));
}
void delete_gallery_item(Host_Handle h, std::int32_t item) {
    TESSALINE_CALL(delete_gallery_item, tessaline_delete_gallery_item, h, item);
}
void clear_gallery(Host_Handle h, std::int32_t gallery) {
    TESSALINE_CALL(clear_gallery, tessaline_clear_gallery, h, gallery);
}
void add_context_button(Host_Handle h, std::int32_t number) {
    TESSALINE_CALL(add_context_button, tessaline_add_context_button, h, number);
}
void add_context_button_with_separator(Host_Handle h, std::int32_t number) {
    TESSALINE_CALL(add_context_button_with_separator, tessaline_add_context_button_with_separator, h, number);
}
void clear_context_menu(Host_Handle h) {
    TESSALINE_CALL(clear_context_menu, tessaline_clear_context_menu, h);
}
std::int32_t create_tab_sheet(Host_Handle h, const char16_t* caption, bool closable) {
    return TESSALINE_CALL(create_tab_sheet, tessaline_create_tab_sheet, h, as_c_text(caption),
                          byte(closable));
}
std::int32_t activate_tab_sheet(Host_Handle h, std::int32_t number) {
    return TESSALINE_CALL(activate_tab_sheet, tessaline_activate_tab_sheet, h, number);
}
void close_tab_sheet(Host_Handle h, std::int32_t number) {
    TESSALINE_CALL(close_tab_sheet, tessaline_close_tab_sheet, h, number);
}
void show_tab_sheet(Host_Handle h, std::int32_t number, bool visible) {
    TESSALINE_CALL(show_tab_sheet, tessaline_show_tab_sheet, h, number, byte(visible));
}
std::int32_t is_active_tab_sheet(Host_Handle h, std::int32_t number) {
    return TESSALINE_CALL(is_active_tab_sheet, tessaline_is_active_tab_sheet, h, number);
}

void draw_point(Host_Handle h, const tessaline_draw_point& record) {
    TESSALINE_CALL(draw_point, tessaline_draw_point_fn, h, &record);
}
void draw_point(Host_Handle h, const tessaline_draw_point* record) {
    TESSALINE_CALL(draw_point, tessaline_draw_point_fn, h, record);
}
void draw_line(Host_Handle h, const tessaline_draw_line& record) {
    TESSALINE_CALL(draw_line, tessaline_draw_line_fn, h, &record);
}
void draw_line(Host_Handle h, const tessaline_draw_line* record) {
    TESSALINE_CALL(draw_line, tessaline_draw_line_fn, h, record);
}
void draw_absolute_line(Host_Handle h, const tessaline_draw_absolute_line& record) {
    TESSALINE_CALL(draw_absolute_line, tessaline_draw_absolute_line_fn, h, &record);
}
void draw_absolute_line(Host_Handle h, const tessaline_draw_absolute_line* record) {
    TESSALINE_CALL(draw_absolute_line, tessaline_draw_absolute_line_fn, h, record);
}
std::int32_t draw_image(Host_Handle h, const tessaline_draw_image& record) {
    return TESSALINE_CALL(draw_image, tessaline_draw_image_fn, h, &record);
}
std::int32_t draw_image(Host_Handle h, const tessaline_draw_image* record) {
    return TESSALINE_CALL(draw_image, tessaline_draw_image_fn, h, record);
}
std::int32_t draw_absolute_image(Host_Handle h, const tessaline_draw_absolute_image& record) {
    return TESSALINE_CALL(draw_absolute_image, tessaline_draw_absolute_image_fn, h, &record);
}
std::int32_t draw_absolute_image(Host_Handle h, const tessaline_draw_absolute_image* record) {
    return TESSALINE_CALL(draw_absolute_image, tessaline_draw_absolute_image_fn, h, record);
}
std::int32_t draw_image_file(Host_Handle h, const tessaline_draw_image_file& record) {
    return TESSALINE_CALL(draw_image_file, tessaline_draw_image_file_fn, h, &record);
}
std::int32_t draw_image_file(Host_Handle h, const tessaline_draw_image_file* record) {
    return TESSALINE_CALL(draw_image_file, tessaline_draw_image_file_fn, h, record);
}
std::int32_t draw_absolute_image_file(Host_Handle h, const tessaline_draw_absolute_image_file& record) {
    return TESSALINE_CALL(draw_absolute_image_file, tessaline_draw_absolute_image_file_fn, h, &record);
}
std::int32_t draw_absolute_image_file(Host_Handle h, const tessaline_draw_absolute_image_file* record) {
    return TESSALINE_CALL(draw_absolute_image_file, tessaline_draw_absolute_image_file_fn, h, record);
}
void draw_sphere(Host_Handle h, const tessaline_draw_sphere& record) {
    TESSALINE_CALL(draw_sphere, tessaline_draw_sphere_fn, h, &record);
}
void draw_sphere(Host_Handle h, const tessaline_draw_sphere* record) {
    TESSALINE_CALL(draw_sphere, tessaline_draw_sphere_fn, h, record);
}
void draw_pyramid(Host_Handle h, const tessaline_draw_pyramid& record) {
    TESSALINE_CALL(draw_pyramid, tessaline_draw_pyramid_fn, h, &record);
}
void draw_pyramid(Host_Handle h, const tessaline_draw_pyramid* record) {
    TESSALINE_CALL(draw_pyramid, tessaline_draw_pyramid_fn, h, record);
}
void draw_icon(Host_Handle h, const tessaline_draw_icon& record) {
    TESSALINE_CALL(draw_icon, tessaline_draw_icon_fn, h, &record);
}
void draw_icon(Host_Handle h, const tessaline_draw_icon* record) {
    TESSALINE_CALL(draw_icon, tessaline_draw_icon_fn, h, record);
}
void draw_label(Host_Handle h, const tessaline_draw_label& record) {
    TESSALINE_CALL(draw_label, tessaline_draw_label_fn, h, &record);
}
void draw_label(Host_Handle h, const tessaline_draw_label* record) {
    TESSALINE_CALL(draw_label, tessaline_draw_label_fn, h, record);
}
void get_element_pos(Host_Handle h, tessaline_element_pos& record) {
    TESSALINE_CALL(get_element_pos, tessaline_get_element_pos_fn, h, &record);
}
void get_element_pos(Host_Handle h, tessaline_element_pos* record) {
    TESSALINE_CALL(get_element_pos, tessaline_get_element_pos_fn, h, record);
}
void load_icon_image(Host_Handle h, const char16_t* path) {
    TESSALINE_CALL(load_icon_image, tessaline_load_icon_image_fn, h, as_c_text(path));
}
std::uint64_t get_object_below_mouse(Host_Handle h, std::int32_t x, std::int32_t y) {
    return TESSALINE_CALL(get_object_below_mouse, tessaline_get_object_below_mouse_fn, h, x, y);
}

std::int32_t get_active_tab(Host_Handle h) {
    return TESSALINE_CALL(get_active_tab, tessaline_get_active_tab_fn, h);
}
std::int32_t get_gui_color(Host_Handle h, std::int32_t index) {
    return TESSALINE_CALL(get_gui_color, tessaline_get_gui_color_fn, h, index);
}
std::int32_t get_gui_theme(Host_Handle h) {
    return TESSALINE_CALL(get_gui_theme, tessaline_get_gui_theme_fn, h);
}
void get_view_rect(Host_Handle h, tessaline_view_rect* rect) {
    TESSALINE_CALL(get_view_rect, tessaline_get_view_rect_fn, h, rect);
}
void show_ifc_structure_grid(Host_Handle h, bool with_properties) {
    TESSALINE_CALL(show_ifc_structure_grid, tessaline_show_ifc_structure_grid_fn, h, byte(with_properties));
}
void set_ribbon_state(Host_Handle h, std::intptr_t show) {
    TESSALINE_CALL(set_ribbon_state, tessaline_set_ribbon_state_fn, h, show);
}
void set_grids_state(Host_Handle h, std::intptr_t show) {
    TESSALINE_CALL(set_grids_state, tessaline_set_grids_state_fn, h, show);
}
bool get_grids_state(Host_Handle h) {
    return TESSALINE_CALL(get_grids_state, tessaline_get_grids_state_fn, h) != 0;
}
std::int32_t item_command(Host_Handle h, const char16_t* name, const char16_t* command) {
    return TESSALINE_CALL(item_command, tessaline_item_command_fn, h, as_c_text(name), as_c_text(command));
}
void set_item_value(Host_Handle h, const char16_t* name, double value) {
    TESSALINE_CALL(set_item_value, tessaline_set_item_value_fn, h, as_c_text(name), value);
}
double get_item_value(Host_Handle h, const char16_t* name, const char16_t* selector) {
    return TESSALINE_CALL(get_item_value, tessaline_get_item_value_fn, h, as_c_text(name),
                          as_c_text(selector));
}
bool render_screenshot(Host_Handle h, std::int32_t width, std::int32_t height, void* buffer) {
    return TESSALINE_CALL(render_screenshot, tessaline_render_screenshot_fn, h, width, height, buffer) != 0;
}
void set_screenshot_style(Host_Handle h, std::int32_t style) {
    TESSALINE_CALL(set_screenshot_style, tessaline_set_screenshot_style_fn, h, style);
}
void close_application(Host_Handle h) {
    TESSALINE_CALL(close_application, tessaline_close_application_fn, h);
}
void get_2d_bounds(Host_Handle h, const uint64_t* ids, tessaline_bounds_2d* bounds, std::uint32_t count,
                   std::int32_t mode) {
    TESSALINE_CALL(get_2d_bounds, tessaline_get_2d_bounds_fn, h, ids, bounds, count, mode);
}
void project_to_2d(Host_Handle h, const tessaline_projection_point* points, tessaline_screen_point* out,
                   std::uint32_t count, std::int32_t mode) {
    TESSALINE_CALL(project_to_2d, tessaline_project_to_2d_fn, h, points, out, count, mode);
}
void recalc_cross_sections(Host_Handle h, std::intptr_t unused) {
    TESSALINE_CALL(recalc_cross_sections, tessaline_recalc_cross_sections_fn, h, unused);
}
void set_cross_sections_style(Host_Handle h, std::int32_t colour_mode, std::int32_t colour, bool bold) {
    TESSALINE_CALL(set_cross_sections_style, tessaline_set_cross_sections_style_fn, h, colour_mode, colour,
                   byte(bold));
}

const char16_t* get_entity_type_name(Host_Handle h, const char* key) {
    return reinterpret_cast<const char16_t*>(
        TESSALINE_CALL(get_entity_type_name, tessaline_get_entity_type_name_fn, h, key));
}
bool is_center_view(Host_Handle h) {
    return TESSALINE_CALL(is_center_view, tessaline_is_center_view_fn, h) != 0;
}
bool is_touch_mode(Host_Handle h) {
    return TESSALINE_CALL(is_touch_mode, tessaline_is_touch_mode_fn, h) != 0;
}

std::uint64_t create_intersection_solid(Host_Handle h, std::uint64_t first, std::uint64_t second) {
    return TESSALINE_CALL(create_intersection_solid, tessaline_create_intersection_solid_fn, h, first,
                          second);
}
void delete_solid(Host_Handle h, std::uint64_t id) {
    TESSALINE_CALL(delete_solid, tessaline_delete_solid_fn, h, id);
}
double get_solid_volume(Host_Handle h, std::uint64_t id) {
    return TESSALINE_CALL(get_solid_volume, tessaline_get_solid_volume_fn, h, id);
}
double get_solid_area(Host_Handle h, std::uint64_t id) {
    return TESSALINE_CALL(get_solid_area, tessaline_get_solid_area_fn, h, id);
}
void get_solid_center_point(Host_Handle h, std::uint64_t id, double* point) {
    TESSALINE_CALL(get_solid_center_point, tessaline_get_solid_center_point_fn, h, id, point);
}
void draw_solid(Host_Handle h, std::uint64_t id, const std::uint8_t* rgba) {
    TESSALINE_CALL(draw_solid, tessaline_draw_solid_fn, h, id, rgba);
}

} // namespace cpp
