// Object ids of the loaded model for plug-ins: the GlobalId hash of every product
// and the project, made unique by a counter suffix, the two pseudo-ids, and the
// model-load notification that announces them.
#include "plugins/Ifc_plugin.h"

#include "core/hashes.h"
#include "core/zip_file.h"
#include "model/product/ifc_tree_node.h"

#include <memory>
#include <string>

namespace plugin {

namespace {

constexpr int ifc_project_type_code = 420;

bool is_indexed(const Ifc_Tree_Node& node) {
    return node.entity != nullptr &&
           (node.entity->type_code == ifc_project_type_code || node.entity->is_product());
}

// The hash of the GlobalId, or of the GlobalId followed by 1, 2, ... until the
// id is neither 0 nor taken.
std::uint64_t free_id(const UnicodeString& global_id,
                      const std::unordered_map<std::uint64_t, Ifc_Tree_Node*>& taken) {
    std::uint64_t id = hash64_wstr(global_id.c_str());
    for (std::uint64_t n = 1; id == 0 || taken.count(id) != 0; ++n) {
        const UnicodeString candidate = global_id + UnicodeString::from_utf8(std::to_string(n));
        id = hash64_wstr(candidate.c_str());
    }
    return id;
}

bool has_extension_tsf(const UnicodeString& path) {
    return path.upper_case().ends_with(u".TSF");
}

} // namespace

void lowest_free_pseudo_ids(const std::unordered_map<std::uint64_t, Ifc_Tree_Node*>& index,
                            std::uint64_t& all, std::uint64_t& selection) {
    all = 1;
    while (index.count(all) != 0)
        ++all;
    selection = all + 1;
    while (index.count(selection) != 0)
        ++selection;
}

Ifc_Tree_Node* PluginContainer::find_object(std::uint64_t id) const {
    const auto found = id_index.find(id);
    return found == id_index.end() ? nullptr : found->second;
}

void PluginContainer::rebuild_index(bool notify) {
    id_index = {};
    Ifc_Tree_Base* tree = options_.model_tree ? options_.model_tree() : nullptr;
    if (tree != nullptr) {
        for (Smp_Node* n = tree->first(); n != nullptr; n = n->next()) {
            auto* node = static_cast<Ifc_Tree_Node*>(n);
            if (!is_indexed(*node)) continue;
            const Pooled_Text global_id = node->entity->get_global_id();
            const UnicodeString text = global_id != nullptr ? UnicodeString(global_id) : UnicodeString();
            const std::uint64_t id = free_id(text, id_index);
            id_index.emplace(id, node);
            node->set_object_id(id);
        }
    }
    lowest_free_pseudo_ids(id_index, all_objects_id, selection_id);
    if (notify) broadcast([](Plugin& p, std::size_t) { p.event_on_object_list_changed(); });
}

void PluginContainer::notify_model_load() {
    // Every load, files added too: a handle names the model it was listed from.
    handles.clear();
    clear_transparency_maps();
    rebuild_index(false);
    std::unique_ptr<Zip_File> archive;
    const bool from_container = open_loaded_container(archive);
    reading_container = archive.get();
    const std::uint64_t this_load = ++model_loads_told;
    broadcast([&](Plugin& p, std::size_t) {
        // A load told inside this one has told the plug-ins still to come of the model now open.
        if (model_loads_told != this_load) return;
        // A plug-in inside a call of its own (its load_ifc) hears of the model once the call returns.
        if (p.in_call_count != 0) {
            p.model_load_held = true;
            return;
        }
        p.event_on_model_load(from_container, reading_container);
    });
    reading_container = nullptr;
    keep_node_maps = false;
}

bool PluginContainer::open_loaded_container(std::unique_ptr<Zip_File>& archive) const {
    const UnicodeString path = options_.current_file_path ? options_.current_file_path() : UnicodeString();
    if (!has_extension_tsf(path)) return false;
    archive = std::make_unique<Zip_File>(path);
    const UnicodeString added = options_.last_added_file_path ? options_.last_added_file_path() : UnicodeString();
    return added.is_empty() || has_extension_tsf(added);
}

void PluginContainer::deliver_held_events(Plugin& p) {
    const Current_Plugin_Scope scope(p.file_name);
    try {
        if (p.model_clear_held) {
            p.model_clear_held = false;
            if (p.callbacks.on_model_clear != nullptr) p.callbacks.on_model_clear();
        }
        if (p.model_load_held && p.in_call_count == 0) {
            p.model_load_held = false;
            std::unique_ptr<Zip_File> archive;
            const bool from_container = open_loaded_container(archive);
            reading_container = archive.get();
            p.event_on_model_load(from_container, reading_container);
            reading_container = nullptr;
        }
    } catch (...) {
        reading_container = nullptr;
        // What the plug-in throws stops at its own event.
    }
}

} // namespace plugin
