// Measured points and segments of the 3D view, and the snapping of a picked point to a product's
// corners, edges and surface. Headless: no GL, no Qt. GUI thread only: the kernel builds corner
// sets and turns faces outward on the meshes it searches.
#pragma once

#include "geometry/face.h"
#include "geometry/math_types.h"
#include "geometry/tolerant_map.h"

#include <memory>
#include <utility>
#include <vector>

class Ifc_Geometric_Representation_Item;
class Ifc_Product;
class SelectedArea;

namespace OpenGL {
class Packed_Faces;
class Solid;
} // namespace OpenGL

// A point on a product, held in the product frame (world minus the product's user offset), so that
// moving the product moves the point with it; without a product the position is world.
struct MeasurePoint {
    OpenGL::Vector3d position{0, 0, 0};
    Ifc_Product* product = nullptr;
};

// A single measured point is a segment whose start and end are the same point.
struct Segment {
    MeasurePoint start;
    MeasurePoint end;

    // The point in world: its position plus its product's user offset.
    static OpenGL::Vector3d world_point(const MeasurePoint& point);
    double length() const;
};

struct SelectedSegment {
    std::vector<Segment> segments;
};

// The point in world turned into a point recorded with the product: world minus its user offset.
MeasurePoint measure_point_at(const OpenGL::Vector3d& world, Ifc_Product* product);

// One mesh of a product as the measurements search it: the product's own solids (item_matrix the
// identity), or, only when it has none, the meshes of its mapped items with the matrix from the
// item frame to the product frame (model matrix, then the mappings; no user offset).
// A mapped item's mesh is searched as its item holds it: while its faces are packed (its own list
// is then empty) they are read in place, held for as long as the entry is kept, and not unpacked
// into the face pool; its edges and corners are the mesh's own either way.
struct Measure_Mesh {
    OpenGL::Solid* mesh = nullptr;
    OpenGL::Matrix item_matrix;
    bool mapped = false;
    // The item that holds a mapped mesh, null for an own solid.
    const Ifc_Geometric_Representation_Item* item = nullptr;
    // A hold of the mesh's faces taken while they were packed, else null.
    std::shared_ptr<const OpenGL::Packed_Faces> held;

    // The faces to read with the mesh's (Mesh_Faces): the held ones while the mesh's list is still
    // empty, null once its faces are a list (unpacked since, for turning them).
    const OpenGL::Packed_Faces* packed() const;
    // Turns the faces outward as Solid::orient_outward does (the searches of faces' planes need
    // that). Packed faces stay packed where turning them outward leaves every face as it is (the
    // mesh is then marked oriented); where some face would turn, the item's mesh is unpacked and
    // turned, since that change is the mesh's own and every reader after this one sees it.
    void orient_outward() const;
    // The faces as the area searches group them (Solid::group_faces_by_plane); packed faces are
    // copied into copies (their addresses stay while copies is kept and not cleared).
    void group_faces_by_plane(OpenGL::Plane_Map<std::vector<OpenGL::Face*>>& groups,
                              std::vector<std::vector<OpenGL::Face>>& copies) const;
};
// Empty for a null or split product.
std::vector<Measure_Mesh> measure_meshes(Ifc_Product* product);

// The corner of the product nearest to the world point P, or with an area only the corners on the
// area's plane; the product's section points count as corners too. The distance, DBL_MAX when none
// was found (out untouched then).
double snap_to_corner(Ifc_Product* product, const OpenGL::Vector3d& p, MeasurePoint& out,
                      const SelectedArea* area);
// The edge nearest to P (with an area, one in its plane), its end nearer to P as start; the distance,
// DBL_MAX when none.
double snap_to_edge(Ifc_Product* product, const OpenGL::Vector3d& p, Segment& out, const SelectedArea* area);
// Every corner of the product (with an area, on its plane) in the product frame; out is emptied first.
void corners_near_pick(Ifc_Product* product, std::vector<OpenGL::Vector3d>& out, const SelectedArea* area);
// Moves P (world) to the first hit of the line from S through P with the product's meshes when that
// hit lies ahead of the viewer by more than near_distance / 1000 along the view; screen_axis is the
// camera's unit axis through the screen towards the viewer. True when P moved.
bool ray_hit_product(Ifc_Product* product, const OpenGL::Vector3d& s, OpenGL::Vector3d& p,
                     const OpenGL::Vector3d& screen_axis, double near_distance);
// The neighbouring section points (i, next or previous) whose segment lies nearest to P; (-1, -1)
// for fewer than two points.
std::pair<int, int> nearest_section_edge(const std::vector<OpenGL::Vector3d>& points,
                                         const OpenGL::Vector3d& p);
// DBL_MAX when S equals E.
double distance_to_segment(const OpenGL::Vector3d& p, const OpenGL::Vector3d& s, const OpenGL::Vector3d& e);
