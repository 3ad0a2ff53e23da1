// The other threads of a crash report: each thread of the process is asked, by a
// signal of its own, to walk its own stack into storage set aside at set-up; the
// faulting thread waits for the answers a second at most and writes them, with
// each thread's name and its last call into the program's plug-in functions.
#pragma once

struct Plugin_Call_Mark;

namespace kv_error_context {

// At most this many threads are asked; the report counts the rest.
constexpr int max_reported_threads = 256;

// Takes the signal the threads are asked by. At set-up (GUI thread); false when
// no spare signal was left, and the report then lists the faulting thread only.
bool install_thread_stacks();

// Asks every thread but the calling one for its stack and writes what came back:
//   "thread <id> <name>\n", the last plug-in call line, then the frames as
//   write_stack writes them; or "thread <id> <name>: not answering...\n".
// Once per process (the report's thread); async-signal-safe, waits a second past
// the last answer and three at most, and a thread that faults while it answers
// is listed as not answering.
void write_other_thread_stacks(int fd);

// "last plug-in call    : <function> (<module>), returned|running\n" when the
// mark names a call (the module left out when the caller is the program's own
// code or of no known object); nothing otherwise. Async-signal-safe.
void write_plugin_call_line(int fd, const Plugin_Call_Mark& mark);

} // namespace kv_error_context
