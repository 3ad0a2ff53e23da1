/*
 * Measures and selects flat areas of building products. A product's mesh faces are grouped by
 * plane into areas, in the product's own frame; its offset is added only where world positions are
 * needed. AreaSelection holds a selected product either as records, one area per plane, or as a
 * compact block that expand turns into records once a single area of it is wanted. Stamps give the
 * order for newest, oldest and undo, and a revision number tells when the cached centroid sums are
 * stale. The last part finds the closest points between two areas, testing triangle pairs first
 * and then planes.
 */
#include "render/measure_areas.h"

#include "geometry/face.h"
#include "geometry/polygon_routines.h"
#include "geometry/solid.h"
#include "model/product/ifc_product.h"
#include "render/takeoff_units.h"

#include <algorithm>
#include <chrono>
#include <cmath>

using OpenGL::Face;
using OpenGL::Matrix;
using OpenGL::Plane;
using OpenGL::Vector3d;
using OpenGL::Vector3f;

namespace {

// A null product gives the identity, so an area without a product is treated as already placed.
Matrix offset_matrix_of(const Ifc_Product* product) {
    Matrix m;
    if (product != nullptr) m.translate(product->offset.x, product->offset.y, product->offset.z);
    return m;
}

// Keys for placed meshes and the best plane of a search both come through here. They can be
// compared as map keys because both get the same rounding of d.
Plane transformed_plane(Plane plane, const Matrix& m) {
    m.transform_plane(plane.n, plane.d);
    // The distance in single precision, as the kernel keys planes of transformed meshes.
    plane.d = static_cast<float>(plane.d);
    return plane;
}

// A matrix that can't be inverted, such as one with a zero scale, gives the identity, so the point
// is then used unmoved.
Matrix inverse_of(const Matrix& m) {
    Matrix inverse;
    if (!m.invert(inverse)) inverse = Matrix();
    return inverse;
}

// A flood over normals: from the best plane, every area whose normal is within the limit of a
// plane already reached; adjacency is never tested.
void flood_by_normals(OpenGL::Plane_Map<std::unique_ptr<SelectedArea>>& map, const Plane& best, double angle,
                      Area_List& out) {
    const double limit = angle * OpenGL::pi / 180;
    // With an angle of 10 and normals at 0, 8 and 16 degrees from the best one, turned the same
    // way, all three areas are taken: 16 is beyond the limit from the best plane but within it
    // from the plane at 8.
    std::vector<Plane> stack{best};
    while (!stack.empty() && map.size() != 0) {
        // Taken by value: the push_back below may reallocate the stack and would leave a reference
        // dangling.
        const Plane p = stack.back();
        stack.pop_back();
        for (auto it = map.begin(); it != map.end();) {
            double c = p.n.dot(it->second->plane.n);
            // Rounding can bring the dot product of two equal normals slightly above 1, where acos
            // gives NaN and the comparison would fail.
            c = std::clamp(c, -1.0, 1.0);
            if (std::acos(c) <= limit) {
                stack.push_back(it->second->plane);
                out.push_back(std::move(it->second));
                // An area leaves the map as soon as it is reached, so it is output once and the
                // flood must end.
                it = map.erase(it);
            } else {
                ++it;
            }
        }
    }
}

// The faces of an area indexed by a grid over their plane, so that a containment test looks at
// the few faces near the point instead of all of them. A face goes into every cell its box
// (widened by a small margin) covers; the points tested lie in or next to the area's plane, where
// a face containing the point along its normal has the point inside that box.
class Face_Index {
public:
    // Keeps pointers to the area's faces and works in their frame, so the faces must outlive the
    // index and the points tested must have the product's offset taken off. An area without faces
    // leaves cells_ empty, which contains answers with false.
    explicit Face_Index(const SelectedArea& area) {
        if (area.faces.empty()) return;
        Vector3d n(area.faces.front()->normal.x, area.faces.front()->normal.y, area.faces.front()->normal.z);
        // The helper axis must not be parallel to the normal, or the cross product vanishes. Below
        // 0.6 in x the x axis is far enough away; otherwise a unit normal has at most 0.8 in y, so
        // the y axis serves.
        const Vector3d helper = std::fabs(n.x) < 0.6 ? Vector3d(1, 0, 0) : Vector3d(0, 1, 0);
        u_ = OpenGL::cross(n, helper);
        u_.normalize();
        v_ = OpenGL::cross(n, u_);
        v_.normalize();
        struct Box {
            double u0, u1, v0, v1;
        };
        std::vector<Box> boxes;
        boxes.reserve(area.faces.size());
        for (const Face* f : area.faces) {
            Box b{DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX};
            for (const Vector3d* p : {&f->p0, &f->p1, &f->p2}) {
                const double pu = p->dot(u_), pv = p->dot(v_);
                b.u0 = std::min(b.u0, pu), b.u1 = std::max(b.u1, pu);
                b.v0 = std::min(b.v0, pv), b.v1 = std::max(b.v1, pv);
            }
            boxes.push_back(b);
            u0_ = std::min(u0_, b.u0), u1_ = std::max(u1_, b.u1);
            v0_ = std::min(v0_, b.v0), v1_ = std::max(v1_, b.v1);
        }
        // The margin grows with the extent and with the distance from the origin, since rounding
        // errors in the projections grow with both.
        const double margin = 1e-6 * std::max({1.0, u1_ - u0_, v1_ - v0_, std::fabs(u0_), std::fabs(v0_)});
        u0_ -= margin, u1_ += margin, v0_ -= margin, v1_ += margin;
        // About as many cells as faces: 100 faces give a grid of 10 by 10. The cap of 256 per side
        // bounds the memory at 65536 cells.
        side_ = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(boxes.size()))), 1, 256);
        cells_.resize(static_cast<std::size_t>(side_) * static_cast<std::size_t>(side_));
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const Box& b = boxes[i];
            // Filing and lookup use the same cell function, which never decreases with x, so a
            // point within a face's widened box falls in one of the cells that face was filed
            // under.
            const int cu0 = cell(b.u0 - margin, u0_, u1_), cu1 = cell(b.u1 + margin, u0_, u1_);
            const int cv0 = cell(b.v0 - margin, v0_, v1_), cv1 = cell(b.v1 + margin, v0_, v1_);
            for (int cu = cu0; cu <= cu1; ++cu)
                for (int cv = cv0; cv <= cv1; ++cv)
                    cells_[static_cast<std::size_t>(cu * side_ + cv)].push_back(area.faces[i]);
        }
    }

    bool contains(const Vector3d& p) const {
        if (cells_.empty()) return false;
        const double pu = p.dot(u_), pv = p.dot(v_);
        // Written as a negated test so that NaN coordinates are rejected too, before cell would
        // convert them to an integer.
        if (!(pu >= u0_ && pu <= u1_ && pv >= v0_ && pv <= v1_)) return false;
        for (const Face* f :
             cells_[static_cast<std::size_t>(cell(pu, u0_, u1_) * side_ + cell(pv, v0_, v1_))])
            if (f->contains_point(p)) return true;
        return false;
    }

private:
    // The upper edge itself computes to side_, one past the last cell, and the clamp brings it
    // back. A range without extent puts everything in cell 0.
    int cell(double x, double lo, double hi) const {
        if (!(hi > lo)) return 0;
        const int c = static_cast<int>((x - lo) / (hi - lo) * side_);
        return std::clamp(c, 0, side_ - 1);
    }

    Vector3d u_{1, 0, 0}, v_{0, 1, 0};
    double u0_ = DBL_MAX, u1_ = -DBL_MAX, v0_ = DBL_MAX, v1_ = -DBL_MAX;
    int side_ = 1;
    std::vector<std::vector<const Face*>> cells_;
};

// A face's corners in world coordinates with their axis-aligned box, kept so that distant pairs
// can be ruled out cheaply.
struct World_Triangle {
    Vector3d p[3];
    Vector3d lo, hi;
};

// The result keeps the order of area.faces, on which the order of the candidates, and so the
// outcome of ties, depends.
std::vector<World_Triangle> world_triangles(const SelectedArea& area) {
    const Vector3d offset = area.product != nullptr ? area.product->offset : Vector3d(0, 0, 0);
    std::vector<World_Triangle> out;
    out.reserve(area.faces.size());
    for (const Face* f : area.faces) {
        World_Triangle t{{f->p0 + offset, f->p1 + offset, f->p2 + offset}, {}, {}};
        t.lo = t.hi = t.p[0];
        for (const Vector3d& q : t.p) {
            t.lo = Vector3d(std::min(t.lo.x, q.x), std::min(t.lo.y, q.y), std::min(t.lo.z, q.z));
            t.hi = Vector3d(std::max(t.hi.x, q.x), std::max(t.hi.y, q.y), std::max(t.hi.z, q.z));
        }
        out.push_back(t);
    }
    return out;
}

// A lower bound for the squared distance of the two triangles. Along one axis [0, 1] and [3, 4]
// give max(0 - 4, 3 - 1) = 2, so 4; overlapping extents give a negative number, counted as 0.
double squared_box_gap(const World_Triangle& a, const World_Triangle& b) {
    auto gap = [](double lo1, double hi1, double lo2, double hi2) {
        const double g = std::max(lo1 - hi2, lo2 - hi1);
        return g > 0 ? g * g : 0.0;
    };
    return gap(a.lo.x, a.hi.x, b.lo.x, b.hi.x) + gap(a.lo.y, a.hi.y, b.lo.y, b.hi.y) +
           gap(a.lo.z, a.hi.z, b.lo.z, b.hi.z);
}

// The 36 candidates of one triangle pair, in the order that decides ties.
void offer_triangle_pair(const World_Triangle& ta, const World_Triangle& tb, Vector3d& pa, Vector3d& pb) {
    // Four groups of nine: corners of A against edges of B, corners of B against edges of A,
    // corners against corners, edges against edges. keep_nearer_pair replaces only on a strictly
    // smaller distance, so the earliest of equal candidates stays; reordering the loops can change
    // the points returned.
    const auto* A = ta.p;
    const auto* B = tb.p;
    for (int i = 0; i < 3; ++i)
        for (int e = 0; e < 3; ++e)
            keep_nearer_pair(pa, pb, A[i], OpenGL::closest_point_on_segment(A[i], B[e], B[(e + 1) % 3]));
    for (int i = 0; i < 3; ++i)
        for (int e = 0; e < 3; ++e)
            keep_nearer_pair(pa, pb, B[i], OpenGL::closest_point_on_segment(B[i], A[e], A[(e + 1) % 3]));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            keep_nearer_pair(pa, pb, A[i], B[j]);
    for (int e = 0; e < 3; ++e)
        for (int f = 0; f < 3; ++f) {
            Vector3d p, q;
            OpenGL::closest_points_of_segments(A[e], A[(e + 1) % 3], B[f], B[(f + 1) % 3], p, q);
            keep_nearer_pair(pa, pb, p, q);
        }
}

double component(const Vector3d& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// The triangles of one area sorted along the axis of their widest spread, so that the triangles
// of the other area look only at those whose boxes can come within the best distance so far.
class Triangle_Sweep {
public:
    explicit Triangle_Sweep(const std::vector<World_Triangle>& t) {
        Vector3d lo(DBL_MAX, DBL_MAX, DBL_MAX), hi(-DBL_MAX, -DBL_MAX, -DBL_MAX);
        for (const World_Triangle& x : t) {
            lo = Vector3d(std::min(lo.x, x.lo.x), std::min(lo.y, x.lo.y), std::min(lo.z, x.lo.z));
            hi = Vector3d(std::max(hi.x, x.hi.x), std::max(hi.y, x.hi.y), std::max(hi.z, x.hi.z));
        }
        const Vector3d spread = hi - lo;
        // On equal spreads x goes before y and y before z. A wide spread separates the triangles
        // best, so fewer fall into the range that near looks at.
        axis_ = spread.x >= spread.y && spread.x >= spread.z ? 0 : spread.y >= spread.z ? 1 : 2;
        order_.resize(t.size());
        for (std::uint32_t i = 0; i < order_.size(); ++i)
            order_[i] = i;
        std::sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) {
            return component(t[a].lo, axis_) < component(t[b].lo, axis_);
        });
        // keys_ runs parallel to order_: keys_[k] is the lower end of triangle order_[k]. widest_
        // is the longest extent of any one triangle along the axis.
        for (std::uint32_t i : order_) {
            keys_.push_back(component(t[i].lo, axis_));
            widest_ = std::max(widest_, component(t[i].hi, axis_) - component(t[i].lo, axis_));
        }
    }

    // The triangles whose extent along the axis comes within r of y's, in their first order.
    void near(const World_Triangle& y, double r, std::vector<std::uint32_t>& out) const {
        out.clear();
        // The keys are lower ends, so the search must start earlier by the longest extent, or a
        // long triangle that reaches y from further down would be missed. With widest_ 2, r 1 and
        // y from 10 to 11, keys from 7 to 12 qualify. Short triangles near 7 may come along
        // needlessly; the caller's box test drops them.
        const double lo = component(y.lo, axis_) - r - widest_, hi = component(y.hi, axis_) + r;
        auto it = std::lower_bound(keys_.begin(), keys_.end(), lo);
        for (auto k = it; k != keys_.end() && *k <= hi; ++k)
            out.push_back(order_[static_cast<std::size_t>(k - keys_.begin())]);
        // Back to index order, because the caller offers the pairs in that order to settle ties.
        std::sort(out.begin(), out.end());
    }

private:
    int axis_ = 0;
    double widest_ = 0;
    std::vector<std::uint32_t> order_;
    std::vector<double> keys_;
};

// Lines of the faces of `from` against the plane of `onto`, and the vertices of `from` projected
// onto it; the point of `from` goes first into each projection pair.
void cross_and_project(const std::vector<World_Triangle>& from, const SelectedArea& from_area,
                       const Face_Index& from_index, const SelectedArea& onto, const Face_Index& onto_index,
                       Vector3d& pa, Vector3d& pb) {
    // Both products are dereferenced below, so the caller must have checked them for null.
    if (onto.faces.empty()) return;
    const Vector3d from_offset = from_area.product->offset, onto_offset = onto.product->offset;
    const Vector3d c = onto.faces.front()->p0 + onto_offset;
    const Plane plane = onto.world_plane();
    static const int lines[3][2] = {{0, 1}, {1, 2}, {0, 2}};
    for (const World_Triangle& t : from) {
        for (const auto& l : lines) {
            const OpenGL::Line_Plane_Hit x = OpenGL::intersect_line_plane(t.p[l[0]], t.p[l[1]], plane.n, c);
            // The plane is unbounded, so a hit counts only if it lies in a face of both areas. The
            // indexes hold faces in their products' frames, hence the offsets taken off.
            if (x.found && from_index.contains(x.point - from_offset) &&
                onto_index.contains(x.point - onto_offset))
                pa = pb = x.point;
        }
        for (const Vector3d& w : t.p) {
            const Vector3d q = project_point_to_plane(w, plane.n, plane.d);
            // The foot of the perpendicular counts only inside a face of the other area; outside,
            // the edge and corner candidates cover the case.
            if (onto_index.contains(q - onto_offset)) keep_nearer_pair(pa, pb, w, q);
        }
    }
}

} // namespace

// Starts with just the product; whoever creates an area fills in its plane and faces.
SelectedArea::SelectedArea(Ifc_Product* product_) : product(product_) {}

// A mesh reached twice through the same placement counts once.
std::vector<const Face*> SelectedArea::distinct_faces() const {
    return mapped_item == nullptr ? faces : without_repeated_faces(faces);
}

// Passes the same faces and the same flag as centroid, so both results rest on the same set of
// faces.
double SelectedArea::area() const {
    double area = 0;
    Vector3d centre;
    area_and_centroid(faces, mapped_item != nullptr, area, centre);
    return area;
}

// Gives -1 when either area lacks a product or faces, and 0 when the normals are not parallel, so
// 0 does not by itself mean that the planes coincide. Parallel planes give the distance along the
// first normal: normals (0, 0, 1) and (0, 0, -1) with points at heights 0 and 3 give 3.
double SelectedArea::plane_distance(const SelectedArea& other) const {
    if (product == nullptr || other.product == nullptr || faces.empty() || other.faces.empty()) return -1;
    const Vector3f na = faces.front()->normal, nb = other.faces.front()->normal;
    const Vector3d pa = faces.front()->p0 + product->offset;
    const Vector3d pb = other.faces.front()->p0 + other.product->offset;
    auto squared = [](float x, float y, float z) { return x * x + y * y + z * z; };
    const float same = squared(na.x - nb.x, na.y - nb.y, na.z - nb.z);
    const float opposite = squared(-na.x - nb.x, -na.y - nb.y, -na.z - nb.z);
    // Both are squared lengths, so unit normals count as parallel when they, or one and the
    // reverse of the other, differ by less than 0.001, about 0.06 degrees.
    if (same >= 1e-6f && opposite >= 1e-6f) return 0;
    return std::fabs(OpenGL::dot_float_double(na, pb - pa));
}

// The position is in the product's frame, without its offset; the product goes along so that the
// world position can be worked out later.
MeasurePoint SelectedArea::centroid() const {
    double area = 0;
    MeasurePoint out;
    out.product = product;
    area_and_centroid(faces, mapped_item != nullptr, area, out.position);
    return out;
}

Matrix SelectedArea::world_matrix() const {
    return offset_matrix_of(product);
}

Plane SelectedArea::world_plane() const {
    // Moving a plane n * x + d = 0 by an offset o turns d into d - n * o. For a normal (0, 0, 1),
    // d = -2 and an offset of 5 upwards, d becomes -7: height 2 becomes height 7.
    Plane p = plane;
    if (product != nullptr) p.d -= OpenGL::dot_float_double(p.n, product->offset);
    return p;
}

// Tests the faces one after another in their own frame, so the point must come without the
// product's offset.
bool SelectedArea::contains_point(const Vector3d& point) const {
    return std::any_of(faces.begin(), faces.end(), [&](const Face* f) { return f->contains_point(point); });
}

// Stamps strictly increase: two calls within one clock tick, or after the clock was set back,
// still get different values. Undo and the choice of newest and oldest compare stamps and rely on
// this.
double measure_now() {
    // Only the GUI thread stamps clicks.
    static double last = 0;
    using namespace std::chrono;
    const double seconds = duration<double>(system_clock::now().time_since_epoch()).count();
    // Days since 30 December 1899, the date-time origin of the stored stamps.
    double now = seconds / 86400.0 + 25569.0;
    if (now <= last) now = std::nextafter(last, DBL_MAX);
    last = now;
    return now;
}

namespace {

// The products of the selection in address order, each with its records or its block.
template <class Explicit, class Block>
void visit_products(
    const std::map<const Ifc_Product*, OpenGL::Plane_Map<std::unique_ptr<SelectedArea>>>& records,
    const std::map<const Ifc_Product*, Area_Block>& blocks, Explicit on_records, Block on_block) {
    auto r = records.begin();
    auto b = blocks.begin();
    while (r != records.end() || b != blocks.end()) {
        // Merges two maps sorted by the same key, so records for the first and third product and a
        // block for the second come out in the order of the products. std::less gives pointers to
        // unrelated objects the total order the maps use, which a plain < does not promise.
        if (b == blocks.end() || (r != records.end() && std::less<>()(r->first, b->first))) {
            for (const auto& [plane, area] : r->second)
                on_records(*area);
            ++r;
        } else {
            on_block(b->second);
            ++b;
        }
    }
}

} // namespace

// One counter serves all selections, so two of them never receive the same fresh number, and 0 is
// never handed out.
std::uint64_t next_area_revision() {
    // GUI thread only, as every selection.
    static std::uint64_t last = 0;
    return ++last;
}

// Const because expand, itself const, must report that held areas changed their form. Whatever is
// cached under the old revision is then rebuilt.
void AreaSelection::changed() const {
    revision_ = next_area_revision();
}

// Turns a product's block into one record per plane; without a block it does nothing. Const
// because the selected faces stay the same and only the way they are held changes.
void AreaSelection::expand(const Ifc_Product* product) const {
    auto found = blocks_.find(product);
    if (found == blocks_.end()) return;
    changed();
    // Moved out before the erase, which destroys the map's entry; the groups, matrices and stamp
    // are still needed below.
    const Area_Block block = std::move(found->second);
    blocks_.erase(found);
    const Area_Shape& shape = *block.shape;
    // Reserved whole, so that the faces never move while the areas point at them.
    auto store = std::make_shared<std::vector<Face>>();
    store->reserve(shape.faces.size());
    std::vector<bool> mirrored;
    for (const Matrix& m : block.item_matrices)
        mirrored.push_back(mirrors(m));
    Plane_Areas& planes = by_product_[product];
    for (const Area_Shape::Group& g : shape.groups) {
        const Plane key = transformed_plane(g.plane, block.to_product);
        // Groups whose moved planes fall on the same key are joined in one area: the first creates
        // it, later ones add their faces.
        auto [it, fresh] = planes.insert(key, nullptr);
        if (fresh) {
            it->second = std::make_unique<SelectedArea>(block.product);
            it->second->plane = key;
            it->second->selected_at = block.stamp;
            // Each area shares ownership of the whole store, so its face pointers stay valid even
            // after the other areas of the product are removed.
            it->second->face_copies = store;
        }
        SelectedArea& area = *it->second;
        for (std::uint32_t k = g.first; k < g.first + g.count; ++k) {
            const std::uint32_t i = shape.faces[k].placement;
            if (area.mapped_item == nullptr) area.mapped_item = shape.placements[i].mesh;
            store->push_back(
                moved_area_face(shape.face(shape.faces[k]), block.item_matrices[i], mirrored[i]));
            area.faces.push_back(&store->back());
        }
    }
    // A product with no areas must not stay in the map; by_product_ holds products with at least
    // one plane.
    if (planes.size() == 0) by_product_.erase(product);
}

void AreaSelection::expand_all() const {
    // Ends because each expand removes the block it was given.
    while (!blocks_.empty())
        expand(blocks_.begin()->first);
}

// Toggles a copy, so the caller keeps its own area.
void AreaSelection::toggle(const SelectedArea& area) {
    if (area.faces.empty()) return;
    toggle(std::make_unique<SelectedArea>(area));
}

// Takes ownership. A plane the product already holds is removed, whatever faces the new area has;
// otherwise the area is added.
void AreaSelection::toggle(std::unique_ptr<SelectedArea> area) {
    if (area == nullptr || area->faces.empty()) return;
    changed();
    Ifc_Product* product = area->product;
    // Must come before the search: while the product is held as a block its planes are not in
    // by_product_, and the area would be added beside the block instead of being removed from it.
    expand(product);
    Plane_Areas& planes = by_product_[product];
    auto found = planes.find(area->plane);
    if (found != planes.end()) {
        planes.erase(found);
        if (planes.empty()) by_product_.erase(product);
        return;
    }
    // A stamp already set is kept, so an area can be put back with its first time.
    if (area->selected_at == 0) area->selected_at = measure_now();
    // Copied out first, because the area is moved away in the call that needs its plane.
    const Plane key = area->plane;
    planes.insert(key, std::move(area));
}

// A product held as a block is dropped whole. One with nothing selected becomes a block if a shape
// can be had for it. Otherwise its areas are toggled one by one, so a cube with 2 of its 6 sides
// selected ends with the other 4.
void AreaSelection::toggle_product(Ifc_Product* product) {
    if (product == nullptr) return;
    changed();
    if (auto found = blocks_.find(product); found != blocks_.end()) {
        blocks_.erase(found);
        return;
    }
    Area_Block block;
    if (by_product_.count(product) == 0 && shapes_.block_of(product, block)) {
        // A block without groups would count no areas but still keep the product in the selection.
        if (block.shape->groups.empty()) return;
        block.product = product;
        block.stamp = measure_now();
        blocks_.emplace(product, std::move(block));
        return;
    }
    Area_List found;
    collect_product_areas(product, product->centre, found);
    for (auto& a : found)
        toggle(std::move(a));
}

void AreaSelection::clear() {
    changed();
    by_product_.clear();
    blocks_.clear();
    shapes_.clear();
    while (!stamps_.empty())
        stamps_.pop();
}

void AreaSelection::keep_oldest() {
    const SelectedArea* first = oldest();
    if (first == nullptr) return;
    // The copy must be made before clear, which destroys the area that first points at.
    const SelectedArea copy(*first);
    clear();
    by_product_[copy.product].insert(copy.plane, std::make_unique<SelectedArea>(copy));
    // The one remaining area can still be undone through its own stamp.
    stamps_.push(copy.selected_at);
    // clear has already reported a change, but the area was put in afterwards, so the refilled
    // selection needs a revision of its own.
    changed();
}

// The held area whose time wins by `later` (the first found on a tie); a block that wins is
// turned into records first.
template <class Later> const SelectedArea* AreaSelection::extreme(Later later) const {
    // later is a strict comparison, so an equal stamp does not replace the area found before it.
    auto scan = [&] {
        const SelectedArea* best = nullptr;
        for (const auto& [product, planes] : by_product_)
            for (const auto& [plane, area] : planes)
                if (best == nullptr || later(area->selected_at, best->selected_at)) best = area.get();
        return best;
    };
    const Area_Block* top = nullptr;
    for (const auto& [product, block] : blocks_)
        if (top == nullptr || later(block.stamp, top->stamp)) top = &block;
    const SelectedArea* best = scan();
    // On a tie the record wins, which avoids an expansion. With records stamped 5 and 7 and a
    // block stamped 9, oldest returns the record at 5 and leaves the block alone, while newest has
    // to expand it.
    if (top == nullptr || (best != nullptr && !later(top->stamp, best->selected_at))) return best;
    expand(top->product);
    // Scanned again because the winner exists as a record only now; top was erased by expand and
    // must not be used here.
    return scan();
}

const SelectedArea* AreaSelection::newest() const {
    return extreme([](double a, double b) { return a > b; });
}

const SelectedArea* AreaSelection::oldest() const {
    return extreme([](double a, double b) { return a < b; });
}

// Marks a point undo_last can go back to: areas stamped at this time or later go with it.
void AreaSelection::push_stamp(double date_time) {
    stamps_.push(date_time);
}

// The limit itself is included: of stamps 10, 11 and 12, remove_since(11) leaves 10. A block
// carries one stamp and goes or stays as a whole.
void AreaSelection::remove_since(double date_time) {
    changed();
    for (auto p = by_product_.begin(); p != by_product_.end();) {
        for (auto it = p->second.begin(); it != p->second.end();) {
            if (it->second->selected_at >= date_time) {
                it = p->second.erase(it);
            } else {
                ++it;
            }
        }
        // Products left without planes are dropped here too, which keeps empty entries out of
        // by_product_.
        p = p->second.empty() ? by_product_.erase(p) : std::next(p);
    }
    std::erase_if(blocks_, [&](const auto& entry) { return entry.second.stamp >= date_time; });
}

// Only removes: an area that was deselected after the stamp does not come back.
void AreaSelection::undo_last() {
    if (stamps_.empty()) return;
    remove_since(stamps_.top());
    stamps_.pop();
}

// Appends to values without clearing it. The values are scaled to the display unit but the sum
// returned is not: areas 2 and 3 with a factor of 10 append 20 and 30 and return 5.
double AreaSelection::total_area(std::vector<double>& values, int kind, int unit_system) const {
    const double factor =
        unit_system < 0 ? display_unit_factor(kind) : display_unit_factor(kind, unit_system);
    double sum = 0;
    values.reserve(values.size() + size());
    auto add = [&](double area) {
        values.push_back(area * factor);
        sum += area;
    };
    visit_products(
        by_product_, blocks_, [&](const SelectedArea& a) { add(a.area()); },
        [&](const Area_Block& b) {
            for (const Area_Shape::Group& g : b.shape->groups)
                add(b.group_area(g));
        });
    return sum;
}

// Adds in the same product order as the overload above, so both give the same sum.
double AreaSelection::total_area() const {
    double sum = 0;
    visit_products(
        by_product_, blocks_, [&](const SelectedArea& a) { sum += a.area(); },
        [&](const Area_Block& b) {
            for (const Area_Shape::Group& g : b.shape->groups)
                sum += b.group_area(g);
        });
    return sum;
}

// Positions and normals are in the product's frame in both cases; blocks are moved there by
// to_product and stay unexpanded. Records without faces are skipped, as they have no normal to
// pass on.
void AreaSelection::for_each_area(
    const std::function<void(double, const MeasurePoint&, const Vector3f&)>& visit) const {
    visit_products(
        by_product_, blocks_,
        [&](const SelectedArea& a) {
            if (!a.faces.empty()) visit(a.area(), a.centroid(), a.faces.front()->normal);
        },
        [&](const Area_Block& b) {
            for (const Area_Shape::Group& g : b.shape->groups) {
                // A copy, because transform_normal changes its argument and the shape must stay as
                // it is.
                Vector3f n = g.plane.n;
                b.to_product.transform_normal(n);
                visit(b.group_area(g), MeasurePoint{b.to_product.transformed_point(g.centroid), b.product},
                      n);
            }
        });
}

void AreaSelection::for_each_face_run(
    const std::function<void(const Ifc_Product*, const Matrix&, const Face_Run&)>& visit) const {
    const Matrix identity;
    // The faces of a record are already in the product's frame, hence the identity. A block gives
    // one run per placement, with the matrix that brings its faces there; the product's offset is
    // in neither.
    visit_products(
        by_product_, blocks_, [&](const SelectedArea& a) { visit(a.product, identity, Face_Run(a.faces)); },
        [&](const Area_Block& b) {
            for (std::size_t i = 0; i < b.item_matrices.size(); ++i)
                visit(b.product, b.item_matrices[i], b.shape->placement_faces(i));
        });
}

// The plain mean of the area centroids in world coordinates, each counted once whatever its size.
// An empty selection gives the origin.
Vector3d AreaSelection::mean_centroid() const {
    if (sums_revision_ != revision_) {
        centroid_sums_.clear();
        auto sum_of = [&](const Ifc_Product* product) -> Centroid_Sum& {
            // Looking at the last entry is enough, because visit_products hands over all areas of
            // a product in succession.
            if (centroid_sums_.empty() || centroid_sums_.back().product != product)
                centroid_sums_.push_back(Centroid_Sum{product, Vector3d(0, 0, 0), 0});
            return centroid_sums_.back();
        };
        visit_products(
            by_product_, blocks_,
            [&](const SelectedArea& a) {
                if (a.faces.empty()) return;
                Centroid_Sum& s = sum_of(a.product);
                s.sum += a.centroid().position;
                ++s.count;
            },
            [&](const Area_Block& b) {
                // The block's matrix is affine: the sum of the moved centroids is the moved sum.
                Vector3d shape_sum(0, 0, 0);
                for (const Area_Shape::Group& g : b.shape->groups)
                    shape_sum += g.centroid;
                const double n = static_cast<double>(b.shape->groups.size());
                // The mean is moved, not the sum, since the matrix would add its translation to
                // the sum just once. Centroids at 1 and 3 moved by 10 have the mean 2, moved to
                // 12, times 2 gives 24, which is 11 + 13. The max avoids dividing by zero for a
                // shape without groups.
                Vector3d moved =
                    b.to_product.transformed_point(Vector3d::scaled(shape_sum, 1 / std::max(n, 1.0)));
                Centroid_Sum& s = sum_of(b.product);
                s.sum += Vector3d::scaled(moved, n);
                s.count += b.shape->groups.size();
            });
        sums_revision_ = revision_;
    }
    Vector3d sum(0, 0, 0);
    std::size_t count = 0;
    for (const Centroid_Sum& s : centroid_sums_) {
        sum += s.sum;
        // The cached sums leave the offset out and it is added at each call, once per centroid, so
        // moving a product needs no new revision.
        if (s.product != nullptr) sum += Vector3d::scaled(s.product->offset, static_cast<double>(s.count));
        count += s.count;
    }
    return count == 0 ? sum : Vector3d::scaled(sum, 1.0 / static_cast<double>(count));
}

// Expands all blocks, since a block has no SelectedArea to point at. The pointers belong to the
// selection and end with the areas they name.
std::vector<const SelectedArea*> AreaSelection::areas() const {
    expand_all();
    std::vector<const SelectedArea*> out;
    for (const auto& [product, planes] : by_product_)
        for (const auto& [plane, area] : planes)
            out.push_back(area.get());
    return out;
}

// Counts a block by its groups, without expanding it.
std::size_t AreaSelection::size() const {
    std::size_t n = 0;
    for (const auto& [product, planes] : by_product_)
        n += planes.size();
    for (const auto& [product, block] : blocks_)
        n += block.shape->groups.size();
    return n;
}

void collect_product_areas_within(Ifc_Product* product, const Vector3d& point, Area_List& out, double angle,
                                  const SelectedArea* seed) {
    // The angle picks the mode: 180 takes all areas, 0 those facing the same way as the best
    // plane, -1 the best plane alone, and other values flood over normals. The best plane is the
    // seed's if there is one, otherwise that of the face nearest to the point. Areas are appended
    // to out.
    if (product == nullptr) return;
    OpenGL::Plane_Map<std::unique_ptr<SelectedArea>> map;
    bool found = false;
    Plane best{};
    double nearest = DBL_MAX;
    // Taking all areas needs no best plane and a seed brings its own, so the nearest face is not
    // looked for in these cases.
    const bool search = angle != 180 && seed == nullptr;
    const Vector3d local = point - product->offset;
    const std::vector<Measure_Mesh> meshes = measure_meshes(product);
    // Each mesh is grouped by plane once, however often the product places it.
    std::map<const OpenGL::Solid*, OpenGL::Plane_Map<std::vector<Face*>>> grouped;
    // Packed faces grouped from copies, kept to the end of the call.
    std::vector<std::vector<Face>> copies;
    std::size_t mapped_faces = 0;
    for (const Measure_Mesh& m : meshes) {
        auto [it, fresh] = grouped.try_emplace(m.mesh);
        if (fresh) m.group_faces_by_plane(it->second, copies);
        if (!m.mapped) continue;
        for (const auto& [plane, faces] : it->second)
            mapped_faces += faces.size();
    }
    // The faces of the mapped items moved into the product frame, in one store that every area of
    // the product shares: one copy per face selected, whatever the number of areas.
    auto store = std::make_shared<std::vector<Face>>();
    store->reserve(mapped_faces);
    // Runs parallel to the store: owner[i] is the area that face i belongs to. The areas sit
    // behind unique pointers, so these addresses hold while the map grows.
    std::vector<SelectedArea*> owner;
    owner.reserve(mapped_faces);
    for (const Measure_Mesh& m : meshes) {
        if (search) {
            Plane plane;
            const Vector3d p = m.mapped ? inverse_of(m.item_matrix).transformed_point(local) : local;
            m.orient_outward();
            const double d = m.mesh->nearest_face_plane(p, plane, m.packed());
            // Strictly nearer, so on a tie the mesh that comes first keeps the best plane.
            if (d < nearest) {
                nearest = d;
                best = m.mapped ? transformed_plane(plane, m.item_matrix) : plane;
                found = true;
            }
        }
        const bool mirrored = m.mapped && mirrors(m.item_matrix);
        for (auto& [mesh_plane, faces] : grouped[m.mesh]) {
            const Plane key = m.mapped ? transformed_plane(mesh_plane, m.item_matrix) : mesh_plane;
            // Placements whose faces fall on the same plane share one area.
            std::unique_ptr<SelectedArea>& slot = map[key];
            if (!slot) {
                slot = std::make_unique<SelectedArea>(product);
                slot->plane = key;
            }
            if (!m.mapped) {
                slot->faces.insert(slot->faces.end(), faces.begin(), faces.end());
                continue;
            }
            if (slot->mapped_item == nullptr) slot->mapped_item = m.mesh;
            for (const Face* f : faces) {
                store->push_back(moved_area_face(*f, m.item_matrix, mirrored));
                owner.push_back(slot.get());
            }
        }
    }
    // The store no longer grows: point the areas at their faces.
    for (std::size_t i = 0; i < store->size(); ++i) {
        owner[i]->faces.push_back(&(*store)[i]);
        if (!owner[i]->face_copies) owner[i]->face_copies = store;
    }
    // The seed's plane must be in the product's frame, like the keys of the map.
    if (seed != nullptr) {
        best = seed->plane;
        found = true;
    }
    if (angle == 180) {
        for (auto& [plane, area] : map)
            out.push_back(std::move(area));
    } else if (!found) {
        return;
    } else if (angle == 0) {
        for (auto& [plane, area] : map) {
            Vector3f diff = area->plane.n;
            diff.x -= best.n.x, diff.y -= best.n.y, diff.z -= best.n.z;
            // A squared length, so the normals may differ by up to 0.001. The reverse normal
            // differs by 2, giving 4, and is not taken. The distance of the plane plays no part.
            if (diff.dot(diff) < 1e-6) out.push_back(std::move(area));
        }
    } else if (angle == -1) {
        // Can be found by key because best went through the same transformation and rounding as
        // the keys.
        auto it = map.find(best);
        if (it != map.end()) out.push_back(std::move(it->second));
    } else {
        flood_by_normals(map, best, angle, out);
    }
}

void collect_product_areas(Ifc_Product* product, const Vector3d& point, Area_List& out) {
    // At 180 the point has no influence on the result.
    collect_product_areas_within(product, point, out, 180);
}

void collect_nearest_product_area(Ifc_Product* product, const Vector3d& point, Area_List& out) {
    collect_product_areas_within(product, point, out, -1);
}

// Returns false and leaves normal untouched when no mesh gives a nearest face.
bool product_normal_at_point(Ifc_Product* product, const Vector3d& point, Vector3d& normal) {
    if (product == nullptr) return false;
    const Vector3d local = point - product->offset;
    double nearest = DBL_MAX;
    for (const Measure_Mesh& m : measure_meshes(product)) {
        Plane plane;
        const Vector3d p = m.mapped ? inverse_of(m.item_matrix).transformed_point(local) : local;
        m.orient_outward();
        const double d = m.mesh->nearest_face_plane(p, plane, m.packed());
        if (d >= nearest) continue;
        nearest = d;
        if (m.mapped) plane = transformed_plane(plane, m.item_matrix);
        normal = Vector3d(plane.n.x, plane.n.y, plane.n.z);
        // The item's matrix may scale, so the length is brought back to 1.
        normal.normalize();
    }
    return nearest < DBL_MAX;
}

// An equal distance keeps the old pair, so the first candidate offered wins.
void keep_nearer_pair(Vector3d& pa, Vector3d& pb, const Vector3d& p, const Vector3d& q) {
    const Vector3d now = pa - pb, candidate = p - q;
    if (now.dot(now) > candidate.dot(candidate)) {
        pa = p;
        pb = q;
    }
}

// The normal must have unit length for the step to reach the plane. fabs loses the side, so both
// directions are tried and the one that ends nearer the plane is taken. For n = (0, 0, 1), d = -2
// and height 5 the step is 3: height 8 is off by 6, height 2 by 0.
Vector3d project_point_to_plane(const Vector3d& point, const Vector3f& n, double d) {
    const double s = std::fabs(OpenGL::dot_float_double(n, point) + d);
    const Vector3d step(n.x * s, n.y * s, n.z * s);
    const Vector3d plus = point + step, minus = point - step;
    const double rp = std::fabs(OpenGL::dot_float_double(n, plus) + d);
    const double rm = std::fabs(OpenGL::dot_float_double(n, minus) + d);
    return rp < rm ? plus : minus;
}

Segment closest_points_between_areas(const SelectedArea& a, const SelectedArea& b) {
    // The centroids are the first bound and also the answer when an area lacks a product or faces.
    Vector3d pa = Segment::world_point(a.centroid());
    Vector3d pb = Segment::world_point(b.centroid());
    if (a.product != nullptr && b.product != nullptr && !a.faces.empty() && !b.faces.empty()) {
        const std::vector<World_Triangle> ta = world_triangles(a), tb = world_triangles(b);
        // No candidate of a pair can come nearer than the gap of their boxes; the small allowance
        // keeps rounding from skipping a pair whose candidate would tie or win. The pairs left are
        // offered in the order of the exhaustive loop (b's faces outside, a's inside), so ties go
        // the same way.
        auto reach = [&] {
            const Vector3d now = pa - pb;
            return now.dot(now) * (1 + 1e-9) + 1e-18;
        };
        const Triangle_Sweep sweep(ta);
        std::vector<std::uint32_t> near;
        for (const World_Triangle& y : tb) {
            // The radius is fixed when the triangle's turn begins, while the test below calls
            // reach again and so uses a bound that has shrunk since. With points 2 apart, boxes
            // with a gap of 3 are skipped, as 9 exceeds about 4.
            sweep.near(y, std::sqrt(reach()), near);
            for (std::uint32_t i : near) {
                if (squared_box_gap(ta[i], y) > reach()) continue;
                offer_triangle_pair(ta[i], y, pa, pb);
            }
        }
        const Face_Index ia(a), ib(b);
        // Run in both directions, as edges and corners of either area may meet the plane of the
        // other. This adds what the triangle pairs lack: an edge piercing a face and a corner
        // above a face's inside.
        cross_and_project(ta, a, ia, b, ib, pa, pb);
        cross_and_project(tb, b, ib, a, ia, pa, pb);
    }
    return Segment{measure_point_at(pa, a.product), measure_point_at(pb, b.product)};
}
