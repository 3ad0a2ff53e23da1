#include "core/zip_file.h"

#include "core/detail/zip_aes.h"
#include "core/detail/zip_traditional.h"
#include "platform/replaced_files.h"

#include <unzip.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The library reads an archive through these callbacks when it lies in memory.
struct Memory_Source {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;
};

voidpf ZCALLBACK memory_open(voidpf opaque, const void*, int mode) {
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    auto* source = static_cast<Memory_Source*>(opaque);
    source->position = 0;
    return source;
}

uLong ZCALLBACK memory_read(voidpf, voidpf stream, void* buffer, uLong size) {
    auto* source = static_cast<Memory_Source*>(stream);
    const std::size_t left = source->position < source->size ? source->size - source->position : 0;
    const std::size_t n = std::min<std::size_t>(left, size);
    if (n) std::memcpy(buffer, source->data + source->position, n);
    source->position += n;
    return static_cast<uLong>(n);
}

uLong ZCALLBACK memory_write(voidpf, voidpf, const void*, uLong) {
    return 0;
}

ZPOS64_T ZCALLBACK memory_tell(voidpf, voidpf stream) {
    return static_cast<Memory_Source*>(stream)->position;
}

// Offsets are signed as for fseeko: the library moves back over an extra field it has read by a
// negative offset from the current place (given as a huge unsigned number). No place outside the
// source is taken.
template <typename Position>
long seek_within(Position& position, std::uint64_t size, ZPOS64_T offset, int origin) {
    std::int64_t base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        base = 0;
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        base = static_cast<std::int64_t>(position);
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        base = static_cast<std::int64_t>(size);
        break;
    default:
        return -1;
    }
    const auto delta = static_cast<std::int64_t>(offset);
    const auto end = static_cast<std::int64_t>(size);
    if (delta < -base || delta > end - base) return -1;
    position = static_cast<Position>(base + delta);
    return 0;
}

long ZCALLBACK memory_seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* source = static_cast<Memory_Source*>(stream);
    return seek_within(source->position, source->size, offset, origin);
}

int ZCALLBACK memory_close(voidpf, voidpf) {
    return 0;
}

int ZCALLBACK memory_error(voidpf, voidpf) {
    return 0;
}

// The library reads an archive file through these: each read one pread at a position of its own,
// and the file's last bytes read once at the open and kept. The library finds the directory by
// looking for its end records backwards from the file's end, 1 KiB at a time over the last 64 KiB
// (a seek and a read each, dozens for an archive without a comment), and reads the directory
// there again for every entry it looks up.
struct File_Source {
    int descriptor = -1;
    std::uint64_t size = 0;
    std::uint64_t position = 0;
    std::vector<unsigned char> tail;
    std::uint64_t tail_start = 0;
    // The bytes around the last small read (the library reads a local header a byte at a time).
    std::vector<unsigned char> window;
    std::uint64_t window_start = 0;
    bool failed = false;
};

// Reads of fewer bytes fill the window first.
constexpr std::size_t window_bytes = 16 * 1024;

// Up to n bytes at offset of an open file, fewer only at its end or on an error (which sets
// failed).
std::size_t read_descriptor_at(int descriptor, unsigned char* out, std::size_t n, std::uint64_t offset,
                               bool& failed) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(descriptor, out + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failed = true;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::size_t read_file_at(File_Source& source, unsigned char* out, std::size_t n, std::uint64_t offset) {
    return read_descriptor_at(source.descriptor, out, n, offset, source.failed);
}

// Copies what of [position, position + n) the kept bytes at start hold from position on.
std::size_t take_kept(const std::vector<unsigned char>& kept, std::uint64_t start, std::uint64_t position,
                      unsigned char* out, std::size_t n) {
    if (kept.empty() || position < start || position - start >= kept.size()) return 0;
    const auto at = static_cast<std::size_t>(position - start);
    const std::size_t taken = std::min(n, kept.size() - at);
    std::memcpy(out, kept.data() + at, taken);
    return taken;
}

// The end records and the comment the library can look for, and a directory of a few hundred
// entries after them.
constexpr std::size_t kept_tail_bytes = 96 * 1024;

voidpf ZCALLBACK file_open(voidpf opaque, const void* filename, int mode) {
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ || filename == nullptr)
        return nullptr;
    auto* source = static_cast<File_Source*>(opaque);
    // Without waiting: a FIFO of the name held the open until something wrote to it (a regular file
    // reads the same either way, and nothing else is read).
    const int descriptor = ::open(static_cast<const char*>(filename), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return nullptr;
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
        ::close(descriptor);
        return nullptr;
    }
    source->descriptor = descriptor;
    source->size = static_cast<std::uint64_t>(info.st_size);
    source->position = 0;
    source->failed = false;
    const auto kept = static_cast<std::size_t>(std::min<std::uint64_t>(source->size, kept_tail_bytes));
    source->tail_start = source->size - kept;
    source->tail.resize(kept);
    source->window.clear();
    // A file cut short meanwhile: nothing kept, every read goes to the file.
    if (read_file_at(*source, source->tail.data(), kept, source->tail_start) != kept) source->tail.clear();
    source->failed = false;
    return source;
}

uLong ZCALLBACK file_read(voidpf, voidpf stream, void* buffer, uLong size) {
    auto* source = static_cast<File_Source*>(stream);
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = take_kept(source->tail, source->tail_start, source->position, out, size);
    if (done == 0) done = take_kept(source->window, source->window_start, source->position, out, size);
    if (done < size && size - done < window_bytes) {
        // The window refilled from where the read goes on.
        source->window.resize(window_bytes);
        source->window_start = source->position + done;
        source->window.resize(
            read_file_at(*source, source->window.data(), window_bytes, source->window_start));
        done +=
            take_kept(source->window, source->window_start, source->position + done, out + done, size - done);
    }
    if (done < size) done += read_file_at(*source, out + done, size - done, source->position + done);
    source->position += done;
    return static_cast<uLong>(done);
}

ZPOS64_T ZCALLBACK file_tell(voidpf, voidpf stream) {
    return static_cast<File_Source*>(stream)->position;
}

long ZCALLBACK file_seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* source = static_cast<File_Source*>(stream);
    return seek_within(source->position, source->size, offset, origin);
}

int ZCALLBACK file_close(voidpf, voidpf stream) {
    auto* source = static_cast<File_Source*>(stream);
    const int closed = source->descriptor >= 0 ? ::close(source->descriptor) : 0;
    source->descriptor = -1;
    source->tail.clear();
    source->window.clear();
    return closed;
}

int ZCALLBACK file_error(voidpf, voidpf stream) {
    return static_cast<File_Source*>(stream)->failed ? 1 : 0;
}

// The largest size an entry may claim: file offsets are signed. What the claim can be believed
// up to is entry_size_possible()'s question (the stored bytes and what deflate makes of them).
constexpr std::uint64_t largest_entry_size = std::numeric_limits<std::int64_t>::max();

// The current entry's information from the library, with the sizes of a zip64 entry (2 GiB or
// more, as many writers mark them): the library here leaves the marker 0xFFFFFFFF in place of the
// sizes its central record's zip64 field gives. A marked size without its value there fails.
bool take_zip64_sizes(unz_file_info64& info, const std::vector<unsigned char>& extra) {
    std::uint64_t compressed = info.compressed_size;
    std::uint64_t uncompressed = info.uncompressed_size;
    if (!detail::zip_central_sizes(compressed, uncompressed, extra.data(), extra.size())) return false;
    info.compressed_size = compressed;
    info.uncompressed_size = uncompressed;
    return true;
}

int entry_info(unzFile handle, unz_file_info64& info, char* name, uLong name_bytes) {
    const int result = unzGetCurrentFileInfo64(handle, &info, name, name_bytes, nullptr, 0, nullptr, 0);
    if (result != UNZ_OK || (info.compressed_size != 0xFFFFFFFFu && info.uncompressed_size != 0xFFFFFFFFu))
        return result;
    std::vector<unsigned char> extra(static_cast<std::size_t>(info.size_file_extra));
    if (unzGetCurrentFileInfo64(handle, nullptr, nullptr, 0, extra.data(), static_cast<uLong>(extra.size()),
                                nullptr, 0) != UNZ_OK)
        return UNZ_BADZIPFILE;
    return take_zip64_sizes(info, extra) ? UNZ_OK : UNZ_BADZIPFILE;
}

// A relative path below the target folder from an entry name, or nothing when the
// name could lead outside it. Both slashes separate parts, as archives written on
// Windows use either.
std::optional<std::filesystem::path> safe_relative_path(std::string_view name) {
    // A zero byte would end the name early in the system's calls.
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    std::string text(name);
    std::replace(text.begin(), text.end(), '\\', '/');
    if (text.empty() || text.front() == '/') return std::nullopt;
    if (text.size() >= 2 && text[1] == ':') return std::nullopt;
    std::filesystem::path relative;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        const std::string part = text.substr(start, end - start);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") relative /= part;
        start = end + 1;
    }
    if (relative.empty()) return std::nullopt;
    return relative;
}

} // namespace

namespace {

// An entry's data read from the archive's bytes here rather than by the library, which knows no
// WinZip AES (method 99) and ends every other entry silently where its size claims: the data
// that goes on past the claim, or ends before it, is damage the reader must see, whatever the
// checksum says. A WinZip AES entry is authenticated whole before anything is handed out; it
// and an entry of the old PKWARE encryption are decrypted piece by piece, and inflated.
enum class Entry_Cipher { none, aes, traditional };

struct Entry_Reading {
    std::FILE* file = nullptr;
    // The library's own descriptor of the archive file, read with pread (not closed here).
    int descriptor = -1;
    const unsigned char* memory = nullptr;
    Entry_Cipher cipher_kind = Entry_Cipher::none;
    std::uint64_t archive_bytes = 0;
    detail::Zip_Aes_Cipher cipher;
    std::optional<detail::Zip_Traditional_Keys> traditional;
    // The encrypted data not read yet.
    std::uint64_t position = 0;
    std::uint64_t remaining = 0;
    unsigned method = 0;
    z_stream inflater{};
    bool inflater_ready = false;
    std::vector<unsigned char> input;
    uLong crc = crc32(0, nullptr, 0);
    std::uint64_t produced = 0;
    bool check_crc = true;
    std::uint32_t expected_crc = 0;
    std::uint64_t expected_size = 0;
    bool ended = false;

    Entry_Reading() = default;
    Entry_Reading(const Entry_Reading&) = delete;
    Entry_Reading& operator=(const Entry_Reading&) = delete;
    ~Entry_Reading() {
        if (inflater_ready) inflateEnd(&inflater);
        if (file) std::fclose(file);
    }

    bool read_at(std::uint64_t offset, unsigned char* out, std::size_t n) {
        if (offset > archive_bytes || n > archive_bytes - offset) return false;
        if (memory) {
            std::memcpy(out, memory + offset, n);
            return true;
        }
        if (descriptor >= 0) {
            bool failed = false;
            return read_descriptor_at(descriptor, out, n, offset, failed) == n;
        }
        return file && fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 &&
               std::fread(out, 1, n, file) == n;
    }

    // The next n bytes of encrypted data, decrypted into out.
    bool decrypt_next(unsigned char* out, std::size_t n) {
        if (n > remaining || !read_at(position, out, n)) return false;
        if (cipher_kind == Entry_Cipher::aes && !cipher.apply(out, n)) return false;
        if (cipher_kind == Entry_Cipher::traditional) traditional->decrypt(out, n);
        position += n;
        remaining -= n;
        return true;
    }

    // Bytes of the entry into out; below 0 with the reason on damage.
    int read(unsigned char* out, unsigned n, Zip_Failure& error);
    bool finished(Zip_Failure& error);
    // False with the reason when everything the entry claims was read but its data, which must end
    // there, does not (or its checksum does not match): the last piece can fill the caller's
    // buffer before the inflater meets the end of the stream.
    bool close(Zip_Failure& error);
};

int Entry_Reading::read(unsigned char* out, unsigned n, Zip_Failure& error) {
    if (ended || n == 0) return 0;
    std::size_t got = 0;
    if (method == 0) {
        got = static_cast<std::size_t>(std::min<std::uint64_t>(n, remaining));
        if (!decrypt_next(out, got)) {
            error.set({zip_reason_damaged});
            return -1;
        }
        ended = remaining == 0;
    } else {
        inflater.next_out = out;
        inflater.avail_out = n;
        while (inflater.avail_out > 0) {
            if (inflater.avail_in == 0 && remaining > 0) {
                const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(input.size(), remaining));
                if (!decrypt_next(input.data(), piece)) {
                    error.set({zip_reason_damaged});
                    return -1;
                }
                inflater.next_in = input.data();
                inflater.avail_in = static_cast<uInt>(piece);
            }
            const int result = inflate(&inflater, Z_NO_FLUSH);
            if (result == Z_STREAM_END) {
                ended = true;
                break;
            }
            // Also a stream cut short: no input is left and inflate can make no progress.
            if (result != Z_OK) {
                error.set({zip_reason_damaged});
                return -1;
            }
        }
        got = n - inflater.avail_out;
    }
    produced += got;
    // More bytes than the archive gave as the size: a damaged entry or a bomb.
    if (produced > expected_size) {
        error.set({zip_reason_damaged});
        return -1;
    }
    crc = crc32_z(crc, out, got);
    if (ended && !finished(error)) return -1;
    return static_cast<int>(got);
}

bool Entry_Reading::close(Zip_Failure& error) {
    if (ended || produced != expected_size) return true;
    unsigned char past_end = 0;
    return read(&past_end, 1, error) == 0 && ended;
}

bool Entry_Reading::finished(Zip_Failure& error) {
    if (produced != expected_size) {
        error.set({zip_reason_damaged});
        return false;
    }
    if (check_crc && crc != expected_crc) {
        error.set({zip_reason_checksum});
        return false;
    }
    return true;
}

} // namespace

struct Zip_File::Impl {
    unzFile handle = nullptr;
    std::optional<std::string> password;
    Memory_Source memory;
    File_Source file;
    // The entry open now.
    std::unique_ptr<Entry_Reading> reading;
    // Every name the directory walk reaches (ASCII letters lowered), each at the first entry of
    // that name: made by the first search, which walks the directory once for all of them.
    std::optional<std::unordered_map<std::string, Entry_Place>> names;

    const char* password_or_null() const { return password ? password->c_str() : nullptr; }
};

Zip_File::Zip_File(const UnicodeString& path, const char* password)
    : impl_(std::make_unique<Impl>()), path_(path) {
    if (password) impl_->password = std::string(password);
    if (!path.is_empty()) {
        zlib_filefunc64_def functions = {file_open, file_read,  memory_write, file_tell,
                                         file_seek, file_close, file_error,   &impl_->file};
        impl_->handle = unzOpen2_64(path.to_utf8().c_str(), &functions);
        std::error_code failed;
        const std::uintmax_t bytes = std::filesystem::file_size(path.to_utf8(), failed);
        if (!failed) archive_bytes_ = bytes;
    }
    read_directory();
}

Zip_File::Zip_File(const void* data, std::size_t size, const char* password)
    : impl_(std::make_unique<Impl>()) {
    if (password) impl_->password = std::string(password);
    impl_->memory = {static_cast<const unsigned char*>(data), data ? size : 0, 0};
    archive_bytes_ = data ? size : 0;
    zlib_filefunc64_def functions = {memory_open, memory_read,  memory_write, memory_tell,
                                     memory_seek, memory_close, memory_error, &impl_->memory};
    impl_->handle = unzOpen2_64("memory", &functions);
    read_directory();
}

namespace {

// The bytes before the archive in its file (a self-extracting program before it, whose directory
// counts its offsets from the archive's start): where the directory's end record lies less where
// the directory's own size and offset put it. The record is the last one in the file, as the
// library takes it; 0 where none is found or the directory is a zip64 one.
std::uint64_t bytes_before_archive(const unsigned char* tail, std::size_t tail_bytes,
                                   std::uint64_t tail_start) {
    constexpr std::size_t end_record_bytes = 22;
    if (tail == nullptr || tail_bytes < end_record_bytes) return 0;
    const std::size_t lowest =
        tail_bytes > 0xFFFF + end_record_bytes ? tail_bytes - 0xFFFF - end_record_bytes : 0;
    for (std::size_t at = tail_bytes - end_record_bytes + 1; at-- > lowest;) {
        if (detail::zip_get_le(tail + at, 4) != 0x06054b50u) continue;
        const std::uint64_t size = detail::zip_get_le(tail + at + 12, 4);
        const std::uint64_t offset = detail::zip_get_le(tail + at + 16, 4);
        const std::uint64_t record = tail_start + at;
        if (offset == 0xFFFFFFFFu || size + offset > record) return 0;
        return record - size - offset;
    }
    return 0;
}

// Up to n bytes of the archive at offset, through the library's own callbacks (the kept tail and
// window of a file), the place the library reads from left as it was: false for fewer than n.
bool read_archive_at(Memory_Source& memory, File_Source& file, std::uint64_t offset, unsigned char* out,
                     std::size_t n) {
    if (memory.data != nullptr) {
        if (offset > memory.size || n > memory.size - offset) return false;
        std::memcpy(out, memory.data + offset, n);
        return true;
    }
    if (file.descriptor < 0) return false;
    const std::uint64_t kept = file.position;
    file.position = offset;
    const uLong got = file_read(nullptr, &file, out, static_cast<uLong>(n));
    file.position = kept;
    return got == n;
}

// Where the directory the library walks ends and how long it is: its end record's place and size
// fields, or, where a zip64 locator leads to a zip64 end record, that record's (the library looks
// for both as below, the last of each in the file's last 64 KiB).
struct Directory_End {
    std::uint64_t record = 0;
    std::uint64_t size = 0;
};

std::optional<Directory_End> find_directory_end(const unsigned char* tail, std::size_t tail_bytes,
                                                std::uint64_t tail_start, Memory_Source& memory,
                                                File_Source& file) {
    constexpr std::size_t end_record_bytes = 22;
    constexpr std::size_t locator_bytes = 20;
    if (tail == nullptr || tail_bytes < end_record_bytes) return std::nullopt;
    const std::size_t searched = 0xFFFF + end_record_bytes + locator_bytes;
    const std::size_t lowest = tail_bytes > searched ? tail_bytes - searched : 0;
    for (std::size_t at = tail_bytes - locator_bytes + 1; tail_bytes >= locator_bytes && at-- > lowest;) {
        if (detail::zip_get_le(tail + at, 4) != 0x07064b50u) continue;
        if (detail::zip_get_le(tail + at + 4, 4) != 0 || detail::zip_get_le(tail + at + 16, 4) != 1) break;
        const std::uint64_t record = detail::zip_get_le(tail + at + 8, 8);
        unsigned char fields[56];
        if (!read_archive_at(memory, file, record, fields, sizeof fields) ||
            detail::zip_get_le(fields, 4) != 0x06064b50u)
            break;
        return Directory_End{record, detail::zip_get_le(fields + 40, 8)};
    }
    for (std::size_t at = tail_bytes - end_record_bytes + 1; at-- > lowest;) {
        if (detail::zip_get_le(tail + at, 4) != 0x06054b50u) continue;
        return Directory_End{tail_start + at, detail::zip_get_le(tail + at + 12, 4)};
    }
    return std::nullopt;
}

// Whether the directory's central records, one after the other from its start, end exactly
// where it does and are no more than count: an end record counting fewer entries than its
// directory holds hid the others. Fewer records than count, ending where the directory does,
// lose nothing (the walk and check_entries tell them).
bool directory_holds(const Directory_End& end, std::uint64_t count, Memory_Source& memory,
                     File_Source& file) {
    if (end.size > end.record) return false;
    std::uint64_t at = end.record - end.size;
    std::uint64_t held = 0;
    while (at != end.record) {
        unsigned char record[46];
        if (held == count || end.record - at < sizeof record ||
            !read_archive_at(memory, file, at, record, sizeof record) ||
            detail::zip_get_le(record, 4) != 0x02014b50u)
            return false;
        at += sizeof record + detail::zip_get_le(record + 28, 2) + detail::zip_get_le(record + 30, 2) +
              detail::zip_get_le(record + 32, 2);
        if (at > end.record) return false;
        ++held;
    }
    return true;
}

} // namespace

void Zip_File::read_directory() {
    if (impl_->memory.data != nullptr) {
        const std::size_t kept = std::min<std::size_t>(impl_->memory.size, 0xFFFF + 22);
        archive_prefix_ = bytes_before_archive(impl_->memory.data + impl_->memory.size - kept, kept,
                                               impl_->memory.size - kept);
    } else {
        archive_prefix_ =
            bytes_before_archive(impl_->file.tail.data(), impl_->file.tail.size(), impl_->file.tail_start);
    }
    if (!impl_->handle) {
        error_text_.set({zip_reason_cannot_open_archive});
        return;
    }
    const bool in_memory = impl_->memory.data != nullptr;
    const std::size_t tail_bytes =
        in_memory ? std::min<std::size_t>(impl_->memory.size, kept_tail_bytes) : impl_->file.tail.size();
    const std::optional<Directory_End> end =
        in_memory ? find_directory_end(impl_->memory.data + impl_->memory.size - tail_bytes, tail_bytes,
                                       impl_->memory.size - tail_bytes, impl_->memory, impl_->file)
                  : find_directory_end(impl_->file.tail.data(), tail_bytes, impl_->file.tail_start,
                                       impl_->memory, impl_->file);
    unz_global_info64 info{};
    if (unzGetGlobalInfo64(impl_->handle, &info) != UNZ_OK || info.number_entry > 0xFFFFFFFFull || !end ||
        !directory_holds(*end, info.number_entry, impl_->memory, impl_->file)) {
        unzClose(impl_->handle);
        impl_->handle = nullptr;
        error_text_.set({zip_reason_cannot_read_directory});
        return;
    }
    entry_count_ = static_cast<std::uint32_t>(info.number_entry);
}

Zip_File::~Zip_File() {
    if (!impl_->handle) return;
    close_entry();
    unzClose(impl_->handle);
}

bool Zip_File::is_open() const {
    return impl_->handle != nullptr;
}

bool Zip_File::first_entry() {
    close_entry();
    if (!impl_->handle || entry_count_ == 0) return false;
    ++directory_steps_;
    return unzGoToFirstFile(impl_->handle) == UNZ_OK && read_entry_info();
}

bool Zip_File::next_entry() {
    close_entry();
    if (!impl_->handle || entry_count_ == 0) return false;
    ++directory_steps_;
    return unzGoToNextFile(impl_->handle) == UNZ_OK && read_entry_info();
}

bool Zip_File::current_place(Entry_Place& place) const {
    unz64_file_pos at{};
    if (!impl_->handle || unzGetFilePos64(impl_->handle, &at) != UNZ_OK) return false;
    place = {at.pos_in_zip_directory, at.num_of_file};
    return true;
}

bool Zip_File::go_to_place(const Entry_Place& place) {
    close_entry();
    if (!impl_->handle || entry_count_ == 0 || place.entry_number >= entry_count_) return false;
    ++directory_steps_;
    unz64_file_pos at{place.directory_offset, place.entry_number};
    return unzGoToFilePos64(impl_->handle, &at) == UNZ_OK && read_entry_info();
}

namespace {

// The current entry's information and its whole name: the length the central record gives is
// taken only with the bytes the library reads for it from the directory.
bool read_current_info(unzFile handle, unz_file_info64& info, std::string& name) {
    char start[512];
    if (entry_info(handle, info, start, sizeof start) != UNZ_OK) return false;
    const auto length = static_cast<std::size_t>(info.size_filename);
    if (length <= sizeof start) {
        name.assign(start, length);
        return true;
    }
    name.assign(length, '\0');
    return unzGetCurrentFileInfo64(handle, nullptr, name.data(), static_cast<uLong>(length), nullptr, 0,
                                   nullptr, 0) == UNZ_OK;
}

std::string lowered_ascii(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

} // namespace

bool Zip_File::find_entry(const char* name) {
    close_entry();
    if (!impl_->handle || entry_count_ == 0 || !name) return false;
    // The library's own look-up compares names cut at 256 bytes: a long name would be missed, or
    // another with the same beginning taken. Whole names are compared here, without the case of
    // ASCII letters; a miss leaves the current entry where it was. The first search walks the
    // directory and keeps every name's place: a search a walk read the square of the entries of
    // an archive where each of many entries is looked for (a project naming many models).
    if (!impl_->names) {
        unz64_file_pos before{};
        const bool had_current = unzGetFilePos64(impl_->handle, &before) == UNZ_OK;
        auto& names = impl_->names.emplace();
        unz_file_info64 info{};
        std::string candidate;
        for (int at = (++directory_steps_, unzGoToFirstFile(impl_->handle)); at == UNZ_OK;
             at = (++directory_steps_, unzGoToNextFile(impl_->handle))) {
            unz64_file_pos place{};
            if (read_current_info(impl_->handle, info, candidate) &&
                unzGetFilePos64(impl_->handle, &place) == UNZ_OK)
                names.emplace(lowered_ascii(candidate),
                              Entry_Place{place.pos_in_zip_directory, place.num_of_file});
        }
        if (had_current) unzGoToFilePos64(impl_->handle, &before);
    }
    const auto found = impl_->names->find(lowered_ascii(name));
    if (found != impl_->names->end()) {
        unz64_file_pos place{found->second.directory_offset, found->second.entry_number};
        ++directory_steps_;
        if (unzGoToFilePos64(impl_->handle, &place) == UNZ_OK) return read_entry_info();
    }
    error_text_.set({zip_reason_no_entry, {UnicodeString::from_utf8(name)}});
    return false;
}

bool Zip_File::read_entry_info() {
    if (!impl_->handle) return false;
    unz_file_info64 info{};
    if (!read_current_info(impl_->handle, info, entry_name_)) {
        entry_name_.clear();
        error_text_.set({zip_reason_cannot_read_entry_info});
        return false;
    }
    if (info.uncompressed_size > largest_entry_size) {
        error_text_.set({zip_reason_entry_too_large, {UnicodeString::from_utf8(entry_name_)}});
        entry_size_ = 0;
        return false;
    }
    entry_size_ = info.uncompressed_size;
    entry_time_ = {info.tmu_date.tm_sec,  info.tmu_date.tm_min, info.tmu_date.tm_hour,
                   info.tmu_date.tm_mday, info.tmu_date.tm_mon, info.tmu_date.tm_year};
    entry_dos_date_ = static_cast<std::uint32_t>(info.dosDate);
    internal_attributes_ = static_cast<std::uint32_t>(info.internal_fa);
    external_attributes_ = static_cast<std::uint32_t>(info.external_fa);
    compression_method_ = static_cast<std::uint32_t>(info.compression_method);
    entry_flags_ = static_cast<std::uint32_t>(info.flag);
    compressed_size_ = info.compressed_size;
    data_method_ = compression_method_;
    if (compression_method_ == detail::zip_aes_method) {
        std::vector<unsigned char> extra(info.size_file_extra);
        const detail::Zip_Aes_Field field =
            unzGetCurrentFileInfo64(impl_->handle, nullptr, nullptr, 0, extra.data(),
                                    static_cast<uLong>(extra.size()), nullptr, 0) == UNZ_OK
                ? detail::find_zip_aes_field(extra.data(), extra.size())
                : detail::Zip_Aes_Field{};
        data_method_ = field.found ? field.method : unknown_method;
    }
    return true;
}

bool Zip_File::error_is_damage() const {
    // By the key's text: the same literal may lie at another address in another translation unit.
    const char* key = error_text_.reason().key;
    return key != nullptr && std::strcmp(key, zip_reason_damaged.key) == 0;
}

namespace {

// Where an entry's data begins and the length of its local record's extra field (open_raw_entry).
struct Raw_Entry {
    std::uint64_t data_start = 0;
    std::uint64_t local_extra = 0;
};
std::optional<Raw_Entry> open_raw_entry(unzFile handle, const unsigned char* memory, int descriptor,
                                        std::uint64_t archive_bytes, std::uint64_t prefix);

} // namespace

bool Zip_File::check_entries() {
    close_entry();
    if (!impl_->handle) return false;
    struct Data_Range {
        std::uint64_t begin;
        std::uint64_t end;
        std::string name;
    };
    std::vector<Data_Range> ranges;
    // Names as find_entry compares them (ASCII letters without case), with the name first seen.
    std::map<std::string, std::string> names;
    const auto refuse = [this](const Reason_Text& why, Reason_Args values) {
        error_text_.set({why, std::move(values)});
        return false;
    };
    std::uint32_t walked = 0;
    error_text_.clear();
    for (bool more = first_entry(); more; more = next_entry()) {
        ++walked;
        const std::string name = entry_name_;
        std::string folded = name;
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (const auto [at, added] = names.emplace(folded, name); !added) {
            close_entry();
            return refuse(zip_reason_two_entries_named, {UnicodeString::from_utf8(at->second)});
        }
        if (!entry_size_possible())
            return refuse(zip_reason_entry_beyond_stored,
                          {UnicodeString::from_utf8(name), entry_size_, compressed_size_});
        // Raw: the local record read and the place where the data begins.
        const std::optional<Raw_Entry> raw =
            open_raw_entry(impl_->handle, path_.is_empty() ? impl_->memory.data : nullptr,
                           impl_->file.descriptor, archive_bytes_, archive_prefix_);
        if (!raw) continue;
        ranges.push_back({raw->data_start, raw->data_start + compressed_size_, name});
    }
    close_entry();
    // An entry the directory walk could not pass (a broken record, a size past any file) ends it early,
    // as does a directory of fewer entries than its end record claims.
    if (walked != entry_count_)
        return error_text_.empty() ? refuse(zip_reason_directory_ends, {walked, entry_count_}) : false;
    std::sort(ranges.begin(), ranges.end(),
              [](const Data_Range& a, const Data_Range& b) { return a.begin < b.begin; });
    for (std::size_t i = 1; i < ranges.size(); ++i)
        if (ranges[i].begin < ranges[i - 1].end || ranges[i].begin == ranges[i - 1].begin)
            return refuse(zip_reason_entries_share_data, {UnicodeString::from_utf8(ranges[i - 1].name),
                                                          UnicodeString::from_utf8(ranges[i].name)});
    return true;
}

bool Zip_File::entry_size_possible() const {
    constexpr std::uint64_t deflate_largest_ratio = 1032;
    if (archive_bytes_ != 0 && compressed_size_ > archive_bytes_) return false;
    if (data_method_ == 0) return entry_size_ <= compressed_size_;
    // entry_size_ <= compressed_size_ * ratio + 1024, without the product overflowing.
    return entry_size_ <= 1024 ||
           (entry_size_ - 1024 + deflate_largest_ratio - 1) / deflate_largest_ratio <= compressed_size_;
}

bool Zip_File::open_entry() {
    return open_entry_with_password(impl_->password_or_null());
}

bool Zip_File::open_entry_with_password(const char* password) {
    close_entry();
    if (!impl_->handle) return false;
    // An oversized entry was refused when it was chosen; do not open it anyway.
    unz_file_info64 info{};
    if (entry_info(impl_->handle, info, nullptr, 0) != UNZ_OK || info.uncompressed_size > largest_entry_size)
        return false;
    read_failed_ = false;
    if (info.compression_method == detail::zip_aes_method) {
        entry_open_ = open_aes_entry(impl_->password ? password : nullptr, info.size_file_extra);
        return entry_open_;
    }
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) {
        error_text_.set({zip_reason_compression_unsupported});
        return false;
    }
    entry_open_ = open_own_entry(impl_->password ? password : nullptr);
    return entry_open_;
}

namespace {

// The fixed parts of an entry's central record and of its local record, and where its data begins.
struct Entry_Records {
    unsigned char central[46];
    unsigned char local[30];
    std::uint64_t data_start = 0;
};

// Reads the current entry's records (the library gives the central one's position but not the
// local one's): false when either cannot be read, the local record's method is not the central
// one's, or the stored bytes do not fit in the archive.
bool read_entry_records(Entry_Reading& reading, std::uint64_t central, std::uint64_t prefix,
                        const std::vector<unsigned char>& extra, std::uint64_t stored_bytes,
                        Entry_Records& records) {
    central += prefix;
    if (!reading.read_at(central, records.central, sizeof records.central) ||
        detail::zip_get_le(records.central, 4) != 0x02014b50u)
        return false;
    const std::uint64_t local =
        prefix + detail::zip_central_local_offset(records.central, extra.data(), extra.size());
    if (!reading.read_at(local, records.local, sizeof records.local) ||
        detail::zip_get_le(records.local, 4) != 0x04034b50u ||
        detail::zip_get_le(records.local + 8, 2) != detail::zip_get_le(records.central + 10, 2))
        return false;
    records.data_start = local + sizeof records.local + detail::zip_get_le(records.local + 26, 2) +
                         detail::zip_get_le(records.local + 28, 2);
    return records.data_start <= reading.archive_bytes &&
           stored_bytes <= reading.archive_bytes - records.data_start;
}

// Checks the authentication code over the whole encrypted data before any of it is used.
bool aes_code_matches(Entry_Reading& reading, const detail::Zip_Aes_Keys& keys, std::uint64_t start,
                      std::uint64_t bytes) {
    detail::Zip_Aes_Mac mac;
    if (!mac.start(keys.mac_key)) return false;
    std::vector<unsigned char> piece(static_cast<std::size_t>(std::min<std::uint64_t>(bytes, 1 << 20)));
    for (std::uint64_t done = 0; done < bytes;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), bytes - done));
        if (!reading.read_at(start + done, piece.data(), n) || !mac.update(piece.data(), n)) return false;
        done += n;
    }
    unsigned char computed[detail::zip_aes_mac_bytes];
    unsigned char stored[detail::zip_aes_mac_bytes];
    return mac.finish(computed) && reading.read_at(start + bytes, stored, sizeof stored) &&
           detail::zip_aes_codes_equal(computed, stored, sizeof stored);
}

// Where the current entry's data begins and the length of its local record's extra field, found
// by the library's raw open: the local record checked against the central one. The library takes
// the local record's offset only from the central record's 32-bit field, and seeks to the marker
// 0xFFFFFFFF where a writer put the offset in the zip64 field (every entry at 4 GiB or past, and
// every entry of some writers); such an entry's local record is found here from that field and
// checked as the library checks it: its method and name length, and its checksum and sizes
// unless they follow the data (the zip64 marker in place of a size stands for any).
std::optional<Raw_Entry> open_raw_entry(unzFile handle, const unsigned char* memory, int descriptor,
                                        std::uint64_t archive_bytes, std::uint64_t prefix) {
    int method = -1;
    int level = 0;
    if (unzOpenCurrentFile2(handle, &method, &level, 1) == UNZ_OK) {
        Raw_Entry raw;
        raw.data_start = unzGetCurrentFileZStreamPos64(handle);
        const int local_extra = unzGetLocalExtrafield(handle, nullptr, 0);
        unzCloseCurrentFile(handle);
        if (local_extra < 0) return std::nullopt;
        raw.local_extra = static_cast<std::uint64_t>(local_extra);
        return raw;
    }
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(handle, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return std::nullopt;
    std::vector<unsigned char> extra(static_cast<std::size_t>(info.size_file_extra));
    if (unzGetCurrentFileInfo64(handle, nullptr, nullptr, 0, extra.data(), static_cast<uLong>(extra.size()),
                                nullptr, 0) != UNZ_OK)
        return std::nullopt;
    Entry_Reading reading;
    reading.archive_bytes = archive_bytes;
    reading.memory = memory;
    reading.descriptor = memory ? -1 : descriptor;
    Entry_Records records;
    if ((!reading.memory && reading.descriptor < 0) ||
        !read_entry_records(reading, unzGetOffset64(handle), prefix, extra, 0, records) ||
        detail::zip_get_le(records.central + 42, 4) != 0xFFFFFFFFu ||
        detail::zip_get_le(records.local + 26, 2) != detail::zip_get_le(records.central + 28, 2))
        return std::nullopt;
    if ((detail::zip_get_le(records.local + 6, 2) & 8) == 0) {
        if (detail::zip_get_le(records.local + 14, 4) != detail::zip_get_le(records.central + 16, 4))
            return std::nullopt;
        std::uint64_t compressed = detail::zip_get_le(records.central + 20, 4);
        std::uint64_t uncompressed = detail::zip_get_le(records.central + 24, 4);
        if (!detail::zip_central_sizes(compressed, uncompressed, extra.data(), extra.size()))
            return std::nullopt;
        for (const auto& [local, central] :
             {std::pair{detail::zip_get_le(records.local + 18, 4), compressed},
              std::pair{detail::zip_get_le(records.local + 22, 4), uncompressed}})
            if (local != 0xFFFFFFFFu && local != central) return std::nullopt;
    }
    Raw_Entry raw;
    raw.data_start = records.data_start;
    raw.local_extra = detail::zip_get_le(records.local + 28, 2);
    return raw;
}

// The keys of an entry of the old PKWARE encryption, from the password and its 12-byte header, whose
// last byte tells a wrong password (but for one password in 256, which then reads as damaged
// data).
bool start_traditional_keys(Entry_Reading& reading, const char* password, std::uint32_t flags,
                            std::uint32_t local_time, std::uint32_t crc, std::uint64_t data_start,
                            Zip_Failure& error) {
    if (!password || !*password) {
        error.set({zip_reason_no_password});
        return false;
    }
    unsigned char header[detail::zip_traditional_header_bytes];
    if (!reading.read_at(data_start, header, sizeof header)) {
        error.set({zip_reason_damaged});
        return false;
    }
    reading.traditional.emplace(password);
    reading.traditional->decrypt(header, sizeof header);
    if (header[sizeof header - 1] != detail::zip_traditional_check_byte(flags, crc, local_time)) {
        error.set({zip_reason_wrong_password});
        return false;
    }
    reading.cipher_kind = Entry_Cipher::traditional;
    return true;
}

} // namespace

bool Zip_File::open_aes_entry(const char* password, std::uint64_t extra_bytes) {
    error_text_.set({zip_reason_cannot_open_entry});
    unz_file_info64 info{};
    std::vector<unsigned char> extra(static_cast<std::size_t>(extra_bytes));
    if (unzGetCurrentFileInfo64(impl_->handle, &info, nullptr, 0, extra.data(),
                                static_cast<uLong>(extra.size()), nullptr, 0) != UNZ_OK ||
        !take_zip64_sizes(info, extra))
        return false;
    const detail::Zip_Aes_Field field = detail::find_zip_aes_field(extra.data(), extra.size());
    const std::size_t salt_bytes = detail::zip_aes_salt_bytes(field.strength);
    if (!field.found || salt_bytes == 0 || (field.vendor_version != 1 && field.vendor_version != 2) ||
        (field.method != 0 && field.method != Z_DEFLATED)) {
        error_text_.set({zip_reason_encryption_unsupported});
        return false;
    }
    auto reading = std::make_unique<Entry_Reading>();
    reading->archive_bytes = archive_bytes_;
    if (path_.is_empty())
        reading->memory = impl_->memory.data;
    else
        reading->file = std::fopen(path_.to_utf8().c_str(), "rb");
    if (!reading->memory && !reading->file) return false;
    Entry_Records records;
    const std::uint64_t overhead = salt_bytes + detail::zip_aes_verifier_bytes + detail::zip_aes_mac_bytes;
    if (!read_entry_records(*reading, unzGetOffset64(impl_->handle), archive_prefix_, extra,
                            info.compressed_size, records) ||
        info.compressed_size < overhead) {
        error_text_.set({zip_reason_damaged});
        return false;
    }
    if (!password || !*password) {
        error_text_.set({zip_reason_no_password});
        return false;
    }
    const std::uint64_t data_start = records.data_start;
    unsigned char salt[16 + detail::zip_aes_verifier_bytes];
    detail::Zip_Aes_Keys keys;
    if (!reading->read_at(data_start, salt, salt_bytes + detail::zip_aes_verifier_bytes) ||
        !detail::derive_zip_aes_keys(password, salt, field.strength, keys))
        return false;
    if (!detail::zip_aes_codes_equal(keys.verifier, salt + salt_bytes, detail::zip_aes_verifier_bytes)) {
        error_text_.set({zip_reason_wrong_password});
        return false;
    }
    const std::uint64_t encrypted_start = data_start + salt_bytes + detail::zip_aes_verifier_bytes;
    const std::uint64_t encrypted_bytes = info.compressed_size - overhead;
    if ((field.method == 0 && encrypted_bytes != info.uncompressed_size) ||
        !aes_code_matches(*reading, keys, encrypted_start, encrypted_bytes)) {
        error_text_.set({zip_reason_damaged});
        return false;
    }
    if (!reading->cipher.start(keys.cipher_key)) return false;
    reading->cipher_kind = Entry_Cipher::aes;
    reading->position = encrypted_start;
    reading->remaining = encrypted_bytes;
    reading->method = field.method;
    reading->check_crc = field.vendor_version == 1;
    reading->expected_crc = static_cast<std::uint32_t>(info.crc);
    reading->expected_size = info.uncompressed_size;
    if (field.method == Z_DEFLATED) {
        if (inflateInit2(&reading->inflater, -MAX_WBITS) != Z_OK) return false;
        reading->inflater_ready = true;
        reading->input.resize(64 * 1024);
    }
    impl_->reading = std::move(reading);
    error_text_.clear();
    return true;
}

bool Zip_File::open_own_entry(const char* password) {
    error_text_.set({zip_reason_cannot_open_entry});
    unz_file_info64 info{};
    if (entry_info(impl_->handle, info, nullptr, 0) != UNZ_OK) return false;
    // Raw: the local record checked against the central one (method, sizes, checksum, name's
    // length) and the place where the data begins; records that disagree are damage.
    const std::optional<Raw_Entry> raw =
        open_raw_entry(impl_->handle, path_.is_empty() ? impl_->memory.data : nullptr, impl_->file.descriptor,
                       archive_bytes_, archive_prefix_);
    if (!raw) {
        error_text_.set({zip_reason_damaged});
        return false;
    }
    const std::uint64_t data_start = raw->data_start;
    // The local record lies before its name (as long as the central one's: checked) and its extra
    // field; found back from the data's start, it is found also in an archive behind other bytes
    // (a self-extracting program), whose directory counts offsets from the archive.
    auto reading = std::make_unique<Entry_Reading>();
    reading->archive_bytes = archive_bytes_;
    if (path_.is_empty())
        reading->memory = impl_->memory.data;
    else
        reading->descriptor = impl_->file.descriptor;
    if (!reading->memory && reading->descriptor < 0) return false;
    // The flags the library does not compare: whether the data is encrypted, and whether its sizes
    // and checksum follow it (which decides what the encryption header is checked against).
    const auto flags = static_cast<std::uint32_t>(info.flag);
    const bool encrypted = (flags & 1) != 0;
    const std::uint64_t local_bytes = 30 + info.size_filename + raw->local_extra;
    unsigned char local[30];
    if (data_start < local_bytes || data_start > archive_bytes_ ||
        info.compressed_size > archive_bytes_ - data_start ||
        !reading->read_at(data_start - local_bytes, local, sizeof local) ||
        detail::zip_get_le(local, 4) != 0x04034b50u ||
        ((detail::zip_get_le(local + 6, 2) ^ flags) & (encrypted ? 0x49u : 0x01u)) != 0) {
        error_text_.set({zip_reason_damaged});
        return false;
    }
    const auto local_time = static_cast<std::uint32_t>(detail::zip_get_le(local + 10, 2));
    if ((flags & 0x40) != 0) {
        error_text_.set({zip_reason_encryption_unsupported});
        return false;
    }
    const std::uint64_t header_bytes = encrypted ? detail::zip_traditional_header_bytes : 0;
    // A stored entry whose two sizes differ (by the encryption header) cannot be read as the
    // directory says.
    if (info.compressed_size < header_bytes ||
        (info.compression_method == 0 && info.compressed_size - header_bytes != info.uncompressed_size)) {
        error_text_.set({zip_reason_damaged});
        return false;
    }
    if (encrypted && !start_traditional_keys(*reading, password, flags, local_time,
                                             static_cast<std::uint32_t>(info.crc), data_start, error_text_))
        return false;
    reading->position = data_start + header_bytes;
    reading->remaining = info.compressed_size - header_bytes;
    // Some writers deflate an empty file to no bytes at all.
    reading->method = reading->remaining == 0 && info.uncompressed_size == 0
                          ? 0u
                          : static_cast<unsigned>(info.compression_method);
    reading->expected_crc = static_cast<std::uint32_t>(info.crc);
    reading->expected_size = info.uncompressed_size;
    if (reading->method == Z_DEFLATED) {
        if (inflateInit2(&reading->inflater, -MAX_WBITS) != Z_OK) return false;
        reading->inflater_ready = true;
        reading->input.resize(
            static_cast<std::size_t>(std::clamp<std::uint64_t>(reading->remaining, 1, 64 * 1024)));
    }
    impl_->reading = std::move(reading);
    error_text_.clear();
    return true;
}

int Zip_File::read_piece(unsigned char* out, unsigned n) {
    ++library_reads_;
    if (!impl_->reading) {
        error_text_.set({zip_reason_no_entry_open});
        return -1;
    }
    return impl_->reading->read(out, n, error_text_);
}

bool Zip_File::close_current() {
    const bool whole = !impl_->reading || impl_->reading->close(error_text_);
    impl_->reading.reset();
    return whole;
}

bool Zip_File::stored_entry_offset(std::uint64_t& offset, std::uint32_t* crc) {
    close_entry();
    if (!impl_->handle || path_.is_empty()) return false;
    unz_file_info64 info{};
    if (entry_info(impl_->handle, info, nullptr, 0) != UNZ_OK || info.compression_method != 0 || (info.flag & 1) != 0 || info.uncompressed_size > largest_entry_size ||
        info.compressed_size != info.uncompressed_size)
        return false;
    // Raw: the local record checked and the bytes left unread (its method is the central one's).
    const std::optional<Raw_Entry> raw =
        open_raw_entry(impl_->handle, nullptr, impl_->file.descriptor, archive_bytes_, archive_prefix_);
    if (!raw) return false;
    offset = raw->data_start;
    if (crc != nullptr) *crc = static_cast<std::uint32_t>(info.crc);
    return true;
}

std::size_t Zip_File::read(void* buffer, std::size_t n) {
    // An entry that cannot be opened is a failure, not an end: a copy of it is no success.
    if (!entry_open_ && !open_entry()) {
        read_failed_ = true;
        return 0;
    }
    if (!buffer || n == 0) return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        const auto piece = static_cast<unsigned>(std::min(n - done, piece_size));
        const int got = read_piece(out + done, piece);
        if (got < 0) {
            read_failed_ = true;
            return 0;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

bool Zip_File::close_entry() {
    if (!entry_open_) return true;
    const bool whole = close_current();
    entry_open_ = false;
    if (!whole) read_failed_ = true;
    return whole;
}

bool Zip_File::verify_entry() {
    if (!open_entry()) return false;
    std::vector<unsigned char> buffer(extract_piece_size);
    std::uint64_t got = 0;
    for (std::size_t n; (n = read(buffer.data(), buffer.size())) != 0;)
        got += n;
    if (read_failed()) {
        close_entry();
        return false;
    }
    if (!close_entry()) return false;
    if (got != entry_size_) {
        error_text_.set({zip_reason_other_size});
        return false;
    }
    return true;
}

bool Zip_File::stored_bytes_match_their_sum() {
    close_entry();
    if (!impl_->handle) return false;
    unz_file_info64 info{};
    if (entry_info(impl_->handle, info, nullptr, 0) != UNZ_OK || (info.flag & 1) != 0 ||
        info.compression_method != Z_DEFLATED || info.size_file_extra == 0)
        return false;
    std::vector<unsigned char> extra(static_cast<std::size_t>(info.size_file_extra));
    if (unzGetCurrentFileInfo64(impl_->handle, nullptr, nullptr, 0, extra.data(),
                                static_cast<uLong>(extra.size()), nullptr, 0) != UNZ_OK)
        return false;
    const detail::Zip_Stored_Sum sum = detail::find_zip_stored_sum(extra.data(), extra.size());
    if (!sum.found || sum.crc != static_cast<std::uint32_t>(info.crc) || sum.size != info.uncompressed_size)
        return false;
    // Opened as a read opens it: the local record checked against the central one, the data's
    // place and length found (within the archive's bytes).
    const bool opened = open_own_entry(nullptr);
    std::unique_ptr<Entry_Reading> reading = std::move(impl_->reading);
    if (!opened || !reading) return false;
    std::uint32_t crc = 0;
    std::uint64_t at = reading->position;
    std::uint64_t left = reading->remaining;
    if (at > reading->archive_bytes || left > reading->archive_bytes - at) return false;
    if (reading->memory != nullptr) {
        crc = zip_checksum(reading->memory + at, static_cast<std::size_t>(left));
    } else {
        // A piece at a time through a small room, not zeroed first: a room of a megabyte came as
        // fresh pages of its own at every open, each zeroed and then written over by the read (a
        // project's model entries are summed so at each open, the roof grid's 0.8 MB: 200 of its
        // open's page faults).
        constexpr std::uint64_t piece_bytes = 128 * 1024;
        const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(left, piece_bytes));
        const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(room);
        while (left > 0) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, room));
            if (!reading->read_at(at, buffer.get(), n)) return false;
            crc = zip_checksum(buffer.get(), n, crc);
            at += n;
            left -= n;
        }
    }
    error_text_.clear();
    return crc == sum.stored_crc;
}

bool Zip_File::extract(const UnicodeString& path) {
    return extract_with_password(path, impl_->password_or_null());
}

bool Zip_File::extract(const UnicodeString& path, std::uint64_t limit) {
    if (!open_entry()) return false;
    return copy_to_file(path, limit);
}

bool Zip_File::extract(const UnicodeString& path, std::uint64_t limit, const Piece_Check& check) {
    if (!open_entry()) return false;
    return copy_to_file(path, limit, &check);
}

bool Zip_File::extract_with_password(const UnicodeString& path, const char* password) {
    if (!open_entry_with_password(password)) return false;
    return copy_to_file(path, UINT64_MAX);
}

// Whole or not at all: the entry goes into a new file beside path (its name made by mkstemp), renamed
// over path once complete. A failure leaves the file at path as it was, and a link there is replaced,
// never written through.
bool Zip_File::copy_to_file(const UnicodeString& path, std::uint64_t limit, const Piece_Check* check) {
    const UnicodeString temp = make_temp_file_beside(path);
    std::FILE* file = temp.is_empty() ? nullptr : std::fopen(temp.to_utf8().c_str(), "wb");
    if (!file) {
        if (!temp.is_empty()) remove_file(temp);
        error_text_.set({zip_reason_cannot_create, {path}});
        close_entry();
        return false;
    }
    // The entry's size is the archive's word: no more than it (and the caller's limit) is
    // written, whatever the data inflates to.
    const std::uint64_t most = std::min<std::uint64_t>(limit, entry_size_);
    std::vector<unsigned char> buffer(extract_piece_size);
    std::uint64_t written = 0;
    bool ok = true;
    for (;;) {
        const int got = read_piece(buffer.data(), static_cast<unsigned>(buffer.size()));
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0) break;
        if (static_cast<std::uint64_t>(got) > most - written) {
            ok = false;
            if (written + static_cast<std::uint64_t>(got) > entry_size_)
                error_text_.set({zip_reason_more_than_size});
            else
                error_text_.set({zip_reason_larger_than, {limit}});
            break;
        }
        if (check != nullptr && !(*check)(std::string_view(reinterpret_cast<const char*>(buffer.data()),
                                                           static_cast<std::size_t>(got)))) {
            ok = false;
            error_text_.set({zip_reason_data_refused});
            break;
        }
        if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(got), file) !=
            static_cast<std::size_t>(got)) {
            ok = false;
            error_text_.set({zip_reason_cannot_write, {path}});
            break;
        }
        written += static_cast<std::uint64_t>(got);
    }
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        error_text_.set({zip_reason_cannot_write, {path}});
    }
    const bool whole = ok ? close_entry() : (close_entry(), false);
    if (!whole) {
        remove_file(temp);
        return false;
    }
    // Not flushed to the disk first: an entry can be extracted again, and a caller that keeps the
    // file for good flushes it (extract_container_entry_to_file).
    if (!rename_over(temp, path)) {
        remove_file(temp);
        error_text_.set({zip_reason_cannot_write, {path}});
        return false;
    }
    return true;
}

bool Zip_File::extract_to_folder(const UnicodeString& folder, UnicodeString* written_path) {
    if (!impl_->handle || folder.is_empty()) return false;
    const auto relative = safe_relative_path(entry_name_);
    if (!relative) {
        error_text_.set({zip_reason_leads_outside, {UnicodeString::from_utf8(entry_name_.c_str())}});
        return false;
    }
    const std::filesystem::path target = std::filesystem::path(folder.to_utf8()) / *relative;
    const std::string name(entry_name_);
    const bool is_folder = name.back() == '/' || name.back() == '\\';
    std::error_code error;
    std::filesystem::create_directories(is_folder ? target : target.parent_path(), error);
    if (error) {
        error_text_.set({zip_reason_cannot_create_folder, {UnicodeString::from_utf8(target.string())}});
        return false;
    }
    if (written_path) *written_path = UnicodeString::from_utf8(target.string());
    if (is_folder) return true;
    return extract(UnicodeString::from_utf8(target.string()));
}

bool Zip_File::read_text(const char* name, UnicodeString& text) {
    text.clear();
    if (!find_entry(name)) return false;
    // The size is the archive's claim: grow the buffer only with data actually read.
    // Text is indexed by int: more units than that is no text this reads.
    if (entry_size_ / 2 > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
        close_entry();
        return false;
    }
    const auto units = static_cast<std::size_t>(entry_size_ / 2);
    std::vector<unsigned char> bytes;
    while (bytes.size() < units * 2) {
        const std::size_t old = bytes.size();
        const std::size_t want = std::min(units * 2 - old, piece_size);
        bytes.resize(old + want);
        const std::size_t got = read(bytes.data() + old, want);
        if (got != want) {
            close_entry();
            return false;
        }
    }
    close_entry();
    text.set_length(static_cast<int>(units));
    for (std::size_t i = 0; i < units; ++i)
        text.data()[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return true;
}
