// The framework's wrappers of the viewer's geometry functions (see
// tessaline/host_api_geometry.h); included by Plugin_base.h. Each answers 0
// (false, null) and does nothing when the viewer does not export it.
#pragma once

#include "tessaline/host_api.h"

#include <cstdint>

namespace cpp {

using Host_Handle = tessaline_handle;

// The type name is 8-bit text while name and description are UTF-16, so only the last two take a
// u"..." literal. Test the returned id for 0 before handing it to the calls below.
std::uint64_t create_user_object(Host_Handle h, std::uint64_t parent, const char* type_name, const char16_t* name,
                                 const char16_t* description);
bool delete_user_object(Host_Handle h, std::uint64_t id);
// Takes a reference, so there must be a triangle to refer to; a pointer that may be null belongs
// to the overload below.
bool check_triangle(Host_Handle h, const tessaline_triangle& triangle);
// The same by pointer, as the viewer's C function takes it.
bool check_triangle(Host_Handle h, const tessaline_triangle* triangle);
// The count is in triangles, not bytes or corners: a rectangle split into two triangles passes 2.
bool add_geometry_user_object(Host_Handle h, std::uint64_t id, const tessaline_triangle* triangles,
                              std::int32_t count, const tessaline_colour* colour);
bool delete_geometry_user_object(Host_Handle h, std::uint64_t id);
bool set_geometry_edges_user_object(Host_Handle h, std::uint64_t id, const tessaline_edge_segment* segments,
                                    std::int32_t count);

// Starts the walk over one object's geometry. next_geometry and the get_geometry calls take no id,
// so this call comes first and names the object for them; a loop runs while first_geometry, then
// next_geometry, answers true.
bool first_geometry(Host_Handle h, std::uint64_t id);
bool next_geometry(Host_Handle h);
void get_total_geometry_bounds(Host_Handle h, tessaline_bounds* bounds);
// max is the room in the caller's array, counted in triangles.
std::int32_t get_geometry(Host_Handle h, tessaline_triangle* triangles, std::int32_t max);
std::int32_t get_geometry_edges(Host_Handle h, tessaline_edge_segment* segments, std::int32_t max);
void get_geometry_color(Host_Handle h, tessaline_colour* colour, tessaline_colour* second);
bool save_file_as(Host_Handle h, const char16_t* path, std::uint8_t mode);
bool save_file(Host_Handle h);

// The result is unsigned, unlike get_geometry's, so a test for a negative value never holds.
std::uint32_t get_object_corners(Host_Handle h, std::uint64_t id, double* points, std::uint32_t max);
std::uint32_t get_object_edges(Host_Handle h, std::uint64_t id, tessaline_edge_segment* segments, std::uint32_t max);
bool get_object_area(Host_Handle h, std::uint64_t id, tessaline_object_area* area);
// A 0 may also mean that the viewer lacks the function; host_has tells the two apart.
double get_volume(Host_Handle h, std::uint64_t id);
// Returns no success flag: set both outputs beforehand, since they keep their old values when the
// viewer does not export the function.
void get_centroid(Host_Handle h, std::uint64_t id, double* point, double* weight);
double get_total_area(Host_Handle h, std::uint64_t id);
std::uint32_t get_cutting_planes(Host_Handle h, tessaline_cutting_plane* planes, std::uint32_t max);
void set_cutting_planes(Host_Handle h, const tessaline_cutting_plane* planes, std::uint32_t count);

bool get_clicked_pos(Host_Handle h, tessaline_picked_point* picked);
bool get_clicked_normal(Host_Handle h, double* normal);
// Unlike get_clicked_pos this reports no success, so initialise the record before the call.
void get_hovered_pos(Host_Handle h, tessaline_picked_point* picked);
void get_dropped_pos(Host_Handle h, tessaline_picked_point* picked);
void set_hover_objects(Host_Handle h, const std::uint64_t* ids, std::int32_t count);
void set_drag_mode(Host_Handle h, bool on);

} // namespace cpp
