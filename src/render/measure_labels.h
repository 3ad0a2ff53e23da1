// The value texts the 3D view writes next to what was measured: which labels a measurement mode
// shows, their texts (units, rounding) and the world points they stand at. Headless: the renderer
// draws the list with its text routines, sized by their distance from the camera. GUI thread only.
#pragma once

#include "geometry/math_types.h"
#include "platform/unicode_string.h"
#include "render/view_options.h"

#include <cstdint>
#include <string>
#include <vector>

class Measurement;

struct Measure_Label {
    // One text on a box, or three lines (coordinates) in one box.
    bool block = false;
    std::u32string text;
    std::u32string lines[3];
    // A block's length unit, drawn after its second line: the unit its coordinates were turned into.
    std::u32string unit;
    OpenGL::Vector3d at{0, 0, 0}; // world
};

// What the main window tells the labels after it computed the result.
struct Measure_Label_Values {
    // The current measured value, already in display units (angles in degrees).
    double value = 0;
    // The offset of the offset mode, in display units.
    double offset[3] = {0, 0, 0};
    // Some measured product has no trustworthy volume.
    bool invalid_volume = false;
    bool suppressed = false;
};

struct Measure_Label_Settings {
    // Decimals of the shown values.
    int precision = 3;
    Measure_Unit_Settings units;
    // The density in use (kg/m³) for the per-product weights.
    double density = 7860;
    // The coordinate origin of the view.
    OpenGL::Vector3d origin{0, 0, 0};
    // Multiple measurement: each measured item gets its own label.
    bool multiple = false;
    // A product lies under the cursor (hover labels only then).
    bool hovering = false;
};

// The labels of the committed measurement, or with hover those of the hover preview.
std::vector<Measure_Label> measurement_labels(const Measurement& m, std::uint8_t mode,
                                              const Measure_Label_Values& values,
                                              const Measure_Label_Settings& settings, bool hover);

// The position of the current cutting plane along its normal (CuttingPlane::position: from its anchor, or
// from the coordinate origin with the normal's components taken positive); 0 without a valid current plane.
double current_plane_position(const ViewOptions& options, const OpenGL::Vector3d& origin);
// The label of the current plane's position, always with three decimals, at the plane's point; false when
// cutting or its offset display is off, there is no current plane, or it lies within 0.001 of the origin.
bool cutting_plane_offset_label(const ViewOptions& options, const OpenGL::Vector3d& origin, int unit_system,
                                Measure_Label& out);

// "%.*lf [unit]" and "%.15lg [unit]" of a value rounded to the decimals (0 to 6).
std::u32string fixed_label_text(double value, int decimals, const UnicodeString& unit);
std::u32string general_label_text(double value, int decimals, const UnicodeString& unit);
// The three coordinate lines "x: %*.*lf" ... with one width, the longest "%.15lg" text of the
// rounded values.
void coordinate_lines(const OpenGL::Vector3d& v, int decimals, std::u32string (&lines)[3]);
