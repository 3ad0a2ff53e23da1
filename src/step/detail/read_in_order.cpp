#include "step/detail/read_in_order.h"

#include "platform/worker_threads.h"
#include "step/detail/read_in_chunks.h"
#include "step/detail/record_blocks.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_buffered_file.h"
#include "step/step_reader.h"
#include "step/step_reader_state.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace detail {

namespace {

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

// The blocks of a read in order are parsed by three threads (one on one processor) in any order;
// they are stored in the file's order. A block parsed before its turn waits here until the blocks
// before it are stored. The records are then stored, and checked for a second IfcProject and for a
// number used twice, as a read by one thread would meet them, and the read fails at its first bad
// record in the file, with that record's message, whichever thread met which bad record first. A
// failure read or parsed out of turn is held with its block (Held_Step_Failure) until the block's
// turn.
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

// A read in order: parses the block's records, holding a failure with the block, unless a block
// before it fails, and hands the block to its turn (Block_Turns), which owns it from then on.
// False once the read has failed or stopped.
bool parse_in_turn(Block_Parser& parser, Record_Block* block) {
    if (!turns().after_failure(block->sequence)) {
        // A failure of a record goes before the one the reading thread met after the block's records.
        Held_Step_Failure after_records = std::move(block->failure);
        block->failure.clear();
        {
            Step_Failure_Hold hold(block->failure);
            parser.parse_records(*block, block->parsed, false);
        }
        if (!block->failure.failed) block->failure = std::move(after_records);
    }
    turns().commit(block);
    return step_error_code == 0;
}

void step_parse_thread(int index) {
    // On the heap, as the read in chunks' parsers (read_in_chunks.cpp): a kept thread gives back the
    // stack pages its job went deep into, which stops every processor of the process.
    const auto own_parser = std::make_unique<Block_Parser>(index + 1);
    Block_Parser& parser = *own_parser;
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
        if (!parse_in_turn(parser, block)) return;
    }
}

// The parsing threads (none or two); joined on every way out of the read.
class Parse_Threads {
public:
    explicit Parse_Threads(unsigned count) {
        try {
            for (unsigned i = 0; i < count; ++i)
                threads_.emplace_back(step_parse_thread, static_cast<int>(i));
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
        if (!parse_in_turn(own, oldest)) break;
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
        if (!block || !parse_in_turn(own, block)) return;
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

} // namespace

void reset_read_in_order() {
    ring().reset();
    turns().reset();
}

void reopen_read_in_order() {
    ring().reset();
}

void stop_read_in_order() {
    ring().set_done();
}

unsigned read_in_order(Ifc_Buffered_File& input) {
    // On one processor the parsing threads only take turns with the reading thread on it, a switch
    // and a block gone cold in the cache each time (the railway sample's read stage 8 % longer):
    // the reading thread then parses every block itself, as it parses the ring's oldest whenever
    // the ring is full, and what is left at the end.
    const unsigned parsers = split_thread_count() >= 2 ? 2 : 0;
    Parse_Threads threads(parsers);
    produce_records(input);
    threads.join();
    return parsers;
}

void release_blocks_in_order() {
    drain_ring();
    turns().release_waiting();
}

} // namespace detail
