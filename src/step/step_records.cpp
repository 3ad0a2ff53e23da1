#include "step/step_records.h"

#include "core/hashes.h"
#include "core/strings_pool.h"

#include <array>
#include <cstring>
#include <string>

#include <mutex>
#include <new>

namespace {

struct Param_Arena {
    KV::Strings_Pool::Arena arena;
    std::mutex lock; // step_param_arena_lock
    Param_Arena() { KV::Strings_Pool::init_arena(arena, KV::Strings_Pool::default_chunk_size); }
    ~Param_Arena() { KV::Strings_Pool::arena_free(arena); }
};

Param_Arena& param_arena() {
    static Param_Arena a;
    return a;
}

// Recently interned texts by the low bits of their hash.
struct Recent_Texts {
    struct Slot {
        std::uint64_t hash = 0;
        const char16_t* text = nullptr;
        std::size_t length = 0;
    };
    static constexpr std::size_t size = 4096;
    std::array<Slot, size> slots{};
};

Recent_Texts& recent_texts() {
    static Recent_Texts r;
    return r;
}

} // namespace

const char16_t* intern_reader_string(const char16_t* text, std::size_t length) {
    if (!text || length == 0) return KV::Strings_Pool::empty_text();
    std::uint64_t hash = hash64_wstr_from(fnv_offset_basis_32, text, length);
    Recent_Texts::Slot& slot = recent_texts().slots[hash & (Recent_Texts::size - 1)];
    if (slot.text && slot.hash == hash && slot.length == length &&
        std::memcmp(slot.text, text, length * sizeof(char16_t)) == 0)
        return slot.text;
    const char16_t* pooled = reader_strings_pool().add_with_hash(text, static_cast<int>(length), hash);
    // A text with an embedded zero is pooled shorter; its slot then never matches it.
    slot = {hash, pooled, std::char_traits<char16_t>::length(pooled)};
    return pooled;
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
        p = KV::Strings_Pool::arena_alloc(a.arena, std::size_t(count) * sizeof(Step_Param), 1);
    }
    Step_Param* params = static_cast<Step_Param*>(p);
    for (uint32_t i = 0; i < count; ++i)
        new (params + i) Step_Param();
    return params;
}

uint8_t* alloc_step_bytes(std::size_t n) {
    Param_Arena& a = param_arena();
    std::lock_guard<std::mutex> guard(a.lock);
    return static_cast<uint8_t*>(KV::Strings_Pool::arena_alloc(a.arena, n ? n : 1, 1));
}

void release_step_storage() {
    step_record_pool().reset();
    Param_Arena& a = param_arena();
    {
        std::lock_guard<std::mutex> guard(a.lock);
        KV::Strings_Pool::arena_free(a.arena);
        KV::Strings_Pool::init_arena(a.arena, KV::Strings_Pool::default_chunk_size);
    }
    recent_texts().slots.fill({});
    reader_strings_pool().clear();
}
