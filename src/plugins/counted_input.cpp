#include "plugins/detail/counted_input.h"

#include "platform/dynamic_library.h"
#include "platform/fatal_signals.h"
#include "plugins/Ifc_plugin.h"
#include "plugins/detail/api_calls.h"
#include "services/Error_report.h"

#include <pthread.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

namespace plugin {

std::size_t first_lone_surrogate(const char16_t* text) {
    if (text == nullptr) return std::u16string_view::npos;
    for (std::size_t i = 0; text[i] != 0; ++i) {
        const char16_t c = text[i];
        if (c < 0xD800 || c > 0xDFFF) continue;
        // A high surrogate followed by a low one is a pair; anything else is alone.
        if (c <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            ++i;
            continue;
        }
        return i;
    }
    return std::u16string_view::npos;
}

namespace {

// Why a UTF-16 text is refused for a lone surrogate ("a text that is not UTF-16 from code unit
// 3 (a lone surrogate)"), prefixed by lead; empty when the text is well-formed.
std::string lone_surrogate_refusal(const char16_t* text, const std::string& lead) {
    const std::size_t bad = first_lone_surrogate(text);
    if (bad == std::u16string_view::npos) return {};
    return lead + "a text that is not UTF-16 from code unit " + std::to_string(bad) + " (a lone surrogate)";
}

constexpr const char* utf16_advice = "pass texts as UTF-16, a surrogate only as half of a pair";

// The top of this thread's stack (its highest address), found once per thread; 0 where unknown.
std::uintptr_t stack_top() noexcept {
    constinit thread_local std::uintptr_t top = 0;
    constinit thread_local bool asked = false;
    if (!asked) {
        asked = true;
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            void* low = nullptr;
            std::size_t size = 0;
            if (pthread_attr_getstack(&attributes, &low, &size) == 0 && low != nullptr)
                top = reinterpret_cast<std::uintptr_t>(low) + size;
            pthread_attr_destroy(&attributes);
        }
    }
    return top;
}

// True when [start, start + bytes) lies between this function's frame and the top of this
// thread's stack: the frames of its callers, which are mapped and writable while they run.
[[gnu::noinline]] bool on_the_stack_above_here(std::uintptr_t start, std::uint64_t bytes) noexcept {
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    const std::uintptr_t top = stack_top();
    return top != 0 && start >= here && start < top && bytes <= top - start;
}

// Asks the kernel to copy one byte of every page of [data, data + bytes), up to 1024 pages
// a call: from each page into a sink (readable: nothing of data is written) or onto
// itself (writable, as the local side of the copy). The kernel copies up to the first page it cannot read or
// write and answers with a short count.
bool pages_answer(const void* data, std::uint64_t bytes, bool writable) {
    if (bytes == 0) return true;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    if (data == nullptr || bytes > std::numeric_limits<std::uintptr_t>::max() - start) return false;
    // Most records a plug-in hands over live in its caller's frames, on this thread's stack above
    // this frame: mapped and writable, and no call to the kernel needed for them.
    if (on_the_stack_above_here(start, bytes)) return true;
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t last = start + bytes - 1;
    char sink[1024];
    // Filled before use, as far as each call to the kernel reaches (not cleared: 32 KiB a call).
    std::array<iovec, 1024> local, remote;
    std::uintptr_t at = start;
    bool more = true;
    while (more) {
        std::size_t n = 0;
        while (more && n < remote.size()) {
            // A byte copied onto itself keeps its value, but is written all the same: the
            // callers ask only for bytes the viewer writes next (a write of another thread
            // between the kernel's read and write would be lost anywhere else).
            local[n] = {writable ? reinterpret_cast<void*>(at) : &sink[n], 1};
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

} // namespace

bool readable_memory(const void* data, std::uint64_t bytes) {
    return pages_answer(data, bytes, false);
}

bool writable_memory(void* data, std::uint64_t bytes) {
    // The write probe copies a byte of each page onto itself, and the pages before one the
    // program cannot reach are no more the viewer's to write than that one (the call is
    // refused; a copy onto itself there loses another thread's write): bytes across pages are
    // asked readable throughout first. Within one page the probe's byte is written only when
    // the page may be written, and the bytes are then written in any case.
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const bool one_page =
        bytes != 0 && bytes <= page && (start & ~(page - 1)) == ((start + bytes - 1) & ~(page - 1));
    return (one_page || pages_answer(data, bytes, false)) && pages_answer(data, bytes, true);
}

namespace {

// The text's code units page by page: each page asked for before it is read.
template <typename C> bool text_ends_in_readable_memory(const C* text) {
    if (text == nullptr) return true;
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const C* at = text;
    for (;;) {
        const auto address = reinterpret_cast<std::uintptr_t>(at);
        // The code units up to the page's end (one unit that straddles it counts whole).
        const std::uintptr_t page_end = (address & ~(page - 1)) + page;
        const std::uintptr_t units = std::max<std::uintptr_t>(1, (page_end - address) / sizeof(C));
        if (page_end == 0 || !readable_memory(at, units * sizeof(C))) return false;
        for (std::uintptr_t i = 0; i < units; ++i)
            if (at[i] == 0) return true;
        at += units;
    }
}

} // namespace

bool readable_text(const char16_t* text) {
    return text_ends_in_readable_memory(text);
}

bool texts_end(const char* function, std::initializer_list<const char16_t*> texts) {
    PluginContainer* host = is_plugin_main_thread() ? api_host() : nullptr;
    if (!std::all_of(texts.begin(), texts.end(), [](const char16_t* t) { return readable_text(t); })) {
        if (host != nullptr)
            log_refused_call(*host, function, "a text that runs into memory the program cannot read",
                             "end every text with a 0 code unit");
        return false;
    }
    // A path or a name with a lone surrogate named another file (its replacement character).
    for (const char16_t* t : texts) {
        const std::string why = lone_surrogate_refusal(t, "");
        if (why.empty()) continue;
        if (host != nullptr) log_refused_call(*host, function, why.c_str(), utf16_advice);
        return false;
    }
    return true;
}

bool readable_text(const char* text) {
    return text_ends_in_readable_memory(text);
}

constinit thread_local const void* carried_caller = nullptr;
constinit thread_local int carried_depth = 0;

namespace {

// So many refusals of one plug-in reach standard error; the action log keeps all.
constexpr std::int32_t refusals_shown = 20;

// The kinds of handle refusal told once for each plug-in on standard error.
constexpr const char* handle_not_given_out = "not given out";
constexpr const char* handle_of_another_plugin = "another plug-in's";

// The loaded plug-in whose code made the running call: the module that holds the
// address the export returns to (or, for a call carried from another thread, the
// address that thread's call returns to), else the plug-in whose event runs.
const Plugin* calling_plugin(const PluginContainer& host) {
    for (const void* address : {last_plugin_call.caller, carried_caller})
        if (const Plugin* p = address != nullptr
                                  ? plugin_with_code_at(host, reinterpret_cast<std::uintptr_t>(address))
                                  : nullptr)
            return p;
    const char16_t* running = current_plugin_name.load();
    for (const Plugin* p : host.loaded())
        if (running != nullptr && p->file_name == UnicodeString(running)) return p;
    return nullptr;
}

std::string pointer_text(const void* pointer) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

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
    if (const Plugin* p = calling_plugin(host)) return log_refused_count(*p, function, count, why, advice);
    const std::string line =
        std::string(function) + " count " + std::to_string(count) + " (" + why + "): " + advice;
    log_user_action(u"plugin call refused\t", UnicodeString::from_utf8(line));
    std::fprintf(stderr, "Tessaline: a plug-in's call refused: %s\n", line.c_str());
}

void log_refused_call(const Plugin& p, const char* function, const char* why, const char* advice) {
    log_refusal(p, std::string(function) + " (" + why + "): " + advice);
}

bool finite_numbers(const Plugin& p, const char* function, const double* values, std::size_t count,
                    const char* advice) {
    if (std::all_of(values, values + count, [](double v) { return std::isfinite(v); })) return true;
    log_refused_call(p, function, "a number that is not finite", advice);
    return false;
}

void log_refused_call(const PluginContainer& host, const char* function, const char* why,
                      const char* advice) {
    if (const Plugin* p = calling_plugin(host)) return log_refused_call(*p, function, why, advice);
    const std::string line = std::string(function) + " (" + why + "): " + advice;
    log_user_action(u"plugin call refused\t", UnicodeString::from_utf8(line));
    std::fprintf(stderr, "Tessaline: a plug-in's call refused: %s\n", line.c_str());
}

void report_foreign_handle(PluginContainer& host, const void* handle, const char* function) {
    if (function == nullptr) function = last_plugin_call.function;
    const std::string name = function != nullptr ? function : "a viewer function";
    // Every such call goes into the action log, as every other refused call does; standard
    // error hears of it once for each plug-in (the first function named), so that a plug-in
    // that loops with such a handle does not fill it.
    const std::string line = name + " (the handle " + pointer_text(handle) +
                             ", which the viewer did not give out): pass the handle the plug-in's "
                             "on_plugin_load received";
    const Plugin* caller = calling_plugin(host);
    log_user_action(u"plugin call refused\t",
                    (caller != nullptr ? caller->file_name + u": " : UnicodeString()) +
                        UnicodeString::from_utf8(line));
    const std::string teller = caller != nullptr ? caller->file_name.to_utf8() : std::string();
    if (!host.foreign_handle_reports.insert(teller + "\n" + handle_not_given_out).second) return;
    std::fprintf(stderr,
                 "Tessaline: %s%s%scalled %s with the handle %p, which the viewer did not give out: the call "
                 "does nothing and answers 0; pass the handle the plug-in's on_plugin_load received (further "
                 "calls with a handle not given out are in the action log only)\n",
                 caller != nullptr ? "plug-in " : "a plug-in ", teller.c_str(), caller != nullptr ? " " : "",
                 name.c_str(), handle);
}

namespace {

// Whether the running call came from the code of a loaded plug-in other than p
// (which is then told in the log as every refused call is, when tell).
bool called_by_another_plugin(PluginContainer& host, const Plugin& p, bool tell) {
    // A carried call runs the export again here: its own return address is the
    // program's, the plug-in's is the one the other thread's call returns to.
    const void* address = carried_caller != nullptr && last_plugin_call.running == carried_depth
                              ? carried_caller
                              : last_plugin_call.caller;
    if (address == nullptr) return false;
    const Plugin* caller = plugin_with_code_at(host, reinterpret_cast<std::uintptr_t>(address));
    if (caller == nullptr || caller == &p) return false;
    if (!tell) return true;
    const char* function =
        last_plugin_call.function != nullptr ? last_plugin_call.function : "a viewer function";
    const std::string line = std::string(function) + " (the handle of " + p.file_name.to_utf8() +
                             ", another plug-in): pass the handle this plug-in's on_plugin_load received";
    // The action log hears of every such call; standard error once for each calling plug-in
    // (among its first refused calls), so that a plug-in looping with the handle does not fill it.
    log_user_action(u"plugin call refused\t", caller->file_name + u": " + UnicodeString::from_utf8(line));
    const std::string kind = caller->file_name.to_utf8() + "\n" + handle_of_another_plugin;
    if (host.foreign_handle_reports.insert(kind).second && caller->refusals_reported < refusals_shown) {
        std::fprintf(
            stderr,
            "Tessaline: plug-in %s: call refused: %s (further calls with another plug-in's handle are in "
            "the action log only)\n",
            caller->file_name.to_utf8().c_str(), line.c_str());
        ++caller->refusals_reported;
    }
    return true;
}

} // namespace

namespace {

// The exports a plug-in may still call while it unloads, sorted. reset_timer answers by itself
// then: stopping is silent, starting is told. (A message to another plug-in is not among them:
// the plug-ins' events are held back from the start of the unload, so none would hear it.)
constexpr std::array<std::string_view, 17> unload_answered_calls{
    "delete_solid",      "get_language",           "get_plugin_status",    "get_plugin_status2",
    "get_solid_area",    "get_solid_center_point", "get_solid_volume",     "get_text",
    "get_text_global",   "http_end_request",       "http_get_error",       "http_get_error_size",
    "http_get_response", "http_get_response_size", "http_get_status_code", "http_ok",
    "reset_timer",
};
static_assert(std::is_sorted(unload_answered_calls.begin(), unload_answered_calls.end()));

constexpr const char* unload_advice =
    "the program is ending: only the plug-in's own texts, timers, HTTP requests and solids are read "
    "or freed now; do the rest before (on_main_form_close, on_model_clear)";

} // namespace

bool answered_while_unloading(const char* function) {
    return function != nullptr && std::binary_search(unload_answered_calls.begin(),
                                                     unload_answered_calls.end(), std::string_view(function));
}

std::span<const std::string_view> calls_answered_while_unloading() {
    return unload_answered_calls;
}

bool refused_while_unloading(const PluginContainer* host, const char* function) {
    if (host == nullptr || !host->unloading() || answered_while_unloading(function)) return false;
    const char* name = function != nullptr ? function : "a viewer function";
    if (is_plugin_main_thread()) {
        log_refused_call(*host, name, "while the plug-ins unload", unload_advice);
        return true;
    }
    constexpr int thread_refusals_shown = 20;
    static std::atomic<int> thread_refusals{0};
    if (thread_refusals.fetch_add(1) < thread_refusals_shown)
        std::fprintf(stderr,
                     "Tessaline: a plug-in's call refused on a thread of its own: %s (while the plug-ins "
                     "unload): %s\n",
                     name, unload_advice);
    return true;
}

const Plugin* plugin_with_code_at(const PluginContainer& host, std::uintptr_t address) {
    for (const Plugin* p : host.loaded())
        for (const Code_Range& r : p->code)
            if (address >= r.first && address < r.end) return p;
    return nullptr;
}

Plugin* known_plugin(PluginContainer* host, PluginHolder* handle) {
    if (host == nullptr) return nullptr;
    Plugin* p = host->get_plugin(handle);
    // Off the GUI thread (the few exports that serve any thread there), refused
    // without a word, as a handle not given out is.
    const bool gui_thread = is_plugin_main_thread();
    if (p == nullptr && gui_thread) report_foreign_handle(*host, handle);
    if (p != nullptr && called_by_another_plugin(*host, *p, gui_thread)) return nullptr;
    // The export's name is the running call's mark (Plugin_Call_Scope).
    if (p != nullptr && refused_while_unloading(host, last_plugin_call.function)) return nullptr;
    return p;
}

bool list_room(const Plugin& p, const char* function, void* out, std::int64_t max, std::size_t record_size) {
    if (out == nullptr || max == 0) return true;
    if (max < 0) {
        log_refused_count(
            p, function, max, "negative",
            "pass the number of records the array has room for, or a null array for the list's length");
        return false;
    }
    // The claimed room is only read: what lies past the records the list fills is not the
    // viewer's to write (another thread of the plug-in may be writing it).
    const auto room = static_cast<std::uint64_t>(max);
    if (room > std::numeric_limits<std::uint64_t>::max() / std::max<std::size_t>(record_size, 1) ||
        !readable_memory(out, room * record_size)) {
        log_refused_count(p, function, max, "room past the memory of the program",
                          "pass the number of records the array has room for, or a null array for the "
                          "list's length");
        return false;
    }
    return true;
}

bool filled_room(const Plugin& p, const char* function, void* out, std::int64_t max, std::uint64_t filled,
                 std::size_t record_size) {
    if (out == nullptr || max <= 0 || filled == 0) return true;
    const std::uint64_t n = std::min<std::uint64_t>(filled, static_cast<std::uint64_t>(max));
    if (writable_memory(out, n * record_size)) return true;
    log_refused_count(p, function, max, "room past the memory of the program",
                      "pass the number of records the array has room for, or a null array for the "
                      "list's length");
    return false;
}

bool Record_Filling::next(std::int64_t index) {
    if (refused_) return false;
    if (out_ == nullptr || index < 0 || index >= max_) return true;
    const std::uintptr_t start =
        reinterpret_cast<std::uintptr_t>(out_) + static_cast<std::uintptr_t>(index) * record_size_;
    const std::uintptr_t end = start + record_size_;
    if (end <= asked_end_) return true;
    const std::uintptr_t from = std::max(start, asked_end_);
    if (!writable_memory(reinterpret_cast<void*>(from), end - from)) {
        refused_ = true;
        log_refused_count(p_, function_, max_, "room past the memory of the program",
                          "pass the number of records the array has room for, or a null array for the "
                          "list's length");
        return false;
    }
    // Protection is a page's: the rest of the last page asked is known.
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    asked_end_ = ((end - 1) & ~(page - 1)) + page;
    return true;
}

std::string counted_noun(std::int64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

bool state_room(const Plugin& p, const char* function, void* out, std::int64_t size, std::uint64_t bytes) {
    if (out == nullptr) return true;
    if (size < 0 || static_cast<std::uint64_t>(size) < bytes) {
        const std::string why = size < 0
                                    ? std::string("negative")
                                    : "shorter than the state's " +
                                          counted_noun(static_cast<std::int64_t>(bytes), "byte", "bytes");
        log_refused_count(p, function, size, why.c_str(),
                          "pass the size the call with a null buffer answered, and a buffer that long");
        return false;
    }
    return output_room(p, function, out, bytes, 1);
}

bool output_room(const Plugin& p, const char* function, void* out, std::uint64_t count,
                 std::size_t record_size) {
    if (out == nullptr || count == 0) return true;
    if (record_size != 0 && count > std::numeric_limits<std::uint64_t>::max() / record_size) {
        log_refused_count(p, function, static_cast<std::int64_t>(std::min<std::uint64_t>(count, INT64_MAX)),
                          "too many bytes", "pass the number of records the array has room for");
        return false;
    }
    if (!writable_memory(out, count * record_size)) {
        log_refused_count(p, function, static_cast<std::int64_t>(std::min<std::uint64_t>(count, INT64_MAX)),
                          "room past the memory of the program",
                          "pass the number of records the array has room for, or a null array for the "
                          "list's length");
        return false;
    }
    return true;
}

namespace {

bool counted_named_records(const Plugin& p, const char* function, const char* array, const void* data,
                           std::int64_t count, std::size_t record_size, std::int64_t limit) {
    if (count == 0) return true;
    // A size of bytes (a model's text, a state, a picture) is told as one: its author passes a
    // buffer, not an array of records.
    const bool bytes = record_size == 1;
    if (count < 0) {
        log_refused_count(p, function, count, "negative",
                          bytes ? "pass the number of bytes the buffer holds, 0 for none"
                                : "pass the number of records the array holds, 0 for none");
        return false;
    }
    if (count > limit) {
        log_refused_count(p, function, count, ("at most " + std::to_string(limit)).c_str(),
                          ("pass at most " + counted_noun(limit, "record", "records")).c_str());
        return false;
    }
    if (data == nullptr) {
        const std::string advice = array != nullptr ? "pass " + std::string(array) + ", or a count of 0"
                                   : bytes ? std::string("pass the buffer, or a size of 0 with a null one")
                                           : std::string("pass the array, or a count of 0 with a null one");
        log_refused_count(p, function, count, "no array", advice.c_str());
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

// The offset of the first byte that does not belong to well-formed UTF-8 (RFC 3629: no overlong
// forms, no surrogates, nothing past U+10FFFF), or npos when the whole text is UTF-8.
std::size_t first_bad_utf8_byte(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (c < 0x80)
            length = 1;
        else if (c >= 0xC2 && c <= 0xDF)
            length = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else
            return i;
        if (length > text.size() - i) return i;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return i;
        }
        i += length;
    }
    return std::string_view::npos;
}

} // namespace

bool text_parameter_ends(const Plugin& p, const char* function, const char16_t* text) {
    if (!readable_text(text)) {
        log_refused_call(p, function, "a text that runs into memory the program cannot read",
                         "end every text with a 0 code unit");
        return false;
    }
    // A lone surrogate was shown as a replacement character, and named nothing the viewer holds:
    // refused as an 8-bit text that is not UTF-8 is.
    const std::string why = lone_surrogate_refusal(text, "");
    if (why.empty()) return true;
    log_refused_call(p, function, why.c_str(), utf16_advice);
    return false;
}

bool text_parameter_ends(const Plugin& p, const char* function, const char* text) {
    if (!readable_text(text)) {
        log_refused_call(p, function, "a text that runs into memory the program cannot read",
                         "end every text with a 0 byte");
        return false;
    }
    // The 8-bit texts are UTF-8 (a GlobalId, a control's name, a text key): other bytes were
    // read as some other character set, and named nothing the viewer holds.
    if (text == nullptr) return true;
    const std::size_t bad = first_bad_utf8_byte(text);
    if (bad == std::string_view::npos) return true;
    const std::string why = "a text that is not UTF-8 from byte " + std::to_string(bad);
    log_refused_call(p, function, why.c_str(), "pass 8-bit texts as UTF-8");
    return false;
}

bool readable_record(const Plugin& p, const char* function, const void* record, std::size_t bytes) {
    if (record == nullptr || readable_memory(record, bytes)) return true;
    log_refused_call(p, function, "a record that runs into memory the program cannot read",
                     "pass a whole record");
    return false;
}

bool record_given(const Plugin& p, const char* function, const void* record, const char* thing,
                  const char* advice) {
    if (record != nullptr) return true;
    log_refused_call(p, function, (std::string("no ") + thing).c_str(), advice);
    return false;
}

namespace {

// Whether the page of each of the n addresses (at most 16) may be read: one byte of each copied
// into a sink by one call of the kernel.
bool pages_of_readable(const std::uintptr_t* addresses, std::size_t n) {
    char sink[16];
    std::array<iovec, 16> local{}, remote{};
    if (n > remote.size()) return false;
    for (std::size_t i = 0; i < n; ++i) {
        local[i] = {&sink[i], 1};
        remote[i] = {reinterpret_cast<void*>(addresses[i]), 1};
    }
    ssize_t got;
    do {
        got = process_vm_readv(getpid(), local.data(), n, remote.data(), n, 0);
    } while (got < 0 && errno == EINTR);
    return got == static_cast<ssize_t>(n);
}

// Whether the text's 0 lies on the page it starts on, that page known to be readable: the code
// units wholly on it are read; false when none of them is 0 (the text goes on, or a unit straddles
// the page's end).
template <typename C> bool ends_on_its_first_page(const C* text) {
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto address = reinterpret_cast<std::uintptr_t>(text);
    const std::uintptr_t units = ((address & ~(page - 1)) + page - address) / sizeof(C);
    for (std::uintptr_t i = 0; i < units; ++i)
        if (text[i] == 0) return true;
    return false;
}

bool record_text_ends(const Record_Text& t) {
    return t.wide != nullptr ? readable_text(t.wide) : readable_text(t.narrow);
}

} // namespace

bool record_texts_end(const Plugin& p, const char* function, std::initializer_list<Record_Text> texts) {
    // The first page of every text is asked in one call of the kernel, and most texts end there: a
    // call for each text doubled what a property lookup with a set and a property name cost. A
    // text that runs on past its first page is followed page by page as a text parameter is.
    std::array<std::uintptr_t, 16> starts{};
    bool first_pages = false;
    if (texts.size() <= starts.size()) {
        std::size_t n = 0;
        for (const Record_Text& t : texts)
            if (const void* start = t.wide != nullptr ? static_cast<const void*>(t.wide) : t.narrow)
                starts[n++] = reinterpret_cast<std::uintptr_t>(start);
        first_pages = pages_of_readable(starts.data(), n);
    }
    for (const Record_Text& t : texts) {
        if (first_pages && (t.wide != nullptr     ? ends_on_its_first_page(t.wide)
                            : t.narrow != nullptr ? ends_on_its_first_page(t.narrow)
                                                  : true))
            continue;
        if (record_text_ends(t)) continue;
        const std::string why =
            "the record's " + std::string(t.field) + ", a text that runs into memory the program cannot read";
        log_refused_call(p, function, why.c_str(),
                         t.wide != nullptr ? "end every text with a 0 code unit"
                                           : "end every text with a 0 byte");
        return false;
    }
    // A record's 8-bit texts (a unit) are UTF-8, as the text parameters are: a Latin-1 unit went
    // into the model as a character nobody wrote. Its UTF-16 texts hold no lone surrogate.
    for (const Record_Text& t : texts) {
        if (t.wide != nullptr) {
            const std::string why =
                lone_surrogate_refusal(t.wide, "the record's " + std::string(t.field) + ", ");
            if (why.empty()) continue;
            log_refused_call(p, function, why.c_str(), utf16_advice);
            return false;
        }
        if (t.narrow == nullptr) continue;
        const std::size_t bad = first_bad_utf8_byte(t.narrow);
        if (bad == std::string_view::npos) continue;
        const std::string why = "the record's " + std::string(t.field) +
                                ", a text that is not UTF-8 from byte " + std::to_string(bad);
        log_refused_call(p, function, why.c_str(), "pass 8-bit texts as UTF-8");
        return false;
    }
    return true;
}

bool writable_record(const Plugin& p, const char* function, const char* what, void* out, std::size_t bytes) {
    if (out == nullptr || writable_memory(out, bytes)) return true;
    log_refused_call(p, function, ("memory the program cannot write for " + std::string(what)).c_str(),
                     "pass room for the whole record, in memory the plug-in may write");
    return false;
}

bool counted_records(const Plugin& p, const char* function, const void* data, std::int64_t count,
                     std::size_t record_size, std::int64_t limit) {
    return counted_named_records(p, function, nullptr, data, count, record_size, limit);
}

bool counted_array(const Plugin& p, const char* function, const char* array, const void* data,
                   std::int64_t count, std::size_t record_size) {
    return counted_named_records(p, function, array, data, count, record_size,
                                 std::numeric_limits<std::int64_t>::max());
}

} // namespace plugin
