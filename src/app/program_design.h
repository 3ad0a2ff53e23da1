// The design of the program's dialogs: installed once at start-up, before any
// dialog exists, and freed as the last step of the shut-down. Built from values
// held in the program only, so every run starts with the same design.
#pragma once

// Copies the built-in screen and print element tables into the program-wide sets
// and installs the fonts and the design callback. GUI thread.
void install_program_design();
// Frees the fonts of both font sets; the element tables keep their contents.
void release_program_design();
