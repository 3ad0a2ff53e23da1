#include "platform/program_pages.h"

#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace {

struct Walk {
    Program_Pages_Seen seen = nullptr;
    void* context = nullptr;
    std::uintptr_t page = 4096;
    std::size_t given_back = 0;
};

// Whether the loader patches the object's code in place (text relocations): its pages are then
// the process's own, not the file's.
bool code_patched(const dl_phdr_info* info) {
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_DYNAMIC) continue;
        const auto* entry = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + segment.p_vaddr);
        for (; entry->d_tag != DT_NULL; ++entry)
            if (entry->d_tag == DT_TEXTREL ||
                (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_TEXTREL) != 0))
                return true;
    }
    return false;
}

// The loader lists the program itself first; the walk ends after it.
int give_back_object(dl_phdr_info* info, std::size_t, void* data) {
    auto& walk = *static_cast<Walk*>(data);
    if (code_patched(info)) return 1;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) != 0 || segment.p_memsz == 0) continue;
        // Whole pages within the segment only: a page it shares with a writable one stays.
        const std::uintptr_t first = info->dlpi_addr + segment.p_vaddr;
        const std::uintptr_t begin = (first + walk.page - 1) & ~(walk.page - 1);
        const std::uintptr_t end = (first + segment.p_filesz) & ~(walk.page - 1);
        if (end <= begin) continue;
        if (madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED) != 0) continue;
        walk.given_back += end - begin;
        if (walk.seen != nullptr) walk.seen(walk.context, reinterpret_cast<const void*>(begin), end - begin);
    }
    return 1;
}

} // namespace

std::size_t give_back_program_pages(Program_Pages_Seen seen, void* context) noexcept {
    Walk walk;
    walk.seen = seen;
    walk.context = context;
    if (const long page = sysconf(_SC_PAGESIZE); page > 0) walk.page = static_cast<std::uintptr_t>(page);
    dl_iterate_phdr(give_back_object, &walk);
    return walk.given_back;
}
