// Reading what the open commands are given into the queue of files to load: a model file is one
// record; a project container gives its files with their revisions, placements, turns,
// visibility and split products, and decides whether its model cache can be used; another
// program's project file (".TBP") gives the IFC models its references name. Archives are
// outside input: every name, count and size is checked.
#pragma once

#include "geometry/math_types.h"
#include "platform/unicode_string.h"
#include "trees/split_products.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

class Ifc_File_Tree;
class Zip_File;

// Cache states: a handle of the extracted cache is 0 or more.
inline constexpr int project_cache_none = -1;
inline constexpr int project_cache_stale = -2;

// Kinds of the files the open commands take, by extension.
inline constexpr int project_kind_unknown = 0;
inline constexpr int project_kind_ifc = 1;
inline constexpr int project_kind_ifczip = 2;
inline constexpr int project_kind_tsf = 3;
inline constexpr int project_kind_tbp = 4;
int project_file_kind(const UnicodeString& path);

struct Project_Open_Options {
    bool use_geometry_cache = true;
    bool always_use_newer = false;
    // Question 39: models kept in the container are older than their files outside (their full
    // paths, one a line); true (Yes) loads those files without the cache, anything else keeps
    // the container's copies and its cache. Not asked with always_use_newer.
    std::function<bool(const UnicodeString& newer_paths)> ask_use_newer;
    // Where the containers' relations dumps go; empty extracts none.
    UnicodeString relations_folder;
};

struct Project_Open_Result {
    int cache_state = project_cache_none;
    std::vector<Splitted_Product> split_products;
    // From the container's description.
    bool has_project_centre = false;
    OpenGL::Vector3d project_centre{0, 0, 0};
    bool has_coordinate_system = false;
    OpenGL::Vector3d coordinate_system{0, 0, 0};
    // Set when the path could not be opened: the one message to show. The pending files are
    // then as they were.
    UnicodeString error;
    // Why the container's model cache is not used (its models are read from their entries).
    UnicodeString cache_refusal;
    // Why relations dumps of the container were left out, one a line, each naming its entry (the
    // models open without them).
    UnicodeString relations_refusals;
    // The model entries found damaged when the models open from the container's cache, which
    // never reads them, one a line, each named as reading it names it ("<entry>: the entry's data
    // is damaged"); empty when none is, or when the models are read from their entries.
    UnicodeString damaged_entries;
    // The archive's checksum of a cache read in place (its inflated copy was checked as it was
    // inflated): read_model_cache checks the bytes against it.
    std::optional<std::uint32_t> cache_checksum;
};

// Expands path into pending records (appended at the top level, revisions below their files).
// Returns the cache state (see Project_Open_Result); the caller closes a cache handle.
int open_model_path(const UnicodeString& path, Ifc_File_Tree& pending, Project_Open_Result& result,
                    const Project_Open_Options& options);

// The parts of a container read, for tests and fuzzing: the description text (UTF-16, with or
// without the mark) into pending records of container; throws Exception naming what is wrong,
// also when it names more than most_files files (the container's entries).
void read_project_tree_xml(std::u16string_view text, const UnicodeString& container, Ifc_File_Tree& pending,
                           Project_Open_Result& result, std::uint32_t most_files = UINT32_MAX);
// The older lists: one record a line (revision_list: positions 0, 1, ... in order); throws
// Exception when they name more than most_files files.
void read_project_file_list(std::u16string_view text, const UnicodeString& container, Ifc_File_Tree& pending,
                            bool revision_list, std::uint32_t most_files = UINT32_MAX);
// The "modelreferences" entries of a ".TBP" archive; true when at least one was read.
bool read_model_references(const UnicodeString& path, Ifc_File_Tree& pending);
// Whether an entry name may become a file of the relations folder: a name holding ".rel" with
// no folder part, no "..", no control character.
bool is_relations_entry_name(std::string_view name);
// Copies the named entry of the container to target; false when it is missing or cannot be
// written whole.
bool extract_container_entry_to_file(const char* entry_name, const UnicodeString& container,
                                     const UnicodeString& target);
