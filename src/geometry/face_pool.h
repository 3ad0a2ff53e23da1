// The process-wide pool of mesh faces: chunks of 1000 faces and a free list behind one lock, so that
// building a mesh costs one locked pop or bump per triangle and no heap call. The chunks are cut
// from large blocks made outside the lock, and faces handed out in runs are linked after it is
// released: the first touch of fresh memory is slow, and builder threads that waited for the lock
// while another paged in a chunk under it spent a tenth of the copies stage asleep.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace OpenGL {

struct Face;

class Face_Pool {
public:
    static constexpr std::size_t chunk_faces = 1000;

    Face_Pool();
    ~Face_Pool();
    Face_Pool(const Face_Pool&) = delete;
    Face_Pool& operator=(const Face_Pool&) = delete;

    // A face whose contents are whatever they were; never null (throws std::bad_alloc).
    Face* take();
    void give_back(Face* face);
    // Count faces linked through next (the last one's next is null) under one taking of the lock:
    // the builder threads copy and free meshes of thousands of faces at once, and a lock per face
    // made them queue for it. Null for 0; throws std::bad_alloc, taking nothing.
    Face* take_chain(std::size_t count);
    // The faces from first to last through next, count of them, back under one taking of the lock.
    void give_back_chain(Face* first, Face* last, std::size_t count);

    // Where blocks of one large page come from and go to besides the system: the store of blocks
    // a finished reader left (touched already) when the program has one. take gives a block of
    // block_bytes aligned to its size, or null; keep takes one back. Any thread, any time.
    using Take_Block = void* (*)() noexcept;
    using Keep_Block = void (*)(void*, std::size_t) noexcept;
    static constexpr std::size_t block_bytes = std::size_t{1} << 21;
    void set_block_store(Take_Block take, Keep_Block keep);

    // The chunks made and not begun are left aside until take_back_ready_chunks: fresh faces come
    // from new blocks meanwhile, the store's first. For a reader whose store holds blocks touched
    // ahead on other threads: chunks an earlier build made beyond its need (a large request's
    // block is cut into chunks at once) were never touched, and the reader's threads faulted them
    // in page by page, all in the few page tables of those blocks (after the roof grid's load,
    // 120,000 faces of the cache's meshes: a third of the open's processor time). The rest of the
    // chunk begun last is used as before. Nesting is not counted: a second call adds what was
    // made since to the chunks set aside.
    void set_aside_ready_chunks();
    // The chunks set aside are ready to begin again, after those made since.
    void take_back_ready_chunks();

    // When every face made is back on the free list (the last model closed), gives all the
    // pool's memory back to the system and starts again from nothing; true when it did. A
    // closed large model's faces were otherwise kept for good.
    bool release_if_all_free();

    // Faces made so far (in chunks) and faces on the free list; for tests and statistics.
    std::size_t allocated() const;
    std::size_t free_count() const;

private:
    struct Block {
        void* memory;
        std::size_t bytes;
    };
    // At least chunks more chunks ready to begin, made while lock (held on entry and on return)
    // is released; the caller looks at the pool again afterwards.
    void make_ready(std::unique_lock<std::mutex>& lock, std::size_t chunks);

    mutable std::mutex lock_;
    std::vector<Face*> chunks_; // begun, the last one being filled
    std::size_t used_in_last_chunk_ = chunk_faces;
    std::vector<Face*> ready_;  // made and not begun
    std::vector<Face*> aside_;  // made and not begun, not to be begun until taken back
    std::vector<Block> blocks_; // the memory of all chunks
    Face* free_head_ = nullptr;
    std::size_t free_count_ = 0;
    Take_Block take_block_ = nullptr;
    Keep_Block keep_block_ = nullptr;
};

// The one pool of the program. It is never destroyed, so that solids destroyed during exit
// (statics, thread locals) can still give their faces back.
Face_Pool& face_pool();

// While one lives on a thread, new_face and free_face there take and give faces from a short list
// of the thread's own, which goes to and from the pool a run of faces at a time; the list goes
// back to the pool when the scope ends. The builder threads of a model's geometry make and free
// their faces one by one (tessellating, cutting), and a lock per face made them queue for the
// pool. Scopes on one thread do not nest; the faces in the list count as neither allocated nor
// free until they are back.
class Face_Cache_Scope {
public:
    Face_Cache_Scope();
    ~Face_Cache_Scope();
    Face_Cache_Scope(const Face_Cache_Scope&) = delete;
    Face_Cache_Scope& operator=(const Face_Cache_Scope&) = delete;
};

// May be called from any thread. new_face never returns null: it throws std::bad_alloc.
Face* new_face();
// count faces linked through next (the last one's next is null), as Face_Pool::take_chain: while a
// Face_Cache_Scope lives on the thread, a short chain comes from the thread's list. The cache
// read's threads take a chain for each of thousands of small meshes, and a lock per mesh made
// them queue for the pool. Null for 0; throws std::bad_alloc, taking nothing.
Face* new_face_chain(std::size_t count);
void free_face(Face* face);
// The list from first through next to its end back to the pool; any thread.
void free_face_list(Face* first);

} // namespace OpenGL
