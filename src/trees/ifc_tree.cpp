#include "trees/ifc_tree.h"

#include "trees/property_filling.h"

#include "model/core/ifc_placements.h"
#include "model/core/ifc_representation_item.h"
#include "model/core/ifc_roots.h"
#include "model/core/model_object_pool.h"
#include "model/geometry/tessellated_lists_ahead.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_project.h"

#include "core/dptr_vct.h"
#include "core/kv_buff.h"
#include "core/progress_bar.h"
#include "core/strings_pool.h"
#include "core/text_reason.h"
#include "platform/processes.h"
#include "platform/thread_heap.h"
#include "platform/unicode_string.h"
#include "platform/worker_threads.h"

#include "step/generated/ifc_entity_types.h"
#include "step/ifc_type_captions.h"
#include "step/step_entity.h"
#include "step/step_id_map.h"
#include "step/step_reader_state.h"
#include "step/step_record_table.h"

#include "model/registry/held_rows.h"
#include "model/registry/ifc_entity_registry.h"

#include "geometry/face_pool.h"
#include "step/spare_blocks.h"
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <malloc.h>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

Dptr_vct<TNODE_pair> second_parent_pairs;

namespace {

// The records with numbers out of range named one by one in the load's message.
constexpr std::size_t numbers_out_of_range_named = 4;
constexpr Reason_Text number_out_of_range{"txt_number_out_of_range",
                                          u"%s: its number %s lies beyond what a number of its kind holds; "
                                          u"it is read as no number, and what is built of it is left out."};
constexpr Reason_Text more_numbers_out_of_range{
    "txt_more_numbers_out_of_range", u"%d more records hold numbers beyond what their kind holds."};
constexpr Reason_Text reference_out_of_range{
    "txt_reference_out_of_range",
    u"%s: its reference %s lies beyond #4,294,967,295, the last number a record "
    u"may have; it is read as a reference to a record the file never defines."};
constexpr Reason_Text record_number_out_of_range{"txt_record_number_out_of_range",
                                                 u"Record %d (#%s %s) is left out: its instance number lies "
                                                 u"beyond 4,294,967,295, the last a record may have."};
constexpr Reason_Text more_record_numbers_out_of_range{
    "txt_more_record_numbers_out_of_range",
    u"%d more records are left out for instance numbers beyond 4,294,967,295."};
constexpr Reason_Text unknown_record_type{"txt_unknown_record_type", u"of a type not known"};

// The records left out for their instance numbers, a few by name and a count of the rest.
void note_records_left_out() {
    std::vector<Left_Out_Record> records = left_out_records();
    if (records.size() > numbers_out_of_range_named) records.resize(numbers_out_of_range_named);
    for (const Left_Out_Record& record : records)
        note_item_part_left_out(shown_text(record_number_out_of_range,
                                           {record.record_number, UnicodeString::from_utf8(record.written),
                                            record.type_code != 0 ? ifc_type_caption(record.type_code)
                                                                  : shown_text(unknown_record_type)})
                                    .to_utf8());
    const uint64_t count = left_out_record_count();
    if (count > records.size())
        note_item_part_left_out(
            shown_text(more_record_numbers_out_of_range, {count - records.size()}).to_utf8());
}

// The records whose numbers the read found beyond their kind's range, named among the parts the
// load leaves out (the products they reach are named again where their shapes are left out).
void note_numbers_out_of_range() {
    note_records_left_out();
    std::vector<Out_Of_Range_Number> records = out_of_range_number_records();
    // A few by name and a count of the rest: the message's heading counts its lines, and shows
    // only its first ones.
    if (records.size() > numbers_out_of_range_named) records.resize(numbers_out_of_range_named);
    for (const Out_Of_Range_Number& record : records)
        note_item_part_left_out(
            shown_text(record.reference ? reference_out_of_range : number_out_of_range,
                       {UnicodeString::from_utf8("#" + std::to_string(record.instance_number) + " " +
                                                 ifc_type_caption(record.type_code).to_utf8()),
                        UnicodeString::from_utf8(record.written)})
                .to_utf8());
    const uint64_t count = out_of_range_number_record_count();
    if (count > records.size())
        note_item_part_left_out(shown_text(more_numbers_out_of_range, {count - records.size()}).to_utf8());
}

} // namespace

namespace {

// The pair (its index in second_parent_pairs) whose second node a product node got under a
// parent, so that the parent's further listings of it find that node.
struct Second_Place {
    const Ifc_Tree_Node* first;
    const Smp_Node* parent;
    bool operator==(const Second_Place&) const = default;
};
struct Second_Place_Hash {
    std::size_t operator()(const Second_Place& place) const {
        return std::hash<const void*>()(place.first) ^
               (std::hash<const void*>()(place.parent) * 0x9E3779B97F4A7C15u);
    }
};
std::unordered_map<Second_Place, uint32_t, Second_Place_Hash> second_places;

} // namespace

void clear_second_parent_pairs() {
    second_parent_pairs.clear();
    second_places.clear();
}

namespace {

// Slots at least beyond the records in the entity table's first room.
constexpr uint32_t entities_room_beyond_records = 4096;

// The entities pool most of a model's texts, its GlobalIds all new ones; the pool's index
// grows meanwhile, its next size readied on another processor where there is one.
class Index_Ahead_Scope {
public:
    explicit Index_Ahead_Scope(KV::Strings_Pool* pool)
        : pool_(usable_processor_count() > 1 ? pool : nullptr) {
        if (pool_ != nullptr) pool_->set_index_ahead(true);
    }
    ~Index_Ahead_Scope() {
        if (pool_ != nullptr) pool_->set_index_ahead(false);
    }
    Index_Ahead_Scope(const Index_Ahead_Scope&) = delete;
    Index_Ahead_Scope& operator=(const Index_Ahead_Scope&) = delete;

private:
    KV::Strings_Pool* pool_;
};

} // namespace

Ifc_Tree::Ifc_Tree() {
    nodes.grow(model_table_capacity);
}

namespace {

void give_back_now() noexcept {
    OpenGL::face_pool().release_if_all_free();
    // Every kept block goes: the next model's reader and objects have touchers of their own, and
    // four blocks kept for them were 8 MiB held beside an open model and after a closed one.
    trim_spare_blocks(0);
    malloc_trim(0);
}

// The give-back running beside its caller, if any; joined before the next one starts. Never
// destroyed, so that a model closed by a destructor at the program's end still finds it; joined
// by a handler at the end, before the pools it gives back to (made before it) go.
struct Pending_Give_Back {
    std::mutex lock;
    Pooled_Thread thread;
};

Pending_Give_Back& pending_give_back() {
    static Pending_Give_Back* const pending = [] {
        auto* made = new Pending_Give_Back;
        std::atexit([] { wait_for_memory_given_back(); });
        return made;
    }();
    return *pending;
}

} // namespace

void wait_for_memory_given_back() noexcept {
    Pending_Give_Back& pending = pending_give_back();
    std::lock_guard hold(pending.lock);
    pending.thread.join();
}

void give_back_free_memory() noexcept {
    wait_for_memory_given_back();
    give_back_now();
}

void give_back_free_memory_beside() noexcept {
    Pending_Give_Back& pending = pending_give_back();
    std::lock_guard hold(pending.lock);
    pending.thread.join();
    try {
        pending.thread = Pooled_Thread([] { give_back_now(); });
    } catch (const std::system_error&) {
        give_back_now();
    }
}

Ifc_Tree::~Ifc_Tree() {
    const bool held_entities = entities.count() > 1;
    // The models of hidden files hang in no tree while they are hidden: they go with the rest.
    for (Smp_Node* n = files.first(); n != nullptr; n = n->next())
        if (Ifc_Tree_Node* root = static_cast<Ifc_File_Node*>(n)->root;
            root != nullptr && root->tree() == nullptr && root->parent() == nullptr)
            add(root);
    // Revision links run between this model's own products, and an unchanged product's goes one
    // way (it names its earlier counterpart, which does not name it back): with every product
    // going, they are cut first, so that no destructor follows one to a product freed before it.
    // A record still waiting is no product's: it is not made only to be freed (a model opened
    // from its cache made every property set and value here).
    for (uint32_t i = 1; i < entities.count(); ++i)
        if (Ifc_Node* e = entities.made_at(static_cast<int32_t>(i)); e != nullptr && e->is_product()) {
            auto* product = static_cast<Ifc_Product*>(e);
            product->previous_revision = product->next_revision = nullptr;
        }
    // Every node and entity of the model goes: their frees join the pool's lists at once, and
    // the heaps' tops they free go back to the system (for the close only: what runs next, a
    // cache read, allocates and frees in large blocks, and a top given back at each of its frees
    // made it a third slower).
    give_back_heap_tops(true);
    {
        const Model_Object_Free_Batch frees;
        clear();
        if (current_entity_table == &entities) current_entity_table = nullptr;
        if (current_node_table == &nodes) current_node_table = nullptr;
        if (current_strings_pool == &strings) {
            current_strings_pool = nullptr;
            strings.clear();
        }
        // Owners of property nodes let the nodes go of the entities they show, which the table may
        // have freed already, before deleting them (see the owners' destructors).
        entities.delete_all();
        // The tables' own room goes before the heaps are trimmed below, not after with the
        // members: the node table's slots (3.7 MB on the railway sample) and the held rows'
        // runs, which the heap serves once a load has raised the C library's mapping threshold,
        // kept the main heap's top resident after every close but the first (4 to 5 MiB).
        entities.held_rows.reset();
        nodes.clear();
    }
    // A closed model's blocks serve the next model whatever the sizes of its objects; beyond
    // the few its first objects take, they and the heap's free memory go back to the system.
    release_free_model_blocks();
    // The kept threads' caches of the small blocks they freed (the C library's, seven of each
    // size a thread) hold heap pages that no trim gives back: a closed model's load left 1 to 2
    // MiB so, and the next load's peak rose by as much above the first's. The idle threads end,
    // the give-back's too, and the next load starts them again. Their ends return their free
    // small lists' blocks to the shared lists, and the slabs left wholly free go back to the heap.
    if (held_entities) {
        wait_for_memory_given_back();
        end_idle_pooled_threads();
        give_back_free_small_list_slabs();
    }
    give_back_free_memory();
    give_back_heap_tops(false);
}

void Ifc_Tree::clear() {
    left_sets.clear();
    clearing = 1;
    // Node destruction nulls table slots through the current node table; this model's own table
    // is the one to update, whatever is current.
    Dptr_vct<Ifc_Tree_Node*>* saved = current_node_table;
    current_node_table = &nodes;
    Smp_Tree::clear();
    current_node_table = saved == &nodes ? &nodes : saved;
    clearing = 0;
}

void Ifc_Tree::make_current() {
    current_entity_table = &entities;
    current_node_table = &nodes;
    current_strings_pool = text_pool;
}

Parallel_Creation_Report Ifc_Tree::build_entities(const Step_Record_Table& records, unsigned threads) {
    make_current();
    // What a load that failed before its build noted is not this file's.
    take_item_parts_left_out();
    note_numbers_out_of_range();
    // The records and their texts stay put until the entities are made.
    const Reader_Text_Memo texts;
    const Index_Ahead_Scope index_ahead(current_strings_pool);
    // The long lists of face sets and point lists read beside, from the first one met.
    const Tessellated_Lists_Ahead lists_ahead(records);
    // What the threads make is found made below; the rest is made here in the same order as
    // without them.
    const Parallel_Creation_Report report = create_independent_entities(records, threads);
    // Runs of the pool's blocks of this thread's own: the loop makes an object or two per
    // record, and the pool's lock for each was a twentieth of its time. After the threads,
    // whose runs the calling thread shares while they work.
    const Model_Object_Thread_Cache runs;
    const uint32_t count = records.count();
    for (uint32_t id = 1; id < count; ++id)
        create_or_find_entity(records.at(id));
    return report;
}

void Ifc_Tree::prepare_tables(uint32_t record_count) {
    if (record_count > uint32_t{max_entity_id}) record_count = max_entity_id;
    if (record_count > 0) {
        // Room beyond the records for the entities made at fresh ids while the entities are
        // made (the project's group roots and the like): the table grew by half there, copying
        // every slot on the loading thread.
        entities.reserve(record_count + std::max(record_count / 16, entities_room_beyond_records));
        if (entities.count() < record_count) entities.set_at(static_cast<int32_t>(record_count - 1), nullptr);
        if (nodes.count() < record_count) nodes.set_at(record_count - 1, nullptr);
    }
    make_current();
}

void Ifc_Tree::rebuild_node_table() {
    for (Smp_Node* n = first(); n != nullptr; n = n->next()) {
        auto* node = static_cast<Ifc_Tree_Node*>(n);
        if (node->step_id != 0 && node->step_id <= uint32_t{max_entity_id}) nodes.set_at(node->step_id, node);
    }
}

uint32_t Ifc_Tree::highest_id() const {
    const uint32_t e = entities.count() == 0 ? 0 : entities.count() - 1;
    const uint32_t n = nodes.count() == 0 ? 0 : nodes.count() - 1;
    return std::max(e, n);
}

void Ifc_Tree::drop_spare_slots() {
    uint32_t keep = 0;
    if (entities.held_rows) keep = entities.held_rows->highest_held_id() + 1;
    for (Smp_Node* n = first(); n != nullptr; n = n->next_sibling()) {
        const auto* project = dynamic_cast<const Ifc_Project*>(static_cast<Ifc_Tree_Node*>(n)->entity);
        if (project != nullptr && project->last_id > 0)
            keep = std::max(keep,
                            std::min(static_cast<uint32_t>(project->last_id), uint32_t{max_entity_id}) + 1);
    }
    const uint32_t node_count =
        nodes.count_less_null_end(keep, [this](uint32_t i) { return nodes[i] == nullptr; });
    // The two tables keep their counts alike (slots of one are stored at ids of the other).
    entities.drop_empty_end(node_count);
    nodes.resize(std::max(node_count, entities.count()));
}

Ifc_Node* Ifc_Tree::take_entity(int32_t id) {
    return entities.take(id);
}

bool Ifc_Tree::put_entity(Ifc_Node* entity) {
    if (entity == nullptr) return false;
    const bool held = entities.at(entity->id) != nullptr;
    entities.set_at(entity->id, entity);
    return held;
}

namespace {

// Products whose boxes the model's box takes from their meshes because nobody has asked for them
// yet (a model read from its cache: the build computes them as it places the meshes), in the
// order Ifc_Tree_Node::merge_bounds visits them; each once, at its own node (a product another
// node reaches as well is boxed by the model's box, as before).
void gather_unboxed_products(const Ifc_Tree_Node& node, std::vector<Ifc_Product*>& out) {
    if (Ifc_Product* p = node.get_product();
        p != nullptr && p->tree_node == &node && p->world_min.x == DBL_MAX && p->mesh_min.x == DBL_MAX)
        out.push_back(p);
    for (Smp_Node* c = node.first_child(); c != nullptr; c = c->next_sibling()) {
        const auto* child = static_cast<const Ifc_Tree_Node*>(c);
        if (!child->is_opening()) gather_unboxed_products(*child, out);
    }
}

// From this many products on, their mesh boxes are computed on helper threads first.
constexpr std::size_t least_products_boxed_on_helpers = 64;
constexpr unsigned most_box_helpers = 8;

// Each product's mesh box as the model's box would compute it when it reaches the product, on
// helper threads beside this one (a product's box reads only its own placements and the meshes).
void compute_mesh_boxes_on_helpers(const std::vector<Ifc_Product*>& products) {
    const unsigned processors = usable_processor_count();
    if (products.size() < least_products_boxed_on_helpers || processors < 2) return;
    // A placement keeps its matrix once asked, and products share their placements' chains: the
    // chains are computed here first, so that the helpers only read them.
    for (Ifc_Product* p : products)
        if (p->ObjectPlacement != nullptr) {
            OpenGL::Matrix scratch;
            p->ObjectPlacement->get_matrix(scratch);
        }
    std::atomic<std::size_t> next{0};
    const auto work = [&products, &next] {
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < products.size();) {
            try {
                products[i]->compute_mesh_bounds();
            } catch (const std::exception&) {
                // Left unset: the model's box asks again on this thread, as without helpers.
                OpenGL::init_min_max(products[i]->mesh_min, products[i]->mesh_max);
            }
        }
    };
    {
        Helper_Threads helpers;
        helpers.start(static_cast<int>(std::min(processors - 1, most_box_helpers)), [&work](int) { work(); });
        work();
    }
}

} // namespace

void Ifc_Tree::update_bounds() {
    if (first() == nullptr) return;
    std::vector<Ifc_Product*> unboxed;
    gather_unboxed_products(*static_cast<Ifc_Tree_Node*>(first()), unboxed);
    compute_mesh_boxes_on_helpers(unboxed);
    static_cast<Ifc_Tree_Node*>(first())->get_bounds(bounds_min, bounds_max);
}

void set_current_entity_table(Ifc_Tree& model) {
    current_entity_table = &model.entities;
}

void clear_current_entity_table() {
    current_entity_table = nullptr;
}

void set_current_node_table(Ifc_Tree& model) {
    current_node_table = &model.nodes;
}

void clear_current_node_table() {
    current_node_table = nullptr;
}

Ifc_Tree_Node* new_node_for_record(const Step_Entity* record) {
    if (record == nullptr) return nullptr;
    const auto id = record->id;
    const auto code = record->type_code;
    Ifc_Tree_Node* node = nullptr;
    switch (code) {
    case IfcBuilding:
    case IfcBuildingStorey:
    case IfcSite:
    case IfcBridge:
    case IfcBridgePart:
    case IfcSpace:
        node = new Tree_Kv_Building_Node(id, code);
        break;
    case IfcPropertyTableValue:
        node = new Ifc_Tree_Node_Not_Sortable(id, code);
        break;
    default:
        node = new Ifc_Tree_Node(id, code);
        break;
    }
    if (code == IfcOpeningElement || code == IfcOpeningStandardCase || code == IfcSpace)
        node->view_flags |= node_transparent;
    return node;
}

namespace {

void attach(Ifc_Tree_Node& node, Ifc_Node* entity) {
    node.entity = entity;
    if (entity != nullptr && entity->is_product()) static_cast<Ifc_Product*>(entity)->tree_node = &node;
}

} // namespace

bool is_property_record(int16_t code) {
    switch (code) {
    case IfcPropertySet:
    case IfcElementQuantity:
    case IfcComplexProperty:
    case IfcPhysicalComplexQuantity:
    case IfcPropertySingleValue:
    case IfcPropertyEnumeratedValue:
    case IfcPropertyBoundedValue:
    case IfcPropertyListValue:
    case IfcPropertyReferenceValue:
    case IfcPropertyTableValue:
    case IfcQuantityLength:
    case IfcQuantityArea:
    case IfcQuantityVolume:
    case IfcQuantityCount:
    case IfcQuantityWeight:
    case IfcQuantityTime:
    case IfcQuantityNumber:
        return true;
    default:
        return false;
    }
}

Ifc_Tree_Node* tree_node_for_record(const Step_Entity* record, const Smp_Node* parent) {
    if (record == nullptr) return nullptr;
    return tree_node_for_record(record, node_table_lookup(record->id), parent);
}

Ifc_Tree_Node* tree_node_for_record(const Step_Entity* record, Ifc_Tree_Node* found, const Smp_Node* parent) {
    if (record == nullptr) return nullptr;
    if (found != nullptr) return second_parent_node(found, parent);
    Ifc_Node* entity = create_or_find_entity(record);
    if (entity == nullptr) return nullptr;
    Ifc_Tree_Node* node = new_node_for_record(record);
    // Such an entity is never a product: asking it read its first line from memory for nothing
    // (on the roof grid a fifth of the loading thread's spatial tree).
    if (is_property_record(record->type_code))
        node->entity = entity;
    else
        attach(*node, entity);
    register_tree_node(node);
    return node;
}

Ifc_Tree_Node* new_node_for_entity(Ifc_Node* entity) {
    if (entity == nullptr) return nullptr;
    const bool own_id_free =
        entity->id > 0 && node_table_lookup(static_cast<uint32_t>(entity->id)) == nullptr;
    const uint32_t id = own_id_free ? static_cast<uint32_t>(entity->id) : new_step_id();
    auto* node = new Ifc_Tree_Node(id, entity->type_code);
    node->entity = entity;
    register_tree_node(node);
    return node;
}

namespace {

constexpr std::size_t left_out_copy_records_kept = 8;

// The bound of this thread's copies: the nodes left to copy, and the records whose copies were
// left out with the times each was (a record once refused is refused again at once: the walk that
// counts its subtree would be made for every parent it is given to).
struct Copy_Bound_State {
    bool active = false;
    std::size_t left = 0;
    std::unordered_set<std::uint32_t> refused;
    // The material definitions whose members were all refused: for each, the members refused
    // under one parent and which of the first records kept they are (once for each time listed).
    struct Spent_Members {
        std::uint32_t refused = 0;
        std::vector<std::uint32_t> kept;
    };
    std::unordered_map<std::uint32_t, Spent_Members> spent;
    Left_Out_Copies left_out;
};
thread_local Copy_Bound_State copy_bound;

// The nodes of node's subtree, counted up to more than limit.
std::size_t subtree_nodes_up_to(const Smp_Node& node, std::size_t limit) {
    std::size_t count = 1;
    const Smp_Node* end = node.next_skip_children();
    for (const Smp_Node* n = node.next(); n != nullptr && n != end && count <= limit; n = n->next())
        ++count;
    return count;
}

std::string left_out_copy_label(const Ifc_Tree_Node& source) {
    const Step_Entity* record =
        step_record_table != nullptr ? step_record_table->at(source.step_id) : nullptr;
    std::string label = "#" + std::to_string(record != nullptr ? record->number : source.step_id) + " " +
                        ifc_type_caption(record != nullptr ? record->type_code : source.type_code).to_utf8();
    const char16_t* name = source.get_name();
    if (name != nullptr && *name != 0) label += " '" + UnicodeString(name).to_utf8() + "'";
    return label;
}

void note_left_out_copy(const Ifc_Tree_Node& source) {
    ++copy_bound.left_out.count;
    std::vector<Left_Out_Copies::Record>& first = copy_bound.left_out.first;
    for (Left_Out_Copies::Record& kept : first)
        if (kept.step_id == source.step_id) {
            ++kept.times;
            return;
        }
    // A record is kept at its first refusal or never: the list only grows.
    if (first.size() < left_out_copy_records_kept)
        first.push_back({source.step_id, 1, left_out_copy_label(source)});
}

// Whether the bound leaves room for a copy of source with its subtree, taking it if so.
bool take_copied_nodes(const Ifc_Tree_Node& source) {
    if (!copy_bound.active) return true;
    if (copy_bound.refused.contains(source.step_id)) {
        note_left_out_copy(source);
        return false;
    }
    const std::size_t nodes = subtree_nodes_up_to(source, copy_bound.left);
    if (nodes <= copy_bound.left) {
        copy_bound.left -= nodes;
        return true;
    }
    copy_bound.refused.insert(source.step_id);
    note_left_out_copy(source);
    return false;
}

} // namespace

std::uint64_t copies_left_out_so_far() {
    return copy_bound.left_out.count;
}

void mark_members_spent(std::uint32_t definition_id, std::span<const std::uint32_t> refused_ids) {
    if (!copy_bound.active) return;
    Copy_Bound_State::Spent_Members spent;
    spent.refused = static_cast<std::uint32_t>(refused_ids.size());
    const std::vector<Left_Out_Copies::Record>& first = copy_bound.left_out.first;
    for (const std::uint32_t id : refused_ids)
        for (std::uint32_t k = 0; k < first.size(); ++k)
            if (first[k].step_id == id) spent.kept.push_back(k);
    copy_bound.spent.insert_or_assign(definition_id, std::move(spent));
}

bool refuse_spent_members_again(std::uint32_t definition_id) {
    if (!copy_bound.active) return false;
    const auto found = copy_bound.spent.find(definition_id);
    if (found == copy_bound.spent.end()) return false;
    copy_bound.left_out.count += found->second.refused;
    for (const std::uint32_t k : found->second.kept)
        ++copy_bound.left_out.first[k].times;
    return true;
}

std::size_t copied_nodes_bound_for(std::uint32_t records) {
    return std::max(least_copied_nodes, std::size_t{records} * copied_nodes_per_record);
}

Copied_Nodes_Bound::Copied_Nodes_Bound(std::size_t nodes) : nodes_(nodes) {
    copy_bound = {};
    copy_bound.active = true;
    copy_bound.left = nodes;
}

Copied_Nodes_Bound::~Copied_Nodes_Bound() {
    copy_bound = {};
}

Left_Out_Copies Copied_Nodes_Bound::take_left_out() {
    return std::exchange(copy_bound.left_out, {});
}

namespace {

constexpr std::size_t deep_placement_ids_kept = 8;
thread_local Deep_Placements deep_placements;

void note_deep_placement(const Smp_Node* child) {
    ++deep_placements.count;
    if (deep_placements.first_ids.size() < deep_placement_ids_kept)
        deep_placements.first_ids.push_back(static_cast<const Ifc_Tree_Node*>(child)->step_id);
}

// Whether a node may go under parent for its depth: parent is not null and lies within
// max_placement_depth levels of the top. A refusal for the depth is noted under child's id.
bool within_placement_depth(const Smp_Node* parent, const Smp_Node* child) {
    if (parent == nullptr) return false;
    int levels = 0;
    for (const Smp_Node* n = parent; n != nullptr; n = n->parent())
        if (++levels > max_placement_depth) {
            note_deep_placement(child);
            return false;
        }
    return true;
}

} // namespace

namespace {

// Whether node already hangs under parent, directly or in one of its category groups (a node of
// no entity and no id, which a storey or building makes for the categories of its elements).
bool hangs_under(const Ifc_Tree_Node& node, const Smp_Node* parent) {
    const Smp_Node* up = node.parent();
    if (up == parent) return true;
    const auto* group = dynamic_cast<const Ifc_Tree_Node*>(up);
    return group != nullptr && group->entity == nullptr && group->step_id == 0 && group->parent() == parent;
}

} // namespace

Ifc_Tree_Node* second_parent_node(Ifc_Tree_Node* node, const Smp_Node* parent) {
    if (node == nullptr || node->parent() == nullptr) return node;
    // A product listed again by its own parent is where it is already: its pair names no second node
    // and is only counted and logged (a containment naming a wall a million times, 6 MB, made a
    // node for each listing, 151 MB, and resolved each pair).
    if (node->get_product() != nullptr && parent != nullptr && hangs_under(*node, parent)) {
        second_parent_pairs.add({node, nullptr});
        return nullptr;
    }
    if (node->get_product() == nullptr) {
        // A copy is no table's: the parent it goes under is its only owner, so none is made for a
        // parent that could not take it (a related object without a node left the copy to nobody).
        if (!within_placement_depth(parent, node)) return nullptr;
        return take_copied_nodes(*node) ? new Ifc_Tree_Node(*node) : nullptr;
    }
    // Listed again by a parent that shows it already through a second node: that node is where it
    // is (a site aggregating a storey of its building 500,000 times, 2.5 MB, made a node for each
    // listing, 190 MB). The pair is counted and logged as each listing's was. The index is checked
    // against the pairs, which a check of several parents empties (clear_second_parent_pairs).
    const auto placed = second_places.find({node, parent});
    if (placed != second_places.end() && placed->second < second_parent_pairs.count()) {
        const TNODE_pair earlier = second_parent_pairs[placed->second];
        if (earlier.first == node && earlier.second != nullptr && hangs_under(*earlier.second, parent)) {
            second_parent_pairs.add(earlier);
            return nullptr;
        }
    }
    const Step_Entity* record = step_record_table != nullptr ? step_record_table->at(node->step_id) : nullptr;
    Ifc_Tree_Node* second =
        record != nullptr ? new_node_for_record(record) : new Ifc_Tree_Node(0, node->type_code);
    second->step_id = new_step_id();
    second->type_code = node->type_code;
    second->entity = node->entity; // the product keeps pointing to its first node
    second->set_children_hidden(node->children_hidden());
    register_tree_node(second);
    second_places[{node, parent}] = second_parent_pairs.count();
    second_parent_pairs.add({node, second});
    return second;
}

Deep_Placements take_deep_placements() {
    return std::exchange(deep_placements, {});
}

bool may_place_under(const Smp_Node* parent, const Smp_Node* child) {
    if (parent == nullptr || child == nullptr) return false;
    if (child->parent() != nullptr || child->tree() != nullptr) return false;
    int levels = 0;
    for (const Smp_Node* n = parent; n != nullptr; n = n->parent()) {
        if (n == child) return false;
        if (++levels > max_placement_depth) {
            note_deep_placement(child);
            return false;
        }
    }
    return true;
}

namespace {
thread_local std::vector<Ifc_Tree_Node*> copies_nested_too_deep;
} // namespace

namespace {

// Unlinks the children of every node max_tree_depth levels below first, first's later siblings
// walked too, and lists them in cut. A copy that no table holds is kept for
// delete_copies_nested_too_deep; a registered node is left unplaced.
void cut_below_max_tree_depth(Smp_Node* first, bool noted, std::vector<Smp_Node*>& cut) {
    int depth = 0;
    for (Smp_Node* n = first; n != nullptr;) {
        if (depth >= max_tree_depth) {
            while (Smp_Node* c = n->first_child()) {
                auto* child = static_cast<Ifc_Tree_Node*>(c);
                if (noted) note_deep_placement(child);
                child->unlink();
                if (child->get_product() == nullptr && node_table_lookup(child->step_id) != child)
                    copies_nested_too_deep.push_back(child);
                cut.push_back(child);
            }
        } else if (Smp_Node* down = n->first_child()) {
            n = down;
            ++depth;
            continue;
        }
        while (n != nullptr && n->next_sibling() == nullptr) {
            n = n->parent();
            --depth;
        }
        if (n != nullptr) n = n->next_sibling();
    }
}

} // namespace

// What is left out is cut again at the same depth, piece by piece, until no piece is deeper: the
// resolution of second placements that follows walks from each of its nodes to the top of its
// piece, and a chain of 50,000 levels, each with a second placement, made that the square of its
// length.
void leave_out_nodes_nested_too_deep(Smp_Tree& tree) {
    std::vector<Smp_Node*> pieces;
    cut_below_max_tree_depth(tree.first(), true, pieces);
    std::vector<Smp_Node*> deeper;
    while (!pieces.empty()) {
        for (Smp_Node* piece : pieces)
            cut_below_max_tree_depth(piece, false, deeper);
        pieces.swap(deeper);
        deeper.clear();
    }
}

void delete_copies_nested_too_deep() {
    for (Ifc_Tree_Node* copy : std::exchange(copies_nested_too_deep, {}))
        delete copy;
}

Ifc_Product* Product_Walker::first_in_tree(const Ifc_Tree& tree) {
    bounded = 0;
    current = tree.first();
    return next();
}

Ifc_Product* Product_Walker::first_in_node(Ifc_Tree_Node* root) {
    bounded = 1;
    start_depth = root != nullptr ? root->depth() : 0;
    current = root != nullptr ? root->next() : nullptr;
    return next();
}

Ifc_Product* Product_Walker::first_in_file(const Ifc_File_Frame& file) {
    return first_in_node(file.root);
}

Ifc_Product* Product_Walker::next() {
    while (current != nullptr) {
        if (bounded && current->depth() <= start_depth) {
            current = nullptr;
            return nullptr;
        }
        Ifc_Product* product = static_cast<Ifc_Tree_Node*>(current)->get_product();
        current = current->next();
        if (product != nullptr) return product;
    }
    return nullptr;
}

void move_model_origin(Ifc_Tree& model, double dx, double dy, double dz) {
    global_model_offset = global_model_offset + OpenGL::Vector3d(dx, dy, dz);
    OpenGL::Matrix shift;
    shift.translate(-dx, -dy, -dz);
    Product_Walker walker;
    for (Ifc_Product* p = walker.first_in_tree(model); p != nullptr; p = walker.next()) {
        p->release_display_lists();
        for (const auto& s : p->solids)
            s->transform(shift);
        p->reset_bounding_box();
    }
    if (auto* first = static_cast<Ifc_Tree_Node*>(model.first())) {
        first->reset_bounding_boxes();
        first->get_bounds(model.bounds_min, model.bounds_max);
    }
}

Held_Row_Holders held_row_holders(const Ifc_Tree& model, const std::function<bool(int)>& cacheable) {
    Held_Row_Holders holders;
    const uint32_t count = model.entities.count();
    for (uint32_t id = 1; id < count; ++id) {
        Ifc_Object* const object = entity_cast<Ifc_Object>(model.entities.made_at(static_cast<int32_t>(id)));
        if (object == nullptr) continue;
        if (object->id != static_cast<int32_t>(id)) continue;
        const Ifc_Tree_Node* holder = object->property_node;
        if (holder == nullptr || (holder->view_flags & node_rows_held) == 0 || holder->parent() != nullptr)
            continue;
        if (cacheable && !cacheable(object->type_code)) continue;
        holders.emplace(holder, object);
    }
    return holders;
}

void write_cache_entities(Ifc_Tree& model, int file, KvBuff& scratch,
                          const std::function<bool(int)>& cacheable, Double_Progress_Bar* bar,
                          const std::function<void()>& step, Held_Row_Holders* kept_holders) {
    // Every row in the table before the walk by id: a merge gives rows ids below their object's,
    // so that a row made as its object is written would come after its id's place in the cache.
    if (Held_Rows* held = model.entities.held_rows.get()) {
        // Runs of the pool's blocks of this thread's own: each row makes its entity and its
        // node, and the pool's lock taken for every object was a fifth of the rows' making. The
        // saving thread holds no runs of its own here (they do not nest).
        const Model_Object_Thread_Cache runs;
        if (kept_holders == nullptr) {
            held->make_all();
        } else {
            *kept_holders = held_row_holders(model, cacheable);
            // A maker's run stays held when its maker is one a cache names, of its holder's object,
            // and would take the run's ids now; the others' holders have every run made.
            std::vector<Ifc_Tree_Node*> apart;
            held->for_each_run([&](Ifc_Tree_Node* holder, uint32_t, uint32_t ids, const Held_Row*,
                                   const Held_Maker* maker) {
                const auto found = kept_holders->find(holder);
                if (found == kept_holders->end() ||
                    (maker != nullptr &&
                     (maker->entity != found->second ||
                      left_sets_maker_kind(*maker) == Left_Sets_Maker::none || left_sets_ids(*maker) != ids)))
                    apart.push_back(holder);
            });
            for (Ifc_Tree_Node* holder : apart)
                make_held_rows(holder);
        }
    }
    // The holders' subtrees go without their held rows.
    std::optional<Held_Rows_Kept> kept;
    if (kept_holders != nullptr) kept.emplace();
    model.clear_visited();
    if (bar != nullptr) {
        bar->set_text(26);
        bar->set_position(0);
    }
    const uint32_t count = model.entities.count();
    const uint32_t every = std::max<uint32_t>(count / 50, 2);
    for (uint32_t id = 1; id < count; ++id) {
        Ifc_Node* e = model.entities.at(static_cast<int32_t>(id));
        // Through the referenced-entity writer, which stops a record that leads back to itself.
        if (e != nullptr && !e->visited && (!cacheable || cacheable(e->type_code)))
            write_referenced_entity(e, scratch, file);
        if (bar != nullptr && id % every == 0)
            bar->set_position(static_cast<int>(uint64_t{id} * 100 / count));
        if (step) step();
    }
    if (bar != nullptr) bar->set_position(100, true);
}
