/*
 * Holds a list of points in one of three forms: a plain vector, one heap block with the distinct
 * points and a small number per place, or a block whose numbers point into a table kept elsewhere.
 * Lists start plain or come from assign_numbered; pack and pack_onto change the form only when it
 * saves enough memory. Calls that add or reserve room turn a packed list back to plain first, and
 * it stays so until packed again. While a list names an outside table, that table must stay alive
 * and unchanged; copies own their points, but moves and swaps carry the dependence along.
 */
#include "geometry/edge_points.h"

#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace OpenGL {

static_assert(std::is_trivially_copyable_v<Vector3d> && sizeof(Vector3d) == 24);
// In a packed block the numbers follow the points directly, so a point's size has to be a multiple
// of four for four-byte numbers to be aligned there.
static_assert(sizeof(Vector3d) % alignof(std::uint32_t) == 0);

namespace {

// A list shorter than this stays as it is: its block's head and the call are not worth it.
constexpr std::size_t least_packed = 8;
// Marks a free slot in the hash tables. Lists of this many points or more are left plain, so a
// real number cannot equal it.
constexpr std::uint32_t no_slot = std::numeric_limits<std::uint32_t>::max();

// Hashes the raw 24 bytes, in step with same_bits: equal bytes give equal hashes. The last shift
// folds the high half into the low bits, which are the ones the callers' masks keep.
std::uint64_t point_hash(const Vector3d& p) noexcept {
    std::uint64_t w[3];
    std::memcpy(w, &p, sizeof w);
    std::uint64_t h = w[0] * 0x9E3779B97F4A7C15ull;
    h = (h ^ (h >> 29) ^ w[1]) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 31) ^ w[2]) * 0x94D049BB133111EBull;
    return h ^ (h >> 32);
}

// Bytes rather than values, so that packing gives back exactly what was put in: 0.0 and -0.0 stay
// two points, and a NaN matches itself when its bits agree.
bool same_bits(const Vector3d& a, const Vector3d& b) noexcept {
    return std::memcmp(&a, &b, sizeof(Vector3d)) == 0;
}

// The little-endian number of `bytes` bytes at `at`.
std::uint32_t number_at(const unsigned char* at, std::uint32_t bytes) noexcept {
    // For two bytes, 0x34 then 0x12 give 0x1234. A width other than 1 or 2 reads four bytes.
    if (bytes == 1) return at[0];
    if (bytes == 2) return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8;
    return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 |
           std::uint32_t{at[3]} << 24;
}

// Copies bytes because the table need not be aligned for Vector3d. The number is not checked, so
// it must be below the table's count.
Vector3d point_at(const unsigned char* table, std::uint32_t number) noexcept {
    Vector3d p;
    std::memcpy(static_cast<void*>(&p), table + std::size_t{number} * sizeof(Vector3d), sizeof(Vector3d));
    return p;
}

// assign_numbered's room, kept from list to list on the thread: per table place the list's
// number for it, and per distinct point its table place. Given back when large.
struct Numbered_Room {
    // Counted in entries, not bytes: 65536 four-byte numbers are 256 KiB for each vector. When
    // either exceeds it, both are freed.
    static constexpr std::size_t large_room = std::size_t{1} << 16;
    std::vector<std::uint32_t> renumbered;
    std::vector<std::uint32_t> firsts;
    void release_if_large() noexcept {
        if (renumbered.capacity() > large_room || firsts.capacity() > large_room) {
            std::vector<std::uint32_t>().swap(renumbered);
            std::vector<std::uint32_t>().swap(firsts);
        }
    }
};

Numbered_Room& numbered_room() {
    thread_local Numbered_Room room;
    return room;
}

// Fills a packed block whose head is set: its distinct corners from corner_at(k), the bytes of the
// k-th distinct point, and each point's number among them from number_of(i), in two bytes or four
// as the block is wide.
template <typename Packed, typename Corner, typename Number>
void fill_packed_block(Packed& block, Corner corner_at, Number number_of) {
    // The head's distinct, count and wide must be set before this, as they decide where the
    // numbers start and how broad they are. Nothing here throws, so callers do not lose a block
    // they have just allocated.
    Vector3d* corners = block.own_corners();
    for (std::size_t k = 0; k < block.distinct; ++k)
        std::memcpy(static_cast<void*>(corners + k), corner_at(k), sizeof(Vector3d));
    void* numbers_at = corners + block.distinct;
    if (block.wide != 0) {
        auto* out = static_cast<std::uint32_t*>(numbers_at);
        for (std::size_t i = 0; i < block.count; ++i)
            out[i] = number_of(i);
    } else {
        auto* out = static_cast<std::uint16_t*>(numbers_at);
        for (std::size_t i = 0; i < block.count; ++i)
            out[i] = static_cast<std::uint16_t>(number_of(i));
    }
}

} // namespace

// A list naming a table is expanded and packed afresh, so the copy does not depend on that table's
// lifetime. Other blocks are copied byte for byte.
Edge_Points::Edge_Points(const Edge_Points& other) : plain_(other.plain_) {
    if (other.names_a_table()) {
        plain_ = other.points();
        pack();
    } else if (other.packed_ != nullptr) {
        packed_ = copy_block(*other.packed_);
    }
}

Edge_Points& Edge_Points::operator=(const Edge_Points& other) {
    if (this != &other) {
        Edge_Points copy(other);
        swap(copy);
    }
    return *this;
}

// Taking the pointer and leaving null keeps the block with one owner; otherwise both destructors
// would free it.
Edge_Points::Edge_Points(Edge_Points&& other) noexcept
    : plain_(std::move(other.plain_)), packed_(std::exchange(other.packed_, nullptr)) {
    other.plain_.clear();
}

Edge_Points& Edge_Points::operator=(Edge_Points&& other) noexcept {
    if (this != &other) {
        clear();
        swap(other);
    }
    return *this;
}

Edge_Points::~Edge_Points() {
    free_block(packed_);
}

Edge_Points& Edge_Points::operator=(std::vector<Vector3d>&& points) noexcept {
    free_block(std::exchange(packed_, nullptr));
    plain_ = std::move(points);
    return *this;
}

Edge_Points& Edge_Points::operator=(std::initializer_list<Vector3d> points) {
    return *this = std::vector<Vector3d>(points);
}

// Copies the whole block as bytes. For a block naming a table that would copy the table's address
// too, so callers deal with that case before coming here.
Edge_Points::Block* Edge_Points::copy_block(const Block& block) {
    const std::size_t bytes = block.bytes();
    void* room = ::operator new(bytes);
    std::memcpy(room, &block, bytes);
    return static_cast<Block*>(room);
}

// Null is allowed, since operator delete ignores it; callers therefore pass packed_ without
// testing it.
void Edge_Points::free_block(Block* block) noexcept {
    ::operator delete(static_cast<void*>(block));
}

std::vector<Vector3d> Edge_Points::points() const {
    if (packed_ == nullptr) return plain_;
    std::vector<Vector3d> out;
    out.reserve(packed_->count);
    for (std::size_t i = 0; i < packed_->count; ++i)
        out.push_back((*this)[i]);
    return out;
}

std::vector<Vector3d> Edge_Points::take_points() {
    unpack();
    std::vector<Vector3d> out = std::move(plain_);
    clear();
    return out;
}

void Edge_Points::unpack() {
    if (packed_ == nullptr) return;
    // The points are read out while the block still exists, and an allocation that throws here
    // leaves the list as it was.
    std::vector<Vector3d> out = points();
    free_block(std::exchange(packed_, nullptr));
    plain_ = std::move(out);
}

// Makes the list independent of its table, which must still be alive during this call. The closing
// pack() may decline, and the list then stays plain but still owns its points.
void Edge_Points::own_points() {
    if (!names_a_table()) return;
    std::vector<Vector3d> out = points();
    free_block(std::exchange(packed_, nullptr));
    plain_ = std::move(out);
    pack();
}

void Edge_Points::push_back(const Vector3d& p) {
    unpack();
    plain_.push_back(p);
}

void Edge_Points::reserve(std::size_t count) {
    unpack();
    plain_.reserve(count);
}

void Edge_Points::append(const Edge_Points& other) {
    if (&other == this) {
        // Appending a list to itself needs a copy: unpack() frees the block being read, and a
        // vector may not insert a range of its own elements.
        const std::vector<Vector3d> copy = points();
        append(copy);
        return;
    }
    if (empty() && other.names_a_table()) {
        Edge_Points copy(other);
        swap(copy);
        return;
    }
    // Packed blocks hold at least least_packed points, so an empty list has no block of its own to
    // free here. The copy is made before plain_ is released, so a failed allocation changes
    // nothing.
    if (empty() && other.packed_ != nullptr) {
        Block* copy = copy_block(*other.packed_);
        std::vector<Vector3d>().swap(plain_);
        packed_ = copy;
        return;
    }
    unpack();
    if (other.packed_ == nullptr) {
        plain_.insert(plain_.end(), other.plain_.begin(), other.plain_.end());
        return;
    }
    plain_.reserve(plain_.size() + other.size());
    for (std::size_t i = 0; i < other.size(); ++i)
        plain_.push_back(other[i]);
}

void Edge_Points::append(const std::vector<Vector3d>& points) {
    unpack();
    plain_.insert(plain_.end(), points.begin(), points.end());
}

void Edge_Points::clear() noexcept {
    free_block(std::exchange(packed_, nullptr));
    // Swapping with an empty vector gives the memory back, where vector's clear() would keep the
    // capacity.
    std::vector<Vector3d>().swap(plain_);
}

void Edge_Points::shrink_to_fit() {
    if (packed_ == nullptr) plain_.shrink_to_fit();
}

void Edge_Points::swap(Edge_Points& other) noexcept {
    plain_.swap(other.plain_);
    std::swap(packed_, other.packed_);
}

// A plain list counts its reserved capacity, not just its points, so spare room makes pack_onto
// more ready to replace it.
std::size_t Edge_Points::bytes() const noexcept {
    return packed_ != nullptr ? packed_->bytes() : plain_.capacity() * sizeof(Vector3d);
}

// Numbers the distinct points in order of first appearance: a list starting A B A C gets numbers 0
// 1 0 2 and firsts 0, 1, 3. The plain points are released only once the block is filled, so an
// earlier exception or a refusal leaves the list untouched.
void Edge_Points::pack() {
    const std::size_t count = plain_.size();
    if (packed_ != nullptr || count < least_packed || count >= no_slot) return;
    // Open addressing over the numbers of each distinct point's first place in the list.
    std::size_t slots = 16;
    // At most half the slots fill up, so each probe meets its point or a free slot and ends. The
    // power of two lets the mask replace a remainder: 100 points give 256 slots and mask 255.
    while (slots < 2 * count)
        slots *= 2;
    std::vector<std::uint32_t> table(slots, no_slot);
    std::vector<std::uint32_t> numbers(count);
    std::vector<std::uint32_t> firsts;
    firsts.reserve(count / 4 + 1);
    const std::size_t mask = slots - 1;
    for (std::size_t i = 0; i < count; ++i) {
        const Vector3d& p = plain_[i];
        std::size_t slot = static_cast<std::size_t>(point_hash(p)) & mask;
        while (true) {
            const std::uint32_t at = table[slot];
            if (at == no_slot) {
                // The slot holds the point's number among the distinct ones, not its place in the
                // list, hence the lookup through firsts when comparing.
                table[slot] = static_cast<std::uint32_t>(firsts.size());
                numbers[i] = static_cast<std::uint32_t>(firsts.size());
                firsts.push_back(static_cast<std::uint32_t>(i));
                break;
            }
            if (same_bits(plain_[firsts[at]], p)) {
                numbers[i] = at;
                break;
            }
            slot = (slot + 1) & mask;
        }
    }
    Block* block = new_packed_block(count, firsts.size());
    if (block == nullptr) return;
    fill_packed_block(
        *block, [&](std::size_t k) { return static_cast<const void*>(&plain_[firsts[k]]); },
        [&](std::size_t i) { return numbers[i]; });
    packed_ = block;
    std::vector<Vector3d>().swap(plain_);
}

// Null means that packing is not worth it; a failed allocation throws instead. The caller still
// has to fill in the points and numbers.
Edge_Points::Block* Edge_Points::new_packed_block(std::size_t count, std::size_t distinct) {
    // 65536 distinct points are numbered 0 to 65535, which still fits two bytes.
    const bool wide = distinct > 65536;
    const std::size_t bytes = sizeof(Block) + distinct * sizeof(Vector3d) + count * (wide ? 4 : 2);
    // The block may take at most three quarters of the plain points' size. For 100 points that is
    // 1800 of 2400 bytes: 70 distinct points need 1680 + 200 before the head and are refused.
    if (4 * bytes > 3 * count * sizeof(Vector3d)) return nullptr;
    Block* block = static_cast<Block*>(::operator new(bytes));
    block->count = static_cast<std::uint32_t>(count);
    block->distinct = static_cast<std::uint32_t>(distinct);
    block->wide = wide ? 1 : 0;
    block->outside = 0;
    return block;
}

// Builds the list from numbers into a byte table, copying the points so that the table is not
// needed afterwards. Each number must be below table_count, which is not checked. The old content
// goes first, so an exception leaves the list empty.
void Edge_Points::assign_numbered(const unsigned char* table, std::uint32_t table_count,
                                  const unsigned char* numbers, std::uint32_t number_bytes,
                                  std::size_t count) {
    clear();
    const auto number = [numbers, number_bytes](std::size_t i) {
        return number_at(numbers + i * number_bytes, number_bytes);
    };
    const auto take_plain = [&] {
        std::vector<Vector3d> points;
        points.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            points.push_back(point_at(table, number(i)));
        plain_ = std::move(points);
    };
    if (count < least_packed || count >= no_slot) {
        take_plain();
        return;
    }
    // The distinct points by their first place in the list, as pack() numbers them: a table's
    // place stands for its point.
    Numbered_Room& room = numbered_room();
    // Runs on each way out, exceptions included, so one huge table does not keep its memory on the
    // thread.
    struct Release {
        Numbered_Room& room;
        ~Release() { room.release_if_large(); }
    } release{room};
    room.renumbered.assign(table_count, no_slot);
    room.firsts.clear();
    for (std::size_t i = 0; i < count; ++i) {
        // Table numbers 7 3 7 5 make firsts 7, 3, 5 and list numbers 0 1 0 2. Unlike in pack(),
        // equal points at two table places count as two distinct ones, which costs room but reads
        // back the same.
        std::uint32_t& slot = room.renumbered[number(i)];
        if (slot == no_slot) {
            slot = static_cast<std::uint32_t>(room.firsts.size());
            room.firsts.push_back(number(i));
        }
    }
    Block* block = new_packed_block(count, room.firsts.size());
    if (block == nullptr) {
        take_plain();
        return;
    }
    fill_packed_block(
        *block,
        [&](std::size_t k) {
            return static_cast<const void*>(table + std::size_t{room.firsts[k]} * sizeof(Vector3d));
        },
        [&](std::size_t i) { return room.renumbered[number(i)]; });
    packed_ = block;
}

// Replaces the list's own points by numbers into the caller's table, of which only the address is
// kept. Works from a plain or an own packed list, and each early return leaves the list unchanged.
void Edge_Points::pack_onto(const Vector3d* table, std::uint32_t count) {
    const std::size_t listed = size();
    // A table of more points than the list names is not indexed for it: many small meshes may
    // share one point list of millions, and each would index all of it.
    if (table == nullptr || count == 0 || count > listed || listed < least_packed || listed >= no_slot ||
        names_a_table())
        return;
    // Width follows the table's count, not the points used, since a number may be any table place
    // up to count - 1.
    const bool wide = count > 65536;
    const std::size_t bytes = sizeof(Block) + sizeof(const Vector3d*) + listed * (wide ? 4 : 2);
    if (bytes >= this->bytes()) return;
    // Open addressing over the table's places, each bitwise distinct point at its first place.
    std::size_t slots = 16;
    while (slots < 2 * std::size_t{count})
        slots *= 2;
    const std::size_t mask = slots - 1;
    std::vector<std::uint32_t> index(slots, no_slot);
    for (std::uint32_t k = 0; k < count; ++k) {
        std::size_t slot = static_cast<std::size_t>(point_hash(table[k])) & mask;
        while (index[slot] != no_slot && !same_bits(table[index[slot]], table[k]))
            slot = (slot + 1) & mask;
        // A point repeated in the table keeps its first place; the later ones are not indexed.
        if (index[slot] == no_slot) index[slot] = k;
    }
    std::vector<std::uint32_t> numbers(listed);
    for (std::size_t i = 0; i < listed; ++i) {
        const Vector3d p = (*this)[i];
        std::size_t slot = static_cast<std::size_t>(point_hash(p)) & mask;
        while (index[slot] != no_slot && !same_bits(table[index[slot]], p))
            slot = (slot + 1) & mask;
        if (index[slot] == no_slot) return; // a point the table does not hold
        numbers[i] = index[slot];
    }
    void* room = ::operator new(bytes);
    Block* block = static_cast<Block*>(room);
    block->count = static_cast<std::uint32_t>(listed);
    block->distinct = count;
    block->wide = wide ? 1 : 0;
    block->outside = 1;
    auto* body = reinterpret_cast<unsigned char*>(block + 1);
    std::memcpy(body, &table, sizeof table);
    void* numbers_at = body + sizeof table;
    if (wide) {
        std::memcpy(numbers_at, numbers.data(), listed * sizeof(std::uint32_t));
    } else {
        auto* narrow = static_cast<std::uint16_t*>(numbers_at);
        for (std::size_t i = 0; i < listed; ++i)
            narrow[i] = static_cast<std::uint16_t>(numbers[i]);
    }
    // The old block can go only now, because the numbers above were found by reading the list
    // through it.
    free_block(std::exchange(packed_, block));
    std::vector<Vector3d>().swap(plain_);
}

namespace {

// Compares point by point through operator[], so the storage form does not matter: a packed list
// can equal a plain one. It uses Vector3d's ==, not the bitwise test used for packing.
template <typename Points> bool same_points(const Edge_Points& a, const Points& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}

} // namespace

bool operator==(const Edge_Points& a, const Edge_Points& b) {
    return same_points(a, b);
}

bool operator==(const Edge_Points& a, const std::vector<Vector3d>& b) {
    return same_points(a, b);
}

} // namespace OpenGL
