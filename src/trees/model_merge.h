// Merging a loaded file's tree into the open model: the file's project node becomes a new
// top-level node of the model and every entity it reaches moves into the model's entity
// table under an id above the model's highest.
#pragma once

#include <cstdint>
#include <vector>

class Ifc_Tree;
class Ifc_Tree_Node;

// Moves the file root (the source's first top-level node) with its subtree under the model
// after its last top-level node, renumbering the entities of the subtree and of their
// property nodes from the model's highest id + 1 upwards, in the order they are reached.
// Then the connection relationships that no node reaches (elements, path elements, ports,
// port to element) move too: with comparison set only the relationship itself, otherwise
// first the entities it connects. The project's relation index is remapped to the new ids;
// entries of entities that did not move are dropped. Entities nothing reached stay in the
// source and go with it. Connected entities are found through the relationships' own fields
// (connected_entities): the file's parsed records are not read. Does nothing when
// the source has no root. GUI thread; no file may be read meanwhile (the renumbering map and
// the id translation list are shared).
// connections, when given, holds the ids of every connection of the source in rising order (a
// comparison has looked at every slot already): only those slots are looked at again.
// The model's node table is then set from its whole tree (Ifc_Tree::rebuild_node_table); with
// model_nodes_set the caller has set it from the model's tree as it stood before the merge, with
// nothing changed since, and only the merged subtree's nodes are set, after them, as the whole
// walk would set them. Without node_table the model's node table is left as it was, for a
// caller that rebuilds it once the source's table is gone (a file added to the model: both
// tables side by side were a MiB of the add's highest point on the roof grid).
void merge_model_tree(Ifc_Tree& model, Ifc_Tree& source, bool comparison = false,
                      const std::vector<uint32_t>* connections = nullptr, bool model_nodes_set = false,
                      bool node_table = true);

// Renumbers the entities of the node subtree and of their property nodes into the model and
// gives each node its entity's new id.
void renumber_subtree(Ifc_Tree_Node* root, Ifc_Tree& model, Ifc_Tree& source);
