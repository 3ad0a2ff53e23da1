// The result of a measurement in the 3D view as the user reads it: one main value and three
// components worked out from what the view collected (segments, selected areas, measured products),
// the per-item values, and the panel with their four edits. The view is the renderer's
// Measurement; the main window calls update_measure_results after each measuring click and each
// command that changes the measurement or its units. GUI thread only.
#pragma once

#include "geometry/math_types.h"

#include <QtWidgets/QWidget>

#include <cstdint>
#include <vector>

class Ifc_Product;
class Measurement;
class QLabel;
class QLineEdit;

struct Measure_Results_Settings {
    // Decimals of the shown values (the precision picker, 0 to 6).
    int precision = 3;
    // 0 metric, 1 metric milli, 2 imperial, 3 US customary, 4 inches.
    int unit_system = 0;
    bool unit_kg = true;
    // The density in use, kg/m³.
    double density = 7860;
    OpenGL::Vector3d origin{0, 0, 0};
    bool multiple = false;
};

struct Measure_Results {
    // In display units (angles in degrees, counts as they are).
    double value = 0;
    double components[3] = {0, 0, 0};
    // One per measured item in the order taken, in display units.
    std::vector<double> item_values;
    // The quantity kind the value and components were converted by; -1 for angles and counts.
    int kind = 0;
    bool zero_volume_found = false;
    std::size_t product_count = 0;
    std::vector<Ifc_Product*> zero_volume_products;
    // Measured products, segments or selected areas exist.
    bool has_measurement = false;
    // The angle of a horizontal face about the vertical axis has no value: the caller deselects
    // and the measurement was cleared.
    bool cleared = false;
};

// The result of the measurement kind (the mode whose result is shown). May change the measurement:
// the rotation mode turns a single segment round, and the axis-angle mode clears the measurement of
// a horizontal face.
Measure_Results compute_measure_results(Measurement& m, std::uint8_t kind, const Measure_Results_Settings& s);

// The text the value edit shows: grouped and localised with the decimals of the precision; a
// count as a whole number; "*" after it when some of two or more measured products (without
// multiple measurement) has no volume.
QString measure_value_text(const Measure_Results& r, std::uint8_t kind, const Measure_Results_Settings& s);
QString measure_component_text(double value, const Measure_Results_Settings& s);

// The value edit and the three component edits of the measurement read-out.
class Measure_Results_Panel : public QWidget {
public:
    // in_a_row lays the captions and edits out side by side (the status bar), else one under another.
    explicit Measure_Results_Panel(QWidget* parent = nullptr, bool in_a_row = false);
    // Recomputes the result of the kind and shows it; the last result stays readable.
    const Measure_Results& update_measure_results(Measurement& m, std::uint8_t kind,
                                                  const Measure_Results_Settings& s);
    const Measure_Results& results() const { return results_; }
    QLineEdit* edit_measure = nullptr;
    QLineEdit* edit_offset_x = nullptr;
    QLineEdit* edit_offset_y = nullptr;
    QLineEdit* edit_offset_z = nullptr;
    // The four edits, each with its caption: the value, then the three components.
    QWidget* fields[4] = {nullptr, nullptr, nullptr, nullptr};
    QLabel* captions[4] = {nullptr, nullptr, nullptr, nullptr};
    // The components are typed in (coordinates, offsets, rotation centres: blue text) or only
    // read (grey text).
    void set_components_editable(bool editable);
    bool components_editable() const { return components_editable_; }
    // Set when the user edited a component; cleared by each update.
    bool offset_edited[3] = {false, false, false};

private:
    Measure_Results results_;
    bool components_editable_ = true;
};
