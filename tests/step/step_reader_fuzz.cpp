// Fuzz target: whole STEP files from memory through the reader, the parsing
// threads and the header reader; then every record is read through the accessors.
#include "core/ui_services.h"
#include "step/ifc_file.h"
#include "step/step_entity.h"
#include "step/step_reader.h"
#include "step/step_record_table.h"
#include "step/step_records.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

class Fuzz_Record_Table : public Step_Record_Table {
public:
    bool store(uint32_t id, Step_Entity* record) override {
        if (id >= items_.size()) items_.resize(id + 1, nullptr);
        bool taken = items_[id] != nullptr;
        items_[id] = record;
        return taken;
    }
    Step_Entity* at(uint32_t id) const override { return id < items_.size() ? items_[id] : nullptr; }
    uint32_t count() const override { return static_cast<uint32_t>(items_.size()); }
    void release() override { items_.clear(); }

private:
    std::vector<Step_Entity*> items_;
};

// Touches every parameter the way entity constructors do.
double walk(const Step_Entity& r) {
    double sum = 0;
    for (uint32_t i = 0; i < r.param_count() + 1; ++i) {
        sum += r.get_real(i) + r.get_integer(i) + r.get_enum(i) + r.get_boolean(i);
        sum += r.get_referenced_record(i) ? 1 : 0;
        for (uint32_t j = 0; j < r.list_count(i) + 1; ++j) {
            sum += r.get_list_real(i, j) + r.get_list_enum(i, j) + r.get_list_raw(i, j);
            sum += r.get_list_referenced_record(i, j) ? 1 : 0;
            if (const char16_t* s = r.get_string_ptr(i)) sum += s[0];
        }
    }
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Fuzz_Record_Table table;
    step_record_table = &table;
    Ifc_File file;
    file.path = u"fuzz.ifc";
    std::vector<uint8_t> copy(data, data + size);
    static volatile double sink;
    if (read_step_file(file, copy.data(), copy.size()) == step_read_ok) {
        for (uint32_t id = 0; id < table.count(); ++id)
            if (const Step_Entity* r = table.at(id)) sink = sink + walk(*r);
    }
    step_record_table = nullptr;
    table.release();
    release_step_storage();
    return 0;
}
