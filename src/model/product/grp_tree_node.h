// Grp_Tree_Node: a node of the small trees a project keeps of its layers, groups, systems, zones,
// documents and approvals. Each node points to one entity (the group, layer, member, document ...)
// that the entity table owns; the node owns only its children.
#pragma once

#include "core/smp_tree.h"

#include <cstdint>
#include <memory>

class Ifc_Node;
class Ifc_Entity_Table;
class KvBuff;
struct Step_Entity;

// Tags of a node record in the model cache.
constexpr uint8_t group_node_tag = 19;
constexpr uint8_t group_node_end_tag = 20;
constexpr uint8_t group_children_tag = 8;
constexpr uint8_t group_children_end_tag = 10;
// Group trees nested deeper than this in a cache record are refused.
constexpr int max_group_tree_depth = 256;

class Grp_Tree_Node : public Smp_Node {
public:
    explicit Grp_Tree_Node(Ifc_Node* entity = nullptr) : entity(entity) {}

    // The node of a parsed record's entity (created or found); its entity is null when the
    // record makes none.
    static std::unique_ptr<Grp_Tree_Node> for_record(const Step_Entity* record);
    // A node holding a new empty entity of that type code under a fresh STEP id, registered in
    // the current entity table. Throws Exception when the table refuses it.
    static std::unique_ptr<Grp_Tree_Node> for_type(int type_code);
    // The node of the current model's entity at that id (null entity when there is none).
    static std::unique_ptr<Grp_Tree_Node> for_step_id(int32_t id);

    // A node with the same entity, without children.
    Smp_Node* clone(const Clone_Callback& callback) const override;
    int text_indent() const override { return 0; }

    Grp_Tree_Node* first_group_child() const { return static_cast<Grp_Tree_Node*>(first_child()); }
    Grp_Tree_Node* next_group_sibling() const { return static_cast<Grp_Tree_Node*>(next_sibling()); }
    // True when node is this one or one of its ancestors (appending it would close a loop).
    bool is_self_or_ancestor(const Smp_Node* node) const;

    // Children first, then the entity (its own renumbering skips a visited one). A node whose
    // entity is the project is left alone with its subtree: the project renumbers itself.
    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source);
    // Tag 19; the entity's own record first (written to the file, unless it is the project);
    // a block with the entity's STEP id; the children between tags 8 and 10; tag 20. A node
    // without entity writes nothing.
    void write_cache(KvBuff& out, KvBuff& scratch, int file) const;
    // One block of the input holding a tree as write_cache wrote it; null for an empty block. An
    // id equal to the project's resolves to the project, any other to the current model's entity.
    // Unknown bytes between nodes are skipped; a truncated record, a wrong first tag or nesting
    // beyond max_group_tree_depth throws KvReadException.
    static std::unique_ptr<Grp_Tree_Node> read_cache(KvBuff& input, Ifc_Node* project);

    Ifc_Node* entity = nullptr; // not owned
};

// The group-tree block of a root: its write_cache bytes, empty for a null root.
void write_group_tree_block(const Grp_Tree_Node* root, KvBuff& record, KvBuff& scratch, int file);
