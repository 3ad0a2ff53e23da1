/*
 * Settles where the minimap square sits, which storey it shows and how a product type is drawn, in
 * free functions that keep no state. The height from minimap_reference feeds minimap_storey, whose
 * relative flag has to match from_selection, since the two kinds of height can count from
 * different zeros. minimap_corner relies on minimap_fits having held, else its coordinates can go
 * negative.
 */
#include "render/storey_minimap.h"

#include "step/generated/ifc_entity_types.h"

#include <cmath>

bool minimap_fits(const Minimap_Settings& s, int w, int h) {
    return s.size > 0 && w >= s.size && h >= s.size;
}

// A 300 pixel square at position 2 in an 800 x 600 view gets x = 500, y = 300; a position outside
// 0 to 3 lands bottom left.
void minimap_corner(const Minimap_Settings& s, int w, int h, int& x, int& y) {
    const bool right = s.position == 2 || s.position == 3;
    const bool top = s.position == 1 || s.position == 2;
    x = right ? w - s.size : 0;
    y = top ? h - s.size : 0;
}

Minimap_Reference minimap_reference(const std::vector<float>& elevations, double eye_height) {
    if (!elevations.empty()) {
        bool agree = true;
        // Each elevation is held against the first, so a slow drift does not pass: 0, 0.0008,
        // 0.0016 fails at the third.
        for (float e : elevations)
            agree = agree && std::fabs(double(e) - double(elevations.front())) <= minimap_elevation_tolerance;
        if (agree) return {double(elevations.front()), true};
    }
    return {eye_height, false};
}

double minimap_storey_height(const Storey& s, double offset_z, bool relative) {
    if (s.has_elevation) return relative ? s.elevation : s.base_z + s.elevation;
    return s.min.z + offset_z;
}

const Storey* minimap_storey(const std::multiset<Storey>& storeys, double reference, double offset_z,
                             bool relative) {
    for (auto it = storeys.rbegin(); it != storeys.rend(); ++it) {
        const double h = minimap_storey_height(*it, offset_z, relative);
        // The tolerance absorbs float rounding: a selected 3.1 arrives as about 3.0999999, and a
        // bare comparison would drop to the storey below.
        if (h < reference || std::fabs(h - reference) <= minimap_elevation_tolerance) return &*it;
    }
    return storeys.empty() ? nullptr : &*storeys.begin();
}

namespace {

// The drawing of a type by itself; nullopt when the parent's type decides.
std::optional<Minimap_Drawing> drawing_of_type(int32_t type, const Minimap_Settings& s) {
    const auto shown_if = [](bool on) { return on ? Minimap_Drawing::filled : Minimap_Drawing::none; };
    switch (type) {
    case IfcWall:
    case IfcWallStandardCase:
    case IfcColumn:
    case IfcColumnStandardCase:
    case IfcFooting:
    case IfcPile:
        return Minimap_Drawing::filled;
    case IfcDoor:
    case IfcDoorStandardCase:
        return Minimap_Drawing::door;
    case IfcWindow:
    case IfcWindowStandardCase:
        return Minimap_Drawing::window;
    case IfcStair:
    case IfcStairFlight:
        return s.show_stair ? Minimap_Drawing::stair : Minimap_Drawing::none;
    case IfcBeam:
    case IfcBeamStandardCase:
    case IfcMember:
    case IfcMemberStandardCase:
        return shown_if(s.show_beam);
    case IfcBuildingElementProxy:
    case IfcProxy:
        return shown_if(s.show_proxy);
    case IfcCurtainWall:
        return shown_if(s.show_curtain_wall);
    case IfcPlate:
    case IfcPlateStandardCase:
        return shown_if(s.show_plate);
    default:
        return std::nullopt;
    }
}

} // namespace

Minimap_Drawing minimap_drawing(int32_t type, int32_t parent_type, const Minimap_Settings& s) {
    // An own answer of none is final: a beam with show_beam off stays hidden even under a wall.
    if (type != IfcBuildingElementPart)
        if (const auto own = drawing_of_type(type, s)) return *own;
    return drawing_of_type(parent_type, s).value_or(Minimap_Drawing::none);
}
