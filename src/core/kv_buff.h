// KvBuff: the typed binary reader and writer under every binary format of the
// program, above all the binary model cache. The encoding is untagged and
// little-endian: a reader calls the same sequence of readers the writer called.
// Kv_Dyn_Buff is a growable scratch block.
#pragma once

#include "platform/exception.h"
#include "platform/unicode_string.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

class KvStr;

// A read ran past the end of a buffer's data, or a write went to a view.
class KvReadException : public Exception {
public:
    KvReadException();
};

// Either owning (constructed; writable; frees its data) or a read-only view of
// memory owned elsewhere (after attach, load, or as the inner buffer of
// read_buffer), valid only as long as that memory. One thread at a time.
//
// Every plain reader throws KvReadException when fewer bytes are left than it
// needs, never reading beyond the data; an _or reader returns its default
// without moving. A failing call leaves the buffer as it was.
//
// Pointers returned in place (read_cstr, read_wstr, read_block, append) point
// into the data; they may be unaligned, so read UTF-16 units through memcpy or
// copy the text with read_unicodestring.
class KvBuff {
public:
    KvBuff() = default;
    virtual ~KvBuff() { release(); }
    KvBuff(const KvBuff&) = delete;
    KvBuff& operator=(const KvBuff&) = delete;

    // Frees owned data, then views size bytes at data (null and 0: an empty view).
    void attach(const void* data, std::uint32_t size);
    // Room for count more bytes; returns the data pointer. Throws on a view.
    std::uint8_t* reserve(std::uint32_t count);
    // Empties an owning buffer and keeps its room for the next writes. Throws on a view.
    void clear();
    // Appends count bytes (room only when bytes is null) and returns their
    // address in the buffer, null when the buffer has no storage.
    std::uint8_t* append(std::uint32_t count, const void* bytes);
    // Writes a 32-bit size and the bytes to a file-layer handle; true only when
    // the bytes were written whole (an empty buffer writes its size 0 and gives false).
    bool save(int handle) const;
    // Views the next block of an in-memory handle in place: a 32-bit size, then
    // that many bytes taken from the image. False when the size is missing or 0,
    // or fewer bytes than it are left; the buffer is then an empty view. An
    // owning buffer first gives up its data.
    bool load(int handle);

    void write_bytes(const void* bytes, int count);
    void write_bool(bool b);
    void write_char(char c);
    void write_byte(std::uint8_t b);
    void write_short(int v); // the low 16 bits
    void write_ushort(unsigned v);
    void write_int(std::int32_t v);
    void write_uint(std::uint32_t v);
    void write_int64(std::int64_t v);
    void write_float(float v);
    void write_double(double v);
    void write_cstr(const char* text);                   // zero-terminated; null as one zero byte
    void write_wstr(const char16_t* text);               // zero-terminated UTF-16; null as one zero unit
    void write_unicodestring(const UnicodeString& text); // up to its first zero unit
    // Counted texts (16-bit byte count, terminator counted and written; null and
    // empty 8-bit texts as count 0). Longer than the count can hold (65534 bytes,
    // 32766 UTF-16 units) throws Exception: cutting it would corrupt the record.
    void write_counted_cstr(const char* text);
    void write_counted_ansistring(const std::string& text);
    void write_counted_wstr(const char16_t* text);
    // A nested buffer: 32-bit size of other, then its bytes.
    void write_buffer(const KvBuff& other);

    bool read_bool();
    bool read_bool_or(bool d);
    char read_char();
    std::uint8_t read_byte();
    std::uint8_t read_byte_or(std::uint8_t d);
    std::int16_t read_short();
    std::uint16_t read_ushort();
    std::int16_t read_short_or(std::int16_t d);
    std::int32_t read_int();
    std::int32_t read_int_or(std::int32_t d);
    std::int32_t read_long_or(std::int32_t d);
    std::uint32_t read_uint();
    std::uint32_t read_uint_or(std::uint32_t d);
    std::int64_t read_int64();
    std::int64_t read_int64_or(std::int64_t d);
    float read_float();
    double read_double();
    double read_double_or(double d);
    // Zero-terminated 8-bit text in place, skipped with its zero.
    const char* read_cstr();
    // Zero-terminated UTF-16 text in place; null at the end of the data (not
    // moving) and for an empty text (its zero skipped).
    const char16_t* read_wstr();
    void read_ansistring(std::string& target);
    // At the end of the data the target stays and nothing moves.
    void read_unicodestring(UnicodeString& target);
    UnicodeString read_unicodestring_or(const UnicodeString& d);
    // 16-bit count, then that many bytes in place; a count of 0 gives null.
    const std::uint8_t* read_block();
    const std::uint8_t* read_block_or(const std::uint8_t* d); // d when even the count is missing
    const std::uint8_t* read_block_or_null();                 // a missing count reads as 0
    // Counted 8-bit text (a missing count reads as 0); count - 1 bytes become the text.
    void read_kvstr(KvStr& target);
    // As read_kvstr; a zero count gives d (the count is consumed), a missing
    // count or one larger than what is left gives d without moving.
    void read_kvstr_or(KvStr& target, const KvStr& d);
    // Advances by n and returns the old position.
    const std::uint8_t* skip(std::uint32_t n);
    void read_bytes(void* target, std::uint32_t n);
    // Nested buffer: 32-bit count (missing reads as 0), then inner views the next
    // count bytes. True when the count is not 0.
    bool read_buffer(KvBuff& inner);

    std::uint32_t size() const { return size_; }
    std::uint32_t capacity() const { return capacity_; }
    const std::uint8_t* data() const { return data_; }
    const std::uint8_t* position() const { return position_; }
    std::uint32_t remaining() const {
        return data_ == nullptr ? 0 : size_ - static_cast<std::uint32_t>(position_ - data_);
    }
    bool owns() const { return owns_; }

protected:
    // An owning buffer whose first room is the given bytes (kept by a derived class, which
    // outlives nothing of it): nothing is allocated until the data outgrow them.
    KvBuff(std::uint8_t* room, std::uint32_t room_bytes)
        : capacity_(room_bytes), data_(room), position_(room), room_inline_(true) {}

private:
    // The reading ran past the data: throws KvReadException.
    [[noreturn]] static void fail_read();
    void check_writable() const;
    void ensure_room(std::uint32_t count);
    // The writers' common case is in line (room at hand in an owning buffer): a model cache's
    // making called them some four million times for the railway sample, each a call of its own
    // through to append. These are the rest, the room grown or the buffer a view.
    std::uint8_t* append_outgrowing(std::uint32_t count, const void* bytes);
    void put_byte_outgrowing(std::uint8_t b);
    void put_byte(std::uint8_t b);
    void put_units(const char16_t* text, std::size_t count);
    template <typename U> void put_le(U value);
    template <typename U> U get_le();
    template <typename U> bool try_get_le(U& value);
    void release();
    // Moves the data into a heap block of new_capacity bytes (the room inside is never resized).
    void leave_inline_room(std::uint32_t new_capacity);

    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 0;
    std::uint8_t* data_ = nullptr;
    const std::uint8_t* position_ = nullptr;
    bool owns_ = true;
    // data_ is the room a derived class holds, not a heap block.
    bool room_inline_ = false;
};

// A KvBuff with its first room inside it, for the small nested blocks a record is written
// from (the classes' write_cache, each level its own block): a model cache's writing made and
// freed a heap block of 128 bytes for each, some 1.2 million for the railway sample, an eighth
// of the writing in malloc and free. Larger data move to the heap as a KvBuff's do.
class Kv_Record_Block : public KvBuff {
public:
    static constexpr std::uint32_t room_bytes = 256;
    Kv_Record_Block() : KvBuff(room_, room_bytes) {}

private:
    std::uint8_t room_[room_bytes];
};

// The writers' common case, in line: the room at hand (ensure_room keeps a byte past the data).

inline std::uint8_t* KvBuff::append(std::uint32_t count, const void* bytes) {
    if (count != 0 && owns_ && std::uint64_t{size_} + count < capacity_) {
        std::uint8_t* at = data_ + size_;
        if (bytes != nullptr) std::memcpy(at, bytes, count);
        size_ += count;
        return at;
    }
    return append_outgrowing(count, bytes);
}

inline void KvBuff::put_byte(std::uint8_t b) {
    if (owns_ && size_ < capacity_) {
        data_[size_++] = b;
        return;
    }
    put_byte_outgrowing(b);
}

template <typename U> inline void KvBuff::put_le(U value) {
    if constexpr (std::endian::native == std::endian::little) {
        append(sizeof(U), &value);
    } else {
        std::uint8_t bytes[sizeof(U)];
        for (std::size_t i = 0; i < sizeof(U); ++i)
            bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
        append(sizeof(U), bytes);
    }
}

inline void KvBuff::write_bool(bool b) {
    put_byte(b ? 1 : 0);
}
inline void KvBuff::write_char(char c) {
    put_byte(static_cast<std::uint8_t>(c));
}
inline void KvBuff::write_byte(std::uint8_t b) {
    put_byte(b);
}
inline void KvBuff::write_short(int v) {
    put_le(static_cast<std::uint16_t>(v));
}
inline void KvBuff::write_ushort(unsigned v) {
    put_le(static_cast<std::uint16_t>(v));
}
inline void KvBuff::write_int(std::int32_t v) {
    put_le(static_cast<std::uint32_t>(v));
}
inline void KvBuff::write_uint(std::uint32_t v) {
    put_le(v);
}
inline void KvBuff::write_int64(std::int64_t v) {
    put_le(static_cast<std::uint64_t>(v));
}
inline void KvBuff::write_float(float v) {
    put_le(std::bit_cast<std::uint32_t>(v));
}
inline void KvBuff::write_double(double v) {
    put_le(std::bit_cast<std::uint64_t>(v));
}

// The readers, in line: the cache read calls them for every field of every record.

inline void KvBuff::release() {
    if (owns_ && !room_inline_) std::free(data_);
    room_inline_ = false;
    data_ = nullptr;
    position_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

inline void KvBuff::clear() {
    check_writable();
    size_ = 0;
    position_ = data_;
}

inline void KvBuff::attach(const void* data, std::uint32_t size) {
    release();
    owns_ = false;
    data_ = static_cast<std::uint8_t*>(const_cast<void*>(data));
    size_ = data == nullptr ? 0 : size;
    position_ = data_;
}

template <typename U> inline bool KvBuff::try_get_le(U& value) {
    if (remaining() < sizeof(U)) return false;
    U v = 0;
    for (std::size_t i = 0; i < sizeof(U); ++i)
        v = static_cast<U>(v | (static_cast<U>(position_[i]) << (8 * i)));
    position_ += sizeof(U);
    value = v;
    return true;
}

template <typename U> inline U KvBuff::get_le() {
    U v = 0;
    if (!try_get_le(v)) fail_read();
    return v;
}

inline bool KvBuff::read_bool() {
    return read_byte() != 0;
}
inline bool KvBuff::read_bool_or(bool d) {
    std::uint8_t b = 0;
    return try_get_le(b) ? b != 0 : d;
}
inline char KvBuff::read_char() {
    return static_cast<char>(get_le<std::uint8_t>());
}
inline std::uint8_t KvBuff::read_byte() {
    return get_le<std::uint8_t>();
}
inline std::uint8_t KvBuff::read_byte_or(std::uint8_t d) {
    std::uint8_t b = 0;
    return try_get_le(b) ? b : d;
}
inline std::int16_t KvBuff::read_short() {
    return static_cast<std::int16_t>(get_le<std::uint16_t>());
}
inline std::uint16_t KvBuff::read_ushort() {
    return get_le<std::uint16_t>();
}
inline std::int16_t KvBuff::read_short_or(std::int16_t d) {
    std::uint16_t v = 0;
    return try_get_le(v) ? static_cast<std::int16_t>(v) : d;
}
inline std::int32_t KvBuff::read_int() {
    return static_cast<std::int32_t>(get_le<std::uint32_t>());
}
inline std::int32_t KvBuff::read_int_or(std::int32_t d) {
    std::uint32_t v = 0;
    return try_get_le(v) ? static_cast<std::int32_t>(v) : d;
}
inline std::int32_t KvBuff::read_long_or(std::int32_t d) {
    return read_int_or(d);
}
inline std::uint32_t KvBuff::read_uint() {
    return get_le<std::uint32_t>();
}
inline std::uint32_t KvBuff::read_uint_or(std::uint32_t d) {
    std::uint32_t v = 0;
    return try_get_le(v) ? v : d;
}
inline std::int64_t KvBuff::read_int64() {
    return static_cast<std::int64_t>(get_le<std::uint64_t>());
}
inline std::int64_t KvBuff::read_int64_or(std::int64_t d) {
    std::uint64_t v = 0;
    return try_get_le(v) ? static_cast<std::int64_t>(v) : d;
}
inline float KvBuff::read_float() {
    return std::bit_cast<float>(get_le<std::uint32_t>());
}
inline double KvBuff::read_double() {
    return std::bit_cast<double>(get_le<std::uint64_t>());
}
inline double KvBuff::read_double_or(double d) {
    std::uint64_t v = 0;
    return try_get_le(v) ? std::bit_cast<double>(v) : d;
}

inline const std::uint8_t* KvBuff::skip(std::uint32_t n) {
    if (remaining() < n) fail_read();
    const std::uint8_t* old = position_;
    position_ += n;
    return old;
}

inline bool KvBuff::read_buffer(KvBuff& inner) {
    if (&inner == this) fail_read();
    std::uint32_t count = 0;
    if (!try_get_le(count)) count = 0;
    if (remaining() < count) {
        position_ -= 4;
        fail_read();
    }
    inner.attach(count == 0 ? nullptr : position_, count);
    position_ += count;
    return count != 0;
}

// A scratch block that only grows (the XML writer's output buffer).
class Kv_Dyn_Buff {
public:
    Kv_Dyn_Buff() = default;
    ~Kv_Dyn_Buff() { destroy(); }
    Kv_Dyn_Buff(const Kv_Dyn_Buff&) = delete;
    Kv_Dyn_Buff& operator=(const Kv_Dyn_Buff&) = delete;

    // Grows to exactly n bytes when n exceeds the capacity, keeping the content;
    // returns the data. Throws std::bad_alloc when memory runs out.
    std::uint8_t* reserve(std::uint32_t n);
    void destroy();
    std::uint32_t capacity() const { return capacity_; }
    std::uint8_t* data() { return data_; }

private:
    std::uint32_t capacity_ = 0;
    std::uint8_t* data_ = nullptr;
};
