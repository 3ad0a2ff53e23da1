// The index of a model cache's entity items: written in the reserved item (tag 22) right after
// the file list, it gives the highest id the model uses and where every 256th entity item starts,
// so that a reader cuts the entity items into runs for its threads without walking them first.
// Readers that do not know it skip its block. Its block: the magic "TSIX", the highest id, the
// number of entity items, the step (256), the number of offset slots and the slots: the offset
// (from the cache's first byte, its header) of item 0, step, 2 * step ... and, after the last of
// those, the offset just past the last entity item; unused slots are 0. A cache whose items could
// not be indexed (a stream not held in memory) holds a count of 0.
#pragma once

#include "project/cache_read_workers.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

inline constexpr std::uint32_t cache_index_magic = 0x58495354; // "TSIX", little-endian
inline constexpr std::uint32_t cache_index_step = 256;

// Writes the item with room for an entity table of `entities` slots; its offset in the stream
// (of the tag byte) is returned for fill_cache_index.
std::uint32_t write_cache_index_room(int handle, std::uint32_t entities, std::uint32_t highest_id);
// Fills the index written at index_at from the entity items that follow it up to the end of the
// stream: nothing (a count of 0 stays) when the stream is not in memory, an item other than an
// entity item comes first, or the room is too small.
void fill_cache_index(int handle, std::uint32_t index_at);

// What a reader takes from a valid index: the highest id, the end of the entity items and
// their runs. Null when the block is no index or one that does not fit the data (offsets not
// rising, beyond the data, or the first not right after the item).
struct Cache_Index {
    std::uint32_t highest_id = 0;
    const std::uint8_t* entities_end = nullptr;
    std::vector<Cache_Entity_Run> runs;
};
// block: the item's block; data and size: the whole cache; after: the byte after the item.
std::optional<Cache_Index> read_cache_index(const std::uint8_t* block, std::uint32_t block_size,
                                            const std::uint8_t* data, std::size_t size, const std::uint8_t* after,
                                            std::uint32_t run_items, std::size_t run_bytes);
