// Large blocks the reader has finished with, kept mapped for the model's own objects: the records
// of a file are freed while its model is still being built, and memory touched once costs no page
// faults when it is used again.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

// Size and alignment of a kept block: one large page.
constexpr std::size_t spare_block_bytes = std::size_t{1} << 21;

// Takes a block of allocate_large_block(bytes) instead of free_large_block: it is kept as pieces
// of spare_block_bytes, up to a bound, and what is above the bound is given back to the system.
// Null does nothing. Any thread.
void keep_spare_blocks(void* block, std::size_t bytes) noexcept;
// A kept block of spare_block_bytes, the one kept last, with whatever it held; null when none is
// kept. The caller owns it and may give it back with keep_spare_blocks. Any thread.
void* take_spare_block() noexcept;
// Blocks kept now.
std::size_t spare_block_count() noexcept;
// Gives every kept block beyond the `keep` kept last back to the system, neighbouring blocks in
// one call: once a model is loaded or closed, what no store took is memory the process holds
// for nothing. Any thread.
void trim_spare_blocks(std::size_t keep) noexcept;
// The same, the blocks beyond `keep` taken out of the kept ones here and given back to the system on
// a kept thread of its own (here where none is to be had), once `before` has returned there: the
// caller waits neither for the unmapping nor for what the unmapping waits for, the page faults
// under way in the same mappings (at a cache read's end, a block filler's thread still touching a
// large page that the host backs anew: 3 to 6 ms on the opening thread in half the opens of the
// generated furniture model). `before` may wait for those touches to end: an unmapping that waits
// for one holds the process's memory map meanwhile, and every other thread's mapping and many of
// its page faults wait with it. Any thread.
void trim_spare_blocks_beside(std::size_t keep, std::function<void()> before = {}) noexcept;
// For tests: while held, the blocks the store gives back in runs (the trims above, the held blocks
// below) wait to be unmapped, on the thread that unmaps them, until it is let go.
void hold_spare_block_unmapping(bool held) noexcept;
// The blocks trimmed that wait to be unmapped, or are being unmapped, now. Any thread.
std::size_t spare_blocks_being_given_back() noexcept;
// The blocks trim_spare_blocks(keep) gives back, taken out of the kept ones without giving them
// back: the caller may unmap them later or on another thread, with free_taken_spare_blocks (which
// empties the list). Any thread.
std::vector<void*> take_spare_blocks_beyond(std::size_t keep) noexcept;
void free_taken_spare_blocks(std::vector<void*>& blocks) noexcept;
// Makes a block of spare_block_bytes, gives every small page of it its first touch and keeps
// it; false when the system gives no memory. Any thread: the touchers of the reader and of the
// model objects make their blocks so.
bool add_touched_spare_block() noexcept;

// Asks for large pages for a fresh block of allocate_large_block that its store fills whole from its
// start on (the reader's record pool and parameter arena), and gives it its first touch, timed. Where
// the system has no free large page at hand it may first compact memory, which takes far longer
// than the small pages' faults it saves: a touch slower than large_page_touch_bound turns the
// hint off until allow_large_pages(true). The touch is noted (note_large_page_touch), and no large
// page is asked for while one was found slow anywhere. False when the hint is off (the block is
// left alone). Any thread.
bool take_large_pages(void* block, std::size_t bytes) noexcept;
// Turns the hint on or off.
void allow_large_pages(bool allowed) noexcept;
bool large_pages_allowed() noexcept;
// Turns the hint off, and on again from a thread of its own once a fresh block asked for large pages
// took its first touch within the bound (the block is given back either way). The reader calls it at
// a large read's start, with the blocks it expects to fill: the blocks it needs before the answer
// take small pages, and none waits for a compaction. Where the system's free lists hold fewer than
// `blocks` large pages (large_pages_at_hand), the hint stays off and no block is touched.
void probe_large_pages(std::size_t blocks) noexcept;
// Room for the blocks of spare_block_bytes a read's stores map while its threads parse, mapped at
// once (reserve_block_room): the threads' first writes to memory mapped during the parse wait for
// the process's memory map wherever another thread maps, unmaps or advises meanwhile (a fresh
// mapping's first fault takes the map's lock), and each block of its own took three such calls.
// Only address room until written. take_room_block gives the next block of it (nullptr when none
// is left or none was reserved), to be freed as one of allocate_large_block; give_back_block_room
// unmaps what was not taken. Any thread.
void reserve_block_room(std::size_t bytes) noexcept;
void* take_room_block() noexcept;
void give_back_block_room() noexcept;
// Holds a block of spare_block_bytes that a read used in part and no longer needs (a parsing thread's
// reader), until give_back_held_blocks. Kept among the spare blocks instead, the model's objects took
// it as a block touched whole, in place of one touched ahead on another thread, and paid its first
// touches on the loading thread; given back at once, while the other threads parse, its unmapping
// stopped them. Null does nothing. Any thread.
void hold_spare_block(void* block) noexcept;
// Gives every held block back to the system, on a thread of its own (the caller does not wait for
// the release of their pages). Any thread.
void give_back_held_blocks() noexcept;
// Seconds a large page's first touch may take (zeroing 2 MiB; a compaction takes milliseconds).
constexpr double large_page_touch_bound = 0.002;

// While it lives, threads of its own keep `ahead` blocks touched and kept (fewer when
// blocks kept already fill the bound): a store that takes kept blocks first (the reader's
// record pool, parameter arena and texts) then finds its memory touched, and the first-touch
// page faults, which on a virtual machine cost as much as the parsing itself, are paid off the
// threads that wait for that memory. At most `limit` blocks are made. Its end stops the
// threads; what they kept stays kept.
class Spare_Block_Toucher {
public:
    Spare_Block_Toucher(std::size_t ahead, std::size_t limit, int threads = 1);
    ~Spare_Block_Toucher();
    Spare_Block_Toucher(const Spare_Block_Toucher&) = delete;
    Spare_Block_Toucher& operator=(const Spare_Block_Toucher&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};
