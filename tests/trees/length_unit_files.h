// What the tests of files written in several length units share: a unit's name, its size in
// metres and its records, and a number written as an exchange file's real.
#pragma once

#include <cmath>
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
             "=IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(0.3048)," + metre + ");\n" + "#6=IFCCONVERSIONBASEDUNIT(" +
             exponents + ",.LENGTHUNIT.,'FOOT'," + measure + ");\n"},
    };
}

// The start of a file of one storey, up to its products: the header (its file name and schema),
// the context (#1 to #5), the length unit (#6 and its records), the project (#7, #10), a site
// placed at (x, y, z) metres and turned by turn_deg about the vertical (#11, #12, #30 to #32), its
// building and storey (#13 to #16, the storey's placement #15) and the aggregations (#17 to #19).
inline std::string storey_file_start(const std::string& file_name, const std::string& schema,
                                     double unit_metres, const std::string& unit_assignment, double x,
                                     double y, double z, double turn_deg) {
    const auto len = [&](double metres) { return step_real(metres / unit_metres); };
    const double turn = turn_deg * std::acos(-1.0) / 180;
    std::string t = "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ViewDefinition [CoordinationView]'),'2;1');\n"
                    "FILE_NAME('" +
                    file_name + "','2027-01-02T00:00:00',('t'),('t'),'','t','');\nFILE_SCHEMA(('" + schema +
                    "'));\nENDSEC;\nDATA;\n"
                    "#1=IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-05,#3,$);\n"
                    "#2=IFCCARTESIANPOINT((0.,0.,0.));\n#3=IFCAXIS2PLACEMENT3D(#2,$,$);\n"
                    "#4=IFCDIRECTION((0.,0.,1.));\n"
                    "#5=IFCGEOMETRICREPRESENTATIONSUBCONTEXT('Body','Model',*,*,*,*,#1,$,.MODEL_VIEW.,$);\n";
    t += unit_assignment;
    t += "#7=IFCUNITASSIGNMENT((#6));\n"
         "#10=IFCPROJECT('0Rs0000000000000Project',$,'Units',$,$,$,$,(#1),#7);\n"
         "#30=IFCCARTESIANPOINT((" +
         len(x) + "," + len(y) + "," + len(z) + "));\n#31=IFCDIRECTION((" + step_real(std::cos(turn)) + "," +
         step_real(std::sin(turn)) +
         ",0.));\n#32=IFCAXIS2PLACEMENT3D(#30,#4,#31);\n"
         "#11=IFCLOCALPLACEMENT($,#32);\n"
         "#12=IFCSITE('0Rs00000000000000000Site',$,'Site',$,$,#11,$,$,.ELEMENT.,$,$,$,$,$);\n"
         "#13=IFCLOCALPLACEMENT(#11,#3);\n"
         "#14=IFCBUILDING('0Rs0000000000000Building',$,'Building',$,$,#13,$,$,.ELEMENT.,$,$,$);\n"
         "#15=IFCLOCALPLACEMENT(#13,#3);\n"
         "#16=IFCBUILDINGSTOREY('0Rs00000000000000Storey',$,'Level 1',$,$,#15,$,$,.ELEMENT.,0.);\n"
         "#17=IFCRELAGGREGATES('0Rs000000000000000Agg1',$,$,$,#10,(#12));\n"
         "#18=IFCRELAGGREGATES('0Rs000000000000000Agg2',$,$,$,#12,(#14));\n"
         "#19=IFCRELAGGREGATES('0Rs000000000000000Agg3',$,$,$,#14,(#16));\n";
    return t;
}

inline std::string storey_file_start(const std::string& file_name, const std::string& schema,
                                     const Length_Unit& unit, double x, double y, double z, double turn_deg) {
    return storey_file_start(file_name, schema, unit.metres, unit.assignment, x, y, z, turn_deg);
}

} // namespace trees_test
