// Ids that are the file numbers themselves while a data section is parsed in chunks: most models
// number their records densely from #1, and then the ids by rising file number are the numbers,
// so nothing is renumbered once the parse is over.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class Step_Id_Map;

namespace detail {

// During the parse the id of a number from 1 to below a bound is the number itself, and each such
// number seen is marked in a byte of its own (a look at one byte, where the id map walks its pages
// and slots). Any other number (0, or one too large for the bytes that a file of its size may spend)
// takes an id from the id map, placed above them. Once the parse is over, rank() gives every id its
// place among the numbers seen by rising file number, the ids the read in order leaves; on a file
// whose numbers run from #1 to the highest one without a gap those are the ids already (same()).
class File_Number_Ids {
public:
    // What one parsing thread saw first: counted on its own, added in once it is done.
    struct Tally {
        uint32_t firsts = 0; // numbers with marks that this thread marked first
        uint32_t most = 0;   // the highest of them
    };

    // Marks for numbers below a bound that grows with the data section's bytes (a number above
    // it costs the id map's lookup, not memory). Throws std::bad_alloc.
    File_Number_Ids(Step_Id_Map& map, std::size_t data_bytes);
    ~File_Number_Ids();
    File_Number_Ids(const File_Number_Ids&) = delete;
    File_Number_Ids& operator=(const File_Number_Ids&) = delete;

    // The id of a number that a reference names; several threads at once, each with a tally of
    // its own. Throws Exception when the ids run out.
    uint32_t id(uint32_t number, Tally& tally) {
        if (number - 1u < limit_ - 1u) {
            std::atomic_ref<uint8_t> seen(seen_[number]);
            // Looked at first: a number met again (most of them) leaves the byte's cache line alone.
            if (seen.load(std::memory_order_relaxed) == 0) mark(seen, seen_mark, number, tally);
            return number;
        }
        return id_from_map(number);
    }
    // The same for the number of a record, which the file gives once (so that the byte's line is
    // hardly ever another thread's) and mostly before any reference to it: marked without a look
    // first, so that the first touch of a page of the bytes is a write. (A look first would map the
    // system's shared page of zeros there, which the write after it must then replace on every
    // processor of the process.) A number that two records give is noted (twice_given).
    uint32_t record_id(uint32_t number, Tally& tally) {
        if (number - 1u < limit_ - 1u) {
            std::atomic_ref<uint8_t> seen(seen_[number]);
            if (mark(seen, seen_mark | record_mark, number, tally) & record_mark)
                twice_given_.store(true, std::memory_order_relaxed);
            return number;
        }
        return id_from_map(number);
    }
    // Whether the number's records are told apart by their marks: one with a mark that no two
    // records gave (when twice_given() is false) has one record at most.
    bool marked(uint32_t number) const { return number - 1u < limit_ - 1u; }
    // Two records gave one number with a mark.
    bool twice_given() const { return twice_given_.load(std::memory_order_relaxed); }
    // Backs the pages of the marks of the numbers a file numbered without gaps would hold (share
    // of shares: each parsing thread backs one before its first chunk). A reference to a record
    // further on would otherwise look at a page not yet written, where the system maps its shared
    // page of zeros, and the write of that record's number then replaces the page on every
    // processor of the process. Any thread.
    void back_pages(unsigned share, unsigned shares);
    // A thread's tally, once it parses no more. Any thread.
    void add(const Tally& tally);

    // After the parse, on one thread: the ids by rising file number, the map's part walked by up
    // to `threads` threads. False when the map gave an id without a row (the ids then cannot be
    // given again).
    bool rank(unsigned threads);
    // After rank, when the file names more numbers than it has records (last() beyond their count):
    // the numbers no record gave, counted, the first `shown` of them (rising) added to first.
    // recorded_beyond: the numbers of the records that have no mark (marked() false), rising.
    uint64_t numbers_without_record(const std::vector<uint32_t>& recorded_beyond, std::size_t shown,
                                    std::vector<uint32_t>& first) const;
    // Every id given is its own id by file number: nothing to renumber.
    bool same() const { return same_; }
    // The number of ids by file number, the highest one.
    uint32_t last() const { return last_; }
    // The id by file number of an id given during the parse (0 for one that was not given), by value
    // for loops that write the records' parameters.
    struct Lookup {
        uint32_t limit;
        std::span<const uint32_t> small, other;
        uint32_t operator()(uint32_t id) const {
            if (id < limit) return id < small.size() ? small[id] : 0;
            const uint32_t k = id - limit;
            return k < other.size() ? other[k] : 0;
        }
    };
    Lookup lookup() const { return {limit_, small_, other_}; }

private:
    // A number's byte: seen (by a record or a reference), given by a record.
    static constexpr uint8_t seen_mark = 1;
    static constexpr uint8_t record_mark = 2;
    // Adds marks to a number's byte; what it held before.
    static uint8_t mark(std::atomic_ref<uint8_t> seen, uint8_t marks, uint32_t number, Tally& tally) {
        const uint8_t before = seen.fetch_or(marks, std::memory_order_relaxed);
        if (before == 0) {
            ++tally.firsts;
            if (number > tally.most) tally.most = number;
        }
        return before;
    }
    uint32_t id_from_map(uint32_t number);
    // The new ids of the numbers with marks, from first + 1 on, by up to `threads` threads.
    void rank_marks(uint32_t first, unsigned threads);

    Step_Id_Map& map_;
    uint32_t limit_ = 1;
    std::size_t seen_bytes_ = 0;
    std::size_t dense_bytes_ = 0; // the marks of the numbers a file without gaps would hold
    uint8_t* seen_ = nullptr;
    std::atomic<uint64_t> firsts_{0};
    std::atomic<uint32_t> most_{0};
    std::atomic<bool> twice_given_{false};
    bool same_ = false;
    uint32_t last_ = 0;
    // New ids: of the numbers below limit_ by number (up to the highest seen), of the map's ids
    // by id.
    void* small_block_ = nullptr;
    std::size_t small_block_bytes_ = 0;
    std::span<uint32_t> small_;
    void* other_block_ = nullptr;
    std::size_t other_block_bytes_ = 0;
    std::span<uint32_t> other_;
};

} // namespace detail
