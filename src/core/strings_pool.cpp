#include "core/strings_pool.h"

#include "core/fatal_error.h"
#include "core/hashes.h"
#include "platform/unicode_string.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>

KV::Strings_Pool* current_strings_pool = nullptr;

namespace KV {

namespace {

constexpr char16_t shared_empty_text[1] = {0};

std::size_t text_length(const char16_t* text, int length) {
    if (length >= 0) return static_cast<std::size_t>(length);
    return std::char_traits<char16_t>::length(text);
}

constexpr std::size_t first_index_slots = 1024;

// The text hashes step by a small prime, which leaves their low bits poorly mixed; the slot is
// taken from the high bits of a multiplicative mix.
std::size_t slot_of(std::uint64_t hash, std::size_t mask) {
    return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

} // namespace

Strings_Pool::Strings_Pool(std::size_t chunk_size) {
    init_arena(arena_, chunk_size);
}

Strings_Pool::~Strings_Pool() {
    arena_free(arena_);
}

const char16_t* Strings_Pool::empty_text() {
    return shared_empty_text;
}

const char16_t* Strings_Pool::add(const char16_t* text, int length) {
    if (!text || length == 0 || text[0] == 0) return shared_empty_text;
    const std::size_t n = text_length(text, length);
    return add_with_hash(text, static_cast<int>(n), hash64_wstr_from(fnv_offset_basis_32, text, n));
}

const char16_t* Strings_Pool::add(const UnicodeString& text) {
    return add(text.c_str(), text.length());
}

const char16_t* Strings_Pool::add_with_hash(const char16_t* text, int length, std::uint64_t hash) {
    if (!text || length == 0 || text[0] == 0) return shared_empty_text;
    const std::size_t n = text_length(text, length);
    const std::u16string_view wanted(text, n);
    if (2 * (stored_ + 1) > index_.size()) grow_index();
    // Two different texts may share a hash; handing out the first one's copy for
    // both would silently change a model's names, so compare the contents.
    const std::size_t mask = index_.size() - 1;
    for (std::size_t at = slot_of(hash, mask);; at = (at + 1) & mask) {
        Slot& slot = index_[at];
        if (slot.text == nullptr) {
            const char16_t* copy = arena_copy(arena_, text, static_cast<int>(n));
            slot = Slot{hash, copy, n};
            ++stored_;
            return copy;
        }
        if (slot.hash == hash && slot.length == n && std::u16string_view(slot.text, n) == wanted) return slot.text;
    }
}

void Strings_Pool::grow_index() {
    std::vector<Slot> old(std::max<std::size_t>(first_index_slots, 2 * index_.size()), Slot{0, nullptr, 0});
    old.swap(index_);
    const std::size_t mask = index_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.text == nullptr) continue;
        std::size_t at = slot_of(slot.hash, mask);
        while (index_[at].text != nullptr)
            at = (at + 1) & mask;
        index_[at] = slot;
    }
}

void Strings_Pool::clear() {
    std::vector<Slot>().swap(index_);
    stored_ = 0;
    const std::size_t chunk_size = arena_.chunk_size;
    arena_free(arena_);
    init_arena(arena_, chunk_size);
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
