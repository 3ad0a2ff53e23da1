// The read in chunks of a data section that is wholly at hand (the caller's block, or a range of a
// plain file): its chunks start at guessed record starts, and each is split and parsed by one of
// several threads; the records then take their ids by file number, as after a read in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Ifc_Buffered_File;
struct Step_Read_Stages;

namespace detail {

// Reads the data section of an input in memory, or of a range of a file (open_range), in chunks.
// True when the read is done (also when stopped by the user, with nothing stored); false when it
// must be read in order as it comes, from the start of the data section, where the input still
// stands: after a wrong guess, a failed record or a number used twice, or no ENDSEC;.
bool read_in_chunks(Ifc_Buffered_File& input);
// The numbers the records of the last read in chunks name and no record gives (references to records
// the file never defines): their count and the first of them, rising. Empty after a read in order.
struct Undefined_Numbers {
    uint64_t count = 0;
    std::vector<uint32_t> first;
};
Undefined_Numbers& chunk_undefined_numbers();
// The first numbers of the records never defined that a read keeps to name them.
constexpr std::size_t undefined_numbers_kept = 5;
// The threads a read in chunks may use (set_step_read_split, else the processors), at most 16.
unsigned split_thread_count();
// The chunk size set by set_step_read_split; 0: the chunks of the defaults.
std::size_t set_chunk_bytes();
// The start of a read: no chunks until the data section is read in them, the stages' times cleared
// and their clock started.
void forget_read_chunks();
// The last read's stages so far, as seconds since forget_read_chunks (step_read_stages).
Step_Read_Stages& read_stages();
// Seconds since the read's start.
double read_seconds();

} // namespace detail
