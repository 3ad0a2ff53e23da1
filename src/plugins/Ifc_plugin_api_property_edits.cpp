// The exports that change property sets and properties for a plug-in: by set and
// property name (delete_object_property_or_set, add_or_change_object_property),
// and by the handles of their nodes (add_del_or_change_property), whose changes
// and deletions keep the old nodes in the undo history's detached-node map so that
// the plug-in can reverse them. A node handle is accepted only when it was handed
// out since the model was loaded and is still alive; a node taken out is put back
// only where its remembered neighbours still live.
#include "plugins/plugin_api.h"

#include "core/strings_pool.h"
#include "model/core/ifc_units.h"
#include "model/product/ifc_named_node.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_properties.h"
#include "model/product/ifc_property_sets.h"
#include "model/product/ifc_tree_node.h"
#include "model/registry/ifc_attribute_rows.h"
#include "model/registry/ifc_creator_tables.h"
#include "model/registry/ifc_entity_trees.h"
#include "plugins/detail/api_calls.h"
#include "plugins/detail/model_handles.h"
#include "plugins/generated/api_operations.h"
#include "trees/ifc_tree.h"
#include "trees/ifc_undo_redo.h"

#include "step/generated/ifc_entity_types.h"
#include "step/generated/ifc_enum_literals.h"

#include <cmath>
#include <string>

namespace plugin {

namespace {

constexpr int mark_added = 1;
constexpr int mark_changed = 3;

bool same_text(const char16_t* a, const char16_t* b) {
    return a != nullptr && b != nullptr && std::u16string_view(a) == std::u16string_view(b);
}

Pooled_Text pooled(const char16_t* text) {
    return text != nullptr && current_strings_pool != nullptr ? current_strings_pool->add(text) : nullptr;
}

// The model the edit's entities are made in, made current; null without one.
Ifc_Tree* editable_model(const Plugin& p) {
    auto* model = dynamic_cast<Ifc_Tree*>(open_model(p));
    if (model != nullptr) model->make_current();
    return model;
}

void release_grids(const Plugin& p) {
    const Host_Options& o = p.container->options();
    if (o.before_property_edit) o.before_property_edit();
}

Ifc_Tree_Node* set_named(const Ifc_Tree_Node& object, const char16_t* name) {
    const Ifc_Tree_Node* holder = object.property_node();
    for (Smp_Node* c = holder != nullptr ? holder->first_child() : nullptr; c != nullptr;
         c = c->next_sibling()) {
        auto* set = static_cast<Ifc_Tree_Node*>(c);
        if (set->entity != nullptr && set->entity->is_property_set_definition() &&
            same_text(set->entity->get_name(), name))
            return set;
    }
    return nullptr;
}

Ifc_Tree_Node* descendant_named(const Ifc_Tree_Node& set, const char16_t* name) {
    Smp_Node* end = set.next_skip_children();
    for (Smp_Node* s = set.next(); s != nullptr && s != end; s = s->next())
        if (auto* n = static_cast<Ifc_Tree_Node*>(s);
            n->entity != nullptr && same_text(n->entity->get_name(), name))
            return n;
    return nullptr;
}

// A unit text a project unit stands for: the value then takes the measure kind of
// that unit (length 9, area 10, volume 11, mass 12) and the project's unit applies.
int project_unit_kind(const Ifc_Project* project, const char* unit) {
    if (project == nullptr || unit == nullptr) return 0;
    const std::string text(unit);
    if (text == "m" && project->length_unit == si_unit_code(-1, IFC_METRE)) return 9;
    if (text == "m2" && project->area_unit == si_unit_code(-1, IFC_SQUARE_METRE)) return 10;
    if (text == "m3" && project->volume_unit == si_unit_code(-1, IFC_CUBIC_METRE)) return 11;
    if (text == "kg" && project->mass_unit == si_unit_code(IFC_KILO, IFC_GRAM)) return 12;
    return 0;
}

void apply_unit(Ifc_Tree_Node& row, std::int32_t value_type, const char* unit, const Ifc_Project* project) {
    auto* single = dynamic_cast<Ifc_Property_Single_Value*>(row.entity);
    if (single == nullptr || unit == nullptr) return;
    const int kind = value_type == 1 || value_type == 2 ? project_unit_kind(project, unit) : 0;
    if (kind == 0) {
        single->Unit = new_named_unit(unit);
        return;
    }
    static constexpr std::uint8_t measure_types[] = {51, 7, 128, 65}; // length, area, volume, mass
    Ifc_Value& v = single->NominalValue;
    if (value_type == 2) v.number = v.integer;
    v.kind = static_cast<std::uint8_t>(kind);
    v.value_type = measure_types[kind - 9];
}

// A new property row of the value type under parent (null: not linked); null for a
// type that makes none, and for an empty text when empty texts make none.
Ifc_Tree_Node* new_row(Ifc_Tree_Node* parent, const char16_t* name, std::int32_t type, const char16_t* text,
                       double number, bool empty_text_too) {
    switch (type) {
    case 0:
        return empty_text_too ? add_text_row(parent, name, text) : add_nonempty_text_row(parent, name, text);
    case 1:
        return add_measure_row(parent, name, number, 2);
    case 2:
        return add_int_row(parent, name, static_cast<std::int32_t>(std::lround(number)));
    case 3:
        return add_bool_row(parent, name, number != 0 ? 1 : 0);
    default:
        return nullptr;
    }
}

void set_description(Ifc_Tree_Node& row, const char16_t* text) {
    if (auto* named = dynamic_cast<Ifc_Named_Node*>(row.entity)) named->Description = pooled(text);
}

// add_or_change_object_property with a property name: a new row for the value,
// in the place of the property of that name when there is one.
void change_property(Plugin& p, Ifc_Tree_Node& set, const char16_t* property,
                     const Property_Value_Input& value, const Ifc_Project* project) {
    Ifc_Tree_Node* old = descendant_named(set, property);
    std::int32_t type = value.value_type;
    const char16_t* text = value.text;
    double number = value.number;
    if (type == 0 && text == nullptr) {
        // No text: the property's own value is made again.
        if (old == nullptr || !property_value_of(old->entity, type, text, number)) return;
    }
    Ifc_Tree_Node* row = new_row(&set, property, type, text, number, false);
    if (row == nullptr) return;
    p.pending_property_change = true;
    row->set_edit_mark(old == nullptr || old->edit_mark() == mark_added ? mark_added : mark_changed);
    const char16_t* description = value.description;
    if (description == nullptr && old != nullptr && old->entity != nullptr)
        description = old->entity->get_description();
    set_description(*row, description);
    apply_unit(*row, type, value.unit, project);
    if (old == nullptr) return;
    // The new row stands where the old one stood.
    row->unlink();
    old->insert_before(row);
    release_grids(p);
    delete_tree_node(old, false);
}

Ifc_Tree_Node* new_set(const Property_Edit& edit, const Property_Value_Input& value) {
    Ifc_Tree_Node* set = new_property_set_node(IfcPropertySet, UnicodeString(value.name), 0);
    if (set == nullptr) return nullptr;
    if (auto* definition = dynamic_cast<Ifc_Property_Set_Definition*>(set->entity))
        definition->GlobalId = pooled(edit.global_id);
    return set;
}

// The node action 0 and 2 make from the value: a set or an unlinked row.
Ifc_Tree_Node* edit_row(const Property_Value_Input& value, const Ifc_Project* project) {
    Ifc_Tree_Node* row = new_row(nullptr, value.name, value.value_type, value.text, value.number, true);
    if (row != nullptr) apply_unit(*row, value.value_type, value.unit, project);
    return row;
}

bool is_set_node(const Ifc_Tree_Node& n) {
    return n.type_code == IfcPropertySet || n.type_code == IfcElementQuantity;
}

// Takes the node out into the history, remembering where it stood; the
// neighbours it will go back to are watched from now on.
void detach(Plugin& p, Ifc_Undo_Redo& history, Ifc_Tree_Node& node) {
    Handle_Registry& handles = p.container->handles;
    handles.remember_alive(static_cast<Ifc_Tree_Node*>(node.parent()));
    handles.remember_alive(static_cast<Ifc_Tree_Node*>(node.prev_sibling()));
    history.remember_detached_node(&node);
}

bool still_there(const Handle_Registry& handles, const Ifc_Tree_Node* n) {
    return handles.is_alive(n) || handles.live_node(handle_of(n)) != nullptr;
}

// Puts a detached node back after its remembered previous sibling, else first
// under its remembered parent; false, leaving it detached, when neither lives.
bool put_back(Plugin& p, Ifc_Undo_Redo& history, Ifc_Tree_Node& node) {
    Ifc_Tree_Node* parent = nullptr;
    Ifc_Tree_Node* previous = nullptr;
    if (!history.take_detached_node(&node, &parent, &previous)) return false;
    const Handle_Registry& handles = p.container->handles;
    if (previous != nullptr && still_there(handles, previous) && previous->parent() == parent &&
        parent != nullptr) {
        previous->insert_after(&node);
        return true;
    }
    if (parent != nullptr && still_there(handles, parent)) {
        parent->insert_first_child(&node);
        return true;
    }
    history.remember_detached_node(&node);
    return false;
}

Ifc_Tree_Node* property_edit(Plugin& p, const Property_Edit& edit, const Property_Value_Input& value) {
    // A row's handle is looked up by its value alone, also with no model open.
    Handle_Registry& handles = p.container->handles;
    Ifc_Tree_Node* node = handles.live_node(handle_of(edit.node));
    if (edit.node != nullptr && node == nullptr) {
        refuse_unknown_row(p, "add_del_or_change_property", edit.node);
        return nullptr;
    }
    const Ifc_Tree_Node* object = p.container->find_object(edit.id);
    const Host_Options& o = p.container->options();
    Ifc_Undo_Redo* history = o.property_history ? o.property_history() : nullptr;
    if (object == nullptr || history == nullptr || editable_model(p) == nullptr) return nullptr;
    const Ifc_Project* project = object->find_project();
    const bool detached = node != nullptr && history->has_detached_node(node);
    Ifc_Tree_Node* result = nullptr;
    switch (edit.action) {
    case 0: {
        if (node == nullptr || detached || node->parent() == nullptr) return nullptr;
        result = edit.is_set != 0 ? new_set(edit, value) : edit_row(value, project);
        if (result == nullptr) return nullptr;
        release_grids(p);
        detach(p, *history, *node);
        node->replace_with(result);
        result->set_edit_mark(mark_changed);
        break;
    }
    case 1:
    case 2: {
        if (detached) {
            release_grids(p);
            return put_back(p, *history, *node) ? node : nullptr;
        }
        if (value.name == nullptr || value.name[0] == 0) return nullptr;
        if (edit.action == 1) {
            result = new_set(edit, value);
            if (result == nullptr) return nullptr;
            if (node != nullptr && node->parent() != nullptr)
                node->insert_after(result);
            else if (Ifc_Tree_Node* holder = get_or_create_property_node(object->entity))
                holder->add_child(result);
        } else {
            if (node == nullptr || node->parent() == nullptr) return nullptr;
            result = edit_row(value, project);
            if (result == nullptr) return nullptr;
            if (is_set_node(*node))
                node->add_child(result);
            else
                node->insert_after(result);
        }
        result->set_edit_mark(mark_added);
        break;
    }
    case 3:
        if (node == nullptr || detached || node->parent() == nullptr) return nullptr;
        release_grids(p);
        detach(p, *history, *node);
        node->unlink();
        return node;
    case 4: {
        Ifc_Tree_Node* second = handles.live_node(handle_of(edit.second_node));
        if (detached && second == nullptr)
            refuse_unknown_row(p, "add_del_or_change_property", edit.second_node);
        if (!detached || second == nullptr || history->has_detached_node(second) ||
            second->parent() == nullptr)
            return nullptr;
        Ifc_Tree_Node* parent = nullptr;
        Ifc_Tree_Node* previous = nullptr;
        history->take_detached_node(node, &parent, &previous);
        release_grids(p);
        detach(p, *history, *second);
        second->replace_with(node);
        return node;
    }
    default:
        return nullptr;
    }
    handles.enter_node(result);
    return result;
}

// The texts of a property's address and of a value a plug-in passes, read to their 0 before
// use. A value's text is its value only for the value type 0 (text): other types leave it unread.
bool address_texts_end(const Plugin& p, const char* function, const Property_Address& a) {
    return record_texts_end(p, function, {{"set_name", a.set_name}, {"property_name", a.property_name}});
}

// The fields of a value a call reads: only those are asked for, so that a plug-in that leaves
// the others unset, as the call lets it, is not refused for them.
enum Value_Fields : unsigned {
    value_name = 1,
    value_description = 2,
    value_text = 4,
    value_unit = 8,
};

bool value_texts_end(const Plugin& p, const char* function, const Property_Value_Input& v, unsigned fields) {
    const auto read = [fields](unsigned field, auto text) -> decltype(text) {
        return (fields & field) != 0 ? text : nullptr;
    };
    return record_texts_end(p, function,
                            {{"name", read(value_name, v.name)},
                             {"description", read(value_description, v.description)},
                             {"text", read(value_text, v.value_type == 0 ? v.text : nullptr)},
                             {"unit", read(value_unit, v.unit)}});
}

// What add_del_or_change_property reads of its edit and value for the edit's action: a new set
// reads its name and global id, a new row its name, value and unit; taking a node out or
// swapping two reads neither.
unsigned edit_value_fields(const Property_Edit& e) {
    if (e.action == 0) return e.is_set != 0 ? value_name : value_name | value_text | value_unit;
    if (e.action == 1) return value_name;
    if (e.action == 2) return value_name | value_text | value_unit;
    return 0;
}

bool edit_reads_global_id(const Property_Edit& e) {
    return e.action == 1 || (e.action == 0 && e.is_set != 0);
}

} // namespace

} // namespace plugin

using namespace plugin;

std::uint8_t delete_object_property_or_set(PluginHolder* h, const Property_Address* address) {
    return marshalled<std::uint8_t>(
        api_op::delete_object_property_or_set, h,
        [](Plugin& p, const Property_Address* a) -> std::uint8_t {
            if (a == nullptr || !readable_record(p, "delete_object_property_or_set", a) ||
                !address_texts_end(p, "delete_object_property_or_set", *a) || a->set_name == nullptr)
                return 0;
            const Ifc_Tree_Node* object = p.container->find_object(a->id);
            Ifc_Tree_Node* set = object != nullptr ? set_named(*object, a->set_name) : nullptr;
            if (set == nullptr) return 0;
            Ifc_Tree_Node* doomed = set;
            if (a->property_name != nullptr) {
                doomed = descendant_named(*set, a->property_name);
                if (doomed == nullptr) return 0;
            }
            release_grids(p);
            // Its entities stay in the model's table: only the nodes go.
            delete_tree_node(doomed, doomed != set);
            p.pending_property_change = true;
            return 1;
        },
        address);
}

void add_or_change_object_property(PluginHolder* h, const Property_Address* address,
                                   const Property_Value_Input* value) {
    marshalled<void>(
        api_op::add_or_change_object_property, h,
        [](Plugin& p, const Property_Address* a, const Property_Value_Input* v) {
            if (!record_given(p, "add_or_change_object_property", a, "address or value",
                              "pass an address and a value") ||
                !record_given(p, "add_or_change_object_property", v, "address or value",
                              "pass an address and a value") ||
                !readable_record(p, "add_or_change_object_property", a) ||
                !readable_record(p, "add_or_change_object_property", v) ||
                !address_texts_end(p, "add_or_change_object_property", *a) || a->set_name == nullptr)
                return;
            // A property reads the value's text, description and unit; the set itself its name and
            // description.
            if (!value_texts_end(p, "add_or_change_object_property", *v,
                                 a->property_name != nullptr ? value_description | value_text | value_unit
                                                             : value_name | value_description))
                return;
            Ifc_Tree_Node* object = p.container->find_object(a->id);
            if (object == nullptr || editable_model(p) == nullptr) return;
            Ifc_Tree_Node* set = set_named(*object, a->set_name);
            if (set == nullptr) {
                set = add_property_set_to_node(object, UnicodeString(a->set_name), 0);
                if (set == nullptr) return;
                set->set_edit_mark(mark_added);
                set->set_expanded(true);
                p.pending_property_change = true;
            }
            if (a->property_name != nullptr) {
                change_property(p, *set, a->property_name, *v, object->find_project());
                return;
            }
            // The set itself: its Name and Description.
            auto mark = [&] {
                if (set->edit_mark() != mark_added) set->set_edit_mark(mark_changed);
                p.pending_property_change = true;
            };
            const Ifc_Node* e = set->entity;
            if (v->name != nullptr && !same_text(v->name, e->get_name())) {
                set->set_name(pooled(v->name));
                mark();
            }
            if (v->description != nullptr && !same_text(v->description, e->get_description())) {
                set->set_description(pooled(v->description));
                mark();
            }
        },
        address, value);
}

void* add_del_or_change_property(PluginHolder* h, const Property_Edit* edit,
                                 const Property_Value_Input* value) {
    return marshalled<void*>(
        api_op::add_del_or_change_property, h,
        [](Plugin& p, const Property_Edit* e, const Property_Value_Input* v) -> void* {
            if (e == nullptr || v == nullptr || !readable_record(p, "add_del_or_change_property", e) ||
                !readable_record(p, "add_del_or_change_property", v) ||
                !record_texts_end(p, "add_del_or_change_property",
                                  {{"global_id", edit_reads_global_id(*e) ? e->global_id : nullptr}}) ||
                !value_texts_end(p, "add_del_or_change_property", *v, edit_value_fields(*e)))
                return nullptr;
            return property_edit(p, *e, *v);
        },
        edit, value);
}
