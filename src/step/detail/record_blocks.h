// Blocks of records on their way from the split to the parsers, the parser of a block, and the
// failures of a read that name their record: what the read in order and the read in chunks share.
#pragma once

#include "step/detail/reader_texts.h"
#include "step/step_parser.h"
#include "step/step_reader_state.h"
#include "step/step_records.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct Step_Entity;
class Step_Record_Table;

namespace detail {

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

    // A block handed on at fewer records or bytes (a thread that parses its own blocks at once
    // keeps them small, in its cache).
    explicit Record_Block(std::size_t records = record_limit, std::size_t text_bytes = text_limit)
        : records_(records), text_bytes_(text_bytes) {
        text.reserve(text_bytes_ + 4096);
        spans.reserve(records_);
    }
    bool full() const { return spans.size() >= records_ || text.size() >= text_bytes_; }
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
            text.reserve(text_bytes_ + 4096);
        }
    }

private:
    std::size_t records_;
    std::size_t text_bytes_;
};

// A recycled block, or a new one. Any thread.
Record_Block* acquire_block();
// The block back to the free list (none: nothing). Any thread.
void release_block(Record_Block* block);
// Frees the blocks of the free list, once a read is over.
void free_make_entities();

// Fails the read; a thread that holds its failure (Step_Failure_Hold) only marks that failure.
void fail_read();
// After a failure: the other threads take no more blocks (not while the failure is held).
void stop_parsing();
// A record that cannot be parsed or stored fails the read and names itself.
void report_bad_record(const Record_Ref& ref);
// A failure whose text names the record's number and start.
void report_record_failure(Reader_Text reason, const Record_Ref& ref);
void fail_with_second_project();
// Parses one record; none when the read has failed or stopped. A second IfcProject fails it here
// when check_project is set (else the caller checks, in the file's order).
Step_Entity* parse_one(Step_Parser& parser, const Record_Ref& ref, Step_Entity* storage, bool check_project);
// Stores a block's records under one taking of the table's lock; false after a
// duplicate number, which fails the read.
bool store_records(std::span<const Parsed_Record> parsed);

// Records in the order they were parsed, as runs of records side by side in the pool: a thread's
// records come from runs of the pool (Step_Record_Slab), so a run here holds hundreds of them, and
// a list of every record's pointer (1.8 MB for the railway sample, fresh memory) is not written.
class Record_Runs {
public:
    struct Run {
        Step_Entity* first;
        uint32_t count;
    };
    // Throws std::bad_alloc.
    void push(Step_Entity* record) {
        if (!runs_.empty() && runs_.back().first + runs_.back().count == record && runs_.back().count != UINT32_MAX)
            ++runs_.back().count;
        else
            runs_.push_back({record, 1});
        ++records_;
    }
    std::size_t size() const { return records_; }
    // f(record) for each record, in the order pushed.
    template <typename F> void for_each(F&& f) const {
        for (const Run& run : runs_)
            for (uint32_t i = 0; i < run.count; ++i)
                f(run.first + i);
    }

private:
    std::vector<Run> runs_;
    std::size_t records_ = 0;
};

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
    void keep_records_in(Record_Runs* kept) { kept_ = kept; }
    // The ids of the numbers from ids (Step_Parser::take_ids_from).
    void take_ids_from(File_Number_Ids* ids) { parser_.take_ids_from(ids); }
    // Step_Parser::set_scratch_room.
    void set_scratch_room(void* begin, void* end) { parser_.set_scratch_room(begin, end); }
    const File_Number_Ids::Tally& id_tally() const { return parser_.tally(); }

    // A read in chunks: parses the block's records to the end of the kept ones; false once the read
    // has failed.
    bool parse(const Record_Block& block);

    // Parses the block's records into parsed, up to a record that fails; false when one fails or the
    // read has failed or stopped.
    bool parse_records(const Record_Block& block, std::vector<Parsed_Record>& parsed, bool check_project);

private:
    Record_Runs* kept_ = nullptr;
    Step_Record_Slab records_;
    Step_Parser parser_;
    std::vector<Parsed_Record> parsed_;
    std::vector<Step_Entity*> storage_;
};

} // namespace detail
