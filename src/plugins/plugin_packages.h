// Plug-in packages in a project container: each plug-in keeps its entries in a
// folder of its own name. Saving a container gives every plug-in that asks for it
// the chance to write its package anew and carries every other package of the
// previous container over unchanged. The project-container writer calls
// Ifc_Plugin_Link::on_model_save_v2 (app/plugin_link.h) as its last step, before
// it closes the archive; these are the steps behind it.
#pragma once

#include "platform/unicode_string.h"

#include <set>
#include <vector>

class Zip_File;
class Zip_Write_File;

namespace plugin {

// The distinct non-empty folder parts of the archive's entries that can be plug-in packages
// (their first part a plug-in's name: no drive, no "." or ".." part, no control character);
// empty for a missing or unreadable archive.
std::set<UnicodeString> get_tsf_directories(Zip_File* archive);
// Whether a folder part can be a plug-in's package.
bool is_plugin_package_folder(const UnicodeString& folder);
// Removes the plug-in's own package folders (name itself and the folders below it).
void delete_tsf_directories(std::set<UnicodeString>& folders, const UnicodeString& name);
// Copies every entry of previous whose folder part is one of folders into out
// under its own name; nothing when either archive is missing. An entry whose data
// or checksum is damaged is left out (its name joins left_out, when given): a
// damaged package is not carried into the new container as if it were whole.
// Throws what Zip_Write_File throws, and std::runtime_error naming the entry when
// an entry found whole fails while it is copied.
void copy_files_in_tsf_directories(const std::set<UnicodeString>& folders, Zip_File* previous,
                                   Zip_Write_File* out, std::vector<UnicodeString>* left_out = nullptr);

} // namespace plugin
