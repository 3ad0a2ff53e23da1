#include "geometry/face_pool.h"

#include "geometry/face.h"

#include "platform/large_blocks.h"

#include <algorithm>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace OpenGL {

namespace {

// The chunks of one block fill a large page: a first touch then faults a whole block in at once
// where the system gives large pages, instead of 37 small pages a chunk.
constexpr std::size_t chunk_bytes = Face_Pool::chunk_faces * sizeof(Face);
constexpr std::size_t block_bytes = Face_Pool::block_bytes;
static_assert(chunk_bytes <= block_bytes);
static_assert(std::is_trivially_default_constructible_v<Face> && std::is_trivially_destructible_v<Face>,
              "faces live in raw blocks");

// Links count faces from first on through next, the last one to after.
void link_run(Face* first, std::size_t count, Face* after) {
    for (std::size_t i = 0; i + 1 < count; ++i)
        first[i].next = &first[i + 1];
    first[count - 1].next = after;
}

} // namespace

Face_Pool::Face_Pool() = default;

Face_Pool::~Face_Pool() {
    for (const Block& block : blocks_)
        free_large_block(block.memory, block.bytes);
}

void Face_Pool::set_block_store(Take_Block take, Keep_Block keep) {
    std::lock_guard<std::mutex> guard(lock_);
    take_block_ = take;
    keep_block_ = keep;
}

void Face_Pool::make_ready(std::unique_lock<std::mutex>& lock, std::size_t chunks) {
    const Take_Block take = take_block_;
    lock.unlock();
    const std::size_t wanted = (chunks * chunk_bytes + block_bytes - 1) / block_bytes * block_bytes;
    const std::size_t made = wanted / chunk_bytes;
    void* memory = nullptr;
    try {
        if (wanted == block_bytes && take != nullptr) memory = take();
        if (memory == nullptr) memory = allocate_large_block(wanted);
    } catch (...) {
        lock.lock();
        throw;
    }
    Face* faces = std::launder(static_cast<Face*>(memory));
    std::uninitialized_default_construct_n(faces, made * chunk_faces);
    lock.lock();
    try {
        const auto grow = [](auto& v, std::size_t size) {
            if (size > v.capacity()) v.reserve(std::max<std::size_t>({size, 2 * v.capacity(), 64}));
        };
        grow(blocks_, blocks_.size() + 1);
        grow(ready_, ready_.size() + made);
        grow(chunks_, chunks_.size() + ready_.size() + made);
    } catch (...) {
        free_large_block(memory, wanted);
        throw;
    }
    blocks_.push_back(Block{memory, wanted});
    // The first chunk of the block is begun first.
    for (std::size_t i = made; i-- > 0;)
        ready_.push_back(faces + i * chunk_faces);
}

void Face_Pool::set_aside_ready_chunks() {
    std::lock_guard<std::mutex> guard(lock_);
    if (aside_.empty()) {
        aside_.swap(ready_);
        return;
    }
    aside_.insert(aside_.end(), ready_.begin(), ready_.end());
    ready_.clear();
}

void Face_Pool::take_back_ready_chunks() {
    std::lock_guard<std::mutex> guard(lock_);
    if (aside_.empty()) return;
    try {
        // The room in chunks_ that make_ready keeps for every ready chunk, and the ready ones
        // set aside taken last (ready_ is begun from its back).
        chunks_.reserve(chunks_.size() + ready_.size() + aside_.size());
        aside_.insert(aside_.end(), ready_.begin(), ready_.end());
    } catch (const std::bad_alloc&) {
        return; // they stay aside, freed with their blocks
    }
    ready_.swap(aside_);
    aside_.clear();
}

Face* Face_Pool::take() {
    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
        if (free_head_) {
            Face* f = free_head_;
            free_head_ = f->next;
            --free_count_;
            return f;
        }
        if (used_in_last_chunk_ < chunk_faces) return &chunks_.back()[used_in_last_chunk_++];
        if (!ready_.empty()) {
            // make_ready leaves room in chunks_ for every ready chunk.
            chunks_.push_back(ready_.back());
            ready_.pop_back();
            used_in_last_chunk_ = 0;
            continue;
        }
        make_ready(lock, 1);
    }
}

void Face_Pool::give_back(Face* face) {
    std::lock_guard<std::mutex> guard(lock_);
    face->next = free_head_;
    free_head_ = face;
    ++free_count_;
}

Face* Face_Pool::take_chain(std::size_t count) {
    if (count == 0) return nullptr;
    // The runs of fresh faces, each linked after the lock is released: at most the rest of the
    // last chunk and the new chunks.
    std::vector<std::pair<Face*, std::size_t>> runs;
    runs.reserve(count / chunk_faces + 2);
    Face* from_list = nullptr;
    Face* list_tail = nullptr;
    {
        std::unique_lock<std::mutex> lock(lock_);
        std::size_t from_free = 0;
        std::size_t new_chunks = 0;
        // Chunks made while the lock was released may since be begun by others: look again.
        for (;;) {
            from_free = std::min(count, free_count_);
            const std::size_t in_last = chunk_faces - used_in_last_chunk_;
            const std::size_t beyond = count - from_free > in_last ? count - from_free - in_last : 0;
            new_chunks = (beyond + chunk_faces - 1) / chunk_faces;
            if (ready_.size() >= new_chunks) break;
            make_ready(lock, new_chunks - ready_.size());
        }
        if (from_free > 0) {
            from_list = free_head_;
            list_tail = free_head_;
            for (std::size_t i = 1; i < from_free; ++i)
                list_tail = list_tail->next;
            free_head_ = list_tail->next;
            free_count_ -= from_free;
        }
        std::size_t left = count - from_free;
        while (left > 0) {
            if (used_in_last_chunk_ == chunk_faces) {
                chunks_.push_back(ready_.back());
                ready_.pop_back();
                used_in_last_chunk_ = 0;
            }
            const std::size_t n = std::min(left, chunk_faces - used_in_last_chunk_);
            runs.emplace_back(&chunks_.back()[used_in_last_chunk_], n);
            used_in_last_chunk_ += n;
            left -= n;
        }
    }
    // The faces from the free list first, then the fresh ones in the order they were cut.
    Face* after = nullptr;
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        link_run(run->first, run->second, after);
        after = run->first;
    }
    if (from_list == nullptr) return after;
    list_tail->next = after;
    return from_list;
}

void Face_Pool::give_back_chain(Face* first, Face* last, std::size_t count) {
    if (first == nullptr || last == nullptr) return;
    std::lock_guard<std::mutex> guard(lock_);
    last->next = free_head_;
    free_head_ = first;
    free_count_ += count;
}

bool Face_Pool::release_if_all_free() {
    std::vector<Block> blocks;
    Keep_Block keep = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        keep = keep_block_;
        const std::size_t made = chunks_.empty() ? 0 : (chunks_.size() - 1) * chunk_faces + used_in_last_chunk_;
        if (blocks_.empty() || free_count_ != made) return false;
        blocks.swap(blocks_);
        chunks_.clear();
        ready_.clear();
        aside_.clear();
        used_in_last_chunk_ = chunk_faces;
        free_head_ = nullptr;
        free_count_ = 0;
    }
    // No face of the program's pool is left to hold a texture.
    if (this == &face_pool()) forget_face_textures();
    for (const Block& block : blocks)
        if (keep != nullptr)
            keep(block.memory, block.bytes);
        else
            free_large_block(block.memory, block.bytes);
    return true;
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

Face* new_face_chain(std::size_t count) {
    Face_Cache& cache = face_cache;
    if (!cache.active || count > cache_refill_faces) return face_pool().take_chain(count);
    if (count == 0) return nullptr;
    if (cache.count < count) {
        Face* fresh = face_pool().take_chain(cache_refill_faces);
        Face* last = fresh;
        while (last->next != nullptr)
            last = last->next;
        last->next = cache.head;
        cache.head = fresh;
        cache.count += cache_refill_faces;
    }
    Face* first = cache.head;
    Face* last = first;
    for (std::size_t i = 1; i < count; ++i)
        last = last->next;
    cache.head = last->next;
    cache.count -= count;
    last->next = nullptr;
    return first;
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
    // A short list goes on the thread's own list, as its faces one by one would: the copies
    // stage frees an item mesh's faces for each product it copies, and the pool's lock taken
    // for each of them and for each copy made eight workers queue (houten kozijnen: 255 of a
    // load's 872 futex calls on eight processors).
    Face_Cache& cache = face_cache;
    if (!cache.active || count > cache_refill_faces) {
        face_pool().give_back_chain(first, last, count);
        return;
    }
    last->next = cache.head;
    cache.head = first;
    cache.count += count;
    if (cache.count > cache_most_faces) cache.give_back(cache.count - cache_refill_faces);
}

} // namespace OpenGL
