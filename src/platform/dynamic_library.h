// Loading shared objects at run time (the plug-ins) and finding the functions
// they export by name.
#pragma once

#include "platform/unicode_string.h"

// Loads the shared object at path with every symbol bound at once, so that a
// missing dependency fails here and not in the middle of a call. Null on
// failure, with the loader's message in error when given. GUI thread.
void* load_library(const UnicodeString& path, UnicodeString* error = nullptr);
// The address of the exported symbol, or null when the object has none.
void* library_symbol(void* module, const char* name);
// Unloads a module load_library gave; null is ignored.
void free_library(void* module);
