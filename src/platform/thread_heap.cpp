#include "platform/thread_heap.h"

#include <cstdlib>

void reserve_thread_heap(std::size_t bytes) noexcept {
    if (bytes == 0) return;
    // One allocation of the whole room, freed at once: its chunk goes back to the top of the
    // heap, which keeps the room it grew to. An allocation at or above the library's mapping
    // threshold (128 KiB in a fresh process) is mapped apart and leaves the heap as it was, but
    // its release lifts the threshold above its size (glibc's dynamic threshold, which any freed
    // block of a model load lifts as well), so the second one is taken from the heap. The volatile
    // pointer keeps the compiler from leaving out the pair.
    for (int attempt = 0; attempt < 2; ++attempt) {
        void* volatile block = std::malloc(bytes);
        std::free(block);
    }
}
