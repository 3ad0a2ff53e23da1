// The resident pages of the program's own code: given back when a model is closed.
#pragma once

#include <cstddef>

// Called for each stretch give_back_program_pages gives back: its first byte and its size.
using Program_Pages_Seen = void (*)(void* context, const void* begin, std::size_t bytes) noexcept;

// Unmaps from the process the resident pages of the program's own segments that are never written
// (its code and read-only data, as its file holds them; never the writable segments, nor code the
// loader patched in place, nor a library's pages, which other processes map too): the pages stay in
// the system's file cache, and the code run next maps them again at its first touch, a minor fault
// a few pages at a time. A closed model's load left 2.5 MiB of the program's code mapped (the
// geometry build's, the property rows', the close's own destructors), which a second load had
// resident from its start, where the first load maps most of it only after its read: a second open
// peaked 1.5 to 3 MiB above the first on every sample. Returns the bytes given back; seen, when
// given, is called for each stretch. Any thread.
std::size_t give_back_program_pages(Program_Pages_Seen seen = nullptr, void* context = nullptr) noexcept;
