// Ifc_Tree_Node: the node of every model tree (spatial tree, category groups, property nodes),
// tying one STEP id and type code to one entity and carrying the view flags; the building node
// that sorts its elements into category groups; and the part of a model tree its nodes need.
#pragma once

#include "core/dptr_vct.h"
#include "core/smp_tree.h"
#include "geometry/math_types.h"
#include "model/core/ifc_node.h"
#include "model/registry/ifc_entity_table.h"

#include <cstdint>
#include <vector>

class Ifc_Product;
class UnicodeString;
struct REL_MEMBER;

// The model-building settings the tree nodes read. The application shell copies them from
// "main.cfg" ("create_stuct_groups", "treat_openings_as_normal_objects").
struct Tree_Node_Settings {
    bool create_stuct_groups = true;
    bool treat_openings_as_normal_objects = false;
    // "show_ports": connected and nested ports also get a node under their element.
    bool show_ports = false;
};
extern Tree_Node_Settings tree_node_settings;
// Openings ticked and counted like other objects, or not: the nodes' rule and the setting
// together (the 3D view keeps a third copy, IfcRenderer::set_openings_as_objects).
void set_openings_as_normal_objects(bool on);

// The model tree's part that its nodes use: whether it is being cleared as a whole, its entity
// table and its table of spatial nodes by STEP id. Ifc_Tree (subsystem of the model trees) is it.
class Ifc_Tree_Base : public Smp_Tree {
public:
    Ifc_Tree_Base();
    ~Ifc_Tree_Base() override;

    int32_t clearing = 0;
    Ifc_Entity_Table entities;
    Dptr_vct<Ifc_Tree_Node*> nodes{10240};
};

// Gives the entity a fresh STEP id above every id the model of model_node uses, stores it in that
// model's entity table and returns a new node (visible, active, children not shown) for it; a
// product points back to the node. The node is not linked and not in the tree-node table: the
// caller does both as needed. Null, changing nothing, when model_node is in no model tree.
Ifc_Tree_Node* new_user_tree_node(Ifc_Tree_Node* model_node, Ifc_Node* entity);

// The table that register_tree_node and node destruction use; null when no model is current.
extern Dptr_vct<Ifc_Tree_Node*>* current_node_table;
// Stores a non-null node at its STEP id in the current table; false when there is none or the
// id is beyond max_entity_id.
bool register_tree_node(Ifc_Tree_Node* node);
// The same for a node whose STEP id the caller holds (step_id, which must be the node's): the node
// is not read, only stored.
bool register_tree_node_at(Ifc_Tree_Node* node, uint32_t step_id);
// The node at the id in the current table; null outside it.
Ifc_Tree_Node* node_table_lookup(uint32_t id);

// Before a product is deleted apart from its node: the layer, group, system and zone nodes that
// show it are deleted, and every node of its model tree that shows it (second placements
// included) lets go of it.
void release_tree_node_links(Ifc_Product& product);

// Called with every tree node as it is destroyed, when set: whoever handed node addresses out of
// the program (the plug-in host) forgets them there, so that an address it still holds is always
// a live node. Null by default; GUI thread.
extern void (*on_tree_node_destroyed)(const Ifc_Tree_Node* node);

// View flags of a node.
constexpr uint8_t node_visible = 1;
constexpr uint8_t node_has_products = 2;
constexpr uint8_t node_selected = 4;
constexpr uint8_t node_transparent = 8;
constexpr uint8_t node_active = 16;
// A property node whose computed rows are held for later (model/registry/held_rows.h).
constexpr uint8_t node_rows_held = 32;
// A property node whose subtree, read from a model cache, waits to be made
// (model/registry/waiting_properties.h).
constexpr uint8_t node_properties_waiting = 64;

class Ifc_Tree_Node : public Smp_Node, public Model_Object_Storage {
public:
    // Visible and active, children not shown yet, check state 1.
    Ifc_Tree_Node();
    // Visible and active, check state 1.
    Ifc_Tree_Node(uint32_t step_id, int16_t type_code);
    // Deep copy: each child that shows no product becomes a plain Ifc_Tree_Node; no selection.
    explicit Ifc_Tree_Node(const Ifc_Tree_Node& source);
    Ifc_Tree_Node& operator=(const Ifc_Tree_Node&) = delete;
    // Deletes the product only when this node is the one the product points to, so that a
    // second placement of an element (same entity) never frees what the first node still shows.
    ~Ifc_Tree_Node() override;

    int check_state() const override;
    // A null child is ignored. A site with a representation is split into a site node and a
    // terrain node below it first.
    virtual void add_child(Ifc_Tree_Node* child);
    virtual void insert_child_node(Ifc_Tree_Node* child);
    // Appends without grouping or site split.
    void append_child(Ifc_Tree_Node* child);

    bool is_visible() const { return (view_flags & node_visible) != 0; }
    bool is_active() const { return (view_flags & node_active) != 0; }
    bool is_selected() const { return (view_flags & node_selected) != 0; }
    bool is_transparent() const { return (view_flags & node_transparent) != 0; }
    // Change nothing on an inactive node; return whether it was active.
    bool set_visible(bool on);
    bool set_selected(bool on);
    bool set_transparent(bool on);
    // Clearing it clears the selection first.
    void set_active(bool on);

    Pooled_Text get_name() const;
    Pooled_Text get_description() const;
    Pooled_Text get_global_id() const;
    Ifc_Product* get_product() const;
    bool has_product() const { return get_product() != nullptr; }
    bool is_project() const;
    bool is_opening() const;
    uint32_t get_step_number() const;
    uint16_t change_state() const;
    Ifc_Tree_Node* property_node() const;
    Ifc_Project* find_project() const;
    Ifc_Tree_Node* find_ancestor_of_type(int type_code) const;
    Ifc_Tree_Node* find_descendant_by_name(Pooled_Text name) const;
    // Name, else Description, else the Name of the first layer child or type-product child, else
    // the translated caption of the type code.
    UnicodeString get_caption() const;
    // The first property-set child of the property node whose Name is the name (exactly).
    Ifc_Tree_Node* find_property_set(Pooled_Text name) const;
    // The relation-index lists of the node's entity in its project; null without either.
    const Dptr_vct<REL_MEMBER>* relations_as_relating() const;
    const Dptr_vct<REL_MEMBER>* relations_as_related() const;
    // The set node for an empty property name.
    Ifc_Tree_Node* find_property(Pooled_Text set_name, Pooled_Text property_name) const;
    // The ids of the classification references of the node's entity in its project's map; null
    // without entity, project or entry.
    const Dptr_vct<uint32_t>* get_classification_references() const;
    // Cuts the node's product by the planes (as shown, or with mesh_planes as the product keeps
    // its split planes, already moved by its offset) and appends a node per part, each part under a
    // fresh id in the node's model. Nothing for a node without product, an already split product
    // or a node in no model tree. GUI thread.
    void split_node_by_planes(const std::vector<OpenGL::Plane>& planes, bool mesh_planes = false);

    // Name and Description of an entity with a root part, interned in the current pool; nothing
    // for other entities.
    void set_name(const char16_t* text);
    void set_description(const char16_t* text);
    // The entity's display text; empty without entity.
    void get_display_text(UnicodeString& out) const;
    // The entity's unit text with the project's length unit made current; the node's own project
    // when none is given. Null without entity or project.
    const char* get_unit_text(Ifc_Project* project = nullptr) const;
    // The entity's thickness with its project's length unit made current; 0 without project.
    double get_thickness() const;
    int get_int_value() const;
    bool is_element_type() const;
    bool is_property_set_definition() const;
    uint64_t get_object_id() const;
    void set_object_id(uint64_t object_id);

    bool has_geometry() const;
    bool subtree_has_geometry() const;
    bool subtree_has_changes() const;
    // Whether a product below (and, with include_self, the node's own) has meshes.
    bool subtree_has_product_geometry(bool include_self) const;
    // The kind byte of an IfcPropertySet entity (3 for the computed changes); 0 otherwise.
    uint8_t property_set_kind() const;
    bool update_has_geometry();
    void reset_bounding_boxes();
    // Widens the box by the active (and, when asked, visible) products that have render records
    // of their own solids or of the meshes their mapped items place, or geometry the view has not
    // drawn yet; opening subtrees are left out.
    void extend_bounds(OpenGL::Vector3d& min, OpenGL::Vector3d& max, bool only_visible) const;
    // The box of the products below, whatever their flags; opening subtrees are left out.
    void get_bounds(OpenGL::Vector3d& min, OpenGL::Vector3d& max) const;

    // In this order the flags and the type code fill the tail of the base class, so that a node
    // takes 56 bytes, not 64: a model holds them by the hundred thousand.
    uint8_t view_flags = node_visible | node_active;
    int16_t type_code = 0;
    uint32_t step_id = 0;
    Ifc_Node* entity = nullptr;

private:
    void split_site(Ifc_Tree_Node* child);
    void merge_bounds(OpenGL::Vector3d& min, OpenGL::Vector3d& max, bool only_visible, bool any) const;
};

// Rows of a property table keep the order of the file.
class Ifc_Tree_Node_Not_Sortable : public Ifc_Tree_Node {
public:
    using Ifc_Tree_Node::Ifc_Tree_Node;
    void sort_children(Compare, bool) override {}
};

// Number of grouped categories a building node keeps a group pointer for.
constexpr int building_group_count = 30;

// Buildings, storeys, sites, bridges, bridge parts and spaces: elements appended to them go into
// one group node per category while tree_node_settings.create_stuct_groups is on.
class Tree_Kv_Building_Node : public Ifc_Tree_Node {
public:
    using Ifc_Tree_Node::Ifc_Tree_Node;

    void add_child(Ifc_Tree_Node* child) override;
    // Deletes the empty groups of the categories the regrouping pass empties.
    void remove_empty_regroup_groups();
    // The group node of a category code; null when none was made.
    Ifc_Tree_Node* group_node(int category) const;
    // The group node of a grouped category, made (no entity) and appended as the last child when
    // missing; null for a category without a group.
    Ifc_Tree_Node* make_group_node(int category);
    // Forgets a group node that its owner is about to delete, so that a later element of the
    // category gets a new group.
    void forget_group(const Ifc_Tree_Node* group);

private:
    Ifc_Tree_Node* groups_[building_group_count] = {};
};

// Slot of a grouped category in Tree_Kv_Building_Node; -1 for a category appended directly.
int building_group_slot(int category);
// The category the building node groups an entity under (IfcFilterType and IfcSlab by their
// PredefinedType); 0 for null.
int entity_category(const Ifc_Node* entity);
// The display category (1 to 22, the key of the default colours) of a grouping category; 0 for
// groups without colours of their own.
uint8_t display_category_of_group(int group);
