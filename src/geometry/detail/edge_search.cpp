#include "geometry/detail/edge_search.h"

#include "geometry/face.h"
#include "geometry/tessellation.h"
#include "geometry/tolerant_map.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>

namespace OpenGL::detail {

namespace {

// The on-segment test allows 1e-6 of excess length; twice that covers the rounding of
// its distances for any coordinates a model has.
constexpr double on_segment_slack = 2e-6;
// A level's cells are this many times as large as the cells of the level below.
constexpr double level_ratio = 4;
constexpr int max_level = 60;
// Cell indexes beyond this are not exact in a double; such records are compared with all.
constexpr double max_cell_index = 1e15;
constexpr std::uint32_t none_entry = 0xFFFFFFFFu;
// The index's making asks whether the build is cancelled every so many steps (walk_stopped asks
// the cancel itself at every 256th question): a power of two.
constexpr std::size_t stop_check_steps = 1024;
// Cells holding this many entries or more are sorted along an axis.
constexpr std::size_t crowded_cell = 16;
// Direction cells of at most this many records are compared with record by record: the boxes'
// comparisons without a branch are cheaper than a sweep's tiles and windows for a cell of a few
// dozen (the axes of a mesh of boxes hold 20 to 80 records a direction; with 16 here half of a
// furniture export's edges were in swept cells).
constexpr std::uint32_t small_direction_group = 48;
// A larger direction cell is swept where a record's window along the sweep's axis holds about
// this many records or fewer, for records spread evenly.
constexpr double sweep_window = 16;
// A tile of a swept cell holding more entries than this is searched by halving for its first.
constexpr std::ptrdiff_t short_tile = 8;

double coordinate(const Vector3d& p, int axis) {
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

std::uint64_t mix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// The cell of a coordinate measured from the grid's origin, in cells: the coordinates of the
// indexed records are never below the origin (the least of their boxes' corners) and stay under
// max_cell_index cells on every level they are looked up on, so cutting off the fraction is the
// floor. std::floor was a call into the maths library for each of the millions of cells a large
// smooth mesh looks up.
std::int64_t cell_index(double cells) {
    return static_cast<std::int64_t>(cells);
}

// Directions parallel by the crease test (unit length, |u.v| at least parallel_dot), once turned
// alike, differ by at most sqrt(2 (1 - parallel_dot)), about 1.0e-3, in every component; a
// direction cell is looked up beside its neighbour within twice and a half that of a border.
constexpr double direction_cell = 1.0 / 16;
constexpr double direction_margin = 2.5e-3;
// A direction whose two largest components are this close may be turned the other way for a
// parallel one.
constexpr double turn_margin = 2 * direction_margin;
constexpr std::uint32_t no_direction = 0xFFFFFFFFu;
constexpr std::uint32_t any_direction = 0xFFFFFFFEu;

std::uint64_t direction_key(std::uint64_t cell, std::uint32_t direction) {
    return mix(cell ^ direction);
}

// The direction turned so that its largest component (the first of equals) is positive, and
// whether the second largest comes within turn_margin of it. Without a branch on which component
// is the largest: the directions of a smooth mesh's edges gave the processor nothing to foresee.
Vector3d turned(const Vector3d& d, bool& both) {
    const double mx = std::fabs(d.x), my = std::fabs(d.y), mz = std::fabs(d.z);
    const bool x_largest = (mx >= my) & (mx >= mz);
    const bool y_largest = !x_largest & (my >= mz);
    const double largest = std::max(mx, std::max(my, mz));
    const double second = std::max(std::min(mx, my), std::min(std::max(mx, my), mz)); // the middle one
    both = largest - second <= turn_margin;
    const double components[3] = {d.x, d.y, d.z};
    const int at = x_largest ? 0 : y_largest ? 1 : 2;
    const double sign = components[at] < 0 ? -1.0 : 1.0;
    return Vector3d(sign * d.x, sign * d.y, sign * d.z);
}

// The largest whole number not above t, for t well inside the range of a 64-bit integer.
double floor_of(double t) {
    const auto k = static_cast<double>(static_cast<std::int64_t>(t));
    return k > t ? k - 1 : k;
}

// The direction cells of a turned direction's component: its own first, then the neighbour it
// lies close to. Cells count from 2 at -1 - direction_cell up to 35, six bits.
int component_cells(double c, std::uint32_t* out) {
    const double t = (c + 1) / direction_cell;
    const double k = floor_of(t);
    const double offset = t - k;
    const auto own = static_cast<std::uint32_t>(static_cast<std::int64_t>(k) + 2);
    out[0] = own;
    constexpr double margin = direction_margin / direction_cell;
    if (offset < margin) {
        out[1] = own - 1;
        return 2;
    }
    if (offset > 1 - margin) {
        out[1] = own + 1;
        return 2;
    }
    return 1;
}

bool parallel_normals(const Face& f, const Face& g) {
    const float d = f.normal.x * g.normal.x + f.normal.y * g.normal.y + f.normal.z * g.normal.z;
    return std::fabs(d) >= parallel_dot;
}

} // namespace

namespace {

// The items in rising order of their keys (key_of, a 64-bit whole number; equal keys in no
// particular order), a byte a pass from the lowest; a pass whose byte is the same in every key
// moves nothing and is left out (the sign and exponent bytes of one mesh's coordinates, the low
// bytes of round numbers).
template <class Item, class Key_Of>
void radix_sort_by_key(std::vector<Item>& items, std::vector<Item>& scratch, Key_Of key_of) {
    const std::size_t n = items.size();
    if (n < 2) return;
    std::array<std::array<std::uint32_t, 256>, 8> counts{};
    for (const Item& item : items) {
        const std::uint64_t key = key_of(item);
        for (std::size_t pass = 0; pass < 8; ++pass)
            ++counts[pass][(key >> (8 * pass)) & 0xFF];
    }
    scratch.resize(n);
    for (std::size_t pass = 0; pass < 8; ++pass) {
        std::array<std::uint32_t, 256>& count = counts[pass];
        if (count[(key_of(items[0]) >> (8 * pass)) & 0xFF] == n) continue;
        std::uint32_t place = 0;
        for (std::uint32_t& c : count) {
            const std::uint32_t here = c;
            c = place;
            place += here;
        }
        for (const Item& item : items)
            scratch[count[(key_of(item) >> (8 * pass)) & 0xFF]++] = item;
        items.swap(scratch);
    }
}

// Below this many items a list is sorted by comparison alone: the passes' tables cost more.
constexpr std::size_t radix_sort_from = 256;

// The slots pair_copies probes for a record's copy before it gives up.
constexpr std::uint32_t longest_copy_probe = 64;

bool same_bits(const Vector3d& p, const Vector3d& q) {
    return std::memcmp(&p, &q, sizeof p) == 0;
}

// A hash of an edge's corners that is the same in either order.
std::uint64_t corners_hash(const Vector3d& a, const Vector3d& b) {
    const auto part = [](const Vector3d& p) {
        std::uint64_t c[3];
        std::memcpy(c, &p, sizeof c);
        return c[0] * 0x9e3779b97f4a7c15ull + c[1] * 0xc2b2ae3d27d4eb4full + c[2] * 0x165667b19e3779f9ull;
    };
    std::uint64_t h = part(a) + part(b);
    h ^= h >> 31;
    h *= 0xd6e8feb86659fd93ull;
    return h ^ (h >> 32);
}

} // namespace

// The two faces' records of one edge of a closed mesh have the same corners, bit for bit, in the
// other order: the same box, the same direction turned the other way (a - b normalised, every
// step exact under negation) and so the same direction cells. Each such pair (or a pair drawn
// the same way) is one unit of the index, which is then made of half as many units and searched
// for half as many; a unit's pairs are those of both its records. Records with corners that are
// not finite or a direction not of unit length stay units of their own.
bool Crease_Index::pair_copies(std::vector<std::uint8_t>& finite_units, double& smallest) {
    unit_of_.resize(used_);
    first_record_.reserve(used_ / 2 + 16);
    second_record_.reserve(used_ / 2 + 16);
    boxes_.reserve(used_ / 2 + 16);
    direction_cells_.reserve(used_ / 2 + 16);
    neighbours_.reserve(used_ / 2 + 16);
    finite_units.reserve(used_ / 2 + 16);
    std::size_t size = 16;
    while (size < 2 * std::size_t{used_})
        size *= 2;
    const std::size_t mask = size - 1;
    std::vector<std::uint32_t> slots(size, none_entry);
    bool first = true;
    // A unit's box and direction cells are made as the unit is, from the corners just read.
    const auto new_unit = [&](std::uint32_t i, const Edge_x& r, const Vector3d& a, const Vector3d& b,
                              bool corners_finite) {
        first_record_.push_back(i);
        second_record_.push_back(none_entry);
        finite_units.push_back(corners_finite ? 1 : 0);
        Box& box = boxes_.emplace_back();
        if (corners_finite) {
            const double length = distance(a, b);
            const double e = on_segment_slack;
            const double w = std::sqrt(e * length / 2 + e * e / 4) + e;
            box.min = Vector3d(std::min(a.x, b.x) - w, std::min(a.y, b.y) - w, std::min(a.z, b.z) - w);
            box.max = Vector3d(std::max(a.x, b.x) + w, std::max(a.y, b.y) + w, std::max(a.z, b.z) + w);
            const double extent =
                std::max({box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z});
            if (first) {
                origin_ = box.min;
                smallest = extent;
                first = false;
            }
            origin_ = Vector3d(std::min(origin_.x, box.min.x), std::min(origin_.y, box.min.y),
                               std::min(origin_.z, box.min.z));
            smallest = std::min(smallest, extent);
        }
        const Vector3d& d = r.dir;
        // A zero direction's product with any other is zero or not a number, as is every
        // product with a direction that is not a number: neither is ever parallel.
        if (std::isnan(d.x) || std::isnan(d.y) || std::isnan(d.z) || (d.x == 0 && d.y == 0 && d.z == 0)) {
            direction_cells_.push_back(no_direction);
            neighbours_.push_back(0);
            return;
        }
        if (!(std::fabs(d.dot(d) - 1) <= 1e-9)) {
            direction_cells_.push_back(any_direction);
            neighbours_.push_back(0);
            return;
        }
        std::uint32_t cells[3][2];
        bool both = false;
        const Vector3d t = turned(d, both);
        const int nx = component_cells(t.x, cells[0]);
        const int ny = component_cells(t.y, cells[1]);
        const int nz = component_cells(t.z, cells[2]);
        direction_cells_.push_back(cells[0][0] | cells[1][0] << 6 | cells[2][0] << 12);
        // The neighbours to look up beside the own cell, so that the search need not turn the
        // direction again: two bits a component (1 the cell below, 2 the one above), and the
        // opposite turn's mark.
        const auto side = [](int n, const std::uint32_t* c) -> std::uint8_t {
            return n == 1 ? 0 : c[1] < c[0] ? 1 : 2;
        };
        neighbours_.push_back(static_cast<std::uint8_t>(side(nx, cells[0]) | side(ny, cells[1]) << 2 |
                                                        side(nz, cells[2]) << 4 | (both ? 64 : 0)));
    };
    for (std::uint32_t i = 0; i < used_; ++i) {
        if (stop_asked(i)) return false;
        const Edge_x& r = records_[i];
        const auto unit = static_cast<std::uint32_t>(first_record_.size());
        unit_of_[i] = unit;
        const Vector3d &a = r.a(), &b = r.b();
        const bool corners_finite = is_finite_vector(a) && is_finite_vector(b);
        if (!corners_finite || !(std::fabs(r.dir.dot(r.dir) - 1) <= 1e-9)) {
            new_unit(i, r, a, b, corners_finite);
            continue;
        }
        std::size_t slot = static_cast<std::size_t>(corners_hash(a, b)) & mask;
        bool paired = false;
        std::uint32_t probes = 0;
        for (;; slot = (slot + 1) & mask) {
            const std::uint32_t j = slots[slot];
            if (j == none_entry) break;
            // Copies of one edge by the thousand (faces stacked on one another) share a hash and
            // made the probes quadratic: a record that finds no partner soon stays a unit of its
            // own, unstored, which gives the same pairs.
            if (++probes > longest_copy_probe) break;
            const std::uint32_t other = unit_of_[j];
            if (second_record_[other] != none_entry) continue;
            const Edge_x& o = records_[j];
            const Vector3d &oa = o.a(), &ob = o.b();
            const bool turned_copy = same_bits(oa, b) && same_bits(ob, a) && o.dir.x == -r.dir.x &&
                                     o.dir.y == -r.dir.y && o.dir.z == -r.dir.z;
            const bool copy = same_bits(oa, a) && same_bits(ob, b) && same_bits(o.dir, r.dir);
            if (turned_copy || copy) {
                second_record_[other] = i;
                unit_of_[i] = other;
                paired = true;
                break;
            }
        }
        if (paired) continue;
        if (probes <= longest_copy_probe) slots[slot] = i;
        new_unit(i, r, a, b, true);
    }
    return true;
}

bool Crease_Index::stop_asked(std::size_t step) {
    if ((step & (stop_check_steps - 1)) != 0 || !walk_stopped()) return false;
    unmade_ = true;
    return true;
}

std::uint64_t Crease_Index::copies_bound(const std::vector<std::uint32_t>& regular) const {
    std::array<std::uint32_t, copies_bound_buckets> counts{};
    std::uint64_t pairs = 0;
    for (const std::uint32_t i : regular)
        pairs += counts[static_cast<std::size_t>(mix(direction_cells_[i])) & (copies_bound_buckets - 1)]++;
    return pairs;
}

bool Crease_Index::copies_pass(const std::vector<std::uint32_t>& regular, std::uint64_t work_allowed) const {
    if (work_allowed == UINT64_MAX || regular.size() < 2) return false;
    std::size_t size = 16;
    while (size < 2 * regular.size())
        size *= 2;
    const std::size_t mask = size - 1;
    std::vector<std::uint32_t> slots(size, none_entry), counts(size, 0);
    const auto same = [this](std::uint32_t i, std::uint32_t k) {
        return levels_[i] == levels_[k] && direction_cells_[i] == direction_cells_[k] &&
               std::memcmp(&boxes_[i], &boxes_[k], sizeof(Box)) == 0;
    };
    std::uint64_t walked = 0;
    for (const std::uint32_t i : regular) {
        std::uint64_t h =
            direction_cells_[i] * 0x9e3779b97f4a7c15ull + static_cast<std::uint64_t>(levels_[i]);
        std::uint64_t words[6];
        std::memcpy(words, &boxes_[i], sizeof words);
        for (const std::uint64_t w : words)
            h = mix(h ^ w);
        std::size_t slot = static_cast<std::size_t>(h) & mask;
        while (slots[slot] != none_entry && !same(slots[slot], i))
            slot = (slot + 1) & mask;
        if (slots[slot] == none_entry) slots[slot] = i;
        // The copies before this one walk its entries, or it theirs.
        walked += counts[slot]++;
        if (walked > work_allowed) return true;
    }
    return false;
}

// A point on the segment a-b by the on-segment test lies within an ellipsoid with
// foci a and b, no farther from the segment than sqrt(e L / 2 + e^2 / 4) across it
// and e beyond its ends (e the allowed excess, L the length). Every crease needs one
// end of one edge on the other edge, so the boxes widened by that much overlap.
Crease_Index::Crease_Index(const Edge_Records& records, std::uint32_t used, std::uint64_t work_allowed)
    : records_(records), used_(used) {
    std::vector<std::uint8_t> finite_units;
    double smallest = 0;
    if (!pair_copies(finite_units, smallest)) return;
    const auto units = static_cast<std::uint32_t>(first_record_.size());
    levels_.assign(units, -1);
    // The smallest edge fills about one cell of the finest level. With the finest cells as large as
    // the typical edge instead, the small edges of a detailed part of a mesh (the bolts on a rail)
    // crowded into a few cells, and every one of them was tried against every other there.
    if (std::find(finite_units.begin(), finite_units.end(), 1) != finite_units.end()) base_size_ = smallest;
    level_sizes_.push_back(base_size_);
    for (int level = 1; level <= max_level; ++level)
        level_sizes_.push_back(level_sizes_.back() * level_ratio);
    std::vector<char> level_used(max_level + 1, 0);
    std::vector<std::uint64_t> keys;
    // The records of each direction cell in record order: a record's group found by open
    // addressing on its cell as the records come, then the records dealt into their groups.
    std::vector<std::uint32_t> regular;
    regular.reserve(units);
    for (std::uint32_t i = 0; i < units; ++i) {
        if (stop_asked(i)) return;
        if (finite_units[i] == 0) continue;
        const Box& box = boxes_[i];
        const double extent = std::max({box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z});
        int level = 0;
        while (level_sizes_[static_cast<std::size_t>(level)] < extent && level < max_level)
            ++level;
        const double size = level_sizes_[static_cast<std::size_t>(level)];
        const double reach = std::max({box.max.x - origin_.x, box.max.y - origin_.y, box.max.z - origin_.z});
        if (size < extent || !(reach / size < max_cell_index)) continue;
        levels_[i] = static_cast<std::int8_t>(level);
        const std::uint32_t direction = direction_cells_[i];
        if (direction != no_direction && direction != any_direction) regular.push_back(i);
    }
    // Identical copies share a direction cell: where the pairs within the cells stay within the work
    // allowed, so do the copies' walks, and copies_pass (seven hash mixes a unit and two tables, a
    // tenth of a furniture export's edge time) would find nothing.
    if (copies_bound(regular) > work_allowed && copies_pass(regular, work_allowed)) {
        unmade_ = true;
        return;
    }
    std::size_t group_slots = 16;
    while (group_slots < 2 * regular.size())
        group_slots *= 2;
    group_mask_ = static_cast<std::uint32_t>(group_slots - 1);
    group_slots_.assign(group_slots, none_entry);
    record_group_.assign(units, none_entry);
    for (const std::uint32_t i : regular) {
        const std::uint32_t cell = direction_cells_[i];
        auto slot = static_cast<std::uint32_t>(mix(cell)) & group_mask_;
        for (;; slot = (slot + 1) & group_mask_) {
            const std::uint32_t g = group_slots_[slot];
            if (g == none_entry) {
                group_slots_[slot] = static_cast<std::uint32_t>(groups_.size());
                groups_.push_back(Direction_Group{cell, 0, 0, -1, 0});
                break;
            }
            if (groups_[g].cell == cell) break;
        }
        const std::uint32_t g = group_slots_[slot];
        record_group_[i] = g;
        ++groups_[g].count;
    }
    {
        std::uint32_t first = 0;
        for (Direction_Group& group : groups_) {
            group.first = first;
            first += group.count;
        }
        std::vector<std::uint32_t> next(groups_.size());
        for (std::size_t g = 0; g < groups_.size(); ++g)
            next[g] = groups_[g].first;
        grouped_.resize(regular.size());
        record_place_.resize(units);
        for (const std::uint32_t i : regular) {
            const std::uint32_t place = next[record_group_[i]]++;
            grouped_[place] = Direction_Entry{boxes_[i], i};
            record_place_[i] = place;
        }
    }
    in_grid_.assign(units, 0);
    std::vector<Direction_Entry> dealt;
    std::vector<std::uint32_t> tile_of, tile_next;
    for (Direction_Group& group : groups_) {
        if (stop_asked(0)) return;
        if (group.count > small_direction_group) sort_direction_group(group, dealt, tile_of, tile_next);
        if (group.axis != -2) continue;
        for (std::uint32_t e = group.first; e < group.first + group.count; ++e)
            in_grid_[grouped_[e].record] = 1;
    }
    for (std::uint32_t i = 0; i < units; ++i) {
        if (stop_asked(i)) return;
        if (in_grid_[i] == 0) continue;
        const int level = levels_[i];
        const Box& box = boxes_[i];
        const std::uint32_t direction = direction_cells_[i];
        level_used[static_cast<std::size_t>(level)] = 1;
        keys.clear();
        cells_of(box, level, keys);
        for (std::uint64_t key : keys)
            entries_.push_back(Cell_Entry{direction_key(key, direction), i, level, box});
    }
    for (int level = 0; level <= max_level; ++level)
        if (level_used[static_cast<std::size_t>(level)]) used_levels_.push_back(level);
    // Sorted by key, then record: the entries were made in record order, so their places break
    // ties as the records would. Keys and places are sorted, and the entries moved once. They are
    // first dealt by the top bits of their keys into runs of about eight, each run then sorted on
    // its own: one sort of them all was a sixth of a smooth mesh's search.
    const std::size_t count = entries_.size();
    int bits = 0;
    while (bits < 16 && (std::size_t{8} << bits) < count)
        ++bits;
    const auto run_of = [bits](std::uint64_t key) -> std::size_t {
        return bits == 0 ? 0 : static_cast<std::size_t>(key >> (64 - bits));
    };
    std::vector<std::uint32_t> run_start((std::size_t{1} << bits) + 1, 0);
    for (const Cell_Entry& entry : entries_)
        ++run_start[run_of(entry.key) + 1];
    for (std::size_t r = 1; r < run_start.size(); ++r)
        run_start[r] += run_start[r - 1];
    std::vector<std::pair<std::uint64_t, std::uint32_t>> order(count);
    {
        std::vector<std::uint32_t> next(run_start.begin(), run_start.end() - 1);
        for (std::size_t e = 0; e < count; ++e)
            order[next[run_of(entries_[e].key)]++] = {entries_[e].key, static_cast<std::uint32_t>(e)};
    }
    for (std::size_t r = 0; r + 1 < run_start.size(); ++r) {
        if (stop_asked(r)) return;
        std::sort(order.begin() + run_start[r], order.begin() + run_start[r + 1]);
    }
    // The entries are moved to their places in turn, along the cycles of the order, instead of
    // into a sorted copy: a copy as large as the entries was the largest of a worker's scratch
    // while eight workers searched meshes of a few thousand faces.
    for (std::size_t start = 0; start < count; ++start) {
        if (stop_asked(start)) return;
        if (order[start].second == start) continue;
        const Cell_Entry first = entries_[start];
        std::size_t to = start;
        for (;;) {
            const std::size_t from = order[to].second;
            order[to].second = static_cast<std::uint32_t>(to);
            if (from == start) {
                entries_[to] = first;
                break;
            }
            entries_[to] = entries_[from];
            to = from;
        }
    }
    // The order's room goes back before the cells' tables take theirs.
    std::vector<std::pair<std::uint64_t, std::uint32_t>>().swap(order);
    cell_axis_.assign(entries_.size(), -1);
    cell_width_.assign(entries_.size(), 0);
    cell_end_.assign(entries_.size(), 0);
    for (std::size_t b = 0, e = 0; b < entries_.size(); b = e) {
        if (stop_asked(b)) return;
        e = b + 1;
        while (e < entries_.size() && entries_[e].key == entries_[b].key)
            ++e;
        if (e - b >= crowded_cell) sort_crowded_cell(b, e);
        cell_end_[b] = static_cast<std::uint32_t>(e);
    }
    std::size_t slots = 16;
    while (slots < 2 * entries_.size())
        slots *= 2;
    slot_mask_ = slots - 1;
    first_entry_.assign(slots, none_entry);
    for (std::size_t e = 0; e < entries_.size(); ++e) {
        if (e > 0 && entries_[e].key == entries_[e - 1].key) continue;
        std::uint64_t slot = entries_[e].key & slot_mask_;
        while (first_entry_[slot] != none_entry)
            slot = (slot + 1) & slot_mask_;
        first_entry_[slot] = static_cast<std::uint32_t>(e);
    }
}

// The axis along which the cell's boxes lie farthest apart for the widest of them, and the
// entries sorted along it by the low ends of their boxes (then by record, for one order on every
// run).
void Crease_Index::sort_crowded_cell(std::size_t first, std::size_t last) {
    int best = 0;
    double best_ratio = -1;
    double best_width = 0;
    for (int axis = 0; axis < 3; ++axis) {
        double low = DBL_MAX, high = -DBL_MAX, width = 0;
        for (std::size_t e = first; e < last; ++e) {
            const double lo = coordinate(entries_[e].box.min, axis);
            low = std::min(low, lo);
            high = std::max(high, lo);
            width = std::max(width, coordinate(entries_[e].box.max, axis) - lo);
        }
        const double ratio = (high - low) / (width + DBL_MIN);
        if (ratio > best_ratio) {
            best_ratio = ratio;
            best = axis;
            best_width = width;
        }
    }
    cell_width_[first] = best_width;
    std::sort(entries_.begin() + static_cast<std::ptrdiff_t>(first),
              entries_.begin() + static_cast<std::ptrdiff_t>(last),
              [best](const Cell_Entry& l, const Cell_Entry& r) {
                  const double a = coordinate(l.box.min, best), b = coordinate(r.box.min, best);
                  return a != b ? a < b : l.record < r.record;
              });
    cell_axis_[first] = static_cast<std::int8_t>(best);
}

// A direction cell of many records (the axes of a mesh of boxes, the rings of a turned body) is
// swept where its boxes lie far apart for the widest of them on some axis, as a crowded grid cell
// is; where the widest box reaches across much of the others on every axis (records that would
// each look at more than about sweep_window others), its records go into the grid. A swept cell
// is swept along the axis on which its boxes lie closest together for their extents (that of the
// edges' direction, for a cell of edges on many lines), in tiles on the two others.
void Crease_Index::sort_direction_group(Direction_Group& group, std::vector<Direction_Entry>& dealt,
                                        std::vector<std::uint32_t>& tile_of,
                                        std::vector<std::uint32_t>& tile_next) {
    Direction_Entry* const first = grouped_.data() + group.first;
    Direction_Entry* const last = first + group.count;
    double low[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, spread[3], width[3] = {0, 0, 0}, ratio[3];
    double most[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
    for (const Direction_Entry* e = first; e != last; ++e) {
        const Box& b = e->box;
        low[0] = std::min(low[0], b.min.x);
        low[1] = std::min(low[1], b.min.y);
        low[2] = std::min(low[2], b.min.z);
        most[0] = std::max(most[0], b.min.x);
        most[1] = std::max(most[1], b.min.y);
        most[2] = std::max(most[2], b.min.z);
        width[0] = std::max(width[0], b.max.x - b.min.x);
        width[1] = std::max(width[1], b.max.y - b.min.y);
        width[2] = std::max(width[2], b.max.z - b.min.z);
    }
    double best_ratio = -1;
    for (int axis = 0; axis < 3; ++axis) {
        spread[axis] = most[axis] - low[axis];
        ratio[axis] = spread[axis] / (width[axis] + DBL_MIN);
        if (!(ratio[axis] >= 0)) ratio[axis] = 0;
        best_ratio = std::max(best_ratio, ratio[axis]);
    }
    if (!(best_ratio * sweep_window >= static_cast<double>(group.count))) {
        group.axis = -2;
        return;
    }
    int along = 0;
    for (int axis = 1; axis < 3; ++axis)
        if (ratio[axis] < ratio[along]) along = axis;
    Sweep sweep{};
    sweep.across[0] = (along + 1) % 3;
    sweep.across[1] = (along + 2) % 3;
    // Tiles at least as large as the widest box on their axis, at most about one a record.
    const double count = group.count;
    double n[2];
    for (int side = 0; side < 2; ++side)
        n[side] = std::max(1.0, std::floor(std::min(ratio[sweep.across[side]], count)));
    if (n[0] * n[1] > count) {
        const double f = std::sqrt(count / (n[0] * n[1]));
        n[0] = std::max(1.0, std::floor(n[0] * f));
        n[1] = std::max(1.0, std::min(n[1], std::floor(count / n[0])));
    }
    for (int side = 0; side < 2; ++side) {
        const int axis = sweep.across[side];
        sweep.low[side] = low[axis];
        sweep.width[side] = width[axis];
        sweep.tiles[side] = static_cast<std::uint32_t>(n[side]);
        sweep.per_length[side] = n[side] / spread[axis];
        if (!(sweep.per_length[side] > 0) || !std::isfinite(sweep.per_length[side])) {
            sweep.tiles[side] = 1;
            sweep.per_length[side] = 0;
        }
    }
    const std::uint32_t tiles = sweep.tiles[0] * sweep.tiles[1];
    sweep.first_tile = static_cast<std::uint32_t>(tile_start_.size());
    tile_start_.resize(tile_start_.size() + tiles + 1, 0);
    tile_width_.resize(tile_start_.size(), 0);
    std::uint32_t* const start = tile_start_.data() + sweep.first_tile;
    tile_of.resize(group.count);
    for (std::uint32_t e = 0; e < group.count; ++e) {
        const Box& box = first[e].box;
        const std::uint32_t t0 = tile_index(sweep, 0, coordinate(box.min, sweep.across[0]));
        const std::uint32_t t1 = tile_index(sweep, 1, coordinate(box.min, sweep.across[1]));
        tile_of[e] = t0 * sweep.tiles[1] + t1;
        ++start[tile_of[e] + 1];
    }
    for (std::uint32_t t = 0; t < tiles; ++t)
        start[t + 1] += start[t];
    // The records keep their order in each tile before its sort, so that ties sort alike.
    dealt.assign(first, last);
    {
        // Each entry's tile becomes its place.
        std::vector<std::uint32_t>& place = tile_of;
        std::vector<std::uint32_t>& next = tile_next;
        next.assign(start, start + tiles);
        for (std::uint32_t e = 0; e < group.count; ++e)
            first[next[place[e]]++] = dealt[e];
    }
    double* const tile_width = tile_width_.data() + sweep.first_tile;
    for (std::uint32_t t = 0; t < tiles; ++t) {
        Direction_Entry* const b = first + start[t];
        Direction_Entry* const e = first + start[t + 1];
        if (e - b > 1)
            std::sort(b, e, [along](const Direction_Entry& l, const Direction_Entry& r) {
                const double x = coordinate(l.box.min, along), y = coordinate(r.box.min, along);
                return x != y ? x < y : l.record < r.record;
            });
        double widest = 0;
        for (const Direction_Entry* d = b; d != e; ++d)
            widest = std::max(widest, coordinate(d->box.max, along) - coordinate(d->box.min, along));
        tile_width[t] = widest;
    }
    // The tiles' starts count from the cell's first entry.
    for (std::uint32_t t = 0; t <= tiles; ++t)
        start[t] += group.first;
    group.axis = along;
    group.sweep = static_cast<std::uint32_t>(sweeps_.size());
    sweeps_.push_back(sweep);
}

// The tile of a coordinate on one of a sweep's axes: never decreasing with it, the coordinates
// below the least low end in the first and those beyond the last tile in the last.
std::uint32_t Crease_Index::tile_index(const Sweep& sweep, int side, double v) {
    const double t = (v - sweep.low[side]) * sweep.per_length[side];
    if (!(t > 0)) return 0;
    const double last = sweep.tiles[side] - 1;
    return t >= last ? static_cast<std::uint32_t>(last) : static_cast<std::uint32_t>(t);
}

std::vector<Crease_Index::Cell_Entry>::const_iterator Crease_Index::first_of(std::uint64_t key) const {
    for (std::uint64_t slot = key & slot_mask_;; slot = (slot + 1) & slot_mask_) {
        const std::uint32_t e = first_entry_[slot];
        if (e == none_entry) return entries_.end();
        if (entries_[e].key == key) return entries_.begin() + e;
    }
}

const Crease_Index::Direction_Group* Crease_Index::group_of(std::uint32_t cell) const {
    for (auto slot = static_cast<std::uint32_t>(mix(cell)) & group_mask_;; slot = (slot + 1) & group_mask_) {
        const std::uint32_t g = group_slots_[slot];
        if (g == none_entry) return nullptr;
        if (groups_[g].cell == cell) return &groups_[g];
    }
}

// Different cells may share a key; that only adds candidates, never loses one.
std::uint64_t Crease_Index::cell_key(int level, std::int64_t x, std::int64_t y, std::int64_t z) const {
    std::uint64_t h = mix(static_cast<std::uint64_t>(level));
    h = mix(h ^ static_cast<std::uint64_t>(x));
    h = mix(h ^ static_cast<std::uint64_t>(y));
    return mix(h ^ static_cast<std::uint64_t>(z));
}

int Crease_Index::direction_probes(std::uint32_t i, std::uint32_t* cells) const {
    bool both = false;
    const Vector3d t = turned(records_[i].dir, both);
    int count = 0;
    for (int turn = 0; turn < (both ? 2 : 1); ++turn) {
        const double sign = turn == 0 ? 1.0 : -1.0;
        std::uint32_t options[3][2];
        const int nx = component_cells(sign * t.x, options[0]);
        const int ny = component_cells(sign * t.y, options[1]);
        const int nz = component_cells(sign * t.z, options[2]);
        for (int x = 0; x < nx; ++x)
            for (int y = 0; y < ny; ++y)
                for (int z = 0; z < nz; ++z)
                    cells[count++] = options[0][x] | options[1][y] << 6 | options[2][z] << 12;
    }
    return count;
}

void Crease_Index::cells_of(const Box& box, int level, std::vector<std::uint64_t>& keys) const {
    const double size = level_sizes_[static_cast<std::size_t>(level)];
    const auto cell = [&](double v, double o) { return cell_index((v - o) / size); };
    const std::int64_t x0 = cell(box.min.x, origin_.x), x1 = cell(box.max.x, origin_.x);
    const std::int64_t y0 = cell(box.min.y, origin_.y), y1 = cell(box.max.y, origin_.y);
    const std::int64_t z0 = cell(box.min.z, origin_.z), z1 = cell(box.max.z, origin_.z);
    for (std::int64_t x = x0; x <= x1; ++x)
        for (std::int64_t y = y0; y <= y1; ++y)
            for (std::int64_t z = z0; z <= z1; ++z)
                keys.push_back(cell_key(level, x, y, z));
}

// The tests of the pairwise search that decide whether two edges are compared at all,
// and the box test that stands for the comparison's outcome where it must be empty.
bool Crease_Index::candidate(std::uint32_t i, std::uint32_t k) const {
    if (i / 3 == k / 3) return false;
    const Edge_x& ri = records_[i];
    const Edge_x& rk = records_[k];
    if (parallel_normals(*ri.face(), *rk.face())) return false;
    if (!(std::fabs(ri.dir.dot(rk.dir)) >= parallel_dot)) return false;
    const std::uint32_t ui = unit_of_[i], uk = unit_of_[k];
    if (levels_[ui] < 0 || levels_[uk] < 0) return true;
    const Box& a = boxes_[ui];
    const Box& b = boxes_[uk];
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
           a.min.z <= b.max.z && b.min.z <= a.max.z;
}

// A pair of one level is taken by the record of the lower index, and a pair of two
// boxes sharing several cells only in the cell of the corner where their overlap
// begins, so that each pair is tested once and not up to sixteen times.
bool Crease_Index::find_pairs(std::uint32_t first, std::uint32_t last, std::vector<Edge_Pair>& out) const {
    if (unmade_) return false;
    std::uint32_t probes[16];
    const std::uint64_t allowed = crease_work_allowed(last > first ? last - first : 0);
    std::uint64_t work = 0; // entries walked and pairs compared
    // walk_stopped asks the cancel itself at every 256th question.
    constexpr std::uint64_t stop_check_work = 1 << 10;
    std::uint64_t next_stop_check = 0;
    const auto take = [this, &out, &work](std::uint32_t i, std::uint32_t k) {
        ++work;
        if (candidate(i, k)) out.emplace_back(std::min(i, k), std::max(i, k));
    };
    // Past the work allowed, or once the build is cancelled (asked after every so much work), the
    // search ends: in a cell of a million copies one record's walk took a tenth of a second.
    const auto give_up = [&] {
        if (work > allowed) return true;
        if (work < next_stop_check) return false;
        next_stop_check = work + stop_check_work;
        return walk_stopped();
    };
    for (std::uint32_t record = first; record < last && record < used_; ++record) {
        if (give_up()) return false;
        const std::uint32_t i = unit_of_[record];
        const std::uint32_t direction = direction_cells_[i];
        if (direction == no_direction) continue;
        // Records compared with all find their pairs themselves.
        if (levels_[i] < 0 || direction == any_direction) {
            for (std::uint32_t k = 0; k < used_; ++k)
                if (k != record) take(record, k);
            continue;
        }
        // A unit's pairs are those of its records with the records of the units it finds, and
        // the pair of its own two; they are taken where its first record is.
        if (first_record_[i] != record) continue;
        const std::uint32_t second = second_record_[i];
        if (second != none_entry) take(record, second);
        const auto take_units = [&](std::uint32_t k) {
            const std::uint32_t other = first_record_[k], other_second = second_record_[k];
            take(record, other);
            if (other_second != none_entry) take(record, other_second);
            if (second == none_entry) return;
            take(second, other);
            if (other_second != none_entry) take(second, other_second);
        };
        int probe_count = 1;
        const std::uint8_t near = neighbours_[i];
        if ((near & 64) != 0) {
            probe_count = direction_probes(record, probes);
        } else {
            // The own cell first, as direction_probes gives it, then its neighbours.
            probes[0] = direction;
            for (int axis = 0; axis < 3; ++axis) {
                const int side = near >> (2 * axis) & 3;
                if (side == 0) continue;
                const std::uint32_t step = std::uint32_t{1} << (6 * axis);
                for (int p = 0, n = probe_count; p < n; ++p)
                    probes[probe_count++] = side == 1 ? probes[p] - step : probes[p] + step;
            }
        }
        const Box& a = boxes_[i];
        // Direction cells outside the grid are compared with record by record (those of many
        // records swept along an axis). A pair of two records outside the grid is taken by the
        // lower; one of a record outside and one inside by the record inside, the only one of the
        // two that looks up the other's cell.
        const bool own_in_grid = in_grid_[i] != 0;
        int grid_probes = 0;
        for (int probe = 0; probe < probe_count; ++probe) {
            const Direction_Group* group = probe == 0 ? &groups_[record_group_[i]] : group_of(probes[probe]);
            if (group == nullptr) continue;
            if (group->axis == -2) {
                if (own_in_grid) probes[grid_probes++] = probes[probe];
                continue;
            }
            // The boxes are compared without a branch for each side: most of them do not meet,
            // on an axis the walk cannot foresee.
            const auto overlap = [&a](const Box& b) {
                return (a.min.x <= b.max.x) & (b.min.x <= a.max.x) & (a.min.y <= b.max.y) &
                       (b.min.y <= a.max.y) & (a.min.z <= b.max.z) & (b.min.z <= a.max.z);
            };
            const std::uint32_t least = own_in_grid ? 0 : i + 1;
            const Direction_Entry* const entries = grouped_.data();
            const int axis = group->axis;
            if (axis < 0) {
                // Records in record order: those below the least are passed over at once (in the
                // record's own cell, all up to its own entry).
                const Direction_Entry* entry = entries + group->first;
                const Direction_Entry* const end = entry + group->count;
                if (least > 0)
                    entry = probe == 0 ? entries + record_place_[i] + 1
                                       : std::partition_point(entry, end, [least](const Direction_Entry& e) {
                                             return e.record < least;
                                         });
                for (; entry != end; ++entry) {
                    if (++work >= next_stop_check && give_up()) return false;
                    const std::uint32_t k = entry->record;
                    if (k == i || !overlap(entry->box)) continue;
                    take_units(k);
                }
                continue;
            }
            // The tiles that may hold a box meeting this one's: no box whose low end lies below
            // this one's less the widest on that axis reaches it.
            const Sweep& sweep = sweeps_[group->sweep];
            const std::uint32_t from0 =
                tile_index(sweep, 0, coordinate(a.min, sweep.across[0]) - sweep.width[0]);
            const std::uint32_t to0 = tile_index(sweep, 0, coordinate(a.max, sweep.across[0]));
            const std::uint32_t from1 =
                tile_index(sweep, 1, coordinate(a.min, sweep.across[1]) - sweep.width[1]);
            const std::uint32_t to1 = tile_index(sweep, 1, coordinate(a.max, sweep.across[1]));
            const double low = coordinate(a.min, axis), reach = coordinate(a.max, axis);
            for (std::uint32_t t0 = from0; t0 <= to0; ++t0)
                for (std::uint32_t t1 = from1; t1 <= to1; ++t1) {
                    const std::uint32_t tile = sweep.first_tile + t0 * sweep.tiles[1] + t1;
                    const Direction_Entry* entry = entries + tile_start_[tile];
                    const Direction_Entry* const end = entries + tile_start_[tile + 1];
                    // A few entries are walked from the first: those starting too low fail the
                    // box test.
                    if (end - entry > short_tile) {
                        const double from = low - tile_width_[tile];
                        entry = std::partition_point(entry, end, [&](const Direction_Entry& e) {
                            return coordinate(e.box.min, axis) < from;
                        });
                    }
                    for (; entry != end && !(coordinate(entry->box.min, axis) > reach); ++entry) {
                        if (++work >= next_stop_check && give_up()) return false;
                        const std::uint32_t k = entry->record;
                        if (k < least || k == i || !overlap(entry->box)) continue;
                        take_units(k);
                    }
                }
        }
        probe_count = grid_probes;
        if (probe_count == 0) continue;
        for (int level : used_levels_) {
            if (level < levels_[i]) continue;
            const double size = level_sizes_[static_cast<std::size_t>(level)];
            const auto cell = [&](double v, double o) { return cell_index((v - o) / size); };
            const std::int64_t x0 = cell(a.min.x, origin_.x), x1 = cell(a.max.x, origin_.x);
            const std::int64_t y0 = cell(a.min.y, origin_.y), y1 = cell(a.max.y, origin_.y);
            const std::int64_t z0 = cell(a.min.z, origin_.z), z1 = cell(a.max.z, origin_.z);
            for (std::int64_t x = x0; x <= x1; ++x)
                for (std::int64_t y = y0; y <= y1; ++y)
                    for (std::int64_t z = z0; z <= z1; ++z) {
                        const std::uint64_t spatial = cell_key(level, x, y, z);
                        for (int probe = 0; probe < probe_count; ++probe) {
                            const std::uint64_t key = direction_key(spatial, probes[probe]);
                            auto it = first_of(key);
                            const std::size_t at = static_cast<std::size_t>(it - entries_.begin());
                            const int axis = it == entries_.end() ? -1 : cell_axis_[at];
                            const double reach = axis < 0 ? 0.0 : coordinate(a.max, axis);
                            if (axis >= 0) {
                                // No box starting before this one's low end less the widest reaches it.
                                const double from = coordinate(a.min, axis) - cell_width_[at];
                                const auto end = entries_.begin() + cell_end_[at];
                                it = std::partition_point(it, end, [&](const Cell_Entry& e) {
                                    return coordinate(e.box.min, axis) < from;
                                });
                            }
                            for (; it != entries_.end() && it->key == key; ++it) {
                                if (axis >= 0 && coordinate(it->box.min, axis) > reach) break;
                                if (++work >= next_stop_check && give_up()) return false;
                                const std::uint32_t k = it->record;
                                // Another level's record here shares the key by chance only.
                                if (k == i || it->level != level || (level == levels_[i] && k < i)) continue;
                                const Box& b = it->box;
                                if (!(a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y &&
                                      b.min.y <= a.max.y && a.min.z <= b.max.z && b.min.z <= a.max.z))
                                    continue;
                                if (cell(std::max(a.min.x, b.min.x), origin_.x) != x ||
                                    cell(std::max(a.min.y, b.min.y), origin_.y) != y ||
                                    cell(std::max(a.min.z, b.min.z), origin_.z) != z)
                                    continue;
                                take_units(k);
                            }
                        }
                    }
        }
    }
    return work <= allowed;
}

namespace {

// Below this many records every record is compared with every later one: the index took longer
// to make than those comparisons (a cut's pieces, a few dozen faces, after each opening).
constexpr std::uint32_t direct_search_records = 384;

// The pairs the index finds, in their order: the tests of Crease_Index::candidate, the boxes
// widened as the index widens them and compared where both records' corners are finite.
//
// Unit directions parallel by the test differ by at most 1e-3 (their difference's length, the
// sign taken that makes their product positive), so do the sizes of each of their components:
// the unit records are sorted by the cell of their x components' sizes, cells twice that wide,
// then by their y components' sizes, and a record looks only at the later records of its own cell
// and at those of the next cell whose y sizes lie within twice that of its own. Records of other
// lengths (zero, not a number, not normalised) are compared with every other record. Every
// record compared with every later one passed over the far directions one by one, and the cut
// pieces of a wall with a few dozen windows spent a tenth of the institute's load in that loop.
std::vector<Edge_Pair> direct_pairs(const Edge_Records& records, std::uint32_t used) {
    struct Widened {
        Vector3d min, max;
        bool finite;
    };
    struct Direction {
        double x, y, z;
        float nx, ny, nz; // the face's normal
        bool unit;
    };
    // A unit record: its x size's cell, its y size, its index.
    struct Sorted {
        std::int64_t cell;
        double size_y;
        std::uint32_t record;
    };
    constexpr double parallel_gap = 2e-3;
    std::array<Widened, direct_search_records> boxes;
    std::array<Direction, direct_search_records> directions;
    std::array<Sorted, direct_search_records> sorted;
    std::array<std::uint32_t, direct_search_records> others;
    std::uint32_t unit_count = 0, other_count = 0;
    for (std::uint32_t i = 0; i < used; ++i) {
        const Edge_x& r = records[i];
        const Vector3d& d = r.dir;
        const Vector3f& n = r.face()->normal;
        const bool unit = std::fabs(d.dot(d) - 1) <= 1e-9;
        directions[i] = Direction{d.x, d.y, d.z, n.x, n.y, n.z, unit};
        if (unit)
            sorted[unit_count++] = Sorted{
                static_cast<std::int64_t>(std::floor(std::fabs(d.x) / parallel_gap)), std::fabs(d.y), i};
        else
            others[other_count++] = i;
        Widened& box = boxes[i];
        const Vector3d &a = r.a(), &b = r.b();
        box.finite = is_finite_vector(a) && is_finite_vector(b);
        if (!box.finite) continue;
        const double length = distance(a, b);
        const double e = on_segment_slack;
        const double w = std::sqrt(e * length / 2 + e * e / 4) + e;
        box.min = Vector3d(std::min(a.x, b.x) - w, std::min(a.y, b.y) - w, std::min(a.z, b.z) - w);
        box.max = Vector3d(std::max(a.x, b.x) + w, std::max(a.y, b.y) + w, std::max(a.z, b.z) + w);
    }
    std::vector<Edge_Pair> pairs;
    // The tests after the directions' sizes, for records of two faces.
    const auto test = [&](std::uint32_t i, std::uint32_t k) {
        if (i / 3 == k / 3) return;
        const Direction& di = directions[i];
        const Direction& dk = directions[k];
        if (!(std::fabs(di.x * dk.x + di.y * dk.y + di.z * dk.z) >= parallel_dot)) return;
        const Widened& a = boxes[i];
        const Widened& b = boxes[k];
        if (a.finite && b.finite &&
            !(a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
              a.min.z <= b.max.z && b.min.z <= a.max.z))
            return;
        // The faces' normals as parallel_normals compares them.
        const float dot = di.nx * dk.nx + di.ny * dk.ny + di.nz * dk.nz;
        if (std::fabs(dot) >= parallel_dot) return;
        pairs.emplace_back(std::min(i, k), std::max(i, k));
    };
    const auto near_sizes = [&](std::uint32_t i, std::uint32_t k) {
        const Direction& di = directions[i];
        const Direction& dk = directions[k];
        return std::fabs(std::fabs(di.x) - std::fabs(dk.x)) <= parallel_gap &&
               std::fabs(std::fabs(di.z) - std::fabs(dk.z)) <= parallel_gap;
    };
    std::sort(sorted.begin(), sorted.begin() + unit_count, [](const Sorted& l, const Sorted& r) {
        return l.cell != r.cell       ? l.cell < r.cell
               : l.size_y != r.size_y ? l.size_y < r.size_y
                                      : l.record < r.record;
    });
    for (std::uint32_t p = 0, cell_end = 0, next_end = 0; p < unit_count; ++p) {
        const Sorted& s = sorted[p];
        if (p >= cell_end) {
            cell_end = p + 1;
            while (cell_end < unit_count && sorted[cell_end].cell == s.cell)
                ++cell_end;
            next_end = cell_end;
            if (next_end < unit_count && sorted[next_end].cell == s.cell + 1)
                while (next_end < unit_count && sorted[next_end].cell == s.cell + 1)
                    ++next_end;
        }
        for (std::uint32_t q = p + 1; q < cell_end && sorted[q].size_y - s.size_y <= parallel_gap; ++q)
            if (near_sizes(s.record, sorted[q].record)) test(s.record, sorted[q].record);
        const Sorted* const first = sorted.data() + cell_end;
        const Sorted* const last = sorted.data() + next_end;
        const double from = s.size_y - parallel_gap;
        for (const Sorted* q =
                 std::partition_point(first, last, [from](const Sorted& e) { return e.size_y < from; });
             q != last && q->size_y - s.size_y <= parallel_gap; ++q)
            if (near_sizes(s.record, q->record)) test(s.record, q->record);
    }
    for (std::uint32_t o = 0; o < other_count; ++o) {
        const std::uint32_t i = others[o];
        for (std::uint32_t k = 0; k < used; ++k)
            if (k != i && (directions[k].unit || k > i)) test(i, k);
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

} // namespace

std::uint64_t crease_work_allowed(std::uint32_t records) {
    return std::uint64_t{records} * 128 + (std::uint64_t{1} << 20);
}

bool crease_pairs(const Edge_Records& records, std::uint32_t used, std::vector<Edge_Pair>& pairs) {
    pairs.clear();
    // At most direct_search_records squared pairs: a bound of its own.
    if (used < direct_search_records) {
        pairs = direct_pairs(records, used);
        return true;
    }
    const Crease_Index index(records, used, crease_work_allowed(used));
    if (!index.find_pairs(0, used, pairs)) {
        std::vector<Edge_Pair>().swap(pairs);
        return false;
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    return true;
}

// ------------------------------------------------------------------ open-edge set

namespace {

// Cells of 1/4096 hold a coordinate and everything within the tolerance of it, except
// within the tolerance of a border, where the neighbour is probed too.
constexpr double corner_cell = 1.0 / 4096;
// The cells start half a cell off the whole units: a model drawn in whole millimetres would put
// every coordinate on a border, and each lookup would probe all 64 combinations of neighbours.
constexpr double cell_shift = 0.5;
constexpr double border_margin = 2 * point_tolerance;
constexpr double huge_cell = 9007199254740992.0; // 2^53: beyond it every coordinate shares one cell

using Components = std::array<double, 9>;

Components components_of(const edge_to_diff& e) {
    return {e.a->x, e.a->y, e.a->z, e.b->x, e.b->y, e.b->z, e.normal->x, e.normal->y, e.normal->z};
}

bool has_nan(const Components& c) {
    return std::any_of(c.begin(), c.end(), [](double v) { return std::isnan(v); });
}

bool same_component(std::size_t i, double a, double b) {
    if (a == b) return true;
    if (i < 6) return std::fabs(a - b) <= point_tolerance;
    return std::fabs(static_cast<float>(a) - static_cast<float>(b)) <= point_tolerance;
}

bool exactly_equal(double a, double b) {
    return !total_less(a, b) && !total_less(b, a);
}

bool exact_less(const Components& a, const Components& b) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (total_less(a[i], b[i])) return true;
        if (total_less(b[i], a[i])) return false;
    }
    return false;
}

double cell_of(double v) {
    if (std::isnan(v)) return huge_cell + 1;
    const double c = std::floor(v / corner_cell + cell_shift);
    return std::clamp(c, -huge_cell, huge_cell);
}

// The buckets are those of the first corner's coordinates: the edges stored there that agree
// with an edge looked up are the same as in buckets of both corners, and a lookup probes at most
// eight buckets where it probed up to 64 (a model whose coordinates lie near the cells' borders
// made each lookup hash dozens of combinations).
constexpr std::size_t key_coordinates = 3;

std::uint64_t bucket_key(const std::array<double, key_coordinates>& cells) {
    // One multiply per cell and one mix: a bucket's key only spreads the buckets over the table
    // (keys that collide share a chain, whose entries are compared in full), and the three mixes
    // in a row of every probe were a third of a lookup.
    const auto x = static_cast<std::uint64_t>(static_cast<std::int64_t>(cells[0]));
    const auto y = static_cast<std::uint64_t>(static_cast<std::int64_t>(cells[1]));
    const auto z = static_cast<std::uint64_t>(static_cast<std::int64_t>(cells[2]));
    std::uint64_t h = x * 0x9e3779b97f4a7c15ull + y * 0xc2b2ae3d27d4eb4full + z * 0x165667b19e3779f9ull;
    h ^= h >> 31;
    h *= 0xd6e8feb86659fd93ull;
    return h ^ (h >> 32);
}

} // namespace

std::int64_t Open_Edge_Set::find(const edge_to_diff& e) const {
    return find(components_of(e));
}

std::int64_t Open_Edge_Set::find(const Components& k, std::uint64_t* home) const {
    return find(k, has_nan(k), home);
}

Open_Edge_Set::Corner_Cells Open_Edge_Set::cells_of(const Vector3d& corner) {
    // The cells to probe per coordinate: its own, and a neighbour it lies close to (a bit of
    // `near` for each coordinate that has one).
    Corner_Cells cells;
    const double k[key_coordinates] = {corner.x, corner.y, corner.z};
    for (std::size_t i = 0; i < key_coordinates; ++i) {
        const double c = cell_of(k[i]);
        cells.own[i] = c;
        if (std::fabs(c) >= huge_cell) continue;
        const double offset = k[i] - (c - cell_shift) * corner_cell;
        if (offset < border_margin) {
            cells.neighbour[i] = c - 1;
            cells.near |= 1u << i;
        } else if (corner_cell - offset < border_margin) {
            cells.neighbour[i] = c + 1;
            cells.near |= 1u << i;
        }
    }
    return cells;
}

std::int64_t Open_Edge_Set::find(const Components& k, bool exact, std::uint64_t* home) const {
    return find(k, exact, home, cells_of(Vector3d(k[0], k[1], k[2])));
}

std::int64_t Open_Edge_Set::find(const Components& k, bool exact, std::uint64_t* home,
                                 const Corner_Cells& cells) const {
    // An exact lookup probes its own cells alone.
    const std::array<double, key_coordinates>& own = cells.own;
    const std::array<double, key_coordinates>& neighbour = cells.neighbour;
    const unsigned near = exact ? 0u : cells.near;
    std::int64_t best = -1;
    const auto consider = [&](std::uint32_t index) {
        if (best < 0 ||
            exact_less(components_of(edges_[index]), components_of(edges_[static_cast<std::size_t>(best)])))
            best = index;
    };
    // The buckets in the order of the combinations of own and neighbouring cells, the first
    // coordinate's choice changing fastest (each subset of `near` in rising order), the own bucket
    // first; most lookups probe that one alone. A stored edge agrees when all nine components do:
    // its second corner's, kept beside it, are compared first, and its first corner and normal
    // are read through its pointers only when those agree.
    for (unsigned pick = 0;; pick = (pick - near) & near) {
        std::array<double, key_coordinates> probed{};
        for (std::size_t i = 0; i < key_coordinates; ++i)
            probed[i] = (pick >> i & 1u) != 0 ? neighbour[i] : own[i];
        const std::uint64_t key = bucket_key(probed);
        if (home != nullptr) {
            *home = key;
            home = nullptr;
        }
        if (const Slot* slot = slot_of(key)) {
            if (exact) {
                for (std::uint32_t index = slot->head; index != none; index = next_[index]) {
                    const Far_Corner& far = keys_[index];
                    if (!exactly_equal(far[0], k[3]) || !exactly_equal(far[1], k[4]) ||
                        !exactly_equal(far[2], k[5]))
                        continue;
                    const Components s = components_of(edges_[index]);
                    bool same = true;
                    for (std::size_t i = 0; i < s.size() && same; ++i)
                        same = exactly_equal(s[i], k[i]);
                    if (same) consider(index);
                }
            } else {
                const auto close = [](double a, double b) {
                    return a == b || std::fabs(a - b) <= point_tolerance;
                };
                for (std::uint32_t index = slot->head; index != none; index = next_[index]) {
                    const Far_Corner& far = keys_[index];
                    if (!close(far[0], k[3]) || !close(far[1], k[4]) || !close(far[2], k[5])) continue;
                    const edge_to_diff& e = edges_[index];
                    if (close(e.a->x, k[0]) && close(e.a->y, k[1]) && close(e.a->z, k[2]) &&
                        same_component(6, e.normal->x, k[6]) && same_component(7, e.normal->y, k[7]) &&
                        same_component(8, e.normal->z, k[8]))
                        consider(index);
                }
            }
        }
        if (pick == near) break;
    }
    return best;
}

// A building's faceted breps store some 2.4 edges a face (SampleHouse4's; AC11's 2.7: the sides of
// a box keep their outer edges), where the lists had room for 1.5: each grew once in the middle of
// the search, the old and the new room side by side, and eight searches at once left the workers'
// heaps in pieces that the crease lists kept after each search held apart (SampleHouse4's item
// edges grew the process by 2 to 4.5 MiB, the load's highest point).
Open_Edge_Set::Open_Edge_Set(std::size_t faces) {
    const std::size_t buckets = faces * 3 / 2;
    std::size_t n = 16;
    while (n < 2 * buckets)
        n *= 2;
    slots_.resize(n);
    const std::size_t most = 3 * faces;
    edges_.reserve(most);
    keys_.reserve(most);
    homes_.reserve(most);
    next_.reserve(most);
    alive_.reserve(most);
}

std::size_t Open_Edge_Set::room_bytes() const {
    return edges_.capacity() * sizeof(edge_to_diff) + keys_.capacity() * sizeof(Far_Corner) +
           homes_.capacity() * sizeof(std::uint64_t) + alive_.capacity() * sizeof(char) +
           next_.capacity() * sizeof(std::uint32_t);
}

const Open_Edge_Set::Slot* Open_Edge_Set::slot_of(std::uint64_t key) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(key) & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (!slot.used) return nullptr;
        if (slot.key == key) return &slot;
    }
}

Open_Edge_Set::Slot& Open_Edge_Set::slot_for(std::uint64_t key) {
    if (2 * (used_slots_ + 1) > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(key) & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.used && slot.key == key) return slot;
        if (!slot.used) {
            slot.used = true;
            slot.key = key;
            ++used_slots_;
            return slot;
        }
    }
}

void Open_Edge_Set::grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (!slot.used) continue;
        std::size_t i = static_cast<std::size_t>(slot.key) & mask;
        while (slots_[i].used)
            i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

// A removed edge leaves its bucket, so that an edge opened and closed many times over
// (the corners of a fan) does not leave a trail for every later lookup to step over.
bool Open_Edge_Set::erase(const edge_to_diff& e) {
    const std::int64_t found = find(e);
    if (found < 0) return false;
    remove(static_cast<std::uint32_t>(found));
    return true;
}

void Open_Edge_Set::remove(std::uint32_t index) {
    alive_[index] = 0;
    // The edge's own bucket holds it, so the slot exists.
    auto* slot = const_cast<Slot*>(slot_of(homes_[index]));
    for (std::uint32_t* link = &slot->head; *link != none; link = &next_[*link])
        if (*link == index) {
            *link = next_[index];
            break;
        }
}

void Open_Edge_Set::insert(const edge_to_diff& e) {
    const Components k = components_of(e);
    std::uint64_t home = 0;
    if (find(k, &home) >= 0) return;
    store(e, k, home);
}

void Open_Edge_Set::close_or_open(const edge_to_diff& e) {
    close_or_open(e, cells_of(*e.a), cells_of(*e.b));
}

void Open_Edge_Set::close_or_open(const edge_to_diff& e, const Corner_Cells& a, const Corner_Cells& b) {
    // The turned edge's components are e's with the corners swapped.
    const Components k = components_of(e);
    const Components turned{k[3], k[4], k[5], k[0], k[1], k[2], k[6], k[7], k[8]};
    const bool exact = has_nan(k); // the same for both
    if (const std::int64_t found = find(turned, exact, nullptr, b); found >= 0) {
        remove(static_cast<std::uint32_t>(found));
        return;
    }
    std::uint64_t home = 0;
    if (find(k, exact, &home, a) >= 0) return;
    store(e, k, home);
}

void Open_Edge_Set::store(const edge_to_diff& e, const Components& k, std::uint64_t home) {
    const auto index = static_cast<std::uint32_t>(edges_.size());
    Slot& slot = slot_for(home);
    edges_.push_back(e);
    keys_.push_back(Far_Corner{k[3], k[4], k[5]});
    homes_.push_back(home);
    alive_.push_back(1);
    next_.push_back(slot.head);
    slot.head = index;
}

namespace {

// A whole number that orders as total_less orders the doubles: zeros of either sign are one, and
// every value that is not a number is one, above all others.
std::uint64_t order_bits(double v) {
    if (std::isnan(v)) return ~std::uint64_t{0};
    if (v == 0) v = 0; // -0 as +0
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    constexpr std::uint64_t sign = std::uint64_t{1} << 63;
    return (bits & sign) != 0 ? ~bits : bits | sign;
}

// The first four components of a stored edge as whole numbers (order_bits), and its place.
struct Sort_Entry {
    std::array<std::uint64_t, 4> head;
    std::uint32_t index;
};

// A stored edge's first component's order_bits and its index: what the radix passes move.
struct Keyed_Entry {
    std::uint64_t key;
    std::uint32_t entry;
};

} // namespace

std::vector<edge_to_diff> Open_Edge_Set::take_sorted() {
    // The lookups are over: their tables' room serves the order below.
    std::vector<Slot>().swap(slots_);
    std::vector<std::uint64_t>().swap(homes_);
    std::vector<std::uint32_t>().swap(next_);
    used_slots_ = 0;
    // No two stored edges agree exactly (an insert finds an equal one in its own bucket), so the
    // order is one whatever sort gives it.
    std::size_t alive = 0;
    for (const char a : alive_)
        alive += a != 0 ? 1 : 0;
    // The heads compared word by word: the arrays' own comparison called the library's memcmp
    // for every pair.
    const auto less = [this](const Sort_Entry& l, const Sort_Entry& r) {
        for (std::size_t c = 0; c < l.head.size(); ++c)
            if (l.head[c] != r.head[c]) return l.head[c] < r.head[c];
        return exact_less(components_of(edges_[l.index]), components_of(edges_[r.index]));
    };
    std::vector<edge_to_diff> out;
    if (alive < radix_sort_from) {
        // The first four components are compared as whole numbers held beside the index, which
        // tell most pairs apart without reading the components.
        std::vector<Sort_Entry> order;
        order.reserve(alive);
        for (std::size_t i = 0; i < edges_.size(); ++i)
            if (alive_[i]) {
                const Vector3d& a = *edges_[i].a;
                order.push_back(
                    Sort_Entry{{order_bits(a.x), order_bits(a.y), order_bits(a.z), order_bits(keys_[i][0])},
                               static_cast<std::uint32_t>(i)});
            }
        std::sort(order.begin(), order.end(), less);
        std::vector<Far_Corner>().swap(keys_);
        std::vector<char>().swap(alive_);
        out.reserve(order.size());
        for (const Sort_Entry& e : order)
            out.push_back(edges_[e.index]);
    } else {
        // A longer list by its first components' bits, a byte a pass, and only the runs of edges
        // from one first component by the comparison (order_bits orders as total_less, so the
        // order is the same): the comparison sort's mispredicted branches and its moves of whole
        // entries were half the outlines' time on meshes of a thousand faces.
        std::vector<Keyed_Entry> keyed, scratch;
        keyed.reserve(alive);
        for (std::size_t i = 0; i < edges_.size(); ++i)
            if (alive_[i]) keyed.push_back({order_bits(edges_[i].a->x), static_cast<std::uint32_t>(i)});
        std::vector<char>().swap(alive_);
        radix_sort_by_key(keyed, scratch, [](const Keyed_Entry& k) { return k.key; });
        std::vector<Keyed_Entry>().swap(scratch);
        // A run of one first component (the edges from one corner, the corners of one plane) is
        // sorted as the short lists are, its heads read once for each edge.
        std::vector<Sort_Entry> run;
        for (std::size_t first = 0, end = 0; first < keyed.size(); first = end) {
            end = first + 1;
            while (end < keyed.size() && keyed[end].key == keyed[first].key)
                ++end;
            if (end - first < 2) continue;
            run.clear();
            for (std::size_t k = first; k < end; ++k) {
                const std::uint32_t i = keyed[k].entry;
                const Vector3d& a = *edges_[i].a;
                run.push_back(
                    Sort_Entry{{keyed[k].key, order_bits(a.y), order_bits(a.z), order_bits(keys_[i][0])}, i});
            }
            std::sort(run.begin(), run.end(), less);
            for (std::size_t k = first; k < end; ++k)
                keyed[k].entry = run[k - first].index;
        }
        std::vector<Far_Corner>().swap(keys_);
        out.reserve(keyed.size());
        for (const Keyed_Entry& k : keyed)
            out.push_back(edges_[k.entry]);
    }
    std::vector<edge_to_diff>().swap(edges_);
    return out;
}

} // namespace OpenGL::detail
