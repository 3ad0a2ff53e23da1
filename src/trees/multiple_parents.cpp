#include "trees/multiple_parents.h"

#include "trees/ifc_tree.h"

#include "model/ifc_product.h"
#include "model/ifc_tree_node.h"
#include "step/generated/ifc_entity_types.h"

namespace {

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

// The entity moves to the kept node's id, so that the dropped id leaves the model.
void move_entity(Ifc_Tree& tree, Ifc_Tree_Node* keep, Ifc_Tree_Node* drop) {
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

} // namespace

void check_multiple_parents(Ifc_Tree& tree) {
    tree.make_current();
    const uint32_t count = second_parent_pairs.count();
    for (uint32_t i = 0; i < count; ++i) {
        TNODE_pair pair = second_parent_pairs[i];
        if (pair.first == nullptr || pair.second == nullptr || pair.first == pair.second) continue;
        const Decision d = decide(pair.first, pair.second);
        move_entity(tree, d.keep, d.drop);
        d.drop->unlink();
        d.keep->adopt_children(d.drop, true);
        for (uint32_t j = i + 1; j < count; ++j) {
            TNODE_pair& later = second_parent_pairs[j];
            if (later.first == d.drop) later.first = d.keep;
            if (later.second == d.drop) later.second = d.keep;
        }
        delete d.drop;
    }
    second_parent_pairs.clear();
}
