// The last-resort paths: the top-most error box and the out-of-memory exit that
// every growth failure of the program's own containers ends in.
#pragma once

class UnicodeString;

// Shows text in a top-most error box captioned with the KV text "warning.error",
// through the installed UI services (ui_services.h). Any thread; blocks until
// the box is closed where a real dialog is installed.
void show_error_box(const UnicodeString& text);

// Shows the KV text "error.out_of_memory" in the error box and ends the process
// with exit code 1. Never returns, never throws.
[[noreturn]] void fatal_out_of_memory() noexcept;

// Deliberately empty; a few readers call it at points where nothing is to be done.
void no_operation();
