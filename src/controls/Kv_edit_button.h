// The small button inside the KV edits: a combo-box drop-down arrow or an image
// button, drawn by the current style.
#pragma once

#include "controls/image_list.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>

#include <functional>

enum EDIT_BUTTON_type { EBT_COMBO, EBT_IMAGE };

class KV_edit_button : public QAbstractButton {
public:
    explicit KV_edit_button(QWidget* parent);
    ~KV_edit_button() override;

    // Number of live buttons.
    static int m_ref_count;

    EDIT_BUTTON_type Type() const { return type_; }
    void set_type(EDIT_BUTTON_type type);
    void set_images(Image_List* images) { images_ = images; }
    void set_image_index(int index);
    int ImageIndex() const { return image_index_; }
    // The style draws themed faces on every platform here.
    bool get_visual_styles_enabled() const { return true; }

    // Called on a click and on F4 in the owning edit.
    std::function<void(KV_edit_button& sender)> OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void reset_hint();

    EDIT_BUTTON_type type_ = EBT_COMBO;
    QPointer<Image_List> images_;
    int image_index_ = 0;
};
