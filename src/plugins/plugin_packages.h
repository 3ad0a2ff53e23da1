// Plug-in packages in a project container: each plug-in keeps its entries in a
// folder of its own name. Saving a container gives every plug-in that asks for it
// the chance to write its package anew and carries every other package of the
// previous container over unchanged. The project-container writer calls
// Ifc_Plugin_Link::on_model_save_v2 (app/plugin_link.h) as its last step, before
// it closes the archive; these are the steps behind it.
#pragma once

#include "platform/unicode_string.h"

#include <set>

class Zip_File;
class Zip_Write_File;

namespace plugin {

// The distinct non-empty folder parts of the archive's entries; empty for a
// missing or unreadable archive.
std::set<UnicodeString> get_tsf_directories(Zip_File* archive);
// Removes the plug-in's own package folders (name itself and the folders below it).
void delete_tsf_directories(std::set<UnicodeString>& folders, const UnicodeString& name);
// Copies every entry of previous whose folder part is one of folders into out
// under its own name; nothing when either archive is missing. Throws what
// Zip_Write_File throws.
void copy_files_in_tsf_directories(const std::set<UnicodeString>& folders, Zip_File* previous,
                                   Zip_Write_File* out);

} // namespace plugin
