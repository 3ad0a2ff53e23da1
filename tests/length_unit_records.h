// A file's length unit as its record #10 in metres, millimetres and feet, for the tests that write a
// model in each: the foot's own records are numbered from #9001 on, clear of the small building's
// (samples/small_building.ifc, whose #10 is the millimetre) and of the tests' own files.
#pragma once

namespace length_unit_records {

inline constexpr const char* metre = "#10=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n";
inline constexpr const char* millimetre = "#10=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n";
inline constexpr const char* foot = "#10=IFCCONVERSIONBASEDUNIT(#9001,.LENGTHUNIT.,'FOOT',#9002);\n"
                                    "#9001=IFCDIMENSIONALEXPONENTS(1,0,0,0,0,0,0);\n"
                                    "#9002=IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(0.3048),#9003);\n"
                                    "#9003=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n";

} // namespace length_unit_records
