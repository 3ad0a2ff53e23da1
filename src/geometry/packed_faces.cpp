#include "geometry/packed_faces.h"

#include "geometry/face.h"
#include "geometry/face_pool.h"
#include "geometry/solid.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace OpenGL {

namespace {

static_assert(sizeof(Vector3d) == 3 * sizeof(double) && sizeof(Vector3f) == 3 * sizeof(float));

constexpr std::uint32_t no_slot = 0xffffffffu;
constexpr std::uint32_t narrow_limit = 0x10000u;

// FNV-1a over a value's bytes.
template <class T> std::uint64_t hash_of(const T& value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char b : bytes)
        h = (h ^ b) * 1099511628211ull;
    return h ^ (h >> 29);
}

// The distinct values met so far, in the order first met, found again by their bytes.
template <class T> class Distinct_Values {
public:
    void reset(std::size_t most) {
        values.clear();
        std::size_t size = 16;
        while (size < 2 * most)
            size *= 2;
        slots_.assign(size, no_slot);
    }
    std::uint32_t number_of(const T& value) {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = static_cast<std::size_t>(hash_of(value)) & mask;; i = (i + 1) & mask) {
            std::uint32_t& slot = slots_[i];
            if (slot == no_slot) {
                slot = static_cast<std::uint32_t>(values.size());
                values.push_back(value);
                return slot;
            }
            if (std::memcmp(&values[slot], &value, sizeof(T)) == 0) return slot;
        }
    }
    std::vector<T> values;

private:
    std::vector<std::uint32_t> slots_;
};

// The packing's scratch, kept per thread: the copies stage packs thousands of small meshes.
struct Pack_Scratch {
    Distinct_Values<Vector3d> corners;
    Distinct_Values<Vector3f> normals;
    std::vector<std::uint32_t> numbers; // four a face: three corners, the normal
    std::vector<std::uint32_t> slots;   // the faces' texture slots
};

thread_local Pack_Scratch pack_scratch;

// Scratch of a large mesh is not kept for the thread's life.
constexpr std::size_t kept_scratch_faces = 1u << 16;

} // namespace

void Packed_Faces::Free::operator()(Packed_Faces* faces) const noexcept {
    if (faces == nullptr) return;
    faces->~Packed_Faces();
    ::operator delete(static_cast<void*>(faces));
}

Packed_Faces::Owner Packed_Faces::pack(const Solid& mesh) {
    Pack_Scratch& s = pack_scratch;
    std::size_t count = 0;
    for (const Face* f = mesh.first_face; f != nullptr && count < mesh.face_count; f = f->next)
        ++count;
    s.corners.reset(3 * count);
    s.normals.reset(count);
    s.numbers.clear();
    s.slots.clear();
    s.numbers.reserve(4 * count);
    s.slots.reserve(count);
    bool textured = false;
    std::size_t taken = 0;
    for (const Face* f = mesh.first_face; f != nullptr && taken < count; f = f->next, ++taken) {
        s.numbers.push_back(s.corners.number_of(f->p0));
        s.numbers.push_back(s.corners.number_of(f->p1));
        s.numbers.push_back(s.corners.number_of(f->p2));
        s.numbers.push_back(s.normals.number_of(f->normal));
        s.slots.push_back(f->texture_slot);
        textured = textured || f->texture_slot != 0;
    }
    const std::size_t corners = s.corners.values.size(), normals = s.normals.values.size();
    const bool wide = corners >= narrow_limit || normals >= narrow_limit;
    const std::size_t number_bytes = wide ? 4 : 2;
    const std::size_t body = corners * sizeof(Vector3d) + normals * sizeof(Vector3f) +
                             s.numbers.size() * number_bytes + (textured ? count * 4 : 0);
    const std::size_t total = sizeof(Packed_Faces) + body;
    void* block = ::operator new(total);
    Owner out(new (block) Packed_Faces());
    out->faces_ = static_cast<std::uint32_t>(count);
    out->corners_ = static_cast<std::uint32_t>(corners);
    out->normals_ = static_cast<std::uint32_t>(normals);
    out->wide_ = wide ? 1 : 0;
    out->textured_ = textured ? 1 : 0;
    out->bytes_ = total;
    auto* at = reinterpret_cast<unsigned char*>(out.get() + 1);
    if (corners != 0) std::memcpy(at, s.corners.values.data(), corners * sizeof(Vector3d));
    at += corners * sizeof(Vector3d);
    if (normals != 0) std::memcpy(at, s.normals.values.data(), normals * sizeof(Vector3f));
    at += normals * sizeof(Vector3f);
    for (std::uint32_t n : s.numbers) {
        if (wide) {
            std::memcpy(at, &n, 4);
        } else {
            const auto narrow = static_cast<std::uint16_t>(n);
            std::memcpy(at, &narrow, 2);
        }
        at += number_bytes;
    }
    if (textured) std::memcpy(at, s.slots.data(), count * 4);
    if (count > kept_scratch_faces) pack_scratch = Pack_Scratch();
    return out;
}

std::uint32_t Packed_Faces::index_at(std::size_t at) const noexcept {
    const unsigned char* numbers = body() + std::size_t{corners_} * sizeof(Vector3d) +
                                   std::size_t{normals_} * sizeof(Vector3f);
    if (wide_ != 0) {
        std::uint32_t n;
        std::memcpy(&n, numbers + 4 * at, 4);
        return n;
    }
    std::uint16_t n;
    std::memcpy(&n, numbers + 2 * at, 2);
    return n;
}

void Packed_Faces::face(std::uint32_t index, Vector3d& p0, Vector3d& p1, Vector3d& p2, Vector3f& normal,
                        std::uint32_t& texture_slot) const noexcept {
    const unsigned char* corners = body();
    const unsigned char* normals = corners + std::size_t{corners_} * sizeof(Vector3d);
    const std::size_t first = 4 * std::size_t{index};
    std::memcpy(&p0, corners + index_at(first) * sizeof(Vector3d), sizeof(Vector3d));
    std::memcpy(&p1, corners + index_at(first + 1) * sizeof(Vector3d), sizeof(Vector3d));
    std::memcpy(&p2, corners + index_at(first + 2) * sizeof(Vector3d), sizeof(Vector3d));
    std::memcpy(&normal, normals + index_at(first + 3) * sizeof(Vector3f), sizeof(Vector3f));
    texture_slot = 0;
    if (textured_ != 0) {
        const unsigned char* slots = normals + std::size_t{normals_} * sizeof(Vector3f) +
                                     4 * std::size_t{faces_} * (wide_ != 0 ? 4 : 2);
        std::memcpy(&texture_slot, slots + 4 * std::size_t{index}, 4);
    }
}

void Packed_Faces::unpack_into(Solid& mesh) const {
    if (faces_ == 0) return;
    Face* first = new_face_chain(faces_);
    Face* f = first;
    Face* last = nullptr;
    for (std::uint32_t i = 0; i < faces_; ++i, last = f, f = f->next)
        face(i, f->p0, f->p1, f->p2, f->normal, f->texture_slot);
    last->next = nullptr;
    if (mesh.first_face == nullptr) {
        mesh.first_face = first;
    } else {
        Face* end = mesh.first_face;
        while (end->next != nullptr)
            end = end->next;
        end->next = first;
    }
    mesh.face_count += faces_;
}

} // namespace OpenGL
