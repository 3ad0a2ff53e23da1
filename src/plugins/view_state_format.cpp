/*
 * Converts a view state to bytes and back, and works out which sorted ids a list of ranges holds.
 * Writer and reader walk the same fixed sequence: header, range lists, colours, planes,
 * measurement, offsets, models, the two colour lists with options, settings. The sequence carries
 * no section tags, so a change to one side needs the same change on the other. The writer puts out
 * every section, while the reader also accepts bytes that end after the colours or any later
 * section. The two range queries share reach_once and differ in the order they visit ranges and in
 * what they record.
 */
#include "plugins/view_state_format.h"

#include "plugins/measure_state_format.h"
#include "plugins/state_bytes.h"

#include <algorithm>
#include <utility>

namespace plugin {

namespace {

// The indexes not reached yet: each unreached index is found by one jump from any
// index at or below it, so every index is reached once over all the ranges.
class Unreached {
public:
    // An entry that points to itself is unreached. The extra entry n is never reached, so every
    // chain of jumps ends there at the latest.
    explicit Unreached(std::size_t n) : next_(n + 1) {
        for (std::size_t i = 0; i <= n; ++i)
            next_[i] = i;
    }
    // The first unreached index from i on (n when none is left).
    std::size_t from(std::size_t i) {
        // With n = 4 and indexes 1 and 2 reached, next_ is {0, 2, 3, 3, 4}: from(1) goes 1, 2, 3
        // and returns 3. The second loop then points the entries passed straight at 3, which keeps
        // later searches short.
        std::size_t root = i;
        while (next_[root] != root)
            root = next_[root];
        while (next_[i] != root)
            i = std::exchange(next_[i], root);
        return root;
    }
    void reach(std::size_t i) { next_[i] = i + 1; }

private:
    std::vector<std::size_t> next_;
};

// The indexes [begin, end) of the ids a range holds; empty for a record whose first
// id is not among them.
std::pair<std::size_t, std::size_t> held(const std::vector<std::uint64_t>& ids, const View_Range& r,
                                         bool records) {
    // The ids must be in ascending order for both searches, and both ends of a range are
    // inclusive. With ids {3, 5, 9} the range 4 to 9 gives [1, 3), but as a record it gives
    // nothing, because 4 itself is not an id.
    const auto begin = std::lower_bound(ids.begin(), ids.end(), r.first);
    if (records && (begin == ids.end() || *begin != r.first)) return {0, 0};
    if (r.last < r.first) return {0, 0};
    const auto end = std::upper_bound(begin, ids.end(), r.last);
    return {static_cast<std::size_t>(begin - ids.begin()), static_cast<std::size_t>(end - ids.begin())};
}

// Each id the ranges hold once, with the first range (in the order of `order`) reaching it.
template <typename Order, typename Each>
void reach_once(const std::vector<std::uint64_t>& ids, const std::vector<View_Range>& ranges, bool records,
                Order order, Each each) {
    Unreached unreached(ids.size());
    for (std::size_t k = 0; k < ranges.size(); ++k) {
        const std::size_t r = order(k);
        const auto [begin, end] = held(ids, ranges[r], records);
        // Indexes taken by an earlier range are jumped over, so overlapping ranges do not cost a
        // fresh walk over the same ids. The step to i + 1 stays within the table, since i is below
        // end and the entry past the last id exists.
        for (std::size_t i = unreached.from(begin); i < end; i = unreached.from(i + 1)) {
            each(r, i);
            unreached.reach(i);
        }
    }
}

// Bytes per record as the put and get functions lay them out, such as 4 colour + 4 flag + 16 range
// = 24. read_list uses them to refuse an impossible count before it reserves memory, so they must
// change together with the layouts.
constexpr std::size_t range_size = 16;
constexpr std::size_t colour_size = 24;
constexpr std::size_t offset_size = 40;
constexpr std::size_t plane_size = 48;

void put_range(State_Writer& w, const View_Range& r) {
    w.put(r.first);
    w.put(r.last);
}

// The first colour list keeps the flag inverted in a byte; the lists with options
// keep it as bit 0 of a 32-bit word.
void put_colour(State_Writer& w, const View_Colour& c, bool with_options) {
    w.bytes(c.rgba, 4);
    if (with_options) {
        w.put(static_cast<std::uint32_t>(c.option ? 1 : 0));
    } else {
        w.put(static_cast<std::uint8_t>(c.option ? 0 : 1));
        // Pads the one-byte flag to four bytes, so both colour forms take 24 bytes and share
        // colour_size.
        w.zeros(3);
    }
    put_range(w, c.range);
}

View_Range get_range(State_Reader& r) {
    View_Range range;
    range.first = r.get<std::uint64_t>();
    range.last = r.get<std::uint64_t>();
    return range;
}

// Running short is not reported here: the missing values come out as zero, and read_list returns
// false once the reader has failed.
View_Colour get_colour(State_Reader& r, bool with_options) {
    View_Colour c;
    r.copy(c.rgba, 4);
    if (with_options) {
        c.option = (r.get<std::uint32_t>() & 1) != 0;
    } else {
        c.option = r.get<std::uint8_t>() == 0;
        r.skip(3);
    }
    c.range = get_range(r);
    return c;
}

bool get_colours(State_Reader& r, std::vector<View_Colour>& list, bool with_options) {
    return read_list(r, list, colour_size, [&r, with_options] { return get_colour(r, with_options); });
}

bool get_planes(State_Reader& r, View_State& s) {
    if (!read_list(r, s.planes, plane_size, [&r] {
            View_Plane p;
            for (double& c : p.normal)
                c = r.get<double>();
            for (double& c : p.point)
                c = r.get<double>();
            return p;
        }))
        return false;
    // The active plane and the cutting byte are present only after a list with at least one plane,
    // just as the writer puts them.
    if (!s.planes.empty()) {
        s.active_plane = r.get<std::int32_t>();
        s.cutting = r.get<std::uint8_t>();
    }
    return !r.failed();
}

// The block states its own length, so a kind other than 1 is skipped whole and accepted with the
// models left as they were. A block of kind 1 must be used up exactly by its list.
bool get_models(State_Reader& r, View_State& s) {
    const auto kind = r.get<std::uint32_t>();
    const auto length = r.get<std::uint32_t>();
    if (r.failed() || length > r.left()) return false;
    // A reader of its own confines the list to the block, so a wrong count cannot run on into the
    // colours that follow.
    State_Reader block(r.position(), length);
    r.skip(length);
    if (kind != 1 || length == 0) return true;
    return read_list(block, s.models, 8, [&block] { return block.get<std::uint64_t>(); }) && block.at_end();
}

} // namespace

std::vector<std::uint8_t> write_view_state(const View_State& s) {
    std::vector<std::uint8_t> out;
    State_Writer w(out);
    w.bytes(s.header.data(), s.header.size());
    // The number of range lists is not stored; both sides rely on s.ranges having the same lists
    // in the same order.
    for (const std::vector<View_Range>& list : s.ranges)
        write_list(w, list, [&w](const View_Range& r) { put_range(w, r); });
    write_list(w, s.colours, [&w](const View_Colour& c) { put_colour(w, c, false); });
    write_list(w, s.planes, [&w](const View_Plane& p) {
        for (double c : p.normal)
            w.put(c);
        for (double c : p.point)
            w.put(c);
    });
    if (!s.planes.empty()) {
        w.put(s.active_plane);
        w.put(s.cutting);
    }
    if (s.measure.empty()) {
        // A state always carries a measurement, if an empty one.
        const std::vector<std::uint8_t> empty =
            write_measure_state(Measure_State_Header{}, Measure_State_Body{});
        w.bytes(empty.data(), empty.size());
    } else {
        w.bytes(s.measure.data(), s.measure.size());
    }
    write_list(w, s.offsets, [&w](const View_Offset& o) {
        for (double c : o.offset)
            w.put(c);
        put_range(w, o.range);
    });
    w.put(std::uint32_t{1});
    // The length covers the 32-bit count and 8 bytes per id, so two models give 4 + 16 = 20.
    // Without models it is 0 and not even a count follows.
    w.put(static_cast<std::uint32_t>(s.models.empty() ? 0 : 4 + 8 * s.models.size()));
    if (!s.models.empty()) write_list(w, s.models, [&w](std::uint64_t id) { w.put(id); });
    write_list(w, s.colours_with_options, [&w](const View_Colour& c) { put_colour(w, c, true); });
    write_list(w, s.edge_colours, [&w](const View_Colour& c) { put_colour(w, c, true); });
    w.bytes(s.settings, 4);
    return out;
}

// Fills s as it goes, so after false it may hold part of a state. The flags of sections that are
// absent are not touched; pass a fresh state for them to be meaningful.
bool read_view_state(const std::uint8_t* data, std::size_t size, View_State& s) {
    State_Reader r(data, size);
    if (!r.copy(s.header.data(), s.header.size()) || s.header_value<std::uint32_t>(view_header::version) != 1)
        return false;
    for (std::vector<View_Range>& list : s.ranges)
        if (!read_list(r, list, range_size, [&r] { return get_range(r); })) return false;
    if (!get_colours(r, s.colours, false)) return false;
    // Ending here is a complete, shorter state. The has_ flags tell a section that was absent from
    // one that was present but empty.
    if (r.at_end()) return true;
    if (!(s.has_planes = get_planes(r, s))) return false;
    if (r.at_end()) return true;
    Measure_State_Header header;
    Measure_State_Body body;
    // Parsed only to check the measurement and learn its length; the raw bytes are what is kept,
    // so writing the state again puts out the same ones.
    const std::size_t used = read_measure_state(r.position(), r.left(), header, body);
    if (used == 0) return false;
    s.measure.assign(r.position(), r.position() + used);
    s.has_measure = r.skip(used);
    if (r.at_end()) return true;
    if (!(s.has_offsets = read_list(r, s.offsets, offset_size, [&r] {
              View_Offset o;
              for (double& c : o.offset)
                  c = r.get<double>();
              o.range = get_range(r);
              return o;
          })))
        return false;
    if (r.at_end()) return true;
    if (!(s.has_models = get_models(r, s))) return false;
    if (r.at_end()) return true;
    if (!(s.has_colours_with_options = get_colours(r, s.colours_with_options, true))) return false;
    if (r.at_end()) return true;
    if (!(s.has_edge_colours = get_colours(r, s.edge_colours, true))) return false;
    if (r.at_end()) return true;
    s.has_settings = r.copy(s.settings, 4);
    // The settings must be the very end; bytes left over make the whole state invalid.
    return s.has_settings && r.at_end();
}

std::vector<std::size_t> last_range_holding(const std::vector<std::uint64_t>& ids,
                                            const std::vector<View_Range>& ranges, bool records) {
    std::vector<std::size_t> last(ids.size(), no_range);
    const std::size_t n = ranges.size();
    // Ranges are visited from the last to the first, so the first to reach an id is the last that
    // holds it. Ids {1, 2, 3} with ranges 1-3 and 2-2 give {0, 1, 0}; an id in no range keeps
    // no_range.
    reach_once(ids, ranges, records, [n](std::size_t k) { return n - 1 - k; },
               [&last](std::size_t r, std::size_t i) { last[i] = r; });
    return last;
}

// Returns indexes into ids, not the ids themselves: ids {1, 2, 3} with ranges 2-3 and then 1-3
// give {1, 2, 0}. Ids outside all ranges are left out, so the result can be shorter than ids.
std::vector<std::size_t> first_reached(const std::vector<std::uint64_t>& ids,
                                       const std::vector<View_Range>& ranges) {
    std::vector<std::size_t> order;
    reach_once(ids, ranges, false, [](std::size_t k) { return k; },
               [&order](std::size_t, std::size_t i) { order.push_back(i); });
    return order;
}

} // namespace plugin
