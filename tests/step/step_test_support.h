// Helpers of the reader's tests: a record table of the test's own, a fixture
// that reads STEP text from memory with the silent UI services recording the
// messages, and a minimal file around a data section.
#pragma once

#include "core/ui_services.h"
#include "step/ifc_file.h"
#include "step/step_entity.h"
#include "step/step_reader.h"
#include "step/step_record_table.h"
#include "step/step_records.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class Test_Record_Table : public Step_Record_Table {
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
    // With shares_slots set the table takes stores of distinct slots below its count from
    // several threads at once, as the model's table does.
    Step_Entity** shared_slots() override { return shares_slots ? items_.data() : nullptr; }
    bool shares_slots = false;

    std::size_t record_count() const {
        std::size_t n = 0;
        for (auto* r : items_)
            n += r != nullptr;
        return n;
    }
    // The first record of a type code, or nullptr.
    const Step_Entity* first_of_type(int type_code) const {
        for (auto* r : items_)
            if (r && r->type_code == type_code) return r;
        return nullptr;
    }
    // The record written as "#n", or nullptr.
    const Step_Entity* by_number(uint32_t n) const {
        for (auto* r : items_)
            if (r && r->number == n) return r;
        return nullptr;
    }
    const std::vector<Step_Entity*>& items() const { return items_; }

private:
    std::vector<Step_Entity*> items_;
};

struct Step_Read_Fixture {
    Step_Read_Fixture() : scope(ui) { step_record_table = &table; }
    ~Step_Read_Fixture() {
        step_record_table = nullptr;
        table.release();
        release_step_storage();
    }
    Step_Read_Fixture(const Step_Read_Fixture&) = delete;
    Step_Read_Fixture& operator=(const Step_Read_Fixture&) = delete;

    // Reads the bytes as a file named name.
    int read_memory(const std::string& bytes, const char16_t* name = u"memory.ifc") {
        data = bytes;
        file = Ifc_File();
        file.path = name;
        return read_step_file(file, data.data(), data.size());
    }
    int read_path(const std::string& utf8_path) {
        file = Ifc_File();
        file.path = UnicodeString::from_utf8(utf8_path);
        return read_step_file(file);
    }
    // Numbers of the numbered messages shown, in order.
    std::vector<int> warnings() const {
        std::vector<int> numbers;
        for (const Ui_Call& c : ui.calls())
            if (c.kind == "show_warning" || c.kind == "show_warning_check") numbers.push_back(c.number);
        return numbers;
    }

    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    Test_Record_Table table;
    Ifc_File file;
    std::string data;
};

// A whole STEP file around a data section.
inline std::string step_file(const std::string& data_section, const std::string& schema = "IFC4") {
    return "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ViewDefinition [CoordinationView]'),'2;1');\n"
           "FILE_NAME('test.ifc','2024-01-01T00:00:00',('author'),('org'),'pre','app','auth');\n"
           "FILE_SCHEMA(('" +
           schema + "'));\nENDSEC;\nDATA;\n" + data_section + "ENDSEC;\nEND-ISO-10303-21;\n";
}

inline std::string samples_path(const std::string& relative) {
    return std::string(TESSALINE_SAMPLES_DIR) + "/" + relative;
}

// A record's parameters as text, for comparing two reads. With numbers given, a reference is
// written as the file number of the record it points at (so that the text does not depend on
// the ids the read gave); without, as the id itself. A list's items are read through item(), as
// the entities read them, whether the list holds parameters or bare numbers.
inline void describe_param(const Step_Param& p, std::string& out, const std::map<uint32_t, uint32_t>* numbers) {
    out += std::to_string(p.tag) + "/" + std::to_string(p.value_type) + ":";
    switch (payload_form(p.tag)) {
    case Payload_Form::list:
        out += '(';
        for (uint32_t k = 0; k < p.list_size(); ++k) {
            describe_param(*p.item(k), out, numbers);
            out += ',';
        }
        out += ')';
        break;
    case Payload_Form::string:
        out += p.string() ? "'" + UnicodeString(p.string()).to_utf8() + "'" : "null";
        break;
    case Payload_Form::binary:
        out += "bin" + std::to_string(p.binary_length());
        break;
    case Payload_Form::reference:
        if (numbers != nullptr) {
            auto it = numbers->find(static_cast<uint32_t>(p.payload.integer));
            out += "#" + (it == numbers->end() ? std::string("?") : std::to_string(it->second));
            break;
        }
        out += std::to_string(p.payload.integer);
        break;
    case Payload_Form::real: {
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", p.payload.real);
        out += text;
        break;
    }
    default:
        out += std::to_string(p.payload.integer);
        break;
    }
}
inline void describe_params(const Step_Param_List& list, std::string& out,
                            const std::map<uint32_t, uint32_t>* numbers = nullptr) {
    out += '(';
    for (uint32_t i = 0; i < list.count; ++i) {
        describe_param(list.items[i], out, numbers);
        out += ',';
    }
    out += ')';
}
