#include "step/step_id_map.h"

#include "platform/exception.h"
#include "step/sorted_find.h"

#include <limits>

namespace {

// Unsigned comparison: a signed difference of two file numbers more than 2^31
// apart has the wrong sign, which would break the bucket's order and hand one
// number two ids.
int compare_file_numbers(const std::uint32_t& key, const RENUMBER& row) {
    return key < row.file_number ? -1 : (key > row.file_number ? 1 : 0);
}

} // namespace

Step_Id_Map::Step_Id_Map() : buckets_(std::make_unique<std::vector<RENUMBER>[]>(bucket_count)) {}

Step_Id_Map::~Step_Id_Map() = default;

std::uint32_t Step_Id_Map::next_id_locked() {
    const std::uint32_t last = counter_.load(std::memory_order_relaxed);
    if (last == std::numeric_limits<std::uint32_t>::max()) throw Exception("STEP ids exhausted");
    counter_.store(last + 1, std::memory_order_relaxed);
    return last + 1;
}

std::uint32_t Step_Id_Map::renumber(std::uint32_t file_number) {
    std::lock_guard<std::mutex> guard(renumber_lock_);
    std::vector<RENUMBER>& bucket = buckets_[file_number & (bucket_count - 1)];
    const auto hit = sorted_find(file_number, bucket.data(), bucket.size(), compare_file_numbers);
    if (hit.found != nullptr) return hit.found->id;
    const std::uint32_t id = next_id_locked();
    bucket.insert(bucket.begin() + static_cast<std::ptrdiff_t>(hit.position), RENUMBER{file_number, id});
    return id;
}

std::uint32_t Step_Id_Map::find(std::uint32_t file_number) const {
    std::lock_guard<std::mutex> guard(renumber_lock_);
    const std::vector<RENUMBER>& bucket = buckets_[file_number & (bucket_count - 1)];
    const auto hit = sorted_find(file_number, bucket.data(), bucket.size(), compare_file_numbers);
    return hit.found != nullptr ? hit.found->id : 0;
}

void Step_Id_Map::set_next_id(std::uint32_t id) noexcept {
    counter_.store(id == 0 ? 0 : id - 1, std::memory_order_relaxed);
}

std::uint32_t Step_Id_Map::new_id() {
    std::lock_guard<std::mutex> guard(renumber_lock_);
    return next_id_locked();
}

std::size_t Step_Id_Map::size() const {
    std::lock_guard<std::mutex> guard(renumber_lock_);
    std::size_t rows = 0;
    for (std::uint32_t k = 0; k < bucket_count; ++k)
        rows += buckets_[k].size();
    return rows;
}

void Step_Id_Map::reset() {
    std::lock_guard<std::mutex> guard(renumber_lock_);
    for (std::uint32_t k = 0; k < bucket_count; ++k)
        buckets_[k].clear();
    counter_.store(0, std::memory_order_relaxed);
}

void Step_Id_Map::free_storage() {
    std::lock_guard<std::mutex> guard(renumber_lock_);
    for (std::uint32_t k = 0; k < bucket_count; ++k)
        std::vector<RENUMBER>().swap(buckets_[k]);
}

Step_Id_Map& current_step_id_map() {
    static Step_Id_Map map;
    return map;
}

std::uint32_t renumber_step_id(std::uint32_t file_number) {
    return current_step_id_map().renumber(file_number);
}

void set_next_step_id(std::uint32_t id) {
    current_step_id_map().set_next_id(id);
}

std::uint32_t new_step_id() {
    return current_step_id_map().new_id();
}

void reset_step_id_map() {
    current_step_id_map().reset();
}

void free_step_id_map() {
    current_step_id_map().free_storage();
}
