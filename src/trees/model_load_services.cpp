/*
 * Keeps one process-wide pointer to the services in force, looked up afresh on each access, and
 * defines the defaults that need the tree code.
 */
#include "trees/model_load_services.h"

#include "trees/ifc_tree.h"
#include "trees/lay_tree.h"
#include "trees/model_merge.h"

namespace {

Model_Load_Services* installed_services = nullptr;

} // namespace

void Model_Load_Services::set_default_expansion(Ifc_Tree_Node& node) {
    expand_by_default(&node);
}

Ifc_Tree_Node* Model_Load_Services::compare_revision(Ifc_Tree& model, Ifc_File_Node& /*base*/,
                                                     Ifc_Tree& revision, int /*number*/) {
    // Read before the merge moves the nodes into the model, as the revision may no longer hold its
    // root afterwards.
    auto* root = static_cast<Ifc_Tree_Node*>(revision.first());
    // An empty revision leaves the model untouched.
    if (root == nullptr) return nullptr;
    merge_model_tree(model, revision, true);
    return root;
}

Model_Load_Services& model_load_services() {
    static Model_Load_Services silent;
    return installed_services != nullptr ? *installed_services : silent;
}

Model_Load_Services* install_model_load_services(Model_Load_Services* services) {
    // Handed back so that a caller can reinstall it later.
    Model_Load_Services* previous = installed_services;
    installed_services = services;
    return previous;
}
