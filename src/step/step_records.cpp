#include "step/step_records.h"

#include "core/hashes.h"
#include "core/strings_pool.h"

#include <array>
#include <atomic>
#include <cstring>
#include <string>

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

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
        if (n > chunk_size) { // a chunk of its own; the current chunk stays current
            chunks_.push_back(std::make_unique_for_overwrite<unsigned char[]>(n));
            return chunks_.back().get();
        }
        chunks_.push_back(std::make_unique_for_overwrite<unsigned char[]>(chunk_size));
        current_ = chunks_.back().get();
        end_ = current_ + chunk_size;
        void* p = current_;
        current_ += n;
        return p;
    }
    void release() {
        chunks_.clear();
        chunks_.shrink_to_fit();
        current_ = end_ = nullptr;
    }

    std::mutex lock; // step_param_arena_lock

private:
    std::vector<std::unique_ptr<unsigned char[]>> chunks_;
    unsigned char* current_ = nullptr;
    unsigned char* end_ = nullptr;
};

Param_Arena& param_arena() {
    static Param_Arena a;
    return a;
}

// The reader's string pool is shared by the parsing threads (and the header reader).
std::mutex& reader_pool_lock() {
    static std::mutex lock;
    return lock;
}

std::atomic<unsigned> storage_generation{1};

} // namespace

unsigned reader_storage_generation() {
    return storage_generation.load(std::memory_order_acquire);
}

const char16_t* intern_reader_string_hashed(const char16_t* text, std::size_t length, std::uint64_t hash) {
    std::lock_guard<std::mutex> guard(reader_pool_lock());
    return reader_strings_pool().add_with_hash(text, static_cast<int>(length), hash);
}

const char16_t* intern_reader_string(const char16_t* text, std::size_t length) {
    if (!text || length == 0) return KV::Strings_Pool::empty_text();
    return intern_reader_string_hashed(text, length, hash64_wstr_from(fnv_offset_basis_32, text, length));
}

Step_Record_Pool& step_record_pool() {
    static Step_Record_Pool pool;
    return pool;
}

KV::Strings_Pool& reader_strings_pool() {
    static KV::Strings_Pool pool(KV::Strings_Pool::default_chunk_size);
    return pool;
}

Step_Entity* new_step_record() {
    return new (step_record_pool().allocate()) Step_Entity();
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

uint8_t* alloc_step_bytes(std::size_t n) {
    Param_Arena& a = param_arena();
    std::lock_guard<std::mutex> guard(a.lock);
    return static_cast<uint8_t*>(a.allocate(n ? n : 1));
}

void release_step_storage() {
    step_record_pool().reset();
    Param_Arena& a = param_arena();
    {
        std::lock_guard<std::mutex> guard(a.lock);
        a.release();
    }
    storage_generation.fetch_add(1, std::memory_order_acq_rel);
    std::lock_guard<std::mutex> guard(reader_pool_lock());
    reader_strings_pool().clear();
}
