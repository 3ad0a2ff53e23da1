#include "step/step_id_map.h"

#include "platform/exception.h"
#include "platform/processes.h"
#include "step/sorted_find.h"

#include <algorithm>
#include <atomic>
#include <latch>
#include <thread>
#include <utility>

namespace {

// Unsigned comparison: a signed difference of two file numbers more than 2^31
// apart has the wrong sign, which would break the bucket's order and hand one
// number two ids.
int compare_file_numbers(const std::uint32_t& key, const RENUMBER& row) {
    return key < row.file_number ? -1 : (key > row.file_number ? 1 : 0);
}

// The run of ids of this thread, if it has one.
thread_local Step_Id_Run* thread_id_run = nullptr;

} // namespace

Step_Id_Map::Step_Id_Map(std::size_t free_pages)
    : buckets_(std::make_unique<std::vector<RENUMBER>[]>(bucket_count)), free_pages_(free_pages) {
    for (auto& mid : top_)
        mid.store(nullptr, std::memory_order_relaxed);
}

Step_Id_Map::~Step_Id_Map() {
    free_pages_locked();
}

Step_Id_Map::Page* Step_Id_Map::find_page(std::uint32_t file_number) const noexcept {
    // Acquire pairs with the release stores of add_page_locked: a page seen
    // here is filled, with the rows moved into it from its buckets.
    const Mid* mid = top_[file_number >> (page_bits + mid_bits)].load(std::memory_order_acquire);
    if (mid == nullptr) return nullptr;
    return mid->pages[(file_number >> page_bits) & (mid_size - 1)].load(std::memory_order_acquire);
}

std::uint32_t Step_Id_Map::take_id() {
    if (Step_Id_Run* run = thread_id_run; run != nullptr && &run->map_ == this) return run->take();
    return take_one_id();
}

std::uint32_t Step_Id_Map::take_one_id() {
    // One read-modify-write: a load and a compare-and-swap that the other threads make fail cost
    // the parsing threads two or more trips of the counter's cache line for every new number.
    const std::uint64_t last = counter_.fetch_add(1, std::memory_order_relaxed);
    if (last >= reserved_id - 1) {
        counter_.store(reserved_id - 1, std::memory_order_relaxed);
        throw Exception("STEP ids exhausted");
    }
    return static_cast<std::uint32_t>(last + 1);
}

Step_Id_Run::Step_Id_Run(Step_Id_Map& map) noexcept : map_(map), outer_(thread_id_run) {
    thread_id_run = this;
}

Step_Id_Run::~Step_Id_Run() {
    thread_id_run = outer_;
    if (end_ > next_) {
        map_.loose_.fetch_add(static_cast<std::int64_t>(end_ - next_), std::memory_order_relaxed);
        map_.unused_run_ids_.fetch_add(end_ - next_, std::memory_order_relaxed);
    }
}

std::uint32_t Step_Id_Run::take() {
    if (next_ < end_) return static_cast<std::uint32_t>(next_++);
    // A whole run while it stays under the last id; near that one id at a time, as without a run.
    std::uint64_t last = map_.counter_.load(std::memory_order_relaxed);
    while (last + run_ids < Step_Id_Map::reserved_id - 1)
        if (map_.counter_.compare_exchange_weak(last, last + run_ids, std::memory_order_relaxed)) {
            next_ = last + 1;
            end_ = last + 1 + run_ids;
            return static_cast<std::uint32_t>(next_++);
        }
    return map_.take_one_id();
}

std::uint32_t Step_Id_Map::unused_run_ids() const noexcept {
    return static_cast<std::uint32_t>(unused_run_ids_.load(std::memory_order_relaxed));
}

std::uint32_t Step_Id_Map::last_id() const noexcept {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(counter_.load(std::memory_order_relaxed), reserved_id - 1));
}

std::uint32_t Step_Id_Map::renumber_in_page(std::atomic<std::uint32_t>& slot) {
    for (;;) {
        std::uint32_t id = slot.load(std::memory_order_acquire);
        if (id == 0) {
            if (!slot.compare_exchange_weak(id, reserved_id, std::memory_order_acquire)) continue;
            try {
                id = take_id();
            } catch (...) {
                slot.store(0, std::memory_order_release);
                throw;
            }
            slot.store(id, std::memory_order_release);
            return id;
        }
        // Another thread is taking the id of this number: it has only a counter step to go.
        if (id == reserved_id) {
            std::this_thread::yield();
            continue;
        }
        return id;
    }
}

Step_Id_Map::Page* Step_Id_Map::add_page_locked(std::uint32_t file_number) {
    // Keeps the pages to about four bytes of page per row once the free pages are used.
    if (page_count_ >= free_pages_ + size() / 1024) return nullptr;
    std::atomic<Mid*>& mid_slot = top_[file_number >> (page_bits + mid_bits)];
    Mid* mid = mid_slot.load(std::memory_order_relaxed);
    if (mid == nullptr) {
        mid = new Mid{};
        mid_slot.store(mid, std::memory_order_release);
    }
    auto page = std::make_unique<Page>();
    // The page's numbers differ in their low 12 bits: each one's row, if any, is in its own bucket.
    const std::uint32_t base = file_number & ~(page_size - 1);
    for (std::uint32_t i = 0; i < page_size; ++i) {
        std::vector<RENUMBER>& bucket = buckets_[i];
        const auto hit = sorted_find(base + i, bucket.data(), bucket.size(), compare_file_numbers);
        if (hit.found == nullptr) continue;
        page->ids[i].store(hit.found->id, std::memory_order_relaxed);
        bucket.erase(bucket.begin() + static_cast<std::ptrdiff_t>(hit.position));
    }
    Page* published = page.release();
    mid->pages[(file_number >> page_bits) & (mid_size - 1)].store(published, std::memory_order_release);
    ++page_count_;
    return published;
}

std::uint32_t Step_Id_Map::renumber_locked(std::uint32_t file_number) {
    Page* page = find_page(file_number);
    if (page == nullptr) {
        std::vector<RENUMBER>& bucket = buckets_[file_number & (bucket_count - 1)];
        const auto hit = sorted_find(file_number, bucket.data(), bucket.size(), compare_file_numbers);
        if (hit.found != nullptr) return hit.found->id;
        page = add_page_locked(file_number);
        if (page == nullptr) {
            const std::uint32_t id = take_id();
            try {
                bucket.insert(bucket.begin() + static_cast<std::ptrdiff_t>(hit.position),
                              RENUMBER{file_number, id});
            } catch (...) {
                loose_.fetch_add(1, std::memory_order_relaxed); // the id stays taken, without a row
                throw;
            }
            return id;
        }
    }
    return renumber_in_page(page->ids[file_number & (page_size - 1)]);
}

std::uint32_t Step_Id_Map::renumber(std::uint32_t file_number) {
    if (Page* page = find_page(file_number))
        return renumber_in_page(page->ids[file_number & (page_size - 1)]);
    std::lock_guard<std::mutex> guard(renumber_lock_);
    return renumber_locked(file_number);
}

std::uint32_t Step_Id_Map::find(std::uint32_t file_number) const {
    if (const Page* page = find_page(file_number)) {
        const std::uint32_t id = page->ids[file_number & (page_size - 1)].load(std::memory_order_acquire);
        return id == reserved_id ? 0 : id;
    }
    std::lock_guard<std::mutex> guard(renumber_lock_);
    // The page may have come meanwhile, taking the bucket's rows.
    if (find_page(file_number) != nullptr) return find(file_number);
    const std::vector<RENUMBER>& bucket = buckets_[file_number & (bucket_count - 1)];
    const auto hit = sorted_find(file_number, bucket.data(), bucket.size(), compare_file_numbers);
    return hit.found != nullptr ? hit.found->id : 0;
}

void Step_Id_Map::set_next_id(std::uint32_t id) noexcept {
    const auto rows = static_cast<std::int64_t>(size());
    const std::uint32_t last = id == 0 ? 0 : id - 1;
    counter_.store(last, std::memory_order_relaxed);
    loose_.store(static_cast<std::int64_t>(last) - rows, std::memory_order_relaxed);
    unused_run_ids_.store(0, std::memory_order_relaxed);
}

std::uint32_t Step_Id_Map::new_id() {
    const std::uint32_t id = take_id();
    loose_.fetch_add(1, std::memory_order_relaxed);
    return id;
}

std::vector<RENUMBER> Step_Id_Map::rows_by_file_number() const {
    std::lock_guard<std::mutex> guard(renumber_lock_);
    std::vector<RENUMBER> rows;
    rows.reserve(size());
    for (std::uint32_t t = 0; t < top_size; ++t) {
        const Mid* mid = top_[t].load(std::memory_order_acquire);
        if (mid == nullptr) continue;
        for (std::uint32_t m = 0; m < mid_size; ++m) {
            const Page* page = mid->pages[m].load(std::memory_order_acquire);
            if (page == nullptr) continue;
            const std::uint32_t base = (t << (page_bits + mid_bits)) | (m << page_bits);
            for (std::uint32_t i = 0; i < page_size; ++i)
                if (const std::uint32_t id = page->ids[i].load(std::memory_order_relaxed);
                    id != 0 && id != reserved_id)
                    rows.push_back({base + i, id});
        }
    }
    // The pages give their rows in order; the sparse rows of the buckets are merged in.
    const auto paged = static_cast<std::ptrdiff_t>(rows.size());
    for (std::uint32_t k = 0; k < bucket_count; ++k)
        rows.insert(rows.end(), buckets_[k].begin(), buckets_[k].end());
    const auto by_number = [](const RENUMBER& a, const RENUMBER& b) { return a.file_number < b.file_number; };
    std::sort(rows.begin() + paged, rows.end(), by_number);
    std::inplace_merge(rows.begin(), rows.begin() + paged, rows.end(), by_number);
    return rows;
}

std::uint32_t Step_Id_Map::ranks_by_file_number(std::span<std::uint32_t> ranks, unsigned threads) const {
    bool sparse = false;
    // The pages hold their numbers in order: without sparse rows they are all the rows, page after page.
    std::vector<const Page*> pages;
    // A run of pages walked by one thread has this many at least.
    constexpr std::size_t least_pages_per_run = 8;
    {
        std::lock_guard<std::mutex> guard(renumber_lock_);
        for (std::uint32_t k = 0; k < bucket_count && !sparse; ++k)
            sparse = !buckets_[k].empty();
        for (std::uint32_t t = 0; t < top_size && !sparse; ++t) {
            const Mid* mid = top_[t].load(std::memory_order_acquire);
            if (mid == nullptr) continue;
            for (std::uint32_t m = 0; m < mid_size; ++m)
                if (const Page* page = mid->pages[m].load(std::memory_order_acquire)) pages.push_back(page);
        }
    }
    std::uint32_t next = 0;
    if (sparse) {
        std::fill(ranks.begin(), ranks.end(), 0);
        for (const RENUMBER& row : rows_by_file_number())
            if (row.id < ranks.size()) ranks[row.id] = ++next;
        return next;
    }
    const auto placed = [&](std::uint32_t id) { return id != 0 && id != reserved_id && id < ranks.size(); };
    if (threads <= 1 || pages.size() < 2 * least_pages_per_run) { // one walk
        std::fill(ranks.begin(), ranks.end(), 0);
        for (const Page* page : pages)
            for (std::uint32_t i = 0; i < page_size; ++i)
                if (const std::uint32_t id = page->ids[i].load(std::memory_order_relaxed); placed(id))
                    ranks[id] = ++next;
        return next;
    }
    // Runs of pages, each walked twice: once to count its rows (and to clear its share of ranks, for
    // the ids without a row), and once all are counted to place its rows after those of the runs
    // before it. A thread takes runs until none is left, so that every run is walked even when a
    // thread could not be started.
    const std::size_t runs = std::min<std::size_t>(threads, pages.size() / least_pages_per_run);
    const std::size_t per_run = (pages.size() + runs - 1) / runs;
    std::vector<std::uint32_t> counts(runs, 0);
    std::atomic<std::size_t> next_count{0}, next_place{0};
    std::latch counted(static_cast<std::ptrdiff_t>(runs));
    const auto run_pages = [&](std::size_t r) {
        return std::pair{std::min(pages.size(), r * per_run), std::min(pages.size(), (r + 1) * per_run)};
    };
    const auto walk = [&](unsigned) {
        for (std::size_t r; (r = next_count.fetch_add(1)) < runs;) {
            const auto [first, end] = run_pages(r);
            std::uint32_t n = 0;
            for (std::size_t p = first; p < end; ++p)
                for (std::uint32_t i = 0; i < page_size; ++i)
                    n += placed(pages[p]->ids[i].load(std::memory_order_relaxed)) ? 1 : 0;
            counts[r] = n;
            std::fill(ranks.begin() + static_cast<std::ptrdiff_t>(ranks.size() * r / runs),
                      ranks.begin() + static_cast<std::ptrdiff_t>(ranks.size() * (r + 1) / runs), 0);
            counted.count_down();
        }
        counted.wait();
        for (std::size_t r; (r = next_place.fetch_add(1)) < runs;) {
            std::uint32_t rank = 0;
            for (std::size_t k = 0; k < r; ++k)
                rank += counts[k];
            const auto [first, end] = run_pages(r);
            for (std::size_t p = first; p < end; ++p)
                for (std::uint32_t i = 0; i < page_size; ++i)
                    if (const std::uint32_t id = pages[p]->ids[i].load(std::memory_order_relaxed); placed(id))
                        ranks[id] = ++rank;
        }
    };
    run_on_threads(static_cast<unsigned>(runs), walk);
    for (std::uint32_t n : counts)
        next += n;
    return next;
}

std::size_t Step_Id_Map::size() const {
    const auto rows = static_cast<std::int64_t>(last_id()) - loose_.load(std::memory_order_relaxed);
    return rows > 0 ? static_cast<std::size_t>(rows) : 0;
}

std::size_t Step_Id_Map::page_count() const {
    std::lock_guard<std::mutex> guard(renumber_lock_);
    return page_count_;
}

void Step_Id_Map::free_pages_locked() {
    for (auto& mid_slot : top_) {
        Mid* mid = mid_slot.exchange(nullptr, std::memory_order_relaxed);
        if (mid == nullptr) continue;
        for (auto& page : mid->pages)
            delete page.load(std::memory_order_relaxed);
        delete mid;
    }
    page_count_ = 0;
}

void Step_Id_Map::reset() {
    std::lock_guard<std::mutex> guard(renumber_lock_);
    free_pages_locked();
    for (std::uint32_t k = 0; k < bucket_count; ++k)
        buckets_[k].clear();
    counter_.store(0, std::memory_order_relaxed);
    loose_.store(0, std::memory_order_relaxed);
    unused_run_ids_.store(0, std::memory_order_relaxed);
}

void Step_Id_Map::free_storage() {
    std::lock_guard<std::mutex> guard(renumber_lock_);
    free_pages_locked();
    for (std::uint32_t k = 0; k < bucket_count; ++k)
        std::vector<RENUMBER>().swap(buckets_[k]);
    loose_.store(static_cast<std::int64_t>(last_id()), std::memory_order_relaxed);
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
