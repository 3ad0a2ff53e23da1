// Fuzz target of the entity cache readers: two bytes choose the type code, the
// rest is read as that entity's cache record and written back.
#include "model/core/ifc_node.h"
#include "model/core/ifc_roots.h"
#include "model/registry/ifc_entity_registry.h"
#include "model/registry/ifc_entity_table.h"

#include "core/kv_buff.h"
#include "core/strings_pool.h"
#include "platform/exception.h"
#include "step/generated/ifc_entity_types.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int type_code = (data[0] | (data[1] << 8)) % ifc_type_count;
    std::unique_ptr<Ifc_Node> entity(new_empty_entity(type_code));
    if (entity == nullptr) return 0;
    KV::Strings_Pool pool;
    Ifc_Entity_Table table;
    current_strings_pool = &pool;
    current_entity_table = &table;
    for (int old : {written_cache_sub_version, 5, 3, 0}) {
        cache_sub_version = old;
        try {
            KvBuff record;
            KvBuff scratch;
            record.attach(data + 2, static_cast<uint32_t>(size - 2));
            entity->read_cache(record, scratch);
            KvBuff again;
            entity->write_cache(again, scratch, -1);
        } catch (const Exception&) {
            // Truncated and lying records end in KvReadException; nothing else is expected.
        }
    }
    cache_sub_version = 5;
    current_entity_table = nullptr;
    current_strings_pool = nullptr;
    return 0;
}
