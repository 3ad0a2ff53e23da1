/*
 * Gives the splitter its own handles, which hand their painting back to it so that the look is
 * kept in one place. The setters store a value and end in update_look, which rebuilds the stripe
 * tile when that style is chosen and repaints the handles; paint_bar then draws from the stored
 * values.
 */
#include "controls/Kv_splitter.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

namespace {

class KV_splitter_handle : public QSplitterHandle {
public:
    KV_splitter_handle(Qt::Orientation orientation, KV_splitter* parent)
        : QSplitterHandle(orientation, parent), owner_(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        owner_->paint_bar(p, rect());
        // Comes after the pattern so that the owner draws over it, and runs even when Beveled is
        // off and paint_bar has drawn nothing.
        if (owner_->OnPaint) owner_->OnPaint(p, rect());
    }

private:
    KV_splitter* owner_;
};

} // namespace

KV_splitter::KV_splitter(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {
    setHandleWidth(5);
}

QSplitterHandle* KV_splitter::createHandle() {
    return new KV_splitter_handle(orientation(), this);
}

void KV_splitter::setBevelType(TBevelType type) {
    if (type == bevel_type_) return;
    bevel_type_ = type;
    update_look();
}

void KV_splitter::setDotCount(int count) {
    if (count == dot_count_) return;
    dot_count_ = count;
    update_look();
}

void KV_splitter::setColorBorderLo(TColor c) {
    if (c == lo_) return;
    lo_ = c;
    update_look();
}

void KV_splitter::setColorBorderHi(TColor c) {
    if (c == hi_) return;
    hi_ = c;
    update_look();
}

void KV_splitter::setBeveled(bool on) {
    beveled_ = on;
    update_look();
}

void KV_splitter::update_look() {
    if (bevel_type_ == bvtStripes) {
        QImage pattern(4, 4, QImage::Format_RGB32);
        pattern.fill(to_qcolor(Color));
        // Row i has lo_ at column i and hi_ one to its right; in row 3 that wraps to column 0, so
        // the diagonals run on from tile to tile.
        for (int i = 0; i < 4; ++i) {
            pattern.setPixelColor(i, i, to_qcolor(lo_));
            pattern.setPixelColor((i + 1) % 4, i, to_qcolor(hi_));
        }
        stripes_ = QPixmap::fromImage(pattern);
    }
    for (int i = 0; i < count(); ++i)
        if (QSplitterHandle* h = handle(i)) h->update();
}

void KV_splitter::paint_bar(QPainter& p, const QRect& bar) const {
    if (!beveled_) return;
    // A horizontal splitter separates side-by-side panels: its bars stand upright,
    // as a splitter aligned left or right does.
    const bool upright = orientation() == Qt::Horizontal;
    switch (bevel_type_) {
    case bvtLowered:
    case bvtRaised: {
        fill_rect_color(p, bar, Color);
        const TColor first = bevel_type_ == bvtLowered ? hi_ : lo_;
        const TColor second = bevel_type_ == bvtLowered ? lo_ : hi_;
        // The frame reaches 2 pixels past both ends of the bar, so its short sides stay outside
        // even after the shifts by 1 and back by 2, and only the long lines show.
        QRect r = upright ? bar.adjusted(1, -2, -1, 2) : bar.adjusted(-2, 1, 2, -1);
        r.translate(1, 1);
        frame_rect_device(p, r, first);
        r.translate(-2, -2);
        frame_rect_device(p, r, second);
        break;
    }
    case bvtStripes:
        if (stripes_.isNull()) const_cast<KV_splitter*>(this)->update_look();
        p.fillRect(bar, QBrush(stripes_));
        break;
    case bvtDots: {
        fill_rect_color(p, bar, Color);
        // With 5 dots the first starts 10 pixels before the middle, and the rest follow at steps
        // of 4.
        int x = bar.left() + (bar.width() - 2) / 2, y = bar.top() + (bar.height() - 2) / 2;
        if (upright)
            y -= 2 * dot_count_;
        else
            x -= 2 * dot_count_;
        for (int i = 0; i < dot_count_; ++i) {
            fill_rect_coords(p, x, y, x + 2, y + 2, lo_);
            (upright ? y : x) += 4;
        }
        break;
    }
    }
}
