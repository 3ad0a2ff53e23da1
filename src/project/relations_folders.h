// The folders the relations dumps of the loaded models go to: one a running program, named
// "process-" and its process id below a parent folder, so that two programs never take each
// other's dumps. A program removes its own at its end, and at its start those of programs that
// no longer run (a program killed never removed its own).
#pragma once

#include "platform/unicode_string.h"

#include <cstdint>
#include <functional>

// The folder of process pid below parent, made when missing, emptied of dumps (".rel" files);
// empty when it cannot be made.
UnicodeString process_relations_folder(const UnicodeString& parent, std::uint32_t pid);
// Removes the dumps of folder and folder itself (a folder holding anything else is kept).
void remove_relations_folder(const UnicodeString& folder);
// Removes the folders below parent named "process-" and a number whose process does not run
// (running answers); folders of other names, and anything but dumps inside, are left.
void remove_ended_process_folders(const UnicodeString& parent,
                                  const std::function<bool(std::uint32_t pid)>& running);
