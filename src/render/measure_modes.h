// What a click or a hover of the 3D view adds to the measurement in each measurement mode: the
// points, segments, areas and products it takes, and the undo of the last step. Headless: the
// renderer picks the product and the point, calls Measurement::measure_pick, then redraws and
// informs the main window as the outcome says; it draws what the members hold. GUI thread only.
#pragma once

#include "geometry/math_types.h"
#include "geometry/solid.h"
#include "render/measure_areas.h"
#include "render/measure_points.h"

#include <cstdint>
#include <vector>

class Ifc_Product;

// Bits of the pick flags.
inline constexpr unsigned measure_pick_act = 1;
inline constexpr unsigned measure_pick_add = 2;

struct Measure_Pick_Input {
    std::uint8_t mode = 0; // the interaction mode
    unsigned flags = measure_pick_act;
    bool measuring = true; // false: an ordinary selection click
    bool preview = false;  // true: the hover preview, which commits nothing
    Ifc_Product* hovered = nullptr;
    OpenGL::Vector3d point{0, 0, 0}; // the picked point, world
    // The view camera, for refining the hover point of the polygon mode along the view ray.
    OpenGL::Vector3d eye{0, 0, 0};
    OpenGL::Vector3d screen_axis{0, 0, 1};
    double field_of_view = 0;
    double near_distance = 0;
};

// What the renderer does after measure_pick: re-apply the view options (measured products are
// coloured), redraw, tell the main window (its after-mouse handler), or perform the ordinary
// click selection of the hovered product itself.
struct Measure_Pick_Outcome {
    bool apply_view_options = false;
    bool redraw = false;
    bool notify = false;
    bool selection_click = false;
};

// The measured products, each with its measured flag set while listed.
void add_measured_product(std::vector<Ifc_Product*>& list, Ifc_Product* product);
// Removes the product's first entry.
void remove_measured_product(std::vector<Ifc_Product*>& list, Ifc_Product* product);
void remove_measured_product_at(std::vector<Ifc_Product*>& list, std::size_t index);
void remove_last_measured_product(std::vector<Ifc_Product*>& list);
void clear_measured_products(std::vector<Ifc_Product*>& list);

// The volume of each listed product converted to the display units of the kind, appended to values;
// the sum in model units. A product whose meshes have no trustworthy volume (not closed) adds 0 and
// goes to not_closed, and sets any_not_closed.
double total_volume_of_measured_products(const std::vector<Ifc_Product*>& list, std::vector<double>& values,
                                         std::vector<Ifc_Product*>& not_closed, bool& any_not_closed,
                                         int kind, int unit_system = -1);

// The length of each segment (world) converted to the display units of the kind, appended; the
// sum in model units. Unit system -1 is main_config's.
double total_segment_length(const SelectedSegment& segments, std::vector<double>& values, int kind,
                            int unit_system = -1);

class Measurement {
public:
    Measurement() = default;
    Measurement(const Measurement&) = delete;
    Measurement& operator=(const Measurement&) = delete;
    ~Measurement();

    Measure_Pick_Outcome measure_pick(const Measure_Pick_Input& input);
    // Undo of the last measurement step, by the measurement kind.
    void undo_last();
    // Empties segments, areas, measured products and the polygon.
    void clear();
    // The measured polygon from the committed segments (their starts, then the last end), in the
    // frame of the first point's product; left empty when the points are not in one plane.
    void build_measured_polygon();

    SelectedSegment segments;
    SelectedSegment hover_segments;
    AreaSelection areas;
    AreaSelection hover_areas;
    std::vector<Ifc_Product*> measured_products;
    OpenGL::Solid measured_polygon;
    // The measurement kind: the mode last chosen by the main window.
    std::uint8_t kind = 0;
    bool multiple = false;
    bool keep = false;
    bool snapping_off = false;
    bool hover_preview = false;

private:
    struct Pick;
    void pick_areas(Pick& pick);
    void pick_points(Pick& pick);
    void add_segments(Pick& pick, MeasurePoint t, const MeasurePoint& e, double best);
};
