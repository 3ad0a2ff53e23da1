#include "step/detail/file_number_ids.h"

#include "platform/exception.h"
#include "platform/large_blocks.h"
#include "platform/processes.h"
#include "step/detail/ids_by_file_number.h"
#include "step/spare_blocks.h"
#include "step/step_id_map.h"

#include <algorithm>
#include <atomic>
#include <latch>
#include <limits>
#include <vector>

namespace detail {

namespace {

// The numbers that are their own ids: a byte for every 16 bytes of the data section (a record
// takes some 80 on most models, so that numbers with gaps in them still fit), within bounds.
constexpr std::size_t data_bytes_per_number = 16;
constexpr uint32_t least_limit = uint32_t{1} << 16;
constexpr uint32_t most_limit = uint32_t{1} << 28;
// A thread of the ranks walks this many marks at least.
constexpr std::size_t least_marks_per_run = std::size_t{1} << 15;
// About one record for every 64 bytes of a model's data section.
constexpr std::size_t data_bytes_per_record = 64;

// A block for `count` new ids: a kept one (touched already) when it is large enough.
uint32_t* take_ids(std::size_t count, void*& block, std::size_t& bytes) {
    bytes = count * sizeof(uint32_t);
    block = bytes <= spare_block_bytes ? take_spare_block() : nullptr;
    if (block != nullptr)
        bytes = spare_block_bytes;
    else
        block = allocate_large_block(bytes);
    return static_cast<uint32_t*>(block);
}

} // namespace

File_Number_Ids::File_Number_Ids(Step_Id_Map& map, std::size_t data_bytes) : map_(map) {
    limit_ = static_cast<uint32_t>(
        std::clamp<std::size_t>(data_bytes / data_bytes_per_number, least_limit, most_limit));
    seen_bytes_ = limit_;
    // Fresh zero pages: only those the numbers fall in are ever touched.
    seen_ = static_cast<uint8_t*>(allocate_large_block(seen_bytes_));
    dense_bytes_ = std::min<std::size_t>(seen_bytes_, data_bytes / data_bytes_per_record);
}

File_Number_Ids::~File_Number_Ids() {
    keep_spare_blocks(small_block_, small_block_bytes_);
    keep_spare_blocks(other_block_, other_block_bytes_);
    free_large_block(seen_, seen_bytes_);
}

uint32_t File_Number_Ids::id_from_map(uint32_t number) {
    const uint32_t id = map_.renumber(number);
    // Above the numbers' own ids; the map gives fewer ids than the numbers' bytes would hold.
    if (id > std::numeric_limits<uint32_t>::max() - limit_) throw Exception("STEP ids exhausted");
    return limit_ + id;
}

void File_Number_Ids::back_pages(unsigned share, unsigned shares) {
    constexpr std::size_t page = 4096;
    const std::size_t pages = (dense_bytes_ + page - 1) / page;
    const std::size_t first = pages * share / shares, end = pages * (share + 1) / shares;
    if (first < end) populate_pages(seen_ + first * page, (end - first) * page);
}

void File_Number_Ids::add(const Tally& tally) {
    firsts_.fetch_add(tally.firsts, std::memory_order_relaxed);
    uint32_t most = most_.load(std::memory_order_relaxed);
    while (tally.most > most && !most_.compare_exchange_weak(most, tally.most, std::memory_order_relaxed)) {
    }
}

void File_Number_Ids::rank_marks(uint32_t first, unsigned threads) {
    const std::size_t count = small_.size();
    // Runs of the marks, each walked twice: once to count its numbers, and once all are counted to
    // give them their ranks after those of the runs before it. The new ids are fresh memory, whose
    // page faults the threads then share.
    const std::size_t runs = std::clamp<std::size_t>(count / least_marks_per_run, 1, std::max(threads, 1u));
    const auto run_begin = [&](std::size_t r) { return count * r / runs; };
    std::vector<uint32_t> counts(runs, 0);
    const auto place = [&](std::size_t r, uint32_t rank) {
        for (std::size_t n = run_begin(r), end = run_begin(r + 1); n < end; ++n)
            small_[n] = n != 0 && seen_[n] != 0 ? ++rank : 0;
    };
    if (runs == 1) {
        place(0, first);
        return;
    }
    std::atomic<std::size_t> next_count{0}, next_place{0};
    std::latch counted(static_cast<std::ptrdiff_t>(runs));
    run_on_threads(static_cast<unsigned>(runs), [&](unsigned) {
        for (std::size_t r; (r = next_count.fetch_add(1)) < runs;) {
            uint32_t n = 0;
            for (std::size_t k = std::max<std::size_t>(run_begin(r), 1), end = run_begin(r + 1); k < end; ++k)
                n += seen_[k] != 0 ? 1 : 0;
            counts[r] = n;
            counted.count_down();
        }
        counted.wait();
        for (std::size_t r; (r = next_place.fetch_add(1)) < runs;) {
            uint32_t rank = first;
            for (std::size_t k = 0; k < r; ++k)
                rank += counts[k];
            place(r, rank);
        }
    });
}

bool File_Number_Ids::rank(unsigned threads) {
    const uint64_t firsts = firsts_.load(std::memory_order_relaxed);
    const uint32_t most = most_.load(std::memory_order_relaxed);
    // The numbers of the map (0 and those from limit_ on), their places among themselves.
    uint32_t map_rows = 0;
    New_Ids places;
    if (map_.last_id() != 0) {
        if (!places.rank(map_, threads)) return false;
        map_rows = places.last();
    }
    last_ = static_cast<uint32_t>(firsts) + map_rows;
    same_ = map_rows == 0 && firsts == most;
    if (same_) return true;
    // Number 0 comes before every other; the rest of the map's numbers after those with bytes.
    const uint32_t zero = map_rows != 0 && map_.find(0) != 0 ? 1 : 0;
    small_ = {take_ids(std::size_t{most} + 1, small_block_, small_block_bytes_), std::size_t{most} + 1};
    rank_marks(zero, threads);
    if (map_rows != 0) {
        const std::span<const uint32_t> place = places.ids();
        other_ = {take_ids(place.size(), other_block_, other_block_bytes_), place.size()};
        for (std::size_t k = 0; k < place.size(); ++k)
            other_[k] = place[k] <= zero ? place[k] : place[k] + static_cast<uint32_t>(firsts);
    }
    return true;
}

uint64_t File_Number_Ids::numbers_without_record(const std::vector<uint32_t>& recorded_beyond,
                                                 std::size_t shown, std::vector<uint32_t>& first) const {
    uint64_t count = 0;
    const auto note = [&](uint32_t number) {
        ++count;
        if (first.size() < shown) first.push_back(number);
    };
    // The numbers with marks come before the map's (from limit_ on), but for a number 0.
    if (map_.find(0) != 0 && !std::binary_search(recorded_beyond.begin(), recorded_beyond.end(), 0u)) note(0);
    const uint32_t most = std::min(most_.load(std::memory_order_relaxed), limit_ - 1);
    for (uint32_t number = 1; number <= most; ++number)
        if (seen_[number] == seen_mark) note(number);
    if (map_.last_id() != 0)
        for (const RENUMBER& row : map_.rows_by_file_number())
            if (row.file_number != 0 &&
                !std::binary_search(recorded_beyond.begin(), recorded_beyond.end(), row.file_number))
                note(row.file_number);
    return count;
}

} // namespace detail
