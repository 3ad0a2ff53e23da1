// Where the settings files live and how they are replaced: the per-user folder
// ($XDG_CONFIG_HOME/Tessaline, else ~/.config/Tessaline) and a save that never
// overwrites in place.
#pragma once

#include "platform/unicode_string.h"

#include <string_view>

namespace detail {

// The per-user settings folder (not created here).
UnicodeString user_settings_folder();
// A file name inside that folder.
UnicodeString settings_file_path(std::u16string_view file_name);

// Writes the bytes to a new file beside path, flushes and closes it, then renames
// it over path; missing folders are created. On any failure the temporary file is
// removed, the old file stays as it was and false is returned.
bool replace_file_contents(const UnicodeString& path, std::string_view bytes);

// The whole file, or false when it cannot be opened or read.
bool read_whole_file(const UnicodeString& path, std::string& bytes);

} // namespace detail
