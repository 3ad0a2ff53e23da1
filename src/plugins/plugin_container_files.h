// How the names plug-ins give their files in the project container and in zip
// archives are checked and placed.
#pragma once

#include <cstdint>
#include <string>

struct statvfs;

namespace plugin {

class Plugin;

// A name with no separator ("/", "\", ":"), no control character, and not "." or
// ".."; false for null and empty.
bool is_plain_entry_name(const char16_t* name);
// The archive name (UTF-8) of the plug-in's file name inside its own folder:
// "<plug-in name>/<name>"; empty when the name is not plain or the plug-in has no name.
std::string package_entry_name(const Plugin& p, const char16_t* name);
// What a zip entry's name gives as a file name: the part after its last "/", "\"
// or ":"; empty when that is empty, "." or "..".
std::u16string zip_entry_file_name(const char16_t* entry);
// Why a name ts_zip_write_buffer is given, or ts_zip_get asked for, is no path of a file below
// the archive's root: null or empty; absolute ("/etc/x"); with a drive or another ":" ("C:x"), a
// backslash, a control character, a "." or ".." part or an empty folder part ("../a.txt",
// "a//b"); or one whose zip_entry_file_name is empty (a folder's "notes/"). Empty when it names
// such a file ("a.txt", "notes/a.txt").
std::string zip_entry_name_refusal(const char16_t* name);
// Why what ("the archive", "the entry's file") cannot take bytes bytes in the folder whose
// statvfs answer is room (the blocks free to a program that is not the superuser):
// "<what> would need <bytes> bytes, and its folder has <free> free"; empty when they fit.
std::string no_room_in_folder(const char* what, std::uint64_t bytes, const struct statvfs& room);

} // namespace plugin
