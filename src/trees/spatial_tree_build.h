// The spatial tree of one loaded file: the relationship records applied in three passes
// over the parsed records, property-set, material and type nodes under the objects, and
// the relations dump that lists the placing relationships by GlobalId hashes.
#pragma once

#include "platform/unicode_string.h"

#include <cstdint>
#include <functional>
#include <memory>

class Ifc_Tree;
class Step_Record_Table;
class Ifc_Tree_Node;
class Ifc_Node;
struct Step_Entity;

// Results of the build.
constexpr int tree_build_ok = 0;
constexpr int tree_build_failed = 2;
constexpr int tree_build_cancelled = 3;

// The records' type codes by id, gathered from the record table on a thread of its own while the
// entities are made: the first pass's walk of every record then reads a code a record and takes
// from the table only the records its passes use. The gathering reads the records' type codes
// alone, which making the entities leaves as they are. Made on the loading thread; the build takes
// what was gathered. A table of fewer than least_records or more than most_records ids gathers
// nothing, and the walk reads every record as before.
class Spatial_Records_Ahead {
public:
    static constexpr std::uint32_t least_records = 16384;
    // At most 64 MiB of codes, given back as the walk goes: a large export's 6.5 million records
    // walked without them were each read, none of the relationships' parameters asked for ahead.
    static constexpr std::uint32_t most_records = std::uint32_t{1} << 25;

    // With node_slots (the model's node table, node_slot_count slots, which must neither move nor
    // be freed until take or the destruction), the table's pages that the ids of property sets,
    // values and quantities fall on are backed on the gathering thread too.
    explicit Spatial_Records_Ahead(const Step_Record_Table& records, Ifc_Tree_Node** node_slots = nullptr,
                                   std::uint32_t node_slot_count = 0);
    ~Spatial_Records_Ahead();
    Spatial_Records_Ahead(const Spatial_Records_Ahead&) = delete;
    Spatial_Records_Ahead& operator=(const Spatial_Records_Ahead&) = delete;

    struct Gathered;
    // What was gathered from this table, once: null when nothing was (too few or too many records,
    // no thread, no memory, or the gathering had not begun, which it then never does). Waits for a
    // gathering that began. Once it returns, and once the object is destroyed, the records are not
    // read any more.
    std::shared_ptr<Gathered> take(const Step_Record_Table& records);
    // Waits until the gathering has run, so that take finds it (tests).
    void wait_for_gathering();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct Spatial_Tree_Options {
    // Folder of the relations dump; empty writes none.
    UnicodeString dump_folder;
    // The model's name (its path); the dump is named after its last component.
    UnicodeString model_name;
    // Asked every few hundred records during pass 1; true stops the build (result 3).
    std::function<bool()> cancelled;
    // What was gathered ahead from the records, or null.
    Spatial_Records_Ahead* records_ahead = nullptr;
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
// tree_node_by_id for the object a relationship places others under or gives a type to: null
// unless its entity is an object definition (a project, product, type, group...). A property
// set, quantity set, material or placement named there took the elements below its node into
// the property trees it was shown in, which freed their nodes while the products named them.
Ifc_Tree_Node* object_node_by_id(int32_t id);
