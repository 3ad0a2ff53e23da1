#include "trees/spatial_tree_build.h"

#include "core/hashes.h"
#include "core/ifc_config.h"
#include "core/message_format.h"
#include "core/progress_bar.h"
#include "core/ui_services.h"
#include "model/core/ifc_representation_item.h"
#include "model/core/ifc_roots.h"
#include "model/core/model_object_pool.h"
#include "model/geometry/ifc_representations.h"
#include "model/product/ifc_materials.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_product_representation.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_property_sets.h"
#include "model/product/ifc_styles.h"
#include "model/product/ifc_tree_node.h"
#include "model/registry/ifc_entity_registry.h"
#include "platform/large_blocks.h"
#include "platform/worker_threads.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_progress_bar.h"
#include "step/ifc_type_captions.h"
#include "step/step_entity.h"
#include "step/step_record_table.h"
#include "trees/group_appliers.h"
#include "trees/ifc_tree.h"
#include "trees/infrastructure_appliers.h"
#include "trees/model_loading.h"
#include "trees/property_nodes.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <typeinfo>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int16_t layer_node_type = 10; // KV_LayerNode
constexpr int message_reading_failed = 48;
constexpr int message_build_tree = 12; // "message.IFC_BUILD_TREE"

// The open relations dump of the one build that runs; null while none is open.
std::FILE* relations_dump_file = nullptr;

struct Dump_Guard {
    // The dump's folder lies in the user's data folder, which may have come from elsewhere: what
    // lies at the dump's name (a link, a second name of another file, a FIFO) goes and a new file
    // takes the name, so that nothing is ever written through it.
    explicit Dump_Guard(const UnicodeString& path) {
        if (path.is_empty()) return;
        const std::string file = path.to_utf8();
        ::unlink(file.c_str());
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) return;
        relations_dump_file = ::fdopen(fd, "w");
        if (relations_dump_file == nullptr) ::close(fd);
    }
    ~Dump_Guard() { close(); }
    void close() {
        if (relations_dump_file != nullptr) std::fclose(relations_dump_file);
        relations_dump_file = nullptr;
    }
    Dump_Guard(const Dump_Guard&) = delete;
    Dump_Guard& operator=(const Dump_Guard&) = delete;
};

unsigned long long global_id_hash(const Ifc_Node* entity) {
    const char16_t* id = entity == nullptr ? nullptr : entity->get_global_id();
    return hash64_wstr(id == nullptr ? u"" : id);
}

void trace_relation(const char* name, const Ifc_Node* entity) {
    if (relations_dump_file != nullptr)
        std::fprintf(relations_dump_file, "%s;%llu", name, global_id_hash(entity));
}
void trace_related(const Ifc_Node* entity) {
    if (relations_dump_file != nullptr) std::fprintf(relations_dump_file, ";%llu", global_id_hash(entity));
}
void trace_line_end() {
    if (relations_dump_file != nullptr) std::fputc('\n', relations_dump_file);
}

const Step_Entity* record_of(int32_t id) {
    return id > 0 && step_record_table != nullptr ? step_record_table->at(static_cast<uint32_t>(id))
                                                  : nullptr;
}

// Whether the node's entity is an object definition, which relationships may place objects under.
bool takes_objects(const Ifc_Tree_Node* node) {
    return node != nullptr && entity_cast<Ifc_Object_Definition>(node->entity) != nullptr;
}

// The node of the relating side of a relationship that places objects under it; none for a
// material's (a wall contained in its own material, given to that wall, had its product freed with
// the material's node while the wall's first node still named it), nor for anything else that is
// no object definition (object_node_by_id).
Ifc_Tree_Node* relating_node(int32_t id) {
    return object_node_by_id(id);
}

// Related lists: each item's node placed under the relating node.
void place_related(const char* name, Ifc_Tree_Node* parent, const Step_Entity& record, uint32_t list) {
    if (parent == nullptr) return;
    if (name != nullptr) trace_relation(name, parent->entity);
    const uint32_t count = record.list_count(list);
    for (uint32_t j = 0; j < count; ++j) {
        Ifc_Tree_Node* child = tree_node_for_record(record.get_list_referenced_record(list, j), parent);
        if (!may_place_under(parent, child)) continue;
        parent->add_child(child);
        if (name != nullptr) trace_related(child->entity);
    }
    if (name != nullptr) trace_line_end();
}

void apply_rel_aggregates(const Step_Entity& record, const char* name) {
    place_related(name, relating_node(record.get_reference_id(4)), record, 5);
}

bool never_contained(int16_t code) {
    return code == IfcDistributionPort || code == IfcGridAxis || code == IfcOpeningElement ||
           code == IfcOpeningStandardCase;
}

void apply_rel_contained_in_spatial_structure(const Step_Entity& record) {
    Ifc_Tree_Node* structure = relating_node(record.get_reference_id(5));
    if (structure == nullptr || structure->entity == nullptr) return;
    trace_relation("IfcRelContainedInSpatialStructure", structure->entity);
    const uint32_t count = record.list_count(4);
    for (uint32_t j = 0; j < count; ++j) {
        const Step_Entity* element = record.get_list_referenced_record(4, j);
        if (element == nullptr || never_contained(element->type_code)) continue;
        Ifc_Tree_Node* child = tree_node_for_record(element, structure);
        if (!may_place_under(structure, child)) continue;
        structure->add_child(child);
        trace_related(child->entity);
    }
    trace_line_end();
}

void apply_rel_voids_element(const Step_Entity& record) {
    Ifc_Tree_Node* element = relating_node(record.get_reference_id(4));
    if (element == nullptr) return;
    Ifc_Tree_Node* opening = tree_node_for_record(record.get_referenced_record(5), element);
    trace_relation("IfcRelVoidsElement", element->entity);
    if (may_place_under(element, opening)) {
        element->add_child(opening);
        trace_related(opening->entity);
    }
    trace_line_end();
}

void apply_rel_projects_element(const Step_Entity& record) {
    Ifc_Tree_Node* element = relating_node(record.get_reference_id(4));
    Ifc_Tree_Node* feature = tree_node_for_record(record.get_referenced_record(5), element);
    if (may_place_under(element, feature)) element->add_child(feature);
}

// The property holders and the sets given to them in this build. Each listing of an object made
// a copy of the set's rows below it, so a set of 1,000 properties given to one wall 100,000 times
// in one relationship (a 470 KB file) made 100 million rows: 5.4 GB and 24 s. An object is given
// each set once.
struct Given_Set {
    const Ifc_Tree_Node* holder;
    uint32_t definition;
    bool operator==(const Given_Set&) const = default;
};
// The pairs in tables of open addressing, one for each run of 4,096 definition ids: a large
// export gives each of its products a few sets of their own (a file of 430 MB in feet 740,000
// pairs), and a node-based set took a heap node and two or three cache misses for each. One table
// for all the pairs outgrew the caches (32 MiB for that file), each pair a miss at a random slot,
// an eighth of the spatial tree's time; a set is given by relationships that follow it closely in
// the file, so the walk in the records' order works in one small table at a time. Within one a
// pair's slot is still taken from both the holder and the set: a set given to 100,000 objects
// fills one table evenly.
class Given_Sets {
public:
    // False when the pair was there already.
    bool insert(const Given_Set& given) {
        const std::size_t page = given.definition >> page_id_bits;
        if (page >= pages_.size()) pages_.resize(page + 1);
        return pages_[page].insert(given);
    }
    void clear() {
        std::vector<Page>().swap(pages_);
    }

private:
    static constexpr unsigned page_id_bits = 12;
    static constexpr std::size_t first_page_slots = 16;

    static std::size_t slot_of(const Given_Set& given) {
        std::uint64_t h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(given.holder)) ^
                          (std::uint64_t{given.definition} * 0x9E3779B97F4A7C15u);
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDu;
        h ^= h >> 33;
        return static_cast<std::size_t>(h);
    }
    struct Page {
        std::vector<Given_Set> slots;
        std::size_t used = 0;

        bool insert(const Given_Set& given) {
            if ((used + 1) * 2 > slots.size()) grow();
            const std::size_t mask = slots.size() - 1;
            for (std::size_t at = slot_of(given) & mask;; at = (at + 1) & mask) {
                Given_Set& slot = slots[at];
                if (slot.holder == nullptr) {
                    slot = given;
                    ++used;
                    return true;
                }
                if (slot == given) return false;
            }
        }
        void grow() {
            std::vector<Given_Set> old;
            old.swap(slots);
            slots.assign(old.empty() ? first_page_slots : old.size() * 2, Given_Set{nullptr, 0});
            used = 0;
            for (const Given_Set& given : old)
                if (given.holder != nullptr) insert(given);
        }
    };
    std::vector<Page> pages_;
};
thread_local Given_Sets given_sets;

void apply_rel_defines_by_properties(const Step_Entity& record) {
    if (main_config != nullptr && main_config->dont_read_properties) return;
    const Step_Entity* definition = record.get_referenced_record(5);
    if (definition == nullptr) return;
    if (definition->type_code != IfcPropertySet && definition->type_code != IfcElementQuantity) return;
    const uint32_t count = record.list_count(4);
    for (uint32_t j = 0; j < count; ++j) {
        Ifc_Tree_Node* node = tree_node_by_id(record.get_list_reference_id(4, j));
        if (node == nullptr) continue;
        Ifc_Tree_Node* holder = get_or_create_property_node(node->entity);
        if (holder == nullptr || !given_sets.insert({holder, definition->id})) continue;
        if (Ifc_Tree_Node* set = property_definition_tree_node(*definition, holder))
            holder->append_child(set);
    }
}

bool is_material_record(int16_t code) {
    return code == IfcMaterial || code == IfcMaterialLayer || code == IfcMaterialProfile;
}

// What became of a material given to a node.
enum class Material_Placed { placed, refused, nothing };

Material_Placed add_material_node(Ifc_Tree_Node* node, const Step_Entity* material) {
    // A list naming a wall or the project would turn it into a layer node and copy it under
    // every object the list is given to.
    if (material == nullptr || !is_material_record(material->type_code)) return Material_Placed::nothing;
    const std::uint64_t refused_before = copies_left_out_so_far();
    Ifc_Tree_Node* child = tree_node_for_record(material, node);
    if (!may_place_under(node, child))
        return copies_left_out_so_far() != refused_before ? Material_Placed::refused
                                                          : Material_Placed::nothing;
    child->type_code = layer_node_type;
    node->append_child(child);
    return Material_Placed::placed;
}

// The materials of a list, constituent set or profile set (definition) placed under node, each
// member found by material_of(j) for j below count; a definition whose members were all refused
// under an earlier node (or that holds no material) is refused them here at once.
template <class Material_Of>
void add_material_nodes(Ifc_Tree_Node* node, const Step_Entity& definition, uint32_t count,
                        Material_Of material_of) {
    if (refuse_spent_members_again(definition.id)) return;
    thread_local std::vector<std::uint32_t> refused;
    refused.clear();
    bool all_refused = true;
    for (uint32_t j = 0; j < count; ++j) {
        const Step_Entity* material = material_of(j);
        switch (add_material_node(node, material)) {
        case Material_Placed::refused: {
            const std::uint32_t id = material->id; // a packed record's field: no reference to it
            refused.push_back(id);
            break;
        }
        case Material_Placed::placed:
            all_refused = false;
            break;
        case Material_Placed::nothing:
            // Not a material, or no record: the same under every node. A drop is not.
            if (material != nullptr && is_material_record(material->type_code)) all_refused = false;
            break;
        }
    }
    if (all_refused) mark_members_spent(definition.id, refused);
}

void add_layer_set_node(Ifc_Tree_Node* node, const Step_Entity* set) {
    Ifc_Tree_Node* set_node = tree_node_for_record(set, node);
    if (!may_place_under(node, set_node)) return;
    node->append_child(set_node);
    if (set_node->first_child() != nullptr) return;
    const uint32_t count = set->list_count(0);
    for (uint32_t j = 0; j < count; ++j) {
        const Step_Entity* record = set->get_list_referenced_record(0, j);
        // Layers only: a set naming a wall or a storey as a layer showed a second node of it below
        // the set, which the check of several parents kept as the deeper one (the wall left its
        // storey), and a node that a relation made the parent of a product took that product along.
        if (record == nullptr ||
            (record->type_code != IfcMaterialLayer && record->type_code != IfcMaterialLayerWithOffsets))
            continue;
        Ifc_Tree_Node* layer = tree_node_for_record(record, set_node);
        if (may_place_under(set_node, layer)) set_node->append_child(layer);
    }
}

void associate_material(Ifc_Tree_Node* node, const Step_Entity& m) {
    switch (m.type_code) {
    case IfcMaterial:
    case IfcMaterialLayer:
    case IfcMaterialProfile:
        add_material_node(node, &m);
        break;
    case IfcMaterialLayerSet:
    case IfcMaterialLayerSetUsage: {
        const Step_Entity* set = m.type_code == IfcMaterialLayerSet ? &m : m.get_referenced_record(0);
        if (set != nullptr) add_layer_set_node(node, set);
        break;
    }
    case IfcMaterialList:
        add_material_nodes(node, m, m.list_count(0),
                           [&m](uint32_t j) { return m.get_list_referenced_record(0, j); });
        break;
    case IfcMaterialConstituentSet:
        add_material_nodes(node, m, m.list_count(2), [&m](uint32_t j) -> const Step_Entity* {
            const Step_Entity* constituent = m.get_list_referenced_record(2, j);
            return constituent != nullptr ? constituent->get_referenced_record(2) : nullptr;
        });
        break;
    case IfcMaterialProfileSet:
    case IfcMaterialProfileSetUsage: {
        const Step_Entity* set = m.type_code == IfcMaterialProfileSet ? &m : m.get_referenced_record(0);
        if (set == nullptr) break;
        add_material_nodes(node, *set, set->list_count(2), [set](uint32_t j) -> const Step_Entity* {
            const Step_Entity* profile = set->get_list_referenced_record(2, j);
            return profile != nullptr ? profile->get_referenced_record(2) : nullptr;
        });
        break;
    }
    default:
        break;
    }
}

void apply_rel_associates_material(const Step_Entity& record) {
    const Step_Entity* m = record.get_referenced_record(5);
    if (m == nullptr) return;
    const uint32_t count = record.list_count(4);
    for (uint32_t j = 0; j < count; ++j)
        if (Ifc_Tree_Node* node = tree_node_by_id(record.get_list_reference_id(4, j)))
            associate_material(node, *m);
}

// The Ifc_Root part of an entity, found once per class: typing thousands of objects cast each
// down the class tree before. The class's offset of its root part is the same for every object.
class Root_Casts {
public:
    Ifc_Root* root_of(Ifc_Node* entity) {
        if (entity == nullptr) return nullptr;
        const std::type_info* type = &typeid(*entity);
        for (const Known& known : known_)
            if (known.type == type) return known.root ? at_offset(entity, known.offset) : nullptr;
        auto* root = dynamic_cast<Ifc_Root*>(entity);
        known_.push_back(
            {type, root != nullptr,
             root == nullptr ? 0 : reinterpret_cast<char*>(root) - reinterpret_cast<char*>(entity)});
        return root;
    }

private:
    struct Known {
        const std::type_info* type;
        bool root;
        std::ptrdiff_t offset;
    };
    static Ifc_Root* at_offset(Ifc_Node* entity, std::ptrdiff_t offset) {
        return reinterpret_cast<Ifc_Root*>(reinterpret_cast<char*>(entity) + offset);
    }
    std::vector<Known> known_;
};

void apply_rel_defines_by_type(const Step_Entity& record, Root_Casts& casts) {
    const Step_Entity* type = record.get_referenced_record(5);
    if (type == nullptr) return;
    // The display category the type gives, found when first needed: every node of the type
    // holds the type's own entity, which the loop does not change.
    const Ifc_Node* category_entity = nullptr;
    uint8_t type_category = 0;
    const uint32_t count = record.list_count(4);
    std::unordered_set<int32_t> typed;
    for (uint32_t j = 0; j < count; ++j) {
        const int32_t id = record.get_list_reference_id(4, j);
        if (id == 0) continue;
        // The type's own node, made when missing; the node shown under the object (a copy once
        // the type is placed) only once the object is known.
        Ifc_Tree_Node* type_node = node_table_lookup(type->id);
        if (type_node == nullptr) type_node = tree_node_for_record(type, nullptr);
        if (type_node == nullptr) continue;
        Ifc_Tree_Node* object = tree_node_by_id(id);
        // A record the file never defines, or one that is no object definition (a property set),
        // takes no type: see object_node_by_id. The relation's later objects still do. An object
        // listed again has its type already.
        if (!takes_objects(object) || !typed.insert(id).second) continue;
        type_node = second_parent_node(type_node, object);
        if (!may_place_under(object, type_node)) continue;
        object->Ifc_Tree_Node::add_child(type_node);
        Ifc_Root* root = casts.root_of(object->entity);
        if (root == nullptr || type_node->entity == nullptr) continue;
        if (root->name == nullptr || *root->name == 0) root->name = type_node->entity->get_name();
        if (root->description == nullptr || *root->description == 0)
            root->description = type_node->entity->get_description();
        // The type may say more precisely what the object is (a flow terminal typed as a
        // sanitary terminal): its category becomes the object's display category.
        if (!object->entity->is_product()) continue;
        if (type_node->entity != category_entity) {
            category_entity = type_node->entity;
            type_category = display_category_of_group(entity_category(category_entity));
        }
        if (type_category != 0) root->category = type_category;
    }
}

// Whether the record's type is one of the first pass's: that depends on the type code alone.
bool apply_pass_1(const Step_Entity& record) {
    if (apply_infrastructure_pass_1(record)) return true;
    switch (record.type_code) {
    case IfcRelAggregates:
        apply_rel_aggregates(record, "IfcRelAggregates");
        break;
    case IfcRelAdheresToElement:
        apply_rel_aggregates(record, "IfcRelAdheresToElement");
        break;
    case IfcRelProjectsElement:
        apply_rel_projects_element(record);
        break;
    case IfcRelContainedInSpatialStructure:
        apply_rel_contained_in_spatial_structure(record);
        break;
    case IfcRelVoidsElement:
        apply_rel_voids_element(record);
        break;
    case IfcRelAssociatesMaterial:
        apply_rel_associates_material(record);
        break;
    case IfcRelDefinesByProperties:
        apply_rel_defines_by_properties(record);
        break;
    case IfcRelCoversSpaces:
        place_related(nullptr, relating_node(record.get_reference_id(4)), record, 5);
        break;
    default:
        return false;
    }
    return true;
}

// The appliers that fill the project's group trees, classification maps and relation index;
// whether the record's type is one of theirs (by the type code alone, for one project).
bool apply_project_pass_1(Ifc_Tree& tree, Ifc_Project* project, const Step_Entity& record) {
    if (project == nullptr) return false;
    const Relation_Trace trace{trace_relation, trace_related, trace_line_end};
    switch (record.type_code) {
    case IfcPresentationLayerAssignment:
    case IfcPresentationLayerWithStyle:
        apply_presentation_layer_assignment(*project, record);
        break;
    case IfcRelAssignsToGroup:
        apply_rel_assigns_to_group(*project, record, trace);
        break;
    case IfcRelAssociatesClassification:
        apply_rel_associates_classification(*project, record);
        tree.has_classifications = 1;
        break;
    case IfcMaterialClassificationRelationship:
        apply_material_classification_relationship(*project, record);
        tree.has_classifications = 1;
        break;
    default:
        return apply_connection(*project, record);
    }
    return true;
}

constexpr OpenGL::Color default_item_colour{192, 192, 192, 255};
constexpr int colour_styled = 0;
constexpr int colour_material = 1;

bool surface_colour(const Ifc_Styled_Item* styled, OpenGL::Color& colour) {
    colour = default_item_colour;
    return styled != nullptr && styled->find_style_colour(IfcSurfaceStyle, colour);
}

// A material takes the colour of the first styled item of its styled representations.
void apply_material_colour(const Step_Entity& definition) {
    auto* material = dynamic_cast<Ifc_Material*>(entity_of_attribute(definition, 3));
    if (material == nullptr || material->colour_set) return;
    for (uint32_t r = 0; r < definition.list_count(2); ++r) {
        const Step_Entity* representation = definition.get_list_referenced_record(2, r);
        if (representation == nullptr || representation->type_code != IfcStyledRepresentation) continue;
        for (uint32_t i = 0; i < representation->list_count(3); ++i) {
            const Step_Entity* item = representation->get_list_referenced_record(3, i);
            if (item == nullptr || item->type_code != IfcStyledItem) continue;
            OpenGL::Color colour;
            if (!surface_colour(dynamic_cast<Ifc_Styled_Item*>(create_or_find_entity(item)), colour))
                continue;
            material->colour = colour;
            material->colour_set = true;
            return;
        }
    }
}

constexpr int colour_layer = 2;

// Another source's colour on the item besides this one's is a conflict of both sources.
void note_conflicts(const Item_Colour (&colours)[3], int source, Colour_Conflicts& conflicts) {
    if (source == colour_styled) {
        if (colours[colour_material].set) conflicts.material = conflicts.styled = true;
        if (colours[colour_layer].set) conflicts.layer = conflicts.styled = true;
    } else if (source == colour_material && colours[colour_layer].set) {
        conflicts.material = conflicts.layer = true;
    }
}

void set_item_colour(Ifc_Representation_Item* item, int source, const OpenGL::Color& colour,
                     Colour_Conflicts& conflicts) {
    if (auto* geometric = item->as_geometric_item()) {
        geometric->explicit_colour = {true, colour};
        geometric->optional_colours[source] = {true, colour};
        note_conflicts(geometric->optional_colours, source, conflicts);
    } else if (auto* mapped = dynamic_cast<Ifc_Mapped_Item*>(item)) {
        mapped->explicit_colour = {true, colour};
        mapped->optional_colours[source] = {true, colour};
        note_conflicts(mapped->optional_colours, source, conflicts);
        reset_mapped_item_colours(*mapped);
    }
}

const Ifc_Material* node_material(const Ifc_Tree_Node* node) {
    if (const auto* material = dynamic_cast<const Ifc_Material*>(node->entity)) return material;
    if (const auto* layer = dynamic_cast<const Ifc_Material_Layer*>(node->entity)) return layer->Material;
    return nullptr;
}

void colour_product_items(Ifc_Product& product, const OpenGL::Color& colour, Colour_Conflicts& conflicts) {
    if (product.Representation == nullptr) return;
    for (Ifc_Representation* representation : product.Representation->shapes)
        if (representation != nullptr)
            for (Ifc_Representation_Item* item : representation->Items)
                if (item != nullptr) set_item_colour(item, colour_material, colour, conflicts);
}

// A coloured material of a product colours every product of its subtree too (the parts of an
// assembly, the openings of a wall); the walk is in pre-order, so a part's own material, met
// later, wins over its assembly's.
void apply_material_to_subtree(Ifc_Tree_Node* node, const Ifc_Material& material,
                               Colour_Conflicts& conflicts) {
    const Smp_Node* end = node->next_skip_children();
    for (Smp_Node* n = node; n != nullptr && n != end; n = n->next())
        if (Ifc_Product* product = static_cast<Ifc_Tree_Node*>(n)->get_product())
            colour_product_items(*product, material.colour, conflicts);
}

// The records that the passes after the first take, gathered in id order by the first pass's
// walk of the whole table, so that each later pass reads only its own.
struct Later_Records {
    std::vector<const Step_Entity*> second_pass;
    std::vector<const Step_Entity*> typings;
    std::vector<const Step_Entity*> material_representations;
    std::vector<const Step_Entity*> styled_items;
    // The ids whose entity can be a document, an approval or a classification: the records of
    // those types, and the ids without a record, which an entity made by the build may take.
    std::vector<uint32_t> group_entity_ids;
};

// The type codes whose records the first pass found none of its appliers took (the geometry,
// most of a model): their later records go by without a call.
class Skipped_Codes {
public:
    bool skips(int16_t code) const { return code >= 0 && code < ifc_type_count && skipped_[code]; }
    void skip(int16_t code) {
        if (code >= 0 && code < ifc_type_count) skipped_[code] = true;
    }

private:
    std::array<bool, ifc_type_count> skipped_{};
};

bool in_second_pass(int16_t code) {
    return code == IfcRelFillsElement || applies_in_infrastructure_pass_2(code) || code == IfcTextureMap ||
           code == IfcIndexedColourMap || code == IfcIndexedTriangleTextureMap;
}

enum class Later_Kind : uint8_t {
    none,
    second_pass,
    typing,
    material_representation,
    styled_item,
    group_entity
};

Later_Kind later_kind(int16_t code) {
    switch (code) {
    case IfcRelDefinesByType:
        return Later_Kind::typing;
    case IfcMaterialDefinitionRepresentation:
        return Later_Kind::material_representation;
    case IfcStyledItem:
        return Later_Kind::styled_item;
    case IfcApproval:
    case IfcDocumentInformation:
    case IfcDocumentReference:
    case IfcClassification:
        return Later_Kind::group_entity;
    default:
        return in_second_pass(code) ? Later_Kind::second_pass : Later_Kind::none;
    }
}

// The kinds of every type code, looked up for each record of the walk.
const std::array<Later_Kind, ifc_type_count>& later_kinds() {
    static const auto kinds = [] {
        std::array<Later_Kind, ifc_type_count> by_code{};
        for (int code = 0; code < ifc_type_count; ++code)
            by_code[static_cast<std::size_t>(code)] = later_kind(static_cast<int16_t>(code));
        return by_code;
    }();
    return kinds;
}

Later_Kind later_kind_of(int16_t code, const std::array<Later_Kind, ifc_type_count>& kinds) {
    return code >= 0 && code < ifc_type_count ? kinds[static_cast<std::size_t>(code)] : later_kind(code);
}

void note_later_record(Later_Records& later, uint32_t id, const Step_Entity* r,
                       const std::array<Later_Kind, ifc_type_count>& kinds) {
    if (r == nullptr) {
        later.group_entity_ids.push_back(id);
        return;
    }
    switch (later_kind_of(r->type_code, kinds)) {
    case Later_Kind::none:
        break;
    case Later_Kind::second_pass:
        later.second_pass.push_back(r);
        break;
    case Later_Kind::typing:
        later.typings.push_back(r);
        break;
    case Later_Kind::material_representation:
        later.material_representations.push_back(r);
        break;
    case Later_Kind::styled_item:
        later.styled_items.push_back(r);
        break;
    case Later_Kind::group_entity:
        later.group_entity_ids.push_back(id);
        break;
    }
}

// The code of an id without a record among the gathered codes; a record of this code leaves the
// gathering unused.
constexpr int16_t no_record_code = std::numeric_limits<int16_t>::min();
// The codes walked are given back this many at a time while the walk goes on: the nodes the first
// pass makes are a model's highest point when its geometry is small (houten kozijnen: its 131,000
// codes, kept to the walk's end, were 0.26 MB of its peak).
constexpr uint32_t codes_given_back_together = 16384;

} // namespace

struct Spatial_Records_Ahead::Gathered {
    enum State { pending, gathering, gathered, unused };

    const Step_Record_Table* records = nullptr;
    uint32_t count = 0;
    // By id; no_record_code where the id has no record.
    std::unique_ptr<int16_t[]> codes;
    std::atomic<int> state{pending};
    Ifc_Tree_Node** node_slots = nullptr;
    uint32_t node_slot_count = 0;

    // The node table's fresh pages were first read by the tree's lookup of a node about to be
    // made (mapped to the shared zero page) and faulted again by its store, with the address
    // caches' flush on every processor of the process (houten kozijnen: a tenth of its spatial
    // tree on the loading thread). The pages a property's id falls on are backed here instead,
    // beside the entities; the whole table was not: most of a small model's pages hold no node
    // (SampleHouse4 23 of 97), and they would have stayed resident to the load's end.
    void back_property_node_pages() const noexcept {
        if (node_slots == nullptr || node_slot_count == 0) return;
        constexpr std::uintptr_t page = 4096;
        // A few pages a call: each call holds the process's memory map for reading, and a mapping
        // or unmapping beside it (the heap's large blocks, the trims) waits for it, and the
        // loading thread's faults behind that.
        constexpr std::uintptr_t most_backed_together = 16 * page;
        const auto begin = reinterpret_cast<std::uintptr_t>(node_slots);
        const auto end = begin + std::uintptr_t{node_slot_count} * sizeof(Ifc_Tree_Node*);
        const uint32_t last = std::min(count, node_slot_count);
        std::uintptr_t run_from = 0;
        std::uintptr_t run_to = 0;
        for (uint32_t id = 1; id < last; ++id) {
            if (!is_property_record(codes[id])) continue;
            const auto slot = begin + std::uintptr_t{id} * sizeof(Ifc_Tree_Node*);
            const std::uintptr_t from = std::max(begin, slot & ~(page - 1));
            const std::uintptr_t to = std::min(end, (slot & ~(page - 1)) + page);
            if (from <= run_to && run_to != 0 && run_to - run_from < most_backed_together) {
                run_to = std::max(run_to, to);
                continue;
            }
            if (run_to != 0) populate_pages(reinterpret_cast<void*>(run_from), run_to - run_from);
            run_from = from;
            run_to = to;
        }
        if (run_to != 0) populate_pages(reinterpret_cast<void*>(run_from), run_to - run_from);
    }

    bool gather() noexcept {
        for (uint32_t id = 1; id < count; ++id) {
            const Step_Entity* r = records->at(id);
            if (r != nullptr && r->type_code == no_record_code) return false;
            codes[id] = r == nullptr ? no_record_code : r->type_code;
        }
        return true;
    }
    // True when the gathering had not begun: it never will, and the records are not read.
    bool leave_unused() noexcept {
        int expected = pending;
        return state.compare_exchange_strong(expected, unused, std::memory_order_acq_rel);
    }
};

struct Spatial_Records_Ahead::Impl {
    std::shared_ptr<Gathered> gathered;
    Pooled_Thread thread;

    // A gathering that had not begun is left to its thread, which then returns at once: on a
    // busy machine the thread may not have run yet when the entities are made, and the walk
    // reads the records itself instead of waiting for it. One that began is waited for.
    void end() noexcept {
        if (gathered != nullptr && gathered->leave_unused())
            thread.release();
        else
            thread.join();
    }
};

// The codes' room is taken here, on the calling thread, but left untouched: taken on the gathering
// thread, it came from that thread's heap, which the loading thread's heap trims do not reach.
Spatial_Records_Ahead::Spatial_Records_Ahead(const Step_Record_Table& records, Ifc_Tree_Node** node_slots,
                                             uint32_t node_slot_count)
    : impl_(std::make_unique<Impl>()) {
    const uint32_t count = records.count();
    if (count < least_records || count > most_records) return;
    try {
        auto gathered = std::make_shared<Gathered>();
        gathered->records = &records;
        gathered->count = count;
        gathered->codes = std::make_unique_for_overwrite<int16_t[]>(count);
        gathered->node_slots = node_slots;
        gathered->node_slot_count = node_slot_count;
        impl_->thread = Pooled_Thread([gathered] {
            int expected = Gathered::pending;
            if (!gathered->state.compare_exchange_strong(expected, Gathered::gathering,
                                                         std::memory_order_acq_rel))
                return;
            const bool done = gathered->gather();
            if (done) gathered->back_property_node_pages();
            gathered->state.store(done ? Gathered::gathered : Gathered::unused, std::memory_order_release);
        });
        impl_->gathered = std::move(gathered);
    } catch (const std::bad_alloc&) {
        // walked as before
    } catch (const std::system_error&) {
        // walked as before
    }
}

Spatial_Records_Ahead::~Spatial_Records_Ahead() {
    impl_->end();
}

void Spatial_Records_Ahead::wait_for_gathering() {
    impl_->thread.join();
}

std::shared_ptr<Spatial_Records_Ahead::Gathered>
Spatial_Records_Ahead::take(const Step_Record_Table& records) {
    impl_->end();
    std::shared_ptr<Gathered> gathered = std::move(impl_->gathered);
    if (gathered == nullptr || gathered->state.load(std::memory_order_acquire) != Gathered::gathered ||
        &records != gathered->records || records.count() != gathered->count)
        return nullptr;
    return gathered;
}

namespace {

// Products, element types and the project show the documents and approvals associated with
// them as child nodes: the holders among them. Products, element types and the project are
// object definitions; the virtual tests and the type code find them without a cast down the
// class tree for every node.
bool holds_documents(const Ifc_Tree_Node& node, const Ifc_Product* product) {
    const Ifc_Node* entity = node.entity;
    if (entity == nullptr ||
        !(product != nullptr || entity->is_element_type() || entity->type_code == IfcProject))
        return false;
    return static_cast<const Ifc_Object_Definition*>(entity)->related_objects != nullptr;
}

// The material nodes (with their subtrees) under each product give their colours. The same walk
// gathers the document holders of the project's subtree (colours leave them as they are).
void apply_material_colours_to_products(Ifc_Tree& tree, Colour_Conflicts& conflicts,
                                        const Ifc_Tree_Node* root, std::vector<Ifc_Tree_Node*>& holders) {
    const Smp_Node* root_end = root->next_skip_children();
    bool in_root = false;
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next()) {
        if (n == root) in_root = true;
        if (n == root_end) in_root = false;
        auto* node = static_cast<Ifc_Tree_Node*>(n);
        const Ifc_Product* product = node->get_product();
        if (in_root && holds_documents(*node, product)) holders.push_back(node);
        if (product == nullptr) continue;
        for (Smp_Node* c = node->first_child(); c != nullptr; c = c->next_sibling()) {
            auto* child = static_cast<Ifc_Tree_Node*>(c);
            if (child->type_code != layer_node_type) continue;
            const Smp_Node* end = child->next_skip_children();
            for (Smp_Node* m = child; m != nullptr && m != end; m = m->next()) {
                const Ifc_Material* material = node_material(static_cast<Ifc_Tree_Node*>(m));
                if (material != nullptr && material->colour_set)
                    apply_material_to_subtree(node, *material, conflicts);
            }
        }
    }
}

// Styled items colour their item last, so that their colour wins over the material's.
void apply_colours(Ifc_Tree& tree, const Later_Records& later, const Ifc_Tree_Node* root,
                   std::vector<Ifc_Tree_Node*>& holders) {
    for (const Step_Entity* r : later.material_representations)
        apply_material_colour(*r);
    apply_material_colours_to_products(tree, tree.colour_conflicts, root, holders);
    if (auto* first = static_cast<Ifc_Tree_Node*>(tree.first()))
        if (auto* project = dynamic_cast<Ifc_Project*>(first->entity))
            apply_layer_colours(*project, tree.colour_conflicts);
    for (const Step_Entity* r : later.styled_items) {
        const auto* styled = dynamic_cast<const Ifc_Styled_Item*>(create_or_find_entity(r));
        auto* item = styled == nullptr ? nullptr : dynamic_cast<Ifc_Representation_Item*>(styled->Item);
        OpenGL::Color colour;
        if (item != nullptr && surface_colour(styled, colour))
            set_item_colour(item, colour_styled, colour, tree.colour_conflicts);
    }
}

// The documents and approvals of each holder as its child nodes. The holders were collected
// first so that the walk never met its own additions.
void add_document_approval_nodes(const std::vector<Ifc_Tree_Node*>& holders) {
    for (Ifc_Tree_Node* node : holders)
        for (Ifc_Node* related : *static_cast<Ifc_Object_Definition*>(node->entity)->related_objects)
            if (Ifc_Tree_Node* child = new_node_for_entity(related)) node->add_child(child);
}

// How many ids ahead of the first pass a record's parameters are asked for. The relations the
// pass applies lie a few records apart, their parameters in the parsing threads' arenas, which
// the pass reads at strides the processor does not foresee: on the roof grid the first read of
// each relation's parameters was a seventh of the loading thread's spatial tree.
constexpr uint32_t records_asked_ahead = 32;

// The parameters of the record at id into the cache, where the first pass will read them.
void ask_for_parameters(const Step_Record_Table& records, const int16_t* codes, uint32_t id,
                        const Skipped_Codes& skips) {
    const int16_t code = codes[id];
    if (code == no_record_code || skips.skips(code)) return;
    const Step_Entity* r = records.at(id);
    if (r == nullptr || r->params.items == nullptr || r->params.count == 0) return;
    // A relation's related objects and its relating one are its last parameters, a line or two
    // past the first: every line of its first twelve parameters.
    const auto* first = reinterpret_cast<const char*>(r->params.items);
    const std::size_t bytes = std::min<std::size_t>(r->params.count, 12) * sizeof(Step_Param);
    for (std::size_t at = 0; at < bytes; at += 64)
        __builtin_prefetch(first + at);
    __builtin_prefetch(first + bytes - 1);
}

int find_project_id(const Step_Record_Table& records) {
    for (uint32_t id = 1; id < records.count(); ++id)
        if (const Step_Entity* r = records.at(id); r != nullptr && r->type_code == IfcProject)
            return static_cast<int>(id);
    return 0;
}

int run_passes(Ifc_Tree& tree, const Spatial_Tree_Options& options) {
    const Step_Record_Table& records = *step_record_table;
    const int project_id = find_project_id(records);
    Ifc_Tree_Node* root = project_id == 0 ? nullptr : tree_node_by_id(project_id);
    if (root == nullptr) {
        // Without a project there is no model to show; the user learns why the file failed.
        show_warning(message_invalid_file, options.model_name,
                     loader_text("txt_no_ifcproject", "the file holds no IfcProject"));
        return tree_build_failed;
    }
    tree.add(root);
    const uint32_t count = records.count();
    const uint32_t step = std::max<uint32_t>(2, count / 50);
    Dump_Guard dump(relations_dump_path(options.dump_folder, options.model_name));
    auto* project = dynamic_cast<Ifc_Project*>(root->entity);
    Later_Records later;
    Skipped_Codes first_pass_skips;
    const std::array<Later_Kind, ifc_type_count>& kinds = later_kinds();
    // The cancel question every step records, counted down (a division for every record cost
    // more than the walk).
    uint32_t next_question = step;
    std::shared_ptr<Spatial_Records_Ahead::Gathered> gathered =
        options.records_ahead != nullptr ? options.records_ahead->take(records) : nullptr;
    if (gathered != nullptr) {
        // The same records in the same order as the walk below, each taken from the table only
        // when its code asks for it.
        int16_t* codes = gathered->codes.get();
        uint32_t kept_from = 0;
        for (uint32_t id = 1; id < count; ++id) {
            if (id == next_question) {
                next_question += step;
                if (options.cancelled && options.cancelled()) return tree_build_cancelled;
            }
            if (id - kept_from >= codes_given_back_together) {
                discard_pages(codes + kept_from, std::size_t{id - kept_from} * sizeof(int16_t));
                kept_from = id;
            }
            if (id + records_asked_ahead < count)
                ask_for_parameters(records, codes, id + records_asked_ahead, first_pass_skips);
            const int16_t code = codes[id];
            if (code == no_record_code) {
                note_later_record(later, id, nullptr, kinds);
                continue;
            }
            const Step_Entity* r = nullptr;
            if (later_kind_of(code, kinds) != Later_Kind::none) {
                r = records.at(id);
                note_later_record(later, id, r, kinds);
            }
            if (first_pass_skips.skips(code)) continue;
            if (r == nullptr) r = records.at(id);
            if (r == nullptr) continue;
            const bool applied = apply_pass_1(*r);
            if (!apply_project_pass_1(tree, project, *r) && !applied) first_pass_skips.skip(r->type_code);
        }
        // Free for what the later passes make: a large model's highest point comes soon after.
        gathered.reset();
    } else {
        for (uint32_t id = 1; id < count; ++id) {
            if (id == next_question) {
                next_question += step;
                if (options.cancelled && options.cancelled()) return tree_build_cancelled;
            }
            const Step_Entity* r = records.at(id);
            note_later_record(later, id, r, kinds);
            if (r == nullptr || first_pass_skips.skips(r->type_code)) continue;
            const bool applied = apply_pass_1(*r);
            if (!apply_project_pass_1(tree, project, *r) && !applied) first_pass_skips.skip(r->type_code);
        }
    }
    const Relation_Trace trace{trace_relation, trace_related, trace_line_end};
    for (const Step_Entity* r : later.second_pass) {
        if (r->type_code == IfcRelFillsElement) apply_rel_fills_element(*r, trace);
        if (apply_infrastructure_pass_2(*r, project, trace)) continue;
        if (r->type_code == IfcTextureMap || r->type_code == IfcIndexedColourMap ||
            r->type_code == IfcIndexedTriangleTextureMap)
            create_or_find_entity(r);
    }
    Root_Casts casts;
    for (const Step_Entity* r : later.typings)
        apply_rel_defines_by_type(*r, casts);
    dump.close();
    // Everything is placed: what hangs too deep goes before the walks that nest a call a level.
    leave_out_nodes_nested_too_deep(tree);
    std::vector<Ifc_Tree_Node*> holders;
    apply_colours(tree, later, root, holders);
    add_document_approval_nodes(holders);
    finish_group_trees(tree, root, std::move(later.group_entity_ids), count);
    root->update_has_geometry();
    return tree_build_ok;
}

} // namespace

UnicodeString relations_dump_path(const UnicodeString& folder, const UnicodeString& model_name) {
    if (folder.is_empty()) return UnicodeString();
    const std::u16string& name = model_name.str();
    const std::size_t cut = name.find_last_of(u"/\\");
    std::u16string base = cut == std::u16string::npos ? name : name.substr(cut + 1);
    if (base.empty() || base == u"." || base == u"..") return UnicodeString();
    const std::size_t dot = base.find_last_of(u'.');
    if (dot != std::u16string::npos && dot > 0) base.resize(dot);
    std::u16string path = folder.str();
    if (path.back() != u'/') path += u'/';
    return UnicodeString(path + base + u".rel");
}

namespace {

// Parts of the file left out ("message.IFC_FILE_PARTS_LEFT_OUT", their count and a line each):
// here property sets whose complex properties would show too many rows. None in silent mode.
constexpr int message_parts_left_out = 64;
constexpr std::size_t property_note_lines_shown = 8;

void show_left_out_properties(const std::vector<std::string>& notes) {
    if (notes.empty() || (main_config != nullptr && main_config->silent_mode)) return;
    std::string lines;
    for (std::size_t i = 0; i < notes.size() && i < property_note_lines_shown; ++i)
        lines += notes[i] + "\n";
    if (notes.size() > property_note_lines_shown) lines += "...\n";
    show_warning(message_parts_left_out, static_cast<uint32_t>(notes.size()),
                 UnicodeString::from_utf8(lines));
}

// Placements refused for their depth (max_placement_depth): their count and a line for each of
// the first children, "#n Type 'Name'", with the reason. None in silent mode.
void show_deep_placements(const Deep_Placements& deep) {
    if (deep.count == 0 || (main_config != nullptr && main_config->silent_mode)) return;
    std::string lines;
    for (const uint32_t id : deep.first_ids) {
        const Step_Entity* record = step_record_table->at(id);
        if (record == nullptr) continue;
        std::string label =
            "#" + std::to_string(record->number) + " " + ifc_type_caption(record->type_code).to_utf8();
        const std::string name = record->get_ansi_string(2);
        if (!name.empty()) label += " '" + name + "'";
        lines +=
            format_message(loader_text("txt_left_out_deep_placement",
                                       "%s: nested more than %d levels deep, left out with what it holds"),
                           {UnicodeString::from_utf8(label), max_placement_depth})
                .to_utf8() +
            "\n";
    }
    if (deep.count > deep.first_ids.size()) lines += "...\n";
    show_warning(message_parts_left_out, deep.count, UnicodeString::from_utf8(lines));
}

// Copies refused by the bound on copied nodes: their count and a line for each of the first
// records copied, with the times its copy was left out. None in silent mode.
void show_left_out_copies(const Left_Out_Copies& copies, std::size_t bound) {
    if (copies.count == 0 || (main_config != nullptr && main_config->silent_mode)) return;
    std::string lines;
    for (const Left_Out_Copies::Record& record : copies.first)
        lines += format_message(loader_text("txt_left_out_copies",
                                            "%s: left out under %d of the parents it is given to; the copies "
                                            "shown under several parents hold %d nodes at most"),
                                {UnicodeString::from_utf8(record.label), record.times, bound})
                     .to_utf8() +
                 "\n";
    std::uint64_t listed = 0;
    for (const Left_Out_Copies::Record& record : copies.first)
        listed += record.times;
    if (copies.count > listed) lines += "...\n";
    show_warning(message_parts_left_out, copies.count, UnicodeString::from_utf8(lines));
}

// A conversion-based length unit whose factor cannot be used (the file's lengths are read in
// metres), or an SI length unit named otherwise than the metre (read as the metre with its
// prefix): the user is told, naming the unit's record. None in silent mode.
void show_unusable_length_unit(const Smp_Tree& tree) {
    const auto* first = static_cast<const Ifc_Tree_Node*>(tree.first());
    const auto* project = first != nullptr ? dynamic_cast<const Ifc_Project*>(first->entity) : nullptr;
    if (project == nullptr || project->unusable_length_unit.number == 0 ||
        (main_config != nullptr && main_config->silent_mode))
        return;
    const Ifc_Project::Unusable_Unit& unit = project->unusable_length_unit;
    if (unit.si) {
        const UnicodeString text = format_message(
            loader_text(
                "txt_length_unit_not_metre",
                "The length unit #%d is an SI unit named %s, not METRE; it is read as the metre with its "
                "prefix."),
            {unit.number, UnicodeString::from_utf8(unit.name)});
        ui_services().show_error_box(text, loader_text("warning.warning", "Warning"));
        return;
    }
    char factor[32];
    std::snprintf(factor, sizeof factor, "%g", unit.factor);
    const UnicodeString text = format_message(
        loader_text(
            "txt_length_unit_unusable",
            "The length unit #%d '%s' is converted by a factor of %s, which gives no length in metres; "
            "the file's lengths are read in metres."),
        {unit.number, UnicodeString::from_utf8(unit.name), UnicodeString::from_utf8(factor)});
    ui_services().show_error_box(text, loader_text("warning.warning", "Warning"));
}

} // namespace

Ifc_Tree_Node* tree_node_by_id(int32_t id) {
    if (id <= 0) return nullptr;
    if (Ifc_Tree_Node* node = node_table_lookup(static_cast<uint32_t>(id))) return node;
    return tree_node_for_record(record_of(id), nullptr);
}

Ifc_Tree_Node* object_node_by_id(int32_t id) {
    Ifc_Tree_Node* node = tree_node_by_id(id);
    return takes_objects(node) ? node : nullptr;
}

int build_spatial_tree(Ifc_Tree& tree, const Spatial_Tree_Options& options) {
    if (step_record_table == nullptr) return tree_build_failed;
    // The structure is the first stage after the file's read: a step of the overall bar.
    if (load_progress_bar != nullptr) {
        load_progress_bar->set_text(message_build_tree);
        load_progress_bar->step_inner();
        load_progress_bar->set_position(0, true);
    }
    tree.make_current();
    Smp_Tree_Update update(tree);
    // The nodes and entities the build makes (tens of thousands) come from runs of this
    // thread's own instead of taking the pool's lock for each.
    Model_Object_Thread_Cache object_cache;
    take_left_out_property_notes();
    take_deep_placements();
    Copied_Nodes_Bound copies(copied_nodes_bound_for(step_record_table->count()));
    const Property_Walk_Bound property_walks(property_walk_nodes_bound_for(step_record_table->count()));
    struct Given_Sets_Forgotten {
        Given_Sets_Forgotten() { given_sets.clear(); }
        ~Given_Sets_Forgotten() { given_sets.clear(); }
    } given_sets_forgotten;
    try {
        const int result = run_passes(tree, options);
        // A build that ended early was not cut at its end.
        if (result != tree_build_ok) leave_out_nodes_nested_too_deep(tree);
        if (result == tree_build_ok) tree.geometry_built = 0;
        show_left_out_properties(take_left_out_property_notes());
        show_deep_placements(take_deep_placements());
        show_left_out_copies(copies.take_left_out(), copies.nodes());
        if (result == tree_build_ok) show_unusable_length_unit(tree);
        return result;
    } catch (const std::exception& e) {
        show_warning(message_reading_failed, UnicodeString::from_utf8(e.what()));
        return tree_build_failed;
    }
}
