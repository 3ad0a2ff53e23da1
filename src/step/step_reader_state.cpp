/*
 * Holds what a STEP read has to say about itself: its error text, whether a message was already
 * shown, and notes on odd strings and numbers and on left-out records. Texts and notes normally go
 * straight into the file-wide variables, under a mutex or as atomics. A thread that has a
 * Held_Step_Failure or Chunk_Record_Notes installed writes into that instead, and give_texts and
 * add_chunk_record_notes later carry the content over. read_step_file calls clear_step_error_text
 * before it reads, so that nothing of an earlier read is reported again.
 */
#include "step/step_reader_state.h"

#include <algorithm>
#include <mutex>

std::atomic<int> step_error_code{0};
std::atomic<bool> first_project_pending{false};
UnicodeString reading_file_path;
int current_schema = 0;
int step_code_page = 28591;

namespace {
std::mutex error_text_lock;
UnicodeString error_text;
std::atomic<bool> error_shown{false};
std::atomic<uint32_t> replaced_string_record{0};
// The record number in the high half, the instance number in the low one: the smallest record wins.
std::atomic<uint64_t> loose_number_record{0};
// Guards the left-out records and their count as well as the out-of-range ones.
std::mutex out_of_range_lock;
std::vector<Out_Of_Range_Number> out_of_range_records;
uint64_t out_of_range_count = 0;
std::vector<Left_Out_Record> left_out_kept;
uint64_t left_out_count = 0;
// Neither pointer owns its target; each is null unless a scope object on the same thread has set
// it.
thread_local Held_Step_Failure* held_failure = nullptr;
thread_local Chunk_Record_Notes* chunk_notes = nullptr;

// Keeps the smaller of what is there and value, 0 counting as none.
template <typename T> void keep_smallest(std::atomic<T>& at, T value) {
    T seen = at.load(std::memory_order_relaxed);
    // A failed exchange loads the present value into seen, so the test runs again against what
    // another thread just stored.
    while ((seen == 0 || value < seen) && !at.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}
template <typename T> void keep_smallest(T& at, T value) {
    if (at == 0 || value < at) at = value;
}

// Adds the note to the kept ones (those of smallest key, in that order, at most limit), once a key.
template <typename Note, typename Key>
void keep_first(std::vector<Note>& kept, uint64_t& count, const Note& note, std::size_t limit, Key key) {
    const auto at = std::lower_bound(kept.begin(), kept.end(), key(note),
                                     [&key](const Note& k, uint32_t n) { return key(k) < n; });
    if (at != kept.end() && key(*at) == key(note)) return;
    ++count;
    // The count goes up even for a note that is not kept. With a limit of 3 and keys 5, 8, 9 kept,
    // key 12 is only counted, while key 7 goes in before 8 and pushes 9 out.
    if (at == kept.end() && kept.size() >= limit) return;
    kept.insert(at, note);
    if (kept.size() > limit) kept.pop_back();
}

void keep_out_of_range(std::vector<Out_Of_Range_Number>& kept, uint64_t& count,
                       const Out_Of_Range_Number& note) {
    keep_first(kept, count, note, out_of_range_records_kept,
               [](const Out_Of_Range_Number& n) { return n.instance_number; });
}

void keep_left_out(std::vector<Left_Out_Record>& kept, uint64_t& count, const Left_Out_Record& note) {
    keep_first(kept, count, note, left_out_records_kept,
               [](const Left_Out_Record& n) { return n.record_number; });
}

void apply_text(UnicodeString& to, const Held_Step_Failure::Text& t) {
    if (t.append)
        to += t.text;
    else if (to.is_empty())
        to = t.text;
}
} // namespace

UnicodeString step_error_text() {
    // Under a hold the thread sees only its own held texts, replayed in order, and not the shared
    // text.
    if (held_failure != nullptr) {
        UnicodeString held;
        for (const Held_Step_Failure::Text& t : held_failure->texts)
            apply_text(held, t);
        return held;
    }
    std::lock_guard<std::mutex> guard(error_text_lock);
    return error_text;
}

void set_step_error_text_if_empty(const UnicodeString& text) {
    if (held_failure != nullptr) {
        // Stored even when a text is already held: whether it takes effect depends on the text it
        // is replayed onto.
        held_failure->texts.push_back({text, false});
        return;
    }
    std::lock_guard<std::mutex> guard(error_text_lock);
    if (error_text.is_empty()) error_text = text;
}

void append_step_error_text(const UnicodeString& text) {
    if (held_failure != nullptr) {
        held_failure->texts.push_back({text, true});
        return;
    }
    std::lock_guard<std::mutex> guard(error_text_lock);
    error_text += text;
}

void Held_Step_Failure::give_texts() const {
    // One lock spans the whole replay, so another thread's text cannot land between two of these.
    std::lock_guard<std::mutex> guard(error_text_lock);
    for (const Text& t : texts)
        apply_text(error_text, t);
}

void Held_Step_Failure::clear() {
    texts.clear();
    failed = false;
}

// Holds nest: the previous target is remembered and comes back in the destructor. Both must run on
// the same thread, inner holds must end first, and the target must outlive the hold.
Step_Failure_Hold::Step_Failure_Hold(Held_Step_Failure& into) : outer_(held_failure) {
    held_failure = &into;
}

Step_Failure_Hold::~Step_Failure_Hold() {
    held_failure = outer_;
}

Held_Step_Failure* held_step_failure() {
    return held_failure;
}

void clear_step_error_text() {
    std::lock_guard<std::mutex> guard(error_text_lock);
    error_text.clear();
    error_shown = false;
    replaced_string_record = 0;
    loose_number_record = 0;
    // Taken while error_text_lock is still held; code that needs both locks must keep this order
    // or it can deadlock.
    const std::lock_guard<std::mutex> numbers_guard(out_of_range_lock);
    out_of_range_records.clear();
    out_of_range_count = 0;
    left_out_kept.clear();
    left_out_count = 0;
}

void note_out_of_range_number(uint32_t instance_number, int16_t type_code, std::string_view written,
                              bool reference) {
    // Copies the written text, so the note does not depend on the buffer the view points into.
    const Out_Of_Range_Number note{instance_number, type_code, std::string(written), reference};
    if (chunk_notes != nullptr) {
        keep_out_of_range(chunk_notes->out_of_range, chunk_notes->out_of_range_count, note);
        return;
    }
    const std::lock_guard<std::mutex> guard(out_of_range_lock);
    keep_out_of_range(out_of_range_records, out_of_range_count, note);
}

std::vector<Out_Of_Range_Number> out_of_range_number_records() {
    const std::lock_guard<std::mutex> guard(out_of_range_lock);
    return out_of_range_records;
}

// May exceed the size of the list, which stops growing at its limit.
uint64_t out_of_range_number_record_count() {
    const std::lock_guard<std::mutex> guard(out_of_range_lock);
    return out_of_range_count;
}

void note_left_out_record(uint32_t record_number, int16_t type_code, std::string_view written) {
    const Left_Out_Record note{record_number, type_code, std::string(written)};
    if (chunk_notes != nullptr) {
        keep_left_out(chunk_notes->left_out, chunk_notes->left_out_count, note);
        return;
    }
    const std::lock_guard<std::mutex> guard(out_of_range_lock);
    keep_left_out(left_out_kept, left_out_count, note);
}

std::vector<Left_Out_Record> left_out_records() {
    const std::lock_guard<std::mutex> guard(out_of_range_lock);
    return left_out_kept;
}

uint64_t left_out_record_count() {
    const std::lock_guard<std::mutex> guard(out_of_range_lock);
    return left_out_count;
}

// Record number 0 is noted as 1, because a stored 0 means that nothing was noted.
void note_replaced_string(uint32_t record_number) {
    // The parsing threads take their records in turns: the smallest number is kept, not the first noted.
    const uint32_t number = std::max<uint32_t>(record_number, 1);
    if (chunk_notes != nullptr)
        keep_smallest(chunk_notes->replaced_string_record, number);
    else
        keep_smallest(replaced_string_record, number);
}

void note_loose_number(uint32_t record_number, uint32_t instance_number) {
    // With the record in the high half, comparing the whole values compares records first: record
    // 2 with instance 900 is smaller than record 3 with instance 7. Instances decide only within
    // one record.
    const uint64_t both = uint64_t{std::max<uint32_t>(record_number, 1)} << 32 | instance_number;
    if (chunk_notes != nullptr)
        keep_smallest(chunk_notes->loose_number_record, both);
    else
        keep_smallest(loose_number_record, both);
}

Chunk_Record_Notes_Scope::Chunk_Record_Notes_Scope(Chunk_Record_Notes& notes) : before_(chunk_notes) {
    chunk_notes = &notes;
}

Chunk_Record_Notes_Scope::~Chunk_Record_Notes_Scope() {
    chunk_notes = before_;
}

// Turns numbers counted from a chunk's start into numbers of the whole file: record 4 of a chunk
// with 100 records before it becomes 104.
void add_chunk_record_notes(const Chunk_Record_Notes& notes, uint32_t records_before) {
    if (notes.replaced_string_record != 0)
        keep_smallest(replaced_string_record, records_before + notes.replaced_string_record);
    if (notes.loose_number_record != 0)
        keep_smallest(loose_number_record, notes.loose_number_record + (uint64_t{records_before} << 32));
    if (notes.out_of_range_count == 0 && notes.left_out_count == 0) return;
    // The chunks hold records of their own numbers: each is counted once.
    const std::lock_guard<std::mutex> guard(out_of_range_lock);
    for (const Out_Of_Range_Number& note : notes.out_of_range)
        keep_out_of_range(out_of_range_records, out_of_range_count, note);
    // The loop has counted the notes the chunk kept; this adds those it only counted. A chunk that
    // counted 50 and kept 20 adds 30 here. The dropped ones cannot belong in the merged list, as
    // the chunk's own full list, under the same limit, holds smaller keys.
    out_of_range_count += notes.out_of_range_count - notes.out_of_range.size();
    // Their records count from the chunk's start.
    for (Left_Out_Record note : notes.left_out) {
        note.record_number += records_before;
        keep_left_out(left_out_kept, left_out_count, note);
    }
    left_out_count += notes.left_out_count - notes.left_out.size();
}

Loose_Number_Record first_loose_number_record() {
    // A single load keeps the two halves from the same record; both are 0 when none was noted.
    const uint64_t both = loose_number_record.load(std::memory_order_relaxed);
    return {static_cast<uint32_t>(both >> 32), static_cast<uint32_t>(both)};
}

uint32_t first_replaced_string_record() {
    return replaced_string_record.load(std::memory_order_relaxed);
}

// Used where the reader has already shown its own message, as for an empty file, and so leaves no
// error text.
void mark_step_error_shown() {
    error_shown = true;
}

bool step_error_shown() {
    return error_shown;
}
