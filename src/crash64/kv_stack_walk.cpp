#include "crash64/kv_stack_walk.h"

#include "crash64/kv_map_file.h"
#include "platform/fatal_signals.h"

#include <elf.h>
#include <link.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cstring>

namespace kv_error_context {
namespace {

constexpr int max_modules = 512;
constexpr std::size_t module_path_bytes = 256;

struct Module {
    std::uintptr_t base;
    std::uintptr_t low;
    std::uintptr_t high;
    const ElfW(Sym) * symbols;
    const char* strings;
    std::size_t symbol_count;
    char path[module_path_bytes];
};

// Written by note_loaded_modules on one thread; a handler reads the count first.
Module modules[max_modules];
std::atomic<int> loaded_count{0};
bool program_table_loaded = false;

std::size_t gnu_hash_symbol_count(const std::uint32_t* table) {
    const std::uint32_t bucket_count = table[0];
    const std::uint32_t symbol_offset = table[1];
    const std::uint32_t bloom_size = table[2];
    const auto* buckets =
        reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const ElfW(Addr)*>(table + 4) + bloom_size);
    const std::uint32_t* chains = buckets + bucket_count;
    std::uint32_t last = 0;
    for (std::uint32_t i = 0; i < bucket_count; ++i)
        last = buckets[i] > last ? buckets[i] : last;
    if (last < symbol_offset) return symbol_offset;
    while ((chains[last - symbol_offset] & 1u) == 0)
        ++last;
    return last + 1;
}

int add_module(dl_phdr_info* info, std::size_t, void* data) {
    int& count = *static_cast<int*>(data);
    if (count >= max_modules) return 1;
    Module& m = modules[count];
    m = Module{};
    m.base = info->dlpi_addr;
    m.low = ~std::uintptr_t(0);
    const ElfW(Dyn)* dynamic = nullptr;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_LOAD) {
            const std::uintptr_t lo = m.base + ph.p_vaddr;
            if (lo < m.low) m.low = lo;
            if (lo + ph.p_memsz > m.high) m.high = lo + ph.p_memsz;
        } else if (ph.p_type == PT_DYNAMIC) {
            dynamic = reinterpret_cast<const ElfW(Dyn)*>(m.base + ph.p_vaddr);
        }
    }
    // The loader has relocated these entries in place; a value below the base
    // is still a file offset.
    const auto at = [&](ElfW(Addr) p) { return p < m.base ? p + m.base : p; };
    for (const ElfW(Dyn)* d = dynamic; d && d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_SYMTAB)
            m.symbols = reinterpret_cast<const ElfW(Sym)*>(at(d->d_un.d_ptr));
        else if (d->d_tag == DT_STRTAB)
            m.strings = reinterpret_cast<const char*>(at(d->d_un.d_ptr));
        else if (d->d_tag == DT_HASH)
            m.symbol_count = reinterpret_cast<const std::uint32_t*>(at(d->d_un.d_ptr))[1];
        else if (d->d_tag == DT_GNU_HASH && m.symbol_count == 0)
            m.symbol_count = gnu_hash_symbol_count(reinterpret_cast<const std::uint32_t*>(at(d->d_un.d_ptr)));
    }
    if (!m.symbols || !m.strings) m.symbol_count = 0;
    const char* name = info->dlpi_name;
    if (name == nullptr || name[0] == '\0') name = "(program)";
    std::strncpy(m.path, name, module_path_bytes - 1);
    ++count;
    return 0;
}

const Module* module_of(std::uintptr_t address) {
    const int n = loaded_count.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i)
        if (address >= modules[i].low && address < modules[i].high) return &modules[i];
    return nullptr;
}

bool in_program(std::uintptr_t address) {
    const Module* m = module_of(address);
    return m != nullptr && m->low <= program_base() && program_base() < m->high;
}

const char* exported_name(const Module& m, std::uintptr_t address) {
    const ElfW(Sym)* best = nullptr;
    for (std::size_t i = 0; i < m.symbol_count; ++i) {
        const ElfW(Sym)& s = m.symbols[i];
        if (ELF64_ST_TYPE(s.st_info) != STT_FUNC || s.st_shndx == SHN_UNDEF || s.st_value == 0) continue;
        const std::uintptr_t start = m.base + s.st_value;
        if (address >= start && address < start + (s.st_size ? s.st_size : 1)) {
            best = &s;
            break;
        }
    }
    return best ? m.strings + best->st_name : "";
}

// "%p" of the reports: 16 upper-case hexadecimal digits.
void write_address(int fd, std::uintptr_t value) {
    char out[16];
    for (int i = 15; i >= 0; --i, value >>= 4)
        out[i] = "0123456789ABCDEF"[value & 15];
    signal_safe_write(fd, out, sizeof out);
}

const char* base_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

struct Walk {
    Stack_Frame* frames;
    int capacity;
    int count;
    bool from_signal;
    bool past_signal;
    int skip;
};

_Unwind_Reason_Code on_frame(_Unwind_Context* context, void* data) {
    Walk& w = *static_cast<Walk*>(data);
    int before = 0;
    const std::uintptr_t ip = _Unwind_GetIPInfo(context, &before);
    if (ip == 0) return _URC_END_OF_STACK;
    if (w.from_signal && !w.past_signal) {
        // The unwinder marks the frame a signal interrupted: its address is the
        // faulting instruction itself, not a return address.
        if (!before) return _URC_NO_REASON;
        w.past_signal = true;
    } else if (!w.from_signal && w.skip > 0) {
        --w.skip;
        return _URC_NO_REASON;
    }
    if (w.count >= w.capacity) return _URC_END_OF_STACK;
    w.frames[w.count++] = {ip, _Unwind_GetRegionStart(context)};
    return _URC_NO_REASON;
}

// The one bounded walk of the process, its state in static storage: the timer's handler leaves
// the walk by a jump, and the frames found stay counted here.
Walk bounded_walk;
sigjmp_buf walk_timeout;
// The walking thread's id while the walk runs, 0 otherwise.
std::atomic<long> walking_thread{0};

// Inlined into both walks, so that the frames the callers skip are the same.
[[gnu::always_inline]] inline void walk(Walk& w) {
    _Unwind_Backtrace(on_frame, &w);
    // A walk that never met a signal frame (a signal raised by the thread itself
    // on a stack the unwinder could not mark) starts from its top instead.
    if (w.from_signal && !w.past_signal) {
        w = Walk{w.frames, w.capacity, 0, false, false, 3};
        _Unwind_Backtrace(on_frame, &w);
    }
}

void on_walk_timer(int) {
    const long walker = walking_thread.load(std::memory_order_acquire);
    if (walker == 0) return;
    // The alarm is the process's: when another thread took it, it is handed on to the walker.
    if (signal_safe_thread_id() != walker) {
        ::syscall(SYS_tgkill, static_cast<long>(::getpid()), walker, SIGALRM);
        return;
    }
    siglongjmp(walk_timeout, 1);
}

} // namespace

void note_loaded_modules() {
    int count = 0;
    loaded_count.store(0, std::memory_order_release);
    dl_iterate_phdr(add_module, &count);
    loaded_count.store(count, std::memory_order_release);
    if (!program_table_loaded) program_table_loaded = load_our_map_resource();
    Stack_Frame frames[4];
    (void)collect_stack(frames, 4, false, 0);
}

int collect_stack(Stack_Frame* frames, int capacity, bool from_signal, int skip) {
    Walk w{frames, capacity, 0, from_signal, false, skip};
    walk(w);
    return w.count;
}

int collect_stack_within(Stack_Frame* frames, int capacity, bool from_signal, int skip, unsigned seconds,
                         bool* cut) {
    *cut = false;
    // The handler stays set once the walk is over: an alarm another thread hands on late finds
    // no walker and is dropped, where the signal's default would end the process.
    struct sigaction action {};
    action.sa_handler = on_walk_timer;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    sigset_t alarm_signal;
    sigset_t before;
    sigemptyset(&alarm_signal);
    sigaddset(&alarm_signal, SIGALRM);
    ::sigprocmask(SIG_UNBLOCK, &alarm_signal, &before);
    bounded_walk = Walk{frames, capacity, 0, from_signal, false, skip};
    if (sigsetjmp(walk_timeout, 1) == 0) {
        walking_thread.store(signal_safe_thread_id(), std::memory_order_release);
        ::alarm(seconds);
        walk(bounded_walk);
    } else {
        *cut = true;
    }
    ::alarm(0);
    walking_thread.store(0, std::memory_order_release);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    return bounded_walk.count;
}

bool is_program_address(std::uintptr_t address) {
    return in_program(address);
}

const char* frame_module_name(std::uintptr_t address) {
    if (in_program(address)) return "";
    const Module* m = module_of(address);
    return m ? base_name(m->path) : "";
}

const char* frame_function_name(std::uintptr_t function_start, std::uintptr_t address) {
    if (function_start != 0 && in_program(function_start))
        return get_function_name(function_start - program_base());
    if (const Module* m = module_of(address)) return exported_name(*m, address);
    return "";
}

const char* frame_unit_name(std::uintptr_t function_start, std::uintptr_t address) {
    const std::uintptr_t at = function_start ? function_start : address;
    if (in_program(at)) {
        const char* unit = get_module_name(at - program_base());
        if (unit[0] != '\0') return unit;
    }
    const Module* m = module_of(at);
    return m ? base_name(m->path) : "";
}

void write_stack(int fd, const Stack_Frame* frames, int count) {
    for (int i = 0; i < count; ++i) {
        const Stack_Frame& f = frames[i];
        signal_safe_write_number(fd, static_cast<unsigned long long>(i), 10, 2);
        if (f.function_start == 0) {
            signal_safe_write(fd, ": ?leaf\n\tnext rip ");
            write_address(fd, f.address);
            signal_safe_write(fd, "\n\n");
            continue;
        }
        signal_safe_write(fd, ": ");
        signal_safe_write(fd, frame_function_name(f.function_start, f.address));
        signal_safe_write(fd, "\n\tnext rip ");
        write_address(fd, f.address);
        signal_safe_write(fd, " (base offset ");
        signal_safe_write_number(fd, f.address - f.function_start, 16);
        signal_safe_write(fd, ")\n\t");
        signal_safe_write(fd, frame_unit_name(f.function_start, f.address));
        signal_safe_write(fd, "\n\n");
    }
    signal_safe_write(fd, "\n");
}

} // namespace kv_error_context
