// The relation and classification panels below the structure tree: the two trees built
// anew for every shown object (its relations through the project's relation index and its
// classification references with their classifications), the cell texts of their grids,
// which property rows the property or the location grid lists, the remembered expanded
// rows, the links in the cells and the row actions of the relations grid.
#pragma once

#include "core/smp_tree.h"
#include "platform/unicode_string.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>

class Ifc_Node;
class Ifc_Project;
class Ifc_Tree_Node;
class KV_standard_grid;
class KV_tree_grid;
struct GridCellData;
struct GridSelectCell;
struct REL_MEMBER;
template <typename T> class Dptr_vct;

// A row of the relations tree: a group (a relationship type or a port direction, no
// entity) or a related object. Created expanded.
class Relation_Node : public Smp_Node {
public:
    Relation_Node(UnicodeString text, Ifc_Node* entity);
    UnicodeString text;
    Ifc_Node* entity;
};

// A row of the classification tree: a classification, a reference or one attribute
// (caption and value, no entity). Created collapsed.
class Classification_Node : public Smp_Node {
public:
    Classification_Node(UnicodeString caption, UnicodeString value, Ifc_Node* entity);
    UnicodeString caption;
    UnicodeString value;
    Ifc_Node* entity;
};

// Fills a relations root for one shown node from its project's relation index.
class RelationTreeBuilder {
public:
    RelationTreeBuilder(Relation_Node& root, Ifc_Tree_Node& shown);
    void build();

private:
    void add_list(const Dptr_vct<REL_MEMBER>* list);
    void add_port(Ifc_Node& port, const REL_MEMBER& first);
    Relation_Node& group_of(int type_code);
    Relation_Node& direction_node(Relation_Node& group, int direction);
    Ifc_Node* entity_at(std::uint32_t id) const;
    void sort();

    Relation_Node& root_;
    Ifc_Tree_Node& shown_;
    Ifc_Project* project_;
    std::unordered_map<int, Relation_Node*> groups_;
};

// Fills a classification root with the references of one shown node.
class ClassificationTreeBuilder {
public:
    ClassificationTreeBuilder(Classification_Node& root, Ifc_Tree_Node& shown);
    // False when the node has no classification references (the root stays empty).
    bool build();

private:
    Classification_Node* place_classification_reference(Ifc_Node* reference);
    Classification_Node& classification_node(Ifc_Node* classification);
    Ifc_Node* entity_at(std::uint32_t id) const;

    Classification_Node& root_;
    Ifc_Tree_Node& shown_;
    std::unordered_map<const Ifc_Node*, Classification_Node*> nodes_;
    std::unordered_set<const Ifc_Node*> placing_;
};

// Remembered expanded states of rows by a key (a pooled text or an entity).
class ExpandCollapseNodes {
public:
    void store(const void* key, bool expanded) { states_[key] = expanded; }
    // The stored state, or -1 when the key has none.
    int state(const void* key) const;
    void clear() { states_.clear(); }
    std::size_t size() const { return states_.size(); }

private:
    std::unordered_map<const void*, bool> states_;
};

// What the panels ask of the main window and the 3D view.
struct Relation_Panel_Hooks {
    // Empties the view's selection, makes node the only selected one, adds one more.
    std::function<void()> clear_selection;
    std::function<void(Ifc_Tree_Node& node)> select_only;
    std::function<void(Ifc_Tree_Node& node)> add_to_selection;
    // After the selection changed (repaints the structure grid, refreshes the ribbon).
    std::function<void()> selection_changed;
    // Selects the product's node in the structure grid and shows it.
    std::function<void(Ifc_Tree_Node& node)> go_to_node;
    // The go-to command, for a row that holds no product.
    std::function<void()> go_to_command;
    // Opens a link as the grid links do; replaced by tests.
    std::function<void(const QString& link)> open_link;
};

class Relation_Panels {
public:
    // Connects the grids' events; the grids must outlive the panels.
    Relation_Panels(KV_tree_grid& grid_prop, KV_tree_grid& grid_location, KV_tree_grid& grid_classification,
                    KV_tree_grid& grid_relations, Relation_Panel_Hooks hooks);
    ~Relation_Panels();
    Relation_Panels(const Relation_Panels&) = delete;
    Relation_Panels& operator=(const Relation_Panels&) = delete;

    // Rebuilds the relations tree of the node; the first child of the root (null when
    // the node has no relations, or for a null node).
    Smp_Node* build_relations_panel(Ifc_Tree_Node* shown);
    // Rebuilds the classification tree; its first child, or null without references.
    Smp_Node* build_classification_panel(Ifc_Tree_Node* shown);
    void restore_property_expansion(Smp_Node* tree_node);
    void restore_classification_expansion(Smp_Node* root);
    // Builds both trees for the node and gives the two grids their roots.
    void show_node(Ifc_Tree_Node* shown);
    // When the model closes: the trees and the remembered states go.
    void clear();

    // The grids' events.
    void grid_prop_node_count(KV_tree_grid* sender, Smp_Node* node, bool& show) const;
    bool grid_prop_expand_collapse(Smp_Node* node, bool expanded);
    bool grid_classification_expand_collapse(Smp_Node* node, bool expanded);
    void grid_classification_cell_data(GridCellData& cell) const;
    void grid_relations_cell_data(GridCellData& cell) const;
    void grid_classification_link_click(const QString& link) const;
    void grid_relations_select_cell_ex(GridSelectCell& select);
    void grid_relationsDblClick();
    // Whether the popup's select item is enabled: the current relations row holds a product.
    bool select_enabled() const;

    Relation_Node& relations_root() { return *relations_root_; }
    Classification_Node& classification_root() { return *classification_root_; }
    Ifc_Tree_Node* relations_object() const { return relations_object_; }
    const ExpandCollapseNodes& property_states() const { return property_states_; }
    const ExpandCollapseNodes& classification_states() const { return classification_states_; }
    // The link a click opens: a relative link joined to the folder of the shown object's file.
    QString resolve_link(const QString& link) const;

private:
    Ifc_Tree_Node* current_product_node() const;

    KV_tree_grid& grid_prop_;
    KV_tree_grid& grid_location_;
    KV_tree_grid& grid_classification_;
    KV_tree_grid& grid_relations_;
    Relation_Panel_Hooks hooks_;
    std::unique_ptr<Relation_Node> relations_root_;
    std::unique_ptr<Classification_Node> classification_root_;
    Ifc_Tree_Node* relations_object_ = nullptr;
    Ifc_Tree_Node* classification_object_ = nullptr;
    ExpandCollapseNodes property_states_;
    ExpandCollapseNodes classification_states_;
};
