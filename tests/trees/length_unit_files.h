// What the tests of files written in several length units share: a unit's name, its size in
// metres and its records, and a number written as an exchange file's real.
#pragma once

#include <cstdio>
#include <ostream>
#include <string>

namespace trees_test {

struct Length_Unit {
    const char* name;
    double metres;          // one file unit in metres
    const char* assignment; // the records of the length unit, #6 the unit
};

inline std::ostream& operator<<(std::ostream& out, const Length_Unit& unit) {
    return out << unit.name;
}

// All the digits of v, with a point when printf gives none (a real needs one).
inline std::string step_real(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", v);
    std::string s = text;
    if (s.find_first_of(".eE") == std::string::npos) s += ".";
    return s;
}

} // namespace trees_test
