// The text of one record on its way from the reading thread to a parsing thread,
// and the bounds one record may reach.
//
// The reading thread only splits the input into records: it drops blanks and
// comments and keeps every string as its raw bytes behind a marker and a length.
// A parsing thread then decodes and pools the strings (prepare_step_record), so the
// reading thread never waits for the string pool and both parsers stay busy.
#pragma once

#include "platform/unicode_string.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class Ifc_Buffered_File;

// A string kept raw: the marker, its byte count (4 bytes, native order) and the bytes
// between its quotes as the file has them.
constexpr char step_raw_string_marker = '\x02';
// The same layout for a string whose \X2\ or \X4\ escape is broken: the bytes up to the
// next quote, taken as Latin-1.
constexpr char step_broken_string_marker = '\x03';

// Bounds that no real model comes near; a record beyond one of them fails the read
// (instead of growing the process until it ends for want of memory). A string and its record
// may be as long as the input that holds them (an embedded texture, a long description): the
// input's own size bounds what they cost. The string's count takes 4 bytes, hence its ceiling.
constexpr std::size_t step_string_max_bytes = std::size_t{0xFFFFFFFF}; // 4 GiB less a byte
constexpr std::size_t step_record_max_bytes = std::size_t{1} << 28;    // 256 MiB at least in one record
constexpr std::size_t step_list_max_items = std::size_t{1} << 24;    // 16,777,216 items in one list
constexpr std::size_t step_record_max_values = std::size_t{1} << 25; // 33,554,432 values in one record

enum class Step_String_Scan { ok, broken, too_long };

// Consumes a string after its opening quote and appends its raw bytes (not the
// closing quote) to raw: at most limit of them, too_long beyond. broken: an \X2\ or
// \X4\ escape is broken; raw then ends at the first quote after the opening one and
// the bytes after that quote are read again. Reading thread.
Step_String_Scan scan_step_string(Ifc_Buffered_File& file, std::string& raw, std::size_t limit);

// Decodes the raw bytes of a string (as scan_step_string keeps them), starting in
// code_page, into out; false when an \X2\ or \X4\ escape is broken. replaced, when given, tells
// whether an escape or byte sequence stood for no character (a surrogate without its other half, a
// code point past U+10FFFF): U+FFFD is in its place, so that out holds valid UTF-16. Any thread.
bool decode_step_string_body(std::string_view body, int code_page, std::u16string& out,
                             bool* replaced = nullptr);
// Each byte as the character of its value: what a string that cannot be decoded keeps.
void latin1_string(std::string_view bytes, std::u16string& out);

// Recently pooled strings of one thread, so that names, types and values that repeat
// all over a model are pooled without taking the pool's lock. One per thread; it
// forgets its texts by itself once the reader's storage has been released.
class Reader_String_Cache {
public:
    // pool: the reader's string pool this thread adds to (step_records.h).
    explicit Reader_String_Cache(int pool = 0);
    // The text pooled in the cache's reader pool.
    const char16_t* intern(const char16_t* text, std::size_t length);
    // The same for the text of bytes that stand for themselves (printable ASCII but the quote and
    // the backslash: plain_string_bytes), each byte a character: the slot and the pooled text that
    // intern gives those bytes widened, with no widening while the cache holds the text.
    const char16_t* intern_plain(const char* bytes, std::size_t length);
    // From now on texts go to that pool; the cache is emptied (without touching it when it is
    // empty: a parser's cache is set just after it is made).
    void set_pool(int pool);
    // The model's string pool hash (hash64_wstr_from fnv_offset_basis_32) of the text intern or
    // intern_plain gave last, found once for each text the cache takes in, so that the loading
    // thread pools the entities' texts without hashing them again; 0 when not known (a text
    // with a zero in it, which is pooled shorter).
    std::uint64_t last_pool_hash() const { return last_pool_hash_; }

private:
    // The cache's own hash picks the slot and checks it (its high half); the pool hash rides along.
    struct Slot {
        std::uint64_t pool_hash = 0;
        const char16_t* text = nullptr;
        std::uint32_t length = 0;
        std::uint32_t check = 0;
    };
    static constexpr std::size_t size = 4096;
    // The slot of a text with that hash, after forgetting the texts of a released storage.
    Slot& slot_of(std::uint64_t hash);
    // Empties the slots (the storage they point into is gone) and takes the generation.
    [[gnu::noinline, gnu::cold]] void forget(unsigned generation);

    std::array<Slot, size> slots_{};
    unsigned generation_;
    int pool_;
    bool empty_ = true;
    std::uint64_t last_pool_hash_ = 0;
};

// Whether every byte stands for itself in a string (detail::string_plain_chars).
bool plain_string_bytes(std::string_view bytes);

enum class Step_Prepare { ok, broken_string };

// Turns a record as the reading thread keeps it into the text the tokenizer reads:
// each kept string becomes step_string_marker and the bytes of its pooled text
// pointer. A broken string is pooled as its Latin-1 bytes and reported. Any thread.
Step_Prepare prepare_step_record(std::string_view raw, std::string& prepared, Reader_String_Cache& cache);
// Whether a string kept raw in the record (as the reading thread keeps it) cannot be
// decoded: what prepare_step_record reports as broken_string, without pooling anything.
bool step_record_has_broken_string(std::string_view raw);

// The start of a record for messages: at most max_chars characters, kept strings
// shown between quotes, "..." when cut.
UnicodeString step_record_excerpt(std::string_view raw, std::size_t max_chars = 200);
