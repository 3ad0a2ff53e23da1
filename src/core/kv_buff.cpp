/*
 * Appends typed values to one growing byte block and reads them back in the same order, with no
 * tags between them. Writers pass through append or put_byte; when the room at hand is too small
 * they reach the functions here that enlarge the block, which moves it and so ends the life of
 * pointers handed out earlier. Growth carries the read position over as an offset. Readers share
 * that single position, check what is left before they use it, and hand out either copies or
 * addresses inside the block. Loading turns the buffer into a read-only view, after which writes
 * throw.
 */
#include "core/kv_buff.h"

#include "core/Std_rdwr.h"
#include "core/kv_file.h"
#include "core/kv_str.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {

// The largest value the 16-bit count in front of a counted text can hold, the terminator's bytes
// included.
constexpr std::uint32_t max_counted_bytes = 0xFFFF;
// An empty buffer's first room: most records are a few dozen bytes, and growing from nothing
// by doubling would move them five or six times.
constexpr std::uint64_t first_room_bytes = 128;

// Length in units of a zero-terminated UTF-16 text read through memcpy, since
// the text may sit at any byte offset.
std::size_t wide_length(const char16_t* text) {
    std::size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

} // namespace

KvReadException::KvReadException() : Exception("read past the end of the binary data") {}

void KvBuff::fail_read() {
    throw KvReadException();
}

// A write to a view raises the same exception type as a short read, so a catch cannot tell the two
// apart.
void KvBuff::check_writable() const {
    if (!owns_) throw KvReadException();
}

// The capacity at least doubles: growing by exactly the bytes appended would
// reallocate on every write and make writing a record quadratic.
void KvBuff::ensure_room(std::uint32_t count) {
    check_writable();
    // Strictly less, so at least one byte stays free behind the data after a multi-byte append;
    // put_byte may still fill that last one.
    if (std::uint64_t{size_} + count < capacity_) return;
    const std::uint64_t needed = std::uint64_t{size_} + count + 1;
    // With size 120, capacity 128 and 10 more bytes, needed is 131 and doubling gives 258, so 258
    // is taken. The sums are 64-bit because doubling a large 32-bit capacity would wrap.
    const std::uint64_t grown =
        std::max({needed, 2 * std::uint64_t{capacity_} + 2, capacity_ == 0 ? first_room_bytes : 0});
    const std::uint64_t limit = std::numeric_limits<std::uint32_t>::max();
    if (needed > limit) throw std::bad_alloc();
    const auto new_capacity = static_cast<std::uint32_t>(std::min(grown, limit));
    if (room_inline_) {
        leave_inline_room(new_capacity);
        return;
    }
    const std::size_t read_offset = position_ == nullptr ? 0 : static_cast<std::size_t>(position_ - data_);
    // On failure realloc leaves the old block valid, so the members are changed only after the
    // null check and the buffer keeps its content.
    void* block = std::realloc(data_, new_capacity);
    if (block == nullptr) throw std::bad_alloc();
    data_ = static_cast<std::uint8_t*>(block);
    position_ = data_ + read_offset;
    capacity_ = new_capacity;
}

// The room inside a derived object did not come from malloc, so it must never reach realloc or
// free. The data are copied to a fresh block instead, and clearing room_inline_ makes release free
// that block later.
void KvBuff::leave_inline_room(std::uint32_t new_capacity) {
    const std::size_t read_offset = position_ == nullptr ? 0 : static_cast<std::size_t>(position_ - data_);
    auto* block = static_cast<std::uint8_t*>(std::malloc(new_capacity));
    if (block == nullptr) throw std::bad_alloc();
    if (size_ > 0) std::memcpy(block, data_, size_);
    data_ = block;
    position_ = data_ + read_offset;
    capacity_ = new_capacity;
    room_inline_ = false;
}

std::uint8_t* KvBuff::reserve(std::uint32_t count) {
    ensure_room(count);
    return data_;
}

// A count of 0 still throws on a view but allocates nothing. Otherwise the target address is taken
// after ensure_room, since the block may have moved; for the same reason bytes must not point into
// this buffer.
std::uint8_t* KvBuff::append_outgrowing(std::uint32_t count, const void* bytes) {
    if (count == 0) {
        check_writable();
        return data_ == nullptr ? nullptr : data_ + size_;
    }
    if (!owns_ || std::uint64_t{size_} + count >= capacity_) ensure_room(count);
    std::uint8_t* at = data_ + size_;
    if (bytes != nullptr) std::memcpy(at, bytes, count);
    size_ += count;
    return at;
}

bool KvBuff::save(int handle) const {
    // The bytes are attempted even when writing the size failed; the result needs both.
    const bool size_written = std_write_int(handle, static_cast<std::int32_t>(size_));
    // Without data the bytes cannot be written, so an empty buffer reports false.
    return std_write_bytes(handle, data_, size_) && size_written;
}

bool KvBuff::load(int handle) {
    // Dropping the old content first means each early return below leaves an empty view.
    attach(nullptr, 0);
    const std::uint8_t* count_bytes = kvfh_take(handle, 4);
    if (count_bytes == nullptr) return false;
    // The size is assembled low byte first, whatever the processor: 10 02 00 00 in hexadecimal
    // gives 528.
    const std::uint32_t count = std::uint32_t{count_bytes[0]} | (std::uint32_t{count_bytes[1]} << 8) |
                                (std::uint32_t{count_bytes[2]} << 16) | (std::uint32_t{count_bytes[3]} << 24);
    if (count == 0) return false;
    const std::uint8_t* block = kvfh_take(handle, count);
    if (block == nullptr) return false;
    attach(block, count);
    return true;
}

void KvBuff::put_byte_outgrowing(std::uint8_t b) {
    check_writable();
    if (size_ >= capacity_) {
        // Above this capacity 2 * capacity_ + 2 would not fit in 32 bits, so ensure_room, which
        // caps the growth, takes over.
        if (capacity_ > (std::numeric_limits<std::uint32_t>::max() - 2) / 2) {
            ensure_room(1);
        } else {
            const std::size_t read_offset =
                position_ == nullptr ? 0 : static_cast<std::size_t>(position_ - data_);
            const std::uint32_t new_capacity =
                capacity_ == 0 ? static_cast<std::uint32_t>(first_room_bytes) : 2 * capacity_ + 2;
            if (room_inline_) {
                leave_inline_room(new_capacity);
                data_[size_++] = b;
                return;
            }
            void* block = std::realloc(data_, new_capacity);
            if (block == nullptr) throw std::bad_alloc();
            data_ = static_cast<std::uint8_t*>(block);
            position_ = data_ + read_offset;
            capacity_ = new_capacity;
        }
    }
    data_[size_++] = b;
}

// count UTF-16 units, little-endian, in one append (as they lie in memory on such a processor).
void KvBuff::put_units(const char16_t* text, std::size_t count) {
    // The byte count is cast to 32 bits, so callers limit the text's length beforehand.
    std::uint8_t* at = append(static_cast<std::uint32_t>(2 * count), nullptr);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, text, 2 * count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const auto unit = static_cast<std::uint16_t>(text[i]);
        at[2 * i] = static_cast<std::uint8_t>(unit);
        at[2 * i + 1] = static_cast<std::uint8_t>(unit >> 8);
    }
}

void KvBuff::write_bytes(const void* bytes, int count) {
    // Zero and negative counts are ignored, even on a view, where append would throw.
    if (count < 1) return;
    append(static_cast<std::uint32_t>(count), bytes);
}

void KvBuff::write_cstr(const char* text) {
    if (text == nullptr) {
        write_byte(0);
        return;
    }
    const std::size_t n = std::strlen(text) + 1;
    if (n > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
    append(static_cast<std::uint32_t>(n), text);
}

void KvBuff::write_wstr(const char16_t* text) {
    const std::size_t n = text == nullptr ? 0 : wide_length(text);
    // Keeps 2 * n within the 32-bit size that put_units passes to append.
    if (n >= std::numeric_limits<std::uint32_t>::max() / 2) throw std::bad_alloc();
    if (n != 0) put_units(text, n);
    put_le(std::uint16_t{0});
}

void KvBuff::write_unicodestring(const UnicodeString& text) {
    write_wstr(text.c_str());
}

// The text "abc" becomes count 4, then its three letters and a zero: six bytes in all.
void KvBuff::write_counted_cstr(const char* text) {
    const std::size_t n = text == nullptr ? 0 : std::strlen(text);
    if (n == 0) {
        put_le(std::uint16_t{0});
        return;
    }
    if (n + 1 > max_counted_bytes) throw Exception("text too long for a counted text of the binary buffer");
    put_le(static_cast<std::uint16_t>(n + 1));
    append(static_cast<std::uint32_t>(n + 1), text);
}

// The length comes from size(), so zero bytes inside the text are stored too, unlike in
// write_counted_cstr.
void KvBuff::write_counted_ansistring(const std::string& text) {
    if (text.empty()) {
        put_le(std::uint16_t{0});
        return;
    }
    if (text.size() + 1 > max_counted_bytes)
        throw Exception("text too long for a counted text of the binary buffer");
    put_le(static_cast<std::uint16_t>(text.size() + 1));
    append(static_cast<std::uint32_t>(text.size() + 1), text.c_str());
}

// Null gives only a count of 0, while an empty text gives count 2 and a zero unit, so the stored
// bytes keep the two apart.
void KvBuff::write_counted_wstr(const char16_t* text) {
    if (text == nullptr) {
        put_le(std::uint16_t{0});
        return;
    }
    const std::size_t n = wide_length(text);
    if (2 * n + 2 > max_counted_bytes)
        throw Exception("text too long for a counted text of the binary buffer");
    put_le(static_cast<std::uint16_t>(2 * n + 2));
    put_units(text, n + 1);
}

void KvBuff::write_buffer(const KvBuff& other) {
    check_writable();
    // Taken before the size is written, because for a self-append size_ grows by those four bytes:
    // a 10-byte buffer ends with 24.
    const std::uint32_t n = other.size_;
    if (&other == this) {
        // Appending a buffer to itself: copy first, the block may move.
        std::string copy(reinterpret_cast<const char*>(data_), n);
        write_uint(n);
        append(n, copy.data());
        return;
    }
    write_uint(n);
    if (n > 0) append(n, other.data_);
}

// The search is bounded by the bytes left, and the position moves only once a zero is found. An
// empty text returns a pointer to its zero, not null.
const char* KvBuff::read_cstr() {
    const std::uint32_t left = remaining();
    const void* zero = left == 0 ? nullptr : std::memchr(position_, 0, left);
    if (zero == nullptr) throw KvReadException();
    const char* text = reinterpret_cast<const char*>(position_);
    position_ = static_cast<const std::uint8_t*>(zero) + 1;
    return text;
}

const char16_t* KvBuff::read_wstr() {
    const std::uint32_t left = remaining();
    if (left < 2) return nullptr;
    // Steps by whole units from the current position, so in 41 00 00 01 00 00 the zeros at offsets
    // 1 and 2 do not end the text; those at 4 and 5 do. An odd last byte is not examined.
    for (std::uint32_t i = 0; i + 1 < left; i += 2) {
        if (position_[i] == 0 && position_[i + 1] == 0) {
            const char16_t* text = reinterpret_cast<const char16_t*>(position_);
            position_ += i + 2;
            return i == 0 ? nullptr : text;
        }
    }
    throw KvReadException();
}

void KvBuff::read_ansistring(std::string& target) {
    const char* text = read_cstr();
    target.assign(text);
}

void KvBuff::read_unicodestring(UnicodeString& target) {
    const std::uint8_t* start = position_;
    if (remaining() < 2) return;
    // The result is ignored because it is null for an empty text; the length comes from the
    // distance moved, so 6 bytes give 6 / 2 - 1 = 2 units.
    read_wstr();
    const std::size_t units = static_cast<std::size_t>(position_ - start) / 2 - 1;
    std::u16string text(units, u'\0');
    std::memcpy(text.data(), start, units * 2);
    target = UnicodeString(std::move(text));
}

// A stored empty text yields an empty result, not d; d is returned only when fewer than two bytes
// are left.
UnicodeString KvBuff::read_unicodestring_or(const UnicodeString& d) {
    UnicodeString text = d;
    read_unicodestring(text);
    return text;
}

const std::uint8_t* KvBuff::read_block() {
    const std::uint16_t count = get_le<std::uint16_t>();
    if (remaining() < count) {
        // Steps back over the count, so the position is where it was before the call.
        position_ -= 2;
        throw KvReadException();
    }
    if (count == 0) return nullptr;
    return skip(count);
}

// A stored count of 0 gives null rather than d, and a count larger than what is left still throws.
const std::uint8_t* KvBuff::read_block_or(const std::uint8_t* d) {
    if (remaining() < 2) return d;
    return read_block();
}

const std::uint8_t* KvBuff::read_block_or_null() {
    if (remaining() < 2) return nullptr;
    return read_block();
}

void KvBuff::read_kvstr(KvStr& target) {
    std::uint16_t count = 0;
    if (!try_get_le(count)) count = 0;
    if (remaining() < count) {
        // Reached only if a count was read: a missing one becomes 0, which cannot exceed what is
        // left.
        position_ -= 2;
        throw KvReadException();
    }
    target.assign_counted(reinterpret_cast<const char*>(position_), count);
    position_ += count;
}

void KvBuff::read_kvstr_or(KvStr& target, const KvStr& d) {
    std::uint16_t count = 0;
    if (!try_get_le(count)) {
        target = d;
        return;
    }
    if (count == 0 || remaining() < count) {
        // An oversized count is given back, whereas a count of 0 stays consumed, so the next
        // reader starts behind it.
        if (count != 0) position_ -= 2;
        target = d;
        return;
    }
    target.assign_counted(reinterpret_cast<const char*>(position_), count);
    position_ += count;
}

void KvBuff::read_bytes(void* target, std::uint32_t n) {
    // Advances even when target is null, which makes the call a plain skip; too few bytes throw
    // before anything is copied.
    const std::uint8_t* from = skip(n);
    if (target != nullptr && n > 0) std::memcpy(target, from, n);
}

// Growing may move the block, so pointers from earlier calls must be fetched again. A failed
// realloc leaves the old block and capacity in place.
std::uint8_t* Kv_Dyn_Buff::reserve(std::uint32_t n) {
    if (n > capacity_) {
        void* block = std::realloc(data_, n);
        if (block == nullptr) throw std::bad_alloc();
        data_ = static_cast<std::uint8_t*>(block);
        capacity_ = n;
    }
    return data_;
}

// Resetting both members lets the block be reserved anew and makes a second call, such as the
// destructor's, harmless.
void Kv_Dyn_Buff::destroy() {
    std::free(data_);
    data_ = nullptr;
    capacity_ = 0;
}
