// A panel-like button with a gradient face, an image, an icon in the lower left
// corner and radio-like checking among its sibling KV_Buttons.
#pragma once

#include "controls/Cmpt_common.h"
#include "controls/Kv_captionpanel.h"
#include "controls/image_list.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

enum BUTTON_TYPE { bt_BUTTON, bt_RADIO_BUTTON };
enum ALIGN_TYPE { at_TOP, at_CENTER, at_BOTTOM };

class KV_Button : public QWidget {
public:
    explicit KV_Button(QWidget* parent = nullptr);

    // Theme state number of a button: 1 normal, 2 hot, 4 disabled, 5, 6 and 8 the checked variants.
    static int get_btn_state(const KV_Button& button);

    void set_img_list(Image_List* list);
    void set_icon_list(Image_List* list);
    void set_img_i(int index);
    void set_check_i(int index);
    void set_icon_i(int index);
    bool get_enabled() const { return isEnabled(); }
    void set_enabled(bool on);
    bool Checked() const { return checked_; }
    // Checking one button unchecks every other KV_Button of the same parent.
    void set_checked(bool on);
    bool hot() const { return hot_; }
    bool pressed() const { return pressed_; }
    KV_Colors& Colors() { return colors_; }

    BUTTON_TYPE Type = bt_BUTTON;
    ALIGN_TYPE ImageAlign = at_CENTER;
    TBevelCut BevelOuter = bvRaised;
    TBevelCut BevelInner = bvNone;
    int BevelWidth = 1;
    int BorderWidth = 0;
    TColor Color = clBtnFace;
    QString Caption;
    std::function<void(KV_Button& sender)> OnMouseEnter;
    std::function<void(KV_Button& sender)> OnMouseLeave;
    std::function<void(KV_Button& sender)> OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPointer<Image_List> image_list_;
    QPointer<Image_List> icon_list_;
    int image_index_ = -1;
    int check_index_ = -1;
    int icon_index_ = -1;
    bool checked_ = false;
    bool pressed_ = false;
    bool hot_ = false;
    KV_Colors colors_;
};
