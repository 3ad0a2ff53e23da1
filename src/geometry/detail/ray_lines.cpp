// Kept test-ray lines of a series of cuts. A wall of n slits in a row has its slits' side faces
// tested along the row, each ray crossing two faces of every slit cut before it: n squared
// crossings, counted one by one, were nearly all of a long row's cut. A kept line holds its
// crossings sorted along it and is brought up to date with the faces each cut adds and removes,
// so a ray on it pays for the crossings near its start and the doubtful ones only.
//
// Why the answer is the ray's own: a ray from a point p within the tube about the line crosses a
// face's plane within sigma of where the line does, at a point within a known distance of the
// line's. Where the face test holds (or fails) for every point that near, and the crossing lies
// clearly before or after p, the ray's own test gives the same; where no other crossing comes
// within near_equal reach of it, Parity_Faces' count skips it never and it makes no other hit be
// skipped. Those crossings are counted from the line; every other one is tested from p, in the
// faces' order, as the ray test tests it.
#include "geometry/detail/ray_lines.h"

#include "geometry/detail/boolean_steps.h"
#include "geometry/face.h"
#include "geometry/solid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace OpenGL::detail {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
// The tube a ray must start in, and the rounding every bound below is widened by, both as parts
// of the largest coordinate: points of one line computed from different pieces stray by a few
// units of the last place (about 1e-16 of their coordinates). The tube (whose width the sure
// crossings' reach follows) holds those with room to spare, 2^-40 of the coordinates. At a
// billionth of them (0.25 mm at 1E6 m, sure crossings 7 mm wide there) the two sides of a slit
// 0.01 wide came within each other's reach, their crossings were tested from every ray's start,
// and a row of 300 slits took twice the time it takes at the origin. A narrower tube answers
// fewer rays from a line, never another way.
constexpr double tube_part = coordinate_rounding;
constexpr double rounding_part = 1e-13;
// A ray is taken for the line's when its direction differs by this at most along each axis: the
// float normals of the faces of one row of openings, turned off the axes, differ in their last
// places (about 6e-8).
constexpr double direction_tolerance = 2.5e-7;
// A crossing is taken from the line only when a ray in the tube crosses within this many of the
// tube's widths of it (the face makes an angle of 1/8 or more with the line).
constexpr double sure_widths = 16;
// Two hits closer than 1e-6 are near_equal; a crossing is isolated when the rays' hits stay
// further than this from every other crossing's.
constexpr double near_equal_gap = 1.5e-6;
constexpr std::size_t max_lines = 256;
constexpr std::size_t max_pending = 64;

double largest_abs(const Vector3d& p) {
    return std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
}

double coordinate(const Vector3d& p, int axis) {
    return axis == 0 ? p.x : (axis == 1 ? p.y : p.z);
}

} // namespace

// Each test of Face::contains_point is cross(e, h - a) . cross(e, b - a) >= 0, which is the
// distance of h from the edge's line (in the face's plane, along the side of b) times |e| and
// |cross(e, b - a)|: moving h by reach moves the distance by reach at most, and the arithmetic
// rounds it by a few units of the last place of the coordinates.
int surely_contains(const Face& f, const Vector3d& h, double reach) {
    const double largest =
        std::max({largest_abs(f.p0), largest_abs(f.p1), largest_abs(f.p2), largest_abs(h)});
    if (!std::isfinite(reach + largest)) return 0;
    const Vector3d* tests[3][2] = {{&f.p1, &f.p0}, {&f.p0, &f.p1}, {&f.p0, &f.p2}};
    const Vector3d* ends[3] = {&f.p2, &f.p2, &f.p1};
    bool sure_inside = true;
    for (int i = 0; i < 3; ++i) {
        const Vector3d& a = *tests[i][0];
        const Vector3d& b = *tests[i][1];
        const Vector3d e = *ends[i] - a;
        const Vector3d side = cross(e, b - a);
        const double value = cross(e, h - a).dot(side);
        // The side's direction is rounded the more, the thinner the face is across the edge.
        const double e_length = std::sqrt(e.dot(e)), side_length = std::sqrt(side.dot(side));
        const double w = std::sqrt((b - a).dot(b - a));
        const double slack = reach + 1e-12 * largest * (1 + e_length * w / side_length);
        const double bound = e_length * side_length * slack;
        if (!std::isfinite(value) || !std::isfinite(bound)) return 0;
        if (value < -bound) return -1;
        if (!(value > bound)) sure_inside = false;
    }
    return sure_inside ? 1 : 0;
}

// The border's reach: 2^-46 of the coordinates, some sixty units of their last place (the side
// tests of a point on an edge round by a few of them); surely_contains' bound (a trillionth of
// them, the reach added) and face_reach's margin (2^-40 of them) hold it.
bool ray_point_on_face(const Face& f, const Vector3d& h) {
    if (f.contains_point(h)) return true;
    const double largest =
        std::max({largest_abs(f.p0), largest_abs(f.p1), largest_abs(f.p2), largest_abs(h)});
    const double reach = 0x1p-46 * largest;
    if (!std::isfinite(reach)) return false;
    const Vector3d* tests[3][2] = {{&f.p1, &f.p0}, {&f.p0, &f.p1}, {&f.p0, &f.p2}};
    const Vector3d* ends[3] = {&f.p2, &f.p2, &f.p1};
    for (int i = 0; i < 3; ++i) {
        const Vector3d& a = *tests[i][0];
        const Vector3d& b = *tests[i][1];
        const Vector3d e = *ends[i] - a;
        const Vector3d side = cross(e, b - a);
        const double value = cross(e, h - a).dot(side);
        if (value >= 0) continue;
        if (!(value >= -reach * std::sqrt(e.dot(e)) * std::sqrt(side.dot(side)))) return false;
    }
    return true;
}

std::size_t Ray_Lines::Key_Hash::operator()(const Key& k) const {
    std::uint64_t h = 1469598103934665603ull;
    const auto mix = [&](std::uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    for (std::int32_t d : k.direction)
        mix(static_cast<std::uint32_t>(d));
    mix(static_cast<std::uint64_t>(k.at[0]));
    mix(static_cast<std::uint64_t>(k.at[1]));
    return static_cast<std::size_t>(h);
}

// A ray starts within offset_ of the line (along each axis, as far again for each step along it
// times the direction tolerance) and, where it meets faces (no further from its start than the
// sphere about the faces is wide), runs within width_ of it.
Ray_Lines::Ray_Lines(double scale, const Vector3d& centre, double radius)
    : centre_(centre), radius_(radius),
      offset_(tube_part * (1 + scale) / 4 + 2 * radius * direction_tolerance),
      width_(1.01 * std::sqrt(3.0) * (offset_ + 2 * radius * direction_tolerance)),
      sure_sigma_(sure_widths * width_ + rounding_part * (1 + scale)) {}

bool Ray_Lines::room() const {
    return lines_.size() < max_lines;
}

// The walk covers the slack of every ray start out to twice the faces' and p's coordinates; a ray
// from further out is not answered from the line (line_of).
double Ray_Lines::walk_reach(const Vector3d& p, double scale) const {
    return width_ + 2 * coordinate_rounding * (scale + largest_abs(p));
}

// The direction in cells of four tolerances, and the line's point where it crosses the plane of
// its main axis through the centre in cells of four widths: a ray in the tube of a kept line is
// mostly found under the line's key.
bool Ray_Lines::key_of(const Vector3d& p, const Vector3f& direction, Key& key) const {
    const Vector3d d(direction.x, direction.y, direction.z);
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (std::fabs(coordinate(d, a)) > std::fabs(coordinate(d, axis))) axis = a;
    const double along = coordinate(d, axis);
    if (!(along != 0) || !std::isfinite(largest_abs(d)) || !std::isfinite(largest_abs(p))) return false;
    const Vector3d u = p + Vector3d::scaled(d, (coordinate(centre_, axis) - coordinate(p, axis)) / along);
    const double cell = 4 * width_;
    int k = 0;
    for (int a = 0; a < 3; ++a) {
        const double q = std::floor(coordinate(d, a) / (4 * direction_tolerance));
        key.direction[a] = static_cast<std::int32_t>(q);
        if (a == axis) continue;
        const double at = std::floor((coordinate(u, a) - coordinate(centre_, a)) / cell);
        if (!(std::fabs(at) < 1e18)) return false;
        key.at[k++] = static_cast<std::int64_t>(at);
    }
    return true;
}

// Where the line crosses the face's plane, and how sure that is. False when no ray in the tube
// can count the face: the line crosses its plane further from where the face's test can pass
// (its reach, with any ray's slack) than a ray in the tube strays. A face about parallel to the
// line (a ray's direction may cross it or not, either way) is a span of the line: its reach's.
bool Ray_Lines::crossing(const Line& line, const Series_Face& e, double scale, Entry& entry, Vector3d& h,
                         double& reach) const {
    const Vector3d& d = line.d;
    const Vector3d& o = line.origin;
    const double length = std::sqrt(line.dd);
    const double a = e.nx * d.x + e.ny * d.y + e.nz * d.z;
    const double n = std::sqrt(e.nx * e.nx + e.ny * e.ny + e.nz * e.nz);
    entry = Entry{-infinity, infinity, 0, false, false, true};
    if (!std::isfinite(a) || !std::isfinite(n) || !std::isfinite(e.offset)) return true;
    const double w = width_ + line.max_slack;
    if (!(std::fabs(a) >= 2.02 * std::sqrt(3.0) * direction_tolerance * n * length)) {
        if (n == 0) return false; // no ray crosses it
        // The span of the line within w of the face's reach.
        double from = -infinity, to = infinity;
        const double low[3] = {e.low.x - w, e.low.y - w, e.low.z - w};
        const double high[3] = {e.high.x + w, e.high.y + w, e.high.z + w};
        for (int k = 0; k < 3; ++k) {
            const double dk = coordinate(d, k), ok = coordinate(o, k);
            if (dk == 0) {
                if (ok < low[k] || ok > high[k]) return false;
                continue;
            }
            double t0 = (low[k] - ok) / dk, t1 = (high[k] - ok) / dk;
            if (t0 > t1) std::swap(t0, t1);
            from = std::max(from, t0);
            to = std::min(to, t1);
        }
        if (!(from <= to)) return !(from > to); // NaN: kept, unsure anywhere
        if (std::isfinite(from) && std::isfinite(to)) {
            entry.s = (from + to) / 2;
            entry.sigma = (to - from) / 2 + width_ / length;
        }
        return true;
    }
    const double s = (e.offset - (e.nx * o.x + e.ny * o.y + e.nz * o.z)) / a;
    const double rounding =
        rounding_part * (scale + largest_abs(o) + std::fabs(s) * length + std::fabs(e.offset));
    // A ray's own direction crosses the face at an angle of at least half the line's.
    const double sigma = 4 * (n * width_ + rounding * (1 + n)) / std::fabs(a);
    if (!std::isfinite(s) || !std::isfinite(sigma)) return true;
    h = o + Vector3d::scaled(d, s);
    reach = width_ * (1 + 2 * length * n / std::fabs(a)) + sigma * length + rounding;
    entry.s = s;
    entry.sigma = reach / length;
    entry.span = false;
    return !(h.x < e.low.x - reach - w || h.x > e.high.x + reach + w || h.y < e.low.y - reach - w ||
             h.y > e.high.y + reach + w || h.z < e.low.z - reach - w || h.z > e.high.z + reach + w);
}

void Ray_Lines::add_entry(const Line& line, const std::vector<Series_Face>& faces, double scale,
                          std::uint32_t slot, std::vector<Entry>& into) const {
    const Series_Face& e = faces[slot];
    if (!e.alive) return;
    ++looked_at_;
    Entry entry;
    Vector3d h;
    double reach = 0;
    if (!crossing(line, e, scale, entry, h, reach)) return;
    entry.slot = slot;
    if (!entry.span) {
        const int test = surely_contains(*e.face, h, reach);
        if (test < 0) return; // no ray in the tube crosses it
        entry.sure = test > 0 && entry.sigma <= sure_sigma_;
    }
    into.push_back(entry);
}

// Sorted along the line; a sure crossing is isolated when no other crossing's place, with both
// their uncertainties, comes within near_equal_gap of it.
// The entries from `sorted` on are new.
void Ray_Lines::sort_out(Line& line, std::size_t sorted) const {
    std::vector<Entry>& v = line.entries;
    const auto before = [](const Entry& a, const Entry& b) {
        return a.s < b.s || (a.s == b.s && a.slot < b.slot);
    };
    const auto middle = v.begin() + static_cast<std::ptrdiff_t>(std::min(sorted, v.size()));
    std::sort(middle, v.end(), before);
    std::inplace_merge(v.begin(), middle, v.end(), before);
    const double gap = near_equal_gap / std::sqrt(line.dd);
    for (std::size_t i = 0; i < v.size(); ++i) {
        Entry& x = v[i];
        x.isolated = x.sure && (i == 0 || x.s - v[i - 1].s > gap + x.sigma + sure_sigma_) &&
                     (i + 1 == v.size() || v[i + 1].s - x.s > gap + x.sigma + sure_sigma_);
    }
    // A crossing less sure of its place may reach further than its neighbours.
    for (std::size_t k = 0; k < v.size(); ++k) {
        const Entry y = v[k];
        if (y.sigma <= sure_sigma_) continue;
        const double reach = y.sigma + gap + sure_sigma_;
        const auto from = std::lower_bound(v.begin(), v.end(), y.s - reach,
                                           [](const Entry& a, double s) { return a.s < s; });
        for (auto it = from; it != v.end() && !(it->s > y.s + reach); ++it)
            it->isolated = false;
        if (!std::isfinite(reach))
            for (Entry& x : v)
                x.isolated = false;
    }
    line.isolated_from.assign(v.size() + 1, 0);
    for (std::size_t i = v.size(); i-- > 0;)
        line.isolated_from[i] = line.isolated_from[i + 1] + (v[i].isolated ? 1 : 0);
    line.doubtful.clear();
    line.doubtful_sigma = 0;
    for (std::uint32_t i = 0; i < v.size(); ++i)
        if (!v[i].isolated) {
            line.doubtful.push_back(i);
            line.doubtful_sigma = std::max(line.doubtful_sigma, v[i].sigma);
        }
}

// New faces wait in the line's pending list, tested by every ray, until there are many; a face
// removed that the line may hold, or a pending crossing unsure of its place, sorts the line out
// again at once.
void Ray_Lines::refresh(Line& line, const std::vector<Series_Face>& faces, double scale) {
    bool again = false;
    for (; line.removed_seen < removed_.size() && !again; ++line.removed_seen) {
        Entry entry;
        Vector3d h;
        double reach = 0;
        again = crossing(line, faces[removed_[line.removed_seen]], scale, entry, h, reach);
    }
    line.removed_seen = removed_.size();
    for (std::size_t slot = line.faces_seen; slot < faces.size(); ++slot)
        add_entry(line, faces, scale, static_cast<std::uint32_t>(slot), line.pending);
    line.faces_seen = faces.size();
    for (const Entry& p : line.pending)
        again = again || !(p.sigma <= sure_sigma_);
    if (!again && line.pending.size() <= max_pending) return;
    const auto dead = [&](const Entry& e) { return !faces[e.slot].alive; };
    std::erase_if(line.entries, dead);
    std::erase_if(line.pending, dead);
    const std::size_t sorted = line.entries.size();
    line.entries.insert(line.entries.end(), line.pending.begin(), line.pending.end());
    line.pending.clear();
    sort_out(line, sorted);
}

void Ray_Lines::keep(const std::vector<Series_Face>& faces, double scale, const Vector3d& p,
                     const Vector3f& direction, const std::vector<std::uint32_t>& met) {
    Key key;
    if (!room() || !key_of(p, direction, key) || index_.contains(key)) return;
    Line& line = lines_.emplace_back();
    line.direction = direction;
    line.d = Vector3d(direction.x, direction.y, direction.z);
    line.dd = line.d.dot(line.d);
    line.origin = p;
    line.max_slack = walk_reach(p, scale) - width_;
    for (std::uint32_t slot : met)
        add_entry(line, faces, scale, slot, line.entries);
    line.faces_seen = faces.size();
    line.removed_seen = removed_.size();
    sort_out(line, 0);
    index_.emplace(key, static_cast<std::uint32_t>(lines_.size() - 1));
}

const Ray_Lines::Line* Ray_Lines::line_of(const Vector3d& p, const Vector3f& direction, double& s_p) const {
    Key key;
    if (!key_of(p, direction, key)) return nullptr;
    const auto found = index_.find(key);
    if (found == index_.end()) return nullptr;
    const Line& line = lines_[found->second];
    if (!(start_slack(p) <= line.max_slack) || !(distance(p, centre_) <= radius_)) return nullptr;
    const Vector3d d(direction.x, direction.y, direction.z);
    if (!(largest_abs(d - line.d) <= direction_tolerance)) return nullptr;
    const Vector3d from_origin = p - line.origin;
    s_p = from_origin.dot(line.d) / line.dd;
    if (!(largest_abs(from_origin - Vector3d::scaled(line.d, s_p)) <= offset_)) return nullptr;
    return &line;
}

bool Ray_Lines::holds(const Vector3d& p, const Vector3f& direction) const {
    double s_p = 0;
    return line_of(p, direction, s_p) != nullptr;
}

bool Ray_Lines::inside(const std::vector<Series_Face>& faces, std::int64_t sign, double scale,
                       const Vector3d& p, const Vector3f& direction, bool& inside,
                       Crossing_Scratch& scratch) {
    double s_p = 0;
    const Line* kept = line_of(p, direction, s_p);
    if (kept == nullptr) return false;
    Line& line = lines_[static_cast<std::size_t>(kept - lines_.data())];
    const double slack = start_slack(p);
    const Vector3d d(direction.x, direction.y, direction.z);
    refresh(line, faces, scale);
    const double sigma_p = rounding_part * (largest_abs(p) + largest_abs(line.origin)) / std::sqrt(line.dd);
    hits_.clear();
    const auto test = [&](const Entry& entry) {
        const Series_Face& e = faces[entry.slot];
        ++looked_at_;
        const double a = e.nx * d.x + e.ny * d.y + e.nz * d.z;
        if (a == 0) return; // the ray runs parallel to the face
        Vector3d h;
        if (parity_hit(e, a, p, d, slack, h)) hits_.push_back(Hit{sign * e.key, h});
    };
    const std::vector<Entry>& v = line.entries;
    const auto at_or_after = [&](double s) {
        return static_cast<std::size_t>(
            std::lower_bound(v.begin(), v.end(), s, [](const Entry& a, double x) { return a.s < x; }) -
            v.begin());
    };
    // The isolated crossings near the start are tested; those clearly after it counted.
    const double window = 2 * (sure_sigma_ + sigma_p);
    std::size_t after = at_or_after(s_p - window);
    for (; after < v.size() && !(v[after].s > s_p + window); ++after)
        if (v[after].isolated) test(v[after]);
    // A pending crossing is tested, and so is every isolated one it may come near: those are
    // counted from the line no more.
    std::size_t untaken = 0;
    spans_.clear();
    const double gap = near_equal_gap / std::sqrt(line.dd);
    for (const Entry& entry : line.pending) {
        if (entry.s + 2 * (entry.sigma + sigma_p) >= s_p) test(entry);
        const double near = entry.sigma + gap + sure_sigma_;
        spans_.emplace_back(std::max(after, at_or_after(entry.s - near)),
                            std::max(after, at_or_after(std::nextafter(entry.s + near, infinity))));
    }
    std::sort(spans_.begin(), spans_.end());
    std::size_t covered = after;
    for (const auto& [from, to] : spans_) {
        for (std::size_t i = std::max(from, covered); i < to; ++i)
            if (v[i].isolated) {
                test(v[i]);
                ++untaken;
            }
        covered = std::max(covered, to);
    }
    const auto first_doubtful = std::lower_bound(line.doubtful.begin(), line.doubtful.end(),
                                                 s_p - 2 * (line.doubtful_sigma + sigma_p),
                                                 [&](std::uint32_t i, double x) { return v[i].s < x; });
    for (auto it = first_doubtful; it != line.doubtful.end(); ++it) {
        const Entry& entry = v[*it];
        if (entry.s + 2 * (entry.sigma + sigma_p) >= s_p) test(entry);
    }
    std::sort(hits_.begin(), hits_.end(), [](const Hit& a, const Hit& b) { return a.place < b.place; });
    points_.clear();
    for (const Hit& hit : hits_)
        points_.push_back(hit.point);
    const std::uint32_t taken = line.isolated_from[after] - static_cast<std::uint32_t>(untaken);
    inside = crossings_inside(points_, scratch) != (taken % 2 != 0);
    ++answered_;
    taken_ += taken;
    return true;
}

} // namespace OpenGL::detail
