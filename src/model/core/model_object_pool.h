// Storage of the objects a model holds by the hundred thousand (entities and tree nodes):
// carved from large blocks and recycled by size.
#pragma once

#include <cstddef>
#include <new>

// A block of bytes for one model object: 16-byte aligned when the size is a multiple of 16, else
// 8-byte aligned (a class whose size is not a multiple of 16 needs no more). Objects of up to
// 1 KiB come from 2 MiB blocks that the system backs with large pages where it can, larger ones
// from the heap. On virtual machines the first touch of every 4 KiB heap page costs tens of microseconds,
// which made the page faults of fresh heap memory the largest part of creating a large model's
// entities and computed property rows. Freed blocks are kept for objects of their size; the large
// blocks are never given back. Throws std::bad_alloc. Any thread.
void* allocate_model_object(std::size_t bytes);
// Gives back a block of allocate_model_object with the size it was asked for; null does nothing.
void free_model_object(void* block, std::size_t bytes) noexcept;
// Gives up the large blocks none of whose objects are in use, as after a model is closed: they
// become spare blocks, which the next model's objects take first, and what the spare blocks
// cannot hold goes back to the system. Without it a closed model's blocks served only objects
// of the sizes they held. Walks every freed object once. Any thread.
void release_free_model_blocks() noexcept;
// Large blocks the pool has carved; 0 when the heap serves it.
std::size_t model_object_block_count() noexcept;
// Gives back to the system the pages wholly past the carving point of the block being carved:
// a block touched ahead (by the toucher, or a spare block of the reader's) is resident whole,
// and the objects made after a load's entities seldom fill it (the roof grid of 5,000 members
// ended its load with 828 KiB of its last block touched and never used). The pages are touched
// again as objects are carved there. The bytes given back. Any thread.
std::size_t give_back_uncarved_pages() noexcept;

// While one lives, the pool expects the objects made from now on to take about `bytes` (counted
// at their rounded sizes), and touches ahead only the blocks they still need, not the most the
// carving so far would have it touch: the computed rows end a large model's load, at its highest
// point of memory, and blocks touched for objects never made counted in it. Not nested.
class Model_Object_Forecast {
public:
    explicit Model_Object_Forecast(std::size_t bytes) noexcept;
    ~Model_Object_Forecast();
    Model_Object_Forecast(const Model_Object_Forecast&) = delete;
    Model_Object_Forecast& operator=(const Model_Object_Forecast&) = delete;
};
// While one lives, a thread of the pool's gives a block its first touch and holds it for the
// pool's next block alone, before the spare blocks: a model's entities are made right after its
// file is read, and the read's stores take every spare block first, so the entities' first
// block was touched page by page on the loading thread. Made at the read's start. A block not
// taken when it ends joins the spare blocks. Not nested: an inner one does nothing.
class Model_Object_Block_Ahead {
public:
    Model_Object_Block_Ahead() noexcept;
    ~Model_Object_Block_Ahead();
    Model_Object_Block_Ahead(const Model_Object_Block_Ahead&) = delete;
    Model_Object_Block_Ahead& operator=(const Model_Object_Block_Ahead&) = delete;

private:
    bool active_ = false;
};
// Waits for the pool's touching thread, if one runs; the program's end does (an exit handler). Any
// thread.
void join_model_object_toucher() noexcept;
// The block a Model_Object_Block_Ahead holds now, null when none; for tests.
void* model_object_held_block() noexcept;
// Whether the blocks the pool touches ahead ask for large pages: a large page's first touch slower
// than a millisecond turns it off, the next Model_Object_Block_Ahead on again. A block touched
// while the system has no large page at hand (large_pages_at_hand) takes small pages either way.
// Every page of a block is touched. For tests, which may set it.
bool model_object_touches_large_pages() noexcept;
void set_model_object_touches_large_pages(bool large) noexcept;
// Blocks the pool would touch ahead now beside those kept spare, as the forecast limits them; for
// tests.
std::size_t model_object_blocks_ahead() noexcept;

// While one lives on a thread, that thread's model objects come from runs of a block that it
// takes for itself, a run at a time under the pool's lock, instead of taking the lock for every
// object: for threads that make objects side by side. Freed objects are still taken back by the
// pool as always; what is left of the last run is not used again. Not nested.
class Model_Object_Thread_Cache {
public:
    Model_Object_Thread_Cache() noexcept;
    ~Model_Object_Thread_Cache();
    Model_Object_Thread_Cache(const Model_Object_Thread_Cache&) = delete;
    Model_Object_Thread_Cache& operator=(const Model_Object_Thread_Cache&) = delete;
};

// While one lives on a thread, that thread's frees of model objects go to lists of its own
// without the pool's lock, and join the pool's free lists under one taking of it when it ends:
// closing a model frees its hundreds of thousands of objects one by one, and the lock taken for
// each was a fifth of the close. Objects made meanwhile come from the pool as always (not from
// those lists). Not nested: an inner one does nothing.
class Model_Object_Free_Batch {
public:
    Model_Object_Free_Batch() noexcept;
    ~Model_Object_Free_Batch();
    Model_Object_Free_Batch(const Model_Object_Free_Batch&) = delete;
    Model_Object_Free_Batch& operator=(const Model_Object_Free_Batch&) = delete;

private:
    bool active_ = false;
};

// Base of the classes whose objects (and those of every class derived from them) come from the
// pool. The sized delete gets the size of the object's own class through its virtual destructor.
// Under the address sanitizer the pool hands out heap blocks, so that it still sees every
// object's bounds and lifetime.
struct Model_Object_Storage {
    static void* operator new(std::size_t bytes) { return allocate_model_object(bytes); }
    static void operator delete(void* block, std::size_t bytes) noexcept { free_model_object(block, bytes); }
    // Over-aligned classes take the heap's aligned forms.
    static void* operator new(std::size_t bytes, std::align_val_t align) {
        return ::operator new(bytes, align);
    }
    static void operator delete(void* block, std::size_t, std::align_val_t align) noexcept {
        ::operator delete(block, align);
    }
};
