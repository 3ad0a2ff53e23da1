#include "platform/forms/ribbon/ribbon.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QActionEvent>
#include <QtGui/QHelpEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int app_button_width = 56;
constexpr int help_button_width = 24;
constexpr int overflow_button_width = 18;
// A tab is its caption with this much room around it, and the next one starts this far after it.
constexpr int tab_padding = 20;
constexpr int tab_gap = 2;
// The margin each side of a shortened caption: less than a whole one's, so more letters show.
constexpr int cut_caption_margin = 4;
// A page holds one row of groups, as tall as the ribbon's font makes them.
int page_height_in(const QFont& font) {
    return 3 + Ribbon_Group::large_height_in(font) + 2 + Ribbon_Group::caption_height_in(font) + 3;
}

// A column of wide small buttons for the links of a bar-less holder.
class Menu_Column : public Tool_Bar {
public:
    explicit Menu_Column(QWidget* parent) : Tool_Bar(QString(), false, parent) {}

protected:
    void arrange() override {
        int y = 2;
        for (Ribbon_Button* b : buttons_) {
            if (!b->defaultAction()->isVisible()) {
                b->hide();
                continue;
            }
            b->show();
            b->setGeometry(2, y, std::max(160, width() - 4), Ribbon_Group::small_height + 4);
            y += Ribbon_Group::small_height + 5;
        }
        setMinimumHeight(y + 2);
    }
    void paintEvent(QPaintEvent*) override {}
};

// The colours of the ribbon a tab page sits on (pages sit in the ribbon's stack of pages).
const Ribbon_Color_Scheme& page_scheme(const QWidget& page) {
    const QWidget* stack = page.parentWidget();
    const auto* ribbon = dynamic_cast<const Ribbon*>(stack != nullptr ? stack->parentWidget() : nullptr);
    return ribbon != nullptr ? ribbon->color_scheme() : find_color_scheme(QString());
}

// An arrow at an end of a tab page whose groups do not fit: opaque, so nothing of the group
// beneath shows through it, and drawn in the page's colours.
class Scroll_Arrow : public QToolButton {
public:
    Scroll_Arrow(bool left, QWidget* page) : QToolButton(page), left_(left) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const Ribbon_Color_Scheme& s = page_scheme(*parentWidget());
        const bool hot = underMouse() || isDown();
        p.fillRect(rect(), isDown() ? s.pressed_fill : hot ? s.hot_fill : s.body_top);
        p.setPen(isDown() ? s.pressed_border : hot ? s.hot_border : s.group_border);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(s.arrow);
        const QPointF c = QRectF(rect()).center();
        const double d = left_ ? -3.5 : 3.5;
        const QPointF tip[] = {{c.x() + d, c.y()}, {c.x() - d, c.y() - 6}, {c.x() - d, c.y() + 6}};
        p.drawPolygon(tip, 3);
    }

private:
    bool left_;
};

} // namespace

Application_Menu::Application_Menu(QWidget* parent)
    : QWidget(parent, Qt::Popup), commands_(new Menu_Column(this)), pane_links_(new Menu_Column(this)),
      header_(new QLabel(this)), pane_list_(nullptr) {
    setObjectName(QStringLiteral("application_menu"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    commands_->setMinimumWidth(180);
    // The commands stay at the top however long the pane's list grows.
    row->addWidget(commands_, 0, Qt::AlignTop);
    auto* pane = new QVBoxLayout;
    QFont bold = header_->font();
    bold.setBold(true);
    header_->setFont(bold);
    // The header and the list keep their own heights at the top: the room the commands beside make
    // goes below the list, whose first entry then follows the header.
    header_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    pane->addWidget(header_);
    pane->addWidget(pane_links_);
    pane->addStretch(1);
    pane_links_->setMinimumWidth(260);
    row->addLayout(pane, 1);
    resize(460, 320);
}

void Application_Menu::set_pane_header(const QString& text) {
    header_->setText(text);
}

QString Application_Menu::pane_header() const {
    return header_->text();
}

void Application_Menu::actionEvent(QActionEvent* e) {
    // The commands are this widget's links; the column shows them.
    if (e->type() == QEvent::ActionAdded)
        commands_->insertAction(nullptr, e->action());
    else if (e->type() == QEvent::ActionRemoved)
        commands_->removeAction(e->action());
}

void Application_Menu::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    choose(0, -1);
    if (OnCloseUp) OnCloseUp();
}

void Application_Menu::popup_at(const QPoint& global) {
    if (OnPopup) OnPopup();
    rebuild();
    move(global);
    show();
    // The keyboard starts at the first command, as a menu's does.
    choose(0, 0);
}

std::vector<Ribbon_Button*> Application_Menu::entries(int column) const {
    std::vector<Ribbon_Button*> out;
    for (Ribbon_Button* b : static_cast<Menu_Column*>(column == 0 ? commands_ : pane_links_)->buttons())
        if (!b->isHidden() && b->isEnabled()) out.push_back(b);
    return out;
}

void Application_Menu::choose(int column, int index) {
    for (int c = 0; c < 2; ++c)
        for (Ribbon_Button* b : entries(c))
            b->set_keyboard_hot(false);
    chosen_column_ = column;
    chosen_index_ = -1;
    const std::vector<Ribbon_Button*> shown = entries(column);
    if (index < 0 || shown.empty()) return;
    chosen_index_ = std::min(index, static_cast<int>(shown.size()) - 1);
    shown[static_cast<std::size_t>(chosen_index_)]->set_keyboard_hot(true);
}

Ribbon_Button* Application_Menu::keyboard_entry() const {
    const std::vector<Ribbon_Button*> shown = entries(chosen_column_);
    if (chosen_index_ < 0 || chosen_index_ >= static_cast<int>(shown.size())) return nullptr;
    return shown[static_cast<std::size_t>(chosen_index_)];
}

void Application_Menu::keyPressEvent(QKeyEvent* e) {
    // Up and down go through a column (round at its ends), left and right between the commands
    // and the recent files, Enter or Space runs the chosen entry or opens its sub-menu.
    const int count = static_cast<int>(entries(chosen_column_).size());
    switch (e->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        if (count > 0) {
            const int step = e->key() == Qt::Key_Down ? 1 : count - 1;
            choose(chosen_column_, chosen_index_ < 0 ? 0 : (chosen_index_ + step) % count);
        }
        return;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int other = 1 - chosen_column_;
        if (!entries(other).empty()) choose(other, std::max(chosen_index_, 0));
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (Ribbon_Button* b = keyboard_entry()) {
            if (b->menu() != nullptr) {
                b->showMenu();
            } else {
                // As a menu's entry does, the command runs once the menu has gone (whose close
                // may change the pane's links: the button is held by a guard).
                const QPointer<Ribbon_Button> chosen = b;
                hide();
                if (chosen) chosen->click();
            }
        }
        return;
    case Qt::Key_Escape:
        hide();
        return;
    default:
        QWidget::keyPressEvent(e);
    }
}

void Application_Menu::rebuild() {
    static_cast<Menu_Column*>(commands_)->rebuild();
    // The menu's keys choose its entries, as a menu's do: its buttons take no focus.
    for (Ribbon_Button* b : static_cast<Menu_Column*>(commands_)->buttons()) {
        b->installEventFilter(this);
        b->setFocusPolicy(Qt::NoFocus);
    }
    // The pane's own links are the widget's actions; show them in the column.
    static_cast<Menu_Column*>(pane_links_)->rebuild();
    for (Ribbon_Button* b : static_cast<Menu_Column*>(pane_links_)->buttons())
        b->setFocusPolicy(Qt::NoFocus);
    adjustSize();
}

bool Application_Menu::eventFilter(QObject* watched, QEvent* event) {
    // As a menu's entry does, a command clicked runs once the menu has gone: a command that opens
    // no window of its own (Save with nothing new to save) would leave the menu standing open.
    // A command with a sub-menu opens it as before.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* b = dynamic_cast<Ribbon_Button*>(watched);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (b != nullptr && b->parentWidget() == commands_ && b->menu() == nullptr && b->isEnabled() &&
            b->isDown() && mouse->button() == Qt::LeftButton &&
            b->rect().contains(mouse->position().toPoint())) {
            b->setDown(false);
            const QPointer<Ribbon_Button> chosen = b;
            hide();
            if (chosen) chosen->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Application_Menu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0xFA, 0xFA, 0xFA));
    p.setPen(QColor(0xA0, 0xA0, 0xA0));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

Ribbon_Tab_Page::Ribbon_Tab_Page(const QString& name, QWidget* parent)
    : QWidget(parent), strip_(new QWidget(this)), row_(new QHBoxLayout(strip_)),
      scroll_left_(new Scroll_Arrow(true, this)), scroll_right_(new Scroll_Arrow(false, this)) {
    setObjectName(name);
    strip_->setObjectName(QStringLiteral("ribbon_group_row"));
    row_->setContentsMargins(2, 0, 2, 2);
    row_->setSpacing(0);
    row_->addStretch(1);
    const auto arrow = [this](QToolButton* b, const char* object_name, int step) {
        b->setObjectName(QString::fromLatin1(object_name));
        // Held down, the row goes on scrolling, as a scroll bar's arrow does.
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->hide();
        connect(b, &QToolButton::clicked, this, [this, step] { scroll_groups(step); });
    };
    arrow(scroll_left_, "ribbon_scroll_left", -1);
    arrow(scroll_right_, "ribbon_scroll_right", 1);
    // A group that grows or shrinks (a link shown, a caption changed) fits the row again.
    strip_->installEventFilter(this);
}

bool Ribbon_Tab_Page::eventFilter(QObject* watched, QEvent* event) {
    // A group that grows or shrinks (a link shown, a caption changed) may take the row past the
    // page's end, or bring it back: the arrows follow. A group shown or hidden (the measure tab's
    // groups of a kind) folds and opens the groups again, as sizing the page does, so that a
    // group coming in sits beside the others rather than behind the scroll arrow.
    if (watched == strip_ && event->type() == QEvent::LayoutRequest) place_row();
    if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) &&
        watched->parent() == strip_)
        fit_groups_later();
    return QWidget::eventFilter(watched, event);
}

void Ribbon_Tab_Page::fit_groups_later() {
    // Once for every group a refresh shows or hides, after it: not inside the group's own event.
    if (fit_pending_) return;
    fit_pending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            fit_pending_ = false;
            fit_groups();
        },
        Qt::QueuedConnection);
}

Ribbon_Group* Ribbon_Tab_Page::add_group(const QString& name, const QString& caption) {
    auto* group = new Ribbon_Group(name, caption, strip_);
    row_->insertWidget(row_->count() - 1, group);
    groups_.push_back(group);
    group->installEventFilter(this);
    return group;
}

Ribbon_Tab_Page* Ribbon_Tab_Page::page_of(const Ribbon_Group& group) {
    QWidget* row = group.parentWidget();
    auto* page = dynamic_cast<Ribbon_Tab_Page*>(row != nullptr ? row->parentWidget() : nullptr);
    return page != nullptr && page->strip_ == row ? page : nullptr;
}

void Ribbon_Tab_Page::remove_group(Ribbon_Group* group) {
    if (std::erase(groups_, group) == 0) return;
    row_->removeWidget(group);
    delete group;
}

void Ribbon_Tab_Page::fit_groups() {
    const int room = width() - 4;
    int total = 0;
    std::vector<Ribbon_Group*> shown;
    for (Ribbon_Group* g : groups_)
        if (!g->isHidden()) {
            shown.push_back(g);
            total += g->full_width();
        }
    // The rightmost groups give way first, as they are the least used of a tab; groups that show
    // values in fields (a measurement's read-out) only after every group of buttons.
    std::vector<bool> collapse(shown.size(), false);
    std::vector<bool> fields(shown.size(), false);
    for (std::size_t i = 0; i < shown.size(); ++i)
        fields[i] = shown[i]->shows_fields();
    for (const bool folding_fields : {false, true})
        for (std::size_t i = shown.size(); i-- > 0 && total > room;)
            if (fields[i] == folding_fields) {
                collapse[i] = true;
                total -= shown[i]->full_width() - shown[i]->collapsed_width();
            }
    // A wide group folded on the left may leave room for the narrower ones folded before it to
    // open again: they do, those with fields first, each from the left, rather than leaving the
    // room empty.
    for (const bool opening_fields : {true, false})
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (collapse[i] && fields[i] == opening_fields &&
                total + shown[i]->full_width() - shown[i]->collapsed_width() <= room) {
                collapse[i] = false;
                total += shown[i]->full_width() - shown[i]->collapsed_width();
            }
    for (std::size_t i = 0; i < shown.size(); ++i)
        shown[i]->set_collapsed(collapse[i]);
    place_row();
}

void Ribbon_Tab_Page::place_row() {
    // Scrolled, the row is as wide as its groups and no group is squeezed under its width; an
    // arrow shows at each end that has groups beyond it, over the row's edge.
    int row_width = 4;
    for (Ribbon_Group* g : groups_)
        if (!g->isHidden()) row_width += g->collapsed() ? g->collapsed_width() : g->full_width();
    row_width_ = row_width;
    const bool scrolls = row_width_ > width();
    const int most = scrolls ? row_width_ - width() : 0;
    offset_ = std::clamp(offset_, 0, most);
    strip_->setGeometry(-offset_, 0, scrolls ? row_width_ : width(), height());
    scroll_left_->setGeometry(0, 0, scroll_button_width, height());
    scroll_right_->setGeometry(width() - scroll_button_width, 0, scroll_button_width, height());
    scroll_left_->setVisible(offset_ > 0);
    scroll_right_->setVisible(offset_ < most);
    scroll_left_->raise();
    scroll_right_->raise();
}

void Ribbon_Tab_Page::scroll_groups(int step) {
    const int by = std::max(40, (width() - 2 * scroll_button_width) / 2);
    offset_ += step < 0 ? -by : by;
    place_row();
}

void Ribbon_Tab_Page::scroll_to_group(const Ribbon_Group& group) {
    if (row_width_ <= width()) return;
    // Clear of the arrows, which cover the row's edges while there is more beyond them.
    const QRect r = group.geometry();
    if (r.left() - scroll_button_width < offset_)
        offset_ = r.left() - scroll_button_width;
    else if (r.right() + 1 + scroll_button_width > offset_ + width())
        offset_ = r.right() + 1 + scroll_button_width - width();
    place_row();
}

void Ribbon_Tab_Page::wheelEvent(QWheelEvent* event) {
    // The wheel scrolls a row too wide for its window, as it scrolls a tab bar's.
    const QPoint delta = event->angleDelta();
    const int d = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    if (row_width_ <= width() || d == 0) {
        QWidget::wheelEvent(event);
        return;
    }
    scroll_groups(d > 0 ? -1 : 1);
}

void Ribbon_Tab_Page::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit_groups();
}

void Ribbon_Tab_Page::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fit_groups();
}

void Ribbon_Tab_Page::paintEvent(QPaintEvent*) {
    QPainter p(this);
    auto* ribbon = dynamic_cast<Ribbon*>(parentWidget() ? parentWidget()->parentWidget() : nullptr);
    const Ribbon_Color_Scheme& s = ribbon ? ribbon->color_scheme() : find_color_scheme(QString());
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, s.body_top);
    g.setColorAt(1, s.body_bottom);
    p.fillRect(rect(), g);
    p.setPen(s.group_border);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

Ribbon::Ribbon(QWidget* parent)
    : QWidget(parent), pages_(new QStackedWidget(this)),
      qat_(new Tool_Bar(QStringLiteral("bar_qat"), true, this)), app_menu_(new Application_Menu(this)),
      scheme_(&find_color_scheme(QStringLiteral("LightGray"))) {
    setObjectName(QStringLiteral("ribbon"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(qat_height + tab_row_height + page_height_in(font()));
    app_caption_ = QStringLiteral("Plik");
    // The tab row is reached by Tab and by a lone Alt; a click on a tab leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    qApp->installEventFilter(this);
}

void Ribbon::step_tab(int step) {
    std::vector<int> shown;
    for (std::size_t i = 0; i < tabs_.size(); ++i)
        if (tabs_[i].visible) shown.push_back(static_cast<int>(i));
    if (shown.empty()) return;
    const auto at = std::find(shown.begin(), shown.end(), active_);
    const int n = static_cast<int>(shown.size());
    const int from = at == shown.end() ? 0 : static_cast<int>(at - shown.begin());
    set_active_tab(
        tabs_[static_cast<std::size_t>(shown[static_cast<std::size_t>(((from + step) % n + n) % n)])].name);
}

void Ribbon::keyPressEvent(QKeyEvent* event) {
    // Keys a control of a page passed on are not the tab row's.
    if (!hasFocus() || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Round at the ends, as a tab bar's arrows go.
        step_tab(event->key() == Qt::Key_Right ? 1 : -1);
        return;
    case Qt::Key_Home:
    case Qt::Key_End: {
        const int n = static_cast<int>(tabs_.size());
        const bool home = event->key() == Qt::Key_Home;
        for (int k = 0; k < n; ++k)
            if (const Tab& t = tabs_[static_cast<std::size_t>(home ? k : n - 1 - k)]; t.visible) {
                set_active_tab(t.name);
                break;
            }
        return;
    }
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: {
        // Into the shown tab's groups, at their first control.
        const std::vector<QWidget*> order = keyboard_order();
        if (order.size() > 1 && active_ >= 0 &&
            tabs_[static_cast<std::size_t>(active_)].page->isAncestorOf(order[1]))
            order[1]->setFocus(Qt::TabFocusReason);
        return;
    }
    case Qt::Key_Escape:
        leave_keyboard();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

namespace {

bool takes_tab(const QWidget& w) {
    return w.isVisible() && w.isEnabled() && (w.focusPolicy() & Qt::TabFocus) != 0 &&
           w.focusProxy() == nullptr;
}

// The controls below root that Tab reaches, from the left and top down.
std::vector<QWidget*> controls_in(const QWidget& root) {
    std::vector<std::pair<QPoint, QWidget*>> found;
    for (QWidget* w : root.findChildren<QWidget*>())
        if (takes_tab(*w)) found.emplace_back(w->mapTo(&root, QPoint(0, 0)), w);
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first.x() != b.first.x() ? a.first.x() < b.first.x() : a.first.y() < b.first.y();
    });
    std::vector<QWidget*> out;
    for (const auto& f : found)
        out.push_back(f.second);
    return out;
}

} // namespace

std::vector<QWidget*> Ribbon::keyboard_order() const {
    std::vector<QWidget*> order{const_cast<Ribbon*>(this)};
    if (active_ >= 0)
        for (Ribbon_Group* g : tabs_[static_cast<std::size_t>(active_)].page->groups())
            if (g->isVisible())
                for (QWidget* w : controls_in(*g))
                    order.push_back(w);
    if (qat_->isVisible())
        for (QWidget* w : controls_in(*qat_))
            order.push_back(w);
    return order;
}

void Ribbon::step_page_focus(const QWidget& from, bool next) {
    std::vector<QWidget*> page;
    for (QWidget* w : keyboard_order())
        if (w != this && !qat_->isAncestorOf(w)) page.push_back(w);
    const auto at = std::find(page.begin(), page.end(), &from);
    if (at == page.end()) return;
    const auto n = static_cast<std::ptrdiff_t>(page.size());
    const std::ptrdiff_t i = ((at - page.begin()) + (next ? 1 : n - 1)) % n;
    page[static_cast<std::size_t>(i)]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

bool Ribbon::focusNextPrevChild(bool next) {
    QWidget* f = QApplication::focusWidget();
    if (f == nullptr || (f != this && !isAncestorOf(f))) return QWidget::focusNextPrevChild(next);
    const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    const std::vector<QWidget*> order = keyboard_order();
    const auto at = std::find(order.begin(), order.end(), f);
    if (at != order.end()) {
        const std::ptrdiff_t i = (at - order.begin()) + (next ? 1 : -1);
        if (i >= 0 && i < static_cast<std::ptrdiff_t>(order.size())) {
            order[static_cast<std::size_t>(i)]->setFocus(reason);
            return true;
        }
    }
    // Out of the ribbon: the window's next widget that takes the focus, wherever its controls lie
    // in the window's chain (the buttons are made when their tab first shows).
    for (QWidget* w = next ? nextInFocusChain() : previousInFocusChain(); w != nullptr && w != this;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain())
        if (!isAncestorOf(w) && w->window() == window() && w != window() && takes_tab(*w)) {
            w->setFocus(reason);
            return true;
        }
    return true;
}

void Ribbon::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (event->reason() == Qt::ActiveWindowFocusReason && !keyboard_focus_) {
        QTimer::singleShot(0, this, [this] {
            if (hasFocus() && !keyboard_focus_) pass_focus_on(*this);
        });
        return;
    }
    keyboard_focus_ = true;
    update();
}

void Ribbon::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        keyboard_focus_ = false;
    update();
}

void Ribbon::leave_keyboard() {
    QWidget* back = focus_before_.data();
    focus_before_.clear();
    if (back != nullptr && back->window() == window() && back->isVisible() && back->isEnabled())
        back->setFocus(Qt::ShortcutFocusReason);
    else if (QWidget* f = focusWidget(); f != nullptr && isAncestorOf(f))
        f->clearFocus();
    else if (hasFocus())
        clearFocus();
}

void Ribbon::focus_came_to(QWidget& w, Qt::FocusReason reason) {
    // Tab from outside comes in at the tab row, Shift+Tab at the shown tab's last control,
    // wherever the window's chain of widgets put the ribbon's controls.
    QWidget* before = last_focus_.data();
    last_focus_ = &w;
    const bool from_outside = before == nullptr || (before != this && !isAncestorOf(before));
    if ((&w != this && !isAncestorOf(&w)) || !from_outside ||
        (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason))
        return;
    const bool back = reason == Qt::BacktabFocusReason;
    QMetaObject::invokeMethod(
        this,
        [this, back] {
            const std::vector<QWidget*> order = keyboard_order();
            QWidget* to = back ? order.back() : order.front();
            if (QApplication::focusWidget() != to)
                to->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        },
        Qt::QueuedConnection);
}

bool Ribbon::eventFilter(QObject* watched, QEvent* event) {
    // A lone Alt, pressed and let go with nothing between, takes the keyboard to the tab row, as it
    // takes it to a menu bar; another one (or Escape on the tab row) gives it back where it was.
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->isAutoRepeat() && key->key() == Qt::Key_Alt) break;
        // The same press passes here once for each widget it propagates to; the press of Alt
        // itself comes with or without its modifier, as the keyboard reports it.
        alt_alone_ = key->key() == Qt::Key_Alt && (key->modifiers() & ~Qt::AltModifier) == Qt::NoModifier;
        break;
    }
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The window gets the key before its widgets: the release is taken at the first widget.
        auto* target = qobject_cast<QWidget*>(watched);
        if (key->key() != Qt::Key_Alt || !alt_alone_ || key->isAutoRepeat() || target == nullptr) break;
        alt_alone_ = false;
        if (target->window() != window() || !isVisible() || !window()->isActiveWindow() ||
            QApplication::activePopupWidget() != nullptr || QApplication::activeModalWidget() != nullptr)
            break;
        if (QWidget* f = QApplication::focusWidget(); f == this || (f != nullptr && isAncestorOf(f))) {
            leave_keyboard();
        } else {
            focus_before_ = f;
            setFocus(Qt::ShortcutFocusReason);
        }
        break;
    }
    case QEvent::FocusIn:
        if (auto* w = qobject_cast<QWidget*>(watched))
            focus_came_to(*w, static_cast<QFocusEvent*>(event)->reason());
        break;
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::WindowDeactivate:
        // Alt held for a click or a turn of the wheel (a window moved, say) was not alone.
        alt_alone_ = false;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

Ribbon_Tab_Page* Ribbon::add_tab(const QString& name, const QString& caption) {
    auto* page = new Ribbon_Tab_Page(name, pages_);
    // The caption is painted in the tab row; the page carries it for accessibility.
    page->setAccessibleName(caption);
    pages_->addWidget(page);
    tabs_.push_back({name, caption, true, page});
    if (active_ < 0) {
        active_ = 0;
        pages_->setCurrentWidget(page);
    }
    layout_tabs();
    return page;
}

void Ribbon::remove_tab(const QString& name) {
    const int i = index_of(name);
    if (i < 0) return;
    const bool shown = i == active_;
    Ribbon_Tab_Page* page = tabs_[static_cast<std::size_t>(i)].page;
    tabs_.erase(tabs_.begin() + i);
    pages_->removeWidget(page);
    delete page;
    if (active_ > i) --active_;
    if (shown) {
        active_ = -1;
        auto first = std::find_if(tabs_.begin(), tabs_.end(), [](const Tab& t) { return t.visible; });
        if (first != tabs_.end()) {
            active_ = static_cast<int>(first - tabs_.begin());
            pages_->setCurrentWidget(first->page);
            if (OnTabChanged) OnTabChanged(*this);
        }
    }
    layout_tabs();
}

int Ribbon::index_of(const QString& name) const {
    for (std::size_t i = 0; i < tabs_.size(); ++i)
        if (tabs_[i].name == name) return static_cast<int>(i);
    return -1;
}

Ribbon_Tab_Page* Ribbon::tab(const QString& name) const {
    int i = index_of(name);
    return i < 0 ? nullptr : tabs_[static_cast<std::size_t>(i)].page;
}

void Ribbon::set_tab_caption(const QString& name, const QString& caption) {
    if (int i = index_of(name); i >= 0) {
        tabs_[static_cast<std::size_t>(i)].caption = caption;
        tabs_[static_cast<std::size_t>(i)].page->setAccessibleName(caption);
        layout_tabs();
    }
}

void Ribbon::set_tab_visible(const QString& name, bool visible) {
    int i = index_of(name);
    if (i < 0) return;
    tabs_[static_cast<std::size_t>(i)].visible = visible;
    if (!visible && i == active_) {
        auto first = std::find_if(tabs_.begin(), tabs_.end(), [](const Tab& t) { return t.visible; });
        if (first != tabs_.end()) set_active_tab(first->name);
    }
    layout_tabs();
}

bool Ribbon::tab_visible(const QString& name) const {
    int i = index_of(name);
    return i >= 0 && tabs_[static_cast<std::size_t>(i)].visible;
}

QString Ribbon::active_tab() const {
    return active_ < 0 ? QString() : tabs_[static_cast<std::size_t>(active_)].name;
}

void Ribbon::set_active_tab(const QString& name) {
    int i = index_of(name);
    if (i < 0 || i == active_ || !tabs_[static_cast<std::size_t>(i)].visible) return;
    active_ = i;
    pages_->setCurrentWidget(tabs_[static_cast<std::size_t>(i)].page);
    update();
    if (OnTabChanged) OnTabChanged(*this);
}

QRect Ribbon::tab_rect(const QString& name) const {
    int i = index_of(name);
    return i < 0 ? QRect() : tab_rects_[static_cast<std::size_t>(i)];
}

Ribbon_Group* Ribbon::find_group(const QString& name) const {
    for (const Tab& t : tabs_)
        for (Ribbon_Group* g : t.page->groups())
            if (g->objectName() == name) return g;
    return nullptr;
}

QRect Ribbon::application_button_rect() const {
    if (!app_parts_) return {};
    return QRect(2, qat_height + 1, app_button_width, tab_row_height - 1);
}

QRect Ribbon::help_button_rect() const {
    if (!app_parts_) return {};
    return QRect(width() - help_button_width - 4, qat_height + 1, help_button_width, tab_row_height - 2);
}

void Ribbon::set_application_glyph(const QIcon& icon) {
    app_glyph_ = icon;
    update();
}

void Ribbon::set_application_caption(const QString& text) {
    app_caption_ = text;
    update();
}

void Ribbon::set_color_scheme(const QString& name, Ribbon_Style style, Ribbon_Accent accent) {
    scheme_ = &find_color_scheme(name);
    style_ = style;
    accent_ = accent;
    apply_color_scheme(*this, *scheme_);
    update();
    for (const Tab& t : tabs_)
        t.page->update();
}

void Ribbon::layout_tabs() {
    tab_rects_.assign(tabs_.size(), QRect());
    overflow_.clear();
    overflow_rect_ = QRect();
    const QFontMetrics fm(font());
    const int left = app_parts_ ? app_button_width + 8 : 4;
    // The row ends before the help button, which stays whole and clickable however narrow.
    const int right = app_parts_ ? help_button_rect().left() - tab_gap : width() - 4;
    const int room = std::max(0, right - left);
    std::vector<int> shown, natural;
    for (std::size_t i = 0; i < tabs_.size(); ++i)
        if (tabs_[i].visible) {
            shown.push_back(static_cast<int>(i));
            natural.push_back(fm.horizontalAdvance(tabs_[i].caption) + tab_padding);
        }
    const auto row_width = [&natural](int cap) {
        int w = -tab_gap;
        for (int n : natural)
            w += std::min(n, cap) + tab_gap;
        return w;
    };
    // Too narrow for whole captions: the widest give way first, down to a few letters each.
    int cap = natural.empty() ? 0 : *std::max_element(natural.begin(), natural.end());
    const int least =
        std::min(cap, fm.horizontalAdvance(QStringLiteral("Mm\u2026")) + 2 * cut_caption_margin);
    if (row_width(cap) > room) {
        int fits = least;
        for (int high = cap; fits < high;) {
            const int mid = (fits + high + 1) / 2;
            if (row_width(mid) <= room)
                fits = mid;
            else
                high = mid - 1;
        }
        cap = fits;
    }
    // Still too many: the ones at the end go behind a button that lists them.
    const bool overflow = row_width(cap) > room;
    const int end = overflow ? right - overflow_button_width - tab_gap : right;
    int x = left;
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const int w = std::min(natural[k], cap);
        const auto i = static_cast<std::size_t>(shown[k]);
        if (!overflow_.empty() || x + w > end) {
            overflow_.push_back(shown[k]);
            continue;
        }
        tab_rects_[i] = QRect(x, tab_row_top() + 1, w, tab_row_height - 1);
        x += w + tab_gap;
    }
    if (!overflow_.empty())
        overflow_rect_ = QRect(right - overflow_button_width, tab_row_top() + 1, overflow_button_width,
                               tab_row_height - 1);
    update();
}

bool Ribbon::tab_caption_cut(const QString& name) const {
    const int i = index_of(name);
    if (i < 0) return false;
    const QRect& r = tab_rects_[static_cast<std::size_t>(i)];
    const QString& caption = tabs_[static_cast<std::size_t>(i)].caption;
    return !r.isEmpty() && r.width() < QFontMetrics(font()).horizontalAdvance(caption) + tab_padding;
}

void Ribbon::popup_overflow_menu() {
    if (overflow_menu_ == nullptr) {
        overflow_menu_ = new QMenu(this);
        overflow_menu_->setObjectName(QStringLiteral("ribbon_overflow_menu"));
    }
    overflow_menu_->clear();
    for (int i : overflow_) {
        const Tab& t = tabs_[static_cast<std::size_t>(i)];
        QString text = t.caption;
        text.replace(QLatin1Char('&'), QLatin1String("&&"));
        QAction* a = overflow_menu_->addAction(text);
        a->setObjectName(t.name);
        a->setCheckable(true);
        a->setChecked(i == active_);
        const QString name = t.name;
        connect(a, &QAction::triggered, this, [this, name] { set_active_tab(name); });
    }
    overflow_menu_->popup(mapToGlobal(overflow_rect_.bottomLeft()));
}

bool Ribbon::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    // A shortened caption shows whole while the mouse rests on its tab.
    const auto* help = static_cast<QHelpEvent*>(event);
    for (std::size_t i = 0; i < tabs_.size(); ++i)
        if (tab_rects_[i].contains(help->pos()) && tab_caption_cut(tabs_[i].name)) {
            QToolTip::showText(help->globalPos(), tabs_[i].caption, this, tab_rects_[i]);
            return true;
        }
    QToolTip::hideText();
    event->ignore();
    return true;
}

void Ribbon::resizeEvent(QResizeEvent*) {
    pages_->setGeometry(0, tab_row_top() + tab_row_height, width(), page_height_in(font()));
    int w = qat_->sizeHint().width();
    qat_->setGeometry(28, 0, std::max(w, 24), qat_height);
    layout_tabs();
}

void Ribbon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const Ribbon_Color_Scheme& s = *scheme_;
    p.fillRect(rect(), s.tab_row);
    if (app_parts_) {
        if (!app_glyph_.isNull()) app_glyph_.paint(&p, QRect(4, 3, 20, 20));
        QRect app = application_button_rect();
        p.fillRect(app, s.app_button);
        p.setPen(s.app_button_text);
        p.drawText(app, Qt::AlignCenter, app_caption_);
    }
    const auto draw_tab = [&p, &s](const QRect& r, bool active, const QString& text) {
        if (active) {
            p.fillRect(r.adjusted(0, 0, 0, 1), s.body_top);
            p.setPen(s.group_border);
            p.drawLine(r.topLeft(), r.bottomLeft());
            p.drawLine(r.topLeft(), r.topRight());
            p.drawLine(r.topRight(), r.bottomRight());
        }
        p.setPen(active ? s.active_tab_text : s.tab_text);
        p.drawText(r, Qt::AlignCenter, text);
    };
    const QFontMetrics fm(font());
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        const QRect& r = tab_rects_[i];
        if (r.isEmpty()) continue;
        const QString& caption = tabs_[i].caption;
        draw_tab(r, static_cast<int>(i) == active_,
                 tab_caption_cut(tabs_[i].name)
                     ? fm.elidedText(caption, Qt::ElideRight, r.width() - 2 * cut_caption_margin)
                     : caption);
    }
    // The overflow button looks like the shown tab while that tab is one of those it lists.
    const bool active_in_overflow = std::find(overflow_.begin(), overflow_.end(), active_) != overflow_.end();
    if (!overflow_rect_.isEmpty()) draw_tab(overflow_rect_, active_in_overflow, QStringLiteral("\u00BB"));
    if (hasFocus() && keyboard_focus_ && active_ >= 0) {
        // Where the keyboard is: a dotted frame inside the shown tab (or the button that lists it).
        const QRect r = active_in_overflow ? overflow_rect_ : tab_rects_[static_cast<std::size_t>(active_)];
        p.setPen(QPen(s.active_tab_text, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        if (!r.isEmpty()) p.drawRect(r.adjusted(2, 2, -3, -2));
    }
    if (!app_parts_) return;
    QRect help = help_button_rect();
    p.setPen(s.tab_text);
    p.drawEllipse(help.adjusted(4, 2, -4, -2));
    p.drawText(help, Qt::AlignCenter, QStringLiteral("?"));
}

void Ribbon::set_application_parts_visible(bool visible) {
    if (visible == app_parts_) return;
    app_parts_ = visible;
    qat_->setVisible(visible);
    setFixedHeight(tab_row_top() + tab_row_height + page_height_in(font()));
    resizeEvent(nullptr);
    update();
}

void Ribbon::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::FontChange) return;
    // The groups have their new font by now (a font reaches the children first): the pages
    // grow or shrink with them, and each fits its groups again in their new widths.
    setFixedHeight(tab_row_top() + tab_row_height + page_height_in(font()));
    resizeEvent(nullptr);
    for (const Tab& tab : tabs_)
        if (tab.page != nullptr) tab.page->fit_groups();
    update();
}

void Ribbon::mousePressEvent(QMouseEvent* event) {
    QPoint pos = event->position().toPoint();
    if (application_button_rect().contains(pos)) {
        app_menu_->popup_at(mapToGlobal(application_button_rect().bottomLeft()));
        return;
    }
    if (help_button_rect().contains(pos)) {
        if (OnHelpButtonClick) OnHelpButtonClick(*this);
        return;
    }
    if (overflow_rect_.contains(pos)) {
        popup_overflow_menu();
        return;
    }
    for (std::size_t i = 0; i < tabs_.size(); ++i)
        if (tab_rects_[i].contains(pos)) {
            set_active_tab(tabs_[i].name);
            return;
        }
    QWidget::mousePressEvent(event);
}
