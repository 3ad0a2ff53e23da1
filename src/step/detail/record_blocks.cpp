#include "step/detail/record_blocks.h"

#include "step/detail/read_in_order.h"
#include "step/generated/ifc_entity_types.h"
#include "step/step_reader.h"
#include "step/step_record_table.h"
#include "step/step_records.h"

#include <mutex>
#include <new>

namespace detail {

namespace {

// Blocks are recycled through this free list (their texts keep their capacity, so the
// reading thread writes into memory it touched before); it is emptied after each read.
std::mutex make_entity_pool_lock;
std::vector<Record_Block*> free_blocks;

} // namespace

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

namespace {
std::mutex step_record_table_lock;
} // namespace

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
    if (held_step_failure() == nullptr) stop_read_in_order();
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

namespace {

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
        if (parser.record_left_out()) return nullptr;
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

} // namespace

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

bool Block_Parser::parse(const Record_Block& block) {
    const bool ok = parse_records(block, parsed_, true);
    if (kept_ == nullptr) return ok;
    try {
        for (const Parsed_Record& p : parsed_)
            kept_->push(p.record);
    } catch (const std::bad_alloc&) {
        report_record_failure(Reader_Text::out_of_memory_in_record, parsed_.front().ref);
        return false;
    }
    return ok;
}

bool Block_Parser::parse_records(const Record_Block& block, std::vector<Parsed_Record>& parsed,
                                 bool check_project) {
    parsed.clear();
    if (step_error_code != 0 || block.spans.empty()) return step_error_code == 0;
    storage_.resize(block.entities);
    try {
        records_.take(storage_.data(), storage_.size());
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
        Step_Entity* record = parse_one(parser_, ref, s.entity ? storage_[next++] : nullptr, check_project);
        if (!record) {
            // A record left out keeps its storage unused (zeroed, as a run's records no block took).
            if (step_error_code == 0 && parser_.record_left_out()) continue;
            return false;
        }
        parsed.push_back({record, ref});
    }
    return true;
}

} // namespace detail

bool store_step_record(Step_Record_Table& table, uint32_t id, Step_Entity* record) {
    std::lock_guard<std::mutex> guard(detail::step_record_table_lock);
    return table.store(id, record);
}
