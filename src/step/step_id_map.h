// Renumbering of the instance numbers written in a STEP file ("#n") to
// sequential STEP ids 1, 2, 3 ... in order of first sight, and the counter from
// which new objects take fresh ids.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct RENUMBER {
    std::uint32_t file_number;
    std::uint32_t id;
};

class Step_Id_Map {
public:
    // Buckets by the low 12 bits of the file number, each sorted by file number,
    // so that sorted inserts stay short when millions of ids are numbered.
    static constexpr std::uint32_t bucket_count = 4096;

    Step_Id_Map();
    Step_Id_Map(const Step_Id_Map&) = delete;
    Step_Id_Map& operator=(const Step_Id_Map&) = delete;
    ~Step_Id_Map();

    // The id of a file number, giving the next id on first sight. Any thread;
    // serialised by the map's own lock. Throws Exception when the ids run out.
    std::uint32_t renumber(std::uint32_t file_number);
    // The id already given to a file number, or 0. Any thread.
    std::uint32_t find(std::uint32_t file_number) const;

    // The next id given will be `id` (ids start at 1: 0 counts as 1).
    void set_next_id(std::uint32_t id) noexcept;
    // A fresh id with no table row.
    std::uint32_t new_id();
    std::uint32_t last_id() const noexcept { return counter_.load(std::memory_order_relaxed); }
    // Rows in the table.
    std::size_t size() const;

    // Counter 0 and every bucket empty.
    void reset();
    // Frees the buckets' storage; the counter stays, so later new ids follow the last one.
    void free_storage();

private:
    std::uint32_t next_id_locked();

    mutable std::mutex renumber_lock_;
    std::unique_ptr<std::vector<RENUMBER>[]> buckets_;
    std::atomic<std::uint32_t> counter_{0};
};

// The map of the file being read. renumber_step_id may be called from both
// parsing threads at once; the other functions only while no file is read.
Step_Id_Map& current_step_id_map();
std::uint32_t renumber_step_id(std::uint32_t file_number);
void set_next_step_id(std::uint32_t id);
std::uint32_t new_step_id();
void reset_step_id_map();
void free_step_id_map();
