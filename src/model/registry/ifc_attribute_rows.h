// Attribute rows of the property panel: an entity's own attributes shown as
// synthetic IfcPropertySingleValue entities, each with a fresh STEP id and its own
// tree node, under a " Element Specific" group of the pseudo-type IfcKvPropertySet.
// Every function works on the current model's entity table, tree-node table and
// string pool (GUI thread only). A null parent makes the row without linking it.
#pragma once

#include <cstdint>
#include <optional>

class Ifc_Entity_Table;
class Ifc_Node;
class Ifc_Object_Definition;
class Ifc_Property_Single_Value;
class Ifc_Tree_Node;
struct Ifc_Value;
template <typename T> class Dptr_vct;

// Type code of attribute rows and of their nodes (IfcPropertySingleValue).
constexpr int16_t attribute_row_type = 436;
// Type code that marks a group of an object's own attributes (IfcKvPropertySet).
constexpr int16_t element_specific_group_type = 934;
// Type code of holder roots (KV_PropertyBranch).
constexpr int16_t property_branch_type = 17;
// The caption of the group, with its leading blank.
inline constexpr const char16_t* element_specific_caption = u" Element Specific";

// A caption already in the current string pool, as the pool gave it: rows made by the thousand
// with a few fixed captions take it as it is instead of looking it up in the pool every time.
struct Pooled_Caption {
    const char16_t* text;
};

// The row entity, registered, with its node appended to the parent; the value is
// left for the caller. The node is stored through node_out when it is not null.
// Throws Exception when the current entity table refuses the row.
Ifc_Property_Single_Value* new_attribute_row(Ifc_Tree_Node* parent, const char16_t* caption,
                                             Ifc_Tree_Node** node_out = nullptr);
Ifc_Property_Single_Value* new_attribute_row(Ifc_Tree_Node* parent, Pooled_Caption caption,
                                             Ifc_Tree_Node** node_out = nullptr);

// A run of fresh STEP ids taken at once for rows made later: next is the id the next row takes.
struct Taken_Ids {
    uint32_t next = 0;
    uint32_t end = 0;
};

// Takes count fresh STEP ids at once, the ids that count rows made one by one would take now, and
// makes their slots in the current entity table and tree-node table, so that rows may then be made
// at the ids of separate runs on several threads at once while nothing else uses the tables or
// takes ids. False, taking nothing, when there is no current entity table, a table already holds
// something at or past the next id, or the ids would pass max_entity_id: rows made one by one
// would then not get those ids. Loading thread.
bool take_row_ids(uint32_t count, Taken_Ids& ids);
// As new_attribute_row, at the run's next id, into the slots take_row_ids made. Any thread, each
// with runs of its own. Throws Exception when the run is used up or the slot is taken.
Ifc_Property_Single_Value* new_attribute_row(Taken_Ids& ids, Ifc_Tree_Node* parent, Pooled_Caption caption,
                                             Ifc_Tree_Node** node_out = nullptr);
Ifc_Tree_Node* add_text_row(Taken_Ids& ids, Ifc_Tree_Node* parent, Pooled_Caption caption,
                            Pooled_Caption text);
Ifc_Tree_Node* add_measure_row(Taken_Ids& ids, Ifc_Tree_Node* parent, Pooled_Caption caption, double value,
                               uint8_t kind);
Ifc_Tree_Node* add_bool_row(Taken_Ids& ids, Ifc_Tree_Node* parent, Pooled_Caption caption, uint8_t value);
// The set new_property_set_node makes, named by a pooled name, at the run's next id, appended
// under the holder (an entity's property node) as add_property_set_to_node appends it. Same
// threads and throws as the rows.
Ifc_Tree_Node* add_property_set_node(Taken_Ids& ids, Ifc_Tree_Node* holder, Pooled_Caption name,
                                     uint8_t kind);

// While one lives on a thread, the makers of this file that take fresh ids one after the other
// (new_attribute_row and the rows made through it, the " Element Specific" groups, the sets of
// add_attribute_set_node) take them from the run instead, into the slots take_row_ids made, and
// the rows' nodes go to the node table's slots: objects whose rows were counted ahead may then be
// filled on several threads at once, each with runs of its own, while the string pool is shared
// and nothing else uses the tables or takes ids, and every row gets the id it gets when they are
// filled one after the other. The makers then throw Exception when the run is used up or a slot
// is taken. Not nested.
class Row_Ids_Scope {
public:
    explicit Row_Ids_Scope(Taken_Ids& ids) noexcept;
    ~Row_Ids_Scope();
    Row_Ids_Scope(const Row_Ids_Scope&) = delete;
    Row_Ids_Scope& operator=(const Row_Ids_Scope&) = delete;

private:
    Taken_Ids* outer_;
};
// Takes the count ids that count rows made now would take, for rows made later at them: from the
// calling thread's Row_Ids_Scope run when one lives, else fresh ids, the entity table grown to the
// last and the node table to the first `tabled` of them (the ids up to the last one whose node
// goes into the table). Their slots stay empty; first is the first id. False, taking none, when
// the run has fewer left, or where rows made now would not get those ids (as take_row_ids).
bool take_left_row_ids(uint32_t count, uint32_t tabled, uint32_t& first);

// Where an entity filling its rows hands the attribute sets it leaves to be made later: the ids
// they take (taken by take_left_row_ids) and the holder they go under; with group, the run is the
// entity's whole one, its " Element Specific" group and rows with the sets (leave_counted_rows).
// Called from every filling thread.
class Left_Sets_Sink {
public:
    virtual void leave(Ifc_Node& entity, Ifc_Tree_Node* holder, uint32_t first_id, uint32_t ids,
                       bool group) = 0;

protected:
    ~Left_Sets_Sink() = default;
};
// While one lives on a thread, the calling thread's sink; not nested.
class Left_Sets_Scope {
public:
    explicit Left_Sets_Scope(Left_Sets_Sink& sink) noexcept;
    ~Left_Sets_Scope();
    Left_Sets_Scope(const Left_Sets_Scope&) = delete;
    Left_Sets_Scope& operator=(const Left_Sets_Scope&) = delete;

private:
    Left_Sets_Sink* outer_;
};
// The calling thread's sink while a Left_Sets_Scope lives; else null.
Left_Sets_Sink* left_sets_sink() noexcept;

// Gives the entity a fresh id and stores it at that id in the current entity table: from the
// thread's Row_Ids_Scope run when one lives (throwing as its makers do), else new_step_id()'s.
// False, storing nothing, when the table refuses it.
bool register_new_row_entity(Ifc_Node* entity);

// The tables a run's rows go to: those of the model that took the ids, whichever is current.
struct Row_Tables {
    Ifc_Entity_Table* entities;
    Dptr_vct<Ifc_Tree_Node*>* nodes; // may be null
};
// As the makers above, into the given tables instead of the current ones.
Ifc_Property_Single_Value* new_attribute_row(Taken_Ids& ids, const Row_Tables& tables, Ifc_Tree_Node* parent,
                                             Pooled_Caption caption, Ifc_Tree_Node** node_out = nullptr);
Ifc_Tree_Node* add_text_row(Taken_Ids& ids, const Row_Tables& tables, Ifc_Tree_Node* parent,
                            Pooled_Caption caption, Pooled_Caption text);
Ifc_Tree_Node* add_measure_row(Taken_Ids& ids, const Row_Tables& tables, Ifc_Tree_Node* parent,
                               Pooled_Caption caption, double value, uint8_t kind);
Ifc_Tree_Node* add_bool_row(Taken_Ids& ids, const Row_Tables& tables, Ifc_Tree_Node* parent,
                            Pooled_Caption caption, uint8_t value);
Ifc_Tree_Node* add_property_set_node(Taken_Ids& ids, const Row_Tables& tables, Ifc_Tree_Node* holder,
                                     Pooled_Caption name, uint8_t kind);
// The group new_element_specific_group makes, named by the pooled caption, at the run's next id
// in the tables; unlinked.
Ifc_Tree_Node* new_element_specific_group(Taken_Ids& ids, const Row_Tables& tables, Pooled_Caption caption);

// A text row (kind 3); a null text gives the pool's shared empty text. Returns the node.
Ifc_Tree_Node* add_text_row(Ifc_Tree_Node* parent, const char16_t* caption, const char16_t* text);
// As add_text_row, with the caption and the text both already pooled.
Ifc_Tree_Node* add_text_row(Ifc_Tree_Node* parent, Pooled_Caption caption, Pooled_Caption text);
// Nothing, and null, for a null or empty text.
Ifc_Tree_Node* add_nonempty_text_row(Ifc_Tree_Node* parent, const char16_t* caption, const char16_t* text);
// The text the pointer points to; a null pointer counts as empty.
Ifc_Tree_Node* add_wide_text_row(Ifc_Tree_Node* parent, const char16_t* caption, const char16_t* const* text);
// An 8-bit text (UTF-8 on this platform); null counts as empty.
Ifc_Tree_Node* add_ansi_text_row(Ifc_Tree_Node* parent, const char16_t* caption, const char* text);
Ifc_Tree_Node* add_int_row(Ifc_Tree_Node* parent, const char16_t* caption, int32_t value);
void add_optional_int_row(Ifc_Tree_Node* parent, const char16_t* caption,
                          const std::optional<int32_t>& value);
Ifc_Tree_Node* add_bool_row(Ifc_Tree_Node* parent, const char16_t* caption, uint8_t value);
Ifc_Tree_Node* add_bool_row(Ifc_Tree_Node* parent, Pooled_Caption caption, uint8_t value);
void add_optional_bool_row(Ifc_Tree_Node* parent, const char16_t* caption, const std::optional<bool>& value);
// A number of the given value kind (2 real, 9 length, 10 area ...).
Ifc_Tree_Node* add_measure_row(Ifc_Tree_Node* parent, const char16_t* caption, double value, uint8_t kind);
Ifc_Tree_Node* add_measure_row(Ifc_Tree_Node* parent, Pooled_Caption caption, double value, uint8_t kind);
void add_optional_measure_row(Ifc_Tree_Node* parent, const char16_t* caption,
                              const std::optional<double>& value, uint8_t kind);
Ifc_Tree_Node* add_length_row(Ifc_Tree_Node* parent, const char16_t* caption, double value);
void add_optional_length_row(Ifc_Tree_Node* parent, const char16_t* caption,
                             const std::optional<double>& value);
inline void add_optional_length_value_row(Ifc_Tree_Node* parent, const char16_t* caption,
                                          const std::optional<double>& value) {
    add_optional_length_row(parent, caption, value);
}
void add_optional_area_row(Ifc_Tree_Node* parent, const char16_t* caption,
                           const std::optional<double>& value);
// The literal of an enumeration index as text; nothing for -1 or an unknown index.
void add_enum_row(Ifc_Tree_Node* parent, const char16_t* caption, int16_t index);
// As add_enum_row, but USERDEFINED with a text shows the text.
void add_enum_or_user_defined_row(Ifc_Tree_Node* parent, const char16_t* caption, int16_t index,
                                  const char16_t* user_text);
void add_optional_enum_row(Ifc_Tree_Node* parent, const char16_t* caption,
                           const std::optional<int16_t>& index);
// Kind, payload and flag copied from the value; Unit set to the entity (may be null).
void add_value_row(Ifc_Tree_Node* parent, const char16_t* caption, const Ifc_Value& value, Ifc_Node* unit);

// A new " Element Specific" group inserted as the first child of the entity's tree
// node (made with id 0 and type 17 when it has none). Each call adds one group.
Ifc_Tree_Node* add_element_specific_node(Ifc_Object_Definition* entity);
// The holder's " Element Specific" group: its first child when that is one, else a
// new one inserted first; a null holder first gets a root node (id 0, type 17).
Ifc_Tree_Node* open_element_specific_node(Ifc_Tree_Node*& holder);
// Removes the group when it stayed empty, then the holder when it has no child left.
void close_element_specific_node(Ifc_Tree_Node*& holder);
// Appends a group that has rows to the parent; deletes an empty one.
void add_group_node_if_not_empty(Ifc_Tree_Node* parent, Ifc_Tree_Node* group);
// A group node (type 934, expanded, unregistered) for a registered property-set
// entity named by the caption, as " Element Specific" groups are made.
Ifc_Tree_Node* new_element_specific_group(const char16_t* caption = element_specific_caption);
// A named property set appended under the entity's property node (made when missing, its
// children then shown) with the pseudo-type of attribute groups as node and entity type.
// Null when the entity keeps no property node or the entity table refuses the set.
Ifc_Tree_Node* add_attribute_set_node(Ifc_Node* entity, const char16_t* caption);
