// Files on disk: existence tests with the attribute rules the program expects of
// its Windows origin, a search by name mask, and deleting files by mask.
#pragma once

#include "platform/unicode_string.h"

#include <cstdint>
#include <memory>
#include <string>

// Attribute bits as the program stores and tests them. Here a name starting with
// '.' is hidden, a file that cannot be written by us is read-only, and every
// plain file carries the archive bit; nothing is a system file or a volume label.
inline constexpr std::uint32_t file_attribute_readonly = 0x01;
inline constexpr std::uint32_t file_attribute_hidden = 0x02;
inline constexpr std::uint32_t file_attribute_system = 0x04;
inline constexpr std::uint32_t file_attribute_volume = 0x08;
inline constexpr std::uint32_t file_attribute_directory = 0x10;
inline constexpr std::uint32_t file_attribute_archive = 0x20;

// A search for the entries of one folder whose names match a mask ('*' and '?';
// "*.*" matches every name). Folders and hidden entries are found only when their
// attribute is among the attributes asked for; plain files always. "." and ".."
// are never found. Names compare with case, as the file system keeps them. One
// search per object.
class Find_File {
public:
    Find_File(const UnicodeString& mask, std::uint32_t attributes);
    ~Find_File();
    Find_File(const Find_File&) = delete;
    Find_File& operator=(const Find_File&) = delete;

    bool found() const { return found_; }
    // Moves to the next match; false when there is none.
    bool next();
    // The current match's name without its folder; null when there is none.
    const char16_t* name() const { return found_ ? name_.c_str() : nullptr; }
    std::uint32_t attributes() const { return found_ ? attributes_ : 0; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool found_ = false;
    UnicodeString name_;
    std::uint32_t attributes_ = 0;
};

// True when path (which may hold a mask) names something Find_File finds with
// attributes and, when attributes is not 0, the entry has one of those bits.
bool file_exists(const UnicodeString& path, std::uint32_t attributes = 0);

// Deletes every plain file matching mask in folder (which ends with a delimiter);
// false at the first file that cannot be deleted, true otherwise (also when
// nothing matches).
bool delete_files(const UnicodeString& folder, const UnicodeString& mask);

// The attributes of the entry at path (the rules above); false when it does not exist.
bool file_attributes(const UnicodeString& path, std::uint32_t& attributes);

// What read_regular_file found.
enum class Regular_File_Read { ok, cannot_open, not_regular, too_long, read_error };

// The bytes of the regular file at path (UTF-8) into bytes, when it holds at most limit of them.
// Opened without blocking, so that a FIFO of the name does not wait for a writer, and never read
// past the bound, so that a link to a device or a file that grows while it is read costs no more
// than the bound. bytes is empty unless the answer is ok.
Regular_File_Read read_regular_file(const std::string& path, std::uint64_t limit, std::string& bytes);
