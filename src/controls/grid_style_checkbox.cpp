/*
 * Paints a check-box cell's indicator through the grid's own QStyle and clears default_drawing
 * once it takes the cell on; a checkState above 2 returns before that, leaving the flag as it
 * came.
 */
#include "controls/grid_style_checkbox.h"

#include "controls/Kv_standard_grid.h"

#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionButton>

void draw_style_checkbox(KV_standard_grid* sender, QPainter& canvas, int x, int y, const GridCellData& cell,
                         bool& default_drawing) {
    if (cell.checkState > 2) return;
    default_drawing = false;
    QStyleOptionButton box;
    box.initFrom(sender);
    const int size = sender->style()->pixelMetric(QStyle::PM_IndicatorWidth, &box, sender);
    // Centres the indicator in a 16 by 16 square: size 13 gives an offset of (16 - 13) / 2 = 1.
    box.rect = QRect(x + (16 - size) / 2, y + (16 - size) / 2, size, size);
    box.state = (box.state & ~QStyle::State_HasFocus) | (cell.checkState == 1   ? QStyle::State_On
                                                         : cell.checkState == 2 ? QStyle::State_NoChange
                                                                                : QStyle::State_Off);
    if (!cell.checkEnabled) box.state &= ~QStyle::State_Enabled;
    sender->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &canvas, sender);
}
