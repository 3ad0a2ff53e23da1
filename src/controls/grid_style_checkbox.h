// The check boxes of a grid's check-box cells drawn in the style of the desktop, for
// grids without check-box pictures; a cell with a state above 2 shows none.
#pragma once

class KV_standard_grid;
class QPainter;
struct GridCellData;

// A handler for KV_standard_grid::OnDrawCheckbox.
void draw_style_checkbox(KV_standard_grid* sender, QPainter& canvas, int x, int y, const GridCellData& cell,
                         bool& default_drawing);
