// Elements that a file places under two parents, and products that no spatial structure
// holds: the first are kept under exactly one parent (so that no two nodes of a model share
// one entity), both are reported with an offer to save a log of them.
#pragma once

#include "platform/unicode_string.h"

#include <string>

class Ifc_Tree;

// Numbered messages of the checks.
constexpr int message_duplicated_products = 47; // "message.IFC_FILE_DUPLICATED_PRODUCTS"
// A second parent inside the object's own subtree: the structure holds a cycle.
constexpr int message_structure_cycle = 63;     // "message.IFC_FILE_STRUCTURE_CYCLE"
constexpr int message_too_many_projects = 49;   // "message.IFC_FILE_TOO_MANY_PROJECTS"
constexpr int message_unreferenced_items = 50;  // "message.IFC_FILE_UNREFERENCED_ITEMS"

// Resolves every pair of second_parent_pairs (first node, second node) recorded while the
// tree was built and empties the list. With offer_log, unless the setting silent_mode is on,
// message 47 with the pair count first offers the "multiple products" log (written where the
// user chooses).
// The kept node is the one in the tree; between two placed nodes the one inside an element
// assembly, else the one outside a space, else the deeper one (the second at equal depths).
// References to the dropped node's id move to the kept node's id (the project's relation
// index, the entity table), the dropped node's children move to the kept node, grouping nodes
// left empty are deleted, and the dropped node is deleted. GUI thread.
void check_multiple_parents(Ifc_Tree& tree, bool offer_log = true);

// With log set, lists the products whose nodes are in no tree and offers (message 50, unless
// silent_mode is on) the "unreferenced_items" log of them; two or more detached projects give
// message 49 instead. In every case the nodes that nobody holds (no parent, no tree) are
// deleted and the tree-node table is released (current_node_table null); nothing at all
// happens when the table has no storage. GUI thread.
void check_unreferenced_items(Ifc_Tree& model, bool log);

// Deletes the nodes of the tree-node table that nobody holds: made for records that no
// relationship placed, they have no parent and are in no tree. Leaves the model's node table
// current.
void delete_unplaced_nodes(Ifc_Tree& model);

// The text of the "multiple products" log of the current pairs (before they are resolved).
std::string multiple_products_log();
