// The exports that read an object's property and quantity sets: the sets in the
// order of its property node, and the values below one set as name, value type
// and value.
#include "plugins/plugin_api.h"

#include "model/product/ifc_properties.h"
#include "model/product/ifc_property_sets.h"
#include "model/product/ifc_tree_node.h"
#include "plugins/detail/api_calls.h"
#include "plugins/generated/api_operations.h"
#include "step/step_param.h"

#include "step/generated/ifc_entity_types.h"

#include <vector>

namespace plugin {

namespace {

// Value types: 0 text, 1 real, 2 integer, 3 boolean (the last three as a double).
struct Formed_Value {
    const char16_t* name = nullptr;
    std::int32_t type = 0;
    const char16_t* text = nullptr;
    double number = 0;
};

void form_typed(const Ifc_Value& v, Formed_Value& out) {
    if (v.kind == param_unset || v.kind == param_derived) return;
    if (v.is_text) {
        out.text = v.text;
    } else if (v.kind == param_boolean) {
        out.type = 3;
        out.number = v.integer != 0 ? 1.0 : 0.0;
    } else if (v.kind == param_logical || is_integer_tag(v.kind)) {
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
    out = Formed_Value{};
    out.name = e->get_name();
    switch (e->type_code) {
    case IfcPropertySingleValue:
        form_typed(static_cast<const Ifc_Property_Single_Value*>(e)->NominalValue, out);
        return true;
    case IfcPropertyEnumeratedValue: {
        const auto& values = static_cast<const Ifc_Property_Enumerated_Value*>(e)->EnumerationValues;
        if (!values.empty()) form_typed(values.front(), out);
        return true;
    }
    case IfcPropertyListValue: {
        const auto& values = static_cast<const Ifc_Property_List_Value*>(e)->ListValues;
        if (!values.empty()) form_typed(values.front(), out);
        return true;
    }
    case IfcPropertyBoundedValue:
        form_typed(static_cast<const Ifc_Property_Bounded_Value*>(e)->LowerBoundValue, out);
        return true;
    case IfcPropertyReferenceValue:
    case IfcPhysicalComplexQuantity:
        return true;
    case IfcComplexProperty:
        out.text = static_cast<const Ifc_Complex_Property*>(e)->UsageName;
        return true;
    case IfcQuantityArea:
    case IfcQuantityCount:
    case IfcQuantityLength:
    case IfcQuantityTime:
    case IfcQuantityVolume:
    case IfcQuantityWeight:
    case IfcQuantityNumber:
        out.type = 1;
        out.number = static_cast<const Ifc_Physical_Simple_Quantity*>(e)->value;
        return true;
    default:
        return false;
    }
}

// The property-set children of the object's property node, in child order.
std::vector<Ifc_Tree_Node*> property_sets(const Plugin& p, std::uint64_t id) {
    std::vector<Ifc_Tree_Node*> sets;
    const Ifc_Tree_Node* node = p.container->find_object(id);
    const Ifc_Tree_Node* holder = node != nullptr ? node->property_node() : nullptr;
    if (holder == nullptr) return sets;
    for (Smp_Node* c = holder->first_child(); c != nullptr; c = c->next_sibling()) {
        auto* child = static_cast<Ifc_Tree_Node*>(c);
        if (child->entity != nullptr && child->entity->is_property_set_definition()) sets.push_back(child);
    }
    return sets;
}

} // namespace

} // namespace plugin

using namespace plugin;

std::int32_t get_property_sets(PluginHolder* h, std::uint64_t id, Property_Set_Info* sets, std::int32_t max) {
    return marshalled<std::int32_t>(
        api_op::get_property_sets, h,
        [](Plugin& p, std::uint64_t object, Property_Set_Info* out, std::int32_t m) -> std::int32_t {
            const std::vector<Ifc_Tree_Node*> list = property_sets(p, object);
            if (out == nullptr) return static_cast<std::int32_t>(list.size());
            std::int32_t n = 0;
            for (; n < m && static_cast<std::size_t>(n) < list.size(); ++n)
                out[n] = Property_Set_Info{n, list[static_cast<std::size_t>(n)]->get_name()};
            return n;
        },
        id, sets, max);
}

std::int32_t get_properties(PluginHolder* h, const Property_Request* request, Property_Value_Info* values,
                            std::int32_t max) {
    return marshalled<std::int32_t>(
        api_op::get_properties, h,
        [](Plugin& p, const Property_Request* r, Property_Value_Info* out, std::int32_t m) -> std::int32_t {
            if (r == nullptr || r->set_index < 0) return 0;
            const std::vector<Ifc_Tree_Node*> sets = property_sets(p, r->id);
            if (static_cast<std::size_t>(r->set_index) >= sets.size()) return 0;
            Ifc_Tree_Node* set = sets[static_cast<std::size_t>(r->set_index)];
            std::int32_t n = 0;
            Smp_Node* end = set->next_skip_children();
            for (Smp_Node* s = set->next(); s != nullptr && s != end; s = s->next()) {
                const auto* node = static_cast<const Ifc_Tree_Node*>(s);
                Formed_Value v;
                if (node->type_code == IfcPropertySet || !form_value(node->entity, v)) continue;
                if (out != nullptr) {
                    if (n >= m) break;
                    Property_Value_Info& row = out[n];
                    row = Property_Value_Info{};
                    row.set_index = r->set_index;
                    row.property_index = n;
                    row.name = v.name;
                    row.value_type = v.type;
                    if (v.type == 0)
                        row.value.text = v.text;
                    else
                        row.value.number = v.number;
                }
                ++n;
            }
            return n;
        },
        request, values, max);
}
