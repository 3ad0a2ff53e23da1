// ViewOptions: the 3D view's options that the passes, the interaction and the main window read -
// alphas, edges, grid, picking filter, cutting planes, flattened views - with their defaults; the
// renderer unit's fixed colours; the interaction-mode byte; the clip-plane equations as plain
// numbers (the renderer loads them into GL); the unit texts of the measurement modes; and the
// application of the options to the products' colours with the per-product transparency shift.
// GUI thread only.
#pragma once

#include "geometry/math_types.h"
#include "model/product/render_record.h"
#include "platform/unicode_string.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

class Ifc_Product;

// Colours of the renderer unit (RGBA bytes).
namespace view_colours {
inline constexpr OpenGL::Color measurement{239, 129, 168, 255};
inline constexpr OpenGL::Color measurement_half{239, 129, 168, 128};
inline constexpr OpenGL::Color measurement_hover{239, 129, 168, 128};
inline constexpr OpenGL::Color product_mode_hover{239, 129, 168, 64};
inline constexpr OpenGL::Color faint_measurement_line{255, 0, 128, 51};
inline constexpr OpenGL::Color measurement_line{255, 0, 128, 255};
inline constexpr OpenGL::Color stippled_measurement_line{255, 0, 128, 128};
inline constexpr OpenGL::Color point{255, 255, 255, 255};
inline constexpr OpenGL::Color dark{64, 64, 64, 255};
inline constexpr OpenGL::Color plane_fill{128, 128, 255, 96};
inline constexpr OpenGL::Color plane_fill_other{128, 128, 255, 48};
inline constexpr OpenGL::Color plane_outline{128, 128, 255, 255};
inline constexpr OpenGL::Color plane_outline_other{128, 128, 255, 128};
inline constexpr OpenGL::Color plane_offset{82, 52, 203, 255};
} // namespace view_colours

// A user cutting plane: it keeps the side its normal points to.
struct CuttingPlane {
    UnicodeString name;
    OpenGL::Vector3d normal{0, 0, 0};
    OpenGL::Vector3d point{0, 0, 0};
    double offset = 1e-4;
    // Where a freely placed plane (on a picked face or edge) was first put: it is measured and
    // stepped along its own normal from there. Axis planes have none and are measured from the
    // coordinate origin. (After the offset, so that {name, normal, point, offset} still makes a
    // plane without one.)
    OpenGL::Vector3d anchor{0, 0, 0};
    uint8_t anchored = 0;

    // The plane's position along its normal: from the anchor, or for an axis plane from origin
    // with the normal's components taken positive.
    double position(const OpenGL::Vector3d& origin) const;
};

struct Section_Line_Style {
    int32_t width = 1;
    uint8_t flag = 0;
    OpenGL::Color colour{255, 0, 0, 255};
};

struct ViewOptions {
    // The colouring bytes: general_alpha is the opaque alpha (255 opaque, 0 faces hidden),
    // transparent_alpha the selected transparency (26), opaque_alpha the unselected transparency
    // (255), edges the edges switch.
    Colour_View_Options colours;
    uint8_t option_byte_4 = 0;
    uint8_t show_grid = 0;
    uint8_t option_byte_6 = 1;
    // Openings are selected, picked and moved like other objects.
    uint8_t openings_as_objects = 0;
    uint8_t pick_skips_transparent = 0;
    uint8_t selection_lines_through = 0;
    uint8_t filter_on = 0;
    uint32_t filter_mask = 511;
    uint8_t progress_line = 1;
    uint8_t option_byte_17 = 0;
    uint8_t rotation_allowed = 1;
    uint8_t option_byte_19 = 0;
    uint32_t option_word_20 = 0;
    uint8_t flattened_views = 0;
    uint8_t flattened_kind = 2;
    uint8_t grid_level = 0;
    std::vector<CuttingPlane> cutting_planes;
    int32_t current_plane = 0;
    uint8_t cutting = 0;
    uint8_t slice = 0;
    uint8_t fill_slice = 1;
    uint8_t draw_cutting_offset = 1;
    uint8_t plane_preview = 0;
    OpenGL::Vector3d flattened_origin{0, 0, 0};
    OpenGL::Vector3d flattened_plane{0, 0, 0};
    double flattened_offset = 0.0;
    double flattened_factor = 1.0;
    uint8_t flattened_thick_lines = 0;
    uint8_t flattened_edges_of_all = 0;
    uint8_t move_allowed[3] = {1, 1, 1};
    uint8_t option_byte_149 = 0;
    Section_Line_Style section_line;
    uint8_t option_bytes[4] = {0, 0, 0, 0};
    int32_t clip_plane_count = 6;
    // Set by plug-ins: a left drag carries the selection out of the view.
    uint8_t drag_mode = 0;
    // A click in a cut mode creates the plane at once; off, the click only picks the plane, and
    // Add plane creates it.
    uint8_t auto_plane_creation = 1;
    OpenGL::Color background_top{255, 255, 255, 255};
    OpenGL::Color background_bottom{255, 255, 255, 255};

    bool has_slice_planes() const { return slice != 0 && !cutting_planes.empty(); }
    bool slice_mode() const { return cutting != 0 && has_slice_planes(); }
    bool can_add_cutting_plane() const {
        return static_cast<int64_t>(cutting_planes.size()) < clip_plane_count;
    }
    bool current_plane_valid() const {
        return current_plane >= 0 && current_plane < static_cast<int32_t>(cutting_planes.size());
    }
};

// The cutting planes as kernel planes (normal n, d = -(n . p)), for splitting products by them.
std::vector<OpenGL::Plane> cutting_planes_as_planes(const ViewOptions& options);

// The equation a, b, c, d of one GL clip plane: a x + b y + c z + d >= 0 is kept.
using Clip_Equation = std::array<double, 4>;
// The equations to load into clip planes 0, 1, ...: one per cutting plane, or the slab of the
// current plane in slice mode.
std::vector<Clip_Equation> clip_plane_equations(const ViewOptions& options);
// Which of the clip_plane_count GL clip planes are on. With all_but every plane in use except
// index is on (index -1: all of them); without it only index is on (index -1: none).
std::vector<bool> clip_planes_enabled(const ViewOptions& options, bool all_but, int index);

// The interaction mode byte: 0 none, 1 to 5 the cut modes, 6 to 34 the measurement modes.
class Interaction_State {
public:
    bool is(uint8_t m) const { return mode == m; }
    void set(uint8_t m, bool on) { mode = on ? m : 0; }
    bool is_measure_mode() const { return mode >= 6 && mode <= 34; }
    bool is_cut_mode() const { return mode >= 1 && mode <= 5; }
    // Only in a cut mode: a negative direction steps forward 1 -> 2 -> ... -> 5 -> 1, any other
    // steps back.
    void cycle_cut_mode(int direction);

    uint8_t mode = 0;
};

// The unit symbols of a quantity kind (0 length, 1 area, 2 volume, 3 mass, 4 large mass) in a unit
// system (0 to 4), from the settings' table of symbols (core/ifc_config.cpp).
UnicodeString unit_symbol_of_system(int kind, int unit_system);
// The settings the unit texts read.
struct Measure_Unit_Settings {
    int unit_system = 0;
    bool unit_kg = false;
    UnicodeString counting_unit{u"pcs"};
};
UnicodeString measure_unit_text(int mode, int unit_system, bool weight,
                                const Measure_Unit_Settings& settings);
UnicodeString current_measure_unit_text(int mode, const Measure_Unit_Settings& settings);

// The per-product colouring the main window installs (category or own colours).
using Product_Colouring = void (*)(Ifc_Product&, const Colour_View_Options&);
// Products with a transparency of their own, by product.
using Product_Alpha_Map = std::map<Ifc_Product*, uint8_t>;

// What applying the options remembers between calls: the selected transparency last applied and
// whether the per-product overrides are being shifted. One per renderer, so that two views never
// shift each other's overrides.
struct Alpha_Shift_State {
    uint8_t previous_selected = 0;
    bool busy = false;
};

// Colours every product by the options, then shifts each per-product transparency by the change
// of the selected transparency (kept within the range of the overrides) and colours that product
// again with it.
void apply_view_options(const std::vector<Ifc_Product*>& products, const ViewOptions& options,
                        Product_Alpha_Map& alphas, Alpha_Shift_State& state, Product_Colouring colouring);
// The override of one product for a change of the selected transparency from s0 to s, with the
// smallest and largest overrides of the map.
uint8_t shifted_alpha(uint8_t a, uint8_t s0, uint8_t s, uint8_t min, uint8_t max);
// Both colour overrides of every product back to "not present" (192, 192, 192, 255), then the
// colouring again.
void restore_default_colours(const std::vector<Ifc_Product*>& products, const ViewOptions& options,
                             Product_Colouring colouring);
void list_products_with_alpha(const Product_Alpha_Map& alphas, std::vector<Ifc_Product*>& out);
