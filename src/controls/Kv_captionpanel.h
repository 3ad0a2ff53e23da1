// The flat two-colour panels of the program's windows: KV_Panel (bevels in two
// chosen colours, an optional gradient fill or the parent's background) and
// KV_CaptionPanel (a gradient caption bar that collapses the panel to itself).
#pragma once

#include "controls/Cmpt_common.h"
#include "controls/image_list.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

enum TBevelCut { bvNone, bvLowered, bvRaised };

// Draws a 3D frame of width w: top-left edges in top_left, bottom-right edges in
// bottom_right; r shrinks by w.
void frame_3d(QPainter& p, QRect& r, TColor top_left, TColor bottom_right, int w);

class KV_Panel : public QWidget {
public:
    explicit KV_Panel(QWidget* parent = nullptr);

    TColor ColorBorderLo() const { return border_[0]; }
    TColor ColorBorderHi() const { return border_[1]; }
    TColor ColorGradientLo() const { return gradient_[0]; }
    TColor ColorGradientHi() const { return gradient_[1]; }
    bool Transparent() const { return transparent_; }
    // Index 0 the dark bevel colour, 1 the light one; other indexes do nothing.
    void set_colors(int index, TColor c);
    // Index 0 the bottom gradient colour, 1 the top one; both 0 means a plain fill.
    void set_grad(int index, TColor c);
    // Shows the parent's background; takes effect only without bevels.
    void set_transparent(bool on);

    // The panel's own look (the class library's panel properties).
    TBevelCut BevelOuter = bvRaised;
    TBevelCut BevelInner = bvNone;
    int BevelWidth = 1;
    int BorderWidth = 0;
    TColor Color = clBtnFace;
    QString Caption;
    Qt::Alignment Alignment = Qt::AlignHCenter;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TColor border_[2] = {clBtnShadow, clBtnHighlight};
    TColor gradient_[2] = {0, 0};
    bool transparent_ = false;
};

class KV_CaptionPanel : public QWidget {
public:
    explicit KV_CaptionPanel(QWidget* parent = nullptr);

    int CaptionHeight() const { return caption_height_; }
    TColor CaptionColor() const { return caption_color_; }
    const QFont& CaptionFont() const { return caption_font_; }
    bool Expanded() const { return expanded_; }
    const KV_Colors& Colors() const { return colors_; }
    Image_List* Images() const { return images_; }
    int CollapsedImage() const { return glyph_[0]; }
    int ExpandedImage() const { return glyph_[1]; }

    void set_caption_height(int height);
    void set_caption_color(TColor c);
    void set_caption_font(const QFont& font);
    void set_image_list(Image_List* images);
    // Index 0 the collapsed glyph, 1 the expanded one.
    void set_images(int index, int image);
    void set_colors(const KV_Colors& colors);
    // Asks OnCollapse / OnExpand first; a veto changes nothing.
    void set_expanded(bool expanded);
    // Called once the panel is built: keeps the current height and applies Expanded.
    void Loaded();

    QString Caption;
    TColor Color = clBtnFace;
    bool QuickRepaint = true;
    // Asked before collapsing or expanding; allow = false vetoes.
    std::function<void(KV_CaptionPanel& sender, bool& allow)> OnExpand;
    std::function<void(KV_CaptionPanel& sender, bool& allow)> OnCollapse;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void apply_margins();

    int caption_height_ = 22;
    TColor caption_color_ = clActiveCaption;
    QFont caption_font_;
    bool expanded_ = true;
    QPointer<Image_List> images_;
    int glyph_[2] = {-1, -1};
    KV_Colors colors_;
    int saved_height_ = 0;
};
