// Pages of [from, from + bytes) (from at a page's start) that the process has touched, by the
// system's record of this process's own pages; -1 when it cannot tell.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <vector>

inline long resident_pages(const void* from, std::size_t bytes) {
    if (bytes == 0) return 0;
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((bytes + page - 1) / page);
    if (mincore(const_cast<void*>(from), bytes, resident.data()) != 0) return -1;
    long count = 0;
    for (unsigned char r : resident)
        count += r & 1;
    return count;
}
