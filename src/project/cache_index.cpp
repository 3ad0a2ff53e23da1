/*
 * Reserves, fills and reads back a table of offsets into a cache's entity items. The room must be
 * written right before those items, and the offset it returns kept for fill_cache_index, which
 * patches the block in memory once they are out. The item count ties both sides together: it stays
 * 0 until a fill completes, and read_cache_index refuses 0. The reader checks the marks, then
 * joins neighbouring steps into runs.
 */
#include "project/cache_index.h"

#include "core/kv_buff.h"
#include "core/kv_file.h"
#include "project/Storage_bim.h"

#include <cstring>

namespace {

constexpr std::uint32_t index_head_words = 5;

void put_le32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

} // namespace

std::uint32_t write_cache_index_room(int handle, std::uint32_t entities, std::uint32_t highest_id) {
    const auto index_at = static_cast<std::uint32_t>(kvfh_seek(handle, 0, 1));
    // One slot more than the started steps, for the end mark: 600 entities give 600 / 256 + 2 = 4
    // slots, for items 0, 256, 512 and the end.
    const std::uint32_t slots = entities / cache_index_step + 2;
    KvBuff block;
    block.write_uint(cache_index_magic);
    block.write_uint(highest_id);
    block.write_uint(0);
    block.write_uint(cache_index_step);
    block.write_uint(slots);
    for (std::uint32_t i = 0; i < slots; ++i)
        block.write_uint(0);
    kvfh_write_byte(handle, cache_tag_reserved);
    block.save(handle);
    return index_at;
}

void fill_cache_index(int handle, std::uint32_t index_at) {
    std::uint8_t* const data = kvfh_data_at(handle, 0);
    const std::uint32_t size = kvfh_size(handle);
    // The 5 bytes are the item's tag and its block size, which come before the block.
    if (data == nullptr || index_at + 5 + index_head_words * 4 > size) return;
    std::uint8_t* const block = data + index_at + 5;
    const std::uint32_t block_size = cache_le32(data + index_at + 1);
    const std::uint32_t slots = cache_le32(block + 16);
    if (block_size != (index_head_words + slots) * 4) return;
    // The marks go straight into the block's slots (left as they were when the items need more).
    std::uint8_t* const marks = block + index_head_words * 4;
    std::uint32_t marked = 0;
    std::uint32_t items = 0;
    std::uint32_t at = index_at + 5 + block_size;
    while (at < size && data[at] == cache_tag_entity) {
        // An item is a 9-byte head, with its size at byte 5, then that many bytes. Subtracting
        // from size keeps a huge item size from wrapping the sum.
        if (size - at < 9 || cache_le32(data + at + 5) > size - at - 9) return;
        if (items % cache_index_step == 0) {
            // Keeps the last slot free for the end mark.
            if (marked + 1 >= slots) return;
            put_le32(marks + std::size_t{marked++} * 4, at);
        }
        ++items;
        at += 9 + cache_le32(data + at + 5);
    }
    if (marked >= slots) return;
    put_le32(marks + std::size_t{marked} * 4, at);
    // Written last, so that an early return above leaves the index refused even with some slots
    // filled.
    put_le32(block + 8, items);
}

std::optional<Cache_Index> read_cache_index(const std::uint8_t* block, std::uint32_t block_size,
                                            const std::uint8_t* data, std::size_t size, const std::uint8_t* after,
                                            std::uint32_t run_items, std::size_t run_bytes) {
    if (block_size < index_head_words * 4 || cache_le32(block) != cache_index_magic) return std::nullopt;
    const std::uint32_t items = cache_le32(block + 8);
    const std::uint32_t step = cache_le32(block + 12);
    const std::uint32_t slots = cache_le32(block + 16);
    if (items == 0 || step == 0 || slots > (block_size / 4) - index_head_words) return std::nullopt;
    // Steps rounded up, plus the end mark, in 64 bits so that a huge count cannot wrap.
    const std::uint64_t marks = (std::uint64_t{items} + step - 1) / step + 1;
    if (marks > slots) return std::nullopt;
    // The offsets rise, each mark at least one item (nine bytes) beyond the one before.
    std::vector<const std::uint8_t*> at(static_cast<std::size_t>(marks));
    for (std::size_t i = 0; i < at.size(); ++i) {
        const std::uint32_t offset = cache_le32(block + (index_head_words + i) * 4);
        if (offset > size) return std::nullopt;
        at[i] = data + offset;
        if (i > 0 && at[i] - at[i - 1] < 9) return std::nullopt;
    }
    if (at.front() != after) return std::nullopt;
    Cache_Index index;
    index.highest_id = cache_le32(block + 4);
    index.entities_end = at.back();
    // Runs of whole steps, up to run_items items or run_bytes bytes.
    Cache_Entity_Run run{nullptr, nullptr, 0, 0};
    for (std::size_t i = 0; i + 1 < at.size(); ++i) {
        // The last step may be short: of 600 items, the third holds 600 - 512 = 88.
        const std::uint32_t in_step = i + 2 == at.size() ? items - static_cast<std::uint32_t>(i) * step : step;
        if (run.items == 0) run = Cache_Entity_Run{at[i], nullptr, static_cast<std::uint32_t>(i) * step + 1, 0};
        run.items += in_step;
        run.end = at[i + 1];
        // Closes the run when another whole step could pass run_items: with 1000, it closes at
        // 768. The byte limit is tested after adding, so a run may exceed it.
        if (run.items + step > run_items || static_cast<std::size_t>(run.end - run.begin) >= run_bytes) {
            index.runs.push_back(run);
            run.items = 0;
        }
    }
    if (run.items > 0) index.runs.push_back(run);
    return index;
}
