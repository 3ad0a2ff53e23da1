// The spatial tree of one loaded file: the relationship records applied in three passes
// over the parsed records, property-set, material and type nodes under the objects, and
// the relations dump that lists the placing relationships by GlobalId hashes.
#pragma once

#include "platform/unicode_string.h"

#include <functional>

class Ifc_Tree;
class Ifc_Tree_Node;
class Ifc_Node;
struct Step_Entity;

// Results of the build.
constexpr int tree_build_ok = 0;
constexpr int tree_build_failed = 2;
constexpr int tree_build_cancelled = 3;

struct Spatial_Tree_Options {
    // Folder of the relations dump; empty writes none.
    UnicodeString dump_folder;
    // The model's name (its path); the dump is named after its last component.
    UnicodeString model_name;
    // Asked every few hundred records during pass 1; true stops the build (result 3).
    std::function<bool()> cancelled;
};

// The path of the relations dump of a model: the last component of the name (after the
// last '/' or '\'), its extension replaced by ".rel", inside the folder. Empty when the
// folder is empty or the component is empty, "." or "..", so that no name can climb out.
UnicodeString relations_dump_path(const UnicodeString& folder, const UnicodeString& model_name);

// Builds the spatial tree of the file whose records are in step_record_table into the tree
// (made current, its tables prepared). 0 built, 2 no IfcProject record or a failure (the
// exception is caught here: the caller discards the tree), 3 cancelled. GUI thread.
int build_spatial_tree(Ifc_Tree& tree, const Spatial_Tree_Options& options);

// The spatial node of a STEP id: the registered node, else a new one made with its entity.
Ifc_Tree_Node* tree_node_by_id(int32_t id);
