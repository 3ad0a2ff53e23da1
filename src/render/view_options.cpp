/*
 * Turns the view options into clip-plane equations with their on/off flags, splitting planes, unit
 * texts and product colours. The functions keep no state of their own: what must last between
 * calls sits in the alpha map and the Alpha_Shift_State that the caller hands to
 * apply_view_options. clip_plane_equations and clip_planes_enabled have to agree on the numbering,
 * equation i belonging to flag i, with slice mode using 0 and 1 for the two sides of its slab.
 */
#include "render/view_options.h"

#include "model/product/ifc_product.h"

#include <algorithm>

// The offset is left out here, so products are split exactly at the plane's point, while clipping
// keeps a sliver more.
std::vector<OpenGL::Plane> cutting_planes_as_planes(const ViewOptions& v) {
    std::vector<OpenGL::Plane> out;
    for (const CuttingPlane& c : v.cutting_planes)
        out.emplace_back(OpenGL::Vector3f::from_double(c.normal), -c.normal.dot(c.point));
    return out;
}

std::vector<Clip_Equation> clip_plane_equations(const ViewOptions& v) {
    std::vector<Clip_Equation> out;
    if (v.cutting_planes.empty()) return out;
    // The offset moves the limit against the normal: normal (0, 0, 1), point z = 3 and offset
    // 0.0001 give z - 2.9999 >= 0.
    const auto equation = [](const CuttingPlane& c) {
        return Clip_Equation{c.normal.x, c.normal.y, c.normal.z, c.offset - c.normal.dot(c.point)};
    };
    if (v.slice_mode()) {
        // An invalid index falls back to plane 0, which exists because an empty list has already
        // returned.
        const CuttingPlane& c = v.cutting_planes[v.current_plane_valid() ? v.current_plane : 0];
        out.push_back(equation(c));
        // The reversed plane 0.1 model units further on leaves a thin slab, widened by the offset
        // on both sides.
        out.push_back(
            Clip_Equation{-c.normal.x, -c.normal.y, -c.normal.z, c.offset + c.normal.dot(c.point) + 0.1});
        return out;
    }
    // A negative count becomes 0 first; converted directly it would be a huge unsigned number.
    const std::size_t count = std::min<std::size_t>(v.cutting_planes.size(), std::max(v.clip_plane_count, 0));
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(equation(v.cutting_planes[i]));
    return out;
}

std::vector<bool> clip_planes_enabled(const ViewOptions& v, bool all_but, int index) {
    std::vector<bool> on(static_cast<std::size_t>(std::max(v.clip_plane_count, 0)), false);
    const bool slicing = v.slice_mode();
    if (v.plane_preview && !slicing) return on;
    // With 3 planes, a count of 6, all_but and index 1, flags 0 and 2 come out on.
    const int in_use = slicing ? 2 : static_cast<int>(v.cutting_planes.size());
    for (int i = 0; i < static_cast<int>(on.size()); ++i) {
        if (all_but) {
            on[static_cast<std::size_t>(i)] = i != index && i < in_use;
        } else {
            on[static_cast<std::size_t>(i)] = i == index && i < in_use;
        }
    }
    return on;
}

void Interaction_State::cycle_cut_mode(int direction) {
    if (!is_cut_mode()) return;
    if (direction < 0) {
        mode = mode == 5 ? 1 : static_cast<uint8_t>(mode + 1);
    } else {
        mode = mode == 1 ? 5 : static_cast<uint8_t>(mode - 1);
    }
}

UnicodeString measure_unit_text(int mode, int unit_system, bool weight,
                                const Measure_Unit_Settings& settings) {
    if (mode <= 5 || mode >= 35) return UnicodeString();
    switch (mode) {
    case 6:
        return unit_symbol_of_system(2, unit_system);
    case 7:
    case 14:
    case 15:
    case 19:
    case 22:
        return unit_symbol_of_system(1, unit_system);
    case 13:
        // The kilogram setting decides only with weight; without it, unit system 0 gives kind 4
        // and the others kind 3.
        if (weight) return unit_symbol_of_system(settings.unit_kg ? 3 : 4, unit_system);
        return unit_symbol_of_system(unit_system != 0 ? 3 : 4, unit_system);
    case 16:
    case 33:
    case 34:
        return settings.counting_unit;
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
    case 32:
        return UnicodeString(u"\u00B0");
    default:
        return unit_symbol_of_system(0, unit_system);
    }
}

UnicodeString current_measure_unit_text(int mode, const Measure_Unit_Settings& settings) {
    return measure_unit_text(mode, settings.unit_system, false, settings);
}

uint8_t shifted_alpha(uint8_t a, uint8_t s0, uint8_t s, uint8_t min, uint8_t max) {
    // The int sum can leave 0 to 255, so the range tests come before the casts. From a = 100, s0 =
    // 26 and s = 36 comes 110; with max = 105 that is out of range and s, 36, is returned.
    const int shifted = int(a) + (int(s) - int(s0));
    if (s0 > 0 && s0 < s) return max < shifted ? s : static_cast<uint8_t>(shifted);
    if (s0 != 0 && s < s0) return shifted < min ? s : static_cast<uint8_t>(shifted);
    return s;
}

void apply_view_options(const std::vector<Ifc_Product*>& products, const ViewOptions& v,
                        Product_Alpha_Map& alphas, Alpha_Shift_State& state, Product_Colouring colouring) {
    if (colouring == nullptr) return;
    for (Ifc_Product* p : products)
        colouring(*p, v.colours);
    if (alphas.empty()) return;
    Colour_View_Options working = v.colours;
    state.busy = true;
    working.per_product_transparency = true;
    uint8_t min = 255, max = 0;
    // The range is taken before the first shift, since shifted values would move the limits for
    // later products.
    for (const auto& [product, a] : alphas) {
        min = std::min(min, a);
        max = std::max(max, a);
    }
    const uint8_t s = v.colours.transparent_alpha;
    for (auto& [product, a] : alphas) {
        a = shifted_alpha(a, state.previous_selected, s, min, max);
        working.transparent_alpha = a;
        colouring(*product, working);
    }
    // Stored after the loop, because each product needs the old value as s0.
    state.previous_selected = s;
    state.busy = false;
}

void restore_default_colours(const std::vector<Ifc_Product*>& products, const ViewOptions& v,
                             Product_Colouring colouring) {
    // The overrides are reset even without a colouring, and before it runs.
    for (Ifc_Product* p : products) {
        p->face_override = Explicit_Colour{};
        p->edge_override = Explicit_Colour{};
        if (colouring != nullptr) colouring(*p, v.colours);
    }
}

void list_products_with_alpha(const Product_Alpha_Map& alphas, std::vector<Ifc_Product*>& out) {
    for (const auto& entry : alphas)
        out.push_back(entry.first);
}
