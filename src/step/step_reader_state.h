// State of the STEP read in progress, shared by the reading thread, the two
// parsing threads and the code that reports the result. One file is read at a time.
#pragma once

#include "platform/unicode_string.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// 0 while all is well, 2 after an error, 3 after a cancel; every stage of the
// read stops at its next check once it is not 0.
extern std::atomic<int> step_error_code;
// Set at the start of a read; the first IfcProject record clears it.
extern std::atomic<bool> first_project_pending;

// The first error message of the current read (and what the bad-record handler
// appended). Any thread; copies under a lock.
UnicodeString step_error_text();
void set_step_error_text_if_empty(const UnicodeString& text);
void append_step_error_text(const UnicodeString& text);
void clear_step_error_text();
// A failure whose texts are held back: the error texts a thread set while it held it, in order, each
// to be set if the read's text is still empty or appended to it, and whether the thread failed the read.
struct Held_Step_Failure {
    struct Text {
        UnicodeString text;
        bool append;
    };
    std::vector<Text> texts;
    bool failed = false;

    // Sets the texts as they would have been set had they not been held.
    void give_texts() const;
    void clear();
};
// While an object lives, the error texts its thread sets (and the step_error_text it sees) go to the
// held failure instead of the read's: a parsing thread keeps the failure of a bad record until the
// records before it are known to be good, so that the read's message names its first bad record.
class Step_Failure_Hold {
public:
    explicit Step_Failure_Hold(Held_Step_Failure& into);
    ~Step_Failure_Hold();
    Step_Failure_Hold(const Step_Failure_Hold&) = delete;
    Step_Failure_Hold& operator=(const Step_Failure_Hold&) = delete;

private:
    Held_Step_Failure* outer_;
};
// The failure this thread holds now; null when it holds none.
Held_Step_Failure* held_step_failure();

// Set when the reader has shown the failure in a box of its own (an unreadable start, an unknown
// schema), so that the caller shows no second one; cleared with the error text.
void mark_step_error_shown();
bool step_error_shown();

// The first record (its number in messages) of the current read with a string whose escape stood
// for no character, which reads as U+FFFD; 0 when there is none. Any thread; cleared with the
// error text.
void note_replaced_string(uint32_t record_number);
uint32_t first_replaced_string_record();

// The first record (its number in messages, and its instance number) of the current read with a
// number not written as a STEP real (Step_Tokenizer::loose_number), which reads as the value it
// most likely means; 0 for both when there is none. Any thread; cleared with the error text.
void note_loose_number(uint32_t record_number, uint32_t instance_number);
struct Loose_Number_Record {
    uint32_t record_number = 0;
    uint32_t instance_number = 0;
};
Loose_Number_Record first_loose_number_record();

// The records of the current read that hold a number past what its kind holds (a real beyond the
// doubles, an integer beyond 32 bits), which reads as a real that is no number: by instance number,
// with the first such number of the record as written (its start, "..." after a cut). Any thread;
// cleared with the error text.
// A reference past the numbers a record may have (beyond #4294967295) is noted so too, with
// reference set and the reference as written ("#" and its digits); it reads as a reference to no
// record.
struct Out_Of_Range_Number {
    uint32_t instance_number = 0;
    int16_t type_code = 0;
    std::string written;
    bool reference = false;
};
void note_out_of_range_number(uint32_t instance_number, int16_t type_code, std::string_view written,
                              bool reference = false);
// The records noted, the out_of_range_records_kept of smallest instance number in that order.
std::vector<Out_Of_Range_Number> out_of_range_number_records();
// How many records were noted.
uint64_t out_of_range_number_record_count();
constexpr std::size_t out_of_range_records_kept = 64;

// The records of the current read left out for an instance number past what a record may have
// (beyond 4294967295): by their number in messages, with their type (0 for a name the reader does
// not know) and their instance number as written (its start, "..." after a cut). The rest of the
// file is read; a reference to such a number is itself out of range. Any thread; cleared with
// the error text.
struct Left_Out_Record {
    uint32_t record_number = 0;
    int16_t type_code = 0;
    std::string written;
};
void note_left_out_record(uint32_t record_number, int16_t type_code, std::string_view written);
// The records noted, the left_out_records_kept of smallest record number in that order.
std::vector<Left_Out_Record> left_out_records();
// How many records were noted.
uint64_t left_out_record_count();
constexpr std::size_t left_out_records_kept = 64;

// The notes above of one chunk of a read in chunks, whose records count from the chunk's start: the
// read gives them the file's numbers once it knows how many records the chunks before held (noted
// with the chunk's own numbers, the warning named the first record of some later chunk, "Record 1").
struct Chunk_Record_Notes {
    uint32_t replaced_string_record = 0;
    uint64_t loose_number_record = 0; // the record number in the high half, the instance's in the low
    std::vector<Out_Of_Range_Number> out_of_range; // as out_of_range_number_records
    uint64_t out_of_range_count = 0;
    std::vector<Left_Out_Record> left_out; // as left_out_records, by the chunk's record numbers
    uint64_t left_out_count = 0;
};
// While it lives, this thread's notes go to the chunk's.
class Chunk_Record_Notes_Scope {
public:
    explicit Chunk_Record_Notes_Scope(Chunk_Record_Notes& notes);
    ~Chunk_Record_Notes_Scope();
    Chunk_Record_Notes_Scope(const Chunk_Record_Notes_Scope&) = delete;
    Chunk_Record_Notes_Scope& operator=(const Chunk_Record_Notes_Scope&) = delete;

private:
    Chunk_Record_Notes* before_;
};
// Notes a chunk's notes for the read, its records after records_before of the file's.
void add_chunk_record_notes(const Chunk_Record_Notes& notes, uint32_t records_before);

// Path of the file being read; stays set after a successful read, cleared after
// a failed one. Written by the reading thread only while no other thread reads it.
extern UnicodeString reading_file_path;
// Schema of the file being read: 1 IFC2X3 and IFC2X2, 2 IFC4, 3 IFC4X1, 4 IFC4X2, 5 IFC4X3.
extern int current_schema;
// Windows code page with which escaped 8-bit characters of strings are decoded.
extern int step_code_page;
