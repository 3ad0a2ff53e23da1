// STEP text read into the reader's and the model's globals, with an entity for every
// record, for benchmarks that time work on the model rather than the reading: the model
// tests' fixture, whose tables and string pool are current for its lifetime.
#pragma once

#include "../tests/model/model_test_support.h"

#include <cstddef>

struct Bench_Model : Model_Fixture {
    // Reads the text under the given file name and creates every record's entity;
    // false when the text does not read.
    bool load(const char16_t* name, const char* text, std::size_t size) {
        return load_text(name, text, size) == step_read_ok;
    }
};
