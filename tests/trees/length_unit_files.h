// What the tests of files written in several length units share: a unit's name, its size in
// metres and its records, and a number written as an exchange file's real.
#pragma once

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace trees_test {

struct Length_Unit {
    const char* name;
    double metres;          // one file unit in metres
    std::string assignment; // the records of the length unit, #6 the unit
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

// Metres, millimetres and feet, each unit the record #6; the foot's other three records are
// numbered from `first` on, clear of the file's own.
inline std::vector<Length_Unit> metre_millimetre_foot(int first) {
    const std::string metre = "#" + std::to_string(first), exponents = "#" + std::to_string(first + 1),
                      measure = "#" + std::to_string(first + 2);
    return {
        {"m", 1.0, "#6=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n"},
        {"mm", 0.001, "#6=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n"},
        {"foot", 0.3048,
         metre + "=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n" + exponents +
             "=IFCDIMENSIONALEXPONENTS(1,0,0,0,0,0,0);\n" + measure +
             "=IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(0.3048)," + metre + ");\n" +
             "#6=IFCCONVERSIONBASEDUNIT(" + exponents + ",.LENGTHUNIT.,'FOOT'," + measure + ");\n"},
    };
}

} // namespace trees_test
