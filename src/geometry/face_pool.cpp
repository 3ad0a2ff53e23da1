#include "geometry/face_pool.h"

#include "geometry/face.h"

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

} // namespace OpenGL
