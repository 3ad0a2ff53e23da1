// The searches behind the feature edges in near-linear time: the candidate pairs of
// the crease method found through a grid of cells over the edges' boxes, and the
// open-edge set of the edge-set method hashed by its rounded corners.
#pragma once

#include "geometry/feature_edges.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace OpenGL::detail {

// Two face edges (indexes of records, the smaller first) that may share a crease:
// their faces are not coplanar, their directions are parallel and their boxes,
// widened by what the on-segment test allows, overlap.
using Edge_Pair = std::pair<std::uint32_t, std::uint32_t>;

// A grid of cells on several levels, each level four times as coarse as the one
// below, the finest as large as the smallest box; a record sits on the finest level
// whose cells are at least as large as its box, in the (at most eight) cells its box
// touches. Two records whose boxes overlap then share a cell on the level of the
// larger one, so looking up the cells of a record's box on its own level and every
// coarser one finds every such partner.
//
// A cell's key also names a cell of the records' directions: a crease needs parallel
// directions, and in a smooth mesh a cell held dozens of edges of as many directions, of
// which only the other face's copy of the same edge could pair. A record sits in the
// direction cell of its direction turned to the half space where its largest component is
// positive, and looks up its own and the neighbours it lies closer to than a parallel
// direction may differ (and the opposite turn's where two components are nearly as large).
class Crease_Index {
public:
    // Indexes records [0, used). The records must stay unchanged while the index is used. With
    // work_allowed, the index is left unmade where a search of all records would pass it for sure
    // (identical copies of one edge, each of which walks all the others: a face set of one
    // triangle a million times took 900 MB for its cells only to give up), and find_pairs then
    // gives false; so it does once the build is cancelled (walk_stopped, asked as the index is
    // made).
    Crease_Index(const Edge_Records& records, std::uint32_t used, std::uint64_t work_allowed = UINT64_MAX);
    Crease_Index(const Crease_Index&) = delete;
    Crease_Index& operator=(const Crease_Index&) = delete;

    std::uint32_t record_count() const { return used_; }
    // Appends the candidate pairs that records [first, last) find, each pair once
    // per finder or more; callers sort and unique the union. Threads may run
    // distinct ranges at the same time. False when the search gave up, past
    // crease_work_allowed(last - first) entries walked and pairs compared: the pairs
    // appended are then not all there are.
    bool find_pairs(std::uint32_t first, std::uint32_t last, std::vector<Edge_Pair>& out) const;

private:
    struct Box {
        Vector3d min, max;
    };
    // A record's box and level are kept beside its key: a lookup walks every entry of a
    // cell, and reading them from the record tables took most of the search's time.
    struct Cell_Entry {
        std::uint64_t key;
        std::uint32_t record; // the unit
        std::int32_t level;
        Box box;
    };

    std::uint64_t cell_key(int level, std::int64_t x, std::int64_t y, std::int64_t z) const;
    // The direction cells record i looks up into cells (at most sixteen), returning how many.
    int direction_probes(std::uint32_t i, std::uint32_t* cells) const;
    void cells_of(const Box& box, int level, std::vector<std::uint64_t>& keys) const;
    bool candidate(std::uint32_t i, std::uint32_t k) const;

    // Pairs the records that are copies of one edge into units (unit_of_, first_record_,
    // second_record_) and gives each unit its box, direction cell and neighbours as it is made, in
    // the one pass that reads the records' corners; every table below but entries_ and
    // first_entry_ is by unit. finite_units receives by unit whether its corners are finite, smallest
    // the least extent of those units' boxes (origin_ their least corner). False once the build is
    // cancelled.
    bool pair_copies(std::vector<std::uint8_t>& finite_units, double& smallest);
    // Whether the regular units' identical copies (the same box, level and direction cell) alone
    // make a search of every record walk more than work_allowed entries: each such unit walks the
    // entries of all the others at least (those after it in a small direction cell).
    bool copies_pass(const std::vector<std::uint32_t>& regular, std::uint64_t work_allowed) const;
    // A bound on what copies_pass counts: the pairs of regular units within buckets of their
    // direction cells (cells sharing a bucket only raise it), without a table as large as the units.
    static constexpr std::size_t copies_bound_buckets = 4096;
    std::uint64_t copies_bound(const std::vector<std::uint32_t>& regular) const;
    // Every so many steps of the index's making, whether the build is cancelled; then it stops.
    bool stop_asked(std::size_t step);
    bool unmade_ = false;

    const Edge_Records& records_;
    std::uint32_t used_;
    std::vector<std::uint32_t> unit_of_;       // by record
    std::vector<std::uint32_t> first_record_;  // by unit, in rising order
    std::vector<std::uint32_t> second_record_; // by unit: the copy, or none
    std::vector<Box> boxes_;
    std::vector<std::int8_t> levels_; // -1: records compared with every other record (corners not finite)
    // By unit: its direction cell, or no_direction (a zero or not-a-number direction, parallel
    // to none) or any_direction (one not of unit length: compared with every other record).
    std::vector<std::uint32_t> direction_cells_;
    std::vector<int> used_levels_; // levels holding at least one record, ascending
    void sort_crowded_cell(std::size_t first, std::size_t last);
    // The first entry of the cell with key, or entries_.end().
    std::vector<Cell_Entry>::const_iterator first_of(std::uint64_t key) const;

    // The records of each direction cell, by cell and then record. A cell of few records (most of a
    // smooth mesh's: its edges run in as many directions as it has faces) is not put into the grid:
    // a lookup compares its records' boxes one by one, where the grid's cells of every level above
    // the record's were hashed and probed for the two or three records there could be.
    struct Direction_Entry {
        Box box;
        std::uint32_t record; // the unit
    };
    struct Direction_Group {
        std::uint32_t cell;
        std::uint32_t first; // into grouped_
        std::uint32_t count;
        // The axis along which the records are sorted by their boxes' low ends, -1 for records in
        // record order (a small cell's) and -2 for a cell whose records are in the grid.
        int axis;
        std::uint32_t sweep; // a swept cell's into sweeps_
    };
    // A swept direction cell's records are dealt into a plane of tiles on the two other axes by
    // the low corners of their boxes, and each tile's records sorted along the axis: the edges of
    // a mesh of boxes lie by the dozen on one line of the plane and by the hundred in one plane
    // across the sweep's axis, where a window along one axis walked them all.
    struct Sweep {
        int across[2];        // the tiles' axes
        double low[2];        // the least low end of the cell's boxes on each
        double per_length[2]; // tiles per unit of length on each
        double width[2];      // the largest extent of the cell's boxes on each
        std::uint32_t tiles[2];
        std::uint32_t first_tile; // into tile_start_ and tile_width_
    };
    // dealt, tile_of and tile_next are scratch, kept from one cell to the next.
    void sort_direction_group(Direction_Group& group, std::vector<Direction_Entry>& dealt,
                              std::vector<std::uint32_t>& tile_of, std::vector<std::uint32_t>& tile_next);
    static std::uint32_t tile_index(const Sweep& sweep, int side, double v);
    // The group of a direction cell, or null.
    const Direction_Group* group_of(std::uint32_t cell) const;
    std::vector<Direction_Entry> grouped_;
    std::vector<Direction_Group> groups_;
    std::vector<Sweep> sweeps_;
    // By tile of every sweep: its first entry into grouped_ (one more for the last tile's end),
    // and the largest extent of its boxes along the sweep's axis.
    std::vector<std::uint32_t> tile_start_;
    std::vector<double> tile_width_;
    std::vector<std::uint32_t> group_slots_; // open addressing on the cell, none_entry for empty
    std::uint32_t group_mask_ = 0;
    std::vector<std::uint8_t> in_grid_;       // by unit
    std::vector<std::uint32_t> record_group_; // by unit: its direction cell's group, or none
    std::vector<std::uint32_t> record_place_; // by unit in a small cell: its entry in grouped_
    std::vector<std::uint8_t> neighbours_;    // by unit: the direction cells beside its own it looks up

    std::vector<Cell_Entry> entries_; // sorted by key
    // The first entry of every key, by open addressing on the key (which is well mixed already):
    // a lookup searched all entries by halving for each of the up to eight cells on each of the
    // levels above a record's, and the search of a railway's detailed mesh of four thousand faces
    // took longer than all its other meshes together.
    std::vector<std::uint32_t> first_entry_;
    std::uint64_t slot_mask_ = 0;
    // By the first entry of a crowded cell: the axis along which its entries are sorted by the
    // low end of their boxes, so that a lookup stops at the first that starts beyond its own box
    // and starts at the first that may reach its box (-1 elsewhere: the entries stay in record
    // order). The long thin faces of a rail crowd by the thousand into a few cells, where every
    // lookup walked them all.
    std::vector<std::int8_t> cell_axis_;
    std::vector<double> cell_width_;      // by the same entry: the largest extent of its boxes on the axis
    std::vector<std::uint32_t> cell_end_; // by the same entry: the end of the cell's entries
    std::vector<double> level_sizes_;     // cell size of every level
    Vector3d origin_{0, 0, 0};
    double base_size_ = 1;
};

// The entries a search for the pairs of `records` records may walk and the pairs it may compare
// before it gives up. A mesh's edge meets the few other faces' edges along it: the meshes of the
// samples walk a few dozen entries a record at most. Faces stacked on one another by the
// thousand (a face set naming one triangle 2,000 times, 16 kB of a file) meet all the others,
// and their pairs took seconds and gigabytes; such a mesh is given the edges of the edge-set
// method instead, which are found in linear time.
std::uint64_t crease_work_allowed(std::uint32_t records);

// The candidate pairs of records [0, used), sorted and each once, into pairs; false (and pairs
// empty) when the search gave up (crease_work_allowed).
bool crease_pairs(const Edge_Records& records, std::uint32_t used, std::vector<Edge_Pair>& pairs);

// The open edges of the edge-set method. An edge equals a stored one when each corner
// coordinate agrees within 1e-6 and each normal component within 1e-6 (in float);
// among several stored edges that agree, the first in exact component order is the
// one found, as an ordered set with that tolerant lookup would find it. Lookups probe
// the buckets of the corners' coordinates rounded to cells far larger than the
// tolerance, and the neighbouring bucket only where a coordinate lies that close to
// a cell border.
class Open_Edge_Set {
public:
    // Room for the edges of `faces` faces: a face stores at most its three edges, and the lists
    // of stored edges are given room for all of them at once (only address room until an edge is
    // stored), so that they never grow during a search; the buckets are given room for half as
    // many.
    explicit Open_Edge_Set(std::size_t faces = 0);
    // Removes the stored edge equal to e and returns true; false when there is none.
    bool erase(const edge_to_diff& e);
    // Stores e (the caller has made sure no equal edge is stored).
    void insert(const edge_to_diff& e);
    // Removes the stored edge equal to e turned round, or else stores e unless an equal edge is
    // stored: erase of the turned edge, then insert, with e's components and bucket found once.
    void close_or_open(const edge_to_diff& e);
    // The cells a corner's coordinates fall in, and the neighbours it lies close to: what a lookup
    // finds first for the edge's first corner, two fifths of its work. A face's three corners
    // start or end all three of its edges, so they are found once a face instead (cells_of).
    struct Corner_Cells {
        std::array<double, 3> own{};
        std::array<double, 3> neighbour{};
        unsigned near = 0; // a bit for each coordinate close to a border
    };
    static Corner_Cells cells_of(const Vector3d& corner);
    // close_or_open(e) with the cells of e's corners given: cells_of(*e.a) and cells_of(*e.b).
    void close_or_open(const edge_to_diff& e, const Corner_Cells& a, const Corner_Cells& b);
    // The stored edges in exact component order (a, then b, then the normal). The set is empty
    // afterwards: its buckets go before the order is made, its lists before the edges are
    // returned, so that the order and the edges take the room the set gave back.
    std::vector<edge_to_diff> take_sorted();
    // The stored edges the lists have room for, and the bytes of that room; for tests.
    std::size_t room() const { return keys_.capacity(); }
    std::size_t room_bytes() const;

private:
    static constexpr std::uint32_t none = 0xFFFFFFFFu;
    // A bucket: the cell key of both corners and the first stored edge there (none once all
    // have gone; the key keeps its slot).
    struct Slot {
        std::uint64_t key = 0;
        std::uint32_t head = none;
        bool used = false;
    };

    // An edge's corners' and normal's components, as compared.
    using Components = std::array<double, 9>;
    // A stored edge's second corner's coordinates, k[3] to k[5] of its components.
    using Far_Corner = std::array<double, 3>;
    std::int64_t find(const edge_to_diff& e) const;
    // home, when given, receives the key of k's own bucket (the first probed).
    std::int64_t find(const Components& k, std::uint64_t* home = nullptr) const;
    // exact: k holds a value that is not a number, and only equal components agree.
    std::int64_t find(const Components& k, bool exact, std::uint64_t* home) const;
    // The same with the cells of k's first corner given (cells_of of k[0], k[1], k[2]).
    std::int64_t find(const Components& k, bool exact, std::uint64_t* home, const Corner_Cells& cells) const;
    void remove(std::uint32_t index);
    void store(const edge_to_diff& e, const Components& k, std::uint64_t home);
    const Slot* slot_of(std::uint64_t key) const;
    Slot& slot_for(std::uint64_t key);
    void grow();

    std::vector<edge_to_diff> edges_;
    // By stored edge: its second corner's coordinates, read by every lookup of its bucket, and
    // its bucket's key. The bucket is its first corner's: the stored edges a lookup steps over
    // there are told apart by their second corners, and only an edge whose second corner agrees
    // has its first corner and normal read through its pointers. All nine components beside
    // every edge were 72 of the 109 bytes a stored edge held, eight searches at once the
    // largest part of a building's item edges' peak.
    std::vector<Far_Corner> keys_;
    std::vector<std::uint64_t> homes_;
    std::vector<char> alive_;
    std::vector<std::uint32_t> next_; // the next stored edge of the same bucket
    // Open addressing, a power of two long, at most half used: a map of small vectors made
    // two heap blocks for every bucket, the most of a small mesh's edge time.
    std::vector<Slot> slots_;
    std::size_t used_slots_ = 0;
};

} // namespace OpenGL::detail
