/*
 * Shows a stack of equally sized pages in a scroll area and keeps only three of them as images.
 * The scroll bars hold the position: wheel, keys, drags and set_page_number all move them, which
 * leads through scrollContentsBy to update_cache and a repaint. The cache slides along with the
 * view and has each newly needed page drawn by the OnDrawPage handler. cached_ holds the page
 * numbers and pages_ the images in the same order, so both must change together. Nothing but the
 * background appears until set_pages has given a count above zero.
 */
#include "controls/Kv_print_preview.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QScrollBar>

#include <algorithm>

namespace {
constexpr int line_step = 2;
}

KV_print_preview::KV_print_preview(QWidget* parent) : QAbstractScrollArea(parent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(line_step);
    horizontalScrollBar()->setSingleStep(line_step);
    // paintEvent fills the whole viewport itself, so Qt needn't erase it first, which would
    // flicker.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

// The shift that page_rect adds to the left margin to centre a page. A viewport of 800, a page of
// 600 and a margin of 20 give 80, so the page starts at 100. It is negative for a page wider than
// the viewport.
int KV_print_preview::offset() const {
    return Centered ? (viewport()->width() - page_width_) / 2 - margin_[0] : 0;
}

QRect KV_print_preview::page_rect(int k) const {
    int left = margin_[0] + offset() - horizontalScrollBar()->value();
    int top = margin_[1] + k * (page_height_ + margin_[1]) - vertical_position();
    return QRect(left, top, page_width_, page_height_);
}

int KV_print_preview::vertical_position() const {
    return verticalScrollBar()->value();
}

void KV_print_preview::set_vertical_position(int y) {
    if (page_count_ == 0) return;
    verticalScrollBar()->setValue(
        std::clamp(y, verticalScrollBar()->minimum(), verticalScrollBar()->maximum()));
}

void KV_print_preview::load_bitmap(QImage& page, int index) {
    if (OnDrawPage) OnDrawPage(*this, page, index);
}

void KV_print_preview::draw_cached() {
    for (int i = 0; i < 3; ++i) {
        bool seen = false;
        // With fewer than three pages the slots repeat a number. Only the first slot with a number
        // is drawn, and paintEvent uses the same test, so an image left out here is not shown.
        for (int j = 0; j < i; ++j)
            seen = seen || cached_[static_cast<std::size_t>(j)] == cached_[static_cast<std::size_t>(i)];
        if (!seen) load_bitmap(pages_[static_cast<std::size_t>(i)], cached_[static_cast<std::size_t>(i)]);
    }
}

void KV_print_preview::set_pages(int count, int width, int height) {
    count = std::max(0, count);
    if (count != page_count_) {
        page_count_ = count;
        cached_ = count == 1   ? std::array<int, 3>{0, 0, 0}
                  : count == 2 ? std::array<int, 3>{0, 1, 1}
                               : std::array<int, 3>{0, 1, 2};
    }
    if (width != page_width_ || height != page_height_ || pages_[0].isNull()) {
        page_width_ = std::max(0, width);
        page_height_ = std::max(0, height);
        for (QImage& page : pages_) {
            // At least one pixel each way, because a painter can't draw on a null image.
            page = QImage(std::max(1, page_width_), std::max(1, page_height_), QImage::Format_RGB32);
            page.fill(Qt::white);
        }
    }
    // Has to come before update_scroll_bars, which may move the position and so run update_cache
    // on cached_ and pages_. It also redraws the pages when the arguments are unchanged.
    if (page_count_ > 0) draw_cached();
    update_scroll_bars();
    viewport()->update();
}

void KV_print_preview::set_margin(int which, int value) {
    if (which < 0 || which > 1 || margin_[which] == value) return;
    margin_[which] = value;
    update_scroll_bars();
    viewport()->update();
}

void KV_print_preview::set_page_number(int n) {
    page_number_ = n;
    set_vertical_position(n * (page_height_ + margin_[1]));
}

void KV_print_preview::update_scroll_bars() {
    QSize client = viewport()->size();
    QScrollBar* h = horizontalScrollBar();
    if (page_count_ > 0 && page_width_ + margin_[0] >= client.width()) {
        // The range starts at offset(), not at 0. With a centred page of 1000, a margin of 20 and
        // a viewport of 800 it runs from -120 to 120, and either end shows exactly one margin
        // beside the page.
        h->setRange(offset(), 2 * margin_[0] + page_width_ + offset() - client.width());
        h->setPageStep(client.width());
    } else {
        h->setRange(0, 0);
    }
    QScrollBar* v = verticalScrollBar();
    int product = (margin_[1] + page_height_) * page_count_;
    if (page_count_ > 0 && product >= client.height()) {
        int total = margin_[1] + product;
        int position = v->value();
        // Keeps the same relative place when the total height changes: position 500 of 2000
        // becomes 1000 of 4000. The product is taken in 64 bits so it can't overflow an int. A
        // total of 0 means there is no earlier height to scale from.
        if (vertical_total_ > 0)
            position = static_cast<int>(static_cast<long long>(position) * total / vertical_total_);
        vertical_total_ = total;
        v->setEnabled(true);
        v->setRange(0, std::max(0, total - client.height()));
        v->setPageStep(client.height());
        v->setValue(std::min(position, total - client.height()));
    } else {
        vertical_total_ = 0;
        v->setRange(0, 0);
        v->setEnabled(false);
    }
}

void KV_print_preview::update_cache() {
    if (page_count_ == 0 || page_height_ + margin_[1] <= 0) return;
    int last = page_count_ - 1;
    int a = std::min(vertical_position() / (page_height_ + margin_[1]), last);
    // References to the first, middle and last slot, so changing them below changes cached_
    // itself.
    auto& [p, r, q] = cached_;
    if ((a == p && p == 0) || (a == q && q == last) || a == r) {
        // The page in view is kept already.
    } else if (a == q) {
        std::rotate(pages_.begin(), pages_.begin() + 1, pages_.end());
        ++p, ++r, ++q;
        load_bitmap(pages_[2], q);
    } else if (a == p && p > 0) {
        std::rotate(pages_.begin(), pages_.begin() + 2, pages_.end());
        --p, --r, --q;
        load_bitmap(pages_[0], p);
    } else {
        // After a jump all slots are refilled around the page, held within the document: page 9 of
        // 0 to 9 gives {7, 8, 9}.
        int first = std::clamp(a - 1, 0, std::max(0, last - 2));
        cached_ = {first, std::min(first + 1, last), std::min(first + 2, last)};
        draw_cached();
    }
    // The reported page is judged at a point somewhat over a third down the viewport, not at its
    // top. With a height of 810, position 750 and pages of 1000, (300 + 750) / 1000 gives 1.
    int shown = page_height_ > 0
                    ? static_cast<int>((viewport()->height() / 2.7 + vertical_position()) / page_height_)
                    : 0;
    if (shown != page_number_) {
        page_number_ = shown;
        if (OnChangePage) OnChangePage(*this, shown);
    }
    viewport()->update();
}

void KV_print_preview::scrollContentsBy(int, int dy) {
    if (dy != 0) update_cache();
    viewport()->update();
}

void KV_print_preview::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    update_scroll_bars();
}

void KV_print_preview::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    QColor background = to_qcolor(Color);
    p.fillRect(viewport()->rect(), background);
    if (page_count_ == 0) return;
    for (int i = 0; i < 3; ++i) {
        bool seen = false;
        for (int j = 0; j < i; ++j)
            seen = seen || cached_[static_cast<std::size_t>(j)] == cached_[static_cast<std::size_t>(i)];
        if (seen) continue;
        QRect r = page_rect(cached_[static_cast<std::size_t>(i)]);
        p.drawImage(r.topLeft(), pages_[static_cast<std::size_t>(i)]);
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        // The outline lies one pixel outside the image on all sides and covers none of it.
        p.drawRect(r.adjusted(-1, -1, 0, 0));
    }
}

void KV_print_preview::wheelEvent(QWheelEvent* event) {
    set_vertical_position(vertical_position() - event->angleDelta().y());
    // Lets a pending repaint run before the next wheel step. Other handlers can run inside this
    // call too.
    QCoreApplication::processEvents();
    event->accept();
}

void KV_print_preview::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragging_ = true;
        dragged_ = false;
        last_mouse_ = event->position().toPoint();
    }
}

void KV_print_preview::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    QPoint pos = event->position().toPoint();
    QPoint d = pos - last_mouse_;
    if (d.isNull()) return;
    // The page follows the mouse; a drag is never also a click.
    dragged_ = true;
    last_mouse_ = pos;
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - d.x());
    set_vertical_position(vertical_position() - d.y());
}

void KV_print_preview::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_) return;
    dragging_ = false;
    // A release counts as a click only if the mouse hasn't moved since the press, which cleared
    // dragged_.
    if (!dragged_ && OnClick) OnClick(*this);
}

void KV_print_preview::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    // These two keys go to the first and the last page, not one page on.
    case Qt::Key_PageUp:
        set_page_number(0);
        break;
    case Qt::Key_PageDown:
        set_page_number(std::max(0, page_count_ - 1));
        break;
    case Qt::Key_Up:
        set_vertical_position(vertical_position() - line_step);
        break;
    case Qt::Key_Down:
        set_vertical_position(vertical_position() + line_step);
        break;
    // Accepted without any effect, so the base class doesn't scroll on them.
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}
