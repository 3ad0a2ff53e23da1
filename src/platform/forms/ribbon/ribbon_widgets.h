// The widgets that show bar items: a button per link, the bars that lay their
// links out (a ribbon group, a tool bar, the quick-access bar) and the drop-down
// gallery. Each bar shows the links of its own action list (QWidget::actions),
// so adding, removing or changing an item changes the bar at once.
#pragma once

#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon_painter.h"

#include <QtCore/QPointer>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QWidget>

#include <functional>
#include <vector>

class QMenu;

// The button of one link; its face comes from the colour scheme.
class Ribbon_Button : public QToolButton {
public:
    enum class Size { large, small, icon_only };
    Ribbon_Button(QAction* item, Size size, const Ribbon_Color_Scheme* scheme, QWidget* parent);
    void set_scheme(const Ribbon_Color_Scheme* scheme);
    Size size_kind() const { return size_; }
    QSize sizeHint() const override;
    // Takes the item's drop-down menu and style again.
    void sync_from_item();
    // Drawn as under the mouse while the keyboard has chosen it (a menu's buttons take no focus).
    void set_keyboard_hot(bool hot);
    bool keyboard_hot() const { return keyboard_hot_; }

protected:
    // Tab reaches the button (a click does not take the focus from where it was); Space or Enter
    // presses it or opens its menu, Alt+Down or F4 opens a split button's menu, and the arrows go
    // to the bar's or the ribbon page's next or previous control.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void leaveEvent(QEvent* event) override;

private:
    bool has_split_arrow() const;
    QRect arrow_part() const;
    void after_menu_closed();

    Size size_;
    const Ribbon_Color_Scheme* scheme_;
    bool arrow_hot_ = false;
    bool keyboard_hot_ = false;
    // The focus came by the keyboard (not by Qt choosing a first control for a window activated
    // without one), and only a switch of windows took it away since.
    bool keyboard_focus_ = false;
};

// Gives the focus that Qt handed to a ribbon control of a window activated without one (its first
// control that takes Tab) to the window's first other control, or to none: the ribbon is reached
// by the keyboard on purpose, not at a window's start.
void pass_focus_on(QWidget& from);

// The base of the bars: rebuilds its buttons when its links change.
class Link_Bar : public QWidget {
public:
    explicit Link_Bar(QWidget* parent = nullptr);
    void set_scheme(const Ribbon_Color_Scheme* scheme);
    const Ribbon_Color_Scheme& scheme() const { return *scheme_; }
    // The button that shows a link of this bar, or null. Lays pending link changes out first.
    Ribbon_Button* button_of(const QAction* link);
    const std::vector<Ribbon_Button*>& buttons() {
        rebuild();
        return buttons_;
    }
    // Builds and places the buttons of changed links now instead of at the next turn of the loop.
    void rebuild();

protected:
    void actionEvent(QActionEvent* e) override;
    // A new font (touch mode) gives the buttons new sizes: they are laid out again.
    void changeEvent(QEvent* e) override;
    virtual Ribbon_Button::Size size_of(const QAction* link) const = 0;
    virtual void arrange() = 0;
    void schedule_arrange();

    std::vector<Ribbon_Button*> buttons_; // one per non-separator link, in link order
    const Ribbon_Color_Scheme* scheme_;

private:
    bool rebuild_pending_ = false;
    bool arrange_pending_ = true;
};

// A group of a ribbon tab: large buttons take a column each, small buttons stack
// three to a column, a separator link starts a new column; the caption is below.
// A QWidgetAction link shows its default widget (taken into the group) in a small
// button's place.
class Ribbon_Group : public Link_Bar {
public:
    Ribbon_Group(const QString& name, const QString& caption, QWidget* parent = nullptr);
    QString caption() const { return caption_; }
    void set_caption(const QString& caption);
    // The picture the group shows when the ribbon is too narrow for its buttons.
    QIcon Glyph;
    QSize sizeHint() const override;
    // The width with every link shown, and with the group collapsed into one button.
    int full_width();
    int collapsed_width() const;
    // A collapsed group shows one large button with its glyph that opens the group's links.
    void set_collapsed(bool on);
    bool collapsed() const { return collapsed_; }
    Ribbon_Button* collapsed_button() const { return collapsed_button_; }
    // Whether a shown link is a widget (an edit or a list that shows a value): such a group
    // folds after those of buttons only, as its folded menu cannot show the value.
    bool shows_fields() const;

    // The heights at the ribbon's usual font.
    static constexpr int small_height = 22;
    static constexpr int large_height = 3 * small_height;
    static constexpr int caption_height = 17;
    // The heights in a font: those above, or more where the font's lines need it (the larger
    // fonts of touch mode), so that no caption line is cut.
    static int small_height_in(const QFont& font);
    static int large_height_in(const QFont& font);
    static int caption_height_in(const QFont& font);

protected:
    Ribbon_Button::Size size_of(const QAction* link) const override;
    void arrange() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fill_collapsed_menu();

    QString caption_;
    int width_ = 40;
    std::vector<int> separator_x_;
    bool collapsed_ = false;
    Bar_Item* collapsed_item_ = nullptr;
    QMenu* collapsed_menu_ = nullptr;
    Ribbon_Button* collapsed_button_ = nullptr;
};

// A bar of small buttons in one row (a tool bar, the location bar, the quick-access bar).
class Tool_Bar : public Link_Bar {
public:
    Tool_Bar(const QString& name, bool icons_only, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    Ribbon_Button::Size size_of(const QAction* link) const override;
    void arrange() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool icons_only_;
    int width_ = 0;
};

// A drop-down gallery: an item whose drop-down lays the links of its groups out,
// each group under its caption, in the gallery's columns; a hidden group is left out.
// How a group's items show their caption and description (the gallery's text kinds).
enum Gallery_Text_Kind : int { itkNone = 0, itkCaption = 1, itkCaptionAndDescription = 2 };
// Where an item's picture sits beside its texts.
enum Gallery_Image_Position : int { gipLeft = 0, gipRight = 1, gipTop = 2, gipBottom = 3 };

class Gallery_Group : public QWidget {
public:
    Gallery_Group(const QString& caption, QWidget* parent);
    QString caption;
    // The group is a holder of links, never shown itself; this says whether the gallery lists it.
    bool Visible = true;
    // Without it the group's links follow the previous group's under a plain line.
    bool ShowCaption = true;
    Gallery_Text_Kind TextKind = itkCaptionAndDescription;
    Gallery_Image_Position ImagePosition = gipLeft;
};

class Gallery_Item;

// One item of an open gallery: its picture and texts placed as its group says.
class Gallery_Cell : public QWidget {
public:
    Gallery_Cell(Gallery_Item& gallery, const Gallery_Group& group, QAction* link, QWidget* parent);
    QAction* link() const { return link_; }
    QSize sizeHint() const override;
    // Where the picture and the texts are drawn, in the cell's coordinates (empty when not drawn).
    QRect picture_rect() const;
    QRect text_rect() const;
    QString caption() const;
    QString description() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QSize picture_size() const;
    QSize text_size() const;
    void place(QRect& picture, QRect& text) const;

    Gallery_Item& gallery_;
    Gallery_Text_Kind kind_;
    Gallery_Image_Position position_;
    QPointer<QAction> link_;
    bool hot_ = false;
};

class Gallery_Item : public Bar_Item {
public:
    Gallery_Item(const QString& name, QWidget* menu_parent);
    Gallery_Group* add_group(const QString& caption);
    const std::vector<Gallery_Group*>& groups() const { return groups_; }
    // Lays the drop-down out again from the groups (also when it opens).
    void rebuild_menu();
    // Columns of every group's items (at least 1); the drop-down shows no fewer than MinColumnCount.
    int ColumnCount = 1;
    int MinColumnCount = 1;
    // Called when the right button is released over an item (global: where).
    std::function<void(QAction& link, const QPoint& global)> OnItemContextMenu;
    // The item shown as chosen; set by a click or by the owner.
    QAction* selected_link() const { return selected_; }
    void set_selected_link(QAction* link);
    // The cells of the open drop-down, in the order of the groups and their links.
    std::vector<Gallery_Cell*> cells() const;
    Gallery_Cell* cell_of(const QAction* link) const;
    // The headers of the open drop-down's groups that show their caption.
    std::vector<QWidget*> headers() const;

private:
    friend class Gallery_Cell;
    void cell_clicked(QAction& link);

    QMenu* menu_;
    QWidget* menu_parent_;
    QPointer<QWidget> panel_;
    QPointer<QAction> selected_;
    std::vector<Gallery_Group*> groups_;
};

// Gives every bar and button below root the colour scheme.
void apply_color_scheme(QWidget& root, const Ribbon_Color_Scheme& scheme);
