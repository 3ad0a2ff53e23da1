// The faces of a mesh split into cells before a long series of cuts. A difference splits every
// face it meets by the planes of the operand's faces, and the pieces of a face that reaches far
// beyond the operand reach as far: the two triangles of a wall's side cut by a row of slits
// became a fan of pieces from the wall's far corner, each split again by every later slit, and
// the wall's mesh grew with the square of its slits (8,074 triangles for 100 slits, 1,218,267 for
// 2,000). Split into cells about one gap between cutters long, each cut meets a few faces of its
// own cells, and the mesh grows with the cuts.
#include "geometry/face_cells.h"

#include "geometry/face.h"
#include "geometry/face_pool.h"
#include "geometry/solid.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

namespace OpenGL {

namespace {

using Polygon = std::vector<Vector3d>;

// More cells than this along an axis make the pieces, not the cuts, the work.
constexpr int max_cells_per_axis = 4096;
// The triangles the split may add, so many for each face and cutter: cells as small as a
// crafted file's tiny cutters could cut a large face into the square of their count. A row of
// slits adds about 20 a cutter.
constexpr std::size_t split_triangles_per_item = 64;
// A convex piece of a triangle in a box has at most nine corners: seven triangles.
constexpr std::size_t triangles_per_cell = 7;
// A border between cells nearer than this share of a cell to a cutter's side moves onto the
// side: a row of 80 slits, a border 0.0006 from a slit's side, was cut into wedges from the
// border's corner on the wall's diagonal to the slit's corners, narrower near it than the 1e-6 a
// mesh's corners are welded by (a corner within 1e-6 of two edges). A border on a side leaves no
// corner beside the slit. Borders on a side by a rounding error (on_side_share) stay.
constexpr double near_side_share = 0.01;
constexpr double on_side_share = 1e-9;
// A face whose pieces would have a triangle thinner than this share of its longest edge stays
// whole. A thin piece is a needle from one cell's border to the next, and a cutter's plane
// crossing it micrometres from its point leaves a piece over the weld of 1e-6 wide but too thin
// to be a valid face (a height of four millionths of its length): the cut drops it and the faces
// beside it are left open. A row of 70 doors flush with a wall's floor had such a strip on the
// floor, between the floor's diagonal and an edge the first door's corner made beside it (1e-4
// wide at a cell's border, 2e-5 at the next): open at each of the last doors, and turned, or in
// millimetres, with no volume left at all. Whole, the strip is cut from its wide end on, as every
// cut of a wall not split into cells cuts it.
constexpr double thin_piece_share = 1e-4;

double coordinate(const Vector3d& p, int axis) {
    return axis == 0 ? p.x : (axis == 1 ? p.y : p.z);
}

void set_coordinate(Vector3d& p, int axis, double value) {
    (axis == 0 ? p.x : (axis == 1 ? p.y : p.z)) = value;
}

// Where the segment from p to q crosses the plane at c along the axis: worked out from the
// segment's ends in one order whichever way a polygon runs along it, and put on the plane
// exactly, so that the pieces on either side of the plane, and the faces beside the segment,
// get the same point.
Vector3d crossing(const Vector3d& p, const Vector3d& q, int axis, double c) {
    const bool turned = std::make_tuple(p.x, p.y, p.z) > std::make_tuple(q.x, q.y, q.z);
    const Vector3d& u = turned ? q : p;
    const Vector3d& v = turned ? p : q;
    const double t = (c - coordinate(u, axis)) / (coordinate(v, axis) - coordinate(u, axis));
    Vector3d r = u + Vector3d::scaled(v - u, t);
    set_coordinate(r, axis, c);
    return r;
}

// How far from the plane a corner is along the axis, 0 within near of it: a corner the
// plane passes by a rounding error (a cell's corner on a face's diagonal) lies on it, and
// gives no crossing a hair away from it and no sliver between the two.
double side(const Vector3d& p, int axis, double c, double near) {
    const double d = coordinate(p, axis) - c;
    return std::fabs(d) <= near ? 0 : d;
}

// The part of a convex polygon at or below c along the axis (below), or at or above it.
void clip(const Polygon& in, int axis, double c, double near, bool below, Polygon& out) {
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        const Vector3d& p = in[i];
        const Vector3d& q = in[(i + 1) % in.size()];
        const double dp = side(p, axis, c, near), dq = side(q, axis, c, near);
        if (below ? dp <= 0 : dp >= 0) out.push_back(p);
        if ((dp < 0 && dq > 0) || (dp > 0 && dq < 0)) out.push_back(crossing(p, q, axis, c));
    }
}

// Leaves out the corners of a convex polygon that lie on the line through their neighbours:
// a fan from one of them would make a triangle of no area.
void drop_straight_corners(Polygon& piece) {
    for (std::size_t i = 0; piece.size() > 3 && i < piece.size();) {
        const Vector3d& a = piece[(i + piece.size() - 1) % piece.size()];
        const Vector3d& b = piece[i];
        const Vector3d& c = piece[(i + 1) % piece.size()];
        const Vector3d ab = b - a, bc = c - b;
        const double turn = cross(ab, bc).length();
        if (turn <= 1e-12 * std::sqrt(ab.dot(ab) * bc.dot(bc)))
            piece.erase(piece.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}

struct Cells {
    double origin[3];
    double size[3];
    int count[3];
    // The borders moved onto cutters' sides, by index, in order; none when none moved.
    std::vector<std::pair<int, double>> moved[3];

    // The border between cells k - 1 and k.
    double border(int axis, int k) const {
        const auto& m = moved[axis];
        if (!m.empty()) {
            const auto at = std::lower_bound(m.begin(), m.end(), std::pair<int, double>(k, -HUGE_VAL));
            if (at != m.end() && at->first == k) return at->second;
        }
        return origin[axis] + k * size[axis];
    }

    int cell_of(int axis, double x) const {
        const double c = std::floor((x - origin[axis]) / size[axis]);
        int cell = !(c >= 0) ? 0 : (c >= count[axis] - 1 ? count[axis] - 1 : static_cast<int>(c));
        if (!moved[axis].empty()) {
            // A border moves by far less than half a cell: the cell is this one or a neighbour.
            if (cell > 0 && x < border(axis, cell))
                --cell;
            else if (cell + 1 < count[axis] && x >= border(axis, cell + 1))
                ++cell;
        }
        return cell;
    }

    // How many cells the face's box meets.
    std::size_t met_by(const Face& f) const {
        std::size_t cells = 1;
        for (int axis = 0; axis < 3; ++axis) {
            const double a = coordinate(f.p0, axis), b = coordinate(f.p1, axis), c = coordinate(f.p2, axis);
            cells *= std::size_t(cell_of(axis, std::max({a, b, c})) - cell_of(axis, std::min({a, b, c})) + 1);
        }
        return cells;
    }
};

// The convex pieces of the face in the cells, axis after axis.
void cut_into_cells(const Face& f, const Cells& cells, std::vector<Polygon>& pieces) {
    pieces.assign(1, Polygon{f.p0, f.p1, f.p2});
    std::vector<Polygon> next;
    Polygon below, above;
    for (int axis = 0; axis < 3; ++axis) {
        if (cells.count[axis] < 2) continue;
        next.clear();
        for (Polygon& piece : pieces) {
            double low = coordinate(piece[0], axis), high = low;
            for (const Vector3d& p : piece) {
                low = std::min(low, coordinate(p, axis));
                high = std::max(high, coordinate(p, axis));
            }
            const int first = cells.cell_of(axis, low), last = cells.cell_of(axis, high);
            const double near = 1e-9 * cells.size[axis];
            Polygon rest = std::move(piece);
            for (int k = first + 1; k <= last; ++k) {
                const double c = cells.border(axis, k);
                if (!(c > low + near && c < high - near)) continue;
                clip(rest, axis, c, near, true, below);
                clip(rest, axis, c, near, false, above);
                if (below.size() >= 3) next.push_back(below);
                rest.swap(above);
            }
            if (rest.size() >= 3) next.push_back(std::move(rest));
        }
        pieces.swap(next);
    }
}

bool is_thin(const Face& t) {
    const Vector3d e01 = t.p1 - t.p0, e12 = t.p2 - t.p1, e20 = t.p0 - t.p2;
    const double longest = std::max({e01.dot(e01), e12.dot(e12), e20.dot(e20)});
    const Vector3d twice_area = cross(e01, t.p2 - t.p0);
    // The height over the longest edge is twice the area over its square.
    return !(twice_area.dot(twice_area) >= thin_piece_share * thin_piece_share * longest * longest);
}

// The pieces as triangles (fans) of the face's normal and texture slot; false when one of
// them is not valid.
bool triangles_of(const Face& f, std::vector<Polygon>& pieces, std::vector<Face>& out) {
    out.clear();
    for (Polygon& piece : pieces) {
        drop_straight_corners(piece);
        for (std::size_t i = 1; i + 1 < piece.size(); ++i) {
            Face t{};
            t.p0 = piece[0];
            t.p1 = piece[i];
            t.p2 = piece[i + 1];
            t.normal = f.normal;
            t.texture_slot = f.texture_slot;
            if (!t.is_valid() || is_thin(t)) return false;
            out.push_back(t);
        }
    }
    return !out.empty();
}

bool box_of_faces(const Solid& s, Vector3d& low, Vector3d& high) {
    bool any = false;
    for (const Face* f = s.first_face; f; f = f->next)
        for (const Vector3d* p : {&f->p0, &f->p1, &f->p2}) {
            if (!any) low = high = *p;
            any = true;
            low = Vector3d(std::min(low.x, p->x), std::min(low.y, p->y), std::min(low.z, p->z));
            high = Vector3d(std::max(high.x, p->x), std::max(high.y, p->y), std::max(high.z, p->z));
        }
    return any;
}

// Moves each border that lies near a cutter's side along the axis onto that side.
void move_borders_onto_sides(Cells& cells, int axis, std::vector<double>& sides) {
    std::sort(sides.begin(), sides.end());
    const double size = cells.size[axis], near = near_side_share * size, on = on_side_share * size;
    for (int k = 1; k < cells.count[axis]; ++k) {
        const double b = cells.origin[axis] + k * size;
        const auto above = std::lower_bound(sides.begin(), sides.end(), b);
        double side = b, distance = HUGE_VAL;
        if (above != sides.end()) {
            side = *above;
            distance = *above - b;
        }
        if (above != sides.begin() && b - *(above - 1) < distance) {
            side = *(above - 1);
            distance = b - side;
        }
        if (distance > on && distance < near) cells.moved[axis].emplace_back(k, side);
    }
}

// The cells over the solid's box for the cutters; false when no cell is to be split.
bool plan_cells(const Solid& solid, Solid* const* cutters, std::size_t count, Cells& cells) {
    Vector3d low, high;
    if (count == 0 || !box_of_faces(solid, low, high)) return false;
    double extent_sum[3] = {0, 0, 0};
    std::size_t reaching = 0;
    std::vector<double> sides[3];
    for (std::size_t i = 0; i < count; ++i) {
        Vector3d a, b;
        // The cutters' own boxes, read without their cached bounds: other cuts read them too.
        if (cutters[i] == nullptr || !box_of_faces(*cutters[i], a, b)) continue;
        double e[3];
        bool inside = true;
        for (int axis = 0; axis < 3; ++axis) {
            e[axis] = std::min(coordinate(b, axis), coordinate(high, axis)) -
                      std::max(coordinate(a, axis), coordinate(low, axis));
            inside = inside && e[axis] >= 0;
        }
        if (!inside) continue;
        ++reaching;
        for (int axis = 0; axis < 3; ++axis) {
            extent_sum[axis] += e[axis];
            for (const double side : {coordinate(a, axis), coordinate(b, axis)})
                if (std::isfinite(side)) sides[axis].push_back(side);
        }
    }
    if (reaching == 0) return false;
    bool any = false;
    for (int axis = 0; axis < 3; ++axis) {
        const double extent = coordinate(high, axis) - coordinate(low, axis);
        const double size = std::max(
            {extent / double(count), 2 * extent_sum[axis] / double(reaching), extent / max_cells_per_axis});
        cells.origin[axis] = coordinate(low, axis);
        cells.size[axis] = 1;
        cells.count[axis] = 1;
        if (!(extent > 0) || !std::isfinite(extent) || !(size > 0)) continue;
        cells.size[axis] = size;
        cells.count[axis] =
            static_cast<int>(std::clamp(std::ceil(extent / size), 1.0, double(max_cells_per_axis)));
        if (cells.count[axis] > 1) move_borders_onto_sides(cells, axis, sides[axis]);
        any = any || cells.count[axis] > 1;
    }
    return any;
}

} // namespace

void split_faces_into_cells(Solid& solid, Solid* const* cutters, std::size_t count) {
    Cells cells{};
    if (!plan_cells(solid, cutters, count, cells)) return;
    const std::size_t budget = split_triangles_per_item * (std::size_t{solid.face_count} + count);
    std::size_t made = 0;
    std::vector<Polygon> pieces;
    std::vector<Face> triangles;
    for (Face* f = solid.first_face; f;) {
        Face* const next = f->next;
        const std::size_t met = cells.met_by(*f);
        if (met < 2 || f->texture_slot != 0 || met > (budget - made) / triangles_per_cell) {
            f = next;
            continue;
        }
        cut_into_cells(*f, cells, pieces);
        if (pieces.size() > 1 && triangles_of(*f, pieces, triangles)) {
            made += triangles.size();
            f->assign(triangles[0]);
            Face* last = f;
            for (std::size_t i = 1; i < triangles.size(); ++i) {
                Face* piece = new_face();
                piece->assign(triangles[i]);
                last = solid.insert_face_after(last, piece);
            }
        }
        f = next;
    }
    solid.reset_bounds();
}

} // namespace OpenGL
