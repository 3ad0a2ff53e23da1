// Fuzz target of the binary model cache reader: the bytes are a whole cache, header first, read
// into a new model that is then dropped. A cache under 6 MiB is read on the reading thread alone;
// TESSALINE_FUZZ_CACHE_HELPERS=N in the environment starts N helpers for every input of 256 KiB or
// more, so that the helpers' side of the read (their batches, texts, objects and face lists) is
// fuzzed as well.
#include "model/core/ifc_node.h"
#include "project/Storage_bim.h"
#include "project/cache_read_workers.h"
#include "trees/ifc_tree.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void set_helpers_from_environment() {
    const char* text = std::getenv("TESSALINE_FUZZ_CACHE_HELPERS");
    if (text == nullptr) return;
    char* end = nullptr;
    const long count = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || count <= 0 || count > 16) return;
    set_most_cache_read_helpers(static_cast<unsigned>(count));
    set_cache_read_helpers_beyond_processors(true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool helpers_set = (set_helpers_from_environment(), true);
    (void)helpers_set;
    {
        Ifc_Tree model;
        read_model_cache_bytes(data, size, model);
    }
    cache_sub_version = 5;
    return 0;
}
