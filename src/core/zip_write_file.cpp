#include "core/zip_write_file.h"

#include "core/progress_bar.h"
#include "core/zip_file.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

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

} // namespace

struct Zip_Write_File::Impl {
    zipFile handle = nullptr;
    std::optional<std::string> password;
    // The stream's buffer (kept until the archive is closed); none when it could not be had.
    std::unique_ptr<char[]> write_buffer{new (std::nothrow) char[write_buffer_bytes]};
};

namespace {

// Opens the archive's file as the library does, with the large buffer given (write_buffer_bytes,
// or none).
voidpf ZCALLBACK open_with_large_buffer(voidpf buffer, const void* filename, int mode) {
    zlib_filefunc64_def defaults;
    fill_fopen64_filefunc(&defaults);
    voidpf file = defaults.zopen64_file(defaults.opaque, filename, mode);
    if (file != nullptr && buffer != nullptr)
        std::setvbuf(static_cast<std::FILE*>(file), static_cast<char*>(buffer), _IOFBF, write_buffer_bytes);
    return file;
}

} // namespace

Zip_Write_File::Zip_Write_File(const UnicodeString& path, bool create, const char* password)
    : impl_(std::make_unique<Impl>()) {
    if (password) impl_->password = std::string(password);
    zlib_filefunc64_def functions;
    fill_fopen64_filefunc(&functions);
    functions.zopen64_file = open_with_large_buffer;
    functions.opaque = impl_->write_buffer.get();
    impl_->handle = zipOpen2_64(path.to_utf8().c_str(),
                                create ? APPEND_STATUS_CREATE : APPEND_STATUS_ADDINZIP, nullptr, &functions);
    if (!impl_->handle) throw std::runtime_error("zipOpen");
}

Zip_Write_File::~Zip_Write_File() {
    if (impl_->handle) zipClose(impl_->handle, nullptr);
}

void Zip_Write_File::close() {
    if (!impl_->handle) return;
    const int result = zipClose(impl_->handle, nullptr);
    impl_->handle = nullptr;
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

} // namespace

void Zip_Write_File::begin_entry(const char* name, const Zip_Entry_Info* info) {
    begin_entry_with_password(name, impl_->password ? impl_->password->c_str() : nullptr, info);
}

void Zip_Write_File::begin_entry_with_password(const char* name, const char* password,
                                               const Zip_Entry_Info* info) {
    // The zip library here has no WinZip AES; writing such an entry unencrypted
    // instead would leak what the caller meant to protect.
    if (!impl_->handle || (password && *password)) throw std::runtime_error("begin_write_file");
    const zip_fileinfo file_info = entry_file_info(info);
    const int result = zipOpenNewFileInZip4_64(impl_->handle, name ? name : "", &file_info,
                                               nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, compression_level,
                                               0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                               version_made_by, utf8_name_flag, 0);
    if (result != ZIP_OK) throw std::runtime_error("begin_write_file");
    entry_bytes_ = 0;
}

void Zip_Write_File::begin_stored_entry(const char* name) {
    if (!impl_->handle) throw std::runtime_error("begin_write_file");
    const zip_fileinfo file_info = entry_file_info(nullptr);
    const int result = zipOpenNewFileInZip4_64(
        impl_->handle, name ? name : "", &file_info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0, -MAX_WBITS,
        DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, version_made_by, utf8_name_flag, 0);
    if (result != ZIP_OK) throw std::runtime_error("begin_write_file");
    entry_bytes_ = 0;
}

void Zip_Write_File::write(const void* data, std::size_t n) {
    if (n == 0) return;
    if (!impl_->handle || !data || n > largest_entry_size - entry_bytes_)
        throw std::runtime_error("write_file");
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t done = 0; done < n;) {
        const std::size_t piece = std::min(n - done, piece_size);
        ++library_writes_;
        if (zipWriteInFileInZip(impl_->handle, bytes + done, static_cast<unsigned>(piece)) != ZIP_OK)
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

bool Zip_Write_File::copy_entry(Zip_File& source, const char* name) {
    if (!source.find_entry(name)) return false;
    const std::uint32_t expected = source.entry_size();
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
