#include "controls/Kv_sum_panel.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>

#include <algorithm>

using namespace KV;

KV_sum_panel::KV_sum_panel(QWidget* parent) : QWidget(parent) {
    colors_.OnChange = [this](KV_Colors&) { update(); };
}

void KV_sum_panel::set_caption(const QString& caption) {
    caption_ = caption;
    update_width();
}

void KV_sum_panel::set_font(const QFont& font) {
    setFont(font);
    update_width();
}

void KV_sum_panel::set_colors(const KV_Colors& colors) { colors_.Assign(colors); }

void KV_sum_panel::set_min_width(int width) {
    min_width_ = width;
    update_width();
}

void KV_sum_panel::update_width() {
    const int text = QFontMetrics(font()).horizontalAdvance(caption_ + QStringLiteral("  "));
    resize(std::max(text + 2 * BorderWidth, min_width_), height());
    update();
}

void KV_sum_panel::BeginUpdate() { ++update_count_; }

void KV_sum_panel::EndUpdate() {
    if (update_count_ == 0) return;
    if (--update_count_ == 0) update();
}

unsigned KV_sum_panel::text_format() const {
    return DT_EXPANDTABS | DT_WORDBREAK | DT_VCENTER |
           horizontal_text_format(Alignment, layoutDirection() == Qt::RightToLeft);
}

int KV_sum_panel::GetPanelTextSize() {
    QImage scratch(1, 1, QImage::Format_RGB32);
    QPainter p(&scratch);
    p.setFont(font());
    const QRect r = rect().adjusted(BorderWidth, BorderWidth, -BorderWidth, -BorderWidth);
    return draw_text_box(p, 4, clWindowText, text_format() | DT_CALCRECT, UTF_Text(caption_), r) + 2 * BevelWidth;
}

namespace {

// A lowered bevel in the colour set's border colours; raised uses the panel's usual frame.
void sum_bevel(QPainter& p, QRect& r, TBevelCut cut, const KV_Colors& colors, int width) {
    if (cut == bvLowered)
        frame_3d(p, r, colors.color(KV_Colors::BorderLo), colors.color(KV_Colors::BorderHi), width);
    else if (cut == bvRaised)
        frame_3d(p, r, clBtnHighlight, clBtnShadow, width);
}

} // namespace

void KV_sum_panel::paintEvent(QPaintEvent*) {
    if (update_count_ > 0) return;
    QPainter p(this);
    QRect r = rect();
    sum_bevel(p, r, BevelOuter, colors_, BevelWidth);
    sum_bevel(p, r, BevelInner, colors_, BevelWidth);
    const int mid = r.top() + r.height() / 2;
    draw_vertical_gradient(p, QRect(r.left(), r.top(), r.width(), mid - r.top()),
                           colors_.color(KV_Colors::SelGradientHi), colors_.color(KV_Colors::SelGradientLo));
    draw_vertical_gradient(p, QRect(r.left(), mid, r.width(), r.top() + r.height() - mid),
                           colors_.color(KV_Colors::SelGradientMid), colors_.color(KV_Colors::SelGradientLo));
    p.setFont(font());
    const QRect text = rect().adjusted(BorderWidth, BorderWidth, -BorderWidth, -BorderWidth);
    draw_text_box(p, 4, from_qcolor(palette().color(QPalette::WindowText)), text_format(), UTF_Text(caption_), text);
}
