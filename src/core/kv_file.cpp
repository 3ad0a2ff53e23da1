#include "core/kv_file.h"

#include "core/dptr_vct.h"
#include "core/string_functions.h"
#include "platform/large_blocks.h"
#include "platform/mapped_range_guard.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One open file. The C library's streams need a seek between a read and a
// write, so the last transfer is remembered.
struct KVFL_DSC {
    char16_t* path; // owned copy; null marks a free slot
    std::FILE* file;
    std::uint8_t last_op; // 0 none or seek, 1 read, 2 write
    bool delete_on_close;
    // Set by the first write, flush or truncation that fails, and kept: a file written with
    // a hole in it must never pass for whole, whatever the writes after it did.
    bool failed = false;
};

struct KV_FH_str {
    std::uint8_t mode;
    std::uint32_t position;
    std::uint8_t* image;
    std::uint32_t data_size;
    std::uint32_t capacity; // a multiple of image_granule_bytes
    // A mapped handle's whole mapping (image lies inside it); null for the other modes.
    void* mapping = nullptr;
    std::size_t mapping_bytes = 0;
    // The mapping's guard against its file being cut short (guard_mapped_range), -1 for none.
    int mapping_guard = -1;
    // A large image lies in a mapping of its own (capacity bytes), grown in place or moved by
    // the system without a copy; a smaller one comes from the heap.
    bool image_mapped = false;
    // The size at which kvfh_write tells the room's backing next (it moves a large page at a time).
    std::uint64_t backing_next = 0;
};

// A large mapping is dropped on a thread of its own: giving back the page tables of a large
// project's cache (60 MB) took 1.2 to 2.4 ms here, on the thread that had just read it.
constexpr std::size_t unmapped_apart_from = std::size_t{16} << 20;

// The room a large image has just grown by is backed by memory on a thread of its own, ahead of
// the writes that fill it: the first touches of a model cache's 59 MB image were a third of its
// writing on a loaded machine, on the thread writing it (the kernel's page allocation). The thread
// keeps at most `lead` ahead of what was written (written()), a large page at a time, so that a
// room reserved from an estimate, or grown ahead of the writes, is backed only as far as the
// image is filled: backed whole, the railway sample's 54.6 MB cache had 69 MB backed (its
// reservation and three growths), a fifth of the backing thread's work for nothing. One room at a
// time; no image is moved or freed while a room is being backed (finish first).
class Room_Backing {
public:
    static constexpr std::size_t least_room = std::size_t{4} << 20;
    static constexpr std::size_t step = std::size_t{2} << 20;
    static constexpr std::size_t lead = std::size_t{8} << 20;

    // Backs the image's bytes from `from` to `to` (offsets), from the writes' end `written` on.
    void start(std::uint8_t* image, std::size_t from, std::size_t to, std::size_t written) {
        finish();
        if (to < from + least_room) return;
        const std::scoped_lock lock(mutex_);
        auto room = std::make_shared<Room>();
        room->written = written;
        room->reached = from;
        try {
            worker_ = std::thread([this, room, image, from, to] { back(*room, image, from, to); });
        } catch (const std::system_error&) {
            return;
        }
        room_ = std::move(room);
        last_written_step_.store(written / step, std::memory_order_relaxed);
        image_.store(image, std::memory_order_relaxed);
        busy_.store(true, std::memory_order_relaxed);
    }
    // The image's writes have reached `end`: the thread may go on to `lead` past it. Cheap but
    // where the end enters a new large page.
    void written(const std::uint8_t* image, std::size_t end) noexcept {
        if (image != image_.load(std::memory_order_relaxed)) return;
        const std::size_t end_step = end / step;
        if (end_step <= last_written_step_.load(std::memory_order_relaxed)) return;
        {
            const std::scoped_lock lock(mutex_);
            if (room_ == nullptr || image != image_.load(std::memory_order_relaxed)) return;
            room_->written = std::max(room_->written, end);
            last_written_step_.store(end_step, std::memory_order_relaxed);
        }
        moved_.notify_all();
    }
    // Stops the thread and waits for it (or for another caller's wait). The offset up to which
    // the room was backed when it was image's, else SIZE_MAX.
    std::size_t finish(const std::uint8_t* image = nullptr) {
        std::unique_lock lock(mutex_);
        if (room_ == nullptr) {
            settled_.wait(lock, [this] { return !joining_; });
            return SIZE_MAX;
        }
        const std::shared_ptr<Room> room = std::move(room_);
        const bool own = image != nullptr && image == image_.load(std::memory_order_relaxed);
        room->stop = true;
        image_.store(nullptr, std::memory_order_relaxed);
        std::thread worker = std::move(worker_);
        joining_ = true;
        lock.unlock();
        moved_.notify_all();
        worker.join();
        lock.lock();
        joining_ = false;
        busy_.store(false, std::memory_order_relaxed);
        settled_.notify_all();
        return own ? room->reached : SIZE_MAX;
    }
    // A room is still being backed (a growth now would wait for it).
    bool busy() const { return busy_.load(std::memory_order_acquire); }
    // Waits until the thread has backed all it may for the writes so far (its room's end, or
    // `lead` past the writes), for tests.
    void wait_settled() {
        std::unique_lock lock(mutex_);
        settled_.wait(lock, [this] { return room_ == nullptr || room_->waiting || room_->done; });
    }
    ~Room_Backing() { finish(); }

private:
    // One room's state, under mutex_.
    struct Room {
        std::size_t written = 0;
        std::size_t reached = 0;
        bool stop = false;
        bool waiting = false;
        bool done = false;
    };
    void back(Room& room, std::uint8_t* image, std::size_t from, std::size_t to) {
        std::size_t at = from;
        std::unique_lock lock(mutex_);
        while (at < to && !room.stop) {
            if (at >= room.written + lead) {
                room.waiting = true;
                settled_.notify_all();
                moved_.wait(lock, [&] { return room.stop || at < room.written + lead; });
                room.waiting = false;
                continue;
            }
            // To the next large page's start, within the room and the lead.
            const std::size_t until = std::min({to, (at / step + 1) * step, room.written + lead});
            lock.unlock();
            populate_pages(image + at, until - at);
            lock.lock();
            at = until;
            room.reached = at;
        }
        room.done = true;
        if (at >= to) busy_.store(false, std::memory_order_release);
        settled_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable moved_;
    std::condition_variable settled_;
    std::thread worker_;
    std::shared_ptr<Room> room_;
    bool joining_ = false;
    std::atomic<bool> busy_{false};
    std::atomic<const std::uint8_t*> image_{nullptr};
    std::atomic<std::size_t> last_written_step_{0};
};

Room_Backing& room_backing() {
    static Room_Backing backing;
    return backing;
}

// Frees what the handle's image holds, mapped or allocated.
void release_image(KV_FH_str& fh) {
    if (fh.mapping != nullptr) {
        unguard_mapped_range(fh.mapping_guard);
        bool handed_on = false;
        if (fh.mapping_bytes >= unmapped_apart_from) {
            try {
                std::thread([mapping = fh.mapping, bytes = fh.mapping_bytes] {
                    munmap(mapping, bytes);
                }).detach();
                handed_on = true;
            } catch (const std::exception&) {
                // No thread: dropped here.
            }
        }
        if (!handed_on) munmap(fh.mapping, fh.mapping_bytes);
    } else if (fh.image_mapped) {
        // Here, not on a thread of its own: an unmapping holds the process's address space,
        // and a read started right after it (a project opened from the cache just saved) would
        // wait in its page faults for it.
        room_backing().finish();
        munmap(fh.image, fh.capacity);
    } else {
        if (fh.capacity >= 2 * Room_Backing::least_room) room_backing().finish();
        std::free(fh.image);
    }
    fh = KV_FH_str{0, 0, nullptr, 0, 0};
}

constexpr std::uint32_t image_granule_bytes = 8192;
// Writes past the end grow an image by at least this much (and by half its size once it is
// larger), so a stream of small writes reallocates a few times.
constexpr std::uint32_t image_min_growth_bytes = 1048576;
// A mapped image is grown when a write comes this close to its end (the room then has this much
// of a lead on the writer).
constexpr std::uint32_t mapped_growth_lead = std::uint32_t{8} << 20;
constexpr char kv_header_text[] = "KV_FILE";
constexpr const char* kv_header_notice_owner = "Copyright (C) Korvanet";
constexpr const char* kv_header_notice_product = " Tessaline";
constexpr std::size_t kv_header_text_at = 9;
constexpr std::size_t kv_header_notice_at = 28;
constexpr std::size_t kv_header_notice_bytes = 33;

thread_local int last_open_error = 0;

// The tables and a handle's record are looked up in line: a model cache's making writes its
// image some 650,000 times, and the lookups' calls were a fifth of each write.
[[gnu::always_inline]] inline Dptr_vct<KVFL_DSC>& descriptors() {
    static Dptr_vct<KVFL_DSC> table(1);
    return table;
}

[[gnu::always_inline]] inline Dptr_vct<KV_FH_str>& handles() {
    static Dptr_vct<KV_FH_str> table(1);
    return table;
}

[[gnu::always_inline]] inline KVFL_DSC* descriptor(int d) {
    Dptr_vct<KVFL_DSC>& table = descriptors();
    if (d < 0 || static_cast<std::uint32_t>(d) >= table.count()) return nullptr;
    KVFL_DSC& dsc = table[static_cast<std::uint32_t>(d)];
    return dsc.path != nullptr ? &dsc : nullptr;
}

// The record of an open handle, or null.
[[gnu::always_inline]] inline KV_FH_str* handle(int h) {
    Dptr_vct<KV_FH_str>& table = handles();
    if (descriptor(h) == nullptr || static_cast<std::uint32_t>(h) >= table.count()) return nullptr;
    KV_FH_str& fh = table[static_cast<std::uint32_t>(h)];
    return fh.mode != kvfh_mode_free ? &fh : nullptr;
}

std::string utf8_path(const char16_t* path) {
    return UnicodeString(path).to_utf8();
}

enum class Creation { open_existing, open_always, truncate_existing, create_always, create_new };

Creation creation_of(std::uint32_t flags) {
    switch (flags & 0x700) {
    case 0x100:
        return Creation::open_always;
    case 0x200:
    case 0x600:
        return Creation::truncate_existing;
    case 0x300:
        return Creation::create_always;
    case 0x500:
    case 0x700:
        return Creation::create_new;
    default:
        return Creation::open_existing;
    }
}

std::FILE* open_stream(const std::string& path, std::uint32_t flags) {
    const std::uint32_t access = flags & 3;
    const bool writable = access == 1 || access == 2;
    const char* existing_mode = writable ? "r+b" : "rb";
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        errno = EISDIR;
        return nullptr;
    }
    switch (creation_of(flags)) {
    case Creation::open_existing:
        return std::fopen(path.c_str(), existing_mode);
    case Creation::truncate_existing: {
        if (!writable) {
            errno = EACCES;
            return nullptr;
        }
        std::FILE* f = std::fopen(path.c_str(), "r+b");
        return f != nullptr ? std::freopen(path.c_str(), "w+b", f) : nullptr;
    }
    case Creation::create_always:
        return std::fopen(path.c_str(), "w+b");
    case Creation::create_new:
        return std::fopen(path.c_str(), "w+xb");
    case Creation::open_always: {
        std::FILE* f = std::fopen(path.c_str(), existing_mode);
        if (f != nullptr || errno != ENOENT) return f;
        f = std::fopen(path.c_str(), "w+xb");
        if (f == nullptr && errno == EEXIST) f = std::fopen(path.c_str(), existing_mode);
        return f;
    }
    }
    return nullptr;
}

int store_descriptor(const UnicodeString& path, std::FILE* file, bool delete_on_close) {
    Dptr_vct<KVFL_DSC>& table = descriptors();
    const std::size_t bytes = (static_cast<std::size_t>(path.length()) + 1) * sizeof(char16_t);
    auto* copy = static_cast<char16_t*>(std::malloc(bytes));
    if (copy == nullptr) fatal_out_of_memory();
    std::memcpy(copy, path.c_str(), bytes);
    std::uint32_t slot = 0;
    while (slot < table.count() && table[slot].path != nullptr)
        ++slot;
    if (slot >= static_cast<std::uint32_t>(std::numeric_limits<int>::max())) fatal_out_of_memory();
    table.set_at(slot, KVFL_DSC{copy, file, 0, delete_on_close, false});
    // A handle whose descriptor was closed directly must not live on in the slot.
    Dptr_vct<KV_FH_str>& fh_table = handles();
    if (slot < fh_table.count()) release_image(fh_table[slot]);
    return static_cast<int>(slot);
}

int open_descriptor(const UnicodeString& path, std::uint32_t flags, bool shared) {
    std::FILE* file = open_stream(path.to_utf8(), flags);
    if (file == nullptr) {
        const int error = errno;
        if (!shared) {
            last_open_error = kvfl_error_failed;
        } else if (error == EMFILE || error == ENFILE) {
            last_open_error = kvfl_error_failed;
        } else if (error == EACCES || error == EPERM) {
            last_open_error = kvfl_error_access_denied;
        } else {
            last_open_error = kvfl_error_not_found;
        }
        return -1;
    }
    return store_descriptor(path, file, (flags & kvfl_temporary) != 0);
}

// Before a read after a write (or the other way round) the C library needs a seek.
void switch_direction(KVFL_DSC& dsc, std::uint8_t op) {
    if (dsc.last_op != 0 && dsc.last_op != op) std::fseek(dsc.file, 0, SEEK_CUR);
    dsc.last_op = op;
}

std::uint32_t rounded_capacity(std::uint64_t bytes) {
    const std::uint64_t rounded =
        (bytes + image_granule_bytes - 1) / image_granule_bytes * image_granule_bytes;
    if (rounded > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
    return static_cast<std::uint32_t>(rounded);
}

// Grows the image to capacity bytes (never shrinks). The new bytes are not cleared: nothing
// reads past data_size, and whatever makes data_size larger (a write past the end, a larger
// size set) clears the gap it leaves.
void grow_image(KV_FH_str& fh, std::uint32_t capacity) {
    if (capacity <= fh.capacity) return;
    const bool large = capacity >= 2 * Room_Backing::least_room;
    // Where the room before was backed to: the backing goes on from there.
    std::size_t backed = SIZE_MAX;
    if (large) backed = room_backing().finish(fh.image);
    if (large) {
        // Past the heap: a heap block this large was copied at each growth (a 59 MB model cache's
        // growths from 10 to 52 MB copied 83 MB into fresh pages), where a mapping's pages move.
        void* block = fh.image_mapped ? mremap(fh.image, fh.capacity, capacity, MREMAP_MAYMOVE)
                                      : mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) throw std::bad_alloc();
        // Its room is backed ahead anyway: large pages, a fault for 2 MiB and a quick unmapping.
        advise_large_pages(block, capacity);
        if (!fh.image_mapped) {
            if (fh.image != nullptr) std::memcpy(block, fh.image, fh.data_size);
            std::free(fh.image);
            fh.image_mapped = true;
        }
        fh.image = static_cast<std::uint8_t*>(block);
    } else {
        void* block = std::realloc(fh.image, capacity);
        if (block == nullptr) throw std::bad_alloc();
        fh.image = static_cast<std::uint8_t*>(block);
    }
    const std::uint32_t before = fh.capacity;
    fh.capacity = capacity;
    if (large) room_backing().start(fh.image, std::min<std::size_t>(backed, before), capacity, fh.data_size);
}

void fill_image(int d, KV_FH_str& fh) {
    const std::uint32_t size = kvfl_size(d);
    grow_image(fh, rounded_capacity(size));
    // All of it is to be filled at once.
    if (fh.image_mapped) room_backing().written(fh.image, size);
    std::uint32_t done = 0;
    while (done < size) {
        const int piece = static_cast<int>(std::min<std::uint32_t>(size - done, 1u << 30));
        const int got = kvfl_read(d, fh.image + done, piece);
        if (got <= 0) break;
        done += static_cast<std::uint32_t>(got);
    }
    fh.data_size = done;
}

} // namespace

int kvfl_open(const UnicodeString& path, std::uint32_t flags) {
    return open_descriptor(path, flags, false);
}

int kvfl_open_shared(const UnicodeString& path, std::uint32_t flags) {
    return open_descriptor(path, flags, true);
}

int kvfl_last_error() {
    return last_open_error;
}

int kvfl_close(int d) {
    KVFL_DSC* dsc = descriptor(d);
    if (dsc == nullptr) return 0;
    // The library's buffer reaches the file only here: a full disk may show first now.
    const bool closed = std::fclose(dsc->file) == 0;
    const bool whole = closed && !dsc->failed;
    if (dsc->delete_on_close) std::remove(utf8_path(dsc->path).c_str());
    std::free(dsc->path);
    *dsc = KVFL_DSC{nullptr, nullptr, 0, false, false};
    return whole ? 1 : -1;
}

bool kvfl_failed(int d) {
    const KVFL_DSC* dsc = descriptor(d);
    return dsc != nullptr && dsc->failed;
}

std::uint32_t kvfl_size(int d) {
    KVFL_DSC* dsc = descriptor(d);
    if (dsc == nullptr) return 0;
    const long here = std::ftell(dsc->file);
    std::fseek(dsc->file, 0, SEEK_END);
    const long size = std::ftell(dsc->file);
    std::fseek(dsc->file, here < 0 ? 0 : here, SEEK_SET);
    dsc->last_op = 0;
    return size < 0 ? 0 : static_cast<std::uint32_t>(static_cast<unsigned long>(size) & 0xFFFFFFFFu);
}

std::int64_t kvfl_seek(int d, std::int64_t offset, int origin) {
    KVFL_DSC* dsc = descriptor(d);
    if (dsc == nullptr || origin < 0 || origin > 2) return -1;
    const int whence = origin == 0 ? SEEK_SET : (origin == 1 ? SEEK_CUR : SEEK_END);
    if (std::fseek(dsc->file, static_cast<long>(offset), whence) != 0) return -1;
    dsc->last_op = 0;
    const long position = std::ftell(dsc->file);
    return position < 0 ? -1 : static_cast<std::int64_t>(static_cast<unsigned long>(position) & 0xFFFFFFFFu);
}

int kvfl_read(int d, void* buffer, int n) {
    KVFL_DSC* dsc = descriptor(d);
    if (dsc == nullptr || n <= 0 || buffer == nullptr) return 0;
    switch_direction(*dsc, 1);
    const std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(n), dsc->file);
    if (got < static_cast<std::size_t>(n) && std::ferror(dsc->file)) {
        std::clearerr(dsc->file);
        return -1;
    }
    return static_cast<int>(got);
}

int kvfl_read_at(int d, std::int64_t offset, void* buffer, int n) {
    if (kvfl_seek(d, offset, 0) < 0) return descriptor(d) == nullptr ? 0 : -1;
    return kvfl_read(d, buffer, n);
}

int kvfl_write(int d, const void* bytes, int n) {
    KVFL_DSC* dsc = descriptor(d);
    if (dsc == nullptr || n <= 0 || bytes == nullptr) return 0;
    switch_direction(*dsc, 2);
    const std::size_t put = std::fwrite(bytes, 1, static_cast<std::size_t>(n), dsc->file);
    if (put < static_cast<std::size_t>(n)) {
        std::clearerr(dsc->file);
        dsc->failed = true;
        return -1;
    }
    return static_cast<int>(put);
}

bool kvfl_flush(int d) {
    KVFL_DSC* dsc = descriptor(d);
    if (dsc == nullptr) return false;
    if (std::fflush(dsc->file) != 0) dsc->failed = true;
    return !dsc->failed;
}

int kvfl_truncate(int d, std::int64_t offset) {
    KVFL_DSC* dsc = descriptor(d);
    if (dsc == nullptr || offset < 0) return -1;
    if (std::fflush(dsc->file) != 0) dsc->failed = true;
    std::error_code ec;
    std::filesystem::resize_file(utf8_path(dsc->path), static_cast<std::uintmax_t>(offset), ec);
    if (ec) {
        dsc->failed = true;
        return -1;
    }
    return kvfl_seek(d, offset, 0) < 0 ? -1 : 0;
}

int kvfh_open(const UnicodeString& path, int mode, std::uint32_t flags) {
    if (mode < kvfh_mode_direct || mode > kvfh_mode_empty_image) return -1;
    const int d = kvfl_open(path, flags);
    if (d < 0) return d;
    handles().set_at(static_cast<std::uint32_t>(d),
                     KV_FH_str{static_cast<std::uint8_t>(mode), 0, nullptr, 0, 0});
    if (mode == kvfh_mode_image) {
        try {
            fill_image(d, handles()[static_cast<std::uint32_t>(d)]);
        } catch (...) {
            kvfh_close(d);
            throw;
        }
    }
    return d;
}

namespace {

// A mapping from this size on is left to be filled as its pages are first read, up to the size
// below. Its reader (a project's model cache, read on up to eleven threads from 6 MiB on) touches
// every page, and each first read maps the pages around it (some sixteen at a time): the roof
// grid's 28 MB populated on four threads took 1.3 to 2.0 ms of the opening thread, left to its
// readers 0.4 to 0.6 ms, the open 0.92 of the time (20 pairs); AC11's 8 MB, populated on the
// opening thread, 0.7 to 1.2 ms against 0.4 to 0.6. A smaller cache is read on the opening thread
// alone, which would take every fault itself: it is populated at once as before.
constexpr std::size_t unpopulated_from = std::size_t{6} << 20;
// A mapping this large is populated on a few threads: the railway's 52 MB cache left unpopulated
// took 0.8 ms longer to read, its first walk over the cache's end on the opening thread alone (the
// open 1.03). On one thread, the 60 MB of a large project's cache took 2.3 ms of the open here,
// and page cache pages are mapped side by side without contention (4 threads: 1.1 ms).
constexpr std::size_t populated_apart_from = std::size_t{48} << 20;
constexpr unsigned populating_threads = 4;

void* map_range(int fd, std::size_t bytes, off_t start) {
    if (bytes >= unpopulated_from && bytes < populated_apart_from)
        return mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, fd, start);
#ifdef MADV_POPULATE_READ
    if (bytes >= populated_apart_from) {
        void* mapping = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, fd, start);
        if (mapping == MAP_FAILED) return mapping;
        auto* const base = static_cast<unsigned char*>(mapping);
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t part = (bytes / populating_threads + page - 1) / page * page;
        // Only advice: a part the system does not fill is read page by page as it is used.
        const auto populate = [base, bytes, part](unsigned k) {
            const std::size_t from = std::size_t{k} * part;
            if (from < bytes) madvise(base + from, std::min(part, bytes - from), MADV_POPULATE_READ);
        };
        std::vector<std::thread> threads;
        for (unsigned k = 1; k < populating_threads; ++k) {
            try {
                threads.emplace_back(populate, k);
            } catch (const std::exception&) {
                populate(k); // no thread: filled here
            }
        }
        populate(0);
        for (std::thread& t : threads)
            t.join();
        return mapping;
    }
#endif
    return mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, start);
}

} // namespace

int kvfh_open_mapped(const UnicodeString& path, std::uint64_t offset, std::uint32_t size) {
    const int d = kvfl_open(path, kvfl_binary | kvfl_read_only);
    if (d < 0) return d;
    const int fd = fileno(descriptor(d)->file);
    struct stat info {};
    const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    const std::uint64_t start = offset / page * page;
    const std::size_t bytes = static_cast<std::size_t>(offset - start) + size;
    void* mapping = MAP_FAILED;
    if (size > 0 && fstat(fd, &info) == 0 && static_cast<std::uint64_t>(info.st_size) >= offset + size)
        mapping = map_range(fd, bytes, static_cast<off_t>(start));
    if (mapping == MAP_FAILED) {
        kvfl_close(d);
        return -1;
    }
    // No read-ahead advice: a populated range is in the page cache already (the advice after it,
    // 0.2 to 0.7 ms for a 60 MB cache, walked it again for nothing), and an unpopulated one is
    // read where its readers first touch it, in the system's own read-ahead.
    KV_FH_str fh{static_cast<std::uint8_t>(kvfh_mode_mapped), 0,
                 static_cast<std::uint8_t*>(mapping) + (offset - start), size, 0};
    fh.mapping = mapping;
    fh.mapping_bytes = bytes;
    // Another program may cut the file short while it is read (a copy written over it in place):
    // the pages it lost then read as zeros, and kvfh_mapping_cut tells, instead of a SIGBUS.
    fh.mapping_guard = guard_mapped_range(mapping, bytes);
    handles().set_at(static_cast<std::uint32_t>(d), fh);
    return d;
}

bool kvfh_mapping_cut(int h) {
    const KV_FH_str* fh = handle(h);
    return fh != nullptr && fh->mapping != nullptr && mapped_range_lost(fh->mapping_guard);
}

std::int64_t kvfh_seek(int h, std::int64_t offset, int origin) {
    KV_FH_str* fh = handle(h);
    if (fh == nullptr) return -1;
    if (fh->mode == kvfh_mode_direct) return kvfl_seek(h, offset, origin);
    std::int64_t base = 0;
    if (origin == 1) base = fh->position;
    if (origin == 2) base = fh->data_size;
    // Set without clamping: a later read or take past the end simply finds nothing.
    fh->position = static_cast<std::uint32_t>(static_cast<std::uint64_t>(base + offset) & 0xFFFFFFFFu);
    return fh->position;
}

int kvfh_read(int h, void* buffer, int n) {
    KV_FH_str* fh = handle(h);
    if (fh == nullptr || n <= 0) return 0;
    if (fh->mode == kvfh_mode_direct) return kvfl_read(h, buffer, n);
    if (fh->position >= fh->data_size) return 0;
    const std::uint32_t count =
        std::min<std::uint32_t>(static_cast<std::uint32_t>(n), fh->data_size - fh->position);
    if (buffer != nullptr) std::memcpy(buffer, fh->image + fh->position, count);
    fh->position += count;
    return static_cast<int>(count);
}

int kvfh_read_at(int h, std::int64_t offset, void* buffer, int n) {
    if (kvfh_seek(h, offset, 0) < 0) return 0;
    return kvfh_read(h, buffer, n);
}

const std::uint8_t* kvfh_take(int h, std::uint32_t n) {
    KV_FH_str* fh = handle(h);
    if (fh == nullptr || fh->mode == kvfh_mode_direct) return nullptr;
    if (fh->position > fh->data_size || fh->data_size - fh->position < n) return nullptr;
    const std::uint8_t* at = fh->image + fh->position;
    fh->position += n;
    return at;
}

std::uint8_t* kvfh_data_at(int h, std::uint32_t offset) {
    KV_FH_str* fh = handle(h);
    if (fh == nullptr || fh->mode == kvfh_mode_direct || fh->image == nullptr || offset > fh->data_size)
        return nullptr;
    return fh->image + offset;
}

int kvfh_write(int h, const void* bytes, int n) {
    KV_FH_str* fh = handle(h);
    if (fh == nullptr || n < 0) return fh == nullptr ? 0 : -1;
    if (fh->mode == kvfh_mode_direct) return kvfl_write(h, bytes, n);
    if (fh->mode == kvfh_mode_mapped) return -1;
    if (n == 0) return 0;
    const std::uint64_t end = std::uint64_t{fh->position} + static_cast<std::uint64_t>(n);
    if (end > std::numeric_limits<std::uint32_t>::max()) return -1;
    if (fh->image_mapped && end > fh->data_size && end <= fh->capacity &&
        fh->capacity - end < mapped_growth_lead && !room_backing().busy()) {
        // A mapped image grows before it is full, so that its next room is backed ahead of the
        // writes (a room's first touches on the writing thread were a tenth of a model cache's
        // making); its pages move with it. By the lead or half: a room is backed only a little
        // ahead of the writes (Room_Backing), so a large one costs no memory past the image's
        // end, and the image is moved a few times, each a stop of the backing thread.
        const std::uint64_t limit =
            std::numeric_limits<std::uint32_t>::max() / image_granule_bytes * image_granule_bytes;
        grow_image(*fh, rounded_capacity(std::min<std::uint64_t>(
                            limit, std::uint64_t{fh->capacity} +
                                       std::max<std::uint32_t>(mapped_growth_lead, fh->capacity / 2))));
    }
    if (end > fh->data_size && end > fh->capacity) {
        // By half the image at least: an image written piece by piece (a model cache of 60 MB)
        // is then moved a few times, not once a mebibyte.
        const std::uint64_t step = std::max<std::uint64_t>(image_min_growth_bytes, fh->capacity / 2);
        const std::uint64_t wanted =
            std::uint64_t{fh->position} + std::max<std::uint64_t>(static_cast<std::uint64_t>(n), step);
        const std::uint64_t limit =
            std::numeric_limits<std::uint32_t>::max() / image_granule_bytes * image_granule_bytes;
        grow_image(*fh, rounded_capacity(std::min(wanted, std::max(end, limit))));
    }
    if (fh->position > fh->data_size) std::memset(fh->image + fh->data_size, 0, fh->position - fh->data_size);
    if (bytes != nullptr) {
        std::memcpy(fh->image + fh->position, bytes, static_cast<std::size_t>(n));
    } else if (end > fh->data_size) {
        const std::uint32_t from = std::max(fh->position, fh->data_size);
        std::memset(fh->image + from, 0, static_cast<std::size_t>(end - from));
    }
    fh->position = static_cast<std::uint32_t>(end);
    fh->data_size = std::max(fh->data_size, fh->position);
    if (fh->image_mapped && fh->data_size >= fh->backing_next) {
        room_backing().written(fh->image, fh->data_size);
        fh->backing_next = (std::uint64_t{fh->data_size} / Room_Backing::step + 1) * Room_Backing::step;
    }
    return n;
}

bool kvfh_read_byte(int h, std::uint8_t& out) {
    std::uint8_t v = 0;
    if (kvfh_read(h, &v, 1) != 1) return false;
    out = v;
    return true;
}

bool kvfh_write_byte(int h, std::uint8_t value) {
    return kvfh_write(h, &value, 1) == 1;
}

bool kvfh_read_int(int h, std::int32_t& out) {
    std::uint8_t b[4];
    if (kvfh_read(h, b, 4) != 4) return false;
    out = static_cast<std::int32_t>(std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) |
                                    (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24));
    return true;
}

bool kvfh_write_int(int h, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                               static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
    return kvfh_write(h, b, 4) == 4;
}

std::uint32_t kvfh_size(int h) {
    KV_FH_str* fh = handle(h);
    if (fh == nullptr) return 0;
    return fh->mode == kvfh_mode_direct ? kvfl_size(h) : fh->data_size;
}

std::uint32_t kvfh_capacity(int h) {
    const KV_FH_str* fh = handle(h);
    return fh == nullptr || fh->mode == kvfh_mode_direct ? 0 : fh->capacity;
}

int kvfh_set_size(int h, std::uint32_t n) {
    KV_FH_str* fh = handle(h);
    if (fh == nullptr) return -1;
    if (fh->mode == kvfh_mode_direct) return kvfl_truncate(h, n);
    if (fh->mode == kvfh_mode_mapped) return -1;
    grow_image(*fh, rounded_capacity(n));
    if (fh->image_mapped) room_backing().written(fh->image, n);
    if (n > fh->data_size) std::memset(fh->image + fh->data_size, 0, n - fh->data_size);
    fh->data_size = n;
    return 0;
}

void kvfh_wait_for_room_backing() {
    room_backing().wait_settled();
}

int kvfh_reserve(int h, std::uint32_t n) {
    KV_FH_str* fh = handle(h);
    if (fh == nullptr) return -1;
    if (fh->mode != kvfh_mode_image && fh->mode != kvfh_mode_empty_image) return 0;
    grow_image(*fh, rounded_capacity(n));
    return 0;
}

int kvfh_mode(int h) {
    const KV_FH_str* fh = handle(h);
    return fh == nullptr ? kvfh_mode_free : fh->mode;
}

int kvfh_close(int h) {
    if (KV_FH_str* fh = handle(h)) release_image(*fh);
    return kvfl_close(h);
}

void kv_header_init(Kv_File_Header& header) {
    std::memset(header.bytes, 0, kv_header_size);
    header.bytes[0] = 'K';
    header.bytes[1] = 'V';
    header.set_kind(0);
    header.set_version(1);
    header.set_sub_version(1);
    std::memcpy(header.bytes + kv_header_text_at, kv_header_text, sizeof kv_header_text);
    concat_texts(reinterpret_cast<char*>(header.bytes + kv_header_notice_at), kv_header_notice_bytes,
                 kv_header_notice_owner, kv_header_notice_product, nullptr);
}

int kv_file_create(const UnicodeString& path, int mode, Kv_File_Header& header, std::uint8_t kind,
                   std::int16_t version) {
    std::uint32_t flags = kvfl_binary | kvfl_create | kvfl_truncate_flag | kvfl_read_write;
    if (mode == kvfh_mode_image) flags |= kvfl_temporary;
    const int h = kvfh_open(path, mode, flags);
    if (h < 0) return -1;
    header.set_kind(kind);
    header.set_version(version);
    header.set_open_marker(1);
    kvfh_write(h, header.bytes, static_cast<int>(kv_header_size));
    return h;
}

int kv_header_read(int h, Kv_File_Header& header, int flags, std::uint8_t kind) {
    if (h < 0) return kv_header_bad_handle;
    if (kvfh_read_at(h, 0, header.bytes, static_cast<int>(kv_header_size)) !=
        static_cast<int>(kv_header_size))
        return kv_header_bad_magic;
    return kv_header_check(header, flags, 0, kind);
}

int kv_header_check(const Kv_File_Header& header, int flags, int version, std::uint8_t kind) {
    if (header.bytes[0] != 'K' || header.bytes[1] != 'V') return kv_header_bad_magic;
    if ((flags & kv_check_kind) != 0 && header.kind() != kind) return kv_header_bad_kind;
    if ((flags & kv_check_version) != 0 && header.version() != version) {
        return (flags & kv_check_not_open) != 0 && header.open_marker() != 0 ? kv_header_open_old_version
                                                                             : kv_header_bad_version;
    }
    if ((flags & kv_check_not_open) != 0 && header.open_marker() != 0) return kv_header_open;
    return kv_header_ok;
}
