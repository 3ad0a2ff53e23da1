#include "model/registry/ifc_entity_registry.h"

#include "model/registry/ifc_creator_tables.h"
#include "model/registry/ifc_entity_table.h"
#include "model/registry/parallel_entity_creation.h"

#include "core/hashes.h"
#include "core/kv_buff.h"
#include "core/strings_pool.h"
#include "platform/unicode_string.h"
#include "step/generated/ifc_entity_types.h"
#include "step/step_entity.h"
#include "step/step_record_table.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// Records whose constructors are running, innermost last. Entities are built on the loading
// thread (the threads of create_independent_entities never make one through here); the list
// stays short (it is the nesting depth). A fixed array: every entity made passes through here.
struct Records_In_Construction {
    uint32_t ids[max_reference_depth];
    int depth;
};
constinit Records_In_Construction in_construction{};

struct Construction_Guard {
    explicit Construction_Guard(uint32_t id) { in_construction.ids[in_construction.depth++] = id; }
    ~Construction_Guard() { --in_construction.depth; }
    Construction_Guard(const Construction_Guard&) = delete;
    Construction_Guard& operator=(const Construction_Guard&) = delete;
};

bool in_construction_now(uint32_t id) {
    return std::find(in_construction.ids, in_construction.ids + in_construction.depth, id) !=
           in_construction.ids + in_construction.depth;
}

bool refuses_nested_creation(uint32_t id) {
    return in_construction.depth >= max_reference_depth || in_construction_now(id);
}

uint64_t mapping_cycle_cuts = 0;

// References refused because they close a cycle, and entities handed out that lie on one: an
// entity made while this count grows names itself through what it references, and is marked so
// (Ifc_Node::in_reference_cycle). Cycles are cut where they close, so that every entity names
// only entities made before it: a composite curve listing itself among its segments keeps the
// segment without its parent, and a sweep along it swept what was left.
uint64_t reference_cycle_marks = 0;

// Until a cycle is cut no entity is marked, and the entity found is not read: most lookups of a
// load find an entity made long before, whose memory is cold.
Ifc_Node* handed_out(Ifc_Node* found) {
    if (reference_cycle_marks != 0 && found->in_reference_cycle) ++reference_cycle_marks;
    return found;
}

bool is_mapping_record(int code) {
    return code == IfcMappedItem || code == IfcRepresentationMap || code == IfcShapeRepresentation;
}

// The nesting at which a record's references are made before it, deepest first, instead of by
// its constructor: two levels below the bound, so that what each of them makes is made at most
// one level deeper. A chain of records each naming the next (boolean results each the first
// operand of the next, 1,500 of them in 60 KB) was cut there, its lower part left out of its
// product without a word.
constexpr int references_first_depth = max_reference_depth - 2;
bool making_references_first = false;

// Makes the entities of the records `root` references, and of those they reference, before
// `root`, each after all it references (depth first by a loop), so that every constructor finds
// what it names made. A record being made (in construction or on the walk: a cycle) is left to
// the constructor that names it, which refuses it as before; so are records without a class.
// The walk holds at most the references of the records on its path.
void make_references_first(const Step_Entity& root) {
    const Step_Record_Table* records = step_record_table;
    if (records == nullptr) return;
    const uint32_t count = records->count();
    struct Frame {
        uint32_t id;
        std::size_t first, next;
    };
    std::vector<Frame> path;
    std::vector<uint32_t> refs;
    std::unordered_set<uint32_t> on_path;
    const auto open = [&](uint32_t id, const Step_Entity& record) {
        on_path.insert(id);
        const std::size_t first = refs.size();
        collect_record_references(record, refs);
        path.push_back(Frame{id, first, first});
    };
    const bool before = std::exchange(making_references_first, true);
    struct Restore {
        bool value;
        ~Restore() { making_references_first = value; }
    } restore{before};
    open(root.id, root);
    while (!path.empty()) {
        Frame& top = path.back();
        if (top.next < refs.size()) {
            const uint32_t child = refs[top.next++];
            const Step_Entity* record = child < count ? records->at(child) : nullptr;
            if (record == nullptr || on_path.count(child) != 0 ||
                current_entity_table->at(static_cast<int32_t>(child)) != nullptr)
                continue;
            const int code = record->type_code;
            if (code < 0 || code >= ifc_type_count || record_creator_table[code] == nullptr ||
                in_construction_now(child))
                continue;
            open(child, *record);
            continue;
        }
        const uint32_t id = top.id;
        refs.resize(top.first);
        path.pop_back();
        on_path.erase(id);
        if (id != root.id) create_or_find_entity(records->at(id));
    }
}

} // namespace

Ifc_Node* create_or_find_entity(const Step_Entity* record) {
    if (record == nullptr || current_entity_table == nullptr) return nullptr;
    if (making_independent_entities()) return made_independent_entity(*record);
    const auto id = static_cast<int32_t>(record->id);
    if (Ifc_Node* found = current_entity_table->at(id)) return handed_out(found);
    const int code = record->type_code;
    const Ifc_Record_Creator create =
        code >= 0 && code < ifc_type_count ? record_creator_table[code] : nullptr;
    if (create == nullptr) return nullptr;
    if (refuses_nested_creation(record->id)) {
        if (in_construction_now(record->id)) {
            ++reference_cycle_marks;
            if (is_mapping_record(code)) ++mapping_cycle_cuts;
        }
        return nullptr;
    }
    if (in_construction.depth == references_first_depth && !making_references_first) {
        make_references_first(*record);
        if (Ifc_Node* found = current_entity_table->at(id)) return handed_out(found);
    }
    std::unique_ptr<Ifc_Node> entity;
    {
        const uint64_t marks = reference_cycle_marks;
        Construction_Guard guard(record->id);
        entity.reset(create(*record));
        if (entity != nullptr && reference_cycle_marks != marks) entity->in_reference_cycle = true;
    }
    if (entity == nullptr) return nullptr;
    // Mostly the slot of the record's id is in the table and still empty (nothing nested made
    // it): stored there as register_entity would store it, without its checks and calls (a tenth
    // of houten kozijnen's entities stage, 124,000 entities).
    Ifc_Entity_Table& table = *current_entity_table;
    if (entity->id == id && static_cast<uint32_t>(id) < table.count() && table.made_at(id) == nullptr &&
        !table.marked_at(id)) {
        table.put_made(id, entity.get());
        return entity.release();
    }
    if (!register_entity(entity.get())) return current_entity_table->at(id);
    return entity.release();
}

uint64_t mapping_cycles_cut() {
    return mapping_cycle_cuts;
}

Ifc_Node* entity_of_attribute(const Step_Entity& record, uint32_t i) {
    // An attribute that names no record (a property's or a quantity's unit left unset, mostly)
    // is answered here, without the record's lookup and the entity's.
    if (record.get_reference_id(i) <= 0) return nullptr;
    return create_or_find_entity(record.get_referenced_record(i));
}

Ifc_Node* entity_of_step_id(int32_t id) {
    if (id <= 0 || step_record_table == nullptr) return nullptr;
    if (making_independent_entities())
        return create_or_find_entity(step_record_table->at(static_cast<uint32_t>(id)));
    if (Ifc_Node* found = entity_by_id(id)) return handed_out(found);
    return create_or_find_entity(step_record_table->at(static_cast<uint32_t>(id)));
}

uint32_t reference_list_count(const Step_Entity& record, uint32_t i) {
    return record.list_count(i);
}

Ifc_Node* entity_of_list_item(const Step_Entity& record, uint32_t i, uint32_t j) {
    return entity_of_step_id(record.get_list_reference_id(i, j));
}

Ifc_Node* new_empty_entity(int type_code) {
    if (type_code < 0 || type_code >= ifc_type_count) return nullptr;
    const Ifc_Empty_Creator create = empty_creator_table[type_code];
    if (create == nullptr) return nullptr;
    Ifc_Node* entity = create(static_cast<int16_t>(type_code));
    entity->type_code = static_cast<int16_t>(type_code);
    return entity;
}

Ifc_Node* new_class_probe(int type_code) {
    return type_code == IfcMapConversion ? nullptr : new_empty_entity(type_code);
}

namespace {

// Entities whose records are being written, innermost last. An entity is marked visited only once
// its record is out, so a reference back to one of them (a product's property node names the
// product) would otherwise start its record again without end. Cache writing runs on one thread.
std::vector<const Ifc_Node*>& entities_being_written() {
    static std::vector<const Ifc_Node*> entities;
    return entities;
}

// The record buffers of the entities being written, one a depth, kept from one record to the
// next so that a record's fields go into room already there. A buffer grown past a mebibyte (a
// large mesh) is given back after its record.
std::vector<std::unique_ptr<KvBuff>>& record_buffers() {
    static std::vector<std::unique_ptr<KvBuff>> buffers;
    return buffers;
}
constexpr std::uint32_t kept_record_room = 1u << 20;

// Records of a chain of references (classification references naming their parent, mapped items
// over maps over representations, a cache's records naming one another) are written one inside
// the other's call up to this depth; a deeper chain, which a file or a cache can make as long as
// it likes, is written by a loop over a stack of its own (Deep_Records_Writer), in the same order.
constexpr std::size_t nested_records_at_most = 256;

// The entities being written by such loops, found without a walk.
std::unordered_set<const Ifc_Node*>& deep_entities_being_written() {
    static std::unordered_set<const Ifc_Node*> entities;
    return entities;
}

// While set, write_referenced_entity lists the entities a record names here instead of writing
// them: a record's names are found by making it once into a buffer that is thrown away.
std::vector<Ifc_Node*>* names_being_listed = nullptr;

bool being_written(const Ifc_Node* entity) {
    const std::vector<const Ifc_Node*>& nested = entities_being_written();
    if (std::find(nested.begin(), nested.end(), entity) != nested.end()) return true;
    const std::unordered_set<const Ifc_Node*>& deep = deep_entities_being_written();
    return !deep.empty() && deep.count(entity) != 0;
}

void list_named_entities(Ifc_Node* entity, KvBuff& scratch, std::vector<Ifc_Node*>& names) {
    names.clear();
    KvBuff thrown_away;
    names_being_listed = &names;
    struct Reset {
        ~Reset() { names_being_listed = nullptr; }
    } reset;
    entity->write_cache(thrown_away, scratch, -1);
}

// Writes an entity's record after the records of all it names, depth first, as the nested calls
// do: each entity's names are listed when it is met, and the next name neither written nor being
// written is met next; an entity whose names are all out is written (its own calls then find them
// written and return). What a record names is therefore out before it at any depth, and the
// records come in the order the nested calls would write them.
class Deep_Records_Writer {
public:
    Deep_Records_Writer(KvBuff& scratch, int file) : scratch_(scratch), file_(file) {}
    Deep_Records_Writer(const Deep_Records_Writer&) = delete;
    Deep_Records_Writer& operator=(const Deep_Records_Writer&) = delete;
    ~Deep_Records_Writer() {
        std::unordered_set<const Ifc_Node*>& deep = deep_entities_being_written();
        for (const Level& level : levels_)
            deep.erase(level.entity);
    }

    void write(Ifc_Node* first) {
        enter(first);
        while (!levels_.empty()) {
            Ifc_Node* next = nullptr;
            for (Level& top = levels_.back(); next == nullptr && top.next < top.names.size();) {
                Ifc_Node* name = top.names[top.next++];
                if (name != nullptr && !name->visited && !being_written(name)) next = name;
            }
            if (next != nullptr) {
                enter(next);
                continue;
            }
            Ifc_Node* entity = levels_.back().entity;
            record_.clear();
            entity->write_cache(record_, scratch_, file_);
            entity->write_cache_record(file_, record_);
            deep_entities_being_written().erase(entity);
            levels_.pop_back();
        }
    }

private:
    struct Level {
        Ifc_Node* entity;
        std::vector<Ifc_Node*> names;
        std::size_t next = 0;
    };
    void enter(Ifc_Node* entity) {
        levels_.push_back(Level{entity, {}, 0});
        deep_entities_being_written().insert(entity);
        list_named_entities(entity, scratch_, levels_.back().names);
    }

    KvBuff& scratch_;
    int file_;
    std::vector<Level> levels_;
    KvBuff record_;
};

// The nested renumbers on this thread, and how deep they may go before a loop takes over.
thread_local int nested_renumbers = 0;
constexpr int nested_renumbers_at_most = 256;
// While set, renumber_referenced lists the entity here instead of renumbering it.
thread_local std::vector<Ifc_Node*>* renumber_names_listed = nullptr;
// While a loop renumbers, the entities on its stack (a cycle back to one is passed); a name
// renumbered already is passed then too, not walked again.
thread_local const std::unordered_set<const Ifc_Node*>* renumber_stack = nullptr;

void list_renumbered_names(Ifc_Node* entity, Ifc_Entity_Table& target, Ifc_Entity_Table& source,
                           std::vector<Ifc_Node*>& names) {
    names.clear();
    renumber_names_listed = &names;
    struct Reset {
        ~Reset() { renumber_names_listed = nullptr; }
    } reset;
    entity->renumber(target, source);
}

// Renumbers what an entity names before the entity, depth first, as the nested calls do but by a
// loop: each entity's names are listed (its renumber called to list them) when it is met, the next
// name not renumbered and not on the stack is met next, and an entity whose names are all done is
// renumbered (its own calls then find them done). The ids therefore come in the order the nested
// calls give them, but for what an entity's renumber does besides naming (its property rows), which
// comes after all its names here.
void renumber_deep(Ifc_Node* first, Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    struct Level {
        Ifc_Node* entity;
        std::vector<Ifc_Node*> names;
        std::size_t next = 0;
    };
    std::vector<Level> levels;
    std::unordered_set<const Ifc_Node*> on_stack;
    const auto enter = [&](Ifc_Node* entity) {
        on_stack.insert(entity);
        levels.push_back(Level{entity, {}, 0});
        list_renumbered_names(entity, target, source, levels.back().names);
    };
    struct Restore {
        int nesting;
        const std::unordered_set<const Ifc_Node*>* stack;
        ~Restore() {
            nested_renumbers = nesting;
            renumber_stack = stack;
        }
    } restore{nested_renumbers, renumber_stack};
    renumber_stack = &on_stack;
    enter(first);
    while (!levels.empty()) {
        Ifc_Node* next = nullptr;
        for (Level& top = levels.back(); next == nullptr && top.next < top.names.size();) {
            Ifc_Node* name = top.names[top.next++];
            if (name != nullptr && !name->visited && on_stack.count(name) == 0) next = name;
        }
        if (next != nullptr) {
            enter(next);
            continue;
        }
        Ifc_Node* entity = levels.back().entity;
        nested_renumbers = 0;
        entity->renumber(target, source);
        levels.pop_back();
        on_stack.erase(entity);
    }
}

} // namespace

bool renumber_lists_names() {
    return renumber_names_listed != nullptr;
}

void renumber_referenced(Ifc_Node* entity, Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (entity == nullptr) return;
    if (renumber_names_listed != nullptr) {
        renumber_names_listed->push_back(entity);
        return;
    }
    if (renumber_stack != nullptr && (entity->visited || renumber_stack->count(entity) != 0)) return;
    if (nested_renumbers < nested_renumbers_at_most) {
        ++nested_renumbers;
        struct Pop {
            ~Pop() { --nested_renumbers; }
        } pop;
        entity->renumber(target, source);
        return;
    }
    if (!entity->visited) renumber_deep(entity, target, source);
}

void write_referenced_entity(Ifc_Node* entity, KvBuff& scratch, int file) {
    if (names_being_listed != nullptr) {
        if (entity != nullptr) names_being_listed->push_back(entity);
        return;
    }
    if (entity == nullptr || entity->visited) return;
    if (being_written(entity)) return;
    std::vector<const Ifc_Node*>& writing = entities_being_written();
    if (writing.size() >= nested_records_at_most || !deep_entities_being_written().empty()) {
        Deep_Records_Writer(scratch, file).write(entity);
        return;
    }
    writing.push_back(entity);
    struct Pop {
        std::vector<const Ifc_Node*>& list;
        ~Pop() { list.pop_back(); }
    } pop{writing};
    std::vector<std::unique_ptr<KvBuff>>& buffers = record_buffers();
    const std::size_t depth = writing.size() - 1;
    while (buffers.size() <= depth)
        buffers.push_back(std::make_unique<KvBuff>());
    KvBuff& record = *buffers[depth];
    record.clear();
    entity->write_cache(record, scratch, file);
    entity->write_cache_record(file, record);
    if (record.capacity() > kept_record_room) buffers[depth] = std::make_unique<KvBuff>();
}

Ifc_Node* entity_by_cached_id(uint32_t id) {
    if (id == 0 || id > static_cast<uint32_t>(max_entity_id)) return nullptr;
    return entity_by_id(static_cast<int32_t>(id));
}

void write_item_id_list(const Ifc_Node* const* items, uint32_t count, KvBuff& record) {
    record.write_int(static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i)
        record.write_int(items[i] == nullptr ? 0 : items[i]->id);
}

void read_item_id_list(KvBuff& record, Dptr_vct<Ifc_Node*>& found) {
    const int32_t count = record.read_int_or(0);
    // Each id is read (and bounds-checked) before anything is appended, so a count
    // larger than the data throws without reserving room for it.
    for (int32_t i = 0; i < count; ++i) {
        Ifc_Node* entity = entity_by_cached_id(static_cast<uint32_t>(record.read_int()));
        if (entity != nullptr) found.add(entity);
    }
}

namespace {

// Texts of records are copied out (they may be unaligned) into this much room on the stack; only
// longer ones take the heap. A cache holds hundreds of thousands of short names and values.
constexpr std::size_t local_text_units = 256;

// Copies the UTF-16 units at bytes (unaligned) to text up to the first zero or `units` of them,
// and hashes them as the pool does, in one pass: the units counted. A reading of a text walked it
// three times before (its end, its copy, its hash).
std::size_t copy_and_hash(const std::uint8_t* bytes, std::size_t units, char16_t* text, std::uint64_t& hash) {
    std::uint64_t h = fnv_offset_basis_32;
    std::size_t n = 0;
    for (; n < units; ++n) {
        char16_t unit;
        std::memcpy(&unit, bytes + 2 * n, sizeof unit);
        if (unit == 0) break;
        text[n] = unit;
        h = (h * fnv_prime_32) ^ static_cast<std::uint64_t>(unit);
    }
    hash = h;
    return n;
}

Pooled_Text pool_text(const char16_t* text, std::size_t length, std::uint64_t hash, bool seldom_repeated) {
    if (length == 0) return nullptr;
    KV::Strings_Pool& pool = *current_strings_pool;
    const int n = static_cast<int>(length);
    return seldom_repeated ? pool.add_seldom_repeated(text, n, hash) : pool.add_with_hash(text, n, hash);
}

// The text of at most `units` units at bytes, up to its first zero, pooled; null when empty.
Pooled_Text pool_copied_text(const std::uint8_t* bytes, std::size_t units, bool seldom_repeated) {
    char16_t local[local_text_units];
    std::u16string longer;
    char16_t* text = local;
    if (units > local_text_units) {
        longer.resize(units);
        text = longer.data();
    }
    std::uint64_t hash = 0;
    const std::size_t length = copy_and_hash(bytes, units, text, hash);
    return pool_text(text, length, hash, seldom_repeated);
}

Pooled_Text read_zero_terminated_text(KvBuff& record, bool seldom_repeated) {
    const std::uint32_t left = record.remaining();
    if (left < 2) return nullptr;
    const std::uint8_t* start = record.position();
    const std::size_t units = left / 2;
    char16_t local[local_text_units];
    std::uint64_t hash = 0;
    const std::size_t length = copy_and_hash(start, std::min(units, local_text_units), local, hash);
    if (length < std::min(units, local_text_units)) {
        record.skip(static_cast<std::uint32_t>(2 * length + 2));
        return pool_text(local, length, hash, seldom_repeated);
    }
    // Longer than the room on the stack, or not ended before the data (which throws, the record
    // left as it was).
    record.read_wstr();
    return pool_copied_text(start, static_cast<std::size_t>(record.position() - start) / 2 - 1,
                            seldom_repeated);
}

} // namespace

Pooled_Text read_pooled_text(KvBuff& record) {
    const uint16_t bytes = record.read_ushort();
    if (bytes == 0) return nullptr;
    const std::uint8_t* start = record.position();
    record.skip(bytes);
    return pool_copied_text(start, bytes / 2, false);
}

void write_pooled_text(KvBuff& record, Pooled_Text text) {
    record.write_counted_wstr(text);
}

// The text in the record may be unaligned: it is copied out before it is interned.
Pooled_Text read_interned_wstr(KvBuff& record) {
    return read_zero_terminated_text(record, false);
}

Pooled_Text read_interned_id_wstr(KvBuff& record) {
    return read_zero_terminated_text(record, true);
}

Pooled_Text pooled_or_null(Pooled_Text text) {
    return text == nullptr || text[0] == u'\0' ? nullptr : text;
}

Pooled_Text join_step_text_list(const Step_Entity& record, uint32_t i) {
    // Lists of labels (address lines, numbers, names) become one text of lines.
    const uint32_t count = record.list_count(i);
    std::u16string joined;
    for (uint32_t j = 0; j < count; ++j) {
        if (j > 0) joined += u"\r\n";
        if (const char16_t* text = record.get_list_string(i, j)) joined += text;
    }
    if (joined.empty()) return nullptr;
    return current_strings_pool->add(joined.c_str(), static_cast<int>(joined.size()));
}

void write_short_block(KvBuff& record, int16_t value) {
    Kv_Record_Block block;
    block.write_short(value);
    record.write_buffer(block);
}

int16_t read_short_block(KvBuff& record, KvBuff& scratch) {
    record.read_buffer(scratch);
    return scratch.read_short();
}

int16_t read_short_block_or(KvBuff& record, KvBuff& scratch, int16_t fallback) {
    record.read_buffer(scratch);
    return scratch.read_short_or(fallback);
}

namespace {

constexpr unsigned reader_text_memo_bits = 13;

} // namespace

// Direct-mapped by the pointer: a slot holds the last text met there.
struct Reader_Text_Memo::Table {
    struct Entry {
        const char16_t* reader = nullptr;
        Pooled_Text pooled = nullptr;
    };
    KV::Strings_Pool* pool = nullptr;
    std::unique_ptr<Entry[]> entries = std::make_unique<Entry[]>(std::size_t{1} << reader_text_memo_bits);
};

namespace {

thread_local Reader_Text_Memo::Table* active_reader_text_memo = nullptr;

} // namespace

Reader_Text_Memo::Reader_Text_Memo() {
    if (active_reader_text_memo != nullptr) return;
    owned_ = new Table;
    owned_->pool = current_strings_pool;
    active_reader_text_memo = owned_;
}

Reader_Text_Memo::~Reader_Text_Memo() {
    if (owned_ == nullptr) return;
    active_reader_text_memo = nullptr;
    delete owned_;
}

Pooled_Text pooled_reader_text(const char16_t* reader_text, std::uint64_t pool_hash) {
    Reader_Text_Memo::Table* memo = active_reader_text_memo;
    if (memo == nullptr || memo->pool != current_strings_pool || reader_text == nullptr ||
        reader_text[0] == 0)
        return current_strings_pool->add_hashed(reader_text, pool_hash);
    const auto bits = reinterpret_cast<std::uintptr_t>(reader_text);
    auto& entry = memo->entries[static_cast<std::size_t>((std::uint64_t{bits} * 0x9E3779B97F4A7C15ull) >>
                                                         (64 - reader_text_memo_bits))];
    if (entry.reader == reader_text) return entry.pooled;
    const Pooled_Text pooled = current_strings_pool->add_hashed(reader_text, pool_hash);
    entry.reader = reader_text;
    entry.pooled = pooled;
    return pooled;
}

Pooled_Text pooled_reader_text(const char16_t* reader_text) {
    return pooled_reader_text(reader_text, 0);
}

Pooled_Text pooled_string_of(const Step_Entity& record, uint32_t i) {
    const Step_Param* p = step_param_at(record.params, i);
    const char16_t* text = p != nullptr ? p->string() : nullptr;
    if (text == nullptr || text[0] == 0 || current_strings_pool == nullptr) return nullptr;
    return pooled_reader_text(text, p->string_pool_hash());
}
