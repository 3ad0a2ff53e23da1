// A panel that shows one caption (typically a sum under a grid column) on the
// selection gradient of its colour set and keeps its width fitted to the caption.
#pragma once

#include "controls/Cmpt_common.h"
#include "controls/Kv_captionpanel.h"

#include <QtGui/QFont>
#include <QtWidgets/QWidget>

class KV_sum_panel : public QWidget {
public:
    explicit KV_sum_panel(QWidget* parent = nullptr);

    const QString& Caption() const { return caption_; }
    // The width is refitted to the new caption.
    void set_caption(const QString& caption);
    // Copies the font and refits the width.
    void set_font(const QFont& font);
    const KV_Colors& Colors() const { return colors_; }
    // Copies the given colours.
    void set_colors(const KV_Colors& colors);
    int MinWidth() const { return min_width_; }
    void set_min_width(int width);
    int UpdateCount() const { return update_count_; }

    // Width = the caption and two blanks in the panel's font, plus the border on both
    // sides, at least MinWidth.
    void update_width();
    void BeginUpdate();
    // Back to zero repaints once.
    void EndUpdate();
    // The height the caption needs at the current width.
    int GetPanelTextSize();

    TBevelCut BevelOuter = bvRaised;
    TBevelCut BevelInner = bvNone;
    int BevelWidth = 1;
    int BorderWidth = 0;
    Qt::Alignment Alignment = Qt::AlignHCenter;
    // Read by the program's design, which then gives the caption and the panel its colours.
    bool HilightBackground = true;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    unsigned text_format() const;

    QString caption_;
    KV_Colors colors_;
    int min_width_ = 0;
    int update_count_ = 0;
};
