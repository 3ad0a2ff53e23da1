#include "step/spare_blocks.h"

#include "platform/large_blocks.h"

#include <mutex>
#include <vector>

namespace {

// Enough for the records of a large model; more would stay resident after the model is closed.
constexpr std::size_t max_spare_blocks = 64;

struct Spare_Blocks {
    std::mutex lock;
    std::vector<void*> blocks;
};

Spare_Blocks& spare() {
    // Never destroyed: pools of static lifetime give their blocks back at exit.
    static Spare_Blocks* instance = [] {
        auto* s = new Spare_Blocks;
        s->blocks.reserve(max_spare_blocks);
        return s;
    }();
    return *instance;
}

} // namespace

void keep_spare_blocks(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return;
    if (bytes == 0) bytes = 1;
    const std::size_t pieces = (bytes + spare_block_bytes - 1) / spare_block_bytes;
    auto* start = static_cast<unsigned char*>(block);
    std::size_t kept = 0;
    {
        Spare_Blocks& s = spare();
        std::lock_guard<std::mutex> hold(s.lock);
        const std::size_t room = max_spare_blocks - s.blocks.size();
        kept = pieces < room ? pieces : room;
        // The first pieces are kept, and taken first: pools fill their blocks from the start, so
        // those are the pieces most likely touched.
        for (std::size_t i = kept; i > 0; --i)
            s.blocks.push_back(start + (i - 1) * spare_block_bytes);
    }
    if (kept < pieces)
        free_large_block(start + kept * spare_block_bytes, (pieces - kept) * spare_block_bytes);
}

void* take_spare_block() noexcept {
    Spare_Blocks& s = spare();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.blocks.empty()) return nullptr;
    void* block = s.blocks.back();
    s.blocks.pop_back();
    return block;
}

std::size_t spare_block_count() noexcept {
    Spare_Blocks& s = spare();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.blocks.size();
}
