#include "platform/forms/ribbon/ribbon_widgets.h"

#include "platform/forms/ribbon/ribbon.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QActionEvent>
#include <QtGui/QCursor>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyleOptionToolButton>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidgetAction>

#include <algorithm>

namespace {

constexpr int arrow_width = 12;

Bar_Item* as_item(QAction* a) {
    return dynamic_cast<Bar_Item*>(a);
}
const Bar_Item* as_item(const QAction* a) {
    return dynamic_cast<const Bar_Item*>(a);
}

// A large button has room for two caption lines (with a menu, the arrow follows the second one):
// the caption is broken at the space that makes the wider line narrowest.
struct Two_Lines {
    QString first, second;
};
Two_Lines two_caption_lines(const QString& text, const QFontMetrics& fm, int after_second = arrow_width) {
    Two_Lines best{text, QString()};
    int best_width = fm.horizontalAdvance(text);
    for (qsizetype at = text.indexOf(QLatin1Char(' ')); at >= 0;
         at = text.indexOf(QLatin1Char(' '), at + 1)) {
        Two_Lines lines{text.left(at), text.mid(at + 1)};
        const int w =
            std::max(fm.horizontalAdvance(lines.first), fm.horizontalAdvance(lines.second) + after_second);
        if (w < best_width) {
            best = lines;
            best_width = w;
        }
    }
    return best;
}

// The widget a widget link shows in a ribbon group; null for the other links.
QWidget* widget_of(QAction* link) {
    auto* holder = qobject_cast<QWidgetAction*>(link);
    return holder != nullptr ? holder->defaultWidget() : nullptr;
}

} // namespace

Ribbon_Button::Ribbon_Button(QAction* item, Size size, const Ribbon_Color_Scheme* scheme, QWidget* parent)
    : QToolButton(parent), size_(size), scheme_(scheme) {
    setDefaultAction(item);
    setAutoRaise(true);
    setMouseTracking(true);
    // Reached by Tab only: a click leaves the focus where it was (in the view, say).
    setFocusPolicy(Qt::TabFocus);
    int icon = size == Size::large ? 32 : 16;
    setIconSize(QSize(icon, icon));
    sync_from_item();
}

void Ribbon_Button::set_scheme(const Ribbon_Color_Scheme* scheme) {
    scheme_ = scheme;
    update();
}

void Ribbon_Button::sync_from_item() {
    auto* item = as_item(defaultAction());
    QMenu* menu = item ? item->DropDownMenu() : nullptr;
    if (menu != this->menu()) setMenu(menu);
    if (menu) {
        connect(menu, &QMenu::aboutToHide, this, &Ribbon_Button::after_menu_closed, Qt::UniqueConnection);
        bool split = item->ButtonStyle() == Bar_Button_Style::bsDropDown ||
                     item->ButtonStyle() == Bar_Button_Style::bsCheckedDropDown;
        setPopupMode(split ? QToolButton::MenuButtonPopup : QToolButton::InstantPopup);
    }
    if (size_ == Size::large && item && !item->large_icon().isNull()) setIcon(item->large_icon());
    // A collapsed group shows only its one button: a link changed meanwhile (enabled, shown)
    // must not show its own button over it.
    const auto* group = dynamic_cast<const Ribbon_Group*>(parentWidget());
    const bool folded = group != nullptr && group->collapsed() && group->collapsed_button() != this;
    setVisible(defaultAction()->isVisible() && !folded);
    updateGeometry();
}

bool Ribbon_Button::has_split_arrow() const {
    return menu() && popupMode() == QToolButton::MenuButtonPopup;
}

QRect Ribbon_Button::arrow_part() const {
    if (!menu()) return {};
    if (size_ == Size::large) return QRect(0, height() - arrow_width - 2, width(), arrow_width + 2);
    return QRect(width() - arrow_width, 0, arrow_width, height());
}

QSize Ribbon_Button::sizeHint() const {
    QFontMetrics fm(font());
    int extra = menu() ? arrow_width : 0;
    switch (size_) {
    case Size::large: {
        int w = 8;
        if (menu()) {
            const Two_Lines lines = two_caption_lines(text(), fm);
            w = std::max(fm.horizontalAdvance(lines.first),
                         fm.horizontalAdvance(lines.second) + arrow_width) +
                8;
        } else {
            // Three words or more ("Pokaż tylko różnice") were given the widest word's width and
            // wrapped onto a third line the button has no room for.
            const Two_Lines lines = two_caption_lines(text(), fm, 0);
            w = std::max({w, fm.horizontalAdvance(lines.first) + 8, fm.horizontalAdvance(lines.second) + 8});
        }
        return {std::max(w, 42), Ribbon_Group::large_height_in(font())};
    }
    case Size::small:
        return {4 + 16 + (text().isEmpty() ? 2 : 4 + fm.horizontalAdvance(text()) + 4) + extra,
                Ribbon_Group::small_height_in(font())};
    case Size::icon_only:
    default:
        return {22 + extra, Ribbon_Group::small_height_in(font())};
    }
}

void Ribbon_Button::mouseMoveEvent(QMouseEvent* event) {
    bool hot = arrow_part().contains(event->position().toPoint());
    if (hot != arrow_hot_) {
        arrow_hot_ = hot;
        update();
    }
    QToolButton::mouseMoveEvent(event);
}

// The style puts the menu part of a split button at its right edge; ours is the part the arrow is
// drawn in (the bottom of a large button), so the press is sorted here: the arrow opens the menu,
// the rest of the face is the button.
void Ribbon_Button::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && has_split_arrow()) {
        if (arrow_part().contains(event->position().toPoint())) {
            showMenu();
            return;
        }
        QAbstractButton::mousePressEvent(event);
        return;
    }
    QToolButton::mousePressEvent(event);
}

bool Ribbon_Button::hitButton(const QPoint& pos) const {
    if (has_split_arrow()) return rect().contains(pos);
    return QToolButton::hitButton(pos);
}

namespace {

// The next (or previous) control of the scope that Tab would reach, round at its ends; null if none.
QWidget* neighbour_in(QWidget& from, QWidget& scope, bool next) {
    const auto step = [next](QWidget* w) { return next ? w->nextInFocusChain() : w->previousInFocusChain(); };
    for (QWidget* w = step(&from); w != nullptr && w != &from; w = step(w))
        if (scope.isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            w->focusProxy() == nullptr)
            return w;
    return nullptr;
}

} // namespace

void Ribbon_Button::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (menu() != nullptr &&
        (key == Qt::Key_F4 || (key == Qt::Key_Down && event->modifiers() == Qt::AltModifier))) {
        showMenu();
        return;
    }
    if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        // As Space does: a button of a menu alone opens it, the others run their command.
        if (menu() != nullptr && popupMode() == QToolButton::InstantPopup)
            showMenu();
        else
            click();
        return;
    }
    if (plain && (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down)) {
        // Taken here in every case: an arrow passed on would reach the window, which turns the view.
        const bool next = key == Qt::Key_Right || key == Qt::Key_Down;
        for (QWidget* up = parentWidget(); up != nullptr; up = up->parentWidget())
            if (auto* ribbon = dynamic_cast<Ribbon*>(up)) {
                ribbon->step_page_focus(*this, next);
                return;
            }
        if (QWidget* to = neighbour_in(*this, *parentWidget(), next)) to->setFocus(Qt::TabFocusReason);
        return;
    }
    QToolButton::keyPressEvent(event);
}

void pass_focus_on(QWidget& from) {
    const auto ribbon_part = [&from](QWidget* w) {
        for (QWidget* up = w; up != nullptr && up != from.window(); up = up->parentWidget())
            if (dynamic_cast<Ribbon*>(up) != nullptr || dynamic_cast<Link_Bar*>(up) != nullptr) return true;
        return false;
    };
    for (QWidget* w = from.nextInFocusChain(); w != nullptr && w != &from; w = w->nextInFocusChain())
        if (w->window() == from.window() && w != from.window() && !ribbon_part(w) && w->isVisible() &&
            w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && w->focusProxy() == nullptr) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    from.clearFocus();
}

void Ribbon_Button::focusInEvent(QFocusEvent* event) {
    QToolButton::focusInEvent(event);
    if (event->reason() == Qt::ActiveWindowFocusReason && !keyboard_focus_) {
        QTimer::singleShot(0, this, [this] {
            if (hasFocus() && !keyboard_focus_) pass_focus_on(*this);
        });
        return;
    }
    keyboard_focus_ = true;
    // A group scrolled out of a narrow window comes into sight when the keyboard reaches it.
    if (const auto* group = dynamic_cast<const Ribbon_Group*>(parentWidget()))
        if (Ribbon_Tab_Page* page = Ribbon_Tab_Page::page_of(*group)) page->scroll_to_group(*group);
    update();
}

void Ribbon_Button::focusOutEvent(QFocusEvent* event) {
    QToolButton::focusOutEvent(event);
    // Another window or a menu takes the focus for a while and gives it back.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        keyboard_focus_ = false;
    update();
}

void Ribbon_Button::set_keyboard_hot(bool hot) {
    if (keyboard_hot_ == hot) return;
    keyboard_hot_ = hot;
    update();
}

// An open menu holds the pointer. When it closes with the pointer away from the button (an entry
// chosen below it, a click elsewhere), the button hears of no leave and would stay lit until the
// pointer came back: once the menu is gone the pointer's place decides.
void Ribbon_Button::after_menu_closed() {
    QTimer::singleShot(0, this, [this] {
        if (rect().contains(mapFromGlobal(QCursor::pos()))) return;
        setAttribute(Qt::WA_UnderMouse, false);
        arrow_hot_ = false;
        update();
    });
}

void Ribbon_Button::leaveEvent(QEvent* event) {
    arrow_hot_ = false;
    QToolButton::leaveEvent(event);
}

void Ribbon_Button::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const Ribbon_Color_Scheme& s = *scheme_;
    QRect r = rect();
    const bool focused = hasFocus() && keyboard_focus_;
    bool hot = (underMouse() || keyboard_hot_ || focused) && isEnabled();
    bool down = isDown();
    bool checked = isChecked();
    int state = down      ? ribbon_state::pressed
                : checked ? (hot ? ribbon_state::hot_checked : ribbon_state::checked)
                : hot     ? ribbon_state::hot
                          : ribbon_state::normal;
    if (has_split_arrow() && hot && !down) {
        QRect arrow = arrow_part();
        QRect main =
            size_ == Size::large ? QRect(0, 0, width(), arrow.top()) : QRect(0, 0, arrow.left(), height());
        int main_state = arrow_hot_ ? ribbon_state::active : state;
        int arrow_state = arrow_hot_ ? ribbon_state::hot : ribbon_state::active;
        if (size_ == Size::large) {
            draw_large_button_drop_main_part(p, s, main, main_state);
            draw_large_button_drop_arrow_part(p, s, arrow, arrow_state);
        } else {
            draw_small_button_drop_main_part(p, s, main, main_state);
            draw_small_button_drop_arrow_part(p, s, arrow, arrow_state);
        }
    } else if (size_ == Size::large) {
        draw_large_button(p, s, r, state);
    } else {
        draw_small_button(p, s, r, state);
    }
    if (focused) {
        // Where the keyboard is: a dotted frame inside the face, which is lit as under the mouse.
        p.setPen(QPen(s.text, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(2, 2, -3, -3));
    }
    QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    p.setPen(isEnabled() ? s.text : QColor(0x8D, 0x8D, 0x8D));
    int arrow_room = menu() ? arrow_width : 0;
    if (size_ == Size::large) {
        // The item's large picture: the tool button takes the item's (small) icon again whenever
        // the item changes (pressed, enabled, captioned), after the bar has synchronised it.
        const Bar_Item* item = as_item(defaultAction());
        const QIcon& picture = item != nullptr && !item->large_icon().isNull() ? item->large_icon() : icon();
        // Without a picture (a plug-in's button before it sets one) the caption stands in the
        // middle of the button's height instead of under an empty picture's room.
        const bool pictured = !picture.isNull();
        if (pictured) picture.paint(&p, QRect((width() - 32) / 2, 3, 32, 32), Qt::AlignCenter, mode);
        if (menu()) {
            const QFontMetrics fm(font());
            const Two_Lines lines = two_caption_lines(text(), fm);
            const int line_height = (height() - 36) / 2;
            const int top = pictured ? 36 : (height() - 2 * line_height) / 2;
            p.drawText(QRect(2, top, width() - 4, line_height), Qt::AlignHCenter | Qt::AlignVCenter,
                       lines.first);
            const int second_width = fm.horizontalAdvance(lines.second);
            const int x = (width() - second_width - arrow_width) / 2;
            p.drawText(QRect(x, top + line_height, second_width, line_height),
                       Qt::AlignLeft | Qt::AlignVCenter, lines.second);
            draw_arrow_down(p, s, QRect(x + second_width, top + line_height, arrow_width, line_height),
                            isEnabled() ? ribbon_state::normal : ribbon_state::disabled);
            return;
        }
        if (!pictured) {
            p.drawText(QRect(2, 0, width() - 4, height()), Qt::AlignCenter | Qt::TextWordWrap, text());
        } else {
            const QRect text_rect(2, 36, width() - 4, height() - 36);
            p.drawText(text_rect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text());
        }
    } else {
        icon().paint(&p, QRect(4, (height() - 16) / 2, 16, 16), Qt::AlignCenter, mode);
        if (size_ == Size::small && !text().isEmpty()) {
            // A bar too narrow for its buttons gives them less than their captions: the end of
            // the caption gives way to an ellipsis, never to the next button.
            const QRect text_rect(24, 0, width() - 24 - arrow_room, height());
            p.drawText(text_rect, Qt::AlignVCenter | Qt::AlignLeft,
                       p.fontMetrics().elidedText(text(), Qt::ElideRight, text_rect.width() - 2));
        }
    }
    if (menu()) {
        QRect arrow = size_ == Size::large ? QRect(0, height() - arrow_width, width(), arrow_width)
                                           : QRect(width() - arrow_width, 0, arrow_width, height());
        draw_arrow_down(p, s, arrow, isEnabled() ? ribbon_state::normal : ribbon_state::disabled);
    }
}

Link_Bar::Link_Bar(QWidget* parent) : QWidget(parent), scheme_(&find_color_scheme(QString())) {}

void Link_Bar::set_scheme(const Ribbon_Color_Scheme* scheme) {
    scheme_ = scheme;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (auto* b = dynamic_cast<Ribbon_Button*>(child)) b->set_scheme(scheme);
    update();
}

Ribbon_Button* Link_Bar::button_of(const QAction* link) {
    rebuild();
    for (Ribbon_Button* b : buttons_)
        if (b->defaultAction() == link) return b;
    return nullptr;
}

void Link_Bar::actionEvent(QActionEvent* e) {
    switch (e->type()) {
    case QEvent::ActionAdded:
    case QEvent::ActionRemoved:
        rebuild_pending_ = true;
        schedule_arrange();
        break;
    case QEvent::ActionChanged:
        for (Ribbon_Button* b : buttons_)
            if (b->defaultAction() == e->action()) b->sync_from_item();
        schedule_arrange();
        break;
    default:
        break;
    }
}

void Link_Bar::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::FontChange) schedule_arrange();
}

void Link_Bar::schedule_arrange() {
    // Links change in bursts (a menu filled, a path shown): lay out once afterwards,
    // but at once when someone asks for the size.
    if (!arrange_pending_) {
        arrange_pending_ = true;
        QTimer::singleShot(0, this, [this] { rebuild(); });
        updateGeometry();
    }
}

void Link_Bar::rebuild() {
    if (!arrange_pending_ && !rebuild_pending_) return;
    arrange_pending_ = false;
    if (rebuild_pending_) {
        rebuild_pending_ = false;
        std::vector<Ribbon_Button*> old = std::move(buttons_);
        buttons_.clear();
        for (QAction* link : actions()) {
            if (link->isSeparator() || widget_of(link) != nullptr) continue;
            auto it = std::find_if(old.begin(), old.end(),
                                   [link](Ribbon_Button* b) { return b->defaultAction() == link; });
            if (it != old.end()) {
                buttons_.push_back(*it);
                old.erase(it);
            } else {
                auto* b = new Ribbon_Button(link, size_of(link), scheme_, this);
                buttons_.push_back(b);
            }
        }
        for (Ribbon_Button* b : old)
            delete b;
    }
    arrange();
    updateGeometry();
    update();
}

int Ribbon_Group::small_height_in(const QFont& font) {
    // A small button's caption line with three pixels above and below it.
    return std::max(small_height, QFontMetrics(font).height() + 6);
}

int Ribbon_Group::large_height_in(const QFont& font) {
    // The picture (36 pixels with its margin) over two caption lines.
    return std::max({large_height, 3 * small_height_in(font), 36 + 2 * QFontMetrics(font).height() + 2});
}

int Ribbon_Group::caption_height_in(const QFont& font) {
    return std::max(caption_height, QFontMetrics(font).height() + 3);
}

Ribbon_Group::Ribbon_Group(const QString& name, const QString& caption, QWidget* parent)
    : Link_Bar(parent), caption_(caption) {
    setObjectName(name);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Ribbon_Group::set_caption(const QString& caption) {
    caption_ = caption;
    // A folded group shows its caption on the one button that stands for it.
    if (collapsed_button_) {
        collapsed_item_->setText(caption_);
        collapsed_button_->sync_from_item();
    }
    arrange();
    updateGeometry();
    update();
}

Ribbon_Button::Size Ribbon_Group::size_of(const QAction* link) const {
    const Bar_Item* item = as_item(link);
    return item && item->large ? Ribbon_Button::Size::large : Ribbon_Button::Size::small;
}

QSize Ribbon_Group::sizeHint() const {
    const_cast<Ribbon_Group*>(this)->rebuild();
    return {collapsed_ ? collapsed_width() : width_,
            3 + large_height_in(font()) + 2 + caption_height_in(font())};
}

bool Ribbon_Group::shows_fields() const {
    for (QAction* link : actions())
        if (link->isVisible() && widget_of(link) != nullptr) return true;
    return false;
}

int Ribbon_Group::collapsed_width() const {
    return std::max(58, QFontMetrics(font()).horizontalAdvance(caption_) + 16);
}

int Ribbon_Group::full_width() {
    rebuild();
    return width_;
}

void Ribbon_Group::set_collapsed(bool on) {
    if (on == collapsed_) return;
    collapsed_ = on;
    if (on && !collapsed_button_) {
        collapsed_menu_ = new QMenu(this);
        // The entries keep the hints their buttons show.
        collapsed_menu_->setToolTipsVisible(true);
        connect(collapsed_menu_, &QMenu::aboutToShow, this, [this] { fill_collapsed_menu(); });
        collapsed_item_ = new Bar_Item(QString(), this);
        collapsed_item_->large = true;
        collapsed_item_->set_drop_down_menu(collapsed_menu_);
        collapsed_button_ = new Ribbon_Button(collapsed_item_, Ribbon_Button::Size::large, scheme_, this);
    }
    if (collapsed_button_) {
        collapsed_item_->setText(caption_);
        collapsed_item_->set_icons(Glyph, Glyph);
        collapsed_button_->sync_from_item();
    }
    arrange();
    updateGeometry();
    update();
}

namespace {

// Puts the command at the head of its drop-down, above a separator, until the folded menu closes
// (the button that shows the drop-down otherwise is hidden while its group is folded). A command
// chosen there runs after the menus closed, as every menu entry does.
void lend_command(QMenu& folded, QMenu& drop, QAction& command) {
    const QList<QAction*> entries = drop.actions();
    QAction* first = entries.isEmpty() ? nullptr : entries.front();
    drop.insertAction(first, &command);
    QPointer<QAction> gap = first != nullptr ? drop.insertSeparator(first) : nullptr;
    QPointer<QMenu> menu(&drop);
    QPointer<QAction> lent(&command);
    QObject::connect(
        &folded, &QMenu::aboutToHide, &drop,
        [menu, lent, gap] {
            if (menu && lent) menu->removeAction(lent);
            if (gap) delete gap.data();
        },
        Qt::SingleShotConnection);
}

} // namespace

void Ribbon_Group::fill_collapsed_menu() {
    collapsed_menu_->clear();
    for (QAction* link : actions()) {
        auto* item = dynamic_cast<Bar_Item*>(link);
        if (link->isSeparator()) {
            collapsed_menu_->addSeparator();
        } else if (item && item->DropDownMenu() && item->ButtonStyle() == Bar_Button_Style::bsDefault) {
            QAction* entry = collapsed_menu_->addMenu(item->DropDownMenu());
            entry->setText(item->text());
            if (item->toolTip() != item->text()) entry->setToolTip(item->toolTip());
        } else {
            // A split button is a command or a switch with a drop-down beside it, and a menu entry
            // cannot be both: its entry is the drop-down, which the command leads while the folded
            // menu is open. A command entry and a sub-menu of the same caption below it left the
            // user guessing which was which.
            const bool split = item && (item->ButtonStyle() == Bar_Button_Style::bsDropDown ||
                                        item->ButtonStyle() == Bar_Button_Style::bsCheckedDropDown);
            QMenu* drop = split ? item->DropDownMenu() : nullptr;
            if (drop == nullptr) {
                collapsed_menu_->addAction(link);
                continue;
            }
            QAction* entry = collapsed_menu_->addMenu(drop);
            entry->setText(item->text());
            entry->setVisible(link->isVisible());
            entry->setEnabled(link->isEnabled());
            lend_command(*collapsed_menu_, *drop, *link);
        }
    }
}

void Ribbon_Group::arrange() {
    const int row_height = small_height_in(font());
    const int column_height = large_height_in(font());
    if (collapsed_button_) collapsed_button_->setVisible(collapsed_);
    if (collapsed_) {
        for (Ribbon_Button* b : buttons_)
            b->hide();
        for (QAction* link : actions())
            if (QWidget* w = widget_of(link)) w->hide();
        collapsed_button_->set_scheme(scheme_);
        collapsed_button_->setGeometry(3, 3, collapsed_width() - 6, column_height);
        separator_x_.clear();
        return;
    }
    separator_x_.clear();
    int x = 3;
    int column_width = 0;
    int row = 0;
    auto close_column = [&] {
        x += column_width;
        column_width = 0;
        row = 0;
    };
    std::size_t next = 0;
    for (QAction* link : actions()) {
        if (link->isSeparator()) {
            if (next > 0 && link->isVisible()) {
                close_column();
                separator_x_.push_back(x + 2);
                x += 5;
            }
            continue;
        }
        if (QWidget* w = widget_of(link)) {
            // A widget link (an edit with its caption) takes a small button's place.
            if (!link->isVisible()) {
                w->hide();
                continue;
            }
            if (w->parentWidget() != this) w->setParent(this);
            w->show();
            const int width = w->sizeHint().width();
            if (row == 3) close_column();
            w->setGeometry(x, 3 + row * row_height, width, row_height);
            column_width = std::max(column_width, width);
            ++row;
            if (row == 3) close_column();
            continue;
        }
        if (next >= buttons_.size()) break;
        Ribbon_Button* b = buttons_[next++];
        if (!link->isVisible()) {
            b->hide();
            continue;
        }
        b->show();
        QSize hint = b->sizeHint();
        if (b->size_kind() == Ribbon_Button::Size::large) {
            close_column();
            b->setGeometry(x, 3, hint.width(), column_height);
            x += hint.width();
            continue;
        }
        if (row == 3) close_column();
        b->setGeometry(x, 3 + row * row_height, hint.width(), row_height);
        column_width = std::max(column_width, hint.width());
        ++row;
        if (row == 3) close_column();
    }
    close_column();
    QFontMetrics fm(font());
    width_ = std::max(x + 3, fm.horizontalAdvance(caption_) + 12);
}

void Ribbon_Group::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const Ribbon_Color_Scheme& s = scheme();
    const int caption_room = caption_height_in(font());
    int caption_top = height() - caption_room;
    p.setPen(s.group_caption);
    p.drawText(QRect(0, caption_top, width() - 1, caption_room), Qt::AlignCenter, caption_);
    p.setPen(s.group_border);
    p.drawLine(width() - 1, 3, width() - 1, height() - 4);
    for (int x : separator_x_)
        p.drawLine(x, 5, x, caption_top - 3);
}

Tool_Bar::Tool_Bar(const QString& name, bool icons_only, QWidget* parent)
    : Link_Bar(parent), icons_only_(icons_only) {
    setObjectName(name);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

Ribbon_Button::Size Tool_Bar::size_of(const QAction*) const {
    return icons_only_ ? Ribbon_Button::Size::icon_only : Ribbon_Button::Size::small;
}

QSize Tool_Bar::sizeHint() const {
    const_cast<Tool_Bar*>(this)->rebuild();
    return {width_, Ribbon_Group::small_height + 4};
}

void Tool_Bar::arrange() {
    struct Placed {
        Ribbon_Button* button;
        int gap; // before the button: its separators
        int width;
    };
    std::vector<Placed> shown;
    int gap = 0;
    std::size_t next = 0;
    for (QAction* link : actions()) {
        if (link->isSeparator()) {
            if (link->isVisible()) gap += 6;
            continue;
        }
        if (widget_of(link) != nullptr) continue;
        if (next >= buttons_.size()) break;
        Ribbon_Button* b = buttons_[next++];
        if (!link->isVisible()) {
            b->hide();
            continue;
        }
        b->show();
        shown.push_back({b, gap, b->sizeHint().width()});
        gap = 0;
    }
    int natural = 2;
    for (const Placed& p : shown)
        natural += p.gap + p.width + 1;
    width_ = natural + 2;
    // Narrower than its buttons (the location bar of a long path in a narrow or scaled window):
    // the widest captions give way first, down to a few letters each, so that every button
    // stays whole and clickable inside the bar; each shows its whole caption in its tip.
    int cap = 0;
    for (const Placed& p : shown)
        cap = std::max(cap, p.width);
    if (!icons_only_ && width() > 0 && width_ > width()) {
        const auto row_width = [&shown](int most) {
            int w = 4;
            for (const Placed& p : shown)
                w += p.gap + std::min(p.width, most) + 1;
            return w;
        };
        const int least = std::min(
            cap, 4 + 16 + 4 + fontMetrics().horizontalAdvance(QStringLiteral("Mm\u2026")) + 4 + arrow_width);
        int fits = least;
        for (int high = cap; fits < high;) {
            const int mid = (fits + high + 1) / 2;
            if (row_width(mid) <= width())
                fits = mid;
            else
                high = mid - 1;
        }
        cap = fits;
    }
    int x = 2;
    for (const Placed& p : shown) {
        x += p.gap;
        const int w = std::min(p.width, cap);
        p.button->setGeometry(x, 2, w, Ribbon_Group::small_height);
        x += w + 1;
    }
}

void Tool_Bar::resizeEvent(QResizeEvent* event) {
    Link_Bar::resizeEvent(event);
    if (!icons_only_) arrange();
}

void Tool_Bar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const Ribbon_Color_Scheme& s = scheme();
    p.fillRect(rect(), s.tab_row);
    p.setPen(s.group_border);
    p.drawLine(0, height() - 1, width(), height() - 1);
}

Gallery_Group::Gallery_Group(const QString& text, QWidget* parent) : QWidget(parent), caption(text) {
    hide();
}

namespace {

constexpr int cell_margin = 4;
constexpr int picture_gap = 4; // between the picture and the texts
constexpr int line_gap = 1;    // between the caption and the description

// The picture's own size, at most 32 x 32; 16 x 16 when the item has none.
QSize item_picture_size(const QIcon& icon) {
    QSize best(0, 0);
    for (const QSize& s : icon.availableSizes())
        if (s.width() <= 32 && s.height() <= 32 && s.width() * s.height() > best.width() * best.height())
            best = s;
    if (best.isEmpty()) best = icon.isNull() ? QSize(16, 16) : icon.actualSize(QSize(32, 32));
    return best;
}

} // namespace

Gallery_Cell::Gallery_Cell(Gallery_Item& gallery, const Gallery_Group& group, QAction* link, QWidget* parent)
    : QWidget(parent), gallery_(gallery), kind_(group.TextKind), position_(group.ImagePosition), link_(link) {
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    if (link != nullptr) setToolTip(link->toolTip());
}

QString Gallery_Cell::caption() const {
    if (link_.isNull() || kind_ == itkNone) return {};
    const QVariant own = link_->property("caption");
    return own.isValid() ? own.toString() : link_->text().section(u'\t', 0, 0);
}

QString Gallery_Cell::description() const {
    if (link_.isNull() || kind_ != itkCaptionAndDescription) return {};
    const QVariant own = link_->property("description");
    return own.isValid() ? own.toString() : link_->text().section(u'\t', 1);
}

QSize Gallery_Cell::picture_size() const {
    return link_.isNull() ? QSize(16, 16) : item_picture_size(link_->icon());
}

QSize Gallery_Cell::text_size() const {
    if (kind_ == itkNone) return {0, 0};
    const QFontMetrics m = fontMetrics();
    QFont bold = font();
    bold.setBold(kind_ == itkCaptionAndDescription);
    const QFontMetrics b(bold);
    const QString c = caption(), d = description();
    int w = b.horizontalAdvance(c), h = b.height();
    if (kind_ == itkCaptionAndDescription) {
        w = std::max(w, m.horizontalAdvance(d));
        h += line_gap + m.height();
    }
    // Advances are whole pixels here but fractions where the texts are elided.
    return {w + 2, h};
}

void Gallery_Cell::place(QRect& picture, QRect& text) const {
    const QSize p = picture_size(), t = text_size();
    const QRect inner = rect().adjusted(cell_margin, cell_margin, -cell_margin, -cell_margin);
    const bool texts = !t.isEmpty();
    const int gap = texts ? picture_gap : 0;
    switch (position_) {
    case gipLeft:
    case gipRight: {
        const int left = inner.left();
        const bool picture_first = position_ == gipLeft;
        const int px = picture_first ? left : inner.right() + 1 - p.width();
        const int tx = picture_first ? left + p.width() + gap : left;
        picture = QRect(QPoint(px, inner.top() + (inner.height() - p.height()) / 2), p);
        text = texts ? QRect(tx, inner.top() + (inner.height() - t.height()) / 2,
                             inner.width() - p.width() - gap, t.height())
                     : QRect();
        break;
    }
    case gipTop:
    case gipBottom: {
        const int block = p.height() + gap + t.height();
        const int top = inner.top() + (inner.height() - block) / 2;
        const bool picture_first = position_ == gipTop;
        const int py = picture_first ? top : top + t.height() + gap;
        const int ty = picture_first ? top + p.height() + gap : top;
        picture = QRect(QPoint(inner.left() + (inner.width() - p.width()) / 2, py), p);
        text = texts ? QRect(inner.left(), ty, inner.width(), t.height()) : QRect();
        break;
    }
    }
}

QRect Gallery_Cell::picture_rect() const {
    QRect picture, text;
    place(picture, text);
    return picture;
}

QRect Gallery_Cell::text_rect() const {
    QRect picture, text;
    place(picture, text);
    return text;
}

QSize Gallery_Cell::sizeHint() const {
    const QSize p = picture_size(), t = text_size();
    const int gap = t.isEmpty() ? 0 : picture_gap;
    const QSize inner = position_ == gipLeft || position_ == gipRight
                            ? QSize(p.width() + gap + t.width(), std::max(p.height(), t.height()))
                            : QSize(std::max(p.width(), t.width()), p.height() + gap + t.height());
    return inner + QSize(2 * cell_margin, 2 * cell_margin);
}

void Gallery_Cell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const Ribbon_Color_Scheme& s = find_color_scheme(QStringLiteral("Blue"));
    const bool chosen = !link_.isNull() && gallery_.selected_link() == link_.data();
    if (hot_ || chosen) {
        p.setPen(chosen ? s.checked_border : s.hot_border);
        p.setBrush(chosen ? s.checked_fill : s.hot_fill);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (link_.isNull()) return;
    QRect picture, text;
    place(picture, text);
    link_->icon().paint(&p, picture, Qt::AlignCenter, link_->isEnabled() ? QIcon::Normal : QIcon::Disabled);
    if (text.isEmpty()) return;
    const Qt::Alignment along =
        position_ == gipTop || position_ == gipBottom ? Qt::AlignHCenter : Qt::AlignLeft;
    QFont bold = font();
    bold.setBold(kind_ == itkCaptionAndDescription);
    const QFontMetrics b(bold);
    p.setPen(link_->isEnabled() ? palette().color(QPalette::WindowText) : palette().color(QPalette::Mid));
    p.setFont(bold);
    p.drawText(QRect(text.left(), text.top(), text.width(), b.height()), along | Qt::AlignTop,
               b.elidedText(caption(), Qt::ElideRight, text.width()));
    if (kind_ != itkCaptionAndDescription) return;
    p.setFont(font());
    p.setPen(palette().color(QPalette::Dark));
    p.drawText(QRect(text.left(), text.top() + b.height() + line_gap, text.width(), fontMetrics().height()),
               along | Qt::AlignTop, fontMetrics().elidedText(description(), Qt::ElideRight, text.width()));
}

void Gallery_Cell::mouseReleaseEvent(QMouseEvent* e) {
    if (link_.isNull() || !rect().contains(e->position().toPoint())) return;
    if (e->button() == Qt::RightButton) {
        // Chosen without running it; the owner may open a menu of its own.
        gallery_.set_selected_link(link_);
        if (gallery_.OnItemContextMenu) gallery_.OnItemContextMenu(*link_, e->globalPosition().toPoint());
        return;
    }
    if (e->button() == Qt::LeftButton && link_->isEnabled()) gallery_.cell_clicked(*link_);
}

void Gallery_Cell::enterEvent(QEnterEvent*) {
    hot_ = true;
    update();
}

void Gallery_Cell::leaveEvent(QEvent*) {
    hot_ = false;
    update();
}

Gallery_Item::Gallery_Item(const QString& name, QWidget* menu_parent)
    : Bar_Item(name, menu_parent), menu_(new QMenu(menu_parent)), menu_parent_(menu_parent) {
    set_drop_down_menu(menu_);
    connect(menu_, &QMenu::aboutToShow, this, [this] { rebuild_menu(); });
}

Gallery_Group* Gallery_Item::add_group(const QString& caption) {
    auto* group = new Gallery_Group(caption, menu_parent_);
    groups_.push_back(group);
    connect(group, &QObject::destroyed, this, [this, group] { std::erase(groups_, group); });
    return group;
}

void Gallery_Item::set_selected_link(QAction* link) {
    selected_ = link;
    for (Gallery_Cell* c : cells())
        c->update();
}

void Gallery_Item::cell_clicked(QAction& link) {
    selected_ = &link;
    QPointer<QAction> running(&link);
    // The menu goes first: the link's command may open windows or change the gallery.
    menu_->close();
    if (!running.isNull()) running->trigger();
}

void Gallery_Item::rebuild_menu() {
    // The old layout may be the one whose cell is handling an event: it goes once that is over.
    for (QAction* a : menu_->actions()) {
        menu_->removeAction(a);
        a->deleteLater();
    }
    panel_ = nullptr;
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("gallery_panel"));
    // Measured in the font the menu will show them in.
    panel->setFont(menu_->font());
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(2, 2, 2, 2);
    rows->setSpacing(2);
    const int columns = std::max({1, ColumnCount, MinColumnCount});
    bool any = false;
    for (Gallery_Group* group : groups_) {
        if (!group->Visible) continue;
        QList<QAction*> links;
        for (QAction* link : group->actions())
            if (link->isVisible() && !link->isSeparator()) links.push_back(link);
        if (links.isEmpty()) continue;
        if (group->ShowCaption) {
            auto* header = new QLabel(group->caption, panel);
            header->setObjectName(QStringLiteral("gallery_header"));
            QFont bold = header->font();
            bold.setBold(true);
            header->setFont(bold);
            header->setAutoFillBackground(true);
            QPalette pal = header->palette();
            pal.setColor(QPalette::Window, find_color_scheme(QStringLiteral("Blue")).body_bottom);
            header->setPalette(pal);
            header->setContentsMargins(4, 2, 4, 2);
            rows->addWidget(header);
        } else if (any) {
            auto* line = new QFrame(panel);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            rows->addWidget(line);
        }
        // The items of a group share one size: the largest of theirs.
        std::vector<Gallery_Cell*> made;
        QSize size(0, 0);
        for (QAction* link : links) {
            auto* cell = new Gallery_Cell(*this, *group, link, panel);
            size = size.expandedTo(cell->sizeHint());
            made.push_back(cell);
        }
        auto* grid = new QGridLayout;
        grid->setSpacing(1);
        grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        for (std::size_t i = 0; i < made.size(); ++i) {
            made[i]->setFixedSize(size);
            grid->addWidget(made[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns);
        }
        rows->addLayout(grid);
        any = true;
    }
    if (!any) {
        delete panel;
        return;
    }
    auto* holder = new QWidgetAction(menu_);
    holder->setDefaultWidget(panel);
    menu_->addAction(holder);
    panel_ = panel;
}

std::vector<Gallery_Cell*> Gallery_Item::cells() const {
    std::vector<Gallery_Cell*> out;
    if (panel_.isNull()) return out;
    // The cells carry no meta-object of their own, so they are told apart by their C++ type.
    for (QObject* child : panel_->children())
        if (auto* c = dynamic_cast<Gallery_Cell*>(child)) out.push_back(c);
    return out;
}

Gallery_Cell* Gallery_Item::cell_of(const QAction* link) const {
    for (Gallery_Cell* c : cells())
        if (c->link() == link) return c;
    return nullptr;
}

std::vector<QWidget*> Gallery_Item::headers() const {
    std::vector<QWidget*> out;
    if (panel_.isNull()) return out;
    for (QLabel* l :
         panel_->findChildren<QLabel*>(QStringLiteral("gallery_header"), Qt::FindDirectChildrenOnly))
        out.push_back(l);
    return out;
}

void apply_color_scheme(QWidget& root, const Ribbon_Color_Scheme& scheme) {
    if (auto* bar = dynamic_cast<Link_Bar*>(&root)) bar->set_scheme(&scheme);
    // The bars carry no meta-object of their own, so they are told apart by their C++ type.
    for (QWidget* child : root.findChildren<QWidget*>())
        if (auto* bar = dynamic_cast<Link_Bar*>(child)) bar->set_scheme(&scheme);
}
