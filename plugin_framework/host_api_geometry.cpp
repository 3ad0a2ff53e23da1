// The wrappers of the viewer's geometry functions.
#include "host_api_binding.h"

#include "tessaline/Plugin_base.h"

namespace cpp {

namespace {

const tessaline_char* as_c_text(const char16_t* text) {
    return reinterpret_cast<const tessaline_char*>(text);
}

} // namespace

std::uint64_t create_user_object(Host_Handle h, std::uint64_t parent, const char* type_name, const char16_t* name,
                                 const char16_t* description) {
    return call_host<host_fn::create_user_object, tessaline_create_user_object>(h, parent, type_name, as_c_text(name),
                                                                                as_c_text(description));
}

bool delete_user_object(Host_Handle h, std::uint64_t id) {
    return call_host<host_fn::delete_user_object, tessaline_delete_user_object>(h, id) != 0;
}

bool check_triangle(Host_Handle h, const tessaline_triangle& triangle) {
    return call_host<host_fn::check_triangle, tessaline_check_triangle>(h, &triangle) != 0;
}
bool check_triangle(Host_Handle h, const tessaline_triangle* triangle) {
    return call_host<host_fn::check_triangle, tessaline_check_triangle>(h, triangle) != 0;
}

bool add_geometry_user_object(Host_Handle h, std::uint64_t id, const tessaline_triangle* triangles,
                              std::int32_t count, const tessaline_colour* colour) {
    return call_host<host_fn::add_geometry_user_object, tessaline_add_geometry_user_object>(h, id, triangles, count,
                                                                                            colour) != 0;
}

bool delete_geometry_user_object(Host_Handle h, std::uint64_t id) {
    return call_host<host_fn::delete_geometry_user_object, tessaline_delete_geometry_user_object>(h, id) != 0;
}

bool set_geometry_edges_user_object(Host_Handle h, std::uint64_t id, const tessaline_edge_segment* segments,
                                    std::int32_t count) {
    return call_host<host_fn::set_geometry_edges_user_object, tessaline_set_geometry_edges_user_object>(
               h, id, segments, count) != 0;
}

bool first_geometry(Host_Handle h, std::uint64_t id) {
    return call_host<host_fn::first_geometry, tessaline_first_geometry>(h, id) != 0;
}

bool next_geometry(Host_Handle h) {
    return call_host<host_fn::next_geometry, tessaline_next_geometry>(h) != 0;
}

void get_total_geometry_bounds(Host_Handle h, tessaline_bounds* bounds) {
    call_host<host_fn::get_total_geometry_bounds, tessaline_get_total_geometry_bounds>(h, bounds);
}

std::int32_t get_geometry(Host_Handle h, tessaline_triangle* triangles, std::int32_t max) {
    return call_host<host_fn::get_geometry, tessaline_get_geometry>(h, triangles, max);
}

std::int32_t get_geometry_edges(Host_Handle h, tessaline_edge_segment* segments, std::int32_t max) {
    return call_host<host_fn::get_geometry_edges, tessaline_get_geometry_edges>(h, segments, max);
}

void get_geometry_color(Host_Handle h, tessaline_colour* colour, tessaline_colour* second) {
    call_host<host_fn::get_geometry_color, tessaline_get_geometry_color>(h, colour, second);
}

bool save_file_as(Host_Handle h, const char16_t* path, std::uint8_t mode) {
    return call_host<host_fn::save_file_as, tessaline_save_file_as>(h, as_c_text(path), mode) != 0;
}

bool save_file(Host_Handle h) {
    return call_host<host_fn::save_file, tessaline_save_file>(h) != 0;
}

std::uint32_t get_object_corners(Host_Handle h, std::uint64_t id, double* points, std::uint32_t max) {
    return call_host<host_fn::get_object_corners, tessaline_get_object_corners>(h, id, points, max);
}

std::uint32_t get_object_edges(Host_Handle h, std::uint64_t id, tessaline_edge_segment* segments,
                               std::uint32_t max) {
    return call_host<host_fn::get_object_edges, tessaline_get_object_edges>(h, id, segments, max);
}

bool get_object_area(Host_Handle h, std::uint64_t id, tessaline_object_area* area) {
    return call_host<host_fn::get_object_area, tessaline_get_object_area>(h, id, area) != 0;
}

double get_volume(Host_Handle h, std::uint64_t id) {
    return call_host<host_fn::get_volume, tessaline_get_volume>(h, id);
}

void get_centroid(Host_Handle h, std::uint64_t id, double* point, double* weight) {
    call_host<host_fn::get_centroid, tessaline_get_centroid>(h, id, point, weight);
}

double get_total_area(Host_Handle h, std::uint64_t id) {
    return call_host<host_fn::get_total_area, tessaline_get_total_area>(h, id);
}

std::uint32_t get_cutting_planes(Host_Handle h, tessaline_cutting_plane* planes, std::uint32_t max) {
    return call_host<host_fn::get_cutting_planes, tessaline_get_cutting_planes>(h, planes, max);
}

void set_cutting_planes(Host_Handle h, const tessaline_cutting_plane* planes, std::uint32_t count) {
    call_host<host_fn::set_cutting_planes, tessaline_set_cutting_planes>(h, planes, count);
}

bool get_clicked_pos(Host_Handle h, tessaline_picked_point* picked) {
    return call_host<host_fn::get_clicked_pos, tessaline_get_clicked_pos>(h, picked) != 0;
}

bool get_clicked_normal(Host_Handle h, double* normal) {
    return call_host<host_fn::get_clicked_normal, tessaline_get_clicked_normal>(h, normal) != 0;
}

void get_hovered_pos(Host_Handle h, tessaline_picked_point* picked) {
    call_host<host_fn::get_hovered_pos, tessaline_get_picked_pos>(h, picked);
}

void get_dropped_pos(Host_Handle h, tessaline_picked_point* picked) {
    call_host<host_fn::get_dropped_pos, tessaline_get_picked_pos>(h, picked);
}

void set_hover_objects(Host_Handle h, const std::uint64_t* ids, std::int32_t count) {
    call_host<host_fn::set_hover_objects, tessaline_set_hover_objects>(h, ids, count);
}

void set_drag_mode(Host_Handle h, bool on) {
    call_host<host_fn::set_drag_mode, tessaline_set_drag_mode>(h, static_cast<std::uint8_t>(on ? 1 : 0));
}

} // namespace cpp
