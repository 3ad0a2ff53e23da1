#include "step/detail/read_in_chunks.h"

#include "core/progress_bar.h"
#include "core/run_once.h"
#include "platform/processes.h"
#include "step/detail/file_number_ids.h"
#include "step/detail/ids_by_file_number.h"
#include "step/detail/read_in_order.h"
#include "step/detail/record_blocks.h"
#include "step/ifc_buffered_file.h"
#include "step/ifc_file.h"
#include "step/ifc_progress_bar.h"
#include "step/spare_blocks.h"
#include "step/step_id_map.h"
#include "step/step_reader.h"
#include "step/step_reader_state.h"
#include "step/step_record_table.h"
#include "step/step_records.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace detail {

namespace {

// How the data section of an input in memory is shared out (set_step_read_split); 0: the defaults.
std::atomic<std::size_t> split_chunk_bytes{0};
std::atomic<unsigned> split_threads{0};
// Chunks of the last read's data section; 0 when it was read in order.
std::atomic<std::size_t> chunks_of_last_read{0};
// The bytes the guesses of the last read's chunk starts looked at.
std::atomic<std::size_t> guessed_bytes{0};

// The last read's stages, and when it began.
Step_Read_Stages last_stages;
std::chrono::steady_clock::time_point read_start = std::chrono::steady_clock::now();

// A chunk of an input under this is not worth its thread's start.
constexpr std::size_t least_chunk_bytes = std::size_t{1} << 18;
// The chunks at the end of a read are this small at least: a chunk's start and end cost little.
constexpr std::size_t least_tail_chunk_bytes = std::size_t{1} << 16;
// Chunks for each thread: a thread that the system runs less than the others (on a busy machine)
// then leaves some of its share to them.
constexpr std::size_t chunks_per_thread = 4;
// The last chunks, for each thread, that are handed out by their sizes (read_in_chunks).
constexpr std::size_t tail_chunks_per_thread = 2;
// Chunks and threads of a read in chunks at most.
constexpr std::size_t most_chunks = 4096;
constexpr unsigned most_split_threads = reader_parsing_pool_count;

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The length of the run of blanks (is_space) at the start of bytes[0, n): sixteen at a time, as a
// candidate's blanks may run on for gigabytes.
std::size_t space_run(const char* bytes, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; n - i >= 16; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i blank = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab)),
                                           _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        const auto other = ~static_cast<unsigned>(_mm_movemask_epi8(blank)) & 0xFFFFu;
        if (other != 0) return i + static_cast<std::size_t>(__builtin_ctz(other));
    }
#endif
    while (i < n && is_space(bytes[i]))
        ++i;
    return i;
}

// A guess that reached its limit (the next chunk's cut) outside a candidate, before any record start:
// its answer is the next chunk's guess.
constexpr std::size_t guess_passed_limit = ~std::size_t{0} - 1;

// The look for a record start: just after a ";" that blanks, "#", digits, blanks and "=" follow. It
// may lie inside a string or a comment; the split of the chunk before it tells (read_in_chunks). The
// bytes come a window at a time, and a candidate may run on from one window into the next.
class Record_Start_Scan {
public:
    explicit Record_Start_Scan(std::size_t limit) : limit_(limit) {}

    // Looks at the bytes of offsets [at, at + n) of the data section, which follow those looked at
    // before: the start found, guess_passed_limit, or npos when the bytes hold neither.
    std::size_t feed(const char* bytes, std::size_t n, std::size_t at) {
        for (std::size_t i = 0; i < n;) {
            if (state_ == State::outside) {
                // Outside a candidate at the limit or past it, every candidate before failed, as it
                // would from the limit on: no ";" is looked for beyond it.
                if (at + i >= limit_) return reach(at + i, guess_passed_limit);
                const std::size_t end = std::min(n, limit_ - at);
                const void* found = std::memchr(bytes + i, ';', end - i);
                if (found == nullptr) {
                    if (end < n) return reach(at + end, guess_passed_limit);
                    return reach(at + n, std::string_view::npos);
                }
                const auto semicolon = static_cast<std::size_t>(static_cast<const char*>(found) - bytes);
                state_ = State::blanks_before_hash;
                semicolon_ = at + semicolon;
                i = semicolon + 1;
                continue;
            }
            if (state_ == State::blanks_before_hash || state_ == State::blanks_before_equals) {
                i += space_run(bytes + i, n - i);
                if (i == n) break;
            }
            const char c = bytes[i];
            if (step(c)) {
                if (state_ == State::found) return reach(at + i + 1, semicolon_ + 1);
                ++i;
            } else {
                // Not a record start; the byte may begin the next candidate.
                state_ = State::outside;
            }
        }
        return reach(at + n, std::string_view::npos);
    }
    // The offset just after the last byte looked at.
    std::size_t reached() const { return reached_; }

private:
    enum class State { outside, blanks_before_hash, first_digit, digits, blanks_before_equals, found };

    // Whether c goes on the candidate, and its state after c.
    bool step(char c) {
        switch (state_) {
        case State::blanks_before_hash:
            if (c == '#') state_ = State::first_digit;
            return c == '#' || is_space(c);
        case State::first_digit:
            if (c >= '0' && c <= '9') state_ = State::digits;
            return c >= '0' && c <= '9';
        case State::digits:
        case State::blanks_before_equals:
            if (c == '=') {
                state_ = State::found;
                return true;
            }
            if (is_space(c)) {
                state_ = State::blanks_before_equals;
                return true;
            }
            return state_ == State::digits && c >= '0' && c <= '9';
        default:
            return false;
        }
    }

    std::size_t reach(std::size_t offset, std::size_t answer) {
        reached_ = offset;
        return answer;
    }

    std::size_t limit_;
    State state_ = State::outside;
    std::size_t semicolon_ = 0;
    std::size_t reached_ = 0;
};

// The data section of an input read in chunks: in memory (the caller's block), or a range of a plain
// file that each chunk reads for itself, a piece at a time into its thread's buffer, so that the
// file's bytes never take fresh memory of their own.
struct Data_Source {
    std::string_view memory; // the data section, when it is in memory
    int descriptor = -1;     // else the file that holds it, from offset on
    uint64_t offset = 0;
    std::size_t size = 0;

    // The first record start guessed from `from` on (Record_Start_Scan); size when there is none, and
    // guess_passed_limit once it reaches `limit` first. A guess ends there, so that the bytes between
    // two cuts are looked at once: a long stretch without a record start (a long record, a comment,
    // a run of blanks) was looked at again by the guess of every cut before it.
    // From a file it reads windows of the thread's buffer, the first of 4 KiB (nearly every guess
    // ends in it), each twice as large as the one before up to the buffer's size: a window from the
    // heap grew a parsing thread's fresh heap by a call to the system that writes the process's
    // memory map (while the other threads' first touches of their fresh memory wait for it).
    // looked: the bytes looked at are added to it.
    std::size_t guess(std::size_t from, std::size_t limit, char* buffer, std::size_t buffer_bytes,
                      std::atomic<std::size_t>& looked) const {
        Record_Start_Scan scan(limit);
        if (descriptor < 0) {
            const std::size_t found = scan.feed(memory.data() + from, size - from, from);
            looked.fetch_add(scan.reached() - from, std::memory_order_relaxed);
            return found == std::string_view::npos ? size : found;
        }
        for (std::size_t want = 4096; from < size; want = std::min(want * 2, buffer_bytes)) {
            want = std::min(want, size - from);
            std::size_t got = 0;
            while (got < want) {
                const ssize_t n =
                    ::pread(descriptor, buffer + got, want - got, static_cast<off_t>(offset + from + got));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return size; // cut meanwhile: no guess, one chunk less
                got += static_cast<std::size_t>(n);
            }
            looked.fetch_add(want, std::memory_order_relaxed);
            const std::size_t found = scan.feed(buffer, want, from);
            if (found != std::string_view::npos) return found;
            from += want;
        }
        return size;
    }
};

// One chunk of the data section, from a guessed record start to the next chunk's, and what its
// split met.
struct Data_Chunk {
    std::size_t begin = 0; // offsets in the data section
    std::size_t end = 0;
    std::size_t ended = 0; // just after its last record ended by ";" (begin when none)
    uint32_t records = 0;  // records split and parsed
    bool endsec = false;   // it met "ENDSEC;"
    Record_Runs parsed;               // its entity records in the file's order, not yet in the table
    std::vector<uint32_t> ids;        // their ids by file number, once given
    Chunk_Record_Notes notes;         // its records' warnings, by its own record numbers
};

// What a thread keeps from chunk to chunk: its block, and its parser with a string pool of its own.
struct Chunk_Reader {
    // piece: where its pieces are read to, piece_bytes that it may use while it lives; null: its own.
    explicit Chunk_Reader(unsigned thread, uint8_t* piece = nullptr)
        : parser(1 + static_cast<int>(thread % reader_parsing_pool_count)), placed_piece_(piece) {}
    Chunk_Reader(const Chunk_Reader&) = delete;
    Chunk_Reader& operator=(const Chunk_Reader&) = delete;

    // Where a chunk of a file is read to, a piece at a time: small enough to stay in the cache
    // between its read and its split (and every thread has one: 64 KiB rather than 256 KiB took
    // a small model's read 1.5 MB less memory on eight threads).
    static constexpr std::size_t piece_bytes = std::size_t{1} << 16;
    // A block is parsed as soon as it is split, by the same thread: a quarter of the blocks that
    // wait in the read in order's ring.
    static constexpr std::size_t block_records = Record_Block::record_limit / 4;
    static constexpr std::size_t block_text_bytes = Record_Block::text_limit / 4;
    uint8_t* piece() {
        if (placed_piece_ != nullptr) return placed_piece_;
        if (!piece_) piece_ = std::make_unique<uint8_t[]>(piece_bytes);
        return piece_.get();
    }

    Block_Parser parser;
    std::unique_ptr<Record_Block> own_block = std::make_unique<Record_Block>(block_records, block_text_bytes);
    Record_Block* block = own_block.get();
    // Its new ids: runs of them, not one fetch from the shared counter each.
    Step_Id_Run ids{current_step_id_map()};

private:
    uint8_t* placed_piece_;
    std::unique_ptr<uint8_t[]> piece_;
};

// A thread's reader in a block of its own taken from the read's room (reserve_block_room), its piece
// beside it; on the heap where the read has no room. The reader (a hundred KiB, most of it the text
// cache) and its piece were a parsing thread's first allocations: its fresh heap grew a few pages
// at a time for them, each growth a call to the system that takes the process's memory map for
// writing, while the other threads' first touches of their fresh memory wait for that map. The
// rest of the block is what the parser's lists grow into. Once the parse is done the block is held
// until the read's end and given back then, on a thread of its own (hold_spare_block; given back on
// the calling thread, the release of its pages cost the read 0.6 ms).
class Placed_Chunk_Reader {
public:
    // kept: set to the block once the reader is done (left as it is where the reader is on the heap).
    Placed_Chunk_Reader(unsigned thread, void*& kept) : kept_(kept) {
        block_ = take_room_block();
        if (block_ == nullptr) {
            own_ = std::make_unique<Chunk_Reader>(thread);
            reader_ = own_.get();
            return;
        }
        try {
            auto* bytes = static_cast<uint8_t*>(block_);
            // The piece's first touches here, not in the reads of the file into it: a page fault
            // inside a call to the system waits for the process's memory map wherever another
            // thread writes it (a fault of the thread's own code takes only its mapping's lock).
            std::memset(bytes + piece_offset, 0, Chunk_Reader::piece_bytes);
            reader_ = new (block_) Chunk_Reader(thread, bytes + piece_offset);
            reader_->parser.set_scratch_room(bytes + piece_offset + Chunk_Reader::piece_bytes,
                                             bytes + spare_block_bytes);
        } catch (...) {
            kept_ = block_;
            throw;
        }
    }
    ~Placed_Chunk_Reader() {
        if (block_ == nullptr) return;
        reader_->~Chunk_Reader();
        kept_ = block_;
    }
    Placed_Chunk_Reader(const Placed_Chunk_Reader&) = delete;
    Placed_Chunk_Reader& operator=(const Placed_Chunk_Reader&) = delete;
    Chunk_Reader& reader() { return *reader_; }

private:
    static constexpr std::size_t piece_offset = (sizeof(Chunk_Reader) + 63) / 64 * 64;
    static_assert(alignof(Chunk_Reader) <= 64 &&
                  piece_offset + Chunk_Reader::piece_bytes <= spare_block_bytes);
    void*& kept_;
    void* block_ = nullptr;
    std::unique_ptr<Chunk_Reader> own_;
    Chunk_Reader* reader_ = nullptr;
};

// Splits data[chunk.begin, chunk.end) into records as the reading thread's split does and parses them
// a block at a time. The same bytes give the same records: every look ahead of the split stays
// inside a record up to its ";". It stops after the last record that ends with ";" (a record cut by
// the chunk's end is left), at "ENDSEC;", at a record past its bounds (which fails the read) or once
// the read has failed or stopped. done_bytes counts the bytes of the data section split so far.
void read_chunk(const Data_Source& data, Data_Chunk& chunk, Chunk_Reader& reader,
                std::atomic<std::size_t>& done_bytes, const std::function<void()>& after_block) {
    Ifc_Buffered_File input;
    if (data.descriptor < 0)
        input.open(Ifc_File(), data.memory.data() + chunk.begin, chunk.end - chunk.begin);
    else
        input.open_range(UnicodeString(), data.descriptor, data.offset + chunk.begin, chunk.end - chunk.begin,
                         reader.piece(), Chunk_Reader::piece_bytes);
    input.set_progress_reports(false);
    chunk.ended = chunk.begin;
    reader.parser.keep_records_in(&chunk.parsed);
    const Chunk_Record_Notes_Scope notes(chunk.notes);
    Record_Block& block = *reader.block;
    std::size_t counted = chunk.begin;
    const auto parse_block = [&] {
        if (block.spans.empty()) return step_error_code == 0;
        const bool ok = reader.parser.parse(block);
        block.clear();
        done_bytes.fetch_add(chunk.ended - counted, std::memory_order_relaxed);
        counted = chunk.ended;
        after_block();
        return ok;
    };
    for (;;) {
        if (block.full() && !parse_block()) return;
        const std::size_t start = block.text.size();
        const uint32_t before = input.record_count();
        const int r = input.append_record(block.text);
        if (r != step_record_entity && r != step_record_other) {
            block.text.resize(start);
            if (r != step_record_end) fail_read(); // the read in order names the record
            break;
        }
        if (input.record_count() == before) { // cut by the chunk's end
            block.text.resize(start);
            break;
        }
        const std::string_view text(block.text.data() + start, block.text.size() - start);
        chunk.ended = chunk.begin + static_cast<std::size_t>(input.consumed());
        if (r == step_record_other && text == "ENDSEC;") {
            block.text.resize(start);
            chunk.endsec = true;
            break;
        }
        // The record's number is for messages only, and a failed read in chunks is read again in
        // order, which numbers its records from the file's start.
        block.spans.push_back({start, text.size(), input.record_count(), r == step_record_entity});
        block.entities += r == step_record_entity;
        ++chunk.records;
    }
    parse_block();
}

// Empties what a read in chunks stored, so that the read in order starts again from the start of
// the data section: its records and messages are the ones the file gives read in order.
void undo_read_in_chunks(const UnicodeString& error_before) {
    step_record_table->release();
    reset_step_id_map();
    clear_step_error_text();
    if (!error_before.is_empty()) set_step_error_text_if_empty(error_before);
    first_project_pending = true;
    step_error_code = 0;
    reopen_read_in_order(); // a failed record has marked its ring done
}

// Gives the records of a read in chunks their ids by rising file number (as number_ids_by_file_number
// does after a read in order) and stores each one in the slot of its new id. The ids the parse gave
// were the file numbers (File_Number_Ids): on a file numbered from #1 without gaps they are the ids
// by file number already, and only the records are stored; otherwise the threads take the chunks in
// turn and give their records and references the new ids. The table's count is the number of ids and
// one, as after a read in order: it grows once, to its whole count, before the records come.
// A table whose slots take stores from several threads (shared_slots) is filled by the threads that
// give the ids, each record as it is renumbered; a number used twice is told by the marks of the
// numbers (File_Number_Ids::twice_given), or for a number without a mark by an id found in a slot
// already. Otherwise each record's id is noted beside it and the calling thread stores the records in
// the file's order from those notes alone (reading the records themselves, which other threads wrote
// last, costs a cache miss each), a chunk as soon as it is noted, and takes chunks itself while it
// waits. False when two records have one number or memory runs out: the read in order then gives the
// message.
bool store_chunk_records(std::vector<Data_Chunk>& chunks, unsigned workers, File_Number_Ids& numbers) {
    // The read in order names the record.
    if (numbers.twice_given()) return false;
    try {
        if (!numbers.rank(workers)) return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The counter goes on from the new ids, as after a read in order.
    current_step_id_map().set_next_id(numbers.last() + 1);
    read_stages().ranked = read_seconds();
    const bool renumber = !numbers.same();
    std::size_t records = 0;
    for (const Data_Chunk& c : chunks)
        records += c.parsed.size();
    // More numbers than records: some are named by references only.
    chunk_undefined_numbers() = {};
    if (numbers.last() > records) {
        std::vector<uint32_t> beyond;
        for (Data_Chunk& c : chunks)
            c.parsed.for_each([&](Step_Entity* r) {
                const uint32_t number = r->number; // a packed member: read by value
                if (!numbers.marked(number)) beyond.push_back(number);
            });
        std::sort(beyond.begin(), beyond.end());
        Undefined_Numbers& undefined = chunk_undefined_numbers();
        undefined.count = numbers.numbers_without_record(beyond, undefined_numbers_kept, undefined.first);
    }
    // A slot for every id, as the read in order leaves the table.
    const uint32_t most = numbers.last();
    Step_Record_Table& table = *step_record_table;
    try {
        if (records != 0 && most >= table.count()) table.store(most, nullptr);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const uint32_t slot_count = table.count();
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    const File_Number_Ids::Lookup lookup = numbers.lookup();
    const auto new_id = [&](Step_Entity& r) {
        uint32_t id = r.id; // a packed member: read and written by value
        if (renumber) {
            if (const uint32_t given = lookup(id); given != 0) r.id = id = given;
            renumber_references(r.params, lookup);
        }
        return id;
    };
    if (Step_Entity** const slots = records != 0 ? table.shared_slots() : nullptr) {
        // Records whose id lies past the table's count, for the calling thread to store afterwards.
        std::vector<std::vector<Step_Entity*>> beyond(chunks.size());
        run_on_threads(workers, [&](unsigned) {
            for (std::size_t k; !failed.load(std::memory_order_relaxed) && (k = next.fetch_add(1)) < chunks.size();)
                chunks[k].parsed.for_each([&](Step_Entity* r) {
                    const uint32_t id = new_id(*r);
                    if (id < slot_count) {
                        std::atomic_ref<Step_Entity*> slot(slots[id]);
                        // A number that the marks tell apart has this record alone: stored without the
                        // look at what the slot held.
                        if (numbers.marked(r->number))
                            slot.store(r, std::memory_order_relaxed);
                        else if (slot.exchange(r, std::memory_order_relaxed))
                            failed.store(true, std::memory_order_relaxed);
                    } else {
                        try {
                            beyond[k].push_back(r);
                        } catch (const std::bad_alloc&) {
                            failed.store(true, std::memory_order_relaxed);
                        }
                    }
                });
        });
        if (failed) return false;
        try {
            for (const std::vector<Step_Entity*>& rest : beyond)
                for (Step_Entity* r : rest)
                    if (table.store(r->id, r)) return false;
        } catch (const std::bad_alloc&) {
            return false;
        }
        read_stages().stored = read_seconds();
        return true;
    }
    const std::unique_ptr<std::atomic<bool>[]> noted(new std::atomic<bool>[chunks.size()]);
    for (std::size_t k = 0; k < chunks.size(); ++k)
        noted[k].store(false, std::memory_order_relaxed);
    // Gives the next chunk nobody took its ids; false when none is left.
    const auto note_next = [&] {
        const std::size_t k = next.fetch_add(1);
        if (k >= chunks.size()) return false;
        Data_Chunk& c = chunks[k];
        try {
            c.ids.resize(c.parsed.size());
            std::size_t i = 0;
            c.parsed.for_each([&](Step_Entity* r) { c.ids[i++] = new_id(*r); });
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        noted[k].store(true, std::memory_order_release);
        return true;
    };
    bool stored = true;
    run_on_threads(workers, [&](unsigned t) {
        if (t != 0) {
            while (note_next()) {
            }
            return;
        }
        try {
            for (std::size_t k = 0; k < chunks.size() && stored; ++k) {
                while (!noted[k].load(std::memory_order_acquire))
                    if (!note_next()) std::this_thread::yield();
                if (failed) break;
                const Data_Chunk& c = chunks[k];
                std::size_t i = 0;
                c.parsed.for_each([&](Step_Entity* r) {
                    if (stored) stored = !table.store(c.ids[i], r);
                    ++i;
                });
            }
        } catch (const std::bad_alloc&) {
            stored = false;
        }
    });
    read_stages().stored = read_seconds();
    return stored && !failed;
}

} // namespace

// Reads the data section of an input in memory, or of a range of a file (open_range), in chunks: the
// chunks' starts are guessed where records seem to start, and each chunk is split and parsed by one of
// the threads, the calling thread among them; then the records are stored with their ids by file
// number (store_chunk_records). A guess is right when the split of the chunk before it ends just
// before it; a wrong one (a start inside a string or a comment, which real files hardly ever give) has
// parsed records that the file does not hold, so the read is undone and read in order. True when the
// read is done (also when stopped by the user, with nothing stored); false when it must be read in
// order as it comes, from the start of the data section, where the input still stands: after a wrong
// guess, a failed record or a number used twice (the read in order gives its message, and the same
// one whichever thread met it first), or no ENDSEC;.
Undefined_Numbers& chunk_undefined_numbers() {
    static Undefined_Numbers numbers;
    return numbers;
}

bool read_in_chunks(Ifc_Buffered_File& input) {
    Data_Source data;
    data.memory = input.rest_in_memory();
    data.size = data.memory.size();
    if (data.memory.empty() && (data.descriptor = input.range_descriptor()) >= 0) {
        data.offset = input.range_position();
        data.size = static_cast<std::size_t>(input.range_end() - data.offset);
    }
    const unsigned threads = split_thread_count();
    if (data.size == 0 || threads < 2) return false;
    const std::size_t set_chunk = split_chunk_bytes.load(std::memory_order_relaxed);
    // As many threads as chunks of least_chunk_bytes (a smaller share is not worth a thread's start).
    const std::size_t thread_chunk =
        set_chunk != 0 ? set_chunk : std::max(least_chunk_bytes, data.size / (threads * chunks_per_thread));
    const std::size_t wanted = std::min(most_chunks, set_chunk != 0 ? (data.size + thread_chunk - 1) / thread_chunk
                                                                   : data.size / thread_chunk);
    if (wanted < 2) return false;
    const auto spread = static_cast<unsigned>(std::min<std::size_t>(threads, wanted));
    // Set chunks are all of one size. Otherwise each chunk is a share of what is left, so that they
    // grow smaller towards the end: the threads then end within a small chunk's time of each other
    // (with chunks of one size the last one taken set the read's end, a chunk's time after the others).
    const auto next_cut = [&](std::size_t k, std::size_t begin) {
        if (set_chunk != 0) return k * set_chunk;
        return begin + std::max(least_tail_chunk_bytes, (data.size - begin) / (2 * std::size_t{spread}));
    };
    // The cuts lie where the sizes put them, whatever the data; each is moved on to the record start
    // guessed after it by the first thread that needs it (the chunk's own or the one before), so that
    // the calling thread does not guess them all, a read of the file each, before any thread begins.
    // Guesses are monotonic: a chunk whose cut and the next one's find the same start is empty.
    std::vector<std::size_t> cuts{0};
    for (std::size_t k = 1; cuts.size() < most_chunks; ++k) {
        const std::size_t cut = next_cut(k, cuts.back());
        if (cut >= data.size) break;
        cuts.push_back(cut);
    }
    if (cuts.size() < 2) return false;
    constexpr std::size_t unguessed = ~std::size_t{0};
    const std::unique_ptr<std::atomic<std::size_t>[]> starts(new std::atomic<std::size_t>[cuts.size() + 1]);
    for (std::size_t k = 0; k <= cuts.size(); ++k)
        starts[k].store(k == 0 ? 0 : k == cuts.size() ? data.size : unguessed, std::memory_order_relaxed);
    // The start of chunk k; two threads that guess one at once find the same. The file's bytes are
    // looked at in the thread's piece, between its chunks.
    // A guess that passes the next cut is that cut's guess, which the guess goes on to (or takes where
    // it is known), and the guess of every cut it passed on the way.
    const auto chunk_start = [&](std::size_t k, Chunk_Reader& reader) {
        std::size_t j = k;
        std::size_t start = starts[j].load(std::memory_order_relaxed);
        while (start == unguessed) {
            const std::size_t limit = j + 1 < cuts.size() ? cuts[j + 1] : data.size;
            char* piece = data.descriptor < 0 ? nullptr : reinterpret_cast<char*>(reader.piece());
            start = data.guess(cuts[j], limit, piece, Chunk_Reader::piece_bytes, guessed_bytes);
            if (start != guess_passed_limit) break;
            start = starts[++j].load(std::memory_order_relaxed);
        }
        for (std::size_t i = k; i <= j && i < cuts.size(); ++i)
            starts[i].store(start, std::memory_order_relaxed);
        return start;
    };
    std::vector<Data_Chunk> chunks(cuts.size());
    // The last chunks are handed out largest first. Their cuts lie a least tail chunk apart, but a
    // file often ends with its longest records (the relations that list every element), which
    // make some of them several times larger and others empty; taken in the file's order, the
    // largest came last and the other threads waited for it. Their starts are guessed, and their
    // order found, by the thread that takes the chunk a round before them, ahead of that chunk,
    // while the others parse (so that the threads that reach them find them ordered); the records
    // are the same in any order, as each chunk keeps its own and they are stored by its place.
    const std::size_t tail_from = cuts.size() - std::min(cuts.size() - 1, tail_chunks_per_thread * spread);
    std::vector<std::size_t> tail_order;
    Run_Once tail_ordered;
    const std::size_t order_at = tail_from > spread ? tail_from - spread : tail_from;
    const auto chunk_at = [&](std::size_t taken, Chunk_Reader& reader) {
        // Only the thread that orders them and those that take them wait for the order: the other
        // chunks of the round before (taken while it orders) are in the file's order.
        if (taken < order_at || (taken > order_at && taken < tail_from)) return taken;
        tail_ordered.run([&] {
            tail_order.resize(chunks.size() - tail_from);
            std::vector<std::size_t> sizes(tail_order.size() + 1);
            for (std::size_t i = 0; i < sizes.size(); ++i)
                sizes[i] = chunk_start(tail_from + i, reader);
            for (std::size_t i = 0; i < tail_order.size(); ++i)
                tail_order[i] = i;
            std::stable_sort(tail_order.begin(), tail_order.end(), [&](std::size_t x, std::size_t y) {
                return sizes[x + 1] - sizes[x] > sizes[y + 1] - sizes[y];
            });
        });
        return taken < tail_from ? taken : tail_from + tail_order[taken - tail_from];
    };
    // The parse's ids are the file numbers, where a byte for each is at hand.
    std::unique_ptr<File_Number_Ids> own_numbers;
    try {
        own_numbers = std::make_unique<File_Number_Ids>(current_step_id_map(), data.size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    File_Number_Ids& numbers = *own_numbers;
    const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(spread, chunks.size()));
    read_stages().chunks_cut = read_seconds();
    // When each thread began its first chunk and found none left.
    std::vector<double> begun(workers, 0.0), done(workers, 0.0);
    const UnicodeString error_before = step_error_text();
    const uint32_t records_before = input.record_count(); // the header's
    const auto data_offset = static_cast<std::size_t>(input.consumed());
    const uint64_t total = input.total_size();
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done_bytes{0};
    int shown = -1;
    // The progress bar is the calling thread's: it reports after each of its blocks.
    const std::function<void()> report = [&] {
        const int percent =
            static_cast<int>((data_offset + done_bytes.load(std::memory_order_relaxed)) * 100 / (total + 1));
        if (percent == shown) return;
        shown = percent;
        if (!report_load_progress(percent)) {
            int expected = 0;
            step_error_code.compare_exchange_strong(expected, step_read_cancelled);
        }
    };
    const std::function<void()> quiet = [] {};
    // Once no chunk is left for it, the calling thread goes on reporting while the others end
    // theirs: a stop pressed meanwhile is seen (a thread that the system ran late, or whose chunks
    // ended first, would otherwise report no more).
    std::atomic<std::size_t> ended{0};
    std::mutex tail_lock;
    std::condition_variable last_ended;
    struct Chunks_Ahead {
        Chunks_Ahead() { make_param_chunks_ahead(true); }
        ~Chunks_Ahead() { make_param_chunks_ahead(false); }
        Chunks_Ahead(const Chunks_Ahead&) = delete;
        Chunks_Ahead& operator=(const Chunks_Ahead&) = delete;
    };
    std::optional<Chunks_Ahead> chunks_ahead(std::in_place);
    // A large file's records, parameters and texts take about twice as many bytes as its text; each
    // thread's reader takes a block of its own.
    if (large_step_read()) reserve_block_room(2 * data.size + data.size / 2 + workers * spare_block_bytes);
    // Each thread's reader block, held once every thread is done.
    std::vector<void*> reader_blocks(workers, nullptr);
    run_on_threads(workers, [&](unsigned t) {
        try {
            // Not on the stack: a kept thread whose job went deep into its stack gives those pages
            // back after the job (a call to the system that stops every processor of the process to
            // flush its address cache, made before the thread counts as done), and the reader's
            // parser and text cache are a hundred KiB.
            Placed_Chunk_Reader placed(t, reader_blocks[t]);
            Chunk_Reader& reader = placed.reader();
            reader.parser.take_ids_from(&numbers);
            // Added in on every way out of the loop (an exception leaves the read to the read in order).
            struct Add_Tally {
                File_Number_Ids& numbers;
                const Block_Parser& parser;
                ~Add_Tally() { numbers.add(parser.id_tally()); }
            } add_tally{numbers, reader.parser};
            numbers.back_pages(t, workers);
            begun[t] = read_seconds();
            for (std::size_t taken; step_error_code == 0 && (taken = next.fetch_add(1)) < chunks.size();) {
                const std::size_t k = chunk_at(taken, reader);
                Data_Chunk& chunk = chunks[k];
                chunk.begin = chunk_start(k, reader);
                chunk.end = chunk_start(k + 1, reader);
                if (chunk.begin < chunk.end)
                    read_chunk(data, chunk, reader, done_bytes, t == 0 ? report : quiet);
                else
                    chunk.ended = chunk.end = chunk.begin;
                if (ended.fetch_add(1) + 1 == chunks.size()) {
                    std::lock_guard<std::mutex> guard(tail_lock);
                    last_ended.notify_all();
                }
            }
        } catch (...) { // no memory for the thread's own storage
            fail_read();
        }
        done[t] = read_seconds();
        if (t != 0) return;
        std::unique_lock<std::mutex> guard(tail_lock);
        while (step_error_code == 0 && ended.load() < chunks.size()) {
            last_ended.wait_for(guard, std::chrono::milliseconds(2));
            guard.unlock();
            report();
            guard.lock();
        }
    });
    chunks_ahead.reset();
    for (void* block : reader_blocks)
        hold_spare_block(block);
    // The last report: a stop pressed while the other threads parsed is seen also where the calling
    // thread had no block of its own to report after.
    if (step_error_code == 0) report();
    read_stages().chunks_parsed = read_seconds();
    for (unsigned t = 0; t < workers; ++t) {
        if (begun[t] == 0) continue; // a thread that could not start
        double& first_begun = read_stages().first_chunk_begun;
        double& first_done = read_stages().first_thread_done;
        first_begun = first_begun == 0 ? begun[t] : std::min(first_begun, begun[t]);
        first_done = first_done == 0 ? done[t] : std::min(first_done, done[t]);
    }
    if (step_error_code == step_read_cancelled) {
        chunks_of_last_read = chunks.size();
        return true;
    }
    bool right = step_error_code == 0;
    // Every guessed start must be where the split before it ended, up to the chunk with ENDSEC;
    // nothing may have been read after that chunk.
    std::size_t k = 0;
    while (right && !chunks[k].endsec) {
        right = chunks[k].ended == chunks[k].end && k + 1 < chunks.size();
        ++k;
    }
    for (++k; right && k < chunks.size(); ++k)
        right = chunks[k].records == 0;
    if (right && store_chunk_records(chunks, workers, numbers)) {
        uint32_t before = records_before;
        for (const Data_Chunk& chunk : chunks) {
            add_chunk_record_notes(chunk.notes, before);
            before += chunk.records;
        }
        chunks_of_last_read = chunks.size();
        return true;
    }
    undo_read_in_chunks(error_before);
    return false;
}

unsigned split_thread_count() {
    const unsigned set = split_threads.load(std::memory_order_relaxed);
    return std::min(set != 0 ? set : usable_processor_count(), most_split_threads);
}

std::size_t set_chunk_bytes() {
    return split_chunk_bytes.load(std::memory_order_relaxed);
}

void forget_read_chunks() {
    chunks_of_last_read = 0;
    guessed_bytes = 0;
    last_stages = {};
    read_start = std::chrono::steady_clock::now();
}

Step_Read_Stages& read_stages() {
    return last_stages;
}

double read_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - read_start).count();
}

} // namespace detail

void set_step_read_split(std::size_t chunk_bytes, unsigned threads) {
    detail::split_chunk_bytes.store(chunk_bytes, std::memory_order_relaxed);
    detail::split_threads.store(threads, std::memory_order_relaxed);
}

Step_Read_Stages step_read_stages() {
    return detail::last_stages;
}

std::size_t step_read_chunks() {
    return detail::chunks_of_last_read.load(std::memory_order_relaxed);
}

std::size_t step_read_guessed_bytes() {
    return detail::guessed_bytes.load(std::memory_order_relaxed);
}
