#include "step/detail/ids_by_file_number.h"

#include "platform/worker_threads.h"
#include "step/spare_blocks.h"
#include "step/step_entity.h"
#include "step/step_id_map.h"
#include "step/step_record_table.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace detail {

namespace {

// The ids of records [begin, end) of the table and of their references become new_ids.
void renumber_records(const Step_Record_Table& table, std::span<const uint32_t> new_ids, uint32_t begin,
                      uint32_t end) {
    for (uint32_t id = begin; id < end; ++id)
        if (Step_Entity* record = table.at(id)) {
            record->id = new_ids[id];
            renumber_references(record->params, new_ids);
        }
}

} // namespace

namespace {

// new_id(id): the new id of an id, 0 for one that stays.
template <typename New_Id> void renumber_list(Step_Param_List list, const New_Id& lookup) {
    // A copy of its own: its bounds and arrays are then held in registers, not read again after
    // every parameter written (which the compiler must assume may change them).
    const New_Id new_id = lookup;
    for (uint32_t i = 0; i < list.count; ++i) {
        Step_Param& param = list.items[i];
        if (param.tag == param_reference) {
            if (const uint32_t id = new_id(static_cast<uint32_t>(param.payload.integer)); id != 0)
                param.payload.integer = static_cast<int32_t>(id);
        } else if (payload_form(param.tag) == Payload_Form::list &&
                   param.list_numbers() == List_Numbers::none) {
            renumber_list(param.list(), new_id);
        } else if (param.list_numbers() == List_Numbers::references) {
            // The ids of a list of references alone, bare (at any alignment). Other bare numbers
            // name no record.
            unsigned char* ids = param.payload.after_head;
            const uint32_t count = param.list_size();
            for (uint32_t k = 0; k < count; ++k) {
                int32_t old_id;
                std::memcpy(&old_id, ids + std::size_t{k} * sizeof old_id, sizeof old_id);
                if (const uint32_t id = new_id(static_cast<uint32_t>(old_id)); id != 0) {
                    const auto renumbered = static_cast<int32_t>(id);
                    std::memcpy(ids + std::size_t{k} * sizeof renumbered, &renumbered, sizeof renumbered);
                }
            }
        }
    }
}

} // namespace

void renumber_references(Step_Param_List list, std::span<const uint32_t> new_ids) {
    renumber_list(list, [new_ids](uint32_t id) { return id < new_ids.size() ? new_ids[id] : 0; });
}

void renumber_references(Step_Param_List list, const File_Number_Ids::Lookup& new_ids) {
    renumber_list(list, new_ids);
}

New_Ids::~New_Ids() {
    keep_spare_blocks(kept_, spare_block_bytes);
}

bool New_Ids::rank(const Step_Id_Map& map, unsigned threads) {
    const uint32_t given = map.last_id();
    // A block kept touched holds the ranks of a large model: fresh memory costs this thread a
    // page fault for every thousand ids.
    const std::size_t n = std::size_t{given} + 1;
    if (n * sizeof(uint32_t) <= spare_block_bytes) kept_ = take_spare_block();
    // Not cleared here: the ranks are written whole, by the threads that walk the map, which
    // then take the page faults of fresh memory between them.
    if (!kept_) own_.reset(new uint32_t[n]);
    ids_ = {kept_ ? static_cast<uint32_t*>(kept_) : own_.get(), n};
    last_ = map.ranks_by_file_number(ids_, threads);
    // The ids of runs that no number took have no row: the new ids leave them out.
    return last_ + map.unused_run_ids() == given;
}

void number_ids_by_file_number(Step_Record_Table& table, uint32_t threads) {
    New_Ids ranks;
    if (!ranks.rank(current_step_id_map())) return; // ids given without a row
    const std::span<const uint32_t> new_ids = ranks.ids();
    const uint32_t last = ranks.last();
    const uint32_t count = std::min(table.count(), last + 1);
    // The records' parameters are a walk over most of what the read stored: the read's threads share it.
    const uint32_t chunks = count > 4096 ? std::max(threads, 1u) : 1;
    const uint32_t chunk = (count + chunks - 1) / chunks;
    {
        std::vector<Pooled_Thread> helpers;
        for (uint32_t k = 1; k < chunks; ++k) {
            const uint32_t begin = k * chunk, end = std::min(count, (k + 1) * chunk);
            try {
                helpers.emplace_back(renumber_records, std::cref(table), std::span<const uint32_t>(new_ids),
                                     begin, end);
            } catch (...) {
                renumber_records(table, new_ids, begin, end);
            }
        }
        renumber_records(table, new_ids, 1, std::min(count, chunk));
    }
    // Each record to the slot of its new id. The slots are read in order and written once each,
    // from new_ids: following the records' own ids instead is a cache miss for nearly every record
    // once the read's threads have given their ids in turns.
    std::vector<Step_Entity*> records(table.count());
    for (uint32_t slot = 1; slot < records.size(); ++slot)
        if ((records[slot] = table.at(slot)) != nullptr && new_ids[slot] != slot) table.store(slot, nullptr);
    for (uint32_t slot = 1; slot < records.size(); ++slot)
        if (records[slot] != nullptr && new_ids[slot] != slot) table.store(new_ids[slot], records[slot]);
    // The table holds a slot for every id, so that its count is the same however the threads took
    // their turns: a reference to a missing record, numbered above every record, may have been
    // given an id before some of the records were.
    if (last != 0 && last >= table.count()) table.store(last, nullptr);
}

} // namespace detail
