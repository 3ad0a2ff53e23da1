/*
 * Turns a product's revision state into a painted cell background through the colour lookups of
 * the revision comparison. The checks that decline to paint come first, so the painter is
 * untouched whenever 1 is returned.
 */
#include "trees/ui/change_state_cell.h"

#include "model/product/ifc_product.h"
#include "trees/revision_compare.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

namespace {

// Red sits in the lowest byte: 0x0080FF gives red 255, green 128, blue 0.
QColor colour_of(uint32_t windows_colour) {
    return QColor(int(windows_colour & 0xFF), int((windows_colour >> 8) & 0xFF),
                  int((windows_colour >> 16) & 0xFF));
}

// A vertical gradient from the light to the strong colour, or the glass look in the strong one.
void fill_band(QPainter& painter, const QRect& band, uint16_t state, bool glass) {
    const QColor light = colour_of(change_state_colour(state));
    const QColor dark = colour_of(change_state_colour_dark(state));
    if (glass) {
        painter.fillRect(band, dark);
        QRect shine = band;
        shine.setHeight(band.height() / 2);
        painter.fillRect(shine, dark.lighter(125));
        return;
    }
    QLinearGradient gradient(band.topLeft(), band.bottomLeft());
    gradient.setColorAt(0, light);
    gradient.setColorAt(1, dark);
    painter.fillRect(band, gradient);
}

} // namespace

int draw_change_state_cell(QPainter& painter, const QRect& rect, bool selected_or_focused, bool glass,
                           const Ifc_Product* product) {
    if (product == nullptr || selected_or_focused) return 1;
    const uint16_t state = product->revision_state;
    if (change_state_colour(state) == no_state_colour || change_state_colour_dark(state) == no_state_colour)
        return 1;
    const uint16_t changed = static_cast<uint16_t>(state & ~revision_deleted);
    const uint32_t changed_colour = change_state_colour(changed);
    // A state without the deleted bit equals its remainder, so it takes this single band, as does
    // a deletion whose remainder has no colour of its own.
    if (changed_colour == no_state_colour || changed_colour == change_state_colour(state)) {
        fill_band(painter, rect, state, glass);
        return 0;
    }
    QRect upper = rect;
    upper.setHeight(rect.height() / 2);
    QRect lower = rect;
    // QRect's bottom is its last row, so the halves neither overlap nor leave a gap: 21 rows from
    // 0 split into 0 to 9 and 10 to 20.
    lower.setTop(upper.bottom() + 1);
    fill_band(painter, upper, changed, glass);
    fill_band(painter, lower, state, glass);
    return 0;
}
