#include "trees/model_file_loading.h"

#include "trees/ifc_tree.h"
#include "trees/model_loading.h"
#include "trees/multiple_parents.h"
#include "trees/property_filling.h"
#include "trees/spatial_tree_build.h"
#include "trees/step_record_store.h"

#include "step/ifc_file.h"
#include "step/step_reader.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<int> models_being_built{0};

struct Build_Scope {
    Build_Scope() { ++models_being_built; }
    ~Build_Scope() { --models_being_built; }
    Build_Scope(const Build_Scope&) = delete;
    Build_Scope& operator=(const Build_Scope&) = delete;
};

int build_loaded_records(Ifc_Tree& tree, Ifc_File& file, Step_Record_Store& table,
                         const Model_Load_Options& options, Model_Load_Report& report) {
    tree.prepare_tables(table.count());
    tree.build_entities(table);
    Spatial_Tree_Options tree_options;
    tree_options.dump_folder = options.dump_folder;
    tree_options.model_name = file.path;
    tree_options.cancelled = options.cancelled;
    report.tree_result = build_spatial_tree(tree, tree_options);
    if (report.tree_result != tree_build_ok) return report.tree_result;
    check_multiple_parents(tree);
    Geometry_Build_Options geometry = options.geometry;
    if (!geometry.cancelled) geometry.cancelled = options.cancelled;
    report.geometry_result = build_geometry(tree, options.is_model, geometry, &report.geometry);
    if (report.geometry_result != geometry_build_ok) return report.geometry_result;
    remove_duplicate_property_sets(tree.entities);
    tree.fill_properties();
    tree.add_location_properties();
    return geometry_build_ok;
}

// Nodes the build made for records that no relationship placed are in no tree and owned by
// nobody. Second placements are resolved first on every way out (a cancelled build too):
// two nodes sharing one entity would free it twice.
void release_unplaced_nodes(Ifc_Tree& tree) {
    check_multiple_parents(tree);
    tree.make_current();
    for (uint32_t id = 0; id < tree.nodes.count(); ++id) {
        Ifc_Tree_Node* node = tree.nodes[id];
        if (node != nullptr && node->parent() == nullptr && node->tree() == nullptr) delete node;
    }
}

} // namespace

bool model_is_being_built() {
    return models_being_built.load() > 0;
}

int load_model(Ifc_Tree& tree, Ifc_File& file, const Model_Load_Options& options, Model_Load_Report* report,
               const void* block, std::size_t size) {
    Build_Scope scope;
    Model_Load_Report local;
    Model_Load_Report& out = report != nullptr ? *report : local;
    Step_Record_Store table;
    int built = model_load_failed;
    out.read_result = load_model_file(
        file, table, [&] { built = build_loaded_records(tree, file, table, options, out); }, block, size);
    int result = model_load_ok;
    if (out.read_result == step_read_cancelled)
        result = model_load_cancelled;
    else if (out.read_result != step_read_ok)
        result = model_load_failed;
    else
        result = built == model_load_cancelled ? model_load_cancelled
                 : built == 0                  ? model_load_ok
                                               : model_load_failed;
    release_unplaced_nodes(tree);
    if (result != model_load_ok) {
        tree.clear();
        tree.entities.delete_all();
    }
    return result;
}

Load_Files_Result load_files(const std::vector<UnicodeString>& paths,
                             std::vector<UnicodeString>& loaded_paths,
                             std::vector<std::unique_ptr<Ifc_Tree>>& models,
                             const Model_Load_Options& options) {
    Load_Files_Result result;
    for (const UnicodeString& path : paths) {
        if (std::find(loaded_paths.begin(), loaded_paths.end(), path) != loaded_paths.end()) {
            ++result.already_loaded;
            continue;
        }
        auto tree = std::make_unique<Ifc_Tree>();
        Ifc_File file;
        file.path = path;
        const int one = load_model(*tree, file, options);
        if (one == model_load_cancelled) {
            result.result = model_load_cancelled;
            return result;
        }
        if (one != model_load_ok) {
            ++result.failed;
            result.result = model_load_failed;
            continue;
        }
        ++result.loaded;
        loaded_paths.push_back(path);
        models.push_back(std::move(tree));
    }
    return result;
}
