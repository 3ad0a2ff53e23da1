// What the plug-in host reads of the measurement shown in the main window: the record of the
// last evaluated result, its copy with the unit system, and the value of each measured item. The
// main window fills them after every evaluation; the plug-in container hands them out as they
// are (plain data, no Qt), so the layout follows the plug-in interface's records.
#pragma once

#include <cstdint>
#include <vector>

// The measure type code of the plug-in interface for an interaction mode byte (0 for modes
// without a code, the same code as the volume).
int measure_type_code(int mode);
// The interaction mode byte of a measure type code; 0 (no mode) for a code outside 0 to 20.
std::uint8_t measure_mode_of_code(std::int32_t code);

struct MeasureRecord {
    std::int32_t type = 0;
    // As edit_measure shows it (display units; the count for counting).
    double value = 0;
    // As edit_offset_x, edit_offset_y and edit_offset_z show them.
    double x = 0;
    double y = 0;
    double z = 0;
    // The density in use, kg/m³.
    double density = 0;
    // 1 with weights in kilograms, 1000 in tonnes.
    double weight_unit_divisor = 1;
};

struct MeasureRecordV1 {
    MeasureRecord record;
    // The unit system of the shown values: 0 metric, 1 metric milli, 2 imperial, 3 US customary,
    // 4 inches.
    std::uint8_t display_units = 0;
};

struct Plugin_Measure_State {
    MeasureRecord record;
    MeasureRecordV1 record_v1;
    // One per measured item in the order taken, in display units.
    std::vector<double> element_values;
};
