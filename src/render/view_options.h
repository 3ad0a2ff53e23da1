// ViewOptions: the 3D view's options (placeholder until the view options unit lands).
#pragma once

#include "geometry/math_types.h"
#include "model/product/render_record.h"

#include <cstdint>

struct ViewOptions {
    Colour_View_Options colours;
    uint8_t show_grid = 0;
    uint8_t openings_as_objects = 0;
    uint8_t pick_skips_transparent = 0;
    uint8_t filter_on = 0;
    uint16_t filter_mask = 511;
    OpenGL::Color background_top{255, 255, 255, 255};
    OpenGL::Color background_bottom{255, 255, 255, 255};
};
