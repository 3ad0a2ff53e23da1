// The ribbon: the application button with its menu, the quick-access bar, a row
// of tabs, and the groups of the shown tab. It keeps no command state: items are
// Bar_Items that the window owns and changes.
#pragma once

#include "platform/forms/ribbon/ribbon_painter.h"
#include "platform/forms/ribbon/ribbon_widgets.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <vector>

class QStackedWidget;
class QHBoxLayout;
class QToolButton;

// The menu of the application button: commands on the left, a pane on the right
// with a header (the recent files) whose links the owner fills.
class Application_Menu : public QWidget {
public:
    explicit Application_Menu(QWidget* parent);
    // The commands are this widget's own links (addAction); the pane has its own.
    QWidget& pane_links() { return *pane_links_; }
    void set_pane_header(const QString& text);
    QString pane_header() const;
    void popup_at(const QPoint& global);
    // Called each time before the menu opens, and when it has closed.
    std::function<void()> OnPopup;
    std::function<void()> OnCloseUp;

    // The entry the keyboard has chosen (drawn as under the mouse), or null.
    Ribbon_Button* keyboard_entry() const;

protected:
    void actionEvent(QActionEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* event) override;
    // A click on a command closes the menu before the command runs.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    // The shown, enabled entries of the commands' column (0) or the pane's (1).
    std::vector<Ribbon_Button*> entries(int column) const;
    void choose(int column, int index);
    QWidget* commands_;
    QWidget* pane_links_;
    class QLabel* header_;
    class QVBoxLayout* pane_list_;
    int chosen_column_ = 0;
    int chosen_index_ = -1;
};

class Ribbon_Tab_Page : public QWidget {
public:
    Ribbon_Tab_Page(const QString& name, QWidget* parent);
    Ribbon_Group* add_group(const QString& name, const QString& caption);
    const std::vector<Ribbon_Group*>& groups() const { return groups_; }
    // Takes the group off the page and deletes it.
    void remove_group(Ribbon_Group* group);
    // The page that holds the group (its groups sit in a row that scrolls), or null.
    static Ribbon_Tab_Page* page_of(const Ribbon_Group& group);
    // Collapses groups from the right until the shown ones fit the page's width; when even the
    // collapsed ones do not (or a group grew since), the row scrolls behind an arrow at each end
    // that has more beyond it.
    void fit_groups();
    // The arrow buttons (hidden while the whole row shows) and how far the row is scrolled.
    QToolButton& scroll_left_button() const { return *scroll_left_; }
    QToolButton& scroll_right_button() const { return *scroll_right_; }
    int scroll_offset() const { return offset_; }
    // Scrolls by about half the page towards the left (step < 0) or the right end.
    void scroll_groups(int step);
    // Scrolls the least that shows the whole group (no-op while the row fits).
    void scroll_to_group(const Ribbon_Group& group);

    static constexpr int scroll_button_width = 14;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Places the row at the scroll offset (kept within the row) and shows the arrows it needs.
    void place_row();
    // fit_groups once the events under way are done (a group was shown or hidden).
    void fit_groups_later();

    QWidget* strip_;
    QHBoxLayout* row_;
    QToolButton* scroll_left_;
    QToolButton* scroll_right_;
    std::vector<Ribbon_Group*> groups_;
    // The width the shown groups take side by side, and how far the row is scrolled to the left.
    int row_width_ = 0;
    int offset_ = 0;
    bool fit_pending_ = false;
};

class Ribbon : public QWidget {
public:
    explicit Ribbon(QWidget* parent);

    struct Tab {
        QString name;
        QString caption;
        bool visible = true;
        Ribbon_Tab_Page* page = nullptr;
    };
    Ribbon_Tab_Page* add_tab(const QString& name, const QString& caption);
    Ribbon_Tab_Page* tab(const QString& name) const;
    // Deletes the tab with its page; the first visible tab is shown when it was the shown one.
    void remove_tab(const QString& name);
    int tab_count() const { return static_cast<int>(tabs_.size()); }
    const Tab& tab_at(int index) const { return tabs_.at(static_cast<std::size_t>(index)); }
    void set_tab_caption(const QString& name, const QString& caption);
    // A hidden tab is left out of the row; hiding the shown tab shows the first visible one.
    void set_tab_visible(const QString& name, bool visible);
    bool tab_visible(const QString& name) const;
    QString active_tab() const;
    void set_active_tab(const QString& name);
    // Where a tab's caption sits, in ribbon coordinates (empty when hidden, or when the row
    // has no room left for it and it is offered by the overflow button).
    QRect tab_rect(const QString& name) const;
    // Whether the tab's caption is shortened to fit its place; it then shows whole on hover.
    bool tab_caption_cut(const QString& name) const;
    // The button at the end of the row that lists the tabs it has no room for (empty when all fit).
    QRect overflow_button_rect() const { return overflow_rect_; }
    // The group of that name on any tab, or null.
    Ribbon_Group* find_group(const QString& name) const;

    Application_Menu& application_menu() { return *app_menu_; }
    QRect application_button_rect() const;
    void set_application_glyph(const QIcon& icon);
    void set_application_caption(const QString& text);
    Tool_Bar& quick_access_bar() { return *qat_; }
    // The help button at the right end of the tab row.
    QRect help_button_rect() const;

    // Off for the ribbon of a window of its own: no application button, quick-access bar or help
    // button, and the tab row at the top.
    void set_application_parts_visible(bool visible);
    bool application_parts_visible() const { return app_parts_; }

    void set_color_scheme(const QString& name, Ribbon_Style style, Ribbon_Accent accent);
    const Ribbon_Color_Scheme& color_scheme() const { return *scheme_; }
    Ribbon_Style style() const { return style_; }
    Ribbon_Accent accent() const { return accent_; }

    static constexpr int qat_height = 26;
    static constexpr int tab_row_height = 24;

    // What the keyboard goes through, in the order of Tab: the tab row, the controls of the shown tab
    // group by group (each group's from the left, top down), then the quick-access bar's.
    std::vector<QWidget*> keyboard_order() const;
    // Moves the focus from a control of the shown tab to the next or previous one, round at the ends.
    void step_page_focus(const QWidget& from, bool next);

    std::function<void(Ribbon& sender)> OnTabChanged;
    std::function<void(Ribbon& sender)> OnHelpButtonClick;

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // With the focus on the tab row (Tab or a lone Alt reach it), Left and Right show the previous
    // or next tab (round at the ends), Home and End the first or last, Down, Enter or Space go into
    // the shown tab's groups, and Escape or another lone Alt give the focus back.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Tab and Shift+Tab go through keyboard_order, and then on to the window's other widgets.
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void step_tab(int step);
    // Gives the focus back to where it was before a lone Alt took it to the tab row.
    void leave_keyboard();
    // Every widget of the program that takes the focus passes here.
    void focus_came_to(QWidget& widget, Qt::FocusReason reason);
    void layout_tabs();
    void popup_overflow_menu();
    int index_of(const QString& name) const;
    // Where the tab row starts: below the quick-access bar while the application parts show.
    int tab_row_top() const { return app_parts_ ? qat_height : 0; }

    std::vector<Tab> tabs_;
    std::vector<QRect> tab_rects_;
    // The visible tabs the row has no room for, in their order.
    std::vector<int> overflow_;
    QRect overflow_rect_;
    class QMenu* overflow_menu_ = nullptr;
    int active_ = -1;
    QStackedWidget* pages_;
    Tool_Bar* qat_;
    Application_Menu* app_menu_;
    QIcon app_glyph_;
    QString app_caption_;
    const Ribbon_Color_Scheme* scheme_;
    Ribbon_Style style_ = Ribbon_Style::rs2013;
    Ribbon_Accent accent_ = Ribbon_Accent::rcsaBlue;
    bool app_parts_ = true;
    // A lone Alt: pressed with no other key, and not yet followed by one.
    bool alt_alone_ = false;
    // The tab row's focus came by the keyboard (see Ribbon_Button).
    bool keyboard_focus_ = false;
    QPointer<QWidget> focus_before_;
    // The widget that had the focus last, to tell the keyboard coming into the ribbon from outside.
    QPointer<QWidget> last_focus_;
};
