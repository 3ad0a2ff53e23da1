// Elements that a file places under two parents: each is kept under exactly one of them,
// so that no two nodes of a model share one entity.
#pragma once

class Ifc_Tree;

// Resolves every pair of second_parent_pairs (first node, second node) recorded while the
// tree was built and empties the list. The kept node is the one in the tree; between two
// placed nodes the one inside an element assembly, else the one outside a space, else the
// deeper one (the second at equal depths). The dropped node's children move to the kept
// node, its entity moves to the kept node's id, and the dropped node is deleted. GUI thread.
void check_multiple_parents(Ifc_Tree& tree);
