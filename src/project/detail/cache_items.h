// What the model cache's writer and its readers share: the markers of the object trees' nodes,
// the limits a reading keeps to, the error a reading fails with, and the vectors' fields.
#pragma once

#include "core/kv_buff.h"
#include "geometry/math_types.h"
#include "model/registry/ifc_entity_trees.h"
#include "platform/exception.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace cache_detail {

inline constexpr uint8_t node_start = 9;
inline constexpr uint8_t children_start = 8;
inline constexpr uint8_t children_end = 10;
// Object trees nested deeper are refused: a crafted cache could nest them until the stack ends.
inline constexpr int max_object_tree_depth = 2000;
// Room in the tables beyond the highest id the top-level items name, for nodes of the entities'
// own trees made at fresh ids; a share of the data's size keeps a lying cache from making
// tables much larger than itself.
inline constexpr uint32_t table_room_beyond_ids = 4096;
inline constexpr uint32_t data_bytes_per_extra_slot = 64;
inline constexpr uint64_t smallest_id_limit = 1u << 16;
// The entity items are made and read side by side in runs of this many items or bytes at most:
// a few hundred runs for a large model, so that the threads share them evenly.
inline constexpr uint32_t run_items = 1024;
inline constexpr std::size_t run_bytes = 256 * 1024;

// A node read and then dropped (a branch without an entity to take it, a record that failed).
using Read_Node = std::unique_ptr<Ifc_Tree_Node, Read_Node_Deleter>;

class Cache_Error : public Exception {
public:
    using Exception::Exception;
};

inline void write_vector(KvBuff& out, const OpenGL::Vector3d& v) {
    out.write_double(v.x);
    out.write_double(v.y);
    out.write_double(v.z);
}

inline OpenGL::Vector3d read_vector(KvBuff& in) {
    OpenGL::Vector3d v;
    v.x = in.read_double();
    v.y = in.read_double();
    v.z = in.read_double();
    return v;
}

} // namespace cache_detail
