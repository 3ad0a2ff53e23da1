// The machine and process descriptions of an error report: the information block
// (labelled lines on the computer, user, system, memory and program) and the list
// of the process's loaded files and of the machine's processes. Read from /proc,
// uname, sysinfo and statvfs; a value that cannot be read is left empty and its
// line still written.
#pragma once

#include "platform/unicode_string.h"

#include <cstdint>

namespace kv_error_context {

// Notes the program's start, for the "program up time" line. Once, at set-up.
void initialize_system_info();
// The process described is pid (0 for the calling process): the report is put
// together by a reporter process while the failed one waits.
void add_system_info(UnicodeString& text, int pid = 0);
void add_modules_info(UnicodeString& text, int pid = 0);
// The host name, ".", and the domain (the "." stands also without a domain).
UnicodeString get_computer_name();
UnicodeString get_user_name();
// A duration as "1d 0h 0m 5s", "2h 0m 0s", "1m 30s", "59s" or "250ms".
UnicodeString time_to_str(std::uint64_t milliseconds);
// "%-20s : <value>\n".
UnicodeString info_line(const char* label, const UnicodeString& value);

} // namespace kv_error_context
