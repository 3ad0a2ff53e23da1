// The background of a grid cell that shows a product marked by a revision comparison: the
// light and the strong colour of its change state, in two halves when the product is deleted
// and changed as well.
#pragma once

class Ifc_Product;
class QPainter;
class QRect;

// 1 when nothing was painted (no product, a selected or focused cell, a state without colour),
// so that the grid paints the cell itself; 0 when the background was painted. glass: the cell
// asks for the glass look instead of the gradient.
int draw_change_state_cell(QPainter& painter, const QRect& rect, bool selected_or_focused, bool glass,
                           const Ifc_Product* product);
