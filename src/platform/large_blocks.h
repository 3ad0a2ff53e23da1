// Large blocks of memory for stores that fill them from start to end soon after
// taking them (the parameter arena and the record pool of the STEP reader).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// A block of at least bytes, aligned to 2 MiB, that the system is asked to back
// with large pages where it can once the blocks mapped together are large (hundreds
// of megabytes): on virtual machines a first touch of every 4 KiB page costs tens of
// microseconds, but a large page costs 2 MiB of memory however little of it is used.
// A block so asked for has its first large page touched, timed (note_large_page_touch): one
// slower than small pages would have been leaves the rest of the block, and the blocks after it,
// in small pages. Zero-filled. Throws std::bad_alloc. Any thread.
void* allocate_large_block(std::size_t bytes);
// The longest a large page's first touch may take for allocate_large_block to go on asking for
// large pages: about what the faults of its 512 small pages take on this kind of virtual machine
// (0.6 to 1.2 ms). A large page the system has just had back from a process takes 0.03 to 0.1 ms;
// one of the free runs a virtual machine's balloon has handed back to its host (free for about three
// seconds and more) 2 to 4.5 ms, and a few of them touched at once on several threads wait for each
// other (4.7 ms each on two threads, where small pages' faults take 0.8 ms a block on each).
constexpr double quick_large_page_touch = 0.001;
// A first touch of a large page timed as the system served it: from its making to seconds(), the
// wall-clock time, or where the thread lost its processor to another meanwhile (it was preempted),
// the thread's own processor time, the system's work for the page in it (first_touch_seconds). A
// touch on a loaded processor that waits for its turn is so not found slow for the system's pages:
// one such touch turned the large pages off for the rest of a cache open on one processor, whose
// opens then came in two kinds, one with twice the page faults of the other. Made just before the
// touch, on the touching thread.
class First_Touch_Clock {
public:
    First_Touch_Clock() noexcept;
    double seconds() const noexcept;

private:
    double wall_ = 0;
    double processor_ = 0;
    long preempted_ = 0;
};
// The seconds a first touch counts for: wall, or where the thread was preempted during it its own
// processor time, thread_processor (never more than wall; wall where that is not a number). Not a
// number where wall is not. Pure.
double first_touch_seconds(double wall, double thread_processor, bool preempted) noexcept;
// Notes how long a large page's first touch took: one slower than quick_large_page_touch has
// allocate_large_block ask for no large pages until allow_large_page_hints. Any thread.
void note_large_page_touch(double seconds) noexcept;
// Whether allocate_large_block may ask for large pages (no touch noted slow since the last
// allow_large_page_hints). Any thread.
bool large_page_hints_allowed() noexcept;
// Lets allocate_large_block ask for large pages again, as at the process's start: for a load, whose
// memory the system may have at hand again. Any thread.
void allow_large_page_hints() noexcept;
// Asks the system to back the first `bytes` of a block of allocate_large_block with memory now
// (the small pages that hold them; the rest of its last large page stays unbacked unless the
// system gives that page whole), so that its first writes do not fault; its contents stay as
// they are. Only a hint (nothing happens where the system cannot). May run on another thread
// than the one that uses the block, while it is used, but not after it is freed.
void populate_large_block(void* block, std::size_t bytes) noexcept;
// Asks the system to back a block of allocate_large_block with large pages now, whatever the size
// of the blocks mapped together: for a block its caller fills whole at once, where a large page
// costs no memory beyond what is used and one fault instead of 512 (whose page allocations, on
// several threads at once, wait for each other in the kernel). Only a hint. Any thread, before the
// block's first touch.
void advise_large_pages(void* block, std::size_t bytes) noexcept;
// Gives back the memory of the small pages wholly inside [from, from + bytes) of any allocation
// whose contents there are no longer wanted (the unused end of a block of allocate_large_block,
// which would otherwise stay resident whole, a scratch buffer from the heap, a large list read
// once from start to end): they read as zeros when next touched, and the allocation stays as it
// was. Any thread, while nothing else uses that range.
void discard_pages(void* from, std::size_t bytes) noexcept;
// Asks the system to back the small pages wholly inside [from, from + bytes) with memory now,
// leaving what they hold as it is: for memory of any allocation that is about to be written,
// backed on another thread than the one writing it. Only a hint; a failure leaves the pages to
// be backed as they are written. Any thread, while the range stays allocated.
void populate_pages(void* from, std::size_t bytes) noexcept;
// For each page of [from, from + bytes) (from at a page's start) in order, 1 where the process has
// had it at some time (resident now, the system's shared page of zeros among them, or written out
// to swap) and 0 where it never has, by the system's record of the process's own pages
// (/proc/self/pagemap); empty when the system does not tell. In a private anonymous mapping a page
// never had reads as zero: a scan of a large table mapped from the system need not read it (each
// such page a read meets is mapped for it, a fault of its own). Any thread; a read of the record,
// 8 bytes a page.
std::vector<std::uint8_t> pages_had(const void* from, std::size_t bytes) noexcept;
// Gives back a block of allocate_large_block with the same size; null does nothing.
void free_large_block(void* block, std::size_t bytes) noexcept;
// Whether the system's free lists hold `blocks` large pages as they are (free runs of 2 MiB and more,
// not yet split) and a few dozen more, read from its list of free runs by size (/proc/buddyinfo). A
// large page's first touch without one at hand waits while the system compacts or reclaims memory:
// 2 to 50 ms on this kind of virtual machine with its memory full of file pages, where a page at hand
// took 0.06 ms and 512 small pages' faults about 1 ms. True where the system does not tell (a timed
// first touch must then decide). Any thread; a read of a short system file, some 10 microseconds.
bool large_pages_at_hand(std::size_t blocks) noexcept;
// The free large pages the system lists now (/proc/buddyinfo), the largest std::size_t where it
// does not tell. Any thread; a read of a short system file.
std::size_t free_large_pages_now() noexcept;
// Whether allocate_large_block asks for large pages for a fresh block of block_bytes, with
// mapped_together bytes of blocks mapped (the block's own among them) and free_large_pages free
// (free_large_pages_now): once the blocks are large together, and only while the system has the
// block's pages free and a few dozen more (as large_pages_at_hand), or does not tell, and while
// touches_quick (large_page_hints_allowed: no large page's first touch was found slow). Pure.
bool large_block_hint_wanted(std::size_t mapped_together, std::size_t block_bytes,
                             std::size_t free_large_pages, bool touches_quick) noexcept;
// The free large pages that a text in the form of /proc/buddyinfo lists: per zone line, the count of
// free runs of each order from 0 on, a run of order `large_order + k` counting as 2^k large pages.
// Lines of another form count nothing; the sum stops at the largest std::size_t. For tests.
std::size_t free_large_pages_listed(std::string_view text, unsigned large_order) noexcept;
