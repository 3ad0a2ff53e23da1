#include "platform/processes.h"

#include "platform/worker_threads.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

std::mutex children_lock;
std::vector<pid_t> children_not_waited_for;

// Children nobody waits for would stay zombies; collect those that have ended.
void reap_finished_children() {
    const std::lock_guard lock(children_lock);
    std::erase_if(children_not_waited_for, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

int exit_code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

std::function<unsigned()>& modifier_key_query() {
    static std::function<unsigned()> query;
    return query;
}

bool modifier_down(unsigned bit) {
    const auto& query = modifier_key_query();
    return query && (query() & bit) != 0;
}

} // namespace

bool run_process(const std::vector<UnicodeString>& arguments, int* exit_code, bool wait) {
    reap_finished_children();
    if (arguments.empty() || arguments[0].is_empty()) return false;
    std::vector<std::string> texts;
    texts.reserve(arguments.size());
    for (const UnicodeString& a : arguments)
        texts.push_back(a.to_utf8());
    std::vector<char*> argv;
    for (std::string& t : texts)
        argv.push_back(t.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) return false;
    // A session of its own: the child outlives the program and its terminal.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return false;
    if (!wait) {
        const std::lock_guard lock(children_lock);
        children_not_waited_for.push_back(pid);
        return true;
    }
    int status = 0;
    pid_t done = 0;
    do {
        done = ::waitpid(pid, &status, 0);
    } while (done < 0 && errno == EINTR);
    if (done == pid && exit_code) *exit_code = exit_code_of(status);
    return true;
}

bool start_process(const std::vector<UnicodeString>& arguments) {
    return run_process(arguments, nullptr, false);
}

std::vector<UnicodeString> command_line_arguments(const UnicodeString& command_line) {
    std::vector<UnicodeString> result;
    const std::u16string& s = command_line.str();
    std::size_t i = 0;
    for (;;) {
        while (i < s.size() && (s[i] == u' ' || s[i] == u'\t'))
            ++i;
        if (i >= s.size()) break;
        std::u16string arg;
        bool quoted = false;
        while (i < s.size() && (quoted || (s[i] != u' ' && s[i] != u'\t'))) {
            std::size_t backslashes = 0;
            while (i < s.size() && s[i] == u'\\')
                ++backslashes, ++i;
            if (i < s.size() && s[i] == u'"') {
                arg.append(backslashes / 2, u'\\');
                if (backslashes % 2) {
                    arg += u'"';
                } else if (quoted && i + 1 < s.size() && s[i + 1] == u'"') {
                    arg += u'"'; // "" inside quotes stands for one quote
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                arg.append(backslashes, u'\\');
                if (i < s.size() && (quoted || (s[i] != u' ' && s[i] != u'\t'))) arg += s[i++];
            }
        }
        result.emplace_back(arg);
    }
    return result;
}

bool open_in_shell(const UnicodeString& path_or_address) {
    if (path_or_address.is_empty()) return false;
    UnicodeString target = path_or_address;
    if (target.at(0) == u'-') target = UnicodeString(u"./") + target;
    return start_process({UnicodeString(u"xdg-open"), target});
}

UnicodeString system_error_text(int code, bool with_code) {
    // strerrorname_np knows exactly the codes that have a message.
    if (!::strerrorname_np(code)) return UnicodeString();
    char buffer[256];
    const char* message = ::strerror_r(code, buffer, sizeof buffer);
    UnicodeString text = UnicodeString::from_utf8(message ? message : "");
    if (with_code) text = UnicodeString::from_int(code) + UnicodeString(u": ") + text;
    return text;
}

UnicodeString last_error_text(bool with_code) {
    return system_error_text(errno, with_code);
}

bool is_wow64() {
    return false;
}

void install_modifier_key_query(std::function<unsigned()> query) {
    modifier_key_query() = std::move(query);
}

bool is_ctrl_down() {
    return modifier_down(modifier_ctrl);
}

bool is_shift_down() {
    return modifier_down(modifier_shift);
}

bool is_alt_down() {
    return modifier_down(modifier_alt);
}

namespace {

// The files read are the kernel's and a line or two long; more is not a control group's file.
constexpr std::size_t most_cgroup_file_bytes = 4096;
// Deeper than any group path a system makes; the walk up stops there.
constexpr int most_cgroup_levels = 64;

// The file's text, empty when it cannot be read or is longer than a control group's file.
std::string small_file_text(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[most_cgroup_file_bytes + 1];
    std::size_t got = 0;
    while (got < sizeof buffer) {
        const ssize_t n = ::read(fd, buffer + got, sizeof buffer - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got <= most_cgroup_file_bytes) text.assign(buffer, got);
    return text;
}

// The decimal number at text[at] (blanks before it skipped), advancing at; false when there is none
// or it does not fit.
bool read_count(const std::string& text, std::size_t& at, unsigned long long& value) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    const std::size_t first = at;
    value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const unsigned digit = static_cast<unsigned>(text[at] - '0');
        if (value > (~0ULL - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return at > first;
}

// quota over period, rounded up; 0 for no quota (a period of 0 gives no rate).
unsigned processors_of_quota(unsigned long long quota, unsigned long long period) {
    if (period == 0 || quota == 0) return 0;
    const unsigned long long n = quota / period + (quota % period != 0 ? 1 : 0);
    return static_cast<unsigned>(std::min<unsigned long long>(n, 1u << 20));
}

// cpu.max of cgroup v2: "max PERIOD" (none) or "QUOTA PERIOD".
unsigned processors_of_cpu_max(const std::string& text) {
    std::size_t at = 0;
    unsigned long long quota = 0, period = 0;
    if (!read_count(text, at, quota) || !read_count(text, at, period)) return 0;
    return processors_of_quota(quota, period);
}

// cpu.cfs_quota_us ("-1": none) and cpu.cfs_period_us of cgroup v1.
unsigned processors_of_cfs(const std::string& quota_text, const std::string& period_text) {
    std::size_t at = 0, period_at = 0;
    unsigned long long quota = 0, period = 0;
    if (!read_count(quota_text, at, quota) || !read_count(period_text, period_at, period)) return 0;
    return processors_of_quota(quota, period);
}

// The tighter of two limits, 0 standing for none.
unsigned tighter(unsigned a, unsigned b) {
    return a == 0 ? b : b == 0 ? a : std::min(a, b);
}

// The group path of a /proc/self/cgroup line ("ID:CONTROLLERS:PATH") when its controllers are
// wanted (v2: none, ID 0; v1: a list naming cpu); a path going above the namespace's root ("/..")
// or not absolute stands for the root. False for another line.
bool group_path_of_line(const std::string& line, bool v2, std::string& path) {
    const std::size_t first = line.find(':');
    if (first == std::string::npos) return false;
    const std::size_t second = line.find(':', first + 1);
    if (second == std::string::npos) return false;
    const std::string id = line.substr(0, first);
    const std::string controllers = line.substr(first + 1, second - first - 1);
    if (v2) {
        if (id != "0" || !controllers.empty()) return false;
    } else {
        bool cpu = false;
        for (std::size_t from = 0; from <= controllers.size();) {
            std::size_t comma = controllers.find(',', from);
            if (comma == std::string::npos) comma = controllers.size();
            cpu |= controllers.compare(from, comma - from, "cpu") == 0;
            from = comma + 1;
        }
        if (!cpu) return false;
    }
    path = line.substr(second + 1);
    if (path.empty() || path[0] != '/' || path.find("/..") != std::string::npos) path = "/";
    return true;
}

// The limit at the group folder and each folder above it up to the mount.
template <typename Limit_At>
unsigned tightest_up_to_mount(const std::string& mount, std::string path, Limit_At limit_at) {
    unsigned limit = 0;
    for (int level = 0; level < most_cgroup_levels; ++level) {
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        limit = tighter(limit, limit_at(path == "/" ? mount : mount + path));
        if (path == "/") break;
        const std::size_t slash = path.rfind('/');
        path = slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
    }
    return limit;
}

// The process's CPU quota as processors, read once: a group's quota does not change under a
// running viewer often enough to read the files at every stage of every load.
unsigned own_cpu_quota_processors() {
    static const unsigned processors =
        cpu_quota_processors("/sys/fs/cgroup", small_file_text("/proc/self/cgroup"));
    return processors;
}

} // namespace

unsigned cpu_quota_processors(const std::string& root, const std::string& self_cgroup) {
    unsigned limit = 0;
    std::size_t from = 0;
    while (from < self_cgroup.size()) {
        std::size_t end = self_cgroup.find('\n', from);
        if (end == std::string::npos) end = self_cgroup.size();
        const std::string line = self_cgroup.substr(from, end - from);
        from = end + 1;
        std::string path;
        if (group_path_of_line(line, true, path)) {
            limit = tighter(limit, tightest_up_to_mount(root, path, [](const std::string& folder) {
                                return processors_of_cpu_max(small_file_text(folder + "/cpu.max"));
                            }));
        } else if (group_path_of_line(line, false, path)) {
            for (const char* mount : {"/cpu", "/cpu,cpuacct"}) {
                const unsigned found =
                    tightest_up_to_mount(root + mount, path, [](const std::string& folder) {
                        return processors_of_cfs(small_file_text(folder + "/cpu.cfs_quota_us"),
                                                 small_file_text(folder + "/cpu.cfs_period_us"));
                    });
                limit = tighter(limit, found);
                if (found != 0) break;
            }
        }
    }
    return limit;
}

unsigned affinity_processor_count() {
    unsigned count = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        count = static_cast<unsigned>(std::max(0, CPU_COUNT(&set)));
    return count != 0 ? count : std::max(1u, std::thread::hardware_concurrency());
}

unsigned usable_processor_count() {
    const unsigned count = affinity_processor_count();
    const unsigned quota = own_cpu_quota_processors();
    return quota != 0 ? std::max(1u, std::min(count, quota)) : count;
}

void run_on_threads(unsigned count, const std::function<void(unsigned)>& body) {
    Helper_Threads helpers;
    if (count > 1)
        helpers.start(static_cast<int>(count - 1), [&body](int t) { body(static_cast<unsigned>(t)); });
    body(0);
}
