#include "platform/processes.h"

#include "platform/worker_threads.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <vector>
#include <unistd.h>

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

unsigned usable_processor_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

void run_on_threads(unsigned count, const std::function<void(unsigned)>& body) {
    Helper_Threads helpers;
    if (count > 1)
        helpers.start(static_cast<int>(count - 1), [&body](int t) { body(static_cast<unsigned>(t)); });
    body(0);
}
