// The crash capture of the program: a fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT) on any thread, or a fatal error reported through handle_error, writes
// a short report file into the errors folder before the process ends. The
// report's texts are prepared ahead, on the GUI thread; when the fault comes, the
// handler only copies bytes out of fixed storage and calls the readers that the
// program registered, each of them async-signal-safe: nothing it does takes a
// lock or allocates.
#pragma once

#include "platform/unicode_string.h"

#include <functional>
#include <vector>

namespace kv_error_context {

// Writes a live part of the report to a file descriptor; called in signal
// context, so only async-signal-safe work (see platform/fatal_signals.h).
using Report_Writer = void (*)(int fd);

struct Report_Section {
    // Written as a line of its own before the section ("events from last to
    // first"); empty for none.
    const char* title;
    Report_Writer write;
};

struct RaportConfig {
    // Folder of the report files, created at set-up; ends with a delimiter.
    UnicodeString errors_folder;
    UnicodeString application_name = u"test_new_raport";
    // Adds the program's own lines to the report's information block. Called on
    // the GUI thread by initialize and prepare_report_texts, never in the fault
    // handler; the flag says the report runs on the main thread.
    std::function<void(UnicodeString& text, bool main_thread)> header_callback;
    // The live parts, in report order.
    std::vector<Report_Section> sections;
    // Unused here: every fault writes its file; kept so the command line's switch
    // keeps its place.
    bool log_all_exceptions = false;
    // The program started as the reporter after the report file is written
    // ("<program> -crash_report <file> <pid> [-lang <language>]"); the failed process waits for it a
    // while and then ends. Empty: the report file is all.
    UnicodeString reporter_program;
    // The language the program speaks, handed to the reporter after "-lang" so that it speaks
    // it too (the settings file may name another: a "-lang" start, or settings not yet
    // written). Empty: the reporter chooses as any start does.
    UnicodeString reporter_language;
};

// Installs the capture for the process; the calling thread is the main thread.
// map_file_name is accepted for the symbol table of the program and not used.
// GUI thread, once, before anything else of the program runs.
void initialize(const RaportConfig& config, const char16_t* map_file_name);
// The last step of the program: the calling thread becomes the main thread of
// the reports. The capture stays in place, so that a fault later in the
// shut-down is still reported.
void deinitialize();
// Runs the header callback again and keeps its text for the next report (after
// what the header names has changed). GUI thread.
void prepare_report_texts();
// Writes the report of the calling thread and ends the process with exit code 1.
// Returns at once, doing nothing, when the capture is not installed or a report
// is already being written.
void handle_error(const char* reason = "fatal error");
// Where the reports go: the errors folder and "crash-"; each report's name then
// holds the seconds since 1970, "-", the process id and ".txt".
UnicodeString report_file_prefix();

} // namespace kv_error_context
