// State of the STEP read in progress, shared by the reading thread, the two
// parsing threads and the code that reports the result. One file is read at a time.
#pragma once

#include "platform/unicode_string.h"

#include <atomic>

// 0 while all is well, 2 after an error, 3 after a cancel; every stage of the
// read stops at its next check once it is not 0.
extern std::atomic<int> step_error_code;
// Set at the start of a read; the first IfcProject record clears it.
extern std::atomic<bool> first_project_pending;

// The first error message of the current read (and what the bad-record handler
// appended). Any thread; copies under a lock.
UnicodeString step_error_text();
void set_step_error_text_if_empty(const UnicodeString& text);
void append_step_error_text(const UnicodeString& text);
void clear_step_error_text();
// Set when the reader has shown the failure in a box of its own (an unreadable start, an unknown
// schema), so that the caller shows no second one; cleared with the error text.
void mark_step_error_shown();
bool step_error_shown();

// Path of the file being read; stays set after a successful read, cleared after
// a failed one. Written by the reading thread only while no other thread reads it.
extern UnicodeString reading_file_path;
// Schema of the file being read: 1 IFC2X3 and IFC2X2, 2 IFC4, 3 IFC4X1, 4 IFC4X2, 5 IFC4X3.
extern int current_schema;
// Windows code page with which escaped 8-bit characters of strings are decoded.
extern int step_code_page;
