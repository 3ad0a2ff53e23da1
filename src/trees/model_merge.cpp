#include "trees/model_merge.h"

#include "trees/ifc_tree.h"

#include "model/ifc_model_globals.h"
#include "model/ifc_node.h"
#include "model/ifc_project.h"
#include "model/ifc_tree_node.h"
#include "step/generated/ifc_entity_types.h"
#include "step/step_entity.h"
#include "step/step_id_map.h"
#include "step/step_record_table.h"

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

bool is_connection(int16_t code) {
    return code == IfcRelConnectsElements || code == IfcRelConnectsPathElements ||
           code == IfcRelConnectsPorts || code == IfcRelConnectsPortToElement;
}

// Arguments of the connected entities: relating and related element; relating port, related
// port and realizing element; relating port and related element.
struct Connected_Arguments {
    uint32_t items[3];
    uint32_t count;
};
Connected_Arguments connected_arguments(int16_t code) {
    switch (code) {
    case IfcRelConnectsElements:
    case IfcRelConnectsPathElements:
        return {{5, 6, 0}, 2};
    case IfcRelConnectsPorts:
        return {{4, 5, 6}, 3};
    default:
        return {{4, 5, 0}, 2};
    }
}

// The parsed record of a source entity, when the file's records still exist and the slot
// holds the record the entity was made from.
const Step_Entity* record_of(const Ifc_Node& entity) {
    if (step_record_table == nullptr || entity.id <= 0) return nullptr;
    const Step_Entity* record = step_record_table->at(static_cast<uint32_t>(entity.id));
    return record != nullptr && record->type_code == entity.type_code ? record : nullptr;
}

void move_connection(Ifc_Node& relationship, Ifc_Tree& model, Ifc_Tree& source, bool comparison,
                     Dptr_vct<uint32_t>& new_ids) {
    const Step_Entity* record = comparison ? nullptr : record_of(relationship);
    const Connected_Arguments arguments = connected_arguments(relationship.type_code);
    for (uint32_t i = 0; record != nullptr && i < arguments.count; ++i) {
        const int32_t id = record->get_reference_id(arguments.items[i]);
        if (Ifc_Node* connected = id > 0 ? source.entities.at(id) : nullptr)
            connected->renumber(model.entities, source.entities);
    }
    const int32_t old_id = relationship.id;
    relationship.renumber(model.entities, source.entities);
    if (old_id > 0 && static_cast<uint32_t>(old_id) < new_ids.count())
        new_ids[static_cast<uint32_t>(old_id)] = static_cast<uint32_t>(relationship.id);
}

// Relationships that no tree node reaches, in id order of the source.
void move_connections(Ifc_Tree& model, Ifc_Tree& source, uint32_t count, bool comparison,
                      Dptr_vct<uint32_t>& new_ids) {
    for (uint32_t id = 1; id < count; ++id) {
        Ifc_Node* entity = source.entities.at(static_cast<int32_t>(id));
        if (entity != nullptr && !entity->visited && is_connection(entity->type_code))
            move_connection(*entity, model, source, comparison, new_ids);
    }
}

// The id translation list for one merge: sized to the source, all 0, so that products and
// connections record their new ids in it; freed afterwards. A local list stands in when the
// entity globals were never set up.
class Translation_Scope {
public:
    explicit Translation_Scope(uint32_t count) : saved_(id_translation_list) {
        if (id_translation_list == nullptr) id_translation_list = &local_;
        id_translation_list->clear();
        id_translation_list->resize(count);
    }
    ~Translation_Scope() {
        id_translation_list->clear();
        id_translation_list = saved_;
    }
    Translation_Scope(const Translation_Scope&) = delete;
    Translation_Scope& operator=(const Translation_Scope&) = delete;
    Dptr_vct<uint32_t>& list() { return *id_translation_list; }

private:
    Dptr_vct<uint32_t>* saved_;
    Dptr_vct<uint32_t> local_;
};

} // namespace

void renumber_subtree(Ifc_Tree_Node* root, Ifc_Tree& model, Ifc_Tree& source) {
    renumber_nodes(root, model, source, 0);
}

void merge_model_tree(Ifc_Tree& model, Ifc_Tree& source, bool comparison) {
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
    move_connections(model, source, count, comparison, translation.list());
    if (project != nullptr) {
        project->relation_index.remap(translation.list());
        project->last_id = static_cast<int32_t>(model.highest_id());
    }
    free_step_id_map();
    model.rebuild_node_table();
}
