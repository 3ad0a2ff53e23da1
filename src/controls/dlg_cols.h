// The column chooser of a column grid: a list of the grid's columns with check
// marks, moved up and down, shown and hidden, and the defaults restored. Every
// change acts on the grid at once; closing the dialog only closes it.
#pragma once

#include <QtWidgets/QDialog>

class KV_column_grid;
class KV_custom_button;
class KV_Panel;
class Image_List;
class QCheckBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class Tdlg_cols : public QDialog {
public:
    Tdlg_cols(QWidget* owner, KV_column_grid* grid);
    ~Tdlg_cols() override;

    // Fills the list from the grid, in visible order.
    void load_cols_to_list();
    // The dialog takes the grid's colours.
    void apply_grid_colors();
    bool align_check_enabled() const;
    bool align_checked() const;

    // The list's state images: 0 hidden, 1 shown, 2 and 3 the same but locked.
    static int state_of(const QTreeWidgetItem* item);
    QTreeWidget* list() const { return list_; }
    QPushButton* btn_ok() const { return btn_ok_; }
    QCheckBox* btn_dolicz() const { return btn_dolicz_; }
    KV_custom_button* btn_move_up() const { return btn_move_up_; }
    KV_custom_button* btn_move_down() const { return btn_move_down_; }
    KV_custom_button* btn_default() const { return btn_default_; }

    void move_up_click();
    void move_down_click();
    void btn_default_click();
    // A left press and release on an item's check image toggle the column.
    void list_mouse_down(const QPoint& pos, Qt::MouseButton button);
    void list_mouse_up(const QPoint& pos, Qt::MouseButton button);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void add_item(int visible_index);
    void set_state(QTreeWidgetItem* item, int state);
    void exchange(int position, int other);
    QTreeWidgetItem* check_image_hit(const QPoint& pos) const;

    KV_column_grid* grid_;
    QTreeWidget* list_;
    QPushButton* btn_ok_;
    QCheckBox* btn_dolicz_;
    KV_custom_button* btn_move_up_;
    KV_custom_button* btn_move_down_;
    KV_custom_button* btn_default_;
    KV_Panel* pnl_hline_;
    KV_Panel* pnl_vline_;
    Image_List* images_cols_;
    QTreeWidgetItem* pressed_ = nullptr;
};
