// The print preview: a document's pages one under the other on a plain background,
// each an image the owner draws on request. Only the page in view and its two
// neighbours are kept; the others are asked for as the view moves. Scroll bars, the
// wheel, paging keys and dragging with the mouse move the view.
#pragma once

#include "controls/Cmpt_common.h"

#include <QtGui/QImage>
#include <QtWidgets/QAbstractScrollArea>

#include <array>
#include <functional>

class KV_print_preview : public QAbstractScrollArea {
public:
    explicit KV_print_preview(QWidget* parent = nullptr);

    int MarginX() const { return margin_[0]; }
    int MarginY() const { return margin_[1]; }
    int PageCount() const { return page_count_; }
    int PageWidth() const { return page_width_; }
    int PageHeight() const { return page_height_; }
    int PageNumber() const { return page_number_; }
    bool Centered = false;
    TColor Color = clBtnShadow;
    const KV_Colors& Colors() const { return colors_; }
    void set_colors(const KV_Colors& colors) { colors_.Assign(colors); }

    // Draws page index into the image (already sized to the page).
    std::function<void(KV_print_preview& sender, QImage& page, int index)> OnDrawPage;
    std::function<void(KV_print_preview& sender, int index)> OnChangePage;
    // A click without a drag.
    std::function<void(KV_print_preview& sender)> OnClick;

    void set_pages(int count, int width, int height);
    // 0 MarginX, 1 MarginY.
    void set_margin(int which, int value);
    void set_page_number(int n);
    void load_bitmap(QImage& page, int index);
    // The indexes of the three kept pages: previous, current, next.
    std::array<int, 3> cached_pages() const { return cached_; }
    // Where page k sits in the viewport.
    QRect page_rect(int k) const;
    int vertical_position() const;
    void set_vertical_position(int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int offset() const;
    void update_scroll_bars();
    void update_cache();
    void draw_cached();

    int margin_[2] = {10, 10};
    int page_count_ = 0;
    int page_width_ = 0;
    int page_height_ = 0;
    int page_number_ = 0;
    KV_Colors colors_;
    std::array<QImage, 3> pages_;
    std::array<int, 3> cached_{0, 0, 0};
    int vertical_total_ = 0;
    bool dragging_ = false;
    bool dragged_ = false;
    QPoint last_mouse_;
};
