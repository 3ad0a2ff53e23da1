// The work of probefix (see probefix.cpp), as functions the tests call too. base is
// the folder of the plug-in folders and the configuration files; empty: probefix's own.
#pragma once

#include <string>

namespace probefix {

// "plugins\a;plugins\b": the marker files' names without ".plg", in the order the
// file system lists them; empty when the folder is missing or holds none.
std::string list_plugin_assemblies(const std::string& folder, const std::string& base = {});
// The configuration document of a probing list.
std::string exe_config_text(const std::string& probing_list);
// The configuration text with the probing list in place: a new document for an empty
// old text, else the old text with only probing's privatePath replaced (or the owned
// elements added where missing). Throws when the old text is not a well-formed
// configuration document.
std::string updated_config_text(const std::string& old_text, const std::string& probing_list);
// Writes the file from the folder's markers, keeping what it does not own of the old
// file; throws on failure (an unreadable or malformed old file too), leaving the old file.
void write_exe_config(const std::string& folder, const std::string& config_name,
                      const std::string& base = {});
// Both files; 0 when both were written, 1 otherwise.
int run(const std::string& base = {});

} // namespace probefix
