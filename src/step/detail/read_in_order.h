// The read in order of a data section: the reading thread splits the input as it comes into blocks
// of records, two parsing threads (none on one processor) and the reading thread parse them, and
// the records are stored in the file's order, so that a bad record fails the read with the message
// of the first one.
#pragma once

class Ifc_Buffered_File;

namespace detail {

// At the start of a read: the ring between the split and the parsers and the blocks' turns empty.
void reset_read_in_order();
// Opens the ring again after a failure marked it done (a read in chunks undone).
void reopen_read_in_order();
// After a failure: the parsing threads take no more blocks.
void stop_read_in_order();
// Reads the data section from where the input stands up to its ENDSEC;, storing the records in
// step_record_table; the parsing threads have ended when it returns, also when it throws. Gives the
// parsing threads it started beside the reading thread.
unsigned read_in_order(Ifc_Buffered_File& input);
// The blocks left in the ring and in their turns after an early end go back to the free list.
void release_blocks_in_order();

} // namespace detail
