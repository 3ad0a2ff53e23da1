// A series of differences of one mesh. Solid::subtract walks the whole mesh at every cut (its
// faces' boxes against the operand's, each piece's ray tests against every face, every feature
// edge against the operand's box), so a wall cut by n openings took time in n squared: 2.7 s for
// a thousand box openings, 20 s for two thousand. Here the faces and edges sit in a grid of
// cells, and each cut visits the cells near its operand and those its test rays pass; from 64
// cuts on, a long ray's line is kept (detail/ray_lines.h), and the rays after it along that line
// test only the crossings it cannot be sure of.
//
// The order of the faces is part of the result (a later cut's ray tests take their hits in it,
// and the mesh is drawn in it), so it is kept as a key per face: a large difference puts its new
// pieces first and the faces it kept after them in the reverse of their order, which the keys
// follow by changing the sign they are read with at each cut and giving the new pieces keys
// below all others. The edges keep their order the same way, without the reversal.
#include "geometry/difference_series.h"

#include "core/ifc_config.h"
#include "geometry/detail/boolean_steps.h"
#include "geometry/detail/ray_lines.h"
#include "geometry/face.h"
#include "geometry/face_pool.h"
#include "geometry/solid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace OpenGL {

namespace {

using detail::boolean_difference;

// Faces and edges whose boxes reach beyond this, or are not finite, are looked at by every query
// instead of sitting in cells: the rounding bounds below hold only for coordinates below it.
constexpr double bounded_coordinate = 1e30;
constexpr int max_cells_per_axis = 4096;
// How much the cell walks widen every reach beyond the rounding of the arithmetic they bound.
constexpr double rounding_margin = 1e-9;
// From this many cuts on, the lines of long test rays are kept (detail::Ray_Lines): a ray that
// met this many faces has its line kept for the rays after it.
constexpr std::size_t ray_lines_min_cutters = 64;
constexpr std::size_t long_ray_faces = 128;

double largest_abs(const Vector3d& p) {
    return std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
}

bool finite_within(const Vector3d& low, const Vector3d& high) {
    const double a = std::max(largest_abs(low), largest_abs(high));
    return a <= bounded_coordinate; // false for NaN
}

double coordinate(const Vector3d& p, int axis) {
    return axis == 0 ? p.x : (axis == 1 ? p.y : p.z);
}

using Face_Slot = detail::Series_Face;

struct Edge_Slot {
    Vector3d a, b;
    std::int64_t key;
    bool alive;
    bool everywhere;
};

// A grid of cells over a box; coordinates outside it fall into the border cells, so every point
// of space has one cell.
struct Grid {
    double origin[3] = {0, 0, 0};
    double size[3] = {1, 1, 1};
    int count[3] = {1, 1, 1};

    std::size_t cells() const {
        return std::size_t(count[0]) * std::size_t(count[1]) * std::size_t(count[2]);
    }

    int cell_of(int axis, double x) const {
        const double c = std::floor((x - origin[axis]) / size[axis]);
        if (!(c >= 0)) return 0;
        if (c >= count[axis] - 1) return count[axis] - 1;
        return static_cast<int>(c);
    }

    std::size_t index(const int c[3]) const {
        return (std::size_t(c[2]) * std::size_t(count[1]) + std::size_t(c[1])) * std::size_t(count[0]) +
               std::size_t(c[0]);
    }

    template <class Visit> void each_cell(const Vector3d& low, const Vector3d& high, Visit visit) const {
        each_cell_at(low, high, [&](std::size_t cell, const int*) { visit(cell); });
    }

    // The same, with each cell's place along the axes too.
    template <class Visit> void each_cell_at(const Vector3d& low, const Vector3d& high, Visit visit) const {
        int lo[3], hi[3];
        for (int a = 0; a < 3; ++a) {
            lo[a] = cell_of(a, coordinate(low, a));
            hi[a] = cell_of(a, coordinate(high, a));
        }
        int c[3];
        for (c[2] = lo[2]; c[2] <= hi[2]; ++c[2])
            for (c[1] = lo[1]; c[1] <= hi[1]; ++c[1])
                for (c[0] = lo[0]; c[0] <= hi[0]; ++c[0])
                    visit(index(c), c);
    }

    // Whether a ray from p along d (t >= 0) comes within w of the cell c (the border cells
    // reaching to infinity).
    bool ray_meets(const int c[3], const double p[3], const double d[3], double w) const {
        constexpr double infinity = std::numeric_limits<double>::infinity();
        double t_min = 0, t_max = infinity;
        for (int a = 0; a < 3; ++a) {
            const double lo = c[a] == 0 ? -infinity : origin[a] + c[a] * size[a] - w;
            const double hi = c[a] == count[a] - 1 ? infinity : origin[a] + (c[a] + 1) * size[a] + w;
            if (d[a] == 0) {
                if (p[a] < lo || p[a] > hi) return false;
                continue;
            }
            double t0 = (lo - p[a]) / d[a], t1 = (hi - p[a]) / d[a];
            if (t0 > t1) std::swap(t0, t1);
            t_min = std::max(t_min, t0);
            t_max = std::min(t_max, t1);
            if (t_min > t_max) return false;
        }
        return true;
    }

    // Cells about as large as they are many near target, over box (finite).
    void plan(const Vector3d& min, const Vector3d& max, std::size_t target) {
        const double extent[3] = {max.x - min.x, max.y - min.y, max.z - min.z};
        const auto cells_for = [&](double h, int out[3]) {
            double total = 1;
            for (int a = 0; a < 3; ++a) {
                const double n = extent[a] > 0 ? std::ceil(extent[a] / h) : 1;
                out[a] = static_cast<int>(std::clamp(n, 1.0, double(max_cells_per_axis)));
                total *= out[a];
            }
            return total;
        };
        const double widest = std::max({extent[0], extent[1], extent[2]});
        origin[0] = min.x;
        origin[1] = min.y;
        origin[2] = min.z;
        if (!(widest > 0) || !std::isfinite(widest)) return;
        double fine = widest / max_cells_per_axis, coarse = widest;
        for (int i = 0; i < 60; ++i) {
            const double h = std::sqrt(fine * coarse);
            int n[3];
            if (cells_for(h, n) > double(target))
                fine = h;
            else
                coarse = h;
        }
        cells_for(coarse, count);
        for (int a = 0; a < 3; ++a)
            size[a] = extent[a] > 0 ? extent[a] / count[a] : 1;
    }
};

// The least of a face's corners along an axis as BoundingBox::include takes it (NaN skipped),
// and the greatest.
double corner_min(const Face& f, int axis) {
    double m = DBL_MAX;
    for (const Vector3d* p : {&f.p0, &f.p1, &f.p2})
        if (coordinate(*p, axis) < m) m = coordinate(*p, axis);
    return m;
}

double corner_max(const Face& f, int axis) {
    double m = -DBL_MAX;
    for (const Vector3d* p : {&f.p0, &f.p1, &f.p2})
        if (coordinate(*p, axis) > m) m = coordinate(*p, axis);
    return m;
}

} // namespace

struct Difference_Series::Impl {
    Solid& solid;
    int worker_index;
    bool holding = false;
    bool finished = false;
    bool cut = false;
    std::size_t cutters_left = 0;
    std::uint8_t was_oriented = 0;

    // The levels' cells double in size from the first one's up to one cell for all: a face or an
    // edge sits in the first level where its box spans few cells, so that a long sliver across a
    // wall is not entered in thousands of cells.
    struct Level {
        Grid grid;
        // Per axis, the faces whose normals have a part along it: a ray along an axis crosses no
        // other face, and most faces of a building lie parallel to two of the axes. A face leaves
        // its cells when a query near it meets it dead.
        std::vector<std::vector<std::uint32_t>> face_cells[3];
        // How many entries face_cells holds in each cell and in the cells of the finer levels
        // under it: a ray walks down from the one cell of the last level into those that hold any.
        std::vector<std::uint32_t> below[3];
        std::vector<std::vector<std::uint32_t>> edge_cells;
    };

    void count_below(std::size_t level, int axis, const int c[3], std::int64_t change) {
        int k[3] = {c[0], c[1], c[2]};
        for (std::size_t l = level; l < levels.size(); ++l) {
            std::uint32_t& n = levels[l].below[axis][levels[l].grid.index(k)];
            n = static_cast<std::uint32_t>(std::int64_t{n} + change);
            for (int& i : k)
                i /= 2;
        }
    }
    std::vector<Level> levels;
    std::vector<Face_Slot> faces;
    std::vector<std::uint32_t> face_everywhere;
    // The same faces as a ray of finite direction can cross them: per axis those whose finite
    // normals have a part along it (a ray along x crosses none of the slivers a wall's front
    // face is cut into around its openings), and last those whose normals are not finite.
    std::vector<std::uint32_t> ray_everywhere[4];
    std::uint32_t alive_faces = 0;
    // A face's place in the list is sign times its key; the keys in use lie in [low_key, high_key]
    // as read now.
    std::int64_t sign = 1, low_key = 0, high_key = -1;
    double max_abs = 0;

    std::vector<Edge_Slot> edges;
    std::vector<std::uint32_t> edge_everywhere;
    std::uint32_t alive_edges = 0;
    std::int64_t low_edge_key = 0;

    // The bounds of the faces and, per side, how many faces reach it: a side is found again only
    // when the last face on it goes.
    BoundingBox bounds;
    std::uint32_t on_min[3] = {0, 0, 0}, on_max[3] = {0, 0, 0};
    bool bounds_stale = false;

    // Each query marks the slots it has met with its own number, so that a slot met in several
    // cells is taken once.
    mutable std::vector<std::uint32_t> met;
    mutable std::uint32_t query = 0;
    mutable std::vector<std::uint32_t> found;
    struct Hit {
        std::int64_t place;
        Vector3d point;
        bool operator<(const Hit& other) const { return place < other.place; }
    };
    mutable std::vector<Hit> ray_hits, second_ray_hits;
    mutable std::vector<std::pair<std::int64_t, std::uint32_t>> ordered;
    mutable std::vector<Vector3d> hits;
    mutable Crossing_Scratch scratch;
    mutable std::uint64_t ray_faces_met = 0, ray_parallel_faces_met = 0;
    // Kept while the series holds the faces, for a series of ray_lines_min_cutters cuts or more.
    bool lines_wanted = false;
    mutable std::optional<detail::Ray_Lines> lines;
    std::uint64_t lines_answered = 0, lines_looked_at = 0;

    Impl(Solid& s, int worker) : solid(s), worker_index(worker) {}

    std::int64_t place(const Face_Slot& f) const { return sign * f.key; }

    static bool can_hold(const Solid& s) {
        return s.face_count >= detail::large_difference_faces && !s.edges.empty() &&
               s.edges.size() % 2 == 0 && s.polyline == 0 && s.edge_set_method == 0 && !s.uncut &&
               (main_config == nullptr || !main_config->use_remesh);
    }

    void widen_bounds(const Face& f) {
        for (int a = 0; a < 3; ++a) {
            double* lo = a == 0 ? &bounds.min.x : (a == 1 ? &bounds.min.y : &bounds.min.z);
            double* hi = a == 0 ? &bounds.max.x : (a == 1 ? &bounds.max.y : &bounds.max.z);
            const double m = corner_min(f, a), n = corner_max(f, a);
            if (m < *lo) {
                *lo = m;
                on_min[a] = 1;
            } else if (m == *lo) {
                ++on_min[a];
            }
            if (n > *hi) {
                *hi = n;
                on_max[a] = 1;
            } else if (n == *hi) {
                ++on_max[a];
            }
        }
    }

    void narrow_bounds(const Face& f) {
        for (int a = 0; a < 3; ++a) {
            const double lo = coordinate(bounds.min, a), hi = coordinate(bounds.max, a);
            if (corner_min(f, a) == lo && --on_min[a] == 0) bounds_stale = true;
            if (corner_max(f, a) == hi && --on_max[a] == 0) bounds_stale = true;
        }
    }

    void refresh_bounds() {
        bounds = BoundingBox();
        for (int a = 0; a < 3; ++a)
            on_min[a] = on_max[a] = 0;
        for (const Face_Slot& f : faces)
            if (f.alive) widen_bounds(*f.face);
        bounds_stale = false;
    }

    void add_face(Face* f, std::int64_t key) {
        Face_Slot s{f->normal.x, f->normal.y, f->normal.z, dot_float_double(f->normal, f->p0),
                    f,           {},          {},          {},
                    {},          key,         true,        false};
        detail::face_reach(*f, s.low, s.high);
        BoundingBox box;
        box.include(f->p0);
        box.include(f->p1);
        box.include(f->p2);
        s.box_min = box.min;
        s.box_max = box.max;
        s.everywhere = !finite_within(s.low, s.high) || !std::isfinite(s.nx) || !std::isfinite(s.ny) ||
                       !std::isfinite(s.nz) || !std::isfinite(s.offset);
        const auto slot = static_cast<std::uint32_t>(faces.size());
        faces.push_back(s);
        ++alive_faces;
        widen_bounds(*f);
        const bool along[3] = {s.nx != 0, s.ny != 0, s.nz != 0};
        if (s.everywhere || !(along[0] || along[1] || along[2])) {
            face_everywhere.push_back(slot);
            if (!s.everywhere) return; // its normal is 0: no ray crosses it
            const bool finite_normal = std::isfinite(s.nx) && std::isfinite(s.ny) && std::isfinite(s.nz);
            for (int a = 0; a < 3; ++a)
                if (along[a] && finite_normal) ray_everywhere[a].push_back(slot);
            if (!finite_normal) ray_everywhere[3].push_back(slot);
            return;
        }
        max_abs = std::max({max_abs, largest_abs(s.low), largest_abs(s.high)});
        Level& level = level_for(s.low, s.high);
        const auto at = static_cast<std::size_t>(&level - levels.data());
        for (int a = 0; a < 3; ++a)
            if (along[a])
                level.grid.each_cell_at(s.low, s.high, [&](std::size_t cell, const int* c) {
                    level.face_cells[a][cell].push_back(slot);
                    count_below(at, a, c, 1);
                });
    }

    void remove_face(std::uint32_t slot) {
        if (lines) lines->removed(slot);
        Face_Slot& s = faces[slot];
        narrow_bounds(*s.face);
        free_face(s.face);
        s.face = nullptr;
        s.alive = false;
        --alive_faces;
    }

    void add_edge(const Vector3d& a, const Vector3d& b, std::int64_t key) {
        Edge_Slot e{a, b, key, true, false};
        const Vector3d lo(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
        const Vector3d hi(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
        e.everywhere = !finite_within(lo, hi);
        const auto slot = static_cast<std::uint32_t>(edges.size());
        edges.push_back(e);
        ++alive_edges;
        if (e.everywhere)
            edge_everywhere.push_back(slot);
        else {
            Level& level = level_for(lo, hi);
            level.grid.each_cell(lo, hi, [&](std::size_t c) { level.edge_cells[c].push_back(slot); });
        }
    }

    // Drops the dead slots of a cell.
    template <class Slots> static void compact(std::vector<std::uint32_t>& cell, const Slots& slots) {
        cell.erase(std::remove_if(cell.begin(), cell.end(), [&](std::uint32_t i) { return !slots[i].alive; }),
                   cell.end());
    }

    void remove_edge(std::uint32_t slot) {
        edges[slot].alive = false;
        --alive_edges;
    }

    void plan_levels(const BoundingBox& box, std::size_t target) {
        levels.clear();
        Grid grid;
        grid.plan(box.min, box.max, target);
        for (;;) {
            Level& level = levels.emplace_back();
            level.grid = grid;
            for (auto& cells : level.face_cells)
                cells.assign(grid.cells(), {});
            for (auto& counts : level.below)
                counts.assign(grid.cells(), 0);
            level.edge_cells.assign(grid.cells(), {});
            if (grid.cells() == 1) break;
            for (int a = 0; a < 3; ++a) {
                grid.count[a] = (grid.count[a] + 1) / 2;
                grid.size[a] *= 2;
            }
        }
    }

    // The first level where the box spans at most 4 cells along every axis (the last holds all).
    Level& level_for(const Vector3d& low, const Vector3d& high) {
        for (Level& level : levels) {
            bool few = true;
            for (int a = 0; a < 3 && few; ++a)
                few = level.grid.cell_of(a, coordinate(high, a)) - level.grid.cell_of(a, coordinate(low, a)) <
                      4;
            if (few) return level;
        }
        return levels.back();
    }

    void take() {
        const std::size_t cutters = cutters_left;
        was_oriented = solid.oriented;
        BoundingBox box;
        for (const Face* f = solid.first_face; f; f = f->next) {
            Vector3d low, high;
            detail::face_reach(*f, low, high);
            if (!finite_within(low, high)) continue;
            box.include(low);
            box.include(high);
        }
        if (box.is_empty()) box = BoundingBox{{0, 0, 0}, {1, 1, 1}};
        plan_levels(box, std::clamp<std::size_t>(cutters * 16, 64, std::size_t{1} << 18));
        faces.reserve(std::size_t{solid.face_count} * 2);
        std::int64_t key = 0;
        Face* f = std::exchange(solid.first_face, nullptr);
        solid.face_count = 0;
        while (f) {
            Face* const next = f->next;
            f->next = nullptr;
            add_face(f, key++);
            f = next;
        }
        sign = 1;
        low_key = 0;
        high_key = key - 1;
        std::int64_t edge_key = 0;
        for (std::size_t i = 0; i + 1 < solid.edges.size(); i += 2)
            add_edge(solid.edges[i], solid.edges[i + 1], edge_key++);
        low_edge_key = 0;
        solid.edges.clear();
        holding = true;
        if (lines_wanted) start_lines();
    }

    // The lines' sphere holds the faces' box, which no later cut widens.
    void start_lines() const {
        lines.reset();
        if (bounds.is_empty()) return;
        const Vector3d centre = Vector3d::scaled(bounds.min + bounds.max, 0.5);
        const double radius = 1.001 * distance(bounds.min, bounds.max) / 2 + 1e-9 * (1 + max_abs);
        if (std::isfinite(radius) && finite_within(bounds.min, bounds.max))
            lines.emplace(max_abs, centre, radius);
    }

    // Links the faces of the slots, in their order, as the solid's face list.
    template <class Slots, class Slot_Of> void link_faces(Solid& into, const Slots& slots, Slot_Of slot_of) {
        Face* last = nullptr;
        for (const auto& entry : slots) {
            Face* f = faces[slot_of(entry)].face;
            f->next = nullptr;
            if (last)
                last->next = f;
            else
                into.first_face = f;
            last = f;
        }
        into.face_count = static_cast<std::uint32_t>(slots.size());
    }

    void give_back() {
        if (!holding) return;
        ordered.clear();
        for (std::uint32_t i = 0; i < faces.size(); ++i)
            if (faces[i].alive) ordered.emplace_back(place(faces[i]), i);
        std::sort(ordered.begin(), ordered.end());
        link_faces(solid, ordered, [](const auto& entry) { return entry.second; });
        ordered.clear();
        for (std::uint32_t i = 0; i < edges.size(); ++i)
            if (edges[i].alive) ordered.emplace_back(edges[i].key, i);
        std::sort(ordered.begin(), ordered.end());
        solid.edges.clear();
        solid.edges.reserve(ordered.size() * 2);
        for (const auto& [key, slot] : ordered) {
            solid.edges.push_back(edges[slot].a);
            solid.edges.push_back(edges[slot].b);
        }
        solid.edges.pack();
        if (cut) detail::finish_flags(solid, was_oriented);
        solid.reset_bounds();
        faces.clear();
        edges.clear();
        levels.clear();
        face_everywhere.clear();
        for (auto& list : ray_everywhere)
            list.clear();
        edge_everywhere.clear();
        if (lines) {
            lines_answered += lines->answered();
            lines_looked_at += lines->faces_looked_at();
        }
        lines.reset();
        holding = false;
    }

    // Meets the live faces of the cells a ray from p along d comes within w of, among those
    // whose normals have a part along axis, from cell c of level l down.
    void ray_cells(int axis, std::size_t l, const int c[3], const double p[3], const double d[3],
                   double w) const {
        const Level& level = levels[l];
        const std::size_t cell = level.grid.index(c);
        if (level.below[axis][cell] == 0 || !level.grid.ray_meets(c, p, d, w)) return;
        for (std::uint32_t slot : level.face_cells[axis][cell])
            meet(slot);
        if (l == 0) return;
        const Grid& finer = levels[l - 1].grid;
        int k[3];
        for (k[2] = 2 * c[2]; k[2] <= std::min(2 * c[2] + 1, finer.count[2] - 1); ++k[2])
            for (k[1] = 2 * c[1]; k[1] <= std::min(2 * c[1] + 1, finer.count[1] - 1); ++k[1])
                for (k[0] = 2 * c[0]; k[0] <= std::min(2 * c[0] + 1, finer.count[0] - 1); ++k[0])
                    ray_cells(axis, l - 1, k, p, d, w);
    }

    // The reach is widened by more than the rounding of the ray's computed points and of the
    // cells' walls strays from the exact ones.
    void ray_cells(const Vector3d& p, const Vector3d& d, double reach, const bool along[3]) const {
        const double w = reach + rounding_margin * (max_abs + largest_abs(p));
        const double pa[3] = {p.x, p.y, p.z}, da[3] = {d.x, d.y, d.z};
        const int top[3] = {0, 0, 0};
        for (int a = 0; a < 3; ++a)
            if (along[a]) ray_cells(a, levels.size() - 1, top, pa, da, w);
    }

    void start_query() const {
        if (met.size() < faces.size()) met.resize(faces.size(), 0);
        if (++query == 0) {
            std::fill(met.begin(), met.end(), 0);
            query = 1;
        }
        found.clear();
    }

    void meet(std::uint32_t slot) const {
        if (met[slot] == query || !faces[slot].alive) return;
        met[slot] = query;
        found.push_back(slot);
    }

    // The query's slots with the faces outside the cells; everything when cells is false.
    void meet_the_rest(bool cells) const {
        if (!cells) {
            for (std::uint32_t i = 0; i < faces.size(); ++i)
                if (faces[i].alive) meet(i);
            return;
        }
        for (std::uint32_t slot : face_everywhere)
            meet(slot);
    }

    // The same for a ray of finite direction with parts along the axes marked: a face outside
    // the cells whose finite normal has no part along them lies parallel to the ray.
    void meet_the_rest(bool cells, const bool along[3]) const {
        if (!cells) return meet_the_rest(false);
        for (int a = 0; a < 4; ++a)
            if (a == 3 || along[a])
                for (std::uint32_t slot : ray_everywhere[a])
                    meet(slot);
    }

    // Meets the faces a ray from p along d can cross.
    void meet_ray(const Vector3d& p, const Vector3d& d, double slack) const {
        const bool cells = std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z) &&
                           (d.x != 0 || d.y != 0 || d.z != 0) && largest_abs(p) <= bounded_coordinate;
        const bool along[3] = {d.x != 0, d.y != 0, d.z != 0};
        if (cells) ray_cells(p, d, slack, along);
        meet_the_rest(cells, along);
    }

    // Meets the faces the rays from p and from q along d can cross. A piece's two test points lie
    // on one line along its normal: the cells are then walked once, from the point behind, within
    // the reach of both widened by how far the other lies off that ray; the ray from the point
    // ahead runs within that of the ray from the one behind.
    void meet_rays(const Vector3d& p, const Vector3d& q, const Vector3d& d, double p_slack,
                   double q_slack) const {
        const bool cells = std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z) &&
                           (d.x != 0 || d.y != 0 || d.z != 0) && largest_abs(p) <= bounded_coordinate &&
                           largest_abs(q) <= bounded_coordinate;
        if (cells) {
            const Vector3d gap = p - q;
            const double s = gap.dot(d) / d.dot(d);
            const double off = largest_abs(gap - Vector3d::scaled(d, s));
            const double scale = largest_abs(p) + largest_abs(q);
            if (std::isfinite(s) && off <= rounding_margin * (max_abs + scale)) {
                const bool along[3] = {d.x != 0, d.y != 0, d.z != 0};
                const double reach = std::max(p_slack, q_slack) + 2 * off + rounding_margin * scale;
                ray_cells(s >= 0 ? q : p, d, reach, along);
                meet_the_rest(true, along);
                return;
            }
        }
        meet_ray(p, d, p_slack);
        meet_ray(q, d, q_slack);
    }

    // Whether a ray that crossed the faces of these hits ends inside, the hits counted in the
    // list's order.
    bool inside_after(std::vector<Hit>& crossed) const {
        std::sort(crossed.begin(), crossed.end());
        hits.clear();
        for (const Hit& hit : crossed)
            hits.push_back(hit.point);
        return detail::crossings_inside(hits, scratch);
    }

    // Parity_Faces::contains_points over the faces as they are. A point on a kept line is answered
    // from it; the others' rays meet their faces through the cells, and a ray that met many has
    // its line kept.
    void contains_points(const Vector3d& p, const Vector3d& q, const Vector3f& direction, bool& p_inside,
                         bool& q_inside) const {
        if (!lines) return walk_rays(p, q, direction, p_inside, q_inside);
        bool p_on_line = lines->inside(faces, sign, max_abs, p, direction, p_inside, scratch);
        bool q_on_line = lines->inside(faces, sign, max_abs, q, direction, q_inside, scratch);
        if (p_on_line && q_on_line) return;
        bool p_walked = false, q_walked = false;
        walk_rays(p, q, direction, p_walked, q_walked);
        if (!p_on_line) p_inside = p_walked;
        if (!q_on_line) q_inside = q_walked;
        if (found.size() < long_ray_faces) return;
        if (!p_on_line) keep_line(p, direction);
        // q's line is mostly p's, kept now.
        if (!q_on_line && !lines->holds(q, direction)) keep_line(q, direction);
    }

    // Keeps the line through p along direction, its faces met by a walk both ways.
    void keep_line(const Vector3d& p, const Vector3f& direction) const {
        const Vector3d d(direction.x, direction.y, direction.z);
        if (!lines->room() || !std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.z) ||
            !(d.x != 0 || d.y != 0 || d.z != 0) || !(largest_abs(p) <= bounded_coordinate))
            return;
        // Every face near the line: a ray of a direction a little off the line's meets faces
        // parallel to the line too.
        const bool along[3] = {true, true, true};
        const double reach = lines->walk_reach(p, max_abs);
        start_query();
        ray_cells(p, d, reach, along);
        ray_cells(p, Vector3d(-d.x, -d.y, -d.z), reach, along);
        meet_the_rest(true, along);
        lines->keep(faces, max_abs, p, direction, found);
    }

    // The faces the rays from p and q along the direction cross are found in any order, in one
    // query for both, and each point's hits counted in the list's order.
    void walk_rays(const Vector3d& p, const Vector3d& q, const Vector3f& direction, bool& p_inside,
                   bool& q_inside) const {
        const Vector3d d(direction.x, direction.y, direction.z);
        const double p_slack = detail::start_slack(p), q_slack = detail::start_slack(q);
        start_query();
        meet_rays(p, q, d, p_slack, q_slack);
        ray_hits.clear();
        second_ray_hits.clear();
        ray_faces_met += found.size();
        for (std::uint32_t slot : found) {
            const Face_Slot& e = faces[slot];
            const double a = e.nx * d.x + e.ny * d.y + e.nz * d.z;
            if (a == 0) {
                ++ray_parallel_faces_met;
                continue;
            }
            Vector3d h;
            if (detail::parity_hit(e, a, p, d, p_slack, h)) ray_hits.push_back(Hit{place(e), h});
            if (detail::parity_hit(e, a, q, d, q_slack, h)) second_ray_hits.push_back(Hit{place(e), h});
        }
        p_inside = inside_after(ray_hits);
        q_inside = inside_after(second_ray_hits);
    }

    // The faces of the near part, in the order Solid::partition_by_box leaves them.
    void near_faces(const Vector3d& box_min, const Vector3d& box_max, bool cells,
                    std::vector<std::uint32_t>& out) {
        start_query();
        if (cells) {
            for (std::size_t l = 0; l < levels.size(); ++l) {
                Level& level = levels[l];
                level.grid.each_cell_at(box_min, box_max, [&](std::size_t cell, const int* c) {
                    for (int a = 0; a < 3; ++a) {
                        std::vector<std::uint32_t>& entries = level.face_cells[a][cell];
                        const std::size_t before = entries.size();
                        compact(entries, faces);
                        if (entries.size() != before)
                            count_below(l, a, c, -static_cast<std::int64_t>(before - entries.size()));
                        for (std::uint32_t slot : entries)
                            meet(slot);
                    }
                });
            }
            compact(face_everywhere, faces);
            for (auto& list : ray_everywhere)
                compact(list, faces);
        }
        meet_the_rest(cells);
        ordered.clear();
        for (std::uint32_t slot : found) {
            const Face_Slot& s = faces[slot];
            if (detail::boxes_overlap_strictly(box_min, box_max, s.box_min, s.box_max))
                ordered.emplace_back(place(s), slot);
        }
        std::sort(ordered.begin(), ordered.end());
        out.clear();
        for (auto it = ordered.rbegin(); it != ordered.rend(); ++it)
            out.push_back(it->second);
    }

    void edges_near(const Vector3d& box_min, const Vector3d& box_max, bool cells,
                    std::vector<std::uint32_t>& out) {
        out.clear();
        const auto test = [&](std::uint32_t slot) {
            const Edge_Slot& e = edges[slot];
            if (!detail::segment_clear_of_box(e.a, e.b, box_min, box_max)) out.push_back(slot);
        };
        if (cells) {
            for (Level& level : levels)
                level.grid.each_cell(box_min, box_max, [&](std::size_t c) {
                    compact(level.edge_cells[c], edges);
                    for (std::uint32_t slot : level.edge_cells[c])
                        test(slot);
                });
            compact(edge_everywhere, edges);
            for (std::uint32_t slot : edge_everywhere)
                test(slot);
            std::sort(out.begin(), out.end());
            out.erase(std::unique(out.begin(), out.end()), out.end());
        } else {
            for (std::uint32_t i = 0; i < edges.size(); ++i)
                if (edges[i].alive) test(i);
        }
    }

    void subtract(Solid& other);
};

namespace {

// Lends the series' near faces to a solid for the splits, and takes them back on every path.
struct Lent_Faces {
    Solid& solid;
    ~Lent_Faces() {
        solid.first_face = nullptr;
        solid.face_count = 0;
    }
};

} // namespace

// Solid::boolean_operation's large difference, with with_edges and the faces valid, followed by
// Solid::subtract's removal of the invalid new faces.
void Difference_Series::Impl::subtract(Solid& other) {
    if (cutters_left > 0) --cutters_left;
    if (holding && (alive_faces < detail::large_difference_faces || alive_edges == 0)) give_back();
    if (!holding) {
        solid.subtract(other, worker_index, true, true);
        if (!finished && cutters_left > 0 && can_hold(solid)) take();
        return;
    }
    Vector3d box_min, box_max;
    if (!other.get_bounds(box_min, box_max)) {
        cut = true;
        return;
    }
    detail::enlarge_box(box_min, box_max);
    const bool cells = finite_within(box_min, box_max);
    std::vector<std::uint32_t> near_slots, edge_slots;
    near_faces(box_min, box_max, cells, near_slots);
    edges_near(box_min, box_max, cells, edge_slots);

    Solid near, a, b, part;
    {
        Lent_Faces lent{near};
        link_faces(near, near_slots, [](std::uint32_t slot) { return slot; });
        Solid::split_copy(near, other, a);
        Solid::split_copy(other, near, b);
    }
    const int kind = boolean_difference;
    if (a.first_face) {
        const Parity_Faces against(other);
        detail::filter_faces(a, [&](const Face& piece) {
            Vector3d c;
            piece.centroid(c);
            return detail::keep_first_piece(kind, detail::test_sides(against, c, piece.normal));
        });
    }
    if (b.first_face) {
        detail::filter_faces(b, [&](const Face& q) {
            return detail::keep_second_piece(kind, detail::sample_second_piece(*this, q, b.face_count, kind));
        });
    }
    part.take_faces(a);
    b.flip_faces();
    part.move_faces_from(b);
    part.compute_edges(worker_index);
    part.remove_invalid_faces();

    // From here on nothing is tested: the new faces and edges replace those near the operand.
    // Grown by doubling: room made to the size alone copied every slot at every cut.
    if (faces.capacity() < faces.size() + part.face_count)
        faces.reserve(std::max(faces.size() + part.face_count, 2 * faces.capacity()));
    if (edges.capacity() < edges.size() + part.edges.size() / 2)
        edges.reserve(std::max(edges.size() + part.edges.size() / 2, 2 * edges.capacity()));
    for (std::uint32_t slot : edge_slots)
        remove_edge(slot);
    const auto new_edges = static_cast<std::int64_t>(part.edges.size() / 2);
    low_edge_key -= new_edges;
    for (std::int64_t i = 0; i < new_edges; ++i)
        add_edge(part.edges[std::size_t(2 * i)], part.edges[std::size_t(2 * i + 1)], low_edge_key + i);
    for (std::uint32_t slot : near_slots)
        remove_face(slot);
    // The kept faces follow the new ones in the reverse of their order.
    sign = -sign;
    std::tie(low_key, high_key) = std::pair(-high_key, -low_key);
    const std::int64_t count = part.face_count;
    std::int64_t place_key = low_key - count;
    low_key = place_key;
    Face* f = std::exchange(part.first_face, nullptr);
    part.face_count = 0;
    while (f) {
        Face* const next = f->next;
        f->next = nullptr;
        add_face(f, sign * place_key++);
        f = next;
    }
    cut = true;
    // A small mesh is cut whole again, and a mesh without edges has them all found again.
    if (alive_faces < detail::large_difference_faces || alive_edges == 0) give_back();
}

Difference_Series::Difference_Series(Solid& solid, int worker_index, std::size_t cutters)
    : impl_(std::make_unique<Impl>(solid, worker_index)) {
    impl_->cutters_left = cutters;
    impl_->lines_wanted = cutters >= ray_lines_min_cutters;
    if (Impl::can_hold(solid)) impl_->take();
}

Difference_Series::~Difference_Series() {
    finish();
}

bool Difference_Series::get_bounds(Vector3d& min, Vector3d& max) {
    if (!impl_->holding) {
        impl_->solid.reset_bounds();
        return impl_->solid.get_bounds(min, max);
    }
    if (impl_->bounds_stale) impl_->refresh_bounds();
    min = impl_->bounds.min;
    max = impl_->bounds.max;
    return true;
}

void Difference_Series::subtract(Solid& other) {
    impl_->subtract(other);
}

void Difference_Series::finish() {
    impl_->give_back();
    impl_->finished = true;
}

bool Difference_Series::holds_faces() const {
    return impl_->holding;
}

std::uint64_t Difference_Series::faces_met_by_rays() const {
    return impl_->ray_faces_met + impl_->lines_looked_at +
           (impl_->lines ? impl_->lines->faces_looked_at() : 0);
}

std::uint64_t Difference_Series::parallel_faces_met_by_rays() const {
    return impl_->ray_parallel_faces_met;
}

void Difference_Series::keep_ray_lines(bool keep) {
    impl_->lines_wanted = keep;
    if (!keep && impl_->lines) {
        impl_->lines_answered += impl_->lines->answered();
        impl_->lines_looked_at += impl_->lines->faces_looked_at();
        impl_->lines.reset();
    }
    if (keep && impl_->holding && !impl_->lines) impl_->start_lines();
}

std::uint64_t Difference_Series::rays_answered_from_lines() const {
    return impl_->lines_answered + (impl_->lines ? impl_->lines->answered() : 0);
}

} // namespace OpenGL
