// Writing zip archives (project containers and their sub-files). Every failure
// throws std::runtime_error whose text names the step: "zipOpen",
// "begin_write_file", "write_file", "write_whole_file" or "zipClose".
#pragma once

#include "platform/unicode_string.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class Progress_Bar;
class Zip_File;

// Optional settings of a new entry. The time goes through the DOS date form, so
// seconds are kept in two-second steps; month 0 to 11, year in full (1980 on)
// or counted from 1900.
struct Zip_Entry_Info {
    std::uint32_t seconds = 0;
    std::uint32_t minutes = 0;
    std::uint32_t hours = 0;
    std::uint32_t day = 0;
    std::uint32_t month = 0;
    std::uint32_t year = 0;
    std::uint32_t unused = 0;
    std::uint32_t external_attributes = 0;
    std::uint16_t internal_attributes = 0;
};

class Zip_Write_File {
public:
    static constexpr std::size_t piece_size = 16 * 1024 * 1024;
    // New entries: deflate at this level, names flagged as UTF-8, made by 2605.
    static constexpr int compression_level = 3;
    static constexpr unsigned long version_made_by = 0x0A2D;
    static constexpr unsigned long utf8_name_flag = 0x0800;

    // create: a new archive (an existing file is replaced); otherwise entries are
    // added to the existing archive at path. With a password, begin_entry writes
    // entries encrypted with WinZip AES (AES-256, vendor version 1). Throws "zipOpen".
    Zip_Write_File(const UnicodeString& path, bool create, const char* password = nullptr);
    // Closes the archive when close() was not called; errors are then lost.
    ~Zip_Write_File();
    Zip_Write_File(const Zip_Write_File&) = delete;
    Zip_Write_File& operator=(const Zip_Write_File&) = delete;

    // Finishes the archive (central directory); throws "zipClose" when it cannot be written.
    void close();

    // Starts a new entry (the previous one is closed). name is UTF-8, empty when null.
    // A non-empty password encrypts the entry with WinZip AES; where that cannot be
    // done the entry is refused, never written in the clear. Throws "begin_write_file",
    // or "write_file" when the previous encrypted entry cannot be finished.
    void begin_entry(const char* name, const Zip_Entry_Info* info = nullptr);
    void begin_entry_with_password(const char* name, const char* password,
                                   const Zip_Entry_Info* info = nullptr);
    // Starts a new entry kept as it is (stored, not compressed): for large entries that are read
    // back far more often than written, where inflating them would cost more than their room.
    void begin_stored_entry(const char* name, const Zip_Entry_Info* info = nullptr);
    // A whole stored entry from memory, past the library's copying: its local header and bytes go
    // to the file in large writes while its CRC is computed beside them, and its central record
    // joins the library's when the archive is closed, at its place in the archive's order. The
    // archive reads as one written with begin_stored_entry and write. No entry is open after it.
    // Throws "begin_write_file" or "write_file".
    void write_stored_entry(const char* name, const void* data, std::size_t n,
                            const Zip_Entry_Info* info = nullptr);
    // Takes the file's room for the stored entry named name, of about expected bytes, that
    // write_stored_entry writes next (the entry open is closed first): the system's file cache
    // pages are taken here, on a thread that has the time, and the entry's own writing only fills
    // them. Stops early once stop is set. What is not overwritten is cut off again when the
    // next entry starts or the archive is closed, so the archive's bytes are the same. Does
    // nothing where write_stored_entry would leave the entry to the library. Throws
    // "write_file" when the entry open cannot be closed.
    void prepare_stored_entry(const char* name, std::uint64_t expected, const std::atomic<bool>& stop);
    // Writes into the current entry in pieces of at most piece_size. Throws
    // "write_file", also when the entry would reach 4 GiB, which the reader refuses.
    void write(const void* data, std::size_t n);
    // An entry holding the text's UTF-16LE code units, after the mark FF FE with with_bom.
    void write_text_entry(const char* name, const UnicodeString& text, bool with_bom);
    // Copies the file at path into the current entry (begun by the caller); after
    // each piece advances progress by step when given. Throws "write_whole_file"
    // when the buffer cannot be had or the file cannot be opened or read.
    void write_file(const UnicodeString& path, Progress_Bar* progress = nullptr, int step = 1);
    // A new entry holding the file at path, deflated at compression_level in pieces of a MiB on
    // a few threads (each piece with the 32 KiB before it as its dictionary, the pieces joined
    // as one stream), advancing progress by step after each piece of piece_size read. It reads
    // back as the same bytes as begin_entry and write_file give (their deflated bytes differ).
    // With the archive's password the entry is written as begin_entry and write_file write it.
    // Throws as begin_entry and write_file.
    void write_file_entry(const char* name, const UnicodeString& path, Progress_Bar* progress = nullptr,
                          int step = 1);
    // The current entry of source read through into a new entry under name, deflated as
    // write_file_entry deflates a file (its stored bytes' checksum kept in the same way). False
    // when source's entry cannot be read whole or gives another size than it claims (the entry
    // written is then cut short: the archive is not to be kept). With the archive's password as
    // copy_current_entry. Throws as write_file_entry.
    bool write_entry_deflated_from(Zip_File& source, const char* name, Progress_Bar* progress = nullptr,
                                   int step = 1);
    // Copies entry name of source into a new entry of the same name, compressed
    // anew (time and attributes are not copied). False when source has no such
    // entry or it cannot be read whole. Throws as begin_entry and write.
    bool copy_entry(Zip_File& source, const char* name);
    // The same for the current entry of source, written under name.
    bool copy_current_entry(Zip_File& source, const char* name);

    // How many times the library's write was called (diagnostics).
    std::size_t library_write_count() const { return library_writes_; }

private:
    struct Impl;
    void begin_aes_entry(const char* name, const char* password, const void* file_info);
    // A deflated entry of what read gives (read(out, n) fills out with up to n bytes, fewer only at
    // the end; it may throw), in pieces on a few threads.
    void write_deflated_entry(const char* name,
                              const std::function<std::size_t(unsigned char*, std::size_t)>& read,
                              Progress_Bar* progress, int step);
    std::unique_ptr<Impl> impl_;
    std::uint64_t entry_bytes_ = 0;
    std::size_t library_writes_ = 0;
};
