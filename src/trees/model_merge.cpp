#include "trees/model_merge.h"

#include "trees/ifc_tree.h"

#include "model/ifc_node.h"
#include "model/ifc_project.h"
#include "model/ifc_tree_node.h"
#include "step/step_id_map.h"

#include <vector>

namespace {

// Every node of the subtree with an entity takes the entity's new id; property nodes are
// walked the same way, without being reached twice.
void renumber_nodes(Ifc_Tree_Node* root, Ifc_Tree& model, Ifc_Tree& source, int depth) {
    // Property nodes hold sets whose rows hold no further property nodes; a deeper chain
    // would come from a hostile file.
    if (root == nullptr || depth > 4) return;
    const Smp_Node* end = root->last_descendant();
    for (Smp_Node* n = root;; n = n->next()) {
        auto* node = static_cast<Ifc_Tree_Node*>(n);
        if (Ifc_Node* entity = node->entity) {
            entity->renumber(model.entities, source.entities);
            node->step_id = static_cast<uint32_t>(entity->id);
            Ifc_Tree_Node* properties = entity->get_tree_node();
            if (properties != nullptr && properties != node && properties->tree() == nullptr)
                renumber_nodes(properties, model, source, depth + 1);
        }
        if (n == end) break;
    }
}

} // namespace

void merge_model_tree(Ifc_Tree& model, Ifc_Tree& source) {
    auto* root = static_cast<Ifc_Tree_Node*>(source.first());
    if (root == nullptr) return;
    model.changed = 1;
    reset_step_id_map();
    const uint32_t highest = model.highest_id();
    auto* project = dynamic_cast<Ifc_Project*>(root->entity);
    if (project != nullptr) project->first_id = static_cast<int32_t>(highest + 1);
    set_next_step_id(highest + 1);
    source.clear_visited();
    root->unlink();
    model.add(root);
    // Entity constructors and node destructors look at the current tables: the model's.
    model.make_current();
    renumber_nodes(root, model, source, 0);
    if (project != nullptr) project->last_id = static_cast<int32_t>(model.highest_id());
    free_step_id_map();
    model.rebuild_node_table();
}
