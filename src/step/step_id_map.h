// Renumbering of the instance numbers written in a STEP file ("#n") to
// sequential STEP ids 1, 2, 3 ... in order of first sight, and the counter from
// which new objects take fresh ids.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

struct RENUMBER {
    std::uint32_t file_number;
    std::uint32_t id;
};

// Both parsing threads look up every record number and every reference, so the
// common case takes no lock: numbers that are dense enough live in pages of
// 4096 slots indexed by the number itself, and a slot is claimed by a
// compare-and-swap. Numbers too sparse for a page (a hostile file could
// otherwise make each one cost a page) go, under the lock, to 4096 buckets by
// their low 12 bits, each sorted by file number; when a page is added later,
// the rows of its range move into it, so a number is never in both.
class Step_Id_Map {
public:
    static constexpr std::uint32_t bucket_count = 4096;
    // Pages that may be taken before the density rule applies; a page beyond
    // them needs another 1024 rows in the map.
    static constexpr std::size_t default_free_pages = 64;

    explicit Step_Id_Map(std::size_t free_pages = default_free_pages);
    Step_Id_Map(const Step_Id_Map&) = delete;
    Step_Id_Map& operator=(const Step_Id_Map&) = delete;
    ~Step_Id_Map();

    // The id of a file number, giving the next id on first sight. Any thread,
    // also several at once. Throws Exception when the ids run out (2^32 - 2).
    std::uint32_t renumber(std::uint32_t file_number);
    // The id already given to a file number, or 0. Any thread.
    std::uint32_t find(std::uint32_t file_number) const;

    // The next id given will be `id` (ids start at 1: 0 counts as 1). Not while
    // another thread renumbers.
    void set_next_id(std::uint32_t id) noexcept;
    // A fresh id with no table row.
    std::uint32_t new_id();
    std::uint32_t last_id() const noexcept;
    // Every row, by rising file number. Not while another thread renumbers.
    std::vector<RENUMBER> rows_by_file_number() const;
    // For every id up to last_id() its place (from 1) among the rows by rising file number
    // into ranks (last_id() + 1 of them), 0 for an id without a row: what rows_by_file_number
    // gives, without the rows; every one of ranks is written. Returns the number of ids placed. Not while another thread
    // renumbers. With threads above 1 a large map is walked by that many threads (fewer when not
    // all of them can be started), with the same ranks.
    std::uint32_t ranks_by_file_number(std::span<std::uint32_t> ranks, unsigned threads = 1) const;
    // Ids taken in runs (Step_Id_Run) that no number took; they count as ids without a row, and
    // ranks_by_file_number leaves them out. Not while another thread renumbers.
    std::uint32_t unused_run_ids() const noexcept;
    // Rows in the table, and pages taken by the dense part.
    std::size_t size() const;
    std::size_t page_count() const;

    // Counter 0 and the table empty. Not while another thread renumbers.
    void reset();
    // Frees the table's storage; the counter stays, so later new ids follow the
    // last one. Not while another thread renumbers.
    void free_storage();

private:
    friend class Step_Id_Run;
    static constexpr unsigned page_bits = 12;
    static constexpr unsigned mid_bits = 10;
    static constexpr std::uint32_t page_size = 1u << page_bits;
    static constexpr std::uint32_t mid_size = 1u << mid_bits;
    static constexpr std::uint32_t top_size = 1u << (32 - page_bits - mid_bits);
    struct Page {
        std::atomic<std::uint32_t> ids[page_size];
    };
    struct Mid {
        std::atomic<Page*> pages[mid_size];
    };

    // A slot is 0 while its number has no id, and reserved while a thread takes one.
    static constexpr std::uint32_t reserved_id = std::numeric_limits<std::uint32_t>::max();

    Page* find_page(std::uint32_t file_number) const noexcept;
    std::uint32_t renumber_in_page(std::atomic<std::uint32_t>& slot);
    std::uint32_t renumber_locked(std::uint32_t file_number);
    Page* add_page_locked(std::uint32_t file_number);
    std::uint32_t take_id();
    std::uint32_t take_one_id();
    void free_pages_locked();

    mutable std::mutex renumber_lock_;
    std::atomic<Mid*> top_[top_size];
    std::unique_ptr<std::vector<RENUMBER>[]> buckets_;
    std::size_t free_pages_;
    std::size_t page_count_ = 0;
    // Ids are taken by one fetch-and-add on a counter wider than the ids, so that it cannot wrap
    // however often the exhausted counter is asked again; the ids it gives stay under reserved_id.
    // The rows are not counted on their own (a second shared counter that every new number would
    // touch): they are the ids taken less those given without a row (new_id, failures) and the
    // shift of set_next_id, which loose_ keeps (below zero when the counter was set back).
    std::atomic<std::uint64_t> counter_{0};
    std::atomic<std::int64_t> loose_{0};
    std::atomic<std::uint64_t> unused_run_ids_{0};
};

// While it lives, the new ids its thread takes from the map come from runs of ids taken from the
// counter at once: eight threads that each took every id from the shared counter spent a tenth of
// their time waiting for its cache line. The ids are then unique but not dense, nor in order of
// first sight; the ids of a run that no number took are given back as ids without a row when it
// ends (unused_run_ids), so the caller gives the ids again once all runs have ended (by file
// number). One per thread at a time, on the thread that made it.
class Step_Id_Run {
public:
    static constexpr std::uint32_t run_ids = 512;

    explicit Step_Id_Run(Step_Id_Map& map) noexcept;
    ~Step_Id_Run();
    Step_Id_Run(const Step_Id_Run&) = delete;
    Step_Id_Run& operator=(const Step_Id_Run&) = delete;

private:
    friend class Step_Id_Map;
    // The next id of the run, taking a new run when this one is used up. Throws Exception when
    // the ids run out (near the last id they are taken one at a time).
    std::uint32_t take();

    Step_Id_Map& map_;
    Step_Id_Run* outer_;
    std::uint64_t next_ = 0;
    std::uint64_t end_ = 0;
};

// The map of the file being read. renumber_step_id may be called from both
// parsing threads at once; the other functions only while no file is read.
Step_Id_Map& current_step_id_map();
std::uint32_t renumber_step_id(std::uint32_t file_number);
void set_next_step_id(std::uint32_t id);
std::uint32_t new_step_id();
void reset_step_id_map();
void free_step_id_map();
