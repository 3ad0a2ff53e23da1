#include "project/cache_held_rows.h"

#include "core/dptr_vct.h"
#include "core/kv_buff.h"
#include "core/kv_file.h"
#include "core/text_reason.h"
#include "model/core/ifc_entity_cast.h"
#include "model/core/ifc_roots.h"
#include "model/product/ifc_tree_node.h"
#include "model/registry/held_rows.h"
#include "model/registry/ifc_entity_registry.h"
#include "model/registry/ifc_entity_table.h"
#include "project/Storage_bim.h"
#include "step/step_param.h"
#include "trees/ifc_tree.h"
#include "trees/property_filling.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr Reason_Text held_rows_damaged{"txt_cache_held_rows_damaged", u"held rows that do not check"};

// A record as the item keeps it: the operation, the set and caption indices and the value kind,
// then eight bytes of value (a number's bits, a text's place in the item's table, a flag).
constexpr uint32_t record_bytes = 12;
constexpr std::size_t text_slots = held_caption_count + held_set_count;

// A run as the item keeps it. In the second layout each names its maker (0 for a run of
// records), the maker's flags (sorted, renumbered) and the places its sets go to (0 for records).
struct Cached_Run {
    uint32_t object_id;
    uint32_t first_id;
    uint32_t ids;
    uint8_t maker = 0;
    uint8_t flags = 0;
    uint32_t at = 0;
    uint32_t group_at = 0;
    Ifc_Tree_Node* holder = nullptr;
    Ifc_Object* object = nullptr;
};

constexpr uint32_t first_layout_run_bytes = 12;
constexpr uint32_t run_bytes = 22;
constexpr uint8_t maker_sorted = 1;
constexpr uint8_t maker_renumbered = 2;

// The texts of the rows, numbered in the order first met.
class Text_Table {
public:
    uint32_t number_of(const char16_t* text) {
        const auto [at, added] = numbers_.try_emplace(text, static_cast<uint32_t>(texts_.size()));
        if (added) texts_.push_back(text);
        return at->second;
    }
    const std::vector<const char16_t*>& texts() const { return texts_; }

private:
    std::unordered_map<const char16_t*, uint32_t> numbers_;
    std::vector<const char16_t*> texts_;
};

void write_record(KvBuff& out, const Held_Row& row, Text_Table& texts) {
    const uint8_t head[4] = {static_cast<uint8_t>(row.op), row.set, row.caption, row.kind};
    out.write_bytes(head, 4);
    uint8_t value[8] = {};
    if (row.op == Held_Row::measure_row) {
        std::memcpy(value, &row.number, 8);
    } else if (row.op == Held_Row::text_row) {
        const uint32_t number = texts.number_of(row.text);
        std::memcpy(value, &number, 4);
    } else if (row.op == Held_Row::bool_row) {
        value[0] = row.flag;
    }
    out.write_bytes(value, 8);
}

// A number kind that a measure row may hold: one whose value is the number itself.
bool measure_kind(uint8_t kind) {
    return payload_form(kind) == Payload_Form::real && kind != 13 && kind != 19;
}

// Each run's records make its rows as make_rows_now would, without a failure: a set started before
// each row of it, indices inside the texts, text numbers inside the table, flags of 0 or 1.
bool records_check(const uint8_t* records, uint32_t ids, const Held_Row_Texts& texts, uint32_t text_count) {
    bool started[held_set_count] = {};
    for (uint32_t k = 0; k < ids; ++k) {
        const uint8_t* r = records + std::size_t{k} * record_bytes;
        const uint8_t op = r[0], set = r[1], caption = r[2], kind = r[3];
        if (set >= held_set_count || caption >= held_caption_count) return false;
        if (op == Held_Row::set_start) {
            if (texts.sets[set].text == nullptr) return false;
            started[set] = true;
            continue;
        }
        if (!started[set] || texts.captions[caption].text == nullptr) return false;
        uint32_t number = 0;
        std::memcpy(&number, r + 4, 4);
        if (op == Held_Row::text_row) {
            if (number >= text_count) return false;
        } else if (op == Held_Row::measure_row) {
            if (!measure_kind(kind)) return false;
        } else if (op == Held_Row::bool_row) {
            if (r[4] > 1) return false;
        } else {
            return false;
        }
    }
    return true;
}

Held_Row held_row_of(const uint8_t* r, const std::vector<const char16_t*>& texts) {
    Held_Row row{};
    row.op = static_cast<Held_Row::Op>(r[0]);
    row.set = r[1];
    row.caption = r[2];
    row.kind = r[3];
    if (row.op == Held_Row::measure_row) {
        std::memcpy(&row.number, r + 4, 8);
    } else if (row.op == Held_Row::text_row) {
        uint32_t number = 0;
        std::memcpy(&number, r + 4, 4);
        row.text = texts[number];
    } else if (row.op == Held_Row::bool_row) {
        row.flag = r[4];
    }
    return row;
}

// The object whose property node the run's rows go under, when it is one they may: the one its
// own record brought, hanging in no tree.
Ifc_Object* holding_object(Ifc_Tree& model, uint32_t object_id) {
    if (object_id == 0 || object_id >= model.entities.count()) return nullptr;
    auto* object = entity_cast<Ifc_Object>(model.entities.made_at(static_cast<int32_t>(object_id)));
    if (object == nullptr || object->property_node == nullptr) return nullptr;
    const Ifc_Tree_Node* holder = object->property_node;
    if (holder->parent() != nullptr || holder->tree() != nullptr) return nullptr;
    return object;
}

// The parameters of a maker's " Profile" sets: a count of sets, each a count of parameters and
// each parameter its name and value.
void write_profiles(KvBuff& out, const Held_Profiles& profiles) {
    out.write_uint(static_cast<uint32_t>(profiles.size()));
    for (const Ifc_Parameter_Map& parameters : profiles) {
        out.write_uint(static_cast<uint32_t>(parameters.size()));
        for (const auto& [name, value] : parameters) {
            out.write_cstr(name.c_str());
            value.write_cache(out);
        }
    }
}

// Read as written, every count against the bytes left (a name takes its zero, a value its
// block's count and kind at least); null when they do not read so.
std::shared_ptr<const Held_Profiles> read_profiles(KvBuff& in) {
    auto profiles = std::make_shared<Held_Profiles>();
    const uint32_t sets = in.read_uint();
    if (sets > in.remaining() / 4) return nullptr;
    profiles->resize(sets);
    std::string name;
    for (Ifc_Parameter_Map& parameters : *profiles) {
        const uint32_t count = in.read_uint();
        if (count > in.remaining() / 6) return nullptr;
        for (uint32_t k = 0; k < count; ++k) {
            in.read_ansistring(name);
            Ifc_Value value;
            value.read_cache(in);
            // Names come once each, in order, as a map gives them.
            if (!parameters.empty() && !(parameters.rbegin()->first < name)) return nullptr;
            parameters.emplace_hint(parameters.end(), name, value);
        }
    }
    return profiles;
}

// The run's maker for its object, when the item names one that makes rows of it and that would
// take the run's ids, made of the object as read and the profiles the item gave: false
// otherwise. A run of records names none.
bool maker_checks(const Cached_Run& run, KV::Strings_Pool* pool,
                  std::shared_ptr<const Held_Profiles> profiles, Held_Maker& made) {
    if (run.maker == 0) return run.flags == 0 && run.at == 0 && run.group_at == 0 && profiles == nullptr;
    if (profiles == nullptr || (run.flags & ~(maker_sorted | maker_renumbered)) != 0) return false;
    if (!left_sets_maker(static_cast<Left_Sets_Maker>(run.maker), run.object, pool, run.at, run.group_at,
                         (run.flags & maker_sorted) != 0, (run.flags & maker_renumbered) != 0,
                         std::move(profiles), made))
        return false;
    return left_sets_ids(made) == run.ids;
}

// Every id of the runs free in the entity table and inside both tables, the runs apart and inside
// the range. A node table slot may hold a node already, or a waiting subtree's mark: a subtree's
// nodes may name an id that a held row takes (AC11's do, in the loaded model as in the one read),
// and the row's node takes the slot over when it is made, as at the load (the table owns nothing).
bool ids_free(Ifc_Tree& model, const std::vector<Cached_Run>& runs, uint32_t first, uint32_t last) {
    // The runs' ranges alone in the order of their ids: a run is five times their size.
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    ranges.reserve(runs.size());
    bool in_order = true;
    for (const Cached_Run& run : runs) {
        in_order = in_order && (ranges.empty() || ranges.back().first <= run.first_id);
        ranges.emplace_back(run.first_id, run.ids);
    }
    // (A cache writes its runs in the order held, which is mostly that of their ids.)
    if (!in_order)
        std::sort(ranges.begin(), ranges.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
    uint64_t next = first;
    const Dptr_vct<Ifc_Tree_Node*>& nodes = model.nodes;
    // The rows' ids mostly follow the entities', in pages of the table no entity touched: those are
    // passed over unread (the roof grid's 100,000 ids, some 200 pages mapped for the reads alone).
    const detail::Dptr_Pages_Had pages = model.entities.slot_pages(
        first, static_cast<uint32_t>(std::min<uint64_t>(uint64_t{last} + 1, UINT32_MAX)));
    for (const auto& [first_id, ids] : ranges) {
        const uint64_t end = uint64_t{first_id} + ids;
        if (ids == 0 || first_id < next || end > uint64_t{last} + 1) return false;
        if (end > model.entities.count() || end > nodes.count()) return false;
        if (!model.entities.empty_in(first_id, static_cast<uint32_t>(end), pages)) return false;
        next = end;
    }
    return true;
}

} // namespace

void write_held_rows_item(int handle, Ifc_Tree& model, const Held_Row_Holders& holders) {
    Held_Rows* held = model.entities.held_rows.get();
    if (held == nullptr || !held->holds_any()) return;
    std::vector<Cached_Run> runs;
    KvBuff records;
    Text_Table texts;
    // The makers' profile lists, each written once (the members of a grid share a few), and the
    // number of each maker's run's list.
    KvBuff lists;
    std::unordered_map<std::string, uint32_t> list_numbers;
    std::vector<uint32_t> run_lists;
    KvBuff list;
    uint32_t first = UINT32_MAX, last = 0;
    // The runs of each holder in the order held, which is the order they are made in.
    held->for_each_run([&](Ifc_Tree_Node* holder, uint32_t first_id, uint32_t ids, const Held_Row* rows,
                           const Held_Maker* maker) {
        const auto found = holders.find(holder);
        if (found == holders.end() || !found->second->visited) return;
        const Ifc_Object* object = found->second;
        Cached_Run run{static_cast<uint32_t>(object->id), first_id, ids};
        if (maker != nullptr) {
            // write_cache_entities made the runs of makers no cache names.
            run.maker = static_cast<uint8_t>(left_sets_maker_kind(*maker));
            if (run.maker == 0) return;
            run.flags = static_cast<uint8_t>((maker->sorted ? maker_sorted : 0) |
                                             (maker->renumbered ? maker_renumbered : 0));
            run.at = maker->at;
            run.group_at = maker->group_at;
            list.clear();
            write_profiles(list, left_sets_profiles(*maker));
            const auto [found_list, added] =
                list_numbers.try_emplace(std::string(reinterpret_cast<const char*>(list.data()), list.size()),
                                         static_cast<uint32_t>(list_numbers.size()));
            if (added) lists.write_bytes(list.data(), static_cast<int>(list.size()));
            run_lists.push_back(found_list->second);
        }
        runs.push_back(run);
        first = std::min(first, first_id);
        last = std::max(last, first_id + ids - 1);
        if (rows != nullptr)
            for (uint32_t k = 0; k < ids; ++k)
                write_record(records, rows[k], texts);
    });
    if (runs.empty()) return;
    KvBuff block;
    block.write_uint(held_rows_mark);
    block.write_uint(held_rows_layout);
    block.write_uint(first);
    block.write_uint(last);
    const Held_Row_Texts& names = held->texts();
    block.write_byte(names.set_kind);
    for (const Pooled_Caption& caption : names.captions)
        block.write_wstr(caption.text);
    for (const Pooled_Caption& set : names.sets)
        block.write_wstr(set.text);
    block.write_uint(static_cast<uint32_t>(texts.texts().size()));
    for (const char16_t* text : texts.texts())
        block.write_wstr(text);
    block.write_uint(static_cast<uint32_t>(runs.size()));
    for (const Cached_Run& run : runs) {
        block.write_uint(run.object_id);
        block.write_uint(run.first_id);
        block.write_uint(run.ids);
        block.write_byte(run.maker);
        block.write_byte(run.flags);
        block.write_uint(run.at);
        block.write_uint(run.group_at);
    }
    KvBuff profiles;
    if (!run_lists.empty()) {
        profiles.write_uint(static_cast<uint32_t>(list_numbers.size()));
        profiles.write_bytes(lists.data(), static_cast<int>(lists.size()));
        for (const uint32_t number : run_lists)
            profiles.write_uint(number);
    }
    block.write_buffer(profiles);
    block.write_bytes(records.data(), static_cast<int>(records.size()));
    kvfh_write_byte(handle, cache_tag_held_rows);
    block.save(handle);
}

std::optional<uint32_t> held_rows_last_id(const uint8_t* block, uint32_t size) {
    if (size < 16) return std::nullopt;
    uint32_t words[4];
    std::memcpy(words, block, 16);
    if (words[0] != held_rows_mark || (words[1] != held_rows_layout && words[1] != held_rows_first_layout) ||
        words[2] == 0 || words[3] < words[2])
        return std::nullopt;
    return words[3];
}

const Reason_Text* hold_cached_rows(KvBuff& block, Ifc_Tree& model) {
    if (model.entities.held_rows) return &held_rows_damaged;
    try {
        if (block.read_uint() != held_rows_mark) return &held_rows_damaged;
        const uint32_t layout = block.read_uint();
        if (layout != held_rows_layout && layout != held_rows_first_layout) return &held_rows_damaged;
        const uint32_t first = block.read_uint(), last = block.read_uint();
        if (first == 0 || last < first) return &held_rows_damaged;
        Held_Row_Texts names;
        names.set_kind = block.read_byte();
        for (std::size_t i = 0; i < text_slots; ++i)
            (i < held_caption_count ? names.captions[i] : names.sets[i - held_caption_count]) =
                Pooled_Caption{read_interned_wstr(block)};
        // A text takes at least its zero; a run its three words; a record its 12 bytes.
        const uint32_t text_count = block.read_uint();
        if (text_count > block.remaining() / 2) return &held_rows_damaged;
        std::vector<const char16_t*> texts(text_count);
        for (const char16_t*& text : texts)
            if ((text = read_interned_wstr(block)) == nullptr) return &held_rows_damaged;
        const uint32_t run_count = block.read_uint();
        const bool named_makers = layout == held_rows_layout;
        if (run_count > block.remaining() / (named_makers ? run_bytes : first_layout_run_bytes))
            return &held_rows_damaged;
        std::vector<Cached_Run> runs(run_count);
        uint64_t records = 0;
        for (Cached_Run& run : runs) {
            run.object_id = block.read_uint();
            run.first_id = block.read_uint();
            run.ids = block.read_uint();
            if (named_makers) {
                run.maker = block.read_byte();
                run.flags = block.read_byte();
                run.at = block.read_uint();
                run.group_at = block.read_uint();
            }
            if ((run.object = holding_object(model, run.object_id)) == nullptr) return &held_rows_damaged;
            run.holder = run.object->property_node;
            if (run.maker == 0) records += run.ids;
        }
        // The makers' profile lists, then the number of each maker's run's list, in their order.
        KvBuff profiles;
        // (An empty block, of an item without makers' runs, reads as none.)
        if (named_makers) block.read_buffer(profiles);
        std::vector<std::shared_ptr<const Held_Profiles>> lists;
        if (profiles.remaining() != 0) {
            const uint32_t list_count = profiles.read_uint();
            if (list_count > profiles.remaining() / 4) return &held_rows_damaged;
            lists.resize(list_count);
            for (std::shared_ptr<const Held_Profiles>& list : lists)
                if ((list = read_profiles(profiles)) == nullptr) return &held_rows_damaged;
        }
        // The makers of the makers' runs, in their order.
        std::vector<Held_Maker> makers;
        makers.reserve(static_cast<std::size_t>(
            std::count_if(runs.begin(), runs.end(), [](const Cached_Run& run) { return run.maker != 0; })));
        for (const Cached_Run& run : runs) {
            std::shared_ptr<const Held_Profiles> list;
            if (run.maker != 0) {
                const uint32_t number = profiles.read_uint();
                if (number >= lists.size()) return &held_rows_damaged;
                list = lists[number];
            }
            Held_Maker made;
            if (!maker_checks(run, model.text_pool, std::move(list), made)) return &held_rows_damaged;
            if (run.maker != 0) makers.push_back(std::move(made));
        }
        if (profiles.remaining() != 0) return &held_rows_damaged;
        if (records * record_bytes != block.remaining()) return &held_rows_damaged;
        if (!ids_free(model, runs, first, last)) return &held_rows_damaged;
        const uint8_t* const bytes = block.position();
        uint64_t at = 0;
        for (const Cached_Run& run : runs) {
            if (run.maker != 0) continue;
            if (!records_check(bytes + at * record_bytes, run.ids, names, text_count))
                return &held_rows_damaged;
            at += run.ids;
        }
        // Whole: held as the load holds them, in the model's tables.
        auto held = std::make_unique<Held_Rows>(Row_Tables{&model.entities, &model.nodes}, 0,
                                                static_cast<uint32_t>(records), names);
        for (uint32_t k = 0; k < records; ++k)
            held->at(k) = held_row_of(bytes + std::size_t{k} * record_bytes, texts);
        held->reserve_runs(runs.size(), makers.size());
        std::size_t maker = 0;
        at = 0;
        for (const Cached_Run& run : runs) {
            if (run.maker != 0) {
                held->hold_made(run.holder, run.first_id, run.ids, std::move(makers[maker++]));
                continue;
            }
            held->hold_records(run.holder, run.first_id, run.ids, static_cast<uint32_t>(at));
            at += run.ids;
        }
        held->publish();
        model.entities.held_rows = std::move(held);
    } catch (const KvReadException&) {
        return &held_rows_damaged;
    }
    return nullptr;
}
