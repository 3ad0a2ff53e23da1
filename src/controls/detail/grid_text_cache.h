// Measured heights and prepared texts of grid cells, kept between paints: a grid
// that scrolls or repaints shows the same texts again and again, and laying a text
// out anew each time costs Qt's text engine a few dozen allocations.
#pragma once

#include "controls/Cmpt_common.h"

class QFont;
class QPainter;
class QRect;

namespace detail {

// What draw_text_box answers in measure mode for text in font, in a rectangle
// width pixels wide; the painter is used (its font set) only for texts not seen yet.
int cached_text_box_height(QPainter& p, const QFont& font, int padding, unsigned format, const UTF_Text& text,
                           int width);

// Draws as draw_text_box does, in font and colour c, and returns the same height.
// A plain text that fits on one line of the box is drawn from its prepared layout;
// anything else takes the text painters' own way.
int cached_draw_text_box(QPainter& p, const QFont& font, int padding, TColor c, unsigned format,
                         const UTF_Text& text, const QRect& r);

// Forgets every measured and prepared text (the next paint lays them out anew).
void clear_grid_text_cache();

} // namespace detail
