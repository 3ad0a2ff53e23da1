/*
 * Ties the nodes of the model tree to the entities they show. A node points to its entity, a
 * product points back to one main node, and a table finds nodes by step id. In a model tree the
 * destructor of the main node also frees the product, after taking it out of the entity table;
 * other nodes showing the same product merely refer to it. Children added through add_child may
 * have their site split, while append_child and insert_child_node take a node as it is. Queries
 * about geometry, changes and bounds recurse over the children, and relation and classification
 * lookups first climb to the project node.
 */
#include "model/product/ifc_tree_node.h"

#include "model/product/grp_tree_node.h"
#include "model/product/ifc_elements.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_property_sets.h"
#include "model/product/ifc_spatial.h"
#include "model/registry/held_rows.h"
#include "model/registry/ifc_entity_trees.h"
#include "model/registry/waiting_properties.h"

#include "model/core/ifc_entity_cast.h"
#include "model/core/ifc_type_objects.h"

#include "core/ifc_config.h"
#include "core/strings_pool.h"
#include "platform/unicode_string.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_type_captions.h"
#include "step/ifc_type_registry.h"
#include "step/step_id_map.h"

#include <algorithm>

Tree_Node_Settings tree_node_settings;

// The setting is kept in two places: check_state reads the one in tree_node_settings, and the
// configuration gets the same value when there is one.
void set_openings_as_normal_objects(bool on) {
    tree_node_settings.treat_openings_as_normal_objects = on;
    if (main_config != nullptr) main_config->treat_openings_as_normal_objects = on;
}

namespace {
// Slots the tree-node table grows by at least.
constexpr uint32_t node_table_grow_step = 10240;
} // namespace
// May be null: registering then returns false and lookups find nothing.
Dptr_vct<Ifc_Tree_Node*>* current_node_table = nullptr;

Ifc_Tree_Base::Ifc_Tree_Base() = default;
Ifc_Tree_Base::~Ifc_Tree_Base() = default;

bool register_tree_node(Ifc_Tree_Node* node) {
    return node != nullptr && register_tree_node_at(node, node->step_id);
}

// Puts the node into the slot of step_id, replacing what was there, and returns false without a
// table or for an id above max_entity_id. The id may differ from the node's own step_id, but the
// destructor clears only the slot of the node's own.
bool register_tree_node_at(Ifc_Tree_Node* node, uint32_t step_id) {
    if (node == nullptr || current_node_table == nullptr || step_id > uint32_t{max_entity_id}) return false;
    Dptr_vct<Ifc_Tree_Node*>& table = *current_node_table;
    const uint32_t capacity = table.capacity();
    if (step_id >= capacity) {
        // The computed property rows come one fresh id after another: a table growing by a fixed
        // step was moved every few thousand rows of a large model, so it grows by half.
        const uint64_t by_half = uint64_t{capacity} + std::max<uint32_t>(capacity / 2, node_table_grow_step);
        // The sums are made in 64 bits and capped at the highest id plus one. A table of 40000
        // slots asked for id 40000 grows to 60000; an empty one asked for id 5 grows to 10240. An
        // id beyond the increased size still gets its slot, since the larger value wins.
        const uint64_t limit = uint64_t{max_entity_id} + 1;
        const uint64_t wanted = std::max<uint64_t>(uint64_t{step_id} + 1, std::min(by_half, limit));
        table.grow(static_cast<uint32_t>(wanted - capacity));
    }
    table.set_at(step_id, node);
    return true;
}

Ifc_Tree_Node* node_table_lookup(uint32_t id) {
    if (current_node_table == nullptr || id >= current_node_table->count()) return nullptr;
    Ifc_Tree_Node* const node = (*current_node_table)[id];
    if (is_waiting_node(node)) [[unlikely]]
        return resolve_waiting_node(*current_node_table, id);
    return node;
}

// A model holds its nodes by the hundred thousand: a member added in the wrong place costs 8 bytes
// each (see the member order).
static_assert(sizeof(void*) != 8 || sizeof(Ifc_Tree_Node) == 56, "tree nodes take 56 bytes");

Ifc_Tree_Node::Ifc_Tree_Node() {
    set_children_hidden(true);
    set_check_bits(check_checked);
}

Ifc_Tree_Node::Ifc_Tree_Node(uint32_t id, int16_t code) : type_code(code), step_id(id) {
    set_check_bits(check_checked);
}

// Copies the node and its children recursively. The copy keeps the step id and points to the same
// entity, but is not registered in the node table, which goes on naming the node it held before.
Ifc_Tree_Node::Ifc_Tree_Node(const Ifc_Tree_Node& source)
    : Smp_Node(), type_code(source.type_code), step_id(source.step_id), entity(source.entity) {
    // A copy holds no rows: they are made under the node they were held for. A subtree that
    // waits is made first: the copy takes the children.
    if ((source.view_flags & node_properties_waiting) != 0)
        make_waiting_subtree(const_cast<Ifc_Tree_Node*>(&source));
    view_flags =
        static_cast<uint8_t>(source.view_flags & ~(node_selected | node_rows_held | node_properties_waiting));
    // An active copy starts visible even if its source is hidden.
    if (is_active()) view_flags |= node_visible;
    // A child that shows a product is left out with what it holds: the product's own node frees
    // the product, and a copy would still point to it (a type or a layer set holding a wall,
    // copied for every further object it is given to, was read after the wall was freed).
    for (Smp_Node* c = source.first_child(); c != nullptr; c = c->next_sibling())
        if (const auto* child = static_cast<const Ifc_Tree_Node*>(c); child->get_product() == nullptr)
            add_child(new Ifc_Tree_Node(*child));
    set_check_bits(source.check_state() & 3);
}

namespace {

// The layer, group, system and zone nodes that show the product go before it does; the document
// and approval trees list documents, not the objects themselves.
void remove_from_group_trees(const Ifc_Product& product) {
    Ifc_Project* project = product.get_project();
    if (project == nullptr) return;
    for (Grp_Tree_Node* root : {project->layers_root.get(), project->groups_root.get(),
                                project->systems_root.get(), project->zones_root.get()}) {
        if (root == nullptr) continue;
        Smp_Node* n = root->first_child();
        // The walk runs in tree order and would go on past the group tree's end; the depth test
        // stops it at the first node no deeper than the root.
        while (n != nullptr && n->depth() > root->depth()) {
            if (static_cast<Grp_Tree_Node*>(n)->entity != &product) {
                n = n->next();
                continue;
            }
            // The successor is fetched before the delete and lies beyond the children, so the walk
            // does not continue on a node that goes with its parent.
            Smp_Node* after = n->next_skip_children();
            delete n;
            n = after;
        }
    }
}

} // namespace

// Cuts the links in both directions, so that the product can go while its nodes stay. With the
// entity cleared, the node's destructor finds no product and does not free it a second time.
void release_tree_node_links(Ifc_Product& product) {
    remove_from_group_trees(product);
    Ifc_Tree_Node* node = product.tree_node;
    product.tree_node = nullptr;
    if (node == nullptr) return;
    node->entity = nullptr;
    // Second placements of the element show the same entity.
    if (Smp_Tree* model = node->tree())
        for (Smp_Node* n = model->first(); n != nullptr; n = n->next())
            if (auto* other = static_cast<Ifc_Tree_Node*>(n); other->entity == &product)
                other->entity = nullptr;
}

// Only the main node, the one product->tree_node names, frees the product. A second placement
// fails that test and leaves it alone, and a main node outside a model tree just clears the link.
Ifc_Tree_Node::~Ifc_Tree_Node() {
    // The hook runs first, while the node still has its entity and flags.
    if (on_tree_node_destroyed != nullptr) on_tree_node_destroyed(this);
    if ((view_flags & node_rows_held) != 0) forget_held_rows(this);
    if ((view_flags & node_properties_waiting) != 0) forget_waiting_subtree(this);
    if (auto* product = get_product(); product != nullptr && product->tree_node == this) {
        product->tree_node = nullptr;
        clear_inverse_references(product);
        if (auto* model = dynamic_cast<Ifc_Tree_Base*>(tree())) {
            // A model cleared as a whole frees its group trees with the project.
            if (model->clearing == 0) remove_from_group_trees(*product);
            // The entry is taken out before the product is deleted, and only if it is this
            // product: another entity stored under the same id stays.
            if (model->entities.at(product->id) == product) model->entities.take(product->id);
            entity = nullptr;
            delete product;
        }
    }
    // A copy shares the step id of its source, so the slot is cleared only when it holds this very
    // node. Otherwise deleting a copy would make the source impossible to find.
    if (current_node_table != nullptr && step_id < current_node_table->count() &&
        (*current_node_table)[step_id] == this)
        current_node_table->set_at(step_id, nullptr);
}

void (*on_tree_node_destroyed)(const Ifc_Tree_Node* node) = nullptr;

// Nodes without a product have no check box, and neither do openings unless they are treated as
// normal objects. For the others the box shows the active flag, not the visible one.
int Ifc_Tree_Node::check_state() const {
    if (get_product() == nullptr) return check_none;
    if (is_opening() && !tree_node_settings.treat_openings_as_normal_objects) return check_none;
    return is_active() ? check_checked : check_unchecked;
}

void Ifc_Tree_Node::append_child(Ifc_Tree_Node* child) {
    if (child == nullptr) return;
    set_children_hidden(false);
    Smp_Node::add_child(child);
}

// A site with a representation or geometry is split before it is hung in, so it arrives with its
// terrain node already below it.
void Ifc_Tree_Node::add_child(Ifc_Tree_Node* child) {
    if (child == nullptr) return;
    if (child->type_code == IfcSite) {
        auto* site = dynamic_cast<Ifc_Product*>(child->entity);
        if (site != nullptr && (site->Representation != nullptr || site->has_geometry())) split_site(child);
    }
    append_child(child);
}

void Ifc_Tree_Node::insert_child_node(Ifc_Tree_Node* child) {
    if (child == nullptr) return;
    set_children_hidden(false);
    insert_first_child(child);
}

// The site node keeps the site's id, name and attributes and draws nothing; the file's site entity,
// with its representation and meshes, moves under a new id into a terrain node below it.
void Ifc_Tree_Node::split_site(Ifc_Tree_Node* child) {
    // The order of the table steps matters, as two entities trade one id. A site with id 120 first
    // leaves slot 120, the new attribute-only site takes the slot, and the old entity then gets a
    // fresh id, say 5001, with a terrain node registered under the same number. References by id
    // 120 thus reach the new site.
    auto* ground = dynamic_cast<Ifc_Site*>(child->entity);
    if (ground == nullptr) return;
    auto* site = new Ifc_Site();
    site->id = ground->id;
    site->type_code = IfcSite;
    site->file_number = ground->file_number;
    site->owning_file = ground->owning_file;
    site->tree_node = child;
    site->take_attributes(*ground);
    Ifc_Entity_Table* table = current_entity_table;
    if (table != nullptr && table->at(ground->id) == ground) table->take(ground->id);
    child->entity = site;
    if (table != nullptr) table->set_at(site->id, site);
    ground->id = static_cast<int32_t>(new_step_id());
    if (table != nullptr) table->set_at(ground->id, ground);
    auto* terrain = new Tree_Kv_Building_Node(static_cast<uint32_t>(ground->id), 14);
    terrain->entity = ground;
    ground->tree_node = terrain;
    register_tree_node(terrain);
    child->append_child(terrain);
}

// Fails on an inactive node and leaves the flag as it was; set_selected and set_transparent do the
// same.
bool Ifc_Tree_Node::set_visible(bool on) {
    if (!is_active()) return false;
    view_flags = static_cast<uint8_t>(on ? view_flags | node_visible : view_flags & ~node_visible);
    return true;
}

bool Ifc_Tree_Node::set_selected(bool on) {
    if (!is_active()) return false;
    view_flags = static_cast<uint8_t>(on ? view_flags | node_selected : view_flags & ~node_selected);
    return true;
}

bool Ifc_Tree_Node::set_transparent(bool on) {
    if (!is_active()) return false;
    view_flags = static_cast<uint8_t>(on ? view_flags | node_transparent : view_flags & ~node_transparent);
    return true;
}

// Deactivating also drops the selection, but keeps the visible and transparent flags, so a node
// activated again comes back as it was apart from the selection.
void Ifc_Tree_Node::set_active(bool on) {
    if (!on)
        view_flags = static_cast<uint8_t>(view_flags & ~(node_selected | node_active));
    else
        view_flags |= node_active;
}

Pooled_Text Ifc_Tree_Node::get_name() const {
    return entity != nullptr ? entity->get_name() : nullptr;
}

Pooled_Text Ifc_Tree_Node::get_description() const {
    return entity != nullptr ? entity->get_description() : nullptr;
}

Pooled_Text Ifc_Tree_Node::get_global_id() const {
    return entity != nullptr ? entity->get_global_id() : nullptr;
}

Ifc_Product* Ifc_Tree_Node::get_product() const {
    return entity != nullptr && entity->is_product() ? static_cast<Ifc_Product*>(entity) : nullptr;
}

bool Ifc_Tree_Node::is_project() const {
    return entity != nullptr && entity->type_code == IfcProject;
}

bool Ifc_Tree_Node::is_opening() const {
    if (entity == nullptr) return false;
    const int t = entity->type_code;
    return t == IfcOpeningElement || t == IfcOpeningStandardCase || t == IfcVoidingFeature;
}

// Gives the file number only for projects, groups, systems, zones and products; 0 stands for
// everything else.
uint32_t Ifc_Tree_Node::get_step_number() const {
    if (entity == nullptr) return 0;
    const int t = entity->type_code;
    if (t != IfcProject && t != IfcGroup && t != IfcSystem && t != IfcZone && !entity->is_product()) return 0;
    const auto* object = dynamic_cast<const Ifc_Object*>(entity);
    return object != nullptr ? object->file_number : 0;
}

uint16_t Ifc_Tree_Node::change_state() const {
    const Ifc_Product* p = get_product();
    return p != nullptr ? p->revision_state : uint16_t{revision_unchanged};
}

Ifc_Tree_Node* Ifc_Tree_Node::property_node() const {
    return entity != nullptr ? entity->get_tree_node() : nullptr;
}

Ifc_Project* Ifc_Tree_Node::find_project() const {
    for (const Ifc_Tree_Node* n = this; n != nullptr; n = static_cast<const Ifc_Tree_Node*>(n->parent()))
        if (n->is_project()) return dynamic_cast<Ifc_Project*>(n->entity);
    return nullptr;
}

Ifc_Tree_Node* Ifc_Tree_Node::find_ancestor_of_type(int code) const {
    for (auto* n = static_cast<Ifc_Tree_Node*>(parent()); n != nullptr;
         n = static_cast<Ifc_Tree_Node*>(n->parent()))
        if (n->type_code == code) return n;
    return nullptr;
}

// Returns the first match in tree order below this node, itself excluded. The comparison is exact,
// and the depth test keeps the walk from running on into the nodes after the subtree.
Ifc_Tree_Node* Ifc_Tree_Node::find_descendant_by_name(Pooled_Text name) const {
    if (name == nullptr || name[0] == 0) return nullptr;
    const std::u16string_view wanted(name);
    for (Smp_Node* n = first_child(); n != nullptr && n->depth() > depth(); n = n->next()) {
        const Pooled_Text other = static_cast<Ifc_Tree_Node*>(n)->get_name();
        if (other != nullptr && wanted == other) return static_cast<Ifc_Tree_Node*>(n);
    }
    return nullptr;
}

// A representation is enough here, even if no geometry has been made from it;
// subtree_has_product_geometry asks for the geometry itself.
bool Ifc_Tree_Node::has_geometry() const {
    const Ifc_Product* p = get_product();
    return p != nullptr && (p->has_geometry() || p->Representation != nullptr);
}

bool Ifc_Tree_Node::subtree_has_geometry() const {
    if (has_geometry()) return true;
    for (Smp_Node* c = first_child(); c != nullptr; c = c->next_sibling())
        if (static_cast<Ifc_Tree_Node*>(c)->subtree_has_geometry()) return true;
    return false;
}

bool Ifc_Tree_Node::subtree_has_changes() const {
    if (change_state() != revision_unchanged) return true;
    for (Smp_Node* c = first_child(); c != nullptr; c = c->next_sibling())
        if (static_cast<Ifc_Tree_Node*>(c)->subtree_has_changes()) return true;
    return false;
}

bool Ifc_Tree_Node::subtree_has_product_geometry(bool include_self) const {
    if (include_self) {
        const Ifc_Product* p = get_product();
        if (p != nullptr && p->has_geometry()) return true;
    }
    for (Smp_Node* c = first_child(); c != nullptr; c = c->next_sibling())
        if (static_cast<Ifc_Tree_Node*>(c)->subtree_has_product_geometry(true)) return true;
    return false;
}

uint8_t Ifc_Tree_Node::property_set_kind() const {
    const auto* set = entity != nullptr && entity->type_code == IfcPropertySet
                          ? entity_cast<Ifc_Property_Set>(entity)
                          : nullptr;
    return set != nullptr ? set->kind : uint8_t{0};
}

// Refreshes node_has_products in the whole subtree, so the loop must not stop at the first hit.
// The flag speaks of the descendants only: a wall without children returns true with its own flag
// clear, and the storey above it gets the flag. An opening counts only through products below it.
bool Ifc_Tree_Node::update_has_geometry() {
    view_flags = static_cast<uint8_t>(view_flags & ~node_has_products);
    for (Smp_Node* c = first_child(); c != nullptr; c = c->next_sibling())
        if (static_cast<Ifc_Tree_Node*>(c)->update_has_geometry()) view_flags |= node_has_products;
    if (view_flags & node_has_products) return true;
    return entity != nullptr && type_code != IfcOpeningElement && type_code != IfcOpeningStandardCase &&
           entity->is_product();
}

void Ifc_Tree_Node::reset_bounding_boxes() {
    if (entity != nullptr) entity->reset_bounding_box();
    for (Smp_Node* c = first_child(); c != nullptr; c = c->next_sibling())
        static_cast<Ifc_Tree_Node*>(c)->reset_bounding_boxes();
}

// Widens min and max by the boxes of this product and its descendants. With any set, neither state
// nor records matter. A product that does not count is passed over, but its children are still
// visited.
void Ifc_Tree_Node::merge_bounds(OpenGL::Vector3d& min, OpenGL::Vector3d& max, bool only_visible,
                                 bool any) const {
    if (Ifc_Product* p = get_product()) {
        // Something to draw: own solids, or the meshes its mapped items place (a product of an
        // export that places one mesh many times has only those). A product the view has not
        // drawn yet (out of the picture, or below a pixel) has no records until its first
        // frame: its geometry tells.
        const bool drawn = !p->solid_records.empty() || !p->item_records.empty() ||
                           (p->needs_rebuild && p->has_geometry());
        const bool counts = any || (is_active() && (!only_visible || is_visible()) && drawn);
        OpenGL::Vector3d lo, hi;
        p->get_bounding_box(lo, hi);
        // A box with lo.x above hi.x is empty and is skipped. Otherwise each axis is merged by
        // itself: (0, 0, 0) to (10, 10, 3) with (8, -2, 0) to (12, 4, 6) gives (0, -2, 0) to (12,
        // 10, 6).
        if (counts && lo.x <= hi.x) {
            min = OpenGL::Vector3d(std::min(min.x, lo.x), std::min(min.y, lo.y), std::min(min.z, lo.z));
            max = OpenGL::Vector3d(std::max(max.x, hi.x), std::max(max.y, hi.y), std::max(max.z, hi.z));
        }
    }
    for (Smp_Node* c = first_child(); c != nullptr; c = c->next_sibling()) {
        const auto* child = static_cast<const Ifc_Tree_Node*>(c);
        // An opening is left out with all that lies below it; only when the walk starts at an
        // opening does its own box count.
        if (!child->is_opening()) child->merge_bounds(min, max, only_visible, any);
    }
}

// Extends the bounds passed in, so the caller must have initialised them; this allows several
// subtrees to be gathered into one box. get_bounds starts afresh and also counts hidden and
// inactive products.
void Ifc_Tree_Node::extend_bounds(OpenGL::Vector3d& min, OpenGL::Vector3d& max, bool only_visible) const {
    merge_bounds(min, max, only_visible, false);
}

void Ifc_Tree_Node::get_bounds(OpenGL::Vector3d& min, OpenGL::Vector3d& max) const {
    OpenGL::init_min_max(min, max);
    merge_bounds(min, max, false, true);
}

// Takes the first text that is not empty: name, description, name of a child with type code 10,
// name of a child showing a type product, and last the caption of the entity type.
UnicodeString Ifc_Tree_Node::get_caption() const {
    auto text_of = [](Pooled_Text t) { return UnicodeString(std::u16string_view(t)); };
    if (Pooled_Text n = get_name(); n != nullptr && n[0] != 0) return text_of(n);
    if (Pooled_Text d = get_description(); d != nullptr && d[0] != 0) return text_of(d);
    for (Smp_Node* c = first_child(); c != nullptr; c = c->next_sibling()) {
        const auto* child = static_cast<const Ifc_Tree_Node*>(c);
        if (child->type_code != 10) continue;
        if (Pooled_Text n = child->get_name(); n != nullptr && n[0] != 0) return text_of(n);
        // Only the first child of this kind is asked; if it has no name, the search moves on to
        // the next source. The loop below does the same.
        break;
    }
    for (Smp_Node* c = first_child(); c != nullptr; c = c->next_sibling()) {
        const auto* child = static_cast<const Ifc_Tree_Node*>(c);
        if (dynamic_cast<const Ifc_Type_Product*>(child->entity) == nullptr) continue;
        if (Pooled_Text n = child->get_name(); n != nullptr && n[0] != 0) return text_of(n);
        break;
    }
    return ifc_type_caption(type_code);
}

Ifc_Tree_Node* Ifc_Tree_Node::find_property_set(Pooled_Text name) const {
    if (name == nullptr || name[0] == 0) return nullptr;
    const Ifc_Tree_Node* properties = property_node();
    if (properties == nullptr) return nullptr;
    const std::u16string_view wanted(name);
    for (Smp_Node* c = properties->first_child(); c != nullptr; c = c->next_sibling()) {
        auto* child = static_cast<Ifc_Tree_Node*>(c);
        if (child->entity == nullptr || !child->entity->is_property_set_definition()) continue;
        const Pooled_Text n = child->get_name();
        if (n != nullptr && wanted == n) return child;
    }
    return nullptr;
}

// With no property name the set's own node is the answer; null means that the set or the property
// was not found.
Ifc_Tree_Node* Ifc_Tree_Node::find_property(Pooled_Text set_name, Pooled_Text property_name) const {
    Ifc_Tree_Node* set = find_property_set(set_name);
    if (set == nullptr || property_name == nullptr || property_name[0] == 0) return set;
    return set->find_descendant_by_name(property_name);
}

const Dptr_vct<REL_MEMBER>* Ifc_Tree_Node::relations_as_relating() const {
    const Ifc_Project* project = find_project();
    return project != nullptr ? project->relation_index.relations_as_relating(entity) : nullptr;
}

const Dptr_vct<REL_MEMBER>* Ifc_Tree_Node::relations_as_related() const {
    const Ifc_Project* project = find_project();
    return project != nullptr ? project->relation_index.relations_as_related(entity) : nullptr;
}

// The result points into the project's map and is valid only as long as that entry exists. Ids of
// 0 or less are turned away before the cast to the unsigned key.
const Dptr_vct<uint32_t>* Ifc_Tree_Node::get_classification_references() const {
    if (entity == nullptr || entity->id <= 0) return nullptr;
    const Ifc_Project* project = find_project();
    if (project == nullptr) return nullptr;
    const auto found = project->object_classifications.find(static_cast<uint32_t>(entity->id));
    return found != project->object_classifications.end() ? &found->second : nullptr;
}

// Gives the entity an id in the model and makes a node for it, which the caller must still hang
// into the tree. On null the entity is unchanged and remains the caller's.
Ifc_Tree_Node* new_user_tree_node(Ifc_Tree_Node* model_node, Ifc_Node* entity) {
    auto* model = model_node != nullptr ? dynamic_cast<Ifc_Tree_Base*>(model_node->tree()) : nullptr;
    if (model == nullptr || entity == nullptr) return nullptr;
    // The id counter is shared by every file read since the model was merged and may have been
    // reset by a later load: an id the model already uses would replace its entity.
    const uint32_t used = std::max(model->entities.count(), model->nodes.count());
    uint32_t id = new_step_id();
    // Both tables count, as nodes also take ids that have no entity. With 4800 entities and 5000
    // nodes, an id of 300 is dropped, the counter is moved to 5000 and a new id is drawn.
    if (id < used) {
        set_next_step_id(used);
        id = new_step_id();
    }
    entity->id = static_cast<int32_t>(id);
    model->entities.set_at(entity->id, entity);
    auto* node = new Ifc_Tree_Node();
    node->step_id = id;
    node->type_code = entity->type_code;
    node->entity = entity;
    if (entity->is_product()) static_cast<Ifc_Product*>(entity)->tree_node = node;
    return node;
}

// Splits the product and hangs the parts below this node as products of their own. A product
// already split is left alone, and the tree is checked beforehand because parts can only be given
// ids in a model.
void Ifc_Tree_Node::split_node_by_planes(const std::vector<OpenGL::Plane>& planes, bool mesh_planes) {
    Ifc_Product* product = get_product();
    if (product == nullptr || product->split || dynamic_cast<Ifc_Tree_Base*>(tree()) == nullptr) return;
    std::vector<std::unique_ptr<Ifc_Product>> parts;
    if (mesh_planes)
        product->split_by_mesh_planes(planes, parts);
    else
        product->split_by_planes(planes, parts);
    for (std::unique_ptr<Ifc_Product>& part : parts) {
        Ifc_Tree_Node* node = new_user_tree_node(this, part.get());
        // A part that got no node stays in the vector, which frees it on return.
        if (node == nullptr) continue;
        part.release(); // the model's entity table and the node own it now
        append_child(node);
    }
}
