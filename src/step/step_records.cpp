#include "step/step_records.h"

#include "core/hashes.h"
#include "core/strings_pool.h"
#include "platform/large_blocks.h"
#include "step/spare_blocks.h"

#include <array>
#include <atomic>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Whether the parameter arena makes its next chunk ahead (make_param_chunks_ahead).
std::atomic<bool> chunks_ahead{false};

// Chunks of 2 MiB for parameter arrays; a larger request gets a chunk of its own.
// Unlike the string pool's arena it throws std::bad_alloc when memory runs out, so
// that a file too large for the memory fails its own read and ends nothing else.
class Param_Arena {
public:
    static constexpr std::size_t chunk_size = 0x200000;

    Param_Arena() = default;
    Param_Arena(const Param_Arena&) = delete;
    Param_Arena& operator=(const Param_Arena&) = delete;
    ~Param_Arena() { release(); }

    // n bytes (parameters are packed: no alignment); callers hold lock.
    void* allocate(std::size_t n) {
        if (current_ && static_cast<std::size_t>(end_ - current_) >= n) {
            void* p = current_;
            current_ += n;
            return p;
        }
        if (n > chunk_size) // a chunk of its own; the current chunk stays current
            return add_chunk(n);
        current_ = static_cast<unsigned char*>(add_chunk(chunk_size));
        end_ = current_ + chunk_size;
        void* p = current_;
        current_ += n;
        return p;
    }
    // The chunks' bytes; callers hold lock.
    std::size_t bytes() const noexcept {
        std::size_t total = 0;
        for (const Chunk& c : chunks_)
            total += c.size;
        return total;
    }
    void release() {
        for (const Chunk& c : chunks_)
            keep_spare_blocks(c.bytes, c.size);
        chunks_.clear();
        chunks_.shrink_to_fit();
        current_ = end_ = nullptr;
        current_large_ = false;
        free_next();
    }
    // Gives back the unused end of the current chunk when it is in large pages, and the chunk made
    // ahead that no parameter took; callers hold lock.
    void discard_unused_end() noexcept {
        if (current_large_ && current_) discard_pages(current_, static_cast<std::size_t>(end_ - current_));
        free_next();
    }

    // The next chunk made ahead, by a parsing thread outside the lock. Made under it, its mapping
    // (four calls to the system, each waiting for the process's memory map) and a large page's
    // first touch (0.15 ms where the system has the page at hand, 2 to 3 ms where not) held every
    // other thread that needed a slab meanwhile, and with eight threads they waited twenty times
    // as long as the lock was held. Made once the current chunk is half taken, while the others
    // take its other half, during a read in chunks (make_param_chunks_ahead; a read in order has
    // two parsing threads, which rarely wait for each other). True when the caller is to make it
    // (make_next); callers hold lock.
    bool claim_next() noexcept {
        if (!chunks_ahead.load(std::memory_order_relaxed) || making_next_ || next_ != nullptr ||
            current_ == nullptr || static_cast<std::size_t>(end_ - current_) > chunk_size / 2 ||
            spare_block_count() != 0)
            return false;
        // In large pages as add_chunk would take it, but a small file's chunk in large pages is made
        // when it is needed, as before: one made ahead that the read ended before taking would stay
        // resident until the read's end, a share that weighs on a small file's peak.
        const bool large = chunks_.size() >= small_arena_chunks || large_step_read();
        if (large && !large_step_read()) return false;
        making_next_ = true;
        next_may_be_large_ = large;
        return true;
    }
    // Makes the chunk claimed by claim_next; without the lock.
    void make_next() noexcept {
        void* bytes = nullptr;
        bool large = false;
        try {
            bytes = fresh_chunk();
            large = next_may_be_large_ && take_large_pages(bytes, chunk_size);
        } catch (...) {
            // The chunk is made when it is needed, as before.
        }
        std::lock_guard<std::mutex> guard(lock);
        making_next_ = false;
        next_ = bytes;
        next_large_ = large;
    }

    std::mutex lock; // step_param_arena_lock

private:
    // The chunks of a small file's parameters, in small pages: a large page whose end stays unused
    // weighs more on a small model.
    static constexpr std::size_t small_arena_chunks = 3;
    struct Chunk {
        void* bytes;
        std::size_t size;
    };
    void* add_chunk(std::size_t size) {
        chunks_.reserve(chunks_.size() + 1); // so that the block is never lost
        // A block an earlier model left is touched already (the parameters are written whole,
        // so what it held does not matter); a fresh one is page faults on this thread.
        void* bytes = size == spare_block_bytes ? take_spare_block() : nullptr;
        bool large = false;
        if (bytes == nullptr && size == chunk_size && next_ != nullptr) {
            bytes = std::exchange(next_, nullptr);
            large = next_large_;
        } else if (bytes == nullptr) {
            bytes = size == chunk_size ? fresh_chunk() : allocate_large_block(size);
            // Filled whole, by several threads at once: a large file's parameters take large pages.
            // Not while the next chunk is being made: its first touch may be waiting for the
            // system, and this one's would wait as long under the lock.
            large = !making_next_ && (chunks_.size() >= small_arena_chunks || large_step_read()) &&
                    take_large_pages(bytes, size);
        }
        chunks_.push_back({bytes, size});
        // A chunk of its own is filled whole at once; the current one is the one whose end may stay unused.
        if (size == chunk_size) current_large_ = large;
        return bytes;
    }
    void free_next() noexcept {
        free_large_block(std::exchange(next_, nullptr), chunk_size);
    }
    // A block of the room mapped ahead, else a new mapping.
    static void* fresh_chunk() {
        static_assert(chunk_size == spare_block_bytes);
        void* bytes = take_room_block();
        return bytes != nullptr ? bytes : allocate_large_block(chunk_size);
    }
    std::vector<Chunk> chunks_;
    unsigned char* current_ = nullptr;
    unsigned char* end_ = nullptr;
    bool current_large_ = false; // the current chunk was asked for large pages
    void* next_ = nullptr;       // the chunk made ahead (claim_next), untaken
    bool next_large_ = false;
    bool making_next_ = false;
    bool next_may_be_large_ = false; // as add_chunk would take it
};

std::atomic<bool> large_read{false};

Param_Arena& param_arena() {
    static Param_Arena a;
    return a;
}

// One parsing thread's copies of its texts. Its first chunks are small and grow four times at a
// time (64 KiB to 1 MiB, from the heap), so that a file read by many threads does not give each
// of them a large block it barely begins (where the read has room mapped for its blocks, a block of
// the room, which costs only the pages written); the rest are large blocks, kept ones first (the
// reader has them touched ahead of the parsers: fresh memory costs a page fault for every 4 KiB of
// text).
class Text_Arena {
public:
    Text_Arena() = default;
    Text_Arena(const Text_Arena&) = delete;
    Text_Arena& operator=(const Text_Arena&) = delete;
    ~Text_Arena() { release(); }

    // A copy of the n units (no zero among them) after their pool hash (reader_text_hash_units).
    const char16_t* copy(const char16_t* text, std::size_t n, std::uint64_t hash) {
        const std::size_t units = reader_text_hash_units + n + 1;
        if (static_cast<std::size_t>(end_ - current_) < units) next_chunk(units);
        char16_t* out = current_ + reader_text_hash_units;
        std::memcpy(current_, &hash, sizeof hash);
        std::memcpy(out, text, n * sizeof(char16_t));
        out[n] = 0;
        current_ += units;
        return out;
    }
    // The n bytes widened, one byte to a character, and their pool hash: one pass where widening
    // into scratch, finding the zero, copying and hashing were four.
    const char16_t* copy_widened(const char* bytes, std::size_t n, std::uint64_t& hash) {
        const std::size_t units = reader_text_hash_units + n + 1;
        if (static_cast<std::size_t>(end_ - current_) < units) next_chunk(units);
        char16_t* out = current_ + reader_text_hash_units;
        std::uint64_t h = fnv_offset_basis_32;
        for (std::size_t i = 0; i < n; ++i) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            out[i] = c;
            h = (h * fnv_prime_32) ^ c;
        }
        out[n] = 0;
        std::memcpy(current_, &h, sizeof h);
        current_ += units;
        hash = h;
        return out;
    }
    void release() {
        for (const Chunk& c : chunks_)
            if (c.large)
                keep_spare_blocks(c.bytes, c.size);
            else
                ::operator delete(c.bytes);
        chunks_.clear();
        current_ = end_ = nullptr;
    }

private:
    static constexpr std::size_t first_chunk_bytes = std::size_t{1} << 16;
    static constexpr std::size_t small_chunks = 3; // 64 KiB, 256 KiB and 1 MiB
    struct Chunk {
        void* bytes;
        std::size_t size;
        bool large;
    };
    void next_chunk(std::size_t units) {
        const std::size_t need = units * sizeof(char16_t);
        chunks_.reserve(chunks_.size() + 1); // so that the chunk is never lost
        Chunk c{nullptr, 0, true};
        const std::size_t small = first_chunk_bytes << (2 * chunks_.size());
        // Where the read has mapped room for its blocks (a large file read in chunks), the small
        // chunks are a block of it instead: each one grew the thread's fresh heap by a call to the
        // system that writes the process's memory map, while the other threads' first touches wait
        // for that map; a block of the room is only address room until the texts are written.
        if (chunks_.size() < small_chunks && need <= small && (c.bytes = take_room_block()) != nullptr) {
            c.size = spare_block_bytes;
        } else if (chunks_.size() < small_chunks && need <= small) {
            c = {::operator new(small), small, false};
        } else if (need <= spare_block_bytes) {
            c.size = spare_block_bytes;
            c.bytes = take_spare_block();
            if (c.bytes == nullptr) c.bytes = take_room_block();
            if (c.bytes == nullptr) c.bytes = allocate_large_block(c.size);
        } else {
            c.size = need;
            c.bytes = allocate_large_block(need);
        }
        chunks_.push_back(c);
        current_ = static_cast<char16_t*>(c.bytes);
        end_ = current_ + c.size / sizeof(char16_t);
    }

    std::vector<Chunk> chunks_;
    char16_t* current_ = nullptr;
    char16_t* end_ = nullptr;
};

// The reader's strings, in one store per thread that keeps them (the calling thread, which
// reads the header, and the parsing threads), so that the parsers never wait for each
// other. The calling thread's header texts (and those decode_step_string returns) are
// pooled, equal texts sharing one copy. The parsing threads' texts are copied as they come,
// without an index to find equal ones: the cache of
// recent texts in front of each thread (Reader_String_Cache) already finds nearly every text
// that repeats (on a railway model 98,000 texts reached the pools and 97,700 of them were new),
// and the index cost more than it saved: a tenth of the parsing threads' time, most of it the
// page faults of its growing tables. Nothing compares reader texts by pointer (entities keep
// them pooled again in the model's own pool).
//
// Each thread's arena and lock lie on cache lines of their own: side by side, every text one
// thread kept made the next thread's arena and lock miss (on eight threads the load of whatever
// shared their line cost as much as decoding the strings).
struct alignas(64) Reader_Arena {
    // Each pool has one writer during a read; the lock keeps a second one (a test, a
    // caller that reads with its own parser) safe.
    std::mutex lock;
    Text_Arena texts;
};

// The header's pooled texts (pool 0): one copy in its arena for equal texts.
std::unordered_set<std::u16string_view>& pooled_reader_strings() {
    static std::unordered_set<std::u16string_view> pooled;
    return pooled;
}

// Made before any code runs, so that finding them checks no guard of a first use (whose cache line
// other threads' stores may share).
constinit std::array<Reader_Arena, reader_string_pool_count> reader_arenas;

// Read by the parsing threads at every parameter allocation: on a cache line of its own, so that
// the reading thread's writes to its neighbours (the record pool's cursor) do not make those reads
// miss.
struct alignas(64) Storage_Generation {
    std::atomic<unsigned> value{1};
};
Storage_Generation storage_generation;

} // namespace

bool large_step_read() noexcept {
    return large_read.load(std::memory_order_relaxed);
}

unsigned reader_storage_generation() {
    return storage_generation.value.load(std::memory_order_acquire);
}

namespace {
// The units of text[0, length) before its first zero (length when there is none).
std::size_t units_before_zero(const char16_t* text, std::size_t length) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= length; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(v, zero))); mask != 0)
            return i + static_cast<std::size_t>(__builtin_ctz(mask)) / 2;
    }
#endif
    while (i < length && text[i] != 0)
        ++i;
    return i;
}
} // namespace

const char16_t* keep_reader_string(const char16_t* text, std::size_t length, int pool) {
    std::size_t kept = 0;
    return keep_reader_string(text, length, pool, kept);
}

const char16_t* keep_reader_string(const char16_t* text, std::size_t length, int pool, std::size_t& kept) {
    kept = 0;
    if (!text || length == 0 || text[0] == 0) return KV::Strings_Pool::empty_text();
    // A text with an embedded zero is kept up to the zero, as the model's pool keeps it.
    const std::size_t n = units_before_zero(text, length);
    kept = n;
    const auto k = static_cast<std::size_t>(pool) < reader_arenas.size() ? static_cast<std::size_t>(pool) : 0;
    std::lock_guard<std::mutex> guard(reader_arenas[k].lock);
    if (k == 0) {
        auto& pooled = pooled_reader_strings();
        if (const auto found = pooled.find(std::u16string_view(text, n)); found != pooled.end())
            return found->data();
        const char16_t* copy =
            reader_arenas[0].texts.copy(text, n, hash64_wstr_from(fnv_offset_basis_32, text, n));
        pooled.insert(std::u16string_view(copy, n));
        return copy;
    }
    return reader_arenas[k].texts.copy(text, n, hash64_wstr_from(fnv_offset_basis_32, text, n));
}

std::uint64_t reader_text_pool_hash(const char16_t* kept) {
    std::uint64_t hash = 0;
    if (kept != KV::Strings_Pool::empty_text())
        std::memcpy(&hash, kept - reader_text_hash_units, sizeof hash);
    return hash;
}

const char16_t* keep_plain_reader_string(const char* bytes, std::size_t length, int pool,
                                         std::uint64_t& pool_hash) {
    const auto k = static_cast<std::size_t>(pool) < reader_arenas.size() ? static_cast<std::size_t>(pool) : 0;
    if (k == 0) {
        const auto* unsigned_bytes = reinterpret_cast<const unsigned char*>(bytes);
        const std::u16string widened(unsigned_bytes, unsigned_bytes + length);
        std::size_t kept = 0;
        const char16_t* pooled = keep_reader_string(widened.data(), length, 0, kept);
        pool_hash = reader_text_pool_hash(pooled);
        return pooled;
    }
    std::lock_guard<std::mutex> guard(reader_arenas[k].lock);
    return reader_arenas[k].texts.copy_widened(bytes, length, pool_hash);
}

const char16_t* intern_reader_string(const char16_t* text, std::size_t length) {
    return keep_reader_string(text, length, 0);
}

namespace {
// The parsing threads take a block's records at once; the pool itself is for one thread. The pool's
// cursor and its lock are written by every thread that takes records: on a cache line of their own,
// so that what the linker puts beside them (the code page every string reads) does not miss.
struct alignas(64) Record_Pool_Store {
    std::mutex lock;
    Step_Record_Pool pool;
};
constinit Record_Pool_Store record_pool_store;
std::mutex& record_pool_lock = record_pool_store.lock;
} // namespace

Step_Record_Pool& step_record_pool() {
    return record_pool_store.pool;
}

void discard_unused_step_storage() noexcept {
    {
        Param_Arena& a = param_arena();
        std::lock_guard<std::mutex> guard(a.lock);
        a.discard_unused_end();
    }
    give_back_block_room();
    give_back_held_blocks();
    std::lock_guard<std::mutex> guard(record_pool_lock);
    record_pool_store.pool.discard_unused_end();
}

void make_param_chunks_ahead(bool ahead) noexcept {
    chunks_ahead.store(ahead, std::memory_order_relaxed);
}



void set_large_step_read(bool large) noexcept {
    large_read.store(large, std::memory_order_relaxed);
    std::lock_guard<std::mutex> guard(record_pool_lock);
    record_pool_store.pool.set_large_pages_first(large);
}

Step_Entity* new_step_record() {
    std::lock_guard<std::mutex> guard(record_pool_lock);
    return new (step_record_pool().allocate()) Step_Entity();
}

void new_step_records(Step_Entity** out, std::size_t n) {
    std::fill(out, out + n, nullptr);
    Step_Record_Pool& pool = step_record_pool();
    std::lock_guard<std::mutex> guard(record_pool_lock);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = new (pool.allocate()) Step_Entity();
}

void Step_Record_Slab::take(Step_Entity** out, std::size_t n) {
    std::fill(out, out + n, nullptr);
    // A run of a pool that was released since is gone.
    if (generation_ != reader_storage_generation()) current_ = end_ = nullptr;
    for (std::size_t i = 0; i < n; ++i) {
        if (current_ == end_) {
            std::size_t got = 0;
            Step_Entity* run;
            bool make_next = false;
            {
                std::lock_guard<std::mutex> guard(record_pool_lock);
                run = step_record_pool().allocate_run(run_records, got);
                generation_ = reader_storage_generation();
                // As the parameter arena's: a large read in chunks makes the pool's next chunk ahead,
                // outside the lock, while the other threads take runs of the current one.
                make_next = chunks_ahead.load(std::memory_order_relaxed) &&
                            large_read.load(std::memory_order_relaxed) && step_record_pool().claim_next();
            }
            if (make_next) {
                bool large = false;
                void* block = Step_Record_Pool::make_next_block(large);
                std::lock_guard<std::mutex> guard(record_pool_lock);
                step_record_pool().set_next(block, large);
            }
            for (std::size_t k = 0; k < got; ++k)
                new (run + k) Step_Entity();
            current_ = run;
            end_ = run + got;
        }
        out[i] = current_++;
    }
}

Step_Param* alloc_step_params(uint32_t count) {
    Param_Arena& a = param_arena();
    void* p;
    {
        std::lock_guard<std::mutex> guard(a.lock);
        p = a.allocate(std::size_t(count) * sizeof(Step_Param));
    }
    Step_Param* params = static_cast<Step_Param*>(p);
    for (uint32_t i = 0; i < count; ++i)
        new (params + i) Step_Param();
    return params;
}

void* Step_Param_Slab::allocate(std::size_t n) {
    // A slab of an arena that was released since is gone.
    if (generation_ != reader_storage_generation()) current_ = end_ = nullptr;
    if (current_ && static_cast<std::size_t>(end_ - current_) >= n) {
        void* p = current_;
        current_ += n;
        return p;
    }
    Param_Arena& a = param_arena();
    bool make_next = false;
    {
        std::lock_guard<std::mutex> guard(a.lock);
        if (n > slab_size / 4) return a.allocate(n);
        current_ = static_cast<unsigned char*>(a.allocate(slab_size));
        end_ = current_ + slab_size;
        generation_ = reader_storage_generation();
        make_next = a.claim_next();
    }
    if (make_next) a.make_next();
    void* p = current_;
    current_ += n;
    return p;
}

uint8_t* alloc_step_bytes(std::size_t n) {
    Param_Arena& a = param_arena();
    std::lock_guard<std::mutex> guard(a.lock);
    return static_cast<uint8_t*>(a.allocate(n ? n : 1));
}

std::size_t step_parameter_bytes() {
    Param_Arena& a = param_arena();
    std::lock_guard<std::mutex> guard(a.lock);
    return a.bytes();
}

void release_step_storage() {
    // The texts' blocks are kept first and the records' last: kept blocks are taken again (and
    // left when they are trimmed) last first, and the records' and parameters' blocks were
    // written whole, where a text arena's last block is often only begun.
    give_back_held_blocks();
    for (std::size_t k = 0; k < reader_arenas.size(); ++k) {
        std::lock_guard<std::mutex> guard(reader_arenas[k].lock);
        if (k == 0) pooled_reader_strings().clear();
        reader_arenas[k].texts.release();
    }
    Param_Arena& a = param_arena();
    {
        std::lock_guard<std::mutex> guard(a.lock);
        a.release();
    }
    give_back_block_room();
    storage_generation.value.fetch_add(1, std::memory_order_acq_rel);
    {
        std::lock_guard<std::mutex> guard(record_pool_lock);
        step_record_pool().reset();
    }
}
