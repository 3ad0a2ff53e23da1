// Loading model files end to end into a model tree: the read, the entities, the spatial
// tree and the geometry, with the results the callers tell apart (done, failed, cancelled),
// and the guard that keeps commands off a model while it is being built.
#pragma once

#include "platform/unicode_string.h"
#include "trees/geometry_build.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Ifc_Tree;
struct Ifc_File;

constexpr int model_load_ok = 0;
constexpr int model_load_failed = 2;
constexpr int model_load_cancelled = 3;

struct Model_Load_Options {
    // Folder of the relations dumps; empty writes none.
    UnicodeString dump_folder;
    // Asked during the long steps; true cancels the load (result 3).
    std::function<bool()> cancelled;
    Geometry_Build_Options geometry;
    // The file opens the model: the model offset becomes the centre of its box. A file added
    // to an open model keeps the offset in force.
    bool is_model = true;
};

struct Model_Load_Report {
    int read_result = 0;
    int tree_result = 0;
    int geometry_result = 0;
    Geometry_Build_Report geometry;
};

// Reads the file (or the caller's block) and builds it into the tree, which must be empty.
// 0 loaded; 2 an unreadable file or one without a project (a message was shown); 3
// cancelled (no message). After 2 or 3 the tree holds no half-built model: it is cleared.
// GUI thread; no other model may be built at the same time.
int load_model(Ifc_Tree& tree, Ifc_File& file, const Model_Load_Options& options,
               Model_Load_Report* report = nullptr, const void* block = nullptr, std::size_t size = 0);

struct Load_Files_Result {
    int result = model_load_ok; // 0 all loaded (or already there), 2 some failed, 3 cancelled
    uint32_t loaded = 0;
    uint32_t failed = 0;
    uint32_t already_loaded = 0;
};

// Loads every path that is not loaded yet, each into a new tree appended to models; paths
// already in loaded_paths count as already loaded, not as failures. Stops at a cancel.
Load_Files_Result load_files(const std::vector<UnicodeString>& paths,
                             std::vector<UnicodeString>& loaded_paths,
                             std::vector<std::unique_ptr<Ifc_Tree>>& models,
                             const Model_Load_Options& options);

// True while a model is being built: commands that change a model wait until it is false
// (the message pumping of the progress window must not run them on a half-built model).
bool model_is_being_built();
