// The planning chart's column dialog: which columns show and in which order. The
// columns change only when the dialog is confirmed, except that restoring the
// defaults resets the widths at once.
#pragma once

#include "core/ui/TSizeForm.h"

#include <QtCore/QPointer>

class Image_List;
class KV_custom_button;
class QTreeWidget;
class QTreeWidgetItem;

namespace KV {

class TColumns;
class TColumn;

class TColumnDialog : public TSizeForm {
public:
    explicit TColumnDialog(QWidget* owner = nullptr);

    void set_images(Image_List* images);
    void set_state_images(Image_List* images);
    void load_columns(TColumns& columns);
    bool execute();
    void apply_columns();

    void move_up();
    void move_down();
    void restore_defaults();
    // Toggles the mark of the item at position, with its linked column.
    void toggle(int position);
    void update_buttons();

    QTreeWidget* List() const { return list_; }
    KV_custom_button* MoveUpButton() const { return up_; }
    KV_custom_button* MoveDownButton() const { return down_; }
    KV_custom_button* RestoreButton() const { return restore_; }
    // The column and state mark (0 hidden, 1 shown, +2 locked) of a list position.
    TColumn* column_at(int position) const;
    int state_at(int position) const;

    void apply_design() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTreeWidgetItem* make_item(TColumn* column, int state) const;
    void set_state(QTreeWidgetItem* item, int state) const;
    void move(int step);

    TColumns* columns_ = nullptr;
    QTreeWidget* list_ = nullptr;
    KV_custom_button* up_ = nullptr;
    KV_custom_button* down_ = nullptr;
    KV_custom_button* restore_ = nullptr;
    QPointer<Image_List> images_;
    QPointer<Image_List> state_images_;
    QTreeWidgetItem* pressed_ = nullptr;
};

} // namespace KV
