// A flat tab strip: tabs drawn left to right from an offset, hanging below a line
// or standing on one, in a five-colour scheme, with optional images, hover
// highlighting and per-tab hints, selection by click or wheel, and an optional
// control filling the space right of the tabs.
#pragma once

#include "controls/Cmpt_common.h"
#include "controls/image_list.h"

#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <vector>

class KV_TabSet;

class KV_TabColors {
public:
    enum Index { Border = 0, SelectedHi = 1, SelectedLo = 2, Background = 3, Text = 4, count = 5 };

    TColor get_color(int index) const { return colors_[index]; }
    // Stores a changed colour and reports it.
    void set_color(int index, TColor c);
    void Assign(const KV_TabColors& source);

    std::function<void()> OnChange;

private:
    TColor colors_[count] = {0xE3B28D, 0xFFFFFF, 0xF6EAE1, 0xFFDBBF, 0x8B4215};
};

class KV_Tab {
public:
    KV_Tab(KV_TabSet* owner, int id) : owner_(owner), id_(id) {}

    const QString& Caption() const { return caption_; }
    const QString& Hint() const { return hint_; }
    int ImageIndex() const { return image_index_; }
    bool Visible() const { return visible_; }
    void setCaption(const QString& caption);
    void setHint(const QString& hint) { hint_ = hint; }
    void setImageIndex(int index);
    void setVisible(bool on);
    bool Selected() const { return selected_; }
    // Where the tab was drawn last.
    const QRect& Rect() const { return rect_; }
    int Index() const;
    QString DisplayName() const;

private:
    friend class KV_TabSet;
    friend class KV_Tabs;
    void changed();

    KV_TabSet* owner_;
    int id_;
    QString caption_;
    QString hint_;
    int image_index_ = -1;
    bool visible_ = true;
    bool selected_ = false;
    QRect rect_;
    int width_ = -1;
};

class KV_Tabs {
public:
    explicit KV_Tabs(KV_TabSet* owner) : owner_(owner) {}

    KV_Tab& Add();
    void Delete(int index);
    void Clear();
    int Count() const { return static_cast<int>(tabs_.size()); }
    KV_Tab& Items(int index) const { return *tabs_.at(static_cast<std::size_t>(index)); }
    void Assign(const KV_Tabs& source);
    int IndexOf(const KV_Tab* tab) const;

private:
    friend class KV_TabSet;
    friend class KV_Tab;
    void changed();

    KV_TabSet* owner_;
    std::vector<std::unique_ptr<KV_Tab>> tabs_;
    int next_id_ = 0;
    int total_width_ = -1;
    int tab_height_ = -1;
};

enum TabsOrientation { toBottom, toTop };

class KV_TabSet : public QWidget {
public:
    explicit KV_TabSet(QWidget* parent = nullptr);
    ~KV_TabSet() override;

    Image_List* ImageList() const { return image_list_; }
    void setImageList(Image_List* list);
    KV_Tabs& Tabs() { return tabs_; }
    // Copies the given tabs; none clears them.
    void setTabs(const KV_Tabs* tabs);
    QWidget* EmbededControl() const { return embedded_; }
    void setEmbededControl(QWidget* control);
    KV_TabColors& Colors() { return colors_; }
    void setColors(const KV_TabColors& colors);
    int OffsetLeft() const { return offset_left_; }
    void setOffsetLeft(int offset);
    bool AutoSize() const { return auto_size_; }
    void setAutoSize(bool on);
    TabsOrientation Orientation() const { return orientation_; }
    void setOrientation(TabsOrientation orientation);
    int getSelectedIndex() const;
    // An index outside the tabs throws std::out_of_range.
    void setSelectedIndex(int index);
    void setSelectedTab(KV_Tab* tab);
    KV_Tab* SelectedTab() const { return selected_; }
    KV_Tab* HoveredTab() const { return hovered_; }

    // Forgets every cached size, re-places the embedded control, re-applies the height, repaints.
    void recalcAndRefresh();
    void realignEmbededControl();
    void updateAutoSizeHeight();
    void fontChanged();

    int tab_width(KV_Tab& tab);
    int total_width();
    int tab_height();
    // The area right of the tabs that the embedded control fills.
    QRect client_area();
    KV_Tab* tab_at(QPoint point) const;

    bool WheelChangeTab = false;
    std::function<void(KV_TabSet& sender)> OnTabChange;
    std::function<void(QPainter& canvas, const QRect& rect, KV_Tab& tab)> OnDrawTab;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class KV_Tab;
    friend class KV_Tabs;
    void tab_removed(KV_Tab* tab);
    void draw_tab(QPainter& p, KV_Tab& tab);
    void set_hovered(KV_Tab* tab);

    KV_Tabs tabs_;
    KV_TabColors colors_;
    QPointer<Image_List> image_list_;
    QPointer<QWidget> embedded_;
    int offset_left_ = 10;
    bool auto_size_ = true;
    TabsOrientation orientation_ = toBottom;
    KV_Tab* selected_ = nullptr;
    KV_Tab* hovered_ = nullptr;
    KV_Tab* previous_hovered_ = nullptr;
};
