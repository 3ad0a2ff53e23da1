// The shared sample's two revisions loaded as the program loads them, the second compared with the
// first; wall is the newer version of the resized wall.
#pragma once

#include "../trees/comparing_services.h"
#include "../trees/trees_test_support.h"

#include "model/product/ifc_product.h"
#include "trees/revisions.h"

namespace project_test {

struct Revision_Pair {
    explicit Revision_Pair(const char* name) : folder(name), scope(ui) {
        using namespace trees_test;
        Ifc_File_Tree pending;
        queue_file(pending, sample("opensourceBIM-TestFiles/compare_by_name_rev_1.ifc"));
        if (load_files(model, pending, {}).loaded != 1u) return;
        Ifc_File_Tree queue;
        queue_file(queue, sample("opensourceBIM-TestFiles/compare_by_name_rev_2.ifc"), "rev 2");
        if (load_revisions(model, queue, model.files.first_file(), {}) != model_load_ok) return;
        for (Smp_Node* n = model.first(); n != nullptr; n = n->next())
            if (Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
                p != nullptr && (p->revision_state & revision_geometry_new) &&
                p->previous_revision != nullptr && p->previous_revision->tree_node != nullptr &&
                p->tree_node == n) {
                wall = p;
                break;
            }
    }
    trees_test::Scratch_Folder folder;
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    trees_test::Comparing_Services comparing;
    Ifc_Tree model;
    Ifc_Product* wall = nullptr;
};

} // namespace project_test
