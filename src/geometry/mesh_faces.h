// A mesh's faces in list order, read from its face list or, while they are packed
// (Packed_Faces), in place: for readers that walk the faces once in order (drawing lists,
// closure tests, buffers, records), so that packed faces need not be unpacked into the pool.
#pragma once

#include "geometry/face.h"
#include "geometry/packed_faces.h"
#include "geometry/solid.h"

#include <cstdint>

namespace OpenGL {

class Mesh_Faces {
public:
    // packed: the mesh's faces while they are packed (its own list is then empty), else null.
    // Both must outlive the walk and stay unchanged while it lasts.
    explicit Mesh_Faces(const Solid& mesh, const Packed_Faces* packed = nullptr) noexcept
        : mesh_(mesh), packed_(packed != nullptr && packed->face_count() != 0 ? packed : nullptr) {}

    // The count the mesh keeps for its list, or the packed faces' count.
    std::uint32_t count() const noexcept {
        return packed_ != nullptr ? packed_->face_count() : mesh_.face_count;
    }
    bool empty() const noexcept { return packed_ == nullptr && mesh_.first_face == nullptr; }
    bool packed() const noexcept { return packed_ != nullptr; }

    // Calls visit(const Face&) for each face in order. A packed face is handed as a face made for
    // the call: its corners, normal and texture slot as unpacking gives them, next null; its
    // address is not the same from one face to the next, so a reader that keeps faces keeps
    // copies.
    template <class Visit> void for_each(Visit&& visit) const {
        if (packed_ == nullptr) {
            for (const Face* f = mesh_.first_face; f != nullptr; f = f->next)
                visit(*f);
            return;
        }
        Face face;
        face.next = nullptr;
        for (std::uint32_t i = 0, n = packed_->face_count(); i < n; ++i) {
            packed_->face(i, face.p0, face.p1, face.p2, face.normal, face.texture_slot);
            visit(static_cast<const Face&>(face));
        }
    }

private:
    const Solid& mesh_;
    const Packed_Faces* packed_;
};

} // namespace OpenGL
