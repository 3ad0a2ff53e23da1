#include "platform/mapped_range_guard.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr int slot_count = 32;

struct Guarded_Range {
    std::atomic<std::uintptr_t> start{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> lost{false};
    std::atomic<bool> taken{false};
};

Guarded_Range ranges[slot_count];
struct sigaction previous_bus_action {};
std::uintptr_t page_bytes = 4096;

// Passes the signal on as the handler before would have taken it.
void pass_on(int number, siginfo_t* info, void* context) {
    const struct sigaction& before = previous_bus_action;
    if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction != nullptr) {
        before.sa_sigaction(number, info, context);
        return;
    }
    if (before.sa_handler == SIG_IGN) return;
    if (before.sa_handler != SIG_DFL && before.sa_handler != nullptr) {
        before.sa_handler(number);
        return;
    }
    // The default: the access runs again and ends the program by the signal.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(number, &plain, nullptr);
}

void on_bus_error(int number, siginfo_t* info, void* context) {
    if (info != nullptr && info->si_code == BUS_ADRERR) {
        const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
        for (Guarded_Range& r : ranges) {
            const std::uintptr_t start = r.start.load(std::memory_order_acquire);
            if (start == 0 || address < start || address >= r.end.load(std::memory_order_acquire)) continue;
            // The page the file no longer holds becomes a page of zeros (mmap is a plain system
            // call), and the access runs again on it.
            void* page = reinterpret_cast<void*>(address & ~(page_bytes - 1));
            if (::mmap(page, page_bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
                MAP_FAILED)
                break;
            r.lost.store(true, std::memory_order_release);
            return;
        }
    }
    pass_on(number, info, context);
}

std::mutex install_lock;

// Puts the handler in front of the one in place, unless it is there already: a handler installed
// after the first guard (a crash capture started later, a test framework's around each of its
// cases) would otherwise take a lost page for a crash.
void install_bus_handler() {
    const std::lock_guard<std::mutex> hold(install_lock);
    struct sigaction current {};
    if (::sigaction(SIGBUS, nullptr, &current) != 0) return;
    if ((current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == on_bus_error) return;
    page_bytes = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    previous_bus_action = current;
    struct sigaction action {};
    action.sa_sigaction = on_bus_error;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, nullptr);
}

} // namespace

int guard_mapped_range(const void* start, std::size_t bytes) {
    install_bus_handler();
    if (start == nullptr || bytes == 0) return -1;
    for (int i = 0; i < slot_count; ++i) {
        bool free = false;
        if (!ranges[i].taken.compare_exchange_strong(free, true)) continue;
        ranges[i].lost.store(false);
        ranges[i].end.store(reinterpret_cast<std::uintptr_t>(start) + bytes, std::memory_order_release);
        ranges[i].start.store(reinterpret_cast<std::uintptr_t>(start), std::memory_order_release);
        return i;
    }
    return -1;
}

bool mapped_range_lost(int slot) {
    return slot >= 0 && slot < slot_count && ranges[slot].lost.load(std::memory_order_acquire);
}

void unguard_mapped_range(int slot) {
    if (slot < 0 || slot >= slot_count) return;
    ranges[slot].start.store(0, std::memory_order_release);
    ranges[slot].end.store(0, std::memory_order_release);
    ranges[slot].lost.store(false);
    ranges[slot].taken.store(false, std::memory_order_release);
}
