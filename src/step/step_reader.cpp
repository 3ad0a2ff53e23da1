#include "step/step_reader.h"

#include "core/code_pages.h"
#include "core/ifc_config.h"
#include "core/progress_bar.h"
#include "core/ui_services.h"
#include "platform/processes.h"
#include "platform/worker_threads.h"
#include "step/detail/reader_texts.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_buffered_file.h"
#include "step/ifc_file.h"
#include "step/ifc_progress_bar.h"
#include "step/spare_blocks.h"
#include "step/step_id_map.h"
#include "step/step_parser.h"
#include "step/step_reader_state.h"
#include "step/step_record_table.h"
#include "step/step_records.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <thread>
#include <vector>

#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

using detail::Reader_Text;

namespace {

constexpr int message_unable_open = 1;
constexpr int message_file_not_found = 2;
constexpr int message_file_empty = 66;
constexpr int message_read_ifc_file = 10;
// The input is read in pieces of 1 MiB into one buffer that is used again and again: a
// fresh 16 MiB buffer costs the reading thread a page fault for every 4 KiB of it, and
// a piece that fits the cache is still there when its records are split.
constexpr std::size_t read_piece_size = std::size_t{1} << 20;
// A file whose data section its chunks read for themselves needs its own pieces for the header
// only (and for a read in order after a wrong guess): a smaller piece costs less to read first.
constexpr std::size_t header_piece_size = std::size_t{1} << 16;
// Blocks of memory kept touched ahead of the record pool and the parameter arena.
constexpr std::size_t touched_blocks_ahead = 4;

// Where a record is, for the messages that name it.
struct Record_Ref {
    std::string_view text;
    uint32_t record_number;
    bool entity;
};

struct Parsed_Record {
    Step_Entity* record;
    Record_Ref ref;
};

// A run of records on its way from the reading thread to a parsing thread: their texts as
// Ifc_Buffered_File::read_record prepares them, back to back in one text, and where each one
// lies. The reading thread only splits the input; a block's parser makes its records, decodes
// and pools their strings and parses them. One block for a thousand records keeps the reading
// thread's cost per record to the split itself: no holder, no record and no lock of its own.
struct Record_Block {
    // A block is handed on at this many records or bytes of text, whichever comes first.
    static constexpr std::size_t record_limit = 1024;
    static constexpr std::size_t text_limit = std::size_t{1} << 17;
    // A block whose text grew past this for one long record gives that memory back.
    static constexpr std::size_t kept_capacity = std::size_t{1} << 22;

    struct Span {
        std::size_t offset;
        std::size_t length;
        uint32_t record_number; // records read up to this one's ";" (line number of messages)
        bool entity;            // it began with "#"
    };

    std::string text;
    std::vector<Span> spans;
    std::size_t entities = 0;
    std::size_t source_end = 0; // where its last record ends in the input (progress of a read in chunks)
    // A read in order: the block's place among its blocks, its records once parsed (up to a bad one)
    // and the failure it ends with, all kept until the blocks before it are stored (Block_Turns).
    uint64_t sequence = 0;
    std::vector<Parsed_Record> parsed;
    Held_Step_Failure failure;

    Record_Block() {
        text.reserve(text_limit + 4096);
        spans.reserve(record_limit);
    }
    bool full() const { return spans.size() >= record_limit || text.size() >= text_limit; }
    std::string_view record_text(const Span& span) const { return {text.data() + span.offset, span.length}; }
    void clear() {
        text.clear();
        spans.clear();
        entities = 0;
        source_end = 0;
        sequence = 0;
        parsed.clear();
        failure.clear();
        if (text.capacity() > kept_capacity) {
            text.shrink_to_fit();
            text.reserve(text_limit + 4096);
        }
    }
};

// The ring between the reading thread and the parsing threads.
struct Circ_Str_Buffer {
    // Blocks, so that the records waiting in the ring stay under ten thousand.
    static constexpr std::size_t capacity = 8;

    std::array<Record_Block*, capacity> items{};
    std::size_t count = 0;
    std::size_t read_index = 0;
    std::size_t write_index = capacity - 1;
    bool done = false;                 // no more blocks will come
    std::mutex lock;                   // ring lock; taken alone, never with another
    std::condition_variable not_full;  // step_buffer_not_full
    std::condition_variable not_empty; // step_buffer_not_empty

    // Callers hold the lock.
    bool push(Record_Block* block) {
        if (count == capacity) return false;
        write_index = (write_index + 1) % capacity;
        items[write_index] = block;
        ++count;
        return true;
    }
    Record_Block* pop() {
        if (count == 0) return nullptr;
        Record_Block* b = items[read_index];
        read_index = (read_index + 1) % capacity;
        --count;
        return b;
    }
    void reset() {
        count = 0;
        read_index = 0;
        write_index = capacity - 1;
        done = false;
    }
    void set_done() {
        {
            std::lock_guard<std::mutex> guard(lock);
            done = true;
        }
        not_full.notify_all();
        not_empty.notify_all();
    }
};

Circ_Str_Buffer& ring() {
    static Circ_Str_Buffer r;
    return r;
}

// Blocks are recycled through this free list (their texts keep their capacity, so the
// reading thread writes into memory it touched before); it is emptied after each read.
std::mutex make_entity_pool_lock;
std::vector<Record_Block*> free_blocks;

Record_Block* acquire_block() {
    {
        std::lock_guard<std::mutex> guard(make_entity_pool_lock);
        if (!free_blocks.empty()) {
            Record_Block* b = free_blocks.back();
            free_blocks.pop_back();
            return b;
        }
    }
    return new Record_Block;
}

void release_block(Record_Block* block) {
    if (!block) return;
    block->clear();
    std::lock_guard<std::mutex> guard(make_entity_pool_lock);
    free_blocks.push_back(block);
}

void free_make_entities() {
    std::lock_guard<std::mutex> guard(make_entity_pool_lock);
    for (Record_Block* b : free_blocks)
        delete b;
    free_blocks.clear();
    free_blocks.shrink_to_fit();
}

std::mutex step_record_table_lock;

// Fails the read; a thread that holds its failure (Step_Failure_Hold) only marks that failure.
void fail_read() {
    if (Held_Step_Failure* held = held_step_failure()) {
        held->failed = true;
        return;
    }
    int expected = 0;
    step_error_code.compare_exchange_strong(expected, step_read_failed);
}

// After a failure: the other threads take no more blocks (not while the failure is held).
void stop_parsing() {
    if (held_step_failure() == nullptr) ring().set_done();
}

// A record that cannot be parsed or stored fails the read and names itself.
void report_bad_record(const Record_Ref& ref) {
    fail_read();
    append_step_error_text(
        detail::format_text(detail::reader_text(Reader_Text::bad_format_line),
                            {ref.record_number, step_record_text_for_message(ref.text, ref.entity)}));
    stop_parsing();
}

// A failure whose text names the record's number and start.
void report_record_failure(Reader_Text reason, const Record_Ref& ref) {
    fail_read();
    set_step_error_text_if_empty(
        detail::format_text(detail::reader_text(reason),
                            {ref.record_number, step_record_text_for_message(ref.text, ref.entity)}));
    stop_parsing();
}

void fail_with_second_project() {
    fail_read();
    set_step_error_text_if_empty(detail::reader_text(Reader_Text::more_than_one_project));
    stop_parsing();
}

// Parses one record; none when the read has failed. A second IfcProject fails it here when
// check_project is set (else the caller checks, in the file's order).
Step_Entity* handle_record(Step_Parser& parser, const Record_Ref& ref, Step_Entity* storage,
                           bool check_project) {
    if (!ref.entity) { // a record inside DATA that does not start with "#"
        report_bad_record(ref);
        return nullptr;
    }
    Step_Entity* record = parser.parse_record(ref.text, storage, ref.record_number);
    if (!record) {
        fail_read();
        stop_parsing();
        return nullptr;
    }
    if (check_project && record->type_code == IfcProject && !first_project_pending.exchange(false)) {
        fail_with_second_project();
        return nullptr;
    }
    return record;
}

// Parses one record; none when the read has failed or stopped.
Step_Entity* parse_one(Step_Parser& parser, const Record_Ref& ref, Step_Entity* storage, bool check_project) {
    if (step_error_code != 0) return nullptr;
    try {
        return handle_record(parser, ref, storage, check_project);
    } catch (const std::bad_alloc&) {
        // One file too large for the memory fails its own read; the program and the
        // other models go on.
        report_record_failure(Reader_Text::out_of_memory_in_record, ref);
    } catch (...) {
        report_bad_record(ref);
    }
    return nullptr;
}

// Stores a block's records under one taking of the table's lock; false after a
// duplicate number, which fails the read.
bool store_records(std::span<const Parsed_Record> parsed) {
    const Parsed_Record* duplicate = nullptr;
    try {
        std::lock_guard<std::mutex> guard(step_record_table_lock);
        for (const Parsed_Record& p : parsed)
            if (step_record_table->store(p.record->id, p.record)) {
                duplicate = &p;
                break;
            }
    } catch (const std::bad_alloc&) {
        report_record_failure(Reader_Text::out_of_memory_in_record, parsed.front().ref);
        return false;
    }
    if (!duplicate) return true;
    // The messages take their own locks: the table's is given back first.
    set_step_error_text_if_empty(detail::format_text(detail::reader_text(Reader_Text::multiple_entity_number),
                                                     {duplicate->record->number}));
    report_bad_record(duplicate->ref);
    return false;
}

// The blocks of a read in order are parsed by three threads in any order; they are stored in the
// file's order. A block parsed before its turn waits here until the blocks before it are stored. The
// records are then stored, and checked for a second IfcProject and for a number used twice, as a
// read by one thread would meet them, and the read fails at its first bad record in the file, with
// that record's message, whichever thread met which bad record first. A failure read or parsed out
// of turn is held with its block (Held_Step_Failure) until the block's turn.
class Block_Turns {
public:
    // At the start of a read in order.
    void reset() {
        std::lock_guard<std::mutex> guard(lock_);
        waiting_.clear();
        waiting_.reserve(most_waiting + 8);
        issued_ = 0;
        next_ = 0;
        storing_ = false;
        first_failed_.store(no_failure, std::memory_order_relaxed);
    }
    // The blocks still waiting after a read that ended early go back to the free list.
    void release_waiting() {
        std::vector<Record_Block*> left;
        {
            std::lock_guard<std::mutex> guard(lock_);
            left.swap(waiting_);
        }
        for (Record_Block* b : left) // the free list's lock, after this one is released
            release_block(b);
    }
    // Wakes the threads that wait for their turn (the read is over).
    void wake() {
        { std::lock_guard<std::mutex> guard(lock_); }
        stored_.notify_all();
    }
    // The reading thread numbers each block it hands on.
    void number(Record_Block& block) { block.sequence = issued_++; }
    // Whether a block before this one is known to fail: its records need not be parsed, and the
    // reading thread reads no further.
    bool after_failure(uint64_t sequence) const {
        return sequence > first_failed_.load(std::memory_order_acquire);
    }
    bool failure_known() const { return first_failed_.load(std::memory_order_acquire) != no_failure; }

    // Takes the block (parsed, or left unparsed after a failure before it): stores it and the
    // blocks waiting after it once its turn has come. A thread far ahead of the block in turn waits
    // here, so that the blocks kept stay few.
    void commit(Record_Block* block) {
        if (block->failure.failed) {
            uint64_t known = first_failed_.load(std::memory_order_relaxed);
            while (block->sequence < known && !first_failed_.compare_exchange_weak(known, block->sequence)) {
            }
        }
        {
            std::unique_lock<std::mutex> guard(lock_);
            waiting_.push_back(block);
            if (storing_ || block->sequence != next_) {
                // Timed: a read that ends early need not bring the block in turn.
                stored_.wait_for(guard, std::chrono::milliseconds(100),
                                 [&] { return waiting_.size() <= most_waiting || step_error_code != 0; });
                return;
            }
            storing_ = true;
        }
        for (;;) {
            Record_Block* in_turn = nullptr;
            {
                std::lock_guard<std::mutex> guard(lock_);
                const auto found = std::find_if(waiting_.begin(), waiting_.end(),
                                                [&](const Record_Block* b) { return b->sequence == next_; });
                if (found == waiting_.end()) {
                    storing_ = false;
                    return;
                }
                in_turn = *found;
                waiting_.erase(found);
                ++next_;
            }
            stored_.notify_all();
            store_in_turn(*in_turn);
            release_block(in_turn);
        }
    }

private:
    static constexpr uint64_t no_failure = ~uint64_t{0};
    static constexpr std::size_t most_waiting = 32;

    static void store_in_turn(Record_Block& block) {
        if (step_error_code != 0) return; // a failure before it, or a cancel
        const std::vector<Parsed_Record>& parsed = block.parsed;
        std::size_t good = 0;
        while (good < parsed.size() &&
               !(parsed[good].record->type_code == IfcProject && !first_project_pending.exchange(false)))
            ++good;
        if (good > 0 && !store_records({parsed.data(), good})) return;
        if (good < parsed.size()) {
            fail_with_second_project();
        } else if (block.failure.failed) {
            block.failure.give_texts();
            fail_read();
            stop_parsing();
        }
    }

    std::mutex lock_; // taken alone, never with another
    std::condition_variable stored_;
    std::vector<Record_Block*> waiting_;
    uint64_t issued_ = 0; // the reading thread's
    uint64_t next_ = 0;
    bool storing_ = false; // a thread stores the blocks in turn
    std::atomic<uint64_t> first_failed_{no_failure};
};

Block_Turns& turns() {
    static Block_Turns t;
    return t;
}

// What one thread needs to parse blocks, kept from block to block.
class Block_Parser {
public:
    explicit Block_Parser(int string_pool) {
        parser_.set_string_pool(string_pool);
        parsed_.reserve(Record_Block::record_limit);
        storage_.reserve(Record_Block::record_limit);
    }

    // From now on the records parsed go to the end of *kept (a read in chunks stores them once their
    // ids are final); null: none kept.
    void keep_records_in(std::vector<Step_Entity*>* kept) { kept_ = kept; }

    // A read in chunks: parses the block's records to the end of the kept ones; false once the read
    // has failed.
    bool parse(const Record_Block& block) {
        const bool ok = parse_records(block, parsed_, true);
        if (kept_ == nullptr) return ok;
        try {
            for (const Parsed_Record& p : parsed_)
                kept_->push_back(p.record);
        } catch (const std::bad_alloc&) {
            report_record_failure(Reader_Text::out_of_memory_in_record, parsed_.front().ref);
            return false;
        }
        return ok;
    }

    // A read in order: parses the block's records, holding a failure with the block, unless a block
    // before it fails, and hands the block to its turn (Block_Turns), which owns it from then on.
    // False once the read has failed or stopped.
    bool parse_in_turn(Record_Block* block) {
        if (!turns().after_failure(block->sequence)) {
            // A failure of a record goes before the one the reading thread met after the block's records.
            Held_Step_Failure after_records = std::move(block->failure);
            block->failure.clear();
            {
                Step_Failure_Hold hold(block->failure);
                parse_records(*block, block->parsed, false);
            }
            if (!block->failure.failed) block->failure = std::move(after_records);
        }
        turns().commit(block);
        return step_error_code == 0;
    }

private:
    // Parses the block's records into parsed, up to a record that fails; false when one fails or the
    // read has failed or stopped.
    bool parse_records(const Record_Block& block, std::vector<Parsed_Record>& parsed, bool check_project) {
        parsed.clear();
        if (step_error_code != 0 || block.spans.empty()) return step_error_code == 0;
        storage_.resize(block.entities);
        try {
            new_step_records(storage_.data(), storage_.size());
            parsed.reserve(block.spans.size());
        } catch (const std::bad_alloc&) {
            const Record_Block::Span& s = block.spans.front();
            report_record_failure(Reader_Text::out_of_memory_in_record,
                                  {block.record_text(s), s.record_number, s.entity});
            return false;
        }
        std::size_t next = 0;
        for (const Record_Block::Span& s : block.spans) {
            const Record_Ref ref{block.record_text(s), s.record_number, s.entity};
            Step_Entity* record =
                parse_one(parser_, ref, s.entity ? storage_[next++] : nullptr, check_project);
            if (!record) return false;
            parsed.push_back({record, ref});
        }
        return true;
    }

    std::vector<Step_Entity*>* kept_ = nullptr;
    Step_Parser parser_;
    std::vector<Parsed_Record> parsed_;
    std::vector<Step_Entity*> storage_;
};

void step_parse_thread(int index) {
    Block_Parser parser(index + 1);
    Circ_Str_Buffer& r = ring();
    for (;;) {
        Record_Block* block;
        {
            std::unique_lock<std::mutex> guard(r.lock);
            r.not_empty.wait(guard, [&] { return r.count > 0 || r.done; });
            block = r.pop();
        }
        if (!block) return; // empty and done
        r.not_full.notify_one();
        if (!parser.parse_in_turn(block)) return;
    }
}

// The two parsing threads; joined on every way out of the read.
class Parse_Threads {
public:
    Parse_Threads() {
        try {
            for (int i = 0; i < 2; ++i)
                threads_.emplace_back(step_parse_thread, i);
        } catch (...) {
            join(); // a thread that did start must not wait for records forever
            throw;
        }
    }
    ~Parse_Threads() { join(); }
    Parse_Threads(const Parse_Threads&) = delete;
    Parse_Threads& operator=(const Parse_Threads&) = delete;
    void join() {
        ring().set_done();
        turns().wake();
        threads_.clear(); // each joins when destroyed
    }

private:
    std::vector<Pooled_Thread> threads_;
};

// Reads the next record of the data section into the block; false at its end (ENDSEC;, the
// end of input, a cancel or a record past its bounds).
bool read_into_block(Ifc_Buffered_File& input, Record_Block& block) {
    const std::size_t start = block.text.size();
    const uint32_t before = input.record_count();
    int r = input.append_record(block.text);
    const uint32_t number = input.record_count();
    // A record that the input's end cut before its ";" is where the file was cut: it is not read as
    // a record (whose fault would then be the message, or none).
    if ((r == step_record_entity || r == step_record_other) && number == before) r = step_record_end;
    if (r == step_record_entity || r == step_record_other) {
        const std::string_view text(block.text.data() + start, block.text.size() - start);
        if (r == step_record_other && text == "ENDSEC;") {
            block.text.resize(start);
            return false;
        }
        block.spans.push_back({start, text.size(), number, r == step_record_entity});
        block.entities += r == step_record_entity;
        return true;
    }
    if (r == step_record_too_long || r == step_record_string_too_long) {
        const std::string_view text(block.text.data() + start, block.text.size() - start);
        // Its ";" was never reached. It shows its "#" as a record that starts with a digit.
        report_record_failure(r == step_record_too_long ? Reader_Text::record_too_long
                                                        : Reader_Text::string_too_long,
                              {text, number + 1, !text.empty() && text[0] >= '0' && text[0] <= '9'});
    } else if (r == step_record_end) {
        // The data section has no ENDSEC;: the file was cut, and what it held after the
        // cut is lost. Loading the rest as if it were the model would hide that.
        fail_read();
        set_step_error_text_if_empty(
            detail::format_text(detail::reader_text(Reader_Text::truncated_file), {input.record_count()}));
    } else if (r == step_record_cancelled) {
        step_error_code = step_read_cancelled;
    }
    block.text.resize(start);
    return false;
}

// Moves the block into the ring; while the ring is full the reading thread parses its
// oldest block itself instead of waiting. False when the read is over.
bool push_block(Record_Block* block, Block_Parser& own) {
    Circ_Str_Buffer& r = ring();
    turns().number(*block);
    for (;;) {
        Record_Block* oldest;
        {
            std::lock_guard<std::mutex> guard(r.lock);
            if (r.done) break;
            if (r.push(block)) {
                block = nullptr;
                break;
            }
            oldest = r.pop();
        }
        if (!own.parse_in_turn(oldest)) break;
    }
    if (block) {
        release_block(block);
        return false;
    }
    r.not_empty.notify_one();
    return true;
}

// After the last block the reading thread parses blocks of the ring too, until it is empty.
void parse_what_is_left(Block_Parser& own) {
    Circ_Str_Buffer& r = ring();
    for (;;) {
        Record_Block* block;
        {
            std::lock_guard<std::mutex> guard(r.lock);
            block = r.pop();
        }
        if (!block || !own.parse_in_turn(block)) return;
    }
}

void produce_records(Ifc_Buffered_File& input) {
    auto own_parser = std::make_unique<Block_Parser>(reader_string_pool_count - 1);
    Block_Parser& own = *own_parser;
    // The block being filled goes back to the free list on every way out, a throw included.
    struct Release_Block {
        void operator()(Record_Block* b) const { release_block(b); }
    };
    std::unique_ptr<Record_Block, Release_Block> block(acquire_block());
    bool more = true;
    while (more) {
        {
            // A failure met here comes after the block's records: it is held with them.
            Step_Failure_Hold hold(block->failure);
            more = read_into_block(input, *block);
        }
        if (step_error_code != 0) break; // a cancel, or a failure of a block handed on
        more = more && !turns().failure_known();
        if ((!more || block->full()) && (!block->spans.empty() || block->failure.failed)) {
            if (!push_block(block.release(), own)) break;
            if (more) block.reset(acquire_block());
        }
    }
    block.reset();
    if (step_error_code == 0) parse_what_is_left(own);
    ring().set_done();
}

// Blocks left in the ring after an early end go back to the free list.
void drain_ring() {
    Circ_Str_Buffer& r = ring();
    std::vector<Record_Block*> left;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        while (Record_Block* b = r.pop())
            left.push_back(b);
    }
    for (Record_Block* b : left) // the free list's lock, after the ring's is released
        release_block(b);
}

// Frees the blocks and the renumbering buckets on every way out of the data section.
struct Data_Section_Cleanup {
    Data_Section_Cleanup() = default;
    Data_Section_Cleanup(const Data_Section_Cleanup&) = delete;
    Data_Section_Cleanup& operator=(const Data_Section_Cleanup&) = delete;
    ~Data_Section_Cleanup() {
        drain_ring();
        turns().release_waiting();
        free_make_entities();
        free_step_id_map();
    }
};

void renumber_references(Step_Param_List list, std::span<const uint32_t> new_ids) {
    for (uint32_t i = 0; i < list.count; ++i) {
        Step_Param& param = list.items[i];
        if (param.tag == param_reference) {
            const auto old_id = static_cast<uint32_t>(param.payload.integer);
            if (old_id < new_ids.size() && new_ids[old_id] != 0)
                param.payload.integer = static_cast<int32_t>(new_ids[old_id]);
        } else if (payload_form(param.tag) == Payload_Form::list) {
            renumber_references(param.payload.list, new_ids);
        }
    }
}

// The ids of records [begin, end) of the table and of their references become new_ids.
void renumber_records(const Step_Record_Table& table, std::span<const uint32_t> new_ids, uint32_t begin,
                      uint32_t end) {
    for (uint32_t id = begin; id < end; ++id)
        if (Step_Entity* record = table.at(id)) {
            record->id = new_ids[id];
            renumber_references(record->params, new_ids);
        }
}

// The two parsing threads give ids in the order they first meet a number, which changes from
// run to run; everything built by walking the records by id (the order of tree children, of
// the cuts of an element, which colour wins) would change with it. After the read the ids are
// given again by rising file number, the same set of ids, so that one file always reads alike.
// The new id of every id the read gave: its place among the rows by rising file number.
class New_Ids {
public:
    New_Ids() = default;
    New_Ids(const New_Ids&) = delete;
    New_Ids& operator=(const New_Ids&) = delete;
    ~New_Ids() { keep_spare_blocks(kept_, spare_block_bytes); }

    // False when an id was given without a row (the ids then stay as they were given). Threads: as
    // Step_Id_Map::ranks_by_file_number.
    bool rank(const Step_Id_Map& map, unsigned threads = 1) {
        last_ = map.last_id();
        // A block kept touched holds the ranks of a large model: fresh memory costs this thread a
        // page fault for every thousand ids.
        const std::size_t n = std::size_t{last_} + 1;
        if (n * sizeof(uint32_t) <= spare_block_bytes) kept_ = take_spare_block();
        // Not cleared here: the ranks are written whole, by the threads that walk the map, which
        // then take the page faults of fresh memory between them.
        if (!kept_) own_.reset(new uint32_t[n]);
        ids_ = {kept_ ? static_cast<uint32_t*>(kept_) : own_.get(), n};
        return map.ranks_by_file_number(ids_, threads) == last_;
    }
    std::span<const uint32_t> ids() const { return ids_; }
    uint32_t last() const { return last_; }

private:
    void* kept_ = nullptr;
    std::unique_ptr<uint32_t[]> own_;
    std::span<uint32_t> ids_;
    uint32_t last_ = 0;
};

void number_ids_by_file_number(Step_Record_Table& table, uint32_t threads) {
    New_Ids ranks;
    if (!ranks.rank(current_step_id_map())) return; // ids given without a row
    const std::span<const uint32_t> new_ids = ranks.ids();
    const uint32_t last = ranks.last();
    const uint32_t count = std::min(table.count(), last + 1);
    // The records' parameters are a walk over most of what the read stored: the read's threads share it.
    const uint32_t chunks = count > 4096 ? std::max(threads, 1u) : 1;
    const uint32_t chunk = (count + chunks - 1) / chunks;
    {
        std::vector<Pooled_Thread> helpers;
        for (uint32_t k = 1; k < chunks; ++k) {
            const uint32_t begin = k * chunk, end = std::min(count, (k + 1) * chunk);
            try {
                helpers.emplace_back(renumber_records, std::cref(table), std::span<const uint32_t>(new_ids),
                                     begin, end);
            } catch (...) {
                renumber_records(table, new_ids, begin, end);
            }
        }
        renumber_records(table, new_ids, 1, std::min(count, chunk));
    }
    // Each record to the slot of its new id. The slots are read in order and written once each,
    // from new_ids: following the records' own ids instead is a cache miss for nearly every record
    // once the read's threads have given their ids in turns.
    std::vector<Step_Entity*> records(table.count());
    for (uint32_t slot = 1; slot < records.size(); ++slot)
        if ((records[slot] = table.at(slot)) != nullptr && new_ids[slot] != slot) table.store(slot, nullptr);
    for (uint32_t slot = 1; slot < records.size(); ++slot)
        if (records[slot] != nullptr && new_ids[slot] != slot) table.store(new_ids[slot], records[slot]);
    // The table holds a slot for every id, so that its count is the same however the threads took
    // their turns: a reference to a missing record, numbered above every record, may have been
    // given an id before some of the records were.
    if (last != 0 && last >= table.count()) table.store(last, nullptr);
}

// How the data section of an input in memory is shared out (set_step_read_split); 0: the defaults.
std::atomic<std::size_t> split_chunk_bytes{0};
std::atomic<unsigned> split_threads{0};
// Chunks of the last read's data section; 0 when it was read in order.
std::atomic<std::size_t> chunks_of_last_read{0};

// A chunk of an input under this is not worth its thread's start.
constexpr std::size_t least_chunk_bytes = std::size_t{1} << 18;
// The chunks at the end of a read are this small at least: a chunk's start and end cost little.
constexpr std::size_t least_tail_chunk_bytes = std::size_t{1} << 16;
// Chunks for each thread: a thread that the system runs less than the others (on a busy machine)
// then leaves some of its share to them.
constexpr std::size_t chunks_per_thread = 4;
// Chunks and threads of a read in chunks at most.
constexpr std::size_t most_chunks = 4096;
constexpr unsigned most_split_threads = reader_parsing_pool_count;

unsigned split_thread_count() {
    const unsigned set = split_threads.load(std::memory_order_relaxed);
    return std::min(set != 0 ? set : usable_processor_count(), most_split_threads);
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The first offset from `from` on that seems to start a record: just after a ";" that blanks,
// "#", digits, blanks and "=" follow. It may lie inside a string or a comment; the split of the chunk
// before it tells (read_in_chunks). data.size() when there is none.
std::size_t guess_record_start(std::string_view data, std::size_t from) {
    for (std::size_t p = data.find(';', from); p != std::string_view::npos; p = data.find(';', p + 1)) {
        std::size_t q = p + 1;
        while (q < data.size() && is_space(data[q]))
            ++q;
        if (q >= data.size() || data[q] != '#') continue;
        const std::size_t digits = ++q;
        while (q < data.size() && data[q] >= '0' && data[q] <= '9')
            ++q;
        if (q == digits) continue;
        while (q < data.size() && is_space(data[q]))
            ++q;
        if (q < data.size() && data[q] == '=') return p + 1;
    }
    return data.size();
}

// The data section of an input read in chunks: in memory (the caller's block), or a range of a plain
// file that each chunk reads for itself, a piece at a time into its thread's buffer, so that the
// file's bytes never take fresh memory of their own.
struct Data_Source {
    std::string_view memory; // the data section, when it is in memory
    int descriptor = -1;     // else the file that holds it, from offset on
    uint64_t offset = 0;
    std::size_t size = 0;

    // guess_record_start over the data section. From a file it reads a window from `from` on, twice
    // as large while the window holds no guess: a guess found in a window is the one the whole data
    // section gives (the look behind a ";" stops at the next ";"). size when there is none.
    std::size_t guess(std::size_t from) const {
        if (descriptor < 0) return guess_record_start(memory, from);
        std::string window;
        for (std::size_t want = 4096; from < size; want *= 2) {
            want = std::min(want, size - from);
            window.resize(want);
            std::size_t got = 0;
            while (got < want) {
                const ssize_t n = ::pread(descriptor, window.data() + got, want - got,
                                          static_cast<off_t>(offset + from + got));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return size; // cut meanwhile: no guess, one chunk less
                got += static_cast<std::size_t>(n);
            }
            const std::size_t g = guess_record_start(window, 0);
            if (g < window.size()) return from + g;
            if (want == size - from) break;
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
    std::vector<Step_Entity*> parsed; // its entity records in the file's order, not yet in the table
    std::vector<uint32_t> ids;        // their ids by file number, once given
    uint32_t first_most = 0;          // the highest id the parse gave one of them
};

// What a thread keeps from chunk to chunk: its block, and its parser with a string pool of its own.
struct Chunk_Reader {
    explicit Chunk_Reader(unsigned thread) : parser(1 + static_cast<int>(thread % reader_parsing_pool_count)) {}
    ~Chunk_Reader() { release_block(block); }
    Chunk_Reader(const Chunk_Reader&) = delete;
    Chunk_Reader& operator=(const Chunk_Reader&) = delete;

    // Where a chunk of a file is read to, a piece at a time: small enough to stay in the cache
    // between its read and its split.
    static constexpr std::size_t piece_bytes = std::size_t{1} << 18;
    uint8_t* piece() {
        if (!piece_) piece_ = std::make_unique<uint8_t[]>(piece_bytes);
        return piece_.get();
    }

    Block_Parser parser;
    Record_Block* block = acquire_block();

private:
    std::unique_ptr<uint8_t[]> piece_;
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
    // About one record for every 64 bytes of a model's data section.
    chunk.parsed.reserve((chunk.end - chunk.begin) / 64 + 16);
    reader.parser.keep_records_in(&chunk.parsed);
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
    // The records are still in this thread's cache.
    for (const Step_Entity* r : chunk.parsed) {
        const uint32_t id = r->id; // a packed member, by value
        chunk.first_most = std::max(chunk.first_most, id);
    }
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
    ring().reset(); // a failed record has marked it done
}

// Gives the records of a read in chunks their ids by rising file number (as number_ids_by_file_number
// does after a read in order) and stores each one in the slot of its new id. The threads take the
// chunks in turn and give their records and references the new ids, noting each record's id beside
// it; the calling thread stores the records in the file's order from those notes alone (reading the
// records themselves, which other threads wrote last, costs a cache miss each), a chunk as soon as it
// is noted, and takes chunks itself while it waits. The table's count is the number of ids and one, as
// after a read in order. False when two records have one number or memory runs out: the read in order
// then gives the message.
bool store_chunk_records(std::vector<Data_Chunk>& chunks, unsigned workers) {
    New_Ids ranks;
    Step_Id_Map& map = current_step_id_map();
    const bool renumber = ranks.rank(map, workers);
    const std::span<const uint32_t> new_ids = ranks.ids();
    uint32_t most = 0;
    std::size_t records = 0;
    for (const Data_Chunk& c : chunks) {
        most = std::max(most, c.first_most);
        records += c.parsed.size();
    }
    // A slot for every id, as the read in order leaves the table.
    if (renumber) most = ranks.last();
    const std::unique_ptr<std::atomic<bool>[]> noted(new std::atomic<bool>[chunks.size()]);
    for (std::size_t k = 0; k < chunks.size(); ++k)
        noted[k].store(false, std::memory_order_relaxed);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    // Gives the next chunk nobody took its ids; false when none is left.
    const auto note_next = [&] {
        const std::size_t k = next.fetch_add(1);
        if (k >= chunks.size()) return false;
        Data_Chunk& c = chunks[k];
        try {
            c.ids.resize(c.parsed.size());
            for (std::size_t i = 0; i < c.parsed.size(); ++i) {
                Step_Entity& r = *c.parsed[i];
                uint32_t id = r.id; // a packed member: read and written by value
                if (renumber) {
                    if (id < new_ids.size()) r.id = id = new_ids[id];
                    renumber_references(r.params, new_ids);
                }
                c.ids[i] = id;
            }
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        noted[k].store(true, std::memory_order_release);
        return true;
    };
    Step_Record_Table& table = *step_record_table;
    bool stored = true;
    run_on_threads(workers, [&](unsigned t) {
        if (t != 0) {
            while (note_next()) {
            }
            return;
        }
        try {
            // The table grows once, to its whole count, before the records come.
            if (records != 0 && most >= table.count()) table.store(most, nullptr);
            for (std::size_t k = 0; k < chunks.size() && stored; ++k) {
                while (!noted[k].load(std::memory_order_acquire))
                    if (!note_next()) std::this_thread::yield();
                if (failed) break;
                const Data_Chunk& c = chunks[k];
                for (std::size_t i = 0; i < c.parsed.size() && stored; ++i)
                    stored = !table.store(c.ids[i], c.parsed[i]);
            }
        } catch (const std::bad_alloc&) {
            stored = false;
        }
    });
    return stored && !failed;
}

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
    std::vector<Data_Chunk> chunks(1);
    for (std::size_t k = 1; chunks.size() < most_chunks; ++k) {
        const std::size_t cut = next_cut(k, chunks.back().begin);
        if (cut >= data.size) break;
        const std::size_t g = data.guess(std::max(cut, chunks.back().begin + 1));
        if (g >= data.size) break;
        chunks.back().end = g;
        chunks.emplace_back().begin = g;
    }
    chunks.back().end = data.size;
    if (chunks.size() < 2) return false;
    const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(spread, chunks.size()));
    const UnicodeString error_before = step_error_text();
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
    run_on_threads(workers, [&](unsigned t) {
        try {
            Chunk_Reader reader(t);
            for (std::size_t k; step_error_code == 0 && (k = next.fetch_add(1)) < chunks.size();)
                read_chunk(data, chunks[k], reader, done_bytes, t == 0 ? report : quiet);
        } catch (...) { // no memory for the thread's own storage
            fail_read();
        }
    });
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
    if (right && store_chunk_records(chunks, workers)) {
        chunks_of_last_read = chunks.size();
        return true;
    }
    undo_read_in_chunks(error_before);
    return false;
}


int read_data_section(Ifc_Buffered_File& input) {
    reset_step_id_map();
    ring().reset();
    turns().reset();
    Data_Section_Cleanup cleanup;
    bool in_order = false;
    {
        // The records, their parameters and texts take about a block of memory for every
        // megabyte of the file; touched ahead, so that the parsers do not wait for their page
        // faults, which cost this process about as much time as the parsing. A file under a
        // megabyte is not worth a thread; a large one keeps two busy.
        const auto blocks = static_cast<std::size_t>(input.total_size() >> 20);
        Spare_Block_Toucher toucher(std::min(blocks, touched_blocks_ahead), blocks, blocks >= 16 ? 2 : 1);
        if (!read_in_chunks(input)) {
            in_order = true;
            Parse_Threads threads;
            produce_records(input);
            threads.join();
        }
    }
    // The reading thread and the two parsing threads.
    if (in_order && step_error_code == 0) number_ids_by_file_number(*step_record_table, 3);
    report_load_progress(100, true);
    return step_error_code;
}

void set_code_page() {
    auto type = main_config ? main_config->default_codepage : kv::Codepage::iso_8859_1;
    step_code_page = kv::Codepage::code_page_number(type);
}

// A plain file this large or larger has its data section read in chunks, each thread reading its
// chunks' bytes from the file itself; a larger one goes the old way, as a file that would not be split.
constexpr std::size_t chunked_file_least = std::size_t{1} << 21;
constexpr std::size_t chunked_file_most = std::size_t{1} << 31;

// A system descriptor of a plain file worth reading in chunks, and its size; -1 when the file is not
// a regular file of such a size (or there are not the threads for it): it is then opened as every
// other file, with the same messages.
int open_for_chunks(const UnicodeString& path, std::size_t& size) {
    if (split_thread_count() < 2 || !Ifc_Buffered_File::is_plain_file_path(path)) return -1;
    // Without waiting: a FIFO there would hold the open until someone wrote to it (a regular
    // file reads the same either way).
    const int fd = ::open(path.to_utf8().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st {};
    const std::size_t least = split_chunk_bytes.load(std::memory_order_relaxed) != 0 ? 1 : chunked_file_least;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        static_cast<std::size_t>(st.st_size) < least || static_cast<std::size_t>(st.st_size) > chunked_file_most) {
        ::close(fd);
        return -1;
    }
    size = static_cast<std::size_t>(st.st_size);
    return fd;
}

// Closes a descriptor of open_for_chunks on every way out.
struct Close_Descriptor {
    int fd = -1;
    Close_Descriptor() = default;
    Close_Descriptor(const Close_Descriptor&) = delete;
    Close_Descriptor& operator=(const Close_Descriptor&) = delete;
    ~Close_Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

int read_opened_file(Ifc_Buffered_File& input, Ifc_File& file) {
    set_code_page();
    std::string first;
    if (input.read_record(first) == step_record_cancelled) return step_read_cancelled;
    if (first != "ISO-10303-21;") {
        // An archive without an ".ifc" entry had its first entry read, which is no model: the
        // loader's message then says the archive holds none instead of only that it cannot open.
        if (file.path.upper_case().str().ends_with(u".IFCZIP")) {
            set_step_error_text_if_empty(detail::reader_text(detail::Reader_Text::no_ifc_entry));
            return step_read_failed;
        }
        // The input was read, from a file or from memory: only an empty file is told apart here.
        if (!show_missing_or_empty_file(file.path, false)) show_warning(message_unable_open, file.path);
        mark_step_error_shown();
        return step_read_failed;
    }
    if (load_progress_bar) {
        load_progress_bar->set_text(message_read_ifc_file);
        load_progress_bar->set_position(0, true);
    }
    current_schema = read_step_header(input, file);
    if (current_schema == 0)
        return step_error_code == step_read_cancelled ? step_read_cancelled : step_read_failed;
    const int result = read_data_section(input);
    // A damaged zipped model may still parse: its checksum tells.
    if (result != step_read_cancelled && result != step_read_failed && !input.check_rest())
        return step_read_failed;
    return result;
}

} // namespace

bool store_step_record(Step_Record_Table& table, uint32_t id, Step_Entity* record) {
    std::lock_guard<std::mutex> guard(step_record_table_lock);
    return table.store(id, record);
}

int read_step_file(Ifc_File& file, const void* block, std::size_t size) {
    step_error_code = 0;
    chunks_of_last_read = 0;
    reading_file_path = file.path;
    clear_step_error_text();
    first_project_pending = true;
    detail::load_reader_texts();
    int result;
    if (!step_record_table) { // the caller's mistake: nothing to read into
        set_step_error_text_if_empty(u"No record table is set for the STEP read.");
        reading_file_path.clear();
        return step_error_code = step_read_failed;
    }
    try {
        // Declared before the input, which reads from it until its end.
        Close_Descriptor chunked;
        if (!block) chunked.fd = open_for_chunks(file.path, size);
        Ifc_Buffered_File input;
        input.set_piece_size(chunked.fd >= 0 ? header_piece_size : read_piece_size);
        const bool opened =
            chunked.fd >= 0 ? input.open_range(file.path, chunked.fd, 0, size) : input.open(file, block, size);
        result = opened ? read_opened_file(input, file) : step_read_failed;
    } catch (const std::bad_alloc&) {
        // Not enough memory for this file: it fails alone, as any other bad file does.
        set_step_error_text_if_empty(detail::format_text(
            detail::reader_text(Reader_Text::out_of_memory_in_record), {0, UnicodeString(u"")}));
        result = step_read_failed;
    } catch (...) {
        result = step_read_failed;
    }
    if (result != step_read_ok) {
        step_error_code = result;
        reading_file_path.clear();
        // A failed read leaves no records: the ones it stored before it stopped, and their ids,
        // depend on how the threads took their turns.
        step_record_table->release();
    }
    return result;
}

void set_step_read_split(std::size_t chunk_bytes, unsigned threads) {
    split_chunk_bytes.store(chunk_bytes, std::memory_order_relaxed);
    split_threads.store(threads, std::memory_order_relaxed);
}

std::size_t step_read_chunks() {
    return chunks_of_last_read.load(std::memory_order_relaxed);
}

bool show_missing_or_empty_file(const UnicodeString& path, bool missing_too) {
    struct stat st {};
    const std::string name = path.to_utf8();
    if (::stat(name.c_str(), &st) != 0) {
        if (errno != ENOENT || !missing_too) return false;
        show_warning(message_file_not_found, path);
        return true;
    }
    if (!S_ISREG(st.st_mode) || st.st_size != 0) return false;
    show_warning(message_file_empty, path);
    return true;
}
