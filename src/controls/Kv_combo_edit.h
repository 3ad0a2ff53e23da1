// A multi-line edit with a drop-down list of suggestions under it: a borderless
// top-most window holding an owner-drawn list box whose items may have several
// columns and wrap over lines. The list opens from the edit's button, F4 or on
// entry; typing completes the text from the list; arrows and page keys walk it; a
// click or Enter takes an item. Meant as an in-cell editor of the editor grids as
// well as a field of its own.
#pragma once

#include "controls/Kv_list_box.h"
#include "controls/Kv_multi_edit.h"

#include <QtGui/QPen>
#include <QtWidgets/QFrame>

class KV_drop_down_window : public QFrame {
public:
    explicit KV_drop_down_window(QWidget* owner);

    QWidget* EmbeddedControl() const { return embedded_; }
    void set_embedded_control(QWidget* control) { embedded_ = control; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* embedded_ = nullptr;
};

class KV_combo_edit : public KV_multi_edit {
public:
    static constexpr int DefaultDropDownCount = 14;
    static constexpr int DefaultMinDropWidth = 250;

    explicit KV_combo_edit(QWidget* parent = nullptr);
    ~KV_combo_edit() override;

    bool DroppedDown() const { return dropped_down_; }
    // Opens or closes the list; nothing while the edit's button is hidden.
    void setDroppedDown(bool on);
    void buttonOnClick();
    // The first item whose column-0 text begins with text (case-sensitive); -1 for
    // an empty text or no match.
    int findItem(const QString& text);
    // Makes the findItem result the list's current item; false when there is none.
    bool SelectItem(const QString& text);
    void setDropDownPosition();
    KV_list_box* ListBox() const { return list_; }
    KV_drop_down_window* DropDownWindow() const { return window_; }
    // The measured height of one item of the list.
    int item_height(int index);

    int DropDownCount = DefaultDropDownCount;
    int MinDropWidth = DefaultMinDropWidth;
    bool AutoDropDown = false;
    bool AutoComplete = true;
    bool ExitAfterCloseUp = false;
    std::function<void(KV_combo_edit& sender)> OnDropDown;
    std::function<void(KV_combo_edit& sender)> OnDropUp;

protected:
    void DoEnter() override;
    void DoExit() override;
    void text_changed() override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Item_Painter;
    friend class Item_Painter;

    void createDropDownWindow();
    void createListBox();
    void listBoxOnMouseDown(const QModelIndex& index);
    void listBoxOnMouseUp();
    void listBoxOnMouseMove(QPoint position);
    int listBoxOnMeasureItem(int index);
    void listBoxOnDrawItem(QPainter& p, const QRect& rect, int index, bool selected);
    void take_current_item();
    bool from_list(QObject* object) const;
    QString item_text(int index);

    bool dropped_down_ = false;
    QPoint last_mouse_{-1, -1};
    int last_key_ = 0;
    int drop_width_ = 0;
    bool in_key_ = false;
    bool changed_in_key_ = false;
    KV_drop_down_window* window_ = nullptr;
    KV_list_box* list_ = nullptr;
    QWidget* list_viewport_ = nullptr;
    QPen dotted_pen_;
};
