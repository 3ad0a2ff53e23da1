// The storey minimap's arithmetic: where its square sits in the view, which storey it shows for a
// reference height, and how each product type is drawn on it. Plain numbers; the renderer draws.
#pragma once

#include "render/storey_explode.h"

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

// The renderer's copies of the minimap settings.
struct Minimap_Settings {
    bool visible = false;
    bool background = true;
    int size = 300;
    int position = 0; // 0 bottom left, 1 top left, 2 top right, 3 bottom right
    bool show_beam = false;
    bool show_proxy = false;
    bool show_curtain_wall = false;
    bool show_plate = false;
    bool show_stair = true;
};

// Storeys closer than this in elevation are one storey.
constexpr double minimap_elevation_tolerance = 0.001;

// Whether a view of w x h pixels has room for the minimap.
bool minimap_fits(const Minimap_Settings& settings, int w, int h);
// The lower left corner of the minimap's square in GL window coordinates (y from the bottom).
void minimap_corner(const Minimap_Settings& settings, int w, int h, int& x, int& y);

// The height the shown storey is chosen by: the storey elevation shared by all selected products
// when they agree within the tolerance, else the eye's height.
struct Minimap_Reference {
    double height = 0;
    bool from_selection = false;
};
Minimap_Reference minimap_reference(const std::vector<float>& selected_elevations, double eye_height);

// The height a storey is compared by: its elevation in the file's heights (counted from its base),
// else its box's bottom plus the model offset's z. With relative set, the elevation as the file
// gives it, to compare with the products' storey elevations.
double minimap_storey_height(const Storey& storey, double offset_z, bool relative = false);
// Walking down from the highest storey, the first at or below the reference height; the lowest
// when all lie above; null without storeys. relative: the reference is a storey elevation as the
// file gives it (a selection's), not a height of the file (the eye's).
const Storey* minimap_storey(const std::multiset<Storey>& storeys, double reference, double offset_z,
                             bool relative = false);

// How a product shows on the minimap.
enum class Minimap_Drawing : uint8_t {
    none,
    filled, // faces and lines in black
    door,   // black lines of records without faces, then an outline in the door colour
    stair,  // outline only
    window, // outline only
};
// By the product's type, else (products of other types, building element parts) by the type of
// its parent node.
Minimap_Drawing minimap_drawing(int32_t type, int32_t parent_type, const Minimap_Settings& settings);
