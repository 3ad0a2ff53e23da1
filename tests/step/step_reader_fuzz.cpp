// Fuzz target: whole STEP files from memory through the reader, the parsing
// threads and the header reader, read in order and in chunks; then every record is read
// through the accessors.
#include "core/ui_services.h"
#include "step/ifc_file.h"
#include "step/step_entity.h"
#include "step/step_reader.h"
#include "step/step_reader_state.h"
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
    // Set: stores of distinct slots below the count may come from several threads at once.
    Step_Entity** shared_slots() override { return shares_slots ? items_.data() : nullptr; }
    bool shares_slots = false;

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

// What a read left: its result, its message, the table's count and each record's slot, number and type.
std::vector<uint64_t> read_summary(const uint8_t* data, size_t size, bool shared_slots = false) {
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Fuzz_Record_Table table;
    table.shares_slots = shared_slots;
    step_record_table = &table;
    Ifc_File file;
    file.path = u"fuzz.ifc";
    std::vector<uint8_t> copy(data, data + size);
    static volatile double sink;
    const int result = read_step_file(file, copy.data(), copy.size());
    std::vector<uint64_t> summary{static_cast<uint64_t>(result)};
    const UnicodeString message = step_error_text();
    for (char16_t c : message.str())
        summary.push_back(c);
    if (result == step_read_ok) {
        summary.push_back(table.count());
        for (uint32_t id = 0; id < table.count(); ++id)
            if (const Step_Entity* r = table.at(id)) {
                sink = sink + walk(*r);
                summary.push_back((uint64_t{id} << 32) | r->number);
                summary.push_back(static_cast<uint64_t>(r->type_code));
            }
    }
    step_record_table = nullptr;
    table.release();
    release_step_storage();
    return summary;
}

} // namespace

// Each input is read in order and then in small chunks by three threads, into a table that takes one
// store at a time and into one whose slots take stores from several threads: every read must leave
// the same records, count and message.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    set_step_read_split(0, 1);
    const std::vector<uint64_t> in_order = read_summary(data, size);
    set_step_read_split(48, 3);
    const std::vector<uint64_t> in_chunks = read_summary(data, size);
    const std::vector<uint64_t> shared = read_summary(data, size, true);
    set_step_read_split(0, 0);
    if (in_order != in_chunks || in_order != shared) __builtin_trap();
    return 0;
}
