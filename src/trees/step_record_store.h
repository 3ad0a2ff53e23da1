// The model's table of parsed STEP records by sequential id, which the reader
// fills, and the release of everything a read left behind.
#pragma once

#include "core/dptr_vct.h"
#include "step/step_record_table.h"

#include <cstdint>

struct Step_Entity;

class Step_Record_Store final : public Step_Record_Table {
public:
    // Slots added at least when the table grows: a large model has millions of records.
    static constexpr std::uint32_t grow_step = 0x10000;

    Step_Record_Store() : items_(grow_step) {}

    bool store(std::uint32_t id, Step_Entity* record) override { return items_.set_at(id, record); }
    Step_Entity* at(std::uint32_t id) const override { return id < items_.count() ? items_[id] : nullptr; }
    std::uint32_t count() const override { return items_.count(); }
    void release() override { items_.clear(); }
    // A slot below the count is a plain pointer of the list's block: a store there writes that slot
    // alone (set_at neither grows the list nor moves its count).
    Step_Entity** shared_slots() override { return items_.items(); }
    std::uint32_t capacity() const { return items_.capacity(); }

private:
    Dptr_vct<Step_Entity*> items_;
};

// Ends every parsed record, frees the record table (when one is set), the
// parameter arena and the reader's string pool. Called once the model has been
// built from the records, and after a failed read; no record pointer may be used
// afterwards. Calling thread, while no read runs.
void free_step_records();
