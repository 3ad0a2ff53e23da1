// The exports that answer questions about the objects of the open model: which
// exist, are selected, shown or active, and where an object sits in the spatial
// structure. They change nothing.
#include "plugins/plugin_api.h"

#include "model/core/ifc_placements.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "plugins/detail/api_calls.h"
#include "plugins/detail/counted_input.h"
#include "step/ifc_type_registry.h"
#include "plugins/generated/api_operations.h"
#include "render/ifc_renderer.h"

#include "step/generated/ifc_entity_types.h"

#include <vector>

namespace plugin {

namespace {

// A node that counts as an object: the project or a product.
bool counts(const Ifc_Tree_Node& n) {
    return n.is_project() || n.has_product();
}

Ifc_Tree_Node* node_of(Smp_Node* s) {
    return static_cast<Ifc_Tree_Node*>(s);
}

// Writes the ids into the plug-in's array as every list export does: the count of
// the whole list for a null array, else at most max entries.
std::int32_t write_ids(const Plugin& p, const char* function, const std::vector<std::uint64_t>& ids,
                       std::uint64_t* out, std::int32_t max) {
    if (out == nullptr) return static_cast<std::int32_t>(ids.size());
    if (!filled_room(p, function, out, max, ids.size())) return 0;
    std::int32_t n = 0;
    for (; n < max && static_cast<std::size_t>(n) < ids.size(); ++n)
        out[n] = ids[static_cast<std::size_t>(n)];
    return n;
}

Ifc_Tree_Base* model_of(const Plugin& p) {
    const Host_Options& o = p.container->options();
    return o.model_tree ? o.model_tree() : nullptr;
}

// The nearest product nodes below a node, looking through the grouping nodes: a
// stack of nodes still to search, last in first out.
std::vector<std::uint64_t> child_objects(Ifc_Tree_Node* node) {
    std::vector<std::uint64_t> ids;
    std::vector<Ifc_Tree_Node*> stack{node};
    while (!stack.empty()) {
        Ifc_Tree_Node* top = stack.back();
        stack.pop_back();
        for (Smp_Node* c = top->first_child(); c != nullptr; c = c->next_sibling()) {
            Ifc_Tree_Node* child = node_of(c);
            if (child->has_product())
                ids.push_back(child->get_object_id());
            else
                stack.push_back(child);
        }
    }
    return ids;
}

// The id of the first node at or above (strictly above with from_parent) that
// passes; the all-objects id when none does or the id is unknown.
template <typename Test>
std::uint64_t enclosing(const Plugin& p, std::uint64_t id, bool from_parent, Test test) {
    Ifc_Tree_Node* node = p.container->find_object(id);
    if (node != nullptr && from_parent) node = node_of(node->parent());
    for (; node != nullptr; node = node_of(node->parent()))
        if (test(*node)) return node->get_object_id();
    return p.container->get_all_objects_id();
}

bool has_type(const Ifc_Tree_Node& n, int type_code) {
    return n.entity != nullptr && n.entity->type_code == type_code;
}

template <typename Flag> std::uint8_t node_flag(const Plugin& p, std::uint64_t id, Flag flag) {
    const Ifc_Tree_Node* node = p.container->find_object(id);
    return node != nullptr && flag(*node) ? 1 : 0;
}

// The sub-kind of an object by the category of the grouping node above it.
std::int32_t sub_kind_of_group(int type_code) {
    static constexpr std::pair<int, std::int32_t> table[] = {
        {KV_Belki, 2},     {KV_Building_Element_Part, 3}, {KV_Building_Element_Proxy, 4}, {KV_CO, 5},
        {KV_Dachy, 6},     {KV_Drzwi, 7},                 {KV_Elektr, 8},                 {KV_Gaz, 9},
        {KV_Lawy, 10},     {KV_Meble, 11},                {KV_Obszary, 12},               {KV_Okna, 13},
        {KV_Podloze, 14},  {KV_Plyty, 24},                {KV_Sciany, 16},                {KV_ScianyOslonowe, 17},
        {KV_Schody, 18},   {KV_Slupy, 19},                {KV_Wentyl, 20},                {KV_Wodkan, 21},
        {KV_Zbrojenie, 22}, {KV_Pale, 23},                {KV_Plyty_Grube, 15},           {KV_Zlozone, 25},
        {KV_Skladowe, 26}};
    for (const auto& [code, kind] : table)
        if (code == type_code) return kind;
    return 0;
}

Object_Info_Record object_info(const Plugin& p, std::uint64_t id) {
    Object_Info_Record r{};
    r.parent_id = p.container->get_all_objects_id();
    const Ifc_Tree_Node* node = p.container->find_object(id);
    if (node == nullptr || node->entity == nullptr) return r;
    const int type = node->entity->type_code;
    r.kind = 5;
    r.name = node->get_name();
    r.description = node->get_description();
    // The type names are literals: their views end where the literal's zero is.
    r.ifc_type = ifc_type_name(type).data();
    r.step_number = static_cast<std::int32_t>(node->get_step_number());
    for (const Ifc_Tree_Node* a = node_of(node->parent()); a != nullptr; a = node_of(a->parent()))
        if (counts(*a)) {
            r.parent_id = a->get_object_id();
            break;
        }
    if (type == IfcBuilding) r.kind = 3;
    if (type == IfcBuildingStorey) r.kind = 4;
    if (type == IfcProject) r.kind = 1;
    if (type == IfcSite) r.kind = 2;
    if (type == IfcOpeningElement || type == IfcOpeningStandardCase) r.sub_kind = 1;
    if (r.sub_kind == 0 && node->parent() != nullptr) r.sub_kind = sub_kind_of_group(node_of(node->parent())->type_code);
    return r;
}

Object_Info2_Record object_info2(const Plugin& p, std::uint64_t id) {
    const PluginContainer& c = *p.container;
    Object_Info2_Record r{c.get_all_objects_id(), c.get_all_objects_id(), c.get_all_objects_id(), nullptr, 0, nullptr};
    const Ifc_Tree_Node* node = c.find_object(id);
    if (node == nullptr) return r;
    if (node->is_project()) r.global_id = node->entity->get_global_id();
    if (const Ifc_Product* product = node->get_product()) {
        r.global_id = product->get_global_id();
        r.tag = product->get_tag();
    }
    if (const auto v = c.user_values.find(id); v != c.user_values.end()) r.user_value = v->second;
    for (const Ifc_Tree_Node* a = node; a != nullptr; a = node_of(a->parent())) {
        if (has_type(*a, IfcBuildingStorey)) r.storey_id = a->get_object_id();
        if (has_type(*a, IfcBuilding)) r.building_id = a->get_object_id();
        if (a->is_project()) r.project_id = a->get_object_id();
    }
    return r;
}

// Both arrays of a list query must hold count records; a count with a null array
// is refused as any other count that cannot be right.
bool id_and_record_arrays(const Plugin& p, const char* function, const std::uint64_t* ids, const void* out,
                          std::int32_t count, std::size_t record_size) {
    return counted_array(p, function, "the ids", ids, count, sizeof *ids) &&
           counted_array(p, function, "the records to fill", out, count, record_size) &&
           (count <= 0 ||
            output_room(p, function, const_cast<void*>(out), static_cast<std::uint64_t>(count), record_size));
}

template <typename Record, typename Fill>
void fill_records(const Plugin& p, const char* function, const std::uint64_t* ids, Record* out,
                  std::int32_t count, Fill fill) {
    if (!id_and_record_arrays(p, function, ids, out, count, sizeof *out)) return;
    for (std::int32_t i = 0; i < count; ++i)
        out[i] = fill(p, ids[i]);
}

} // namespace

} // namespace plugin

using namespace plugin;

std::int32_t get_all_objects(PluginHolder* h, std::uint64_t* ids, std::int32_t max) {
    return marshalled<std::int32_t>(
        api_op::get_all_objects, h,
        [](Plugin& p, std::uint64_t* out, std::int32_t m) -> std::int32_t {
            if (!list_room(p, "get_all_objects", out, m)) return 0;
            const PluginContainer& c = *p.container;
            if (out == nullptr) return static_cast<std::int32_t>(c.id_index.size());
            std::vector<std::uint64_t> list;
            if (Ifc_Tree_Base* tree = model_of(p))
                for (Smp_Node* s = tree->first(); s != nullptr; s = s->next())
                    if (counts(*node_of(s)) && c.find_object(node_of(s)->get_object_id()) == s)
                        list.push_back(node_of(s)->get_object_id());
            return write_ids(p, "get_all_objects", list, out, m);
        },
        ids, max);
}

std::int32_t get_selected(PluginHolder* h, std::uint64_t* ids, std::int32_t max) {
    return marshalled<std::int32_t>(
        api_op::get_selected, h,
        [](Plugin& p, std::uint64_t* out, std::int32_t m) -> std::int32_t {
            if (!list_room(p, "get_selected", out, m)) return 0;
            IfcRenderer* view = view_of(p);
            if (view == nullptr) return 0;
            if (out == nullptr) return static_cast<std::int32_t>(view->selected_nodes.size());
            std::vector<std::uint64_t> list;
            for (const Ifc_Tree_Node* node : view->selected_nodes)
                if (node->get_object_id() != 0) list.push_back(node->get_object_id());
            return write_ids(p, "get_selected", list, out, m);
        },
        ids, max);
}

// The index's entries (in its order) whose node passes.
template <typename Test>
std::int32_t indexed_ids(const Plugin& p, const char* function, std::uint64_t* out, std::int32_t max, Test test) {
    std::vector<std::uint64_t> list;
    for (const auto& [id, node] : p.container->id_index)
        if (test(*node)) list.push_back(id);
    return write_ids(p, function, list, out, max);
}

std::int32_t get_visible(PluginHolder* h, std::uint64_t* ids, std::int32_t max) {
    return marshalled<std::int32_t>(
        api_op::get_visible, h,
        [](Plugin& p, std::uint64_t* out, std::int32_t m) {
            if (!list_room(p, "get_visible", out, m)) return 0;
            return indexed_ids(p, "get_visible", out, m,
                               [](const Ifc_Tree_Node& n) { return n.is_visible() && n.is_active(); });
        },
        ids, max);
}

std::int32_t get_active(PluginHolder* h, std::uint64_t* ids, std::int32_t max) {
    return marshalled<std::int32_t>(
        api_op::get_active, h,
        [](Plugin& p, std::uint64_t* out, std::int32_t m) {
            if (!list_room(p, "get_active", out, m)) return 0;
            return indexed_ids(p, "get_active", out, m, [](const Ifc_Tree_Node& n) { return n.is_active(); });
        },
        ids, max);
}

std::uint64_t get_current_product(PluginHolder* h) {
    return marshalled<std::uint64_t>(api_op::get_current_product, h, [](Plugin& p) -> std::uint64_t {
        const Host_Options& o = p.container->options();
        const Ifc_Node* shown = o.shown_object ? o.shown_object() : nullptr;
        const std::uint64_t id = shown != nullptr ? shown->get_object_id() : 0;
        // Only an object of the index: a node of a dropped model or a plug-in's object not yet
        // indexed reaches nothing through its id.
        return id != 0 && p.container->find_object(id) != nullptr ? id : p.container->get_all_objects_id();
    });
}

void get_object_state(PluginHolder* h, const std::uint64_t* ids, Object_State_Record* states, std::int32_t count) {
    marshalled<void>(
        api_op::get_object_state, h,
        [](Plugin& p, const std::uint64_t* list, Object_State_Record* out, std::int32_t n) {
            if (!id_and_record_arrays(p, "get_object_state", list, out, n, sizeof *out))
                return;
            for (std::int32_t i = 0; i < n; ++i) {
                Object_State_Record r{};
                if (const Ifc_Tree_Node* node = p.container->find_object(list[i])) {
                    r.state = !node->is_visible() ? 0 : node->is_transparent() ? 2 : 1;
                    r.active = node->is_active() ? 1 : 0;
                    r.selected = node->is_selected() ? 1 : 0;
                }
                out[i] = r;
            }
        },
        ids, states, count);
}

std::uint8_t has_representation(PluginHolder* h, std::uint64_t id) {
    return marshalled<std::uint8_t>(
        api_op::has_representation, h,
        [](Plugin& p, std::uint64_t o) -> std::uint8_t {
            const Ifc_Product* product = product_of(p, o);
            return product != nullptr && (!product->solid_records.empty() || !product->solids.empty() ||
                                          product->shared_items != 0)
                       ? 1
                       : 0;
        },
        id);
}

std::uint8_t is_visible(PluginHolder* h, std::uint64_t id) {
    return marshalled<std::uint8_t>(
        api_op::is_visible, h,
        [](Plugin& p, std::uint64_t o) { return node_flag(p, o, [](const Ifc_Tree_Node& n) { return n.is_visible(); }); },
        id);
}

std::uint8_t is_transparent(PluginHolder* h, std::uint64_t id) {
    return marshalled<std::uint8_t>(
        api_op::is_transparent, h,
        [](Plugin& p, std::uint64_t o) {
            return node_flag(p, o, [](const Ifc_Tree_Node& n) { return n.is_visible() && n.is_transparent(); });
        },
        id);
}

std::uint8_t is_selected(PluginHolder* h, std::uint64_t id) {
    return marshalled<std::uint8_t>(
        api_op::is_selected, h,
        [](Plugin& p, std::uint64_t o) { return node_flag(p, o, [](const Ifc_Tree_Node& n) { return n.is_selected(); }); },
        id);
}

std::uint8_t is_active(PluginHolder* h, std::uint64_t id) {
    return marshalled<std::uint8_t>(
        api_op::is_active, h,
        [](Plugin& p, std::uint64_t o) { return node_flag(p, o, [](const Ifc_Tree_Node& n) { return n.is_active(); }); },
        id);
}

std::int32_t get_childs(PluginHolder* h, std::uint64_t id, std::uint64_t* ids, std::int32_t max) {
    return marshalled<std::int32_t>(
        api_op::get_childs, h,
        [](Plugin& p, std::uint64_t object, std::uint64_t* out, std::int32_t m) -> std::int32_t {
            if (!list_room(p, "get_childs", out, m)) return 0;
            const PluginContainer& c = *p.container;
            if (out != nullptr && m <= 0) return 0;
            std::vector<std::uint64_t> list;
            if (object == c.get_all_objects_id()) {
                if (Ifc_Tree_Base* tree = model_of(p))
                    for (Smp_Node* s = tree->first(); s != nullptr; s = s->next_sibling())
                        if (node_of(s)->is_project()) list.push_back(node_of(s)->get_object_id());
            } else if (Ifc_Tree_Node* node = c.find_object(object)) {
                list = child_objects(node);
            }
            return write_ids(p, "get_childs", list, out, m);
        },
        id, ids, max);
}

std::int32_t get_all_branch_childrens(PluginHolder* h, std::uint64_t id, std::uint64_t* ids, std::int32_t max) {
    return marshalled<std::int32_t>(
        api_op::get_all_branch_childrens, h,
        [](Plugin& p, std::uint64_t object, std::uint64_t* out, std::int32_t m) -> std::int32_t {
            if (!list_room(p, "get_all_branch_childrens", out, m)) return 0;
            const PluginContainer& c = *p.container;
            std::vector<std::uint64_t> list;
            // Below everything: every object, the projects first among theirs, as the tree has them.
            if (object == c.get_all_objects_id()) {
                if (Ifc_Tree_Base* tree = model_of(p))
                    for (Smp_Node* s = tree->first(); s != nullptr; s = s->next())
                        if (counts(*node_of(s)) && c.find_object(node_of(s)->get_object_id()) == s)
                            list.push_back(node_of(s)->get_object_id());
                return write_ids(p, "get_all_branch_childrens", list, out, m);
            }
            Ifc_Tree_Node* node = c.find_object(object);
            if (node == nullptr) return 0;
            Smp_Node* end = node->next_skip_children();
            for (Smp_Node* s = node->next(); s != nullptr && s != end; s = s->next())
                if (counts(*node_of(s))) list.push_back(node_of(s)->get_object_id());
            return write_ids(p, "get_all_branch_childrens", list, out, m);
        },
        id, ids, max);
}

std::uint64_t get_project(PluginHolder* h, std::uint64_t id) {
    return marshalled<std::uint64_t>(
        api_op::get_project, h,
        [](Plugin& p, std::uint64_t o) {
            return enclosing(p, o, false, [](const Ifc_Tree_Node& n) { return n.is_project(); });
        },
        id);
}

std::uint64_t get_building(PluginHolder* h, std::uint64_t id) {
    return marshalled<std::uint64_t>(
        api_op::get_building, h,
        [](Plugin& p, std::uint64_t o) {
            return enclosing(p, o, false, [](const Ifc_Tree_Node& n) { return has_type(n, IfcBuilding); });
        },
        id);
}

std::uint64_t get_storey(PluginHolder* h, std::uint64_t id) {
    return marshalled<std::uint64_t>(
        api_op::get_storey, h,
        [](Plugin& p, std::uint64_t o) {
            return enclosing(p, o, false, [](const Ifc_Tree_Node& n) { return has_type(n, IfcBuildingStorey); });
        },
        id);
}

std::uint64_t get_parent(PluginHolder* h, std::uint64_t id) {
    return marshalled<std::uint64_t>(
        api_op::get_parent, h,
        [](Plugin& p, std::uint64_t o) { return enclosing(p, o, true, counts); }, id);
}

std::uint8_t get_bounds(PluginHolder* h, std::uint64_t id, double* bounds) {
    return marshalled<std::uint8_t>(
        api_op::get_bounds, h,
        [](Plugin& p, std::uint64_t o, double* out) -> std::uint8_t {
            // A null record asks only whether the object has a box, as the other getters answer.
            if (out != nullptr && !writable_record(p, "get_bounds", "the bounds", out, 6 * sizeof *out))
                return 0;
            Ifc_Tree_Node* node = p.container->find_object(o);
            if (node == nullptr) return 0;
            OpenGL::Vector3d lo{DBL_MAX, DBL_MAX, DBL_MAX}, hi{-DBL_MAX, -DBL_MAX, -DBL_MAX};
            node->get_bounds(lo, hi);
            if (lo.x > hi.x) return 0;
            if (out == nullptr) return 1;
            lo = lo + coordinate_offset;
            hi = hi + coordinate_offset;
            const double values[6] = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
            for (int i = 0; i < 6; ++i)
                out[i] = values[i];
            return 1;
        },
        id, bounds);
}

void get_object_info(PluginHolder* h, const std::uint64_t* ids, Object_Info_Record* info, std::int32_t count) {
    marshalled<void>(
        api_op::get_object_info, h,
        [](Plugin& p, const std::uint64_t* list, Object_Info_Record* out, std::int32_t n) {
            fill_records(p, "get_object_info", list, out, n, object_info);
        },
        ids, info, count);
}

void get_object_info2(PluginHolder* h, const std::uint64_t* ids, Object_Info2_Record* info, std::int32_t count) {
    marshalled<void>(
        api_op::get_object_info2, h,
        [](Plugin& p, const std::uint64_t* list, Object_Info2_Record* out, std::int32_t n) {
            fill_records(p, "get_object_info2", list, out, n, object_info2);
        },
        ids, info, count);
}

void set_user_data(PluginHolder* h, std::uint64_t id, std::intptr_t value, std::uint8_t with_descendants) {
    marshalled<void>(
        api_op::set_user_data, h,
        [](Plugin& p, std::uint64_t object, std::intptr_t v, std::uint8_t below) {
            PluginContainer& c = *p.container;
            const auto keep = [&c, v](const Ifc_Tree_Node& n) {
                if (counts(n) && n.get_object_id() != 0) c.user_values[n.get_object_id()] = v;
            };
            if (object == c.get_selection_id()) {
                if (IfcRenderer* view = view_of(p))
                    for (const Ifc_Tree_Node* n : view->selected_nodes)
                        keep(*n);
            } else if (object == c.get_all_objects_id()) {
                for (const auto& [id, node] : c.id_index)
                    c.user_values[id] = v;
            } else if (Ifc_Tree_Node* node = c.find_object(object)) {
                if (below == 0) {
                    keep(*node);
                } else {
                    Smp_Node* end = node->next_skip_children();
                    for (Smp_Node* s = node; s != nullptr && s != end; s = s->next())
                        keep(*node_of(s));
                }
            }
        },
        id, value, with_descendants);
}

std::intptr_t get_user_data(PluginHolder* h, std::uint64_t id) {
    return marshalled<std::intptr_t>(
        api_op::get_user_data, h,
        [](Plugin& p, std::uint64_t object) -> std::intptr_t {
            if (p.container->find_object(object) == nullptr) return 0;
            const auto v = p.container->user_values.find(object);
            return v != p.container->user_values.end() ? v->second : 0;
        },
        id);
}

std::int32_t get_offset(PluginHolder* h, std::uint64_t id, double* offset) {
    // Its answer comes back from the GUI thread as well.
    return marshalled<std::int32_t>(
        api_op::get_offset, h,
        [](Plugin& p, std::uint64_t object, double* out) -> std::int32_t {
            if (!writable_record(p, "get_offset", "the offset", out, 3 * sizeof *out)) return 0;
            const Ifc_Product* product = product_of(p, object);
            if (product == nullptr) return 0;
            if (out != nullptr)
                out[0] = product->offset.x, out[1] = product->offset.y, out[2] = product->offset.z;
            return 1;
        },
        id, offset);
}

void set_offset(PluginHolder* h, std::uint64_t id, const double* offset) {
    marshalled<void>(
        api_op::set_offset, h,
        [](Plugin& p, std::uint64_t object, const double* in) {
            if (!record_given(p, "set_offset", in, "offset", "pass three numbers")) return;
            Ifc_Product* product = product_of(p, object);
            if (product == nullptr || !readable_record(p, "set_offset", in, 3 * sizeof *in)) return;
            // A NaN or an infinity moved the product out of every box and view for good.
            if (!finite_numbers(p, "set_offset", in, 3, "pass three finite numbers, in metres")) return;
            product->offset = {in[0], in[1], in[2]};
            product->update_offset_matrix();
            if (IfcRenderer* view = view_of(p)) view->redraw(false);
        },
        id, offset);
}
