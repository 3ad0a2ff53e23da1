// The exports that read an object's property and quantity sets: the sets in the
// order of its property node, and the values below one set as name, value type
// and value.
#include "plugins/plugin_api.h"

#include "model/product/ifc_properties.h"
#include "model/product/ifc_property_sets.h"
#include "model/product/ifc_tree_node.h"
#include "plugins/detail/api_calls.h"
#include "plugins/detail/model_handles.h"
#include "plugins/generated/api_operations.h"
#include "step/step_param.h"

#include "step/generated/ifc_entity_types.h"

#include <string>
#include <utility>
#include <vector>

namespace plugin {

namespace {

// Value types: 0 text, 1 real, 2 integer, 3 boolean (the last three as a double).
struct Formed_Value {
    // The name and text are pointers taken over from the entity without copying the characters, so
    // a formed value is meant for immediate use while that entity still exists.
    const char16_t* name = nullptr;
    std::int32_t type = 0;
    // Set for a text value or a complex property's usage name. Type 0 with a null text is also how
    // a property without a value shows, so readers must expect null here.
    const char16_t* text = nullptr;
    double number = 0;
    std::int32_t ifc_type = 0; // the value's defined type (IfcLengthMeasure ...), 0 for none
};

// Sorts a STEP value into the four value types. The defined type is noted before the early return,
// so an unset or derived value still reports it while keeping type 0 and a null text. Expects a
// freshly reset out, because the text branch relies on type already being 0.
void form_typed(const Ifc_Value& v, Formed_Value& out) {
    out.ifc_type = v.value_type;
    if (v.kind == param_unset || v.kind == param_derived) return;
    if (v.is_text) {
        out.text = v.text;
    } else if (v.kind == param_boolean) {
        // The kind is tested before the integer tags because a boolean is also held in v.integer;
        // any nonzero integer becomes exactly 1.0.
        out.type = 3;
        out.number = v.integer != 0 ? 1.0 : 0.0;
    } else if (v.kind == param_logical || is_integer_tag(v.kind)) {
        // A logical is passed on as its stored integer rather than as type 3, since it has more
        // than two states and the boolean branch would fold them into 0 and 1.
        out.type = 2;
        out.number = v.integer;
    } else {
        out.type = 1;
        out.number = v.number;
    }
}

// The value a property or quantity node shows; false for any other entity.
bool form_value(const Ifc_Node* e, Formed_Value& out) {
    if (e == nullptr) return false;
    // Resetting here lets a caller reuse one Formed_Value for several nodes without a text or
    // defined type left over from the previous one. With a null entity out stays untouched.
    out = Formed_Value{};
    out.name = e->get_name();
    switch (e->type_code) {
    case IfcPropertySingleValue:
        form_typed(static_cast<const Ifc_Property_Single_Value*>(e)->NominalValue, out);
        return true;
    case IfcPropertyEnumeratedValue: {
        const auto& values = static_cast<const Ifc_Property_Enumerated_Value*>(e)->EnumerationValues;
        // Only the first of the enumerated values is shown. With an empty list the row still
        // exists, with its name, type 0 and a null text.
        if (!values.empty()) form_typed(values.front(), out);
        return true;
    }
    case IfcPropertyListValue: {
        const auto& values = static_cast<const Ifc_Property_List_Value*>(e)->ListValues;
        if (!values.empty()) form_typed(values.front(), out);
        return true;
    }
    case IfcPropertyBoundedValue:
        // A bounded value is represented by its lower bound alone; when that is unset the row has
        // a name but no value.
        form_typed(static_cast<const Ifc_Property_Bounded_Value*>(e)->LowerBoundValue, out);
        return true;
    // These have no single value to show, yet they return true: the row then carries only the
    // name, and it still counts wherever rows are numbered by form_value's answer.
    case IfcPropertyReferenceValue:
    case IfcPhysicalComplexQuantity:
        return true;
    case IfcComplexProperty:
        out.text = static_cast<const Ifc_Complex_Property*>(e)->UsageName;
        return true;
    default:
        break;
    }
    // Quantities: a real, with the measure type of their kind.
    static constexpr std::pair<int, std::int32_t> quantities[] = {
        {IfcQuantityArea, 7},    {IfcQuantityCount, 15},  {IfcQuantityLength, 51}, {IfcQuantityTime, 123},
        {IfcQuantityVolume, 128}, {IfcQuantityWeight, 65}, {IfcQuantityNumber, 78}};
    // The codes are tried one by one, and the cast to the simple quantity is made only after a
    // match. An area quantity of 12.5, for example, gives type 1, number 12.5 and ifc_type 7. A
    // new quantity kind needs an entry in the table, or its nodes drop out of the lists.
    for (const auto& [code, measure] : quantities)
        if (e->type_code == code) {
            out.type = 1;
            out.number = static_cast<const Ifc_Physical_Simple_Quantity*>(e)->value;
            out.ifc_type = measure;
            return true;
        }
    return false;
}

// The property-set children of the object's property node, in child order.
std::vector<Ifc_Tree_Node*> property_sets(const Plugin& p, std::uint64_t id) {
    // An unknown id, an object without a property node and a node without sets all give the same
    // empty list. The list is built anew for each call, so a set_index holds only as long as the
    // sets under the property node keep their number and order.
    std::vector<Ifc_Tree_Node*> sets;
    const Ifc_Tree_Node* node = p.container->find_object(id);
    const Ifc_Tree_Node* holder = node != nullptr ? node->property_node() : nullptr;
    if (holder == nullptr) return sets;
    for (Smp_Node* c = holder->first_child(); c != nullptr; c = c->next_sibling()) {
        auto* child = static_cast<Ifc_Tree_Node*>(c);
        // Children that are not set definitions are passed over without taking an index: if the
        // second of three children is no set, the third one gets set_index 1.
        if (child->entity != nullptr && child->entity->is_property_set_definition()) sets.push_back(child);
    }
    return sets;
}

// Writes one output row. Only the value member that value_type selects is filled in, so a reader
// must look at value_type first: 0 means text, anything else means number.
void fill_row(Property_Value_Info& row, std::int32_t set_index, std::int32_t index, const Formed_Value& v) {
    row = Property_Value_Info{};
    row.set_index = set_index;
    row.property_index = index;
    row.name = v.name;
    row.value_type = v.type;
    if (v.type == 0)
        row.value.text = v.text;
    else
        row.value.number = v.number;
}

// The set a request names; null for a null request or an index beyond the sets.
// An index that is not one of a known object's sets is the plug-in's mistake (an
// index of another object's sets, say) and is logged as such: answering 0 alone
// cannot be told from an empty set.
Ifc_Tree_Node* requested_set(const Plugin& p, const char* function, const Property_Request* r,
                             std::vector<Ifc_Tree_Node*>& sets) {
    // The checks run in a fixed order: the pointer, then the record's readability, and only then
    // its id and set_index. The caller's vector receives the object's sets as a side effect; the
    // returned pointer is the tree node itself and does not depend on that vector.
    if (r == nullptr) {
        log_refused_call(p, function, "no request", "pass the object's id and a set_index get_property_sets gave");
        return nullptr;
    }
    if (!readable_record(p, function, r)) return nullptr;
    sets = property_sets(p, r->id);
    // The sign is tested before the cast, because a negative index turned into size_t would become
    // a huge number. With two sets, 0 and 1 pass while -1 and 2 fall through to the log.
    if (r->set_index >= 0 && static_cast<std::size_t>(r->set_index) < sets.size())
        return sets[static_cast<std::size_t>(r->set_index)];
    // An unknown object id gives null without this message, which speaks of the object's number of
    // sets and would mislead when there is no such object.
    if (p.container->find_object(r->id) != nullptr)
        log_refused_count(p, function, r->set_index,
                          ("not a set of the object, which has " +
                           counted_noun(static_cast<std::int64_t>(sets.size()), "set", "sets"))
                              .c_str(),
                          "pass a set_index get_property_sets gave for this object");
    return nullptr;
}

// The direct children of the requested set as rows with unit texts; with_ifc_type
// writes the values' defined types, skip_kinds leaves out nested sets and
// reference values.
std::int32_t child_rows(const Plugin& p, const char* function, const Property_Request* r, Property_Value_Info2* out,
                        std::int32_t max, bool with_ifc_type, bool skip_kinds) {
    std::vector<Ifc_Tree_Node*> sets;
    Ifc_Tree_Node* set = requested_set(p, function, r, sets);
    if (set == nullptr) return 0;
    const Ifc_Tree_Node* object = p.container->find_object(r->id);
    // The project is looked up once for all rows, as get_unit_text needs it for each of them.
    Ifc_Project* project = object != nullptr ? object->find_project() : nullptr;
    std::int32_t n = 0;
    Record_Filling filling(p, function, out, max, sizeof *out);
    // Goes over siblings only, so the members of a complex property get no rows here, unlike in
    // get_properties, which descends.
    for (Smp_Node* c = set->first_child(); c != nullptr; c = c->next_sibling()) {
        const auto* node = static_cast<const Ifc_Tree_Node*>(c);
        // Skipped nodes take no index. For a set holding a single value, a reference value and
        // another single value, skip_kinds gives indices 0 and 1; without it the reference takes 1
        // and the last value 2.
        if (skip_kinds && ((node->entity != nullptr && node->entity->type_code == IfcPropertySet) ||
                           node->type_code == IfcPropertyReferenceValue))
            continue;
        Formed_Value v;
        if (!form_value(node->entity, v)) continue;
        // With a null out the loop only counts, and max is not looked at, so a plug-in can ask for
        // the number of rows first and then pass an array of that size.
        if (out != nullptr) {
            if (n >= max) break;
            // A refused record ends the call with 0 instead of the rows written so far, so a
            // nonzero answer means that all those rows were filled.
            if (!filling.next(n)) return 0;
            Property_Value_Info2& row = out[n];
            fill_row(row.info, r->set_index, n, v);
            row.unit = node->get_unit_text(project);
            row.ifc_type = with_ifc_type ? v.ifc_type : 0;
        }
        ++n;
    }
    return n;
}

// The rows of the property panel of a holder (an entity's property node): each
// set's row, then unless mode is 1 the rows of its properties in pre-order (mode 0
// or below: not the members of complex properties). Depths count from the holder.
// The handles written are entered into the registry.
std::int32_t panel_rows(Plugin& p, const char* function, const Ifc_Tree_Node* holder, Ifc_Project* project,
                        std::int32_t mode, Property_Row2* out2, Property_Row* out1, std::int32_t max) {
    if (holder == nullptr) return 0;
    // The callers pass at most one of the two arrays. With neither, the function counts: no row is
    // written, no handle is entered and max does not apply.
    const bool writing = out1 != nullptr || out2 != nullptr;
    Handle_Registry& handles = p.container->handles;
    std::int32_t n = 0;
    // The filling has to know the array in use and the size of its records, which differs between
    // the two row types.
    Record_Filling filling(p, function, out1 != nullptr ? static_cast<void*>(out1) : static_cast<void*>(out2), max,
                           out1 != nullptr ? sizeof *out1 : sizeof *out2);
    bool refused = false;
    // Tested before each node in both loops, so a refusal or a full array ends the walk at once,
    // also from inside a set's properties.
    auto room = [&] { return !refused && (!writing || n < max); };
    auto write_row = [&](const Property_Row& row, std::uint32_t depth, const char16_t* global_id,
                         const char* type) {
        if (writing && !filling.next(n)) {
            refused = true;
            return;
        }
        if (out1 != nullptr) out1[n] = row;
        if (out2 != nullptr) out2[n] = Property_Row2{row, depth, global_id, type, 0};
        ++n;
    };
    // The base makes depths relative to the holder: a set has depth 1, its properties 2 and the
    // members of a complex property 3, wherever the holder stands in the model tree.
    const int base = holder->depth();
    for (Smp_Node* c = holder->first_child(); c != nullptr && room(); c = c->next_sibling()) {
        const auto* set = static_cast<const Ifc_Tree_Node*>(c);
        if (set->entity == nullptr || !set->entity->is_property_set_definition()) continue;
        const Ifc_Node* e = set->entity;
        // A row carries the node's address as its handle. The edit exports look such a handle up
        // in the registry and refuse one they do not find, so each node must be entered when its
        // row is written.
        if (writing) handles.enter_node(set);
        // The leading 1 marks a set's row and 0 a property's. A set row has no property node, and
        // a property row names both its own node and its set.
        Property_Row row{1, nullptr, set, e->get_name(), e->get_description(), 0, nullptr, 0, nullptr};
        // Property_Row has no field for the global id, so a set's row carries it as its text;
        // Property_Row2 has a separate field and leaves the text null.
        if (out1 != nullptr) row.text = e->get_global_id();
        write_row(row, static_cast<std::uint32_t>(set->depth() - base), e->get_global_id(),
                  type_name(e->type_code));
        if (mode == 1) continue;
        // The node that follows the whole subtree in pre-order marks where this set stops; it is
        // null when nothing follows. Without this limit the walk would run on into the next set.
        Smp_Node* end = set->next_skip_children();
        for (Smp_Node* s = set->next(); s != nullptr && s != end && room(); s = s->next()) {
            const auto* node = static_cast<const Ifc_Tree_Node*>(s);
            const int depth = node->depth() - base;
            // Skips instead of breaking off, because properties at depth 2 can follow the members
            // of a complex property. Take a set with one single value and one complex property of
            // two members: mode 1 gives 1 row, mode 0 gives 3 and mode 2 gives 5.
            if (mode <= 0 && depth > 2) continue;
            if (node->type_code == IfcPropertySet || node->type_code == IfcPropertyReferenceValue) continue;
            if (node->entity != nullptr && node->entity->type_code == IfcPropertySet) continue;
            Formed_Value v;
            // Nodes without a value to show get no row, but the walk still descends into their
            // children.
            if (!form_value(node->entity, v)) continue;
            if (writing) handles.enter_node(node);
            // Text and number exclude each other: a text row has number 0, and every other row has
            // a null text.
            const Property_Row prop{0,      node,   set, v.name, node->entity->get_description(), v.type,
                                    v.type == 0 ? v.text : nullptr, v.type == 0 ? 0 : v.number,
                                    node->get_unit_text(project)};
            write_row(prop, static_cast<std::uint32_t>(depth), nullptr, type_name(node->type_code));
        }
    }
    // Rows already written before a refusal are not reported.
    return refused ? 0 : n;
}

// Finds the object's property node and project for panel_rows. An unknown id gives 0, and so does
// an object without a property node, which panel_rows tests itself.
std::int32_t object_rows(Plugin& p, const char* function, std::uint64_t id, std::int32_t mode, Property_Row2* out2, Property_Row* out1,
                         std::int32_t max) {
    const Ifc_Tree_Node* node = p.container->find_object(id);
    if (node == nullptr) return 0;
    return panel_rows(p, function, node->property_node(), node->find_project(), mode, out2, out1, max);
}

// The rows of a material or type style that a list handed out under kind.
std::int32_t entity_rows(Plugin& p, const char* function, Handle_Kind kind, std::uint64_t handle, std::int32_t mode, Property_Row* out,
                         std::int32_t max) {
    std::uint64_t where = 0;
    // Besides checking the handle against its kind, this call fills in the id of an object,
    // through which the project for the unit texts is found. If that object cannot be found the
    // rows are still made, with a null project.
    const Ifc_Node* entity = live_entity_told(p, function, kind, handle, &where);
    if (entity == nullptr) return 0;
    const Ifc_Tree_Node* object = p.container->find_object(where);
    return panel_rows(p, function, entity->get_tree_node(), object != nullptr ? object->find_project() : nullptr, mode,
                      nullptr, out, max);
}

} // namespace

// Gives form_value's result without the name and the defined type. When it returns false the three
// outputs keep what the caller had in them. change_property uses it to make a property's current
// value again when a plug-in passes no text.
bool property_value_of(const Ifc_Node* e, std::int32_t& type, const char16_t*& text, double& number) {
    Formed_Value v;
    if (!form_value(e, v)) return false;
    type = v.type, text = v.text, number = v.number;
    return true;
}

// Lets code that holds the container form values by the same rules as the exports.
bool PluginContainer::form_property_value(const Ifc_Node* entity, std::int32_t& type, const char16_t*& text,
                                          double& number) const {
    return property_value_of(entity, type, text, number);
}

// The edit exports only raise the flag, so several edits before this call lead to one
// notification.
void Plugin::apply_pending_property_change() {
    if (!pending_property_change) return;
    // Cleared before the container is told, so that a change made during the notification raises
    // the flag anew and is not lost.
    pending_property_change = false;
    container->notify_property_change();
}

// Carries out the selection that select_property stored. Set and property are given by index and
// are resolved only now, against the sets of the object being shown.
void Plugin::apply_selected_property(Ifc_Tree_Node* shown) {
    Plugin& p = *this;
    const std::int32_t set_index = p.selected_property_set;
    // The request is used up before anything is checked, so one that cannot be met, for instance
    // because no object is shown, is dropped and does not act on a later object.
    p.selected_property_set = -1;
    const Host_Options& o = p.container->options();
    if (set_index < 0 || shown == nullptr || !o.select_property_row) return;
    const std::vector<Ifc_Tree_Node*> sets = property_sets(p, shown->get_object_id());
    if (static_cast<std::size_t>(set_index) >= sets.size()) return;
    Ifc_Tree_Node* set = sets[static_cast<std::size_t>(set_index)];
    // A negative property index asks for the set's own row, and the column choice is then ignored.
    if (p.selected_property < 0) {
        o.select_property_row(set, 1);
        return;
    }
    std::int32_t index = 0;
    for (Smp_Node* c = set->first_child(); c != nullptr; c = c->next_sibling()) {
        auto* row = static_cast<Ifc_Tree_Node*>(c);
        Formed_Value v;
        // Counts the direct children that form a value, reference values included, which is the
        // numbering get_properties3 hands out. Changing one without the other would select the
        // wrong row.
        if (!form_value(row->entity, v)) continue;
        // The index moves on with each row whether it matches or not. An index past the last row
        // selects nothing.
        if (index++ == p.selected_property) {
            o.select_property_row(row, p.selected_property_column ? 2 : 1);
            return;
        }
    }
}

} // namespace plugin

using namespace plugin;

// Only stores the request and returns no result; apply_selected_property acts on it later. A
// second call before then replaces the first, and a negative set_index leaves nothing to select.
void select_property(PluginHolder* h, std::int32_t set_index, std::int32_t property_index, std::uint8_t column) {
    marshalled<void>(
        api_op::select_property, h,
        [](Plugin& p, std::int32_t set, std::int32_t property, bool second_column) {
            p.selected_property_set = set;
            p.selected_property = property;
            p.selected_property_column = second_column;
        },
        set_index, property_index, column != 0);
}

// Null rows ask for the count. The rows are of the older form, without depth and type name;
// get_object_properties2 walks the same nodes in the same order and adds these.
std::int32_t get_object_properties(PluginHolder* h, std::uint64_t id, std::int32_t mode, Property_Row* rows,
                                   std::int32_t max) {
    return marshalled<std::int32_t>(
        api_op::get_object_properties, h,
        [](Plugin& p, std::uint64_t object, std::int32_t m, Property_Row* out, std::int32_t limit) {
            if (!list_room(p, "get_object_properties", out, limit)) return 0;
            return object_rows(p, "get_object_properties", object, m, nullptr, out, limit);
        },
        id, mode, rows, max);
}

std::int32_t get_object_properties2(PluginHolder* h, std::uint64_t id, std::int32_t mode, Property_Row2* rows,
                                    std::int32_t max) {
    return marshalled<std::int32_t>(
        api_op::get_object_properties2, h,
        [](Plugin& p, std::uint64_t object, std::int32_t m, Property_Row2* out, std::int32_t limit) {
            if (!list_room(p, "get_object_properties2", out, limit)) return 0;
            // The two array parameters stand side by side in object_rows, the Property_Row2 one
            // first; the other must be null because it would otherwise decide the record size.
            return object_rows(p, "get_object_properties2", object, m, out, nullptr, limit);
        },
        id, mode, rows, max);
}

// Takes the handle a material list gave, not an object id. The kind passed on below is what the
// handle is checked against, so a type style's handle belongs to get_type_style_properties.
std::int32_t get_material_properties(PluginHolder* h, std::uint64_t material, std::int32_t mode, Property_Row* rows,
                                     std::int32_t max) {
    return marshalled<std::int32_t>(
        api_op::get_material_properties, h,
        [](Plugin& p, std::uint64_t handle, std::int32_t m, Property_Row* out, std::int32_t limit) {
            if (!list_room(p, "get_material_properties", out, limit)) return 0;
            return entity_rows(p, "get_material_properties", Handle_Kind::material, handle, m, out, limit);
        },
        material, mode, rows, max);
}

std::int32_t get_type_style_properties(PluginHolder* h, std::uint64_t type_style, std::int32_t mode,
                                       Property_Row* rows, std::int32_t max) {
    return marshalled<std::int32_t>(
        api_op::get_type_style_properties, h,
        [](Plugin& p, std::uint64_t handle, std::int32_t m, Property_Row* out, std::int32_t limit) {
            if (!list_room(p, "get_type_style_properties", out, limit)) return 0;
            // From here on the path is that of the materials, so modes, counting and row contents
            // are the same.
            return entity_rows(p, "get_type_style_properties", Handle_Kind::type_style, handle, m, out, limit);
        },
        type_style, mode, rows, max);
}

// The index written into each row is the set_index that get_properties, its later forms and
// select_property take.
std::int32_t get_property_sets(PluginHolder* h, std::uint64_t id, Property_Set_Info* sets, std::int32_t max) {
    return marshalled<std::int32_t>(
        api_op::get_property_sets, h,
        [](Plugin& p, std::uint64_t object, Property_Set_Info* out, std::int32_t m) -> std::int32_t {
            if (!list_room(p, "get_property_sets", out, m)) return 0;
            const std::vector<Ifc_Tree_Node*> list = property_sets(p, object);
            // The count is complete, whatever m says, and must be answered before the array is
            // checked for room.
            if (out == nullptr) return static_cast<std::int32_t>(list.size());
            if (!filled_room(p, "get_property_sets", out, m, list.size())) return 0;
            std::int32_t n = 0;
            // Fills the smaller of m and the number of sets, and returns how many rows were
            // written, not how many sets there are.
            for (; n < m && static_cast<std::size_t>(n) < list.size(); ++n)
                out[n] = Property_Set_Info{n, list[static_cast<std::size_t>(n)]->get_name()};
            return n;
        },
        id, sets, max);
}

// Lists the set's whole subtree in pre-order, so a complex property is followed by its members,
// numbered in the same sequence: a single value, a complex property with two members and another
// single value get indices 0 to 4.
std::int32_t get_properties(PluginHolder* h, const Property_Request* request, Property_Value_Info* values,
                            std::int32_t max) {
    return marshalled<std::int32_t>(
        api_op::get_properties, h,
        [](Plugin& p, const Property_Request* r, Property_Value_Info* out, std::int32_t m) -> std::int32_t {
            if (!list_room(p, "get_properties", out, m)) return 0;
            std::vector<Ifc_Tree_Node*> sets;
            Ifc_Tree_Node* set = requested_set(p, "get_properties", r, sets);
            if (set == nullptr) return 0;
            std::int32_t n = 0;
            Record_Filling filling(p, "get_properties", out, m, sizeof *out);
            Smp_Node* end = set->next_skip_children();
            for (Smp_Node* s = set->next(); s != nullptr && s != end; s = s->next()) {
                const auto* node = static_cast<const Ifc_Tree_Node*>(s);
                Formed_Value v;
                // A nested set gets no row and no index of its own, but the walk goes on into its
                // properties.
                if (node->type_code == IfcPropertySet || !form_value(node->entity, v)) continue;
                if (out != nullptr) {
                    if (n >= m) break;
                    if (!filling.next(n)) return 0;
                    fill_row(out[n], r->set_index, n, v);
                }
                ++n;
            }
            return n;
        },
        request, values, max);
}

std::int32_t get_properties2(PluginHolder* h, const Property_Request* request, Property_Value_Info2* values,
                             std::int32_t max) {
    return marshalled<std::int32_t>(
        api_op::get_properties2, h,
        [](Plugin& p, const Property_Request* r, Property_Value_Info2* out, std::int32_t m) {
            if (!list_room(p, "get_properties2", out, m)) return 0;
            // Unit texts are given, ifc_type stays 0, and nested sets and reference values are
            // left out; indices can therefore differ from those of get_properties3.
            return child_rows(p, "get_properties2", r, out, m, false, true);
        },
        request, values, max);
}

std::int32_t get_properties3(PluginHolder* h, const Property_Request* request, Property_Value_Info2* values,
                             std::int32_t max) {
    return marshalled<std::int32_t>(
        api_op::get_properties3, h,
        [](Plugin& p, const Property_Request* r, Property_Value_Info2* out, std::int32_t m) {
            if (!list_room(p, "get_properties3", out, m)) return 0;
            // Writes the defined types and keeps reference values, which then appear as rows with
            // a name and no value.
            return child_rows(p, "get_properties3", r, out, m, true, false);
        },
        request, values, max);
}

std::int32_t filter_properties(PluginHolder* h, const Property_Address* address, Property_Value_Info* values,
                               std::int32_t max) {
    return marshalled<std::int32_t>(
        api_op::filter_properties, h,
        [](Plugin& p, const Property_Address* a, Property_Value_Info* out, std::int32_t m) -> std::int32_t {
            if (!list_room(p, "filter_properties", out, m)) return 0;
            // The order matters: the record must be readable before its text pointers are fetched,
            // and both texts must be known to end before they are compared below.
            if (a == nullptr || !readable_record(p, "filter_properties", a) ||
                !record_texts_end(p, "filter_properties",
                                  {{"set_name", a->set_name}, {"property_name", a->property_name}}))
                return 0;
            const std::vector<Ifc_Tree_Node*> sets = property_sets(p, a->id);
            std::int32_t n = 0;
            Record_Filling filling(p, "filter_properties", out, m, sizeof *out);
            for (std::size_t i = 0; i < sets.size(); ++i) {
                const char16_t* name = sets[i]->get_name();
                // A null set_name matches only sets without a name; it does not stand for all
                // sets. Case is ignored here, whereas the edits by name compare exactly. Every set
                // that matches is searched, so sets of the same name all contribute rows.
                const bool matches = (a->set_name == nullptr && name == nullptr) ||
                                     (a->set_name != nullptr && name != nullptr &&
                                      UnicodeString(a->set_name).equals_ic(UnicodeString(name)));
                if (!matches) continue;
                if (out == nullptr && a->property_name == nullptr) {
                    for (Smp_Node* c = sets[i]->first_child(); c != nullptr; c = c->next_sibling())
                        ++n;
                    continue;
                }
                // Counts each property that forms a value, wanted or not, so property_index is the
                // place within the set and not among the matches. Looking for "height" in a set
                // with Width and Height gives one row with property_index 1.
                std::int32_t index = 0;
                Smp_Node* end = sets[i]->next_skip_children();
                for (Smp_Node* s = sets[i]->next(); s != nullptr && s != end; s = s->next()) {
                    Formed_Value v;
                    if (!form_value(static_cast<Ifc_Tree_Node*>(s)->entity, v)) continue;
                    // A null property_name takes every property; an unnamed property can be found
                    // only that way.
                    const bool wanted = a->property_name == nullptr ||
                                        (v.name != nullptr &&
                                         UnicodeString(a->property_name).equals_ic(UnicodeString(v.name)));
                    if (wanted) {
                        if (out != nullptr) {
                            // The array is full, so the search ends for the remaining sets as
                            // well.
                            if (n >= m) return n;
                            if (!filling.next(n)) return 0;
                            // The set's place among all the object's sets is written, not its
                            // place among the matching ones, so the row can be used with the calls
                            // that take a set_index.
                            fill_row(out[n], static_cast<std::int32_t>(i), index, v);
                        }
                        ++n;
                    }
                    ++index;
                }
            }
            return n;
        },
        address, values, max);
}
