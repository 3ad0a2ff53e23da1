#include "model/registry/waiting_properties.h"

#include "core/kv_buff.h"
#include "core/strings_pool.h"
#include "core/text_reason.h"
#include "model/core/ifc_node.h"
#include "model/product/ifc_properties.h"
#include "model/product/ifc_property_sets.h"
#include "model/product/ifc_tree_node.h"
#include "model/registry/ifc_entity_registry.h"
#include "model/registry/ifc_entity_table.h"
#include "model/registry/ifc_entity_trees.h"
#include "platform/exception.h"
#include "platform/large_blocks.h"
#include "step/generated/ifc_entity_types.h"
#include "step/spare_blocks.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <typeindex>
#include <typeinfo>

namespace {

// Why a waiting record cannot be made, which the cache reader quotes in its refusal.
constexpr Reason_Text waiting_record_of_no_class{"txt_cache_waiting_record_of_no_class",
                                                 u"a waiting record of no class"};
constexpr Reason_Text damaged_property_record{"txt_cache_damaged_property_record",
                                              u"a damaged property record"};

// The tables that hold waiting properties now; a process holds one or two models at a time. The
// lock is recursive: a subtree being made makes its entities through the entity table.
std::recursive_mutex waiting_lock;
std::vector<Waiting_Properties*>& waiting_stores() {
    static std::vector<Waiting_Properties*> stores;
    return stores;
}

thread_local Waiting_Subtree_Sink* subtree_sink = nullptr;
// Set when a waiting entity's record turned out damaged on this thread.
thread_local bool waiting_record_failed = false;
// Waiting entities being made on this thread, one inside another: a record that refers to a
// waiting one makes it inside its own read. A cache of thousands of single values, each naming
// the one before as its unit, ran the reading thread's stack out; beyond the bound a look-up
// finds no entity, as a damaged record's would.
thread_local int waiting_makes_nested = 0;

// The sinks copy into chunks of this size (a larger block gets a chunk of its own).
constexpr std::size_t sink_chunk_bytes = 256 * 1024;

// The mark a slot keeps once its record turned out damaged: every later look-up finds no entity,
// and every subtree that shows it no properties.
Ifc_Node* const damaged_mark = reinterpret_cast<Ifc_Node*>(Ifc_Entity_Table::damaged_mark_bits);

Ifc_Tree_Node* subtree_mark(const Waiting_Subtree& subtree) {
    return reinterpret_cast<Ifc_Tree_Node*>(reinterpret_cast<std::uintptr_t>(&subtree) | 1);
}

bool holder_less(const Waiting_Subtree* a, const Waiting_Subtree* b) {
    return std::less<const Ifc_Tree_Node*>()(a->holder, b->holder);
}

// Whether a node hangs (at any depth) under root.
bool hangs_under(const Ifc_Tree_Node* node, const Ifc_Tree_Node* root) {
    const Smp_Node* n = node;
    while (n->parent() != nullptr)
        n = n->parent();
    return n == root && node != root;
}

// The model's tables, pool, cache sub-version and window on the entity table while a waiting
// record is made, put back afterwards. A global is written only when it differs: while the read
// runs its threads share them, equal.
class Make_Scope {
public:
    Make_Scope(Ifc_Entity_Table* table, Dptr_vct<Ifc_Tree_Node*>* nodes, bool set_nodes,
               KV::Strings_Pool* pool, int sub_version, const Entity_Record_Window& window)
        : table_(current_entity_table), nodes_(current_node_table), pool_(current_strings_pool),
          sub_version_(cache_sub_version), window_(current_entity_record_window()), set_nodes_(set_nodes) {
        if (current_entity_table != table) current_entity_table = table;
        if (set_nodes && current_node_table != nodes) current_node_table = nodes;
        if (pool != nullptr && current_strings_pool != pool) current_strings_pool = pool;
        if (cache_sub_version != sub_version) cache_sub_version = sub_version;
        set_entity_record_window(window.record_of_id != nullptr ? &window : nullptr);
    }
    ~Make_Scope() {
        set_entity_record_window(window_);
        if (cache_sub_version != sub_version_) cache_sub_version = sub_version_;
        if (current_strings_pool != pool_) current_strings_pool = pool_;
        if (set_nodes_ && current_node_table != nodes_) current_node_table = nodes_;
        if (current_entity_table != table_) current_entity_table = table_;
    }
    Make_Scope(const Make_Scope&) = delete;
    Make_Scope& operator=(const Make_Scope&) = delete;

private:
    Ifc_Entity_Table* table_;
    Dptr_vct<Ifc_Tree_Node*>* nodes_;
    KV::Strings_Pool* pool_;
    int sub_version_;
    const Entity_Record_Window* window_;
    bool set_nodes_;
};

} // namespace

bool waits_in_cache(int type_code) {
    if (type_code < 0 || type_code >= ifc_type_count) return false;
    // By the class each code makes, found when a read first meets the code: exact classes, as
    // the cache read's helpers choose theirs (a subclass may read more). A cache holds a few dozen
    // of the codes; the whole table made at once (an empty entity of every code) took the first
    // read's threads about 0.4 ms, each waiting for it in its first run. 0: not found yet, 1:
    // waits, 2: not; threads meeting a code together find the same.
    static std::array<std::atomic<std::uint8_t>, ifc_type_count> known{};
    std::atomic<std::uint8_t>& slot = known[static_cast<std::size_t>(type_code)];
    std::uint8_t state = slot.load(std::memory_order_relaxed);
    if (state == 0) {
        static const std::array<std::type_index, 5> classes = {
            typeid(Ifc_Property_Single_Value), typeid(Ifc_Property_Enumerated_Value),
            typeid(Ifc_Property_Bounded_Value), typeid(Ifc_Property_List_Value), typeid(Ifc_Property_Set)};
        const std::unique_ptr<Ifc_Node> entity(new_class_probe(type_code));
        bool waits = false;
        if (entity != nullptr) {
            const Ifc_Node& made = *entity;
            waits = std::find(classes.begin(), classes.end(), std::type_index(typeid(made))) != classes.end();
        }
        state = waits ? 1 : 2;
        slot.store(state, std::memory_order_relaxed);
    }
    return state == 1;
}

const std::uint8_t* Waiting_Subtree_Sink::copy(const std::uint8_t* data, std::uint32_t size) {
    if (chunk == nullptr || chunk_size - chunk_used < size) {
        const std::size_t wanted = std::max<std::size_t>(sink_chunk_bytes, size);
        if (room != nullptr) {
            chunk = room->room_for(wanted);
        } else {
            chunks.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(wanted));
            chunk = chunks.back().get();
        }
        chunk_size = wanted;
        chunk_used = 0;
    }
    std::uint8_t* at = chunk + chunk_used;
    std::memcpy(at, data, size);
    chunk_used += size;
    return at;
}

void set_waiting_subtree_sink(Waiting_Subtree_Sink* sink) noexcept {
    subtree_sink = sink;
}

Waiting_Subtree_Sink* waiting_subtree_sink() noexcept {
    return subtree_sink;
}

Waiting_Properties::Waiting_Properties(Ifc_Entity_Table& table, std::size_t runs, KV::Strings_Pool* pool,
                                       int sub_version)
    : table_(table), runs_(runs), pool_(pool), sub_version_(sub_version) {}

Waiting_Properties::~Waiting_Properties() {
    retire();
    for (void* block : room_blocks_)
        keep_spare_blocks(block, spare_block_bytes);
}

std::uint8_t* Waiting_Properties::room_for(std::size_t bytes) {
    if (bytes > spare_block_bytes / 4) {
        auto own = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
        const std::lock_guard hold(room_lock_);
        room_own_.push_back(std::move(own));
        return room_own_.back().get();
    }
    // Each cut starts on a word, as the heap's blocks did.
    const std::size_t cut = (bytes + 15) / 16 * 16;
    const std::lock_guard hold(room_lock_);
    if (room_blocks_.empty() || spare_block_bytes - room_used_ < cut) {
        room_blocks_.reserve(room_blocks_.size() + 1);
        void* block = take_spare_block();
        if (block == nullptr) {
            block = allocate_large_block(spare_block_bytes);
            if (large_pages_allowed()) advise_large_pages(block, spare_block_bytes);
        }
        room_blocks_.push_back(block);
        room_used_ = 0;
    }
    std::uint8_t* const at = static_cast<std::uint8_t*>(room_blocks_.back()) + room_used_;
    room_used_ += cut;
    return at;
}

Ifc_Node* Waiting_Properties::entity_mark(std::size_t run, std::size_t item) {
    return reinterpret_cast<Ifc_Node*>(std::uintptr_t{run} << 32 | std::uintptr_t{item} << 1 | 1);
}

void Waiting_Properties::adopt(Waiting_Subtree_Sink& sink) {
    for (Waiting_Subtree& subtree : sink.subtrees)
        subtree.owner = this;
    waiting_subtrees_ += sink.subtrees.size();
    subtrees_.push_back(std::make_unique<std::deque<Waiting_Subtree>>(std::move(sink.subtrees)));
    chunks_.push_back(std::move(sink.chunks));
    sink.subtrees.clear();
    sink.chunks.clear();
    sink.chunk = nullptr;
    sink.chunk_used = sink.chunk_size = 0;
}

bool Waiting_Properties::end_read() {
    reading_.store(false, std::memory_order_relaxed);
    return !damaged_while_reading_.load(std::memory_order_relaxed);
}

void Waiting_Properties::watch_records(const std::uint32_t* record_of_id, std::uint32_t ids) {
    record_of_id_ = record_of_id;
    ids_ = ids;
}

void Waiting_Properties::publish(std::unique_ptr<std::uint32_t[], decltype(&std::free)> record_of_id,
                                 std::uint32_t ids, Dptr_vct<Ifc_Tree_Node*>* nodes) {
    owned_records_ = std::move(record_of_id);
    record_of_id_ = owned_records_.get();
    ids_ = ids;
    nodes_ = nodes;
    const std::lock_guard lock(waiting_lock);
    if (!published_) waiting_stores().push_back(this);
    published_ = true;
}

Ifc_Node* Waiting_Properties::make_entity(Ifc_Node*& slot) {
    // No lock: while the read runs, its threads make entities side by side (a record that finds
    // a waiting one by id), and the first to put its entity in the slot wins.
    std::atomic_ref<Ifc_Node*> held(slot);
    Ifc_Node* const mark = held.load(std::memory_order_acquire);
    if (!is_waiting_entity(mark)) return mark;
    if (mark == damaged_mark) {
        waiting_record_failed = true;
        return nullptr;
    }
    const auto bits = reinterpret_cast<std::uintptr_t>(mark);
    const std::size_t run_index = bits >> 32;
    const std::size_t item = (bits & 0xFFFFFFFFu) >> 1;
    if (waiting_makes_nested >= max_reference_depth) {
        if (reading_.load(std::memory_order_relaxed))
            damaged_while_reading_.store(true, std::memory_order_relaxed);
        waiting_record_failed = true;
        return nullptr;
    }
    Ifc_Node* made = nullptr;
    if (run_index < runs_.size() && item < runs_[run_index].records.size() && runs_[run_index].bytes != nullptr) {
        const Entity_Run& run = runs_[run_index];
        const Entity_Record& record = run.records[item];
        try {
            const Entity_Record_Window window{record_of_id_, ids_, record.record};
            const Make_Scope scope(&table_, nodes_, false, pool_, sub_version_, window);
            std::unique_ptr<Ifc_Node> entity(new_empty_entity(record.type_code));
            if (entity == nullptr) throw Reason_Error(waiting_record_of_no_class);
            KvBuff bytes;
            bytes.attach(run.bytes + record.offset, record.size);
            KvBuff scratch;
            struct Nested {
                Nested() { ++waiting_makes_nested; }
                ~Nested() { --waiting_makes_nested; }
                Nested(const Nested&) = delete;
                Nested& operator=(const Nested&) = delete;
            } nested;
            entity->read_cache(bytes, scratch);
            made = entity.release();
        } catch (const std::exception&) {
            // While the read runs, a record that finds a damaged one by id fails the read (at its
            // end: an exception here would come out of any look-up), as the damaged record would
            // have. Later the entity is not there, as a damaged record never is.
            if (reading_.load(std::memory_order_relaxed))
                damaged_while_reading_.store(true, std::memory_order_relaxed);
            waiting_record_failed = true;
        }
    }
    Ifc_Node* expected = mark;
    if (held.compare_exchange_strong(expected, made != nullptr ? made : damaged_mark,
                                     std::memory_order_acq_rel))
        return made;
    delete made;
    // Another make of the slot came first (a thread beside this one, or a make of the same record
    // inside this one's read); when it found the record damaged, the slot holds the damaged mark,
    // which is no entity (the model cache's fuzz target with four reading helpers called a tree
    // node's entity through it).
    if (expected == damaged_mark) {
        waiting_record_failed = true;
        return nullptr;
    }
    return expected;
}

Waiting_Subtree* Waiting_Properties::find(const Ifc_Tree_Node* holder) {
    if (!sorted_) {
        by_holder_.clear();
        for (const auto& list : subtrees_)
            for (Waiting_Subtree& subtree : *list)
                by_holder_.push_back(&subtree);
        std::sort(by_holder_.begin(), by_holder_.end(), holder_less);
        sorted_ = true;
    }
    Waiting_Subtree key{const_cast<Ifc_Tree_Node*>(holder), nullptr, 0, 0};
    const auto it = std::lower_bound(by_holder_.begin(), by_holder_.end(), &key, holder_less);
    return it != by_holder_.end() && (*it)->holder == holder ? *it : nullptr;
}

void Waiting_Properties::make_subtree(Waiting_Subtree& subtree) {
    if (subtree.done) return;
    subtree.done = true;
    --waiting_subtrees_;
    subtree.holder->view_flags = static_cast<uint8_t>(subtree.holder->view_flags & ~node_properties_waiting);
    try {
        read_subtree(subtree);
    } catch (const std::exception&) {
        // A damaged record met late: the object shows no properties, and nothing of the subtree
        // is left half made (its nodes entered nowhere yet).
        while (auto* child = static_cast<Ifc_Tree_Node*>(subtree.holder->first_child()))
            delete_tree_node(child, false);
    }
}

void Waiting_Properties::read_subtree(Waiting_Subtree& subtree) {
    Deferred_Tree_Nodes made;
    {
        const Entity_Record_Window window{record_of_id_, ids_, subtree.last_record};
        const Make_Scope scope(&table_, nodes_, true, pool_, sub_version_, window);
        Deferred_Tree_Nodes* const saved = deferred_tree_nodes_of_thread();
        set_deferred_tree_nodes(&made);
        struct Restore {
            Deferred_Tree_Nodes* saved;
            ~Restore() { set_deferred_tree_nodes(saved); }
        } restore{saved};
        waiting_record_failed = false;
        KvBuff in;
        in.attach(subtree.block, subtree.size);
        // The root's record, read at the open.
        in.skip(1);
        KvBuff fields;
        in.read_buffer(fields);
        if (in.remaining() > 0 && *in.position() == tree_children_start) {
            in.skip(1);
            read_tree_node_children(subtree.holder, in, 0);
        }
        if (waiting_record_failed) {
            waiting_record_failed = false;
            throw Reason_Error(damaged_property_record);
        }
    }
    // Entered where the read would have kept them: where the slot holds this subtree's mark, or
    // a node of this subtree made before (the last of an id wins, as in the read).
    if (nodes_ == nullptr) return;
    Ifc_Tree_Node* const mark = subtree_mark(subtree);
    for (const Deferred_Tree_Nodes::Node& node : made.nodes) {
        if (node.step_id >= nodes_->count()) continue;
        Ifc_Tree_Node*& slot = (*nodes_)[node.step_id];
        if (slot == mark || (slot != nullptr && !is_waiting_node(slot) && hangs_under(slot, subtree.holder)))
            slot = node.node;
    }
}

void Waiting_Properties::make_all() {
    const std::lock_guard lock(waiting_lock);
    for (const auto& list : subtrees_)
        for (Waiting_Subtree& subtree : *list)
            if (!subtree.done) make_subtree(subtree);
    for (const Entity_Run& run : runs_) {
        if (run.bytes == nullptr) continue;
        for (const Entity_Record& record : run.records) {
            // The record's first block holds its id (checked when the run was made).
            std::uint32_t id = 0;
            std::memcpy(&id, run.bytes + record.offset + 4, 4);
            table_.at(static_cast<std::int32_t>(id));
        }
    }
}

std::size_t Waiting_Properties::waiting_count() const {
    const std::lock_guard lock(waiting_lock);
    std::size_t count = waiting_subtrees_;
    for (const Entity_Run& run : runs_) {
        if (run.bytes == nullptr) continue;
        for (const Entity_Record& record : run.records) {
            std::uint32_t id = 0;
            std::memcpy(&id, run.bytes + record.offset + 4, 4);
            if (table_.waits_at(static_cast<std::int32_t>(id))) ++count;
        }
    }
    return count;
}

void Waiting_Properties::forget_node_table() {
    const std::lock_guard lock(waiting_lock);
    nodes_ = nullptr;
}

void Waiting_Properties::retire() noexcept {
    const std::lock_guard lock(waiting_lock);
    std::erase(waiting_stores(), this);
    published_ = false;
    table_.clear_waiting_marks();
    if (nodes_ != nullptr)
        for (uint32_t id = 0; id < nodes_->count(); ++id)
            if (is_waiting_node((*nodes_)[id])) (*nodes_)[id] = nullptr;
    nodes_ = nullptr;
    for (const auto& list : subtrees_)
        for (Waiting_Subtree& subtree : *list)
            subtree.done = true;
    waiting_subtrees_ = 0;
}

void make_waiting_subtree(Ifc_Tree_Node* holder) {
    const std::lock_guard lock(waiting_lock);
    for (Waiting_Properties* store : waiting_stores())
        if (Waiting_Subtree* subtree = store->find(holder)) {
            store->make_subtree(*subtree);
            return;
        }
    holder->view_flags = static_cast<uint8_t>(holder->view_flags & ~node_properties_waiting);
}

void forget_waiting_subtree(const Ifc_Tree_Node* holder) noexcept {
    const std::lock_guard lock(waiting_lock);
    for (Waiting_Properties* store : waiting_stores())
        if (Waiting_Subtree* subtree = store->find(holder)) {
            if (!subtree->done) --store->waiting_subtrees_;
            subtree->done = true;
            return;
        }
}

Ifc_Tree_Node* resolve_waiting_node(Dptr_vct<Ifc_Tree_Node*>& table, std::uint32_t id) {
    const std::lock_guard lock(waiting_lock);
    Ifc_Tree_Node* slot = table[id];
    if (!is_waiting_node(slot)) return slot;
    auto* subtree =
        reinterpret_cast<Waiting_Subtree*>(reinterpret_cast<std::uintptr_t>(slot) & ~std::uintptr_t{1});
    if (!subtree->done && subtree->owner != nullptr) subtree->owner->make_subtree(*subtree);
    // Made (its node entered), or gone: the mark goes either way.
    if (is_waiting_node(table[id])) table[id] = nullptr;
    return table[id];
}

void make_waiting_properties(Ifc_Entity_Table& table) {
    if (table.waiting) table.waiting->make_all();
}
