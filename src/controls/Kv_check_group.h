// A group box that lays out its own list of check boxes in columns: entries fill
// the first column top to bottom, then the next, in rows of a height taken from
// the font.
#pragma once

#include "controls/Kv_group_box.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class KV_check_group;

class CheckBoxItem {
public:
    explicit CheckBoxItem(KV_check_group* group) : group_(group) {}
    ~CheckBoxItem();
    CheckBoxItem(const CheckBoxItem&) = delete;
    CheckBoxItem& operator=(const CheckBoxItem&) = delete;

    const QString& Caption() const { return caption_; }
    bool Checked() const { return checked_; }
    bool Enabled() const { return enabled_; }
    bool Visible() const { return visible_; }
    void setCaption(const QString& caption);
    void setChecked(bool on);
    void setEnabled(bool on);
    // A change lays the group out again.
    void setVisible(bool on);
    QString DisplayName() const { return caption_; }
    // The entry's own box; none until the group is first laid out.
    QCheckBox* CheckBox() const { return box_; }

private:
    friend class KV_check_group;
    friend class CheckBoxCollection;
    void clicked();

    KV_check_group* group_;
    QString caption_;
    bool checked_ = false;
    bool enabled_ = true;
    bool visible_ = true;
    QCheckBox* box_ = nullptr;
};

class CheckBoxCollection {
public:
    explicit CheckBoxCollection(KV_check_group* group) : group_(group) {}

    CheckBoxItem& Add();
    void Delete(int index);
    void Clear();
    int Count() const { return static_cast<int>(items_.size()); }
    CheckBoxItem& Items(int index) const { return *items_.at(static_cast<std::size_t>(index)); }
    // Copies the entries' captions and states.
    void Assign(const CheckBoxCollection& source);

    int LayoutHeight() const { return layout_height_; }
    int RowCount() const { return row_count_; }
    int VisibleCount() const { return visible_count_; }

private:
    friend class KV_check_group;
    void Update();

    KV_check_group* group_;
    std::vector<std::unique_ptr<CheckBoxItem>> items_;
    int layout_height_ = 0;
    int row_count_ = 0;
    int column_count_ = 1;
    int visible_count_ = 0;
};

class KV_check_group : public KV_GroupBox {
public:
    using CheckBoxClickEvent = std::function<void(KV_check_group& sender, CheckBoxItem& item)>;

    explicit KV_check_group(QWidget* parent = nullptr);
    ~KV_check_group() override;

    CheckBoxCollection& CheckBoxes() { return boxes_; }
    const CheckBoxCollection& CheckBoxes() const { return boxes_; }
    void setCheckBoxes(const CheckBoxCollection& source);
    void setChecked(int index, bool on);
    bool getChecked(int index) const;
    int getColumnCount() const { return column_count_; }
    // Counts below one are taken as one.
    void setColumnCount(int count);
    bool AutoSize() const { return auto_size_; }
    void setAutoSize(bool on);
    int RowHeight() const { return row_height_; }

    // Called when the font changed: the row height follows it.
    void fontChangedHandler();
    // The height the layout needs.
    bool CanAutoSize(int& width, int& height) const;
    void layout_boxes();

    CheckBoxClickEvent OnCheckBoxClick;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class CheckBoxItem;
    CheckBoxCollection boxes_;
    int column_count_ = 1;
    int row_height_ = 0;
    bool auto_size_ = false;
    bool laying_out_ = false;
};
