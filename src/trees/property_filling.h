// The property nodes of a loaded model: every entity's attribute rows, the sets sorted by name,
// sets of one name merged and repeated rows removed; and the builder of the sets the program
// computes itself, with its users for revision changes and group memberships.
#pragma once

#include "model/product/ifc_value.h"
#include "model/registry/held_rows.h"
#include "platform/unicode_string.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Held_Rows;
struct Held_Maker;
class Ifc_Tree;
struct Left_Attribute_Sets;
class Ifc_Tree_Node;
class Ifc_Entity_Table;
class Ifc_Element;
class Ifc_Profile_Def;
class Smp_Node;
class Lay_Tree_Node;
class Ifc_Node;
namespace KV {
class Strings_Pool;
}

// Kind bytes of computed sets (kept in their IfcPropertySet entity).
constexpr uint8_t computed_set_kind = 2;
constexpr uint8_t changes_set_kind = 3;

// The settings that decide which property work a load does; from main_config when there is one,
// else the defaults (properties read, nothing merged, no dimensions).
struct Property_Settings {
    bool dont_read_properties = false;
    bool merge_prop_sets = false;
    bool calc_loc_properties = false;
    bool remove_empty_property = false; // members without a value get no row (property_nodes.h)
};
Property_Settings property_settings();

// Builds one computed set under the property node of the owner's entity. The set is made with
// its first row; rows are attribute-row entities in the current entity table. GUI thread.
class Ifc_Specific_Property_Generator {
public:
    // With reuse, a set of that Name already under the owner's property node takes the rows.
    Ifc_Specific_Property_Generator(Ifc_Tree_Node* owner, const UnicodeString& name, uint8_t kind,
                                    bool reuse);

    // Nothing for an empty text.
    void add_text_row(const char16_t* row_name, const char16_t* text);
    // Nothing when the set already holds a text row of that name and text.
    void add_unique_text_row(const char16_t* row_name, const char16_t* text);
    // A number of the value kind (9 length, 10 area, 11 volume ...).
    void add_measure_row(const char16_t* row_name, double value, uint8_t kind);
    void add_bool_row(const char16_t* row_name, bool value);
    // Null until the first row (unless an existing set was reused).
    Ifc_Tree_Node* set_node() const { return set_node_; }

private:
    Ifc_Tree_Node* ensure_set();

    Ifc_Tree_Node* set_node_ = nullptr;
    Ifc_Tree_Node* owner_;
    UnicodeString name_;
    uint8_t kind_;
};

// Case-insensitive order of two nodes' entity Names; a missing Name first.
bool property_name_less(const Smp_Node& a, const Smp_Node& b);
// The order property_name_less gives two Names: below 0, 0 or above 0.
int property_name_order(const char16_t* a, const char16_t* b);
// Sorts the children of the node by property_name_less (equal names keep their order), and with
// recursive set their children too; property tables keep their file order.
void sort_property_children(Ifc_Tree_Node* node, bool recursive);

// The key under which the panel remembers an expanded set: the Name of a property-set
// definition; null for any other node.
const char16_t* ExpandCollapsePropertySets(const Ifc_Tree_Node* node);

// The sets Ifc_Tree::fill_properties left (Left_Attribute_Sets): each whose holder nothing reaches
// but through its entity held in held, to be made when the holder is first read (in a Held_Rows
// of their own, returned unpublished, when held is null), the others made now at their ids in the
// current tables. Empties the list. Loading thread, the model current; throws Exception when a
// set takes other ids than were taken for it.
std::unique_ptr<Held_Rows> hold_or_make_left_sets(std::vector<Left_Attribute_Sets>& left, Held_Rows* held);

// The " Profile" sets a maker of hold_or_make_left_sets would make, told from what they are made
// of: each set's rows as the profile's parameters by name, the sets in the order they would stand.
// left_profile_sets_of finds the profiles and the element; the rows are read from them only when
// asked for (left_profile_set, left_group_rows): most comparisons of two products' sets are told
// from the profiles and the elements themselves.
struct Left_Profile_Sets {
    uint32_t at = 0;       // the holder's children they would come after
    bool sorted = false;   // each set's rows in property_name_order, else in the parameters' order
    std::size_t count = 0; // the sets: profiles[0] to profiles[count - 1]
    std::vector<Ifc_Profile_Def*> profiles; // null for the sets of a maker read from a cache
    // The sets' rows, sets[k] read from profiles[k] when read[k] (or given by the maker). Kept with their entries from fill
    // to fill (a comparison fills them for a hundred thousand products, most of one kind of profile).
    std::vector<Ifc_Parameter_Map> sets;
    std::vector<uint8_t> read;
    // A built element's own " Element Specific" group left with them (sorted only): it would
    // come before the holder's group_at-th child, its rows by name those of group_rows, and `at`
    // counts the children without it. The texts of its IfcEntity and PredefinedType rows, which
    // group_rows points at.
    bool group = false;
    uint32_t group_at = 0;
    const Ifc_Element* element = nullptr;
    bool group_read = false;
    Ifc_Parameter_Map group_rows;
    std::u16string entity_text;
    std::u16string predefined_text;
};
// Fills sets from the maker without making anything or changing the model (any thread, while
// nothing changes the product's representation and attributes); false for a maker of other rows
// or of a group whose rows cannot be told so.
bool left_profile_sets_of(const Held_Maker& maker, Left_Profile_Sets& sets);
// The rows of the k-th set (below sets.count) and of the group (sets.group), read on first asking.
const Ifc_Parameter_Map& left_profile_set(Left_Profile_Sets& sets, std::size_t k);
const Ifc_Parameter_Map& left_group_rows(Left_Profile_Sets& sets);
// Whether the groups of two left sets (both with a group) hold the same rows with the same texts,
// told from their elements without reading the rows.
bool left_groups_alike(const Left_Profile_Sets& x, const Left_Profile_Sets& y);

// The two makers hold_or_make_left_sets holds, as a cache names them.
enum class Left_Sets_Maker : uint8_t {
    none = 0,          // not one of them
    profile_sets = 1,  // the " Profile" sets of a product
    element_group = 2, // a built element's " Element Specific" group with its " Profile" sets
};
Left_Sets_Maker left_sets_maker_kind(const Held_Maker& maker);
// The maker of that kind for the entity, the rows' texts into pool, its " Profile" sets made of
// profiles (null: of the entity's own); false (maker untouched) when the entity is not one the
// kind makes rows of (a product; a built element for the group) or the places do not fit the
// kind (a group's second place named, a set's alone not).
bool left_sets_maker(Left_Sets_Maker kind, Ifc_Node* entity, KV::Strings_Pool* pool, uint32_t at,
                     uint32_t group_at, bool sorted, bool renumbered,
                     std::shared_ptr<const Held_Profiles> profiles, Held_Maker& maker);
// The ids the maker's rows would take when made now, told from what they are made of without
// making anything (any thread, while nothing changes the entity); 0 for a maker of other rows.
uint64_t left_sets_ids(const Held_Maker& maker);
// The parameters the maker's " Profile" sets would be made of, in their order (none for a maker
// of other rows).
Held_Profiles left_sets_profiles(const Held_Maker& maker);
// A row of a left set: its Name as the made row would hold it, and its value.
struct Left_Profile_Row {
    std::u16string name;
    const Ifc_Value* value;
};
// The rows of one left set in the order they would stand.
void left_profile_rows(const Ifc_Parameter_Map& parameters, bool sorted, std::vector<Left_Profile_Row>& rows);

// Removes every " Changes" set (kind 3) from the property nodes of the tree's products.
void remove_change_property_sets(Ifc_Tree& tree);
// A " Changes" set with the "Revision" and "Type" rows of each changed product.
void add_change_property_sets(Ifc_Tree& tree);

// For every node below a root of the Lay tree (root excluded) that shows a product's model
// node: a " Membership" set on that node (reused when there) with one row_name row naming the
// node's parent in the Lay tree. Row names "System", "Group", "Zone", "Layer".
void add_membership_sets(const Lay_Tree_Node& root, const char16_t* row_name);
// One membership row on the member's " Membership" set; nothing for an empty group name.
void add_membership_row(Ifc_Tree_Node* member, const char16_t* row_name, const UnicodeString& group_name);

// After the geometry build: type properties built, sets of one name merged (merge_prop_sets),
// property nodes sorted and repeated rows (same pooled Name, equal values) removed. Runs
// whatever dont_read_properties says. Uses the current entity table; GUI thread. With workers
// above 1 the property trees of their own are tidied on that many threads, with the result of
// one.
void remove_duplicate_property_sets(Ifc_Entity_Table& entities, int workers = 1);
