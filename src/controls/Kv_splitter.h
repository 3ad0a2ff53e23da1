// The splitter between the main window's panels, drawn as a double bevel,
// diagonal stripes or a row of dots in two colours.
#pragma once

#include "controls/Cmpt_common.h"

#include <QtGui/QPixmap>
#include <QtWidgets/QSplitter>

#include <functional>

enum TBevelType { bvtLowered, bvtRaised, bvtStripes, bvtDots };

class KV_splitter : public QSplitter {
public:
    explicit KV_splitter(Qt::Orientation orientation, QWidget* parent = nullptr);

    TColor ColorBorderLo() const { return lo_; }
    TColor ColorBorderHi() const { return hi_; }
    TBevelType BevelType() const { return bevel_type_; }
    int DotCount() const { return dot_count_; }
    bool Beveled() const { return beveled_; }
    void setBevelType(TBevelType type);
    void setDotCount(int count);
    void setColorBorderLo(TColor c);
    void setColorBorderHi(TColor c);
    // The pattern is painted only when set.
    void setBeveled(bool on);
    // Rebuilds the stripe pattern and repaints the handles.
    void update_look();
    // Paints one handle bar of the given size (also used by the handles themselves).
    void paint_bar(QPainter& p, const QRect& r) const;

    TColor Color = clBtnFace;
    // Raised after every paint of a handle.
    std::function<void(QPainter& p, const QRect& r)> OnPaint;

protected:
    QSplitterHandle* createHandle() override;

private:
    TColor lo_ = clBtnShadow;
    TColor hi_ = clBtnHighlight;
    TBevelType bevel_type_ = bvtLowered;
    int dot_count_ = 5;
    bool beveled_ = false;
    QPixmap stripes_;
};
