// Ifc_Tree: one open model - its nodes (a top-level node per loaded file), its entities (the entity
// table owns them) and spatial nodes by STEP id, its string pool and bounds; the functions that
// make its tables current and create nodes for parsed records; and the walk over its products.
#pragma once

#include "core/dptr_vct.h"
#include "core/strings_pool.h"
#include "geometry/math_types.h"
#include "model/product/ifc_tree_node.h"
#include "model/registry/parallel_entity_creation.h"
#include "trees/ifc_file_tree.h"
#include "trees/model_build_state.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

struct Step_Entity;
class Ifc_File_Frame;
class Ifc_Object;
class Ifc_Product;
class Ifc_Tree_Node;
class Step_Record_Table;
class Double_Progress_Bar;

// Capacity both tables start with.
constexpr uint32_t model_table_capacity = 102400;

// Items that two colour sources coloured: a material and a layer, or a styled item with either.
// They enable the window's switches of the colour source.
struct Colour_Conflicts {
    bool material = false;
    bool layer = false;
    bool styled = false;
    Colour_Conflicts& operator|=(const Colour_Conflicts& other) {
        material |= other.material;
        layer |= other.layer;
        styled |= other.styled;
        return *this;
    }
    bool operator==(const Colour_Conflicts&) const = default;
};

// Gives the memory that no model uses back to the system: every kept block, the faces when no
// mesh holds one, the heap's free pages.
// After a model is loaded or closed; any thread.
void give_back_free_memory() noexcept;
// The same on a kept thread beside the caller, which goes on at once (a load's end: the trim of
// the heap's arenas took up to 5 ms there). The next give-back and the next load wait for it
// first, and so does the program's end.
void give_back_free_memory_beside() noexcept;
void wait_for_memory_given_back() noexcept;

// The " Profile" sets an entity left when its rows were filled (Left_Sets_Sink), made later at the
// ids taken for them: after the holder's first `at` children, their rows sorted by name when the
// holder's tree was sorted. With group, the run is the entity's whole one (leave_counted_rows): its
// " Element Specific" group goes after the first group_at children, the sets after the first `at`
// with the group among them.
struct Left_Attribute_Sets {
    Ifc_Node* entity;
    Ifc_Tree_Node* holder;
    uint32_t first_id;
    uint32_t ids;
    uint32_t at = 0;
    bool sorted = false;
    bool group = false;
    uint32_t group_at = 0;
};

class Ifc_Tree : public Ifc_Tree_Base {
public:
    Ifc_Tree();
    // Nulls every current pointer that names this model's tables or pool, so that none outlives it.
    ~Ifc_Tree() override;

    // Deletes every node with the clearing flag set (products go with their nodes).
    void clear();
    // Sizes both tables to the record table and makes them (and the pool) current.
    void prepare_tables(uint32_t record_count);
    // Makes this model's entity table, node table and string pool the current ones, which entity
    // constructors and cache readers use. Loading (GUI) thread.
    void make_current();
    bool is_current() const { return current_entity_table == &entities; }
    // Builds the entity of every parsed record, in id order, into this model (made current).
    // Records of types without a class make none. Call while the records exist. With more than
    // one thread, the entities that can be made in any order are made on that many threads
    // first (the calling one among them); the entities are the same either way.
    Parallel_Creation_Report build_entities(const Step_Record_Table& records, unsigned threads = 1);
    // Removes and returns the entity at id; the caller owns it then. Null when none.
    static Ifc_Node* take_entity(Ifc_Tree& model, int32_t id) { return model.take_entity(id); }
    void rebuild_node_table();
    uint32_t highest_id() const;
    // Drops the tables' empty slots beyond the highest id in use (an entity, a node, a held row's
    // id, a file's range of ids): a cache's read made them room for ids beyond those it met, and the
    // ids given next go on from highest_id().
    void drop_spare_slots();
    Ifc_Node* take_entity(int32_t id);
    bool put_entity(Ifc_Node* entity);
    void clear_visited() { entities.clear_visited(); }
    void update_bounds();
    // Every entity fills its property node, then the property nodes of the tree's nodes are
    // sorted by name, the property trees of their own on up to workers threads (each sorted
    // alike on any thread). Nothing with dont_read_properties. GUI thread.
    void fill_properties(int workers = 1);
    // The computed " Location", " Geometry" and (with calc_loc_properties) " Dimensions" sets
    // of every product, after the geometry build; bar, when given, shows progress text 13. With
    // workers above 1 the rows are made on that many threads, with the ids, nodes and order of one.
    void add_location_properties(Double_Progress_Bar* bar = nullptr, int workers = 1);
    // The sets fill_properties left, until add_location_properties holds or makes them.
    std::vector<Left_Attribute_Sets> left_sets;

    OpenGL::Vector3d bounds_min{DBL_MAX, DBL_MAX, DBL_MAX};
    OpenGL::Vector3d bounds_max{-DBL_MAX, -DBL_MAX, -DBL_MAX};
    int32_t storey_offsets[3] = {0, 0, 0};
    int32_t cache_counter = 1;
    int32_t storey_merge = 5;
    uint8_t has_classifications = 0;
    Colour_Conflicts colour_conflicts;
    uint8_t user_classification = 1;
    uint8_t geometry_built = 1;
    uint8_t changed = 0;
    uint8_t project_changed = 0;
    KV::Strings_Pool strings;
    // The pool that make_current makes current: the own one, or for a file read into a tree of
    // its own the open model's, so that the texts stay valid after the file is merged.
    KV::Strings_Pool* text_pool = &strings;
    // Loaded files and their revisions. The destructor deletes nodes and entities before the
    // members go, so no product outlives the file record it reads.
    Ifc_File_Tree files;
    // Set while a load builds into this model; commands that change it wait or are refused.
    Model_Build_State build_state;
};

class Double_Progress_Bar;
class KvBuff;

// Moves the model by (-dx, -dy, -dz): the shift goes into global_model_offset, every product's
// meshes move, their display lists are released and all boxes are computed again.
void move_model_origin(Ifc_Tree& model, double dx, double dy, double dz);

// The objects of the model whose property nodes hold rows for later, by those nodes.
using Held_Row_Holders = std::unordered_map<const Ifc_Tree_Node*, Ifc_Object*>;
// Writes the record of every entity whose type the cache keeps, in id order, once each (entities
// written before as referenced ones are skipped by their visited flag). bar, when given, shows
// message 26 and the percentage; step runs after every id. Throws what the writers throw. The
// rows the model holds are made first; with kept_holders only the runs of holders that are no
// cached object's property node, or that wait with a run whose maker a cache cannot name or
// check (left_sets_ids), are, the others stay held, their holders (held_row_holders) go into
// kept_holders and their subtrees are written without them (for a writer that writes them as
// they are).
void write_cache_entities(Ifc_Tree& model, int file, KvBuff& scratch,
                          const std::function<bool(int)>& cacheable, Double_Progress_Bar* bar,
                          const std::function<void()>& step, Held_Row_Holders* kept_holders = nullptr);
// The objects of the model whose property nodes hold rows for later, by those nodes: those a cache
// with the types cacheable keeps (all without it), each stored at its id and its node hanging in
// no tree.
Held_Row_Holders held_row_holders(const Ifc_Tree& model, const std::function<bool(int)>& cacheable);

// The current entity and tree-node tables, which entity constructors, node lookups and node
// destruction use: the model's, or none. GUI thread, between loading steps.
void set_current_entity_table(Ifc_Tree& model);
void clear_current_entity_table();
void set_current_node_table(Ifc_Tree& model);
void clear_current_node_table();

// Node pairs of elements placed twice (first node, second node; no second node for an element
// listed again under the parent it hangs under); emptied by the check of products with several
// parents.
struct TNODE_pair {
    Ifc_Tree_Node* first;
    Ifc_Tree_Node* second;
};
extern Dptr_vct<TNODE_pair> second_parent_pairs;
// Empties second_parent_pairs and forgets where their second nodes were placed.
void clear_second_parent_pairs();

// A node of the class the record's type code asks for (building node, non-sortable property
// table, plain node), transparent for openings and spaces; no entity, not registered.
Ifc_Tree_Node* new_node_for_record(const Step_Entity* record);
// The registered node of the record, passed through second_parent_node for parent, the node the
// caller places it under; else a new node with the record's entity, registered. Null when the
// record has no entity class.
Ifc_Tree_Node* tree_node_for_record(const Step_Entity* record, const Smp_Node* parent);
// tree_node_for_record for a caller that looked the record's node up already (found, null when
// the table held none) with nothing registered since: the walks of property sets look every
// member up first to count its nodes.
Ifc_Tree_Node* tree_node_for_record(const Step_Entity* record, Ifc_Tree_Node* found, const Smp_Node* parent);
// A plain node of the entity's type holding it, registered in the current tree-node table: at
// the entity's own id while no node holds that id, else at a fresh one. Null for null.
Ifc_Tree_Node* new_node_for_entity(Ifc_Node* entity);
// The node that shows node under parent, the node the caller places it under: an unparented node
// unchanged; for a placed product node a second node (fresh id, same entity, registered and
// recorded in second_parent_pairs), or null where it hangs under parent already (directly or in
// its category group: listed again by the same relating object; recorded without a second node)
// or where a second node of it made for parent hangs there (recorded again with that node);
// for any other placed node an unregistered deep copy, which the
// caller owns until it places it under parent. No copy is made (null) where parent could take none
// (null, or max_placement_depth levels deep: may_place_under accepts any new copy under any other
// parent), nor where the copy would pass the thread's Copied_Nodes_Bound (counted as left out).
Ifc_Tree_Node* second_parent_node(Ifc_Tree_Node* node, const Smp_Node* parent);
// A node that a file shows under several parents (a material, a layer set or a property set given
// to many objects) is copied with its subtree under each parent after the first: a layer set of
// 1,000 layers given to 20,000 objects made twenty million nodes, 2.7 GB from a 2 MB file. While
// a bound lives on a thread, the copies second_parent_node makes there take their nodes from it;
// a copy that would pass it is not made, its parent shows nothing of it, and the record it copies
// is noted. Real models copy at most thirteen nodes for every hundred records (the railway 30,000
// for its 224,000, the roof grid 10,000 for 80,000): the bound is copied_nodes_per_record nodes a
// record of the file, least_copied_nodes at least. One bound a thread at a time.
constexpr std::size_t copied_nodes_per_record = 4;
constexpr std::size_t least_copied_nodes = 100000;
std::size_t copied_nodes_bound_for(std::uint32_t records);
// The copies left out: their count, and for each of the first few records copied, the times its
// copy was left out and its line ("#n Type 'Name'").
struct Left_Out_Copies {
    struct Record {
        std::uint32_t step_id;
        std::uint32_t times;
        std::string label;
    };
    std::uint64_t count = 0;
    std::vector<Record> first;
};
class Copied_Nodes_Bound {
public:
    explicit Copied_Nodes_Bound(std::size_t nodes);
    ~Copied_Nodes_Bound();
    Copied_Nodes_Bound(const Copied_Nodes_Bound&) = delete;
    Copied_Nodes_Bound& operator=(const Copied_Nodes_Bound&) = delete;
    std::size_t nodes() const { return nodes_; }
    // The copies left out since the bound began or the last call; emptied.
    Left_Out_Copies take_left_out();

private:
    std::size_t nodes_;
};
// The copies left out on this thread so far (zero while no bound lives).
std::uint64_t copies_left_out_so_far();
// A material list, constituent set or profile set puts each of its materials under every object
// it is given to: with the bound spent, a list of 1,000 materials given to 20,000 objects visited
// twenty million refused copies, and the square of a file's size in time. Once every member was
// refused under one parent (refused_ids: the members' node ids, once for each time listed), each
// later parent is refused them at once: refuse_spent_members_again counts the same refusals and
// says true, or says false for a definition not marked. A refused record stays refused while the
// bound lives, so the outcome is the one the walk would have had.
void mark_members_spent(std::uint32_t definition_id, std::span<const std::uint32_t> refused_ids);
bool refuse_spent_members_again(std::uint32_t definition_id);
// Property sets, quantity sets and their members: never products, and on a model with many
// properties the records whose ids the spatial tree's nodes take by the ten thousand.
bool is_property_record(int16_t code);
// Whether child may go under parent. Never under itself or under a node of its own subtree (the
// relationships of a broken file may form a cycle), and never a node that is linked already (the
// project at the top of the tree). A refused placement is left out, so that a cycle is broken at
// the relationship that would close it.
bool may_place_under(const Smp_Node* parent, const Smp_Node* child);
// A placement is refused, and left out as a cycle is, when its parent lies max_placement_depth
// levels below the top of the tree built so far: every placement walks from its parent to the top
// (the cycle check, the tree that counts the node), so a crafted chain of elements each
// aggregating the next would cost the square of its length. Real models nest a few dozen levels.
constexpr int max_placement_depth = 1000;
// The placements refused for their depth on this thread since the last call: their count and the
// step ids of the first few children. Both are emptied.
struct Deep_Placements {
    std::uint32_t count = 0;
    std::vector<std::uint32_t> first_ids;
};
Deep_Placements take_deep_placements();
// The bound counts the levels above a parent as each placement is made, so a chain linked from its
// deepest member up is built whole below nodes that nothing holds yet, and placed at last as one
// subtree. Once everything is placed, what hangs more than max_tree_depth levels below the top is
// left out with what it holds, counted with the refused placements: the model's walks (its box,
// check states, the tree views) nest a call a level. The copies that no table holds are kept
// apart and freed by delete_unplaced_nodes, after the check of several parents; the registered
// nodes are unplaced, as a refused placement's child.
constexpr int max_tree_depth = 2 * max_placement_depth;
void leave_out_nodes_nested_too_deep(Smp_Tree& tree);
void delete_copies_nested_too_deep();
// Visits the products of a tree, or of one file's subtree, in tree order.
struct Product_Walker {
    Smp_Node* current = nullptr;
    int start_depth = 0;
    uint8_t bounded = 0;

    Ifc_Product* first_in_tree(const Ifc_Tree& tree);
    Ifc_Product* first_in_node(Ifc_Tree_Node* root);
    // The products of one loaded file: the subtree of its root node.
    Ifc_Product* first_in_file(const Ifc_File_Frame& file);
    Ifc_Product* next();
};
