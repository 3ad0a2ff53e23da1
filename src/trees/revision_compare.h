// Comparing a revision with the file it revises: every object of the revision is matched by
// GlobalId with the newest version among the base file and the revisions loaded before it,
// compared (geometry, material signature, properties), marked and linked into the chain of its
// versions; what did not change is taken out of the revision's tree and the rest joins the
// model. The pairwise test serves the revision list too, when it deletes a revision.
// GUI thread.
#pragma once

#include <cstddef>
#include <cstdint>

class Ifc_File_Node;
class Ifc_Product;
class Ifc_Tree;
class Ifc_Tree_Node;

// The light and the strong colour of a change state as Windows colour values (red in the low
// byte), by the first mark that applies: deleted, added, geometry, properties, material;
// no_state_colour for a state without marks.
constexpr uint32_t no_state_colour = 0x1FFFFFFF;
uint32_t change_state_colour(uint16_t state);
uint32_t change_state_colour_dark(uint16_t state);

// Whether the product takes part in matching: not null, no opening, site, building or storey;
// and it has a representation, is an assembly or a grid, or shows geometry below its node.
bool is_comparable_product(Ifc_Product* product);

// Name (ignoring case, blanks and middle dots), Description, type code, with child_names the
// names of the object children, and the names of the material children, hashed.
uint32_t node_signature(const Ifc_Tree_Node& node, bool child_names);

// Whether two property rows of the same name hold different values: single values by the kind
// of their value (numbers within the "revision_round" percentage are equal), quantities by
// their numbers, anything else by its display text.
bool value_differs(const Ifc_Tree_Node& older, const Ifc_Tree_Node& newer);

// The sizes in SI units of one file's length, area, volume and mass units.
struct Compared_Unit_Sizes {
    double older[4] = {1, 1, 1, 1};
    double newer[4] = {1, 1, 1, 1};
    bool differ = false;
};

// While it lives, value_differs on this thread compares the values of lengths, areas, volumes
// and masses that name no unit of their own in SI units when the two objects' files count in
// different units (a version exported in feet against one in metres); values of files of the
// same units are compared as written. compare_products sets one for each pair it compares.
class Compared_Units_Scope {
public:
    Compared_Units_Scope(const Ifc_Tree_Node* older, const Ifc_Tree_Node* newer);
    ~Compared_Units_Scope();
    Compared_Units_Scope(const Compared_Units_Scope&) = delete;
    Compared_Units_Scope& operator=(const Compared_Units_Scope&) = delete;

private:
    Compared_Unit_Sizes previous_;
};

// Compares two versions of one object. True when nothing differs; then a newer product with
// no marks points back to the older one. Otherwise the paired change bits are set (geometry
// 8/16, material signature 32/64, properties 128/256), the two are linked both ways and the
// marks are carried up to the parent products (never into or above a space); false.
// skip_unchanged_children leaves child objects without marks out of the property test.
bool compare_products(Ifc_Product* older, Ifc_Product* newer, bool child_names, bool skip_unchanged_children);

// Deletes, depth first, every node of the subtree whose product and descendants carry no
// marks, and emptied grouping nodes; openings of a marked product stay. False when node
// itself went.
bool prune_unchanged_nodes(Ifc_Tree_Node* node);

// Before the comparison proper, the matched pairs are told surely alike where they can be from
// what both versions hold, reading only, on up to `threads` threads (this one among them; never
// more than the processors the process may use), each with at least `least_per_thread` pairs; the
// rest are compared one after the other. 0 threads: every pair is compared one after the other.
// The outcome is the same for every setting. GUI thread.
struct Revision_Compare_Threads {
    unsigned threads = 8;
    std::size_t least_per_thread = 4096;
};
extern Revision_Compare_Threads revision_compare_threads;

// Compares the revision tree (built, its parsed records still there) with base and base's
// revisions, numbering its products n, and merges what is left of it into the model after its
// last top-level node. The revision's root node, now in the model; null for an empty tree.
Ifc_Tree_Node* compare_revision(Ifc_Tree& model, Ifc_File_Node& base, Ifc_Tree& revision, int n);
