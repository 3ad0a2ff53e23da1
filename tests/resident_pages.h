// Pages of [from, from + bytes) (from at a page's start) that the process has touched, by the
// system's record of this process's own pages; -1 when it cannot tell.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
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

// Pages of [from, from + bytes) (from at a page's start) the process holds a copy of its own of:
// written pages, not those a read mapped to the system's shared page of zeros (which
// resident_pages counts, and the process's resident size does not); -1 when it cannot tell.
inline long written_pages(const void* from, std::size_t bytes) {
    if (bytes == 0) return 0;
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t pages = (bytes + page - 1) / page;
    std::vector<std::uint64_t> entries(pages);
    const int fd = open("/proc/self/pagemap", O_RDONLY);
    if (fd < 0) return -1;
    const auto offset =
        static_cast<off_t>(reinterpret_cast<std::uintptr_t>(from) / page * sizeof(std::uint64_t));
    const auto want = static_cast<ssize_t>(pages * sizeof(std::uint64_t));
    const ssize_t got = pread(fd, entries.data(), static_cast<std::size_t>(want), offset);
    close(fd);
    if (got != want) return -1;
    long count = 0;
    // Bit 63: present; bit 56: mapped by this process alone (the page of zeros never is).
    for (const std::uint64_t e : entries)
        count += ((e >> 63) & 1) != 0 && ((e >> 56) & 1) != 0 ? 1 : 0;
    return count;
}
