// The coordinate pre-pass: before a model is read, its first records are sampled
// for points far from the origin, and the user may have the model moved near it.
#pragma once

#include "platform/unicode_string.h"

struct Coordinate_Offset {
    double x = 0.0, y = 0.0, z = 0.0;
    friend bool operator==(const Coordinate_Offset&, const Coordinate_Offset&) = default;
};

// Records sampled at most, header records included.
constexpr int prepass_record_limit = 1001;

// The offset to subtract from the file's coordinates: the first far point of the
// first records when far points are frequent (more than a third of the sampled
// points lie beyond max_move_vector) and the user agrees; {0, 0, 0} otherwise,
// also when the file cannot be opened. Calling (GUI) thread, before read_step_file.
Coordinate_Offset find_coordinate_offset(const UnicodeString& path);

// Asks numbered question 43 unless an earlier answer with the check box ticked
// is remembered (for the rest of the run). True when the offset is to be applied.
bool confirm_coordinate_offset(double x, double y, double z);
// Forgets a remembered answer (tests).
void forget_coordinate_offset_answer();
