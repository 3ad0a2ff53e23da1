// Reading an IFC STEP file into parsed records: the calling thread reads raw
// records, two parsing threads turn them into Step_Entity records stored in
// step_record_table by sequential id.
#pragma once

#include <cstddef>
#include <cstdint>

struct Ifc_File;
struct Step_Entity;
class Ifc_Buffered_File;
class Step_Record_Table;

// Results of read_step_file.
constexpr int step_read_ok = 0;
constexpr int step_read_failed = 2;    // step_error_text() holds the reason when there is one
constexpr int step_read_cancelled = 3; // the user pressed stop in the load progress

// Reads the file (or the caller's block, which is not owned) into
// step_record_table, which the caller must have set. Fills the file's header
// lists and current_schema. Both parsing threads have ended when it returns, on
// every path. Records, parameters and strings stay until free_step_records.
// Calling (GUI) thread; one read at a time. Throws nothing: a file that needs more
// memory than there is, or that passes one of the bounds of step_record_text.h,
// fails (2) with a text naming the record. A file with several faults fails with
// the first of them in the file's order, whatever the threads; a failed or
// cancelled read leaves the table empty. After a read the table's count is the
// number of ids the read gave and one.
int read_step_file(Ifc_File& file, const void* block = nullptr, std::size_t size = 0);

// For an empty file (message 66), or with missing_too a path that names no file (message 2):
// shows that message and returns true. Any other path shows nothing and returns false.
bool show_missing_or_empty_file(const UnicodeString& path, bool missing_too);

// Why path cannot be read as a model file, in the reader's words (the reason its message 17
// quotes): "not found", "is a folder", or "cannot be opened for reading" (also a FIFO or a device,
// by a link too); empty for a regular file the program may open. Looked at without waiting on it.
// GUI (loading) thread.
UnicodeString file_open_refusal(const UnicodeString& path);

// A header list keeps its first this many texts; later ones are read and dropped. Real headers
// list a few (views, authors, organisations); three million empty strings in a FILE_DESCRIPTION of
// 9 MB were kept as 100 MB of texts for as long as the model was open.
constexpr std::size_t step_header_list_items = 1000;

// Reads the header records up to DATA into the file's lists and returns the
// schema number (1 IFC2X3 and IFC2X2, 2 IFC4, 3 IFC4X1 ...), 0 when the header
// is not acceptable (numbered message 11 for an unsupported schema). A cancel
// sets step_error_code to 3 and gives 0.
int read_step_header(Ifc_Buffered_File& input, Ifc_File& file);

// The schema number of a FILE_SCHEMA text ("IFC2X3" 1, "IFC4" 2, "IFC4X3_ADD2" 5);
// 0 when the text is no IFC2X* or IFC4* schema.
int step_schema_number(const char16_t* text);
// The schemas the reader reads, as the unsupported-schema message names them.
constexpr const char16_t* read_schema_names = u"IFC2X2, IFC2X3, IFC4, IFC4X1, IFC4X2, IFC4X3";

// How the data section of the caller's block, or of a plain file of at least 2 MiB (each chunk then
// read from the file by the thread that parses it), is shared out: in chunks of chunk_bytes (0: chunks
// that grow smaller towards the end, each a share of what is left, at least 64 KiB, and a thread for
// every 256 KiB of the data section at most), split into records and parsed by up to `threads` threads
// (0: one for each processor the process may use, at most 16). With one thread, or fewer than two
// chunks, the calling thread splits the input as it comes and two parsing threads parse it beside
// it (none with one thread: the calling thread parses it too). Either way the records, their ids
// and the messages are the same. Not while a read runs.
void set_step_read_split(std::size_t chunk_bytes, unsigned threads);
// The chunks the last read's data section was read in; 0 when it was read in order (also after a
// read in chunks that had to be read again in order).
std::size_t step_read_chunks();
// The parsing threads the last read in order started beside the reading thread: 2, or 0 where the
// read had one processor (set_step_read_split's threads, or the processors the process may use).
unsigned step_read_parsing_threads();
// The bytes the last read in chunks looked at to guess where its chunks start; about the data
// section's size at most, however long its records.
std::size_t step_read_guessed_bytes();

// Where the last read's time went, in seconds from the read's start (steady clock), for benchmarks;
// 0 for what the read did not go through. A read in chunks: the chunks' starts guessed, the first
// chunk begun by any thread, the first thread left without a chunk, the last chunk parsed, the ids
// ranked by file number, the records renumbered and stored. Either way: the header read, the data
// section's end (its memory given back) and the read's end.
struct Step_Read_Stages {
    double header = 0;
    double chunks_cut = 0;
    double first_chunk_begun = 0;
    double first_thread_done = 0;
    double chunks_parsed = 0;
    double ranked = 0;
    double stored = 0;
    double data_section_done = 0;
    double done = 0;
};
Step_Read_Stages step_read_stages();

// Stores the record at id under the record table's lock; true when the slot was
// already taken.
bool store_step_record(Step_Record_Table& table, uint32_t id, Step_Entity* record);
