/*
 * Builds the system part of a report as text, one labelled line per fact, from /proc, system calls
 * and the environment. A pid above 0 selects that process for the command line, run time, memory
 * and modules; any other value selects the calling process. A source that cannot be read does not
 * stop the rest of the text. The helpers use streams and allocate strings, so this is not code for
 * a signal handler.
 */
#include "crash64/kv_system_info.h"

#include "platform/version_info.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace kv_error_context {
namespace {

// Set during static initialisation already, so the run time has a sensible start even before
// initialize_system_info moves it.
std::chrono::steady_clock::time_point program_start = std::chrono::steady_clock::now();

// Reads in blocks to the end, since files in /proc do not report their size. The limit is tested
// between blocks and so rounds up: a limit of 256 can return 4096 bytes. A missing file gives an
// empty string.
std::string read_text_file(const char* path, std::size_t limit = 1 << 20) {
    std::ifstream in(path, std::ios::binary);
    std::string text;
    char buffer[4096];
    while (in && text.size() < limit) {
        in.read(buffer, sizeof buffer);
        // The last, short block sets the stream's fail state, but gcount still tells how many
        // bytes came and they are kept.
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    return text;
}

// The value after "key" and a separator in a file of "key<sep>value" lines.
std::string field_of(const std::string& text, const std::string& key, char separator) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // The key has to start the line, but a longer name that begins with it matches too. The
        // first matching line with a separator wins.
        if (line.rfind(key, 0) != 0) continue;
        // The search starts behind the key, so padding before the separator is passed over: "model
        // name", a tab and ": X" give "X".
        const auto at = line.find(separator, key.size());
        if (at == std::string::npos) continue;
        std::string value = line.substr(at + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.erase(0, 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

UnicodeString utf8(const std::string& s) {
    return UnicodeString::from_utf8(s);
}

UnicodeString mb_pair(unsigned long long free_bytes, unsigned long long total_bytes) {
    char text[96];
    // The shift by 20 divides by 1048576 and rounds down, so 3221225472 bytes show as 3072 and
    // anything below one megabyte as 0.
    std::snprintf(text, sizeof text, "%llu/%llu MB (free/total)", free_bytes >> 20, total_bytes >> 20);
    return UnicodeString::ascii(text);
}

std::string proc_path(int pid, const char* leaf) {
    return (pid > 0 ? "/proc/" + std::to_string(pid) : std::string("/proc/self")) + "/" + leaf;
}

// Milliseconds the process has run, from its start in clock ticks since boot.
std::uint64_t process_up_ms(int pid, std::uint64_t system_up_ms) {
    const std::string stat = read_text_file(proc_path(pid, "stat").c_str(), 8192);
    // The name in parentheses may contain blanks and parentheses itself, so fields are counted
    // from the last closing one.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream in(stat.substr(close + 2));
    std::string field;
    // After the name: state is field 3; the start time is field 22.
    for (int i = 3; i < 22 && in >> field; ++i) {
    }
    // The loop has passed the 19 fields from 3 to 21, so the next number is the start time.
    unsigned long long start_ticks = 0;
    if (!(in >> start_ticks)) return 0;
    const long hz = ::sysconf(_SC_CLK_TCK);
    // Multiplied before dividing to keep fractions of a second: 12345 ticks at 100 per second give
    // 123450 ms.
    const std::uint64_t start_ms = hz > 0 ? start_ticks * 1000 / static_cast<unsigned long long>(hz) : 0;
    // The system's up time comes in whole seconds, or as 0 when unknown, and can lie below the
    // start time; the unsigned difference would then wrap to a huge value.
    return system_up_ms > start_ms ? system_up_ms - start_ms : 0;
}

UnicodeString language_name() {
    // The first variable that is set and not empty wins, in the order the C library uses for
    // messages.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(variable); value && *value)
            return UnicodeString::from_utf8(value);
    return u"C";
}

} // namespace

void initialize_system_info() {
    program_start = std::chrono::steady_clock::now();
}

UnicodeString info_line(const char* label, const UnicodeString& value) {
    char head[64];
    // Pads the label to 20 characters so that the colons line up. The value is added outside the
    // buffer and may have any length.
    std::snprintf(head, sizeof head, "%-20s : ", label);
    return UnicodeString::ascii(head) + value + u"\n";
}

UnicodeString time_to_str(std::uint64_t ms) {
    const std::uint64_t seconds = ms / 1000;
    // Each unit is cut to what the next larger one leaves: 93784000 ms are 93784 s, shown as "1d
    // 2h 3m 4s". Smaller units stay even when zero, as in "1h 0m 0s"; milliseconds appear only
    // below one second.
    const unsigned long long d = seconds / 86400, h = seconds / 3600 % 24, m = seconds / 60 % 60,
                             s = seconds % 60;
    char text[64];
    if (d)
        std::snprintf(text, sizeof text, "%llud %lluh %llum %llus", d, h, m, s);
    else if (h)
        std::snprintf(text, sizeof text, "%lluh %llum %llus", h, m, s);
    else if (m)
        std::snprintf(text, sizeof text, "%llum %llus", m, s);
    else if (s)
        std::snprintf(text, sizeof text, "%llus", s);
    else
        std::snprintf(text, sizeof text, "%llums", static_cast<unsigned long long>(ms % 1000));
    return UnicodeString::ascii(text);
}

UnicodeString get_computer_name() {
    utsname u{};
    std::string name;
    if (::uname(&u) == 0) name = u.nodename;
    std::string domain = read_text_file("/proc/sys/kernel/domainname", 256);
    // The line end has to go first, or the comparison with the kernel's "(none)" for an unset
    // domain would fail.
    while (!domain.empty() && (domain.back() == '\n' || domain.back() == ' '))
        domain.pop_back();
    if (domain == "(none)") domain.clear();
    return utf8(name + "." + domain);
}

UnicodeString get_user_name() {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found)
        return utf8(found->pw_name);
    return UnicodeString::from_int(static_cast<long long>(::geteuid()));
}

void add_system_info(UnicodeString& text, int pid) {
    text += info_line("computer name", get_computer_name());
    UnicodeString user = get_user_name();
    if (::geteuid() == 0) user += u" <admin mode>";
    text += info_line("user name", user);
    const std::string os_release = read_text_file("/etc/os-release");
    utsname u{};
    std::string kernel;
    if (::uname(&u) == 0) kernel = std::string(u.sysname) + " " + u.release;
    std::string system = field_of(os_release, "PRETTY_NAME", '=');
    // The slash is put in only when a distribution name was found before it.
    if (!kernel.empty()) system += (system.empty() ? "" : " / ") + kernel;
    text += info_line("operating system", utf8(system));
    text += info_line("system language", language_name());
    struct sysinfo si {};
    const bool have_sysinfo = ::sysinfo(&si) == 0;
    const std::uint64_t system_up_ms = have_sysinfo ? static_cast<std::uint64_t>(si.uptime) * 1000 : 0;
    text += info_line("system up time", have_sysinfo ? time_to_str(system_up_ms) : UnicodeString());
    text +=
        info_line("processor", utf8(field_of(read_text_file("/proc/cpuinfo", 64 << 10), "model name", ':')));
    if (have_sysinfo) {
        // The kernel counts memory in units of mem_unit bytes; a 0 is taken as single bytes.
        const unsigned long long unit = si.mem_unit ? si.mem_unit : 1;
        text += info_line("physical memory", mb_pair((si.freeram + si.bufferram) * unit, si.totalram * unit));
        text += info_line("pagefile", mb_pair(si.freeswap * unit, si.totalswap * unit));
    } else {
        text += info_line("physical memory", {});
        text += info_line("pagefile", {});
    }
    struct statvfs disk {};
    if (::statvfs("/", &disk) == 0) {
        char free[64];
        // Counts the blocks open to ordinary users, not those reserved for root. The cast widens
        // the product to 64 bits, and the shift applies to the whole product.
        std::snprintf(free, sizeof free, "/ %llu MB",
                      static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize >> 20);
        text += info_line("free disk space", UnicodeString::ascii(free));
    }
    text += u"\n";
    std::string command = read_text_file(proc_path(pid, "cmdline").c_str(), 64 << 10);
    // The kernel separates arguments with zero bytes; as blanks they no longer show where an
    // argument with a blank of its own ends.
    for (char& c : command)
        if (c == '\0') c = ' ';
    while (!command.empty() && command.back() == ' ')
        command.pop_back();
    text += info_line("command line", utf8(command));
    const auto up = std::chrono::steady_clock::now() - program_start;
    // The steady clock start belongs to this process alone, so another process's run time is
    // worked out from its start ticks.
    const std::uint64_t up_ms =
        pid > 0
            ? process_up_ms(pid, system_up_ms)
            : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(up).count());
    text += info_line("program up time", time_to_str(up_ms));
    const std::string rss = field_of(read_text_file(proc_path(pid, "status").c_str()), "VmRSS", ':');
    char memory[64];
    // The field is in kB and the conversion stops at the blank: "204800 kB" gives 200 MB. A
    // missing field gives 0.
    std::snprintf(memory, sizeof memory, "%llu MB", std::strtoull(rss.c_str(), nullptr, 10) >> 10);
    text += info_line("allocated memory", UnicodeString::ascii(memory));
    // An exception here costs only the version's value; the line is still written and the text
    // goes on.
    try {
        VersionInfo& v = program_version();
        char version[64];
        std::snprintf(version, sizeof version, "%d.%d.%d.%d%s", v.major(), v.minor(), v.release(), v.build(),
                      v.is_prerelease() ? " alpha" : "");
        text += info_line("version", UnicodeString::ascii(version));
    } catch (...) {
        text += info_line("version", {});
    }
    text += info_line("build", u"release");
    text += info_line("instruction set", u"x64");
}

void add_modules_info(UnicodeString& text, int pid) {
    // The code mapped into the process (the program and its libraries), each file once, in the
    // order of their mappings. Data mappings stay out: fonts, caches and a mapped model would name
    // the user's files.
    std::istringstream maps(read_text_file(proc_path(pid, "maps").c_str(), 8 << 20));
    std::string line;
    std::set<std::string> seen;
    UnicodeString modules;
    while (std::getline(maps, line)) {
        const auto slash = line.find('/');
        const auto perms = line.find(' ');
        // The permissions follow the first blank, so in "r-xp" the x is three characters past it.
        // The length test keeps that index inside the line.
        if (slash == std::string::npos || perms == std::string::npos || perms + 4 > line.size() ||
            line[perms + 3] != 'x')
            continue;
        const std::string path = line.substr(slash);
        // The set only tells repeats apart; the order comes from the loop, as a set would sort the
        // paths.
        if (seen.insert(path).second) modules += utf8(path) + u"\n";
    }
    if (!modules.is_empty()) text += UnicodeString(u"\nmodules:\n") + modules;
    DIR* proc = ::opendir("/proc");
    if (!proc) return;
    UnicodeString processes;
    int listed = 0;
    while (const dirent* e = ::readdir(proc)) {
        // Names starting with a digit are processes. Past 1000 listed, the remaining entries are
        // read but skipped.
        if (e->d_name[0] < '0' || e->d_name[0] > '9' || listed >= 1000) continue;
        const std::string path = std::string("/proc/") + e->d_name + "/exe";
        char target[1024];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        // Kernel threads have no program file and other users' processes may refuse the link; both
        // are left out and do not count towards the 1000.
        if (n <= 0) continue;
        processes += utf8(std::string(target, static_cast<std::size_t>(n))) + u"\n";
        ++listed;
    }
    ::closedir(proc);
    if (!processes.is_empty()) text += UnicodeString(u"\nprocess list:\n") + processes;
}

} // namespace kv_error_context
