#include "step/step_reader.h"

#include "core/code_pages.h"
#include "core/ifc_config.h"
#include "core/progress_bar.h"
#include "core/ui_services.h"
#include "step/detail/reader_texts.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_buffered_file.h"
#include "step/ifc_file.h"
#include "step/ifc_progress_bar.h"
#include "step/step_id_map.h"
#include "step/step_parser.h"
#include "step/step_reader_state.h"
#include "step/step_record_table.h"
#include "step/step_records.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

using detail::Reader_Text;

namespace {

constexpr int message_unable_open = 1;
constexpr int message_read_ifc_file = 10;
// The input is read in pieces of 1 MiB into one buffer that is used again and again: a
// fresh 16 MiB buffer costs the reading thread a page fault for every 4 KiB of it, and
// a piece that fits the cache is still there when its records are split.
constexpr std::size_t read_piece_size = std::size_t{1} << 20;

// The ring between the reading thread and the parsing threads.
struct Circ_Str_Buffer {
    static constexpr std::size_t capacity = 10000;

    std::array<Make_Entity*, capacity> items{};
    std::size_t count = 0;
    std::size_t read_index = 0;
    std::size_t write_index = capacity - 1;
    bool done = false;                 // no more holders will come
    std::mutex lock;                   // ring lock; taken alone, never with another
    std::condition_variable not_full;  // step_buffer_not_full
    std::condition_variable not_empty; // step_buffer_not_empty

    // Callers hold the lock.
    bool push(Make_Entity* holder) {
        if (count == capacity) return false;
        write_index = (write_index + 1) % capacity;
        items[write_index] = holder;
        ++count;
        return true;
    }
    Make_Entity* pop() {
        if (count == 0) return nullptr;
        Make_Entity* h = items[read_index];
        read_index = (read_index + 1) % capacity;
        --count;
        return h;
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

// Holders are recycled through this free list. The reading thread takes them
// and the parsing threads give them back a batch at a time, so that the lock is
// taken once per batch and not once per record.
constexpr std::size_t holder_batch = 512;
std::mutex make_entity_pool_lock;
std::vector<Make_Entity*> free_holders;

// The reading thread's holders at hand.
class Holder_Source {
public:
    Holder_Source() { cache_.reserve(holder_batch); }
    ~Holder_Source() { release_holders(cache_); }
    Holder_Source(const Holder_Source&) = delete;
    Holder_Source& operator=(const Holder_Source&) = delete;

    Make_Entity* acquire() {
        if (cache_.empty()) {
            std::lock_guard<std::mutex> guard(make_entity_pool_lock);
            std::size_t n = std::min(holder_batch, free_holders.size());
            cache_.assign(free_holders.end() - static_cast<std::ptrdiff_t>(n), free_holders.end());
            free_holders.resize(free_holders.size() - n);
        }
        if (cache_.empty()) return new Make_Entity;
        Make_Entity* h = cache_.back();
        cache_.pop_back();
        return h;
    }
    void release(Make_Entity* holder) {
        holder->record = nullptr;
        cache_.push_back(holder);
    }
    static void release_holders(std::vector<Make_Entity*>& holders) {
        std::lock_guard<std::mutex> guard(make_entity_pool_lock);
        for (Make_Entity* h : holders) {
            h->record = nullptr;
            free_holders.push_back(h);
        }
        holders.clear();
    }

private:
    std::vector<Make_Entity*> cache_;
};

void free_make_entities() {
    std::lock_guard<std::mutex> guard(make_entity_pool_lock);
    for (Make_Entity* h : free_holders)
        delete h;
    free_holders.clear();
    free_holders.shrink_to_fit();
}

std::mutex step_record_table_lock;

void fail_read() {
    int expected = 0;
    step_error_code.compare_exchange_strong(expected, step_read_failed);
}

// A record that cannot be parsed or stored fails the read and names itself.
void report_bad_record(const Make_Entity& holder) {
    fail_read();
    append_step_error_text(detail::format_text(detail::reader_text(Reader_Text::bad_format_line),
                                               {holder.record_number, step_record_text_for_message(holder)}));
    ring().set_done();
}

// A failure whose text names the record's number and start.
void report_record_failure(Reader_Text reason, const Make_Entity& holder) {
    fail_read();
    set_step_error_text_if_empty(detail::format_text(
        detail::reader_text(reason), {holder.record_number, step_record_text_for_message(holder)}));
    ring().set_done();
}

// Parses one record; none when the read has failed.
Step_Entity* handle_record(Step_Parser& parser, Make_Entity& holder) {
    if (!holder.record) { // a record inside DATA that does not start with "#"
        report_bad_record(holder);
        return nullptr;
    }
    Step_Entity* record = parser.parse_entity_record(holder);
    if (!record) {
        fail_read();
        ring().set_done();
        return nullptr;
    }
    if (record->type_code == IfcProject && !first_project_pending.exchange(false)) {
        fail_read();
        set_step_error_text_if_empty(detail::reader_text(Reader_Text::more_than_one_project));
        ring().set_done();
        return nullptr;
    }
    return record;
}

// Parses one holder; none when the read has failed or stopped.
Step_Entity* parse_holder(Step_Parser& parser, Make_Entity& holder) {
    if (step_error_code != 0) return nullptr;
    try {
        return handle_record(parser, holder);
    } catch (const std::bad_alloc&) {
        // One file too large for the memory fails its own read; the program and the
        // other models go on.
        report_record_failure(Reader_Text::out_of_memory_in_record, holder);
    } catch (...) {
        report_bad_record(holder);
    }
    return nullptr;
}

struct Parsed_Record {
    Step_Entity* record;
    const Make_Entity* holder;
};

// Stores a batch of records under one taking of the table's lock; false after a
// duplicate number, which fails the read.
bool store_records(const std::vector<Parsed_Record>& parsed) {
    const Parsed_Record* duplicate = nullptr;
    try {
        std::lock_guard<std::mutex> guard(step_record_table_lock);
        for (const Parsed_Record& p : parsed)
            if (step_record_table->store(p.record->id, p.record)) {
                duplicate = &p;
                break;
            }
    } catch (const std::bad_alloc&) {
        report_record_failure(Reader_Text::out_of_memory_in_record, *parsed.front().holder);
        return false;
    }
    if (!duplicate) return true;
    // The messages take their own locks: the table's is given back first.
    set_step_error_text_if_empty(detail::format_text(detail::reader_text(Reader_Text::multiple_entity_number),
                                                     {duplicate->record->number}));
    report_bad_record(*duplicate->holder);
    return false;
}

void step_parse_thread(int index) {
    Step_Parser parser;
    parser.set_string_pool(index + 1);
    Circ_Str_Buffer& r = ring();
    std::vector<Make_Entity*> batch;
    std::vector<Parsed_Record> parsed;
    batch.reserve(holder_batch);
    parsed.reserve(holder_batch);
    bool go_on = true;
    while (go_on) {
        {
            std::unique_lock<std::mutex> guard(r.lock);
            r.not_empty.wait(guard, [&] { return r.count > 0 || r.done; });
            while (batch.size() < holder_batch)
                if (Make_Entity* h = r.pop())
                    batch.push_back(h);
                else
                    break;
        }
        if (batch.empty()) return; // empty and done
        r.not_full.notify_one();
        parsed.clear();
        for (Make_Entity* h : batch) {
            Step_Entity* record = parse_holder(parser, *h);
            if (!record) {
                go_on = false;
                break;
            }
            parsed.push_back({record, h});
        }
        if (!parsed.empty() && !store_records(parsed)) go_on = false;
        Holder_Source::release_holders(batch);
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
        threads_.clear(); // std::jthread joins when destroyed
    }

private:
    std::vector<std::jthread> threads_;
};

// The next raw record of the data section in a holder, or none at its end.
Make_Entity* next_make_entity(Ifc_Buffered_File& input, Holder_Source& holders) {
    Make_Entity* holder = holders.acquire();
    int r = input.read_record(holder->text);
    holder->record_number = input.record_count();
    if (r == step_record_entity) {
        holder->record = new_step_record();
        return holder;
    }
    if (r == step_record_other && holder->text != "ENDSEC;") return holder;
    if (r == step_record_too_long || r == step_record_string_too_long) {
        holder->record_number = input.record_count() + 1; // its ";" was never reached
        holder->record = holder->text.empty() || holder->text[0] < '0' || holder->text[0] > '9'
                             ? nullptr
                             : new_step_record(); // only so that the message shows its "#"
        report_record_failure(
            r == step_record_too_long ? Reader_Text::record_too_long : Reader_Text::string_too_long, *holder);
    } else if (r == step_record_end) {
        // The data section has no ENDSEC;: the file was cut, and what it held after the
        // cut is lost. Loading the rest as if it were the model would hide that.
        fail_read();
        set_step_error_text_if_empty(
            detail::format_text(detail::reader_text(Reader_Text::truncated_file), {input.record_count()}));
    } else if (r == step_record_cancelled) {
        step_error_code = step_read_cancelled;
    }
    holders.release(holder);
    return nullptr;
}

// Moves the batch into the ring once it has room; false when the read is over.
bool push_batch(std::vector<Make_Entity*>& batch) {
    Circ_Str_Buffer& r = ring();
    {
        std::unique_lock<std::mutex> guard(r.lock);
        r.not_full.wait(guard, [&] { return r.count + batch.size() <= Circ_Str_Buffer::capacity || r.done; });
        if (r.done) return false;
        for (Make_Entity* h : batch)
            r.push(h);
    }
    batch.clear();
    r.not_empty.notify_one(); // one parsing thread takes the whole batch
    return true;
}

void produce_records(Ifc_Buffered_File& input) {
    Holder_Source holders;
    std::vector<Make_Entity*> batch;
    batch.reserve(holder_batch);
    for (;;) {
        Make_Entity* holder = next_make_entity(input, holders);
        bool end = !holder || step_error_code != 0;
        if (holder && !end) batch.push_back(holder);
        if (holder && end) holders.release(holder);
        if ((end || batch.size() == holder_batch) && !batch.empty() && !push_batch(batch)) break;
        if (end) break;
    }
    Holder_Source::release_holders(batch);
    ring().set_done();
}

// Holders left in the ring after an early end go back to the free list.
void drain_ring() {
    Circ_Str_Buffer& r = ring();
    std::vector<Make_Entity*> left;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        while (Make_Entity* h = r.pop())
            left.push_back(h);
    }
    Holder_Source::release_holders(left); // the free list's lock, after the ring's is released
}

// Frees the holders and the renumbering buckets on every way out of the data section.
struct Data_Section_Cleanup {
    Data_Section_Cleanup() = default;
    Data_Section_Cleanup(const Data_Section_Cleanup&) = delete;
    Data_Section_Cleanup& operator=(const Data_Section_Cleanup&) = delete;
    ~Data_Section_Cleanup() {
        drain_ring();
        free_make_entities();
        free_step_id_map();
    }
};

void renumber_references(Step_Param_List list, const std::vector<uint32_t>& new_ids) {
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

// The two parsing threads give ids in the order they first meet a number, which changes from
// run to run; everything built by walking the records by id (the order of tree children, of
// the cuts of an element, which colour wins) would change with it. After the read the ids are
// given again by rising file number, the same set of ids, so that one file always reads alike.
void number_ids_by_file_number(Step_Record_Table& table) {
    Step_Id_Map& map = current_step_id_map();
    const uint32_t last = map.last_id();
    std::vector<uint32_t> new_ids(std::size_t{last} + 1, 0);
    uint32_t next = 0;
    for (const RENUMBER& row : map.rows_by_file_number())
        if (row.id <= last) new_ids[row.id] = ++next;
    if (next != last) return; // ids given without a row: nothing to reorder by
    const uint32_t count = std::min(table.count(), last + 1);
    std::vector<Step_Entity*> records(std::size_t{last} + 1, nullptr);
    for (uint32_t id = 1; id < count; ++id)
        if (Step_Entity* record = table.at(id)) {
            record->id = new_ids[id];
            renumber_references(record->params, new_ids);
            records[record->id] = record;
        }
    for (uint32_t id = 1; id < count; ++id)
        table.store(id, records[id]);
    for (uint32_t id = count; id <= last; ++id)
        if (records[id] != nullptr) table.store(id, records[id]);
}

int read_data_section(Ifc_Buffered_File& input) {
    reset_step_id_map();
    ring().reset();
    Data_Section_Cleanup cleanup;
    {
        Parse_Threads threads;
        produce_records(input);
        threads.join();
    }
    if (step_error_code == 0) number_ids_by_file_number(*step_record_table);
    report_load_progress(100, true);
    return step_error_code;
}

void set_code_page() {
    auto type = main_config ? main_config->default_codepage : kv::Codepage::iso_8859_1;
    step_code_page = kv::Codepage::code_page_number(type);
}

int read_opened_file(Ifc_Buffered_File& input, Ifc_File& file) {
    set_code_page();
    std::string first;
    if (input.read_record(first) == step_record_cancelled) return step_read_cancelled;
    if (first != "ISO-10303-21;") {
        show_warning(message_unable_open, file.path);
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
    return read_data_section(input);
}

} // namespace

bool store_step_record(Step_Record_Table& table, uint32_t id, Step_Entity* record) {
    std::lock_guard<std::mutex> guard(step_record_table_lock);
    return table.store(id, record);
}

int read_step_file(Ifc_File& file, const void* block, std::size_t size) {
    step_error_code = 0;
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
        Ifc_Buffered_File input;
        input.set_piece_size(read_piece_size);
        result = input.open(file, block, size) ? read_opened_file(input, file) : step_read_failed;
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
    }
    return result;
}
