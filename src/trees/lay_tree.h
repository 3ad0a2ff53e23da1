// Lay_Tree: the views of the open model besides its spatial tree - elements by type and type
// object, storeys merged across the loaded files, layers, systems, zones, groups, documents,
// approvals and classifications - rebuilt from the model tree by build_group_trees. Its nodes
// point to the model's tree nodes, or carry a text and an entity where the thing has no node.
#pragma once

#include "core/smp_tree.h"
#include "platform/unicode_string.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Ifc_Node;
class Ifc_Tree;
class Ifc_Tree_Node;

class Lay_Tree_Node : public Smp_Node {
public:
    // Kind 0, nothing shown, check state 1.
    Lay_Tree_Node() : Lay_Tree_Node(int16_t{0}) {}
    explicit Lay_Tree_Node(int16_t kind);
    // For a model node: its type code, checked while the node is active, expanded as it is.
    // A null node gives kind 0.
    static Lay_Tree_Node* for_tree_node(Ifc_Tree_Node* node);
    // For an entity: its node in the current model's node table when it has one (bound to the
    // entity again), else its type code, Name and Description. object is the entity either way.
    static Lay_Tree_Node* for_entity(Ifc_Node* entity);
    // Deletes the children; a model node is deleted only when it was handed over to this node
    // (adopt_tree_node): the model owns every node it shows.
    ~Lay_Tree_Node() override;

    // 3 without a product node, and for openings unless they are treated as normal objects; else
    // 1 while the model node is active, 0 when not.
    int check_state() const override;
    int text_indent() const override { return 0; }

    // Own text, else the model node's Name, else the object's Name, else the kind's caption.
    UnicodeString get_name() const;
    // Own description, else the model node's, else the object's; empty when none.
    UnicodeString get_description() const;
    // The first node below this one (pre-order) whose model node shows the product.
    Lay_Tree_Node* find_by_product(const Ifc_Node* product) const;
    // This node shows the model node and deletes it with itself.
    void adopt_tree_node(std::unique_ptr<Ifc_Tree_Node> node);

    Lay_Tree_Node* first_lay_child() const { return static_cast<Lay_Tree_Node*>(first_child()); }
    Lay_Tree_Node* next_lay_sibling() const { return static_cast<Lay_Tree_Node*>(next_sibling()); }

    int16_t kind = 0;
    Ifc_Tree_Node* tree_node = nullptr; // not owned unless adopted
    // Texts are copies: a node outlives the string pool of the model it was built from.
    UnicodeString text;
    UnicodeString description;
    Ifc_Node* object = nullptr; // not owned
    // The row's name in row paths when its text is one of the loaded language (empty: its
    // name): the rows a project saved open in one language then open again in another.
    std::u16string row_key;

private:
    bool owns_tree_node_ = false;
};

class Lay_Tree : public Smp_Tree {
public:
    // Makes the fixed nodes: types and storeys roots, the group container with the layers,
    // systems, zones and groups roots, the classifications root, and the associations node (not
    // linked into the tree) with the documents and approvals roots.
    Lay_Tree();
    ~Lay_Tree() override;

    // The child of the group container of that kind (693, 691, 692, 690), or null.
    Lay_Tree_Node* find_group_root(int kind) const;
    // Direct children of the systems, zones and groups roots together.
    int group_member_count() const;

    Lay_Tree_Node* types_root = nullptr;
    Lay_Tree_Node* storeys_root = nullptr;
    Lay_Tree_Node* group_container = nullptr;
    Lay_Tree_Node* layers_root = nullptr;
    Lay_Tree_Node* systems_root = nullptr;
    Lay_Tree_Node* zones_root = nullptr;
    Lay_Tree_Node* groups_root = nullptr;
    Lay_Tree_Node* classifications_root = nullptr;
    std::unique_ptr<Lay_Tree_Node> associations;
    Lay_Tree_Node* documents_root = nullptr;
    Lay_Tree_Node* approvals_root = nullptr;
};

// What the views need of the main window, the renderer and the classification and property
// subsystems; an empty function is skipped.
struct Group_Tree_Hooks {
    // Lets the class library process pending messages (every 500 nodes of the types tree).
    std::function<void()> process_messages;
    // The main window's show settings applied to the model tree.
    std::function<void(Ifc_Tree&)> apply_what_to_show;
    std::function<void(Ifc_Tree&, Lay_Tree&)> build_classification_tree;
    // The renderer's storey list, rebuilt from the storeys tree.
    std::function<void(Lay_Tree&)> collect_storeys;
    // The computed elevation of a storey node (model units); the storey's Elevation without it.
    std::function<double(const Ifc_Tree_Node&)> storey_elevation;
};

// Storey merge modes of a model tree.
enum StoreyMerge : int32_t {
    storey_merge_global_id = 0,
    storey_merge_elevation_up = 1,
    storey_merge_elevation_down = 2,
    storey_merge_name = 3,
    storey_merge_revisions = 4,
    storey_merge_dont_merge = 5,
};

// The default expansion of a model tree's nodes, from the node onward in pre-order to the end of
// its tree: buildings, sites, projects and property and quantity sets expanded, complex
// properties collapsed, every other node left as it is.
void expand_by_default(Smp_Node* from);

// Rebuilds the views of the Lay tree from the model tree (which may be null: only the update
// brackets run). The Lay tree's update is ended on every way out; exceptions pass on. GUI thread;
// the types tree lets messages through, so window messages may arrive while it is half built.
// with_membership adds the " Membership" sets of the products below the systems, groups, zones
// and layers roots.
void build_group_trees(Ifc_Tree* model, Lay_Tree* lay, bool unused, bool with_membership,
                       const Group_Tree_Hooks& hooks = {});
// Rebuilds the storeys view alone, by the model's storey merge mode (after the mode changed); the
// other views keep their rows. GUI thread.
void rebuild_storeys_tree(Ifc_Tree& model, Lay_Tree& lay, const Group_Tree_Hooks& hooks = {});

// A row of a Lay tree named by its way down from the children of a root: at each level the
// row's name (its row key, else `Lay_Tree_Node::get_name`) and how many of its earlier siblings
// bear that name.
// Such a name outlives a rebuild that makes the same rows again, in whatever memory.
struct Lay_Row_Step {
    std::u16string name;
    std::uint32_t ordinal = 0;
    bool operator==(const Lay_Row_Step&) const = default;
};
using Lay_Row_Path = std::vector<Lay_Row_Step>;

// The expanded rows with children below root (root itself not), in pre-order; rows below a
// collapsed row count too, as they open again with it.
std::vector<Lay_Row_Path> expanded_rows_below(const Lay_Tree_Node& root);
// Expands each row below root that a path names (a row with a row key is named by its shown
// name too, as paths saved before keys were kept name it); a path naming no row is passed over. Every
// path costs its depth in look-ups, however many siblings a level has.
void expand_rows_below(Lay_Tree_Node& root, const std::vector<Lay_Row_Path>& rows);

// Natural order of two texts, as file managers sort names: runs of digits compare by value,
// the rest without regard to case. <0, 0, >0.
int natural_compare(const UnicodeString& a, const UnicodeString& b);
