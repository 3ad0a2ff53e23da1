#include "trees/model_merge.h"

#include "trees/ifc_tree.h"

#include "model/core/ifc_model_globals.h"
#include "model/core/ifc_node.h"
#include "model/core/ifc_roots.h"
#include "model/product/ifc_connection_relationships.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_tree_node.h"
#include "model/registry/held_rows.h"
#include "model/registry/waiting_properties.h"
#include "step/generated/ifc_entity_types.h"
#include "step/step_id_map.h"

#include <vector>

namespace {

// The property node of the entity without making the rows and sets it holds: those move with the
// merge as they are (model/registry/held_rows.h), and have no nodes to renumber yet. A subtree
// that waits from a cache read is made (model/registry/waiting_properties.h).
Ifc_Tree_Node* properties_as_they_are(const Ifc_Node* entity) {
    if (const auto* object = dynamic_cast<const Ifc_Object*>(entity)) {
        if (Ifc_Tree_Node* node = object->property_node;
            node != nullptr && (node->view_flags & node_properties_waiting) != 0)
            make_waiting_subtree(node);
        return object->property_node;
    }
    return entity->get_tree_node();
}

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
            Ifc_Tree_Node* properties = properties_as_they_are(entity);
            if (properties != nullptr && properties != node && properties->tree() == nullptr)
                renumber_nodes(properties, model, source, depth + 1);
        }
        if (n == end) break;
    }
}

bool is_connection(int16_t code) {
    return code == IfcRelConnectsElements || code == IfcRelConnectsPathElements ||
           code == IfcRelConnectsPorts || code == IfcRelConnectsPortToElement;
}

// The connected entities move first (unless the merge is a comparison); the relationship then
// moves only when it connects two entities, and notes its new id for the relation index.
void move_connection(Ifc_Node& relationship, Ifc_Tree& model, Ifc_Tree& source, bool comparison) {
    if (!comparison)
        for (Ifc_Node* connected : connected_entities(relationship))
            if (connected != nullptr) connected->renumber(model.entities, source.entities);
    relationship.renumber(model.entities, source.entities);
    // What stays behind is freed with the loaded file's tree.
    if (model.entities.at(relationship.id) == &relationship)
        forget_entities_left_in(relationship, source.entities);
}

void move_if_unreached(uint32_t id, Ifc_Tree& model, Ifc_Tree& source, bool comparison) {
    Ifc_Node* entity = source.entities.at(static_cast<int32_t>(id));
    if (entity != nullptr && !entity->visited && is_connection(entity->type_code))
        move_connection(*entity, model, source, comparison);
}

// Relationships that no tree node reaches, in id order of the source: among the ids given, or
// every id below count.
void move_connections(Ifc_Tree& model, Ifc_Tree& source, uint32_t count, bool comparison,
                      const std::vector<uint32_t>* connections) {
    if (connections != nullptr) {
        for (const uint32_t id : *connections)
            if (id > 0 && id < count) move_if_unreached(id, model, source, comparison);
        return;
    }
    for (uint32_t id = 1; id < count; ++id)
        move_if_unreached(id, model, source, comparison);
}

// The id translation list for one merge: sized to the source, all 0, so that products and
// connections record their new ids in it; freed afterwards. A local list stands in when the
// entity globals were never set up.
class Translation_Scope {
public:
    explicit Translation_Scope(uint32_t count) : saved_(global_id_map) {
        if (global_id_map == nullptr) global_id_map = &local_;
        global_id_map->clear();
        global_id_map->resize(count);
    }
    ~Translation_Scope() {
        global_id_map->clear();
        global_id_map = saved_;
    }
    Translation_Scope(const Translation_Scope&) = delete;
    Translation_Scope& operator=(const Translation_Scope&) = delete;
    Dptr_vct<uint32_t>& list() { return *global_id_map; }

private:
    Dptr_vct<uint32_t>* saved_;
    Dptr_vct<uint32_t> local_;
};

} // namespace

void renumber_subtree(Ifc_Tree_Node* root, Ifc_Tree& model, Ifc_Tree& source) {
    renumber_nodes(root, model, source, 0);
}

void merge_model_tree(Ifc_Tree& model, Ifc_Tree& source, bool comparison,
                      const std::vector<uint32_t>* connections, bool model_nodes_set, bool node_table) {
    auto* root = static_cast<Ifc_Tree_Node*>(source.first());
    if (root == nullptr) return;
    model.changed = 1;
    const uint32_t count = source.entities.count();
    Translation_Scope translation(count);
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
    renumber_subtree(root, model, source);
    move_connections(model, source, count, comparison, connections);
    if (project != nullptr) {
        project->relation_index.remap(translation.list());
        project->last_id = static_cast<int32_t>(model.highest_id());
    }
    free_step_id_map();
    if (!node_table) return;
    if (!model_nodes_set) {
        model.rebuild_node_table();
        return;
    }
    // The merged subtree comes last in the model's tree: its nodes win their slots as in the
    // whole walk.
    const Smp_Node* end = root->last_descendant();
    for (Smp_Node* n = root;; n = n->next()) {
        auto* node = static_cast<Ifc_Tree_Node*>(n);
        if (node->step_id != 0 && node->step_id <= uint32_t{max_entity_id})
            model.nodes.set_at(node->step_id, node);
        if (n == end) break;
    }
}
