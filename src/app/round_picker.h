// Round_Picker: the gallery that drops down from the precision button and sets how many
// decimals measured values show. Its seven items stand for 0 to 6 decimals; the items up
// to the chosen one show selected, so the row reads as a bar whose length is the precision.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

#include <array>
#include <functional>

class Bar_Item;
class QLabel;
class QWidgetAction;

// The drop-down menu kind that holds a gallery: a button whose menu is of another kind
// gets no picker.
class Drop_Down_Gallery : public QMenu {
public:
    explicit Drop_Down_Gallery(QWidget* parent);
    // The gallery shown as the menu's one entry; the menu owns it. Null before it is set.
    QWidget* gallery_item() const { return gallery_item_; }
    void set_gallery_item(QWidget* item);

private:
    QPointer<QWidget> gallery_item_;
    QWidgetAction* holder_ = nullptr;
};

// Gives owner a drop-down gallery in place of its menu (the old menu stays with its parent).
Drop_Down_Gallery* install_drop_down_gallery(Bar_Item& owner, QWidget& menu_parent);

// One picture of a gallery group.
class Gallery_Group_Item : public QToolButton {
public:
    Gallery_Group_Item(int tag, const QIcon& picture, QWidget* parent);
    int Tag;
    int ImageIndex;
    bool Selected() const { return selected_; }
    void set_selected(bool on);
    // Runs with the item when it is clicked.
    std::function<void(QObject* sender)> OnClick;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    bool selected_ = false;
};

class Round_Picker {
public:
    static constexpr int item_count = 7;

    // Builds the gallery into owner's drop-down gallery; without one (no owner, or a
    // menu of another kind) the picker shows nothing and never fires.
    explicit Round_Picker(Bar_Item* owner);
    // The gallery stays with its menu; its items stop calling this picker.
    ~Round_Picker();
    Round_Picker(const Round_Picker&) = delete;
    Round_Picker& operator=(const Round_Picker&) = delete;

    int value() const { return value_; }
    // v is kept within 0 .. item_count - 1. Nothing when that is the value; otherwise
    // redraws the selection and calls OnChange.
    void set_value(int v);
    // The items' click handler: a gallery group item sets its Tag as the value.
    void item_click(QObject* sender);

    Bar_Item* owner_item() const { return owner_; }
    Drop_Down_Gallery* drop_down_gallery() const { return gallery_; }
    // Null when the picker shows nothing.
    QWidget* gallery_item() const { return gallery_item_; }
    QLabel* group_header() const { return header_; }
    Gallery_Group_Item* item(int i) const { return items_.at(static_cast<std::size_t>(i)); }

    // Called after the value changed; unset until the owner sets it.
    std::function<void(Round_Picker& sender)> OnChange;

    // The picture of i decimals (the program's number images).
    static QIcon number_image(int i);

private:
    void draw_selection();

    int value_ = 0;
    Bar_Item* owner_ = nullptr;
    Drop_Down_Gallery* gallery_ = nullptr;
    QPointer<QWidget> gallery_item_;
    QLabel* header_ = nullptr;
    std::array<Gallery_Group_Item*, item_count> items_{};
};
