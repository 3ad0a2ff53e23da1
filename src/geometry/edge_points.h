// A mesh's feature edges as a list of points (consecutive pairs, or one line strip), held either
// as the points themselves while the list is being made or changed, or packed: each bitwise
// distinct point once and per point of the list its number among them (two bytes while there
// are at most 65,536, else four). The edges of a mesh run through its corners, and the list
// names each corner three to eight times: a furniture export's 150 meshes held 11 MB of copied
// corners in their creases, 3.6 MB packed. Reading gives the same points, bit for bit and in the
// same order, either way. A packed list may also name the points of a table it does not own (a
// tessellated item's point list, which its mesh's corners and so its creases come from), each
// number then a place in that table: the furniture export's creases held those 111,575 points
// once more, 2.7 MB.
#pragma once

#include "geometry/math_types.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace OpenGL {

class Edge_Points {
public:
    Edge_Points() = default;
    Edge_Points(const Edge_Points& other);
    Edge_Points& operator=(const Edge_Points& other);
    Edge_Points(Edge_Points&& other) noexcept;
    Edge_Points& operator=(Edge_Points&& other) noexcept;
    ~Edge_Points();
    // The list becomes these points, unpacked.
    Edge_Points& operator=(std::vector<Vector3d>&& points) noexcept;
    Edge_Points& operator=(std::initializer_list<Vector3d> points);

    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Vector3d;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Vector3d;

        const_iterator() = default;
        const_iterator(const Edge_Points* list, std::size_t at) : list_(list), at_(at) {}
        Vector3d operator*() const { return (*list_)[at_]; }
        const_iterator& operator++() {
            ++at_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++at_;
            return before;
        }
        bool operator==(const const_iterator& other) const { return at_ == other.at_; }
        bool operator!=(const const_iterator& other) const { return at_ != other.at_; }

    private:
        const Edge_Points* list_ = nullptr;
        std::size_t at_ = 0;
    };

    std::size_t size() const noexcept { return packed_ != nullptr ? packed_->count : plain_.size(); }
    bool empty() const noexcept { return size() == 0; }
    Vector3d operator[](std::size_t index) const noexcept {
        if (packed_ == nullptr) return plain_[index];
        const Block& b = *packed_;
        const Vector3d* corners = b.corners();
        return corners[b.wide != 0 ? b.wide_numbers()[index] : b.narrow_numbers()[index]];
    }
    Vector3d front() const noexcept { return (*this)[0]; }
    Vector3d back() const noexcept { return (*this)[size() - 1]; }
    const_iterator begin() const noexcept { return const_iterator(this, 0); }
    const_iterator end() const noexcept { return const_iterator(this, size()); }
    // The points as a plain list.
    std::vector<Vector3d> points() const;
    // The points as a plain list, the list left empty.
    std::vector<Vector3d> take_points();

    // The changes unpack a packed list first (and may throw std::bad_alloc then).
    void push_back(const Vector3d& p);
    void reserve(std::size_t count);
    void append(const Edge_Points& other);
    void append(const std::vector<Vector3d>& points);
    // Frees the storage.
    void clear() noexcept;
    void shrink_to_fit();
    void swap(Edge_Points& other) noexcept;
    // Calls change(Vector3d&) on every stored point: once for each distinct point of a packed
    // list, which gives the list a function of the point alone (a transform) gives every point.
    // A list naming a table it does not own takes its points as its own first.
    template <typename Change> void change_points(Change change) {
        own_points();
        if (packed_ == nullptr) {
            for (Vector3d& p : plain_)
                change(p);
            return;
        }
        Vector3d* corners = packed_->own_corners();
        for (std::uint32_t i = 0; i < packed_->distinct; ++i)
            change(corners[i]);
    }

    // Packs the list when that takes at most three quarters of its bytes; a list of fewer
    // than 8 points stays as it is. Throws std::bad_alloc, leaving the list as it was.
    void pack();
    bool packed() const noexcept { return packed_ != nullptr; }
    // The list becomes `count` points given by number: `numbers` holds count little-endian numbers
    // of number_bytes bytes each (1, 2 or 4), every one below table_count (the caller has checked
    // them), and the i-th point is the one the i-th names in `table`, table_count points of three
    // doubles each (24 bytes, in any alignment). Packed as pack() packs those points, and where
    // the table's points differ bit for bit (a mesh record's corners), the very list pack() makes
    // of them; the points are read from the table and the numbers renumbered without a plain list
    // of them or an index over their bits. Throws std::bad_alloc, leaving the list empty.
    void assign_numbered(const unsigned char* table, std::uint32_t table_count, const unsigned char* numbers,
                         std::uint32_t number_bytes, std::size_t count);
    // Packs the list as numbers of places in table (count points, at most as many as the list
    // has), when every point of the list is, bit for bit, one of the table's and that takes fewer
    // bytes than the list holds now; else leaves it as it was. The list then reads the table: the caller
    // keeps the table where it is and unchanged for as long as the list (and any list moved from it) names
    // it. A copy of the list, or a change of its points, holds its points of its own again. Throws
    // std::bad_alloc, leaving the list as it was.
    void pack_onto(const Vector3d* table, std::uint32_t count);
    // True while the packed list names a table it does not own.
    bool names_a_table() const noexcept { return packed_ != nullptr && packed_->outside != 0; }
    // The heap bytes the list holds (room included).
    std::size_t bytes() const noexcept;
    // The distinct points of a packed list, 0 for an unpacked one (for tests and counts).
    std::size_t distinct_points() const noexcept { return packed_ != nullptr ? packed_->distinct : 0; }

private:
    // One heap block: this head, the distinct points, then the numbers; or, for a list naming a
    // table it does not own (outside set), this head, the table's address, then the numbers,
    // distinct then the table's count.
    struct alignas(8) Block {
        std::uint32_t count;
        std::uint32_t distinct;
        std::uint8_t wide;
        std::uint8_t outside;
        // The distinct points of a block that holds them (outside clear).
        Vector3d* own_corners() noexcept { return reinterpret_cast<Vector3d*>(this + 1); }
        const Vector3d* corners() const noexcept {
            if (outside != 0) {
                const Vector3d* table;
                std::memcpy(&table, this + 1, sizeof table);
                return table;
            }
            return reinterpret_cast<const Vector3d*>(this + 1);
        }
        const unsigned char* numbers() const noexcept {
            const auto* body = reinterpret_cast<const unsigned char*>(this + 1);
            return outside != 0 ? body + sizeof(const Vector3d*)
                                : body + std::size_t{distinct} * sizeof(Vector3d);
        }
        const std::uint16_t* narrow_numbers() const noexcept {
            return reinterpret_cast<const std::uint16_t*>(numbers());
        }
        const std::uint32_t* wide_numbers() const noexcept {
            return reinterpret_cast<const std::uint32_t*>(numbers());
        }
        std::size_t bytes() const noexcept {
            return sizeof(Block) +
                   (outside != 0 ? sizeof(const Vector3d*) : std::size_t{distinct} * sizeof(Vector3d)) +
                   std::size_t{count} * (wide != 0 ? 4 : 2);
        }
    };
    static Block* copy_block(const Block& block);
    static void free_block(Block* block) noexcept;
    // A block of its own points for a list of count points, distinct of them, its head set and its
    // corners and numbers left to fill; null when it would not take under three quarters of the
    // plain list's bytes. Throws std::bad_alloc.
    static Block* new_packed_block(std::size_t count, std::size_t distinct);
    // Makes the list plain again.
    void unpack();
    // A list naming a table it does not own holds its points of its own (packed again when that
    // pays, else plain).
    void own_points();

    std::vector<Vector3d> plain_;
    Block* packed_ = nullptr; // owned; plain_ is empty while set
};

// Point by point, as the lists' points compare.
bool operator==(const Edge_Points& a, const Edge_Points& b);
bool operator==(const Edge_Points& a, const std::vector<Vector3d>& b);

} // namespace OpenGL
