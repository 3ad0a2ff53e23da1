// The counts plug-ins pass with their arrays, checked before the host reads or
// writes a single record: a count the host can tell is wrong (negative, above
// what the host allows, or reaching past the memory the process has) is refused
// with the function's error answer and a line in the action log that names the
// plug-in. A pointer that lies within readable memory cannot be told from a
// true one; a count that runs past it can.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <span>
#include <string>
#include <string_view>

namespace plugin {

class Plugin;
class PluginContainer;
class PluginHolder;

// Whether every byte of [data, data + bytes) lies in memory this process may
// read (no bytes: always). Asks the kernel, so that an unmapped page is an
// answer, not a fault. Any thread.
bool readable_memory(const void* data, std::uint64_t bytes);
// The same for memory this process may write (a read-only page is no room). The
// kernel copies one byte of each page onto itself, once every byte is known to be
// readable (memory that runs into a page the process cannot reach is not touched): ask
// only for bytes about to be written.
bool writable_memory(void* data, std::uint64_t bytes);

// Whether the text at text (null: true) ends with its 0 in memory this process
// may read: a text that runs into a page the process cannot read (no 0 before
// its end) cannot be read to its end. Asks the kernel once for each page the
// text touches. Any thread.
bool readable_text(const char16_t* text);
bool readable_text(const char* text);
// Whether every one of texts is readable to its 0 and holds no lone surrogate (null passes: the
// function answers for it); a text that is not is logged for function on the GUI thread (the
// calls from other threads are refused without a word). Any thread.
bool texts_end(const char* function, std::initializer_list<const char16_t*> texts);
// The offset of the first lone surrogate of text (a high one not followed by a low one, or a
// low one alone), npos when there is none or text is null. text ends with its 0 (readable_text).
std::size_t first_lone_surrogate(const char16_t* text);

// True when the record of bytes bytes at record (null: true, the function answers for a
// null record as it would) lies in memory the program may read; otherwise logs the refused
// call ("<function> (a record that runs into memory the program cannot read): pass ...")
// and answers false. For every record a plug-in passes by pointer.
bool readable_record(const Plugin& p, const char* function, const void* record, std::size_t bytes);
template <typename T> bool readable_record(const Plugin& p, const char* function, const T* record) {
    return readable_record(p, function, static_cast<const void*>(record), sizeof(T));
}

// True when record is not null; otherwise logs the refused call ("<function> (no <thing>):
// <advice>") and answers false. For the records an export without an answer reads or fills: a
// null one did nothing without a word. GUI thread.
bool record_given(const Plugin& p, const char* function, const void* record, const char* thing,
                  const char* advice);

// One text field of a record a plug-in passed by pointer: the field's name for the log line,
// and its text (UTF-16 or 8-bit, null for none).
struct Record_Text {
    Record_Text(const char* field_name, const char16_t* text) : field(field_name), wide(text) {}
    Record_Text(const char* field_name, const char* text) : field(field_name), narrow(text) {}
    const char* field;
    const char16_t* wide = nullptr;
    const char* narrow = nullptr;
};

// True when every text of a record (null ones pass) ends with its 0 in memory the program may
// read; otherwise logs the first that does not ("<function> (the record's <field>, a text that
// runs into memory the program cannot read): end every text with a 0 ...") and answers false,
// the export then answering its error. Asked after readable_record passed the record itself.
// GUI thread.
bool record_texts_end(const Plugin& p, const char* function, std::initializer_list<Record_Text> texts);

// True when the record of bytes bytes an export fills at out (null: true, the export answers
// for a null output as it would) lies in memory the program may write; otherwise logs the
// refused call ("<function> (memory the program cannot write for <what>): pass room for the
// whole record ...") and answers false, and the export writes nothing and answers its error.
// The probe is the lists' (writable_memory, as filled_room asks): a byte of each page of the
// record copied onto itself, which is the plug-in's to be filled. For every record or value an
// export writes through a pointer. GUI thread.
bool writable_record(const Plugin& p, const char* function, const char* what, void* out, std::size_t bytes);
template <typename T> bool writable_record(const Plugin& p, const char* function, const char* what, T* out) {
    return writable_record(p, function, what, static_cast<void*>(out), sizeof(T));
}

// A count with its noun for a log line: "1 set", "0 sets", "2 sets" (one, many).
std::string counted_noun(std::int64_t count, const char* one, const char* many);

// Logs "plugin call refused" with the plug-in's file name, the function, the
// count, why and what to pass instead (advice; null: the count of the array's
// records), and writes the same to standard error for the plug-in's author (the
// first refusals of each plug-in). GUI thread.
void log_refused_count(const Plugin& p, const char* function, std::int64_t count, const char* why,
                       const char* advice = nullptr);

// The same for a call refused for when it was made rather than for a count:
// "<function> (<why>): <advice>".
void log_refused_call(const Plugin& p, const char* function, const char* why, const char* advice);

// Whether the count numbers a plug-in passed (points, offsets, normals) are all finite; a NaN or
// an infinity (a record left unset, a division by zero in the plug-in) is refused as
// "<function> (a number that is not finite): <advice>", and the caller changes nothing. GUI thread.
bool finite_numbers(const Plugin& p, const char* function, const double* values, std::size_t count,
                    const char* advice);

// A refused count of a function that takes no handle (the timers): the plug-in named
// is the one whose call or event is running (current_plugin_name), and without one the
// line names none. GUI thread.
void log_refused_count(const PluginContainer& host, const char* function, std::int64_t count, const char* why,
                       const char* advice);
// The same for a refused call of such a function that is not about a count.
void log_refused_call(const PluginContainer& host, const char* function, const char* why, const char* advice);

// A call with a handle the container did not give out (another plug-in's, a freed
// one, any other value): logged in the action log as a refused call, naming the
// plug-in whose code made it where that is known (the module holding the call's
// return address, else the plug-in whose event runs), and written to standard
// error once per function with what to pass instead. The function is the
// export's name (null: the GUI thread's last plug-in call). GUI thread.
void report_foreign_handle(PluginContainer& host, const void* handle, const char* function = nullptr);

// The plug-in of a handle the container gave out; null for any other handle,
// which is reported as above when the caller is the GUI thread. A handle of one
// plug-in passed from another loaded plug-in's code (the call's return address lies
// in that one's module) is refused too, and on the GUI thread logged under the
// caller's name; a call returning into the program (the viewer's own, or a plug-in's
// call in tail position) is let through.
// Once the plug-ins unload (PluginContainer::unloading) it is null also for every call but those
// answered_while_unloading names: refused_while_unloading tells it.
Plugin* known_plugin(PluginContainer* host, PluginHolder* handle);

// The loaded plug-in whose code lies at address; null for the program's own code.
const Plugin* plugin_with_code_at(const PluginContainer& host, std::uintptr_t address);

// Whether the export function (its name) is still answered once the plug-ins unload: a call that
// only reads or frees what the plug-in owns (its texts, its own timers, its HTTP requests, its
// solids), and a message to a plug-in still loaded. Any call that would make a window, a timer,
// a thread or an archive, read or write a file, or reach the model or the main window (both
// going, the window's destructor unloads the plug-ins) is not. Any thread.
bool answered_while_unloading(const char* function);
// The names answered_while_unloading answers true for, sorted.
std::span<const std::string_view> calls_answered_while_unloading();
// True when host unloads its plug-ins and function is not answered then: the call is logged as
// "<function> (while the plug-ins unload): ..." naming the plug-in whose code made it (on the GUI
// thread in the action log and on standard error, as every refused call; on another thread on
// standard error, the first twenty), and the export answers its error value. Any thread.
bool refused_while_unloading(const PluginContainer* host, const char* function);

// While the GUI thread runs a call carried from another thread: the address in
// the plug-in's code that the other thread's call returns to (null otherwise), and
// the GUI thread's depth of calls (last_plugin_call.running) of the carried call.
extern constinit thread_local const void* carried_caller;
extern constinit thread_local int carried_depth;

// True when count records of record_size bytes at data may be read: count is
// 0 (data may then be null) or from 1 to limit with data readable throughout.
// Otherwise logs the refusal and answers false.
bool counted_records(const Plugin& p, const char* function, const void* data, std::int64_t count,
                     std::size_t record_size, std::int64_t limit = std::numeric_limits<std::int64_t>::max());
// The same for one of a function's several arrays of count records: a null one is refused
// with advice naming it ("pass the ids"), so that the author knows which of them was null.
bool counted_array(const Plugin& p, const char* function, const char* array, const void* data,
                   std::int64_t count, std::size_t record_size);

// True when a list export may write its list at out: a null array (the call
// asks for the list's length and max is not looked at), a max of 0, or a max of
// records of record_size bytes that lie in the memory of the program throughout
// (asked without writing a byte: the room past what the list fills is not the
// viewer's to write). A negative max, or room that runs past the memory of the
// program (a list longer than the array would be written into memory that is not
// there), is logged as a refused count; the export then answers 0. The export then
// asks filled_room for the records it writes, before it writes them.
bool list_room(const Plugin& p, const char* function, void* out, std::int64_t max, std::size_t record_size);
template <typename T> bool list_room(const Plugin& p, const char* function, T* out, std::int64_t max) {
    return list_room(p, function, static_cast<void*>(out), max, sizeof(T));
}

// True when the records a list export is about to write, min(filled, max) from out,
// lie in memory the program may write (a read-only array is no room); each page of
// them is asked by copying one of their bytes onto itself, a byte the export writes
// next in any case. Otherwise logged as list_room logs room past the memory of the
// program, and the export answers 0 with nothing written. Null out, max below 1 or
// no records: true.
bool filled_room(const Plugin& p, const char* function, void* out, std::int64_t max, std::uint64_t filled,
                 std::size_t record_size);
template <typename T>
bool filled_room(const Plugin& p, const char* function, T* out, std::int64_t max, std::uint64_t filled) {
    return filled_room(p, function, static_cast<void*>(out), max, filled, sizeof(T));
}

// For a list export that learns its list's length while it writes it: next(i) asks,
// just before record i is written, for the pages of that record not asked before (as
// filled_room does, so only bytes written next are touched); false (logged once, as
// filled_room logs) when one may not be written, and the export then stops and answers 0.
class Record_Filling {
public:
    Record_Filling(const Plugin& p, const char* function, void* out, std::int64_t max, std::size_t record_size)
        : p_(p), function_(function), out_(out), max_(max), record_size_(record_size) {}
    bool next(std::int64_t index);

private:
    const Plugin& p_;
    const char* function_;
    void* out_;
    std::int64_t max_;
    std::size_t record_size_;
    std::uintptr_t asked_end_ = 0;
    bool refused_ = false;
};

// True when count records of record_size bytes may be written at out (null or no
// records: true); otherwise logs the refused count and answers false. For the
// exports that write what they have into a buffer of a size the plug-in names.
bool output_room(const Plugin& p, const char* function, void* out, std::uint64_t count,
                 std::size_t record_size);

// True when a state of bytes bytes may be copied into the buffer at out of size
// bytes the plug-in names (a null buffer: true, nothing is copied). A size below
// the state's is refused as a count ("shorter than the state's 40 bytes", with
// what to pass) and answers false, as is room past the memory of the program.
// For the getters that copy a whole state or nothing.
bool state_room(const Plugin& p, const char* function, void* out, std::int64_t size, std::uint64_t bytes);

} // namespace plugin
