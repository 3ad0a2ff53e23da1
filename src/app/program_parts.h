// Installs the parts above the shell into program_parts(): the crash hook, the
// splash, the plug-in container and the action log. Built into the programs
// (and the tests that start the program as it runs), not into the shell's library.
#pragma once

class Tdlg_ifc_winieta;

// x64: the 64-bit program (its plug-ins folder and settings key, its version text).
void install_program_parts(bool x64);
// The crash capture starts the running program as the reporter of a fault
// ("-crash_report <file> <pid> -lang <language>", handled by run_error_reporter); programs that do
// not handle that switch leave it off.
void enable_error_reporter();
// The reporter process: puts the report together, asks the user (the report
// window, or the dialog under the 64-bit name) and posts or keeps it. Returns the
// process's exit code.
int run_error_reporter(int argc, char** argv, bool x64);
// The start-up splash while it is on screen, else null (it frees itself once faded).
Tdlg_ifc_winieta* splash_dialog();
