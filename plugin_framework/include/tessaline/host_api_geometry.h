/* The viewer's functions that reach the geometry of the open model, as C types
   (included by host_api.h). Points a plug-in reads are model coordinates; the
   triangles and edges it gives its own objects are in the view's coordinates,
   as the meshes are held; get_centroid answers in the view's coordinates. */
#ifndef TESSALINE_HOST_API_GEOMETRY_H
#define TESSALINE_HOST_API_GEOMETRY_H

#include "tessaline/host_api.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Three corners, then the face normal (written by get_geometry, not read). */
typedef struct {
    double points[3][3];
    double normal[3];
} tessaline_triangle;
typedef struct {
    double start[3];
    double end[3];
} tessaline_edge_segment;
typedef struct {
    double min[3];
    double max[3];
} tessaline_bounds;
typedef struct {
    uint64_t id;
    double point[3];
} tessaline_picked_point;
/* The areas of an object's faces summed by plane, largest first: second and
   next_to_last only with three planes or more; total over all faces. */
typedef struct {
    double largest;
    double second;
    double next_to_last;
    double smallest;
    double total;
} tessaline_object_area;
typedef struct {
    double normal[3];
    double point[3];
} tessaline_cutting_plane;

/* User objects: a new object below a product (0 when the parent is none), with an
   IFC type name (8-bit; null or a name the viewer does not know: the parent's), name and description. Only
   the plug-in that made an object changes or deletes it, and only after its next invalidate. The colour's
   red, green and blue colour the surface, half of them the edges. A corner or an end that is not finite (NaN,
   infinity) is refused and logged, nothing added (0); check_triangle answers 0 for it. */
typedef uint64_t (*tessaline_create_user_object)(tessaline_handle handle, uint64_t parent, const char* type_name,
                                                 const tessaline_char* name, const tessaline_char* description);
typedef uint8_t (*tessaline_delete_user_object)(tessaline_handle handle, uint64_t id);
typedef uint8_t (*tessaline_check_triangle)(tessaline_handle handle, const tessaline_triangle* triangle);
typedef uint8_t (*tessaline_add_geometry_user_object)(tessaline_handle handle, uint64_t id,
                                                      const tessaline_triangle* triangles, int32_t count,
                                                      const tessaline_colour* colour);
typedef uint8_t (*tessaline_delete_geometry_user_object)(tessaline_handle handle, uint64_t id);
typedef uint8_t (*tessaline_set_geometry_edges_user_object)(tessaline_handle handle, uint64_t id,
                                                            const tessaline_edge_segment* segments, int32_t count);

/* The walk over one object's meshes: first_geometry starts it (1 when there is a
   first mesh), next_geometry moves on (0 at the end). The list functions answer
   the count for a null array; get_geometry_edges builds the edge list only in
   its counting call. */
typedef uint8_t (*tessaline_first_geometry)(tessaline_handle handle, uint64_t id);
typedef uint8_t (*tessaline_next_geometry)(tessaline_handle handle);
typedef void (*tessaline_get_total_geometry_bounds)(tessaline_handle handle, tessaline_bounds* bounds);
typedef int32_t (*tessaline_get_geometry)(tessaline_handle handle, tessaline_triangle* triangles, int32_t max);
typedef int32_t (*tessaline_get_geometry_edges)(tessaline_handle handle, tessaline_edge_segment* segments,
                                                int32_t max);
typedef void (*tessaline_get_geometry_color)(tessaline_handle handle, tessaline_colour* colour,
                                             tessaline_colour* second);

/* Saves the model at path: mode 0 a project container, 1 a model cache file; any
   other mode saves nothing, answers 0 and is logged as a refused call.
   save_file saves the project when this plug-in asked for it (need_save_tsf).
   Inside on_draw neither saves: the answer is 0 and the refusal is logged. */
typedef uint8_t (*tessaline_save_file_as)(tessaline_handle handle, const tessaline_char* path, uint8_t mode);
typedef uint8_t (*tessaline_save_file)(tessaline_handle handle);

/* Corners and edges of an object's own meshes. get_object_corners counts corners,
   three doubles each: max is the number of corners the array has room for (an
   array of 3 x max doubles), and the answer the number of corners; a copying call
   copies the corners a counting call built. get_object_area answers 1 for an
   object with a product (a null record: without writing it), 0 with the record
   zeroed for any other id. */
typedef uint32_t (*tessaline_get_object_corners)(tessaline_handle handle, uint64_t id, double* points, uint32_t max);
typedef uint32_t (*tessaline_get_object_edges)(tessaline_handle handle, uint64_t id, tessaline_edge_segment* segments,
                                               uint32_t max);
typedef uint8_t (*tessaline_get_object_area)(tessaline_handle handle, uint64_t id, tessaline_object_area* area);

/* Volume (0 when a mesh is not closed), surface centroid with the surface as its
   weight, and surface area of one object; the cutting planes of the view
   (set_cutting_planes with none switches cutting off; the planes are named A to Z
   in turn; a list holding a plane of a normal 0 or of a number that is not finite
   is refused whole and logged, the planes left as they were). */
typedef double (*tessaline_get_volume)(tessaline_handle handle, uint64_t id);
typedef int32_t (*tessaline_get_centroid)(tessaline_handle handle, uint64_t id, double* point, double* weight);
typedef double (*tessaline_get_total_area)(tessaline_handle handle, uint64_t id);
typedef uint32_t (*tessaline_get_cutting_planes)(tessaline_handle handle, tessaline_cutting_plane* planes,
                                                 uint32_t max);
typedef void (*tessaline_set_cutting_planes)(tessaline_handle handle, const tessaline_cutting_plane* planes,
                                             uint32_t count);

/* GUI thread: the object and point clicked (during on_selection_change; the
   point from the lowest corner of the object's box), the face normal there, the
   object and point hovered (during on_hover; during on_context_menu the object the
   menu is for, the product under the pointer at the point clicked, else the last
   selected at 0 0 0) and dropped; the objects shown as
   hovered with it (during on_hover). get_hovered_pos and set_hover_objects called
   outside those events, and set_hover_objects with a count the viewer can tell is
   wrong, change nothing and are logged as refused calls. set_drag_mode: while on, a Ctrl drag draws
   no selection rectangle. */
typedef uint8_t (*tessaline_get_clicked_pos)(tessaline_handle handle, tessaline_picked_point* picked);
typedef uint8_t (*tessaline_get_clicked_normal)(tessaline_handle handle, double* normal);
typedef void (*tessaline_get_picked_pos)(tessaline_handle handle, tessaline_picked_point* picked);
typedef void (*tessaline_set_hover_objects)(tessaline_handle handle, const uint64_t* ids, int32_t count);
typedef void (*tessaline_set_drag_mode)(tessaline_handle handle, uint8_t on);

#ifdef __cplusplus
}
#endif

#endif
