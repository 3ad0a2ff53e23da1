// Merging a loaded file's tree into the open model: the file's project node becomes a new
// top-level node of the model and every entity it reaches moves into the model's entity
// table under an id above the model's highest.
#pragma once

class Ifc_Tree;

// Moves the file root (the source's first top-level node) with its subtree under the model
// after its last top-level node, renumbering the entities of the subtree and of their
// property nodes from the model's highest id + 1 upwards, in the order they are reached.
// Entities nothing reached stay in the source and go with it. Does nothing when the source
// has no root. GUI thread; no file may be read meanwhile (the renumbering map is shared).
void merge_model_tree(Ifc_Tree& model, Ifc_Tree& source);
