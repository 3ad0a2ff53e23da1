// Revisions: later versions of a loaded file, read into a tree of their own, compared with
// their base file and its earlier revisions, and kept in the model's files as children of the
// base file; and where the storeys view places the products of a revision.
#pragma once

#include "trees/lay_tree.h"
#include "trees/model_file_loading.h"

#include <unordered_map>

class Ifc_Tree;
class Ifc_Tree_Node;
class Ifc_File_Node;
class Ifc_File_Tree;
class Ifc_Project;
class Smp_Node;

// Enters a loaded file into the model's files; its queued revisions (its children) are loaded
// after it. 0, or the result of load_revisions. Takes ownership of file.
int add_file_with_revisions(Ifc_Tree& model, Ifc_File_Node* file, const Model_Load_Options& options);

// Loads the queued revisions, first to last, as revisions of base. One already in the model
// shows message 18 and is dropped; it is no failure. 0 when every revision was added or was
// there before; 2 when one failed (an exception too) and 3 when one was cancelled (its base not
// chosen, or stopped): that revision is deleted and the later ones stay in the queue. The
// model is being built meanwhile. GUI thread.
int load_revisions(Ifc_Tree& model, Ifc_File_Tree& queue, Ifc_File_Node* base,
                   const Model_Load_Options& options);

// Loads one revision into a tree of its own and compares it with its base (found from the
// revision's project when base is null). 0 added: the model's files hold the revision as the
// base's last child, numbered after it (the first revision of a file gets 1 and the file 0),
// the model's storey merge mode becomes Revisions and the setting "tree" switches from the
// structure to the storeys. Otherwise 2 or 3 and the revision record is left to the caller.
int add_revision(Ifc_Tree& model, Ifc_File_Node& revision, Ifc_File_Node* base,
                 const Model_Load_Options& options);

// The file a revision of project belongs to: the only file of the model, the one file whose
// project has the same GlobalId, else the one the user chooses (null on cancel).
Ifc_File_Node* find_base_file(Ifc_Tree& model, const Ifc_Project* project);

// Where the storeys view puts the node of a revision's product (Revisions merge mode). A
// product that is the newer side of a change (geometry, material or properties) goes right
// after the node of its previous-revision counterpart; when the counterpart has no node yet it
// is appended like any other, so that a changed product is never left out of the view.
class Revision_Placement {
public:
    // Remembers the view node made for a tree node.
    void record(const Ifc_Tree_Node* tree_node, Smp_Node* view_node) { placed_[tree_node] = view_node; }
    Smp_Node* view_node_of(const Ifc_Tree_Node* tree_node) const;
    // Links view_node (made for tree_node) under parent and records it.
    void place(Smp_Node& parent, const Ifc_Tree_Node& tree_node, Smp_Node* view_node);

private:
    std::unordered_map<const Ifc_Tree_Node*, Smp_Node*> placed_;
};
