#include "geometry/face_pool.h"

#include "geometry/face.h"

#include <algorithm>

namespace OpenGL {

Face_Pool::Face_Pool() = default;
Face_Pool::~Face_Pool() = default;

Face* Face_Pool::take() {
    std::lock_guard<std::mutex> guard(lock_);
    if (free_head_) {
        Face* f = free_head_;
        free_head_ = f->next;
        --free_count_;
        return f;
    }
    if (used_in_last_chunk_ == chunk_faces) {
        // Reserve the slot first so that a failing chunk allocation leaves the pool as it was.
        if (chunks_.size() == chunks_.capacity()) chunks_.reserve(chunks_.empty() ? 64 : 2 * chunks_.size());
        chunks_.push_back(std::make_unique_for_overwrite<Face[]>(chunk_faces));
        used_in_last_chunk_ = 0;
    }
    return &chunks_.back()[used_in_last_chunk_++];
}

void Face_Pool::give_back(Face* face) {
    std::lock_guard<std::mutex> guard(lock_);
    face->next = free_head_;
    free_head_ = face;
    ++free_count_;
}

Face* Face_Pool::take_chain(std::size_t count) {
    if (count == 0) return nullptr;
    std::lock_guard<std::mutex> guard(lock_);
    // The chunks needed beyond the free list are made first, so that a failing allocation
    // leaves the pool as it was.
    const std::size_t from_free = std::min(count, free_count_);
    const std::size_t in_last = chunk_faces - used_in_last_chunk_;
    const std::size_t beyond = count - from_free > in_last ? count - from_free - in_last : 0;
    const std::size_t new_chunks = (beyond + chunk_faces - 1) / chunk_faces;
    std::vector<std::unique_ptr<Face[]>> made;
    made.reserve(new_chunks);
    for (std::size_t i = 0; i < new_chunks; ++i)
        made.push_back(std::make_unique_for_overwrite<Face[]>(chunk_faces));
    if (chunks_.size() + new_chunks > chunks_.capacity())
        chunks_.reserve(std::max<std::size_t>({64, 2 * chunks_.size(), chunks_.size() + new_chunks}));
    Face* head = nullptr;
    Face** tail = &head;
    for (std::size_t i = 0; i < from_free; ++i) {
        *tail = free_head_;
        tail = &free_head_->next;
        free_head_ = free_head_->next;
    }
    free_count_ -= from_free;
    std::size_t left = count - from_free;
    std::size_t next_made = 0;
    while (left > 0) {
        if (used_in_last_chunk_ == chunk_faces) {
            chunks_.push_back(std::move(made[next_made++]));
            used_in_last_chunk_ = 0;
        }
        Face* f = &chunks_.back()[used_in_last_chunk_++];
        *tail = f;
        tail = &f->next;
        --left;
    }
    *tail = nullptr;
    return head;
}

void Face_Pool::give_back_chain(Face* first, Face* last, std::size_t count) {
    if (first == nullptr || last == nullptr) return;
    std::lock_guard<std::mutex> guard(lock_);
    last->next = free_head_;
    free_head_ = first;
    free_count_ += count;
}

std::size_t Face_Pool::allocated() const {
    std::lock_guard<std::mutex> guard(lock_);
    return chunks_.empty() ? 0 : (chunks_.size() - 1) * chunk_faces + used_in_last_chunk_;
}

std::size_t Face_Pool::free_count() const {
    std::lock_guard<std::mutex> guard(lock_);
    return free_count_;
}

Face_Pool& face_pool() {
    static Face_Pool* pool = new Face_Pool;
    return *pool;
}

namespace {

// Faces taken from the pool at once, and the most a thread's list keeps before half of it goes
// back: enough that the lock is taken once for hundreds of faces, few enough that a scope holds
// little memory the other threads cannot use.
constexpr std::size_t cache_refill_faces = 256;
constexpr std::size_t cache_most_faces = 2 * cache_refill_faces;

struct Face_Cache {
    bool active = false;
    Face* head = nullptr;
    std::size_t count = 0;

    // The first n faces of the list back to the pool.
    void give_back(std::size_t n) {
        if (n == 0) return;
        Face* first = head;
        Face* last = head;
        for (std::size_t i = 1; i < n; ++i)
            last = last->next;
        head = last->next;
        count -= n;
        face_pool().give_back_chain(first, last, n);
    }
};

thread_local Face_Cache face_cache;

} // namespace

Face_Cache_Scope::Face_Cache_Scope() {
    face_cache.active = true;
}

Face_Cache_Scope::~Face_Cache_Scope() {
    face_cache.give_back(face_cache.count);
    face_cache.active = false;
}

Face* new_face() {
    Face_Cache& cache = face_cache;
    if (!cache.active) return face_pool().take();
    if (cache.head == nullptr) {
        cache.head = face_pool().take_chain(cache_refill_faces);
        cache.count = cache_refill_faces;
    }
    Face* f = cache.head;
    cache.head = f->next;
    --cache.count;
    return f;
}

void free_face(Face* face) {
    Face_Cache& cache = face_cache;
    if (!cache.active) {
        face_pool().give_back(face);
        return;
    }
    face->next = cache.head;
    cache.head = face;
    if (++cache.count > cache_most_faces) cache.give_back(cache_refill_faces);
}

void free_face_list(Face* first) {
    if (first == nullptr) return;
    Face* last = first;
    std::size_t count = 1;
    while (last->next != nullptr) {
        last = last->next;
        ++count;
    }
    face_pool().give_back_chain(first, last, count);
}

} // namespace OpenGL
