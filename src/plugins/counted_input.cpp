#include "plugins/detail/counted_input.h"

#include "platform/fatal_signals.h"
#include "plugins/Ifc_plugin.h"
#include "services/Error_report.h"

#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <string>

namespace plugin {

bool readable_memory(const void* data, std::uint64_t bytes) {
    if (bytes == 0) return true;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    if (data == nullptr || bytes > std::numeric_limits<std::uintptr_t>::max() - start) return false;
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t last = start + bytes - 1;
    // Memory is readable by whole pages: one byte of every page the range touches,
    // up to 1024 pages a call. The kernel copies up to the first page it cannot
    // read and answers with a short count.
    char sink[1024];
    std::array<iovec, 1024> local{}, remote{};
    std::uintptr_t at = start;
    bool more = true;
    while (more) {
        std::size_t n = 0;
        while (more && n < remote.size()) {
            local[n] = {&sink[n], 1};
            remote[n] = {reinterpret_cast<void*>(at), 1};
            ++n;
            const std::uintptr_t next = (at & ~(page - 1)) + page;
            more = next != 0 && next <= last;
            at = next;
        }
        ssize_t got;
        do {
            got = process_vm_readv(getpid(), local.data(), n, remote.data(), n, 0);
        } while (got < 0 && errno == EINTR);
        if (got != static_cast<ssize_t>(n)) return false;
    }
    return true;
}

namespace {

// So many refusals of one plug-in reach standard error; the action log keeps all.
constexpr std::int32_t refusals_shown = 20;

} // namespace

namespace {

void log_refusal(const Plugin& p, const std::string& line) {
    log_user_action(u"plugin call refused\t", p.file_name + u": " + UnicodeString::from_utf8(line));
    if (p.refusals_reported < refusals_shown)
        std::fprintf(stderr, "Tessaline: plug-in %s: call refused: %s\n", p.file_name.to_utf8().c_str(),
                     line.c_str());
    else if (p.refusals_reported == refusals_shown)
        std::fprintf(stderr, "Tessaline: plug-in %s: further refused calls are in the action log only\n",
                     p.file_name.to_utf8().c_str());
    ++p.refusals_reported;
}

} // namespace

void log_refused_count(const Plugin& p, const char* function, std::int64_t count, const char* why,
                       const char* advice) {
    log_refusal(p, std::string(function) + " count " + std::to_string(count) + " (" + why +
                       "): " + (advice != nullptr ? advice : "pass the number of records the array holds"));
}

void log_refused_count(const PluginContainer& host, const char* function, std::int64_t count, const char* why,
                       const char* advice) {
    const char16_t* running = current_plugin_name.load();
    for (const Plugin* p : host.loaded())
        if (running != nullptr && p->file_name == UnicodeString(running))
            return log_refused_count(*p, function, count, why, advice);
    const std::string line =
        std::string(function) + " count " + std::to_string(count) + " (" + why + "): " + advice;
    log_user_action(u"plugin call refused\t", UnicodeString::from_utf8(line));
    std::fprintf(stderr, "Tessaline: a plug-in's call refused: %s\n", line.c_str());
}

void log_refused_call(const Plugin& p, const char* function, const char* why, const char* advice) {
    log_refusal(p, std::string(function) + " (" + why + "): " + advice);
}

void report_foreign_handle(PluginContainer& host, const void* handle, const char* function) {
    if (function == nullptr) function = last_plugin_call.function;
    const std::string name = function != nullptr ? function : "a viewer function";
    if (!host.foreign_handle_reports.insert(name).second) return;
    std::fprintf(
        stderr,
        "Tessaline: a plug-in called %s with the handle %p, which the viewer did not give out: the call "
        "does nothing and answers 0; pass the handle the plug-in's on_plugin_load received\n",
        name.c_str(), handle);
}

bool list_room(const Plugin& p, const char* function, const void* out, std::int64_t max) {
    if (out == nullptr || max >= 0) return true;
    log_refused_count(
        p, function, max, "negative",
        "pass the number of records the array has room for, or a null array for the list's length");
    return false;
}

bool counted_records(const Plugin& p, const char* function, const void* data, std::int64_t count,
                     std::size_t record_size, std::int64_t limit) {
    if (count == 0) return true;
    if (count < 0) {
        log_refused_count(p, function, count, "negative",
                          "pass the number of records the array holds, 0 for none");
        return false;
    }
    if (count > limit) {
        log_refused_count(p, function, count, ("at most " + std::to_string(limit)).c_str(),
                          ("pass at most " + std::to_string(limit) + " records").c_str());
        return false;
    }
    if (data == nullptr) {
        log_refused_count(p, function, count, "no array", "pass the array, or a count of 0 with a null one");
        return false;
    }
    const auto n = static_cast<std::uint64_t>(count);
    if (record_size != 0 && n > std::numeric_limits<std::uint64_t>::max() / record_size) {
        log_refused_count(p, function, count, "too many bytes");
        return false;
    }
    if (!readable_memory(data, n * record_size)) {
        log_refused_count(p, function, count, "past the memory of the program");
        return false;
    }
    return true;
}

} // namespace plugin
