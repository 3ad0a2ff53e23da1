// Fuzz target of the binary model cache reader: the bytes are a whole cache, header first, read
// into a new model that is then dropped.
#include "model/core/ifc_node.h"
#include "project/Storage_bim.h"
#include "trees/ifc_tree.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        Ifc_Tree model;
        read_model_cache_bytes(data, size, model);
    }
    cache_sub_version = 5;
    return 0;
}
