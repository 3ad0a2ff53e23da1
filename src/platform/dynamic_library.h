// Loading shared objects at run time (the plug-ins) and finding the functions
// they export by name.
#pragma once

#include "platform/unicode_string.h"

#include <cstdint>
#include <vector>

// Loads the shared object at path with every symbol bound at once, so that a
// missing dependency fails here and not in the middle of a call. Null on
// failure, with the loader's message in error when given. An exception the
// library's own start-up code throws ends the program (std::terminate): it would
// leave the dynamic loader locked. GUI thread.
void* load_library(const UnicodeString& path, UnicodeString* error = nullptr);
// The address of the exported symbol, or null when the object has none.
void* library_symbol(void* module, const char* name);
// Unloads a module load_library gave; null is ignored.
void free_library(void* module);
// Whether code or data at address belongs to module (a handle of load_library).
bool library_holds_address(void* module, const void* address);

// The address ranges [first, end) of module's code (its executable segments), as the
// loader mapped them: taken once, so that a return address is placed by a few
// comparisons. Empty for null or a module the loader does not list.
struct Code_Range {
    std::uintptr_t first = 0;
    std::uintptr_t end = 0;
};
std::vector<Code_Range> library_code_ranges(void* module);

// Keeps the OpenGL driver this process has loaded so far (the vendor GLX and EGL libraries, Mesa's
// DRI drivers and Gallium) loaded until the process ends: Mesa unloads its driver when the display
// closes without freeing what it holds, and the leak report then finds memory of no library,
// which no suppression by name matches. Called wherever GL may first have been loaded.
void keep_gl_driver_loaded();
