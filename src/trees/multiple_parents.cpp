#include "trees/multiple_parents.h"

#include "trees/ifc_tree.h"
#include "trees/index_runs.h"

#include "core/Localization.h"
#include "core/ifc_config.h"
#include "core/ui_services.h"
#include "model/core/ifc_roots.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_tree_node.h"
#include "model/registry/held_rows.h"
#include "model/registry/waiting_properties.h"
#include "platform/processes.h"
#include "platform/replaced_files.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_type_captions.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <new>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

bool silent_mode() {
    return main_config != nullptr && main_config->silent_mode;
}

std::string utf8(Pooled_Text text) {
    return text == nullptr ? std::string() : UnicodeString(text).to_utf8();
}

// Instance number, GlobalId, type caption and Name of an object, tab-separated.
std::string object_columns(const Ifc_Node& entity) {
    const auto* object = dynamic_cast<const Ifc_Object*>(&entity);
    const uint32_t number = object != nullptr ? object->file_number : 0;
    return std::to_string(number) + "\t" + utf8(entity.get_global_id()) + "\t" +
           ifc_type_caption(entity.type_code).to_utf8() + "\t" + utf8(entity.get_name());
}

std::string parent_line(const char* label, const Ifc_Tree_Node* node, bool object_only) {
    const auto* parent = node != nullptr ? static_cast<const Ifc_Tree_Node*>(node->parent()) : nullptr;
    const Ifc_Node* entity = parent != nullptr ? parent->entity : nullptr;
    const bool shown = entity != nullptr && (object_only ? dynamic_cast<const Ifc_Object*>(entity) != nullptr
                                                         : entity->is_product());
    if (shown) return std::string("   ") + label + " #nr=" + object_columns(*entity) + "\n";
    const std::string caption =
        parent != nullptr ? ifc_type_caption(parent->type_code).to_utf8() : std::string();
    return std::string("   ") + label + " #nr=???\t\t\t" + caption + "\n";
}

// Logs are text files as the system writes them: CR LF line ends. Written beside the target
// and renamed over it, so that a failed write leaves an older log whole. False when the file
// cannot be written (nothing is reported: the log is an offer).
bool write_log_file(const UnicodeString& path, const std::string& text) {
    const UnicodeString temporary = make_temp_file_beside(path);
    if (temporary.is_empty()) return false;
    bool written = false;
    {
        std::ofstream out(std::filesystem::path(temporary.to_utf8()), std::ios::binary | std::ios::trunc);
        for (char c : text) {
            if (c == '\n') out.put('\r');
            out.put(c);
        }
        out.close();
        written = static_cast<bool>(out);
    }
    if (!written || !rename_over(temporary, path)) {
        remove_file(temporary);
        return false;
    }
    return true;
}

// Message number with the count and the extra button "save log as"; that button opens the save
// dialog, and a chosen path receives the log.
void offer_log(int message, uint32_t count, const char* default_name,
               const std::function<std::string()>& text) {
    if (show_warning_buttons(message, program_texts.get("txt_save_log_as"), count) != message_result_extra)
        return;
    const UnicodeString path = ui_services().choose_save_path(UnicodeString::ascii(default_name), u"log");
    if (!path.is_empty()) write_log_file(path, text());
}

struct Decision {
    Ifc_Tree_Node* keep;
    Ifc_Tree_Node* drop;
};

Decision decide(Ifc_Tree_Node* first, Ifc_Tree_Node* second) {
    if (first->tree() == nullptr) return {second, first};
    if (second->tree() == nullptr) return {first, second};
    if (first->find_ancestor_of_type(IfcElementAssembly) != nullptr ||
        second->find_ancestor_of_type(IfcSpace) != nullptr)
        return {first, second};
    if (second->find_ancestor_of_type(IfcElementAssembly) != nullptr ||
        first->find_ancestor_of_type(IfcSpace) != nullptr)
        return {second, first};
    return first->depth() > second->depth() ? Decision{first, second} : Decision{second, first};
}

// The classifications of the dropped id become the kept id's: in the objects of every
// classification, and as the entry of the object itself (replacing what the kept id held).
void replace_classified_id(Ifc_Project& project, uint32_t old_id, uint32_t new_id) {
    if (old_id == new_id) return;
    for (auto& [reference, objects] : project.classified_objects)
        for (uint32_t& id : objects)
            if (id == old_id) id = new_id;
    const auto found = project.object_classifications.find(old_id);
    if (found == project.object_classifications.end()) return;
    Dptr_vct<uint32_t> references = std::move(found->second);
    project.object_classifications.erase(found);
    project.object_classifications[new_id] = std::move(references);
}

// The entity moves to the kept node's id, so that the dropped id leaves the model; the
// project's references by id follow it.
void move_entity(Ifc_Tree& tree, Ifc_Project* project, Ifc_Tree_Node* keep, Ifc_Tree_Node* drop) {
    if (project != nullptr) {
        project->relation_index.replace_id(drop->step_id, keep->step_id);
        replace_classified_id(*project, drop->step_id, keep->step_id);
    }
    Ifc_Node* entity = drop->entity;
    drop->entity = nullptr;
    if (entity == nullptr) return;
    const int32_t kept_id = static_cast<int32_t>(keep->step_id);
    if (entity->id != kept_id && kept_id > 0 && tree.entities.at(kept_id) == nullptr) {
        if (tree.entities.at(entity->id) == entity) tree.entities.take(entity->id);
        entity->id = kept_id;
        tree.entities.set_at(kept_id, entity);
    }
    keep->entity = entity;
    if (auto* product = dynamic_cast<Ifc_Product*>(entity)) product->tree_node = keep;
}

// Grouping nodes (no entity) left without children go, from the dropped node's former parent
// upwards; a building node forgets the category group it loses.
void prune_empty_groups(Smp_Node* node) {
    while (node != nullptr) {
        auto* group = static_cast<Ifc_Tree_Node*>(node);
        if (group->entity != nullptr || group->first_child() != nullptr) return;
        Smp_Node* parent = group->parent();
        if (auto* building = dynamic_cast<Tree_Kv_Building_Node*>(parent)) building->forget_group(group);
        group->unlink();
        delete group;
        node = parent;
    }
}

bool lies_below(const Smp_Node* node, const Smp_Node* ancestor) {
    for (const Smp_Node* n = node->parent(); n != nullptr; n = n->parent())
        if (n == ancestor) return true;
    return false;
}

// The node that now stands for a node of an earlier pair: a dropped node's subtree and entity went
// to the node kept for it, which a later pair may drop in turn. Each chain followed is shortened to
// its end, so a lookup costs little however many pairs name one node.
using Kept_Nodes = std::unordered_map<Ifc_Tree_Node*, Ifc_Tree_Node*>;
Ifc_Tree_Node* kept_for(Kept_Nodes& kept, Ifc_Tree_Node* node) {
    Ifc_Tree_Node* end = node;
    for (auto found = kept.find(end); found != kept.end(); found = kept.find(end))
        end = found->second;
    while (node != end) {
        Ifc_Tree_Node*& next = kept[node];
        node = std::exchange(next, end);
    }
    return end;
}

// Each pair's nodes are looked up in kept, which the pair's decision extends: a product placed
// hundreds of thousands of times (or as many products placed twice) updated every later pair
// after each one, in the square of their count.
void resolve_pair(Ifc_Tree& tree, Ifc_Project* project, uint32_t index, Kept_Nodes& kept) {
    TNODE_pair pair = second_parent_pairs[index];
    if (pair.first == nullptr || pair.second == nullptr) return;
    pair.first = kept_for(kept, pair.first);
    pair.second = kept_for(kept, pair.second);
    if (pair.first == pair.second) return;
    Decision d = decide(pair.first, pair.second);
    // A kept node inside the dropped node's subtree (an element that voids itself, a storey that
    // aggregates its building) would adopt its own ancestors and hang below itself: the outer
    // node is kept instead.
    if (lies_below(d.keep, d.drop)) std::swap(d.keep, d.drop);
    move_entity(tree, project, d.keep, d.drop);
    Smp_Node* former_parent = d.drop->parent();
    d.drop->unlink();
    d.keep->adopt_children(d.drop, true);
    prune_empty_groups(former_parent);
    kept[d.drop] = d.keep;
    delete d.drop;
}

} // namespace

std::string multiple_products_log() {
    std::string text = "The log identifies elements incorrectly assigned in the IFC file structure.\n"
                       "The first line shows the element's GUID, IFC Type, and Name.\n"
                       "The following two lines specify the different parent elements it is assigned to.\n"
                       "Since an IFC element cannot be assigned to more than one parent,\n"
                       "Tessaline displays and assigns it only once, under the first parent listed.\n\n"
                       "#nr\t\tGUID,\t\t\tIfcEntity,\tName\n\n";
    for (uint32_t i = 0; i < second_parent_pairs.count(); ++i) {
        const TNODE_pair& pair = second_parent_pairs[i];
        if (pair.first == nullptr) continue;
        // Without a second node the element was listed again under its first parent.
        const Ifc_Tree_Node* second = pair.second != nullptr ? pair.second : pair.first;
        const Ifc_Node* element = pair.first->entity != nullptr ? pair.first->entity : second->entity;
        text += "#" + (element != nullptr ? object_columns(*element) : std::string("0\t\t\t")) + "\n";
        text += parent_line("first parent ", pair.first, false);
        text += parent_line("second parent", second, true);
    }
    return text;
}

void check_multiple_parents(Ifc_Tree& tree, bool offer) {
    tree.make_current();
    const uint32_t count = second_parent_pairs.count();
    if (offer && count > 0 && !silent_mode()) {
        // A second node below its first (a storey that aggregates its building) is a cycle of the
        // structure, not an object placed twice: each kind is named for what it is.
        uint32_t cycles = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const TNODE_pair& pair = second_parent_pairs[i];
            if (pair.first != nullptr && pair.second != nullptr &&
                (lies_below(pair.second, pair.first) || lies_below(pair.first, pair.second)))
                ++cycles;
        }
        if (count > cycles)
            offer_log(message_duplicated_products, count - cycles, "multiple products",
                      multiple_products_log);
        if (cycles > 0)
            offer_log(message_structure_cycle, cycles, "multiple products", multiple_products_log);
    }
    auto* root = static_cast<Ifc_Tree_Node*>(tree.first());
    auto* project = root != nullptr ? dynamic_cast<Ifc_Project*>(root->entity) : nullptr;
    Kept_Nodes kept;
    for (uint32_t i = 0; i < count; ++i)
        resolve_pair(tree, project, i, kept);
    clear_second_parent_pairs();
}

namespace {
std::vector<const Ifc_Tree_Node*> hidden_model_roots(const Ifc_Tree& model);
bool is_hidden_model_root(const Ifc_Tree_Node* node, const std::vector<const Ifc_Tree_Node*>& hidden);

// Whether the node belongs to a hidden file's model, which hangs in no tree until it is shown.
bool in_hidden_model(const Ifc_Tree_Node* node, const std::vector<const Ifc_Tree_Node*>& hidden) {
    if (hidden.empty()) return false;
    const Smp_Node* top = node;
    while (const Smp_Node* up = top->parent())
        top = up;
    return is_hidden_model_root(static_cast<const Ifc_Tree_Node*>(top), hidden);
}
} // namespace

void check_unreferenced_items(Ifc_Tree& model, bool log) {
    Dptr_vct<Ifc_Tree_Node*>& nodes = model.nodes;
    if (nodes.capacity() == 0) return;
    if (log) {
        const std::vector<const Ifc_Tree_Node*> hidden = hidden_model_roots(model);
        uint32_t projects = 0;
        std::string text;
        uint32_t listed = 0;
        for (uint32_t id = 0; id < nodes.count(); ++id) {
            const Ifc_Tree_Node* node = nodes[id];
            // A waiting property node is no product's and hangs under its object's.
            if (node == nullptr || is_waiting_node(node) || node->tree() != nullptr || in_hidden_model(node, hidden))
                continue;
            if (node->type_code == IfcProject) {
                ++projects;
                continue;
            }
            const Ifc_Product* product = node->get_product();
            if (product == nullptr) continue;
            ++listed;
            text += "#" + object_columns(*product) + "\t" + utf8(product->get_description()) + "\t" +
                    utf8(product->get_tag()) + "\n";
        }
        if (projects >= 2)
            show_warning(message_too_many_projects, projects);
        else if (listed > 0 && !silent_mode())
            offer_log(message_unreferenced_items, listed, "unreferenced_items", [&] { return text; });
    }
    delete_unplaced_nodes(model);
    nodes.clear();
    if (model.entities.held_rows) model.entities.held_rows->forget_node_table();
    if (model.entities.waiting) model.entities.waiting->forget_node_table();
    current_node_table = nullptr;
}

namespace {

// The models of the hidden files hang in no tree while they are hidden, held by their file
// records: no record placed them, yet they are not unplaced. Their nodes' slots stay in the table
// (a cache read fills them), and a rebuild of the derived trees once freed such a model under the
// record that still named it (the model's close then followed the record to freed memory).
std::vector<const Ifc_Tree_Node*> hidden_model_roots(const Ifc_Tree& model) {
    std::vector<const Ifc_Tree_Node*> roots;
    for (const Smp_Node* n = model.files.first(); n != nullptr; n = n->next())
        if (const Ifc_Tree_Node* root = static_cast<const Ifc_File_Node*>(n)->root;
            root != nullptr && root->parent() == nullptr && root->tree() == nullptr)
            roots.push_back(root);
    return roots;
}

bool is_hidden_model_root(const Ifc_Tree_Node* node, const std::vector<const Ifc_Tree_Node*>& hidden) {
    return std::find(hidden.begin(), hidden.end(), node) != hidden.end();
}

bool is_unplaced(const Ifc_Tree_Node* node, const std::vector<const Ifc_Tree_Node*>& hidden) {
    return node != nullptr && !is_waiting_node(node) && node->parent() == nullptr && node->tree() == nullptr &&
           !is_hidden_model_root(node, hidden);
}

// From this many slots on, the unplaced nodes are looked for on helper threads; a run of slots
// each thread takes at a time.
constexpr uint32_t least_slots_scanned_on_threads = 65536;
constexpr std::size_t slots_per_scan_run = 16384;
constexpr unsigned most_scan_threads = 4;

void delete_unplaced_in_order(Dptr_vct<Ifc_Tree_Node*>& slots, const std::vector<const Ifc_Tree_Node*>& hidden) {
    for (uint32_t id = 0; id < slots.count(); ++id)
        if (Ifc_Tree_Node* node = slots[id]; is_unplaced(node, hidden)) delete node;
}

} // namespace

void delete_unplaced_nodes(Ifc_Tree& model) {
    // A deleted node clears its slot through the current table.
    current_node_table = &model.nodes;
    delete_copies_nested_too_deep();
    const std::vector<const Ifc_Tree_Node*> hidden = hidden_model_roots(model);
    const uint32_t count = model.nodes.count();
    const unsigned processors = usable_processor_count();
    if (count < least_slots_scanned_on_threads || processors < 2) {
        delete_unplaced_in_order(model.nodes, hidden);
        return;
    }
    // The scan reads every slot and every node at the end of each load, one cache miss a node
    // (the roof grid's 206,000 slots and 51,000 nodes: 1.0 to 1.4 ms on the loading thread), and
    // finds few or none. It looks on helper threads; what they find is deleted here in the order
    // of the ids, each checked again. A deleted node takes only its own subtree with it, whose
    // nodes have a parent: no node becomes unplaced that was not so before the deletions.
    std::vector<uint32_t> found;
    bool all_found = true;
    std::mutex found_lock;
    const Dptr_vct<Ifc_Tree_Node*>& slots = model.nodes;
    for_each_in_runs(count, slots_per_scan_run, slots_per_scan_run, std::min(processors, most_scan_threads),
                     false, [&](std::size_t id) {
                         if (!is_unplaced(slots[static_cast<uint32_t>(id)], hidden)) return;
                         const std::lock_guard<std::mutex> hold(found_lock);
                         try {
                             found.push_back(static_cast<uint32_t>(id));
                         } catch (const std::bad_alloc&) {
                             all_found = false;
                         }
                     });
    if (!all_found) {
        // Without memory for the list, the slots are walked here as they were.
        delete_unplaced_in_order(model.nodes, hidden);
        return;
    }
    std::sort(found.begin(), found.end());
    for (const uint32_t id : found)
        if (Ifc_Tree_Node* node = model.nodes[id]; is_unplaced(node, hidden)) delete node;
}
