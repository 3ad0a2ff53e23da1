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
    for (unsigned i = first; i < last; ++i)
        host_api.pointers[i] = program != nullptr ? ::dlsym(program, host_fn::names[i]) : nullptr;
}

const char16_t* as_text(const tessaline_char* text) {
    return reinterpret_cast<const char16_t*>(text);
}

const tessaline_char* as_c_text(const char16_t* text) {
    return reinterpret_cast<const tessaline_char*>(text);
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

} // namespace cpp
