#include "core/zip_file.h"

#include <unzip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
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

long ZCALLBACK memory_seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* source = static_cast<Memory_Source*>(stream);
    ZPOS64_T base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        base = 0;
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        base = source->position;
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        base = source->size;
        break;
    default:
        return -1;
    }
    if (offset > source->size || base > source->size - offset) return -1;
    source->position = static_cast<std::size_t>(base + offset);
    return 0;
}

int ZCALLBACK memory_close(voidpf, voidpf) {
    return 0;
}

int ZCALLBACK memory_error(voidpf, voidpf) {
    return 0;
}

// The library here gives 0xFFFFFFFF, the zip64 marker, as the size of every entry
// of 4 GiB or more instead of its size, and cannot read such entries; the sizes of
// this class are 32-bit anyway. So the marker and anything above are refused.
constexpr std::uint64_t largest_entry_size = 0xFFFFFFFEull;

// A relative path below the target folder from an entry name, or nothing when the
// name could lead outside it. Both slashes separate parts, as archives written on
// Windows use either.
std::optional<std::filesystem::path> safe_relative_path(const char* name) {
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

struct Zip_File::Impl {
    unzFile handle = nullptr;
    std::optional<std::string> password;
    Memory_Source memory;

    const char* password_or_null() const { return password ? password->c_str() : nullptr; }
};

Zip_File::Zip_File(const UnicodeString& path, const char* password)
    : impl_(std::make_unique<Impl>()), path_(path) {
    if (password) impl_->password = std::string(password);
    if (!path.is_empty()) {
        impl_->handle = unzOpen64(path.to_utf8().c_str());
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

void Zip_File::read_directory() {
    if (!impl_->handle) {
        error_text_ = "cannot open the archive";
        return;
    }
    unz_global_info64 info{};
    if (unzGetGlobalInfo64(impl_->handle, &info) != UNZ_OK || info.number_entry > 0xFFFFFFFFull) {
        unzClose(impl_->handle);
        impl_->handle = nullptr;
        error_text_ = "cannot read the archive's directory";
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
    return unzGoToFirstFile(impl_->handle) == UNZ_OK && read_entry_info();
}

bool Zip_File::next_entry() {
    close_entry();
    if (!impl_->handle || entry_count_ == 0) return false;
    return unzGoToNextFile(impl_->handle) == UNZ_OK && read_entry_info();
}

bool Zip_File::find_entry(const char* name) {
    close_entry();
    if (!impl_->handle || entry_count_ == 0 || !name) return false;
    // 2 asks the library for its case-insensitive comparison; its default is
    // case-sensitive on this platform.
    if (unzLocateFile(impl_->handle, name, 2) != UNZ_OK) {
        error_text_ = std::string("no entry ") + name;
        return false;
    }
    return read_entry_info();
}

bool Zip_File::read_entry_info() {
    if (!impl_->handle) return false;
    unz_file_info64 info{};
    char name[name_capacity] = {};
    if (unzGetCurrentFileInfo64(impl_->handle, &info, name, name_capacity - 1, nullptr, 0, nullptr, 0) !=
        UNZ_OK) {
        error_text_ = "cannot read the entry's information";
        return false;
    }
    // The library leaves the name unterminated when it fills the buffer.
    name[std::min<std::size_t>(info.size_filename, name_capacity - 1)] = 0;
    std::memcpy(entry_name_, name, name_capacity);
    if (info.uncompressed_size > largest_entry_size) {
        error_text_ = std::string("entry ") + name + " is 4 GiB or larger and cannot be read";
        entry_size_ = 0;
        return false;
    }
    entry_size_ = static_cast<std::uint32_t>(info.uncompressed_size);
    entry_time_ = {info.tmu_date.tm_sec,  info.tmu_date.tm_min, info.tmu_date.tm_hour,
                   info.tmu_date.tm_mday, info.tmu_date.tm_mon, info.tmu_date.tm_year};
    entry_dos_date_ = static_cast<std::uint32_t>(info.dosDate);
    internal_attributes_ = static_cast<std::uint32_t>(info.internal_fa);
    external_attributes_ = static_cast<std::uint32_t>(info.external_fa);
    compression_method_ = static_cast<std::uint32_t>(info.compression_method);
    entry_flags_ = static_cast<std::uint32_t>(info.flag);
    compressed_size_ = info.compressed_size;
    return true;
}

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
    const auto refuse = [this](const std::string& why) {
        error_text_ = why;
        return false;
    };
    std::uint32_t walked = 0;
    for (bool more = first_entry(); more; more = next_entry()) {
        ++walked;
        const std::string name = entry_name_;
        std::string folded = name;
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (const auto [at, added] = names.emplace(folded, name); !added) {
            close_entry();
            return refuse("the archive holds two entries named \"" + at->second + "\"");
        }
        if (!entry_size_possible())
            return refuse("the entry \"" + name + "\" claims " + std::to_string(entry_size_) +
                          " bytes, more than its " + std::to_string(compressed_size_) +
                          " stored bytes can give");
        // Raw: the library reads the local record and stops where the data begins.
        int method = -1;
        int level = 0;
        if (unzOpenCurrentFile2(impl_->handle, &method, &level, 1) != UNZ_OK) continue;
        const std::uint64_t begin = unzGetCurrentFileZStreamPos64(impl_->handle);
        unzCloseCurrentFile(impl_->handle);
        ranges.push_back({begin, begin + compressed_size_, name});
    }
    close_entry();
    // An entry the directory walk could not pass (4 GiB or more, a broken record) ends it early.
    if (walked != entry_count_) return false;
    std::sort(ranges.begin(), ranges.end(),
              [](const Data_Range& a, const Data_Range& b) { return a.begin < b.begin; });
    for (std::size_t i = 1; i < ranges.size(); ++i)
        if (ranges[i].begin < ranges[i - 1].end || ranges[i].begin == ranges[i - 1].begin)
            return refuse("the entries \"" + ranges[i - 1].name + "\" and \"" + ranges[i].name +
                          "\" share their data");
    return true;
}

bool Zip_File::entry_size_possible() const {
    constexpr std::uint64_t deflate_largest_ratio = 1032;
    if (archive_bytes_ != 0 && compressed_size_ > archive_bytes_) return false;
    if (compression_method_ == 0) return entry_size_ <= compressed_size_;
    return entry_size_ <= compressed_size_ * deflate_largest_ratio + 1024;
}

bool Zip_File::open_entry() {
    return open_entry_with_password(impl_->password_or_null());
}

bool Zip_File::open_entry_with_password(const char* password) {
    close_entry();
    if (!impl_->handle) return false;
    // An oversized entry was refused when it was chosen; do not open it anyway.
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(impl_->handle, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.uncompressed_size > largest_entry_size)
        return false;
    const int result = impl_->password ? unzOpenCurrentFilePassword(impl_->handle, password)
                                       : unzOpenCurrentFile(impl_->handle);
    entry_open_ = result == UNZ_OK;
    read_failed_ = false;
    if (!entry_open_) error_text_ = "cannot open the entry";
    return entry_open_;
}

bool Zip_File::stored_entry_offset(std::uint64_t& offset) {
    close_entry();
    if (!impl_->handle || path_.is_empty()) return false;
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(impl_->handle, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.compression_method != 0 || (info.flag & 1) != 0 || info.uncompressed_size > largest_entry_size ||
        info.compressed_size != info.uncompressed_size)
        return false;
    int method = -1;
    int level = 0;
    // Raw: the library checks the local header and leaves the bytes unread.
    if (unzOpenCurrentFile2(impl_->handle, &method, &level, 1) != UNZ_OK) return false;
    offset = unzGetCurrentFileZStreamPos64(impl_->handle);
    unzCloseCurrentFile(impl_->handle);
    return method == 0;
}

std::size_t Zip_File::read(void* buffer, std::size_t n) {
    if (!entry_open_ && !open_entry()) return 0;
    if (!buffer || n == 0) return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        const auto piece = static_cast<unsigned>(std::min(n - done, piece_size));
        ++library_reads_;
        const int got = unzReadCurrentFile(impl_->handle, out + done, piece);
        if (got < 0) {
            read_failed_ = true;
            error_text_ = entry_encrypted() ? "the entry is encrypted" : "the entry's data is damaged";
            return 0;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

bool Zip_File::close_entry() {
    if (!entry_open_) return true;
    // The library checks the checksum only when the entry is closed after its end.
    const int closed = unzCloseCurrentFile(impl_->handle);
    entry_open_ = false;
    if (closed == UNZ_CRCERROR) {
        read_failed_ = true;
        error_text_ = "the entry's checksum does not match";
        return false;
    }
    return true;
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
        error_text_ = "the entry gives another size than it claims";
        return false;
    }
    return true;
}

bool Zip_File::extract(const UnicodeString& path) {
    return extract_with_password(path, impl_->password_or_null());
}

bool Zip_File::extract(const UnicodeString& path, std::uint64_t limit) {
    if (!open_entry()) return false;
    return copy_to_file(path, limit);
}

bool Zip_File::extract_with_password(const UnicodeString& path, const char* password) {
    if (!open_entry_with_password(password)) return false;
    return copy_to_file(path, UINT64_MAX);
}

bool Zip_File::copy_to_file(const UnicodeString& path, std::uint64_t limit) {
    std::FILE* file = std::fopen(path.to_utf8().c_str(), "wb");
    if (!file) {
        error_text_ = "cannot create " + path.to_utf8();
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
        ++library_reads_;
        const int got =
            unzReadCurrentFile(impl_->handle, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (got < 0) {
            ok = false;
            error_text_ = entry_encrypted() ? "the entry is encrypted" : "the entry's data is damaged";
            break;
        }
        if (got == 0) break;
        if (static_cast<std::uint64_t>(got) > most - written) {
            ok = false;
            error_text_ = written + static_cast<std::uint64_t>(got) > entry_size_
                              ? "the entry gives more than its size"
                              : "the entry is larger than " + std::to_string(limit) + " bytes";
            break;
        }
        if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(got), file) !=
            static_cast<std::size_t>(got)) {
            ok = false;
            error_text_ = "cannot write " + path.to_utf8();
            break;
        }
        written += static_cast<std::uint64_t>(got);
    }
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        error_text_ = "cannot write " + path.to_utf8();
    }
    const bool whole = ok ? close_entry() : (close_entry(), false);
    if (!whole) std::remove(path.to_utf8().c_str());
    return whole;
}

bool Zip_File::extract_to_folder(const UnicodeString& folder, UnicodeString* written_path) {
    if (!impl_->handle || folder.is_empty()) return false;
    const auto relative = safe_relative_path(entry_name_);
    if (!relative) {
        error_text_ = std::string("entry name ") + entry_name_ + " leads outside the folder";
        return false;
    }
    const std::filesystem::path target = std::filesystem::path(folder.to_utf8()) / *relative;
    const std::string name(entry_name_);
    const bool is_folder = name.back() == '/' || name.back() == '\\';
    std::error_code error;
    std::filesystem::create_directories(is_folder ? target : target.parent_path(), error);
    if (error) {
        error_text_ = "cannot create the folder of " + target.string();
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
    const std::size_t units = entry_size_ / 2;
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
