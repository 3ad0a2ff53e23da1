// Folder and file names: the per-user folders of the program, the temporary
// folder, joining paths and making temporary files. Paths are UTF-16 here and
// UTF-8 on disk; the delimiter is '/'.
#pragma once

#include "platform/unicode_string.h"

#include <cstddef>
#include <initializer_list>

inline constexpr char16_t path_delimiter = u'/';
// The program's default extension of temporary files.
inline constexpr char16_t default_temp_extension[] = u".temp";

// Kinds of special_folder. The Windows folders map to the XDG folders:
// local application data  -> $XDG_CONFIG_HOME (else ~/.config): the settings;
// roaming application data -> $XDG_DATA_HOME (else ~/.local/share);
// all-users application data -> $XDG_DATA_HOME as well, since no folder shared by
// all users can be written safely by an ordinary user here.
inline constexpr int folder_roaming_app_data = 1;
inline constexpr int folder_common_app_data = 2;
inline constexpr int folder_local_app_data = 0;

// The folder of a Windows shell folder id: CSIDL_APPDATA (26), CSIDL_LOCAL_APPDATA
// (28) and CSIDL_COMMON_APPDATA (35) as above; empty for any other id.
UnicodeString shell_folder(int id);
// 1 roaming, 2 all-users, any other value local; no trailing delimiter; empty
// when neither the XDG variable nor HOME gives an absolute path.
UnicodeString special_folder(int kind);
// special_folder(kind) joined with the names, created with all missing levels;
// with a trailing delimiter when at least one name is given. Empty on failure.
UnicodeString app_data_folder(int kind, std::initializer_list<UnicodeString> names);
// $TMPDIR when it is an absolute path, else /tmp; with a trailing delimiter.
UnicodeString temp_folder();

// folder and name with one delimiter between them and a trailing delimiter.
UnicodeString join_folder(const UnicodeString& folder, const UnicodeString& name);
// folder and name; a non-empty extension (with its dot) replaces the name's.
UnicodeString join_file_name(const UnicodeString& folder, const UnicodeString& name,
                             const UnicodeString& extension);
// join_folder, then the folder is created with all missing levels. Throws
// EFileError when it cannot be created.
UnicodeString join_and_create_folder(const UnicodeString& folder, const UnicodeString& name);
// Splits path into folder, name and extension and joins them again, with name and
// extension replaced when given (not null; an empty text removes the part).
UnicodeString make_path(const UnicodeString& path, const char16_t* name, const char16_t* extension);

// A new file in folder named prefix ("temp" when empty), 8 random hexadecimal
// digits and extension; the file is created empty (owner read and write only)
// so that nobody else can take the name. Empty when no file can be made.
UnicodeString unique_temp_file_name(const UnicodeString& folder, const UnicodeString& extension,
                                    const UnicodeString& prefix);
// A name of a random UUID (36 characters) with extension in folder; not created.
UnicodeString uuid_file_name(const UnicodeString& folder, const UnicodeString& extension);
// Creates a new empty file in the temporary folder whose name starts with prefix
// (mkstemp: owner read and write only) and gives its path; false when none can be made.
bool make_temp_file(const UnicodeString& prefix, UnicodeString& path);
// make_temp_file("tmp"); empty on failure.
UnicodeString temp_file_in_temp_folder();

// A new private folder (owner only) in the temporary folder, for work files;
// empty on failure. The caller removes it.
UnicodeString make_temp_folder(const UnicodeString& prefix);
// The same in parent (mkdtemp: a fresh name that nobody could make first, mode
// 0700), with a trailing delimiter; empty on failure.
UnicodeString make_private_folder_in(const UnicodeString& parent, const UnicodeString& prefix);
// $XDG_CACHE_HOME when it is an absolute path, else ~/.cache; no trailing
// delimiter; empty when neither is known.
UnicodeString user_cache_folder();
// Writes count bytes as a new file at path, owner read and write only. Whatever
// stands at path already (a file, or a link someone planted) is removed first,
// never followed; the file is then created with O_EXCL and O_NOFOLLOW. False on
// any failure (a partly written file is removed).
bool write_private_file(const UnicodeString& path, const char* bytes, std::size_t count);
// Removes folder and the entries directly in it (links are removed, not
// followed); false when something stays.
bool remove_private_folder(const UnicodeString& folder);
