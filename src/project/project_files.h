// What a project does with the loaded files of a model beyond loading them: the unique entry
// names of a save, the paths after it, the hidden files, the order and numbers of the records
// in the model cache, the links between records and model after a cache read, the packed DOS
// times a project stores, and the colours of revision change states.
#pragma once

#include "trees/revision_compare.h"

#include "platform/unicode_string.h"

#include <cstdint>
#include <vector>

class Ifc_File_Node;
class Ifc_File_Tree;
class Ifc_Product;
class Ifc_Tree;
class Ifc_Tree_Node;

// The file-name part of path ('/' or '\' ends a folder) with everything up to and including
// the first "|" removed.
UnicodeString display_name_of_path(const UnicodeString& path);
// A record for path whose display name comes from it.
Ifc_File_Node* new_file_record(const UnicodeString& path);

// Gives every record, in pre-order, a display name unique in the tree without regard to case:
// its base name (no folder, no extension; a record without a display name takes its path's),
// then " 1", " 2" ... on a clash, always ending ".ifc".
void make_unique_entry_names(Ifc_File_Tree& files);
void set_path_of_visible_files(Ifc_File_Tree& files, const UnicodeString& path);
// Deletes the hidden top-level records with their revisions and numbers the rest again.
void delete_hidden_files(Ifc_File_Tree& files);
bool has_hidden_file(const Ifc_File_Tree& files);
// The model root of the nearest earlier visible sibling of the record; null when none.
Ifc_Tree_Node* model_root_of_visible_parent(const Ifc_File_Node& file);
// Whether the record's model root is linked into a tree.
bool is_in_model(const Ifc_File_Node& file);
// Every record in pre-order (a file, its revisions, the next file).
std::vector<Ifc_File_Node*> records_in_order(const Ifc_File_Tree& files);
// The largest number of versions of one file, the file itself counted.
int32_t max_revision_count(const Ifc_File_Tree& files);

// Packed DOS date and time (date in the high half, two-second steps) of a local time given in
// seconds since the epoch; 0 for a time before 1980 or after 2107.
uint32_t dos_time_of_seconds(int64_t seconds);
// The seconds since the epoch of a packed DOS time (local time); 0 for 0 or an invalid value.
int64_t seconds_of_dos_time(uint32_t dos);
// The file's modification time packed as a DOS time; 0 when it cannot be read.
uint32_t dos_time_of_file(const UnicodeString& path);

// What a model cache read met that the links below need, so that they need no pass over the
// whole entity table or the model tree: every product, the ids of the classifications in rising
// order, and in the model tree's order the products its nodes show (once a node) and its project
// nodes (those below a property branch left out for caches below sub-version 4, which kept none
// there).
struct Cache_Read_Links {
    std::vector<Ifc_Product*> products;
    std::vector<uint32_t> classifications;
    std::vector<Ifc_Product*> tree_products;
    std::vector<Ifc_Tree_Node*> project_nodes;
};
// After a model cache was read: each project node takes the record its project names (by cache
// index; for caches below sub-version 3 the next record in order), the record its model root and
// the classifications of its id range, and every product the record of its stored index (none for
// an index outside the records).
void relink_files_after_cache_read(Ifc_Tree& model, int sub_version, const Cache_Read_Links& links);
