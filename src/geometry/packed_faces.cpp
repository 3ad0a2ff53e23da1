#include "geometry/packed_faces.h"

#include "geometry/face.h"
#include "geometry/face_pool.h"
#include "geometry/solid.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

namespace OpenGL {

namespace {

static_assert(sizeof(Vector3d) == 3 * sizeof(double) && sizeof(Vector3f) == 3 * sizeof(float));

constexpr std::uint32_t no_slot = 0xffffffffu;
constexpr std::uint32_t narrow_limit = 0x10000u;

// The hashes below only spread values over open-addressed tables (a find compares the bytes),
// so they are free to take a word at a time: FNV-1a byte by byte was a chain of 24 multiplies for
// every corner of every face packed, and another for every byte of the body, most of the
// packing's time (the roof grid's placed copies pack some 5,000 small meshes).
constexpr std::uint64_t word_hash_seed = 0x9E3779B97F4A7C15ull;

inline std::uint64_t fold_word(std::uint64_t h, std::uint64_t word) {
    h = (h ^ word) * 0xD6E8FEB86659FD93ull;
    return h ^ (h >> 32);
}

// The bytes folded eight at a time, the last few as one short word beside their count. From 64
// bytes on, four words at a time into four hashes of their own, folded together after: one chain
// of multiplies over a mesh's whole body waited for each multiply in turn (the furniture export's
// 150 bodies, 7 % of its cache open).
std::uint64_t fold_bytes(std::uint64_t h, const unsigned char* bytes, std::size_t size) {
    std::size_t i = 0;
    if (size >= 64) {
        std::uint64_t lanes[4] = {h, h ^ 0x243F6A8885A308D3ull, h ^ 0x13198A2E03707344ull,
                                  h ^ 0xA4093822299F31D0ull};
        for (; i + 32 <= size; i += 32)
            for (int k = 0; k < 4; ++k) {
                std::uint64_t word;
                std::memcpy(&word, bytes + i + 8 * k, 8);
                lanes[k] = fold_word(lanes[k], word);
            }
        h = fold_word(fold_word(fold_word(lanes[0], lanes[1]), lanes[2]), lanes[3]);
    }
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        h = fold_word(h, word);
    }
    if (i < size) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + i, size - i);
        h = fold_word(h, word ^ (std::uint64_t{size - i} << 56));
    }
    return h;
}

inline std::uint64_t word_at(const unsigned char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, 8);
    return word;
}

inline std::uint64_t rotate_left(std::uint64_t word, int bits) {
    return (word << bits) | (word >> (64 - bits));
}

// A value's hash from its words, each multiplied apart and turned to its own place before they
// are summed and mixed once: a corner is three words, and folding them byte block by byte block
// through one chain of multiplies (a call and a copy each) took as long as the rest of its lookup.
inline std::uint64_t mix_words(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    std::uint64_t h = a * 0x9E3779B97F4A7C15ull + rotate_left(b * 0xC2B2AE3D27D4EB4Full, 21) +
                      rotate_left(c * 0x165667B19E3779F9ull, 42);
    h ^= h >> 29;
    h *= 0xD6E8FEB86659FD93ull;
    return h ^ (h >> 32);
}

inline std::uint64_t hash_of(const Vector3d& value) {
    unsigned char bytes[sizeof(Vector3d)];
    std::memcpy(bytes, &value, sizeof bytes);
    return mix_words(word_at(bytes), word_at(bytes + 8), word_at(bytes + 16));
}

inline std::uint64_t hash_of(const Vector3f& value) {
    unsigned char bytes[sizeof(Vector3f)];
    std::memcpy(bytes, &value, sizeof bytes);
    std::uint32_t last;
    std::memcpy(&last, bytes + 8, 4);
    return mix_words(word_at(bytes), last, sizeof bytes);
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
    [[gnu::always_inline]] std::uint32_t number_of(const T& value) {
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
    std::vector<unsigned char> body;
};

thread_local Pack_Scratch pack_scratch;

// Scratch of a larger mesh is not kept for the thread's life: kept on every builder thread, the
// scratch of each one's largest mesh outweighed what packing AC11's meshes saved.
constexpr std::size_t kept_scratch_faces = 64;

} // namespace

// The packed faces held, each once, found by their hash and bytes (open addressing, a power of
// two long, at most half used; a removed entry leaves a mark that finds go past). Never
// destroyed: meshes freed during the program's exit still release their faces. Its lock is the
// last taken (an item's unpacking lock may be held): nothing is called under it that locks.
class Packed_Store {
public:
    static Packed_Store& one() {
        static Packed_Store* store = new Packed_Store();
        return *store;
    }

    // The held faces alike to the candidate (counts, flags and body), held once more, else null.
    Packed_Faces* find(const Packed_Faces& candidate, const unsigned char* body) {
        if (slots_.empty()) return nullptr;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = static_cast<std::size_t>(candidate.hash_) & mask;; i = (i + 1) & mask) {
            Packed_Faces* held = slots_[i];
            if (held == nullptr) return nullptr;
            if (held != removed() && alike(*held, candidate, body)) {
                ++held->holders_;
                return held;
            }
        }
    }
    void add(Packed_Faces* faces) {
        if (2 * (used_ + 1) > slots_.size()) grow();
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = static_cast<std::size_t>(faces->hash_) & mask;
        while (slots_[i] != nullptr && slots_[i] != removed())
            i = (i + 1) & mask;
        if (slots_[i] == nullptr) ++used_;
        slots_[i] = faces;
        faces->holders_ = 1;
        ++held;
        bytes += faces->bytes();
    }
    // True when the last hold went and the faces left the store.
    bool release(Packed_Faces* faces) {
        if (--faces->holders_ != 0) return false;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = static_cast<std::size_t>(faces->hash_) & mask;; i = (i + 1) & mask)
            if (slots_[i] == faces) {
                slots_[i] = removed();
                break;
            }
        --held;
        bytes -= faces->bytes();
        if (held == 0) {
            // The last model closed: no marks are left behind for the next.
            std::vector<Packed_Faces*>().swap(slots_);
            used_ = 0;
        }
        return true;
    }

    std::mutex lock;
    std::size_t held = 0;  // blocks
    std::size_t bytes = 0; // their bytes

private:
    static Packed_Faces* removed() { return reinterpret_cast<Packed_Faces*>(&removed_mark); }
    static bool alike(const Packed_Faces& a, const Packed_Faces& b, const unsigned char* b_body) {
        return a.hash_ == b.hash_ && a.faces_ == b.faces_ && a.corners_ == b.corners_ &&
               a.normals_ == b.normals_ && a.wide_ == b.wide_ && a.textured_ == b.textured_ &&
               std::memcmp(a.body(), b_body, a.body_bytes()) == 0;
    }
    void grow() {
        std::vector<Packed_Faces*> old;
        old.swap(slots_);
        std::size_t size = 64;
        while (size < 4 * (held + 1))
            size *= 2;
        slots_.assign(size, nullptr);
        used_ = 0;
        const std::size_t mask = size - 1;
        for (Packed_Faces* f : old) {
            if (f == nullptr || f == removed()) continue;
            std::size_t i = static_cast<std::size_t>(f->hash_) & mask;
            while (slots_[i] != nullptr)
                i = (i + 1) & mask;
            slots_[i] = f;
            ++used_;
        }
    }
    static inline char removed_mark = 0;
    std::vector<Packed_Faces*> slots_;
    std::size_t used_ = 0; // slots not null, marks included
};

void Packed_Faces::Free::operator()(Packed_Faces* faces) const noexcept {
    if (faces == nullptr) return;
    Packed_Store& store = Packed_Store::one();
    {
        const std::lock_guard<std::mutex> hold(store.lock);
        if (!store.release(faces)) return;
    }
    faces->~Packed_Faces();
    ::operator delete(static_cast<void*>(faces));
}

std::uint32_t Packed_Faces::holders() const noexcept {
    Packed_Store& store = Packed_Store::one();
    const std::lock_guard<std::mutex> hold(store.lock);
    return holders_;
}

Packed_Faces::Owner Packed_Faces::hold_again() const noexcept {
    Packed_Store& store = Packed_Store::one();
    const std::lock_guard<std::mutex> hold(store.lock);
    auto* faces = const_cast<Packed_Faces*>(this);
    ++faces->holders_;
    return Owner(faces);
}

std::size_t Packed_Faces::held_count() noexcept {
    Packed_Store& store = Packed_Store::one();
    const std::lock_guard<std::mutex> hold(store.lock);
    return store.held;
}

std::size_t Packed_Faces::held_bytes() noexcept {
    Packed_Store& store = Packed_Store::one();
    const std::lock_guard<std::mutex> hold(store.lock);
    return store.bytes;
}

std::size_t Packed_Faces::body_bytes() const noexcept {
    return std::size_t{corners_} * sizeof(Vector3d) + std::size_t{normals_} * sizeof(Vector3f) +
           4 * std::size_t{faces_} * (wide_ != 0 ? 4 : 2) + (textured_ != 0 ? 4 * std::size_t{faces_} : 0);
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
    Owner out = from_tables(s.corners.values.data(), s.corners.values.size(), s.normals.values.data(),
                            s.normals.values.size(), s.numbers.data(), static_cast<std::uint32_t>(count),
                            textured ? s.slots.data() : nullptr, s.body);
    if (count > kept_scratch_faces) pack_scratch = Pack_Scratch();
    return out;
}

Packed_Faces::Owner Packed_Faces::from_numbers(const Numbered& in) {
    // Each table place's new number, given in the order the faces first name the places: with
    // the entries bitwise distinct, the numbers pack() gives their values.
    thread_local std::vector<std::uint32_t> corner_places, normal_places;
    Pack_Scratch& s = pack_scratch;
    corner_places.assign(in.corner_count, no_slot);
    normal_places.assign(in.normal_count, no_slot);
    s.numbers.clear();
    s.numbers.reserve(4 * std::size_t{in.faces});
    s.corners.values.clear();
    s.normals.values.clear();
    // Room for every entry of the tables, which the record holds (the caller checked them against
    // its bytes): a larger mesh's were grown a doubling at a time.
    s.corners.values.reserve(in.corner_count);
    s.normals.values.reserve(in.normal_count);
    const auto number_at = [](const unsigned char* at, std::uint32_t bytes) {
        std::uint32_t n = 0;
        for (std::uint32_t i = 0; i < bytes; ++i)
            n |= std::uint32_t{at[i]} << (8 * i);
        return n;
    };
    // The number of the table entry at a place, given the first time a face names the place.
    const auto take = [&s](std::uint32_t place, std::vector<std::uint32_t>& places, auto& values,
                           const unsigned char* table) {
        std::uint32_t& number = places[place];
        if (number == no_slot) {
            number = static_cast<std::uint32_t>(values.size());
            typename std::remove_reference_t<decltype(values)>::value_type value;
            std::memcpy(&value, table + std::size_t{place} * sizeof value, sizeof value);
            values.push_back(value);
        }
        s.numbers.push_back(number);
    };
    const unsigned char* corner_at = in.corner_numbers;
    const unsigned char* normal_at = in.normal_numbers;
    for (std::uint32_t f = 0; f < in.faces; ++f) {
        for (int k = 0; k < 3; ++k, corner_at += in.corner_number_bytes)
            take(number_at(corner_at, in.corner_number_bytes), corner_places, s.corners.values, in.corners);
        take(number_at(normal_at, in.normal_number_bytes), normal_places, s.normals.values, in.normals);
        normal_at += in.normal_number_bytes;
    }
    Owner out = from_tables(s.corners.values.data(), s.corners.values.size(), s.normals.values.data(),
                            s.normals.values.size(), s.numbers.data(), in.faces, nullptr, s.body);
    if (in.faces > kept_scratch_faces) {
        pack_scratch = Pack_Scratch();
        std::vector<std::uint32_t>().swap(corner_places);
        std::vector<std::uint32_t>().swap(normal_places);
    }
    return out;
}

Packed_Faces::Owner Packed_Faces::from_tables(const Vector3d* corners, std::size_t corner_count,
                                              const Vector3f* normals, std::size_t normal_count,
                                              const std::uint32_t* numbers, std::uint32_t faces,
                                              const std::uint32_t* slots, std::vector<unsigned char>& body) {
    Packed_Faces head;
    head.faces_ = faces;
    head.corners_ = static_cast<std::uint32_t>(corner_count);
    head.normals_ = static_cast<std::uint32_t>(normal_count);
    head.wide_ = head.corners_ >= narrow_limit || head.normals_ >= narrow_limit ? 1 : 0;
    head.textured_ = slots != nullptr ? 1 : 0;
    const std::size_t body_size = head.body_bytes();
    const auto write_body = [&](unsigned char* at) {
        const std::size_t corner_bytes = corner_count * sizeof(Vector3d);
        const std::size_t normal_bytes = normal_count * sizeof(Vector3f);
        const std::size_t number_count = 4 * std::size_t{faces};
        if (corner_bytes != 0) std::memcpy(at, corners, corner_bytes);
        at += corner_bytes;
        if (normal_bytes != 0) std::memcpy(at, normals, normal_bytes);
        at += normal_bytes;
        if (head.wide_ != 0) {
            if (number_count != 0) std::memcpy(at, numbers, 4 * number_count);
            at += 4 * number_count;
        } else {
            for (std::size_t k = 0; k < number_count; ++k) {
                const auto narrow = static_cast<std::uint16_t>(numbers[k]);
                std::memcpy(at, &narrow, 2);
                at += 2;
            }
        }
        if (slots != nullptr) std::memcpy(at, slots, std::size_t{faces} * 4);
    };
    if (faces > kept_scratch_faces) {
        // A larger mesh's body written straight into its own block, given back when the faces are
        // held already: written into the scratch, which such a mesh does not keep, its body was
        // zeroed on fresh pages and then copied once more (a fifth of the furniture export's
        // cache open).
        void* block = ::operator new(sizeof(Packed_Faces) + body_size);
        write_body(static_cast<unsigned char*>(block) + sizeof(Packed_Faces));
        return held_or_placed(head, block, body_size);
    }
    // The body, written into the scratch first: faces alike to held ones take no block.
    body.resize(body_size);
    write_body(body.data());
    return held_or_made(head, body.data(), body.size());
}

namespace {

std::uint64_t packed_hash(std::uint32_t faces, std::uint32_t corners, std::uint32_t normals,
                          const unsigned char* body, std::size_t body_size) {
    const std::uint32_t counts[3] = {faces, corners, normals};
    std::uint64_t h =
        fold_bytes(word_hash_seed, reinterpret_cast<const unsigned char*>(counts), sizeof counts);
    h = fold_bytes(h, body, body_size);
    return h ^ (h >> 31);
}

} // namespace

Packed_Faces::Owner Packed_Faces::held_or_made(Packed_Faces& head, const unsigned char* body,
                                               std::size_t body_size) {
    head.hash_ = packed_hash(head.faces_, head.corners_, head.normals_, body, body_size);
    Packed_Store& store = Packed_Store::one();
    {
        const std::lock_guard<std::mutex> hold(store.lock);
        if (Packed_Faces* held = store.find(head, body)) return Owner(held);
    }
    void* block = ::operator new(sizeof(Packed_Faces) + body_size);
    if (body_size != 0)
        std::memcpy(static_cast<unsigned char*>(block) + sizeof(Packed_Faces), body, body_size);
    return added(head, block);
}

Packed_Faces::Owner Packed_Faces::held_or_placed(Packed_Faces& head, void* block, std::size_t body_size) {
    const auto* body = static_cast<const unsigned char*>(block) + sizeof(Packed_Faces);
    head.hash_ = packed_hash(head.faces_, head.corners_, head.normals_, body, body_size);
    Packed_Store& store = Packed_Store::one();
    {
        const std::lock_guard<std::mutex> hold(store.lock);
        if (Packed_Faces* held = store.find(head, body)) {
            ::operator delete(block);
            return Owner(held);
        }
    }
    return added(head, block);
}

Packed_Faces::Owner Packed_Faces::added(const Packed_Faces& head, void* block) {
    // The head made in front of the body the block holds already.
    auto* made = new (block) Packed_Faces();
    made->faces_ = head.faces_;
    made->corners_ = head.corners_;
    made->normals_ = head.normals_;
    made->wide_ = head.wide_;
    made->textured_ = head.textured_;
    made->hash_ = head.hash_;
    Packed_Store& store = Packed_Store::one();
    Packed_Faces* held = nullptr;
    {
        const std::lock_guard<std::mutex> hold(store.lock);
        // Another thread may have added the same faces since this one looked: those are held
        // once more and this block given up, so that faces alike are one block whichever of two
        // workers packing them at once came first (both were kept apart, and a model's count of
        // blocks and its memory changed from open to open).
        held = store.find(*made, made->body());
        if (held == nullptr) {
            try {
                store.add(made);
            } catch (...) {
                made->~Packed_Faces();
                ::operator delete(block);
                throw;
            }
            return Owner(made);
        }
    }
    made->~Packed_Faces();
    ::operator delete(block);
    return Owner(held);
}

std::uint32_t Packed_Faces::index_at(std::size_t at) const noexcept {
    const unsigned char* numbers =
        body() + std::size_t{corners_} * sizeof(Vector3d) + std::size_t{normals_} * sizeof(Vector3f);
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
