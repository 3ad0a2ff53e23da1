/*
 * Catches the fatal signals, passes them to one installed handler and then lets the default action
 * end the process. The signal_safe functions are what such a handler builds its report from; they
 * work with descriptors and fixed buffers rather than containers or stdio. A second path asks
 * another thread to run a function: install_thread_request_handler claims a real-time signal,
 * signal_safe_request_thread sends it, and on_thread_request runs on the target. Both paths keep
 * their state in file-level variables that the handlers read, so installation has to come before a
 * fault or request is expected.
 */
#include "platform/fatal_signals.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

// Constant initialisation means that a handler reading the mark on a thread without plug-in calls
// runs no initialiser.
constinit thread_local Plugin_Call_Mark last_plugin_call;

namespace {

// Installing, masking and restoring share this list; a signal's index here is also its slot in
// previous_actions.
constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int fatal_signal_count = sizeof(fatal_signals) / sizeof(fatal_signals[0]);
// Enough for the handler's own frames and the report writer, also after the
// thread's stack has overflowed.
constexpr std::size_t signal_stack_bytes = 256 * 1024;
constexpr int max_stack_frames = 64;

Fatal_Signal_Handler installed_handler = nullptr;
// Filled only while installed is false: a repeated installation would save on_fatal_signal itself,
// and removal would then restore that.
struct sigaction previous_actions[fatal_signal_count];
bool installed = false;
// Static storage, because the calling thread keeps this stack registered even after removal.
alignas(16) char signal_stack[signal_stack_bytes];

void on_fatal_signal(int signal_number, siginfo_t* info, void*) {
    const int saved_errno = errno;
    // Read once into a local, so the test and the call use the same pointer.
    if (Fatal_Signal_Handler handler = installed_handler; handler != nullptr) {
        Fatal_Signal_Origin origin;
        if (info != nullptr)
            origin = fatal_signal_origin(info->si_code, info->si_addr, static_cast<long>(info->si_pid),
                                         static_cast<unsigned long>(info->si_uid));
        // SIGABRT does not come from a bad memory access, so it reports no address whatever its
        // code says.
        if (signal_number == SIGABRT) origin.fault_address = nullptr;
        handler(signal_number, origin);
    }
    // The default action ends the process with the signal once the handler
    // returns: a fault re-runs the faulting instruction, a raised signal is
    // delivered again because it stays blocked until then.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(signal_number, &plain, nullptr);
    errno = saved_errno;
    ::raise(signal_number);
}

// One thread installs while a handler on another may read; the release store pairs with the
// acquire load in on_thread_request.
std::atomic<Thread_Request_Handler> request_handler{nullptr};
// 0 means that no signal has been claimed yet.
std::atomic<int> request_signal{0};

void on_thread_request(int, siginfo_t* info, void*) {
    // The interrupted code may be about to look at errno after a failed call, so it must find the
    // value unchanged.
    const int saved_errno = errno;
    // A request comes by tgkill from this process; the same signal from anyone else is ignored.
    if (info != nullptr && info->si_code == SI_TKILL && info->si_pid == ::getpid())
        if (const Thread_Request_Handler handler = request_handler.load(std::memory_order_acquire)) handler();
    errno = saved_errno;
}

// "/proc/self/task/<id>/<leaf>" into out (zero-terminated); false when it does not fit.
bool task_file_path(char* out, std::size_t capacity, long thread_id, const char* leaf) {
    static constexpr char folder[] = "/proc/self/task/";
    // Holds the 20 digits of the largest 64-bit value and the zero; a negative id converts to such
    // a large value and is refused further down.
    char number[24];
    const std::size_t digits =
        signal_safe_format_number(number, sizeof number, static_cast<unsigned long long>(thread_id));
    const std::size_t leaf_length = std::strlen(leaf);
    // For id 1234 and leaf "comm" this is 16 + 4 + 1 + 4 = 25, so capacity must be at least 26 to
    // hold the closing zero.
    const std::size_t total = sizeof folder - 1 + digits + 1 + leaf_length;
    if (thread_id <= 0 || total + 1 > capacity) return false;
    std::memcpy(out, folder, sizeof folder - 1);
    std::memcpy(out + sizeof folder - 1, number, digits);
    out[sizeof folder - 1 + digits] = '/';
    // sizeof folder counts its zero byte, which makes up here for the slash just written.
    std::memcpy(out + sizeof folder + digits, leaf, leaf_length);
    out[total] = 0;
    return true;
}

// At most capacity bytes of the file; the count (0 when it cannot be read).
std::size_t read_small_file(const char* path, char* buffer, std::size_t capacity) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::size_t used = 0;
    // read may deliver less than asked for, so it is repeated until the end or a full buffer; an
    // error midway keeps the bytes already read.
    while (used < capacity) {
        const ssize_t n = ::read(fd, buffer + used, capacity - used);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return used;
}

} // namespace

bool install_fatal_signal_handler(Fatal_Signal_Handler handler) {
    stack_t stack{};
    stack.ss_sp = signal_stack;
    stack.ss_size = sizeof(signal_stack);
    // Comes before any signal is touched, so a failure here leaves the earlier actions in force.
    if (::sigaltstack(&stack, nullptr) != 0) return false;
    // backtrace() loads its unwinder on first use, which allocates; once done
    // here it is safe to call from the handler.
    void* frames[2];
    (void)::backtrace(frames, 2);
    // Set before the first sigaction, so a fault during the loop below already finds it.
    installed_handler = handler;
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    // SA_ONSTACK takes effect on threads that have an alternate stack; other threads run the
    // handler on their normal one.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // A second fault of another kind while the report is written must not
    // interrupt it half-way.
    for (const int s : fatal_signals)
        sigaddset(&action.sa_mask, s);
    bool ok = true;
    // The call stands before ok in the condition, so one failure does not keep the remaining
    // signals from being installed.
    for (int i = 0; i < fatal_signal_count; ++i)
        ok = ::sigaction(fatal_signals[i], &action, installed ? nullptr : &previous_actions[i]) == 0 && ok;
    // Set after a partial failure too, so that removal still puts back the signals that were
    // taken.
    installed = true;
    return ok;
}

void remove_fatal_signal_handler() {
    if (!installed) return;
    // The actions go back before the pointer is cleared, so a signal caught in between still
    // reaches its handler.
    for (int i = 0; i < fatal_signal_count; ++i)
        ::sigaction(fatal_signals[i], &previous_actions[i], nullptr);
    installed = false;
    installed_handler = nullptr;
}

const char* fatal_signal_name(int signal_number) {
    switch (signal_number) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

Fatal_Signal_Origin fatal_signal_origin(int code, const void* address, long sender_pid,
                                        unsigned long sender_uid) {
    // Code 0 from process 500 gives sent = true and sender_pid = 500 with a null address; code 1
    // keeps the address and leaves the sender fields at 0.
    Fatal_Signal_Origin origin;
    // SI_USER is 0 and every other code a process can send with (SI_QUEUE, SI_TKILL, SI_MESGQ,
    // SI_ASYNCIO, SI_SIGIO, SI_TIMER) is below it; for those, si_addr is not an address but
    // overlays the sender's pid and uid.
    if (code <= 0) {
        origin.sent = true;
        origin.sender_pid = sender_pid;
        origin.sender_uid = sender_uid;
    } else {
        origin.fault_address = address;
    }
    return origin;
}

// O_EXCL also refuses a name that is a symbolic link. A negative result can be passed on as it is,
// since the writers and signal_safe_close ignore it.
int signal_safe_create(const char* path) {
    return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

void signal_safe_close(int fd) {
    if (fd >= 0) ::close(fd);
}

// write may take only part of the bytes, so each round goes on where the last one stopped. An
// error other than EINTR drops the rest silently, and the caller is not told.
void signal_safe_write(int fd, const char* bytes, std::size_t count) {
    if (fd < 0 || bytes == nullptr) return;
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
}

void signal_safe_write(int fd, const char* text) {
    if (text != nullptr) signal_safe_write(fd, text, std::strlen(text));
}

// Digits come out lowest first and are reversed at the end: 255 in base 16 with min_digits 4
// collects f, f, 0, 0 and writes 00ff. A base other than 16 counts as 10.
void signal_safe_write_number(int fd, unsigned long long value, int base, int min_digits) {
    char digits[72];
    int n = 0;
    const unsigned long long b = base == 16 ? 16 : 10;
    // The test stands at the end so that the value 0 still gives one digit.
    do {
        const unsigned d = static_cast<unsigned>(value % b);
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        value /= b;
    } while (value != 0 && n < 64);
    while (n < min_digits && n < 64)
        digits[n++] = '0';
    char out[72];
    for (int i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    signal_safe_write(fd, out, static_cast<std::size_t>(n));
}

// When the buffer is short the leading digits are kept: 12345 into 4 bytes gives "123" and returns
// 3. With capacity 0 not even the closing zero is written.
std::size_t signal_safe_format_number(char* buffer, std::size_t capacity, unsigned long long value) {
    if (capacity == 0) return 0;
    char digits[24];
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    std::size_t i = 0;
    for (; i < n && i + 1 < capacity; ++i)
        buffer[i] = digits[n - 1 - i];
    buffer[i] = 0;
    return i;
}

void signal_safe_write_utf16(int fd, const char16_t* text, std::size_t max_units) {
    if (text == nullptr) return;
    char out[256];
    std::size_t used = 0;
    // The bound is tested before the unit is read, so a text without a closing zero is not read
    // past max_units.
    for (std::size_t i = 0; i < max_units && text[i] != 0; ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < max_units && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written below as F0 9F 98 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A lone surrogate has no UTF-8 form and becomes the replacement character; so does
            // the first half of a pair cut by max_units.
            c = 0xFFFD;
        }
        // A character needs at most 4 bytes, so flushing here keeps the writes below inside out.
        if (used + 4 > sizeof(out)) {
            signal_safe_write(fd, out, used);
            used = 0;
        }
        if (c < 0x80) {
            out[used++] = static_cast<char>(c);
        } else if (c < 0x800) {
            out[used++] = static_cast<char>(0xC0 | (c >> 6));
            out[used++] = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out[used++] = static_cast<char>(0xE0 | (c >> 12));
            out[used++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out[used++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out[used++] = static_cast<char>(0xF0 | (c >> 18));
            out[used++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out[used++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out[used++] = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    signal_safe_write(fd, out, used);
}

// backtrace_symbols_fd writes straight to the descriptor, where backtrace_symbols would allocate
// its result. Frames beyond max_stack_frames are left out, starting with the outermost.
void signal_safe_write_stack(int fd) {
    if (fd < 0) return;
    void* frames[max_stack_frames];
    const int n = ::backtrace(frames, max_stack_frames);
    ::backtrace_symbols_fd(frames, n, fd);
}

long signal_safe_process_id() {
    return static_cast<long>(::getpid());
}

// This is the kernel's thread id, the kind that /proc/self/task lists and
// signal_safe_request_thread expects.
long signal_safe_thread_id() {
    return static_cast<long>(::syscall(SYS_gettid));
}

long long signal_safe_unix_time() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec);
}

void signal_safe_exit(int code) {
    // What _exit does, through a call the compiler does not take for one that never returns
    // (see the header).
    ::syscall(SYS_exit_group, code);
}

void signal_safe_sleep(long nanoseconds) {
    struct timespec pause {};
    // nanosleep refuses a nanosecond part of a full second or more, so 1500000000 is split into 1
    // s and 500000000 ns.
    pause.tv_sec = nanoseconds / 1000000000L;
    pause.tv_nsec = nanoseconds % 1000000000L;
    // A signal that comes meanwhile shortens nothing: the rest is slept on.
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

// Reads the folder with the raw system call into a stack buffer, because opendir allocates.
// Counting goes on past capacity so the caller can see that the list was cut: 70 threads with room
// for 64 fill 64 ids and return 70.
int signal_safe_list_threads(long* ids, int capacity) {
    const int fd = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    // The records of getdents64: inode (8 bytes), offset (8), record length (2), type (1), name.
    constexpr std::size_t name_at = 19;
    alignas(8) char buffer[4096];
    int count = 0;
    for (;;) {
        const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (n <= 0) break;
        for (long at = 0; at + static_cast<long>(name_at) < n;) {
            unsigned short length = 0;
            std::memcpy(&length, buffer + at + 16, sizeof length);
            // A length of 0 would keep the loop on the same record for ever, and one past n would
            // read bytes that were not received.
            if (length <= name_at || at + length > n) break;
            const char* name = buffer + at + name_at;
            const std::size_t name_room = length - name_at;
            long id = 0;
            std::size_t i = 0;
            // "." and ".." stop at once with i at 0 and are skipped. The bound on id keeps id * 10
            // within a 64-bit long.
            for (; i < name_room && name[i] >= '0' && name[i] <= '9' && id < 100000000000L; ++i)
                id = id * 10 + (name[i] - '0');
            if (i > 0 && i < name_room && name[i] == 0) {
                if (count < capacity) ids[count] = id;
                ++count;
            }
            at += length;
        }
    }
    ::close(fd);
    return count;
}

std::size_t signal_safe_thread_name(long thread_id, char* buffer, std::size_t capacity) {
    if (capacity == 0) return 0;
    // Gives the caller an empty text on the failure path below as well.
    buffer[0] = 0;
    char path[64];
    if (!task_file_path(path, sizeof path, thread_id, "comm")) return 0;
    std::size_t n = read_small_file(path, buffer, capacity - 1);
    while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == 0))
        --n;
    buffer[n] = 0;
    return n;
}

bool install_thread_request_handler(Thread_Request_Handler handler) {
    // Stored before a signal is claimed, so the first request already finds it. Once a signal is
    // held, a further call just replaces the handler.
    request_handler.store(handler, std::memory_order_release);
    if (request_signal.load() != 0) return true;
    // From the top of the real-time range down: the C library and the thread library keep the
    // lowest ones, and a signal somebody already handles is left to them.
    for (int s = SIGRTMAX - 1; s > SIGRTMIN + 1; --s) {
        struct sigaction current {};
        if (::sigaction(s, nullptr, &current) != 0) continue;
        // The flag is tested first because sa_handler has no meaning when SA_SIGINFO is set. A
        // signal set to be ignored counts as taken too.
        if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_sigaction = on_thread_request;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
        sigemptyset(&action.sa_mask);
        if (::sigaction(s, &action, nullptr) == 0) {
            request_signal.store(s);
            return true;
        }
    }
    request_handler.store(nullptr, std::memory_order_release);
    return false;
}

bool signal_safe_request_thread(long thread_id) {
    const int s = request_signal.load();
    if (s == 0 || thread_id <= 0) return false;
    // tgkill names the process along with the thread, so an id that now belongs to another process
    // is refused. Success means that the signal was sent, not that the handler has run.
    return ::syscall(SYS_tgkill, static_cast<long>(::getpid()), thread_id, s) == 0;
}

// Reads the thread's blocked-signal mask from its status file, where signal s is bit s - 1: for
// signal 34 the text 0000000200000000 has bit 33 set and gives true. False also covers the cases
// where the mask could not be read.
bool signal_safe_thread_blocks_requests(long thread_id) {
    const int s = request_signal.load();
    char path[64];
    if (s == 0 || !task_file_path(path, sizeof path, thread_id, "status")) return false;
    char text[4096];
    const std::size_t n = read_small_file(path, text, sizeof text - 1);
    text[n] = 0;
    // The leading newline ties the match to the start of a line.
    static constexpr char key[] = "\nSigBlk:";
    const char* at = std::strstr(text, key);
    if (at == nullptr) return false;
    at += sizeof key - 1;
    while (*at == ' ' || *at == '\t')
        ++at;
    std::uint64_t mask = 0;
    // Sixteen hexadecimal digits fill the 64 bits; the closing zero of text is not a digit, so a
    // cut line ends the loop too.
    for (int i = 0; i < 16; ++i, ++at) {
        const char c = *at;
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) break;
        mask = mask << 4 | static_cast<std::uint64_t>(digit);
    }
    return s <= 64 && ((mask >> (s - 1)) & 1u) != 0;
}
