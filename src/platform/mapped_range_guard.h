// Mappings of files that another program may cut short while they are read: a page the file no
// longer holds reads as zeros instead of ending the program with SIGBUS, and the range keeps that
// it lost bytes, so that its reader can refuse what it read. A SIGBUS anywhere else goes on to
// the handler installed before (the crash capture, the sanitizer's, the default).
#pragma once

#include <cstddef>

// Guards [start, start + bytes) until unguard_mapped_range; the guard's slot, or -1 when all
// slots are taken (the range is then read unguarded, as before). Any thread.
int guard_mapped_range(const void* start, std::size_t bytes);
// True once a page of the slot's range was found cut off its file.
bool mapped_range_lost(int slot);
// Before the range is unmapped. A slot of -1 is passed by.
void unguard_mapped_range(int slot);
