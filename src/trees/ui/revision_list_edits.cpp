#include "trees/ui/revision_list_edits.h"

#include "model/product/ifc_product.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_properties.h"
#include "model/product/ifc_tree_node.h"
#include "model/registry/ifc_attribute_rows.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/ifc_undo_redo.h"
#include "trees/property_filling.h"

#include <algorithm>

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
    if (first == nullptr || (first->next() == nullptr)) return false;
    if (record.is_revision()) return record.next_sibling() == nullptr;
    return record.first_child() == nullptr;
}

bool delete_file(Ifc_Tree& model, Ifc_File_Node& file) {
    if (file.is_revision() || file.first_child() != nullptr) return false;
    delete_record(model, file);
    return true;
}

bool delete_latest_revision(Ifc_Tree& model, Ifc_File_Node& revision) {
    if (!revision.is_revision() || revision.next_sibling() != nullptr) return false;
    const int32_t c = revision.revision_number;
    auto* base = static_cast<Ifc_File_Node*>(revision.parent());
    // What the revision deleted in the older models comes back.
    Ifc_Tree_Node* older_root = base->root;
    for (Smp_Node* n = base->first_child(); n != nullptr && n != &revision; n = n->next_sibling()) {
        for_subtree(static_cast<Ifc_File_Node*>(n)->root, [&](Ifc_Tree_Node& node) {
            Ifc_Product* p = node.get_product();
            if (p != nullptr && (p->revision_state & revision_deleted) && p->deleted_in_revision == c) {
                p->remove_revision_flags(revision_deleted);
                p->deleted_in_revision = 0;
            }
        });
    }
    for_subtree(older_root, [&](Ifc_Tree_Node& node) {
        Ifc_Product* p = node.get_product();
        if (p != nullptr && (p->revision_state & revision_deleted) && p->deleted_in_revision == c) {
            p->remove_revision_flags(revision_deleted);
            p->deleted_in_revision = 0;
        }
    });
    // The older versions of what the revision changed are unchanged again; the links go.
    for_subtree(revision.root, [&](Ifc_Tree_Node& node) {
        Ifc_Product* p = node.get_product();
        if (p == nullptr) return;
        if (Ifc_Product* older = p->previous_revision; older != nullptr) {
            older->remove_revision_flags(older_side_bits);
            older->next_revision = nullptr;
            p->previous_revision = nullptr;
        }
    });
    delete_record(model, revision);
    return true;
}

int delete_checked_records(Ifc_Tree& model, const std::vector<Ifc_File_Node*>& checked,
                           Ifc_Undo_Redo* history) {
    if (checked.empty()) return 0;
    if (history != nullptr) history->clear();
    int deleted = 0;
    for (Ifc_File_Node* record : checked) {
        if (record->is_revision())
            deleted += delete_latest_revision(model, *record) ? 1 : 0;
        else
            deleted += delete_file(model, *record) ? 1 : 0;
    }
    // What the revisions that are left changed is shown again.
    if (deleted > 0) add_change_property_sets(model);
    return deleted;
}
