// Geometry_Quantities: the record in which entities add up the measures of their
// meshes (area, volume, directional column volumes) and their item measures.
#pragma once

struct Geometry_Quantities {
    // What the caller asks for; the product code adds further flags of its own.
    bool want_area = false;
    bool want_volume = false;
    bool want_column_volumes = false;
    bool want_bounds = false;
    // Set by swept solids; the product zeroes them before asking its items, so the
    // last item that sets one wins.
    double item_height = 0;
    double profile_area = 0;
    double profile_perimeter = 0;
    double profile_radius = 0;
    // Accumulated over the items asked.
    double area = 0;
    double volume = 0;
    double column_volumes[6] = {};
    int item_count = 0;
    int solid_count = 0;
    // Set by a mapped item before its mapped representation adds its measures.
    bool mapped_item = false;

    // Zeroes the request flags and the accumulated part; the item measures stay.
    void clear() {
        want_area = want_volume = want_column_volumes = want_bounds = false;
        area = volume = 0;
        for (double& v : column_volumes)
            v = 0;
        item_count = solid_count = 0;
    }
};
