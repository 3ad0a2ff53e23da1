// The flat button of the program's windows. It draws its own image and caption;
// its face (background and frame per state) comes from three process-wide painters
// that the skin painter installs. It can carry a split drop-down part that opens a
// popup menu, act as a separator and size itself to its contents.
#pragma once

#include "controls/image_list.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>

#include <functional>

class QMenu;

enum KV_BUTTON_POS { BP_NONE, BP_LEFT, BP_CENTER, BP_RIGHT };

class KV_custom_button : public QAbstractButton {
public:
    // A face painter gets the button and the painter of its paint event.
    using Face_Painter = std::function<void(KV_custom_button& button, QPainter& p)>;
    // Empty painters draw nothing for their state.
    static Face_Painter m_draw_normal;
    static Face_Painter m_draw_hover;
    static Face_Painter m_draw_down;

    explicit KV_custom_button(QWidget* parent = nullptr);

    Image_List* ImageList() const { return image_list_; }
    int ImageIndex() const { return image_index_; }
    QMenu* MenuItem() const { return menu_item_; }
    QMenu* PopupMenu() const { return popup_menu_; }
    bool Separator() const { return separator_; }
    bool ShowCaption() const { return show_caption_; }
    bool AutoSize() const { return auto_size_; }
    bool Selected() const { return selected_; }
    bool DropDownHot() const { return drop_down_hot_; }
    // The base's down state: pressed, or checked when the button is checkable.
    bool is_down() const { return isDown() || isChecked(); }

    void setImageList(Image_List* list);
    void setImageIndex(int index);
    // Its actions become the popup menu's items each time the menu opens.
    void setMenuItem(QMenu* menu);
    // The drop-down part exists only while the button has a popup menu.
    void setPopupMenu(QMenu* menu);
    void set_selected(bool on);
    void setSeparator(bool on);
    void setShowCaption(bool on);
    void setAutoSize(bool on);
    void set_caption(const QString& caption);

    bool canDrawCaption() const { return show_caption_ && !text().isEmpty(); }
    bool hasAnyImage() const;
    QRect getImageRect() const;
    QRect getCaptionRect() const;
    // The width AutoSize gives the button.
    int auto_width() const;
    void AdjustSize();

    int DropDownWidth = 10;
    KV_BUTTON_POS Position = BP_NONE;
    bool Vertical = false;
    bool DownWhenDisabled = true;
    bool WholeBtnDropDown = false;
    // A dialog's command button (OK, Close, Restart): drawn with the desktop's button frame under
    // the skin's states, so that it reads as a button and not as plain text.
    bool Framed = false;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void drawBackground(QPainter& p);
    void drawImage(QPainter& p);
    void drawCaption(QPainter& p);
    void open_drop_down();

    QPointer<Image_List> image_list_;
    int image_index_ = -1;
    QPointer<QMenu> menu_item_;
    QPointer<QMenu> popup_menu_;
    bool separator_ = false;
    bool show_caption_ = true;
    bool auto_size_ = false;
    bool selected_ = false;
    bool drop_down_hot_ = false;
    bool hovered_ = false;
};
