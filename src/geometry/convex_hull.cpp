// Quickhull over a point set, kept only as far as the box of a placed mesh needs it: which points
// may be extreme. A point is dropped only when it lies inside the hull found so far by more than
// the keep margin, so every error of the search keeps points instead of losing them, and a search
// that goes wrong (a horizon that does not close) gives the whole set back.
#include "geometry/convex_hull.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace OpenGL {

namespace {

constexpr std::size_t smallest_hull_set = 16;
// Fractions of the set's size: a point counts as outside a face beyond the first and is kept
// when it lies closer than the second to some face (rounding of the placed coordinates is far
// below it, so a dropped point can never give a larger coordinate than a kept one).
constexpr double outside_fraction = 1e-10;
constexpr double keep_fraction = 1e-7;

// A face's points outside it and near it are lists threaded through the points (a point lies in at
// most one list at a time), appended at the tail: the order of each list is the order of its
// appends, as the searches below read it.
struct Point_List {
    int head = -1;
    int tail = -1;
    bool empty() const { return head < 0; }
};

// The corners after the plane, so that the face takes 64 bytes instead of 72: a search keeps
// every face it made, some 2.4 for each point of a furniture export's meshes.
struct Hull_Face {
    Vector3d normal{0, 0, 0};
    double offset = 0; // normal . x of the points of the plane
    int v[3] = {0, 0, 0};
    Point_List outside;
    Point_List near; // inside, but within the keep margin of this face
    bool alive = true;
};

uint64_t edge_key(int a, int b) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
}

// The face on the left of each directed edge of the live faces, by open addressing (the table at
// most half full, removals shifting the entries behind them back): the map of edges was most of
// the search's time on meshes whose every corner lies on the hull.
class Edge_Table {
public:
    explicit Edge_Table(std::size_t edges) {
        std::size_t slots = 64;
        while (slots < 2 * edges)
            slots *= 2;
        keys_.assign(slots, empty_key);
        faces_.assign(slots, -1);
        mask_ = slots - 1;
    }
    // False when the edge is there already.
    bool insert(uint64_t key, int face) {
        if (2 * (count_ + 1) > keys_.size()) grow();
        std::size_t slot = home(key);
        for (; keys_[slot] != empty_key; slot = (slot + 1) & mask_)
            if (keys_[slot] == key) return false;
        keys_[slot] = key;
        faces_[slot] = face;
        ++count_;
        return true;
    }
    int find(uint64_t key) const {
        for (std::size_t slot = home(key); keys_[slot] != empty_key; slot = (slot + 1) & mask_)
            if (keys_[slot] == key) return faces_[slot];
        return -1;
    }
    void erase(uint64_t key) {
        std::size_t slot = home(key);
        for (; keys_[slot] != key; slot = (slot + 1) & mask_)
            if (keys_[slot] == empty_key) return;
        // Backward shift: every entry after the hole that may sit there moves into it.
        std::size_t hole = slot;
        for (std::size_t next = (hole + 1) & mask_; keys_[next] != empty_key; next = (next + 1) & mask_) {
            const std::size_t want = home(keys_[next]);
            if (((next - want) & mask_) >= ((next - hole) & mask_)) {
                keys_[hole] = keys_[next];
                faces_[hole] = faces_[next];
                hole = next;
            }
        }
        keys_[hole] = empty_key;
        faces_[hole] = -1;
        --count_;
    }

private:
    // Corners are indices of at most 2^31 - 1, so no edge's key has all bits set.
    static constexpr uint64_t empty_key = ~uint64_t{0};
    std::size_t home(uint64_t key) const {
        key = (key ^ (key >> 31)) * 0x9e3779b97f4a7c15ull;
        return static_cast<std::size_t>(key ^ (key >> 29)) & mask_;
    }
    void grow() {
        std::vector<uint64_t> keys = std::move(keys_);
        std::vector<int> faces = std::move(faces_);
        keys_.assign(2 * keys.size(), empty_key);
        faces_.assign(2 * keys.size(), -1);
        mask_ = keys_.size() - 1;
        count_ = 0;
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] != empty_key) insert(keys[i], faces[i]);
    }
    std::vector<uint64_t> keys_;
    std::vector<int> faces_;
    std::size_t mask_ = 0;
    std::size_t count_ = 0;
};

class Quick_Hull {
public:
    // The edge table starts with room for three live edges a point and grows past them: a hull
    // whose every point is a corner has six, but on a furniture export's meshes (a third of the
    // points on the hull) the most at once was under two, and the table's first touch was the
    // search's largest scratch, some 200 KB for each of the meshes gathered at once beside the
    // crease searches.
    explicit Quick_Hull(const std::vector<Vector3d>& points)
        : p_(points), keep_(points.size(), 0), next_(points.size(), -1), edges_(3 * points.size() + 12),
          stamp_(0) {
        faces_.reserve(4 * points.size() + 16);
    }

    // False when the set spans no volume or the search fails; the caller keeps every point then.
    bool run() {
        if (!set_tolerances()) return false;
        int a = 0, b = 0, c = 0, d = 0;
        if (!first_tetrahedron(a, b, c, d)) return false;
        start(a, b, c, d);
        if (failed_) return false;
        const std::size_t limit = 4 * p_.size() + 16;
        std::size_t steps = 0;
        while (!pending_.empty()) {
            const int f = pending_.back();
            pending_.pop_back();
            if (!faces_[static_cast<std::size_t>(f)].alive ||
                faces_[static_cast<std::size_t>(f)].outside.empty())
                continue;
            if (++steps > limit || !add_point(f)) return false;
        }
        return true;
    }

    // The numbers of the points that can bound the set, in increasing order.
    std::vector<std::uint32_t> candidate_numbers() {
        for (const Hull_Face& f : faces_)
            if (f.alive) {
                for (int v : f.v)
                    keep_[static_cast<std::size_t>(v)] = 1;
                for (int i = f.near.head; i >= 0; i = next_[static_cast<std::size_t>(i)])
                    keep_[static_cast<std::size_t>(i)] = 1;
            }
        // Made at its size: pushed one by one, a list held up to twice its room, and the values
        // once kept from it were 2.5 MB of a furniture export's peak instead of 1.3.
        std::vector<std::uint32_t> out;
        const auto left_out = std::count(keep_.begin(), keep_.end(), std::uint8_t{0});
        out.reserve(p_.size() - static_cast<std::size_t>(left_out));
        for (std::size_t i = 0; i < p_.size(); ++i)
            if (keep_[i] != 0) out.push_back(static_cast<std::uint32_t>(i));
        return out;
    }

private:
    double distance(const Hull_Face& f, int i) const {
        return f.normal.dot(p_[static_cast<std::size_t>(i)]) - f.offset;
    }

    void append(Point_List& list, int i) {
        next_[static_cast<std::size_t>(i)] = -1;
        if (list.tail < 0)
            list.head = i;
        else
            next_[static_cast<std::size_t>(list.tail)] = i;
        list.tail = i;
    }

    bool set_tolerances() {
        double size = 0;
        for (const Vector3d& q : p_)
            size = std::max({size, std::fabs(q.x), std::fabs(q.y), std::fabs(q.z)});
        if (!(size > 0) || !std::isfinite(size)) return false;
        outside_ = outside_fraction * size;
        keep_margin_ = keep_fraction * size;
        return true;
    }

    // The two points farthest apart along an axis, the point farthest from their line and the
    // point farthest from the plane of the three.
    bool first_tetrahedron(int& a, int& b, int& c, int& d) const {
        const int n = static_cast<int>(p_.size());
        double widest = -1;
        for (int axis = 0; axis < 3; ++axis) {
            double Vector3d::*const along = axis == 0 ? &Vector3d::x : axis == 1 ? &Vector3d::y : &Vector3d::z;
            int lo = 0, hi = 0;
            double low = at(0).*along, high = low;
            for (int i = 1; i < n; ++i) {
                const double v = at(i).*along;
                if (v < low) lo = i, low = v;
                if (v > high) hi = i, high = v;
            }
            const double w = high - low;
            if (w > widest) widest = w, a = lo, b = hi;
        }
        if (!(widest > keep_margin_)) return false;
        const Vector3d ab = at(b) - at(a);
        double farthest = -1;
        for (int i = 0; i < n; ++i) {
            const Vector3d q = cross(ab, at(i) - at(a));
            const double dist = q.dot(q);
            if (dist > farthest) farthest = dist, c = i;
        }
        const Vector3d normal = cross(ab, at(c) - at(a));
        const double normal_length = normal.length();
        if (!(std::sqrt(farthest) / ab.length() > keep_margin_) || !(normal_length > 0)) return false;
        farthest = -1;
        for (int i = 0; i < n; ++i) {
            const double dist = std::fabs(normal.dot(at(i) - at(a))) / normal_length;
            if (dist > farthest) farthest = dist, d = i;
        }
        return farthest > keep_margin_;
    }

    const Vector3d& at(int i) const { return p_[static_cast<std::size_t>(i)]; }

    // A face a, b, c counter-clockwise seen from outside; false for a degenerate one.
    bool make_face(int a, int b, int c, int& index) {
        Hull_Face f;
        f.v[0] = a, f.v[1] = b, f.v[2] = c;
        f.normal = cross(at(b) - at(a), at(c) - at(a));
        const double length = f.normal.length();
        if (!(length > 0)) return false;
        f.normal = Vector3d(f.normal.x / length, f.normal.y / length, f.normal.z / length);
        f.offset = f.normal.dot(at(a));
        index = static_cast<int>(faces_.size());
        faces_.push_back(f);
        for (int k = 0; k < 3; ++k)
            if (!edges_.insert(edge_key(f.v[k], f.v[(k + 1) % 3]), index)) return false;
        return true;
    }

    void start(int a, int b, int c, int d) {
        // Orient a, b, c so that d lies behind it.
        const Vector3d n = cross(at(b) - at(a), at(c) - at(a));
        if (n.dot(at(d) - at(a)) > 0) std::swap(b, c);
        int f[4];
        bool ok = make_face(a, b, c, f[0]) && make_face(a, d, b, f[1]) && make_face(b, d, c, f[2]) &&
                  make_face(c, d, a, f[3]);
        if (!ok) {
            failed_ = true;
            return;
        }
        std::vector<int> all;
        for (int i = 0; i < static_cast<int>(p_.size()); ++i)
            if (i != a && i != b && i != c && i != d) all.push_back(i);
        const std::vector<int> faces{f[0], f[1], f[2], f[3]};
        assign(all, faces, {});
    }

    // Gives every point to the first face it lies outside of. A point inside all of them is
    // remembered by the face (of these or of the extra ones) it lies nearest to when that is
    // within the keep margin, and dropped otherwise: the hull only grows, so it stays inside.
    void assign(const std::vector<int>& points, const std::vector<int>& faces, const std::vector<int>& extra) {
        for (int i : points) {
            double nearest = -DBL_MAX;
            int nearest_face = -1;
            bool placed = false;
            for (int f : faces) {
                Hull_Face& face = faces_[static_cast<std::size_t>(f)];
                const double dist = distance(face, i);
                if (dist > outside_) {
                    append(face.outside, i);
                    placed = true;
                    break;
                }
                if (dist > nearest) nearest = dist, nearest_face = f;
            }
            if (placed) continue;
            for (int f : extra) {
                const double dist = distance(faces_[static_cast<std::size_t>(f)], i);
                if (dist > nearest) nearest = dist, nearest_face = f;
            }
            if (nearest > -keep_margin_) append(faces_[static_cast<std::size_t>(nearest_face)].near, i);
        }
        for (int f : faces)
            if (!faces_[static_cast<std::size_t>(f)].outside.empty()) pending_.push_back(f);
    }

    int face_across(int a, int b) const { return edges_.find(edge_key(b, a)); }

    bool add_point(int first) {
        if (failed_) return false;
        const Hull_Face& seed = faces_[static_cast<std::size_t>(first)];
        int apex = seed.outside.head;
        double apex_distance = distance(seed, apex);
        for (int i = next_[static_cast<std::size_t>(apex)]; i >= 0; i = next_[static_cast<std::size_t>(i)])
            if (const double dist = distance(seed, i); dist > apex_distance) apex = i, apex_distance = dist;
        // The faces the apex sees, found from the first across their edges; the edges where a
        // seen face meets an unseen one are the horizon.
        ++stamp_;
        seen_.assign(1, first);
        horizon_faces_.clear();
        horizon_.clear();
        mark(first, 1);
        for (std::size_t k = 0; k < seen_.size(); ++k) {
            const Hull_Face& f = faces_[static_cast<std::size_t>(seen_[k])];
            for (int e = 0; e < 3; ++e) {
                const int a = f.v[e], b = f.v[(e + 1) % 3];
                const int g = face_across(a, b);
                if (g < 0) return false;
                const int state = mark_of(g);
                if (state == 0) {
                    const bool visible = distance(faces_[static_cast<std::size_t>(g)], apex) > outside_;
                    mark(g, visible ? 1 : 2);
                    if (visible) {
                        seen_.push_back(g);
                        continue;
                    }
                }
                if (mark_of(g) == 2) {
                    horizon_.emplace_back(a, b);
                    horizon_faces_.push_back(g);
                }
            }
        }
        orphans_.clear();
        for (int f : seen_) {
            Hull_Face& face = faces_[static_cast<std::size_t>(f)];
            face.alive = false;
            for (int e = 0; e < 3; ++e)
                edges_.erase(edge_key(face.v[e], face.v[(e + 1) % 3]));
            for (int i = face.outside.head; i >= 0; i = next_[static_cast<std::size_t>(i)])
                if (i != apex) orphans_.push_back(i);
            for (int i = face.near.head; i >= 0; i = next_[static_cast<std::size_t>(i)])
                orphans_.push_back(i);
            face.outside = {};
            face.near = {};
        }
        // Corners of the seen faces off the horizon now lie inside; they go the way of the points.
        ++stamp_;
        for (const auto& [a, b] : horizon_)
            mark_point(a);
        for (int f : seen_)
            for (int v : faces_[static_cast<std::size_t>(f)].v)
                if (!point_marked(v)) {
                    mark_point(v);
                    orphans_.push_back(v);
                }
        cone_.clear();
        for (const auto& [a, b] : horizon_) {
            int index = 0;
            if (!make_face(a, b, apex, index)) return false;
            cone_.push_back(index);
        }
        // A point may also lie nearest to an unseen face next to the horizon.
        assign(orphans_, cone_, horizon_faces_);
        return true;
    }

    void mark_point(int i) {
        if (point_marks_.size() < p_.size()) point_marks_.assign(p_.size(), 0);
        point_marks_[static_cast<std::size_t>(i)] = stamp_;
    }
    bool point_marked(int i) const {
        return static_cast<std::size_t>(i) < point_marks_.size() &&
               point_marks_[static_cast<std::size_t>(i)] == stamp_;
    }

    // A face's mark is its stamp times four plus its state (1 or 2), one word instead of a pair.
    void mark(int face, int state) {
        if (marks_.size() < faces_.size()) marks_.resize(faces_.size() * 2, 0);
        marks_[static_cast<std::size_t>(face)] = stamp_ * 4 + static_cast<uint64_t>(state);
    }
    int mark_of(int face) const {
        if (static_cast<std::size_t>(face) >= marks_.size()) return 0;
        const uint64_t m = marks_[static_cast<std::size_t>(face)];
        return m / 4 == stamp_ ? static_cast<int>(m % 4) : 0;
    }

    const std::vector<Vector3d>& p_;
    std::vector<uint8_t> keep_;
    std::vector<int> next_; // the next point of the list a point is in
    std::vector<Hull_Face> faces_;
    Edge_Table edges_;
    std::vector<int> pending_;
    std::vector<uint64_t> marks_;
    std::vector<uint64_t> point_marks_;
    // The last added point's seen faces, horizon, points to assign again and new faces.
    std::vector<int> seen_, horizon_faces_, orphans_, cone_;
    std::vector<std::pair<int, int>> horizon_;
    uint64_t stamp_;
    double outside_ = 0;
    double keep_margin_ = 0;
    bool failed_ = false;
};

} // namespace

std::vector<std::uint32_t> hull_candidate_numbers(const std::vector<Vector3d>& points) {
    if (points.size() >= smallest_hull_set && points.size() <= UINT32_MAX) {
        Quick_Hull hull(points);
        if (hull.run()) return hull.candidate_numbers();
    }
    std::vector<std::uint32_t> all(points.size());
    std::iota(all.begin(), all.end(), std::uint32_t{0});
    return all;
}

std::vector<Vector3d> hull_candidates(const std::vector<Vector3d>& points) {
    if (points.size() < smallest_hull_set) return points;
    const std::vector<std::uint32_t> kept = hull_candidate_numbers(points);
    std::vector<Vector3d> out;
    out.reserve(kept.size());
    for (std::uint32_t k : kept)
        out.push_back(points[k]);
    return out;
}

} // namespace OpenGL
