/*
 * Builds property panel rows by pairing a registered entity with a tree node of the same id and
 * linking that node under a parent. Ids come from one of two places: the global step id counter,
 * or a run of ids reserved beforehand, passed in directly or installed for the thread by
 * Row_Ids_Scope. The run must be reserved before rows are made from it, because run-based makers
 * write into existing table slots and do not grow the tables. The typed add_ functions reduce to
 * new_attribute_row followed by filling in NominalValue, while the group functions make, open,
 * prune and attach the property-set nodes that hold the rows.
 */
#include "model/registry/ifc_attribute_rows.h"

#include "model/core/ifc_roots.h"
#include "model/product/ifc_properties.h"
#include "model/product/ifc_property_sets.h"
#include "model/product/ifc_tree_node.h"
#include "model/product/ifc_value.h"
#include "model/registry/ifc_entity_registry.h"
#include "model/registry/ifc_entity_table.h"

#include "core/strings_pool.h"
#include "core/text_reason.h"
#include "platform/exception.h"
#include "platform/unicode_string.h"
#include "step/generated/ifc_enum_literals.h"
#include "step/ifc_type_registry.h"
#include "step/step_id_map.h"

#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>

namespace {

// The kind constants are stored in NominalValue.kind and tell which payload a row carries; callers
// of the measure makers pass such a kind themselves.
constexpr uint8_t kind_integer = 1;
[[maybe_unused]] constexpr uint8_t kind_real = 2; // no row of this file is a real
constexpr uint8_t kind_text = 3;
constexpr uint8_t kind_boolean = 4;
constexpr uint8_t kind_length = 9;
constexpr uint8_t kind_area = 10;
// Real type code of a property set. Attribute groups are created with it and switched to
// element_specific_group_type afterwards.
constexpr int16_t property_set_type = 434;

// Null is turned into the empty text before the lookup, so captions and texts given as null still
// end up with a pointer from the pool.
Pooled_Text intern(const char16_t* text) {
    return current_strings_pool->add(text == nullptr ? u"" : text);
}

bool is_empty_text(const char16_t* text) {
    return text == nullptr || text[0] == u'\0';
}

void set_text_value(Ifc_Property_Single_Value& row, const char16_t* pooled_text) {
    row.NominalValue = Ifc_Value::from_text(pooled_text, 0);
    // Set after from_text so that this kind holds whatever kind the factory chose;
    // set_number_value relies on the same order to tell a length from an area.
    row.NominalValue.kind = kind_text;
}

void set_number_value(Ifc_Property_Single_Value& row, double value, uint8_t kind) {
    row.NominalValue = Ifc_Value::from_number(value, 0);
    row.NominalValue.kind = kind;
}

// Starts from a default value, so nothing of an earlier payload survives, and puts the flag in
// integer; number keeps its default.
void set_bool_value(Ifc_Property_Single_Value& row, uint8_t value) {
    row.NominalValue = Ifc_Value{};
    row.NominalValue.kind = kind_boolean;
    row.NominalValue.integer = value;
}

// Caption is either a raw string or a Pooled_Caption. Overload resolution on new_attribute_row
// then decides whether the pool is searched, so one body serves both kinds of caller.
template <typename Caption>
Ifc_Tree_Node* pooled_text_row(Ifc_Tree_Node* parent, Caption caption, const char16_t* pooled_text) {
    Ifc_Tree_Node* node = nullptr;
    set_text_value(*new_attribute_row(parent, caption, &node), pooled_text);
    return node;
}

Ifc_Tree_Node* text_row(Ifc_Tree_Node* parent, const char16_t* caption, const char16_t* text) {
    return pooled_text_row(parent, caption, intern(text));
}

template <typename Caption>
Ifc_Tree_Node* number_row(Ifc_Tree_Node* parent, Caption caption, double value, uint8_t kind) {
    Ifc_Tree_Node* node = nullptr;
    set_number_value(*new_attribute_row(parent, caption, &node), value, kind);
    return node;
}

template <typename Caption> Ifc_Tree_Node* bool_row(Ifc_Tree_Node* parent, Caption caption, uint8_t value) {
    Ifc_Tree_Node* node = nullptr;
    set_bool_value(*new_attribute_row(parent, caption, &node), value);
    return node;
}

// The literal of an enumeration index as UTF-16; empty for an index without one.
std::u16string enum_literal(int16_t index) {
    // Each char is widened to one UTF-16 unit without decoding, which is exact for ASCII names. An
    // empty name gives an empty string, which add_enum_row takes as a sign to add no row.
    const std::string_view name = ifc_enum_name(index);
    return std::u16string(name.begin(), name.end());
}

// The run of the thread's Row_Ids_Scope; null when none lives.
thread_local Taken_Ids* scope_ids = nullptr;
// Kept per thread like scope_ids, but the row makers here do not read it; it is handed out through
// left_sets_sink.
thread_local Left_Sets_Sink* scope_sink = nullptr;

// Why a row cannot take its id, which the cache reader quotes in its refusal, and the rows' kinds
// the reasons name.
constexpr Reason_Text no_id_left_in_run{"txt_cache_no_id_left_in_run", u"no id left in the run for an %s"};
constexpr Reason_Text entity_table_refused_row{"txt_cache_entity_table_refused_row",
                                               u"the entity table refused an %s"};
// Pairs the plain name the makers pass as `what` with its translatable text. The name is the
// lookup key, so it must match the makers' literals exactly.
struct Row_Kind_Text {
    const char* what;
    Reason_Text text;
};
constexpr Row_Kind_Text row_kind_texts[] = {
    {"attribute row", {"txt_cache_row_kind_attribute_row", u"attribute row"}},
    {"attribute set", {"txt_cache_row_kind_attribute_set", u"attribute set"}},
    {"property set", {"txt_cache_row_kind_property_set", u"property set"}},
    {"attribute group", {"txt_cache_row_kind_attribute_group", u"attribute group"}},
};

// Compares by content, as equal literals need not share an address. A kind missing from the table
// still gives a usable reason: its own name, untranslated.
Reason_Arg row_kind_reason(const char* what) {
    for (const Row_Kind_Text& known : row_kind_texts)
        if (std::strcmp(known.what, what) == 0) return known.text;
    return UnicodeString::from_utf8(what);
}

// Declared ahead because new_registered_entity calls it with arguments that do not depend on the
// template parameter, so the name must be known at that point.
int32_t take_from(Taken_Ids& ids, const Row_Tables& tables, const char* what);

// A new entity of the type with a fresh STEP id, registered in the current table. Throws
// Exception when the type's class is not Entity or the table refuses the entity.
template <typename Entity>
Entity* new_registered_entity(int16_t type, const char* what, const char* class_name) {
    // Owned here until it is registered, so each throw below frees the entity instead of leaving
    // it behind.
    std::unique_ptr<Ifc_Node> entity(new_empty_entity(type));
    // The creator of a type nearly always makes the class asked for: its exact class is checked
    // first, as a look along the class tree cost as much as the rest of a computed row.
    Ifc_Node* const made = entity.get();
    // An exact type match makes the static_cast valid. A derived class goes through dynamic_cast,
    // and a null entity gives null there too, so both failures meet in the one test that follows.
    Entity* typed = made != nullptr && typeid(*made) == typeid(Entity) ? static_cast<Entity*>(made)
                                                                        : dynamic_cast<Entity*>(made);
    if (typed == nullptr) throw Exception(std::string(what) + "s need the " + class_name + " class");
    // With a run installed, the id and the slot check come from take_from and the entity goes
    // straight into its slot. Without one, the global counter gives the id and register_entity may
    // refuse it.
    if (Taken_Ids* ids = scope_ids) {
        typed->id = take_from(*ids, Row_Tables{current_entity_table, current_node_table}, what);
        current_entity_table->put_made(typed->id, typed);
    } else {
        typed->id = static_cast<int32_t>(new_step_id());
        if (!register_entity(typed))
            throw Reason_Error(Text_Reason(entity_table_refused_row, {row_kind_reason(what)}));
    }
    // Ownership is given up only once the table holds the entity.
    entity.release();
    return typed;
}

// The run's next id; its slot in the entity table must be empty.
int32_t take_from(Taken_Ids& ids, const Row_Tables& tables, const char* what) {
    // The run is half open: with next 101 and end 106 it yields 101 to 105, and the sixth call
    // throws.
    if (ids.next >= ids.end) throw Reason_Error(Text_Reason(no_id_left_in_run, {row_kind_reason(what)}));
    // The run moves on before the slot is tested, so after a throw for an occupied slot it already
    // stands past that id.
    const auto id = static_cast<int32_t>(ids.next++);
    if (tables.entities == nullptr || tables.entities->at(id) != nullptr)
        throw Reason_Error(Text_Reason(entity_table_refused_row, {row_kind_reason(what)}));
    return id;
}

// Reads the globals at the moment of the call. Work that must keep to one model while the current
// one may change should capture Row_Tables once and pass it on.
Row_Tables current_tables() {
    return Row_Tables{current_entity_table, current_node_table};
}

// Tests the node's type code, not the entity's, so group makers must set it on the node. Null and
// nodes of another class give false, which lets callers pass first_child() unchecked.
bool is_element_specific_group(const Smp_Node* node) {
    const auto* group = dynamic_cast<const Ifc_Tree_Node*>(node);
    return group != nullptr && group->type_code == element_specific_group_type;
}

} // namespace

Ifc_Property_Single_Value* new_attribute_row(Ifc_Tree_Node* parent, const char16_t* caption,
                                             Ifc_Tree_Node** node_out) {
    // Interning the caption is all this adds; the Pooled_Caption overload does the rest.
    return new_attribute_row(parent, Pooled_Caption{intern(caption)}, node_out);
}

Ifc_Property_Single_Value* new_attribute_row(Ifc_Tree_Node* parent, Pooled_Caption caption,
                                             Ifc_Tree_Node** node_out) {
    auto* row = new_registered_entity<Ifc_Property_Single_Value>(attribute_row_type, "attribute row",
                                                                 "property value");
    row->Name = caption.text;
    // Node and entity share one id, so the slot index in the node table is also the id of the
    // row's entity.
    auto* node = new Ifc_Tree_Node(static_cast<uint32_t>(row->id), attribute_row_type);
    node->entity = row;
    // Under a run the node is written only into a slot that already exists. Growing the table here
    // could move it while other threads write their own slots, so a node past its end is left out
    // of the table but is still linked to the parent.
    if (scope_ids == nullptr)
        register_tree_node(node);
    else if (current_node_table != nullptr && static_cast<uint32_t>(row->id) < current_node_table->count())
        (*current_node_table)[static_cast<uint32_t>(row->id)] = node;
    if (node_out != nullptr) *node_out = node;
    if (parent != nullptr) parent->add_child(node);
    return row;
}

// Keeps a pointer to the caller's run, which must outlive the scope. Ids are used up in that
// object itself, so the caller can read from next how far the filling got.
Row_Ids_Scope::Row_Ids_Scope(Taken_Ids& ids) noexcept : outer_(scope_ids) {
    scope_ids = &ids;
}

Row_Ids_Scope::~Row_Ids_Scope() {
    scope_ids = outer_;
}

// For example, with last id 100, count 5 and tabled 3, first becomes 101, the entity table reaches
// slot 105, the node table reaches slot 103, and the next fresh id is 106. A count of zero is
// refused here, whereas take_row_ids accepts it.
bool take_left_row_ids(uint32_t count, uint32_t tabled, uint32_t& first) {
    if (count == 0 || tabled > count) return false;
    // The slots of a run were made when it was taken, so here the ids are merely skipped over and
    // `tabled` plays no part beyond the check above.
    if (Taken_Ids* ids = scope_ids) {
        if (ids->end - ids->next < count) return false;
        first = ids->next;
        ids->next += count;
        return true;
    }
    // The ids rows made one by one would take, the tables grown as those rows would grow them
    // (by half, at least to the id: growing them to each run's end alone copied them every time).
    if (current_entity_table == nullptr) return false;
    // Computed in 64 bits so that a start near the 32-bit limit plus a large count cannot wrap
    // round and slip past the max_entity_id test.
    const uint64_t start = uint64_t{current_step_id_map().last_id()} + 1;
    const uint64_t last = start + count - 1;
    if (last > uint64_t{max_entity_id}) return false;
    // A table of count n has slots 0 to n - 1, so a count above start means slot start already
    // exists. A count equal to start is fine: the run begins right at the end.
    if (current_entity_table->count() > start) return false;
    if (current_node_table != nullptr && current_node_table->count() > start) return false;
    current_entity_table->set_at(static_cast<int32_t>(last), nullptr);
    if (current_node_table != nullptr && tabled != 0)
        current_node_table->set_at(static_cast<uint32_t>(start + tabled - 1), nullptr);
    // Moved last, after every check that can return false, so a refusal leaves the id counter
    // where it was.
    set_next_step_id(static_cast<uint32_t>(last + 1));
    first = static_cast<uint32_t>(start);
    return true;
}

// Installs the sink for this thread alone; each filling thread needs a scope of its own. The sink
// must outlive the scope.
Left_Sets_Scope::Left_Sets_Scope(Left_Sets_Sink& sink) noexcept : outer_(scope_sink) {
    scope_sink = &sink;
}

Left_Sets_Scope::~Left_Sets_Scope() {
    scope_sink = outer_;
}

Left_Sets_Sink* left_sets_sink() noexcept {
    return scope_sink;
}

// The two ways of failing differ: under a run a used-up run or an occupied slot throws, while
// without one a refusal comes back as false. The entity stays the caller's in both cases.
bool register_new_row_entity(Ifc_Node* entity) {
    if (Taken_Ids* ids = scope_ids) {
        entity->id = take_from(*ids, current_tables(), "attribute set");
        current_entity_table->put_made(entity->id, entity);
        return true;
    }
    entity->id = static_cast<int32_t>(new_step_id());
    return register_entity(entity);
}

// With last id 100 and count 5 the run becomes next 101, end 106: the tables reach slot 105 and
// the next fresh id is 106. Anything that takes an id afterwards therefore gets one beyond the
// run.
bool take_row_ids(uint32_t count, Taken_Ids& ids) {
    if (current_entity_table == nullptr) return false;
    const uint64_t first = uint64_t{current_step_id_map().last_id()} + 1;
    if (count == 0) {
        // An empty run has next equal to end, so it is valid to hold, but the first row asked of
        // it throws.
        ids = Taken_Ids{static_cast<uint32_t>(first), static_cast<uint32_t>(first)};
        return true;
    }
    const uint64_t last = first + count - 1;
    if (last > uint64_t{max_entity_id}) return false;
    if (current_entity_table->count() > first) return false;
    if (current_node_table != nullptr && current_node_table->count() > first) return false;
    // Each table grows once, to the last id, instead of by half again and again as the rows come;
    // the entity table to that id alone, as its growth by half made it zero a quarter more slots
    // than a large model's rows take (a megabyte for nothing at the load's highest point).
    current_entity_table->reserve(static_cast<uint32_t>(last + 1));
    current_entity_table->set_at(static_cast<int32_t>(last), nullptr);
    if (current_node_table != nullptr) current_node_table->set_at(static_cast<uint32_t>(last), nullptr);
    set_next_step_id(static_cast<uint32_t>(last + 1));
    ids = Taken_Ids{static_cast<uint32_t>(first), static_cast<uint32_t>(last + 1)};
    return true;
}

Ifc_Property_Single_Value* new_attribute_row(Taken_Ids& ids, Ifc_Tree_Node* parent, Pooled_Caption caption,
                                             Ifc_Tree_Node** node_out) {
    return new_attribute_row(ids, current_tables(), parent, caption, node_out);
}

// Uses just the run and tables it is given and ignores any Row_Ids_Scope on the thread. The parent
// must not be shared with another thread that is adding children at the same time.
Ifc_Property_Single_Value* new_attribute_row(Taken_Ids& ids, const Row_Tables& tables, Ifc_Tree_Node* parent,
                                             Pooled_Caption caption, Ifc_Tree_Node** node_out) {
    // Taken before anything is allocated, so a used-up run throws with nothing to undo.
    const int32_t id = take_from(ids, tables, "attribute row");
    std::unique_ptr<Ifc_Node> entity(new_empty_entity(attribute_row_type));
    Ifc_Node* const made = entity.get();
    Ifc_Property_Single_Value* row = made != nullptr && typeid(*made) == typeid(Ifc_Property_Single_Value)
                                         ? static_cast<Ifc_Property_Single_Value*>(made)
                                         : dynamic_cast<Ifc_Property_Single_Value*>(made);
    if (row == nullptr) throw Exception("attribute rows need the property value class");
    row->id = id;
    // No null check is needed, as take_from has already thrown when the entity table is missing.
    tables.entities->put_made(id, row);
    entity.release();
    row->Name = caption.text;
    auto* node = new Ifc_Tree_Node(static_cast<uint32_t>(id), attribute_row_type);
    node->entity = row;
    // The node table may be absent or shorter than the entity table; the row is then reachable
    // through its parent or node_out alone.
    if (tables.nodes != nullptr && static_cast<uint32_t>(id) < tables.nodes->count())
        (*tables.nodes)[static_cast<uint32_t>(id)] = node;
    if (node_out != nullptr) *node_out = node;
    if (parent != nullptr) parent->add_child(node);
    return row;
}

Ifc_Tree_Node* add_text_row(Taken_Ids& ids, Ifc_Tree_Node* parent, Pooled_Caption caption,
                            Pooled_Caption text) {
    return add_text_row(ids, current_tables(), parent, caption, text);
}

Ifc_Tree_Node* add_measure_row(Taken_Ids& ids, Ifc_Tree_Node* parent, Pooled_Caption caption, double value,
                               uint8_t kind) {
    return add_measure_row(ids, current_tables(), parent, caption, value, kind);
}

Ifc_Tree_Node* add_bool_row(Taken_Ids& ids, Ifc_Tree_Node* parent, Pooled_Caption caption, uint8_t value) {
    return add_bool_row(ids, current_tables(), parent, caption, value);
}

Ifc_Tree_Node* add_property_set_node(Taken_Ids& ids, Ifc_Tree_Node* holder, Pooled_Caption name,
                                     uint8_t kind) {
    return add_property_set_node(ids, current_tables(), holder, name, kind);
}

Ifc_Tree_Node* add_text_row(Taken_Ids& ids, const Row_Tables& tables, Ifc_Tree_Node* parent,
                            Pooled_Caption caption, Pooled_Caption text) {
    Ifc_Tree_Node* node = nullptr;
    set_text_value(*new_attribute_row(ids, tables, parent, caption, &node), text.text);
    return node;
}

Ifc_Tree_Node* add_measure_row(Taken_Ids& ids, const Row_Tables& tables, Ifc_Tree_Node* parent,
                               Pooled_Caption caption, double value, uint8_t kind) {
    Ifc_Tree_Node* node = nullptr;
    set_number_value(*new_attribute_row(ids, tables, parent, caption, &node), value, kind);
    return node;
}

Ifc_Tree_Node* add_bool_row(Taken_Ids& ids, const Row_Tables& tables, Ifc_Tree_Node* parent,
                            Pooled_Caption caption, uint8_t value) {
    Ifc_Tree_Node* node = nullptr;
    set_bool_value(*new_attribute_row(ids, tables, parent, caption, &node), value);
    return node;
}

// The holder must not be null, unlike the parent of a row. The node is not entered in
// tables.nodes, so its slot there stays empty; `tabled` in take_left_row_ids allows for such ids
// at the end of a run.
Ifc_Tree_Node* add_property_set_node(Taken_Ids& ids, const Row_Tables& tables, Ifc_Tree_Node* holder,
                                     Pooled_Caption name, uint8_t kind) {
    const int32_t id = take_from(ids, tables, "property set");
    auto set = std::make_unique<Ifc_Property_Set>();
    set->id = id;
    set->type_code = property_set_type;
    set->kind = kind;
    set->name = name.text;
    // The table gets the pointer while the unique_ptr still owns the set, so ownership passes only
    // after the store has succeeded.
    tables.entities->put_made(id, set.get());
    Ifc_Property_Set* made = set.release();
    auto* node = new Ifc_Tree_Node(static_cast<uint32_t>(id), property_set_type);
    node->entity = made;
    node->set_expanded(true);
    holder->set_children_hidden(true);
    holder->add_child(node);
    return node;
}

Ifc_Tree_Node* add_text_row(Ifc_Tree_Node* parent, const char16_t* caption, const char16_t* text) {
    return text_row(parent, caption, text);
}

Ifc_Tree_Node* add_text_row(Ifc_Tree_Node* parent, Pooled_Caption caption, Pooled_Caption text) {
    return pooled_text_row(parent, caption, text.text);
}

// No row also means no id used, so code that counts rows ahead for a run must leave out empty
// texts in the same way.
Ifc_Tree_Node* add_nonempty_text_row(Ifc_Tree_Node* parent, const char16_t* caption, const char16_t* text) {
    return is_empty_text(text) ? nullptr : text_row(parent, caption, text);
}

Ifc_Tree_Node* add_wide_text_row(Ifc_Tree_Node* parent, const char16_t* caption,
                                 const char16_t* const* text) {
    return add_nonempty_text_row(parent, caption, text == nullptr ? nullptr : *text);
}

Ifc_Tree_Node* add_ansi_text_row(Ifc_Tree_Node* parent, const char16_t* caption, const char* text) {
    if (text == nullptr || text[0] == '\0') return nullptr;
    // Kept in a named local because c_str() points into it and must stay valid until the row's
    // text has been pooled.
    const UnicodeString wide = UnicodeString::from_utf8(text);
    return add_nonempty_text_row(parent, caption, wide.c_str());
}

Ifc_Tree_Node* add_int_row(Ifc_Tree_Node* parent, const char16_t* caption, int32_t value) {
    Ifc_Tree_Node* node = nullptr;
    Ifc_Property_Single_Value* row = new_attribute_row(parent, caption, &node);
    row->NominalValue = Ifc_Value{};
    row->NominalValue.kind = kind_integer;
    row->NominalValue.integer = value;
    // The value goes into both payload fields, so it can be read as an integer or as a number; a
    // double holds each int32_t exactly.
    row->NominalValue.number = value;
    return node;
}

void add_optional_int_row(Ifc_Tree_Node* parent, const char16_t* caption,
                          const std::optional<int32_t>& value) {
    if (value) add_int_row(parent, caption, *value);
}

Ifc_Tree_Node* add_bool_row(Ifc_Tree_Node* parent, const char16_t* caption, uint8_t value) {
    return bool_row(parent, caption, value);
}

Ifc_Tree_Node* add_bool_row(Ifc_Tree_Node* parent, Pooled_Caption caption, uint8_t value) {
    return bool_row(parent, caption, value);
}

// Absent and false differ: no value adds no row, while false adds a row with 0.
void add_optional_bool_row(Ifc_Tree_Node* parent, const char16_t* caption, const std::optional<bool>& value) {
    if (value) add_bool_row(parent, caption, *value ? 1 : 0);
}

Ifc_Tree_Node* add_measure_row(Ifc_Tree_Node* parent, const char16_t* caption, double value, uint8_t kind) {
    return number_row(parent, caption, value, kind);
}

Ifc_Tree_Node* add_measure_row(Ifc_Tree_Node* parent, Pooled_Caption caption, double value, uint8_t kind) {
    return number_row(parent, caption, value, kind);
}

// Presence alone decides, so a stored 0.0 still gets its row.
void add_optional_measure_row(Ifc_Tree_Node* parent, const char16_t* caption,
                              const std::optional<double>& value, uint8_t kind) {
    if (value) number_row(parent, caption, *value, kind);
}

Ifc_Tree_Node* add_length_row(Ifc_Tree_Node* parent, const char16_t* caption, double value) {
    return number_row(parent, caption, value, kind_length);
}

void add_optional_length_row(Ifc_Tree_Node* parent, const char16_t* caption,
                             const std::optional<double>& value) {
    add_optional_measure_row(parent, caption, value, kind_length);
}

void add_optional_area_row(Ifc_Tree_Node* parent, const char16_t* caption,
                           const std::optional<double>& value) {
    add_optional_measure_row(parent, caption, value, kind_area);
}

// Two tests drop the row: a negative index before the lookup, and an index whose literal comes
// back empty after it.
void add_enum_row(Ifc_Tree_Node* parent, const char16_t* caption, int16_t index) {
    if (index < 0) return;
    const std::u16string literal = enum_literal(index);
    if (!literal.empty()) text_row(parent, caption, literal.c_str());
}

void add_enum_or_user_defined_row(Ifc_Tree_Node* parent, const char16_t* caption, int16_t index,
                                  const char16_t* user_text) {
    // A user text that is present but empty still gives a row, an empty one. With a null text the
    // USERDEFINED literal itself is shown.
    if (index == IFC_USERDEFINED && user_text != nullptr) {
        text_row(parent, caption, user_text);
        return;
    }
    add_enum_row(parent, caption, index);
}

void add_optional_enum_row(Ifc_Tree_Node* parent, const char16_t* caption,
                           const std::optional<int16_t>& index) {
    if (index) add_enum_row(parent, caption, *index);
}

// Copies the value whole, kind included, instead of going through the set_ helpers, so the row
// shows whatever kind the source had.
void add_value_row(Ifc_Tree_Node* parent, const char16_t* caption, const Ifc_Value& value, Ifc_Node* unit) {
    Ifc_Property_Single_Value* row = new_attribute_row(parent, caption);
    row->NominalValue = value;
    row->Unit = unit;
}

Ifc_Tree_Node* new_element_specific_group(const char16_t* caption) {
    // Created and registered as an ordinary property set, since the entity is looked up by that
    // type; the group type is put on it below.
    auto* set = new_registered_entity<Ifc_Property_Set>(property_set_type, "attribute group", "property set");
    set->name = intern(caption);
    set->kind = property_set_from_file;
    // The pseudo-type marks the group as the object's own attributes.
    set->type_code = element_specific_group_type;
    auto* node = new Ifc_Tree_Node(static_cast<uint32_t>(set->id), element_specific_group_type);
    node->entity = set;
    node->set_expanded(true);
    return node;
}

// Does the same work as the overload above, but against the given run and tables, without the pool
// or the thread's scope. The node is neither linked nor put in the node table, so the caller must
// attach or delete it.
Ifc_Tree_Node* new_element_specific_group(Taken_Ids& ids, const Row_Tables& tables, Pooled_Caption caption) {
    const int32_t id = take_from(ids, tables, "attribute group");
    std::unique_ptr<Ifc_Node> entity(new_empty_entity(property_set_type));
    Ifc_Node* const made = entity.get();
    auto* set = made != nullptr && typeid(*made) == typeid(Ifc_Property_Set) ? static_cast<Ifc_Property_Set*>(made)
                                                                             : dynamic_cast<Ifc_Property_Set*>(made);
    if (set == nullptr) throw Exception("attribute groups need the property set class");
    set->id = id;
    tables.entities->put_made(id, set);
    entity.release();
    set->name = caption.text;
    set->kind = property_set_from_file;
    set->type_code = element_specific_group_type;
    auto* node = new Ifc_Tree_Node(static_cast<uint32_t>(id), element_specific_group_type);
    node->entity = set;
    node->set_expanded(true);
    return node;
}

Ifc_Tree_Node* add_element_specific_node(Ifc_Object_Definition* entity) {
    if (entity == nullptr) return nullptr;
    Ifc_Tree_Node* root = entity->get_tree_node();
    if (root == nullptr) {
        auto owned = std::make_unique<Ifc_Tree_Node>(0, property_branch_type);
        // Offered to the entity while the unique_ptr still owns it. Reading it back shows whether
        // the entity kept it; if not, the early return frees the node and no group is made.
        entity->set_tree_node(owned.get());
        // A class that keeps no tree node of its own cannot show attribute rows.
        if (entity->get_tree_node() != owned.get()) return nullptr;
        root = owned.release();
    }
    Ifc_Tree_Node* group = new_element_specific_group();
    root->insert_child_node(group);
    return group;
}

// Reopening is harmless: while the group is still the first child, a second call returns it and
// rows go on collecting in one place. The holder is passed by reference so that a newly made root
// reaches the caller.
Ifc_Tree_Node* open_element_specific_node(Ifc_Tree_Node*& holder) {
    if (holder == nullptr) holder = new Ifc_Tree_Node(0, property_branch_type);
    if (is_element_specific_group(holder->first_child()))
        return static_cast<Ifc_Tree_Node*>(holder->first_child());
    Ifc_Tree_Node* group = new_element_specific_group();
    holder->insert_child_node(group);
    return group;
}

// Counterpart of open_element_specific_node. If opening made both nodes and no row followed, both
// are deleted and the holder is reset to null; if the holder has other children, just the empty
// group goes.
void close_element_specific_node(Ifc_Tree_Node*& holder) {
    if (holder == nullptr) return;
    Smp_Node* first = holder->first_child();
    if (is_element_specific_group(first) && first->first_child() == nullptr) delete first;
    // Reads first_child again after the delete, which counts on a deleted node having left its
    // parent's child list.
    if (holder->first_child() == nullptr) {
        delete holder;
        holder = nullptr;
    }
}

// Takes over the group in every case, so the caller must not delete it afterwards. A null parent
// deletes the group even when it has rows, as nothing else would own it.
void add_group_node_if_not_empty(Ifc_Tree_Node* parent, Ifc_Tree_Node* group) {
    if (group == nullptr) return;
    if (group->first_child() == nullptr || parent == nullptr) {
        delete group;
        return;
    }
    parent->add_child(group);
}

// Null means no set was added, so callers must test the result before adding rows: a null parent
// would still make rows and use up ids, just unlinked.
Ifc_Tree_Node* add_attribute_set_node(Ifc_Node* entity, const char16_t* caption) {
    Ifc_Tree_Node* holder = get_or_create_property_node(entity);
    if (holder == nullptr) return nullptr;
    holder->set_children_hidden(true);
    Ifc_Tree_Node* set =
        new_property_set_node(entity->type_code, UnicodeString(caption), property_set_from_file);
    if (set == nullptr) return nullptr;
    holder->add_child(set);
    // Node and entity are retyped together after linking; is_element_specific_group looks at the
    // node's code, so from here on it recognises this set as an attribute group too.
    set->type_code = element_specific_group_type;
    set->entity->type_code = element_specific_group_type;
    return set;
}
