#include "core/strings_pool.h"

#include "core/fatal_error.h"
#include "core/hashes.h"
#include "platform/large_blocks.h"
#include "platform/unicode_string.h"
#include "platform/worker_threads.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

KV::Strings_Pool* current_strings_pool = nullptr;

namespace KV {

namespace {

constexpr char16_t shared_empty_text[1] = {0};

std::size_t text_length(const char16_t* text, int length) {
    if (length >= 0) return static_cast<std::size_t>(length);
    return std::char_traits<char16_t>::length(text);
}

// Whether two texts of n units are the same, compared as bytes: char_traits<char16_t> compares
// them unit by unit for an order, and that loop was the most of a pooled text's lookup on the
// loading thread (houten kozijnen's names and descriptions, a few dozen units each).
bool same_units(const char16_t* a, const char16_t* b, std::size_t n) {
    return std::memcmp(a, b, n * sizeof(char16_t)) == 0;
}

// The units of a zero-terminated text, eight at a time: each 16-byte load is aligned, so one
// that takes in the text's end never reaches past its aligned block, nor off the text's page. The
// bytes it reads around the text are no part of it, which is why the address sanitizer is kept out.
#if defined(__SSE2__)
__attribute__((no_sanitize("address")))
#endif
std::size_t units_to_zero(const char16_t* text) {
#if defined(__SSE2__)
    if ((reinterpret_cast<std::uintptr_t>(text) & 1) == 0) {
        const __m128i zero = _mm_setzero_si128();
        const auto start = reinterpret_cast<std::uintptr_t>(text);
        const auto* block = reinterpret_cast<const __m128i*>(start & ~std::uintptr_t{15});
        // The units before the text in its first block are masked off.
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128(block), zero)));
        mask &= ~0u << (start & 15);
        while (mask == 0) {
            ++block;
            mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128(block), zero)));
        }
        const auto end = reinterpret_cast<std::uintptr_t>(block) + static_cast<unsigned>(__builtin_ctz(mask));
        return (end - start) / sizeof(char16_t);
    }
#endif
    return std::char_traits<char16_t>::length(text);
}

constexpr std::size_t first_index_slots = 1024;
// From this size on (65,536 slots) an index takes large pages.
constexpr std::size_t large_index_bytes = std::size_t{1} << 20;
// From this size on (4,096 slots) the next index is made ahead while set_index_ahead is on. The
// smaller indexes come from calloc, and those of 8,192 to 32,768 slots on fresh pages: the growth
// read each slot before it wrote it, so every page faulted twice on the calling thread, the
// second time flushing the other processors' address caches (the roof grid's 25,000 texts: 476
// faults of the entities' 720 on the loading thread).
constexpr std::size_t ahead_index_bytes = std::size_t{64} << 10;
// From this size on (16,384 slots) an index the table grew out of is freed on a thread of its own:
// the heap had mapped it apart and unmapped it when it was freed (the roof grid's indexes of 256
// and 512 KiB); a smaller one goes back to the heap at once.
constexpr std::size_t retired_index_bytes = std::size_t{256} << 10;

// The count of texts at which the next index is made ahead of a table of `slots`: seven eighths
// of the way to its growth, which comes past half its slots. Made at the growth before, the
// roof grid's next index (2 MiB of backed pages) was never used: its 25,000 texts stop short
// of the 32,768 that grow an index of 65,536 slots, and the unused index stood beside the
// records and the entities at the read's highest point. The last eighth still leaves the
// filler thousands of texts' time to back the pages.
std::size_t ahead_point(std::size_t slots) {
    return slots / 16 * 7;
}

// The text hashes step by a small prime, which leaves their low bits poorly mixed; the slot is
// taken from the high bits of a multiplicative mix.
std::uint32_t mix_of(std::uint64_t hash) {
    return static_cast<std::uint32_t>((hash * 0x9E3779B97F4A7C15ull) >> 32);
}

} // namespace

// The shards of a shared pool. Each takes the texts of its share of the hashes under its own
// lock, so that threads adding different texts seldom wait for each other.
struct Strings_Pool::Shards {
    static constexpr std::size_t count = 32;
    // Several threads fill a shard a little at a time; small chunks keep the unused tails short.
    static constexpr std::size_t chunk_size = 0x40000;
    struct Shard {
        std::mutex lock;
        Table table;
    };
    std::array<Shard, count> shards;
    // Several threads add; else the shards are only read, and new texts go into the pool's table.
    bool shared = true;

    Shards() {
        for (Shard& shard : shards)
            init_arena(shard.table.arena, chunk_size);
    }
    ~Shards() {
        for (Shard& shard : shards)
            arena_free(shard.table.arena);
    }
    Shards(const Shards&) = delete;
    Shards& operator=(const Shards&) = delete;

    // The top bits of the mix: the slots are taken from the bits below them.
    Shard& of(std::uint64_t hash) {
        return shards[static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ull) >> 59)];
    }
};

// The index the pool's own table grows into next, allocated ahead and its pages backed on a
// thread of its own. Fresh pages of a large model's growing index, faulted in one after another
// on the loading thread, were a tenth of the time its entities took there.
struct Strings_Pool::Index_Ahead {
    Slot_Index next;
    // Backs the pages of `next` (large) or clears it (from the heap); which, and its bytes.
    Pooled_Thread filler;
    bool next_large = false;
    std::size_t next_bytes = 0;
    // Set when `next` is no longer wanted: a filler that begins after it leaves the pages alone.
    std::shared_ptr<std::atomic<bool>> dropped = std::make_shared<std::atomic<bool>>(false);
    // Frees the index the table grew out of.
    Pooled_Thread freer;

    // The filler backs the pages of `next`, which is freed after it, and the freer may still be
    // unmapping the index before. Neither is waited for here: on a busy machine either may not
    // have had a processor yet, and the loading thread waited for them at the entities' end
    // (houten kozijnen: 1.9 ms a load on average, 7 ms at most, at a load of 25 on 15
    // processors). A filler that has not begun never runs; a thread of its own waits for the
    // rest and frees `next` (a filler that begins meanwhile backs nothing).
    ~Index_Ahead() {
        filler.withdraw();
        if (!filler.joinable() && !freer.joinable()) return;
        dropped->store(true, std::memory_order_relaxed);
        try {
            Pooled_Thread([filler = std::move(filler), freer = std::move(freer),
                           index = std::move(next)]() mutable {
                filler.join();
                freer.join();
                index = Slot_Index();
            }).release();
        } catch (const std::system_error&) {
            // The job, not started, joined both and freed the index as it was destroyed.
        } catch (const std::bad_alloc&) {
        }
    }

    // What the filler does, done by the calling thread.
    void fill_here() noexcept {
        if (next_bytes == 0) return;
        if (next_large)
            populate_large_block(&next[0], next_bytes);
        else
            std::memset(static_cast<void*>(&next[0]), 0, next_bytes);
    }

    // `next` as the filler leaves it: its work taken back and done here when it has not begun
    // (on a busy machine the loading thread waited for the filler's turn in take, up to 39 ms on
    // houten kozijnen at a load of 30 on 15 processors), else waited for.
    void finish_filler() noexcept {
        if (filler.withdraw())
            fill_here();
        else
            filler.join();
    }

    // Makes `slots` ready, giving back what was made before; quietly nothing without memory or
    // a thread.
    void prepare(std::size_t slots) noexcept {
        finish_filler();
        if (next.size() == slots) return;
        next = Slot_Index();
        next_bytes = 0;
        const std::size_t bytes = slots * sizeof(Slot);
        const bool large = bytes >= large_index_bytes;
        try {
            // A smaller index comes from the heap uncleared and is cleared on the filler: calloc
            // cleared the heap's free memory on the calling thread, whose pages the trims between
            // the load's stages had given back.
            next = Slot_Index(slots, large);
        } catch (const std::bad_alloc&) {
            next = Slot_Index();
            return;
        }
        Slot* first = &next[0];
        next_large = large;
        next_bytes = bytes;
        try {
            if (large)
                filler = Pooled_Thread([first, bytes, dropped = dropped] {
                    if (!dropped->load(std::memory_order_relaxed)) populate_large_block(first, bytes);
                });
            else
                filler = Pooled_Thread([first, bytes, dropped = dropped] {
                    if (!dropped->load(std::memory_order_relaxed))
                        std::memset(static_cast<void*>(first), 0, bytes);
                });
        } catch (const std::bad_alloc&) {
            // The index works without its pages backed ahead, but not uncleared.
            if (!large) std::memset(static_cast<void*>(first), 0, bytes);
        } catch (const std::system_error&) {
            if (!large) std::memset(static_cast<void*>(first), 0, bytes);
        }
    }

    // Frees an index the table no longer uses on a thread of its own. Its free unmaps it, and an
    // unmapping waits for the process's address-space lock, which the threads backing pages beside
    // the entities hold (this filler, the entity table's toucher): the roof grid's loading thread
    // waited 3.8 ms in one free of its 512 KiB index. Where no thread can start, the index is freed
    // here with the job that held it.
    void retire(Slot_Index old) noexcept {
        if (freer.joinable()) freer.join();
        try {
            freer = Pooled_Thread([index = std::move(old)]() mutable { index = Slot_Index(); });
        } catch (const std::bad_alloc&) {
        } catch (const std::system_error&) {
        }
    }

    // The index made ready when it has `slots` slots, else an empty one.
    Slot_Index take(std::size_t slots) noexcept {
        finish_filler();
        if (next.size() != slots) return Slot_Index();
        return std::move(next);
    }
};

Strings_Pool::Strings_Pool(std::size_t chunk_size) {
    init_arena(table_.arena, chunk_size);
}

Strings_Pool::~Strings_Pool() {
    arena_free(table_.arena);
}

const char16_t* Strings_Pool::empty_text() {
    return shared_empty_text;
}

const char16_t* Strings_Pool::add(const char16_t* text, int length) {
    if (!text || length == 0 || text[0] == 0) return shared_empty_text;
    if (length < 0) {
        // Most texts come zero-terminated from the reader: their length and hash in one pass.
        std::uint64_t hash = fnv_offset_basis_32;
        std::size_t n = 0;
        for (; text[n] != 0; ++n)
            hash = (hash * fnv_prime_32) ^ static_cast<std::uint64_t>(text[n]);
        return add_with_hash(text, static_cast<int>(n), hash);
    }
    const std::size_t n = text_length(text, length);
    return add_with_hash(text, static_cast<int>(n), hash64_wstr_from(fnv_offset_basis_32, text, n));
}

const char16_t* Strings_Pool::add_hashed(const char16_t* text, std::uint64_t hash) {
    if (hash == 0) return add(text, -1);
    if (!text || text[0] == 0) return shared_empty_text;
    return add_with_hash(text, static_cast<int>(units_to_zero(text)), hash);
}

const char16_t* Strings_Pool::add(const UnicodeString& text) {
    return add(text.c_str(), text.length());
}

namespace {

// The texts a thread with a Recent_Texts_Scope added last, by the low bits of their hashes.
struct Recent_Text {
    const void* pool;
    const char16_t* text;
    std::uint64_t hash;
    std::size_t length;
};
constexpr std::size_t recent_text_bits = 12;
thread_local std::unique_ptr<Recent_Text[]> recent_texts;

} // namespace

Strings_Pool::Recent_Texts_Scope::Recent_Texts_Scope() {
    recent_texts = std::make_unique<Recent_Text[]>(std::size_t{1} << recent_text_bits);
}

Strings_Pool::Recent_Texts_Scope::~Recent_Texts_Scope() {
    recent_texts.reset();
}

const char16_t* Strings_Pool::add_with_hash(const char16_t* text, int length, std::uint64_t hash) {
    if (!text || length == 0 || text[0] == 0) return shared_empty_text;
    const std::size_t n = text_length(text, length);
    if (!shards_) return find_or_add(table_, text, n, hash);
    Recent_Text* recent = nullptr;
    if (recent_texts && shards_->shared) {
        recent = &recent_texts[(hash * 0x9E3779B97F4A7C15ull) >> (64 - recent_text_bits)];
        if (recent->pool == this && recent->hash == hash && recent->length == n &&
            same_units(recent->text, text, n))
            return recent->text;
    }
    const char16_t* pooled = add_shared(text, n, hash);
    if (recent != nullptr) *recent = Recent_Text{this, pooled, hash, n};
    return pooled;
}

const char16_t* Strings_Pool::add_seldom_repeated(const char16_t* text, int length, std::uint64_t hash) {
    if (!text || length == 0 || text[0] == 0) return shared_empty_text;
    const std::size_t n = text_length(text, length);
    if (!shards_) return find_or_add(table_, text, n, hash);
    return add_shared(text, n, hash);
}

const char16_t* Strings_Pool::add_shared(const char16_t* text, std::size_t n, std::uint64_t hash) {
    // A text is in the pool's own table or in the shard of its hash, never in both: while shared
    // the table is only read, and afterwards the shards are.
    if (const char16_t* found = find(table_, text, n, hash)) return found;
    Shards::Shard& shard = shards_->of(hash);
    if (!shards_->shared) {
        if (const char16_t* found = find(shard.table, text, n, hash)) return found;
        return find_or_add(table_, text, n, hash);
    }
    std::lock_guard<std::mutex> hold(shard.lock);
    return find_or_add(shard.table, text, n, hash);
}

const char16_t* Strings_Pool::find(const Table& table, const char16_t* text, std::size_t n,
                                   std::uint64_t hash) {
    if (table.index.empty()) return nullptr;
    const std::uint32_t mix = mix_of(hash);
    const std::size_t mask = table.index.size() - 1;
    for (std::size_t at = mix & mask;; at = (at + 1) & mask) {
        const Slot& slot = table.index[at];
        if (slot.text == nullptr) return nullptr;
        if (slot.mix == mix && slot.length == n && same_units(slot.text, text, n))
            return slot.text;
    }
}

const char16_t* Strings_Pool::find_or_add(Table& table, const char16_t* text, std::size_t n,
                                          std::uint64_t hash) {
    if (2 * (table.stored + 1) > table.index.size()) grow_index(table);
    // Two different texts may share a hash; handing out the first one's copy for
    // both would silently change a model's names, so compare the contents.
    const std::uint32_t mix = mix_of(hash);
    const std::size_t mask = table.index.size() - 1;
    for (std::size_t at = mix & mask;; at = (at + 1) & mask) {
        Slot& slot = table.index[at];
        if (slot.text == nullptr) {
            const char16_t* copy = arena_copy(table.arena, text, static_cast<int>(n));
            slot = Slot{copy, static_cast<std::uint32_t>(n), mix};
            if (++table.stored >= table.ahead_at) make_index_ahead(table);
            return copy;
        }
        if (slot.mix == mix && slot.length == n && same_units(slot.text, text, n)) return slot.text;
    }
}

void Strings_Pool::insert(Table& table, const Slot& slot) {
    if (2 * (table.stored + 1) > table.index.size()) grow_index(table);
    const std::size_t mask = table.index.size() - 1;
    std::size_t at = slot.mix & mask;
    while (table.index[at].text != nullptr)
        at = (at + 1) & mask;
    table.index[at] = slot;
    if (++table.stored >= table.ahead_at) make_index_ahead(table);
}

void Strings_Pool::make_index_ahead(Table& table) noexcept {
    table.ahead_at = static_cast<std::size_t>(-1);
    if (table.ahead != nullptr) table.ahead->prepare(2 * table.index.size());
}

Strings_Pool::Slot_Index::Slot_Index(std::size_t count, bool zeroed) : count_(count) {
    static_assert(std::is_trivially_copyable_v<Slot>);
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(Slot)) throw std::bad_alloc();
    const std::size_t bytes = count * sizeof(Slot);
    large_ = bytes >= large_index_bytes;
    slots_ = static_cast<Slot*>(large_   ? allocate_large_block(bytes)
                                : zeroed ? std::calloc(count, sizeof(Slot))
                                         : std::malloc(bytes));
    if (slots_ == nullptr) throw std::bad_alloc();
}

Strings_Pool::Slot_Index::~Slot_Index() {
    release();
}

Strings_Pool::Slot_Index::Slot_Index(Slot_Index&& other) noexcept
    : slots_(std::exchange(other.slots_, nullptr)), count_(std::exchange(other.count_, 0)),
      large_(std::exchange(other.large_, false)) {}

Strings_Pool::Slot_Index& Strings_Pool::Slot_Index::operator=(Slot_Index&& other) noexcept {
    if (this != &other) {
        release();
        slots_ = std::exchange(other.slots_, nullptr);
        count_ = std::exchange(other.count_, 0);
        large_ = std::exchange(other.large_, false);
    }
    return *this;
}

void Strings_Pool::Slot_Index::release() noexcept {
    if (large_)
        free_large_block(slots_, count_ * sizeof(Slot));
    else
        std::free(slots_);
    slots_ = nullptr;
    count_ = 0;
    large_ = false;
}

void Strings_Pool::grow_index(Table& table) {
    const std::size_t slots = std::max<std::size_t>(first_index_slots, 2 * table.index.size());
    Slot_Index old = table.ahead != nullptr ? table.ahead->take(slots) : Slot_Index();
    if (old.empty()) old = Slot_Index(slots);
    std::swap(old, table.index);
    table.ahead_at = table.ahead != nullptr && 2 * slots * sizeof(Slot) >= ahead_index_bytes
                         ? ahead_point(slots)
                         : static_cast<std::size_t>(-1);
    const std::size_t mask = table.index.size() - 1;
    for (std::size_t i = 0; i < old.size(); ++i) {
        const Slot& slot = old[i];
        if (slot.text == nullptr) continue;
        std::size_t at = slot.mix & mask;
        while (table.index[at].text != nullptr)
            at = (at + 1) & mask;
        table.index[at] = slot;
    }
    if (table.ahead != nullptr && old.size() * sizeof(Slot) >= retired_index_bytes)
        table.ahead->retire(std::move(old));
}

void Strings_Pool::begin_shared() {
    if (!shards_) shards_ = std::make_unique<Shards>();
    shards_->shared = true;
}

// The shards keep their texts: moving a large model's texts into the pool's table cost fresh
// pages for a table of their size on the loading thread, more than the threads saved.
void Strings_Pool::end_shared() {
    if (shards_) shards_->shared = false;
}

std::size_t Strings_Pool::size() const {
    std::size_t n = table_.stored;
    if (shards_)
        for (const Shards::Shard& shard : shards_->shards)
            n += shard.table.stored;
    return n;
}

bool Strings_Pool::contains_pointer(const void* p) const {
    if (arena_contains(table_.arena, p)) return true;
    if (shards_)
        for (const Shards::Shard& shard : shards_->shards)
            if (arena_contains(shard.table.arena, p)) return true;
    return false;
}

void Strings_Pool::set_index_ahead(bool on) noexcept {
    if (on && !ahead_) {
        try {
            ahead_ = std::make_unique<Index_Ahead>();
        } catch (const std::bad_alloc&) {
            return;
        }
    } else if (!on) {
        ahead_.reset();
    }
    table_.ahead = ahead_.get();
    // A pool that holds texts already grows next into twice its index.
    const std::size_t next = 2 * table_.index.size();
    table_.ahead_at = ahead_ && !table_.index.empty() && next * sizeof(Slot) >= ahead_index_bytes
                          ? ahead_point(table_.index.size())
                          : static_cast<std::size_t>(-1);
    if (table_.stored >= table_.ahead_at) make_index_ahead(table_);
}

std::size_t Strings_Pool::index_slots_ahead() const noexcept {
    return ahead_ ? ahead_->next.size() : 0;
}

void Strings_Pool::clear() {
    set_index_ahead(false);
    shards_.reset();
    table_.index = Slot_Index();
    table_.stored = 0;
    const std::size_t chunk_size = table_.arena.chunk_size;
    arena_free(table_.arena);
    init_arena(table_.arena, chunk_size);
}

void Strings_Pool::init_arena(Arena& arena, std::size_t chunk_size) {
    arena.chunk_size = chunk_size == 0 ? default_chunk_size : chunk_size;
    arena.current = nullptr;
    arena.head = nullptr;
    arena.tail = nullptr;
}

void* Strings_Pool::arena_alloc(Arena& arena, std::size_t n, std::size_t alignment) {
    if (alignment == 0) alignment = 1;
    if (arena.tail) {
        const auto pos = reinterpret_cast<std::uintptr_t>(arena.current);
        const std::uintptr_t aligned = (pos + alignment - 1) & ~(std::uintptr_t(alignment) - 1);
        const auto end = reinterpret_cast<std::uintptr_t>(arena.tail->storage) + arena.tail->size;
        if (aligned <= end && end - aligned >= n) {
            arena.current = reinterpret_cast<unsigned char*>(aligned) + n;
            return reinterpret_cast<void*>(aligned);
        }
    }
    // Fresh chunks come from operator new, aligned for any fundamental type. The
    // pool cannot go on without memory: the program ends as every growth failure does.
    const std::size_t size = std::max(arena.chunk_size, n);
    auto* chunk = new (std::nothrow) Chunk{nullptr, nullptr, size};
    if (!chunk) fatal_out_of_memory();
    chunk->storage = static_cast<unsigned char*>(::operator new(size, std::nothrow));
    if (!chunk->storage) fatal_out_of_memory();
    if (arena.tail)
        arena.tail->next = chunk;
    else
        arena.head = chunk;
    arena.tail = chunk;
    arena.current = chunk->storage + n;
    return chunk->storage;
}

char16_t* Strings_Pool::arena_copy(Arena& arena, const char16_t* text, int length) {
    const std::size_t n = text ? text_length(text, length) : 0;
    auto* copy = static_cast<char16_t*>(arena_alloc(arena, (n + 1) * sizeof(char16_t), alignof(char16_t)));
    if (n) std::memcpy(copy, text, n * sizeof(char16_t));
    copy[n] = 0;
    return copy;
}

void Strings_Pool::arena_free(Arena& arena) {
    for (Chunk* chunk = arena.head; chunk;) {
        Chunk* next = chunk->next;
        ::operator delete(chunk->storage);
        delete chunk;
        chunk = next;
    }
    arena.head = nullptr;
    arena.tail = nullptr;
    arena.current = nullptr;
}

bool Strings_Pool::arena_contains(const Arena& arena, const void* p) {
    const auto* byte = static_cast<const unsigned char*>(p);
    for (const Chunk* chunk = arena.head; chunk; chunk = chunk->next) {
        if (std::less_equal<>{}(chunk->storage, byte) && std::less<>{}(byte, chunk->storage + chunk->size))
            return true;
    }
    return false;
}

} // namespace KV
