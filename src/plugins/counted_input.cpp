#include "plugins/detail/counted_input.h"

#include "plugins/Ifc_plugin.h"
#include "services/Error_report.h"

#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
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

void log_refused_count(const Plugin& p, const char* function, std::int64_t count, const char* why) {
    log_user_action(u"plugin call refused\t", p.file_name + u": " + UnicodeString::from_utf8(function) +
                                                  u" count " + UnicodeString::from_utf8(std::to_string(count)) +
                                                  u" (" + UnicodeString::from_utf8(why) + u")");
}

bool counted_records(const Plugin& p, const char* function, const void* data, std::int64_t count,
                     std::size_t record_size, std::int64_t limit) {
    if (count == 0) return true;
    if (count < 0) {
        log_refused_count(p, function, count, "negative");
        return false;
    }
    if (count > limit) {
        log_refused_count(p, function, count, ("at most " + std::to_string(limit)).c_str());
        return false;
    }
    if (data == nullptr) {
        log_refused_count(p, function, count, "no array");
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
