// KV::ObjectPool: a chunked pool for objects that live and die together (parsed
// STEP records, mesh faces). There is no per-object free; reset() ends them all.
#pragma once

#include "platform/large_blocks.h"
#include "step/spare_blocks.h"

#include <cstddef>
#include <new>

namespace KV {

// Not thread-safe: one thread allocates, and nobody allocates during reset().
template <typename T, std::size_t N> class ObjectPool {
public:
    ObjectPool() = default;
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;
    virtual ~ObjectPool() { reset(); }

    // Raw storage for one object; the caller constructs it in place. Throws
    // std::bad_alloc when no chunk can be had.
    virtual T* allocate() {
        if (!tail_ || current_ >= tail_->objects() + N) add_chunk();
        return current_++;
    }

    // Raw storage for up to `want` objects side by side (at least one, fewer at a chunk's end);
    // got is how many. The caller constructs every one of them in place. Throws std::bad_alloc when
    // no chunk can be had.
    T* allocate_run(std::size_t want, std::size_t& got) {
        if (!tail_ || current_ >= tail_->objects() + N) add_chunk();
        const auto left = static_cast<std::size_t>(tail_->objects() + N - current_);
        got = want < 1 ? 1 : want < left ? want : left;
        T* run = current_;
        current_ += got;
        return run;
    }

    // The next chunk made ahead by a caller outside the lock it holds around the pool: once the
    // current chunk is half handed out, claim_next() tells one caller to make it (make_next_block,
    // without the lock), and set_next() gives it to the pool, which takes it when the current chunk
    // is full. Made under the lock, a chunk's mapping and a large page's first touch (0.15 ms where
    // the system has the page at hand, 2 to 3 ms where not) held every other thread that needed
    // objects meanwhile. Not where a kept block is at hand (add_chunk takes that, touched already).
    bool claim_next() noexcept {
        if (making_next_ || next_ != nullptr || !tail_ || sizeof(Chunk) > spare_block_bytes ||
            static_cast<std::size_t>(tail_->objects() + N - current_) > N / 2 || spare_block_count() != 0)
            return false;
        making_next_ = true;
        return true;
    }
    // A fresh block for the next chunk, as add_chunk makes one past the first chunk; large is set
    // when it was asked for large pages. Null when no memory is at hand (the chunk is then made when
    // it is needed). Any thread; it uses no pool.
    static void* make_next_block(bool& large) noexcept {
        large = false;
        void* block = nullptr;
        try {
            block = fresh_block();
        } catch (...) {
            return nullptr;
        }
        large = take_large_pages(block, sizeof(Chunk));
        return block;
    }
    // Ends a claim: block (of make_next_block, or null) is the next chunk.
    void set_next(void* block, bool large) noexcept {
        next_ = block;
        next_large_ = block != nullptr && large;
        making_next_ = false;
    }

    // Whether its first chunk takes large pages too (a pool known to grow large).
    void set_large_pages_first(bool large) { large_pages_first_ = large; }

    // Gives back the memory of the last chunk's objects not handed out yet when that chunk is in
    // large pages (they are made in place when handed out). Not while another thread allocates.
    // The chunk made ahead that no object took is given back.
    void discard_unused_end() noexcept {
        free_next();
        if (!tail_ || !large_tail_) return;
        auto* from = reinterpret_cast<unsigned char*>(current_);
        auto* end = reinterpret_cast<unsigned char*>(tail_->objects() + N);
        discard_pages(from, static_cast<std::size_t>(end - from));
    }

    // Runs the destructor of every object handed out and frees every chunk.
    void reset() {
        while (head_) {
            Chunk* c = head_;
            T* end = c == tail_ ? current_ : c->objects() + N;
            for (T* p = c->objects(); p < end; ++p)
                p->~T();
            head_ = c->next;
            c->~Chunk();
            keep_spare_blocks(c, sizeof(Chunk));
        }
        tail_ = nullptr;
        current_ = nullptr;
        large_tail_ = false;
        free_next();
        making_next_ = false;
    }

    // Objects handed out since the last reset.
    std::size_t size() const {
        std::size_t n = 0;
        for (const Chunk* c = head_; c; c = c->next)
            n += c == tail_ ? static_cast<std::size_t>(current_ - c->objects()) : N;
        return n;
    }

private:
    // A block for a chunk from the read's room where one fits, else from the system. Throws
    // std::bad_alloc when the system gives none.
    static void* fresh_block() {
        void* block = sizeof(Chunk) <= spare_block_bytes ? take_room_block() : nullptr;
        return block != nullptr ? block : allocate_large_block(sizeof(Chunk));
    }
    void free_next() noexcept {
        free_large_block(next_, sizeof(Chunk));
        next_ = nullptr;
        next_large_ = false;
    }
    void add_chunk() {
        // Chunks are large and filled from start to end: large pages save a fault per 4 KiB,
        // and a kept block (touched already) saves them all.
        void* block = nullptr;
        if (next_ != nullptr) {
            block = next_;
            large_tail_ = next_large_;
            next_ = nullptr;
            next_large_ = false;
        } else if (sizeof(Chunk) <= spare_block_bytes && (block = take_spare_block()) != nullptr) {
            large_tail_ = false;
        } else {
            block = fresh_block();
            // A pool past its first chunk is filled whole: one fault for the chunk.
            large_tail_ = (tail_ || large_pages_first_) && take_large_pages(block, sizeof(Chunk));
        }
        Chunk* c = new (block) Chunk;
        if (tail_)
            tail_->next = c;
        else
            head_ = c;
        tail_ = c;
        current_ = c->objects();
    }

    struct Chunk {
        Chunk* next = nullptr;
        alignas(T) unsigned char storage[N * sizeof(T)];
        T* objects() { return std::launder(reinterpret_cast<T*>(storage)); }
        const T* objects() const { return std::launder(reinterpret_cast<const T*>(storage)); }
    };

    Chunk* head_ = nullptr;
    Chunk* tail_ = nullptr;
    T* current_ = nullptr;
    bool large_pages_first_ = false;
    bool large_tail_ = false; // the last chunk was asked for large pages
    void* next_ = nullptr;    // the chunk made ahead (claim_next), untaken
    bool next_large_ = false;
    bool making_next_ = false;
};

} // namespace KV
