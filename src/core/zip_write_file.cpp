#include "core/zip_write_file.h"

#include "core/detail/zip_aes.h"
#include "core/progress_bar.h"
#include "core/zip_file.h"
#include "platform/processes.h"

#include <zip.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// The reader cannot take entries of 4 GiB or more (their size would read as the
// zip64 marker 0xFFFFFFFF), so the writer stops before.
constexpr std::uint64_t largest_entry_size = 0xFFFFFFFEull;

struct File_Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::unique_ptr<unsigned char[]> piece_buffer(std::size_t size) {
    return std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[size]);
}

// The archive goes to its file in writes of this size (the library's own pieces are 64 KiB).
// The system keeps what large writes wrote in large pages of its file cache: a project's cache
// read back at once from a file written so is mapped about a hundred times faster (4 MiB
// writes against 64 KiB ones, 62 MB: 0.04 ms against 4 ms here).
constexpr std::size_t write_buffer_bytes = std::size_t{4} << 20;

// An entry being written with WinZip AES: the library takes its bytes as they are (raw), so
// the deflating, the encryption and the authentication code are done here.
struct Aes_Entry {
    z_stream deflater{};
    bool deflater_ready = false;
    detail::Zip_Aes_Cipher cipher;
    detail::Zip_Aes_Mac mac;
    uLong crc = crc32(0, nullptr, 0);
    std::uint64_t plain_bytes = 0;
    // Bytes handed to the library: salt, verifier, data and code.
    std::uint64_t stored_bytes = 0;
    std::vector<unsigned char> out = std::vector<unsigned char>(256 * 1024);

    Aes_Entry() = default;
    Aes_Entry(const Aes_Entry&) = delete;
    Aes_Entry& operator=(const Aes_Entry&) = delete;
    ~Aes_Entry() {
        if (deflater_ready) deflateEnd(&deflater);
    }
};

// A stored entry written past the library (write_stored_entry): what its central record needs.
struct Direct_Entry {
    std::string name;
    std::uint64_t local_header = 0;
    std::uint32_t crc = 0;
    std::uint32_t size = 0;
    std::uint32_t dos_date = 0;
    std::uint32_t external_attributes = 0;
    std::uint16_t internal_attributes = 0;
};

// A deflated entry written by write_file_entry: what its central record's field of the stored
// bytes' checksum holds (detail::zip_stored_sum_id), found by where its local header begins.
struct Stored_Sum {
    std::uint64_t local_header = 0;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::uint32_t stored_crc = 0;
};

struct Stream_Slot {
    // The stream's buffer (kept until the archive is closed); none when it could not be had.
    std::unique_ptr<char[]> write_buffer{new (std::nothrow) char[write_buffer_bytes]};
    // The archive's file as the library writes it.
    std::FILE* stream = nullptr;
};

} // namespace

struct Zip_Write_File::Impl {
    zipFile handle = nullptr;
    std::optional<std::string> password;
    std::string path;
    Stream_Slot file;
    std::unique_ptr<Aes_Entry> aes;
    // Where the local headers of the encrypted entries written here begin.
    std::vector<std::uint64_t> aes_headers;
    // A new archive (not one added to): its entries' places are the file's own.
    bool created = false;
    std::vector<Direct_Entry> direct;
    std::vector<Stored_Sum> sums;
    // Where the room taken ahead for a stored entry (prepare_stored_entry) ends; 0 for none.
    std::uint64_t prefilled_end = 0;

    // The room taken ahead and not written is cut off (the file ends where the archive does).
    bool drop_prefill();
    void write_aes(const unsigned char* data, std::size_t n, int flush);
    void pass_on(unsigned char* data, std::size_t n);
    void finish_aes_entry();
    int close_archive();
};

namespace {

// Opens the archive's file as the library does, with the large buffer given (write_buffer_bytes,
// or none), and keeps the file for the changes of the encrypted entries' headers.
voidpf ZCALLBACK open_with_large_buffer(voidpf opaque, const void* filename, int mode) {
    auto* impl = static_cast<Stream_Slot*>(opaque);
    zlib_filefunc64_def defaults;
    fill_fopen64_filefunc(&defaults);
    voidpf file = defaults.zopen64_file(defaults.opaque, filename, mode);
    if (file != nullptr && impl->write_buffer)
        std::setvbuf(static_cast<std::FILE*>(file), impl->write_buffer.get(), _IOFBF, write_buffer_bytes);
    impl->stream = static_cast<std::FILE*>(file);
    return file;
}

using detail::zip_get_le;
using detail::zip_put_le;

// Encrypted entries need version 5.1 of the format to be read.
constexpr unsigned aes_version_needed = 51;

// The extra field of an AES entry: vendor version 1 (the CRC is kept), "AE", AES-256, deflate.
std::vector<unsigned char> aes_extra_field() {
    std::vector<unsigned char> field(4 + detail::zip_aes_extra_data_bytes);
    zip_put_le(field.data(), detail::zip_aes_extra_id, 2);
    zip_put_le(field.data() + 2, detail::zip_aes_extra_data_bytes, 2);
    zip_put_le(field.data() + 4, 1, 2);
    field[6] = 'A';
    field[7] = 'E';
    field[8] = detail::zip_aes_strongest;
    zip_put_le(field.data() + 9, Z_DEFLATED, 2);
    return field;
}

// The library knows no method 99 and writes 8, so the encrypted entries' headers get 99 and
// the version needed afterwards: the local header (at header) just after the library wrote it
// (later it writes only the CRC and sizes there), the file's place kept.
bool mark_local_header(std::FILE* file, std::uint64_t header) {
    const auto back = ftello(file);
    if (back < 0) return false;
    unsigned char version[2];
    unsigned char method[2];
    zip_put_le(version, aes_version_needed, 2);
    zip_put_le(method, detail::zip_aes_method, 2);
    bool ok = fseeko(file, static_cast<off_t>(header + 4), SEEK_SET) == 0 &&
              std::fwrite(version, 1, 2, file) == 2 &&
              fseeko(file, static_cast<off_t>(header + 8), SEEK_SET) == 0 &&
              std::fwrite(method, 1, 2, file) == 2;
    return fseeko(file, back, SEEK_SET) == 0 && ok;
}

// The same in the central directory, which the library has written from central_start on, for
// the entries whose local headers begin at the places given. True when each one was found.
bool mark_central_directory(const std::string& path, std::uint64_t central_start,
                            const std::vector<std::uint64_t>& headers) {
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    if (!file) return false;
    std::size_t marked = 0;
    bool ok = fseeko(file, static_cast<off_t>(central_start), SEEK_SET) == 0;
    for (std::uint64_t at = central_start; ok;) {
        unsigned char header[46];
        if (std::fread(header, 1, sizeof header, file) != sizeof header ||
            zip_get_le(header, 4) != 0x02014b50u)
            break;
        const auto name_bytes = zip_get_le(header + 28, 2);
        std::vector<unsigned char> extra(static_cast<std::size_t>(zip_get_le(header + 30, 2)));
        const auto comment_bytes = zip_get_le(header + 32, 2);
        ok = fseeko(file, static_cast<off_t>(name_bytes), SEEK_CUR) == 0 &&
             std::fread(extra.data(), 1, extra.size(), file) == extra.size();
        const std::uint64_t local = detail::zip_central_local_offset(header, extra.data(), extra.size());
        if (ok && zip_get_le(header + 10, 2) == Z_DEFLATED &&
            std::find(headers.begin(), headers.end(), local) != headers.end()) {
            zip_put_le(header + 6, aes_version_needed, 2);
            zip_put_le(header + 10, detail::zip_aes_method, 2);
            ok = fseeko(file, static_cast<off_t>(at), SEEK_SET) == 0 &&
                 std::fwrite(header, 1, sizeof header, file) == sizeof header;
            ++marked;
        }
        at += sizeof header + name_bytes + extra.size() + comment_bytes;
        ok = ok && fseeko(file, static_cast<off_t>(at), SEEK_SET) == 0;
    }
    ok = std::fclose(file) == 0 && ok;
    return ok && marked == headers.size();
}

constexpr std::uint32_t central_signature = 0x02014b50u;
constexpr std::uint32_t zip64_end_signature = 0x06064b50u;
constexpr std::uint32_t zip64_locator_signature = 0x07064b50u;
constexpr std::uint32_t end_signature = 0x06054b50u;
// What the library writes as the version needed without zip64 extensions.
constexpr unsigned plain_version_needed = 20;

std::vector<unsigned char> central_record(const Direct_Entry& e) {
    std::vector<unsigned char> r(46 + e.name.size());
    zip_put_le(r.data(), central_signature, 4);
    zip_put_le(r.data() + 4, Zip_Write_File::version_made_by, 2);
    zip_put_le(r.data() + 6, plain_version_needed, 2);
    zip_put_le(r.data() + 8, Zip_Write_File::utf8_name_flag, 2);
    zip_put_le(r.data() + 12, e.dos_date, 4);
    zip_put_le(r.data() + 16, e.crc, 4);
    zip_put_le(r.data() + 20, e.size, 4);
    zip_put_le(r.data() + 24, e.size, 4);
    zip_put_le(r.data() + 28, e.name.size(), 2);
    zip_put_le(r.data() + 36, e.internal_attributes, 2);
    zip_put_le(r.data() + 38, e.external_attributes, 4);
    zip_put_le(r.data() + 42, e.local_header, 4);
    std::memcpy(r.data() + 46, e.name.data(), e.name.size());
    return r;
}

// The central directory the library has written from central_start on, with the records of the
// entries written past it put in at their places (by where their local headers begin), and the
// directory's end (zip64 records too, when the library wrote them) counting them.
// The entries deflated by write_file_entry (sums) get their field of the stored bytes' checksum
// at the end of their records' extra fields, each found by its local header's place, checksum and
// size.
bool add_central_records(const std::string& path, std::uint64_t central_start,
                         const std::vector<Direct_Entry>& entries, const std::vector<Stored_Sum>& sums) {
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    if (!file) return false;
    struct Close {
        std::FILE*& file;
        ~Close() {
            if (file) std::fclose(file);
        }
    } close{file};
    if (fseeko(file, 0, SEEK_END) != 0) return false;
    const auto end = ftello(file);
    if (end < 0 || static_cast<std::uint64_t>(end) < central_start) return false;
    std::vector<unsigned char> tail(static_cast<std::size_t>(static_cast<std::uint64_t>(end) - central_start));
    if (fseeko(file, static_cast<off_t>(central_start), SEEK_SET) != 0 ||
        std::fread(tail.data(), 1, tail.size(), file) != tail.size())
        return false;

    struct Record {
        std::uint64_t local;
        std::vector<unsigned char> bytes;
    };
    std::vector<Record> records;
    std::size_t at = 0;
    while (at + 46 <= tail.size() && zip_get_le(tail.data() + at, 4) == central_signature) {
        const auto name = static_cast<std::size_t>(zip_get_le(tail.data() + at + 28, 2));
        const auto extra = static_cast<std::size_t>(zip_get_le(tail.data() + at + 30, 2));
        const auto comment = static_cast<std::size_t>(zip_get_le(tail.data() + at + 32, 2));
        const std::size_t bytes = 46 + name + extra + comment;
        if (at + bytes > tail.size()) return false;
        const unsigned char* record = tail.data() + at;
        const std::uint64_t local = detail::zip_central_local_offset(record, record + 46 + name, extra);
        records.push_back({local, std::vector<unsigned char>(record, record + bytes)});
        at += bytes;
        std::uint64_t compressed = zip_get_le(record + 20, 4);
        std::uint64_t size = zip_get_le(record + 24, 4);
        if (sums.empty() || zip_get_le(record + 10, 2) != Z_DEFLATED ||
            !detail::zip_central_sizes(compressed, size, record + 46 + name, extra))
            continue;
        const auto crc = static_cast<std::uint32_t>(zip_get_le(record + 16, 4));
        const auto sum = std::find_if(sums.begin(), sums.end(), [&](const Stored_Sum& s) {
            return s.local_header == local && s.crc == crc && s.size == size;
        });
        if (sum == sums.end()) continue;
        const std::vector<unsigned char> field =
            detail::zip_stored_sum_field(sum->stored_crc, sum->crc, sum->size);
        if (extra + field.size() > 0xFFFF) continue;
        std::vector<unsigned char>& kept = records.back().bytes;
        kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(46 + name + extra), field.begin(),
                    field.end());
        zip_put_le(kept.data() + 30, extra + field.size(), 2);
    }
    for (const Direct_Entry& e : entries)
        records.push_back({e.local_header, central_record(e)});
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return a.local < b.local; });
    std::vector<unsigned char> rest(tail.begin() + static_cast<std::ptrdiff_t>(at), tail.end());
    std::uint64_t directory_bytes = 0;
    for (const Record& r : records)
        directory_bytes += r.bytes.size();

    const std::uint64_t added = entries.size();
    std::size_t end_at = 0;
    bool zip64 = false;
    if (rest.size() >= 56 && zip_get_le(rest.data(), 4) == zip64_end_signature) {
        zip64 = true;
        const std::uint64_t record_bytes = 12 + zip_get_le(rest.data() + 4, 8);
        if (record_bytes < 56 || record_bytes + 20 > rest.size()) return false;
        unsigned char* record = rest.data();
        zip_put_le(record + 24, zip_get_le(record + 24, 8) + added, 8);
        zip_put_le(record + 32, zip_get_le(record + 32, 8) + added, 8);
        zip_put_le(record + 40, directory_bytes, 8);
        unsigned char* locator = rest.data() + record_bytes;
        if (zip_get_le(locator, 4) != zip64_locator_signature) return false;
        zip_put_le(locator + 8, central_start + directory_bytes, 8);
        end_at = static_cast<std::size_t>(record_bytes + 20);
    }
    if (end_at + 22 > rest.size() || zip_get_le(rest.data() + end_at, 4) != end_signature) return false;
    unsigned char* end_record = rest.data() + end_at;
    for (int field : {8, 10}) {
        const std::uint64_t count = zip_get_le(end_record + field, 2);
        if (count == 0xFFFF) continue;
        if (count + added >= 0xFFFF && !zip64) return false;
        zip_put_le(end_record + field, std::min<std::uint64_t>(count + added, 0xFFFF), 2);
    }
    if (directory_bytes >= 0xFFFFFFFFull && !zip64) return false;
    zip_put_le(end_record + 12, std::min<std::uint64_t>(directory_bytes, 0xFFFFFFFFull), 4);

    if (fseeko(file, static_cast<off_t>(central_start), SEEK_SET) != 0) return false;
    for (const Record& r : records)
        if (std::fwrite(r.bytes.data(), 1, r.bytes.size(), file) != r.bytes.size()) return false;
    if (std::fwrite(rest.data(), 1, rest.size(), file) != rest.size()) return false;
    const int closed = std::fclose(file);
    file = nullptr;
    return closed == 0;
}

// Stored entries this large have their pieces sent on to the disk as they are written; a smaller
// one is a piece or two, with nothing to overlap the wait with.
constexpr std::size_t written_back_from = std::size_t{16} << 20;

// Writes n bytes at offset, whole, in pieces of a few MiB; false with errno set when it cannot.
// write_back: each piece's writing to the disk is started once it is written.
bool write_whole_at(int fd, const unsigned char* data, std::size_t n, std::uint64_t offset,
                    bool write_back = false) {
    constexpr std::size_t piece = std::size_t{8} << 20;
    while (n > 0) {
        const ssize_t done = ::pwrite(fd, data, std::min(n, piece), static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            if (done == 0) errno = EIO;
            return false;
        }
        const auto written = static_cast<std::size_t>(done);
        // The piece's writing to the disk started now, while the next is copied: the archive's
        // fsync after its close then waits for less (59 MB: 43 to 56 ms against 57 to 97).
        // Only a start: a failure shows in that fsync.
        if (write_back)
            sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(written),
                            SYNC_FILE_RANGE_WRITE);
        data += written;
        n -= written;
        offset += written;
    }
    return true;
}

} // namespace

void Zip_Write_File::Impl::pass_on(unsigned char* data, std::size_t n) {
    if (n == 0) return;
    if (n > largest_entry_size - aes->stored_bytes || !aes->cipher.apply(data, n) ||
        !aes->mac.update(data, n) || zipWriteInFileInZip(handle, data, static_cast<unsigned>(n)) != ZIP_OK)
        throw std::runtime_error("write_file");
    aes->stored_bytes += n;
}

void Zip_Write_File::Impl::write_aes(const unsigned char* data, std::size_t n, int flush) {
    z_stream& z = aes->deflater;
    z.next_in = const_cast<unsigned char*>(data);
    z.avail_in = static_cast<uInt>(n);
    for (;;) {
        z.next_out = aes->out.data();
        z.avail_out = static_cast<uInt>(aes->out.size());
        const int result = deflate(&z, flush);
        if (result == Z_STREAM_ERROR) throw std::runtime_error("write_file");
        pass_on(aes->out.data(), aes->out.size() - z.avail_out);
        if (flush == Z_FINISH ? result == Z_STREAM_END : z.avail_in == 0 && z.avail_out != 0) break;
    }
    if (flush != Z_FINISH) {
        aes->crc = zip_checksum(data, n, static_cast<std::uint32_t>(aes->crc));
        aes->plain_bytes += n;
    }
}

// The deflated stream's end, the authentication code, then the library's own end of the entry
// with the size and CRC of the data given.
void Zip_Write_File::Impl::finish_aes_entry() {
    if (!aes) return;
    // Done or failed, the entry is over: a failure is not tried again when the archive closes.
    struct Forget {
        std::unique_ptr<Aes_Entry>& entry;
        ~Forget() { entry.reset(); }
    } forget{aes};
    write_aes(nullptr, 0, Z_FINISH);
    unsigned char code[detail::zip_aes_mac_bytes];
    if (!aes->mac.finish(code) || detail::zip_aes_mac_bytes > largest_entry_size - aes->stored_bytes ||
        zipWriteInFileInZip(handle, code, sizeof code) != ZIP_OK ||
        zipCloseFileInZipRaw64(handle, aes->plain_bytes, aes->crc) != ZIP_OK)
        throw std::runtime_error("write_file");
}

bool Zip_Write_File::Impl::drop_prefill() {
    if (prefilled_end == 0) return true;
    prefilled_end = 0;
    std::FILE* stream = file.stream;
    if (!stream || std::fflush(stream) != 0) return false;
    const auto end = ftello(stream);
    return end >= 0 && ftruncate(fileno(stream), static_cast<off_t>(end)) == 0;
}

int Zip_Write_File::Impl::close_archive() {
    aes.reset();
    if (!drop_prefill()) {
        zipClose(handle, nullptr);
        return ZIP_ERRNO;
    }
    if (aes_headers.empty() && direct.empty() && sums.empty()) return zipClose(handle, nullptr);
    // An entry left open is closed first, so that the central directory starts where the
    // file now ends.
    zipCloseFileInZip(handle);
    const auto central_start = file.stream ? ftello(file.stream) : -1;
    int result = zipClose(handle, nullptr);
    if (result == ZIP_OK && !aes_headers.empty() &&
        (central_start < 0 ||
         !mark_central_directory(path, static_cast<std::uint64_t>(central_start), aes_headers)))
        result = ZIP_ERRNO;
    if (result == ZIP_OK && (!direct.empty() || !sums.empty()) &&
        (central_start < 0 ||
         !add_central_records(path, static_cast<std::uint64_t>(central_start), direct, sums)))
        result = ZIP_ERRNO;
    return result;
}

Zip_Write_File::Zip_Write_File(const UnicodeString& path, bool create, const char* password)
    : impl_(std::make_unique<Impl>()) {
    if (password) impl_->password = std::string(password);
    impl_->path = path.to_utf8();
    impl_->created = create;
    zlib_filefunc64_def functions;
    fill_fopen64_filefunc(&functions);
    functions.zopen64_file = open_with_large_buffer;
    functions.opaque = &impl_->file;
    impl_->handle = zipOpen2_64(impl_->path.c_str(), create ? APPEND_STATUS_CREATE : APPEND_STATUS_ADDINZIP,
                                nullptr, &functions);
    if (!impl_->handle) throw std::runtime_error("zipOpen");
}

Zip_Write_File::~Zip_Write_File() {
    if (!impl_->handle) return;
    try {
        impl_->finish_aes_entry();
    } catch (const std::runtime_error&) {
        // Errors are lost here, as the header says; the archive is still closed.
    }
    impl_->close_archive();
}

void Zip_Write_File::close() {
    if (!impl_->handle) return;
    std::optional<std::runtime_error> failed;
    try {
        impl_->finish_aes_entry();
    } catch (const std::runtime_error& e) {
        failed = e;
    }
    const int result = impl_->close_archive();
    impl_->handle = nullptr;
    if (failed) throw *failed;
    if (result != ZIP_OK) throw std::runtime_error("zipClose");
}

namespace {

// An entry without a time of its own is dated when it is written (local time, as zip tools show
// it); a date of zeros reads as 1980-00-00.
zip_fileinfo entry_file_info(const Zip_Entry_Info* info) {
    zip_fileinfo file_info{};
    if (info) {
        file_info.tmz_date = {info->seconds, info->minutes, info->hours, info->day, info->month, info->year};
        file_info.internal_fa = info->internal_attributes;
        file_info.external_fa = info->external_attributes;
    }
    if (!info || (info->year == 0 && info->day == 0)) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        if (localtime_r(&now, &local) != nullptr)
            file_info.tmz_date = {static_cast<unsigned>(local.tm_sec), static_cast<unsigned>(local.tm_min),
                                  static_cast<unsigned>(local.tm_hour), static_cast<unsigned>(local.tm_mday),
                                  static_cast<unsigned>(local.tm_mon), static_cast<unsigned>(local.tm_year + 1900)};
    }
    return file_info;
}

// The DOS form of a date, as the library makes it: years from 1980, or from 1900 when given so.
std::uint32_t dos_date_of(const tm_zip& t) {
    std::uint32_t year = t.tm_year;
    if (year >= 1980)
        year -= 1980;
    else if (year >= 80)
        year -= 80;
    return ((t.tm_mday + 32 * (t.tm_mon + 1) + 512 * year) << 16) | (t.tm_sec / 2 + 32 * t.tm_min + 2048 * t.tm_hour);
}

} // namespace

void Zip_Write_File::begin_entry(const char* name, const Zip_Entry_Info* info) {
    begin_entry_with_password(name, impl_->password ? impl_->password->c_str() : nullptr, info);
}

void Zip_Write_File::begin_entry_with_password(const char* name, const char* password,
                                               const Zip_Entry_Info* info) {
    if (!impl_->handle) throw std::runtime_error("begin_write_file");
    impl_->finish_aes_entry();
    if (!impl_->drop_prefill()) throw std::runtime_error("begin_write_file");
    const zip_fileinfo file_info = entry_file_info(info);
    if (password && *password) {
        begin_aes_entry(name ? name : "", password, &file_info);
        return;
    }
    const int result = zipOpenNewFileInZip4_64(impl_->handle, name ? name : "", &file_info,
                                               nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, compression_level,
                                               0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                               version_made_by, utf8_name_flag, 0);
    if (result != ZIP_OK) throw std::runtime_error("begin_write_file");
    entry_bytes_ = 0;
}

// The entry starts with the salt and the password verifier; where the keys, the deflater or
// the salt cannot be had the entry is refused, never written in the clear.
void Zip_Write_File::begin_aes_entry(const char* name, const char* password, const void* file_info) {
    auto entry = std::make_unique<Aes_Entry>();
    constexpr int strength = detail::zip_aes_strongest;
    unsigned char salt[32];
    const std::size_t salt_bytes = detail::zip_aes_salt_bytes(strength);
    detail::Zip_Aes_Keys keys;
    if (!impl_->file.stream || !detail::zip_aes_random_salt(salt, salt_bytes) ||
        !detail::derive_zip_aes_keys(password, salt, strength, keys) ||
        !entry->cipher.start(keys.cipher_key) || !entry->mac.start(keys.mac_key) ||
        deflateInit2(&entry->deflater, compression_level, Z_DEFLATED, -MAX_WBITS, DEF_MEM_LEVEL,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("begin_write_file");
    entry->deflater_ready = true;
    const std::vector<unsigned char> extra = aes_extra_field();
    // Bit 0 marks the entry encrypted; the library's own (traditional) encryption stays off.
    const int result = zipOpenNewFileInZip4_64(
        impl_->handle, name, static_cast<const zip_fileinfo*>(file_info), extra.data(),
        static_cast<uInt>(extra.size()), extra.data(), static_cast<uInt>(extra.size()), nullptr, Z_DEFLATED,
        compression_level, 1, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, version_made_by,
        utf8_name_flag | 1, 0);
    if (result != ZIP_OK) throw std::runtime_error("begin_write_file");
    // The library has just written the local header; it ends where the file now ends.
    const auto end = ftello(impl_->file.stream);
    const std::uint64_t header_bytes = 30 + std::strlen(name) + extra.size();
    if (end < 0 || static_cast<std::uint64_t>(end) < header_bytes ||
        !mark_local_header(impl_->file.stream, static_cast<std::uint64_t>(end) - header_bytes)) {
        zipCloseFileInZipRaw64(impl_->handle, 0, 0);
        throw std::runtime_error("begin_write_file");
    }
    impl_->aes_headers.push_back(static_cast<std::uint64_t>(end) - header_bytes);
    impl_->aes = std::move(entry);
    // Salt and verifier go as they are, outside the cipher and the code.
    if (zipWriteInFileInZip(impl_->handle, salt, static_cast<unsigned>(salt_bytes)) != ZIP_OK ||
        zipWriteInFileInZip(impl_->handle, keys.verifier, sizeof keys.verifier) != ZIP_OK)
        throw std::runtime_error("begin_write_file");
    impl_->aes->stored_bytes = salt_bytes + sizeof keys.verifier;
    entry_bytes_ = 0;
}

void Zip_Write_File::begin_stored_entry(const char* name, const Zip_Entry_Info* info) {
    if (!impl_->handle) throw std::runtime_error("begin_write_file");
    impl_->finish_aes_entry();
    if (!impl_->drop_prefill()) throw std::runtime_error("begin_write_file");
    const zip_fileinfo file_info = entry_file_info(info);
    const int result = zipOpenNewFileInZip4_64(
        impl_->handle, name ? name : "", &file_info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0, -MAX_WBITS,
        DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, version_made_by, utf8_name_flag, 0);
    if (result != ZIP_OK) throw std::runtime_error("begin_write_file");
    entry_bytes_ = 0;
}

void Zip_Write_File::write_stored_entry(const char* name, const void* data, std::size_t n,
                                        const Zip_Entry_Info* info) {
    if (!impl_->handle) throw std::runtime_error("begin_write_file");
    if (n > largest_entry_size || (n > 0 && !data)) throw std::runtime_error("write_file");
    impl_->finish_aes_entry();
    // The entry before is finished (none open is no failure).
    if (const int closed = zipCloseFileInZip(impl_->handle); closed != ZIP_OK && closed != ZIP_PARAMERROR)
        throw std::runtime_error("write_file");
    const std::string entry_name = name ? name : "";
    const std::uint64_t header_bytes = 30 + entry_name.size();
    std::FILE* stream = impl_->file.stream;
    const auto start = stream ? ftello(stream) : -1;
    // Where the entry's places would need zip64 records, or in an archive added to, the library
    // writes it.
    if (!impl_->created || start < 0 || entry_name.size() > 0xFFFF ||
        static_cast<std::uint64_t>(start) + header_bytes + n >= 0xFFFFFFFFull) {
        begin_stored_entry(name, info);
        write(data, n);
        return;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    const auto at = static_cast<std::uint64_t>(start);
    // The CRC on a thread of its own while the bytes are written (one pass over them each), by
    // carry-less multiplication where the processor has it: the library's tables summed a
    // project's 59 MB cache in 17 to 26 ms of processor time (this in 6), which a machine of two
    // processors takes from the save.
    std::uint32_t crc = 0;
    std::jthread crc_thread;
    constexpr std::size_t crc_beside_bytes = std::size_t{1} << 20;
    if (n >= crc_beside_bytes) {
        try {
            crc_thread = std::jthread([&crc, bytes, n] { crc = zip_checksum(bytes, n); });
        } catch (const std::system_error&) {
        }
    }
    if (!crc_thread.joinable()) crc = zip_checksum(bytes, n);
    if (std::fflush(stream) != 0) throw std::runtime_error("write_file");
    const int fd = fileno(stream);
    // What the archive holds before the entry (the model files) goes to the disk beside it.
    const bool write_back = n >= written_back_from;
    if (write_back) sync_file_range(fd, 0, static_cast<off_t>(at), SYNC_FILE_RANGE_WRITE);
    // The bytes first, past the room of the header, which follows once the CRC is known.
    if (!write_whole_at(fd, bytes, n, at + header_bytes, write_back)) throw std::runtime_error("write_file");
    if (crc_thread.joinable()) crc_thread.join();
    const zip_fileinfo file_info = entry_file_info(info);
    Direct_Entry entry;
    entry.name = entry_name;
    entry.local_header = at;
    entry.crc = crc;
    entry.size = static_cast<std::uint32_t>(n);
    entry.dos_date = dos_date_of(file_info.tmz_date);
    entry.external_attributes = static_cast<std::uint32_t>(file_info.external_fa);
    entry.internal_attributes = static_cast<std::uint16_t>(file_info.internal_fa);
    std::vector<unsigned char> header(static_cast<std::size_t>(header_bytes));
    zip_put_le(header.data(), 0x04034b50u, 4);
    zip_put_le(header.data() + 4, plain_version_needed, 2);
    zip_put_le(header.data() + 6, utf8_name_flag, 2);
    zip_put_le(header.data() + 10, entry.dos_date, 4);
    zip_put_le(header.data() + 14, entry.crc, 4);
    zip_put_le(header.data() + 18, entry.size, 4);
    zip_put_le(header.data() + 22, entry.size, 4);
    zip_put_le(header.data() + 26, entry_name.size(), 2);
    std::memcpy(header.data() + 30, entry_name.data(), entry_name.size());
    if (!write_whole_at(fd, header.data(), header.size(), at) ||
        fseeko(stream, static_cast<off_t>(at + header_bytes + n), SEEK_SET) != 0)
        throw std::runtime_error("write_file");
    // The room taken ahead past the entry is cut off (all before its end is written over).
    const std::uint64_t end = at + header_bytes + n;
    const bool past_end = impl_->prefilled_end > end;
    impl_->prefilled_end = 0;
    if (past_end && ftruncate(fd, static_cast<off_t>(end)) != 0) throw std::runtime_error("write_file");
    impl_->direct.push_back(std::move(entry));
    entry_bytes_ = 0;
}

void Zip_Write_File::prepare_stored_entry(const char* name, std::uint64_t expected,
                                          const std::atomic<bool>& stop) {
    if (!impl_->handle || !impl_->created) return;
    impl_->finish_aes_entry();
    if (const int closed = zipCloseFileInZip(impl_->handle); closed != ZIP_OK && closed != ZIP_PARAMERROR)
        throw std::runtime_error("write_file");
    std::FILE* stream = impl_->file.stream;
    // A failure here is the entry's own write's to report.
    if (!stream || std::fflush(stream) != 0) return;
    const auto start = ftello(stream);
    const std::size_t name_bytes = name ? std::strlen(name) : 0;
    expected = std::min(expected, largest_entry_size);
    if (start < 0 || name_bytes > 0xFFFF ||
        static_cast<std::uint64_t>(start) + 30 + name_bytes + expected >= 0xFFFFFFFFull)
        return;
    const std::uint64_t from = static_cast<std::uint64_t>(start) + 30 + name_bytes;
    constexpr std::size_t piece = std::size_t{1} << 20;
    const std::unique_ptr<unsigned char[]> zeros(new (std::nothrow) unsigned char[piece]());
    if (!zeros) return;
    const int fd = fileno(stream);
    // What the archive holds so far is as it will stay (the entries before are closed): its
    // writing to the disk starts now, while the cache is still being made, not with the cache's
    // (the railway sample's 4.3 MB of model file: the archive's fsync then waits for that much
    // less). Only a start: a failure shows in that fsync.
    if (expected >= written_back_from) sync_file_range(fd, 0, start, SYNC_FILE_RANGE_WRITE);
    std::uint64_t done = 0;
    while (done < expected && !stop.load(std::memory_order_relaxed)) {
        const ssize_t wrote = ::pwrite(
            fd, zeros.get(), static_cast<std::size_t>(std::min<std::uint64_t>(piece, expected - done)),
            static_cast<off_t>(from + done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) break;
        done += static_cast<std::uint64_t>(wrote);
        impl_->prefilled_end = from + done;
    }
}

void Zip_Write_File::write(const void* data, std::size_t n) {
    if (n == 0) return;
    if (!impl_->handle || !data || n > largest_entry_size - entry_bytes_)
        throw std::runtime_error("write_file");
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t done = 0; done < n;) {
        const std::size_t piece = std::min(n - done, piece_size);
        ++library_writes_;
        if (impl_->aes)
            impl_->write_aes(bytes + done, piece, Z_NO_FLUSH);
        else if (zipWriteInFileInZip(impl_->handle, bytes + done, static_cast<unsigned>(piece)) != ZIP_OK)
            throw std::runtime_error("write_file");
        done += piece;
    }
    entry_bytes_ += n;
}

void Zip_Write_File::write_text_entry(const char* name, const UnicodeString& text, bool with_bom) {
    begin_entry(name);
    std::string bytes;
    bytes.reserve(2 * static_cast<std::size_t>(text.length()) + 2);
    if (with_bom) bytes += "\xFF\xFE";
    for (char16_t unit : text.view()) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    write(bytes.data(), bytes.size());
}

void Zip_Write_File::write_file(const UnicodeString& path, Progress_Bar* progress, int step) {
    const auto buffer = piece_buffer(piece_size);
    if (!buffer) throw std::runtime_error("write_whole_file");
    const std::unique_ptr<std::FILE, File_Closer> file(std::fopen(path.to_utf8().c_str(), "rb"));
    if (!file) throw std::runtime_error("write_whole_file");
    for (;;) {
        const std::size_t got = std::fread(buffer.get(), 1, piece_size, file.get());
        // A read error would otherwise end the copy early and look like success.
        if (std::ferror(file.get())) throw std::runtime_error("write_whole_file");
        write(buffer.get(), got);
        if (progress) progress->advance(step);
        if (got < piece_size) break;
    }
}

namespace {

// What the deflating of a file's entry works in: pieces of this size, each deflated on its own
// with the window of input before it as its dictionary, on at most a few threads.
constexpr std::size_t deflate_piece_bytes = std::size_t{1} << 20;
constexpr std::size_t deflate_window_bytes = std::size_t{1} << MAX_WBITS;
constexpr unsigned most_deflate_threads = 4;

struct Deflated_Piece {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    // The input just before the piece, as the stream's window there.
    const unsigned char* dictionary = nullptr;
    std::size_t dictionary_size = 0;
    // The stream's last piece ends it; the others end on a byte boundary (a sync flush), so that
    // the next piece's bytes follow as the same stream's.
    bool last = false;
    // The deflated bytes: room for the worst case, left untouched past what is written.
    std::unique_ptr<unsigned char[]> out;
    std::size_t out_size = 0;
    uLong crc = 0;
    // The CRC of the deflated bytes, as they are stored.
    std::uint32_t stored_crc = 0;
    // The first block's bytes read as text (as the library marks an entry).
    bool text = false;
    bool ok = false;
};

void deflate_piece(Deflated_Piece& piece) {
    z_stream z{};
    if (deflateInit2(&z, Zip_Write_File::compression_level, Z_DEFLATED, -MAX_WBITS, DEF_MEM_LEVEL,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    bool ok = piece.dictionary_size == 0 ||
              deflateSetDictionary(&z, piece.dictionary, static_cast<uInt>(piece.dictionary_size)) == Z_OK;
    // Room for the whole piece in one call: the bound, the flush's empty block and some.
    const std::size_t room = deflateBound(&z, static_cast<uLong>(piece.size)) + 64;
    piece.out.reset(new (std::nothrow) unsigned char[room]);
    ok = ok && piece.out != nullptr;
    z.next_in = const_cast<unsigned char*>(piece.data);
    z.avail_in = static_cast<uInt>(piece.size);
    z.next_out = piece.out.get();
    z.avail_out = piece.out ? static_cast<uInt>(room) : 0;
    if (ok) {
        const int result = deflate(&z, piece.last ? Z_FINISH : Z_SYNC_FLUSH);
        ok = piece.last ? result == Z_STREAM_END : result == Z_OK && z.avail_in == 0 && z.avail_out != 0;
    }
    piece.out_size = piece.out ? room - z.avail_out : 0;
    piece.text = z.data_type == Z_TEXT;
    deflateEnd(&z);
    piece.crc = zip_checksum(piece.data, piece.size);
    piece.stored_crc = zip_checksum(piece.out.get(), piece.out_size);
    piece.ok = ok;
}

// Deflates the pieces, on a few threads when there are several of them (here alone when none
// can be had).
void deflate_pieces(std::vector<Deflated_Piece>& pieces) {
    std::atomic<std::size_t> next{0};
    const auto work = [&pieces, &next] {
        for (std::size_t k = next++; k < pieces.size(); k = next++)
            deflate_piece(pieces[k]);
    };
    // The processors this process may run on (a pinned or confined one has fewer than the machine).
    const unsigned hardware = usable_processor_count();
    const auto helpers = static_cast<unsigned>(
        std::min<std::size_t>(std::min(hardware, most_deflate_threads), pieces.size()) - 1);
    std::vector<std::jthread> threads;
    for (unsigned t = 0; t < helpers; ++t) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
}

} // namespace

void Zip_Write_File::write_file_entry(const char* name, const UnicodeString& path, Progress_Bar* progress,
                                      int step) {
    if (!impl_->handle) throw std::runtime_error("begin_write_file");
    if (impl_->password) {
        begin_entry(name);
        write_file(path, progress, step);
        return;
    }
    const std::unique_ptr<std::FILE, File_Closer> file(std::fopen(path.to_utf8().c_str(), "rb"));
    if (!file) throw std::runtime_error("write_whole_file");
    write_deflated_entry(
        name,
        [&file](unsigned char* out, std::size_t n) {
            const std::size_t got = std::fread(out, 1, n, file.get());
            if (std::ferror(file.get())) throw std::runtime_error("write_whole_file");
            return got;
        },
        progress, step);
}

bool Zip_Write_File::write_entry_deflated_from(Zip_File& source, const char* name, Progress_Bar* progress,
                                               int step) {
    if (!impl_->handle) throw std::runtime_error("begin_write_file");
    if (impl_->password) return copy_current_entry(source, name);
    const std::uint64_t expected = source.entry_size();
    std::uint64_t copied = 0;
    bool failed = false;
    write_deflated_entry(
        name,
        [&](unsigned char* out, std::size_t n) {
            // A read that fails ends the entry here; the caller is told, and drops the archive.
            const std::size_t got = failed ? 0 : source.read(out, n);
            failed = failed || source.read_failed();
            copied += got;
            return got;
        },
        progress, step);
    source.close_entry();
    return !failed && !source.read_failed() && copied == expected;
}

void Zip_Write_File::write_deflated_entry(const char* name,
                                          const std::function<std::size_t(unsigned char*, std::size_t)>& read,
                                          Progress_Bar* progress, int step) {
    const auto buffer = piece_buffer(piece_size + deflate_window_bytes);
    if (!buffer) throw std::runtime_error("write_whole_file");
    impl_->finish_aes_entry();
    // The buffer holds the window kept from the piece before, then the piece read.
    unsigned char* const read_at = buffer.get() + deflate_window_bytes;
    std::size_t window = 0;
    uLong crc = crc32(0, nullptr, 0);
    std::uint32_t stored_crc = 0;
    std::uint64_t total = 0;
    // Where the entry's local header begins: its central record gets the stored bytes' checksum
    // at the close (in a new archive only, whose places are the file's own; -1: none).
    off_t local_header = -1;
    bool opened = false;
    std::size_t got = read(read_at, piece_size);
    for (;;) {
        // A full piece may be the file's last: the stream then ends with an empty last piece.
        const bool last = got < piece_size;
        if (got > largest_entry_size - total) throw std::runtime_error("write_file");
        std::vector<Deflated_Piece> pieces;
        std::size_t from = 0;
        do {
            Deflated_Piece piece;
            piece.data = read_at + from;
            piece.size = std::min(deflate_piece_bytes, got - from);
            piece.dictionary_size = from == 0 ? window : std::min(from, deflate_window_bytes);
            piece.dictionary = piece.data - piece.dictionary_size;
            from += piece.size;
            piece.last = last && from == got;
            pieces.push_back(std::move(piece));
        } while (from < got);
        deflate_pieces(pieces);
        if (!opened) {
            // Raw: the deflated bytes are made here and written as they are. The entry is marked
            // text as the library marks it, by its first block.
            zip_fileinfo file_info = entry_file_info(nullptr);
            file_info.internal_fa = pieces.front().text ? 1 : 0;
            if (!impl_->drop_prefill()) throw std::runtime_error("begin_write_file");
            // The entry before is closed first, so that this one's header begins where the file
            // now ends.
            if (const int closed = zipCloseFileInZip(impl_->handle);
                closed != ZIP_OK && closed != ZIP_PARAMERROR)
                throw std::runtime_error("begin_write_file");
            if (impl_->created && impl_->file.stream != nullptr) local_header = ftello(impl_->file.stream);
            if (zipOpenNewFileInZip4_64(impl_->handle, name ? name : "", &file_info, nullptr, 0, nullptr, 0,
                                        nullptr, Z_DEFLATED, compression_level, 1, -MAX_WBITS, DEF_MEM_LEVEL,
                                        Z_DEFAULT_STRATEGY, nullptr, 0, version_made_by, utf8_name_flag,
                                        0) != ZIP_OK)
                throw std::runtime_error("begin_write_file");
            opened = true;
            entry_bytes_ = 0;
        }
        for (const Deflated_Piece& piece : pieces) {
            if (!piece.ok) throw std::runtime_error("write_file");
            ++library_writes_;
            if (piece.out_size != 0 &&
                zipWriteInFileInZip(impl_->handle, piece.out.get(), static_cast<unsigned>(piece.out_size)) !=
                    ZIP_OK)
                throw std::runtime_error("write_file");
            crc = crc32_combine(crc, piece.crc, static_cast<z_off_t>(piece.size));
            stored_crc = zip_checksum_joined(stored_crc, piece.stored_crc, piece.out_size);
        }
        total += got;
        if (progress) progress->advance(step);
        if (last) break;
        window = std::min(got, deflate_window_bytes);
        std::memmove(buffer.get() + deflate_window_bytes - window, read_at + got - window, window);
        got = read(read_at, piece_size);
    }
    if (zipCloseFileInZipRaw64(impl_->handle, total, crc) != ZIP_OK) throw std::runtime_error("write_file");
    if (local_header >= 0)
        impl_->sums.push_back(
            {static_cast<std::uint64_t>(local_header), static_cast<std::uint32_t>(crc), total, stored_crc});
    entry_bytes_ = total;
}

bool Zip_Write_File::copy_entry(Zip_File& source, const char* name) {
    return source.find_entry(name) && copy_current_entry(source, name);
}

bool Zip_Write_File::copy_current_entry(Zip_File& source, const char* name) {
    const std::uint64_t expected = source.entry_size();
    begin_entry(name);
    const auto buffer = piece_buffer(piece_size);
    if (!buffer) throw std::runtime_error("write_file");
    std::uint64_t copied = 0;
    for (;;) {
        const std::size_t got = source.read(buffer.get(), piece_size);
        write(buffer.get(), got);
        copied += got;
        if (got < piece_size) break;
    }
    source.close_entry();
    return !source.read_failed() && copied == expected;
}
