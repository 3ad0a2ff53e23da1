// The words of the program's command line, and the tokeniser that splits a
// command line the way the program always has: blanks separate words, a word
// that starts with a double quote runs to the next one.
#pragma once

#include <string_view>

// Tokenises a writable, zero-terminated copy of a command line: pass the text on
// the first call and null afterwards. Each call returns the next word (quotes
// taken off) in place, or null when none is left. The character after a word is
// replaced by a zero until the next call. Keeps its state process-wide: GUI
// thread only, one command line at a time.
char16_t* split_command_line(char16_t* text);

// The program's arguments as UTF-16 copies, the program itself first. Set once at
// start-up (GUI thread) from main's arguments, or from one command-line text.
void set_program_arguments(int argc, const char* const* argv);
void set_program_arguments(std::u16string_view command_line);
int program_argument_count();
// count + 1 entries, the last one null; valid until the arguments are set again.
const char16_t* const* program_arguments();

// True when one of the arguments after the program itself equals text exactly
// (case matters); the program's own path is never compared.
bool has_command_line_switch(std::u16string_view text);
// The argument after the first one equal to name, or null when name is not
// given or is the last argument.
const char16_t* command_line_value(std::u16string_view name);
