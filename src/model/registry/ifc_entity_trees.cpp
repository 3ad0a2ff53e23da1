#include "model/registry/ifc_entity_trees.h"

#include "model/core/ifc_model_globals.h"
#include "model/core/ifc_node.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "model/registry/ifc_entity_registry.h"
#include "model/registry/ifc_entity_table.h"
#include "model/registry/waiting_properties.h"

#include "core/kv_buff.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <memory>
#include <typeinfo>
#include <vector>

namespace {

constexpr uint8_t unset_flags = node_visible | node_active;

// The generic tree flags of a node, set bit by bit (the node keeps them private). The mark (32) is
// the structure panel's tick of a selected row: the selection is not kept (its view flag is not
// even written), and a tick brought back would show a row selected over a view with none.
void set_tree_flags(Ifc_Tree_Node& node, uint8_t flags) {
    node.set_check_bits(flags & 3);
    node.set_hidden((flags & 4) != 0);
    node.set_children_hidden((flags & 8) != 0);
    node.set_expanded((flags & 16) != 0);
    node.set_marked(false);
}

bool next_byte_is(const KvBuff& in, uint8_t value) {
    return in.remaining() > 0 && *in.position() == value;
}

// The pre-order successor inside the subtree of root; null past its end.
Smp_Node* next_in_subtree(const Smp_Node* node, const Smp_Node* end) {
    Smp_Node* next = node->next();
    return next == end ? nullptr : next;
}

} // namespace

void write_tree_node_fields(const Ifc_Tree_Node* node, KvBuff& out) {
    out.write_uint(node->step_id);
    out.write_int(node->type_code);
    out.write_uint(0);
    // A holder's rows held for later are written apart from its subtree, and held again at the read.
    out.write_byte(static_cast<uint8_t>(node->view_flags & ~(node_selected | node_rows_held)));
    out.write_byte(node->flags());
    out.write_uint(cache_id_of(node->entity));
}

namespace {

// The node's own part of its record: the records of what it names first, its marker and fields,
// and the start of its children when it has any (true then).
bool write_tree_node_head(Ifc_Tree_Node* node, KvBuff& out, KvBuff& scratch, int file) {
    // Every entity a node refers to precedes the record that holds the node.
    write_referenced_entity(node->entity, scratch, file);
    out.write_byte(tree_node_marker);
    // One buffer for every node's fields, its room kept: a heap block made and freed for each node
    // was a tenth of the products' trees' writing. Cache writing runs on one thread, and nothing
    // writes into the buffer between its filling and its copy into the record.
    static KvBuff fields;
    fields.clear();
    write_tree_node_fields(node, fields);
    out.write_buffer(fields);
    if (node->first_child() == nullptr) return false;
    out.write_byte(tree_children_start);
    return true;
}

} // namespace

// Depth first, children in order, each node's children between their start and end marks: a loop
// over a stack of the next child of each open level, since a tree (of a hostile file or cache)
// may be as deep as it likes.
namespace {

// The node as the model's tree node it is, or null. A plain tree node (nearly all of a cache's)
// told by its type alone: the general cast, through the class's two bases, was a twentieth of
// a model cache's making.
Ifc_Tree_Node* as_tree_node(Smp_Node* node) {
    if (typeid(*node) == typeid(Ifc_Tree_Node)) return static_cast<Ifc_Tree_Node*>(node);
    return dynamic_cast<Ifc_Tree_Node*>(node);
}

// The next child to write at each level of a record's walk: the first levels in place, the
// deeper ones in a list (a list made for every record took a heap block each time).
class Next_Children {
public:
    bool empty() const { return depth_ == 0; }
    void push(Smp_Node* child) {
        if (depth_ < in_place)
            in_place_[depth_] = child;
        else
            deeper_.push_back(child);
        ++depth_;
    }
    Smp_Node*& back() { return depth_ <= in_place ? in_place_[depth_ - 1] : deeper_.back(); }
    void pop() {
        if (depth_ > in_place) deeper_.pop_back();
        --depth_;
    }

private:
    static constexpr std::size_t in_place = 16;
    Smp_Node* in_place_[in_place];
    std::size_t depth_ = 0;
    std::vector<Smp_Node*> deeper_;
};

} // namespace

void write_tree_node_record(Ifc_Tree_Node* node, KvBuff& out, KvBuff& scratch, int file) {
    Next_Children next_child;
    if (write_tree_node_head(node, out, scratch, file)) next_child.push(node->first_child());
    while (!next_child.empty()) {
        Ifc_Tree_Node* child = nullptr;
        for (Smp_Node*& next = next_child.back(); child == nullptr && next != nullptr;) {
            child = as_tree_node(next);
            next = next->next_sibling();
        }
        if (child == nullptr) {
            out.write_byte(tree_children_end);
            next_child.pop();
            continue;
        }
        if (write_tree_node_head(child, out, scratch, file)) next_child.push(child->first_child());
    }
}

void write_tree_node_ref(Ifc_Node* entity, KvBuff& record, KvBuff& scratch, int file) {
    Kv_Record_Block block;
    if (Ifc_Tree_Node* root = entity->get_tree_node()) write_tree_node_record(root, block, scratch, file);
    record.write_buffer(block);
}

namespace {

thread_local Deferred_Tree_Nodes* deferred_tree_nodes = nullptr;

void register_new_tree_node(Ifc_Tree_Node* node, Ifc_Node* product, uint32_t step_id) {
    if (product != nullptr) static_cast<Ifc_Product*>(product)->tree_node = node;
    register_tree_node_at(node, step_id);
}

// The product a deferred node was made for: the entity at its id then, still there once every
// record is read (no entity of a read is replaced).
Ifc_Node* product_at(uint32_t step_id) {
    return current_entity_table != nullptr ? current_entity_table->at(static_cast<int32_t>(step_id))
                                           : nullptr;
}

// The ids of a run entry from first_id up to end_id take its mark: inside the table's count in
// place (the threads of other ranges write other slots), past it one by one as the table grows.
void enter_mark_run(const Deferred_Tree_Nodes::Node& run, uint32_t first_id, uint32_t end_id) {
    if (current_node_table == nullptr) return;
    Dptr_vct<Ifc_Tree_Node*>& table = *current_node_table;
    Ifc_Tree_Node* const mark = run.entered();
    const auto from = static_cast<uint32_t>(std::max<std::uint64_t>(run.step_id, first_id));
    const auto to =
        static_cast<uint32_t>(std::min<std::uint64_t>(std::uint64_t{run.step_id} + run.id_count(), end_id));
    const uint32_t inside = std::clamp(table.count(), from, to);
    if (inside > from) std::fill(table.items() + from, table.items() + inside, mark);
    for (uint32_t id = inside; id < to; ++id)
        register_tree_node_at(mark, id);
}

} // namespace

void defer_waiting_subtree_ids(Deferred_Tree_Nodes& list, std::vector<uint32_t>& ids, Ifc_Tree_Node* mark) {
    using Node = Deferred_Tree_Nodes::Node;
    if (ids.empty()) return;
    if (!list.nodes.empty() && list.sequence < list.nodes.back().sequence()) list.out_of_order = true;
    // One subtree's entries all carry its mark, so their order among themselves does not matter:
    // whichever comes last at an id, the slot keeps the same mark.
    // A subtree lists its ids in pre-order, mostly rising (a set's values, then the next set's),
    // a few shared ones out of place: an insertion sort moves only those. A long list (only a
    // crafted one) is sorted as any other.
    constexpr std::size_t most_inserted_ids = 64;
    if (ids.size() > most_inserted_ids) {
        std::sort(ids.begin(), ids.end());
    } else {
        for (std::size_t i = 1; i < ids.size(); ++i) {
            const uint32_t id = ids[i];
            std::size_t j = i;
            for (; j > 0 && ids[j - 1] > id; --j)
                ids[j] = ids[j - 1];
            ids[j] = id;
        }
    }
    assert(Node::run_fits(mark, 1));
    for (std::size_t i = 0; i < ids.size();) {
        const uint32_t first = ids[i];
        uint32_t last = first;
        std::size_t j = i + 1;
        while (j < ids.size() && ids[j] - last <= 1 && ids[j] - first < Node::most_run_ids) {
            last = ids[j];
            ++j;
        }
        list.nodes.push_back(Node::waiting_run(list.sequence, first, last - first + 1, mark));
        i = j;
    }
}

Ifc_Tree_Node* ifc_tree_node_new(uint32_t step_id) {
    auto* node = new Ifc_Tree_Node(step_id, 0);
    node->entity = entity_by_id(static_cast<int32_t>(step_id));
    Ifc_Node* const product = node->entity != nullptr && node->entity->is_product() ? node->entity : nullptr;
    if (Deferred_Tree_Nodes* deferred = deferred_tree_nodes) {
        if (!deferred->nodes.empty() && deferred->sequence < deferred->nodes.back().sequence())
            deferred->out_of_order = true;
        const std::uint32_t ordered =
            deferred->sequence | (product != nullptr ? Deferred_Tree_Nodes::Node::product_bit : 0);
        deferred->nodes.push_back({ordered, step_id, node});
        return node;
    }
    register_new_tree_node(node, product, step_id);
    return node;
}

void set_deferred_tree_nodes(Deferred_Tree_Nodes* deferred) noexcept {
    deferred_tree_nodes = deferred;
}

Deferred_Tree_Nodes* deferred_tree_nodes_of_thread() noexcept {
    return deferred_tree_nodes;
}

void order_deferred_tree_nodes(const std::vector<Deferred_Tree_Nodes*>& lists) {
    using Node = Deferred_Tree_Nodes::Node;
    const auto earlier = [](const Node& a, const Node& b) { return a.sequence() < b.sequence(); };
    // One record is read on one thread: its nodes keep the order they were made in. A thread
    // reads its records in the cache's order, so each list is in order already.
    // The reading thread's list is its share of the helpers' runs, then its own records, which
    // come earlier in the cache: a few stretches in order, merged in one pass each (a sort of the
    // whole list took a millisecond on the reading thread alone).
    constexpr int most_merged_stretches = 8;
    for (Deferred_Tree_Nodes* list : lists) {
        if (!list->out_of_order) continue;
        list->out_of_order = false;
        std::vector<Node>& nodes = list->nodes;
        auto sorted_end = std::is_sorted_until(nodes.begin(), nodes.end(), earlier);
        for (int stretch = 0; sorted_end != nodes.end(); ++stretch) {
            if (stretch == most_merged_stretches) {
                std::stable_sort(nodes.begin(), nodes.end(), earlier);
                break;
            }
            const auto next_end = std::is_sorted_until(sorted_end, nodes.end(), earlier);
            std::inplace_merge(nodes.begin(), sorted_end, next_end, earlier);
            sorted_end = next_end;
        }
    }
}

void enter_deferred_tree_nodes(const std::vector<Deferred_Tree_Nodes*>& lists, uint32_t first_id,
                               uint32_t end_id) {
    using Node = Deferred_Tree_Nodes::Node;
    // The lists are entered run by run, the earlier list's nodes first among equal sequences.
    std::vector<std::size_t> next(lists.size(), 0);
    const auto head = [&](std::size_t i) -> const Node* {
        return next[i] < lists[i]->nodes.size() ? &lists[i]->nodes[next[i]] : nullptr;
    };
    for (;;) {
        std::size_t first = lists.size();
        for (std::size_t i = 0; i < lists.size(); ++i)
            if (const Node* n = head(i);
                n != nullptr && (first == lists.size() || n->sequence() < head(first)->sequence()))
                first = i;
        if (first == lists.size()) break;
        // The run of the first list up to where another list's head comes first.
        std::uint32_t before = UINT32_MAX; // the run's sequences stay below this ...
        std::uint32_t up_to = UINT32_MAX;  // ... and at or below this
        for (std::size_t i = 0; i < lists.size(); ++i) {
            const Node* n = i == first ? nullptr : head(i);
            if (n == nullptr) continue;
            if (i < first)
                before = std::min(before, n->sequence());
            else
                up_to = std::min(up_to, n->sequence());
        }
        const std::vector<Node>& nodes = lists[first]->nodes;
        std::size_t& at = next[first];
        do {
            const Node& n = nodes[at];
            if (n.step_id < end_id && std::uint64_t{n.step_id} + n.id_count() > first_id) {
                if (n.id_count() == 1)
                    register_new_tree_node(n.entered(), n.for_product() ? product_at(n.step_id) : nullptr,
                                           n.step_id);
                else
                    enter_mark_run(n, first_id, end_id);
            }
            ++at;
        } while (at < nodes.size() && nodes[at].sequence() < before && nodes[at].sequence() <= up_to);
    }
}

void register_deferred_tree_nodes(std::vector<Deferred_Tree_Nodes*> lists) {
    order_deferred_tree_nodes(lists);
    enter_deferred_tree_nodes(lists, 0, UINT32_MAX);
    for (Deferred_Tree_Nodes* list : lists)
        list->nodes.clear();
}

Ifc_Tree_Node* read_tree_node_fields(KvBuff& fields) {
    const uint32_t step_id = fields.read_uint();
    // The reader sizes the model's tables for every id of the cached model first, so a node id
    // past both is crafted; refusing it keeps the node table from growing to it.
    if (step_id != 0 && current_node_table != nullptr) {
        uint32_t limit = current_node_table->count();
        if (current_entity_table != nullptr) limit = std::max(limit, current_entity_table->count());
        if (step_id >= limit) throw KvReadException();
    }
    Ifc_Tree_Node* node = step_id != 0 ? ifc_tree_node_new(step_id) : new Ifc_Tree_Node();
    std::unique_ptr<Ifc_Tree_Node> guard(node);
    node->type_code = static_cast<int16_t>(fields.read_int());
    fields.read_uint();
    node->view_flags = fields.read_byte_or(unset_flags);
    set_tree_flags(*node, fields.read_byte_or(0));
    const uint32_t entity_id = fields.read_uint_or(0);
    if (entity_id != 0) node->entity = entity_by_cached_id(entity_id);
    return guard.release();
}

void release_product_links(Ifc_Tree_Node* root) {
    if (root == nullptr) return;
    const Smp_Node* end = root->last_descendant();
    for (Smp_Node* n = root;; n = n->next()) {
        auto* node = static_cast<Ifc_Tree_Node*>(n);
        for (Ifc_Node* e : {node->entity, entity_by_id(static_cast<int32_t>(node->step_id))})
            if (e != nullptr && e->is_product() && static_cast<Ifc_Product*>(e)->tree_node == node)
                static_cast<Ifc_Product*>(e)->tree_node = nullptr;
        if (n == end) break;
    }
}

void Read_Node_Deleter::operator()(Ifc_Tree_Node* node) const {
    release_product_links(node);
    delete node;
}

Ifc_Tree_Node* read_tree_node_record(KvBuff& in, int depth) {
    if (!next_byte_is(in, tree_node_marker)) return nullptr;
    if (depth >= max_tree_node_depth) throw KvReadException();
    in.skip(1);
    KvBuff fields;
    in.read_buffer(fields);
    std::unique_ptr<Ifc_Tree_Node, Read_Node_Deleter> node(read_tree_node_fields(fields));
    if (in.remaining() > 0) {
        const uint8_t next = *in.position();
        if (next == tree_children_start) {
            in.skip(1);
            read_tree_node_children(node.get(), in, depth);
        } else if (next != tree_node_marker && next != tree_children_end) {
            in.skip(1);
        }
    }
    return node.release();
}

void read_tree_node_children(Ifc_Tree_Node* node, KvBuff& in, int depth) {
    while (next_byte_is(in, tree_node_marker))
        node->add_child(read_tree_node_record(in, depth + 1));
    if (next_byte_is(in, tree_children_end)) in.skip(1);
}

void read_tree_node_ref(Ifc_Node* entity, KvBuff& record) {
    KvBuff block;
    if (!record.read_buffer(block)) return;
    if (Ifc_Tree_Node* root = read_tree_node_record(block)) entity->set_tree_node(root);
}

namespace {

// Whether a node of the id, made later, comes out as made now: the entity there is found by id
// either way (with the same window on the table), but a node of a product's id would become the
// product's tree node now. Waiting entities are property sets and values.
bool later_node_is_the_same(const Ifc_Entity_Table& table, uint32_t id) {
    if (table.waits_at(static_cast<int32_t>(id))) return true;
    const Ifc_Node* entity = table.made_at(static_cast<int32_t>(id));
    return entity == nullptr || !entity->is_product();
}

// The bytes of a subtree's block as the scan walks them, read as KvBuff reads them: a scan of the
// railway cache's 253,306 waiting nodes through KvBuff's calls (a nested buffer and five fields
// each) took more than the rest of the subtrees' reading.
struct Scan_Bytes {
    const uint8_t* at;
    const uint8_t* end;
    std::size_t left() const { return static_cast<std::size_t>(end - at); }
    bool next_is(uint8_t value) const { return at != end && *at == value; }
};

uint32_t scan_le32(const uint8_t* at) {
    return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

// A node record's fields block (a 32-bit count, missing read as 0, then that many bytes), as
// KvBuff::read_buffer reads it: a count past the end throws KvReadException.
Scan_Bytes scan_fields(Scan_Bytes& in) {
    uint32_t count = 0;
    if (in.left() >= 4) {
        count = scan_le32(in.at);
        in.at += 4;
    }
    if (in.left() < count) throw KvReadException();
    const Scan_Bytes fields{in.at, in.at + count};
    in.at += count;
    return fields;
}

// The ids of a subtree's nodes, walked as read_tree_node_record reads them (the same checks,
// the same exceptions) without making anything. False, as soon as it is known, when a node
// would not come out the same made later: the subtree is then read at once. The caller has seen
// the node's marker.
bool scan_waiting_node(Scan_Bytes& in, int depth, std::vector<uint32_t>& ids) {
    if (depth >= max_tree_node_depth) throw KvReadException();
    ++in.at;
    const Scan_Bytes fields = scan_fields(in);
    // The id, the type code and a word are read as they must be (short: KvReadException); the
    // two flag bytes and the entity's cached id may be missing. The entity a node names is found
    // by id made now or later alike.
    if (fields.left() < 12) throw KvReadException();
    const uint32_t step_id = scan_le32(fields.at);
    if (step_id != 0 && current_node_table != nullptr) {
        uint32_t limit = current_node_table->count();
        if (current_entity_table != nullptr) limit = std::max(limit, current_entity_table->count());
        if (step_id >= limit) throw KvReadException();
    }
    const Ifc_Entity_Table* table = current_entity_table;
    if (table == nullptr || (step_id != 0 && !later_node_is_the_same(*table, step_id))) return false;
    if (step_id != 0) ids.push_back(step_id);
    if (in.left() == 0) return true;
    const uint8_t next = *in.at;
    if (next == tree_children_start) {
        ++in.at;
        while (in.next_is(tree_node_marker))
            if (!scan_waiting_node(in, depth + 1, ids)) return false;
        if (in.next_is(tree_children_end)) ++in.at;
    } else if (next != tree_node_marker && next != tree_children_end) {
        ++in.at;
    }
    return true;
}

// Whether the children of the block's root (its record first) can wait; their nodes' ids then
// in ids. The root itself, the object's own node, is made at once.
bool children_can_wait(const KvBuff& block, std::vector<uint32_t>& ids) {
    Scan_Bytes in{block.position(), block.position() + block.remaining()};
    if (!in.next_is(tree_node_marker)) return false;
    ++in.at;
    scan_fields(in);
    if (!in.next_is(tree_children_start)) return false;
    ++in.at;
    bool any = false;
    while (in.next_is(tree_node_marker)) {
        if (!scan_waiting_node(in, 1, ids)) return false;
        any = true;
    }
    // What follows the children is read as the read would (an end marker, or nothing).
    if (in.next_is(tree_children_end)) ++in.at;
    return any && in.left() == 0;
}

} // namespace

void read_property_tree_ref(Ifc_Node* entity, KvBuff& record) {
    Waiting_Subtree_Sink* const sink = waiting_subtree_sink();
    Deferred_Tree_Nodes* const deferred = deferred_tree_nodes;
    if (sink == nullptr || !sink->taking || deferred == nullptr) {
        read_tree_node_ref(entity, record);
        return;
    }
    KvBuff block;
    if (!record.read_buffer(block)) return;
    thread_local std::vector<uint32_t> ids;
    ids.clear();
    if (!children_can_wait(block, ids)) {
        if (Ifc_Tree_Node* root = read_tree_node_record(block)) entity->set_tree_node(root);
        return;
    }
    // The root's own record, as read_tree_node_record reads it; its children wait.
    KvBuff in;
    in.attach(block.position(), block.remaining());
    in.skip(1);
    KvBuff fields;
    in.read_buffer(fields);
    std::unique_ptr<Ifc_Tree_Node, Read_Node_Deleter> root(read_tree_node_fields(fields));
    // The reading thread's own records find the entities of the records before them only.
    const Entity_Record_Window* window = current_entity_record_window();
    sink->subtrees.push_back(Waiting_Subtree{root.get(), sink->copy(block.position(), block.remaining()),
                                             block.remaining(),
                                             window != nullptr ? window->last_record : UINT32_MAX});
    const Waiting_Subtree& waiting = sink->subtrees.back();
    auto* const mark =
        reinterpret_cast<Ifc_Tree_Node*>(reinterpret_cast<std::uintptr_t>(&waiting) | std::uintptr_t{1});
    if (!Deferred_Tree_Nodes::Node::run_fits(mark, 1)) {
        // An address the list's entries cannot carry: the children are read now, as the read
        // without waiting reads them after the root's record.
        sink->subtrees.pop_back();
        in.skip(1);
        read_tree_node_children(root.get(), in, 0);
        entity->set_tree_node(root.release());
        return;
    }
    defer_waiting_subtree_ids(*deferred, ids, mark);
    root->view_flags |= node_properties_waiting;
    entity->set_tree_node(root.release());
}

void renumber_node_entities(Ifc_Entity_Table& target, Ifc_Entity_Table& source, Ifc_Tree_Node* node) {
    if (node == nullptr) return;
    const Smp_Node* end = node->next_skip_children();
    for (Smp_Node* n = node; n != nullptr; n = next_in_subtree(n, end))
        if (auto* tree_node = dynamic_cast<Ifc_Tree_Node*>(n);
            tree_node != nullptr && tree_node->entity != nullptr)
            renumber_referenced(tree_node->entity, target, source);
}

Ifc_Tree_Node* detach_node_entities(Ifc_Tree_Node* node) {
    if (node == nullptr) return nullptr;
    const Smp_Node* end = node->next_skip_children();
    for (Smp_Node* n = node; n != nullptr; n = next_in_subtree(n, end)) {
        // Property trees are made of plain tree nodes; the cast is for the rest.
        auto* tree_node = typeid(*n) == typeid(Ifc_Tree_Node) ? static_cast<Ifc_Tree_Node*>(n)
                                                              : dynamic_cast<Ifc_Tree_Node*>(n);
        if (tree_node != nullptr) tree_node->entity = nullptr;
    }
    return nullptr;
}

void free_holder_node(Ifc_Tree_Node*& holder) {
    if (holder == nullptr) return;
    detach_node_entities(holder);
    delete holder;
    holder = nullptr;
}

void replace_holder_node(Ifc_Tree_Node*& holder, Ifc_Tree_Node* node) {
    if (holder == node) return;
    // A product may hold a node of the tree given up (made for its id) as its tree node.
    release_product_links(holder);
    free_holder_node(holder);
    holder = node;
}

bool delete_tree_node(Ifc_Tree_Node* node, bool delete_empty_parent) {
    if (node == nullptr) return true;
    while (auto* child = dynamic_cast<Ifc_Tree_Node*>(node->first_child()))
        delete_tree_node(child, false);
    auto* parent = dynamic_cast<Ifc_Tree_Node*>(node->parent());
    node->entity = nullptr;
    delete node;
    if (delete_empty_parent && parent != nullptr && parent->first_child() == nullptr)
        return delete_tree_node(parent, false);
    return true;
}

void register_inverse_reference(Ifc_Node** field) {
    if (field == nullptr || *field == nullptr || inverse_reference_map == nullptr) return;
    inverse_reference_map->emplace(*field, field);
}

void clear_inverse_references(const Ifc_Node* entity) {
    if (inverse_reference_map == nullptr || entity == nullptr) return;
    auto [first, last] = inverse_reference_map->equal_range(entity);
    for (auto it = first; it != last; ++it)
        *it->second = nullptr;
    inverse_reference_map->erase(first, last);
}

void clear_inverse_reference_map() {
    if (inverse_reference_map != nullptr) inverse_reference_map->clear();
}
