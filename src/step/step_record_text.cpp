/*
 * Turns a record kept by the reading thread into the text a parser reads, with each string
 * replaced by a pointer to its pooled copy. A marker and a length lead to the string's bytes,
 * which are decoded (or widened byte by byte when broken) and looked up in a per-thread cache that
 * falls back on the reader's pool. Texts of plain bytes can enter the same cache without being
 * widened first. Cached pointers last only as long as the reader's storage, so a lookup compares
 * storage generations before it trusts a slot. Two further functions walk the same record layout
 * without pooling, to test for broken strings and to make excerpts for messages.
 */
#include "step/step_record_text.h"

#include "core/hashes.h"
#include "core/strings_pool.h"
#include "step/step_reader_state.h"
#include "step/detail/string_plain_chars.h"
#include "step/step_records.h"
#include "step/step_tokenizer.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A kept string at p (on its marker): its bytes; p moves past it. A length that
// runs past the text (never written by the reader) is cut at its end.
std::string_view kept_string(std::string_view raw, std::size_t& p) {
    // Starts at 0 because fewer than four count bytes may be left to copy. With p on the marker at
    // 0 and a count of 5, start is 5, the string is bytes 5 to 9 and p ends at 10.
    uint32_t length = 0;
    std::size_t avail = raw.size() - p - 1;
    std::memcpy(&length, raw.data() + p + 1, std::min<std::size_t>(sizeof length, avail));
    std::size_t start = std::min(raw.size(), p + 1 + sizeof length);
    std::size_t n = std::min<std::size_t>(length, raw.size() - start);
    p = start + n;
    return raw.substr(start, n);
}

bool is_kept_string(char c) {
    return c == step_raw_string_marker || c == step_broken_string_marker;
}

// The cache's hash of a text: four characters at a time (a character at a time cost the parsers
// a twentieth of their time). Only the cache's slots depend on it.
// Its steps, shared by the hash of the bytes widened below.
constexpr std::uint64_t text_hash_multiplier = 0x9E3779B97F4A7C15ull;
// Multiplying carries differences only towards higher bits; the shift brings them back down, where
// the slot is picked.
inline std::uint64_t text_hash_four(std::uint64_t h, std::uint64_t word) {
    h = (h ^ word) * text_hash_multiplier;
    return h ^ (h >> 29);
}
inline std::uint64_t text_hash_one(std::uint64_t h, std::uint64_t character) {
    return (h ^ character) * text_hash_multiplier;
}

std::uint64_t text_hash(const char16_t* text, std::size_t length) {
    std::uint64_t h = length * text_hash_multiplier;
    std::size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        std::uint64_t word;
        std::memcpy(&word, text + i, sizeof word);
        h = text_hash_four(h, word);
    }
    for (; i < length; ++i)
        h = text_hash_one(h, text[i]);
    return h ^ (h >> 32);
}

// text_hash of the bytes widened, one byte to a character.
std::uint64_t plain_text_hash(const char* bytes, std::size_t length) {
    // Must stay step for step equal to text_hash: intern and intern_plain share slots, and a
    // different hash would miss a text the other one stored.
    std::uint64_t h = length * text_hash_multiplier;
    std::size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        std::uint32_t four;
        std::memcpy(&four, bytes + i, sizeof four);
        // The four bytes spread to the low bytes of four 16-bit characters, as text_hash reads them.
        std::uint64_t word = four;
        // For "abcd" on a little-endian machine the word goes from 0x64636261 to
        // 0x0000646300006261, and the next step makes it 0x0064006300620061, the four characters
        // as UTF-16.
        word = (word | (word << 16)) & 0x0000FFFF0000FFFFull;
        word = (word | (word << 8)) & 0x00FF00FF00FF00FFull;
        h = text_hash_four(h, word);
    }
    for (; i < length; ++i)
        h = text_hash_one(h, static_cast<unsigned char>(bytes[i]));
    return h ^ (h >> 32);
}

// Whether text holds the bytes widened.
bool same_widened(const char16_t* text, const char* bytes, std::size_t length) {
    // Reads length characters of text, so the caller has to compare the lengths first.
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= length; i += 8) {
        const __m128i narrow = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i wide = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        // Interleaving with zero bytes widens eight bytes at once; the mask has two bits per
        // character, so 0xFFFF means that all eight are equal.
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_unpacklo_epi8(narrow, zero), wide)) != 0xFFFF) return false;
    }
#endif
    for (; i < length; ++i)
        if (text[i] != static_cast<unsigned char>(bytes[i])) return false;
    return true;
}

} // namespace

bool plain_string_bytes(std::string_view bytes) {
    const char* const data = bytes.data();
    std::size_t i = 0;
#if defined(__SSE2__)
    // As Span_Source::take_run_into tells them: signed compares, so that bytes from 0x80 on are
    // below " " too.
    const __m128i below = _mm_set1_epi8(' ' - 1), above = _mm_set1_epi8(0x7F);
    const __m128i quote = _mm_set1_epi8('\''), backslash = _mm_set1_epi8('\\');
    for (; i + 16 <= bytes.size(); i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        // Keeps 0x20 to 0x7E, less the quote and the backslash. One other byte among the 16
        // settles the answer; the table below handles the last 15 or fewer.
        const __m128i plain = _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                               _mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmplt_epi8(v, above)));
        if (_mm_movemask_epi8(plain) != 0xFFFF) return false;
    }
#endif
    for (; i < bytes.size(); ++i)
        if (!detail::string_plain_chars.plain[static_cast<unsigned char>(data[i])]) return false;
    return true;
}

Reader_String_Cache::Reader_String_Cache(int pool) : generation_(reader_storage_generation()), pool_(pool) {}

Reader_String_Cache::Slot& Reader_String_Cache::slot_of(std::uint64_t hash) {
    // Has to come before any slot is read: after a release the slots' text pointers dangle, and
    // comparing a text would read freed memory.
    if (const unsigned now = reader_storage_generation(); now != generation_) forget(now);
    // The mask works because size is a power of two: the low 12 bits pick one of 4096 slots, while
    // slot_check keeps the high 32 bits.
    return slots_[hash & (size - 1)];
}

void Reader_String_Cache::forget(unsigned generation) {
    // The slots take 96 KiB with 8-byte pointers, so a cache that holds nothing is not written.
    if (!empty_) slots_.fill({});
    empty_ = true;
    generation_ = generation;
}

namespace {

std::uint32_t slot_check(std::uint64_t hash) {
    return static_cast<std::uint32_t>(hash >> 32);
}

} // namespace

const char16_t* Reader_String_Cache::intern_plain(const char* bytes, std::size_t length) {
    // Reset first, so that an empty text reports 0 and not the hash of the text before it.
    last_pool_hash_ = 0;
    if (!bytes || length == 0) return KV::Strings_Pool::empty_text();
    const std::uint64_t hash = plain_text_hash(bytes, length);
    Slot& slot = slot_of(hash);
    if (slot.text && slot.check == slot_check(hash) && slot.length == length &&
        same_widened(slot.text, bytes, length)) {
        last_pool_hash_ = slot.pool_hash;
        return slot.text;
    }
    // Plain bytes hold no zero: the copy is whole.
    std::uint64_t pool_hash = 0;
    const char16_t* pooled = keep_plain_reader_string(bytes, length, pool_, pool_hash);
    // A text that falls on a taken slot replaces the older one. Only the cache entry goes; the
    // older text stays in its arena, so pointers already given out remain good.
    slot = {pool_hash, pooled, static_cast<std::uint32_t>(length), slot_check(hash)};
    empty_ = false;
    last_pool_hash_ = pool_hash;
    return pooled;
}

const char16_t* Reader_String_Cache::intern(const char16_t* text, std::size_t length) {
    last_pool_hash_ = 0;
    if (!text || length == 0) return KV::Strings_Pool::empty_text();
    std::uint64_t hash = text_hash(text, length);
    Slot& slot = slot_of(hash);
    if (slot.text && slot.check == slot_check(hash) && slot.length == length &&
        std::memcmp(slot.text, text, length * sizeof(char16_t)) == 0) {
        last_pool_hash_ = slot.pool_hash;
        return slot.text;
    }
    std::size_t kept = 0;
    const char16_t* pooled = keep_reader_string(text, length, pool_, kept);
    // A text with an embedded zero is pooled shorter; its slot then never matches it, and its
    // pool hash is left unknown.
    const std::uint64_t pool_hash = kept == length ? reader_text_pool_hash(pooled) : 0;
    slot = {pool_hash, pooled, static_cast<std::uint32_t>(kept), slot_check(hash)};
    empty_ = false;
    last_pool_hash_ = pool_hash;
    return pooled;
}

void Reader_String_Cache::set_pool(int pool) {
    // The old texts belong to the former pool, so none may be given out as a text of the new one.
    if (!empty_) slots_.fill({});
    empty_ = true;
    generation_ = reader_storage_generation();
    pool_ = pool;
}

Step_Prepare prepare_step_record(std::string_view raw, std::string& prepared, Reader_String_Cache& cache) {
    thread_local std::u16string decoded; // keeps its capacity from string to string
    prepared.clear();
    Step_Prepare result = Step_Prepare::ok;
    std::size_t p = 0;
    while (p < raw.size()) {
        std::size_t next = p;
        while (next < raw.size() && !is_kept_string(raw[next]))
            ++next;
        prepared.append(raw.data() + p, next - p);
        if (next == raw.size()) break;
        const bool broken = raw[next] == step_broken_string_marker;
        // Moves next past the whole string, so a byte in its body that equals a marker is not
        // taken for one.
        std::string_view body = kept_string(raw, next);
        p = next;
        // A failed decoding may leave part of a text in decoded; latin1_string overwrites it
        // whole. The record is still prepared to its end, and the result stays broken_string even
        // if later strings decode.
        if (broken || !decode_step_string_body(body, step_code_page, decoded)) {
            latin1_string(body, decoded);
            result = Step_Prepare::broken_string;
        }
        const char16_t* text = cache.intern(decoded.data(), decoded.size());
        prepared += step_string_marker;
        // These are the pointer's own bytes and can have any value, a marker's or a quote's
        // included, so a reader must step over sizeof text bytes after the marker. They are good
        // until the reader's storage is released.
        prepared.append(reinterpret_cast<const char*>(&text), sizeof text);
    }
    return result;
}

void latin1_string(std::string_view bytes, std::u16string& out) {
    out.resize(bytes.size());
    // The cast stops sign extension: where char is signed, byte 0xE9 would otherwise become 0xFFE9
    // instead of 0x00E9.
    for (std::size_t k = 0; k < bytes.size(); ++k)
        out[k] = static_cast<uint8_t>(bytes[k]);
}

bool step_record_has_broken_string(std::string_view raw) {
    std::u16string decoded;
    for (std::size_t p = 0; p < raw.size();) {
        if (!is_kept_string(raw[p])) {
            ++p;
            continue;
        }
        const bool broken = raw[p] == step_broken_string_marker;
        std::string_view body = kept_string(raw, p);
        // The same test as in prepare_step_record, with the same code page; the two must change
        // together or they would disagree on a record.
        if (broken || !decode_step_string_body(body, step_code_page, decoded)) return true;
    }
    return false;
}

UnicodeString step_record_excerpt(std::string_view raw, std::size_t max_chars) {
    std::u16string shown;
    std::u16string decoded;
    std::size_t p = 0;
    // The length is checked between items only, so one string can carry shown past max_chars; the
    // surplus is cut off after the loop.
    while (p < raw.size() && shown.size() < max_chars) {
        if (!is_kept_string(raw[p])) {
            shown += static_cast<char16_t>(static_cast<uint8_t>(raw[p++]));
            continue;
        }
        const bool broken = raw[p] == step_broken_string_marker;
        // A message needs only the start of a long string.
        std::string_view body = kept_string(raw, p).substr(0, 4 * max_chars);
        if (broken || !decode_step_string_body(body, step_code_page, decoded)) {
            decoded.clear();
            for (char c : body)
                decoded += static_cast<char16_t>(static_cast<uint8_t>(c));
        }
        shown += u'\'';
        shown += decoded;
        shown += u'\'';
    }
    // With max_chars 200, a record of 200 characters without strings ends with p at its end and
    // gets no dots; one of 201 stops at p 200 and does. The dots come on top of max_chars.
    bool cut = p < raw.size() || shown.size() > max_chars;
    if (shown.size() > max_chars) shown.resize(max_chars);
    if (cut) shown += u"...";
    return UnicodeString(shown);
}
