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

Face* new_face() {
    return face_pool().take();
}

void free_face(Face* face) {
    face_pool().give_back(face);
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
