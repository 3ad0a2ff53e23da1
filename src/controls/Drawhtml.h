// Marked-up text: a handful of HTML-like tags (bold, italic, underline, sub- and
// superscript, line and paragraph breaks, font colour, three highlights) drawn word
// by word with word wrapping. The grids' cell-text box uses it for marked-up texts.
#pragma once

#include <QtCore/QString>

class QPainter;
class QRect;

// Draws text in r (or measures it, with DT_CALCRECT) in the painter's font, pen
// colour and background. Without a rectangle the text starts at the painter's
// origin and may use the device's width. With DT_CALCRECT and a rectangle, r gets
// the measured size and the result is its height + 2; otherwise the result is the
// offset of the last line. GUI thread only: the colour stack is shared.
int DrawHTML(QPainter& p, const QString& text, QRect* r, unsigned format);

// The system text drawing behind the painters: draws text in r with the Windows
// DT_* format flags, or with DT_CALCRECT sets r to the size the text needs. Without
// DT_NOPREFIX an ampersand marks the next character. Returns the text height.
int draw_text(QPainter& p, QRect& r, unsigned format, const QString& text);
