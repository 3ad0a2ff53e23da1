// STEP text read into the reader's and the model's globals, with an entity for every
// record, for benchmarks that time work on the model rather than the reading.
#pragma once

#include "model/ifc_entity_registry.h"
#include "model/ifc_entity_table.h"

#include "core/strings_pool.h"
#include "step/ifc_file.h"
#include "step/step_entity.h"
#include "step/step_reader.h"
#include "step/step_reader_state.h"
#include "step/step_record_table.h"
#include "step/step_records.h"

#include <cstddef>
#include <vector>

class Bench_Record_Table : public Step_Record_Table {
public:
    bool store(uint32_t id, Step_Entity* record) override {
        if (id >= items_.size()) items_.resize(id + 1, nullptr);
        const bool taken = items_[id] != nullptr;
        items_[id] = record;
        return taken;
    }
    Step_Entity* at(uint32_t id) const override { return id < items_.size() ? items_[id] : nullptr; }
    uint32_t count() const override { return static_cast<uint32_t>(items_.size()); }
    void release() override { items_ = {}; }
    const std::vector<Step_Entity*>& items() const { return items_; }

private:
    std::vector<Step_Entity*> items_;
};

// Installs its tables and string pool as the current ones for its lifetime. The members
// are destroyed file first, records last, the order the globals were built on.
class Bench_Model {
public:
    Bench_Model() {
        step_record_table = &records;
        current_entity_table = &entities;
        current_strings_pool = &pool;
    }
    ~Bench_Model() {
        current_entity_table = nullptr;
        step_record_table = nullptr;
        records.release();
        release_step_storage();
        current_strings_pool = nullptr;
    }
    Bench_Model(const Bench_Model&) = delete;
    Bench_Model& operator=(const Bench_Model&) = delete;

    // Reads the text under the given file name and creates every record's entity;
    // false when the text does not read.
    bool load(const char16_t* name, const char* text, std::size_t size) {
        file.path = name;
        if (read_step_file(file, text, size) != step_read_ok) return false;
        for (Step_Entity* record : records.items())
            create_or_find_entity(record);
        return true;
    }

    Bench_Record_Table records;
    Ifc_Entity_Table entities;
    KV::Strings_Pool pool;
    Ifc_File file;
};
