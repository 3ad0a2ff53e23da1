#include "trees/ui/revision_list_edits.h"

#include "model/product/ifc_product.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_properties.h"
#include "model/product/ifc_tree_node.h"
#include "model/registry/ifc_attribute_rows.h"
#include "step/step_id_map.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/ifc_undo_redo.h"
#include "trees/model_merge.h"
#include "trees/property_filling.h"
#include "trees/revision_compare.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

// The bits a compared product carries for the older side of a change.
constexpr uint16_t older_side_bits = revision_geometry_old | revision_material_old | revision_properties_old;

void set_row_text(Ifc_Tree_Node* row, Pooled_Text text) {
    auto* value = row != nullptr ? dynamic_cast<Ifc_Property_Single_Value*>(row->entity) : nullptr;
    if (value != nullptr) value->NominalValue.text = text;
}

template <typename F> void for_subtree(Ifc_Tree_Node* root, F visit) {
    if (root == nullptr) return;
    const Smp_Node* end = root->last_descendant();
    for (Smp_Node* n = root;; n = n->next()) {
        visit(*static_cast<Ifc_Tree_Node*>(n));
        if (n == end) break;
    }
}

// The model root of the record and every entity of its project's id range go; the record too.
void delete_record(Ifc_Tree& model, Ifc_File_Node& record) {
    model.make_current();
    remove_change_property_sets(model);
    const Ifc_Project* project = record.find_project();
    const int32_t first = project != nullptr ? project->first_id : 0;
    const int32_t last = project != nullptr ? project->last_id : 0;
    // Leaves first: a product leaving asks its file's root and its spatial parents, which must
    // still be whole.
    std::vector<Ifc_Tree_Node*> nodes;
    for_subtree(record.root, [&](Ifc_Tree_Node& node) { nodes.push_back(&node); });
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        if (*it == record.root) record.root = nullptr;
        delete *it; // a product goes with its node
    }
    for (int32_t id = std::max(first, 1); id <= last; ++id)
        delete model.take_entity(id);
    delete &record; // unlinks it from the files
    model.files.renumber();
    model.rebuild_node_table();
    model.changed = 1;
    model.project_changed = 1;
}

constexpr uint16_t newer_side_bits = revision_geometry_new | revision_material_new | revision_properties_new;

Ifc_Tree_Node* tree_node_of(Smp_Node* n) {
    return static_cast<Ifc_Tree_Node*>(n);
}

bool lies_below(const Smp_Node* node, const Smp_Node* root) {
    for (const Smp_Node* n = node; n != nullptr; n = n->parent())
        if (n == root) return true;
    return false;
}

// Products below the node, openings not counted.
bool has_product_descendants(const Ifc_Tree_Node& node) {
    const Smp_Node* end = node.last_descendant();
    for (const Smp_Node* n = &node; n != end;) {
        n = n->next();
        const auto* child = static_cast<const Ifc_Tree_Node*>(n);
        if (child->get_product() != nullptr && !child->is_opening()) return true;
    }
    return false;
}

// The same object in the same place: a child of the same type with the same GlobalId, or
// without one the same Name (texts are pooled).
Ifc_Tree_Node* matching_child(Ifc_Tree_Node& parent, const Ifc_Tree_Node& like) {
    const Pooled_Text id = like.get_global_id();
    for (Smp_Node* c = parent.first_child(); c != nullptr; c = c->next_sibling()) {
        Ifc_Tree_Node* child = tree_node_of(c);
        if (child->type_code != like.type_code) continue;
        if (id != nullptr ? child->get_global_id() == id : child->get_name() == like.get_name()) return child;
    }
    return nullptr;
}

// Takes revision c out of the product chains of its file: what it added and later revisions
// kept moves to revision c + 1, what it deleted and a later revision brought back unchanged
// persists, versions on both sides of it are linked to each other, and the revision numbers
// after c close the gap. The caller then deletes the revision's root and record.
class Revision_Deletion {
public:
    Revision_Deletion(Ifc_Tree& model, Ifc_File_Node& revision)
        : model_(model), revision_(revision), base_(static_cast<Ifc_File_Node*>(revision.parent())),
          following_(static_cast<Ifc_File_Node*>(revision.next_sibling())), c_(revision.revision_number),
          latest_(revision.next_sibling() == nullptr) {}

    void run() {
        model_.make_current();
        remove_change_property_sets(model_);
        restore_what_c_deleted();
        if (revision_.root != nullptr) walk_revision();
        renumber_moved();
    }

    // Revision numbers and deletion revisions after c close the gap; the stand-in entities of
    // moved ancestors go.
    void after_record_deleted() {
        for (Ifc_Node* copy : stand_ins_)
            delete model_.take_entity(copy->id);
        // Through the records, so that files switched out of the model are renumbered too.
        for (Smp_Node* f = base_; f != nullptr; f = f == base_ ? f->first_child() : f->next_sibling()) {
            Ifc_Tree_Node* root = static_cast<Ifc_File_Node*>(f)->root;
            if (root == nullptr) continue;
            for_subtree(root, [&](Ifc_Tree_Node& node) {
                Ifc_Product* p = node.get_product();
                if (p == nullptr || p->tree_node != &node) return;
                if (p->added_in_revision > c_) --p->added_in_revision;
                if (p->deleted_in_revision > c_) --p->deleted_in_revision;
            });
        }
        model_.rebuild_node_table();
    }

private:
    // Products deleted in c come back, either because the next revision re-added them
    // unchanged (its copy goes) or because c was the latest revision.
    void restore_what_c_deleted() {
        std::unordered_map<Pooled_Text, Ifc_Product*> readded;
        if (following_ != nullptr && following_->root != nullptr)
            for_subtree(following_->root, [&](Ifc_Tree_Node& node) {
                Ifc_Product* p = node.get_product();
                if (p != nullptr && p->tree_node == &node && (p->revision_state & revision_added) &&
                    p->get_global_id() != nullptr)
                    readded[p->get_global_id()] = p;
            });
        std::vector<Ifc_File_Node*> older{base_};
        for (Smp_Node* r = base_->first_child(); r != nullptr && r != &revision_; r = r->next_sibling())
            older.push_back(static_cast<Ifc_File_Node*>(r));
        for (auto file = older.rbegin(); file != older.rend(); ++file) {
            Ifc_Tree_Node* root = (*file)->root;
            if (root == nullptr) continue;
            std::vector<Ifc_Tree_Node*> nodes;
            for_subtree(root, [&](Ifc_Tree_Node& node) {
                if (&node != root) nodes.push_back(&node);
            });
            for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
                Ifc_Product* p = (*it)->get_product();
                if (p == nullptr || p->tree_node != *it || !(p->revision_state & revision_deleted) ||
                    p->deleted_in_revision != c_)
                    continue;
                const auto found =
                    p->get_global_id() != nullptr ? readded.find(p->get_global_id()) : readded.end();
                if (found != readded.end() && !has_product_descendants(**it)) {
                    Ifc_Product* copy = found->second;
                    readded.erase(found);
                    restore(*p);
                    if (compare_products(p, copy, false, true)) {
                        if (copy->tree_node != nullptr) remove_node(copy->tree_node, following_->root);
                    } else {
                        // Brought back changed: without c between them the two are one change.
                        copy->remove_revision_flags(revision_added);
                    }
                } else if (found == readded.end() && latest_) {
                    restore(*p);
                }
            }
        }
    }

    static void restore(Ifc_Product& p) {
        p.remove_revision_flags(revision_deleted);
        p.deleted_in_revision = 0;
    }

    // Pre-order over revision c, each product by its counterparts.
    void walk_revision() {
        Ifc_Tree_Node* root = revision_.root;
        std::vector<Ifc_Tree_Node*> order;
        for_subtree(root, [&](Ifc_Tree_Node& node) { order.push_back(&node); });
        for (Ifc_Tree_Node* node : order) {
            if (gone_.count(node) != 0 || !lies_below(node, root)) continue;
            Ifc_Product* p = node->get_product();
            if (p == nullptr || p->tree_node != node) continue;
            const bool deleted = (p->revision_state & revision_deleted) != 0;
            if (deleted && p->deleted_in_revision > c_ && p->added_in_revision != c_) {
                --p->deleted_in_revision;
            } else if (p->added_in_revision == c_) {
                handle_product_of_c(node, *p);
            } else if (deleted && p->deleted_in_revision == c_) {
                restore(*p);
            } else if (!deleted && p->added_in_revision > c_) {
                --p->added_in_revision;
            }
        }
    }

    void handle_product_of_c(Ifc_Tree_Node* node, Ifc_Product& p) {
        Ifc_Product* older = p.previous_revision;
        Ifc_Product* newer = p.next_revision;
        const bool deleted = (p.revision_state & revision_deleted) != 0;
        if (older != nullptr && newer != nullptr) {
            if (newer->added_in_revision != c_ + 1) {
                // A later revision than c + 1 changed it again: c + 1 still holds this version.
                move_to_following(node, p);
                return;
            }
            if (has_product_descendants(*node)) return; // seen again once its children went
            join_around(p);
            remove_in_c(node);
        } else if (older != nullptr) {
            if (!latest_) {
                move_to_following(node, p);
                return;
            }
            detach(p);
            older->remove_revision_flags(older_side_bits);
            if (older->added_in_revision == c_ - 1 && deleted) {
                older->add_revision_flags(revision_deleted);
                older->deleted_in_revision = p.deleted_in_revision;
            }
            remove_in_c(node);
        } else if (newer != nullptr) {
            detach(p);
            newer->remove_revision_flags(newer_side_bits);
            remove_in_c(node);
        } else if (p.revision_state & revision_added) {
            // Kept by c + 1 (deleted only later, if at all): it is added there now.
            if (!latest_ && (!deleted || p.deleted_in_revision > c_ + 1))
                move_to_following(node, p);
            else
                remove_in_c(node);
        }
    }

    // The versions before and after p become neighbours; equal ones are no change any more.
    void join_around(Ifc_Product& p) {
        Ifc_Product* older = p.previous_revision;
        Ifc_Product* newer = p.next_revision;
        p.previous_revision = p.next_revision = nullptr;
        older->next_revision = newer;
        newer->previous_revision = older;
        if (compare_products(older, newer, false, true)) {
            older->remove_revision_flags(older_side_bits);
            newer->remove_revision_flags(newer_side_bits);
            older->next_revision = nullptr;
            newer->previous_revision = nullptr;
            if (newer->tree_node != nullptr && following_ != nullptr)
                remove_node(newer->tree_node, following_->root);
        }
    }

    // Unlinks p from its chain without touching its neighbours' marks.
    static void detach(Ifc_Product& p) {
        if (p.previous_revision != nullptr && p.previous_revision->next_revision == &p)
            p.previous_revision->next_revision = nullptr;
        if (p.next_revision != nullptr && p.next_revision->previous_revision == &p)
            p.next_revision->previous_revision = nullptr;
        p.previous_revision = p.next_revision = nullptr;
    }

    // Removes a node of revision c; an ancestor it leaves empty goes too, an emptied ancestor
    // product with versions on both sides is joined around first.
    void remove_in_c(Ifc_Tree_Node* node) {
        Ifc_Tree_Node* root = revision_.root;
        Ifc_Tree_Node* up = remove_node(node, root);
        while (up != nullptr && up != root && up->first_child() == nullptr) {
            Ifc_Product* p = up->get_product();
            if (p == nullptr || p->tree_node != up || p->added_in_revision != c_ ||
                p->previous_revision == nullptr || p->next_revision == nullptr ||
                p->next_revision->added_in_revision != c_ + 1)
                break;
            join_around(*p);
            up = remove_node(up, root);
        }
    }

    // Deletes the node with its subtree (the products' links cut, their neighbours losing the
    // marks of the pair) and the ancestors left without children and entity, up to stop. The
    // first ancestor that stays.
    Ifc_Tree_Node* remove_node(Ifc_Tree_Node* node, Ifc_Tree_Node* stop) {
        for_subtree(node, [&](Ifc_Tree_Node& n) {
            gone_.insert(&n);
            Ifc_Product* p = n.get_product();
            if (p == nullptr || p->tree_node != &n) return;
            if (Ifc_Product* o = p->previous_revision) {
                if (o->next_revision == p) {
                    o->next_revision = nullptr;
                    o->remove_revision_flags(older_side_bits);
                }
            }
            if (Ifc_Product* x = p->next_revision) {
                if (x->previous_revision == p) {
                    x->previous_revision = nullptr;
                    x->remove_revision_flags(newer_side_bits);
                }
            }
            p->previous_revision = p->next_revision = nullptr;
        });
        auto* up = tree_node_of(node->parent());
        forget_in_owner(node);
        delete node;
        while (up != nullptr && up != stop && up->first_child() == nullptr && up->entity == nullptr) {
            auto* next = tree_node_of(up->parent());
            gone_.insert(up);
            forget_in_owner(up);
            delete up;
            up = next;
        }
        return up;
    }

    static void forget_in_owner(Ifc_Tree_Node* node) {
        if (auto* owner = dynamic_cast<Tree_Kv_Building_Node*>(node->parent())) owner->forget_group(node);
    }

    // The product goes with its subtree into revision c + 1, below the same chain of ancestors.
    void move_to_following(Ifc_Tree_Node* node, Ifc_Product& p) {
        if (following_ == nullptr || following_->root == nullptr) {
            remove_in_c(node);
            return;
        }
        std::vector<Ifc_Tree_Node*> chain;
        for (Smp_Node* a = node->parent();
             a != nullptr && !tree_node_of(a)->is_project() && a != revision_.root; a = a->parent())
            chain.push_back(tree_node_of(a));
        std::reverse(chain.begin(), chain.end());
        Ifc_Tree_Node* target = following_->root;
        Ifc_Tree_Node* first_new = nullptr;
        for (Ifc_Tree_Node* level : chain) {
            Ifc_Tree_Node* match = matching_child(*target, *level);
            if (match == nullptr) {
                match = take_over(*level, *target);
                if (first_new == nullptr) first_new = match;
            }
            target = match;
        }
        Ifc_Tree_Node* old_parent = tree_node_of(node->parent());
        forget_in_owner(node);
        node->unlink();
        target->append_child(node);
        for_subtree(first_new != nullptr ? first_new : node, [&](Ifc_Tree_Node& n) {
            if (Ifc_Product* q = n.get_product()) q->owning_file = following_;
        });
        moved_.push_back(first_new != nullptr ? first_new : node);
        ++p.added_in_revision;
        // The old ancestors left without products go, up to the project.
        Ifc_Tree_Node* up = old_parent;
        while (up != nullptr && up != revision_.root && !up->is_project() && !has_product_descendants(*up)) {
            auto* next = tree_node_of(up->parent());
            for_subtree(up, [&](Ifc_Tree_Node& n) { gone_.insert(&n); });
            forget_in_owner(up);
            delete up;
            up = next;
        }
    }

    // A new node below target for a missing level of the chain. It takes the level's entity; the
    // old node keeps a plain copy under a fresh id, so that later products of the level find
    // the new node by the same GlobalId and name.
    Ifc_Tree_Node* take_over(Ifc_Tree_Node& level, Ifc_Tree_Node& target) {
        auto* owner = dynamic_cast<Tree_Kv_Building_Node*>(&target);
        if (level.entity == nullptr) {
            Ifc_Tree_Node* group = owner != nullptr ? owner->make_group_node(level.type_code) : nullptr;
            if (group != nullptr) return group;
            auto* plain = new Ifc_Tree_Node(0, level.type_code);
            target.append_child(plain);
            return plain;
        }
        Ifc_Tree_Node* node = dynamic_cast<Tree_Kv_Building_Node*>(&level) != nullptr
                                  ? new Tree_Kv_Building_Node(level.step_id, level.type_code)
                                  : new Ifc_Tree_Node(level.step_id, level.type_code);
        node->entity = level.entity;
        if (Ifc_Product* p = level.get_product(); p != nullptr && p->tree_node == &level) p->tree_node = node;
        auto* copy = new Ifc_Object;
        copy->type_code = level.entity->type_code;
        copy->GlobalId = level.entity->get_global_id();
        copy->name = level.entity->get_name();
        copy->description = level.entity->get_description();
        copy->id = static_cast<int32_t>(model_.highest_id() + 1);
        model_.put_entity(copy);
        stand_ins_.push_back(copy);
        level.entity = copy;
        level.step_id = static_cast<uint32_t>(copy->id);
        target.append_child(node);
        return node;
    }

    // What moved gets ids above the model's highest, so that it outlives revision c's id range.
    void renumber_moved() {
        if (moved_.empty()) return;
        model_.clear_visited();
        reset_step_id_map();
        set_next_step_id(model_.highest_id() + 1);
        for (Ifc_Tree_Node* root : moved_)
            renumber_subtree(root, model_, model_);
        free_step_id_map();
        model_.rebuild_node_table();
    }

    Ifc_Tree& model_;
    Ifc_File_Node& revision_;
    Ifc_File_Node* base_;
    Ifc_File_Node* following_;
    int32_t c_;
    bool latest_;
    std::unordered_set<const Ifc_Tree_Node*> gone_;
    std::vector<Ifc_Tree_Node*> moved_;
    std::vector<Ifc_Node*> stand_ins_;
};

} // namespace

bool rename_file_project(Ifc_Tree& model, Ifc_File_Node& file, const UnicodeString& name) {
    if (name == file.user_name) return false;
    file.user_name = name;
    model.make_current();
    const Pooled_Text text = model.text_pool->add(name);
    Ifc_Tree_Node* root = file.root;
    if (root != nullptr) {
        set_row_text(root->find_property(element_specific_caption, u"Name"), text);
        for_subtree(root, [&](Ifc_Tree_Node& node) {
            if (&node != root) set_row_text(node.find_property(u" Location", u"Project"), text);
        });
    }
    model.project_changed = 1;
    return true;
}

bool can_delete_record(const Ifc_Tree& model, const Ifc_File_Node& record) {
    const Smp_Node* first = model.files.first();
    if (first == nullptr || first->next() == nullptr) return false;
    return record.revision_number != 0;
}

bool delete_file(Ifc_Tree& model, Ifc_File_Node& file) {
    if (file.is_revision() || file.first_child() != nullptr) return false;
    delete_record(model, file);
    return true;
}

bool delete_revision(Ifc_Tree& model, Ifc_File_Node& revision) {
    if (!revision.is_revision() || revision.revision_number < 1) return false;
    Revision_Deletion deletion(model, revision);
    deletion.run();
    delete_record(model, revision);
    deletion.after_record_deleted();
    return true;
}

int delete_checked_records(Ifc_Tree& model, const std::vector<Ifc_File_Node*>& checked,
                           KV_Undo_Redo* history) {
    if (checked.empty()) return 0;
    if (history != nullptr) history->clear();
    int deleted = 0;
    for (Ifc_File_Node* record : checked) {
        if (record->is_revision())
            deleted += delete_revision(model, *record) ? 1 : 0;
        else
            deleted += delete_file(model, *record) ? 1 : 0;
    }
    // What the revisions that are left changed is shown again.
    if (deleted > 0) add_change_property_sets(model);
    return deleted;
}
