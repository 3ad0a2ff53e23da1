/*
 * Paints a group box by hand: the background first, then the two-colour frame, then the caption
 * over the frame's top edge. The setters store a colour or flag and request a repaint, and
 * paintEvent does the drawing without calling QGroupBox's own.
 */
#include "controls/Kv_group_box.h"

#include "controls/Drawhtml.h"
#include "controls/Kv_captionpanel.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>

using namespace KV;

KV_GroupBox::KV_GroupBox(QWidget* parent) : QGroupBox(parent) {
    const int h = QFontMetrics(font()).height();
    setContentsMargins(4, h + 2, 4, 4);
}

void KV_GroupBox::setColors(int index, TColor c) {
    if (index != 0 && index != 1) return;
    border_[index] = c;
    update();
}

void KV_GroupBox::setShowBorder(bool on) {
    if (on == show_border_) return;
    show_border_ = on;
    update();
}

void KV_GroupBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    fill_rect_color(p, rect(), Color);
    if (!show_border_) return;
    const int h = QFontMetrics(font()).height();
    // With a font height of 16 the frame starts at y = 7, so its top line runs behind the middle
    // of the caption.
    QRect frame(0, h / 2 - 1, width(), height() - (h / 2 - 1));
    frame_3d(p, frame, border_[0], border_[1], 1);
    frame_3d(p, frame, border_[1], border_[0], 1);
    if (title().isEmpty()) return;
    // The caption sits on an opaque background in the box colour, cutting the frame.
    QRect line(8, 0, width() - 16, h);
    QRect measured = line;
    draw_text(p, measured, DT_SINGLELINE | DT_CALCRECT, title());
    fill_rect_color(p, QRect(line.left(), 0, std::min(measured.width(), line.width()), h), Color);
    p.setPen(palette().color(QPalette::WindowText));
    draw_text(p, line, DT_SINGLELINE, title());
}
