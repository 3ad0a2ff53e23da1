// The exports that reach the geometry of the open model: objects a plug-in adds
// with triangles of its own, the walk over an object's meshes, saving the model,
// the positions under the pointer, the corners, edges and areas of an object, its
// volume, centroid and surface, and the view's cutting planes. Included by
// plugin_api.h; the records are plain C records, the same as tessaline/host_api.h
// declares for plug-ins.
#pragma once

#include "plugins/plugin_interface.h"

#include <cstdint>

namespace plugin {

// A triangle: three corners, then the face normal (read back from a mesh; ignored
// when a plug-in passes triangles in).
struct Triangle_Record {
    double points[3][3];
    double normal[3];
};
static_assert(sizeof(Triangle_Record) == 96);

struct Edge_Segment_Record {
    double start[3];
    double end[3];
};
static_assert(sizeof(Edge_Segment_Record) == 48);

struct Bounds_Record {
    double min[3];
    double max[3];
};

// An object and a point on it.
struct Picked_Point_Record {
    std::uint64_t id;
    double point[3];
};
static_assert(sizeof(Picked_Point_Record) == 32);

// The areas of an object's faces summed by plane, largest first, and their total.
struct Object_Area_Record {
    double largest;
    double second;
    double next_to_last;
    double smallest;
    double total;
};
static_assert(sizeof(Object_Area_Record) == 40);

struct Cutting_Plane_Record {
    double normal[3];
    double point[3];
};
static_assert(sizeof(Cutting_Plane_Record) == 48);

} // namespace plugin

#ifndef TESSALINE_API
#define TESSALINE_API extern "C" __attribute__((visibility("default")))
#endif

// User objects: new products below a product, with triangles (mesh coordinates, as
// the view holds them) and edges. Only the plug-in that made an object changes it;
// its id is known to the other exports after the plug-in's next invalidate.
TESSALINE_API std::uint64_t create_user_object(plugin::PluginHolder* handle, std::uint64_t parent,
                                               const char* type_name, const char16_t* name,
                                               const char16_t* description);
TESSALINE_API std::uint8_t delete_user_object(plugin::PluginHolder* handle, std::uint64_t id);
TESSALINE_API std::uint8_t check_triangle(plugin::PluginHolder* handle, const plugin::Triangle_Record* triangle);
TESSALINE_API std::uint8_t add_geometry_user_object(plugin::PluginHolder* handle, std::uint64_t id,
                                                    const plugin::Triangle_Record* triangles, std::int32_t count,
                                                    const plugin::Colour_Record* colour);
TESSALINE_API std::uint8_t delete_geometry_user_object(plugin::PluginHolder* handle, std::uint64_t id);
TESSALINE_API std::uint8_t set_geometry_edges_user_object(plugin::PluginHolder* handle, std::uint64_t id,
                                                          const plugin::Edge_Segment_Record* segments,
                                                          std::int32_t count);

// The walk over one object's meshes (model coordinates out).
TESSALINE_API std::uint8_t first_geometry(plugin::PluginHolder* handle, std::uint64_t id);
TESSALINE_API std::uint8_t next_geometry(plugin::PluginHolder* handle);
TESSALINE_API void get_total_geometry_bounds(plugin::PluginHolder* handle, plugin::Bounds_Record* bounds);
TESSALINE_API std::int32_t get_geometry(plugin::PluginHolder* handle, plugin::Triangle_Record* triangles,
                                        std::int32_t max);
TESSALINE_API std::int32_t get_geometry_edges(plugin::PluginHolder* handle, plugin::Edge_Segment_Record* segments,
                                              std::int32_t max);
TESSALINE_API void get_geometry_color(plugin::PluginHolder* handle, plugin::Colour_Record* colour,
                                      plugin::Colour_Record* second);

// Saving: mode 0 a project container, 1 a model cache file (".tss"); any other mode saves
// nothing, answers 0 and is logged as a refused call.
TESSALINE_API std::uint8_t save_file_as(plugin::PluginHolder* handle, const char16_t* path, std::uint8_t mode);
TESSALINE_API std::uint8_t save_file(plugin::PluginHolder* handle);

// Corners, edges and plane areas of one object's meshes (model coordinates).
TESSALINE_API std::uint32_t get_object_corners(plugin::PluginHolder* handle, std::uint64_t id, double* points,
                                               std::uint32_t max);
TESSALINE_API std::uint32_t get_object_edges(plugin::PluginHolder* handle, std::uint64_t id,
                                             plugin::Edge_Segment_Record* segments, std::uint32_t max);
TESSALINE_API std::uint8_t get_object_area(plugin::PluginHolder* handle, std::uint64_t id,
                                           plugin::Object_Area_Record* area);

// Volume, surface centroid (view coordinates) and surface area of one object; the
// cutting planes of the view.
TESSALINE_API double get_volume(plugin::PluginHolder* handle, std::uint64_t id);
TESSALINE_API std::int32_t get_centroid(plugin::PluginHolder* handle, std::uint64_t id, double* point,
                                        double* weight);
TESSALINE_API double get_total_area(plugin::PluginHolder* handle, std::uint64_t id);
TESSALINE_API std::uint32_t get_cutting_planes(plugin::PluginHolder* handle, plugin::Cutting_Plane_Record* planes,
                                               std::uint32_t max);
TESSALINE_API void set_cutting_planes(plugin::PluginHolder* handle, const plugin::Cutting_Plane_Record* planes,
                                      std::uint32_t count);

// The object and point under the pointer while the plug-in hears of a click, a
// hover or a drop (GUI thread only), and the view's drag mode.
TESSALINE_API std::uint8_t get_clicked_pos(plugin::PluginHolder* handle, plugin::Picked_Point_Record* picked);
TESSALINE_API std::uint8_t get_clicked_normal(plugin::PluginHolder* handle, double* normal);
TESSALINE_API void get_hovered_pos(plugin::PluginHolder* handle, plugin::Picked_Point_Record* picked);
TESSALINE_API void get_dropped_pos(plugin::PluginHolder* handle, plugin::Picked_Point_Record* picked);
TESSALINE_API void set_hover_objects(plugin::PluginHolder* handle, const std::uint64_t* ids, std::int32_t count);
TESSALINE_API void set_drag_mode(plugin::PluginHolder* handle, std::uint8_t on);
