// build_group_trees: the types, storeys and group views of the Lay tree rebuilt from the model tree.
#include "trees/ifc_tree.h"
#include "trees/lay_tree.h"
#include "trees/property_filling.h"
#include "trees/revisions.h"

#include "core/hashes.h"
#include "model/product/grp_tree_node.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_tree_node.h"
#include "step/generated/ifc_entity_types.h"

#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace {

// Nesting deeper than this (a crafted file) is not shown in the views.
constexpr int max_view_depth = 1024;
// The types view counts the nodes it walks and calls the process_messages hook, when one is set,
// at the 500th, the 1000th and so on.
constexpr int messages_every_nodes = 500;

// A product without a tree node is shown from its entity alone. Otherwise the view node is made
// from the tree node, and its object is then set to the product itself.
Lay_Tree_Node* lay_for_product(Ifc_Product* product) {
    if (product->tree_node == nullptr) return Lay_Tree_Node::for_entity(product);
    Lay_Tree_Node* lay = Lay_Tree_Node::for_tree_node(product->tree_node);
    lay->object = product;
    return lay;
}

// Types view ---------------------------------------------------------------------------------

Lay_Tree_Node* type_object_group(Lay_Tree_Node& type_group, const Ifc_Tree_Node& element) {
    // The first element type among the element's children decides the group, and later types are
    // not looked at. Elements whose types carry the same name share one group, whose tree_node is
    // the type node met first. Without a type, or with a nameless one, the element goes directly
    // under the group of its type code.
    for (Smp_Node* c = element.first_child(); c != nullptr; c = c->next_sibling()) {
        auto* child = static_cast<Ifc_Tree_Node*>(c);
        if (child->entity == nullptr || !child->entity->is_element_type()) continue;
        const UnicodeString name(child->entity->get_name());
        if (name.is_empty()) return &type_group;
        for (Lay_Tree_Node* g = type_group.first_lay_child(); g != nullptr; g = g->next_lay_sibling())
            if (g->text == name) return g;
        auto* group = new Lay_Tree_Node(child->entity->type_code);
        group->text = name;
        group->tree_node = child;
        type_group.add_child(group);
        return group;
    }
    return &type_group;
}

// Shows the products of the whole model tree by type code, then by the name of their element type.
// Buildings, storeys and sites are left out, but the walk still goes on to the nodes below them.
void build_types_tree(Ifc_Tree& model, Lay_Tree& lay, const Group_Tree_Hooks& hooks) {
    lay.types_root->delete_children();
    std::map<int16_t, Lay_Tree_Node*> groups;
    int walked = 0;
    for (Smp_Node* n = model.first(); n != nullptr; n = n->next()) {
        if (++walked % messages_every_nodes == 0 && hooks.process_messages) hooks.process_messages();
        auto* node = static_cast<Ifc_Tree_Node*>(n);
        Ifc_Product* product = node->get_product();
        if (product == nullptr || node->type_code == IfcBuilding || node->type_code == IfcBuildingStorey ||
            node->type_code == IfcSite)
            continue;
        // The reference points into the map, so the group made below is found again for the next
        // node of this type code. Groups stand in the view in the order their codes are first met,
        // not in the map's order.
        Lay_Tree_Node*& group = groups[node->type_code];
        if (group == nullptr)
            group =
                static_cast<Lay_Tree_Node*>(lay.types_root->add_child(new Lay_Tree_Node(node->type_code)));
        Lay_Tree_Node* parent = type_object_group(*group, *node);
        Lay_Tree_Node* item = Lay_Tree_Node::for_tree_node(node);
        // A product with an earlier revision is put beside that revision's node instead of in its
        // own type group. The search sees only nodes added so far, so an earlier revision that the
        // walk has not reached yet is not found and the product goes under its type.
        Lay_Tree_Node* before = product->previous_revision == nullptr
                                    ? nullptr
                                    : lay.types_root->find_by_product(product->previous_revision);
        if (before != nullptr)
            before->insert_after(item);
        else
            parent->add_child(item);
    }
}

// Storeys view -------------------------------------------------------------------------------

bool is_category_group(int code) {
    // The plain number ranges leave out 10 and 17. A code accepted here makes Storey_Build::add
    // merge the node by its owner's entity, as a group has its place through the node above it.
    return (code >= 1 && code <= 9) || (code >= 11 && code <= 16) || (code >= 18 && code <= 27) ||
           (code >= KV_Pale && code <= KV_Skladowe) || code == KV_Elementy || code == KV_Earth_Works ||
           code == KV_Infrastructure;
}

// Tree nodes with equal keys share one view node. What number holds depends on the merge mode and
// the node type, and name is filled only in the merge by name.
struct Merge_Key {
    int16_t type;
    int64_t number;
    UnicodeString name;
};

// Names count only when by_name is set, and then names that natural_compare finds equal are one
// key, even if they are spelled differently.
struct Merge_Less {
    bool by_name;
    bool operator()(const Merge_Key& a, const Merge_Key& b) const {
        if (a.type != b.type) return a.type < b.type;
        if (a.number != b.number) return a.number < b.number;
        return by_name && natural_compare(a.name, b.name) < 0;
    }
};

// The state of one rebuild of the storeys view. The order of merged is fixed from the mode at
// construction, so mode must not change afterwards. hooks is held by reference and must outlive
// the build.
struct Storey_Build {
    Storey_Build(int32_t merge_mode, const Group_Tree_Hooks& h)
        : mode(merge_mode), hooks(h), merged(Merge_Less{merge_mode == storey_merge_name}) {}

    int32_t mode;
    const Group_Tree_Hooks& hooks;
    std::map<Merge_Key, Lay_Tree_Node*, Merge_Less> merged;
    // The view node of every tree node shown, and where a revision's changed product goes.
    Revision_Placement placement;

    // True for the merge by name as well: that mode takes the same path through key() and parts
    // from the elevation modes only at the storey.
    bool by_elevation() const {
        return mode == storey_merge_elevation_up || mode == storey_merge_elevation_down ||
               mode == storey_merge_name;
    }
    // The hook's value, when the hook is set, replaces the product's own elevation in both merging
    // and sorting. A storey without a product counts as 0.
    double elevation(const Ifc_Tree_Node& storey) const {
        if (hooks.storey_elevation) return hooks.storey_elevation(storey);
        const Ifc_Product* product = storey.get_product();
        return product == nullptr ? 0 : product->storey_elevation;
    }
    Merge_Key key(const Ifc_Tree_Node& node, const Ifc_Node* identity) const;
    Lay_Tree_Node* find_or_make(Ifc_Tree_Node& node, const Ifc_Node* identity, Lay_Tree_Node& parent);
    void add(Ifc_Tree_Node& node, Lay_Tree_Node& parent, int depth);
    void add_plain(Ifc_Tree_Node& node, Lay_Tree_Node& parent, int depth);
    void add_assembly(Ifc_Tree_Node& node, Lay_Tree_Node& parent, int depth);
    void add_children(Ifc_Tree_Node& node, Lay_Tree_Node& made, int depth);
};

const Ifc_Tree_Node* nearest_storey(const Ifc_Tree_Node& node) {
    if (node.type_code == IfcBuildingStorey) return &node;
    return node.find_ancestor_of_type(IfcBuildingStorey);
}

// The type is part of the key in each mode, so a storey never merges with a category group inside
// it, although both get the number of that storey.
Merge_Key Storey_Build::key(const Ifc_Tree_Node& node, const Ifc_Node* identity) const {
    Merge_Key k{node.type_code, 0, {}};
    if (mode == storey_merge_dont_merge) {
        // The node's address is unique among the nodes of the tree, so no two of them get the same
        // key and nothing merges.
        k.number = static_cast<int64_t>(reinterpret_cast<intptr_t>(&node));
    } else if (!by_elevation()) {
        // By content, not by the pooled pointer: a merged file keeps the texts of its own pool.
        const char16_t* id = identity == nullptr ? nullptr : identity->get_global_id();
        // Nodes of one type whose identity has no id all get the same number, and so meet in one
        // view node.
        k.number = static_cast<int64_t>(hash64_wstr(id == nullptr ? u"" : id));
    } else if (node.type_code == IfcBuilding || node.type_code == IfcProject) {
        // All buildings become one view node and all projects another, kept apart by their type.
        k.number = 0;
    } else if (node.type_code == IfcSite) {
        const Ifc_Product* site = node.get_product();
        // Sites merge when they hold the same number of solids: two sites with 3 each become one
        // node, and a site with 1 stays separate.
        k.number = site == nullptr ? 0 : static_cast<int64_t>(site->solids.size());
    } else {
        const Ifc_Tree_Node* storey = nearest_storey(node);
        if (mode == storey_merge_name) {
            k.name = storey == nullptr ? UnicodeString(u"brak") : UnicodeString(storey->get_name());
        } else {
            // Elevations are compared in rounded thousandths: 3.0004 gives 3000 and merges with
            // 3.0, while 3.0006 gives 3001 and does not. A node outside any storey gets -1.
            k.number = storey == nullptr ? -1 : std::llround(elevation(*storey) * 1000);
        }
    }
    return k;
}

// The parent matters only for the first node of a key. Later nodes with that key get the existing
// view node wherever it hangs, and their own parent is ignored.
Lay_Tree_Node* Storey_Build::find_or_make(Ifc_Tree_Node& node, const Ifc_Node* identity,
                                          Lay_Tree_Node& parent) {
    Lay_Tree_Node*& slot = merged[key(node, identity)];
    if (slot == nullptr)
        slot = static_cast<Lay_Tree_Node*>(parent.add_child(Lay_Tree_Node::for_tree_node(&node)));
    return slot;
}

// Copies a subtree one to one, without merging. A property branch is left out with all that is
// below it.
void Storey_Build::add_plain(Ifc_Tree_Node& node, Lay_Tree_Node& parent, int depth) {
    if (depth >= max_view_depth || node.type_code == KV_PropertyBranch) return;
    auto* made = static_cast<Lay_Tree_Node*>(parent.add_child(Lay_Tree_Node::for_tree_node(&node)));
    placement.record(&node, made);
    for (Smp_Node* c = node.first_child(); c != nullptr; c = c->next_sibling())
        add_plain(*static_cast<Ifc_Tree_Node*>(c), *made, depth + 1);
}

// An assembly with an earlier revision in the view is put together from that revision's parts, not
// only from its own children. If the earlier one shows A, B and C, where B is deleted and C was
// replaced by C2 in this assembly's revision, and D is newly added below the node, the result is
// A, C2, D. Without an earlier view node the children are copied as they are.
void Storey_Build::add_assembly(Ifc_Tree_Node& node, Lay_Tree_Node& parent, int depth) {
    auto* made = static_cast<Lay_Tree_Node*>(parent.add_child(Lay_Tree_Node::for_tree_node(&node)));
    placement.record(&node, made);
    Ifc_Product* product = node.get_product();
    Ifc_Product* previous = product == nullptr ? nullptr : product->previous_revision;
    auto* counterpart = previous == nullptr
                            ? nullptr
                            : static_cast<Lay_Tree_Node*>(placement.view_node_of(previous->tree_node));
    if (counterpart == nullptr) {
        for (Smp_Node* c = node.first_child(); c != nullptr; c = c->next_sibling())
            add_plain(*static_cast<Ifc_Tree_Node*>(c), *made, depth + 1);
        return;
    }
    for (Lay_Tree_Node* c = counterpart->first_lay_child(); c != nullptr; c = c->next_lay_sibling()) {
        Ifc_Product* part = c->tree_node == nullptr ? nullptr : c->tree_node->get_product();
        if (part == nullptr || (part->revision_state & revision_deleted) != 0) continue;
        Ifc_Tree_Node* shown_node = c->tree_node;
        // A successor is shown only when it came in with the same revision as this assembly; one
        // from another revision leaves the earlier part in place. product cannot be null here,
        // since a counterpart is found only through it.
        if (part->next_revision != nullptr && part->next_revision->tree_node != nullptr &&
            part->next_revision->added_in_revision == product->added_in_revision)
            shown_node = part->next_revision->tree_node;
        add_plain(*shown_node, *made, depth + 1);
    }
    // Only added parts are taken from the node's own children. The others are reached through the
    // counterpart above and would be shown twice.
    for (Smp_Node* c = node.first_child(); c != nullptr; c = c->next_sibling()) {
        auto* child = static_cast<Ifc_Tree_Node*>(c);
        if (const Ifc_Product* part = child->get_product();
            part != nullptr && (part->revision_state & revision_added) != 0)
            add_plain(*child, *made, depth + 1);
    }
}

void Storey_Build::add_children(Ifc_Tree_Node& node, Lay_Tree_Node& made, int depth) {
    for (Smp_Node* c = node.first_child(); c != nullptr; c = c->next_sibling())
        add(*static_cast<Ifc_Tree_Node*>(c), made, depth + 1);
}

// Category groups and the project, site, building and storey nodes go through the merge map,
// assemblies bring their own parts, and any other node gets a view node of its own.
void Storey_Build::add(Ifc_Tree_Node& node, Lay_Tree_Node& parent, int depth) {
    if (depth >= max_view_depth || node.type_code == KV_PropertyBranch) return;
    Lay_Tree_Node* target = nullptr;
    const int16_t code = node.type_code;
    if (is_category_group(code)) {
        // The group is identified by the entity of the node that holds it, and its type code tells
        // apart the groups of one owner. A group whose owner has no entity is dropped with its
        // whole subtree.
        const auto* owner = static_cast<const Ifc_Tree_Node*>(node.parent());
        if (owner == nullptr || owner->entity == nullptr) return;
        target = find_or_make(node, owner->entity, parent);
    } else if (code == IfcBuilding || code == IfcBuildingStorey || code == IfcProject || code == IfcSite) {
        target = find_or_make(node, node.entity, parent);
        // Every merged file sets them again: the last one's texts win.
        target->text = UnicodeString(node.get_name());
        target->description = UnicodeString(node.get_description());
    } else if (code == IfcElementAssembly) {
        add_assembly(node, parent, depth);
        return;
    } else {
        target = Lay_Tree_Node::for_tree_node(&node);
        // With revisions shown, placement chooses where the node goes, which need not be under
        // parent. In the other modes it is only recorded, so that add_assembly can find it later.
        if (mode == storey_merge_revisions) {
            placement.place(parent, node, target);
        } else {
            placement.record(&node, target);
            parent.add_child(target);
        }
    }
    // A merged target collects the children of each node that shares its key, so the contents of
    // several storeys can end up under one.
    add_children(node, *target, depth);
}

double node_elevation(const Storey_Build& build, const Lay_Tree_Node& node) {
    return node.tree_node == nullptr ? 0 : build.elevation(*node.tree_node);
}

// Sorts the children of each building below the storeys root. The depth test ends the walk where
// the root's subtree ends. The next node is taken after the sort, so the walk follows the new
// order.
void sort_storeys(Lay_Tree& lay, const Storey_Build& build) {
    const bool up = build.mode == storey_merge_elevation_up;
    for (Smp_Node* n = lay.storeys_root->next(); n != nullptr && n->depth() > lay.storeys_root->depth();
         n = n->next()) {
        auto* building = static_cast<Lay_Tree_Node*>(n);
        if (building->kind != IfcBuilding) continue;
        building->stable_sort_children(
            [&](const Smp_Node& x, const Smp_Node& y) {
                const auto& a = static_cast<const Lay_Tree_Node&>(x);
                const auto& b = static_cast<const Lay_Tree_Node&>(y);
                const bool sa = a.kind == IfcBuildingStorey;
                const bool sb = b.kind == IfcBuildingStorey;
                // Storeys come before other children. Two children that are not storeys compare as
                // equal, so the stable sort keeps their order.
                if (sa != sb) return sa;
                if (!sa) return false;
                // The same rounding as in the merge key. Comparing whole numbers keeps the order
                // consistent, which a tolerance on doubles would not: storeys at 0, 3 and -3 sort
                // as -3, 0, 3 going up and 3, 0, -3 going down, and equal ones go by name.
                const long long ea = std::llround(node_elevation(build, a) * 1000);
                const long long eb = std::llround(node_elevation(build, b) * 1000);
                if (ea != eb) return up ? ea < eb : ea > eb;
                return natural_compare(a.get_name(), b.get_name()) < 0;
            },
            false);
    }
}

// One Storey_Build serves all top nodes, so nodes of different projects can merge. Only the two
// elevation modes sort; the others keep the order of the walk. collect_storeys runs last and so
// sees the finished view.
void build_storeys_tree(Ifc_Tree& model, Lay_Tree& lay, const Group_Tree_Hooks& hooks) {
    lay.storeys_root->delete_children();
    Storey_Build build(model.storey_merge, hooks);
    for (Smp_Node* top = model.first(); top != nullptr; top = top->next_sibling())
        build.add(*static_cast<Ifc_Tree_Node*>(top), *lay.storeys_root, 0);
    if (build.mode == storey_merge_elevation_up || build.mode == storey_merge_elevation_down)
        sort_storeys(lay, build);
    if (hooks.collect_storeys) hooks.collect_storeys(lay);
}

// Group views --------------------------------------------------------------------------------

void copy_group_tree(const Grp_Tree_Node* source, Lay_Tree_Node& target, int depth) {
    // A project that lacks this root adds nothing. The copies are made from the entities alone and
    // are appended, so the groups of several projects follow one another under the same root.
    if (source == nullptr || depth >= max_view_depth) return;
    for (Grp_Tree_Node* c = source->first_group_child(); c != nullptr; c = c->next_group_sibling()) {
        auto* copy = static_cast<Lay_Tree_Node*>(target.add_child(Lay_Tree_Node::for_entity(c->entity)));
        copy_group_tree(c, *copy, depth + 1);
    }
}

// The first layer of a name makes the node and gives it its description and object; later layers
// of that name only get the node back.
Lay_Tree_Node* layer_node(Lay_Tree& lay, std::unordered_map<std::u16string, Lay_Tree_Node*>& layers,
                          Ifc_Node* layer) {
    const UnicodeString name(layer->get_name());
    Lay_Tree_Node*& slot = layers[name.str()];
    if (slot != nullptr) return slot;
    if (layer->type_code == IfcPresentationLayerAssignment ||
        layer->type_code == IfcPresentationLayerWithStyle) {
        slot = new Lay_Tree_Node(layer->type_code);
        slot->text = name;
        slot->description = UnicodeString(layer->get_description());
        slot->object = layer;
    } else {
        slot = Lay_Tree_Node::for_entity(layer);
    }
    lay.layers_root->add_child(slot);
    return slot;
}

// shown: the products the view's node of the layer's name holds so far. Layers of one name are one
// node of the view, which shows each product once (100,000 layers named alike, each with the wall,
// showed the wall 100,000 times).
void add_layer_members(Lay_Tree_Node& node, const Grp_Tree_Node& layer, bool new_objects,
                       std::unordered_set<const Ifc_Product*>& shown) {
    for (Grp_Tree_Node* c = layer.first_group_child(); c != nullptr; c = c->next_group_sibling()) {
        auto* product = dynamic_cast<Ifc_Product*>(c->entity);
        if (product == nullptr || !shown.insert(product).second) continue;
        if (!new_objects) {
            node.add_child(lay_for_product(product));
            continue;
        }
        // Among the new objects, unchanged products are not shown. A changed one goes beside its
        // earlier revision if this layer node already holds it, otherwise at the end.
        if (product->revision_state == revision_unchanged) continue;
        Lay_Tree_Node* before = nullptr;
        // The test for an earlier revision also keeps nodes without a product from matching, as
        // null would equal null.
        for (Lay_Tree_Node* m = node.first_lay_child(); m != nullptr && product->previous_revision != nullptr;
             m = m->next_lay_sibling())
            if (m->tree_node != nullptr && m->tree_node->get_product() == product->previous_revision)
                before = m;
        if (before != nullptr)
            before->insert_after(lay_for_product(product));
        else
            node.add_child(lay_for_product(product));
    }
}

void clear_group_roots(Lay_Tree& lay) {
    for (Lay_Tree_Node* root : {lay.layers_root, lay.systems_root, lay.zones_root, lay.groups_root,
                                lay.documents_root, lay.approvals_root})
        root->delete_children();
}

// Fills the group views from each top node that stands for a project. layers and shown live across
// all of them, so layers of the same name in two projects share a node and a product both of them
// hold appears once.
void build_group_views(Ifc_Tree& model, Lay_Tree& lay) {
    clear_group_roots(lay);
    std::unordered_map<std::u16string, Lay_Tree_Node*> layers;
    std::unordered_map<const Lay_Tree_Node*, std::unordered_set<const Ifc_Product*>> shown;
    for (Smp_Node* top = model.first(); top != nullptr; top = top->next_sibling()) {
        auto* node = static_cast<Ifc_Tree_Node*>(top);
        if (node->type_code != IfcProject && node->type_code != KV_Nowe_Obiekty) continue;
        const auto* project = dynamic_cast<const Ifc_Project*>(node->entity);
        if (project == nullptr) continue;
        copy_group_tree(project->systems_root.get(), *lay.systems_root, 0);
        copy_group_tree(project->groups_root.get(), *lay.groups_root, 0);
        copy_group_tree(project->zones_root.get(), *lay.zones_root, 0);
        copy_group_tree(project->documents_root.get(), *lay.documents_root, 0);
        copy_group_tree(project->approvals_root.get(), *lay.approvals_root, 0);
        if (project->layers_root == nullptr) continue;
        for (Grp_Tree_Node* layer = project->layers_root->first_group_child(); layer != nullptr;
             layer = layer->next_group_sibling())
            if (layer->entity != nullptr) {
                Lay_Tree_Node* view = layer_node(lay, layers, layer->entity);
                add_layer_members(*view, *layer, node->type_code == KV_Nowe_Obiekty, shown[view]);
            }
    }
}

} // namespace

// Walks from the given node to the end of the tree, and each node on the way must be an
// Ifc_Tree_Node. Codes not named here keep the state they have.
void expand_by_default(Smp_Node* from) {
    for (Smp_Node* n = from; n != nullptr; n = n->next()) {
        const int16_t code = static_cast<Ifc_Tree_Node*>(n)->type_code;
        if (code == IfcBuilding || code == IfcElementQuantity || code == IfcProject ||
            code == IfcPropertySet || code == IfcSite || code == IfcKvPropertySet)
            n->set_expanded(true);
        else if (code == IfcComplexProperty)
            n->set_expanded(false);
    }
}

void rebuild_storeys_tree(Ifc_Tree& model, Lay_Tree& lay, const Group_Tree_Hooks& hooks) {
    Smp_Tree_Update update(lay);
    model.make_current();
    build_storeys_tree(model, lay, hooks);
}

// Without a view tree nothing is done. Without a model the views stay as they are, but the
// membership sets can still be added to them.
void build_group_trees(Ifc_Tree* model, Lay_Tree* lay, bool /*unused*/, bool with_membership,
                       const Group_Tree_Hooks& hooks) {
    if (lay == nullptr) return;
    Smp_Tree_Update update(*lay);
    if (model != nullptr) {
        // The views find the nodes of entities through the model's node table.
        model->make_current();
        expand_by_default(model->first());
        // The hook gets the model before any view is built from it.
        if (hooks.apply_what_to_show) hooks.apply_what_to_show(*model);
        build_types_tree(*model, *lay, hooks);
        build_storeys_tree(*model, *lay, hooks);
        build_group_views(*model, *lay);
        if (hooks.build_classification_tree) hooks.build_classification_tree(*model, *lay);
    }
    if (with_membership) {
        // The rows are entities of the model the views show.
        if (model != nullptr) model->make_current();
        // Must follow the filling of the views, which empties these roots first and would delete
        // the sets.
        add_membership_sets(*lay->systems_root, u"System");
        add_membership_sets(*lay->groups_root, u"Group");
        add_membership_sets(*lay->zones_root, u"Zone");
        add_membership_sets(*lay->layers_root, u"Layer");
    }
}
