// The project's group-kind trees (layers, groups, systems, zones, documents, approvals) and its
// classification maps: how the tree build fills them, and their renumbering and cache form.
#include "model/product/grp_tree_node.h"
#include "model/geometry/ifc_actors_documents.h"
#include "model/product/ifc_classifications.h"
#include "model/registry/ifc_entity_registry.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_product_representation.h"
#include "model/product/ifc_project.h"
#include "model/core/ifc_representation_item.h"
#include "model/geometry/ifc_representations.h"
#include "model/product/ifc_tree_node.h"

#include "core/kv_buff.h"
#include "step/generated/ifc_entity_types.h"
#include "step/step_entity.h"
#include "step/step_id_map.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

// Without a table the six roots keep what they held, which is null in a new project; that is why
// assign_layer_products, attach_group_nodes and build_document_approval_nodes each test a root
// before they use it.
void Ifc_Project::create_group_roots() {
    // The roots' entities live in the model's table; a project made outside a model has none.
    if (current_entity_table == nullptr) return;
    layers_root = Grp_Tree_Node::for_type(KV_Layers);
    groups_root = Grp_Tree_Node::for_type(KV_Groups);
    systems_root = Grp_Tree_Node::for_type(KV_Systems);
    zones_root = Grp_Tree_Node::for_type(KV_Zones);
    documents_root = Grp_Tree_Node::for_type(KV_Documents);
    approvals_root = Grp_Tree_Node::for_type(KV_Approvals);
}

// The map makes this repeatable: relationships that name the same record all get one node, so
// children added through one of them are seen by the others. The map holds plain pointers, and a
// node stays without an owner until it is hung in a tree or freed by free_unattached_group_nodes.
Grp_Tree_Node* Ifc_Project::group_node_for_record(const Step_Entity* record) {
    if (record == nullptr) return nullptr;
    const uint32_t id = record->id; // a copy: parsed records are packed
    if (auto found = group_nodes.find(id); found != group_nodes.end()) return found->second;
    std::unique_ptr<Grp_Tree_Node> node = Grp_Tree_Node::for_record(record);
    // The unique_ptr frees the node here and nothing is remembered, so the map gets no node
    // without an entity and a later call for this record tries again.
    if (node->entity == nullptr) return nullptr;
    return group_nodes[id] = node.release();
}

// Only nodes without a parent are deleted, since a node with one is freed by its tree. If group A
// has no parent and holds group B, and both are in the map, A alone is collected and B goes with
// it; deleting B as well would free it twice.
void free_unattached_group_nodes(std::map<uint32_t, Grp_Tree_Node*>& nodes) {
    // Collected first: freeing one node frees the map's nodes of its subtree too.
    std::vector<Grp_Tree_Node*> unattached;
    for (auto& [id, node] : nodes)
        if (node->parent() == nullptr) unattached.push_back(node);
    nodes.clear();
    for (Grp_Tree_Node* node : unattached)
        delete node;
}

namespace {

bool is_system_code(int code) {
    // IfcBuiltSystem is the IFC4X3 name of IfcBuildingSystem.
    return code == IfcElectricalCircuit || code == IfcStructuralAnalysisModel || code == IfcSystem ||
           code == IfcBuildingSystem || code == IfcDistributionCircuit || code == IfcDistributionSystem ||
           code == IfcBuiltSystem;
}

} // namespace

// Must run after the relationships are applied, because a missing parent is what marks a node as
// taken by no group. The type code is compared exactly, so a parentless node of any type not named
// here gets no root and is freed below.
void Ifc_Project::attach_group_nodes() {
    for (auto& [id, node] : group_nodes) {
        if (node->parent() != nullptr) continue;
        // Relies on group_node_for_record storing no node whose entity is null.
        const int code = node->entity->type_code;
        Grp_Tree_Node* root = is_system_code(code) ? systems_root.get()
                              : code == IfcGroup   ? groups_root.get()
                              : code == IfcZone    ? zones_root.get()
                                                   : nullptr;
        if (root != nullptr) root->add_child(node);
    }
    // The nodes just added to a root have a parent by now and survive this call; it empties the
    // map in either case.
    free_unattached_group_nodes(group_nodes);
    group_members = std::unordered_set<uint64_t>{};
}

namespace {

// Map value of an item: 1 + the index of the product that shows it; 0 for none.
void map_product_items(Ifc_Product& product, int value, Ifc_Item_Map& items) {
    if (product.Representation == nullptr) return;
    for (const Dptr_vct<Ifc_Representation*>* list :
         {&product.Representation->shapes, &product.Representation->axes})
        for (Ifc_Representation* representation : *list) {
            if (representation == nullptr) continue;
            // The representation answers for itself or its first item found; each item is asked too so
            // that every item of the product in a layer is found.
            representation->update_item_map(value, items);
            for (Ifc_Representation_Item* item : representation->Items)
                if (item != nullptr) item->update_item_map(value, items);
        }
}

// Looks at the direct children of one layer and keeps the first node of each product. Members that
// are not products stay, even when repeated. The sibling is fetched before the delete, since a
// deleted node can't be asked for it.
void keep_each_product_once(Grp_Tree_Node& layer) {
    std::unordered_set<const Ifc_Node*> seen;
    for (Smp_Node* c = layer.first_child(); c != nullptr;) {
        auto* member = static_cast<Grp_Tree_Node*>(c);
        c = c->next_sibling();
        if (member->entity == nullptr || !member->entity->is_product()) continue;
        if (!seen.insert(member->entity).second) delete member;
    }
}

} // namespace

// Works in three passes: the entities in the layer trees are gathered with value 0, the products
// of the model tree mark the items they show, and the marked nodes are then switched from item to
// product. Duplicates can be dropped only after that.
void Ifc_Project::assign_layer_products(const Smp_Tree& model) {
    if (layers_root == nullptr || layers_root->first_child() == nullptr) return;
    Ifc_Item_Map items;
    // The walk leaves the layers' subtree at the first node no deeper than the root, so the depth
    // test is what ends it. An item listed in several layers gets one map entry, because emplace
    // ignores a key already there.
    for (Smp_Node* n = layers_root->next(); n != nullptr && n->depth() > layers_root->depth(); n = n->next())
        if (const Ifc_Node* e = static_cast<Grp_Tree_Node*>(n)->entity) items.emplace(e, 0);
    std::vector<Ifc_Product*> products;
    for (Smp_Node* n = model.first(); n != nullptr; n = n->next()) {
        Ifc_Product* product = static_cast<Ifc_Tree_Node*>(n)->get_product();
        if (product == nullptr || product->Representation == nullptr) continue;
        products.push_back(product);
        // The size after the push is the product's index plus one, which keeps 0 free for "shown
        // by no product". The third product is marked 3 and read back below as products[2].
        map_product_items(*product, static_cast<int>(products.size()), items);
    }
    for (Smp_Node* n = layers_root->next(); n != nullptr && n->depth() > layers_root->depth();
         n = n->next()) {
        auto* node = static_cast<Grp_Tree_Node*>(n);
        if (node->entity == nullptr) continue;
        const auto found = items.find(node->entity);
        // An item still at 0 keeps its own entity, so the layer goes on showing the item itself.
        if (found != items.end() && found->second > 0) node->entity = products[found->second - 1];
    }
    // Two items of one wall are different entities until the pass above turns both into that wall,
    // so an earlier check would miss the pair.
    for (Grp_Tree_Node* layer = layers_root->first_group_child(); layer != nullptr;
         layer = layer->next_group_sibling())
        keep_each_product_once(*layer);
}

namespace {

// Each call makes new nodes, so an object tied to two documents appears under both with a node of
// its own. Null entries of the list are skipped.
template <typename T> void add_object_nodes(Grp_Tree_Node& node, const Dptr_vct<T*>& objects) {
    for (T* object : objects)
        if (object != nullptr) node.add_child(new Grp_Tree_Node(object));
}

} // namespace

namespace {

// The document or approval node of one entity with its objects; nothing for other entities. The
// type code tells the class (one class per code), which a cast down the class tree would find
// only at many times the cost.
void add_document_approval_node(Grp_Tree_Node& documents, Grp_Tree_Node& approvals, Ifc_Node* entity) {
    if (entity == nullptr) return;
    if (entity->type_code == IfcApproval) {
        auto* approval = static_cast<Ifc_Approval*>(entity);
        auto* node = static_cast<Grp_Tree_Node*>(approvals.add_child(new Grp_Tree_Node(approval)));
        add_object_nodes(*node, approval->associated_objects);
    } else if (entity->type_code == IfcDocumentInformation) {
        auto* information = static_cast<Ifc_Document_Information*>(entity);
        auto* node = static_cast<Grp_Tree_Node*>(documents.add_child(new Grp_Tree_Node(information)));
        add_object_nodes(*node, information->related_documents);
        add_object_nodes(*node, information->associated_objects);
    } else if (entity->type_code == IfcDocumentReference) {
        auto* reference = static_cast<Ifc_Document_Reference*>(entity);
        auto* node = static_cast<Grp_Tree_Node*>(documents.add_child(new Grp_Tree_Node(reference)));
        // The referenced document comes first among the children, before the objects.
        if (reference->ReferencedDocument != nullptr)
            node->add_child(new Grp_Tree_Node(reference->ReferencedDocument));
        add_object_nodes(*node, reference->associated_objects);
    }
}

} // namespace

void Ifc_Project::build_document_approval_nodes(const Ifc_Entity_Table& entities) {
    if (documents_root == nullptr || approvals_root == nullptr) return;
    // The old children go first, so a second call rebuilds the two trees instead of doubling them.
    documents_root->delete_children();
    approvals_root->delete_children();
    for (uint32_t id = 1; id < entities.count(); ++id)
        add_document_approval_node(*documents_root, *approvals_root, entities.at(static_cast<int32_t>(id)));
}

void Ifc_Project::build_document_approval_nodes(const Ifc_Entity_Table& entities,
                                                const std::vector<uint32_t>& ids) {
    if (documents_root == nullptr || approvals_root == nullptr) return;
    documents_root->delete_children();
    approvals_root->delete_children();
    // Ids of 0 or beyond the table are skipped, but a repeated id is not caught here and would
    // give a second node.
    for (uint32_t id : ids)
        if (id > 0 && id < entities.count())
            add_document_approval_node(*documents_root, *approvals_root, entities.at(static_cast<int32_t>(id)));
}

void Ifc_Project::collect_classifications(const Ifc_Entity_Table& entities, int32_t first, int32_t last) {
    classifications.clear();
    // last is inclusive and end is not, hence the + 1, cut to the table's size. With first 0, last
    // 40 and a count of 100, ids 1 to 40 are looked at.
    const int32_t end = last > 0 ? std::min<int32_t>(last + 1, static_cast<int32_t>(entities.count()))
                                 : static_cast<int32_t>(entities.count());
    for (int32_t id = std::max<int32_t>(first, 1); id < end; ++id)
        if (Ifc_Node* entity = entities.at(id); entity != nullptr && entity->type_code == IfcClassification)
            classifications.push_back(static_cast<Ifc_Classification*>(entity));
}

void Ifc_Project::collect_classifications(const Ifc_Entity_Table& entities, const std::vector<uint32_t>& ids) {
    classifications.clear();
    for (uint32_t id : ids)
        if (id > 0 && id < entities.count())
            if (Ifc_Node* entity = entities.at(static_cast<int32_t>(id));
                entity != nullptr && entity->type_code == IfcClassification)
                classifications.push_back(static_cast<Ifc_Classification*>(entity));
}

// A missing key gets an empty list from operator[] first. For reference 12 and object 30, 12 is
// added to the list of 30, and with both_maps 30 is also added to the list of 12.
void Ifc_Project::add_classification(uint32_t reference_id, uint32_t object_id, bool both_maps) {
    object_classifications[object_id].add(reference_id);
    if (both_maps) classified_objects[reference_id].add(object_id);
}

// The trees go first, and both maps then use the same new_id, so a key in one map still matches
// the listed ids in the other.
void Ifc_Project::renumber_group_trees(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    for (Grp_Tree_Node* root : {layers_root.get(), groups_root.get(), systems_root.get(), zones_root.get(),
                                documents_root.get(), approvals_root.get()})
        if (root != nullptr) root->renumber(target, source);
    // An id whose entity is still in the source table is renumbered with it; any other takes the
    // id the renumbering gave (or gives) its old id.
    const auto new_id = [&](uint32_t old_id) {
        if (Ifc_Node* entity = source.at(static_cast<int32_t>(old_id))) {
            renumber_referenced(entity, target, source);
            return static_cast<uint32_t>(entity->id);
        }
        return renumber_step_id(old_id);
    };
    renumber_id_lists(classified_objects, new_id);
    renumber_id_lists(object_classifications, new_id);
}

// Builds a second map because new ids can equal old ones still to be visited: with 5 becoming 7
// and 7 becoming 9, a change in place would mix the two lists. Keys that get the same new id have
// their lists joined. new_id is asked again for each occurrence of an id, so it must give the same
// answer every time.
void renumber_id_lists(Ifc_Project::Id_Lists& lists, const std::function<uint32_t(uint32_t)>& new_id) {
    Ifc_Project::Id_Lists renumbered(8);
    for (auto& [key, ids] : lists) {
        Dptr_vct<uint32_t>& target = renumbered[new_id(key)];
        for (uint32_t id : ids)
            target.add(new_id(id));
    }
    lists = std::move(renumbered);
}

// The order of the roots is part of the cache format and must match read_group_blocks: documents
// then approvals, or layers, groups, systems, zones. The flag picks which of the two sets is
// written.
void Ifc_Project::write_group_blocks(KvBuff& record, KvBuff& scratch, int file, bool documents) const {
    if (documents) {
        write_group_tree_block(documents_root.get(), record, scratch, file);
        write_group_tree_block(approvals_root.get(), record, scratch, file);
        return;
    }
    for (const Grp_Tree_Node* root :
         {layers_root.get(), groups_root.get(), systems_root.get(), zones_root.get()})
        write_group_tree_block(root, record, scratch, file);
}

// Assigning to a root frees the tree it held, so pointers to old nodes are no longer valid
// afterwards.
void Ifc_Project::read_group_blocks(KvBuff& record, bool documents) {
    if (documents) {
        documents_root = Grp_Tree_Node::read_cache(record, this);
        approvals_root = Grp_Tree_Node::read_cache(record, this);
        return;
    }
    for (std::unique_ptr<Grp_Tree_Node>* root : {&layers_root, &groups_root, &systems_root, &zones_root})
        *root = Grp_Tree_Node::read_cache(record, this);
}

// The block holds the number of keys, then one nested buffer per key with the key and a further
// buffer of item count and ids. read_id_lists takes them in this same order, so both must change
// together.
void write_id_lists(const Ifc_Project::Id_Lists& lists, KvBuff& block) {
    // In key order, so that one map always gives the same bytes.
    std::vector<uint32_t> keys;
    keys.reserve(lists.size());
    for (const auto& entry : lists)
        keys.push_back(entry.first);
    std::sort(keys.begin(), keys.end());
    block.write_uint(static_cast<uint32_t>(keys.size()));
    for (uint32_t key : keys) {
        const Dptr_vct<uint32_t>& ids = lists.at(key);
        KvBuff entry;
        entry.write_uint(key);
        KvBuff items;
        items.write_uint(ids.count());
        for (uint32_t id : ids)
            items.write_int(static_cast<int32_t>(id));
        entry.write_buffer(items);
        block.write_buffer(entry);
    }
}

// The old content is dropped before anything is checked, and a throw part way leaves the entries
// read so far in lists.
void read_id_lists(KvBuff& block, Ifc_Project::Id_Lists& lists) {
    lists.clear();
    const uint32_t count = block.read_uint_or(0);
    // Each entry takes at least its block count, key, list block count and item count.
    if (count > max_cached_map_entries || static_cast<uint64_t>(count) * 16 > block.remaining())
        throw KvReadException();
    KvBuff entry;
    KvBuff items;
    for (uint32_t i = 0; i < count; ++i) {
        block.read_buffer(entry);
        const uint32_t key = entry.read_uint();
        entry.read_buffer(items);
        const uint32_t n = items.read_uint_or(0);
        // The product is taken in 64 bits: an n of 2^30 times 4 would wrap to 0 in 32 bits and
        // pass the test. With 20 bytes left, an n of 5 is accepted and 6 throws.
        if (static_cast<uint64_t>(n) * 4 > items.remaining()) throw KvReadException();
        // A key that occurs twice in the block has its ids appended to the one list.
        Dptr_vct<uint32_t>& target = lists[key];
        for (uint32_t j = 0; j < n; ++j)
            target.add(static_cast<uint32_t>(items.read_int()));
    }
}
