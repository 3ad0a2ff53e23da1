// The project container writer: a zip archive of the open model's files and revisions, their
// placements, turns and visibility, the split products, the relations dumps, the binary model
// cache and the plug-ins' entries, written so that a failure never costs the previous file.
#pragma once

#include "geometry/math_types.h"
#include "platform/unicode_string.h"
#include "project/Storage_bim.h"

#include <optional>

class Ifc_Tree;
class Progress_Bar;
class Project_Plugin_Entries;
class Zip_Write_File;

// Numbered progress messages of a container save.
inline constexpr int message_tsf_add_files = 30;
inline constexpr int message_tsf_write_cache = 31;
inline constexpr int message_tsf_write_file = 33;

// What one save writes, and where from.
struct Project_Save_Request {
    Ifc_Tree* model = nullptr;
    // The container the window has open now (entries of the plug-ins are carried over from it).
    UnicodeString open_container;
    // Where the loader wrote the models' relations dumps; empty for none.
    UnicodeString relations_folder;
    bool use_geometry_cache = true;
    // The view's coordinate-system centre, kept as the project's coordinate system.
    OpenGL::Vector3d coordinate_system{0, 0, 0};
    // The view-settings item after the cache; none leaves it out.
    std::optional<Cache_View_Settings> view_settings;
    // Null: no plug-in entries.
    Project_Plugin_Entries* plugins = nullptr;
    Progress_Bar* bar = nullptr;
    // The text of "ts_version.txt"; empty: the running program's version.
    UnicodeString version_text;
};

// "major.minor.release.build", with " beta" for a pre-release.
UnicodeString project_version_text();
// The project description ("ts_tree.xml") of the request's model, without the byte-order mark.
// Numbers with "%.18g" whatever the locale.
UnicodeString project_tree_xml(const Project_Save_Request& request);

// Writes every entry of the container into zip (created by the caller). The model's entry names
// must be unique already (make_unique_entry_names). Throws Exception or std::runtime_error
// naming what failed: a model file or container entry that cannot be read whole fails the save.
void save_project_container(const Project_Save_Request& request, Zip_Write_File& zip);

// The whole save to target: unique entry names, then the archive into a new temporary file
// beside target (mkstemp), flushed to the disk and renamed over target. On success every record
// names its entry in the new container (the caller adopts the path). On failure target is as it
// was, the model's records keep their entries, and the exception (Exception) names what failed;
// when only the rename failed the finished temporary file is kept and the message names it.
void write_project_container_file(const Project_Save_Request& request, const UnicodeString& target);

// The path with its extension replaced by ext (a path without extension gets it appended).
UnicodeString with_extension(const UnicodeString& path, const char16_t* ext);
// The extension of path (with the dot) upper-cased; empty without one.
UnicodeString upper_extension(const UnicodeString& path);
