// The group box of the options dialog: a two-colour etched frame with its caption
// cutting the frame line; the check group builds on it.
#pragma once

#include "controls/Cmpt_common.h"

#include <QtWidgets/QGroupBox>

class KV_GroupBox : public QGroupBox {
public:
    explicit KV_GroupBox(QWidget* parent = nullptr);

    TColor ColorBorderLo() const { return border_[0]; }
    TColor ColorBorderHi() const { return border_[1]; }
    bool ShowBorder() const { return show_border_; }
    // Index 0 the dark frame colour, 1 the light one.
    void setColors(int index, TColor c);
    // Without the border neither frame nor caption is drawn.
    void setShowBorder(bool on);

    TColor Color = clBtnFace;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TColor border_[2] = {clBtnShadow, clBtnHighlight};
    bool show_border_ = true;
};
