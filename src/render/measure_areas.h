// Planar areas of products for the area, angle and distance measurements of the 3D view: the faces of
// one product's mesh that lie in one plane, the user's selection of such areas with its click
// history, and the closest points of two areas. Headless: no GL, no Qt; GUI thread only (collecting
// turns the searched meshes' faces outward).
#pragma once

#include "geometry/math_types.h"
#include "geometry/tolerant_map.h"
#include "render/area_shapes.h"
#include "render/measure_points.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stack>
#include <vector>

class Ifc_Product;

namespace OpenGL {
struct Face;
class Solid;
} // namespace OpenGL

// Frames: world is where the view draws; the product frame is world minus the product's user offset
// (own solids live there); the item frame is that of a mapped item's shared mesh. Every plane and
// point an area hands out is in its product's frame, whatever mesh it came from, so that moving a
// product moves its areas and the user offset is added exactly once, when a point goes to world.
class SelectedArea {
public:
    explicit SelectedArea(Ifc_Product* product);

    // The plane of the faces (n . x + d = 0), in the product frame.
    OpenGL::Plane plane{OpenGL::Vector3f(0, 0, 0), 0};
    // In the product frame. Faces of own solids are borrowed from the mesh; faces of a mapped item
    // are copies moved into the product frame, kept alive by face_copies (shared between copies of
    // the area), so that one plane of a product may gather the faces of several placed items.
    std::vector<const OpenGL::Face*> faces;
    std::shared_ptr<const std::vector<OpenGL::Face>> face_copies;
    Ifc_Product* product;
    // Date-time of selection (days), 0 until the area enters a selection.
    double selected_at = 0;
    // The first shared mesh the faces came from; null for an area of own solids.
    const OpenGL::Solid* mapped_item = nullptr;

    // Faces of a mapped item that the mesh holds twice (the same three corners in the same order)
    // count once.
    double area() const;
    // The faces with the repeated faces of mapped items left out.
    std::vector<const OpenGL::Face*> distinct_faces() const;
    // The distance of two parallel areas, in world; 0 when not parallel, -1 when either has no
    // product or no faces.
    double plane_distance(const SelectedArea& other) const;
    // The area-weighted centre, recorded with the product (product frame); repeated faces count once.
    MeasurePoint centroid() const;
    // The translation by the user offset: faces to world.
    OpenGL::Matrix world_matrix() const;
    // The plane moved by the user offset.
    OpenGL::Plane world_plane() const;
    // Whether a face contains the point as seen along its normal; the point is in the faces' frame.
    bool contains_point(const OpenGL::Vector3d& point) const;
};

using Area_List = std::vector<std::unique_ptr<SelectedArea>>;

// The areas picked so far. Areas of one product are one area per plane (within the tolerances of
// OpenGL::Plane_less); they are held by product and then in plane order.
std::uint64_t next_area_revision();
class AreaSelection {
public:
    // Nothing without faces; an equivalent held area is removed, else a copy is held, stamped now
    // when it has no time yet.
    void toggle(const SelectedArea& area);
    // The same with an area the selection may keep as it is.
    void toggle(std::unique_ptr<SelectedArea> area);
    void clear();
    // Keeps only a copy of the oldest area, with its time as the one stamp.
    void keep_oldest();
    const SelectedArea* newest() const;
    const SelectedArea* oldest() const;
    void push_stamp(double date_time);
    void remove_since(double date_time);
    // Removes the areas of the last recorded click; nothing without stamps.
    void undo_last();
    // The areas in display units of the kind (in the unit system, or main_config's for -1), appended
    // in selection order; the sum in model units.
    double total_area(std::vector<double>& values, int kind, int unit_system = -1) const;
    // The sum alone, in model units, without the list (which for a selection of millions of areas
    // costs more than the sum).
    double total_area() const;
    // Every planar area of the product (as collect_product_areas gives them) toggled in or out
    // together, stamped now. Products made of placed shared meshes are held as one block that
    // shares its shape's figures with every product placed alike, until an area of the product is
    // toggled alone or asked for as a record.
    void toggle_product(Ifc_Product* product);
    // The held areas in selection order. Blocks become area records here: callers that may face
    // large selections walk them with for_each_area or for_each_face_run instead.
    std::vector<const SelectedArea*> areas() const;
    // Each held area's figures: its area, centroid (product frame) and unit normal.
    void for_each_area(const std::function<void(double area, const MeasurePoint& centroid,
                                                const OpenGL::Vector3f& normal)>& visit) const;
    // The faces of the held areas in runs that share one matrix into the product frame; the runs
    // of blocks read their meshes' faces in place (packed ones too), the run lives for the call.
    void
    for_each_face_run(const std::function<void(const Ifc_Product* product, const OpenGL::Matrix& to_product,
                                               const Face_Run& faces)>& visit) const;
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    std::size_t stamp_count() const { return stamps_.size(); }
    // Changes with every change of what the selection holds or of the records it holds them in;
    // no two states of any selection of the process share one (drawing caches key on it).
    std::uint64_t revision() const { return revision_; }
    // The mean of the held areas' centroids in world, each area counted once; (0, 0, 0) when
    // empty. The product-frame sums are kept until the selection changes, so that a label placed
    // there every frame costs a step per product, not per area.
    OpenGL::Vector3d mean_centroid() const;

private:
    using Plane_Areas = OpenGL::Plane_Map<std::unique_ptr<SelectedArea>>;
    // A block's areas become records held by product.
    void expand(const Ifc_Product* product) const;
    void expand_all() const;
    template <class Later> const SelectedArea* extreme(Later later) const;
    // A product is held either in blocks_ or in by_product_, never in both. Both are changed by
    // the const readers that turn blocks into records; what the selection holds stays the same.
    mutable std::map<const Ifc_Product*, Plane_Areas> by_product_;
    mutable std::map<const Ifc_Product*, Area_Block> blocks_;
    Area_Shape_Cache shapes_;
    std::stack<double> stamps_;
    void changed() const;
    mutable std::uint64_t revision_ = next_area_revision();
    struct Centroid_Sum {
        const Ifc_Product* product = nullptr;
        OpenGL::Vector3d sum{0, 0, 0}; // product frame
        std::size_t count = 0;
    };
    mutable std::vector<Centroid_Sum> centroid_sums_;
    mutable std::uint64_t sums_revision_ = 0;
};

// The current date-time in days; strictly later than any earlier answer, so that two clicks never
// share a stamp.
double measure_now();

// The areas of the product grouped by plane, given to out (the caller owns them): angle 180 every
// area; 0 the areas with the normal of the plane nearest to the world point; -1 that plane's area
// only; another angle the areas reached from it through steps of at most that many degrees between
// normals. A seed's plane (product frame) replaces the nearest plane.
void collect_product_areas_within(Ifc_Product* product, const OpenGL::Vector3d& point, Area_List& out,
                                  double angle, const SelectedArea* seed = nullptr);
void collect_product_areas(Ifc_Product* product, const OpenGL::Vector3d& point, Area_List& out);
void collect_nearest_product_area(Ifc_Product* product, const OpenGL::Vector3d& point, Area_List& out);
// The unit normal of the product's plane nearest to the world point; false (out untouched) when
// none.
bool product_normal_at_point(Ifc_Product* product, const OpenGL::Vector3d& point, OpenGL::Vector3d& normal);

// The pair of points, one on each area, nearest to each other; start recorded with a's product, end
// with b's. Each point is held in its recorded product's frame.
Segment closest_points_between_areas(const SelectedArea& a, const SelectedArea& b);
// (pa, pb) becomes (p, q) when p and q are strictly nearer.
void keep_nearer_pair(OpenGL::Vector3d& pa, OpenGL::Vector3d& pb, const OpenGL::Vector3d& p,
                      const OpenGL::Vector3d& q);
OpenGL::Vector3d project_point_to_plane(const OpenGL::Vector3d& point, const OpenGL::Vector3f& n, double d);
