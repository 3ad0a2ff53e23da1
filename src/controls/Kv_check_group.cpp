/*
 * Keeps a list of check box entries and places their real QCheckBox widgets in a grid, filled
 * column by column. Each entry holds the state and owns its box; layout_boxes creates missing
 * boxes, copies the entries' state into them and sets their places. Changes to the list, the
 * visibility, the column count, the row height or the widget's size all lead to that one method.
 * Clicks go the other way, from the box into the entry and then to OnCheckBoxClick.
 */
#include "controls/Kv_check_group.h"

#include <QtCore/QEvent>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QCheckBox>

#include <algorithm>

// Deleting the box also removes it from the group's children and ends its connection, whose lambda
// holds a bare pointer to this entry.
CheckBoxItem::~CheckBoxItem() { delete box_; }

void CheckBoxItem::setCaption(const QString& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    if (box_ != nullptr) box_->setText(caption);
}

void CheckBoxItem::setChecked(bool on) {
    if (on == checked_) return;
    checked_ = on;
    // QCheckBox::setChecked does not emit clicked, so a change made by code does not reach
    // OnCheckBoxClick.
    if (box_ != nullptr) box_->setChecked(on);
}

void CheckBoxItem::setEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    if (box_ != nullptr) box_->setEnabled(on);
}

void CheckBoxItem::setVisible(bool on) {
    if (on == visible_) return;
    visible_ = on;
    if (box_ != nullptr) box_->setVisible(on);
    group_->layout_boxes();
}

void CheckBoxItem::clicked() {
    // Qt has already switched the box when clicked is emitted, so the entry takes over the box's
    // state before the handler reads it.
    checked_ = box_->isChecked();
    if (group_->OnCheckBoxClick) group_->OnCheckBoxClick(*group_, *this);
}

CheckBoxItem& CheckBoxCollection::Add() {
    // The entries are allocated singly, so references to them and the pointers held by the click
    // lambdas stay valid when the vector grows.
    items_.push_back(std::make_unique<CheckBoxItem>(group_));
    Update();
    return *items_.back();
}

void CheckBoxCollection::Delete(int index) {
    items_.erase(items_.begin() + index);
    Update();
}

void CheckBoxCollection::Clear() {
    items_.clear();
    Update();
}

void CheckBoxCollection::Assign(const CheckBoxCollection& source) {
    // Without this test, clearing items_ would empty the source too. The fields are then copied
    // directly rather than through the setters, so the layout runs once at the end.
    if (&source == this) return;
    items_.clear();
    for (const auto& from : source.items_) {
        auto item = std::make_unique<CheckBoxItem>(group_);
        item->caption_ = from->caption_;
        item->checked_ = from->checked_;
        item->enabled_ = from->enabled_;
        item->visible_ = from->visible_;
        items_.push_back(std::move(item));
    }
    Update();
}

void CheckBoxCollection::Update() { group_->layout_boxes(); }

// The row height is taken from the font at once, as the font arrives with the parent.
KV_check_group::KV_check_group(QWidget* parent) : KV_GroupBox(parent), boxes_(this) { fontChangedHandler(); }

// The entries own their boxes; they go before the widget's own children are freed.
KV_check_group::~KV_check_group() { boxes_.items_.clear(); }

void KV_check_group::setCheckBoxes(const CheckBoxCollection& source) { boxes_.Assign(source); }

void KV_check_group::setChecked(int index, bool on) { boxes_.Items(index).setChecked(on); }

bool KV_check_group::getChecked(int index) const { return boxes_.Items(index).Checked(); }

void KV_check_group::setColumnCount(int count) {
    // layout_boxes divides by the column count, so it must never drop below one.
    count = std::max(1, count);
    if (count == column_count_) return;
    column_count_ = count;
    boxes_.column_count_ = count;
    layout_boxes();
}

void KV_check_group::setAutoSize(bool on) {
    if (on == auto_size_) return;
    auto_size_ = on;
    layout_boxes();
}

void KV_check_group::fontChangedHandler() {
    const int h = QFontMetrics(font()).boundingRect(QStringLiteral("Wy")).height() + 7;
    if (h == row_height_) return;
    row_height_ = h;
    layout_boxes();
}

bool KV_check_group::CanAutoSize(int&, int& height) const {
    height = boxes_.layout_height_;
    return true;
}

void KV_check_group::layout_boxes() {
    // The resize() near the end can call resizeEvent and so come back here; the flag cuts that
    // nested call short and is cleared only after the resize.
    if (laying_out_) return;
    laying_out_ = true;
    int visible = 0;
    for (const auto& item : boxes_.items_) visible += item->visible_ ? 1 : 0;
    // Rounds up: 7 visible entries in 3 columns need (7 + 2) / 3 = 3 rows.
    const int rows = (visible + column_count_ - 1) / column_count_;
    boxes_.visible_count_ = visible;
    boxes_.row_count_ = rows;
    const int h = row_height_;
    const int w = width() / column_count_ - 12;
    int k = 0;
    for (const auto& item : boxes_.items_) {
        if (item->box_ == nullptr) {
            item->box_ = new QCheckBox(this);
            CheckBoxItem* entry = item.get();
            QObject::connect(item->box_, &QCheckBox::clicked, item->box_, [entry] { entry->clicked(); });
        }
        QCheckBox* box = item->box_;
        box->setText(item->caption_);
        box->setChecked(item->checked_);
        box->setEnabled(item->enabled_);
        // A child created after its parent was shown stays hidden until it is shown explicitly.
        box->setVisible(item->visible_);
        if (!item->visible_) continue;
        // Before the first font change the row height is 0 and every box lies on one line.
        box->setGeometry(k / std::max(rows, 1) * w + 12, k % std::max(rows, 1) * h + h / 2 + 8, std::max(w, 0), h);
        // Only visible entries advance k, so hidden ones leave no gap. With 3 rows, width 300, 3
        // columns and row height 23, w is 88 and k = 4 falls in column 1, row 1, at x = 88 + 12 =
        // 100 and y = 23 + 11 + 8 = 42.
        ++k;
    }
    // In the same example the height is 3 * 23 + 11 + 20 = 100.
    boxes_.layout_height_ = rows * h + h / 2 + 20;
    if (auto_size_ && height() != boxes_.layout_height_) resize(width(), boxes_.layout_height_);
    laying_out_ = false;
}

void KV_check_group::resizeEvent(QResizeEvent* event) {
    KV_GroupBox::resizeEvent(event);
    layout_boxes();
}

void KV_check_group::changeEvent(QEvent* event) {
    KV_GroupBox::changeEvent(event);
    if (event->type() == QEvent::FontChange) fontChangedHandler();
}
