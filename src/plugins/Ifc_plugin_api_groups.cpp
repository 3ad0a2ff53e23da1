// The exports that tell what an object is made of (its materials and its type
// object) and list the layers, zones, systems and groups of the open model with
// their members. Every handle they give is entered into the container's registry;
// the member lists take back only handles found there.
#include "plugins/plugin_api.h"

#include "model/core/ifc_roots.h"
#include "model/product/ifc_spatial.h"
#include "model/product/ifc_tree_node.h"
#include "plugins/detail/api_calls.h"
#include "plugins/detail/counted_input.h"
#include "plugins/detail/model_handles.h"
#include "plugins/generated/api_operations.h"
#include "render/takeoff_units.h"
#include "step/ifc_type_registry.h"
#include "trees/ifc_tree.h"
#include "trees/lay_tree.h"

#include "step/generated/ifc_entity_types.h"

#include <cstdio>
#include <string>
#include <vector>

namespace plugin {

// Null stands for two cases alike: the host gave no model_tree callback, or the callback has no
// model to give. The host is asked anew on each call and nothing is cached here, so a model closed
// between two plug-in calls is noticed by the next one.
Ifc_Tree_Base* open_model(const Plugin& p) {
    const Host_Options& o = p.container->options();
    return o.model_tree ? o.model_tree() : nullptr;
}

// The layer_trees callback is called only after open_model has found a model, so the callers below
// need one null test to cover a missing callback, a missing model and missing trees.
Lay_Tree* open_layer_trees(const Plugin& p) {
    const Host_Options& o = p.container->options();
    return o.layer_trees && open_model(p) != nullptr ? o.layer_trees() : nullptr;
}

// Turns a number from a plug-in back into an entity without following it as a pointer. The
// registry entry gives a step id, the id picks a slot in the model open now, and the entity in
// that slot must have the very handle asked for. A null result means no such entity and leaves
// where as it was, so callers test the result before they read it.
Ifc_Node* live_entity(const Plugin& p, Handle_Kind kind, std::uint64_t handle, std::uint64_t* where) {
    const Handle_Registry::Entry* entry = p.container->handles.find(kind, handle);
    Ifc_Tree_Base* model = open_model(p);
    // Id 0 would pass the upper bound, so it is ruled out together with the negative ids before
    // the cast to unsigned. With a count of 100, ids 1 to 99 reach the table and 100 does not.
    if (entry == nullptr || model == nullptr || entry->step_id <= 0 ||
        static_cast<std::uint32_t>(entry->step_id) >= model->entities.count())
        return nullptr;
    Ifc_Node* entity = model->entities.at(entry->step_id);
    // An id within range is not enough: an entry made for one model can carry an id that names a
    // different entity in another. Comparing the handles tells the two apart.
    if (entity == nullptr || handle_of(entity) != handle) return nullptr;
    // What where holds depends on who entered the handle: the object's id for materials and type
    // objects, the kind of the root for zones, systems and groups. group_node relies on the
    // latter.
    if (where != nullptr) *where = entry->where;
    return entity;
}

namespace {

// The two words complete the log line of refuse_handle: for a zone it reads "the zone handle 0x1f,
// which no list of the open model gave out", with the advice to ask get_zones again. The table
// below is indexed by the number of the Handle_Kind, so its rows must stay in the order of the
// enumerators. A new kind without a row would leave null pointers, which cannot be joined to a
// std::string.
struct Handle_Kind_Words {
    const char* what;
    const char* list;
};
// By Handle_Kind: what the handle names and the call that hands it out.
constexpr Handle_Kind_Words handle_kind_words[handle_kind_count] = {
    {"material", "get_object_materials"},
    {"type object", "get_object_type_style"},
    {"zone", "get_zones"},
    {"system", "get_systems"},
    {"group", "get_groups"},
    {"classification", "get_classifications"},
    {"layer", "get_layers"},
};

// Hexadecimal with a leading 0x, so 255 gives 0xff. The longest text is 2 + 16 digits and the
// closing zero, 19 characters, which the buffer of 32 holds. The cast makes the argument fit %llx
// whichever type std::uint64_t is on the platform.
std::string handle_text(std::uint64_t handle) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(handle));
    return text;
}

// A null handle stands for none, as a list of length 0 asked with it: answered 0 without a line.
void refuse_handle(const Plugin& p, const char* function, const char* what, std::uint64_t handle,
                   const char* list) {
    if (handle == 0) return;
    // With no model open every handle fails the lookup, so the line names that cause instead of
    // blaming the handle itself.
    const std::string why = std::string("the ") + what + " handle " + handle_text(handle) +
                            (open_model(p) == nullptr ? ", while no model is open"
                                                      : ", which no list of the open model gave out");
    const std::string advice = std::string("a handle goes with the model it came from: ask ") + list +
                               " again after the model's on_model_load";
    log_refused_call(p, function, why.c_str(), advice.c_str());
}

} // namespace

// kind is used as an index without a range check, so it must be an enumerator that has its row in
// handle_kind_words.
void refuse_unknown_handle(const Plugin& p, const char* function, Handle_Kind kind, std::uint64_t handle) {
    const Handle_Kind_Words& words = handle_kind_words[static_cast<int>(kind)];
    refuse_handle(p, function, words.what, handle, words.list);
}

// Property rows are not a Handle_Kind and have no row in the table, so their words are given here.
// The pointer serves only to show its number in the message.
void refuse_unknown_row(const Plugin& p, const char* function, const void* handle) {
    refuse_handle(p, function, "property row", handle_of(handle),
                  "get_object_properties (or the call that gave the row)");
}

// live_entity for calls that must tell the plug-in's author why nothing came back. A null result
// has already been logged here, so the caller just returns its empty answer and adds no line of
// its own.
Ifc_Node* live_entity_told(const Plugin& p, const char* function, Handle_Kind kind, std::uint64_t handle,
                           std::uint64_t* where) {
    Ifc_Node* entity = live_entity(p, kind, handle, where);
    if (entity == nullptr) refuse_unknown_handle(p, function, kind, handle);
    return entity;
}

// A code without a name gives null, not an empty text. Since the names are literals, the pointer
// can go into a record as it is, without passing through the registry's keep_text.
const char* type_name(int type_code) {
    const std::string_view name = ifc_type_name(type_code);
    // The names are literals: their views end where the literal's zero is.
    return name.empty() ? nullptr : name.data();
}

namespace {

// Looks at the direct children only and keeps those of type KV_LayerNode that have an entity, in
// sibling order. list_materials reads the entity of each node without a test of its own and so
// depends on this filter. An unknown id gives an empty list, hence a count of 0.
std::vector<Ifc_Tree_Node*> material_nodes(const Plugin& p, std::uint64_t id) {
    std::vector<Ifc_Tree_Node*> out;
    const Ifc_Tree_Node* node = p.container->find_object(id);
    if (node == nullptr) return out;
    for (Smp_Node* c = node->first_child(); c != nullptr; c = c->next_sibling())
        if (auto* child = static_cast<Ifc_Tree_Node*>(c);
            child->type_code == KV_LayerNode && child->entity != nullptr)
            out.push_back(child);
    return out;
}

// The three material lists: level 1 to 3 of the record.
std::int32_t list_materials(Plugin& p, std::uint64_t id, void* out, std::int32_t max, int level) {
    const std::vector<Ifc_Tree_Node*> nodes = material_nodes(p, id);
    // For a null array n is returned at once as the count, before any handle is entered. A plug-in
    // can thus ask for the number first and for the records in a second call.
    const std::int32_t n = written_count(nodes.size(), out, max);
    if (out == nullptr) return n;
    static constexpr const char* functions[] = {"get_object_materials", "get_object_materials2",
                                                "get_object_materials3"};
    static constexpr std::size_t sizes[] = {sizeof(Material_Info), sizeof(Material_Info2), sizeof(Material_Info3)};
    // level - 1 picks both the name for the log and the record size: level 2 gives
    // get_object_materials2 and sizeof(Material_Info2). The size must match the type that out is
    // cast to in the loop, or the room would be checked for other records than those written.
    if (!filled_room(p, functions[level - 1], out, max, static_cast<std::uint64_t>(n), sizes[level - 1])) return 0;
    for (std::int32_t i = 0; i < n; ++i) {
        Ifc_Tree_Node* node = nodes[static_cast<std::size_t>(i)];
        const Ifc_Node* e = node->entity;
        // Entered together with the record that carries it, so a later call can find the handle
        // again. The object's id is noted as the place it came from.
        p.container->handles.enter(Handle_Kind::material, e, id);
        // The part common to the three levels. Material_Info3 starts with a Material_Info2, which
        // starts with this, so a higher level only adds fields behind those of the lower one.
        const Material_Info info{handle_of(e), e->get_name(), e->get_description()};
        if (level == 1) {
            static_cast<Material_Info*>(out)[i] = info;
        } else if (level == 2) {
            static_cast<Material_Info2*>(out)[i] = Material_Info2{info, type_name(e->type_code)};
        } else {
            // The thickness in the unit the window shows lengths in, as the measurements
            // reach plug-ins: the node gives metres.
            static_cast<Material_Info3*>(out)[i] =
                Material_Info3{Material_Info2{info, type_name(e->type_code)},
                               to_display_units(node->get_thickness(), quantity_length),
                               static_cast<std::uint8_t>(node->get_int_value())};
        }
    }
    return n;
}

// The first child that is an element type decides and later ones are not looked at. The answer 0
// covers both an unknown id and an object without such a child, and leaves out and global_id
// untouched.
std::uint8_t type_style(Plugin& p, std::uint64_t id, Type_Style_Info* out, const char16_t** global_id) {
    const Ifc_Tree_Node* node = p.container->find_object(id);
    if (node == nullptr) return 0;
    for (Smp_Node* c = node->first_child(); c != nullptr; c = c->next_sibling()) {
        const auto* child = static_cast<const Ifc_Tree_Node*>(c);
        if (!child->is_element_type()) continue;
        // With a null out the call only tells whether a type object is there: the answer is still
        // 1, but no handle is entered. global_id is not written either, so it has to come with a
        // non-null out.
        if (out != nullptr) {
            const Ifc_Node* e = child->entity;
            p.container->handles.enter(Handle_Kind::type_style, e, id);
            *out =
                Type_Style_Info{handle_of(e), e->get_name(), e->get_description(), type_name(e->type_code)};
            if (global_id != nullptr) *global_id = e->get_global_id();
        }
        return 1;
    }
    return 0;
}

// Null when there are no trees or no root of that kind. list_groups answers 0 then, and group_node
// may pass the null straight on to children.
Lay_Tree_Node* group_root(const Plugin& p, int kind) {
    Lay_Tree* trees = open_layer_trees(p);
    return trees != nullptr ? trees->find_group_root(kind) : nullptr;
}

// The direct children in sibling order. A null root gives an empty list, which spares the callers
// a test. The pointers stay the tree's own: the vector is meant for the length of one call, not to
// be kept.
std::vector<Lay_Tree_Node*> children(const Lay_Tree_Node* root) {
    std::vector<Lay_Tree_Node*> out;
    for (Lay_Tree_Node* c = root != nullptr ? root->first_lay_child() : nullptr; c != nullptr;
         c = c->next_lay_sibling())
        out.push_back(c);
    return out;
}

// One group record: the handle is the child's object, entered under kind; a child
// without object gets handle 0 and is not entered.
Group_Info2 group_record(Plugin& p, const Lay_Tree_Node& child, Handle_Kind kind, int root_kind,
                         bool zone_texts_only) {
    Handle_Registry& handles = p.container->handles;
    // All fields start at zero, so object_type and global_id stay null for a child whose texts are
    // not given below.
    Group_Info2 r{};
    r.info.handle = handle_of(child.object);
    r.info.name = handles.keep_text(child.get_name());
    r.info.description = handles.keep_text(child.get_description());
    // The root's kind is stored with the handle because group_node searches the children of that
    // root only. get_all_groups1 enters a zone under Handle_Kind::group with KV_Zones as its root,
    // so get_group_objects looks for it among the zones and finds it there.
    handles.enter(kind, child.object, static_cast<std::uint64_t>(root_kind));
    // Zone lists give the texts only for an object whose type code is exactly IfcZone, the other
    // lists for whatever is an Ifc_Object. A child without object fails both tests. The
    // static_cast below has no check of its own and rests on this result.
    const bool texts = zone_texts_only ? child.object != nullptr && child.object->type_code == IfcZone
                                       : dynamic_cast<const Ifc_Object*>(child.object) != nullptr;
    if (texts) {
        const auto* object = static_cast<const Ifc_Object*>(child.object);
        r.object_type = object->ObjectType;
        r.global_id = object->get_global_id();
    }
    return r;
}

// get_zones, get_systems, get_groups: the children of the root of root_kind;
// with_texts writes Group_Info2 records, else Group_Info.
std::int32_t list_groups(Plugin& p, const char* function, int root_kind, Handle_Kind kind, void* out,
                         std::int32_t max, bool with_texts, bool zone_texts_only) {
    const Lay_Tree_Node* root = group_root(p, root_kind);
    if (root == nullptr) return 0;
    const std::vector<Lay_Tree_Node*> list = children(root);
    // n bounds the loop below, so a group that finds no room in the array gets no record and its
    // handle is not entered.
    const std::int32_t n = written_count(list.size(), out, max);
    if (out == nullptr) return n;
    if (!filled_room(p, function, out, max, static_cast<std::uint64_t>(n),
                     with_texts ? sizeof(Group_Info2) : sizeof(Group_Info)))
        return 0;
    for (std::int32_t i = 0; i < n; ++i) {
        // Built as the larger record in either case; without with_texts only its info part is
        // copied out. The size passed to filled_room above must follow the same flag.
        const Group_Info2 r =
            group_record(p, *list[static_cast<std::size_t>(i)], kind, root_kind, zone_texts_only);
        if (with_texts)
            static_cast<Group_Info2*>(out)[i] = r;
        else
            static_cast<Group_Info*>(out)[i] = r.info;
    }
    return n;
}

// The ids of the member nodes that show an object, in order; the null-array count
// counts every child.
std::int32_t member_ids(const Plugin& p, const char* function, const Lay_Tree_Node* node, std::uint64_t* out,
                        std::int32_t max) {
    // A null node comes from group_node, which has logged the refusal already, so nothing more is
    // said here.
    if (node == nullptr) return 0;
    const std::vector<Lay_Tree_Node*> list = children(node);
    // This count can be larger than the number of ids written later. With 5 children of which 2
    // show no object it answers 5, and the call with an array then writes 3 ids and answers 3. A
    // plug-in must go by the second answer.
    if (out == nullptr) return static_cast<std::int32_t>(list.size());
    std::vector<std::uint64_t> ids;
    for (const Lay_Tree_Node* c : list) {
        // Compared as signed 64-bit numbers: a negative max ends the loop at once instead of
        // turning into a huge unsigned bound.
        if (static_cast<std::int64_t>(ids.size()) >= max) break;
        const Ifc_Tree_Node* shown = c->tree_node;
        if (shown != nullptr && (shown->is_project() || shown->has_product())) ids.push_back(shown->get_object_id());
    }
    // The ids are collected first, so the room is checked for the number really found, and a
    // refused array stays unwritten.
    if (!filled_room(p, function, out, max, ids.size())) return 0;
    std::copy(ids.begin(), ids.end(), out);
    return static_cast<std::int32_t>(ids.size());
}

// The node of a handle of kind: its entity must be live, and the node is found
// again among the children of the root it was listed from.
const Lay_Tree_Node* group_node(const Plugin& p, const char* function, Handle_Kind kind,
                                std::uint64_t handle) {
    // Read only after live_entity has succeeded and filled it, so the 0 never serves as a kind.
    std::uint64_t root_kind = 0;
    const Ifc_Node* entity = live_entity(p, kind, handle, &root_kind);
    if (entity != nullptr)
        for (const Lay_Tree_Node* c : children(group_root(p, static_cast<int>(root_kind))))
            if (c->object == entity) return c;
    // Reached when the entity is not live and also when it is live but no longer listed under its
    // root. Both give one log line and null.
    refuse_unknown_handle(p, function, kind, handle);
    return nullptr;
}

} // namespace

} // namespace plugin

using namespace plugin;

// list_room judges the array and its length before the tree is searched. Its refusal answers 0,
// the same number as for an object without materials.
std::int32_t get_object_materials(PluginHolder* h, std::uint64_t id, Material_Info* out, std::int32_t max) {
    return marshalled<std::int32_t>(
        api_op::get_object_materials, h,
        [](Plugin& p, std::uint64_t object, Material_Info* o, std::int32_t m) {
            if (!list_room(p, "get_object_materials", o, m)) return 0;
            return list_materials(p, object, o, m, 1);
        },
        id, out, max);
}

// As get_object_materials, with the name of the material entity's type added to each record.
std::int32_t get_object_materials2(PluginHolder* h, std::uint64_t id, Material_Info2* out, std::int32_t max) {
    return marshalled<std::int32_t>(
        api_op::get_object_materials2, h,
        [](Plugin& p, std::uint64_t object, Material_Info2* o, std::int32_t m) {
            if (!list_room(p, "get_object_materials2", o, m)) return 0;
            return list_materials(p, object, o, m, 2);
        },
        id, out, max);
}

// Adds to level 2 the layer's thickness in display units and the node's integer value cut to one
// byte, so a value of 256 or more would lose its upper bits.
std::int32_t get_object_materials3(PluginHolder* h, std::uint64_t id, Material_Info3* out, std::int32_t max) {
    return marshalled<std::int32_t>(
        api_op::get_object_materials3, h,
        [](Plugin& p, std::uint64_t object, Material_Info3* o, std::int32_t m) {
            if (!list_room(p, "get_object_materials3", o, m)) return 0;
            return list_materials(p, object, o, m, 3);
        },
        id, out, max);
}

std::uint8_t get_object_type_style(PluginHolder* h, std::uint64_t id, Type_Style_Info* out) {
    return marshalled<std::uint8_t>(
        api_op::get_object_type_style, h,
        [](Plugin& p, std::uint64_t object, Type_Style_Info* o) -> std::uint8_t {
            if (!writable_record(p, "get_object_type_style", "the type style", o)) return 0;
            return type_style(p, object, o, nullptr);
        },
        id, out);
}

std::uint8_t get_object_type_style2(PluginHolder* h, std::uint64_t id, Type_Style_Info2* out) {
    return marshalled<std::uint8_t>(
        api_op::get_object_type_style2, h,
        [](Plugin& p, std::uint64_t object, Type_Style_Info2* o) -> std::uint8_t {
            // o is tested once more below because the addresses inside the record may be formed
            // only from a non-null pointer. With null, type_style gets two nulls and just answers
            // whether there is a type object.
            if (!writable_record(p, "get_object_type_style2", "the type style", o)) return 0;
            return type_style(p, object, o != nullptr ? &o->info : nullptr,
                              o != nullptr ? &o->global_id : nullptr);
        },
        id, out);
}

std::int32_t get_layers(PluginHolder* h, Group_Info* out, std::int32_t max) {
    return marshalled<std::int32_t>(
        api_op::get_layers, h,
        [](Plugin& p, Group_Info* o, std::int32_t m) -> std::int32_t {
            if (!list_room(p, "get_layers", o, m)) return 0;
            Lay_Tree* trees = open_layer_trees(p);
            if (trees == nullptr) return 0;
            const std::vector<Lay_Tree_Node*> list = children(trees->layers_root);
            const std::int32_t n = written_count(list.size(), o, m);
            if (!filled_room(p, "get_layers", o, m, static_cast<std::uint64_t>(n))) return 0;
            Handle_Registry& handles = p.container->handles;
            // The null test stands in the loop condition: a call for the count skips the loop,
            // enters no handles and goes on to return n.
            for (std::int32_t i = 0; o != nullptr && i < n; ++i) {
                const Lay_Tree_Node* layer = list[static_cast<std::size_t>(i)];
                // A layer handle is made from the tree node, not from an entity, so it has no step
                // id and live_entity cannot check it. get_layer_objects does its own comparison
                // for that reason.
                handles.enter_value(Handle_Kind::layer, handle_of(layer));
                o[i] = Group_Info{handle_of(layer), handles.keep_text(layer->get_name()),
                                  handles.keep_text(layer->get_description())};
            }
            return n;
        },
        out, max);
}

std::int32_t get_layer_objects(PluginHolder* h, std::uint64_t layer, std::uint64_t* ids, std::int32_t max) {
    return marshalled<std::int32_t>(
        api_op::get_layer_objects, h,
        [](Plugin& p, std::uint64_t handle, std::uint64_t* out, std::int32_t m) -> std::int32_t {
            if (!list_room(p, "get_layer_objects", out, m)) return 0;
            Lay_Tree* trees = open_layer_trees(p);
            // Both tests are needed. The registry shows that the handle was given out as a layer,
            // and the loop shows that the layer still is in the trees of the open model.
            if (trees != nullptr && p.container->handles.find(Handle_Kind::layer, handle) != nullptr)
                // A layer handle is its node: compared with the layers there are, never followed.
                for (const Lay_Tree_Node* c : children(trees->layers_root))
                    if (handle_of(c) == handle) return member_ids(p, "get_layer_objects", c, out, m);
            refuse_unknown_handle(p, "get_layer_objects", Handle_Kind::layer, handle);
            return 0;
        },
        layer, ids, max);
}

// Writes the short record, so the texts that group_record gathers for zones are dropped here;
// get_zones2 hands them on.
std::int32_t get_zones(PluginHolder* h, Group_Info* out, std::int32_t max) {
    return marshalled<std::int32_t>(
        api_op::get_zones, h,
        [](Plugin& p, Group_Info* o, std::int32_t m) {
            if (!list_room(p, "get_zones", o, m)) return 0;
            return list_groups(p, "get_zones", KV_Zones, Handle_Kind::zone, o, m, false, true);
        },
        out, max);
}

std::int32_t get_zones2(PluginHolder* h, Group_Info2* out, std::int32_t max) {
    return marshalled<std::int32_t>(
        api_op::get_zones2, h,
        [](Plugin& p, Group_Info2* o, std::int32_t m) {
            if (!list_room(p, "get_zones2", o, m)) return 0;
            return list_groups(p, "get_zones2", KV_Zones, Handle_Kind::zone, o, m, true, true);
        },
        out, max);
}

std::int32_t get_zone_objects(PluginHolder* h, std::uint64_t zone, std::uint64_t* ids, std::int32_t max) {
    return marshalled<std::int32_t>(
        api_op::get_zone_objects, h,
        [](Plugin& p, std::uint64_t handle, std::uint64_t* out, std::int32_t m) {
            if (!list_room(p, "get_zone_objects", out, m)) return 0;
            // group_node runs first, as an argument. If it refuses the handle, member_ids gets
            // null and answers 0, also when only the count was asked for.
            return member_ids(p, "get_zone_objects",
                              group_node(p, "get_zone_objects", Handle_Kind::zone, handle), out, m);
        },
        zone, ids, max);
}

std::int32_t get_systems(PluginHolder* h, Group_Info2* out, std::int32_t max) {
    return marshalled<std::int32_t>(
        api_op::get_systems, h,
        [](Plugin& p, Group_Info2* o, std::int32_t m) {
            if (!list_room(p, "get_systems", o, m)) return 0;
            // The last flag is false: the object type and global id are given for whatever is an
            // Ifc_Object, not for one exact type as with zones.
            return list_groups(p, "get_systems", KV_Systems, Handle_Kind::system, o, m, true, false);
        },
        out, max);
}

std::int32_t get_system_objects(PluginHolder* h, std::uint64_t system, std::uint64_t* ids, std::int32_t max) {
    return marshalled<std::int32_t>(
        api_op::get_system_objects, h,
        [](Plugin& p, std::uint64_t handle, std::uint64_t* out, std::int32_t m) {
            if (!list_room(p, "get_system_objects", out, m)) return 0;
            return member_ids(p, "get_system_objects",
                              group_node(p, "get_system_objects", Handle_Kind::system, handle), out, m);
        },
        system, ids, max);
}

std::int32_t get_groups(PluginHolder* h, Group_Info2* out, std::int32_t max) {
    return marshalled<std::int32_t>(
        api_op::get_groups, h,
        [](Plugin& p, Group_Info2* o, std::int32_t m) {
            if (!list_room(p, "get_groups", o, m)) return 0;
            return list_groups(p, "get_groups", KV_Groups, Handle_Kind::group, o, m, true, false);
        },
        out, max);
}

std::int32_t get_all_groups1(PluginHolder* h, Group_Info3* out, std::int32_t max) {
    return marshalled<std::int32_t>(
        api_op::get_all_groups1, h,
        [](Plugin& p, Group_Info3* o, std::int32_t m) -> std::int32_t {
            if (!list_room(p, "get_all_groups1", o, m)) return 0;
            Lay_Tree* trees = open_layer_trees(p);
            if (trees == nullptr || trees->group_container == nullptr) return 0;
            const int total = trees->group_member_count();
            if (total <= 0) return 0;
            if (o == nullptr) return total;
            // The upper limit for the records written. With 3 systems, 5 groups and room for 4,
            // the loops write the 3 systems and one group if the systems' root comes first.
            const std::int32_t n = total < m ? total : m;
            if (!filled_room(p, "get_all_groups1", o, m, static_cast<std::uint64_t>(n))) return 0;
            std::int32_t written = 0;
            for (const Lay_Tree_Node* root : children(trees->group_container)) {
                // The container can hold roots of other kinds. Their children are skipped, since
                // only these three kinds are given out as groups.
                if (root->kind != KV_Systems && root->kind != KV_Zones && root->kind != KV_Groups) continue;
                for (const Lay_Tree_Node* c : children(root)) {
                    if (written >= n) return written;
                    // Entered as Handle_Kind::group whatever the root, so get_group_objects takes
                    // the handles of this list, while get_zone_objects and get_system_objects look
                    // under their own kinds.
                    const Group_Info2 r = group_record(p, *c, Handle_Kind::group, root->kind, false);
                    o[written++] =
                        Group_Info3{r, c->object != nullptr ? type_name(c->object->type_code) : nullptr};
                }
            }
            // The number really written, which is below n if the roots hold fewer children than
            // group_member_count told.
            return written;
        },
        out, max);
}

// Takes the handles of get_groups and of get_all_groups1, since both are entered under
// Handle_Kind::group.
std::int32_t get_group_objects(PluginHolder* h, std::uint64_t group, std::uint64_t* ids, std::int32_t max) {
    return marshalled<std::int32_t>(
        api_op::get_group_objects, h,
        [](Plugin& p, std::uint64_t handle, std::uint64_t* out, std::int32_t m) {
            if (!list_room(p, "get_group_objects", out, m)) return 0;
            return member_ids(p, "get_group_objects",
                              group_node(p, "get_group_objects", Handle_Kind::group, handle), out, m);
        },
        group, ids, max);
}
