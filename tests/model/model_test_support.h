// Helpers of the entity model's tests: STEP text read through the reader into
// records, turned into entities of a model table of the test's own, and cache
// records written and read back in memory.
#pragma once

#include "model/registry/ifc_entity_registry.h"
#include "model/registry/ifc_entity_table.h"
#include "model/core/ifc_node.h"

#include "core/kv_buff.h"
#include "core/strings_pool.h"
#include "core/ui_services.h"
#include "step/ifc_file.h"
#include "step/step_entity.h"
#include "step/step_reader.h"
#include "step/step_reader_state.h"
#include "step/step_record_table.h"
#include "step/step_records.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

class Model_Test_Record_Table : public Step_Record_Table {
public:
    bool store(uint32_t id, Step_Entity* record) override {
        if (id >= items_.size()) items_.resize(id + 1, nullptr);
        const bool taken = items_[id] != nullptr;
        items_[id] = record;
        return taken;
    }
    Step_Entity* at(uint32_t id) const override { return id < items_.size() ? items_[id] : nullptr; }
    uint32_t count() const override { return static_cast<uint32_t>(items_.size()); }
    void release() override { items_.clear(); }
    const std::vector<Step_Entity*>& items() const { return items_; }

private:
    std::vector<Step_Entity*> items_;
};

// A whole STEP file around a data section.
inline std::string step_file_text(const std::string& data_section, const std::string& schema = "IFC4") {
    return "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ViewDefinition [CoordinationView]'),'2;1');\n"
           "FILE_NAME('test.ifc','2024-01-01T00:00:00',('author'),('org'),'pre','app','auth');\n"
           "FILE_SCHEMA(('" +
           schema + "'));\nENDSEC;\nDATA;\n" + data_section + "ENDSEC;\nEND-ISO-10303-21;\n";
}

// Reads a data section and builds the entity of every record, as the model loader
// does; the records stay until the fixture ends so tests can look them up.
struct Model_Fixture {
    Model_Fixture() : scope(ui) {
        step_record_table = &records;
        current_entity_table = &entities;
        current_strings_pool = &pool;
    }
    ~Model_Fixture() {
        current_entity_table = nullptr;
        step_record_table = nullptr;
        records.release();
        release_step_storage();
        current_strings_pool = nullptr;
    }
    Model_Fixture(const Model_Fixture&) = delete;
    Model_Fixture& operator=(const Model_Fixture&) = delete;

    // Returns the reader's result; 0 builds every record's entity.
    int load(const std::string& data_section, const std::string& schema = "IFC4") {
        text = step_file_text(data_section, schema);
        return load_text(u"memory.ifc", text.data(), text.size());
    }
    // Reads a whole file's text under the given name and builds its entities; the text must
    // outlive the read only.
    int load_text(const char16_t* name, const char* data, std::size_t size) {
        file = Ifc_File();
        file.path = name;
        return build_entities(read_step_file(file, data, size));
    }
    // Reads a file by path (a shared sample) and builds its entities.
    int load_file(const std::string& utf8_path) {
        file = Ifc_File();
        file.path = UnicodeString::from_utf8(utf8_path);
        return build_entities(read_step_file(file));
    }
    // The entity of the record written as "#n", or null.
    Ifc_Node* by_number(uint32_t n) const {
        for (Step_Entity* r : records.items())
            if (r != nullptr && r->number == n) return entity_by_id(static_cast<int32_t>(r->id));
        return nullptr;
    }
    template <typename T> T* get(uint32_t n) const { return dynamic_cast<T*>(by_number(n)); }

    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    Model_Test_Record_Table records;
    Ifc_Entity_Table entities;
    KV::Strings_Pool pool;
    Ifc_File file;
    std::string text;

private:
    int build_entities(int result) {
        if (result != step_read_ok) return result;
        for (Step_Entity* record : records.items())
            create_or_find_entity(record);
        return result;
    }
};

// The record bytes an entity's write_cache builds (no file: referenced entities
// are not written).
inline std::vector<uint8_t> cache_bytes(Ifc_Node& entity) {
    KvBuff record;
    KvBuff scratch;
    entity.write_cache(record, scratch, -1);
    return std::vector<uint8_t>(record.data(), record.data() + record.size());
}

// Reads record bytes into an entity.
inline void read_cache_bytes(Ifc_Node& entity, const std::vector<uint8_t>& bytes) {
    KvBuff record;
    KvBuff scratch;
    record.attach(bytes.data(), static_cast<uint32_t>(bytes.size()));
    entity.read_cache(record, scratch);
}

// The record bytes with the last `cut` bytes of the counted block at `at` left out (its count
// lowered to match): a record of the layout before a block grew a tail. Empty when the block is
// not there or is shorter than `cut`.
inline std::vector<uint8_t> without_block_tail(std::vector<uint8_t> bytes, std::size_t at, uint32_t cut) {
    if (at + 4 > bytes.size()) return {};
    uint32_t length = 0;
    for (std::size_t k = 4; k-- > 0;)
        length = (length << 8) | bytes[at + k];
    if (length < cut || at + 4 + length > bytes.size()) return {};
    const auto end = bytes.begin() + static_cast<std::ptrdiff_t>(at + 4 + length);
    bytes.erase(end - static_cast<std::ptrdiff_t>(cut), end);
    length -= cut;
    for (std::size_t k = 0; k < 4; ++k)
        bytes[at + k] = static_cast<uint8_t>(length >> (8 * k));
    return bytes;
}

// Write, read into the empty entity, write again: both records must be equal.
inline bool cache_round_trips(Ifc_Node& entity, Ifc_Node& empty) {
    const std::vector<uint8_t> first = cache_bytes(entity);
    read_cache_bytes(empty, first);
    return cache_bytes(empty) == first;
}

// Reads an entity back as the model cache reader does: an empty entity of the code it is
// written under, its record read while the table is the current one (so that ids resolve
// to entities read back before), then stored in the table at the id read. Null when the
// code has no empty creator. The table owns what it returns.
inline Ifc_Node* read_back_into(Ifc_Entity_Table& table, Ifc_Node& written) {
    const std::vector<uint8_t> bytes = cache_bytes(written);
    std::unique_ptr<Ifc_Node> entity(new_empty_entity(written.type_code));
    if (entity == nullptr) return nullptr;
    Ifc_Entity_Table* loaded = current_entity_table;
    current_entity_table = &table;
    try {
        read_cache_bytes(*entity, bytes);
    } catch (...) {
        current_entity_table = loaded;
        throw;
    }
    current_entity_table = loaded;
    entity->type_code = written.type_code;
    table.set_at(entity->id, entity.get());
    return entity.release();
}
