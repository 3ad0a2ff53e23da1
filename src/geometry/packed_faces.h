// A mesh's face list packed into one heap block: each distinct corner and normal once (told
// apart by their bytes), and per face the numbers of its three corners and its normal, in list
// order. Unpacked, it gives the faces it was made from, bit for bit and in the same order. For
// item meshes that nothing reads once their one placed copy is made: the twelve faces of a box
// take under 400 bytes here against 1,152 in the face pool.
#pragma once

#include "geometry/math_types.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace OpenGL {

class Solid;

class Packed_Faces {
public:
    // Releases one holder's hold (null: nothing).
    struct Free {
        void operator()(Packed_Faces* faces) const noexcept;
    };
    using Owner = std::unique_ptr<Packed_Faces, Free>;

    // The faces of mesh's list (at most face_count of them, as a copy takes them); the mesh is
    // left as it was. Faces that pack to the same bytes as faces packed and still held are
    // those faces, held once more (a grid of members cut to a few lengths packs a few meshes).
    // Any thread. Throws std::bad_alloc.
    static Owner pack(const Solid& mesh);
    // Faces given as numbers into tables of corners (three doubles each) and normals (three
    // floats each), as a numbered mesh record holds them: per face three corner numbers, then
    // per face a normal number, each of number_bytes (1, 2 or 4, least significant first). No
    // texture slots. The caller has checked every number against its table.
    struct Numbered {
        const unsigned char* corners = nullptr;
        std::uint32_t corner_count = 0;
        const unsigned char* normals = nullptr;
        std::uint32_t normal_count = 0;
        const unsigned char* corner_numbers = nullptr;
        std::uint32_t corner_number_bytes = 1;
        const unsigned char* normal_numbers = nullptr;
        std::uint32_t normal_number_bytes = 1;
        std::uint32_t faces = 0;
    };
    // The faces packed straight from their numbers, renumbered in the order the faces first name
    // the tables' places. Where the tables' entries differ bit for bit (as a record's writer keeps
    // them), these are the faces pack() packs from the same faces unpacked, the same bytes held
    // once. Any thread. Throws std::bad_alloc.
    static Owner from_numbers(const Numbered& numbered);
    Packed_Faces(const Packed_Faces&) = delete;
    Packed_Faces& operator=(const Packed_Faces&) = delete;

    std::uint32_t face_count() const noexcept { return faces_; }
    std::uint32_t corner_count() const noexcept { return corners_; }
    std::uint32_t normal_count() const noexcept { return normals_; }
    // The corners, normal and texture slot of the index-th face (0 to face_count - 1).
    void face(std::uint32_t index, Vector3d& p0, Vector3d& p1, Vector3d& p2, Vector3f& normal,
              std::uint32_t& texture_slot) const noexcept;
    // The index-th of the distinct corners (0 to corner_count - 1), in the order the faces first
    // name them: a walk of these meets every face's corners, each value once.
    Vector3d corner(std::uint32_t index) const noexcept {
        Vector3d p;
        std::memcpy(&p, body() + std::size_t{index} * sizeof(Vector3d), sizeof(Vector3d));
        return p;
    }
    // Appends the faces, in their order, after mesh's last face (mesh's list is usually empty).
    // Throws std::bad_alloc, adding nothing.
    void unpack_into(Solid& mesh) const;
    // The block's bytes.
    std::size_t bytes() const noexcept { return sizeof(Packed_Faces) + body_bytes(); }
    // The holders of these faces.
    std::uint32_t holders() const noexcept;
    // These faces held once more, for a reader that reads them after its holder may have let go
    // of them (a mesh unpacked meanwhile): they stay as they are until that hold goes too. Any
    // thread, while some other hold is kept.
    Owner hold_again() const noexcept;
    // Packed faces held now, each counted once, and their bytes: for tests and statistics.
    static std::size_t held_count() noexcept;
    static std::size_t held_bytes() noexcept;

private:
    friend class Packed_Store;
    // The faces alike to head (its counts, flags and the body, hashed here) held already, held
    // once more, else a new block of them added to the store.
    static Owner held_or_made(Packed_Faces& head, const unsigned char* body, std::size_t body_size);
    // The same for a body written already into block (operator new, room for the head in front):
    // the block becomes the faces, or is given back when alike ones are held.
    static Owner held_or_placed(Packed_Faces& head, void* block, std::size_t body_size);
    // head's counts, flags and hash made in front of block's body and added to the store.
    static Owner added(const Packed_Faces& head, void* block);
    // The faces of the tables (each distinct corner and normal once, four numbers a face, the
    // texture slots or null), their body written into the scratch body first, then held_or_made.
    static Owner from_tables(const Vector3d* corners, std::size_t corner_count, const Vector3f* normals,
                             std::size_t normal_count, const std::uint32_t* numbers, std::uint32_t faces,
                             const std::uint32_t* slots, std::vector<unsigned char>& body);
    Packed_Faces() = default;
    ~Packed_Faces() = default;
    const unsigned char* body() const noexcept { return reinterpret_cast<const unsigned char*>(this + 1); }
    std::size_t body_bytes() const noexcept;
    std::uint32_t index_at(std::size_t at) const noexcept;

    std::uint32_t faces_ = 0;
    std::uint32_t corners_ = 0;
    std::uint32_t normals_ = 0;
    std::uint32_t holders_ = 0; // under the store's lock
    // Numbers of two bytes while corners and normals are fewer than 65,536, else of four.
    std::uint8_t wide_ = 0;
    // Set when some face has a texture slot: the slots follow the numbers.
    std::uint8_t textured_ = 0;
    std::uint64_t hash_ = 0; // of the counts, flags and body
};

} // namespace OpenGL
