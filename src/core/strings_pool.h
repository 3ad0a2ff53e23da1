// Interned UTF-16 texts: each distinct text is stored once in a chunked arena and
// handed out as a pointer, so a model's texts compare by pointer and are freed at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class UnicodeString;

namespace KV {

class Strings_Pool {
public:
    struct Chunk {
        Chunk* next;
        unsigned char* storage;
        std::size_t size;
    };

    // A bump allocator over a list of chunks; nothing is freed one by one. The STEP
    // reader also uses one on its own for its parameter arena (under its own lock).
    struct Arena {
        std::size_t chunk_size = 0;
        unsigned char* current = nullptr;
        Chunk* head = nullptr;
        Chunk* tail = nullptr;
    };

    static constexpr std::size_t default_chunk_size = 0x200000;

    explicit Strings_Pool(std::size_t chunk_size = default_chunk_size);
    ~Strings_Pool();
    Strings_Pool(const Strings_Pool&) = delete;
    Strings_Pool& operator=(const Strings_Pool&) = delete;

    // The pooled copy of the text: `length` UTF-16 units, or -1 for a zero-terminated
    // text. Null or empty gives empty_text(). The pointer stays valid until clear()
    // or destruction; the pool owns it. One thread at a time, except between
    // begin_shared() and end_shared(), when any number of threads may add at once.
    // Without memory the program ends (fatal_out_of_memory); nothing is thrown
    // except std::bad_alloc from the index.
    const char16_t* add(const char16_t* text, int length = -1);
    const char16_t* add(const UnicodeString& text);
    // As add(), for a caller that already holds hash64_wstr of the text. Equal texts
    // with different hashes would get two copies, so pass the true hash.
    const char16_t* add_with_hash(const char16_t* text, int length, std::uint64_t hash);
    // add(text) for a zero-terminated text whose hash64_wstr is known (the reader's texts carry
    // it from the parsing threads); a hash of 0 stands for not known, and the text is hashed.
    const char16_t* add_hashed(const char16_t* text, std::uint64_t hash);
    // As add_with_hash, for a text that seldom comes twice (an identifier such as a GlobalId):
    // it is neither looked up among nor kept with the thread's recent texts (Recent_Texts_Scope),
    // where it would only take the place of a text that does come again.
    const char16_t* add_seldom_repeated(const char16_t* text, int length, std::uint64_t hash);

    // From begin_shared() to end_shared() several threads may call add() together: a text not
    // yet in the pool goes into one of several locked shards chosen by its hash, so equal texts
    // still get one copy; afterwards the shards' texts are found where they are and new texts
    // go into the pool's own table. Both are called by one thread while no add() runs; nothing
    // else of the pool may be used in between. begin_shared() throws std::bad_alloc.
    void begin_shared();
    void end_shared();

    // While one lives on a thread, the texts that thread adds to a shared pool are first looked
    // up among the last ones it added (a small table of its own, without a lock): the helper
    // threads of a model cache read pool the same few property names hundreds of thousands of
    // times, and all of them waited for the lock of the one shard each name falls into. The
    // pool must not be cleared while one lives. Scopes do not nest.
    class Recent_Texts_Scope {
    public:
        Recent_Texts_Scope();
        ~Recent_Texts_Scope();
        Recent_Texts_Scope(const Recent_Texts_Scope&) = delete;
        Recent_Texts_Scope& operator=(const Recent_Texts_Scope&) = delete;
    };

    // While on, each large index the pool's own table grows into comes with the next one made
    // ready on a thread of its own (its pages backed there), so that the growth after it does
    // not fault fresh pages in on the calling thread. For a phase that pools many new texts on
    // a process with processors to spare; turning it off gives the unused index back. Same
    // thread rules as add(); throws nothing.
    void set_index_ahead(bool on) noexcept;
    // The slots of the index made ready ahead, 0 when none is. It is made once the texts stand
    // seven eighths of the way to the next growth, so that a table that stops short of growing
    // holds no index beside its own.
    std::size_t index_slots_ahead() const noexcept;

    // Frees every chunk; all pointers handed out before become invalid.
    void clear();
    // Number of distinct texts stored.
    std::size_t size() const;
    bool contains_pointer(const void* p) const;

    // The one shared empty text (a single zero), never part of any arena.
    static const char16_t* empty_text();

    static void init_arena(Arena& arena, std::size_t chunk_size);
    // n bytes aligned to `alignment` (a power of two); a request larger than the
    // chunk size gets a chunk of its own. Without memory the program ends
    // (fatal_out_of_memory).
    static void* arena_alloc(Arena& arena, std::size_t n, std::size_t alignment = alignof(std::max_align_t));
    // Copies `length` units (-1: up to the zero) and a terminating zero.
    static char16_t* arena_copy(Arena& arena, const char16_t* text, int length);
    static void arena_free(Arena& arena);
    static bool arena_contains(const Arena& arena, const void* p);

private:
    // One slot of an index; text null when free.
    // 16 bytes: the new pages of a growing index cost more than the rare text compared in vain
    // for want of the hash's other half.
    struct Slot {
        const char16_t* text;
        std::uint32_t length;
        // The high half of the text hash times the golden ratio: the slot is taken from its
        // low bits.
        std::uint32_t mix;
    };
    // Texts, their copies and their index. Open addressing over the mix of the text hash, probed
    // one slot after the other; texts of equal mix are told apart by length and content. A
    // power of two of slots, at most half of them used: a model reads hundreds of thousands of
    // texts through here, and a node-based map spent most of that time allocating nodes and
    // following them.
    // Zeroed slots (all-zero is a free slot): from calloc, and for a large index from large
    // pages. A growing index touches every page of each new table at random; on virtual
    // machines the first touch of a 4 KiB page costs tens of microseconds, and the faults of a
    // large model's index were a tenth of the time its entities took.
    class Slot_Index {
    public:
        Slot_Index() = default;
        // Zeroed unless asked not to, which only an index from the heap heeds (the caller then
        // clears it before use). Throws std::bad_alloc.
        explicit Slot_Index(std::size_t count, bool zeroed = true);
        ~Slot_Index();
        Slot_Index(const Slot_Index&) = delete;
        Slot_Index& operator=(const Slot_Index&) = delete;
        Slot_Index(Slot_Index&& other) noexcept;
        Slot_Index& operator=(Slot_Index&& other) noexcept;

        std::size_t size() const { return count_; }
        bool empty() const { return count_ == 0; }
        Slot& operator[](std::size_t i) { return slots_[i]; }
        const Slot& operator[](std::size_t i) const { return slots_[i]; }

    private:
        void release() noexcept;

        Slot* slots_ = nullptr;
        std::size_t count_ = 0;
        bool large_ = false;
    };
    struct Index_Ahead;
    struct Table {
        Arena arena;
        Slot_Index index;
        std::size_t stored = 0;
        // The next index made ready while set_index_ahead is on; the pool's own table only.
        Index_Ahead* ahead = nullptr;
        // The count of texts at which it is made; none when past every count.
        std::size_t ahead_at = static_cast<std::size_t>(-1);
    };
    struct Shards;

    // add_with_hash of a pool with shards.
    const char16_t* add_shared(const char16_t* text, std::size_t n, std::uint64_t hash);
    // The stored copy of the text, or null.
    static const char16_t* find(const Table& table, const char16_t* text, std::size_t n, std::uint64_t hash);
    // The stored copy, made when missing.
    static const char16_t* find_or_add(Table& table, const char16_t* text, std::size_t n, std::uint64_t hash);
    // The next index made ready for the table, which has reached the count to make it at.
    static void make_index_ahead(Table& table) noexcept;
    // Puts a slot of a text the index does not hold.
    static void insert(Table& table, const Slot& slot);
    static void grow_index(Table& table);

    Table table_;
    // Made by the first begin_shared(), kept until clear().
    std::unique_ptr<Shards> shards_;
    std::unique_ptr<Index_Ahead> ahead_;
};

} // namespace KV

// The pool of the model being read or edited; the model code sets it before it
// reads or changes entities. Not owned.
extern KV::Strings_Pool* current_strings_pool;
