// Loading model files end to end into a model tree: the read, the entities, the spatial
// tree and the geometry, with the results the callers tell apart (done, failed, cancelled);
// adding files to the open model (each read into a tree of its own and merged), and the
// queue of files that one open or add command loads.
#pragma once

#include "model/registry/parallel_entity_creation.h"
#include "platform/unicode_string.h"
#include "trees/geometry_build.h"
#include "trees/model_build_state.h"

#include <cstdint>
#include <functional>
#include <vector>

class Ifc_Tree;
struct Splitted_Product;
class Ifc_File_Node;
class Ifc_File_Tree;
struct Ifc_File;

constexpr int model_load_ok = 0;
constexpr int model_load_failed = 2;
constexpr int model_load_cancelled = 3;

// Numbered messages of the loader.
constexpr int message_revision_already_exists = 18; // "message.REVISION_ALREADY_EXISTS"
constexpr int message_files_failed = 19;            // "message.FILES_ALREADY_EXISTS"

struct Model_Load_Options {
    // Folder of the relations dumps; empty writes none.
    UnicodeString dump_folder;
    // Asked during the long steps; true cancels the load (result 3).
    std::function<bool()> cancelled;
    Geometry_Build_Options geometry;
    // The file opens the model: the model offset becomes the centre of its box. A file added
    // to an open model keeps the offset in force.
    bool is_model = true;
    // The first file added to an empty model keeps the model offset in force too (a project
    // reopened at the centre it was saved with).
    bool keep_model_offset = false;
    // Off: entities and trees only, no meshes; the geometry counts as built.
    bool build_meshes = true;
    // Threads that make the entities (see Ifc_Tree::build_entities); 0: one per processor the
    // process may use, at most max_entity_threads. The loading thread alone by default: measured
    // on a shared machine, the threads cost more than they saved (bench/README.md).
    unsigned entity_threads = 1;
    // The duplicate property sets and the property rows made on a thread of their own beside the
    // geometry build, when it has more than one worker and the process more than one processor.
    // The ids, nodes and rows are those made after the build; off makes them after it.
    bool properties_beside_geometry = true;
    // Called on the loading thread once the entities and the spatial tree are made, just before
    // the reader's records, parameters and texts are freed: where the read's part of a load's
    // resident size is at its height (bench/load_model --hills 1). Empty: nothing.
    std::function<void()> before_records_freed;
    // Called on the loading thread as each stage of a load that reads its records ends, with its
    // name: "read", "entities", "spatial_tree", "records_freed", the geometry build's stages (see
    // Geometry_Build_Options::stage_ended, which takes this one where it is empty), "properties"
    // and "location_rows"; not after a failure or a stop. Empty: nothing.
    std::function<void(const char* stage)> stage_ended;
};

constexpr unsigned max_entity_threads = 8;

// Where a load's time went: wall seconds of each stage on the loading thread and the CPU seconds
// of that thread alone (the workers' time is not in them). A stage that did not run stays 0.
struct Model_Load_Stage {
    double seconds = 0;
    double thread_cpu_seconds = 0;
};
struct Model_Load_Stage_Times {
    // Coordinate pre-pass and STEP read, up to the parsed records.
    Model_Load_Stage read;
    Model_Load_Stage entities;
    Model_Load_Stage spatial_tree;
    // Products with several parents.
    Model_Load_Stage parents;
    Model_Load_Stage geometry;
    // With the property stages beside the geometry build, these two are timed on their thread
    // (its CPU), and the loading thread's wait for it after the build is properties_wait.
    Model_Load_Stage duplicate_sets;
    Model_Load_Stage properties;
    Model_Load_Stage properties_wait;
    Model_Load_Stage location_rows;
};

struct Model_Load_Report {
    int read_result = 0;
    int tree_result = 0;
    int geometry_result = 0;
    Geometry_Build_Report geometry;
    Parallel_Creation_Report entities;
    Model_Load_Stage_Times stages;
    // The property stages ran beside the geometry build (Model_Load_Options).
    bool properties_beside_geometry = false;
};

// Reads the file (or the caller's block) and builds it into the tree, which must be empty.
// 0 loaded; 2 an unreadable file or one without a project (a message was shown); 3
// cancelled (no message). After 2 or 3 the tree holds no half-built model: it is cleared.
// The tree is being built (its build_state) meanwhile. GUI thread; no other model may be
// built at the same time.
int load_model(Ifc_Tree& tree, Ifc_File& file, const Model_Load_Options& options,
               Model_Load_Report* report = nullptr, const void* block = nullptr, std::size_t size = 0);

// As load_model, for the file of a loaded-file record read into target (a tree of its own
// when the file is added to model): texts go into the model's pool, the record becomes the
// owning file of the products, an ".ifc" file gets its original path and file time, and the
// record's model root is target's first node. When the build succeeds, after_build runs on
// target and its result is the result; the file's parsed records are freed before the
// geometry build, as a load's are, so after_build finds none.
int load_file_into_tree(Ifc_Tree& model, Ifc_File_Node& file, Ifc_Tree& target,
                        const Model_Load_Options& options,
                        const std::function<int(Ifc_Tree&)>& after_build = {});

// Adds one file to the open model: reads it into a tree of its own, merges that into the
// model with ids above its highest, reports its unreferenced products, then enters the record
// in the model's files (with its queued revisions, which are loaded too). 0 added; 2 no file,
// a failed read or build, or a failed revision (the file itself stays); 3 cancelled, the
// model unchanged. Takes ownership of file: on 0 the model's files hold it, otherwise it is
// deleted (a failed revision deletes only the revision). GUI thread.
int add_model_file(Ifc_Tree& model, Ifc_File_Node* file, const Model_Load_Options& options);

struct Load_Files_Result {
    // The result of the last file that was loaded or failed (0, 2 or 3); 0 when every file was
    // loaded before, so that a caller always gets a set value.
    int result = model_load_ok;
    uint32_t loaded = 0;
    uint32_t failed = 0;
    uint32_t already_loaded = 0;
    uint32_t cancelled = 0;
};

// Loads the queued files, first to last, into the model, emptying the queue. A file already in
// the model shows message 18 and is dropped (no failure); failed files are counted and
// message 19 shows their number at the end; a cancelled file counts as neither. Afterwards the
// model's tables are rebuilt, its group trees and views refreshed and its unreferenced
// products reported; the model's project_changed is set when the last file was added. The
// model is being built for the whole run: commands that change it wait until it ends.
// numbering: files are numbered from 1 in the progress text (else from 2: the open command
// read the first of its files itself). split_products: the split products of the project the
// files come from, split again once every file is in (null for none). GUI thread.
Load_Files_Result load_files(Ifc_Tree& model, Ifc_File_Tree& pending, const Model_Load_Options& options,
                             bool numbering = true, std::vector<Splitted_Product>* split_products = nullptr);
