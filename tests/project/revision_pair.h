// The shared sample's two revisions loaded as the program loads them, the second compared with the
// first; wall is the newer version of the resized wall. Or the first with an edited copy of itself.
#pragma once

#include "../trees/comparing_services.h"
#include "../trees/trees_test_support.h"

#include "model/product/ifc_product.h"
#include "trees/revisions.h"

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace project_test {

struct Revision_Pair {
    explicit Revision_Pair(const char* name) : folder(name), scope(ui) {
        load(trees_test::sample("opensourceBIM-TestFiles/compare_by_name_rev_2.ifc"), revision_geometry_new);
    }
    // The first revision with its text passed through edit as the second; wall is then the first
    // object the comparison links to an older version.
    Revision_Pair(const char* name, const std::function<std::string(std::string)>& edit)
        : folder(name), scope(ui) {
        std::ifstream in(trees_test::sample("opensourceBIM-TestFiles/compare_by_name_rev_1.ifc"),
                         std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        load(folder.write("compare_by_name_edited.ifc", edit(text.str())), 0x154);
    }
    // The two revisions from the files given (copies of the sample's, in a folder of the test's).
    Revision_Pair(const char* name, const std::string& first, const std::string& second)
        : folder(name), scope(ui) {
        load(second, revision_geometry_new, first);
    }
    trees_test::Scratch_Folder folder;
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    trees_test::Comparing_Services comparing;
    Ifc_Tree model;
    Ifc_Product* wall = nullptr;

private:
    // wall: the first object whose newer version carries one of the bits.
    void load(const std::string& revision, uint16_t bits, std::string first = {}) {
        using namespace trees_test;
        if (first.empty()) first = sample("opensourceBIM-TestFiles/compare_by_name_rev_1.ifc");
        Ifc_File_Tree pending;
        queue_file(pending, first);
        if (load_files(model, pending, {}).loaded != 1u) return;
        Ifc_File_Tree queue;
        queue_file(queue, revision, "rev 2");
        if (load_revisions(model, queue, model.files.first_file(), {}) != model_load_ok) return;
        for (Smp_Node* n = model.first(); n != nullptr; n = n->next())
            if (Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
                p != nullptr && (p->revision_state & bits) != 0 && p->previous_revision != nullptr &&
                p->previous_revision->tree_node != nullptr && p->tree_node == n) {
                wall = p;
                break;
            }
    }
};

} // namespace project_test
