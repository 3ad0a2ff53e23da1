// Ifc_File: the record of one loaded IFC file, as far as the reader fills and
// reads it. The project code keeps one per model and adds what it needs around it.
#pragma once

#include "platform/unicode_string.h"

#include <array>
#include <vector>

struct Ifc_File {
    UnicodeString path; // for a project container: the container's path
    // Name of the model's entry inside a project container (".TSF", ".TBP"); empty otherwise.
    UnicodeString container_entry;

    // Header values: every string of each attribute, in file order. The first
    // schema text is upper-cased.
    std::array<std::vector<UnicodeString>, 2> file_description;
    std::array<std::vector<UnicodeString>, 7> file_name;
    std::vector<UnicodeString> file_schema;

    // Subtracted from the file's absolute coordinates (see find_coordinate_offset).
    struct Offset {
        double x = 0.0, y = 0.0, z = 0.0;
    } coordinate_offset;
};
