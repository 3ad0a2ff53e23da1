#include "crash64/kv_thread_stacks.h"

#include "crash64/kv_stack_walk.h"
#include "platform/fatal_signals.h"

#include <atomic>
#include <cstdint>

namespace kv_error_context {
namespace {

// How long the report waits for the threads' answers, in steps: a second after
// the last answer came, three at most (a loaded machine runs the asked threads late).
constexpr long answer_step_ns = 2 * 1000 * 1000;
constexpr int quiet_steps = 500;
constexpr int answer_steps = 1500;

enum Slot_State : int { slot_asked, slot_answering, slot_answered, slot_gone, slot_blocked };

// One asked thread: written by the report's thread before the question, by the
// asked thread in its handler, then read by the report's thread only once the
// state says answered.
struct Thread_Slot {
    std::atomic<long> thread_id;
    std::atomic<int> state;
    int frame_count;
    Stack_Frame frames[max_stack_frames];
    Plugin_Call_Mark call;
};

// Static storage, so nothing is allocated when the fault comes (about 270 KiB,
// paged in only when a report is written).
Thread_Slot slots[max_reported_threads];
std::atomic<int> asked_count{0};
std::atomic<int> answered_count{0};
// Open only while the report's thread waits; a request after it is ignored.
std::atomic<bool> collecting{false};
// Once per process.
std::atomic<bool> collected{false};
bool installed = false;

void answer_request() {
    if (!collecting.load(std::memory_order_acquire)) return;
    const long self = signal_safe_thread_id();
    const int n = asked_count.load(std::memory_order_acquire);
    for (int i = 0; i < n && i < max_reported_threads; ++i) {
        Thread_Slot& slot = slots[i];
        if (slot.thread_id.load(std::memory_order_relaxed) != self) continue;
        int expected = slot_asked;
        // A slot is answered once: a second request of the same thread finds it taken.
        if (!slot.state.compare_exchange_strong(expected, slot_answering)) return;
        slot.frame_count = collect_stack(slot.frames, max_stack_frames, true, 0);
        slot.call = last_plugin_call;
        slot.state.store(slot_answered, std::memory_order_release);
        answered_count.fetch_add(1, std::memory_order_release);
        return;
    }
}

void write_thread_line(int fd, long thread_id) {
    signal_safe_write(fd, "thread ");
    signal_safe_write_number(fd, static_cast<unsigned long long>(thread_id));
    char name[64];
    if (signal_safe_thread_name(thread_id, name, sizeof name) > 0) {
        signal_safe_write(fd, " ");
        signal_safe_write(fd, name);
    }
}

} // namespace

bool install_thread_stacks() {
    installed = install_thread_request_handler(answer_request);
    return installed;
}

void write_plugin_call_line(int fd, const Plugin_Call_Mark& mark) {
    const char* function = mark.function;
    if (function == nullptr || function[0] == '\0') return;
    signal_safe_write(fd, "last plug-in call    : ");
    signal_safe_write(fd, function);
    // A plug-in whose code ends in the call jumps into it instead: the return address is then
    // its caller's, often the program's own code (the timer or event that called the plug-in),
    // and the line names no module.
    const auto caller = reinterpret_cast<std::uintptr_t>(mark.caller);
    const char* module = is_program_address(caller) ? "" : frame_module_name(caller);
    if (module[0] != '\0') {
        signal_safe_write(fd, " (");
        signal_safe_write(fd, module);
        signal_safe_write(fd, ")");
    }
    signal_safe_write(fd, mark.running > 0 ? ", running\n" : ", returned\n");
}

void write_other_thread_stacks(int fd) {
    if (collected.exchange(true)) return;
    long ids[max_reported_threads + 1];
    const int listed = signal_safe_list_threads(ids, max_reported_threads + 1);
    const long self = signal_safe_thread_id();
    int count = 0;
    int others = 0;
    for (int i = 0; i < listed && i <= max_reported_threads; ++i) {
        if (ids[i] == self) continue;
        ++others;
        if (count == max_reported_threads) continue;
        Thread_Slot& slot = slots[count++];
        slot.thread_id.store(ids[i], std::memory_order_relaxed);
        slot.frame_count = 0;
        slot.state.store(!installed                                   ? slot_gone
                         : signal_safe_thread_blocks_requests(ids[i]) ? slot_blocked
                                                                      : slot_asked,
                         std::memory_order_relaxed);
    }
    if (listed > max_reported_threads + 1) others += listed - (max_reported_threads + 1);
    asked_count.store(count, std::memory_order_release);
    collecting.store(true, std::memory_order_seq_cst);
    int sent = 0;
    for (int i = 0; i < count; ++i) {
        if (slots[i].state.load(std::memory_order_relaxed) != slot_asked) continue;
        if (signal_safe_request_thread(slots[i].thread_id.load(std::memory_order_relaxed)))
            ++sent;
        else
            slots[i].state.store(slot_gone, std::memory_order_relaxed);
    }
    int answered = 0;
    for (int step = 0, quiet = 0; step < answer_steps && quiet < quiet_steps && answered < sent; ++step) {
        signal_safe_sleep(answer_step_ns);
        const int now = answered_count.load(std::memory_order_acquire);
        quiet = now == answered ? quiet + 1 : 0;
        answered = now;
    }
    collecting.store(false, std::memory_order_seq_cst);

    signal_safe_write(fd, "Other threads: ");
    signal_safe_write_number(fd, static_cast<unsigned long long>(others));
    signal_safe_write(fd, "\n\n");
    for (int i = 0; i < count; ++i) {
        Thread_Slot& slot = slots[i];
        write_thread_line(fd, slot.thread_id.load(std::memory_order_relaxed));
        switch (slot.state.load(std::memory_order_acquire)) {
        case slot_answered:
            signal_safe_write(fd, "\n");
            write_plugin_call_line(fd, slot.call);
            signal_safe_write(fd, "\n");
            write_stack(fd, slot.frames, slot.frame_count);
            break;
        case slot_blocked:
            signal_safe_write(fd, ": not answering (it blocks the signal that asks)\n\n");
            break;
        case slot_gone:
            signal_safe_write(fd, installed ? ": ended before it was asked\n\n" : ": not asked\n\n");
            break;
        default:
            signal_safe_write(fd, ": not answering\n\n");
            break;
        }
    }
    if (others > count) {
        signal_safe_write_number(fd, static_cast<unsigned long long>(others - count));
        signal_safe_write(fd, " more threads not listed\n\n");
    }
}

} // namespace kv_error_context
