// The program's own file layer: KVFL descriptors over open files and, on top of
// them, KV_FH handles (the same numbers) that either pass every call to the file
// or keep the whole file as a memory image; and the 293-byte KV file header that
// starts the program's binary files.
//
// Both tables are process-wide and unlocked: open and close from one thread at a
// time, and use one descriptor from one thread at a time.
#pragma once

#include "platform/unicode_string.h"

#include <cstddef>
#include <cstdint>

// Open flags, in the manner of the C run-time's open flags.
constexpr std::uint32_t kvfl_read_only = 0x0;
constexpr std::uint32_t kvfl_write_only = 0x1;
constexpr std::uint32_t kvfl_read_write = 0x2;
constexpr std::uint32_t kvfl_create = 0x100;
constexpr std::uint32_t kvfl_truncate_flag = 0x200;
constexpr std::uint32_t kvfl_exclusive = 0x400;
constexpr std::uint32_t kvfl_text = 0x4000;          // accepted, ignored
constexpr std::uint32_t kvfl_binary = 0x8000;        // accepted, ignored
constexpr std::uint32_t kvfl_temporary = 0x10000000; // the file is deleted when it is closed

// Reasons of the last failed open on this thread (kvfl_last_error).
constexpr int kvfl_error_not_found = 2; // also any failure of kvfl_open_shared not listed below
constexpr int kvfl_error_failed = 4;    // any failure of kvfl_open; too many open files for the shared open
constexpr int kvfl_error_access_denied = 5;

// Descriptors. A negative or unknown descriptor gives the failure value stated.
// Paths are UTF-16 and reach the system as UTF-8. The sharing bits of
// kvfl_open_shared ((flags >> 4) & 7) are accepted; POSIX has no mandatory
// sharing modes, so they do not restrict other openers.
int kvfl_open(const UnicodeString& path, std::uint32_t flags);        // descriptor or -1
int kvfl_open_shared(const UnicodeString& path, std::uint32_t flags); // descriptor or -1
int kvfl_last_error();                                                // of the calling thread
// 1; 0 for a bad descriptor; -1 when the file is not whole: a write, flush or truncation failed
// while it was open, or the close itself (its last buffered bytes) did.
int kvfl_close(int d);
std::uint32_t kvfl_size(int d); // low 32 bits; 0 for a bad one
// origin 0 begin, 1 current, 2 end; the new position (low 32 bits) or -1.
std::int64_t kvfl_seek(int d, std::int64_t offset, int origin);
int kvfl_read(int d, void* buffer, int n); // bytes read, -1 on error, 0 for a bad descriptor
int kvfl_read_at(int d, std::int64_t offset, void* buffer, int n);
int kvfl_write(int d, const void* bytes, int n); // bytes written, -1 on error, 0 for a bad descriptor
// False when the flush failed (a full disk) or an earlier write did; the failure sticks.
bool kvfl_flush(int d);
// Whether a write, flush or truncation of the descriptor failed since it was opened.
bool kvfl_failed(int d);
int kvfl_truncate(int d, std::int64_t offset); // 0, or -1 on failure

// Handle modes.
constexpr int kvfh_mode_free = 0;
constexpr int kvfh_mode_direct = 1;      // every call goes to the file
constexpr int kvfh_mode_image = 2;       // memory image filled with the whole file at open
constexpr int kvfh_mode_empty_image = 3; // memory image that starts empty
constexpr int kvfh_mode_mapped = 4;      // a range of a file mapped read-only in place

// Handles. A memory image is never written back to its file by this layer:
// take the bytes with kvfh_data_at and kvfh_size before kvfh_close. Growing an
// image throws std::bad_alloc when memory runs out.
int kvfh_open(const UnicodeString& path, int mode, std::uint32_t flags); // handle or a negative result
// The bytes from offset to offset + size of the file at path as a read-only image, mapped in
// place instead of copied (a stored archive entry read without unpacking it): reads and
// kvfh_data_at see the range, writes and kvfh_set_size fail. A negative result when the file
// cannot be opened or mapped, or is shorter than the range. The file must not shrink while
// the handle is open.
int kvfh_open_mapped(const UnicodeString& path, std::uint64_t offset, std::uint32_t size);
// True when a mapped handle's file was cut short while it was mapped, so that some of the bytes read
// through it were zeros in place of what the file held: what was read from it is no use.
bool kvfh_mapping_cut(int h);
std::int64_t kvfh_seek(int h, std::int64_t offset, int origin);
int kvfh_read(int h, void* buffer, int n);
int kvfh_read_at(int h, std::int64_t offset, void* buffer, int n);
// Memory images: the next n bytes in place and the position moves on; null (not
// moving) when fewer than n are left. The pointer lives until the image grows or closes.
const std::uint8_t* kvfh_take(int h, std::uint32_t n);
// Pointer into the image at offset; null for direct handles and offsets past the data.
std::uint8_t* kvfh_data_at(int h, std::uint32_t offset);
int kvfh_write(int h, const void* bytes, int n); // n, or -1 when it cannot be written
bool kvfh_read_byte(int h, std::uint8_t& out);
bool kvfh_write_byte(int h, std::uint8_t value);
bool kvfh_read_int(int h, std::int32_t& out);
bool kvfh_write_int(int h, std::int32_t value);
std::uint32_t kvfh_size(int h);
std::uint32_t kvfh_capacity(int h); // bytes allocated for a memory image, 0 otherwise
int kvfh_set_size(int h, std::uint32_t n);
// Memory images: room for n bytes at least, the size left as it is (a large room is backed on a
// thread of its own, a few MiB ahead of the writes, never further: room reserved and not written
// takes no memory). 0 (nothing done) for other handles, -1 for a bad one.
int kvfh_reserve(int h, std::uint32_t n);
// Waits until the room of the large image written last is backed as far as its writes let it
// go (for tests of what a room takes).
void kvfh_wait_for_room_backing();
int kvfh_mode(int h); // kvfh_mode_free for a bad handle
int kvfh_close(int h);

// The KV file header: 293 bytes, little-endian.
constexpr std::size_t kv_header_size = 293;

struct Kv_File_Header {
    std::uint8_t bytes[kv_header_size];

    std::uint8_t kind() const { return bytes[2]; }
    void set_kind(std::uint8_t v) { bytes[2] = v; }
    std::int16_t version() const { return get16(3); }
    void set_version(std::int16_t v) { set16(3, v); }
    std::int16_t sub_version() const { return get16(5); }
    void set_sub_version(std::int16_t v) { set16(5, v); }
    std::uint8_t open_marker() const { return bytes[7]; }
    void set_open_marker(std::uint8_t v) { bytes[7] = v; }
    std::uint8_t flags() const { return bytes[8]; }
    void set_flags(std::uint8_t v) { bytes[8] = v; }

private:
    std::int16_t get16(std::size_t at) const {
        return static_cast<std::int16_t>(bytes[at] | (bytes[at + 1] << 8));
    }
    void set16(std::size_t at, std::int16_t v) {
        bytes[at] = static_cast<std::uint8_t>(v & 0xFF);
        bytes[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    }
};

// Check flags and results of kv_header_check.
constexpr int kv_check_kind = 1;
constexpr int kv_check_version = 2;
constexpr int kv_check_not_open = 4;
constexpr int kv_header_ok = 0;
constexpr int kv_header_open = 250;             // the open marker is set
constexpr int kv_header_open_old_version = 251; // version differs and the marker is set
constexpr int kv_header_bad_version = 252;
constexpr int kv_header_bad_kind = 253;
constexpr int kv_header_bad_magic = 254;
constexpr int kv_header_bad_handle = 255;

// The binary model cache's header fields.
constexpr std::uint8_t kv_kind_model_cache = 49;

void kv_header_init(Kv_File_Header& header);
// Creates (or truncates) path as a handle of mode (1 direct, 2 image whose file is
// deleted at close, 3 empty image), stores kind and version with the open marker
// set and writes the header. Returns the handle or -1.
int kv_file_create(const UnicodeString& path, int mode, Kv_File_Header& header, std::uint8_t kind,
                   std::int16_t version);
// Reads the header at offset 0 and checks it with expected version 0. A file
// shorter than the header gives kv_header_bad_magic.
int kv_header_read(int h, Kv_File_Header& header, int flags, std::uint8_t kind);
int kv_header_check(const Kv_File_Header& header, int flags, int version, std::uint8_t kind);
