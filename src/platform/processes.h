// Starting other programs, the shell's "open", system error texts and the state
// of the modifier keys. Programs are always started from an argument vector,
// never through a shell, so no text can change what is run.
#pragma once

#include "platform/unicode_string.h"

#include <functional>
#include <string>
#include <vector>

// Starts arguments[0] (looked up in PATH when it holds no '/') with the rest as
// its arguments, in a session of its own, with the caller's environment and
// folder. With wait, waits without limit and stores the exit code (128 + the
// signal number when a signal ended it) when exit_code is given. False when the
// program cannot be started; exit_code is then untouched. A program not waited
// for is reaped later, by the next call. Any thread.
bool run_process(const std::vector<UnicodeString>& arguments, int* exit_code, bool wait);
// run_process(arguments, none, false).
bool start_process(const std::vector<UnicodeString>& arguments);

// Splits a Windows-style command line into arguments (blanks separate; double
// quotes group; 2n backslashes before a quote give n and the quote delimits,
// 2n + 1 give n and a literal quote), for callers that hold one line of text.
std::vector<UnicodeString> command_line_arguments(const UnicodeString& command_line);

// Hands a path or address to the desktop's default handler (xdg-open, as one
// argument; a leading '-' is kept from being read as an option). True when
// xdg-open was started. Callers passing addresses from outside check the scheme.
bool open_in_shell(const UnicodeString& path_or_address);

// The system's message for an errno code in the user's language, with "code: "
// first when with_code; the empty text when the system has none.
UnicodeString system_error_text(int code, bool with_code);
// system_error_text(errno, with_code).
UnicodeString last_error_text(bool with_code);

// The processors this process may run on: its affinity mask, as taskset sets it, and no more than
// a CPU quota of its control group leaves it (a container started with --cpus=2 on a large host
// keeps every processor in its mask but gets the time of two); at least 1. Any thread.
unsigned usable_processor_count();
// The processors of this process's affinity mask alone (the machine's when the mask cannot be read);
// at least 1. Any thread.
unsigned affinity_processor_count();

// The processors a CPU quota leaves a process, rounded up; 0 when no quota is set or none can be
// read. root is where the control groups are mounted ("/sys/fs/cgroup"), self_cgroup the text of
// /proc/self/cgroup: a cgroup v2 group's cpu.max ("max 100000" or "200000 100000") and a v1 cpu
// group's cpu.cfs_quota_us over cpu.cfs_period_us, at the group and each group above it, the
// tightest counting. Any thread.
unsigned cpu_quota_processors(const std::string& root, const std::string& self_cgroup);

// Runs body(t) for t = 0 .. count - 1 on threads of their own (kept worker threads, see
// worker_threads.h), body(0) on the calling thread, and returns when all that began have ended. The
// bodies take their work by index, so a thread that cannot be started is left out and its share
// falls to the others; so is one that has not begun when body(0) has returned and the begun ones
// have ended (Helper_Threads).
void run_on_threads(unsigned count, const std::function<void(unsigned)>& body);

// Always false: the program is never a 32-bit one on a 64-bit system here.
bool is_wow64();

// The modifier keys as the installed query reports them (the user-interface layer
// installs one; without it no key is down).
inline constexpr unsigned modifier_ctrl = 1;
inline constexpr unsigned modifier_shift = 2;
inline constexpr unsigned modifier_alt = 4;
void install_modifier_key_query(std::function<unsigned()> query);
bool is_ctrl_down();
bool is_shift_down();
bool is_alt_down();
