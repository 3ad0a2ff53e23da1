// The plug-in container's side of the view's measurement: the records plug-ins
// pass to the measurement-state exports, the keeper of the user's own
// measurement settings while restored states change them, and the state of the
// view as bytes for the view state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plugin {

class Plugin;

// What get_detailed_measure_state tells of one measured element.
struct DetailedMeasure {
    double value;
    std::uint8_t reserved[8];
    std::uint64_t object_id;
    std::uint64_t second_object_id;
};
static_assert(sizeof(DetailedMeasure) == 32);

// One element construct_measure_state makes a state of: kind 0, 6 or 7 a product,
// 1 an area (n . p + d = 0), 2 a segment; model coordinates.
struct MeasureDescription {
    std::int32_t kind;
    std::uint64_t object_id;
    double normal[3];
    double d;
    double start[3];
    double end[3];
};
static_assert(sizeof(MeasureDescription) == 96);

// A restored state changes the unit system, the weight unit, the density and the
// rounding the view shows; the user's own values are kept from the first restore
// and given back (give_back, when the plug-ins go, before the settings are
// written) for every setting still at what a state set.
class Measure_Settings_Keeper {
public:
    void apply(std::uint32_t unit, bool kg, double density, std::uint32_t round);
    void give_back();

private:
    struct Values {
        std::uint32_t unit = 0;
        bool kg = false;
        double density = 0;
        std::uint32_t round = 0;
    };
    bool kept_ = false;
    Values user_;
    Values set_;
};

// The view's measurement as a full state; empty without a view.
std::vector<std::uint8_t> current_measure_state(Plugin& p);
// Reads a full state at state (size bytes, more may follow) into the view: the
// bytes used, 0 when refused (nothing changed then). refresh -1 leaves the view
// options and the ribbon; 0 also leaves no measurement tool active.
std::size_t restore_measure_state(Plugin& p, std::int32_t refresh, const std::uint8_t* state,
                                  std::size_t size);

} // namespace plugin
