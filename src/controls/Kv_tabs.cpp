#include "controls/Kv_tabs.h"

#include "controls/Drawhtml.h"

#include <QtCore/QEvent>
#include <QtGui/QFontMetrics>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QToolTip>

#include <stdexcept>

using namespace KV;

// ---- KV_TabColors

void KV_TabColors::set_color(int index, TColor c) {
    if (index < 0 || index >= count || colors_[index] == c) return;
    colors_[index] = c;
    if (OnChange) OnChange();
}

void KV_TabColors::Assign(const KV_TabColors& source) {
    for (int i = 0; i < count; ++i) colors_[i] = source.colors_[i];
    if (OnChange) OnChange();
}

// ---- KV_Tab

void KV_Tab::setCaption(const QString& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    changed();
}

void KV_Tab::setImageIndex(int index) {
    if (index == image_index_) return;
    image_index_ = index;
    changed();
}

void KV_Tab::setVisible(bool on) {
    if (on == visible_) return;
    visible_ = on;
    changed();
}

int KV_Tab::Index() const { return owner_->tabs_.IndexOf(this); }

QString KV_Tab::DisplayName() const { return QString::number(id_) + QStringLiteral(" - ") + caption_; }

void KV_Tab::changed() {
    width_ = -1;
    owner_->tabs_.changed();
}

// ---- KV_Tabs

KV_Tab& KV_Tabs::Add() {
    tabs_.push_back(std::make_unique<KV_Tab>(owner_, next_id_++));
    changed();
    return *tabs_.back();
}

void KV_Tabs::Delete(int index) {
    KV_Tab* tab = tabs_.at(static_cast<std::size_t>(index)).get();
    owner_->tab_removed(tab);
    tabs_.erase(tabs_.begin() + index);
    changed();
}

void KV_Tabs::Clear() {
    for (auto& tab : tabs_) owner_->tab_removed(tab.get());
    tabs_.clear();
    changed();
}

void KV_Tabs::Assign(const KV_Tabs& source) {
    if (&source == this) return;
    for (auto& tab : tabs_) owner_->tab_removed(tab.get());
    tabs_.clear();
    for (const auto& from : source.tabs_) {
        auto tab = std::make_unique<KV_Tab>(owner_, next_id_++);
        tab->caption_ = from->caption_;
        tab->hint_ = from->hint_;
        tab->image_index_ = from->image_index_;
        tab->visible_ = from->visible_;
        tabs_.push_back(std::move(tab));
    }
    changed();
}

int KV_Tabs::IndexOf(const KV_Tab* tab) const {
    for (std::size_t i = 0; i < tabs_.size(); ++i)
        if (tabs_[i].get() == tab) return static_cast<int>(i);
    return -1;
}

void KV_Tabs::changed() {
    total_width_ = -1;
    tab_height_ = -1;
    owner_->recalcAndRefresh();
}

// ---- KV_TabSet

KV_TabSet::KV_TabSet(QWidget* parent) : QWidget(parent), tabs_(this) {
    resize(150, 29);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    colors_.OnChange = [this] { fontChanged(); };
    updateAutoSizeHeight();
}

// The embedded control is a child of the strip and goes with it.
KV_TabSet::~KV_TabSet() = default;

void KV_TabSet::setImageList(Image_List* list) {
    image_list_ = list;
    recalcAndRefresh();
}

void KV_TabSet::setTabs(const KV_Tabs* tabs) {
    if (tabs == nullptr)
        tabs_.Clear();
    else
        tabs_.Assign(*tabs);
}

void KV_TabSet::setEmbededControl(QWidget* control) {
    if (control == embedded_) return;
    if (embedded_ != nullptr) {
        QWidget* form = window();
        embedded_->setParent(form == this ? nullptr : form);
    }
    embedded_ = control;
    if (control != nullptr) {
        control->setParent(this);
        control->show();
    }
    realignEmbededControl();
    update();
}

void KV_TabSet::setColors(const KV_TabColors& colors) { colors_.Assign(colors); }

void KV_TabSet::setOffsetLeft(int offset) {
    offset_left_ = offset;
    recalcAndRefresh();
}

void KV_TabSet::setAutoSize(bool on) {
    auto_size_ = on;
    recalcAndRefresh();
}

void KV_TabSet::setOrientation(TabsOrientation orientation) {
    orientation_ = orientation;
    recalcAndRefresh();
}

int KV_TabSet::getSelectedIndex() const { return selected_ == nullptr ? -1 : tabs_.IndexOf(selected_); }

void KV_TabSet::setSelectedIndex(int index) {
    if (index < 0 || index >= tabs_.Count()) throw std::out_of_range("tab index out of bounds");
    setSelectedTab(&tabs_.Items(index));
}

void KV_TabSet::setSelectedTab(KV_Tab* tab) {
    if (tab == selected_) return;
    if (selected_ != nullptr) selected_->selected_ = false;
    selected_ = tab;
    if (OnTabChange) OnTabChange(*this);
    if (tab != nullptr) tab->selected_ = true;
    update();
}

void KV_TabSet::tab_removed(KV_Tab* tab) {
    if (selected_ == tab) selected_ = nullptr;
    if (hovered_ == tab) hovered_ = nullptr;
    if (previous_hovered_ == tab) previous_hovered_ = nullptr;
}

void KV_TabSet::recalcAndRefresh() {
    for (auto& tab : tabs_.tabs_) tab->width_ = -1;
    tabs_.total_width_ = -1;
    tabs_.tab_height_ = -1;
    realignEmbededControl();
    updateAutoSizeHeight();
    update();
}

void KV_TabSet::realignEmbededControl() {
    if (embedded_ != nullptr) embedded_->setGeometry(client_area());
}

void KV_TabSet::updateAutoSizeHeight() {
    if (auto_size_ && height() != tab_height()) resize(width(), tab_height());
}

void KV_TabSet::fontChanged() { recalcAndRefresh(); }

int KV_TabSet::tab_width(KV_Tab& tab) {
    if (!tab.visible_) return 0;
    if (tab.width_ < 0) {
        const bool image = tab.image_index_ != -1 && image_list_ != nullptr;
        tab.width_ = (image ? image_list_->width() + 7 : 0) + QFontMetrics(font()).horizontalAdvance(tab.caption_) + 14;
    }
    return tab.width_;
}

int KV_TabSet::total_width() {
    if (tabs_.total_width_ < 0) {
        int sum = 0;
        for (auto& tab : tabs_.tabs_) sum += tab_width(*tab);
        tabs_.total_width_ = sum;
    }
    return tabs_.total_width_;
}

int KV_TabSet::tab_height() {
    if (tabs_.tab_height_ < 0) tabs_.tab_height_ = QFontMetrics(font()).boundingRect(QStringLiteral("Mgy")).height() + 14;
    return tabs_.tab_height_;
}

QRect KV_TabSet::client_area() {
    const int left = total_width() + offset_left_;
    const int top = orientation_ == toBottom ? 1 : 0;
    const int bottom = orientation_ == toBottom ? height() : height() - 1;
    return QRect(left, top, std::max(0, width() - left), std::max(0, bottom - top));
}

KV_Tab* KV_TabSet::tab_at(QPoint point) const {
    for (const auto& tab : tabs_.tabs_)
        if (tab->visible_ && tab->rect_.contains(point)) return tab.get();
    return nullptr;
}

void KV_TabSet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    const TColor border = colors_.get_color(KV_TabColors::Border), back = colors_.get_color(KV_TabColors::Background);
    const int h = height(), line_y = orientation_ == toBottom ? 0 : h - 1;
    int x = offset_left_;
    for (auto& tab : tabs_.tabs_) {
        const int w = tab_width(*tab);
        tab->rect_ = QRect(x, 0, w, h);
        if (w > 0) draw_tab(p, *tab);
        x += w;
    }
    fill_rect_coords(p, 0, 0, offset_left_, h, back);
    hline(p, 0, line_y, border, offset_left_);
    // An embedded control that paints no background of its own shows the strip's.
    fill_rect_coords(p, x, 0, width(), h, back);
    hline(p, x, line_y, border, width());
}

void KV_TabSet::draw_tab(QPainter& p, KV_Tab& tab) {
    const QRect t = tab.rect_;
    if (OnDrawTab) {
        OnDrawTab(p, t, tab);
        return;
    }
    const TColor border = colors_.get_color(KV_TabColors::Border), back = colors_.get_color(KV_TabColors::Background);
    const TColor hi = colors_.get_color(KV_TabColors::SelectedHi), lo = colors_.get_color(KV_TabColors::SelectedLo);
    const int l = t.left(), top = t.top(), r = t.left() + t.width(), b = t.top() + t.height();
    const bool down = orientation_ == toBottom;
    const bool selected = &tab == selected_, hovered = &tab == hovered_;
    if (!selected && !hovered) {
        fill_rect_coords(p, l, top, r, b, back);
        hline(p, l, down ? top : b - 1, border, r);
    } else {
        // The body leaves a two-pixel strip on the side away from the line.
        const int bt = down ? top : top + 2, bb = down ? b - 2 : b;
        const QRect body(l, bt, r - l, bb - bt);
        if (selected)
            draw_vertical_gradient(p, body, hi, lo);
        else
            draw_vertical_gradient(p, body, blend_colors(hi, back, 0), blend_colors(lo, back, 0));
        if (down)
            fill_rect_coords(p, l, bb, r, b, back);
        else
            fill_rect_coords(p, l, top, r, bt, back);
        vline(p, l, bt, border, bb);
        vline(p, r - 1, bt, border, bb);
        hline(p, l + 1, down ? bb : bt, border, r - 1);
        hline(p, l, down ? bt : bb - 1, border, r);
        if (selected) {
            const TColor accent = hovered ? 0x5ED1FE : 0xFFFAC0;
            vline(p, l + 1, bt + 2, accent, bb - 2);
            vline(p, r - 2, bt + 2, accent, bb - 2);
            hline(p, l + 4, down ? bb - 1 : bt + 1, accent, r - 4);
        }
    }
    QRect text = t;
    if (tab.image_index_ != -1 && image_list_ != nullptr) {
        image_list_->draw(p, l + 7, (top + b - image_list_->height()) / 2, tab.image_index_);
        text.setLeft(text.left() + image_list_->width() + 7);
    }
    p.setPen(to_qcolor(colors_.get_color(KV_TabColors::Text)));
    p.setBackgroundMode(Qt::TransparentMode);
    draw_text(p, text, DT_SINGLELINE | DT_CENTER | DT_VCENTER, tab.caption_);
}

void KV_TabSet::set_hovered(KV_Tab* tab) {
    setToolTip(tab == nullptr ? QString() : tab->hint_);
    if (tab == hovered_) return;
    previous_hovered_ = hovered_;
    hovered_ = tab;
    if (previous_hovered_ != nullptr) update(previous_hovered_->rect_);
    if (tab != nullptr) update(tab->rect_);
    QToolTip::hideText();
}

void KV_TabSet::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (KV_Tab* tab = tab_at(event->position().toPoint())) setSelectedTab(tab);
    }
    QWidget::mousePressEvent(event);
}

void KV_TabSet::mouseMoveEvent(QMouseEvent* event) {
    set_hovered(tab_at(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void KV_TabSet::leaveEvent(QEvent* event) {
    if (hovered_ != nullptr) update(hovered_->rect_);
    hovered_ = nullptr;
    previous_hovered_ = nullptr;
    QWidget::leaveEvent(event);
}

void KV_TabSet::wheelEvent(QWheelEvent* event) {
    if (!WheelChangeTab || selected_ == nullptr || event->angleDelta().y() == 0) {
        QWidget::wheelEvent(event);
        return;
    }
    // Hidden tabs are stepped over; at either end the wheel is used up all the same.
    const int step = event->angleDelta().y() < 0 ? 1 : -1;
    for (int i = tabs_.IndexOf(selected_) + step; i >= 0 && i < tabs_.Count(); i += step) {
        if (!tabs_.Items(i).visible_) continue;
        setSelectedTab(&tabs_.Items(i));
        break;
    }
    event->accept();
}

void KV_TabSet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    realignEmbededControl();
}

void KV_TabSet::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) fontChanged();
}
