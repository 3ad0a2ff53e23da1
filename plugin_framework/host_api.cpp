// Binding the viewer's exported functions by name and the wrappers that call them.
#include "host_api_binding.h"

#include "tessaline/Plugin_base.h"

#include <cstring>

#include <dlfcn.h>

namespace cpp {

Host_Api host_api;

namespace {

void bind_range(bool& done, unsigned first, unsigned last) {
    if (done) return;
    done = true;
    // The program itself, whichever module asked for the load: its exports are
    // the viewer's functions. The handle needs no closing.
    void* program = ::dlopen(nullptr, RTLD_NOW);
    // A name the viewer does not export may still be found in a library loaded into
    // it (the C library's select, say): only what lies in the module of the
    // viewer's own first function counts.
    const void* own = program != nullptr ? ::dlsym(program, host_fn::names[0]) : nullptr;
    Dl_info own_module{};
    if (own == nullptr || ::dladdr(own, &own_module) == 0) return;
    for (unsigned i = first; i < last; ++i) {
        void* found = ::dlsym(program, host_fn::names[i]);
        Dl_info module{};
        host_api.pointers[i] =
            found != nullptr && ::dladdr(found, &module) != 0 && module.dli_fbase == own_module.dli_fbase
                ? found
                : nullptr;
    }
}

const char16_t* as_text(const tessaline_char* text) {
    return reinterpret_cast<const char16_t*>(text);
}

const tessaline_char* as_c_text(const char16_t* text) {
    return reinterpret_cast<const tessaline_char*>(text);
}

std::uint8_t byte(bool flag) {
    return flag ? 1 : 0;
}

} // namespace

void bind_host_api() {
    bind_range(host_api.main_done, 0, host_fn::main_count);
}

void bind_host_api_late() {
    bind_range(host_api.late_done, host_fn::main_count, host_fn::count);
}

bool host_has(const char* name) {
    for (unsigned i = 0; i < host_fn::count; ++i)
        if (std::strcmp(host_fn::names[i], name) == 0) return host_api.pointers[i] != nullptr;
    return false;
}

std::uint64_t get_selected_id(Host_Handle h) {
    return call_host<host_fn::get_selected_id, tessaline_get_selected_id>(h);
}

std::uint64_t get_all_objects_id(Host_Handle h) {
    return call_host<host_fn::get_all_objects_id, tessaline_get_all_objects_id>(h);
}

std::uint64_t calculate_object_id(Host_Handle h, const char* global_id) {
    return call_host<host_fn::calculate_object_id, tessaline_calculate_object_id>(h, global_id);
}

double get_unit_factor(Host_Handle h) {
    return call_host<host_fn::get_unit_factor, tessaline_get_unit_factor>(h);
}

void get_plugin_status(Host_Handle h, const char16_t* file_name, void* status) {
    call_host<host_fn::get_plugin_status, tessaline_get_plugin_status>(h, as_c_text(file_name), status);
}

void get_plugin_status2(Host_Handle h, const char16_t* file_name, void* status) {
    call_host<host_fn::get_plugin_status2, tessaline_get_plugin_status2>(h, as_c_text(file_name), status);
}

bool send_plugin_massage(Host_Handle h, const char16_t* target, const char16_t* text) {
    return call_host<host_fn::send_plugin_massage, tessaline_send_plugin_massage>(h, as_c_text(target),
                                                                                  as_c_text(text)) != 0;
}

const char16_t* get_language(Host_Handle h) {
    return as_text(call_host<host_fn::get_language, tessaline_get_language>(h));
}

bool load_texts(Host_Handle h, const char16_t* path) {
    return call_host<host_fn::load_texts, tessaline_load_texts>(h, as_c_text(path)) != 0;
}

const char16_t* get_text(Host_Handle h, const char* key) {
    return as_text(call_host<host_fn::get_text, tessaline_get_text>(h, key));
}

const char16_t* get_text_global(Host_Handle h, const char* key) {
    return as_text(call_host<host_fn::get_text_global, tessaline_get_text_global>(h, key));
}

std::int32_t clicked_button(Host_Handle h) {
    return call_host<host_fn::clicked_button, tessaline_clicked_button>(h);
}

std::uint32_t get_draw_object_id(Host_Handle h) {
    return call_host<host_fn::get_draw_object_id, tessaline_get_draw_object_id>(h);
}

void set_draw_object_id(Host_Handle h, std::uint32_t id) {
    call_host<host_fn::set_draw_object_id, tessaline_set_draw_object_id>(h, id);
}

bool register_on_button_click(Host_Handle h, const char16_t* item_name, tessaline_event_fn callback) {
    return call_host<host_fn::register_on_button_click, tessaline_register_on_button_click>(
               h, as_c_text(item_name), callback) != 0;
}

const char16_t* const* get_tsf_dir_file_list_v2(Host_Handle h) {
    return reinterpret_cast<const char16_t* const*>(
        call_host<host_fn::get_tsf_dir_file_list_v2, tessaline_get_tsf_dir_file_list_v2>(h));
}

void need_save_changes(Host_Handle h, bool flag) {
    call_host<host_fn::need_save_changes, tessaline_need_save_changes>(h, static_cast<std::uint8_t>(flag));
}

void need_save_tsf(Host_Handle h, bool flag) {
    call_host<host_fn::need_save_tsf, tessaline_need_save_tsf>(h, static_cast<std::uint8_t>(flag));
}

#define TESSALINE_CALL(name, type, ...) call_host<host_fn::name, type>(__VA_ARGS__)

void set_color(Host_Handle h, std::uint64_t id, std::uint32_t colour, bool transparent) {
    TESSALINE_CALL(set_color, tessaline_set_color, h, id, colour, byte(transparent));
}
void set_color_object(Host_Handle h, std::uint64_t id, std::uint32_t colour, bool transparent) {
    TESSALINE_CALL(set_color_object, tessaline_set_color_object, h, id, colour, byte(transparent));
}
void set_default_color(Host_Handle h, std::uint64_t id) {
    TESSALINE_CALL(set_default_color, tessaline_set_default_color, h, id);
}
void set_object_color(Host_Handle h, std::uint64_t id, std::uint32_t colour, bool with_descendants) {
    TESSALINE_CALL(set_object_color, tessaline_set_object_color, h, id, colour, byte(with_descendants));
}
void set_object_color_rgb(Host_Handle h, std::uint64_t id, std::uint32_t colour, bool with_descendants) {
    TESSALINE_CALL(set_object_color_rgb, tessaline_set_object_color, h, id, colour, byte(with_descendants));
}
void set_object_default_color(Host_Handle h, std::uint64_t id, bool with_descendants) {
    TESSALINE_CALL(set_object_default_color, tessaline_set_object_default_color, h, id, byte(with_descendants));
}
void set_object_edge_color(Host_Handle h, std::uint64_t id, std::uint32_t colour, bool with_descendants) {
    TESSALINE_CALL(set_object_edge_color, tessaline_set_object_color, h, id, colour, byte(with_descendants));
}
void set_object_edge_default_color(Host_Handle h, std::uint64_t id, bool with_descendants) {
    TESSALINE_CALL(set_object_edge_default_color, tessaline_set_object_default_color, h, id,
                   byte(with_descendants));
}
bool get_object_color(Host_Handle h, std::uint64_t id, tessaline_colour* colour) {
    return TESSALINE_CALL(get_object_color, tessaline_get_object_color, h, id, colour) != 0;
}
bool retrieve_color(Host_Handle h, std::uint64_t id, tessaline_colour* colour, std::uint32_t* flags,
                    std::int8_t part, std::int8_t source) {
    return TESSALINE_CALL(retrieve_color, tessaline_retrieve_color, h, id, colour, flags, part, source) != 0;
}
void add_color_to_transparency_list(Host_Handle h, std::uint64_t id, const tessaline_colour* colour) {
    TESSALINE_CALL(add_color_to_transparency_list, tessaline_add_color_to_transparency_list, h, id, colour);
}

void set_visible(Host_Handle h, std::uint64_t id, std::int32_t mode) {
    TESSALINE_CALL(set_visible, tessaline_set_visible, h, id, mode);
}
void set_object_visible(Host_Handle h, std::uint64_t id, std::int32_t mode, bool with_descendants) {
    TESSALINE_CALL(set_object_visible, tessaline_set_object_visible, h, id, mode, byte(with_descendants));
}
void set_visible_object(Host_Handle h, std::uint64_t id, std::int32_t mode) {
    TESSALINE_CALL(set_visible_object, tessaline_set_visible, h, id, mode);
}
void set_visible_many(Host_Handle h, const std::uint64_t* ids, std::int32_t count, std::int32_t mode) {
    TESSALINE_CALL(set_visible_many, tessaline_set_visible_many, h, ids, count, mode);
}
void set_visible_many_objects(Host_Handle h, const std::uint64_t* ids, std::int32_t count, std::int32_t mode) {
    TESSALINE_CALL(set_visible_many_objects, tessaline_set_visible_many, h, ids, count, mode);
}
void set_object_active(Host_Handle h, std::uint64_t id, bool active, bool with_descendants) {
    TESSALINE_CALL(set_object_active, tessaline_set_object_active, h, id, byte(active), byte(with_descendants));
}
void select(Host_Handle h, std::uint64_t id, bool selected) {
    TESSALINE_CALL(select, tessaline_select, h, id, byte(selected));
}
void select_many(Host_Handle h, const std::uint64_t* ids, std::int32_t count, std::int32_t mode) {
    TESSALINE_CALL(select_many, tessaline_set_visible_many, h, ids, count, mode);
}
void unselect_openings(Host_Handle h, std::uint64_t id) {
    TESSALINE_CALL(unselect_openings, tessaline_unselect_openings, h, id);
}
void use_selection_color(Host_Handle h, bool on) {
    TESSALINE_CALL(use_selection_color, tessaline_use_selection_color, h, byte(on));
}
void treat_openings_as_normal_objects(Host_Handle h, bool on) {
    TESSALINE_CALL(treat_openings_as_normal_objects, tessaline_treat_openings_as_normal_objects, h, byte(on));
}
void apply_select_rules(Host_Handle h) {
    TESSALINE_CALL(apply_select_rules, tessaline_apply_select_rules, h);
}

void get_camera_pos(Host_Handle h, tessaline_camera_pos* camera) {
    TESSALINE_CALL(get_camera_pos, tessaline_get_camera_pos, h, camera);
}
void set_camera_pos(Host_Handle h, const tessaline_camera_pos* camera) {
    TESSALINE_CALL(set_camera_pos, tessaline_set_camera_pos, h, camera);
}
void zoom_to(Host_Handle h, std::uint64_t id) {
    TESSALINE_CALL(zoom_to, tessaline_zoom_to, h, id);
}
void zoom_to_objects(Host_Handle h, const std::uint64_t* ids, std::int32_t count) {
    TESSALINE_CALL(zoom_to_objects, tessaline_zoom_to_objects, h, ids, count);
}
void zoom_to_box(Host_Handle h, const tessaline_zoom_box_corner* a, const tessaline_zoom_box_corner* b) {
    TESSALINE_CALL(zoom_to_box, tessaline_zoom_to_box, h, a, b);
}
void zoom_to_in_view(Host_Handle h, std::uint64_t id, std::int32_t width, std::int32_t height) {
    TESSALINE_CALL(zoom_to_in_view, tessaline_zoom_to_in_view, h, id, width, height);
}
void zoom_to_solids(Host_Handle h, const std::uint64_t* solid_ids, std::int32_t count) {
    TESSALINE_CALL(zoom_to_solids, tessaline_zoom_to_solids, h, solid_ids, count);
}
double get_draw_time(Host_Handle h) {
    return TESSALINE_CALL(get_draw_time, tessaline_get_draw_time, h);
}
void invalidate(Host_Handle h) {
    TESSALINE_CALL(invalidate, tessaline_invalidate, h);
}

std::int32_t get_all_objects(Host_Handle h, std::uint64_t* ids, std::int32_t max) {
    return TESSALINE_CALL(get_all_objects, tessaline_get_id_list, h, ids, max);
}
std::int32_t get_selected(Host_Handle h, std::uint64_t* ids, std::int32_t max) {
    return TESSALINE_CALL(get_selected, tessaline_get_id_list, h, ids, max);
}
bool is_visible(Host_Handle h, std::uint64_t id) {
    return TESSALINE_CALL(is_visible, tessaline_object_flag, h, id) != 0;
}
bool is_transparent(Host_Handle h, std::uint64_t id) {
    return TESSALINE_CALL(is_transparent, tessaline_object_flag, h, id) != 0;
}
bool is_selected(Host_Handle h, std::uint64_t id) {
    return TESSALINE_CALL(is_selected, tessaline_object_flag, h, id) != 0;
}
bool is_active(Host_Handle h, std::uint64_t id) {
    return TESSALINE_CALL(is_active, tessaline_object_flag, h, id) != 0;
}
std::int32_t get_childs(Host_Handle h, std::uint64_t id, std::uint64_t* ids, std::int32_t max) {
    return TESSALINE_CALL(get_childs, tessaline_get_childs, h, id, ids, max);
}
std::int32_t get_all_branch_childrens(Host_Handle h, std::uint64_t id, std::uint64_t* ids, std::int32_t max) {
    return TESSALINE_CALL(get_all_branch_childrens, tessaline_get_childs, h, id, ids, max);
}
std::uint64_t get_project(Host_Handle h, std::uint64_t id) {
    return TESSALINE_CALL(get_project, tessaline_get_enclosing, h, id);
}
std::uint64_t get_building(Host_Handle h, std::uint64_t id) {
    return TESSALINE_CALL(get_building, tessaline_get_enclosing, h, id);
}
std::uint64_t get_storey(Host_Handle h, std::uint64_t id) {
    return TESSALINE_CALL(get_storey, tessaline_get_enclosing, h, id);
}
std::uint64_t get_parent(Host_Handle h, std::uint64_t id) {
    return TESSALINE_CALL(get_parent, tessaline_get_enclosing, h, id);
}
bool get_bounds(Host_Handle h, std::uint64_t id, double* bounds) {
    return TESSALINE_CALL(get_bounds, tessaline_get_bounds, h, id, bounds) != 0;
}

std::int32_t assign_color(Host_Handle h, std::uint64_t id, tessaline_colour colour, std::int32_t rgb,
                          std::int32_t kinds, std::int32_t options) {
    return TESSALINE_CALL(assign_color, tessaline_assign_color, h, id, colour, rgb, kinds, options);
}
std::int32_t deactivate_color(Host_Handle h, std::uint64_t id, std::int32_t kinds, std::int32_t options) {
    return TESSALINE_CALL(deactivate_color, tessaline_deactivate_color, h, id, kinds, options);
}
bool get_object_deafult_color(Host_Handle h, std::uint64_t id, tessaline_colour* colour) {
    return TESSALINE_CALL(get_object_deafult_color, tessaline_get_object_deafult_color, h, id, colour, 0) != 0;
}
std::uint8_t get_transparency(Host_Handle h) {
    return TESSALINE_CALL(get_transparency, tessaline_get_transparency, h);
}
void get_direction_camera(Host_Handle h, tessaline_camera_direction* camera) {
    TESSALINE_CALL(get_direction_camera, tessaline_get_direction_camera, h, camera);
}
void set_direction_camera(Host_Handle h, const tessaline_camera_direction* camera) {
    TESSALINE_CALL(set_direction_camera, tessaline_set_direction_camera, h, camera);
}
std::int32_t get_visible(Host_Handle h, std::uint64_t* ids, std::int32_t max) {
    return TESSALINE_CALL(get_visible, tessaline_get_id_list, h, ids, max);
}
std::int32_t get_active(Host_Handle h, std::uint64_t* ids, std::int32_t max) {
    return TESSALINE_CALL(get_active, tessaline_get_id_list, h, ids, max);
}
std::uint64_t get_current_product(Host_Handle h) {
    return TESSALINE_CALL(get_current_product, tessaline_get_current_product, h);
}
void get_object_state(Host_Handle h, const std::uint64_t* ids, tessaline_object_state* states, std::int32_t count) {
    TESSALINE_CALL(get_object_state, tessaline_get_object_state, h, ids, states, count);
}
bool has_representation(Host_Handle h, std::uint64_t id) {
    return TESSALINE_CALL(has_representation, tessaline_object_flag, h, id) != 0;
}
void get_object_info(Host_Handle h, const std::uint64_t* ids, tessaline_object_info* info, std::int32_t count) {
    TESSALINE_CALL(get_object_info, tessaline_get_object_info, h, ids, info, count);
}
void get_object_info2(Host_Handle h, const std::uint64_t* ids, tessaline_object_info2* info, std::int32_t count) {
    TESSALINE_CALL(get_object_info2, tessaline_get_object_info2, h, ids, info, count);
}
void set_user_data(Host_Handle h, std::uint64_t id, std::intptr_t value, bool with_descendants) {
    TESSALINE_CALL(set_user_data, tessaline_set_user_data, h, id, value, byte(with_descendants));
}
std::intptr_t get_user_data(Host_Handle h, std::uint64_t id) {
    return TESSALINE_CALL(get_user_data, tessaline_get_user_data, h, id);
}
bool get_offset(Host_Handle h, std::uint64_t id, double* offset) {
    return TESSALINE_CALL(get_offset, tessaline_get_offset, h, id, offset) != 0;
}
void set_offset(Host_Handle h, std::uint64_t id, const double* offset) {
    TESSALINE_CALL(set_offset, tessaline_set_offset, h, id, offset);
}
std::int32_t get_property_sets(Host_Handle h, std::uint64_t id, tessaline_property_set_info* sets, std::int32_t max) {
    return TESSALINE_CALL(get_property_sets, tessaline_get_property_sets, h, id, sets, max);
}
std::int32_t get_properties(Host_Handle h, const tessaline_property_request* request,
                            tessaline_property_value_info* values, std::int32_t max) {
    return TESSALINE_CALL(get_properties, tessaline_get_properties, h, request, values, max);
}
std::int32_t get_properties2(Host_Handle h, const tessaline_property_request* request,
                             tessaline_property_value_info2* values, std::int32_t max) {
    return TESSALINE_CALL(get_properties2, tessaline_get_properties2, h, request, values, max);
}
std::int32_t get_properties3(Host_Handle h, const tessaline_property_request* request,
                             tessaline_property_value_info2* values, std::int32_t max) {
    return TESSALINE_CALL(get_properties3, tessaline_get_properties2, h, request, values, max);
}
std::int32_t filter_properties(Host_Handle h, const tessaline_property_address* address,
                               tessaline_property_value_info* values, std::int32_t max) {
    return TESSALINE_CALL(filter_properties, tessaline_filter_properties, h, address, values, max);
}

void* set_new_timer(std::uint32_t interval_ms, tessaline_timer_fn callback, std::int32_t user) {
    return TESSALINE_CALL(set_new_timer, tessaline_set_new_timer, interval_ms, callback, user);
}
void reset_timer(void* timer, bool enable, std::uint32_t interval_ms) {
    TESSALINE_CALL(reset_timer, tessaline_reset_timer, timer, byte(enable), interval_ms);
}
std::int32_t register_undo_action(Host_Handle h, const char16_t* caption) {
    return TESSALINE_CALL(register_undo_action, tessaline_register_undo_action, h, as_c_text(caption));
}
void* debug_test(Host_Handle h, std::int32_t selector) {
    return TESSALINE_CALL(debug_test, tessaline_debug_test, h, selector);
}
void set_rendering_window(Host_Handle h, std::uint64_t value) {
    TESSALINE_CALL(set_rendering_window, tessaline_set_rendering_window, h, value);
}
void rendering_window_set_size(Host_Handle h, std::int32_t width, std::int32_t height) {
    TESSALINE_CALL(rendering_window_set_size, tessaline_rendering_window_set_size, h, width, height);
}
std::int32_t message_box(Host_Handle h, const char16_t* caption, const char16_t* text, std::int32_t flags) {
    return TESSALINE_CALL(message_box, tessaline_message_box, h, as_c_text(caption), as_c_text(text), flags);
}
void set_open_dialog_params(Host_Handle h, const char16_t* filter, const char16_t* folder) {
    TESSALINE_CALL(set_open_dialog_params, tessaline_set_open_dialog_params, h, as_c_text(filter),
                   as_c_text(folder));
}
bool open_file_dialog(Host_Handle h, bool multiple) {
    return TESSALINE_CALL(open_file_dialog, tessaline_open_file_dialog, h, byte(multiple)) != 0;
}
std::int32_t get_open_dialog_file_count(Host_Handle h) {
    return TESSALINE_CALL(get_open_dialog_file_count, tessaline_get_open_dialog_file_count, h);
}
const char16_t* get_open_dialog_file_nr(Host_Handle h, std::int32_t index) {
    return as_text(TESSALINE_CALL(get_open_dialog_file_nr, tessaline_get_open_dialog_file_nr, h, index));
}
void set_save_dialog_params(Host_Handle h, const char16_t* filter, const char16_t* folder, const char16_t* name) {
    TESSALINE_CALL(set_save_dialog_params, tessaline_set_save_dialog_params, h, as_c_text(filter),
                   as_c_text(folder), as_c_text(name));
}
void set_save_dialog_default_extension(Host_Handle h, const char16_t* extension) {
    TESSALINE_CALL(set_save_dialog_default_extension, tessaline_set_save_dialog_default_extension, h,
                   as_c_text(extension));
}
bool save_dialog(Host_Handle h, bool folder) {
    return TESSALINE_CALL(save_dialog, tessaline_save_dialog, h, byte(folder)) != 0;
}
const char16_t* get_save_dialog_name(Host_Handle h) {
    return as_text(TESSALINE_CALL(get_save_dialog_name, tessaline_get_save_dialog_name, h));
}
void show_progress_bar(Host_Handle h, bool show, const void* double_marker, const char16_t* caption) {
    TESSALINE_CALL(show_progress_bar, tessaline_show_progress_bar, h, byte(show), double_marker, as_c_text(caption));
}
bool update_progress_bar(Host_Handle h, std::int32_t position, const char16_t* text, std::int32_t position2,
                         const char16_t* text2) {
    return TESSALINE_CALL(update_progress_bar, tessaline_update_progress_bar, h, position, as_c_text(text),
                          position2, as_c_text(text2)) != 0;
}
// Materials, groups, property rows and edits, classifications.
std::int32_t get_object_materials(Host_Handle h, std::uint64_t id, tessaline_material_info* out,
                                  std::int32_t max) {
    return TESSALINE_CALL(get_object_materials, tessaline_get_object_materials, h, id,
                          static_cast<void*>(out), max);
}
std::int32_t get_object_materials2(Host_Handle h, std::uint64_t id, tessaline_material_info2* out,
                                   std::int32_t max) {
    return TESSALINE_CALL(get_object_materials2, tessaline_get_object_materials, h, id,
                          static_cast<void*>(out), max);
}
std::int32_t get_object_materials3(Host_Handle h, std::uint64_t id, tessaline_material_info3* out,
                                   std::int32_t max) {
    return TESSALINE_CALL(get_object_materials3, tessaline_get_object_materials, h, id,
                          static_cast<void*>(out), max);
}
bool get_object_type_style(Host_Handle h, std::uint64_t id, tessaline_type_style_info* out) {
    return TESSALINE_CALL(get_object_type_style, tessaline_get_object_type_style, h, id,
                          static_cast<void*>(out)) != 0;
}
bool get_object_type_style2(Host_Handle h, std::uint64_t id, tessaline_type_style_info2* out) {
    return TESSALINE_CALL(get_object_type_style2, tessaline_get_object_type_style, h, id,
                          static_cast<void*>(out)) != 0;
}
std::int32_t get_layers(Host_Handle h, tessaline_group_info* out, std::int32_t max) {
    return TESSALINE_CALL(get_layers, tessaline_get_group_list, h, static_cast<void*>(out), max);
}
std::int32_t get_layer_objects(Host_Handle h, std::uint64_t layer, std::uint64_t* ids, std::int32_t max) {
    return TESSALINE_CALL(get_layer_objects, tessaline_get_members, h, layer, ids, max);
}
std::int32_t get_zones(Host_Handle h, tessaline_group_info* out, std::int32_t max) {
    return TESSALINE_CALL(get_zones, tessaline_get_group_list, h, static_cast<void*>(out), max);
}
std::int32_t get_zones2(Host_Handle h, tessaline_group_info2* out, std::int32_t max) {
    return TESSALINE_CALL(get_zones2, tessaline_get_group_list, h, static_cast<void*>(out), max);
}
std::int32_t get_zone_objects(Host_Handle h, std::uint64_t zone, std::uint64_t* ids, std::int32_t max) {
    return TESSALINE_CALL(get_zone_objects, tessaline_get_members, h, zone, ids, max);
}
std::int32_t get_systems(Host_Handle h, tessaline_group_info2* out, std::int32_t max) {
    return TESSALINE_CALL(get_systems, tessaline_get_group_list, h, static_cast<void*>(out), max);
}
std::int32_t get_system_objects(Host_Handle h, std::uint64_t system, std::uint64_t* ids, std::int32_t max) {
    return TESSALINE_CALL(get_system_objects, tessaline_get_members, h, system, ids, max);
}
std::int32_t get_groups(Host_Handle h, tessaline_group_info2* out, std::int32_t max) {
    return TESSALINE_CALL(get_groups, tessaline_get_group_list, h, static_cast<void*>(out), max);
}
std::int32_t get_all_groups1(Host_Handle h, tessaline_group_info3* out, std::int32_t max) {
    return TESSALINE_CALL(get_all_groups1, tessaline_get_group_list, h, static_cast<void*>(out), max);
}
std::int32_t get_group_objects(Host_Handle h, std::uint64_t group, std::uint64_t* ids, std::int32_t max) {
    return TESSALINE_CALL(get_group_objects, tessaline_get_members, h, group, ids, max);
}
void select_property(Host_Handle h, std::int32_t set_index, std::int32_t property_index, bool second_column) {
    TESSALINE_CALL(select_property, tessaline_select_property, h, set_index, property_index,
                   byte(second_column));
}
std::int32_t get_object_properties(Host_Handle h, std::uint64_t id, std::int32_t mode,
                                   tessaline_property_row* rows, std::int32_t max) {
    return TESSALINE_CALL(get_object_properties, tessaline_get_property_rows, h, id, mode,
                          static_cast<void*>(rows), max);
}
std::int32_t get_object_properties2(Host_Handle h, std::uint64_t id, std::int32_t mode,
                                    tessaline_property_row2* rows, std::int32_t max) {
    return TESSALINE_CALL(get_object_properties2, tessaline_get_property_rows, h, id, mode,
                          static_cast<void*>(rows), max);
}
std::int32_t get_material_properties(Host_Handle h, std::uint64_t material, std::int32_t mode,
                                     tessaline_property_row* rows, std::int32_t max) {
    return TESSALINE_CALL(get_material_properties, tessaline_get_property_rows, h, material, mode,
                          static_cast<void*>(rows), max);
}
std::int32_t get_type_style_properties(Host_Handle h, std::uint64_t type_style, std::int32_t mode,
                                       tessaline_property_row* rows, std::int32_t max) {
    return TESSALINE_CALL(get_type_style_properties, tessaline_get_property_rows, h, type_style, mode,
                          static_cast<void*>(rows), max);
}
bool delete_object_property_or_set(Host_Handle h, const tessaline_property_address* address) {
    return TESSALINE_CALL(delete_object_property_or_set, tessaline_delete_object_property_or_set, h,
                          address) != 0;
}
void add_or_change_object_property(Host_Handle h, const tessaline_property_address* address,
                                   const tessaline_property_value* value) {
    TESSALINE_CALL(add_or_change_object_property, tessaline_add_or_change_object_property, h, address, value);
}
void* add_del_or_change_property(Host_Handle h, const tessaline_property_edit* edit,
                                 const tessaline_property_value* value) {
    return TESSALINE_CALL(add_del_or_change_property, tessaline_add_del_or_change_property, h, edit, value);
}
std::int32_t get_classifications(Host_Handle h, tessaline_classification_info* out, std::int32_t max) {
    return TESSALINE_CALL(get_classifications, tessaline_get_classifications, h, out, max);
}
std::int32_t get_classification_references(Host_Handle h, const char16_t* classification,
                                           tessaline_classification_reference_info* out, std::int32_t max) {
    return TESSALINE_CALL(get_classification_references, tessaline_get_classification_references, h,
                          as_c_text(classification), out, max);
}
std::int32_t get_object_classification_references(Host_Handle h, std::uint64_t id,
                                                  tessaline_classification_reference_info* out,
                                                  std::int32_t max) {
    return TESSALINE_CALL(get_object_classification_references,
                          tessaline_get_object_classification_references, h, id, out, max);
}
bool get_classification_data(Host_Handle h, const void* classification, tessaline_classification_info* out) {
    return TESSALINE_CALL(get_classification_data, tessaline_get_classification_data, h, classification,
                          out) != 0;
}
bool get_classification_reference_data(Host_Handle h, const void* reference,
                                       tessaline_classification_reference_info* out) {
    return TESSALINE_CALL(get_classification_reference_data, tessaline_get_classification_reference_data, h,
                          reference, out) != 0;
}
std::int32_t get_projects_offsets(Host_Handle h, tessaline_project_offset* out, std::int32_t max) {
    return TESSALINE_CALL(get_projects_offsets, tessaline_get_projects_offsets, h, out, max);
}
void get_project_and_coordinate_center(Host_Handle h, double* offset, double* centre) {
    TESSALINE_CALL(get_project_and_coordinate_center, tessaline_get_project_and_coordinate_center, h, offset,
                   centre);
}

#undef TESSALINE_CALL

// ---- the loaded files and the measurement ----

const char16_t* get_loaded_ifc_path(Host_Handle h) {
    return as_text(call_host<host_fn::get_loaded_ifc_path, tessaline_get_loaded_ifc_path>(h));
}

const char16_t* get_project_path(Host_Handle h, std::uint64_t id) {
    return as_text(call_host<host_fn::get_project_path, tessaline_get_project_path>(h, id));
}

std::int32_t get_loaded_ifc_files_count(Host_Handle h) {
    return call_host<host_fn::get_loaded_ifc_files_count, tessaline_get_loaded_ifc_files_count>(h);
}

const char16_t* get_loaded_ifc_filename(Host_Handle h, std::int32_t index) {
    return as_text(call_host<host_fn::get_loaded_ifc_filename, tessaline_get_loaded_ifc_filename>(h, index));
}

bool load_ifc(Host_Handle h, const char16_t* path) {
    return call_host<host_fn::load_ifc, tessaline_load_ifc>(h, as_c_text(path)) != 0;
}

bool load_ifc_from_buffer(Host_Handle h, const char16_t* name, const char* buffer, std::int32_t size) {
    return call_host<host_fn::load_ifc_from_buffer, tessaline_load_ifc_from_buffer>(h, as_c_text(name),
                                                                                    buffer, size) != 0;
}

bool file_was_added(Host_Handle h) {
    return call_host<host_fn::file_was_added, tessaline_file_was_added>(h) != 0;
}

bool extract_file_from_tsf(Host_Handle h, std::uint64_t id, const char16_t* target) {
    return call_host<host_fn::extract_file_from_tsf, tessaline_extract_file_from_tsf>(h, id,
                                                                                      as_c_text(target)) != 0;
}

void get_measure(Host_Handle h, tessaline_measure_record* record) {
    call_host<host_fn::get_measure, tessaline_get_measure>(h, record);
}

void get_measure_v1(Host_Handle h, tessaline_measure_record_v1* record) {
    call_host<host_fn::get_measure_v1, tessaline_get_measure_v1>(h, record);
}

std::uint32_t get_measure_objects(Host_Handle h, std::uint64_t* ids, std::uint32_t max) {
    return call_host<host_fn::get_measure_objects, tessaline_get_measure_objects>(h, ids, max);
}

std::uint32_t get_measure_elements(Host_Handle h, double* values, std::uint32_t max) {
    return call_host<host_fn::get_measure_elements, tessaline_get_measure_elements>(h, values, max);
}

std::int32_t get_measure_count(Host_Handle h) {
    return call_host<host_fn::get_measure_count, tessaline_get_measure_count>(h);
}

void clear_measure(Host_Handle h) {
    call_host<host_fn::clear_measure, tessaline_clear_measure>(h);
}

void set_measure_type(Host_Handle h, std::int32_t code, bool keep_tab) {
    call_host<host_fn::set_measure_type, tessaline_set_measure_type>(h, code, byte(keep_tab));
}

// ---- the plug-in's files, zip archives, states ----

bool begin_read_tsf(Host_Handle h, const char16_t* name) {
    return call_host<host_fn::begin_read_tsf, tessaline_begin_tsf_entry>(h, as_c_text(name)) != 0;
}

std::int32_t read_tsf(Host_Handle h, void* buffer, std::int32_t size) {
    return call_host<host_fn::read_tsf, tessaline_read_tsf>(h, buffer, size);
}

std::int32_t get_tsf_size(Host_Handle h) {
    return call_host<host_fn::get_tsf_size, tessaline_get_tsf_size>(h);
}

bool begin_write_tsf(Host_Handle h, const char16_t* name) {
    return call_host<host_fn::begin_write_tsf, tessaline_begin_tsf_entry>(h, as_c_text(name)) != 0;
}

bool write_tsf(Host_Handle h, const void* buffer, std::int32_t size) {
    return call_host<host_fn::write_tsf, tessaline_write_tsf>(h, buffer, size) != 0;
}

bool begin_read_tsf_v2(Host_Handle h, const char16_t* name) {
    return call_host<host_fn::begin_read_tsf_v2, tessaline_begin_tsf_entry>(h, as_c_text(name)) != 0;
}

std::int64_t read_tsf_v2(Host_Handle h, void* buffer, std::uint64_t size, bool allow_zero) {
    return call_host<host_fn::read_tsf_v2, tessaline_read_tsf_v2>(h, buffer, size, byte(allow_zero));
}

std::int64_t get_tsf_size_v2(Host_Handle h) {
    return call_host<host_fn::get_tsf_size_v2, tessaline_get_tsf_size_v2>(h);
}

bool save_tsf_sub_file_v2(Host_Handle h, const char16_t* target) {
    return call_host<host_fn::save_tsf_sub_file_v2, tessaline_tsf_file>(h, as_c_text(target)) != 0;
}

bool begin_write_tsf_v2(Host_Handle h, const char16_t* name) {
    return call_host<host_fn::begin_write_tsf_v2, tessaline_begin_tsf_entry>(h, as_c_text(name)) != 0;
}

bool write_tsf_v2(Host_Handle h, const void* buffer, std::uint64_t size, bool allow_zero) {
    return call_host<host_fn::write_tsf_v2, tessaline_write_tsf_v2>(h, buffer, size, byte(allow_zero)) != 0;
}

bool write_file_to_tsf_v2(Host_Handle h, const char16_t* path) {
    return call_host<host_fn::write_file_to_tsf_v2, tessaline_tsf_file>(h, as_c_text(path)) != 0;
}

bool ts_zip_write_buffer(const char16_t* archive, const char16_t* entry, const void* buffer,
                         std::uint64_t size) {
    return call_host<host_fn::ts_zip_write_buffer, tessaline_ts_zip_write_buffer>(
               as_c_text(archive), as_c_text(entry), buffer, size) != 0;
}

std::uint64_t ts_zip_read_buffer(const char16_t* archive, const char16_t* entry, void* buffer,
                                 std::uint64_t size) {
    return call_host<host_fn::ts_zip_read_buffer, tessaline_ts_zip_read_buffer>(as_c_text(archive),
                                                                                as_c_text(entry), buffer, size);
}

std::uint64_t ts_zip_get_file_length(const char16_t* archive, const char16_t* entry) {
    return call_host<host_fn::ts_zip_get_file_length, tessaline_ts_zip_get_file_length>(as_c_text(archive),
                                                                                        as_c_text(entry));
}

void ts_zip_add(const char16_t* archive, const char16_t* path) {
    call_host<host_fn::ts_zip_add, tessaline_ts_zip_add>(as_c_text(archive), as_c_text(path));
}

bool ts_zip_get(const char16_t* archive, const char16_t* entry, const char16_t* folder) {
    return call_host<host_fn::ts_zip_get, tessaline_ts_zip_get>(as_c_text(archive), as_c_text(entry),
                                                                as_c_text(folder)) != 0;
}

std::int32_t get_measure_state(Host_Handle h, void* buffer, std::uint32_t size) {
    return call_host<host_fn::get_measure_state, tessaline_get_measure_state>(h, buffer, size);
}

const void* set_measure_state(Host_Handle h, std::int32_t refresh, const void* state, std::uint32_t size) {
    return call_host<host_fn::set_measure_state, tessaline_set_measure_state>(h, refresh, state, size);
}

std::int32_t get_view_state(Host_Handle h, void* buffer, std::int32_t size) {
    return call_host<host_fn::get_view_state, tessaline_get_view_state>(h, 0, buffer, size);
}

void set_view_state(Host_Handle h, const void* state, std::int32_t size) {
    call_host<host_fn::set_view_state, tessaline_set_view_state>(h, 0, state, size);
}

} // namespace cpp
