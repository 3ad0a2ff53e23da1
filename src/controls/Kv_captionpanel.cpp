/*
 * Draws two kinds of panel with the shared helper frame_3d, which paints nested one-pixel rings
 * and hands back the rectangle left inside them. The plain panel works inwards from its bevels to
 * its fill and caption. The caption panel paints a bar in two gradient halves, and a left click on
 * that bar goes through set_expanded, which asks the matching event, then hides or shows the child
 * widgets and changes the height. The height saved on collapsing is the one restored on expanding.
 */
#include "controls/Kv_captionpanel.h"

#include "controls/Drawhtml.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <algorithm>

using namespace KV;

void frame_3d(QPainter& p, QRect& r, TColor top_left, TColor bottom_right, int w) {
    for (int i = 0; i < w; ++i) {
        // QRect::right() is left + width - 1, so the edges one past the end are computed here. A
        // 10 by 6 rectangle at (0, 0) gives right 10 and bottom 6, its last column is 9 and its
        // last row 5, and the next ring starts from (1, 1) with 8 by 4.
        const int right = r.left() + r.width(), bottom = r.top() + r.height();
        hline(p, r.left(), r.top(), top_left, right);
        vline(p, r.left(), r.top(), top_left, bottom);
        hline(p, r.left(), bottom - 1, bottom_right, right);
        vline(p, right - 1, r.top(), bottom_right, bottom);
        r.adjust(1, 1, -1, -1);
    }
}

namespace {

// A lowered cut puts the dark colour at the top left, a raised one the light colour. With bvNone
// nothing is drawn and r keeps its size, so the next layer moves outwards.
void bevel(QPainter& p, QRect& r, TBevelCut cut, TColor lo, TColor hi, int width) {
    if (cut == bvLowered)
        frame_3d(p, r, lo, hi, width);
    else if (cut == bvRaised)
        frame_3d(p, r, hi, lo, width);
}

} // namespace

// ---- KV_Panel

KV_Panel::KV_Panel(QWidget* parent) : QWidget(parent) {}

void KV_Panel::set_colors(int index, TColor c) {
    if (index != 0 && index != 1) return;
    border_[index] = c;
    update();
}

void KV_Panel::set_grad(int index, TColor c) {
    if (index != 0 && index != 1) return;
    gradient_[index] = c;
    update();
}

void KV_Panel::set_transparent(bool on) {
    transparent_ = on;
    update();
}

void KV_Panel::paintEvent(QPaintEvent*) {
    // Transparent and without bevels the panel paints nothing, and Qt shows the
    // parent's background and painting through it.
    if (BevelOuter == bvNone && BevelInner == bvNone && transparent_) return;
    QPainter p(this);
    QRect r = rect();
    bevel(p, r, BevelOuter, border_[0], border_[1], BevelWidth);
    frame_3d(p, r, Color, Color, BorderWidth);
    bevel(p, r, BevelInner, border_[0], border_[1], BevelWidth);
    // One non-zero colour is enough for a gradient, so 0 can still serve as one of its two ends.
    if (gradient_[0] != 0 || gradient_[1] != 0)
        draw_vertical_gradient(p, r, gradient_[1], gradient_[0]);
    else
        fill_rect_color(p, r, Color);
    if (Caption.isEmpty()) return;
    const int h = QFontMetrics(font()).height();
    // Centres a line of font height h in what the bevels left: with top 1, height 38 and h 16 it
    // starts at (1 + 1 + 38 - 16) / 2 = 12.
    QRect line(r.left(), (r.top() + r.top() + r.height() - h) / 2, r.width(), h);
    const unsigned format = DT_EXPANDTABS | DT_VCENTER | DT_SINGLELINE |
                            horizontal_text_format(Alignment, layoutDirection() == Qt::RightToLeft);
    p.setPen(palette().color(QPalette::WindowText));
    draw_text(p, line, format, Caption);
}

// ---- KV_CaptionPanel

KV_CaptionPanel::KV_CaptionPanel(QWidget* parent) : QWidget(parent), caption_font_(font()) {
    apply_margins();
}

void KV_CaptionPanel::apply_margins() {
    // Children lie below the caption bar and inside the one-pixel frame.
    setContentsMargins(1, caption_height_ + 1, 1, 1);
}

void KV_CaptionPanel::set_caption_height(int height) {
    if (height == caption_height_) return;
    caption_height_ = height;
    apply_margins();
    update();
}

void KV_CaptionPanel::set_caption_color(TColor c) {
    if (c == caption_color_) return;
    caption_color_ = c;
    update();
}

void KV_CaptionPanel::set_caption_font(const QFont& font) {
    caption_font_ = font;
    update();
}

void KV_CaptionPanel::set_image_list(Image_List* images) {
    images_ = images;
    update();
}

void KV_CaptionPanel::set_images(int index, int image) {
    if (index != 0 && index != 1) return;
    glyph_[index] = image;
    update();
}

void KV_CaptionPanel::set_colors(const KV_Colors& colors) {
    colors_.Assign(colors);
    update();
}

void KV_CaptionPanel::set_expanded(bool expanded) {
    if (expanded == expanded_) return;
    bool allow = true;
    auto& ask = expanded ? OnExpand : OnCollapse;
    // The event is asked before anything changes, so the handler still sees the old Expanded() and
    // a veto needs no undoing.
    if (ask) ask(*this, allow);
    if (!allow) return;
    // Works on a copy of the list, so a child added while others are shown or hidden does not
    // disturb the loop.
    const QObjectList children_now = children();
    if (!expanded) {
        // The height must be saved before setFixedHeight replaces it. With the default caption
        // height of 22 the collapsed panel is 23 high.
        saved_height_ = height();
        setFixedHeight(caption_height_ + 1);
        for (QObject* child : children_now)
            if (auto* w = qobject_cast<QWidget*>(child)) w->hide();
    } else {
        for (QObject* child : children_now)
            if (auto* w = qobject_cast<QWidget*>(child)) w->show();
        // setFixedHeight set both the minimum and the maximum; unless both limits are lifted
        // first, resize() would be held at the collapsed height.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        resize(width(), saved_height_);
    }
    expanded_ = expanded;
}

void KV_CaptionPanel::Loaded() {
    saved_height_ = height();
    if (!expanded_) {
        // The stored state applies as if the user had collapsed the panel.
        expanded_ = true;
        // set_expanded ignores an unchanged state, so the flag is turned to true first to make
        // this call run the whole collapse, including the OnCollapse question.
        set_expanded(false);
    }
}

void KV_CaptionPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        event->position().y() < caption_height_)
        set_expanded(!expanded_);
    QWidget::mouseReleaseEvent(event);
}

void KV_CaptionPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int bar_width = std::max(1, width() - 2);
    // The caption bar is drawn at (1, 1) inside the panel's frame.
    p.save();
    p.translate(1, 1);
    // For a panel 200 wide with caption height 22, the bar is 198 wide and b_bottom is 21; the
    // dark line lies in row 20 and the light one below it in row 21, counted from the shifted
    // origin.
    const int b_right = bar_width, b_bottom = caption_height_ - 1;
    const TColor hi = colors_.color(KV_Colors::BorderHi), lo = colors_.color(KV_Colors::BorderLo);
    vline(p, 0, 0, hi, b_bottom + 1);
    hline(p, 0, 0, hi, b_right);
    vline(p, b_right - 1, 0, lo, b_bottom);
    hline(p, 0, b_bottom - 1, lo, b_right);
    hline(p, 0, caption_height_ - 1, hi, width() - 2);
    const QRect inner(1, 1, b_right - 2, b_bottom - 2);
    // With b_bottom 21, inner covers rows 1 to 19 and mid is (1 + 1 + 19) / 2 = 10, so the upper
    // gradient takes 9 rows and the lower one 10, without a gap or overlap.
    const int mid = (inner.top() + inner.top() + inner.height()) / 2;
    draw_vertical_gradient(p, QRect(inner.left(), inner.top(), inner.width(), mid - inner.top()),
                           colors_.color(KV_Colors::SelGradientHi), colors_.color(KV_Colors::SelGradientLo));
    draw_vertical_gradient(p, QRect(inner.left(), mid, inner.width(), inner.top() + inner.height() - mid),
                           colors_.color(KV_Colors::SelGradientMid), colors_.color(KV_Colors::SelGradientLo));
    const int glyph_width = images_ ? images_->width() : 0;
    QRect text = inner.adjusted(glyph_width + 2, 0, 0, 0);
    p.setFont(caption_font_);
    p.setPen(palette().color(QPalette::WindowText));
    draw_text(p, text, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS, Caption);
    if (images_) images_->draw(p, 2, caption_height_ / 2 - images_->height() / 2, glyph_[expanded_ ? 1 : 0]);
    // Undoes the shift by (1, 1) as well as the caption font and pen, because the outer frame and
    // the body are given in the panel's own coordinates.
    p.restore();
    QRect all = rect();
    frame_3d(p, all, lo, hi, 1);
    if (!QuickRepaint && expanded_)
        fill_rect_coords(p, 1, caption_height_ + 1, width() - 1, height() - 1, Color);
}
